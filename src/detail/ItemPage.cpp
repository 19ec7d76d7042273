/*
 * Reads an order's lines from tradelist and turns them into the item page's HTML. build joins a
 * fixed head, a column-head row and one small table per line, adding an order header whenever the
 * tid changes, and closes the outer table at the end. Every value passes through escape, which
 * also turns characters GBK cannot hold into numeric references, so fileBytes can encode the whole
 * page to GBK; save writes those bytes through QSaveFile.
 */
#include "detail/ItemPage.h"

#include "core/Paths.h"
#include "core/data/SqlRun.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/text/Text.h"

#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QStringConverter>
#include <QUrl>

namespace {

// The outer table and every line table share these attributes.
const QLatin1StringView tableOpen("<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">");
// Each line table's cells carry this top rule, which separates consecutive lines.
const QLatin1StringView topBorder("style=\"border-top:1px solid #E0E0E0\"");

// NULL gives empty text, a real goes through uweb::floatText, anything else keeps its own text, so
// an integer 2 reads "2" and a stored string "12.50" stays as it is.
QString numberText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok && value.typeId() == QMetaType::Double ? uweb::floatText(d) : value.toString();
}

// The declared gb2312 charset matches the GBK bytes fileBytes writes; the server address is
// escaped because it lands inside the style text.
QString head(const QString &makerServer)
{
    return QStringLiteral(
               "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />"
               "<title>订单</title><style type=\"text/css\">"
               "body{ font:\"宋体\"; font-size:12px;text-align:left;}"
               "a{color:#36c;text-decoration:none; line-height:18px}a:hover{ color:#F30;text-decoration:underline;}"
               "div{ padding-top:2px; padding-bottom:2px; color:#A7A7A7}"
               ".top{ background:url(")
        + ItemPage::escape(makerServer + QStringLiteral("/img/itemlist_bg.gif"))
        + QStringLiteral(");border:1px  solid #0579C6;}"
                         ".btm{ border-bottom:1px  solid #E0E0E0;border-left:1px  solid #E0E0E0;"
                         "border-right:1px  solid #E0E0E0;}"
                         "</style></head>");
}

// The column heads sit in cells as wide as the line tables' cells below them (picture 62, title
// the rest, price 56, number 30, payment 53, status 96): padded spans would run together in
// the dialog's viewer, which ignores the padding of inline elements.
QString headRow(const QString &note)
{
    // Opens the outer table and leaves it open for build's final text; the escaped note becomes
    // the hover title of the 备注 link.
    return QStringLiteral("<body>") + tableOpen
        + QStringLiteral("<tr><td height=\"30\" class=\"top\">") + tableOpen
        + QStringLiteral("<tr><td width=\"62\" style=\"padding-left:10px\"><a href=\"#\" title=\"")
        + ItemPage::escape(note)
        + QStringLiteral("\">备注</a></td>"
                         "<td style=\"padding-left:10px\">宝贝名称</td>"
                         "<td width=\"56\" align=\"center\">单价</td>"
                         "<td width=\"30\" align=\"center\">数量</td>"
                         "<td width=\"53\" align=\"center\">实收款</td>"
                         "<td width=\"96\" align=\"center\">交易状态</td>"
                         "</tr></table></td></tr>");
}

// Writes the grey order header row, then opens the cell that holds the order's line tables; build
// closes that cell later.
QString orderHeader(const ItemLine &line)
{
    return QStringLiteral("<tr><td height=\"25\" bgcolor=\"#F6F6F6\" class=\"btm\"><div>") + tableOpen
        + QStringLiteral("<tr><td style=\"padding-left:10px\">订单编号：") + ItemPage::escape(line.tid)
        + QStringLiteral("</td><td style=\"padding-left:10px\">成交时间：") + ItemPage::escape(line.payTime)
        + QStringLiteral(" </td></tr></table></div></td></tr><tr><td class=\"btm\">");
}

// A sku code wins over the item code; one shorter than two characters counts as none, so a sku
// code "A" falls through to outerIid.
QString merchantCode(const ItemLine &line)
{
    if (line.outerSkuId.size() >= 2)
        return line.outerSkuId;
    if (line.outerIid.size() >= 2)
        return line.outerIid;
    return QString();
}

QString lineTable(const ItemLine &line, const QString &itemHost)
{
    // numIid is percent-encoded so a "&" or "#" in it stays inside the id parameter; the whole
    // link is escaped again for the href.
    const QString itemLink = itemHost + QStringLiteral("/item.htm?id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(line.numIid));
    QString t = tableOpen + QStringLiteral("<tr><td width=\"62\" height=\"60\" align=\"center\" ") + topBorder
        + QStringLiteral("><img src=\"") + ItemPage::escape(ItemPage::pictureAddress(line))
        + QStringLiteral("\" style=\"max-height:50px;max-width:50px\" /></td>"
                         "<td valign=\"top\" ")
        + topBorder + QStringLiteral("><div><a href=\"") + ItemPage::escape(itemLink)
        + QStringLiteral("\" target=\"_blank\">") + ItemPage::escape(line.title) + QStringLiteral("</a></div>");
    const QString code = merchantCode(line);
    if (!code.isEmpty())
        t += QStringLiteral("<div>商家编码: ") + ItemPage::escape(code) + QStringLiteral("</div>");
    if (line.skuProperties.size() >= 2)
        t += QStringLiteral("<div>") + ItemPage::escape(line.skuProperties) + QStringLiteral("</div>");
    t += QStringLiteral("</td>");
    // One centred cell of a literal width with the shared top rule.
    const auto middle = [&](const char *width, const QString &inner) {
        return QStringLiteral("<td width=\"") + QLatin1StringView(width)
            + QStringLiteral("\" align=\"center\" valign=\"middle\" ") + topBorder + QLatin1Char('>') + inner
            + QStringLiteral("</td>");
    };
    t += middle("56", ItemPage::escape(line.price));
    t += middle("30", QStringLiteral("<strong>") + ItemPage::escape(line.num) + QStringLiteral("</strong>"));
    t += middle("53", QStringLiteral("<strong>") + ItemPage::escape(line.payment) + QStringLiteral("</strong>"));
    // The status cell has side rules instead of the top rule and adds " 退款中" for a refunding line.
    t += QStringLiteral("<td width=\"96\" align=\"center\" valign=\"middle\" "
                        "style=\"border-left:1px solid #E0E0E0;border-right:1px solid #E0E0E0\">"
                        "<font color=\"#FF3300\">")
        + ItemPage::escape(line.status) + (line.refuse ? QStringLiteral(" 退款中") : QString())
        + QStringLiteral("</font></td></tr></table>");
    return t;
}

} // namespace

QList<ItemLine> ItemPage::linesFor(const QString &lineFilter, const QSqlDatabase &db)
{
    // lineFilter is spliced in as SQL text, in parentheses so an or-term in it cannot widen the
    // where; an empty filter reads all rows. build groups lines by consecutive tid, so this id
    // order decides the grouping.
    QSqlQuery q = sqlRun(QStringLiteral("select tid, pay_time, pic_path, num_iid, title, outer_iid, outer_sku_id,"
                                        " sku_properties_name, price, num, payment, status, refuse from tradelist")
                             + (lineFilter.isEmpty() ? QString() : QStringLiteral(" where (") + lineFilter + QLatin1Char(')'))
                             + QStringLiteral(" order by id"),
                         {}, db);
    QList<ItemLine> lines;
    while (q.next()) {
        ItemLine l;
        l.tid = q.value(0).toString();
        l.payTime = q.value(1).toString();
        l.picPath = q.value(2).toString();
        l.numIid = q.value(3).toString();
        l.title = q.value(4).toString();
        l.outerIid = q.value(5).toString();
        l.outerSkuId = q.value(6).toString();
        l.skuProperties = q.value(7).toString();
        l.price = numberText(q.value(8));
        l.num = numberText(q.value(9));
        l.payment = numberText(q.value(10));
        l.status = q.value(11).toString();
        l.refuse = q.value(12).toBool();
        lines.append(l);
    }
    return lines;
}

QString ItemPage::build(const QList<ItemLine> &lines, const QString &note)
{
    return build(lines, note, Endpoints::makerServer(), Endpoints::itemHost());
}

QString ItemPage::build(const QList<ItemLine> &lines, const QString &note, const QString &makerServer,
                        const QString &itemHost)
{
    QString page = head(makerServer) + headRow(note);
    QString lastTid;
    for (const ItemLine &line : lines) {
        // Only a tid of two or more characters that differs from the previous line's starts a
        // header; for tids A1001, A1001, A1002 the page gets header, line, line, closed cell,
        // header, line.
        if (line.tid.size() > 1 && line.tid != lastTid) {
            if (lastTid.size() > 4)
                page += QStringLiteral("</td> </tr> ");
            page += orderHeader(line);
            lastTid = line.tid;
        }
        page += lineTable(line, itemHost);
    }
    // Closes the last order's cell and the outer table opened by headRow.
    page += QStringLiteral("</td> </tr> </table> </body></html> ");
    return page;
}

QString ItemPage::pictureAddress(const ItemLine &line) { return line.picPath + QStringLiteral("_sum.jpg"); }

QStringList ItemPage::pictureAddresses(const QList<ItemLine> &lines)
{
    QStringList out;
    QSet<QString> seen;
    for (const ItemLine &line : lines) {
        const QString address = pictureAddress(line);
        // An empty pic_path would give just "_sum.jpg"; repeated addresses are fetched once, and
        // addresses HttpClient::allowedUrl refuses are not fetched though the page still names
        // them.
        if (line.picPath.isEmpty() || seen.contains(address) || !HttpClient::allowedUrl(address))
            continue;
        seen.insert(address);
        out.append(address);
    }
    return out;
}

QString ItemPage::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    QStringEncoder gbk("GBK");
    QStringDecoder fromGbk("GBK");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Markup characters become entities, which covers element text and double-quoted
        // attributes alike.
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); continue;
        case '<': out += QStringLiteral("&lt;"); continue;
        case '>': out += QStringLiteral("&gt;"); continue;
        case '"': out += QStringLiteral("&quot;"); continue;
        default: break;
        }
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        qsizetype width = 1;
        // A surrogate pair counts as one character: U+1F600 becomes "&#128512;" once, not two
        // halves.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            width = 2;
        }
        // A character that does not come back from GBK unchanged goes in as a reference.
        const QStringView one = QStringView(text).mid(i, width);
        // A character that comes back from the GBK round trip unchanged is kept; any other, and
        // any surrogate, even an unpaired one, becomes a decimal reference.
        const QString back = fromGbk.decode(gbk.encode(one));
        if (!c.isSurrogate() && back == one)
            out += c;
        else
            out += QStringLiteral("&#") + QString::number(quint32(code)) + QLatin1Char(';');
        i += width - 1;
    }
    return out;
}

QByteArray ItemPage::fileBytes(const QString &page)
{
    // CR LF is collapsed before lone CRs are converted, so "a\r\nb\rc" becomes "a\nb\nc" and then
    // "a\r\nb\r\nc\r\n", never a doubled break.
    QString text = page;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    QStringEncoder gbk("GBK");
    return gbk.encode(text);
}

QString ItemPage::file() { return Paths::file(QStringLiteral("list.htm")); }

bool ItemPage::save(const QString &page) { return save(page, file()); }

bool ItemPage::save(const QString &page, const QString &file)
{
    // QSaveFile renames into place only on commit, so a failed open, a short write or a failed
    // commit leaves the earlier file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = fileBytes(page);
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
