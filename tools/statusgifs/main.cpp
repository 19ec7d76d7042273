// vantorel_statusgifs FOLDER
//
// Draws the status pictures of long runs, 32 x 32 pixels, and writes them as GIF files:
//   FOLDER/loading_32.gif  a ring of twelve dots with a turning dark head (animated, looping)
//   FOLDER/ok.gif          a green disc with a white check mark
// Qt reads GIF but cannot write it, so the encoder is here. Edges are blended onto the light
// grey of a window's face; pixels that are nearly clear stay transparent. Each file is read back
// with Qt's own reader and compared frame by frame before the tool reports success.
//
// Run by hand; the output is committed under data/shipped/config:
//   build/tools/statusgifs/vantorel_statusgifs data/shipped/config

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>

namespace {

constexpr int Side = 32;
const QColor Matte(0xF0, 0xF0, 0xF0);
constexpr int ClearBelow = 40; // alpha below this is transparent

struct Frame
{
    QImage image; // ARGB32
    int delayCs = 0;
};

QImage blank()
{
    QImage image(Side, Side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QList<Frame> loadingFrames()
{
    constexpr int Dots = 12;
    const QColor head(0x1F, 0x5F, 0xB8);
    QList<Frame> frames;
    for (int f = 0; f < Dots; ++f) {
        QImage image = blank();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int d = 0; d < Dots; ++d) {
            // Dot f is the head; the ones behind it fade towards the window's face. Faded by
            // colour, not by alpha, so that only the edges are partly clear.
            const int behind = (f - d + Dots) % Dots;
            const qreal fade = behind < 8 ? behind * 0.105 : 0.8;
            p.setBrush(QColor::fromRgbF(head.redF() + (Matte.redF() - head.redF()) * fade,
                                        head.greenF() + (Matte.greenF() - head.greenF()) * fade,
                                        head.blueF() + (Matte.blueF() - head.blueF()) * fade));
            const qreal angle = 2 * M_PI * d / Dots - M_PI / 2;
            const QPointF centre(Side / 2.0 + 11.0 * qCos(angle), Side / 2.0 + 11.0 * qSin(angle));
            const qreal radius = behind == 0 ? 2.9 : 2.5;
            p.drawEllipse(centre, radius, radius);
        }
        frames.append({image, 8});
    }
    return frames;
}

QList<Frame> okFrames()
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1E, 0x7A, 0x31), 1.2));
    p.setBrush(QColor(0x2E, 0xA0, 0x45));
    p.drawEllipse(QPointF(Side / 2.0, Side / 2.0), 14.2, 14.2);
    QPainterPath tick;
    tick.moveTo(9.0, 16.5);
    tick.lineTo(14.0, 21.5);
    tick.lineTo(23.5, 11.0);
    p.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return {{image, 0}};
}

// A drawn pixel as the GIF keeps it: blended onto the matte, or transparent.
QRgb flatten(QRgb argb)
{
    const int a = qAlpha(argb);
    if (a < ClearBelow)
        return 0;
    auto blend = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
    return qRgb(blend(qRed(argb), Matte.red()), blend(qGreen(argb), Matte.green()), blend(qBlue(argb), Matte.blue()));
}

// Colour index 0 is transparent; the rest are the frames' colours, at most 255 of them.
struct Palette
{
    QList<QRgb> colours{Matte.rgb()};
    QHash<QRgb, int> index;
    bool add(QRgb rgb)
    {
        if (index.contains(rgb))
            return true;
        if (colours.size() == 256)
            return false;
        index.insert(rgb, int(colours.size()));
        colours.append(rgb);
        return true;
    }
};

