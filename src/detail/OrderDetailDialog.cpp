/*
 * Builds the order detail window and keeps its controls in step with OrderDetail, which holds the
 * order's data and rules. Construction lays out the left receiver group, the right splitter with
 * the line grid, the item page and the coverage grid, and the tool bar, then reads the template
 * and seller lists once. showOrder asks OrderDetail to open a row, and fill copies its values into
 * the controls while m_filling is set, selects the order's template and seller, and emits
 * orderOpened. User edits go back through m_detail.edit column by column. The province, city and
 * district boxes reload their lists from OrderDetail, and choosing one resets the levels under it
 * and refilters the coverage dataset.
 */
#include "detail/OrderDetailDialog.h"

#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "core/shell/ToolIcons.h"
#include "desk/OrderGrid.h"
#include "desk/QueueRules.h"
#include "detail/ItemPageView.h"
#include "detail/MemoAndItemPage.h"
#include "report/PlainText.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// How long, in milliseconds, a tool tip stays up on the widgets the constructor gives HintStyle;
// it is set on each of those widgets, not globally.
constexpr int HintShown = 5000;

// Tool tips that wake after 100 ms.
class HintStyle : public QProxyStyle
{
public:
    // Only the wake-up delay changes; every other hint comes from the wrapped style, so the
    // widgets otherwise look and behave as before.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A label that answers a click or a double click.
class ActionLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> clicked;
    std::function<void()> doubleClicked;

protected:
    // The callback runs before the base handler, so QLabel still gets the press; without a clicked
    // callback this is a plain label.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
        QLabel::mousePressEvent(event);
    }
    // Same pattern for a double click: left button only, callback first, then the base handler.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && doubleClicked)
            doubleClicked();
        QLabel::mouseDoubleClickEvent(event);
    }
};

// A combo box that refills its list each time it opens.
class DropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> dropDown;

    // dropDown runs before the popup opens, so the entries it loads are the ones the list shows;
    // with no callback this is a plain combo box.
    void showPopup() override
    {
        if (dropDown)
            dropDown();
        QComboBox::showPopup();
    }
};

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// The height is fixed to the given number of text lines plus 10 pixels: with a line spacing of 17,
// two lines give 44 pixels. Tab moves to the next field instead of typing a tab character.
QPlainTextEdit *memoEdit(const QString &name, int lines, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 10);
    return edit;
}

// Editable so a place missing from the list can still be typed; NoInsert keeps typed text out of
// the list itself.
DropDownCombo *addressCombo(const QString &name, QWidget *parent)
{
    auto *box = new DropDownCombo(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Each pair is a dataset field and its caption, in column order. No column sorts, and only refuse
// shows as a check box.
QList<GridColumn> lineColumns()
{
    static const char *const fields[][2] = {
        {"oid", "订单子编码"},        {"refuse", "退款"},          {"rstatus", "退款类型"},
        {"buyer_message", "买家留言"}, {"seller_memo", "卖家备注"},  {"num", "数量"},
        {"payment", "实付金额"},       {"title", "商品标题"},        {"outer_iid", "商家编码"},
        {"outer_sku_id", "商家子编码"}, {"sku_properties_name", "销售属性"}, {"item_meal_name", "套餐值"},
        {"price", "价格"},             {"tid", "订单"},              {"total_fee", "应付金额"},
        {"pay_time", "付款时间"},      {"status", "交易状态"},       {"listtime", "发货单打印时间"},
    };
    QList<GridColumn> columns;
    for (const auto &f : fields) {
        GridColumn c;
        c.field = QString::fromUtf8(f[0]);
        c.title = QString::fromUtf8(f[1]);
        c.sortable = false;
        if (c.field == QLatin1String("refuse"))
            c.kind = GridColumn::Check; // yes/no, as in the other grids
        columns << c;
    }
    return columns;
}

// uncover is copied from cover, so it keeps the tool tip flag and the width of 330 and differs
// only in field and title; sorting is then turned off on all three.
QList<GridColumn> coverageColumns()
{
    GridColumn express;
    express.field = QStringLiteral("expree");
    express.title = QStringLiteral("快递名称");
    express.width = 90;
    GridColumn cover;
    cover.field = QStringLiteral("cover");
    cover.title = QStringLiteral("派送范围");
    cover.toolTip = true;
    cover.width = 330;
    GridColumn uncover = cover;
    uncover.field = QStringLiteral("uncover");
    uncover.title = QStringLiteral("不送范围");
    QList<GridColumn> columns{express, cover, uncover};
    for (GridColumn &c : columns)
        c.sortable = false;
    return columns;
}

} // namespace

// build must run first: the tool tip loop below and the MemoAndItemPage object both use the
// widgets it creates.
OrderDetailDialog::OrderDetailDialog(DataHub &hub, const Settings *settings, QWidget *parent)
    : QDialog(parent), m_hub(hub), m_detail(hub, settings)
{
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("交易信息"));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(897, 625);
    build(settings);
    new MemoAndItemPage(*this);
    // The notes and coverage texts are long: their tool tips come quickly and stay a while.
    m_hintStyle = new HintStyle;
    // With the dialog as its parent, the style is deleted along with the dialog; this one object
    // serves all four widgets.
    m_hintStyle->setParent(this);
    // The grids and the item page take the style on their viewports, since inside a scroll area
    // the viewport is the widget under the mouse.
    for (QWidget *w : {static_cast<QWidget *>(m_memoup), m_tradlist->viewport(), m_web->viewport(),
                       m_coverage->viewport()}) {
        w->setStyle(m_hintStyle);
        w->setToolTipDuration(HintShown);
    }
}

