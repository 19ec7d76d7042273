/*
 * Reads an OLE2 compound file held in memory. open() checks the header, gathers the allocation
 * table's sectors from the header's 109 slots and the DIFAT chain, reads the directory into a list
 * of entries and builds the mini allocation table. stream() then finds a stream entry by name and
 * copies its bytes out: through chain() and readChain() over regular sectors, or, for streams
 * below the mini cutoff, through 64-byte pieces of the root entry's stream. Every later call reads
 * the m_data view and the tables that open() filled, so open() must succeed first and the viewed
 * bytes must stay alive.
 */
#include "desk/workbook/CompoundFile.h"

#include <QtEndian>

#include <algorithm>

namespace workbook {

namespace {

// Slot values above kMaxRegularSector are markers, never sector numbers; chain() refuses any of
// them other than the end marker inside a chain.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;

// Little-endian reads at a byte offset; every caller here checks that the offset plus the width
// lies inside the data.
quint16 u16(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.data() + at);
}
quint32 u32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

// The prefix lets the log tell a damaged container apart from a damaged workbook inside it.
Failure broken(const QString &why)
{
    return damaged(QStringLiteral("compound file: ") + why);
}

} // namespace

bool CompoundFile::open(QByteArrayView data, Failure *error)
{
    m_data = data;
    // 512 bytes is the whole header, and the reads below go up to its last byte, the 109th
    // allocation-table slot at 0x4C + 4 * 108.
    if (data.size() < 512) {
        *error = broken(QStringLiteral("the file is cut short"));
        return false;
    }
    const quint16 shift = u16(data, 0x1E);
    // Byte-order mark, a sector shift of 9 or 12 (512- or 4096-byte sectors), and a mini sector
    // shift of 6, which the 64-byte pieces in stream() rely on.
    if (u16(data, 0x1C) != 0xFFFE || (shift != 9 && shift != 12) || u16(data, 0x20) != 6) {
        *error = broken(QStringLiteral("the file header is not valid"));
        return false;
    }
    m_sectorShift = shift;
    // Example for the sector count below: a 1636-byte file with 512-byte sectors gives (1636 - 512
    // + 511) / 512 = 3 sectors, the third holding only 100 bytes.
    const qsizetype sectorSize = qsizetype(1) << shift;
    // With 4096-byte sectors the header fills the whole first sector, so the file must hold at
    // least that much.
    if (data.size() < sectorSize) {
        *error = broken(QStringLiteral("the file is cut short"));
        return false;
    }
    // Sector n starts at (n + 1) * sectorSize; a last sector cut short counts, padded below.
    m_sectorCount = quint32((data.size() - sectorSize + sectorSize - 1) / sectorSize);
    // stream() compares each entry's size with this cutoff: smaller streams live in the mini
    // stream.
    m_miniCutoff = u32(data, 0x38);

    // The allocation table's own sectors: 109 in the header, the rest in a chain of DIFAT
    // sectors. A table never needs more sectors than the file has.
    std::vector<quint32> fatSectors;
    // Free and end markers in a slot are skipped; a sector outside the file, or more table sectors
    // than the file has sectors, makes the file invalid.
    auto addFatSector = [&](quint32 sector) {
        if (sector == kFreeSector || sector == kEndOfChain)
            return true;
        if (sector >= m_sectorCount || fatSectors.size() >= m_sectorCount)
            return false;
        fatSectors.push_back(sector);
        return true;
    };
    for (int i = 0; i < 109; ++i) {
        if (!addFatSector(u32(data, 0x4C + 4 * i))) {
            *error = broken(QStringLiteral("the allocation table is not valid"));
            return false;
        }
    }
    quint32 difat = u32(data, 0x44);
    // Each DIFAT sector holds sectorSize / 4 - 1 table-sector numbers, with the next DIFAT sector
    // in its last slot: 127 numbers and a link with 512-byte sectors.
    const qsizetype perSector = sectorSize / 4 - 1;
    // steps counts the DIFAT sectors visited, so a chain that comes back to a sector it already
    // saw passes m_sectorCount and is refused instead of looping.
    for (quint32 steps = 0; difat != kEndOfChain && difat != kFreeSector; ++steps) {
        if (difat >= m_sectorCount || steps > m_sectorCount) {
            *error = broken(QStringLiteral("the allocation table is not valid"));
            return false;
        }
        const qsizetype at = (qsizetype(difat) + 1) * sectorSize;
        if (at + sectorSize > data.size()) {
            *error = broken(QStringLiteral("the file is cut short"));
            return false;
        }
        for (qsizetype i = 0; i < perSector; ++i) {
            if (!addFatSector(u32(data, at + 4 * i))) {
                *error = broken(QStringLiteral("the allocation table is not valid"));
                return false;
            }
        }
        difat = u32(data, at + 4 * perSector);
    }
    // m_fat maps each sector to the next sector of its chain; slots whose bytes lie past the end
    // of a cut-short file read as free.
    m_fat.reserve(fatSectors.size() * size_t(sectorSize / 4));
    for (quint32 sector : fatSectors) {
        const qsizetype at = (qsizetype(sector) + 1) * sectorSize;
        for (qsizetype i = 0; i < sectorSize / 4; ++i)
            m_fat.push_back(at + 4 * i + 4 <= data.size() ? u32(data, at + 4 * i) : kFreeSector);
    }

    QByteArray directory;
    // The directory's size is not stored, so its whole chain is read, bounded only by the file
    // size.
    if (!readChain(u32(data, 0x30), quint64(data.size()), &directory, error))
        return false;
    // Each entry takes 128 bytes. An entry's index is its position in this list, which is why
    // unused slots are kept.
    for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
        Entry entry;
        entry.type = quint8(directory.at(at + 0x42));
        // Types 1, 2 and 5 are storage, stream and root; find() returns only streams, and the root
        // must come first.
        if (entry.type != 1 && entry.type != 2 && entry.type != 5) {
            m_entries.push_back(entry); // unused slots keep the numbering
            continue;
        }
        // The length counts bytes including the terminating null, so "Workbook" gives 18 and 18 /
        // 2 - 1 = 8 characters; the cap of 64 keeps the reads inside the entry.
        const int nameBytes = std::min<int>(u16(directory, at + 0x40), 64);
        const int chars = std::max(0, nameBytes / 2 - 1);
        for (int i = 0; i < chars; ++i)
            entry.name.append(QChar(u16(directory, at + 2 * i)));
        entry.start = u32(directory, at + 0x74);
        entry.size = u32(directory, at + 0x78);
        // Only files with 4096-byte sectors use the upper 32 bits of the size.
        if (shift == 12)
            entry.size |= quint64(u32(directory, at + 0x7C)) << 32;
        m_entries.push_back(entry);
    }
    if (m_entries.empty() || m_entries.front().type != 5) {
        *error = broken(QStringLiteral("the file directory is not valid"));
        return false;
    }

    // The small streams live in 64-byte pieces inside the root entry's stream.
    std::vector<quint32> miniFatSectors;
    // The mini table's own sectors are chained through the regular table, so it can be built only
    // after m_fat.
    const quint32 miniFatStart = u32(data, 0x3C);
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSector) {
        if (!chain(m_fat, miniFatStart, &miniFatSectors, error))
            return false;
        for (quint32 sector : miniFatSectors) {
            const qsizetype at = (qsizetype(sector) + 1) * sectorSize;
            for (qsizetype i = 0; i < sectorSize / 4; ++i)
                m_miniFat.push_back(at + 4 * i + 4 <= data.size() ? u32(data, at + 4 * i) : kFreeSector);
        }
    }
    return true;
}

