#include "sync/ReplyPage.h"

#include "core/text/CommaText.h"
#include "core/text/Reply.h"

#include <QXmlStreamReader>

namespace ReplyPage {

namespace {

// An element of a record with its subtree. A leaf (no child elements) holds the text.
struct Node
{
    QString name;
    QString text;
    bool cdata = false; // some of the text came as a CDATA section
    QList<Node> children;
    bool isLeaf() const { return children.isEmpty(); }
};

// Records nest a few levels at most; anything deeper is skipped rather than recursed into.
constexpr int kMaxNodeDepth = 24;

// Reads the element the reader stands on (just read its start) up to its end.
void readNode(QXmlStreamReader &xml, Node &node, int depth)
{
    node.name = xml.name().toString();
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth >= kMaxNodeDepth) {
                xml.skipCurrentElement();
                break;
            }
            node.children.append(Node());
            readNode(xml, node.children.last(), depth + 1);
            break;
        case QXmlStreamReader::Characters:
            if (node.children.isEmpty()) {
                node.text += xml.text();
                node.cdata = node.cdata || xml.isCDATA();
            }
            break;
        case QXmlStreamReader::EndElement:
            return;
        default:
            break;
        }
    }
}

// What one pass over a document gives: the children of the document element that every
// reply may carry, and the records (elements of one name not inside another record).
struct Document
{
    QString root, code, msg, subCode, subMsg, totalResults;
    QList<Node> records;
    QString error; // empty when well-formed
    bool declared = false; // refused for its DTD
};

Document readDocument(QXmlStreamReader &xml, QLatin1StringView recordName)
{
    Document doc;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // The bounds refuse a DTD first; this stops one in an encoding their scan cannot
            // read before the reader expands anything it declares.
            xml.raiseError(XmlBounds::declarationText());
            doc.declared = true;
            break;
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = xml.name();
        if (depth == 1)
            doc.root = name.toString();
        if (name == recordName) {
            doc.records.append(Node());
            readNode(xml, doc.records.last(), 0);
            --depth;
            continue;
        }
        if (depth != 2)
            continue;
        QString *top = name == QLatin1String("code")            ? &doc.code
                       : name == QLatin1String("msg")           ? &doc.msg
                       : name == QLatin1String("sub_code")      ? &doc.subCode
                       : name == QLatin1String("sub_msg")       ? &doc.subMsg
                       : name == QLatin1String("total_results") ? &doc.totalResults
                                                                : nullptr;
        if (top) {
            Node node;
            readNode(xml, node, 0);
            *top = node.text;
            --depth;
        }
    }
    if (xml.hasError()) {
        doc.error = xml.errorString();
        doc.records.clear();
    }
    return doc;
}

// --- code texts ---

struct CodeText
{
    QLatin1StringView code;
    const char16_t *text;
};

constexpr CodeText kTradeStatus[] = {
    {QLatin1StringView("WAIT_SELLER_SEND_GOODS"), u"买家已付款"},
    {QLatin1StringView("WAIT_BUYER_PAY"), u"等待买家付款"},
    {QLatin1StringView("WAIT_BUYER_CONFIRM_GOODS"), u"已发货"},
    {QLatin1StringView("TRADE_CLOSED_BY_TAOBAO"), u"交易关闭"},
    {QLatin1StringView("TRADE_CLOSED"), u"交易关闭"},
    {QLatin1StringView("TRADE_FINISHED"), u"交易成功"},
    {QLatin1StringView("TRADE_BUYER_SIGNED"), u"交易成功"},
    // The memo sync's table stops here; the download's goes on.
    {QLatin1StringView("TRADE_NO_CREATE_PAY"), u"交易关闭"},
    {QLatin1StringView("ALL_WAIT_PAY"), u"交易关闭"},
};
constexpr qsizetype kMemoStatusCount = 7;

constexpr CodeText kShippingType[] = {
    {QLatin1StringView("post"), u"平邮"},
    {QLatin1StringView("express"), u"快递"},
    {QLatin1StringView("free"), u"包邮"},
    {QLatin1StringView("virtual"), u"虚拟物品"},
};

