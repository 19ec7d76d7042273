#include "report/ReportText.h"

#include <QFontMetricsF>
#include <QImage>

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

} // namespace

ReportTextStyle ReportTextStyle::of(const ReportElement &e)
{
    ReportTextStyle s;
    s.font = e.font();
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
    if (s.wordWrap)
        flags |= Qt::TextWordWrap;
    s.flags = flags;
    return s;
}

QRectF ReportTextStyle::textRect(const QRectF &r) const
{
    return r.adjusted(gapX, gapY, -gapX, -gapY);
}

double ReportTextStyle::neededHeight(const QString &text, double objectWidth) const
{
    if (text.isEmpty())
        return 0;
    QFontMetricsF fm(font, &metricsDevice());
    const double w = qMax(1.0, objectWidth - 2 * gapX);
    const QRectF box = fm.boundingRect(QRectF(0, 0, w, 1e6), flags, normalizeLineBreaks(text));
    return box.height() + 2 * gapY + 1;
}

QString normalizeLineBreaks(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