OrderDetailDialog::~OrderDetailDialog() = default;

// buildLeft creates m_mkd and m_pseller, so it has to run before the list loop at the end fills
// them.
void OrderDetailDialog::build(const Settings *settings)
{
    // The receiver group runs the full height and the tool bar sits under the pages: the group
    // needs that height to hold the memo editor under its fields within the designed size.
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    // The left group has a fixed width and no stretch; the right column gets stretch 1 and so
    // takes every extra pixel of width.
    top->addWidget(buildLeft());
    auto *right = new QVBoxLayout;
    right->addWidget(buildRight(), 1);
    top->addLayout(right, 1);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(32, 32));
    // Large buttons with pictures (of the icon theme, or plain ones without it) and captions.
    static const char *const buttons[][3] = {{"ToolButton1", "一键打印", "document-print"},
                                             {"ToolButton3", "交易清单", "x-office-document"},
                                             {"ToolButton2", "在线下单", "mail-send-receive"},
                                             {"ToolButton4", "自己联系", "mail-forward"}};
    for (const auto &b : buttons) {
        auto *button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromUtf8(b[0]));
        button->setText(QString::fromUtf8(b[1]));
        button->setIcon(toolIcon(QString::fromLatin1(b[2]), button->text()));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        m_toolBar->addWidget(button);
        // The array slot comes from the last digit of the object name, not from the button's place
        // in the bar: ToolButton2 is third in the bar but goes to m_buttons[1], so toolButton(2)
        // finds it.
        const int n = QString::fromUtf8(b[0]).back().digitValue();
        m_buttons[n - 1] = button;
    }
    right->addWidget(m_toolBar);

    // Both lists are read once: later changes in the settings window do not reach them.
    if (settings) {
        for (const Muser &t : settings->waybillTemplates())
            m_mkd->addItem(t.name);
        for (const Muser &s : settings->shops())
            m_pseller->addItem(s.name);
    }
    // Index -1 leaves both boxes with nothing chosen until fill selects the order's template and
    // seller; with a null settings the lists are simply empty.
    m_mkd->setCurrentIndex(-1);
    m_pseller->setCurrentIndex(-1);
}