constexpr CodeText kUnpaidStatus[] = {{QLatin1StringView("WAIT_BUYER_PAY"), u"等待买家付款"}};
constexpr CodeText kGoodStatus[] = {{QLatin1StringView("BUYER_NOT_RECEIVED"), u"买家未收到货"}};
constexpr CodeText kOrderStatus[] = {{QLatin1StringView("WAIT_SELLER_SEND_GOODS"), u"买家已付款"}};

// CREATED is turned into its text only after the rewrite list has run (see read()).
constexpr CodeText kLogisticsStatus[] = {
    {QLatin1StringView("RECREATED"), u"订单重新创建"},
    {QLatin1StringView("CANCELLED"), u"订单已取消"},
    {QLatin1StringView("CLOSED"), u"订单关闭"},
    {QLatin1StringView("SENDING"), u"等候发送给物流公司"},
    {QLatin1StringView("ACCEPTING"), u"已发送给物流公司,等待接单"},
    {QLatin1StringView("ACCEPTED_BY_RECEIVER"), u"卖家已发货"},
    {QLatin1StringView("ACCEPTED"), u"物流公司已接单"},
    {QLatin1StringView("REJECTED_BY_RECEIVER"), u"对方拒签"},
    {QLatin1StringView("REJECTED"), u"物流公司不接单"},
    {QLatin1StringView("PICK_UP_FAILED"), u"物流公司揽收失败"},
    {QLatin1StringView("PICK_UP"), u"物流公司揽收成功"},
    {QLatin1StringView("LOST"), u"物流公司丢单"},
};
constexpr CodeText kCreated[] = {{QLatin1StringView("CREATED"), u"买家已付款"}};

template <qsizetype N> void applyCodes(QString &value, const CodeText (&table)[N], qsizetype count = N)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (value.compare(table[i].code, Qt::CaseInsensitive) == 0) {
            value = QString::fromUtf16(table[i].text);
            return;
        }
    }
}

// Applies a table to the leaves of that name directly under the node.
template <qsizetype N> void applyCodes(Node &node, QLatin1StringView field, const CodeText (&table)[N])
{
    for (Node &child : node.children)
        if (child.isLeaf() && child.name == field)
            applyCodes(child.text, table);
}

// --- value clean-up ---

// The stored values of orders, refunds and logistics orders are single lines. The XML
// reader has already turned CR LF into LF; a CR LF written as character references stays.
void removeLineBreaks(QString &value)
{
    if (value.contains(QLatin1Char('\n'))) {
        value.remove(QStringLiteral("\r\n"));
        value.remove(QLatin1Char('\n'));
    }
}

void blanksToIdeographic(QString &value)
{
    value.replace(QLatin1Char(' '), QChar(0x3000));
}

// Keeps the fields whose names are columns, each name once.
Fields keepColumns(Fields fields, const QStringList &columns)
{
    Fields out;
    out.reserve(fields.size());
    for (Field &f : fields) {
        if (!columns.contains(f.name))
            continue;
        const bool seen = std::any_of(out.cbegin(), out.cend(), [&](const Field &o) { return o.name == f.name; });
        if (!seen)
            out.append(std::move(f));
    }
    return out;
}

Fields leafFields(const Node &node)
{
    Fields out;
    out.reserve(node.children.size());
    for (const Node &child : node.children)
        if (child.isLeaf())
            out.append({child.name, child.text});
    return out;
}

// The first leaf of that name in the subtree, depth first; nullptr when there is none.
const Node *findLeaf(const Node &node, QLatin1StringView name)
{
    for (const Node &child : node.children) {
        if (child.isLeaf()) {
            if (child.name == name)
                return &child;
        } else if (const Node *hit = findLeaf(child, name)) {
            return hit;
        }
    }
    return nullptr;
}

QString leafText(const Node &node, QLatin1StringView name)
{
    const Node *leaf = findLeaf(node, name);
    return leaf ? leaf->text : QString();
}

// The text of the first direct leaf of that name.
QString childText(const Node &node, QLatin1StringView name)
{
    for (const Node &child : node.children)
        if (child.isLeaf() && child.name == name)
            return child.text;
    return QString();
}

