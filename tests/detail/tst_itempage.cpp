/*
 * Checks how ItemPage turns order lines into an HTML page and how ItemPageView shows it. Most
 * tests build a page from ItemLine values, either made by line() or read from the test database
 * through linesFor, and then search the resulting string for exact markup. lineTable cuts out the
 * one line's table so that per-line checks cannot be met by header text. One test saves the page
 * and reads the bytes back to check the encoding and line endings. Others drive the view against a
 * loopback HTTP server to check that pictures load after the text, and that only item links reach
 * the URL opener.
 */
#include "core/net/Endpoints.h"
#include "detail/ItemPage.h"
#include "detail/ItemPageView.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTextDocument>
#include <QtTest>

namespace {

// Base addresses given to every build call: the stylesheet check expects maker inside the
// background image URL, and item links are built on items.
const QString maker = QStringLiteral("https://maker.example");
const QString items = QStringLiteral("https://items.example");

// Builds a line with every field filled for the given order id; the title also ends the picture
// path, so lines with different titles get different picture addresses. Tests then change single
// fields to probe one rule at a time.
ItemLine line(const QString &tid, const QString &title)
{
    ItemLine l;
    l.tid = tid;
    l.payTime = QStringLiteral("2026-12-13 09:30:00");
    l.picPath = QStringLiteral("https://img.example/i1/") + title;
    l.numIid = QStringLiteral("520001");
    l.title = title;
    l.outerIid = QStringLiteral("XY");
    l.skuProperties = QStringLiteral("颜色分类:红色");
    l.price = QStringLiteral("19.9");
    l.num = QStringLiteral("2");
    l.payment = QStringLiteral("39.8");
    l.status = QStringLiteral("买家已付款");
    return l;
}

// The line table of the only line of a page.
QString lineTable(const QString &page)
{
    // Takes the text from just after the first btm cell up to the next </table>. If there is no
    // such cell, indexOf gives -1 and start lands at cell.size() - 1, inside the page head, so
    // callers build pages with exactly one line.
    const QLatin1String cell("<td class=\"btm\">");
    const qsizetype start = page.indexOf(cell) + cell.size();
    return page.mid(start, page.indexOf(QLatin1String("</table>"), start) - start);
}

// Encodes a solid red image as PNG bytes for the loopback route; the 100×80 size lets the view
// test check the scaling to 50×40.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestItemPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds a page with no lines and pins its fixed frame: the XHTML head, the gb2312 charset
    // meta, the title, the stylesheet with maker in the background URL, the note as the title of
    // the 备注 link, and the closing markup.
    void headAndEnd()
    {
        const QString page = ItemPage::build({}, QStringLiteral("总金额：10 含运费：0"), maker, items);
        QVERIFY(page.startsWith(QLatin1String(
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\">")));
        QVERIFY(page.contains(QLatin1String("content=\"text/html; charset=gb2312\"")));
        QVERIFY(page.contains(QStringLiteral("<title>订单</title>")));
        QVERIFY(page.contains(QStringLiteral("body{ font:\"宋体\"; font-size:12px;text-align:left;}"
                                             "a{color:#36c;text-decoration:none; line-height:18px}"
                                             "a:hover{ color:#F30;text-decoration:underline;}"
                                             "div{ padding-top:2px; padding-bottom:2px; color:#A7A7A7}"
                                             ".top{ background:url(https://maker.example/img/itemlist_bg.gif);"
                                             "border:1px  solid #0579C6;}"
                                             ".btm{ border-bottom:1px  solid #E0E0E0;border-left:1px  solid #E0E0E0;"
                                             "border-right:1px  solid #E0E0E0;}")));
        QVERIFY(page.contains(QStringLiteral("<a href=\"#\" title=\"总金额：10 含运费：0\">备注</a>")));
        // The heads in cells as wide as the line tables' cells, so that they stand over them.
        for (const char *cell : {"<td width=\"56\" align=\"center\">单价</td>", "<td width=\"30\" align=\"center\">数量</td>",
                                 "<td width=\"53\" align=\"center\">实收款</td>",
                                 "<td width=\"96\" align=\"center\">交易状态</td>"})
            QVERIFY2(page.contains(QString::fromUtf8(cell)), cell);
        // The page ends in a space after </html>; fileIsGbkWithCrLf relies on save adding a single
        // line end after it.
        QVERIFY(page.endsWith(QLatin1String("</td> </tr> </table> </body></html> ")));
    }

