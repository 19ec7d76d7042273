#pragma once

#include "desk/workbook/Reader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace workbook {

// The container of .xls workbooks (an OLE2 compound file): a small file system of sectors
// chained through an allocation table. Every sector number and chain is checked against
// the file, so a damaged or hostile file ends in an error, never a loop or a wild read.
class CompoundFile
{
public:
    // data must outlive this object.
    bool open(QByteArrayView data, Failure *error);

    bool hasStream(const QString &name) const;
    // The stream's bytes, with the name compared without case.
    bool stream(const QString &name, QByteArray *out, Failure *error) const;

private:
    struct Entry
    {
        QString name;
        int type = 0; // 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };
    bool chain(const std::vector<quint32> &table, quint32 start, std::vector<quint32> *sectors,
               Failure *error) const;
    bool readChain(quint32 start, quint64 size, QByteArray *out, Failure *error) const;
    const Entry *find(const QString &name) const;

    QByteArrayView m_data;
    int m_sectorShift = 9;
    quint32 m_miniCutoff = 4096;
    quint32 m_sectorCount = 0;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
};

} // namespace workbook
