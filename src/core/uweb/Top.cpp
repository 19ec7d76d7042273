/*
 * Builds signed requests for the marketplace gateway. Parameter lists travel as comma text
 * (topparams, topparamText). A TopSigner copies the shop's credentials and the gateway address
 * when it is made. Its query() adds the system parameters, sorts the lines, signs the joined bytes
 * with MD5 between two copies of the secret and percent-encodes the values. sendgoods ties these
 * together: parameters, a signed URL, one fresh fetch, and a result line taken from the reply.
 */
#include "core/uweb/Top.h"

#include "core/Clock.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/text/CommaText.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"

#include <QCryptographicHash>
#include <QStringEncoder>

#include <algorithm>

namespace uweb {

namespace {
struct Line
{
    QString name;
    QString value;
    QString sortKey; // "name=value" folded to lower case: lines sort as whole texts
};

QByteArray paramBytes(const QString &name, const QString &value)
{
    // The signature and the query both use these bytes, so they always agree on how a value is
    // encoded.
    return isUtf8Param(name) ? value.toUtf8() : ansiBytes(value);
}
} // namespace

QByteArray ansiBytes(const QString &text)
{
    QStringEncoder gbk("GBK", QStringConverter::Flag::Default);
    return gbk.encode(text);
}

TopParams topparams(const QString &commaText)
{
    TopParams params;
    for (const QString &item : commaSplit(commaText)) {
        // Splits at the first "=": "a=b=c" gives the name a and the value b=c.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            params.append({item, QString()});
        else
            params.append({item.left(eq), item.mid(eq + 1)});
    }
    return params;
}

QString topparamText(const TopParams &params)
{
    QStringList items;
    for (const auto &p : params) {
        QString item = p.first + QLatin1Char('=') + p.second;
        // The pair is quoted as a single item, so an "=" or "," inside the value stays in that
        // item when the text is read back.
        item.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        items.append(QLatin1Char('"') + item + QLatin1Char('"'));
    }
    return items.join(QLatin1Char(','));
}

bool isUtf8Param(const QString &name)
{
    static const QString names =
        QStringLiteral("receiver_name|seller_name|seller_nick|seller_address|buyer_nick|title|nicks|nick|memo");
    // A substring test on the joined list: "nick" and "title" pass, and so does any other piece of
    // it, such as "seller".
    return !name.isEmpty() && names.contains(name);
}

TopSigner::TopSigner()
    : m_appkey(topappkey), m_secret(topsecret), m_session(topsession), m_gateway(Endpoints::topGateway())
{
}

QString TopSigner::url(const TopParams &params) const { return m_gateway + QLatin1Char('?') + query(params); }

QString TopSigner::query(const TopParams &params) const
{
    QList<Line> lines;
    for (const auto &p : params)
        lines.append({p.first, p.second, {}});
    lines.append({QStringLiteral("app_key"), m_appkey, {}});
    // A session text of 10 characters or fewer is left out of both the query and the signature.
    if (m_session.size() > 10)
        lines.append({QStringLiteral("session"), m_session, {}});
    lines.append({QStringLiteral("format"), QStringLiteral("xml"), {}});
    lines.append({QStringLiteral("sign_method"), QStringLiteral("md5"), {}});
    // The time is stamped now, at signing, not when the signer was made.
    lines.append({QStringLiteral("timestamp"), dateTimeText(clockNow()), {}});
    lines.append({QStringLiteral("v"), QStringLiteral("2.0"), {}});
    // The sort key is the whole lower-cased "name=value", so case does not affect the order and
    // lines with the same name sort by value; stable_sort keeps equal keys in their input order.
    for (Line &l : lines)
        l.sortKey = (l.name + QLatin1Char('=') + l.value).toLower();
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.sortKey < b.sortKey; });

    const QByteArray secret = ansiBytes(m_secret);
    QByteArray signing = secret;
    QString query;
    for (const Line &l : lines) {
        const QByteArray value = paramBytes(l.name, l.value);
        // An empty value is left out of the signed bytes but still appears in the query as
        // "name=&".
        if (!value.isEmpty())
            signing += ansiBytes(l.name) + value;
        // Every line ends with "&", which is why "sign=" can be appended directly afterwards.
        query += l.name + QLatin1Char('=') + urlencode(value, true) + QLatin1Char('&');
    }
    signing += secret;
    // The signed bytes are the secret, then name and value of each line in sorted order with no
    // separators (format=xml adds "formatxml"), then the secret again.
    return query + QStringLiteral("sign=") + md5string(signing).toUpper();
}

// Each call makes a new signer, so it reads the credentials that are current at that moment.
QString topsign(const TopParams &params) { return TopSigner().query(params); }

QString topsign(const QString &commaText) { return topsign(topparams(commaText)); }

QString topurl(const TopParams &params) { return TopSigner().url(params); }

QString topurl(const QString &commaText) { return topurl(topparams(commaText)); }

QString urlencode(const QByteArray &bytes, bool plus)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_') {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += plus ? QStringLiteral("+") : QStringLiteral("%20");
        } else {
            out += QLatin1Char('%');
            // High nibble, then low nibble: byte 0xE4 becomes "%E4", and "/" (0x2F) becomes "%2F".
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

QString urlencode(const QString &text, bool plus) { return urlencode(ansiBytes(text), plus); }

QString md5string(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString md5string(const QString &text) { return md5string(ansiBytes(text)); }

TopParams sendgoodsParams(const QString &tid, const QString &out_sid, const QString &company_code, bool online)
{
    // The method comes first by custom; the signer's sort reorders all lines anyway.
    return {
        {QStringLiteral("method"), online ? QStringLiteral("taobao.logistics.online.send")
                                          : QStringLiteral("taobao.logistics.offline.send")},
        {QStringLiteral("company_code"), company_code},
        {QStringLiteral("out_sid"), out_sid},
        {QStringLiteral("tid"), tid},
    };
}

QString shippedLine(const QString &tid) { return QStringLiteral("订单:") + tid + QStringLiteral("--- 发货成功"); }

QString sendgoodsLine(const QString &tid, const QString &reply)
{
    // Only the exact text true counts; a missing field or any other value gives the failure line
    // with msg.
    if (getxml(QStringLiteral("is_success"), reply) == QLatin1String("true"))
        return shippedLine(tid);
    return QStringLiteral("订单:") + tid + QStringLiteral("--- 发货失败  ") + getxml(QStringLiteral("msg"), reply);
}

QString sendgoods(HttpClient &client, const QString &tid, const QString &out_sid, const QString &company_code,
                  bool online)
{
    const QString url = topurl(sendgoodsParams(tid, out_sid, company_code, online));
    // The reply body is read as UTF-8 before its fields are taken out.
    return sendgoodsLine(tid, QString::fromUtf8(client.fetchFresh(url)));
}

QString sendgoods(const QString &tid, const QString &out_sid, const QString &company_code, bool online)
{
    return sendgoods(hubHttp(), tid, out_sid, company_code, online);
}

} // namespace uweb