    // Merged orders read from the table in its order: one header per order, each closing the
    // one before; a refunded line says so after its status.
    void mergedOrders()
    {
        // A fresh test database for this test; linesFor reads the tradelist rows from it.
        TestDatabase db;
        const QString a = QStringLiteral("3001000000000001"), b = QStringLiteral("3001000000000002"),
                      c = QStringLiteral("3001000000000003");
        // Inserts one tradelist row; refuse marks the line refunded, which the page shows as 退款中
        // after the status.
        const auto add = [](const QString &tid, const QString &title, bool refuse) {
            TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, price, num, payment, pay_time, status, refuse)"
                                             " values (?, ?, 19.9, 2, 39.8, '2026-12-13 09:30:00', '买家已付款', ?)"),
                              {tid, title, refuse});
        };
        // Order a comes twice with b in between, so the page must start a new header when a
        // returns; order 3009 lies outside the filter and must not be read.
        add(a, QStringLiteral("一号"), false);
        add(b, QStringLiteral("二号"), true);
        add(a, QStringLiteral("三号"), false);
        add(c, QStringLiteral("四号"), false);
        add(QStringLiteral("3009"), QStringLiteral("别人的"), false);
        // The filter is passed as a raw SQL condition; the four rows of a, b and c come back in
        // the order they were inserted.
        const QList<ItemLine> lines = ItemPage::linesFor(QStringLiteral("tid='%1' or tid='%2' or tid='%3'").arg(a, b, c));
        QCOMPARE(lines.size(), 4);
        // Price and num stored as numbers come back as the text the page prints, 19.9 and 2.
        QCOMPARE(lines.at(0).price, QStringLiteral("19.9"));
        QCOMPARE(lines.at(0).num, QStringLiteral("2"));

        const QString page = ItemPage::build(lines, QString(), maker, items);
        QCOMPARE(page.count(QStringLiteral("订单编号：")), 4); // a, b, a again, c: a header per change
        // Counted over the whole page, this closing appears four times alongside the four headers.
        QCOMPARE(page.count(QLatin1String("</td> </tr> ")), 4);
        QVERIFY(page.contains(QStringLiteral("订单编号：") + b));
        // The header row carries the pay time in a padded cell after the order number.
        QVERIFY(page.contains(QStringLiteral("</td><td style=\"padding-left:10px\">成交时间：2026-12-13 09:30:00 </td>")));
        // Only b's line is refunded, so 退款中 appears once, inside the coloured status text.
        QVERIFY(page.contains(QStringLiteral("<font color=\"#FF3300\">买家已付款 退款中</font>")));
        QCOMPARE(page.count(QStringLiteral("退款中")), 1);
        // Lines keep table order: b's line comes before a's second line.
        QVERIFY(page.indexOf(QStringLiteral("二号")) < page.indexOf(QStringLiteral("三号")));
    }

    // Consecutive lines of one order share a header, so four lines over three orders give three
    // headers. Each header after the first closes the one before and opens a new row of height 25,
    // so that closing appears twice.
    void threeOrdersThreeHeaders()
    {
        const QList<ItemLine> lines{line(QStringLiteral("30011"), QStringLiteral("甲")),
                                    line(QStringLiteral("30011"), QStringLiteral("乙")),
                                    line(QStringLiteral("30022"), QStringLiteral("丙")),
                                    line(QStringLiteral("30033"), QStringLiteral("丁"))};
        const QString page = ItemPage::build(lines, QString(), maker, items);
        QCOMPARE(page.count(QStringLiteral("订单编号：")), 3);
        const QString closing = QStringLiteral("</td> </tr> <tr><td height=\"25\"");
        QCOMPARE(page.count(closing), 2);
    }

    // Rows trace the merchant code choice: outerSkuId AB-1 is shown; a one-character A falls back
    // to outerIid XY; if both are one character, no merchant line appears. The variant text 红色 is
    // shown, the one-character 红 is not.
    void merchantCodeAndVariant_data()
    {
        QTest::addColumn<QString>("skuId");
        QTest::addColumn<QString>("iid");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("code");    // empty: no merchant line
        QTest::addColumn<bool>("skuShown");
        QTest::newRow("sku id") << "AB-1" << "XY" << "红色" << "AB-1" << true;
        QTest::newRow("short sku id") << "A" << "XY" << "红色" << "XY" << true;
        QTest::newRow("both short") << "A" << "X" << "红" << "" << false;
        QTest::newRow("both empty") << "" << "" << "" << "" << false;
    }
    void merchantCodeAndVariant()
    {
        QFETCH(QString, skuId);
        QFETCH(QString, iid);
        QFETCH(QString, sku);
        QFETCH(QString, code);
        QFETCH(bool, skuShown);
        ItemLine l = line(QStringLiteral("30011"), QStringLiteral("甲"));
        l.outerSkuId = skuId;
        l.outerIid = iid;
        l.skuProperties = sku;
        // Checks run only on the line's own table, so the page head cannot satisfy them.
        const QString table = lineTable(ItemPage::build({l}, QString(), maker, items));
        if (code.isEmpty())
            QVERIFY(!table.contains(QStringLiteral("商家编码")));
        else
            QVERIFY(table.contains(QStringLiteral("<div>商家编码: ") + code + QStringLiteral("</div>")));
        QCOMPARE(table.contains(QStringLiteral("<div>") + sku + QStringLiteral("</div>")), skuShown);
    }

    // With an empty picPath and numIid the line still renders. The picture source is just the
    // _sum.jpg suffix, the item link ends in id= with nothing after it, and no picture address is
    // produced.
    void emptyPictureAndItem()
    {
        ItemLine l = line(QStringLiteral("30011"), QStringLiteral("甲"));
        l.picPath.clear();
        l.numIid.clear();
        const QString table = lineTable(ItemPage::build({l}, QString(), maker, items));
        // The line keeps six cells even with nothing to show in the picture and item fields.
        QCOMPARE(table.count(QLatin1String("<td ")), 6);
        QVERIFY(table.contains(QLatin1String("<img src=\"_sum.jpg\" style=\"max-height:50px;max-width:50px\" />")));
        QVERIFY(table.contains(QLatin1String("<a href=\"https://items.example/item.htm?id=\" target=\"_blank\">")));
        QVERIFY(ItemPage::pictureAddresses({l}).isEmpty());
    }

    // Outside texts show as text: markup, quotes, placeholders and replacement syntax stay
    // what they are, in text and in attributes.
    void valuesAreEscaped()
    {
        // The title mixes markup, an ampersand, a $1 replacement token and a tag-like word. The
        // item id holds URL separators, the picture path closes its attribute quote, and the note
        // has quotes, a CR LF and a script tag.
        ItemLine l = line(QStringLiteral("30011"), QStringLiteral("<b>a&b</b> $1 <note>"));
        l.numIid = QStringLiteral("52&x=1");
        l.picPath = QStringLiteral("https://img.example/a\"onerror=\"x");
        const QString note = QStringLiteral("买家留言：要\"大号\"\r\n<script>");
        const QString page = ItemPage::build({l}, note, maker, items);
        QVERIFY(page.contains(QStringLiteral("target=\"_blank\">&lt;b&gt;a&amp;b&lt;/b&gt; $1 &lt;note&gt;</a>")));
        QVERIFY(page.contains(QStringLiteral("title=\"买家留言：要&quot;大号&quot;\r\n&lt;script&gt;\">备注</a>")));
        // Item ids are percent-encoded in the link rather than HTML-escaped: & becomes %26 and =
        // becomes %3D.
        QVERIFY(page.contains(QLatin1String("item.htm?id=52%26x%3D1\"")));
        // Picture paths are HTML-escaped inside src, and _sum.jpg is appended after the escaped
        // text.
        QVERIFY(page.contains(QLatin1String("src=\"https://img.example/a&quot;onerror=&quot;x_sum.jpg\"")));
        QVERIFY(!page.contains(QLatin1String("<b>")));
        QVERIFY(!page.contains(QLatin1String("<script>")));
        // 笑 stays as it is, while the emoji and the Hangul syllable become decimal references of
        // their code points: U+1F600 is 128512 and U+D55C is 54620.
        QCOMPARE(ItemPage::escape(QStringLiteral("笑😀한")), QStringLiteral("笑&#128512;&#54620;"));
    }

    void fileIsGbkWithCrLf()
    {
        // dir.file gives the path that save writes list.htm to.
        TempDataDir dir;
        // The note mixes a CR LF, a lone LF and a lone CR; each must come out as CR LF in the
        // file.
        const QString note = QStringLiteral("总金额：39.8 含运费：0\r\n交易 30011:买家留言：快\nX\r");
        const QString page = ItemPage::build({line(QStringLiteral("30011"), QStringLiteral("宝贝"))}, note, maker, items);
        QVERIFY(ItemPage::save(page));
        QFile file(dir.file(QStringLiteral("list.htm")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.endsWith("</html> \r\n"));
        // Four line ends in all, each a CR LF: three from the note plus the one save adds after
        // the page, so no lone CR or LF remains.
        QCOMPARE(bytes.count("\r\n"), 4);
        QCOMPARE(bytes.count('\n'), 4);
        QCOMPARE(bytes.count('\r'), 4);
        QVERIFY(bytes.contains(QByteArray("\xb6\xa9\xb5\xa5"))); // 订单 in GBK
        // Decoding as GBK must succeed and, once line ends are folded, equal the page plus the
        // final newline, so every character of the page survives the encoding.
        QStringDecoder gbk("GBK");
        QString decoded = gbk.decode(bytes);
        QVERIFY(!gbk.hasError());
        QString shown = page;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QCOMPARE(decoded.replace(QStringLiteral("\r\n"), QStringLiteral("\n")), shown + QLatin1Char('\n'));
    }

    // Pictures come in after the page is shown; one that fails leaves its cell empty, and a
    // picture that never answers holds nothing up.
    void picturesArriveLater()
    {
        // The server answers nothing before the page is up, and the first picture then too late:
        // a page that waited for its pictures would see every one of them run out of time.
        QSemaphore pageUp;
        LoopbackHttpServer server;
        // Picture requests go to the line's picPath plus _sum.jpg; this route answers with a
        // 100×80 PNG.
        server.route(QStringLiteral("/big.jpg_sum.jpg"), [](const LoopbackRequest &) {
            LoopbackReply r = LoopbackReply::text(png(100, 80));
            r.contentType = "image/png";
            return r;
        });
        // Blocks for up to 20 s until the page is up, then loses the reply, so this picture never
        // arrives while the test waits.
        server.route(QStringLiteral("/slow.jpg_sum.jpg"), [&](const LoopbackRequest &) {
            pageUp.tryAcquire(1, 20000);
            return LoopbackReply::faulted(LoopbackReply::Fault::ReplyLost, 5000);
        });
        ItemLine big = line(QStringLiteral("30011"), QStringLiteral("甲"));
        big.picPath = server.url(QStringLiteral("/big.jpg"));
        ItemLine missing = big;
        // /none.jpg has no route, so fetching its picture fails.
        missing.picPath = server.url(QStringLiteral("/none.jpg"));
        ItemLine slow = big;
        slow.picPath = server.url(QStringLiteral("/slow.jpg"));
        ItemLine outside = big;
        // A plain http address on another host is left out of the picture addresses.
        outside.picPath = QStringLiteral("http://img.example/plain.jpg");
        // big appears twice to check that a repeated picture is requested only once.
        const QList<ItemLine> lines{slow, missing, big, big, outside};
        const QStringList addresses = ItemPage::pictureAddresses(lines);
        QCOMPARE(addresses.size(), 3); // once each, and no plain http off this machine

        ItemPageView view;
        QSignalSpy shown(&view, &ItemPageView::pictureShown);
        // showPage puts the text in place before any picture has come.
        view.showPage(ItemPage::build(lines, QString(), maker, items), addresses);
        const QString bigAddress = ItemPage::pictureAddress(big);
        QVERIFY(view.toPlainText().contains(QStringLiteral("甲")));
        // Right after showPage the picture is still empty, because the slow handler has not been
        // let go yet.
        QVERIFY(view.picture(bigAddress).isNull());
        // Only now may the slow handler go on; a view that had waited on its pictures would still
        // be blocked here.
        pageUp.release();
        QVERIFY2(shown.wait(10000), "no picture came: the page waited for them");
        // Only big arrives. It is scaled to fit 50 wide and 50 high while keeping its ratio:
        // 100×80 becomes 50×40, both in the view and in the document's image resource.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), bigAddress);
        QCOMPARE(view.picture(bigAddress).size(), QSize(50, 40));
        const QImage inDocument =
            view.document()->resource(QTextDocument::ImageResource, QUrl(bigAddress)).value<QImage>();
        QCOMPARE(inDocument.size(), QSize(50, 40));
        // The failed picture leaves its entry empty.
        QVERIFY(view.picture(ItemPage::pictureAddress(missing)).isNull());
    }

    // Clicked anchors reach the URL opener only for item addresses: # and the file URL are
    // dropped, and the items link is passed on once.
    void linksOpenOutside()
    {
        ItemPageView view;
        QList<QUrl> opened;
        view.setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        view.showPage(ItemPage::build({line(QStringLiteral("30011"), QStringLiteral("甲"))}, QStringLiteral("n"), maker,
                                      items),
                      {});
        Q_EMIT view.anchorClicked(QUrl(QStringLiteral("#")));
        Q_EMIT view.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        Q_EMIT view.anchorClicked(QUrl(items + QStringLiteral("/item.htm?id=520001")));
        QCOMPARE(opened, QList<QUrl>{QUrl(items + QStringLiteral("/item.htm?id=520001"))});
        // The object name Web is how the dialog test finds this view.
        QCOMPARE(view.objectName(), QStringLiteral("Web"));
    }
};

QTEST_MAIN(TestItemPage)
#include "tst_itempage.moc"