class BitWriter
{
public:
    void put(int code, int width)
    {
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish()
    {
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
};

// The image data of one frame: LZW codes, variable width from minCodeSize + 1 up to 12 bits.
QByteArray lzw(const QByteArray &pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int width = minCodeSize + 1;
    int last = end; // the last code given out
    QHash<quint32, int> table;
    BitWriter out;
    out.put(clear, width);
    int prefix = -1;
    for (const char byte : pixels) {
        const int c = quint8(byte);
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        const quint32 key = (quint32(prefix) << 8) | quint32(c);
        const auto known = table.constFind(key);
        if (known != table.constEnd()) {
            prefix = *known;
            continue;
        }
        out.put(prefix, width);
        table.insert(key, ++last);
        if (last >= (1 << width) && width < 12)
            ++width;
        if (last == 4095) {
            out.put(clear, width);
            table.clear();
            width = minCodeSize + 1;
            last = end;
        }
        prefix = c;
    }
    if (prefix >= 0)
        out.put(prefix, width);
    out.put(end, width);
    return out.finish();
}

void putWord(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putBlocks(QByteArray &out, const QByteArray &data)
{
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
}

// A GIF89a file of the frames, or empty when they hold more than 255 colours.
QByteArray encode(const QList<Frame> &frames)
{
    Palette palette;
    QList<QByteArray> indexed;
    for (const Frame &f : frames) {
        QByteArray pixels;
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                const QRgb flat = flatten(f.image.pixel(x, y));
                if (flat == 0) {
                    pixels.append('\0');
                    continue;
                }
                if (!palette.add(flat))
                    return {};
                pixels.append(char(palette.index.value(flat)));
            }
        }
        indexed.append(pixels);
    }
    int bits = 1;
    while ((1 << bits) < palette.colours.size())
        ++bits;

    QByteArray gif("GIF89a");
    putWord(gif, Side);
    putWord(gif, Side);
    gif.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, its size
    gif.append('\0');                                          // background: the transparent index
    gif.append('\0');
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = palette.colours.value(i, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    if (frames.size() > 1) { // loop for ever
        gif.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01", 16);
        putWord(gif, 0);
        gif.append('\0');
    }
    const int minCodeSize = qMax(2, bits);
    for (int i = 0; i < frames.size(); ++i) {
        gif.append("\x21\xF9\x04", 3);
        gif.append(char((2 << 2) | 0x01)); // restore to background, index 0 transparent
        putWord(gif, frames.at(i).delayCs);
        gif.append('\0');
        gif.append('\0');
        gif.append(char(0x2C));
        putWord(gif, 0);
        putWord(gif, 0);
        putWord(gif, Side);
        putWord(gif, Side);
        gif.append('\0');
        gif.append(char(minCodeSize));
        putBlocks(gif, lzw(indexed.at(i), minCodeSize));
    }
    gif.append(char(0x3B));
    return gif;
}

// Qt's reader gives back every frame as drawn (after flattening).
bool readsBack(const QString &file, const QList<Frame> &frames)
{
    QImageReader reader(file, "gif");
    for (const Frame &f : frames) {
        const QImage got = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (got.size() != QSize(Side, Side))
            return false;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const QRgb want = flatten(f.image.pixel(x, y));
                const QRgb have = got.pixel(x, y);
                if (want == 0 ? qAlpha(have) != 0 : have != (want | 0xFF000000u))
                    return false;
            }
    }
    return true;
}

bool write(const QString &file, const QList<Frame> &frames)
{
    const QByteArray gif = encode(frames);
    QFile out(file);
    if (gif.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(gif) != gif.size()) {
        std::fprintf(stderr, "vantorel_statusgifs: cannot write %s\n", qPrintable(file));
        return false;
    }
    out.close();
    if (!readsBack(file, frames)) {
        std::fprintf(stderr, "vantorel_statusgifs: %s does not read back as drawn\n", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantorel_statusgifs FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vantorel_statusgifs: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    const bool ok = write(folder + QStringLiteral("/loading_32.gif"), loadingFrames())
                    && write(folder + QStringLiteral("/ok.gif"), okFrames());
    return ok ? 0 : 1;
}