QWidget *OrderDetailDialog::buildLeft()
{
    m_left = new QGroupBox(QStringLiteral("收货名址： "), this);
    m_left->setObjectName(QStringLiteral("GroupBox1"));
    m_left->setFixedWidth(300);
    auto *outer = new QVBoxLayout(m_left);
    // Close rows, so the memo editor opens under the fields without the dialog growing.
    outer->setContentsMargins(9, 4, 9, 4);
    outer->setSpacing(2);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    outer->addLayout(grid);
    int row = 0;
    // row is captured by reference, so each call takes the next grid row; a label passed in is
    // used in place of a new caption label, as the express row does with Label5.
    auto addRow = [&](const QString &caption, QWidget *field, QLabel *label = nullptr) {
        if (!label)
            label = new QLabel(caption, m_left);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(field, row, 1);
        ++row;
    };

    m_tid = new QLabel(m_left);
    m_tid->setTextFormat(Qt::PlainText); // order values come from the gateway or a workbook
    m_tid->setObjectName(QStringLiteral("DBText2"));
    m_tid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addRow(QStringLiteral("订单号："), m_tid);

    m_prnum = lineEdit(QStringLiteral("DBEdit9"), m_left);
    m_prnum->setStyleSheet(QStringLiteral("QLineEdit#DBEdit9 { border: 1px solid red; }"));
    // Enter runs the tracking-number check; typing alone only passes the text on.
    connect(m_prnum, &QLineEdit::returnPressed, this, &OrderDetailDialog::DBEdit9Enter);
    // textEdited fires on typing only, not on setText, so numbers put in by fill or a suggestion
    // are not passed on through this connection.
    connect(m_prnum, &QLineEdit::textEdited, this, [this](const QString &t) { m_detail.edit(QStringLiteral("prnum"), t); });
    addRow(QStringLiteral("快递单号："), m_prnum);

    auto *label5 = new ActionLabel(QStringLiteral("快递公司"), m_left);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->doubleClicked = [this] { Label5DblClick(); };
    m_label5 = label5;
    m_mkd = new QComboBox(m_left);
    m_mkd->setObjectName(QStringLiteral("mkd"));
    m_mkd->setPlaceholderText(QStringLiteral("快递模版"));
    m_mkd->setMaxVisibleItems(9);
    // activated fires only on a user choice, so fill's setCurrentIndex does not reach mkdClick;
    // fill calls suggestNumber(false) itself.
    connect(m_mkd, &QComboBox::activated, this, &OrderDetailDialog::mkdClick);
    addRow(QString(), m_mkd, m_label5);

    m_pseller = new QComboBox(m_left);
    m_pseller->setObjectName(QStringLiteral("pseller"));
    m_pseller->setPlaceholderText(QStringLiteral("掌柜旺旺"));
    // A user's choice moves the seller dataset to that seller; setting the index in code does not.
    connect(m_pseller, &QComboBox::activated, this, &OrderDetailDialog::psellerClick);
    addRow(QStringLiteral("掌柜ID："), m_pseller);

    m_buyer = new QLabel(m_left);
    m_buyer->setTextFormat(Qt::PlainText);
    m_buyer->setObjectName(QStringLiteral("DBText1"));
    m_buyer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addRow(QStringLiteral("买家ID："), m_buyer);

    // Typed text goes to the given column; like prnum it relies on textEdited, so filling the edit
    // does not echo back.
    auto bindLine = [this](QLineEdit *edit, const QString &column) {
        connect(edit, &QLineEdit::textEdited, this, [this, column](const QString &t) { m_detail.edit(column, t); });
    };
    // QPlainTextEdit has no typing-only signal: textChanged also fires on setPlainText, so
    // m_filling, set by fill, keeps the loaded text from coming back as an edit.
    auto bindMemo = [this](QPlainTextEdit *edit, const QString &column) {
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, column] {
            if (!m_filling)
                m_detail.edit(column, edit->toPlainText());
        });
    };
    m_name = lineEdit(QStringLiteral("DBEdit4"), m_left);
    bindLine(m_name, QStringLiteral("receiver_name"));
    addRow(QStringLiteral("收件人："), m_name);
    m_mobile = lineEdit(QStringLiteral("DBEdit6"), m_left);
    bindLine(m_mobile, QStringLiteral("receiver_mobile"));
    addRow(QStringLiteral("手  机："), m_mobile);
    m_phone = lineEdit(QStringLiteral("DBEdit7"), m_left);
    bindLine(m_phone, QStringLiteral("receiver_phone"));
    addRow(QStringLiteral("固  话："), m_phone);
    m_goods = memoEdit(QStringLiteral("DBMemo1"), 2, m_left);
    bindMemo(m_goods, QStringLiteral("demolist"));
    addRow(QStringLiteral("物　品："), m_goods);
    m_message = memoEdit(QStringLiteral("DBMemo3"), 2, m_left);
    bindMemo(m_message, QStringLiteral("buyer_message"));
    addRow(QStringLiteral("买家留言："), m_message);
    m_memo = memoEdit(QStringLiteral("DBMemo4"), 2, m_left);
    bindMemo(m_memo, QStringLiteral("seller_memo"));
    addRow(QStringLiteral("卖家备注："), m_memo);

    auto *state = addressCombo(QStringLiteral("state"), m_left);
    auto *city = addressCombo(QStringLiteral("city"), m_left);
    auto *district = addressCombo(QStringLiteral("district"), m_left);
    // Each box reloads its list just before it drops down, from the level above it.
    state->dropDown = [this] { stateDropDown(); };
    city->dropDown = [this] { cityDropDown(); };
    district->dropDown = [this] { districtDropDown(); };
    m_state = state;
    m_city = city;
    m_district = district;
    // A choice from a list drives the cascade; typed text goes through bindLine below instead.
    connect(m_state, &QComboBox::activated, this, &OrderDetailDialog::stateChosen);
    connect(m_city, &QComboBox::activated, this, &OrderDetailDialog::cityChosen);
    connect(m_district, &QComboBox::activated, this, &OrderDetailDialog::districtChosen);
    // Typed names reach the order through each box's own line edit, so a place missing from every
    // list is still kept.
    bindLine(m_state->lineEdit(), QStringLiteral("receiver_state"));
    bindLine(m_city->lineEdit(), QStringLiteral("receiver_city"));
    bindLine(m_district->lineEdit(), QStringLiteral("receiver_district"));
    // One under the other: side by side, the boxes would show only the tails of longer names.
    auto *cascade = new QVBoxLayout;
    cascade->setSpacing(2);
    cascade->addWidget(m_state);
    cascade->addWidget(m_city);
    cascade->addWidget(m_district);
    auto *addressBox = new QWidget(m_left);
    auto *addressColumn = new QVBoxLayout(addressBox);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(2);
    addressColumn->addLayout(cascade);
    // Fixed at three lines first; the lower minimum set next lets it shrink: with a line spacing
    // of 17 it ranges from 44 to 61 pixels.
    m_address = memoEdit(QStringLiteral("DBMemo2"), 3, m_left);
    // Three lines, down to two while the memo editor opens under it.
    m_address->setMinimumHeight(m_address->fontMetrics().lineSpacing() * 2 + 10);
    bindMemo(m_address, QStringLiteral("receiver_address"));
    addressColumn->addWidget(m_address);
    addRow(QStringLiteral("收件地址："), addressBox);

    auto *links = new QHBoxLayout;
    auto *label9 = new ActionLabel(QStringLiteral("收货信息"), m_left);
    label9->setObjectName(QStringLiteral("Label9"));
    label9->setStyleSheet(QStringLiteral("color: blue;"));
    label9->setCursor(Qt::PointingHandCursor);
    // A click runs Label9Click, which runs copyReceiver when it is set.
    label9->clicked = [this] { Label9Click(); };
    m_label9 = label9;
    // No handler is attached here; memoButton() hands this button out so it can be connected
    // elsewhere.
    m_memoup = new QToolButton(m_left);
    m_memoup->setObjectName(QStringLiteral("memoup"));
    m_memoup->setText(QStringLiteral("卖家备注"));
    m_memoup->setAutoRaise(true);
    links->addWidget(m_label9);
    links->addStretch(1);
    links->addWidget(m_memoup);
    outer->addLayout(links);
    // The stretch goes before Panel7, so when the panel is shown it sits at the bottom of the
    // group.
    outer->addStretch(1);

    // The memo editor's places; the memo editor fills and shows them.
    m_panel7 = new QFrame(m_left);
    m_panel7->setObjectName(QStringLiteral("Panel7"));
    m_panel7->setFrameShape(QFrame::StyledPanel);
    new QVBoxLayout(m_panel7);
    m_panel7->hide();
    // Panel8 sits inside Panel7's layout; while Panel7 is hidden, showing Panel8 alone shows
    // nothing.
    m_panel8 = new QFrame(m_panel7);
    m_panel8->setObjectName(QStringLiteral("Panel8"));
    new QHBoxLayout(m_panel8);
    m_panel8->hide();
    m_panel7->layout()->addWidget(m_panel8);
    outer->addWidget(m_panel7);
    return m_left;
}

