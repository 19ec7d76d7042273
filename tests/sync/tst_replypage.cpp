// Reading the gateway's order, refund, memo-task, logistics and partner replies: fixtures
// from the fake gateway's reply builders, and the fake's sample pages read back whole.
#include "core/text/Regex.h"
#include "support/ChildRun.h"
#include "support/DeclaredEntities.h"
#include "support/FakeTopGateway.h"
#include "support/SampleOrders.h"
#include "support/TradeFixture.h"
#include "sync/ReplyPage.h"
#include "sync/RewriteList.h"

#include <QStringEncoder>
#include <QtTest>

#include <functional>
#include <thread>

using namespace ReplyPage;
using Gw = FakeTopGateway;

namespace {

// Exercises the reply reader, read() with a Kind and an optional RewriteList, on XML pages built
// with the fake gateway's helpers, and checks what each reading gives. Local builders make the
// logistics, partner and trace replies, and two tables give the stored texts for trade and
// shipping-type codes. A table of Fixture rows pairs a reply with a check lambda and runs each row
// as one data-driven test. Other slots test the rewrite list on its own, hostile replies read in a
// child process under time and memory bounds, whole sample pages read back, and two threads
// reading with one shared list. All sample data is built against fixedNow, so repeated builds of
// one order can be compared field by field.
const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
// U+3000, the ideographic space. On download (Kind::Trades) pages the checks expect every ASCII
// space in a stored value to come back as this character. Unpaid and logistics pages keep plain
// spaces.
const QChar ideo(0x3000);

// The field lists the program asks for.
const QStringList downloadFields = downloadFieldList();
// Copies downloadFields before appending, so the download list keeps its own contents. Unpaid
// pages also carry the buyer's message and the seller's memo.
const QStringList unpaidFields = QStringList(downloadFields) << QStringLiteral("buyer_message")
                                                              << QStringLiteral("seller_memo");
// Refund pages are read by element name, so these four fields are all the refund fixtures need, in
// any order.
const QStringList refundFields = {QStringLiteral("tid"), QStringLiteral("oid"), QStringLiteral("good_status"),
                                  QStringLiteral("order_status")};
// The fields asked for in task results and trade.get replies, where only the memos and the status
// are read.
const QStringList memoFields = {QStringLiteral("tid"), QStringLiteral("buyer_message"), QStringLiteral("seller_memo"),
                                QStringLiteral("status")};

// The tests build this trade twice with one tid and compare the two readings field by field. They
// rely on its output depending only on tid and fixedNow.
SampleTrade paidTrade(const QString &tid = QStringLiteral("3100000000000001")) { return fixtureTrade(tid, fixedNow); }

// total_results is set to the number of trades given, so the page claims to hold the whole result,
// e.g. 50 trades give a total of 50.
QByteArray tradesPage(const QList<SampleTrade> &trades, const QStringList &fields = downloadFields)
{
    return Gw::tradesSoldReply(trades, int(trades.size()), fields);
}

// The logistics replies, built the gateway's way: list elements, free text in CDATA.
QString shippingXml(const SampleTrade &t, const QString &status)
{
    // The address block is built as its own nested element. The logistics check expects the reader
    // to give these six names in this order as the shipping's location, and not as a field named
    // location.
    const QString location = QStringLiteral("<location>") + Gw::element(QStringLiteral("zip"), t.receiverZip)
                             + Gw::cdata(QStringLiteral("address"), t.receiverAddress)
                             + Gw::cdata(QStringLiteral("city"), t.receiverCity)
                             + Gw::cdata(QStringLiteral("state"), t.receiverState)
                             + Gw::element(QStringLiteral("country"), QStringLiteral("中国"))
                             + Gw::cdata(QStringLiteral("district"), t.receiverDistrict) + QStringLiteral("</location>");
    // item_title takes the last line's title, the one holding "LOST TRADE_CLOSED" in the fixture
    // trade. The status argument lets each row put a different logistics code on the same order.
    return QStringLiteral("<shipping>") + Gw::element(QStringLiteral("tid"), t.tid)
           + Gw::cdata(QStringLiteral("buyer_nick"), t.buyerNick) + Gw::cdata(QStringLiteral("seller_nick"), t.sellerNick)
           + Gw::cdata(QStringLiteral("item_title"), t.lines.isEmpty() ? QString() : t.lines.last().title)
           + Gw::cdata(QStringLiteral("receiver_name"), t.receiverName)
           + Gw::element(QStringLiteral("receiver_mobile"), t.receiverMobile) + location
           + Gw::element(QStringLiteral("company_name"), t.shipment.companyName)
           + Gw::element(QStringLiteral("created"), t.created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
           + Gw::element(QStringLiteral("order_code"), t.shipment.orderCode)
           + Gw::element(QStringLiteral("out_sid"), t.shipment.outSid) + Gw::element(QStringLiteral("status"), status)
           + QStringLiteral("</shipping>");
}

QByteArray shippingsPage(const QStringList &shippings)
{
    // The whole shipping list is wrapped as one list element, with total_results equal to the
    // number of shippings given.
    return Gw::response(QStringLiteral("taobao.logistics.orders.detail.get"),
                        Gw::listElement(QStringLiteral("shippings"), shippings.join(QString()))
                            + Gw::element(QStringLiteral("total_results"), QString::number(shippings.size())));
}

// Each triple is company code, cover remark and uncover remark. The company name is derived from
// the code, so two entries with one code also share a name.
QByteArray partnersReply(const QList<std::array<QString, 3>> &partners)
{
    QString list;
    for (const auto &p : partners)
        list += QStringLiteral("<logistics_partner><partner>") + Gw::element(QStringLiteral("company_code"), p[0])
                + Gw::element(QStringLiteral("company_name"), p[0] + QStringLiteral("快递")) + QStringLiteral("</partner>")
                + Gw::cdata(QStringLiteral("cover_remark"), p[1]) + Gw::cdata(QStringLiteral("uncover_remark"), p[2])
                + QStringLiteral("</logistics_partner>");
    // Every partner goes into one list element, even when the list holds a single partner.
    return Gw::response(QStringLiteral("taobao.logistics.partners.get"),
                        Gw::listElement(QStringLiteral("logistics_partners"), list));
}

// The waybill number is fixed because the trace checks look only at the steps. Each step becomes a
// transit_step_info holding its time and a CDATA description.
QByteArray traceReply(const QList<SampleTraceStep> &steps)
{
    QString list;
    for (const SampleTraceStep &s : steps)
        list += QStringLiteral("<transit_step_info>") + Gw::element(QStringLiteral("status_time"), s.time)
                + Gw::cdata(QStringLiteral("status_desc"), s.desc) + QStringLiteral("</transit_step_info>");
    return Gw::response(QStringLiteral("taobao.logistics.trace.search"),
                        Gw::element(QStringLiteral("out_sid"), QStringLiteral("YT0001"))
                            + Gw::listElement(QStringLiteral("trace_list"), list));
}

// The texts the program stores for the platform's codes.
QString tradeStatusText(const QString &code)
{
    // These texts mirror what the reader stores for download pages, so samplePagesReadBack can
    // predict each status. Several closing codes share one text.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("WAIT_SELLER_SEND_GOODS"), QStringLiteral("买家已付款")},
        {QStringLiteral("WAIT_BUYER_PAY"), QStringLiteral("等待买家付款")},
        {QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"), QStringLiteral("已发货")},
        {QStringLiteral("TRADE_CLOSED_BY_TAOBAO"), QStringLiteral("交易关闭")},
        {QStringLiteral("TRADE_CLOSED"), QStringLiteral("交易关闭")},
        {QStringLiteral("TRADE_FINISHED"), QStringLiteral("交易成功")},
        {QStringLiteral("TRADE_BUYER_SIGNED"), QStringLiteral("交易成功")},
        {QStringLiteral("TRADE_NO_CREATE_PAY"), QStringLiteral("交易关闭")},
        {QStringLiteral("ALL_WAIT_PAY"), QStringLiteral("交易关闭")},
    };
    // A code missing from the table passes through as it is, e.g. "X" gives "X".
    return texts.value(code, code);
}

QString shippingTypeText(const QString &code)
{
    // The shipping-type codes the download reading turns into stored texts.
    static const QHash<QString, QString> texts = {{QStringLiteral("post"), QStringLiteral("平邮")},
                                                  {QStringLiteral("express"), QStringLiteral("快递")},
                                                  {QStringLiteral("free"), QStringLiteral("包邮")},
                                                  {QStringLiteral("virtual"), QStringLiteral("虚拟物品")}};
    return texts.value(code, code);
}

// Takes the text by value, so the caller's string is left alone. Example: "a b" becomes "a",
// U+3000, "b", which is how a download page stores spaces.
QString ideographic(QString text)
{
    return text.replace(QLatin1Char(' '), ideo);
}

// Keeps the reader's order and any repeats, so count() on the result can detect a field given
// twice.
QStringList names(const Fields &fields)
{
    QStringList out;
    for (const Field &f : fields)
        out << f.name;
    return out;
}

// Everything a page gives, as one text, to compare whole readings.
QString describe(const ParsedPage &p)
{
    // The header gives code, total text and the malformed and rewriteFailed flags. Then come each
    // trade's name=value pairs followed by its lines', then each shipping's fields and location.
    // Refunds, partners and task results are not included, so pages compared with describe differ
    // only in trades and shippings.
    QStringList out{p.code, p.totalResults, QString::number(p.malformed), QString::number(p.rewriteFailed)};
    auto fields = [&](const Fields &fs) {
        for (const Field &f : fs)
            out << f.name + QLatin1Char('=') + f.value;
    };
    for (const Trade &t : p.trades) {
        fields(t.fields);
        for (const Fields &l : t.lines)
            fields(l);
    }
    for (const Shipping &s : p.shippings) {
        fields(s.fields);
        fields(s.location);
    }
    return out.join(QLatin1Char('\n'));
}

// One table row: the reply bytes are read as the given kind, through a list built from the rewrite
// text, and check then inspects the result. A failing QVERIFY or QCOMPARE inside check returns
// from the lambda and is recorded by QtTest against the current row.
struct Fixture
{
    // Used as the QTest data tag, so each name must be unique within the table.
    const char *name;
    Kind kind;
    QByteArray reply;
    QString rewrite;
    std::function<void(const ParsedPage &)> check;
};

// The table is rebuilt on every call: fixtureTable_data takes indexes from one build and
// fixtureTable looks rows up in another. The rows must therefore be appended in the same order
// every time.
QList<Fixture> fixtures()
{
    const SampleTrade one = paidTrade();
    QList<Fixture> rows;

    // The first line's title arrives as CDATA holding markup characters. It must come back
    // decoded, with its spaces turned into U+3000.
    rows.append({"three lines, a two-character title, a CDATA title with markup", Kind::Trades, tradesPage({one}), {},
                 [](const ParsedPage &p) {
                     QVERIFY(p.ok());
                     QCOMPARE(p.total, qint64(1));
                     QCOMPARE(p.trades.size(), 1);
                     const Trade &t = p.trades.first();
                     QCOMPARE(t.lines.size(), 3);
                     QCOMPARE(value(t.lines.at(0), u"title"), QStringLiteral("A<B") + ideo + QStringLiteral("&") + ideo + QStringLiteral("C"));
                     QCOMPARE(value(t.lines.at(1), u"title"), QStringLiteral("短袖"));
                     QCOMPARE(t.value(u"tid"), QStringLiteral("3100000000000001"));
                 }});

    // The same order alone on a page and among 49 others gives the same fields.
    QList<SampleTrade> fifty;
    // Tids run from 3100000000000100 to 3100000000000149. Slot 17 is then overwritten with the
    // shared trade, so the reading can be checked away from both ends of the page.
    for (int i = 0; i < 50; ++i)
        fifty << paidTrade(QString::number(3100000000000100LL + i));
    fifty[17] = one;
    rows.append({"the order as one of 50", Kind::Trades, tradesPage(fifty), {}, [](const ParsedPage &p) {
                     QCOMPARE(p.trades.size(), 50);
                     // A second, separate reading without a rewrite list, which gives the
                     // reference fields for the same order alone on a page.
                     const ParsedPage alone = read(Kind::Trades, tradesPage({paidTrade()}));
                     QCOMPARE(p.trades.at(17).fields.size(), alone.trades.first().fields.size());
                     for (const Field &f : alone.trades.first().fields)
                         QCOMPARE(p.trades.at(17).value(f.name), f.value);
                     QCOMPARE(p.trades.at(17).lines.size(), 3);
                     QCOMPARE(value(p.trades.at(17).lines.at(2), u"title"), value(alone.trades.first().lines.at(2), u"title"));
                 }});

    rows.append({"blanks, shipping type and line status as stored texts", Kind::Trades, tradesPage({one}), {},
                 [](const ParsedPage &p) {
                     const Trade &t = p.trades.first();
                     QCOMPARE(t.value(u"receiver_address"), QStringLiteral("文三路") + ideo + QStringLiteral("100号"));
                     QCOMPARE(t.value(u"shipping_type"), QStringLiteral("快递"));
                     QCOMPARE(t.value(u"status"), QStringLiteral("买家已付款"));
                     QCOMPARE(value(t.lines.at(1), u"status"), QStringLiteral("交易关闭"));
                     QCOMPARE(t.value(u"pay_time"), QStringLiteral("2024-05-20") + ideo + QStringLiteral("11:10:00"));
                 }});

    // Translation applies to status fields only. A title that happens to contain a status code
    // keeps it as written.
    rows.append({"codes inside a title stay (trades page)", Kind::Trades, tradesPage({one}), {}, [](const ParsedPage &p) {
                     QCOMPARE(value(p.trades.first().lines.at(2), u"title"), QStringLiteral("LOST") + ideo + QStringLiteral("TRADE_CLOSED"));
                 }});
    // On a logistics page the LOST code in the status becomes text, while the title keeps its code
    // and its plain space.
    rows.append({"codes inside a title stay (logistics page)", Kind::Shippings,
                 shippingsPage({shippingXml(one, QStringLiteral("LOST"))}), {}, [](const ParsedPage &p) {
                     QCOMPARE(p.shippings.size(), 1);
                     QCOMPARE(p.shippings.first().value(u"item_title"), QStringLiteral("LOST TRADE_CLOSED"));
                     QCOMPARE(p.shippings.first().value(u"status"), QStringLiteral("物流公司丢单"));
                 }});

    // An unpaid page keeps shipping types and blanks; only its status code becomes text.
    SampleTrade unpaid = one;
    // An unpaid variant: no payment time, a buyer message containing a space, and WAIT_BUYER_PAY
    // on both the order and its first line.
    unpaid.status = QStringLiteral("WAIT_BUYER_PAY");
    unpaid.payTime = QDateTime();
    unpaid.buyerMessage = QStringLiteral("请 尽快");
    unpaid.lines[0].status = QStringLiteral("WAIT_BUYER_PAY");
    rows.append({"unpaid page: only WAIT_BUYER_PAY becomes text", Kind::UnpaidTrades, tradesPage({unpaid}, unpaidFields),
                 {}, [](const ParsedPage &p) {
                     const Trade &t = p.trades.first();
                     QCOMPARE(t.value(u"status"), QStringLiteral("等待买家付款"));
                     QCOMPARE(value(t.lines.at(0), u"status"), QStringLiteral("等待买家付款"));
                     QCOMPARE(value(t.lines.at(1), u"status"), QStringLiteral("TRADE_CLOSED_BY_TAOBAO"));
                     QCOMPARE(t.value(u"shipping_type"), QStringLiteral("express"));
                     QCOMPARE(t.value(u"receiver_address"), QStringLiteral("文三路 100号"));
                     QCOMPARE(t.value(u"buyer_message"), QStringLiteral("请 尽快"));
                 }});

    // Several codes here begin with a shorter code from the same list, e.g. REJECTED_BY_RECEIVER
    // and REJECTED, or PICK_UP_FAILED and PICK_UP. Each must map to its own text. SIGNED has no
    // text and passes through.
    const QList<std::pair<QString, QString>> logistics = {
        {QStringLiteral("REJECTED_BY_RECEIVER"), QStringLiteral("对方拒签")},
        {QStringLiteral("PICK_UP_FAILED"), QStringLiteral("物流公司揽收失败")},
        {QStringLiteral("ACCEPTED_BY_RECEIVER"), QStringLiteral("卖家已发货")},
        {QStringLiteral("CREATED"), QStringLiteral("买家已付款")},
        {QStringLiteral("SIGNED"), QStringLiteral("SIGNED")},
        {QStringLiteral("REJECTED"), QStringLiteral("物流公司不接单")},
        {QStringLiteral("PICK_UP"), QStringLiteral("物流公司揽收成功")},
    };
    QStringList shippings;
    // One shipping per code, all for the same order, in table order, so shipping i can be checked
    // against pair i.
    for (const auto &[code, text] : logistics)
        shippings << shippingXml(one, code);
    rows.append({"logistics status texts, longer codes apart from shorter ones", Kind::Shippings, shippingsPage(shippings),
                 {}, [logistics](const ParsedPage &p) {
                     QCOMPARE(p.shippings.size(), logistics.size());
                     for (qsizetype i = 0; i < logistics.size(); ++i)
                         QCOMPARE(p.shippings.at(i).value(u"status"), logistics.at(i).second);
                     const Shipping &s = p.shippings.first();
                     // The location keeps the element order it was built in, and it is held apart
                     // from the shipping's own fields.
                     QCOMPARE(names(s.location), QStringList({"zip", "address", "city", "state", "country", "district"}));
                     QCOMPARE(value(s.location, u"address"), QStringLiteral("文三路 100号"));
                     QVERIFY(!names(s.fields).contains(QStringLiteral("location")));
                 }});

    // An error reply keeps its code and message without being treated as malformed, and it yields
    // no trades.
    rows.append({"error reply", Kind::Trades, Gw::errorResponse(27, QStringLiteral("Invalid session")), {},
                 [](const ParsedPage &p) {
                     QCOMPARE(p.code, QStringLiteral("27"));
                     QCOMPARE(p.msg, QStringLiteral("Invalid session"));
                     QVERIFY(!p.ok() && !p.malformed && p.trades.isEmpty());
                 }});
    // The fifty-trade page is cut at half its bytes, which leaves complete trades in front of the
    // cut.
    const QByteArray whole = tradesPage(fifty);
    // Even though about half the trades are complete, the reading must report malformed with an
    // XML error and give no trades at all.
    rows.append({"page cut in half", Kind::Trades, whole.left(whole.size() / 2), {}, [](const ParsedPage &p) {
                     QVERIFY(p.malformed);
                     QVERIFY(!p.empty);
                     QVERIFY(!p.xmlError.isEmpty());
                     QVERIFY(p.trades.isEmpty()); // never half a page
                 }});
    // Whitespace alone counts as an empty reply, which is neither malformed nor ok.
    rows.append({"empty reply", Kind::Trades, QByteArray(" \r\n"), {}, [](const ParsedPage &p) {
                     QVERIFY(p.empty);
                     QVERIFY(!p.malformed);
                     QVERIFY(!p.ok());
                 }});
    // The total's text is kept verbatim for reporting. The flag tells the caller it cannot be used
    // as a count, and the reply still counts as ok.
    rows.append({"total_results that is not a number", Kind::Trades,
                 Gw::response(QStringLiteral("taobao.trades.sold.get"), Gw::element(QStringLiteral("total_results"), QStringLiteral("abc"))),
                 {}, [](const ParsedPage &p) {
                     QVERIFY(p.ok());
                     QCOMPARE(p.totalResults, QStringLiteral("abc"));
                     QVERIFY(!p.totalIsNumber);
                 }});
    // A page past the end: the total of 101 is read while the trade list is empty, and the reply
    // is still ok.
    rows.append({"no trades past the last page", Kind::Trades, Gw::tradesSoldReply({}, 101, downloadFields), {},
                 [](const ParsedPage &p) {
                     QVERIFY(p.ok() && p.totalIsNumber);
                     QCOMPARE(p.total, qint64(101));
                     QVERIFY(p.trades.isEmpty());
                 }});

    // The rewrite list: a replacement, a group, an item without "|" and a pattern that does
    // not compile, on the order's comma text (names and values) and on markup.
    const QString rewrite = QStringLiteral("张三|李四,(文三)路|$1街,nobar,(|x");
    // Receiver 张三 becomes 李四. The group reference turns 文三路 into 文三街 before the space becomes
    // U+3000. The field count matches an unrewritten reading, so rewriting neither adds nor drops
    // fields.
    rows.append({"rewrite list on a paid order", Kind::Trades, tradesPage({one}), rewrite, [](const ParsedPage &p) {
                     const Trade &t = p.trades.first();
                     QCOMPARE(t.value(u"receiver_name"), QStringLiteral("李四"));
                     QCOMPARE(t.value(u"receiver_address"), QStringLiteral("文三街") + ideo + QStringLiteral("100号"));
                     QCOMPARE(t.value(u"tid"), QStringLiteral("3100000000000001"));
                     QCOMPARE(t.fields.size(), read(Kind::Trades, tradesPage({paidTrade()})).trades.first().fields.size());
                 }});
    // On the unpaid page the list runs over the markup. The uncompilable item does not mark the
    // rewrite as failed, and the CDATA title keeps its markup characters.
    rows.append({"rewrite list on an unpaid page", Kind::UnpaidTrades, tradesPage({unpaid}, unpaidFields), rewrite,
                 [](const ParsedPage &p) {
                     QVERIFY(!p.rewriteFailed);
                     QCOMPARE(p.trades.first().value(u"receiver_name"), QStringLiteral("李四"));
                     QCOMPARE(p.trades.first().value(u"receiver_address"), QStringLiteral("文三街 100号"));
                     QCOMPARE(value(p.trades.first().lines.at(0), u"title"), QStringLiteral("A<B & C"));
                 }});
    // Deleting a closing tag leaves the markup unreadable. The reading marks the rewrite as failed
    // and falls back to the records as received, so the name stays 张三.
    rows.append({"a rewrite that breaks the markup keeps the records", Kind::UnpaidTrades,
                 tradesPage({unpaid}, unpaidFields), QStringLiteral("</receiver_name>|"), [](const ParsedPage &p) {
                     QVERIFY(p.rewriteFailed);
                     QCOMPARE(p.trades.size(), 1);
                     QCOMPARE(p.trades.first().value(u"receiver_name"), QStringLiteral("张三"));
                 }});
    // Renaming every trade element leaves no record after the rewrite. This is also a failure, and
    // the original records are kept.
    rows.append({"a rewrite that leaves no record keeps the records", Kind::UnpaidTrades,
                 tradesPage({unpaid}, unpaidFields), QStringLiteral("<trade>|<t>,</trade>|</t>"), [](const ParsedPage &p) {
                     QVERIFY(p.rewriteFailed);
                     QCOMPARE(p.trades.size(), 1);
                     QCOMPARE(p.trades.first().value(u"receiver_name"), QStringLiteral("张三"));
                 }});
    // The pattern wipes the whole comma text of the first order only. That order keeps its
    // received fields, and the order of the two trades is kept.
    rows.append({"a rewrite that empties an order keeps its fields", Kind::Trades, tradesPage({one, paidTrade(QStringLiteral("3100000000000002"))}),
                 QStringLiteral("^.*3100000000000001.*$|"), [](const ParsedPage &p) {
                     QVERIFY(p.rewriteFailed);
                     QCOMPARE(p.trades.size(), 2);
                     QCOMPARE(p.trades.first().value(u"tid"), QStringLiteral("3100000000000001"));
                     QCOMPARE(p.trades.first().value(u"receiver_name"), QStringLiteral("张三"));
                     QCOMPARE(p.trades.last().value(u"tid"), QStringLiteral("3100000000000002"));
                 }});
    // The partner rewrite sees the markup as received, CDATA markers included. The pattern
    // therefore has to name "[CDATA[", and the replacement restores it, leaving the cover remark
    // as 王五 A<B.
    rows.append({"rewrite list on partners, CDATA as received", Kind::Partners,
                 partnersReply({{QStringLiteral("YTO"), QStringLiteral("张三 A<B"), QStringLiteral("无")}}),
                 QStringLiteral("\\[CDATA\\[张三|[CDATA[王五"), [](const ParsedPage &p) {
                     QVERIFY(!p.rewriteFailed);
                     QCOMPARE(p.partners.size(), 1);
                     QCOMPARE(p.partners.first().coverRemark, QStringLiteral("王五 A<B"));
                 }});

    // The 700 reply carries the existing task's id only inside the sub message, after "TaskId=".
    // The reader takes 123 from there.
    rows.append({"task submission answered 700", Kind::TaskSubmission,
                 Gw::errorResponse(700, QStringLiteral("Remote service error"), QStringLiteral("isv.task-duplicate:TaskId=123")),
                 {}, [](const ParsedPage &p) {
                     QCOMPARE(p.code, QStringLiteral("700"));
                     QCOMPARE(p.taskId, QStringLiteral("123"));
                 }});
    rows.append({"task submission with a new task", Kind::TaskSubmission,
                 Gw::taskCreatedReply(QStringLiteral("3000001"), QStringLiteral("2024-05-20 12:00:00")), {},
                 [](const ParsedPage &p) { QCOMPARE(p.taskId, QStringLiteral("3000001")); }});
    // A buyer message with markup characters and spaces, which the task and trade.get checks
    // expect back unchanged.
    SampleTrade memo = one;
    memo.buyerMessage = QStringLiteral("周末 <勿> 送 & 谢谢");
    memo.sellerMemo = QStringLiteral("发圆通");
    rows.append({"task result with one trade", Kind::TaskResult, Gw::taskDoneReply({memo}, memoFields), {},
                 [](const ParsedPage &p) {
                     QCOMPARE(p.taskStatus, QStringLiteral("done"));
                     QCOMPARE(p.taskTrades.size(), 1);
                     QCOMPARE(p.taskTrades.first().tid, QStringLiteral("3100000000000001"));
                     QCOMPARE(p.taskTrades.first().buyerMessage, QStringLiteral("周末 <勿> 送 & 谢谢"));
                     QCOMPARE(p.taskTrades.first().sellerMemo, QStringLiteral("发圆通"));
                     QCOMPARE(p.unreadableResults, 0);
                 }});
    // The escaped sub_task_result holds an unclosed trade, which is not well-formed XML. It is
    // counted as unreadable instead of failing the whole reply.
    rows.append({"task result whose text is not XML", Kind::TaskResult,
                 Gw::response(QStringLiteral("taobao.topats.result.get"),
                              QStringLiteral("<task><status>done</status><subtasks list=\"true\"><subtask>")
                                  + Gw::element(QStringLiteral("sub_task_result"), QStringLiteral("<trade><tid>1</tid>"))
                                  + QStringLiteral("</subtask></subtasks></task>")),
                 {}, [](const ParsedPage &p) {
                     QCOMPARE(p.taskTrades.size(), 0);
                     QCOMPARE(p.unreadableResults, 1);
                 }});
    // A running task gives its status and no trades.
    rows.append({"task still running", Kind::TaskResult, Gw::taskDoingReply(), {}, [](const ParsedPage &p) {
                     QCOMPARE(p.taskStatus, QStringLiteral("doing"));
                     QVERIFY(p.taskTrades.isEmpty());
                 }});

    SampleTrade closed = memo;
    closed.status = QStringLiteral("TRADE_NO_CREATE_PAY");
    // The memo trade keeps the shared trade's paid status, which trade.get turns into its stored
    // text. The memos come back as written.
    rows.append({"trade.get: memos and status text", Kind::TradeGet, Gw::tradeGetReply(memo, memoFields), {},
                 [](const ParsedPage &p) {
                     QVERIFY(p.hasTrade);
                     QCOMPARE(p.trade.status, QStringLiteral("买家已付款"));
                     QCOMPARE(p.trade.buyerMessage, QStringLiteral("周末 <勿> 送 & 谢谢"));
                     QCOMPARE(p.trade.sellerMemo, QStringLiteral("发圆通"));
                 }});
    // trade.get leaves TRADE_NO_CREATE_PAY as the code, although the helper table above, used for
    // download pages, maps it.
    rows.append({"trade.get: a code outside its table stays", Kind::TradeGet, Gw::tradeGetReply(closed, memoFields), {},
                 [](const ParsedPage &p) { QCOMPARE(p.trade.status, QStringLiteral("TRADE_NO_CREATE_PAY")); }});
    // An error reply leaves hasTrade false and keeps the error code.
    rows.append({"trade.get: an error reply holds no trade", Kind::TradeGet,
                 Gw::errorResponse(15, QStringLiteral("Remote service error")), {},
                 [](const ParsedPage &p) {
                     QVERIFY(!p.hasTrade);
                     QCOMPARE(p.code, QStringLiteral("15"));
                 }});

    // Refunds read by name, whatever the element order, with the two codes as texts.
    rows.append({"refunds by name in another element order", Kind::Refunds,
                 Gw::response(QStringLiteral("taobao.refunds.receive.get"),
                              Gw::listElement(QStringLiteral("refunds"),
                                              QStringLiteral("<refund>") + Gw::element(QStringLiteral("order_status"), QStringLiteral("WAIT_SELLER_SEND_GOODS"))
                                                  + Gw::element(QStringLiteral("good_status"), QStringLiteral("BUYER_NOT_RECEIVED"))
                                                  + Gw::element(QStringLiteral("oid"), QStringLiteral("77")) + Gw::element(QStringLiteral("tid"), QStringLiteral("55"))
                                                  + QStringLiteral("</refund><refund>") + Gw::element(QStringLiteral("tid"), QStringLiteral("56"))
                                                  + Gw::element(QStringLiteral("good_status"), QStringLiteral("BUYER_RECEIVED"))
                                                  + Gw::element(QStringLiteral("order_status"), QStringLiteral("TRADE_FINISHED"))
                                                  + QStringLiteral("</refund>"))
                                  + Gw::element(QStringLiteral("total_results"), QStringLiteral("2"))),
                 {}, [](const ParsedPage &p) {
                     QCOMPARE(p.refunds.size(), 2);
                     QCOMPARE(p.refunds.at(0).tid, QStringLiteral("55"));
                     QCOMPARE(p.refunds.at(0).oid, QStringLiteral("77"));
                     QCOMPARE(p.refunds.at(0).goodStatus, QStringLiteral("买家未收到货"));
                     QCOMPARE(p.refunds.at(0).orderStatus, QStringLiteral("买家已付款"));
                     QCOMPARE(p.refunds.at(1).goodStatus, QStringLiteral("BUYER_RECEIVED"));
                     QCOMPARE(p.refunds.at(1).orderStatus, QStringLiteral("TRADE_FINISHED"));
                 }});

    // Element names become column names: only the known ones pass, each once.
    QByteArray evil = tradesPage({one});
    // Every <tid> gets two unknown elements and a tid of 9 in front of it. The first tid seen, 9,
    // must be the one kept, and the later one dropped.
    evil.replace("<tid>", "<evil_col>1</evil_col><sel>1</sel><tid>9</tid><tid>");
    // An unknown element before every oid, to check that line fields are filtered too.
    evil.replace("<oid>", "<printstatus>1</printstatus><oid>");
    rows.append({"unknown elements and repeated fields", Kind::Trades, evil, {}, [](const ParsedPage &p) {
                     const Trade &t = p.trades.first();
                     const QStringList n = names(t.fields);
                     QVERIFY(!n.contains(QStringLiteral("evil_col")));
                     QVERIFY(!n.contains(QStringLiteral("sel")));
                     QCOMPARE(n.count(QStringLiteral("tid")), 1);
                     QCOMPARE(t.value(u"tid"), QStringLiteral("9"));
                     // Every name that survives must be one of the download columns, and the
                     // failure message shows the offending name.
                     for (const QString &name : n)
                         QVERIFY2(tradeColumns(Kind::Trades).contains(name), qPrintable(name));
                     QVERIFY(!names(t.lines.first()).contains(QStringLiteral("printstatus")));
                 }});

    // Line breaks go from the order's values, stay in its lines'.
    QByteArray breaks = tradesPage({one});
    // Bare CR-LF and LF inside an order value are removed. The reading of this address must be
    // 文三路100号2幢.
    breaks.replace("文三路 100号", "文三路\r\n100号\n2幢");
    // Breaks written as character references reach the reader as real characters and are removed
    // the same way, giving 310012.
    breaks.replace("310012", "310&#13;&#10;012");
    // The title sits in a line's CDATA. XML end-of-line handling turns CR-LF into LF, the LF is
    // kept in line values, and the space after & still becomes U+3000.
    breaks.replace("A<B & C", "A<B\r\n& C");
    rows.append({"line breaks", Kind::Trades, breaks, {}, [](const ParsedPage &p) {
                     QCOMPARE(p.trades.first().value(u"receiver_address"), QStringLiteral("文三路100号2幢"));
                     QCOMPARE(p.trades.first().value(u"receiver_zip"), QStringLiteral("310012"));
                     QCOMPARE(value(p.trades.first().lines.first(), u"title"),
                              QStringLiteral("A<B\n&") + ideo + QStringLiteral("C"));
                 }});

    // The lookup by company code ignores case, since "yto" finds YTO. The later of two YTO entries
    // wins ("c"), and an unknown code returns no entry. An empty uncover remark is accepted.
    rows.append({"a lone partner is one entry; the last of a company counts", Kind::Partners,
                 partnersReply({{QStringLiteral("YTO"), QStringLiteral("全境 派送"), QStringLiteral("偏远 山区 不送")}}), {},
                 [](const ParsedPage &p) {
                     QCOMPARE(p.partners.size(), 1);
                     QCOMPARE(p.partners.first().companyCode, QStringLiteral("YTO"));
                     QCOMPARE(p.partners.first().coverRemark, QStringLiteral("全境 派送"));
                     QCOMPARE(p.partners.first().uncoverRemark, QStringLiteral("偏远 山区 不送"));
                     const ParsedPage several = read(
                         Kind::Partners, partnersReply({{QStringLiteral("YTO"), QStringLiteral("a"), QStringLiteral("b")},
                                                        {QStringLiteral("EMS"), QStringLiteral("YTO 不到的 EMS 到"), QString()},
                                                        {QStringLiteral("YTO"), QStringLiteral("c"), QStringLiteral("d")}}));
                     QCOMPARE(partnerFor(several.partners, u"yto")->coverRemark, QStringLiteral("c"));
                     QCOMPARE(partnerFor(several.partners, u"EMS")->coverRemark, QStringLiteral("YTO 不到的 EMS 到"));
                     QVERIFY(!partnerFor(several.partners, u"ZTO"));
                 }});

    // Step texts with markup characters and full-width punctuation, which must survive being
    // stored as markup and parsed back.
    const QList<SampleTraceStep> steps = {{QStringLiteral("2024-05-18 09:00:00"), QStringLiteral("杭州 <西湖> 揽收 & 发出")},
                                          {QStringLiteral("2024-05-19 15:30:00"), QStringLiteral("已签收，签收人：本人")}};
    // traceMarkup holds the trace list's inner markup, with the CDATA wrappers and the list
    // attribute removed and the first step element at its start. traceSteps must parse it back
    // into the same times and descriptions.
    rows.append({"trace markup and its steps", Kind::Trace, traceReply(steps), {}, [steps](const ParsedPage &p) {
                     QVERIFY(p.hasTrace);
                     QVERIFY(!p.traceMarkup.contains(QStringLiteral("CDATA")));
                     QVERIFY(!p.traceMarkup.contains(QStringLiteral("list=")));
                     QVERIFY(p.traceMarkup.startsWith(QStringLiteral("<transit_step_info><status_time>")));
                     QVERIFY(p.traceMarkup.contains(QStringLiteral("签收")));
                     const QList<TraceStep> got = traceSteps(p.traceMarkup);
                     QCOMPARE(got.size(), 2);
                     for (int i = 0; i < 2; ++i) {
                         QCOMPARE(got.at(i).statusTime, steps.at(i).time);
                         QCOMPARE(got.at(i).statusDesc, steps.at(i).desc);
                     }
                 }});
    // A trace reply without a trace_list is still ok, but has no trace and empty markup.
    rows.append({"a trace reply without trace_list", Kind::Trace,
                 Gw::response(QStringLiteral("taobao.logistics.trace.search"), Gw::element(QStringLiteral("out_sid"), QStringLiteral("1"))),
                 {}, [](const ParsedPage &p) {
                     QVERIFY(p.ok());
                     QVERIFY(!p.hasTrace);
                     QVERIFY(p.traceMarkup.isEmpty());
                 }});
    return rows;
}

} // namespace

// Runs the fixture table, the rewrite list alone, hostile replies in a child process, whole sample
// pages, and two-thread reading. Each slot builds its own data from the fixed sample settings and
// fixedNow.
class TestReplyPage : public QObject
{
    Q_OBJECT

private slots:
    void fixtureTable_data()
    {
        // The only column is the row index, and the test looks the Fixture up again by that index.
        QTest::addColumn<int>("row");
        const QList<Fixture> rows = fixtures();
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows.at(i).name) << i;
    }

