#pragma once

#include <QString>
#include <QStringList>

namespace workbook {

class SheetCells;

// One workbook file format. Messages are complete sentences for the operator; a damaged
// part is named in them.
class Reader
{
public:
    virtual ~Reader() = default;
    virtual bool open(const QString &path, QString *error) = 0;
    // Worksheets in workbook order (chart and macro sheets are left out).
    virtual QStringList sheets() const = 0;
    virtual bool readSheet(int index, SheetCells *cells, QString *error) = 0;
};

// The texts that more than one reader gives.
inline QString cannotReadText() { return QStringLiteral("cannot read this workbook"); }
inline QString encryptedText()
{
    return QStringLiteral("cannot read this workbook: it is protected by a password");
}

} // namespace workbook
