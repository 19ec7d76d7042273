#include "report/ReportText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// Fonts are measured on a 96-dpi device, so that measured sizes come out in report units.
const QImage &metricsDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780); // 96 dpi
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return device;
}

// Characters the Chinese system fonts set in half an em: ASCII, most of Latin-1 and its
// extensions (the few symbols GB2312 has are full width there), and the half-width forms.
bool narrowCharacter(char32_t c)
{
    if (c < 0x80)
        return true;
    if (c >= 0xA0 && c <= 0x24F) {
        switch (c) {
        case 0xA4: case 0xA7: case 0xA8: case 0xB0: case 0xB1: case 0xB7: case 0xD7: case 0xF7:
            return false;
        default:
            return true;
        }
    }
    return (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE);
}

// Characters that East Asian typesetting sets a whole em wide (ideographs, kana, hangul, CJK and
// full-width signs): a line may break before and after any of them, as the Chinese system fonts
// break them.
bool wideCharacter(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    for (const auto &[first, last] : ranges)
        if (c >= first && c <= last)
            return true;
    return false;
}

// A run of text between two places where a line may break, or one blank.
struct Piece
{
    qsizetype from = 0;
    qsizetype length = 0;
    double width = 0;      // as the named font sets it
    double drawnWidth = 0; // as the substitute draws it
    bool blank = false;
};

