#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class HttpClient;

// The marketplace gateway client: signed request addresses, percent-encoding, MD5 and
// the shipment confirmation. GUI thread only.
namespace uweb {

// Credentials of the current shop, read when a request is signed (a shop switch takes
// effect with the next request). Empty at start. Never log them.
inline QString topappkey;
inline QString topsecret;
inline QString topsession;

// A gateway parameter list: (name, value) pairs, the method first by custom.
using TopParams = QList<QPair<QString, QString>>;

// Reads a parameter list handed as comma text ("name=value" items, quoted with doubled
// quotes, as topparamText writes them). A bare item without "=" is a name with an empty value.
TopParams topparams(const QString &commaText);
// Writes a parameter list as comma text: every item quoted and quotes inside doubled, so no
// value can add or replace a parameter when the text is read back.
QString topparamText(const TopParams &params);

// Whether a parameter's value is sent and signed as UTF-8 (the name is a piece of the list
// of names that carry nicks, titles and memos); every other value goes as GBK bytes.
bool isUtf8Param(const QString &name);

// What requests are signed with: the shop's credentials and the gateway address, taken when the
// signer is made (on the GUI thread, where they live). Signing itself may then run on any
// thread and stamps the time it runs, so a request planned early and sent late still carries
// a timestamp the gateway accepts: sign each request just before it leaves.
class TopSigner
{
public:
    TopSigner(); // the current shop's credentials (topappkey, topsecret, topsession)
    QString query(const TopParams &params) const; // as topsign
    QString url(const TopParams &params) const;   // as topurl

private:
    QString m_appkey, m_secret, m_session, m_gateway;
};

// The signed query for a parameter list: system parameters added (session only when longer
// than 10 characters), lines sorted, MD5-signed with topsecret, values percent-encoded.
QString topsign(const TopParams &params);
QString topsign(const QString &commaText);
// The gateway address (a setting) + "?" + topsign(params). Carries the session key.
QString topurl(const TopParams &params);
QString topurl(const QString &commaText);

// Percent-encoding of bytes: A-Z a-z 0-9 - . _ stay, a blank is "+" (plus) or "%20", every
// other byte "%XX" with upper-case hex. The text form encodes the text's GBK bytes.
QString urlencode(const QByteArray &bytes, bool plus);
QString urlencode(const QString &text, bool plus);

// MD5 as 32 lower-case hex digits; the text form digests the text's GBK bytes.
QString md5string(const QByteArray &bytes);
QString md5string(const QString &text);

// The program's ANSI text: GBK bytes (a character GBK cannot hold becomes "?").
QByteArray ansiBytes(const QString &text);

// Confirms a shipment (online or offline logistics) through the data hub's client and
// returns the result line: "订单:" + tid + "--- 发货成功" when the reply's is_success is
// exactly "true", else "订单:" + tid + "--- 发货失败  " + the reply's msg. The request goes on
// a fresh connection, so it is never sent twice. Transport failures and error statuses throw
// HttpError.
QString sendgoods(const QString &tid, const QString &out_sid, const QString &company_code, bool online);
QString sendgoods(HttpClient &client, const QString &tid, const QString &out_sid,
                  const QString &company_code, bool online);
// The parameter list of that confirmation, the result line of its reply, and the line of a
// confirmed shipment.
TopParams sendgoodsParams(const QString &tid, const QString &out_sid, const QString &company_code, bool online);
QString sendgoodsLine(const QString &tid, const QString &reply);
QString shippedLine(const QString &tid);

} // namespace uweb