// --- the rewrite list on markup ---

void appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
}

// The node as received: CDATA where it came as CDATA, escaped text otherwise. With
// `plain`, values are written as they are (the stored trace form, not XML).
void appendMarkup(QString &out, const Node &node, bool plain)
{
    out += QLatin1Char('<') + node.name + QLatin1Char('>');
    if (!node.isLeaf()) {
        for (const Node &child : node.children)
            appendMarkup(out, child, plain);
    } else if (plain) {
        out += node.text;
    } else if (node.cdata) {
        QString text = node.text;
        text.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
        out += QLatin1String("<![CDATA[") + text + QLatin1String("]]>");
    } else {
        appendEscaped(out, node.text);
    }
    out += QLatin1String("</") + node.name + QLatin1Char('>');
}

// Why the markup cannot be read within the bounds; empty when it can.
template <typename Text> QString boundsProblem(const Text &markup)
{
    if (markup.size() > MaxReplyBytes)
        return QStringLiteral("数据超过 %1 字节").arg(MaxReplyBytes);
    return uweb::replyProblem(markup);
}

// Runs the list over the records' markup and reads them back. When what the list left is
// no longer XML (or beyond the bounds) or holds none of the records, the records stay as they
// were; that, and a pattern out of time or growing the text too far, set `failed`.
void rewriteRecords(QList<Node> &records, QLatin1StringView recordName, const RewriteList &rewrite, bool &failed)
{
    if (rewrite.isEmpty() || records.isEmpty())
        return;
    QString markup = QStringLiteral("<r>");
    for (const Node &record : records)
        appendMarkup(markup, record, false);
    markup += QLatin1String("</r>");
    const QString rewritten = rewrite.apply(markup, &failed);
    if (rewritten == markup)
        return;
    if (!boundsProblem(QStringView(rewritten)).isEmpty()) {
        failed = true;
        return;
    }
    QXmlStreamReader xml(rewritten);
    Document doc = readDocument(xml, recordName);
    if (!doc.error.isEmpty() || doc.records.isEmpty()) {
        failed = true;
        return;
    }
    records = std::move(doc.records);
}

// The fields as comma text: "name=value" quoted (inner quotes doubled), each followed by a comma.
QString flattened(const Fields &fields)
{
    QString flat;
    for (const Field &f : fields) {
        QString item = f.name + QLatin1Char('=') + f.value;
        item.replace(QLatin1Char('"'), QLatin1String("\"\""));
        flat += QLatin1Char('"') + item + QLatin1String("\",");
    }
    return flat;
}

// Each order's fields as comma text, through the list, and read back. The page's orders share
// the list's bounds: one time budget, and all of them together may come out at most
// uweb::maxReplacedSize() of what went in, each keeping room for the ones after it to come
// through unchanged. An order the list leaves without any field keeps its fields and sets
// `failed`, as does a pattern out of time or room.
void rewriteOrders(QList<Trade> &trades, const RewriteList &rewrite, bool &failed)
{
    QStringList flats;
    flats.reserve(trades.size());
    qsizetype ahead = 0; // what the orders not rewritten yet take as they are
    for (const Trade &trade : std::as_const(trades)) {
        flats.append(flattened(trade.fields));
        ahead += flats.last().size();
    }
    const qsizetype limit = uweb::maxReplacedSize(ahead);
    const QDeadlineTimer deadline(RewriteList::budgetMs);
    qsizetype used = 0;
    for (qsizetype i = 0; i < trades.size(); ++i) {
        const QString &flat = flats.at(i);
        ahead -= flat.size();
        const QString rewritten = rewrite.apply(flat, &failed, limit - used - ahead, deadline);
        used += rewritten.size();
        if (rewritten == flat)
            continue;
        Fields out;
        for (const QString &item : uweb::commaSplit(rewritten + QLatin1Char('"'))) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq > 0)
                out.append({item.left(eq), item.mid(eq + 1)});
        }
        if (out.isEmpty())
            failed = true;
        else
            trades[i].fields = std::move(out);
    }
}

// --- per kind ---

