#pragma once

#include "desk/workbook/Reader.h"
#include "desk/workbook/SheetCells.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <vector>

typedef struct zip zip_t;

namespace workbook {

// Reads .xlsx workbooks (zip archives of XML parts) part by part with a streaming XML
// reader; every part is held to the size its zip entry declares.
class XlsxReader : public Reader
{
public:
    XlsxReader() = default;
    ~XlsxReader() override;
    XlsxReader(const XlsxReader &) = delete;
    XlsxReader &operator=(const XlsxReader &) = delete;

    bool open(const QString &path, QString *error) override;
    QStringList sheets() const override { return m_sheetNames; }
    bool readSheet(int index, SheetCells *cells, QString *error) override;

private:
    struct Relationship
    {
        QString type;
        QString target; // part name inside the archive
    };
    bool readRelationships(const QString &part, QHash<QString, Relationship> *rels, QString *error);
    bool readWorkbookPart(const QString &part, QString *error);
    bool readSharedStrings(const QString &part, QString *error);
    bool readStyles(const QString &part, QString *error);

    zip_t *m_zip = nullptr;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    SharedStrings m_sharedStrings;
    std::vector<bool> m_dateStyles; // per cell style index
    bool m_base1904 = false;
};

} // namespace workbook
