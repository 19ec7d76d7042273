/*
 * Builds the filter controls of the three queue pages into the desk's left columns, and turns each
 * control's click into a where-text from QueueFilter applied to a dataset of the hub: MemTableEh1
 * for the paid page, trades for the other two. The constructor builds all three columns and then
 * puts three callbacks into the desk's hooks (refill the lists, clear the paid filters, refill the
 * check tree), which the destructor removes before deleting the widgets it added. Clicks reach the
 * commands through signals, except on the trees, whose viewports are watched by eventFilter. apply
 * puts back the previous filter whenever a new one fails.
 */
#include "desk/QueueFilterColumns.h"

#include "core/data/DataHub.h"
#include "core/shell/Application.h"
#include "desk/BaseFilters.h"
#include "desk/OrderDesk.h"
#include "desk/QueueFilter.h"
#include "desk/QueueSelector.h"
#include "desk/RadioGroup.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

using namespace QueueFilter;
using QueueRules::AllPage;
using QueueRules::ListPage;
using QueueRules::PaidPage;

namespace {

// The caption and status hint of the three clear rows.
const QString ClearCaption = QStringLiteral("清除筛选条件");
const QString ClearHint = QStringLiteral("清除订单筛选条件");

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QTreeWidget *newTree(const char *name, QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    return tree;
}

QString selectedNode(const QTreeWidget *tree)
{
    // A null tree or a tree without selection gives an empty name, which the builders read as no
    // node chosen.
    const QList<QTreeWidgetItem *> selected = tree ? tree->selectedItems() : QList<QTreeWidgetItem *>();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

QString chosenItem(const RadioGroup *group)
{
    const int index = group->itemIndex();
    // With no choice the index is -1 and the name is empty.
    return index >= 0 ? group->items().value(index) : QString();
}

} // namespace

QueueFilterColumns::QueueFilterColumns(OrderDesk &desk, DataHub &hub, QObject *parent)
    : QObject(parent), m_desk(&desk), m_hub(hub)
{
    setObjectName(QStringLiteral("QueueFilterColumns"));
    buildPaidColumn();
    buildListColumn();
    buildAllColumn();

    OrderDesk::Hooks &hooks = desk.hooks();
    // Each hook captures this, so they must be removed before this object goes away, as the
    // destructor does.
    hooks.filterExecute = [this] { filterExecute(); };
    hooks.clearPaidFilters = [this] { ts1Click(); };
    hooks.refillCheckTree = [this] { refillCheckTree(); };
}

QueueFilterColumns::~QueueFilterColumns()
{
    // The hooks are reset only while m_desk is still set; otherwise there is nothing left to
    // reset.
    if (m_desk) {
        OrderDesk::Hooks &hooks = m_desk->hooks();
        hooks.filterExecute = nullptr;
        hooks.clearPaidFilters = nullptr;
        hooks.refillCheckTree = nullptr;
    }
    // Entries whose widget has already been deleted are null, and deleting null does nothing.
    for (const QPointer<QWidget> &widget : std::as_const(m_built))
        delete widget.data();
}

// --- building -------------------------------------------------------------------------------

QLineEdit *QueueFilterColumns::searchBox(const char *name, const QString &placeholder, QWidget *parent)
{
    // The hint is the box's own text, as the operator has always seen it: a click takes it away,
    // leaving the box empty brings it back. It is grey; what the operator types is not.
    auto *box = new QLineEdit(placeholder, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The shade is recomputed from the application palette each time, so a box switched back from
    // the placeholder gets the normal text colour again.
    const auto shade = [box, placeholder](const QString &text) {
        QPalette palette = box->palette();
        const QColor typed = QApplication::palette(box).color(QPalette::Text);
        palette.setColor(QPalette::Text, text == placeholder ? QColor(Qt::gray) : typed);
        box->setPalette(palette);
    };
    shade(placeholder);
    // The shade follows every text change, including the placeholder being set back by eventFilter
    // or ts1Click.
    connect(box, &QLineEdit::textChanged, box, shade);
    // eventFilter clears the placeholder on a click and restores it when the box loses focus while
    // empty.
    box->installEventFilter(this);
    return box;
}

QWidget *QueueFilterColumns::clearRow(QWidget *parent, const char *picture, const char *label,
                                      void (QueueFilterColumns::*clear)())
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *eraser = new QueueLabel(QString::fromLatin1(picture), QString(), row);
    eraser->setPixmap(row->style()->standardIcon(QStyle::SP_DialogResetButton).pixmap(16, 16));
    auto *text = new QueueLabel(QString::fromLatin1(label), ClearCaption, row);
    layout->addWidget(eraser);
    layout->addWidget(text);
    layout->addStretch(1);
    // The picture and the caption both run the same clear command.
    for (QueueLabel *l : {eraser, text})
        connect(l, &QueueLabel::clicked, this, clear);
    m_desk->attachStatusHint(text, ClearHint);
    return row;
}

void QueueFilterColumns::watchClicks(QTreeWidget *tree, void (QueueFilterColumns::*click)())
{
    tree->viewport()->installEventFilter(this);
    // Clicks are watched on the viewport, where a tree's mouse events arrive; eventFilter finds
    // the command by that viewport.
    m_treeClicks.append({tree->viewport(), click});
}

void QueueFilterColumns::placeAround(QTreeWidget *times, const QList<QWidget *> &above, QWidget *below,
                                     void (QueueFilterColumns::*click)())
{
    // The tree must sit in a box layout of its own parent; the cast is used unchecked.
    auto *column = qobject_cast<QBoxLayout *>(times->parentWidget()->layout());
    int at = column->indexOf(times);
    for (QWidget *w : above) {
        column->insertWidget(at++, w);
        m_built << w;
    }
    // After the loop, at is the tree's new index, so at + 1 puts the clear row just below it: a
    // tree at 2 with five widgets above ends at 7, and the row goes to 8.
    column->insertWidget(at + 1, below);
    m_built << below;
    watchClicks(times, click);
}

void QueueFilterColumns::buildPaidColumn()
{
    QVBoxLayout *column = m_desk->leftColumn(PaidPage);
    QWidget *host = column->parentWidget();
    host->setAutoFillBackground(true);
    QPalette light = host->palette();
    light.setColor(QPalette::Window, QColor(0xF7, 0xFA, 0xFF));
    host->setPalette(light);

    auto *searchRow = new QWidget(host);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    m_sqlkey = searchBox("sqlkey", SearchPlaceholder, searchRow);
    auto *search = new QToolButton(searchRow);
    search->setObjectName(QStringLiteral("SpeedButton8"));
    search->setText(QStringLiteral("查询订单"));
    searchLayout->addWidget(m_sqlkey, 1);
    searchLayout->addWidget(search);
    connect(search, &QToolButton::clicked, this, &QueueFilterColumns::SpeedButton8Click);
    connect(m_sqlkey, &QLineEdit::returnPressed, this, &QueueFilterColumns::SpeedButton8Click);

    m_sqlfield = new QComboBox(host);
    m_sqlfield->setObjectName(QStringLiteral("sqlfield"));
    for (const SearchField &field : searchFields())
        m_sqlfield->addItem(field.caption);
    m_sqlfield->setPlaceholderText(QStringLiteral("选择筛选字段"));
    // No field chosen at first, so a search builds nothing until the operator picks one.
    m_sqlfield->setCurrentIndex(-1);
    connect(m_sqlfield, &QComboBox::activated, this, &QueueFilterColumns::sqlfieldClick);

    auto *flagRow = new QWidget(host);
    auto *flagLayout = new QHBoxLayout(flagRow);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    m_flagc = new QCheckBox(QStringLiteral("排除"), flagRow);
    m_flagc->setObjectName(QStringLiteral("flagc"));
    m_flags = new QComboBox(flagRow);
    m_flags->setObjectName(QStringLiteral("flags"));
    m_flags->addItems(flagNames());
    m_flags->setPlaceholderText(QStringLiteral("旗帜颜色"));
    m_flags->setCurrentIndex(-1);
    flagLayout->addWidget(m_flagc);
    flagLayout->addWidget(m_flags, 1);
    connect(m_flagc, &QCheckBox::clicked, this, &QueueFilterColumns::flagsClick);
    // The check box and the colour list run the same command; with no colour chosen it does
    // nothing.
    connect(m_flags, &QComboBox::activated, this, &QueueFilterColumns::flagsClick);

    m_Label8 = new QLabel(host);
    m_Label8->setObjectName(QStringLiteral("Label8"));
    // The hidden label only holds the chosen field's condition as its tooltip.
    m_Label8->hide();

    m_prname = new RadioGroup(QStringLiteral("prname"), QStringLiteral("快递名称："), host);
    connect(m_prname, &RadioGroup::clicked, this, &QueueFilterColumns::prnameClick);

    m_area0 = new QListWidget(host);
    m_area0->setObjectName(QStringLiteral("area0"));
    // A click on a check box toggles it and filters; a click elsewhere on the list filters too.
    connect(m_area0, &QListWidget::itemChanged, this, [this] {
        m_area0Toggled = true;
        area0Click();
    });
    connect(m_area0, &QListWidget::itemClicked, this, [this] {
        if (!std::exchange(m_area0Toggled, false))
            area0Click();
    });

    auto *checkCaption = caption(QStringLiteral("订单体检状态"), host);
    m_Tin = newTree("Tin", host);
    watchClicks(m_Tin, &QueueFilterColumns::TinClick);

    for (QWidget *w : QList<QWidget *>{searchRow, m_sqlfield, flagRow, m_Label8, m_prname}) {
        column->addWidget(w);
        m_built << w;
    }
    // The province list and the check tree share the spare height.
    column->addWidget(m_area0, 1);
    column->addWidget(checkCaption);
    column->addWidget(m_Tin, 1);
    QWidget *clear = clearRow(host, "Image2", "ts1", &QueueFilterColumns::ts1Click);
    column->addWidget(clear);
    // Everything added here is deleted by the destructor.
    m_built << m_area0 << checkCaption << m_Tin << clear;
}

void QueueFilterColumns::buildListColumn()
{
    QWidget *host = m_desk->leftColumn(ListPage)->parentWidget();
    QTreeWidget *times = m_desk->tree(QStringLiteral("mylisttime"));

    auto *stateCaption = caption(QStringLiteral("发货单筛选："), host);
    m_RadioButton1 = new QRadioButton(QStringLiteral("快递单已打印"), host);
    m_RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    m_RadioButton2 = new QRadioButton(QStringLiteral("快递单未打印"), host);
    m_RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // Both buttons run one command, which reads only the first button's state.
    for (QRadioButton *b : {m_RadioButton1, m_RadioButton2})
        connect(b, &QRadioButton::clicked, this, &QueueFilterColumns::RadioButton1Click);
    m_prname1 = new RadioGroup(QStringLiteral("prname1"), QStringLiteral("快递类型"), host);
    connect(m_prname1, &RadioGroup::clicked, this, &QueueFilterColumns::prname1Click);
    auto *timeCaption = caption(QStringLiteral("快递单打印时间"), host);

    // The five widgets go above the print-time tree, in this order, and the clear row goes below
    // it.
    placeAround(times, {stateCaption, m_RadioButton1, m_RadioButton2, m_prname1, timeCaption},
                clearRow(host, "Image3", "ts2", &QueueFilterColumns::ts2Click), &QueueFilterColumns::mylisttimeClick);
}

void QueueFilterColumns::buildAllColumn()
{
    QWidget *host = m_desk->leftColumn(AllPage)->parentWidget();
    QTreeWidget *times = m_desk->tree(QStringLiteral("tq3"));

    auto *stateCaption = caption(QStringLiteral("按订单交易类型筛选"), host);
    m_tq1 = newTree("tq1", host);
    auto *root = new QTreeWidgetItem(m_tq1, {StateRoot});
    for (const QString &state : tradeStates())
        new QTreeWidgetItem(root, {state});
    m_tq1->expandAll();
    // The state tree has a fixed height, so it leaves the rest of the column to the print-time
    // tree.
    m_tq1->setFixedHeight(120);
    watchClicks(m_tq1, &QueueFilterColumns::tq1Click);
    auto *typeCaption = caption(QStringLiteral("按快递类型筛选"), host);
    m_tq2 = new RadioGroup(QStringLiteral("tq2"), QStringLiteral("快递类型"), host);
    connect(m_tq2, &RadioGroup::clicked, this, &QueueFilterColumns::tq2Click);
    auto *timeCaption = caption(QStringLiteral("按打印时间筛选"), host);

    placeAround(times, {stateCaption, m_tq1, typeCaption, m_tq2, timeCaption},
                clearRow(host, "Image6", "Label15", &QueueFilterColumns::Label15Click), &QueueFilterColumns::tq3Click);

    // The keyword search above tall, at the right of the status line.
    QHBoxLayout *tools = m_desk->toolRow(AllPage);
    QWidget *page = m_desk->page(AllPage);
    m_Edit1 = searchBox("Edit1", KeywordPlaceholder, page);
    m_Edit1->setFixedWidth(200);
    auto *find = new QueueLabel(QStringLiteral("Image7"), QString(), page);
    find->setPixmap(QIcon::fromTheme(QStringLiteral("edit-find"), page->style()->standardIcon(QStyle::SP_FileDialogContentsView))
                        .pixmap(16, 16));
    tools->addWidget(m_Edit1);
    tools->addWidget(find);
    m_built << m_Edit1 << find;
    connect(find, &QueueLabel::clicked, this, &QueueFilterColumns::Image7Click);
    // The magnifier and Enter both run the keyword search.
    connect(m_Edit1, &QLineEdit::returnPressed, this, &QueueFilterColumns::Image7Click);
}

// --- lists ----------------------------------------------------------------------------------

void QueueFilterColumns::filterExecute()
{
    // Both lists are read before any widget is touched, so if a query throws, the controls keep
    // what they showed.
    const QStringList provinces = provinceList();
    const QStringList templates = templateList();
    {
        // Blocked, so filling the list with unchecked items does not count as the operator
        // toggling and filter the grid.
        const QSignalBlocker quiet(m_area0);
        m_area0->clear();
        for (const QString &province : provinces) {
            auto *item = new QListWidgetItem(province, m_area0);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    setExpressTypes(templates);
}

void QueueFilterColumns::setExpressTypes(const QStringList &names)
{
    // The three express-type groups always offer the same paid-order template list.
    for (RadioGroup *group : {m_prname, m_prname1, m_tq2})
        group->setItems(names);
}

void QueueFilterColumns::refillCheckTree()
{
    const QStringList messages = checkMessages();
    // An empty message list leaves the tree's old entries in place.
    if (!messages.isEmpty()) {
        m_Tin->clear();
        for (const QString &message : messages)
            m_Tin->insertTopLevelItem(0, new QTreeWidgetItem({message}));
        m_Tin->clearSelection();
        // No node stays chosen, so the next click picks a fresh one.
        m_Tin->setCurrentItem(nullptr);
    }
    m_Tin->expandAll();
}

void QueueFilterColumns::clearCheckTree() { m_Tin->clear(); }

// --- applying -------------------------------------------------------------------------------

void QueueFilterColumns::apply(HubDataset *dataset, const QString &where)
{
    const QString before = dataset->filter();
    QString error;
    // The dataset is opened only when it is not already open; either step can fail.
    bool ok = dataset->setFilter(where, &error);
    if (ok && !dataset->isOpen())
        ok = dataset->open(&error);
    if (ok)
        return;
    // On failure the old filter is set back and reopened so the grid keeps showing what it showed,
    // and only the first error is reported.
    dataset->setFilter(before);
    dataset->open();
    Application::showError(error);
}

// --- the paid page --------------------------------------------------------------------------

void QueueFilterColumns::SpeedButton8Click()
{
    // Nothing happens while no field is chosen.
    if (const auto where = fieldSearch(BaseFilters::ts1, m_sqlfield->currentIndex(), m_sqlkey->text()))
        apply(m_hub.MemTableEh1, *where);
}

void QueueFilterColumns::sqlfieldClick()
{
    const int item = m_sqlfield->currentIndex();
    // The tooltip shows the condition the chosen field searches.
    if (item >= 0)
        m_Label8->setToolTip(searchFields().at(item).condition);
}

void QueueFilterColumns::flagsClick()
{
    if (const auto where = flag(BaseFilters::ts1, m_flags->currentIndex(), m_flagc->isChecked()))
        apply(m_hub.MemTableEh1, *where);
}

void QueueFilterColumns::prnameClick()
{
    // A group with no choice does nothing.
    if (m_prname->itemIndex() >= 0)
        apply(m_hub.MemTableEh1, expressType(BaseFilters::ts1, chosenItem(m_prname)));
}

void QueueFilterColumns::area0Click()
{
    QStringList checked;
    for (int i = 0; i < m_area0->count(); ++i)
        if (m_area0->item(i)->checkState() == Qt::Checked)
            checked << m_area0->item(i)->text();
    // With no province checked the paid page shows its base filter alone.
    apply(m_hub.MemTableEh1, provinces(BaseFilters::ts1, checked));
}

// With no node selected every set-aside order is shown.
void QueueFilterColumns::TinClick() { apply(m_hub.MemTableEh1, checkMessage(selectedNode(m_Tin))); }

void QueueFilterColumns::ts1Click()
{
    m_flagc->setChecked(false);
    // Setting the index in code emits no activated signal, so resetting the controls runs none of
    // their commands.
    m_flags->setCurrentIndex(-1);
    m_sqlfield->setCurrentIndex(-1);
    // Setting the placeholder also turns the box grey through the shade connection.
    m_sqlkey->setText(SearchPlaceholder);
    {
        // Blocked, so unchecking provinces does not filter once per province.
        const QSignalBlocker quiet(m_area0);
        for (int i = 0; i < m_area0->count(); ++i)
            m_area0->item(i)->setCheckState(Qt::Unchecked);
    }
    m_prname->setItemIndex(-1);
    // No grid of the paid page shows trades: its rows are read when one does.
    m_hub.trades->setFilterLater(QString());
    // The paid grid ends with its bare base filter.
    apply(m_hub.MemTableEh1, BaseFilters::ts1);
}

// --- the packing-list page ------------------------------------------------------------------

void QueueFilterColumns::RadioButton1Click()
{
    // The first button checked gives the printed waybills; otherwise the unprinted ones.
    apply(m_hub.trades, waybillPrinted(BaseFilters::ts2, m_RadioButton1->isChecked()));
}

void QueueFilterColumns::prname1Click()
{
    if (m_prname1->itemIndex() >= 0)
        apply(m_hub.trades, expressType(BaseFilters::ts2, chosenItem(m_prname1)));
}

void QueueFilterColumns::mylisttimeClick()
{
    // The tree is looked up on the desk at each click; no node or the root keeps the base.
    apply(m_hub.trades, printTime(BaseFilters::ts2, selectedNode(m_desk->tree(QStringLiteral("mylisttime")))));
}

void QueueFilterColumns::ts2Click() { apply(m_hub.trades, BaseFilters::ts2); }

// --- the all-orders page --------------------------------------------------------------------

void QueueFilterColumns::tq1Click() { apply(m_hub.trades, tradeState(selectedNode(m_tq1))); }

void QueueFilterColumns::tq2Click()
{
    if (m_tq2->itemIndex() >= 0)
        apply(m_hub.trades, expressTypeAll(chosenItem(m_tq2)));
}

void QueueFilterColumns::tq3Click()
{
    // The root or no node clears the filter, showing every order.
    apply(m_hub.trades, printTimeAll(selectedNode(m_desk->tree(QStringLiteral("tq3")))));
}

void QueueFilterColumns::Image7Click()
{
    // A blank search puts the placeholder back in the box and leaves the filter as it was.
    if (const auto where = keyword(m_Edit1->text()))
        apply(m_hub.trades, *where);
    else
        m_Edit1->setText(KeywordPlaceholder);
}

// The empty filter shows every order.
void QueueFilterColumns::Label15Click() { apply(m_hub.trades, QString()); }

// --- clicks in the boxes and trees ----------------------------------------------------------

bool QueueFilterColumns::eventFilter(QObject *watched, QEvent *event)
{
    // A box being destroyed still tells of losing the focus, when it is a plain widget no more.
    auto *box = qobject_cast<QLineEdit *>(watched);
    // Only the two search boxes get the placeholder handling; other line edits fall through to the
    // tree check.
    if (box && (watched == m_sqlkey || watched == m_Edit1)) {
        const QString &placeholder = watched == m_sqlkey ? SearchPlaceholder : KeywordPlaceholder;
        // A press on the placeholder empties the box before the box handles the click.
        if (event->type() == QEvent::MouseButtonPress && box->text() == placeholder)
            box->clear();
        else if (event->type() == QEvent::FocusOut && box->text().isEmpty())
            box->setText(placeholder);
        // Returning false lets the box handle the event as usual.
        return false;
    }
    // Only a left-button release runs a tree's command, once per click.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The press has chosen the node by now; the command reads the selection.
        for (const auto &[viewport, click] : std::as_const(m_treeClicks))
            if (viewport == watched) {
                (this->*click)();
                // Each viewport is recorded once, so the first match is the only one.
                break;
            }
    }
    // The base filter returns false, so the trees still handle their own mouse events.
    return QObject::eventFilter(watched, event);
}