    void fixtureTable()
    {
        QFETCH(int, row);
        // Takes a copy from a freshly built table, which is why fixtures() must keep its order
        // stable.
        const Fixture f = fixtures().at(row);
        // An empty rewrite text gives an empty list (see rewriteListItems), so rows without one
        // read their pages unchanged.
        const RewriteList rewrite(f.rewrite);
        f.check(read(f.kind, f.reply, rewrite));
    }

    void rewriteListItems()
    {
        // Of seven items, only 张三|李四, the quoted "a b|c d" and x|y|z count. nobar is skipped
        // without being listed, while ( and the empty pattern are both counted as invalid.
        const RewriteList list(QStringLiteral("张三|李四,nobar,(|x,|empty,\"a b|c d\",x|y|z"));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.invalidPatterns().size(), 2); // "(" and the empty pattern, once each
        // Each invalid entry starts with its pattern and a colon.
        QVERIFY(list.invalidPatterns().first().startsWith(QStringLiteral("(:")));
        // Patterns match regardless of case, so "A B" is matched by the quoted "a b" and the X by
        // x.
        QCOMPARE(list.apply(QStringLiteral("张三 A B X")), QStringLiteral("李四 c d y")); // case-insensitive
        QVERIFY(RewriteList(QString()).isEmpty());

