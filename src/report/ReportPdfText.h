#pragma once

#include <QByteArray>

// Qt's PDF writer tells a reader which character each embedded glyph shows (the font's ToUnicode
// map) by inverting the font's character map, keeping the lowest code point that reaches the
// glyph. CJK fonts draw an ideograph and its radical with one glyph (U+5C0F 小 and U+2F29 ⼩), and
// the ideographic space like EM SPACE, so the radical and the EM SPACE win and text taken from the
// PDF cannot be searched. This rewrites such stand-ins in the PDF's ToUnicode maps to the character
// Chinese text uses (see preferredCharacter). The maps are plain text of fixed-width hex codes, so
// the file keeps its length and its cross-reference offsets. Data that is not a PDF as Qt writes it
// is left alone.
void repairPdfTextMapping(QByteArray &pdf);

// For a code point in U+2000..U+303F that CJK fonts draw with the glyph of an ideograph, a CJK
// punctuation mark or a fullwidth form, that character (⼩ -> 小, EM SPACE -> U+3000, 〈 -> 〈);
// otherwise 0.
char16_t preferredCharacter(char16_t c);
