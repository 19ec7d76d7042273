#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// Replaces every expression between the delimiters ("[" and "]" unless a template says otherwise)
// with what evaluate() gives for its inner text. Nested delimiters and quoted strings inside an
// expression are skipped over when looking for its end; an opening delimiter without an end is
// printed as it stands. With maxLength >= 0 the result stops at that many characters, and no
// expression is evaluated once it is reached.
QString expandExpressions(const QString &text, const std::function<QString(const QString &)> &evaluate,
                          const QString &open = QStringLiteral("["), const QString &close = QStringLiteral("]"),
                          qsizetype maxLength = -1);

// A data value in its printed form: numbers with up to 15 significant digits, date-times as
// "yyyy-MM-dd hh:mm:ss", dates as "yyyy-MM-dd", times as "hh:mm:ss", booleans as True/False.
QString reportValueText(const QVariant &value);