void readTrades(ParsedPage &page, QList<Node> &records, const RewriteList &rewrite)
{
    const bool paid = page.kind == Kind::Trades;
    const QLatin1StringView status("status");
    for (Node &record : records) {
        for (Node &child : record.children) {
            if (!child.isLeaf() && child.name == QLatin1String("orders")) {
                for (Node &line : child.children)
                    paid ? applyCodes(line, status, kTradeStatus) : applyCodes(line, status, kUnpaidStatus);
            }
        }
        if (paid) {
            applyCodes(record, status, kTradeStatus);
            applyCodes(record, QLatin1StringView("shipping_type"), kShippingType);
        } else {
            applyCodes(record, status, kUnpaidStatus);
        }
    }
    if (!paid)
        rewriteRecords(records, QLatin1StringView("trade"), rewrite, page.rewriteFailed);

    const QStringList &columns = tradeColumns(page.kind);
    page.trades.reserve(records.size());
    for (const Node &record : records) {
        Trade trade;
        for (const Node &child : record.children) {
            if (child.isLeaf()) {
                QString v = child.text;
                removeLineBreaks(v);
                if (paid)
                    blanksToIdeographic(v);
                trade.fields.append({child.name, std::move(v)});
            } else if (child.name == QLatin1String("orders")) {
                for (const Node &line : child.children) {
                    if (line.name != QLatin1String("order"))
                        continue;
                    Fields fields = leafFields(line);
                    if (paid)
                        for (Field &f : fields)
                            blanksToIdeographic(f.value);
                    trade.lines.append(keepColumns(std::move(fields), lineColumns()));
                }
            }
        }
        page.trades.append(std::move(trade));
    }
    if (paid && !rewrite.isEmpty())
        rewriteOrders(page.trades, rewrite, page.rewriteFailed);
    for (Trade &trade : page.trades)
        trade.fields = keepColumns(std::move(trade.fields), columns);
}

void readRefunds(ParsedPage &page, const QList<Node> &records)
{
    for (const Node &record : records) {
        Refund r;
        r.tid = childText(record, QLatin1StringView("tid"));
        r.oid = childText(record, QLatin1StringView("oid"));
        r.goodStatus = childText(record, QLatin1StringView("good_status"));
        r.orderStatus = childText(record, QLatin1StringView("order_status"));
        for (QString *v : {&r.tid, &r.oid, &r.goodStatus, &r.orderStatus})
            removeLineBreaks(*v);
        applyCodes(r.goodStatus, kGoodStatus);
        applyCodes(r.orderStatus, kOrderStatus);
        page.refunds.append(r);
    }
}

Memo memoOf(const Node &trade)
{
    Memo m;
    m.tid = childText(trade, QLatin1StringView("tid"));
    m.status = childText(trade, QLatin1StringView("status"));
    m.buyerMessage = childText(trade, QLatin1StringView("buyer_message"));
    m.sellerMemo = childText(trade, QLatin1StringView("seller_memo"));
    return m;
}

void collectLeaves(const Node &node, QLatin1StringView name, QList<const Node *> &out)
{
    for (const Node &child : node.children) {
        if (!child.isLeaf())
            collectLeaves(child, name, out);
        else if (child.name == name)
            out.append(&child);
    }
}

void readTaskResult(ParsedPage &page, const QList<Node> &records)
{
    if (records.isEmpty())
        return;
    const Node &task = records.first();
    page.taskStatus = childText(task, QLatin1StringView("status"));
    QList<const Node *> results;
    collectLeaves(task, QLatin1StringView("sub_task_result"), results);
    for (const Node *result : results) {
        // The result is a trade's XML sent as escaped text: read that text as XML.
        if (!boundsProblem(QStringView(result->text)).isEmpty()) {
            ++page.unreadableResults;
            continue;
        }
        QXmlStreamReader xml(result->text);
        const Document inner = readDocument(xml, QLatin1StringView("trade"));
        if (!inner.error.isEmpty() || inner.records.isEmpty()) {
            ++page.unreadableResults;
            continue;
        }
        page.taskTrades.append(memoOf(inner.records.first()));
    }
}

