#pragma once

#include <QString>
#include <QStringList>

namespace workbook {

class SheetCells;

// Why a workbook cannot be read: one sentence for the operator, in the program's language,
// and for the log what exactly was found and where (a part or sheet, an offset, the XML
// reader's own words), which means nothing to a seller.
struct Failure
{
    QString text;
    QString detail;

    bool isEmpty() const { return text.isEmpty(); }
    // The same failure found inside a part or sheet: the place leads the detail.
    Failure at(const QString &place) const
    {
        return {text, detail.isEmpty() ? place : place + QStringLiteral(": ") + detail};
    }
};

// One workbook file format.
class Reader
{
public:
    virtual ~Reader() = default;
    virtual bool open(const QString &path, Failure *error) = 0;
    // Worksheets in workbook order (chart and macro sheets are left out).
    virtual QStringList sheets() const = 0;
    virtual bool readSheet(int index, SheetCells *cells, Failure *error) = 0;
};

// The failures that more than one reader gives.
inline Failure damaged(const QString &detail)
{
    return {QStringLiteral("工作簿文件已损坏，无法读取"), detail};
}
inline Failure encrypted()
{
    return {QStringLiteral("工作簿设有打开密码，无法读取"), QString()};
}
inline Failure notWorkbook(const QString &detail = QString())
{
    return {QStringLiteral("文件不是Excel工作簿(.xls或.xlsx)"), detail};
}
inline Failure unreadableFile(const QString &detail)
{
    return {QStringLiteral("文件无法读取，请确认文件存在且有读取权限"), detail};
}
// A workbook past one of the bounds in Limits.
inline Failure refused(const QString &what, const QString &detail = QString())
{
    return {what + QStringLiteral("，不予读取"), detail};
}
inline Failure otherFormat(const QString &format, const QString &detail)
{
    return {QStringLiteral("工作簿是%1，无法读取，请在表格软件中另存为.xlsx或.xls后再导入").arg(format), detail};
}

} // namespace workbook
