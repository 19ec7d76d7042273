#pragma once

#include "desk/workbook/Reader.h"
#include "desk/workbook/SheetCells.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringDecoder>

#include <vector>

namespace workbook {

// Reads .xls workbooks of Excel 97 and later (BIFF8) and of Excel 5/95 (BIFF5): the record
// stream inside the compound file, with shared strings, number formats, dates, booleans,
// error values and the stored results of formulas.
class XlsReader : public Reader
{
public:
    bool open(const QString &path, Failure *error) override;
    QStringList sheets() const override;
    bool readSheet(int index, SheetCells *cells, Failure *error) override;

private:
    struct Sheet
    {
        QString name;
        quint32 offset = 0; // of the sheet's first record in the stream
    };
    bool readGlobals(Failure *error);
    bool isDateStyle(quint16 xf) const;

    QByteArray m_stream;
    bool m_biff8 = true;
    bool m_base1904 = false;
    QStringDecoder m_codepage; // the 8-bit texts of BIFF5
    SharedStrings m_sharedStrings;
    std::vector<quint16> m_styleFormats; // number format id per cell style
    QHash<quint16, QString> m_formats;   // the workbook's own format codes
    std::vector<Sheet> m_sheets;
};

} // namespace workbook