QWidget *OrderDetailDialog::buildRight()
{
    auto *right = new QSplitter(Qt::Vertical, this);
    m_plist = new QTabWidget(right);
    m_plist->setObjectName(QStringLiteral("plist"));
    // Tabs at the bottom; fill switches to the item page each time an order opens.
    m_plist->setTabPosition(QTabWidget::South);

    auto *listPage = new QWidget(m_plist);
    listPage->setObjectName(QStringLiteral("TabSheet1"));
    auto *listLayout = new QVBoxLayout(listPage);
    m_groupBox2 = new QGroupBox(QStringLiteral("　交易清单　"), listPage);
    m_groupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *boxLayout = new QVBoxLayout(m_groupBox2);
    m_tradlist = new OrderGrid(QStringLiteral("tradlist"), m_groupBox2);
    m_tradlist->setColumns(lineColumns());
    // Both grids show rows from the hub's shared datasets; the dialog does not load those rows
    // itself.
    m_tradlist->setDataset(m_hub.tradelist);
    boxLayout->addWidget(m_tradlist);
    listLayout->addWidget(m_groupBox2);
    m_plist->addTab(listPage, QStringLiteral("交易清单表格"));

    m_itemPage = new QWidget(m_plist);
    m_itemPage->setObjectName(QStringLiteral("TabSheet2"));
    auto *itemLayout = new QVBoxLayout(m_itemPage);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    m_web = new ItemPageView(m_itemPage);
    m_web->setObjectName(QStringLiteral("Web"));
    itemLayout->addWidget(m_web);
    m_plist->addTab(m_itemPage, QStringLiteral("交易清单详情"));

    m_coverage = new OrderGrid(QStringLiteral("DBGridEh1"), right);
    m_coverage->setColumns(coverageColumns());
    m_coverage->setDataset(m_hub.area);
    // A double click on the coverage grid does the same as a double click on Label5.
    connect(m_coverage, &QAbstractItemView::doubleClicked, this, [this] { Label5DblClick(); });
    right->addWidget(m_plist);
    right->addWidget(m_coverage);
    // Extra height is split 3:1 between the pages and the coverage grid: 400 spare pixels give
    // about 300 and 100.
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    return right;
}

