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

    bool open(const QString &path, Failure *error) override;
    QStringList sheets() const override { return m_sheetNames; }
    bool readSheet(int index, SheetCells *cells, Failure *error) override;

private:
    struct Relationship
    {
        QString type;
        QString target; // part name inside the archive
    };
    bool readRelationships(const QString &part, QHash<QString, Relationship> *rels, Failure *error);
    bool readWorkbookPart(const QString &part, Failure *error);
    bool readSharedStrings(const QString &part, Failure *error);
    bool readStyles(const QString &part, Failure *error);

    // The archive's entry for a part name, or -1; see m_entries.
    qint64 locate(const QString &part) const;

    zip_t *m_zip = nullptr;
    // Entries by part name, folded to lower case and with a backslash read as "/": names
    // compare without case, and some generators write Windows path separators.
    QHash<QString, qint64> m_entries;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    SharedStrings m_sharedStrings;
    std::vector<bool> m_dateStyles; // per cell style index
    bool m_base1904 = false;
};

} // namespace workbook
