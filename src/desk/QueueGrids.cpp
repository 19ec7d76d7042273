/*
 * Builds the designed column lists for each named grid and makes grids from them. Small helpers
 * fill a GridColumn (plain text, check box, flag, hidden), and one builder per grid lists its
 * columns in display order, adjusting footers, lookups, sorting or tool tips where needed.
 * columns() picks the builder by exact name, and create() makes an OrderGrid, gives it those
 * columns and then sets row height, selection mode and fixed height from the same name. Each call
 * builds a fresh list, so callers may change what they get back.
 */
#include "desk/QueueGrids.h"

namespace QueueGrids {

namespace {

// The field name is read as Latin-1 because field names are plain ASCII; the title is decoded as
// UTF-8 because the titles are Chinese literals. All other GridColumn members keep their defaults.
GridColumn text(const char *field, const char *title)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    return c;
}

// Read-only unless editable is passed, so check("refuse", "退款") only shows the value while
// check("printstatus", "打印", true) can be toggled in the grid.
GridColumn check(const char *field, const char *title, bool editable = false)
{
    GridColumn c = text(field, title);
    c.kind = GridColumn::Check;
    c.readOnly = !editable;
    return c;
}

// The seller_flag column with the Flag kind, shared by toptrades, mylist, mysend and tall.
GridColumn flag()
{
    GridColumn c = text("seller_flag", "旗帜");
    c.kind = GridColumn::Flag;
    return c;
}

// Takes the column by value and returns the changed copy, so a column can be hidden inside a list
// initializer.
GridColumn hidden(GridColumn c)
{
    c.hidden = true;
    return c;
}

// The paid-queue grid. Its footer row shows a fixed label under id and the sums of num and
// payment; the other columns have no footer.
QList<GridColumn> toptrades()
{
    GridColumn id = text("id", "序号");
    id.footer = GridColumn::FooterText;
    id.footerText = QStringLiteral("合计：");
    GridColumn num = text("num", "笔数");
    num.footer = GridColumn::FooterSum;
    GridColumn payment = text("payment", "实付");
    payment.footer = GridColumn::FooterSum;
    // The order's template by name; choosing one in the drop-down stores printmoudle. Its title
    // sorts nothing.
    GridColumn expost = text("expost", "快递类型");
    expost.kind = GridColumn::Lookup;
    expost.readOnly = false;
    expost.sortable = false;
    expost.lookupKey = QStringLiteral("printmoudle");
    // The printstatus mark is the only editable check column here. shipping_type is listed last
    // and kept hidden.
    return {check("printstatus", "打印", true),
            id,
            flag(),
            text("pay_time", "付款时间"),
            text("buyer_nick", "买家旺旺"),
            num,
            payment,
            text("status", "交易状态"),
            check("refuse", "退款"),
            text("receiver_name", "收件人"),
            text("receiver_state", "收货省份"),
            text("receiver_city", "收货城市"),
            expost,
            text("buyer_message", "买家留言"),
            text("seller_memo", "卖家备注"),
            text("demolist", "物品"),
            text("total_fee", "应付"),
            text("post_fee", "运费"),
            text("tid", "订单号"),
            text("receiver_mobile", "手机"),
            text("receiver_phone", "电话"),
            text("receiver_district", "收货区县"),
            text("receiver_address", "详细地址"),
            text("receiver_zip", "邮编"),
            text("seller_nick", "卖家旺旺"),
            text("prnum", "运单号"),
            check("prlist", "清单打印状态"),
            text("intime", "下载时间"),
            hidden(text("shipping_type", "运送方式"))};
}

QList<GridColumn> area()
{
    // The three columns of the delivery-range grid, with no footer or editable column.
    QList<GridColumn> out{text("expree", "快递名称"), text("cover", "快递派送范围"), text("uncover", "快递不派送范围")};
    for (GridColumn &c : out)
        c.sortable = false; // the range grid is never sorted
    return out;
}

QList<GridColumn> mylist()
{
    // sprlist is this grid's only editable column; flag sits third, as on toptrades.
    return {check("sprlist", "选择", true),
            text("id", "序号"),
            flag(),
            text("buyer_nick", "买家旺旺"),
            text("receiver_name", "收件人"),
            text("num", "笔数"),
            text("status", "交易状态"),
            text("buyer_message", "买家留言"),
            text("seller_memo", "卖家备注"),
            text("tid", "订单号"),
            text("pay_time", "付款时间"),
            text("receiver_state", "收货省市"),
            text("receiver_city", "收货城市"),
            text("receiver_district", "收货区县"),
            text("receiver_address", "收货地址"),
            text("receiver_mobile", "手机"),
            text("receiver_phone", "电话"),
            text("printmoudle", "快递类型"),
            text("prnum", "快递单号"),
            text("seller_nick", "卖家旺旺")};
}

QList<GridColumn> tlist()
{
    // Order lines of one order. No column is editable, and num_iid is kept but hidden.
    return {text("id", "序号"),
            text("buyer_nick", "买家旺旺"),
            text("oid", "子订单号"),
            text("title", "商品标题"),
            text("sku_properties_name", "销售属性"),
            text("outer_iid", "商家编码"),
            text("outer_sku_id", "商家子编码"),
            text("item_meal_name", "套餐"),
            hidden(text("num_iid", "商品ID")),
            text("status", "交易状态"),
            text("tid", "订单号"),
            text("price", "价格"),
            text("num", "件数"),
            text("total_fee", "应付金额"),
            text("payment", "实付金额"),
            text("pay_time", "付款时间"),
            text("seller_nick", "卖家旺旺")};
}

QList<GridColumn> mysend()
{
    // printmoudle and prnum are the shipping page's to edit (scan shipping types the number).
    GridColumn printmoudle = text("printmoudle", "快递类型");
    printmoudle.readOnly = false;
    GridColumn prnum = text("prnum", "快递单号");
    prnum.readOnly = false;
    // sends is the editable mark; the sendstaus and prlist check boxes stay read-only.
    return {check("sends", "选择", true),
            text("id", "序号"),
            flag(),
            text("buyer_nick", "买家旺旺"),
            text("receiver_name", "收件人"),
            text("receiver_state", "收货省份"),
            text("receiver_city", "收货城市"),
            text("status", "交易状态"),
            printmoudle,
            prnum,
            text("buyer_message", "买家留言"),
            text("seller_memo", "卖家备注"),
            text("receiver_district", "收货区县"),
            text("receiver_address", "详细地址"),
            text("seller_nick", "卖家旺旺"),
            text("pay_time", "付款时间"),
            text("tid", "订单号"),
            text("num", "笔数"),
            text("total_fee", "应付金额"),
            text("post_fee", "运费"),
            text("payment", "实付金额"),
            text("shipping_type", "物流类型"),
            text("receiver_zip", "邮编"),
            text("receiver_mobile", "手机"),
            text("receiver_phone", "固话"),
            text("printtime", "打印时间"),
            text("plisttime", "明细打印时间"),
            check("sendstaus", "发货状态"),
            check("prlist", "明细打印状态"),
            text("sendtime", "发货时间"),
            text("sendlog", "发货状态记录"),
            text("demolist", "货品说明"),
            text("intime", "下载时间")};
}

QList<GridColumn> tall()
{
    // The all-orders grid. Only sendlog is hidden.
    QList<GridColumn> out{text("id", "序号"),
                          flag(),
                          text("buyer_nick", "买家旺旺"),
                          text("receiver_name", "收件人"),
                          text("receiver_state", "收货省市"),
                          text("printmoudle", "快递类型"),
                          text("prnum", "快递单号"),
                          check("alprintstatus", "快递已打印"),
                          check("prlist", "发货单已打印"),
                          check("sendstaus", "发货状态"),
                          text("buyer_message", "买家留言"),
                          text("seller_memo", "卖家备注"),
                          text("status", "交易状态"),
                          check("refuse", "退款"),
                          text("sendtime", "发货时间"),
                          text("printtime", "打印时间"),
                          text("plisttime", "发货单打印时间"),
                          text("tid", "订单号"),
                          text("num", "笔数"),
                          text("pay_time", "付款时间"),
                          text("total_fee", "应付"),
                          text("post_fee", "运费"),
                          text("payment", "实付"),
                          text("receiver_city", "收货城市"),
                          text("receiver_district", "收货区县"),
                          text("receiver_address", "详细地址"),
                          text("receiver_zip", "邮编"),
                          text("receiver_mobile", "手机"),
                          text("receiver_phone", "固话"),
                          hidden(text("sendlog", "发货返回记录")),
                          text("intime", "下载时间"),
                          text("seller_nick", "卖家旺旺")};
    // Runs after the list is built, so every column, the hidden sendlog included, gets a tool tip.
    for (GridColumn &c : out)
        c.toolTip = true;
    return out;
}

QList<GridColumn> tlist2()
{
    // The lower grid of the all-orders page: read-only order lines with fewer columns than tlist.
    return {text("id", "序号"),
            text("buyer_nick", "买家旺旺"),
            text("title", "商品名称"),
            text("price", "价格"),
            text("num", "数量"),
            text("sku_properties_name", "销售属性"),
            text("outer_iid", "商家编码"),
            text("outer_sku_id", "商家子编码"),
            text("item_meal_name", "套餐"),
            text("tid", "订单号")};
}

} // namespace