void readShippings(ParsedPage &page, QList<Node> &records, const RewriteList &rewrite)
{
    for (Node &record : records)
        applyCodes(record, QLatin1StringView("status"), kLogisticsStatus);
    rewriteRecords(records, QLatin1StringView("shipping"), rewrite, page.rewriteFailed);
    page.shippings.reserve(records.size());
    for (Node &record : records) {
        applyCodes(record, QLatin1StringView("status"), kCreated);
        Shipping s;
        for (const Node &child : record.children) {
            if (child.isLeaf()) {
                QString v = child.text;
                removeLineBreaks(v);
                s.fields.append({child.name, std::move(v)});
            } else if (child.name == QLatin1String("location") && s.location.isEmpty()) {
                s.location = keepColumns(leafFields(child), locationColumns());
            }
        }
        s.fields = keepColumns(std::move(s.fields), shippingColumns());
        page.shippings.append(std::move(s));
    }
}

void readPartners(ParsedPage &page, QList<Node> &records, const RewriteList &rewrite)
{
    rewriteRecords(records, QLatin1StringView("logistics_partner"), rewrite, page.rewriteFailed);
    for (const Node &record : records) {
        Partner p;
        p.companyCode = leafText(record, QLatin1StringView("company_code"));
        p.coverRemark = leafText(record, QLatin1StringView("cover_remark"));
        p.uncoverRemark = leafText(record, QLatin1StringView("uncover_remark"));
        page.partners.append(p);
    }
}

QLatin1StringView recordElement(Kind kind)
{
    switch (kind) {
    case Kind::Trades:
    case Kind::UnpaidTrades:
    case Kind::TradeGet:
        return QLatin1StringView("trade");
    case Kind::Refunds:
        return QLatin1StringView("refund");
    case Kind::TaskSubmission:
    case Kind::TaskResult:
        return QLatin1StringView("task");
    case Kind::Shippings:
        return QLatin1StringView("shipping");
    case Kind::Partners:
        return QLatin1StringView("logistics_partner");
    case Kind::Trace:
        return QLatin1StringView("trace_list");
    }
    return QLatin1StringView("trade");
}

bool isBlankReply(const QByteArray &reply)
{
    return std::all_of(reply.cbegin(), reply.cend(), [](char c) { return uchar(c) <= 0x20; });
}

bool isWholeNumber(const QString &text, qint64 &number)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    number = text.toLongLong();
    return true;
}

} // namespace

QString value(const Fields &fields, QStringView name)
{
    for (const Field &f : fields)
        if (f.name == name)
            return f.value;
    return QString();
}

ParsedPage read(Kind kind, const QByteArray &reply, const RewriteList &rewrite)
{
    ParsedPage page;
    page.kind = kind;
    if (isBlankReply(reply)) {
        page.empty = true;
        return page;
    }
    if (const QString problem = boundsProblem(QByteArrayView(reply)); !problem.isEmpty()) {
        page.malformed = true;
        page.refusal = uweb::replyRefusal(problem);
        page.xmlError = page.refusal;
        return page;
    }
    QXmlStreamReader xml(reply);
    Document doc = readDocument(xml, recordElement(kind));
    page.root = doc.root;
    page.code = doc.code;
    page.msg = doc.msg;
    page.subCode = doc.subCode;
    page.subMsg = doc.subMsg;
    page.totalResults = doc.totalResults;
    page.totalIsNumber = isWholeNumber(doc.totalResults, page.total);
    if (!doc.error.isEmpty()) {
        page.malformed = true;
        page.xmlError = doc.error;
        if (doc.declared)
            page.refusal = uweb::replyRefusal(doc.error);
        return page;
    }

    switch (kind) {
    case Kind::Trades:
    case Kind::UnpaidTrades:
        readTrades(page, doc.records, rewrite);
        break;
    case Kind::Refunds:
        readRefunds(page, doc.records);
        break;
    case Kind::TradeGet:
        if (!doc.records.isEmpty()) {
            page.hasTrade = true;
            page.trade = memoOf(doc.records.first());
            applyCodes(page.trade.status, kTradeStatus, kMemoStatusCount);
        }
        break;
    case Kind::TaskSubmission:
        if (page.code == QLatin1String("700")) {
            const qsizetype at = page.subMsg.indexOf(QLatin1String("TaskId="));
            if (at >= 0)
                page.taskId = page.subMsg.mid(at + 7);
        } else if (!doc.records.isEmpty()) {
            page.taskId = childText(doc.records.first(), QLatin1StringView("task_id"));
        }
        break;
    case Kind::TaskResult:
        readTaskResult(page, doc.records);
        break;
    case Kind::Shippings:
        readShippings(page, doc.records, rewrite);
        break;
    case Kind::Partners:
        readPartners(page, doc.records, rewrite);
        break;
    case Kind::Trace:
        if (!doc.records.isEmpty()) {
            page.hasTrace = true;
            for (const Node &child : doc.records.first().children)
                appendMarkup(page.traceMarkup, child, true);
        }
        break;
    }
    return page;
}

