#pragma once

#include "report/ReportTemplate.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// How the fonts that templates name lay out text on the system they were designed on, per em of
// the font's size: the distance from one line to the next (the font's ascent and descent, without
// the line gap the tool's own line spacing stands for), the ascent, and whether the font sets
// narrow characters (ASCII) in half an em and all others in a whole one, as the Chinese system
// fonts do. Where no font with the same metrics can be installed, the substitute draws the glyphs
// and these numbers place them, so that a template prints its lines where its designer saw them.
struct NamedFontMetrics
{
    double lineHeight = 1;
    double ascent = 1;
    bool halfWidthNarrow = false;
};
// The metrics of a font named in a template ("宋体", "SimSun", "微软雅黑", "Arial" ...), or nullopt
// for a font not in the table (its substitute's own metrics then apply).
std::optional<NamedFontMetrics> namedFontMetrics(const QString &family);

// One line of a laid-out text, in the coordinates of the rectangle it was laid out in.
struct ReportTextLine
{
    QString text;
    QPointF origin;        // left end of the line on its baseline
    double drawnWidth = 0; // as the substitute font draws it
    double squeeze = 1;    // horizontal scale that brings a line drawn wider than its room back in
    double spread = 0;     // justified lines: room to share out between words or characters
};

struct ReportTextLayout
{
    QList<ReportTextLine> lines;
    double lineHeight = 0;
    double height = 0; // of all lines
    bool overflows = false; // the lines reach beyond the rectangle
};

// How a text object lays out its text, shared by layout (to stretch) and painting (to draw), so both
// agree. All sizes are report units.
struct ReportTextStyle
{
    QFont font;          // sized in points; on a 96-dpi device one point is 96/72 units
    std::optional<NamedFontMetrics> named; // of the font the template names
    int flags = 0;       // Qt alignment flags
    double gapX = 2;
    double gapY = 1;
    double lineSpacing = 2; // added below every line
    bool wordWrap = true;

    static ReportTextStyle of(const ReportElement &textObject);
    // The rectangle the text goes into, inside the object's frame.
    QRectF textRect(const QRectF &objectRect) const;
    // Lines broken to the rectangle's width where the Unicode line-breaking rules allow (after
    // blanks and hyphens, never inside a word of any alphabet) and before or after any ideograph,
    // kana or full-width sign, as the Chinese system fonts break them; a word wider than a whole
    // line breaks between its characters. Placed by the alignment, one line height apart.
    ReportTextLayout layout(const QString &text, const QRectF &rect) const;
    // The height the object needs to show all of text at the given object width.
    double neededHeight(const QString &text, double objectWidth) const;
};

// Texts use CR LF between lines in templates; painting wants plain line feeds.
QString normalizeLineBreaks(const QString &text);