const QStringList &names()
{
    // Built once on first use and returned by reference, so every caller shares the same list.
    static const QStringList all{QStringLiteral("toptrades"), QStringLiteral("area"),  QStringLiteral("mylist"),
                                 QStringLiteral("tlist"),     QStringLiteral("mysend"), QStringLiteral("tall"),
                                 QStringLiteral("tlist2")};
    return all;
}

QList<GridColumn> columns(const QString &grid)
{
    // Names are compared exactly and case-sensitively; "Tall" or an empty name falls through to
    // the empty list.
    if (grid == QLatin1String("toptrades"))
        return toptrades();
    if (grid == QLatin1String("area"))
        return area();
    if (grid == QLatin1String("mylist"))
        return mylist();
    if (grid == QLatin1String("tlist"))
        return tlist();
    if (grid == QLatin1String("mysend"))
        return mysend();
    if (grid == QLatin1String("tall"))
        return tall();
    if (grid == QLatin1String("tlist2"))
        return tlist2();
    return {};
}

OrderGrid *create(const QString &grid, QWidget *parent)
{
    auto *g = new OrderGrid(grid, parent);
    g->setColumns(columns(grid));
    // For example, "tlist" gives lines = true and queue = false, so cells are selected one at a
    // time with no multi-select. "area" is neither, so it selects whole rows, but only one at a
    // time.
    const bool lines = grid == QLatin1String("tlist") || grid == QLatin1String("tlist2");
    const bool queue = grid == QLatin1String("toptrades") || grid == QLatin1String("mylist")
                       || grid == QLatin1String("mysend") || grid == QLatin1String("tall");
    // Only toptrades and mylist get the shorter rows; every other grid gets 22.
    g->setRowHeight(grid == QLatin1String("toptrades") || grid == QLatin1String("mylist") ? 20 : 22);
    if (grid == QLatin1String("toptrades"))
        g->setTitleHeight(22);
    g->setRowSelect(!lines);
    g->setMultiSelect(queue);
    // Only mylist keeps its selection shown.
    if (grid == QLatin1String("mylist"))
        g->setAlwaysShowSelection(true);
    // Only the three grids placed under another grid get a fixed height; every other grid keeps
    // its default sizing.
    if (grid == QLatin1String("area"))
        g->setFixedHeight(148);
    else if (grid == QLatin1String("tlist"))
        g->setFixedHeight(203);
    else if (grid == QLatin1String("tlist2"))
        g->setFixedHeight(173);
    return g;
}

} // namespace QueueGrids