class Measure
{
public:
    Measure(const ReportTextStyle &style) : m_fm(style.font, &metricsDevice()), m_named(style.named)
    {
        m_em = style.font.pointSizeF() * 96.0 / 72.0;
    }
    // Both widths of the character (one or two UTF-16 units) at text[i].
    std::pair<double, double> of(const QString &text, qsizetype i, qsizetype units) const
    {
        const QStringView ch = QStringView(text).mid(i, units);
        const double drawn = units == 1 ? m_fm.horizontalAdvance(ch.front()) : m_fm.horizontalAdvance(ch.toString());
        if (!m_named || !m_named->halfWidthNarrow)
            return {drawn, drawn};
        const char32_t c = units == 1 ? ch.front().unicode() : QChar::surrogateToUcs4(ch[0], ch[1]);
        return {narrowCharacter(c) ? m_em / 2 : m_em, drawn};
    }
    double lineHeight(double spacing) const { return (m_named ? m_named->lineHeight * m_em : m_fm.height()) + spacing; }
    double ascent() const { return m_named ? m_named->ascent * m_em : m_fm.ascent(); }

private:
    QFontMetricsF m_fm;
    std::optional<NamedFontMetrics> m_named;
    double m_em = 13;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The paragraph text[from, to) cut where the Unicode line-breaking rules allow a break (so a word
// of any alphabet stays whole) and around wide characters, with the blanks that end a run as
// pieces of their own: they take no room at the end of a line.
QList<Piece> piecesOf(const QString &text, qsizetype from, qsizetype to, const Measure &measure)
{
    QList<Piece> out;
    QTextBoundaryFinder rules(QTextBoundaryFinder::Line, text.constData() + from, to - from);
    qsizetype nextRule = rules.toNextBoundary();
    Piece run;   // the run since the last break
    Piece solid; // the same up to its last character that is not a blank
    run.from = solid.from = from;
    auto flush = [&](qsizetype at) {
        if (solid.length > 0)
            out.append(solid);
        for (qsizetype i = solid.from + solid.length; i < run.from + run.length; ++i) {
            const auto [w, dw] = measure.of(text, i, 1);
            out.append({i, 1, w, dw, true});
        }
        run = solid = Piece();
        run.from = solid.from = at;
    };
    bool lastWide = false;
    for (qsizetype i = from; i < to;) {
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < to && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = units == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        while (nextRule >= 0 && from + nextRule < i)
            nextRule = rules.toNextBoundary();
        const bool wide = wideCharacter(c);
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                          || category == QChar::Mark_Enclosing;
        if (i > from && (from + nextRule == i || ((wide || lastWide) && !mark)))
            flush(i);
        const auto [w, dw] = measure.of(text, i, units);
        run.length += units;
        run.width += w;
        run.drawnWidth += dw;
        if (!isBlank(text[i]))
            solid = run;
        lastWide = wide;
        i += units;
    }
    flush(to);
    return out;
}

} // namespace

std::optional<NamedFontMetrics> namedFontMetrics(const QString &family)
{
    // Windows metrics of the fonts: (ascent + descent) / em and ascent / em from each font's tables.
    static const NamedFontMetrics chineseSystem{1.0, 220.0 / 256.0, true}; // em 256, ascent 220, descent 36
    static const QHash<QString, NamedFontMetrics> table = {
        {QStringLiteral("宋体"), chineseSystem},          {QStringLiteral("simsun"), chineseSystem},
        {QStringLiteral("新宋体"), chineseSystem},        {QStringLiteral("nsimsun"), chineseSystem},
        {QStringLiteral("黑体"), chineseSystem},          {QStringLiteral("simhei"), chineseSystem},
        {QStringLiteral("仿宋"), chineseSystem},          {QStringLiteral("fangsong"), chineseSystem},
        {QStringLiteral("仿宋_gb2312"), chineseSystem},   {QStringLiteral("fangsong_gb2312"), chineseSystem},
        {QStringLiteral("楷体"), chineseSystem},          {QStringLiteral("kaiti"), chineseSystem},
        {QStringLiteral("楷体_gb2312"), chineseSystem},   {QStringLiteral("kaiti_gb2312"), chineseSystem},
        {QStringLiteral("微软雅黑"), {2703.0 / 2048, 2167.0 / 2048, false}},
        {QStringLiteral("microsoft yahei"), {2703.0 / 2048, 2167.0 / 2048, false}},
        {QStringLiteral("arial"), {2288.0 / 2048, 1854.0 / 2048, false}},
        {QStringLiteral("times new roman"), {2268.0 / 2048, 1825.0 / 2048, false}},
        {QStringLiteral("courier new"), {2320.0 / 2048, 1705.0 / 2048, false}},
        {QStringLiteral("calibri"), {2500.0 / 2048, 1950.0 / 2048, false}},
        {QStringLiteral("cambria"), {1300.0 / 1000, 1050.0 / 1000, false}},
        {QStringLiteral("tahoma"), {2472.0 / 2048, 2049.0 / 2048, false}},
        {QStringLiteral("verdana"), {2489.0 / 2048, 2059.0 / 2048, false}},
    };
    const auto it = table.constFind(family.trimmed().toLower());
    return it == table.constEnd() ? std::nullopt : std::optional<NamedFontMetrics>(*it);
}

ReportTextStyle ReportTextStyle::of(const ReportElement &e)
{
    ReportTextStyle s;
    s.font = e.font();
    s.named = namedFontMetrics(e.fontAttribute(QStringLiteral("Font.Name")));
    s.font.setHintingPreference(QFont::PreferNoHinting);
    // Latin and Han text needs no OpenType shaping, and shaping is what breaks searching PDFs: the
    // CJK fonts swap the digits after a Latin letter ("T1001") for glyphs that no character maps
    // to, and the PDF writer can name a glyph's text only through the font's character map, so
    // those digits vanish from the extracted text. Scripts that need shaping are still shaped.
    s.font.setStyleStrategy(QFont::StyleStrategy(s.font.styleStrategy() | QFont::PreferNoShaping));
    s.gapX = e.number(QStringLiteral("GapX"), 2);
    s.gapY = e.number(QStringLiteral("GapY"), 1);
    s.lineSpacing = e.number(QStringLiteral("LineSpacing"), 2);
    s.wordWrap = e.flag(QStringLiteral("WordWrap"), true);
    const QString h = e.attribute(QStringLiteral("HAlign"));
    const QString v = e.attribute(QStringLiteral("VAlign"));
    int flags = 0;
    if (h == QLatin1String("haRight"))
        flags |= Qt::AlignRight;
    else if (h == QLatin1String("haCenter"))
        flags |= Qt::AlignHCenter;
    else if (h == QLatin1String("haBlock"))
        flags |= Qt::AlignJustify;
    else
        flags |= Qt::AlignLeft;
    if (v == QLatin1String("vaBottom"))
        flags |= Qt::AlignBottom;
    else if (v == QLatin1String("vaCenter"))
        flags |= Qt::AlignVCenter;
    else
        flags |= Qt::AlignTop;
    s.flags = flags;
    return s;
}

QRectF ReportTextStyle::textRect(const QRectF &r) const
{
    return r.adjusted(gapX, gapY, -gapX, -gapY);
}

ReportTextLayout ReportTextStyle::layout(const QString &text, const QRectF &rect) const
{
    ReportTextLayout out;
    const Measure measure(*this);
    out.lineHeight = qMax(1.0, measure.lineHeight(lineSpacing));
    if (text.isEmpty())
        return out;
    const QString plain = normalizeLineBreaks(text);
    const double room = qMax(0.0, rect.width());
    const bool justify = flags & Qt::AlignJustify;

    struct Pending
    {
        qsizetype from = -1;
        qsizetype to = -1;
        double width = 0, drawn = 0;             // up to the end of the last non-blank piece
        double trailing = 0, trailingDrawn = 0;  // blanks after it
    };
    QList<std::pair<Pending, bool>> lines; // with whether the line ends its paragraph
    qsizetype start = 0;
    while (start <= plain.size()) {
        qsizetype end = plain.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = plain.size();
        Pending line;
        line.from = line.to = start;
        auto add = [&](const Piece &p) {
            if (p.blank) {
                line.trailing += p.width;
                line.trailingDrawn += p.drawnWidth;
            } else {
                line.width += line.trailing + p.width;
                line.drawn += line.trailingDrawn + p.drawnWidth;
                line.trailing = line.trailingDrawn = 0;
            }
            line.to = p.from + p.length;
        };
        auto finishLine = [&](bool last) {
            lines.append({line, last});
            line = Pending();
        };
        auto hasContent = [&] { return line.width > 0 || line.drawn > 0; };
        for (const Piece &p : piecesOf(plain, start, end, measure)) {
            if (line.from < 0)
                line.from = line.to = p.from;
            if (p.blank || !wordWrap || line.width + line.trailing + p.width <= room + 0.01) {
                add(p);
                continue;
            }
            if (hasContent()) {
                finishLine(false);
                line.from = line.to = p.from;
            }
            if (p.width <= room + 0.01 || p.length == 1) {
                add(p);
                continue;
            }
            // A word wider than a whole line breaks between its characters.
            for (qsizetype i = p.from; i < p.from + p.length;) {
                const qsizetype units = plain[i].isHighSurrogate() && i + 1 < p.from + p.length ? 2 : 1;
                const auto [w, dw] = measure.of(plain, i, units);
                if (hasContent() && line.width + line.trailing + w > room + 0.01) {
                    finishLine(false);
                    line.from = line.to = i;
                }
                add({i, units, w, dw, false});
                i += units;
            }
        }
        if (line.from < 0)
            line.from = line.to = end;
        finishLine(true);
        start = end + 1;
    }

    out.height = out.lineHeight * double(lines.size());
    out.overflows = out.height > rect.height() + 0.5;
    double top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.bottom() - out.height;
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - out.height) / 2;
    const double ascent = measure.ascent();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const Pending &l = lines[k].first;
        ReportTextLine line;
        line.text = plain.mid(l.from, l.to - l.from);
        // Blanks at the end of a broken line take no room.
        if (!lines[k].second || !wordWrap)
            while (line.text.endsWith(QLatin1Char(' ')) || line.text.endsWith(QLatin1Char('\t')))
                line.text.chop(1);
        line.drawnWidth = l.drawn;
        if (line.drawnWidth > room + 0.5 && wordWrap)
            line.squeeze = room / line.drawnWidth;
        const double shown = line.drawnWidth * line.squeeze;
        out.overflows = out.overflows || shown > room + 0.5;
        double x = rect.left();
        if (flags & Qt::AlignRight)
            x = rect.right() - shown;
        else if (flags & Qt::AlignHCenter)
            x = rect.left() + (room - shown) / 2;
        else if (justify && !lines[k].second && shown < room)
            line.spread = room - shown;
        line.origin = QPointF(x, top + double(k) * out.lineHeight + ascent);
        out.lines.append(line);
    }
    return out;
}

double ReportTextStyle::neededHeight(const QString &text, double objectWidth) const
{
    if (text.isEmpty())
        return 0;
    const QRectF r = textRect(QRectF(0, 0, objectWidth, 1e6));
    return layout(text, r).height + 2 * gapY;
}

QString normalizeLineBreaks(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