namespace {

// The text between <tag> and </tag> inside [from, to) of the markup; empty when absent.
QStringView between(QStringView markup, QLatin1StringView open, QLatin1StringView close)
{
    const qsizetype start = markup.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    const qsizetype end = markup.indexOf(close, from);
    return end < 0 ? markup.mid(from) : markup.mid(from, end - from);
}

QString stepText(QStringView text)
{
    // Older or hand-made traces may still hold CDATA brackets.
    QString out = text.toString();
    out.remove(QLatin1String("<![CDATA["));
    out.remove(QLatin1String("]]>"));
    return out;
}

} // namespace

QList<TraceStep> traceSteps(QStringView markup)
{
    static constexpr QLatin1StringView open("<transit_step_info>");
    static constexpr QLatin1StringView close("</transit_step_info>");
    QList<TraceStep> steps;
    qsizetype at = 0;
    while ((at = markup.indexOf(open, at)) >= 0) {
        const qsizetype from = at + open.size();
        qsizetype end = markup.indexOf(close, from);
        if (end < 0)
            end = markup.size();
        const QStringView step = markup.mid(from, end - from);
        steps.append({stepText(between(step, QLatin1StringView("<status_time>"), QLatin1StringView("</status_time>"))),
                      stepText(between(step, QLatin1StringView("<status_desc>"), QLatin1StringView("</status_desc>")))});
        at = end;
    }
    return steps;
}

const Partner *partnerFor(const QList<Partner> &partners, QStringView companyCode)
{
    for (qsizetype i = partners.size() - 1; i >= 0; --i)
        if (!companyCode.isEmpty() && partners.at(i).companyCode.compare(companyCode, Qt::CaseInsensitive) == 0)
            return &partners.at(i);
    return nullptr;
}

namespace {
QStringList nameList(QLatin1StringView names)
{
    return QString(names).split(QLatin1Char(','));
}
} // namespace

const QStringList &tradeColumns(Kind kind)
{
    static const QStringList paid = nameList(QLatin1StringView(
        "seller_nick,buyer_nick,num,tid,has_buyer_message,shipping_type,payment,status,pay_time,total_fee,post_fee,"
        "receiver_name,receiver_state,receiver_city,receiver_district,receiver_address,receiver_zip,receiver_mobile,"
        "receiver_phone,seller_flag"));
    static const QStringList unpaid = paid + nameList(QLatin1StringView("buyer_message,seller_memo"));
    return kind == Kind::UnpaidTrades ? unpaid : paid;
}

const QStringList &lineColumns()
{
    static const QStringList columns = nameList(QLatin1StringView(
        "num_iid,oid,title,outer_iid,outer_sku_id,price,num,payment,total_fee,status,item_meal_name,"
        "sku_properties_name,pic_path"));
    return columns;
}

const QStringList &shippingColumns()
{
    static const QStringList columns = nameList(QLatin1StringView(
        "tid,buyer_nick,seller_nick,item_title,receiver_name,receiver_mobile,receiver_phone,company_name,created,"
        "order_code,out_sid,status"));
    return columns;
}

const QStringList &locationColumns()
{
    static const QStringList columns = nameList(QLatin1StringView("zip,address,city,state,country,district"));
    return columns;
}

} // namespace ReplyPage
