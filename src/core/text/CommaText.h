#pragma once

#include <QString>
#include <QStringList>

// Comma text: the list-in-one-string form of gateway parameter lists, flattened reply
// records, catalogue lines and the per-shop options; and "|"-joined flag lists.
namespace uweb {

// Reads comma text into its items. An item either starts with a double quote and runs to
// the closing quote (a doubled quote inside stands for one; an unclosed quote runs to the
// end), or runs up to the next comma or blank (any character up to U+0020). Blanks outside
// quotes separate items like commas; a comma at the very end adds one empty item.
QStringList commaSplit(const QString &text);

// Writes items as comma text that commaSplit() reads back unchanged: an item holding a
// blank, a comma or a double quote is quoted with its quotes doubled; a lone empty item is
// written as "".
QString commaJoin(const QStringList &items);

// name=value access over comma-text items. Names compare case-insensitively; the value is
// everything after the first "=". A missing name gives an empty text.
QString commaValue(const QStringList &items, const QString &name);
// Sets name=value in place (replacing the first line of that name, else appending); an
// empty value removes every line of that name.
void commaSetValue(QStringList &items, const QString &name, const QString &value);

// Flag lists stored as text: one flag per control, joined by "|" with none at the end.
// An empty text is an empty list.
QStringList flagSplit(const QString &text);
QString flagJoin(const QStringList &flags);

} // namespace uweb
