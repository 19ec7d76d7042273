#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// Text conventions shared by the whole program: trimming, GBK byte lengths, number and
// date-time texts.
namespace uweb {

// Strips characters up to U+0020 at both ends and nothing else: U+3000 is data here and
// must survive (QString::trimmed would remove it).
QString delphiTrim(const QString &text);

// Length of the text in GBK bytes (a Chinese character counts two); length thresholds
// on texts count these bytes. A character GBK cannot hold counts as one byte.
int gbkLength(const QString &text);

// Decodes a file a peer writes in GBK, strictly: false (and *text untouched) for bytes that are
// no GBK text. That is a byte sequence GBK does not define, a character of the user-defined
// areas (which no peer writes and stray bytes such as FF decode to), and UTF-8 text, which
// mostly decodes without error into mojibake: bytes that are valid UTF-8 with characters
// beyond ASCII are taken for UTF-8, as a GBK text of any length almost never is.
bool decodeGbkStrictly(QByteArrayView bytes, QString *text);

// A number as text with at most 15 significant digits, so that sums of prices show as
// the seller expects (19.9 + 29.9 + 9.9 gives "59.7", 3.0 gives "3"). Fixed notation from
// 1E-4 up to 15 integer digits, else "1.5E20" / "1E-5" style.
QString floatText(double value);

// The one date-time text of the program: "yyyy-MM-dd HH:mm:ss".
QString dateTimeText(const QDateTime &value);

// Reads dateTimeText() back; also takes a bare "yyyy-MM-dd" (midnight) and "yyyy-MM-dd HH:mm".
// Blanks around the text are ignored. Anything else gives an invalid QDateTime.
QDateTime parseDateTimeText(const QString &text);

} // namespace uweb