// Follows table from start to the end marker and gives the sector numbers in chain order; any
// other marker, or a number past the table, fails.
bool CompoundFile::chain(const std::vector<quint32> &table, quint32 start, std::vector<quint32> *sectors,
                         Failure *error) const
{
    sectors->clear();
    // A chain longer than its table, or than the file has sectors, has a loop.
    const size_t limit = &table == &m_fat ? std::min(table.size(), size_t(m_sectorCount)) : table.size();
    quint32 sector = start;
    while (sector != kEndOfChain) {
        if (sector > kMaxRegularSector || sector >= table.size() || sectors->size() >= limit) {
            *error = broken(QStringLiteral("a sector chain is not valid"));
            return false;
        }
        sectors->push_back(sector);
        sector = table[sector];
    }
    return true;
}

// Copies at most size bytes of the chain from start; a shorter chain gives fewer bytes, and
// stream() checks the count it receives.
bool CompoundFile::readChain(quint32 start, quint64 size, QByteArray *out, Failure *error) const
{
    std::vector<quint32> sectors;
    if (start == kEndOfChain) {
        out->clear();
        return true;
    }
    if (!chain(m_fat, start, &sectors, error))
        return false;
    const qsizetype sectorSize = qsizetype(1) << m_sectorShift;
    // wanted caps reserve() by what the chain can hold, so a size field larger than the chain
    // allocates nothing extra.
    const quint64 wanted = std::min<quint64>(size, quint64(sectors.size()) * quint64(sectorSize));
    out->clear();
    out->reserve(qsizetype(wanted));
    for (quint32 sector : sectors) {
        if (quint64(out->size()) >= wanted)
            break;
        const qsizetype at = (qsizetype(sector) + 1) * sectorSize;
        // m_fat can have slots for sectors the file does not hold, so a chain can name one; it
        // must be refused here, before it is read.
        if (sector >= m_sectorCount || at >= m_data.size()) {
            *error = broken(QStringLiteral("the file is cut short"));
            return false;
        }
        const qsizetype take = std::min<qsizetype>({sectorSize, m_data.size() - at,
                                                     qsizetype(wanted - quint64(out->size()))});
        out->append(m_data.data() + at, take);
    }
    return true;
}