// Takes the number in the buttons' names, 1 to 4; any other value returns nullptr instead of
// reading outside the array.
QToolButton *OrderDetailDialog::toolButton(int n) const
{
    return n >= 1 && n <= 4 ? m_buttons[n - 1] : nullptr;
}

// The controls change only after OrderDetail opens the row, so a row that cannot be opened leaves
// the previous order on screen.
bool OrderDetailDialog::showOrder(qint64 rowId)
{
    if (!m_detail.open(rowId))
        return false;
    fill();
    return true;
}

// exec blocks until done lets the dialog close.
void OrderDetailDialog::openOrder(qint64 rowId)
{
    if (showOrder(rowId))
        exec();
}

// The template is selected only after prnum is set, because the suggestion that follows may
// replace that number.
void OrderDetailDialog::fill()
{
    m_filling = true;
    const QVariantMap order = m_detail.order();
    // A column missing from the order gives an empty string, so its field is cleared instead of
    // keeping the previous order's text.
    auto text = [&](const char *column) { return order.value(QString::fromLatin1(column)).toString(); };
    m_tid->setText(text("tid"));
    m_buyer->setText(text("buyer_nick"));
    const QList<std::pair<QLineEdit *, const char *>> lines{
        {m_prnum, "prnum"}, {m_name, "receiver_name"}, {m_mobile, "receiver_mobile"}, {m_phone, "receiver_phone"}};
    for (const auto &[edit, column] : lines)
        edit->setText(text(column));
    const QList<std::pair<QPlainTextEdit *, const char *>> memos{
        {m_goods, "demolist"}, {m_message, "buyer_message"}, {m_memo, "seller_memo"}, {m_address, "receiver_address"}};
    for (const auto &[edit, column] : memos)
        edit->setPlainText(text(column));
    const QList<std::pair<QComboBox *, const char *>> cascade{
        {m_state, "receiver_state"}, {m_city, "receiver_city"}, {m_district, "receiver_district"}};
    for (const auto &[box, column] : cascade) {
        // The box's own signals are held back for this one call, so loading text does not look
        // like a change made in the box.
        const QSignalBlocker block(box);
        box->setEditText(text(column));
    }
    // From here on, a change to a memo is treated as the user's edit again.
    m_filling = false;

    // The same note serves as the tool tip for the grid, its viewport and the item page.
    const QString note = plainToolTip(m_detail.noteText());
    m_tradlist->setToolTip(note);
    m_tradlist->viewport()->setToolTip(note);
    m_web->setToolTip(note);
    m_groupBox2->setTitle(m_detail.listCaption());
    m_prnum->setFocus();

    // The template the order has (none when it is not in the list), and its suggestion.
    m_mkd->setCurrentIndex(m_mkd->findText(text("printmoudle"), Qt::MatchExactly));
    suggestNumber(false);
    m_pseller->setCurrentIndex(m_pseller->findText(text("seller_nick"), Qt::MatchExactly));
    m_plist->setCurrentWidget(m_itemPage);
    // Emitted last, so a receiver sees every control above already filled.
    emit orderOpened();
}

void OrderDetailDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog's own screen is used when it has one, otherwise the primary screen. At 897×625
    // the rect center is (448, 312), so an available area centered at (960, 520) puts the top-left
    // corner at (512, 208).
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    // Focus is set again because showing the window can move it elsewhere.
    m_prnum->setFocus();
}

void OrderDetailDialog::mkdClick() { suggestNumber(true); }

// chosen is true for a user pick and false when fill selects the order's own template. With
// nothing selected the name passed is empty, not the box's text. prnum changes only when
// OrderDetail returns a number.
void OrderDetailDialog::suggestNumber(bool chosen)
{
    const QString name = m_mkd->currentIndex() >= 0 ? m_mkd->currentText() : QString();
    if (const std::optional<QString> suggestion = m_detail.mkdClick(name, chosen))
        m_prnum->setText(*suggestion);
}

void OrderDetailDialog::psellerClick()
{
    // Does nothing while no seller is selected (index -1).
    if (m_pseller->currentIndex() >= 0)
        m_hub.seller->locate(QStringLiteral("seller_nick"), m_pseller->currentText());
}

void OrderDetailDialog::DBEdit9Enter()
{
    // When the check returns a number, it replaces the field's text; when it returns nothing, the
    // typed text stays.
    if (const std::optional<QString> number = m_detail.checkTrackingNumber(m_prnum->text()))
        m_prnum->setText(*number);
}

void OrderDetailDialog::Label5DblClick()
{
    // Without a callback set, the double click does nothing.
    if (deliveryAreas)
        deliveryAreas();
}

void OrderDetailDialog::Label9Click()
{
    if (copyReceiver)
        copyReceiver();
}

// The list is rebuilt with the box's signals blocked. With selectFirst, the first item becomes
// current; with no items the index is -1 and the text is cleared. Without selectFirst, the text
// shown before the clear is put back, so a city typed by hand survives the reload on drop-down.
void OrderDetailDialog::refill(QComboBox *box, const QStringList &items, bool selectFirst)
{
    const QSignalBlocker block(box);
    const QString kept = box->currentText();
    box->clear();
    box->addItems(items);
    if (selectFirst)
        box->setCurrentIndex(items.isEmpty() ? -1 : 0);
    if (!selectFirst || items.isEmpty())
        box->setEditText(selectFirst ? QString() : kept);
}

void OrderDetailDialog::stateDropDown()
{
    // Provinces load once: a box that already holds ten or more entries counts as loaded and is
    // not refilled.
    if (m_state->count() < 10)
        refill(m_state, m_detail.provinces(), false);
}

void OrderDetailDialog::cityDropDown()
{
    // Cities need a province text; while it is empty the list stays as it was.
    if (!m_state->currentText().isEmpty())
        refill(m_city, m_detail.cities(m_state->currentText()), false);
}

void OrderDetailDialog::districtDropDown()
{
    if (!m_city->currentText().isEmpty())
        refill(m_district, m_detail.districts(m_city->currentText()), false);
}

// Picking a province makes its first city current, and cityChosen then makes that city's first
// district current, so districtChosen records all three. A province with no cities leaves the city
// text empty, and districts are then asked for that empty name.
void OrderDetailDialog::stateChosen()
{
    refill(m_city, m_detail.cities(m_state->currentText()), true);
    cityChosen();
}

void OrderDetailDialog::cityChosen()
{
    refill(m_district, m_detail.districts(m_city->currentText()), true);
    districtChosen();
}

void OrderDetailDialog::districtChosen()
{
    // The area filter is built after chooseAddress by reading area_id back from the order, so any
    // area that call records is the one the coverage grid filters on.
    m_detail.chooseAddress(m_state->currentText(), m_city->currentText(), m_district->currentText());
    // The coverage shown follows the order's area.
    m_hub.area->setFilter(QueueRules::areaFilter(m_detail.value(QStringLiteral("area_id")).toString(), true));
}

// Every close that ends in done, including accept, reject and Escape, asks OrderDetail first; a
// false answer keeps the dialog open and exec waiting.
void OrderDetailDialog::done(int result)
{
    if (!m_detail.closeCheck())
        return;
    QDialog::done(result);
}
