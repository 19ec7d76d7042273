#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The where-texts of the queue pages' filter controls, and the lists those controls offer.
//
// A page keeps one criterion at a time: each command builds the page's filter anew from the
// page's base (BaseFilters::ts1 on the paid page, ts2 on the packing-list page) followed directly
// by its own criterion, so a second control replaces the first. The all-orders page has no base:
// each of its commands gives the whole filter. The blanks of the texts are part of them (the
// criteria follow the bases without a separator).
//
// Every value that comes from a control or from the database goes into the text as a literal
// written by sqlLiteral, so a quote in a search text stays part of what is searched for. A "%"
// the operator types stays a wildcard, as it always was.
namespace QueueFilter {

// Texts the controls show while they hold nothing.
inline const QString SearchPlaceholder = QStringLiteral("查找内容");         // sqlkey
inline const QString KeywordPlaceholder = QStringLiteral("任意关键字段查询"); // Edit1
// The express-type item that stands for orders without a template.
inline const QString NoTemplate = QStringLiteral("待选择快递");
// The root node of the print-time trees of pages 2 and 4.
inline const QString AllTimes = QStringLiteral("全部");
// The root node of the trade-state tree tq1.
inline const QString StateRoot = QStringLiteral("订单交易状态筛选");

// An item of the field search sqlfield: its caption, the condition it remembers (a field name,
// or a complete condition for item 5), and whether it searches the order lines.
struct SearchField
{
    QString caption;
    QString condition;
    bool lines = false;
};
// The ten items in list order.
const QList<SearchField> &searchFields();
// The index of the item whose condition is complete in itself (the search text is not used).
constexpr int NoMessagesItem = 5;

// The flag colours of flags, for the flag values 0 to 5.
const QStringList &flagNames();
// The children of tq1's root, in tree order.
const QStringList &tradeStates();

// --- the paid page (base: BaseFilters::ts1)

// The field search (SpeedButton8): nothing when no item is chosen (item < 0). The search text
// counts as empty when it is blank or shows the placeholder; an empty text finds the orders whose
// field is empty. Items 0 to 2 find the orders with at least one matching order line.
std::optional<QString> fieldSearch(const QString &base, int item, const QString &text);
// A flag colour (flags and flagc "排除"): nothing when no flag is chosen.
std::optional<QString> flag(const QString &base, int index, bool exclude);
// An express type of prname or prname1; NoTemplate finds the orders without a template.
QString expressType(const QString &base, const QString &item);
// The checked provinces of area0, in list order; none gives the base alone.
QString provinces(const QString &base, const QStringList &checked);
// A message of the check tree Tin: the orders set aside by the order check carry it, so this
// base has no "faq=0". An empty message (no node selected) shows every such order.
QString checkMessage(const QString &message);

// --- the packing-list page (base: BaseFilters::ts2)

// RadioButton1 "快递单已打印" (printed) or RadioButton2 "快递单未打印".
QString waybillPrinted(const QString &base, bool printed);
// A node of mylisttime; the root "全部" or no node gives the base alone.
QString printTime(const QString &base, const QString &node);

// --- the all-orders page (no base)

// A node of tq1: the root finds every order with a state, a child its state.
QString tradeState(const QString &node);
// An item of tq2.
QString expressTypeAll(const QString &item);
// A node of tq3; the root "全部" or no node gives the empty filter (every order).
QString printTimeAll(const QString &node);
// The keyword search of Edit1 over ten fields and the order number: nothing when the text is
// blank or shows the placeholder. The text is searched as typed, blanks kept.
std::optional<QString> keyword(const QString &text);

// --- the lists, from the paid orders (each throws SqlError)

// The provinces of area0: distinct, ascending.
QStringList provinceList();
// The express types of prname, prname1 and tq2: the distinct template names, ascending, each
// shorter than 3 GBK bytes (none, empty, one Chinese character) as NoTemplate.
QStringList templateList();
// The same rule over every order, whatever its state (the batch-edit dialog's refill).
QStringList allTemplateList();
// The messages of the check tree: distinct, non-empty, ascending.
QStringList checkMessages();

} // namespace QueueFilter
