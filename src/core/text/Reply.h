#pragma once

#include "report/XmlBounds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reading marketplace replies and small text pieces. The XML helpers work on the shared
// regular-expression object (see Regex.h) and leave its IgnoreCase on.
namespace uweb {

// The text of every element <tag>...</tag> in the text, in order; an empty element gives
// an empty hit. The tag goes into a pattern as it is, and a start tag with attributes is
// not found (remove attribute texts with regreplace first). The character U+FFE1 is used
// as the element boundary and is removed from the text first. Throws RegexError.
QStringList getxmlList(const QString &tag, const QString &text);
// The same hits as one text: none empty, one as it is, several as "hit","hit" (double
// quotes inside a hit doubled), which commaSplit() reads back into the hits.
QString getxml(const QString &tag, const QString &text);

// The bounds every gateway and SMS reply is read within, checked on its raw text before any
// XML reader sees it: elements open at once, attributes of one element, and elements,
// attributes and texts in all. A reply that declares a document type is refused as well: no
// real reply has one, and the reader would expand what it declares past every bound.
constexpr XmlBounds::Limits ReplyBounds{64, 64, 300000, 0};

// Why the reply cannot be read within ReplyBounds, in the seller's words (such as
// "元素嵌套超过 64 层" or "不接受文档类型声明（DTD）"); empty when it can.
QString replyProblem(QByteArrayView reply);
QString replyProblem(QStringView reply);
// What the seller is told of a reply refused for that problem: "返回数据异常：" + problem.
QString replyRefusal(const QString &problem);

// Whether the reply is one whole XML document (a root element, well-formed to its end) within
// ReplyBounds, read without expanding anything it declares. A reply cut anywhere or spoiled
// is not.
bool wholeXml(const QByteArray &reply);

// "错误：" + code + fixed text when the reply has a non-empty <code> element, else the
// success text (also for an empty reply).
QString topcheck(const QString &reply);
// topcheck()'s text for an error reply with that code.
QString topcheckText(const QString &code);

// Replaces &amp; &gt; &lt; &quot; in this order, each over the whole text, case-sensitive
// (so "&amp;lt;" ends as "<", which stored replies rely on).
QString xmldecode(const QString &text);

// The n-th piece (from 1) of a "|" list; past the end gives the last piece, n < 1 empty.
QString getpart(const QString &text, int n);

// The values of a property text "name:value;name:value" joined by one blank; a text
// without ":" comes back unchanged.
QString skuvalues(const QString &text);

// The number of UTF-16 characters of the text, in decimal.
QString charcount(const QString &text);

} // namespace uweb