// Returns the first stream entry whose name matches without case; storage and root entries are
// never returned.
const CompoundFile::Entry *CompoundFile::find(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

bool CompoundFile::hasStream(const QString &name) const
{
    return find(name) != nullptr;
}

bool CompoundFile::stream(const QString &name, QByteArray *out, Failure *error) const
{
    const Entry *entry = find(name);
    if (!entry) {
        *error = broken(QStringLiteral("stream %1 is missing").arg(name));
        return false;
    }
    // No stream of a file can be larger than the file.
    if (entry->size > quint64(m_data.size())) {
        *error = broken(QStringLiteral("stream %1 declares more bytes than the file has").arg(name));
        return false;
    }
    bool ok = false;
    // Streams at or above the cutoff use regular sectors; smaller ones are read from the mini
    // stream.
    if (entry->size >= m_miniCutoff) {
        ok = readChain(entry->start, entry->size, out, error);
    } else {
        // The root entry's stream is the mini stream; the mini table chains 64-byte pieces of it,
        // so piece 3 is bytes 192 to 255.
        QByteArray ministream;
        const Entry &root = m_entries.front();
        std::vector<quint32> pieces;
        if (!readChain(root.start, std::min<quint64>(root.size, quint64(m_data.size())), &ministream, error)
            || !chain(m_miniFat, entry->start, &pieces, error))
            return false;
        out->clear();
        // Whole pieces are appended until the stream's size is reached; the surplus of the last
        // piece is cut below.
        for (quint32 piece : pieces) {
            if (quint64(out->size()) >= entry->size)
                break;
            const qsizetype at = qsizetype(piece) * 64;
            if (at + 64 > ministream.size()) {
                *error = broken(QStringLiteral("stream %1 is cut short").arg(name));
                return false;
            }
            out->append(ministream.constData() + at, 64);
        }
        ok = true;
    }
    // A chain that ends before size bytes is refused, so on success the caller gets exactly
    // entry->size bytes.
    if (ok && quint64(out->size()) < entry->size) {
        *error = broken(QStringLiteral("stream %1 is cut short").arg(name));
        return false;
    }
    if (ok)
        out->truncate(qsizetype(entry->size));
    return ok;
}

} // namespace workbook
