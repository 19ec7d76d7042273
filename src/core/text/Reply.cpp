/*
 * Pulls elements out of marketplace replies by turning their start and end tags into one marker
 * character and matching the text between markers on the shared regular-expression object. It also
 * checks a reply against XmlBounds before any XML reader sees it, and holds small helpers for "|"
 * lists, property texts and lengths. getxml is built on getxmlList, and wholeXml runs replyProblem
 * before QXmlStreamReader does. The regsubList call leaves IgnoreCase on, so later regreplace
 * calls here match tags case-insensitively.
 */
#include "core/text/Reply.h"

#include "core/text/Regex.h"

#include <QXmlStreamReader>

namespace uweb {

namespace {
// The single character that marks element boundaries once the tags are rewritten.
const QString kMarker = QStringLiteral("\uFFE1");

// A fresh XmlBounds for each reply, so no count carries over from an earlier reply; one template
// serves both byte and UTF-16 views.
template <typename Text> QString boundsProblem(Text reply)
{
    XmlBounds bounds(ReplyBounds);
    return bounds.feed(reply) ? QString() : bounds.errorText();
}
} // namespace

QStringList getxmlList(const QString &tag, const QString &text)
{
    // A U+FFE1 already in the data would otherwise be taken for a tag boundary.
    QString t = regreplace(text, kMarker, QString());
    t = regreplace(t, QLatin1Char('<') + tag + QLatin1Char('>'), kMarker);
    t = regreplace(t, QStringLiteral("</") + tag + QLatin1Char('>'), kMarker);
    // Example: "<a>x</a><a></a>" becomes marker x marker marker marker; the first match takes "x",
    // and the search goes on after it and takes the empty pair, giving ["x", ""].
    return regsubList(kMarker + QStringLiteral("([^") + kMarker + QStringLiteral("]*)") + kMarker, t, 0);
}

QString getxml(const QString &tag, const QString &text)
{
    return hitText(getxmlList(tag, text));
}

QString replyProblem(QByteArrayView reply) { return boundsProblem(reply); }

QString replyProblem(QStringView reply) { return boundsProblem(reply); }

QString replyRefusal(const QString &problem) { return QStringLiteral("返回数据异常：") + problem; }

bool wholeXml(const QByteArray &reply)
{
    if (!replyProblem(QByteArrayView(reply)).isEmpty())
        return false;
    QXmlStreamReader xml(reply);
    // A reply holding only a prolog or comments has no root element and is not counted as whole.
    bool element = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Only reached in encodings the byte scan cannot see into; nothing declared is expanded.
            return false;
        case QXmlStreamReader::StartElement:
            element = true;
            break;
        default:
            break;
        }
    }
    // A reply cut short ends the loop with an error from the reader, so hasError() refuses it.
    return element && !xml.hasError();
}

QString topcheck(const QString &reply)
{
    // Several <code> elements come back joined as "a","b", and the message shows them that way.
    const QString code = getxml(QStringLiteral("code"), reply);
    if (!code.isEmpty())
        return topcheckText(code);
    return QStringLiteral("数据有效，提取成功！");
}

QString topcheckText(const QString &code)
{
    return QStringLiteral("错误：") + code + QStringLiteral("数据未能提取成功，请稍后从新获取授权！");
}

QString xmldecode(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return t;
}

QString getpart(const QString &text, int n)
{
    QString result;
    QString rest = text;
    // Example: "a|b|c" with n = 2 takes "a" and then "b"; with n = 5 the third pass finds no bar
    // and gives "c".
    for (int i = 0; i < n; ++i) {
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            result = rest; // every further piece number gives the same last piece
            break;
        } else {
            result = rest.left(bar);
            rest = rest.mid(bar + 1);
        }
    }
    return result;
}

QString skuvalues(const QString &text)
{
    QString result;
    QString rest = text;
    qsizetype colon;
    // Example: "color:red;size:L" gives "red " and then "L", so "red L"; "a:b;" ends with an empty
    // rest and gives "b " with a trailing blank.
    while ((colon = rest.indexOf(QLatin1Char(':'))) >= 0) {
        rest = rest.mid(colon + 1);
        const qsizetype semi = rest.indexOf(QLatin1Char(';'));
        if (semi < 0) {
            // The last value is taken whole, colons included, and only once.
            result += rest;
            rest.clear();
            break;
        }
        result += rest.left(semi) + QLatin1Char(' ');
        rest = rest.mid(semi + 1);
    }
    // Only a text with no colon, or one whose values are all empty, gives back the rest.
    return result.isEmpty() ? rest : result;
}

QString charcount(const QString &text)
{
    return QString::number(text.size());
}

} // namespace uweb