        // A pattern that backtracks without end leaves the text alone and is switched off,
        // for every thread using the list; the other items go on working.
        const RewriteList runaway(QStringLiteral("(x+x+)+$|z,张三|李四"));
        // 40 x's followed by text where $ cannot match make the nested quantifier backtrack on
        // every split of the run. The first item gives up and leaves the text as it was, while the
        // second still turns 张三 into 李四.
        const QString text = QString(40, QLatin1Char('x')) + QStringLiteral("张三");
        bool failed = false;
        QCOMPARE(runaway.apply(text, &failed), QString(40, QLatin1Char('x')) + QStringLiteral("李四"));
        QVERIFY(failed);
        QCOMPARE(runaway.failedPatterns(), QStringList{QStringLiteral("(x+x+)+$")});
        // The same list object used again for a page: the reading is marked as a rewrite failure,
        // and the remaining item still renames the receiver.
        const ParsedPage page = read(Kind::Trades, tradesPage({paidTrade()}), runaway);
        QVERIFY(page.rewriteFailed);
        QCOMPARE(page.trades.first().value(u"receiver_name"), QStringLiteral("李四"));

        // The bounds are the list's: an item that would take the text past the size is switched
        // off while the items before and after it apply; past the deadline no item starts.
        const QDeadlineTimer noDeadline(QDeadlineTimer::Forever);
        // Worked bound with 12: abc doubles to aabbcc (6), doubles again to aaaabbbbcccc (12,
        // allowed), and b→c gives aaaacccccccc.
        const RewriteList doubling(QStringLiteral("(.)|$1$1,(.)|$1$1,b|c"));
        failed = false;
        QCOMPARE(doubling.apply(QStringLiteral("abc"), &failed, 12, noDeadline), QStringLiteral("aaaacccccccc"));
        QVERIFY(!failed);
        // With 11, the second doubling would reach 12, so that item is switched off. b|c then runs
        // on aabbcc and gives aacccc. The pattern is listed once, although two items share it.
        QCOMPARE(doubling.apply(QStringLiteral("abc"), &failed, 11, noDeadline), QStringLiteral("aacccc"));
        QVERIFY(failed);
        QCOMPARE(doubling.failedPatterns(), QStringList{QStringLiteral("(.)")});
        const RewriteList late(QStringLiteral("b|c"));
        failed = false;
        // An expired deadline stops every item before it starts. The text comes back unchanged,
        // the call reports failure, and no pattern is switched off.
        QCOMPARE(late.apply(QStringLiteral("abc"), &failed, 100, QDeadlineTimer(0)), QStringLiteral("abc"));
        QVERIFY(failed);
        QVERIFY(late.failedPatterns().isEmpty());
    }

    void hostileRepliesInBoundedTimeAndMemory_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("rewrite");
        QTest::addColumn<QString>("outcome");
        // A page opened up to the first trade, which the rows below fill with hostile content.
        const QByteArray head = "<trades_sold_get_response><total_results>1</total_results><trades><trade>";
        // Each row gives kind, reply bytes, rewrite text and the exact output the child must
        // print. Here the count limit named in the refusal is reached long before the eight
        // million elements are read.
        QTest::newRow("8 million empty elements in one trade")
            << int(Kind::Trades) << head + QByteArray("<a/>").repeated(8000000) + "</trade></trades></trades_sold_get_response>"
            << QString() << QStringLiteral("返回数据异常：元素、属性、文字和注释超过 300000 个");
        // The document is never closed, so the count refusal must come before the reader would
        // notice the truncation.
        QTest::newRow("4 million empty trades")
            << int(Kind::Trades) << "<trades_sold_get_response><trades>" + QByteArray("<trade/>").repeated(4000000)
            << QString() << QStringLiteral("返回数据异常：元素、属性、文字和注释超过 300000 个");
        // Five million unclosed elements, refused at the nesting depth named in the message.
        QTest::newRow("5 million nesting levels") << int(Kind::Trades) << head + QByteArray("<a>").repeated(5000000)
                                                  << QString() << QStringLiteral("返回数据异常：元素嵌套超过 64 层");
        // 100 << 20 is 104857600 bytes of spaces, past the byte limit named in the refusal.
        QTest::newRow("a page of 100 MB")
            << int(Kind::Trades) << head + QByteArray(100 << 20, ' ') + "</trade></trades></trades_sold_get_response>"
            << QString() << QStringLiteral("返回数据异常：数据超过 33554432 字节");
        // One element with 50,000 empty attributes, refused by the per-element attribute limit.
        QTest::newRow("50,000 attributes")
            << int(Kind::Trades) << "<trades_sold_get_response" + QByteArray(" a=\"\"").repeated(50000) + "/>"
            << QString() << QStringLiteral("返回数据异常：一个元素的属性超过 64 个");
        // The text around every match, copied for each match of a page of 484 KB.
        QByteArray unpaid = "<trades_sold_get_response><total_results>2000</total_results><trades>";
        // The page grows to at least 484 × 1024 = 495,616 bytes. Each trade is unpaid, so the list
        // runs over the markup, and each has a 160-character name of x's.
        for (int i = 0; unpaid.size() < 484 * 1024; ++i)
            unpaid += "<trade><tid>" + QByteArray::number(3100000000000000LL + i) + "</tid><status>WAIT_BUYER_PAY</status>"
                      "<receiver_name>" + QByteArray(160, 'x') + "</receiver_name></trade>";
        // $` and $' copy the text before and after each match. Every x would therefore bring in a
        // copy of the whole page, and the expected outcome is a failure with the names still 160
        // x's.
        QTest::newRow("a rewrite that copies the page around every match")
            << int(Kind::UnpaidTrades) << unpaid + "</trades></trades_sold_get_response>" << QStringLiteral("x|$`$'")
            << QStringLiteral("rewrite failed, records kept");

        // Entities declared in the reply itself, which the XML reader would expand after the
        // bounds counted the raw text.
        const QString dtd = QStringLiteral("返回数据异常：不接受文档类型声明（DTD）");
        const QByteArray tail = "</trade></trades></trades_sold_get_response>";
        // The text around the declaration is an ordinary trade page, so only the declared entities
        // themselves can be refused.
        const QByteArray elements = declaredEntities(head + "<tid>1</tid><receiver_name>", "<a/>", 1000, 3000,
                                                     "</receiver_name>" + tail);
        QTest::newRow("3,000 references to 1,000 elements in 13 KB") << int(Kind::Trades) << elements << QString() << dtd;
        QTest::newRow("an address of 160 million characters in 124 KB")
            << int(Kind::Trades)
            << declaredEntities(head + "<tid>1</tid><receiver_name>x</receiver_name><receiver_address>", "x", 4000, 40000,
                                "</receiver_address>" + tail)
            << QString() << dtd;
        // In UTF-16 the byte count cannot see the declaration; the reader stops at it.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("the 13 KB page in UTF-16")
            << int(Kind::Trades) << QByteArray(utf16.encode(QString::fromUtf8(elements).replace(QStringLiteral("utf-8"), QStringLiteral("utf-16"))))
            << QString() << dtd;
        // The declaration sits inside a task's sub_task_result. It is counted as one unreadable
        // result instead of refusing the reply.
        const QByteArray inner = declaredEntities("<trade><tid>1</tid><buyer_message>", "<a/>", 1000, 3000,
                                                  "</buyer_message></trade>");
        QTest::newRow("a task result that declares entities")
            << int(Kind::TaskResult)
            << Gw::response(QStringLiteral("taobao.topats.result.get"),
                            QStringLiteral("<task><status>done</status><subtasks list=\"true\"><subtask>")
                                + Gw::element(QStringLiteral("sub_task_result"), QString::fromUtf8(inner))
                                + QStringLiteral("</subtask></subtasks></task>"))
            << QString() << QStringLiteral("unreadable results: 1");

        // Rewrite items that each grow the text multiply: the page after the whole list is held
        // to the bound of one replacement (eight times the page and 1 MB) and to the list's time,
        // whether the list runs over an order at a time or over the markup.
        QList<SampleTrade> orders;
        // Tids 3100000000000001 to 3100000000000030, the first being the shared fixture order.
        for (int i = 0; i < 30; ++i)
            orders << paidTrade(QString::number(3100000000000001LL + i));
        // Eight items that each repeat every character eight times. Left unbounded they would grow
        // the text 8^8 = 16,777,216-fold.
        const QString eightfold = QStringList(8, QStringLiteral("(.)|$1$1$1$1$1$1$1$1")).join(QLatin1Char(','));
        const QString bounded = QStringLiteral("rewrite failed, page within bound");
        QTest::newRow("eight growing items on one order")
            << int(Kind::Trades) << tradesPage(orders.mid(0, 1)) << eightfold << bounded;
        QTest::newRow("eight growing items on 30 orders") << int(Kind::Trades) << tradesPage(orders) << eightfold << bounded;
        SampleTrade unpaidTrade = paidTrade();
        unpaidTrade.status = QStringLiteral("WAIT_BUYER_PAY");
        QTest::newRow("eight growing items on the markup")
            << int(Kind::UnpaidTrades) << tradesPage({unpaidTrade}, unpaidFields) << eightfold << bounded;
        // Three items grow the page as far as it may go; a hundred more each copy all of it.
        QTest::newRow("growing items, then a hundred copying ones")
            << int(Kind::Trades) << tradesPage(orders.mid(0, 2))
            << QStringList(3, QStringLiteral("(.)|$1$1$1$1$1$1$1$1")).join(QLatin1Char(',')) + QLatin1Char(',')
                   + QStringList(100, QStringLiteral("(.)|$1")).join(QLatin1Char(','))
            << bounded;
    }
    // Replies that would take gigabytes or minutes end in a clear refusal (or, for the rewrite
    // list, in a failure told and the page as received or within its bound), each read in a
    // child process within its time and memory.
    void hostileRepliesInBoundedTimeAndMemory()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, reply);
        QFETCH(QString, rewrite);
        QFETCH(QString, outcome);
        // The list is built before the child runs, and the lambda uses it and the reply by
        // reference. The bytes the lambda returns become run.output.
        const RewriteList list(rewrite);
        const ChildRun run = runInChild(
            [&] {
                const ParsedPage page = read(Kind(kind), reply, list);
                // A refusal counts only if the page is malformed with no trades. Otherwise the
                // child prints "not refused", which no row expects.
                if (!page.refusal.isEmpty())
                    return (page.malformed && page.trades.isEmpty() ? page.refusal : QStringLiteral("not refused")).toUtf8();
                // Task rows report how many sub results could not be read.
                if (page.kind == Kind::TaskResult)
                    return "unreadable results: " + QByteArray::number(page.unreadableResults);
                // No row expects this output, so a hostile rewrite that applies without failing
                // makes the row fail.
                if (!page.rewriteFailed)
                    return QByteArray("rewrite applied");
                // The 160-x name, exactly as built, shows the records were kept as received.
                if (!page.trades.isEmpty() && page.trades.first().value(u"receiver_name") == QString(160, u'x'))
                    return QByteArray("rewrite failed, records kept");
                // The size of the order fields' names and values, without lines, compared with the
                // bound computed for this reply's byte size.
                qsizetype size = 0;
                for (const Trade &t : page.trades)
                    for (const Field &f : t.fields)
                        size += f.name.size() + f.value.size();
                return QByteArray(size <= uweb::maxReplacedSize(reply.size()) ? "rewrite failed, page within bound"
                                                                             : "rewrite failed, page past bound");
            },
            120000);
        // The child must both finish and not crash before its output is compared.
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        QCOMPARE(QString::fromUtf8(run.output), outcome);
        // Where memory can be measured, peak growth must stay under 200 << 20 = 209,715,200 bytes.
        // The message gives the growth in MB.
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 200LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    // The fake's sample pages read back as every order and line of the sample, values as
    // generated apart from the stored texts.
    void samplePagesReadBack()
    {
        // 120 orders from seed 11, read in pages of 50, 50 and 20, each page claiming the full
        // total of 120.
        const SampleOrders sample({.seed = 11, .orders = 120, .now = fixedNow});
        const QList<SampleTrade> &all = sample.trades();
        int lines = 0;
        for (qsizetype from = 0; from < all.size(); from += 50) {
            const QList<SampleTrade> slice = all.mid(from, 50);
            const ParsedPage page = read(Kind::Trades, Gw::tradesSoldReply(slice, int(all.size()), downloadFields));
            QVERIFY(page.ok());
            QCOMPARE(page.total, qint64(all.size()));
            QCOMPARE(page.trades.size(), slice.size());
            for (qsizetype i = 0; i < slice.size(); ++i) {
                const SampleTrade &want = slice.at(i);
                const Trade &got = page.trades.at(i);
                // Each field the reader kept must equal the generated value, after the stored-text
                // tables for status and shipping type and after the U+3000 space rule.
                for (const Field &f : got.fields) {
                    QString expected = want.field(f.name);
                    if (f.name == QLatin1String("status"))
                        expected = tradeStatusText(expected);
                    else if (f.name == QLatin1String("shipping_type"))
                        expected = shippingTypeText(expected);
                    QCOMPARE(f.value, ideographic(expected));
                }
                // Checks every column, not only those returned, so a field the reader dropped
                // shows up as empty where the sample has a value.
                for (const QString &name : tradeColumns(Kind::Trades))
                    QCOMPARE(got.value(name).isEmpty(), want.field(name).isEmpty());
                QCOMPARE(got.lines.size(), want.lines.size());
                // lines counts every line checked across all pages.
                for (qsizetype l = 0; l < want.lines.size(); ++l, ++lines) {
                    for (const QString &name : lineColumns()) {
                        QString expected = want.lines.at(l).field(name);
                        if (name == QLatin1String("status"))
                            expected = tradeStatusText(expected);
                        QCOMPARE(value(got.lines.at(l), name), ideographic(expected));
                    }
                }
            }
        }
        // More lines than orders proves at least one order had several lines, so multi-line
        // reading was exercised.
        QVERIFY(lines > all.size());

        // Unpaid pages: everything as generated but the one status text.
        const ParsedPage unpaid = read(Kind::UnpaidTrades, Gw::tradesSoldReply(all.mid(0, 80), 80, unpaidFields));
        for (qsizetype i = 0; i < unpaid.trades.size(); ++i) {
            for (const Field &f : unpaid.trades.at(i).fields) {
                const QString generated = all.at(i).field(f.name);
                QCOMPARE(f.value, f.name == QLatin1String("status") && generated == QLatin1String("WAIT_BUYER_PAY")
                                      ? QStringLiteral("等待买家付款") : generated);
            }
            // buyer_message is checked on its own, because it belongs only to the unpaid field
            // list.
            QCOMPARE(unpaid.trades.at(i).value(u"buyer_message"), all.at(i).buyerMessage);
        }

        // The open refunds and the memos of a finished task, as generated.
        const QList<SampleRefund> open = sample.openRefunds();
        // An empty list would make the refund loop below pass without checking anything.
        QVERIFY(!open.isEmpty());
        // Only BUYER_NOT_RECEIVED is expected to be turned into text; other good statuses stay as
        // generated.
        const ParsedPage refunds = read(Kind::Refunds, Gw::refundsReply(open, int(open.size()), refundFields));
        QCOMPARE(refunds.refunds.size(), open.size());
        for (qsizetype i = 0; i < open.size(); ++i) {
            QCOMPARE(refunds.refunds.at(i).tid, open.at(i).tid);
            QCOMPARE(refunds.refunds.at(i).oid, open.at(i).oid);
            QCOMPARE(refunds.refunds.at(i).goodStatus, open.at(i).goodStatus == QLatin1String("BUYER_NOT_RECEIVED")
                                                           ? QStringLiteral("买家未收到货") : open.at(i).goodStatus);
        }
        // One finished task holding the memos of the first 100 orders, read back in order.
        const ParsedPage task = read(Kind::TaskResult, Gw::taskDoneReply(all.mid(0, 100), memoFields));
        QCOMPARE(task.taskTrades.size(), 100);
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(task.taskTrades.at(i).tid, all.at(i).tid);
            QCOMPARE(task.taskTrades.at(i).buyerMessage, all.at(i).buyerMessage);
            QCOMPARE(task.taskTrades.at(i).sellerMemo, all.at(i).sellerMemo);
        }
    }

    // The download reads pages off the GUI thread: two threads reading at once give what
    // one thread gives, with a rewrite list shared between them.
    void pagesOnTwoThreads()
    {
        // 150 orders from seed 5. Each page takes 50 of them, starting at (i × 7) mod 100, e.g. i
        // = 15 starts at 5. The largest start, 99, ends at order 148, so every slice is full.
        const SampleOrders sample({.seed = 5, .orders = 150, .now = fixedNow});
        QList<QByteArray> pages;
        for (int i = 0; i < 100; ++i)
            pages << Gw::tradesSoldReply(sample.trades().mid((i * 7) % 100, 50), 150, downloadFields);
        // A group item doubling 路 and a plain item replacing 号, so both kinds of item run on both
        // threads with the same list object.
        const RewriteList rewrite(QStringLiteral("(路)|$1$1,号|號"));
        // The single-thread baseline, read with the same list before any thread starts.
        QStringList alone;
        for (const QByteArray &page : pages)
            alone << describe(read(Kind::Trades, page, rewrite));

        // Both lists are sized up front, so each thread only assigns to existing slots and never
        // resizes its list.
        QStringList first(pages.size()), second(pages.size());
        auto work = [&](QStringList &out) {
            for (qsizetype i = 0; i < pages.size(); ++i)
                out[i] = describe(read(Kind::Trades, pages.at(i), rewrite));
        };
        // std::ref passes each list by reference, because std::thread copies its arguments
        // otherwise.
        std::thread a(work, std::ref(first));
        std::thread b(work, std::ref(second));
        a.join();
        b.join();
        QCOMPARE(first, alone);
        QCOMPARE(second, alone);
        // The baseline must show the replacement, so the equal outputs really involve the rewrite
        // list.
        QVERIFY(alone.first().contains(QStringLiteral("號")));
    }
};

// Builds main() with a non-GUI application object and runs every private slot.
QTEST_GUILESS_MAIN(TestReplyPage)
#include "tst_replypage.moc"
