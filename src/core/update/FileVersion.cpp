#include "core/update/FileVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>

// The marker of the executable this library is linked into. Each program's link pulls it
// in by name (see the programs' CMakeLists), and `used` keeps the optimiser off it.
extern "C" {
extern const char vantorel_file_version_marker[];
[[gnu::used]] const char vantorel_file_version_marker[] = "VANTOREL-FILE-VERSION:" VANTOREL_VERSION;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The version that follows the prefix at `pos`, when it is one: up to four numbers joined
// by "." and not followed by another digit or dot. The prefix also occurs in the reader
// itself (as the search text, followed by a NUL), which this skips.
QString versionAt(const char *data, qsizetype size, qsizetype pos)
{
    qsizetype i = pos + qsizetype(sizeof(fileVersionPrefix) - 1);
    qsizetype end = i;
    while (end < size && end - i < 64 && (isDigit(data[end]) || data[end] == '.'))
        ++end;
    if (end == i || (end < size && (isDigit(data[end]) || data[end] == '.')))
        return {};
    const QString text = QString::fromLatin1(data + i, end - i);
    const auto numbers = parseVersion(text);
    if (!numbers)
        return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg((*numbers)[0])
        .arg((*numbers)[1])
        .arg((*numbers)[2])
        .arg((*numbers)[3]);
}

QString scan(const char *data, qsizetype size)
{
    const qsizetype plen = qsizetype(sizeof(fileVersionPrefix) - 1);
    const std::boyer_moore_horspool_searcher searcher(fileVersionPrefix, fileVersionPrefix + plen);
    const char *from = data;
    const char *last = data + size;
    for (;;) {
        const char *hit = std::search(from, last, searcher);
        if (hit == last)
            return {};
        const QString v = versionAt(data, size, hit - data);
        if (!v.isEmpty())
            return v;
        from = hit + 1;
    }
}

} // namespace

QString fileversion(const QString &file)
{
    QFileInfo info(file);
    if (!info.exists())
        return {};
    QFile f(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("-1");
    const qint64 size = f.size();
    if (size == 0)
        return {};
    if (uchar *mapped = f.map(0, size)) {
        const QString v = scan(reinterpret_cast<const char *>(mapped), qsizetype(size));
        f.unmap(mapped);
        return v;
    }
    // Not mappable (a pipe or a special file system): read it whole.
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("-1");
    return scan(all.constData(), all.size());
}

std::optional<std::array<quint32, 4>> parseVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty() || parts.size() > 4)
        return std::nullopt;
    std::array<quint32, 4> out{0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        if (p.isEmpty() || p.size() > 9
            || !std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        out[size_t(i)] = p.toUInt();
    }
    return out;
}

int compareVersions(const QString &a, const QString &b)
{
    const auto va = parseVersion(a);
    const auto vb = parseVersion(b);
    if (!va || !vb)
        return int(bool(va)) - int(bool(vb));
    for (size_t i = 0; i < 4; ++i) {
        if ((*va)[i] != (*vb)[i])
            return (*va)[i] < (*vb)[i] ? -1 : 1;
    }
    return 0;
}
