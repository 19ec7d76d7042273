/*
 * Builds the where-texts of the queue pages' filter controls and reads the lists those controls
 * offer. Each builder returns the page's base with one criterion appended, or a whole filter for
 * the all-orders page; the ones returning std::optional give nothing when no control item is
 * chosen. Every value from a control or the database goes through literal, that is sqlLiteral. The
 * list readers run fixed queries through column, which keeps only the first value of each row.
 */
#include "desk/QueueFilter.h"

#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"

namespace QueueFilter {

namespace {

// The single place where values are turned into SQL text.
QString literal(const QString &value) { return sqlLiteral(value); }

QStringList column(const QString &sql)
{
    // sqlRun's errors are passed on to the callers of the list functions.
    QSqlQuery q = sqlRun(sql);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

const QList<SearchField> &searchFields()
{
    static const QList<SearchField> fields{
        {QStringLiteral("商品名称"), QStringLiteral("title"), true},
        {QStringLiteral("商家编码"), QStringLiteral("outer_iid"), true},
        {QStringLiteral("商家子编码"), QStringLiteral("outer_sku_id"), true},
        {QStringLiteral("买家留言"), QStringLiteral("buyer_message"), false},
        {QStringLiteral("卖家留言"), QStringLiteral("seller_memo"), false},
        {QStringLiteral("买/卖家均无留言"), QStringLiteral("buyer_message like '' and seller_memo like ''"), false},
        {QStringLiteral("详细地址"), QStringLiteral("receiver_address"), false},
        {QStringLiteral("买家旺旺"), QStringLiteral("buyer_nick"), false},
        {QStringLiteral("收件人"), QStringLiteral("receiver_name"), false},
        {QStringLiteral("手机"), QStringLiteral("receiver_mobile"), false},
    };
    return fields;
}

const QStringList &flagNames()
{
    static const QStringList names{QStringLiteral("灰色"), QStringLiteral("红色"), QStringLiteral("黄色"),
                                   QStringLiteral("绿色"), QStringLiteral("兰色"), QStringLiteral("紫色")};
    return names;
}

const QStringList &tradeStates()
{
    static const QStringList states{QStringLiteral("买家已付款"), QStringLiteral("等待买家付款"), QStringLiteral("已发货"),
                                    QStringLiteral("交易关闭"), QStringLiteral("交易成功")};
    return states;
}

std::optional<QString> fieldSearch(const QString &base, int item, const QString &text)
{
    // A combo box with no choice reports -1, which lands here and builds no filter.
    if (item < 0 || item >= searchFields().size())
        return std::nullopt;
    const SearchField &field = searchFields().at(item);
    QString criterion = field.condition;
    // The complete condition of the no-messages item takes no text; every other item compares its
    // field with the typed text.
    if (item != NoMessagesItem) {
        QString k = uweb::delphiTrim(text);
        // The trimmed text is compared, so the placeholder still counts as empty when blanks
        // surround it.
        if (k == SearchPlaceholder)
            k.clear();
        // Only a non-empty text is wrapped: an empty one stays '' and finds the orders whose field
        // is empty, while "杯子" becomes '%杯子%' and matches anywhere in the field.
        if (!k.isEmpty())
            k = QLatin1Char('%') + k + QLatin1Char('%');
        criterion += QStringLiteral(" like ") + literal(k);
    }
    // One condition on the lines, however many of them match: a list of every matching order
    // number would grow with the orders (and the engine refuses very long ones).
    if (field.lines)
        criterion = QStringLiteral("tid in (select tid from tradelist where ") + criterion + QLatin1Char(')');
    return base + QStringLiteral(" and (") + criterion + QLatin1Char(')');
}

std::optional<QString> flag(const QString &base, int index, bool exclude)
{
    if (index < 0 || index >= flagNames().size())
        return std::nullopt;
    // The flag is compared as a quoted string of its index, so the red flag, index 1, gives
    // seller_flag='1' (or <>'1' when excluding).
    return base + (exclude ? QStringLiteral(" and  seller_flag<>") : QStringLiteral(" and  seller_flag="))
           + literal(QString::number(index));
}

QString expressType(const QString &base, const QString &item)
{
    return base + QStringLiteral("and ") + expressTypeAll(item);
}

QString provinces(const QString &base, const QStringList &checked)
{
    if (checked.isEmpty())
        return base;
    QString any;
    for (const QString &province : checked)
        any += QStringLiteral(" receiver_state=") + literal(province) + QStringLiteral(" or");
    // For two provinces A and B the loop gives " receiver_state='A' or receiver_state='B' or", and
    // the chop leaves "... receiver_state='B' " before the closing parenthesis.
    any.chop(2); // the last "or"; the blank before it stays
    return base + QStringLiteral(" and (") + any + QLatin1Char(')');
}

QString checkMessage(const QString &message)
{
    const QString setAside = QStringLiteral("alprintstatus=false and status='买家已付款' and mgcell='0'");
    // Without a message the set-aside condition alone is the filter; it takes no base because it
    // is the whole filter of that tree.
    return message.isEmpty() ? setAside : setAside + QStringLiteral(" and prlog=") + literal(message);
}

QString waybillPrinted(const QString &base, bool printed)
{
    return base + (printed ? QStringLiteral(" and alprintstatus=True") : QStringLiteral(" and alprintstatus=false"));
}

QString printTime(const QString &base, const QString &node)
{
    const QString time = printTimeAll(node);
    return time.isEmpty() ? base : base + QStringLiteral(" and ") + time;
}

QString tradeState(const QString &node)
{
    // The root finds every order whose state is not empty; any other node name is taken as a
    // state.
    return node == StateRoot ? QStringLiteral("status<>''") : QStringLiteral("status=") + literal(node);
}

QString expressTypeAll(const QString &item)
{
    // Orders without a template have an empty printmoudle.
    return item == NoTemplate ? QStringLiteral("printmoudle=''") : QStringLiteral("printmoudle=") + literal(item);
}

QString printTimeAll(const QString &node)
{
    // An empty result means no criterion; printTime then keeps the base alone and the all-orders
    // page shows every order.
    if (node.isEmpty() || node == AllTimes)
        return QString();
    return QStringLiteral("printtime=") + literal(node);
}

std::optional<QString> keyword(const QString &text)
{
    // Only the blank check trims; the pattern below keeps the text's own blanks.
    if (uweb::delphiTrim(text).isEmpty() || text == KeywordPlaceholder)
        return std::nullopt;
    // The order number too: it is the field a seller most often has at hand.
    static const char *const fields[] = {"buyer_nick",    "receiver_name", "receiver_state",    "printmoudle",
                                         "prnum",         "buyer_message", "seller_memo",       "receiver_city",
                                         "receiver_district", "receiver_address", "tid"};
    // One pattern for every field, e.g. "abc" gives (buyer_nick like '%abc%') or (receiver_name
    // like '%abc%') or … for all eleven fields.
    const QString pattern = literal(QLatin1Char('%') + text + QLatin1Char('%'));
    QString any;
    for (const char *field : fields) {
        if (!any.isEmpty())
            any += QStringLiteral(" or ");
        any += QLatin1Char('(') + QLatin1String(field) + QStringLiteral(" like ") + pattern + QLatin1Char(')');
    }
    return any;
}

QStringList provinceList()
{
    return column(QStringLiteral("SELECT DISTINCT receiver_state from trades where status='买家已付款'"
                                 " order by receiver_state"));
}

// A name shorter than 3 GBK bytes (none, empty, one Chinese character) stands for no template.
static QStringList templateNames(const QString &sql)
{
    // Short names all become NoTemplate, so it can appear more than once in the list, each time in
    // the sorted place of the name it replaced.
    QStringList names = column(sql);
    for (QString &name : names)
        if (uweb::gbkLength(name) < 3)
            name = NoTemplate;
    return names;
}

QStringList templateList()
{
    // Only paid orders count here, unlike allTemplateList.
    return templateNames(QStringLiteral("SELECT DISTINCT printmoudle from trades where status='买家已付款'"
                                        " order by printmoudle"));
}

QStringList allTemplateList()
{
    return templateNames(QStringLiteral("SELECT DISTINCT printmoudle from trades order by printmoudle"));
}

QStringList checkMessages()
{
    // Empty messages are left out by the query itself.
    return column(QStringLiteral("select DISTINCT prlog from trades where prlog<>'' and status='买家已付款'"
                                 " order by prlog"));
}

} // namespace QueueFilter
