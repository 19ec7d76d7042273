/*
 * Builds the shipping page's controls into the layouts the order desk provides and wires them to a
 * ShippingQueue that the page owns. The two command labels start or cancel a batch, the mode
 * buttons switch the mysend grid between whole-row selection and cell editing, and the two trees
 * filter the trades dataset. Recorder failures and queue picture changes show in the left column
 * and the tool row, and the trades dataset's signals keep the bottom text on the current order's
 * sendlog. An event filter on the grid, its viewport and its line editors turns Enter on the
 * number column into a scan and trims pasted text in scan mode.
 */
#include "desk/ShippingPage.h"

#include "core/data/DataHub.h"
#include "core/CallWait.h"
#include "core/Prompts.h"
#include "core/shell/Application.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/text/Text.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/QueueRules.h"
#include "desk/QueueSelector.h"
#include "desk/StatusPicture.h"
#include "report/PlainText.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <exception>

namespace {

// The fixed size of each command box: the frame fills it and the label sits one pixel inside it on
// every side.
constexpr QSize CommandFrame{88, 26};
const QColor HoverFill(0xFF, 0x80, 0x80);

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setMinimumHeight(22);
    return label;
}

bool isEnter(const QKeyEvent *key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }
// Ctrl+V matches even when other modifiers are held as well.
bool isPaste(const QKeyEvent *key) { return key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier); }

} // namespace

ShippingPage::ShippingPage(OrderDesk &desk, DataHub &hub, ShipmentRecorder &recorder, const Settings &settings,
                           StepTimer *timer, QObject *parent)
    : QObject(parent), m_desk(desk), m_hub(hub), m_grid(desk.grid(QStringLiteral("mysend"))),
      m_send1(desk.tree(QStringLiteral("send1")))
{
    setObjectName(QStringLiteral("ShippingPage"));
    // A child of this page, so the queue goes when the page does.
    m_queue = new ShippingQueue(recorder, settings, prompts(), hub.trades, timer, this);

    // buildToolRow must run before sendt1Click at the end, which reads m_sendt1.
    buildLeftColumn();
    buildToolRow();
    buildBottom();

    connect(&recorder, &ShipmentRecorder::failureRecorded, this, &ShippingPage::addFailure);
    connect(m_queue, &ShippingQueue::pictureChanged, this, &ShippingPage::showPicture);

    HubDataset *trades = hub.trades;
    connect(trades, &HubDataset::currentRowChanged, this, &ShippingPage::showSendlog);
    // A reset or a data change can alter the current order's sendlog without the current row
    // moving, so both refresh the bottom text too.
    connect(trades, &QAbstractItemModel::modelReset, this, &ShippingPage::showSendlog);
    connect(trades, &QAbstractItemModel::dataChanged, this, &ShippingPage::showSendlog);

    if (m_grid) {
        connect(m_grid, &OrderGrid::cellClicked, this, &ShippingPage::mysendCellClick);
        m_grid->installEventFilter(this);
        m_grid->viewport()->installEventFilter(this); // its editors, as they come
        // Enter in a cell editor stores the number, then closes the editor with this hint.
        connect(m_grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                    // Enter closes an editor with SubmitModelCache; Tab and Escape close it with
                    // other hints and scan nothing.
                    if (hint == QAbstractItemDelegate::SubmitModelCache && onNumberColumn())
                        scanCurrentOrder();
                });
    }
    // Applies the starting batch mode to the grid, since the toggled signal only comes on a
    // change.
    sendt1Click();
}

ShippingPage::~ShippingPage() = default;

// --- building -------------------------------------------------------------------------------

void ShippingPage::buildLeftColumn()
{
    QVBoxLayout *column = m_desk.leftColumn(QueueRules::ShipPage);
    QWidget *owner = m_desk.page(QueueRules::ShipPage);
    // The caption goes just above send1, or at the end when the desk has no send1.
    const int tree = m_send1 ? column->indexOf(m_send1) : column->count();
    column->insertWidget(tree, caption(QStringLiteral("快递单打印时间"), owner));

    m_ts3 = new QLabel(QStringLiteral("发货错误订单"), owner);
    m_ts3->setObjectName(QStringLiteral("ts3"));
    m_ts3->setAlignment(Qt::AlignCenter);
    m_ts3->setMinimumHeight(22);
    m_desk.attachStatusHint(m_ts3, QStringLiteral("发货错误订单"));

    m_sendlog = new QTreeWidget(owner);
    m_sendlog->setObjectName(QStringLiteral("sendlog"));
    m_sendlog->setHeaderHidden(true);
    m_sendlog->setColumnCount(1);
    m_sendlog->setRootIsDecorated(false);
    m_sendlog->setFixedHeight(200); // follows the screen with the main window's scaling

    column->addWidget(m_ts3);
    column->addWidget(m_sendlog);

    if (m_send1)
        connect(m_send1, &QTreeWidget::itemClicked, this, &ShippingPage::send1Click);
    connect(m_sendlog, &QTreeWidget::itemClicked, this, &ShippingPage::sendlogClick);
}

QWidget *ShippingPage::commandLabel(const QString &label, const QString &text, const QString &shape, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setFixedSize(CommandFrame);
    auto *frame = new QueueShape(shape, Qt::gray, QColor(), box);
    frame->setGeometry(QRect(QPoint(0, 0), CommandFrame));
    auto *command = new QueueLabel(label, text, box);
    command->setGeometry(QRect(QPoint(1, 1), CommandFrame - QSize(2, 2)));
    // Hovering over the label fills the frame behind it; leaving clears the fill back to clear.
    connect(command, &QueueLabel::entered, frame, [frame] { frame->setFill(HoverFill); });
    connect(command, &QueueLabel::left, frame, [frame] { frame->setFill(QColor()); });
    for (QWidget *w : {static_cast<QWidget *>(frame), static_cast<QWidget *>(command)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // A right click on either the frame or the label opens the desk's popup.
        connect(w, &QWidget::customContextMenuRequested, &m_desk, &OrderDesk::Shape9ContextPopup);
    }
    return box;
}

void ShippingPage::buildToolRow()
{
    QHBoxLayout *row = m_desk.toolRow(QueueRules::ShipPage);
    QWidget *owner = m_desk.page(QueueRules::ShipPage);

    m_checkAll = new QCheckBox(QStringLiteral("全选"), owner);
    m_checkAll->setObjectName(QStringLiteral("CheckBox1"));
    connect(m_checkAll, &QCheckBox::clicked, this, &ShippingPage::CheckBox1Click);

    m_image4 = new StatusPicture(QStringLiteral("Image4"), owner);

    QWidget *queue = commandLabel(QStringLiteral("Label12"), QStringLiteral("批量发货"), QStringLiteral("Shape11"), owner);
    QWidget *cancel = commandLabel(QStringLiteral("Label13"), QStringLiteral("取消发货"), QStringLiteral("Shape12"), owner);
    // Each box holds exactly one QueueLabel, so findChild finds that command.
    connect(queue->findChild<QueueLabel *>(), &QueueLabel::clicked, this, &ShippingPage::Label12Click);
    connect(cancel->findChild<QueueLabel *>(), &QueueLabel::clicked, this, &ShippingPage::Label13Click);
    CallWait::allowDuring(cancel); // stops the queue in the middle of a confirmation too

    m_sendt1 = new QRadioButton(QStringLiteral("批量发货"), owner);
    m_sendt1->setObjectName(QStringLiteral("sendt1"));
    m_sendt1->setChecked(true);
    m_sendt2 = new QRadioButton(QStringLiteral("扫描发货（扫描快递直接发货 或者手工输入快递按ENTER键发货）"), owner);
    m_sendt2->setObjectName(QStringLiteral("sendt2"));
    connect(m_sendt1, &QRadioButton::toggled, this, &ShippingPage::sendt1Click);

    row->addWidget(m_checkAll);
    row->addWidget(m_image4);
    row->addWidget(queue);
    row->addWidget(cancel);
    row->addSpacing(12);
    row->addWidget(m_sendt1);
    row->addWidget(m_sendt2);
    row->addStretch(1);
}

void ShippingPage::buildBottom()
{
    QWidget *owner = m_desk.page(QueueRules::ShipPage);
    m_dbEdit = new QPlainTextEdit(owner);
    m_dbEdit->setObjectName(QStringLiteral("DBEditEh1"));
    m_dbEdit->setReadOnly(true);
    m_dbEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font = m_dbEdit->font();
    font.setPixelSize(16);
    m_dbEdit->setFont(font);
    // Room for three lines of text: with a 19-pixel line spacing the box is 3 * 19 + 10 = 67
    // pixels high.
    m_dbEdit->setFixedHeight(3 * QFontMetrics(font).lineSpacing() + 10);
    QVBoxLayout *column = m_desk.gridColumn(QueueRules::ShipPage);
    column->addWidget(caption(QStringLiteral("错误提示"), owner));
    column->addWidget(m_dbEdit);
}

// --- commands -------------------------------------------------------------------------------

void ShippingPage::Label12Click()
{
    if (m_grid)
        m_grid->commitEditor(); // a number still being typed goes with the batch
    m_queue->queue();
}

void ShippingPage::Label13Click() { m_queue->cancel(); }

void ShippingPage::CheckBox1Click()
{
    HubDataset *trades = m_hub.trades;
    // With no rows loaded nothing is marked.
    if (trades->rowCount() < 1)
        return;
    try {
        // markAll updates every printed order that has not shipped in the table, not only the rows
        // shown; the refresh below runs even when it failed.
        ShippingQueue::markAll(m_checkAll->isChecked());
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
    }
    trades->refresh();
}

void ShippingPage::sendt1Click()
{
    if (!m_grid)
        return;
    const bool batch = m_sendt1->isChecked();
    // Any open editor is committed before the edit triggers change.
    m_grid->commitEditor();
    m_grid->setRowSelect(batch);
    m_grid->setMultiSelect(batch);
    // Batch mode allows no editing; scan mode opens an editor on a double click, a click on the
    // selected cell, the edit key or any typed key.
    m_grid->setEditTriggers(batch ? QAbstractItemView::NoEditTriggers
                                  : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

void ShippingPage::setTradesFilter(const QString &where)
{
    QString error;
    // A filter the dataset refuses is reported, and nothing else happens here.
    if (!m_hub.trades->setFilter(where, &error))
        Application::showError(error);
}

void ShippingPage::send1Click()
{
    const QTreeWidgetItem *item = m_send1 ? m_send1->currentItem() : nullptr;
    // The root stands for every print time.
    setTradesFilter(ShippingQueue::printTimeFilter(item && item->parent() ? item->text(0) : QString()));
}

void ShippingPage::sendlogClick()
{
    const QTreeWidgetItem *item = m_sendlog->currentItem();
    // With no current line the filter falls back to the base filter.
    setTradesFilter(item ? ShippingQueue::failureFilter(item->text(0)) : ShippingQueue::treeBase());
}

void ShippingPage::addFailure(const QString &line)
{
    m_sendlog->clearSelection();
    auto *item = new QTreeWidgetItem(QStringList{line});
    item->setToolTip(0, plainToolTip(line)); // the column is narrow
    // Inserting at index 0 keeps the newest failure on top.
    m_sendlog->insertTopLevelItem(0, item);
}

void ShippingPage::showPicture(ShippingQueue::Picture picture)
{
    // Any other picture, NoPicture included, clears the image.
    m_image4->showKind(picture == ShippingQueue::Loading    ? StatusPicture::Loading
                       : picture == ShippingQueue::Finished ? StatusPicture::Done
                                                            : StatusPicture::None);
}

void ShippingPage::showSendlog()
{
    const HubDataset *trades = m_hub.trades;
    const QString text = trades->currentRow() >= 0 ? trades->currentValue(QStringLiteral("sendlog")).toString() : QString();
    // Comparing first stops each dataChanged from resetting the text and its scroll position when
    // nothing changed.
    if (m_dbEdit->toPlainText() != text)
        m_dbEdit->setPlainText(text);
}

// --- the grid -------------------------------------------------------------------------------

void ShippingPage::mysendCellClick(int row, const QString &field)
{
    m_desk.setCopyField(field);
    // Moves the prmoudle dataset to the clicked order's template.
    m_hub.prmoudle->locate(QStringLiteral("printmoudle"), m_hub.trades->value(row, QStringLiteral("printmoudle")));
}

bool ShippingPage::onNumberColumn() const
{
    // Only the prnum field counts as the tracking number column.
    return m_grid && m_grid->fieldOf(m_grid->currentIndex().column()) == QLatin1String("prnum");
}

bool ShippingPage::scanMode() const { return m_sendt2->isChecked(); }

void ShippingPage::scanCurrentOrder()
{
    const int row = m_grid->currentIndex().row();
    // No current row, or an order with an empty tid, scans nothing.
    const QString tid = row >= 0 ? m_hub.trades->value(row, QStringLiteral("tid")).toString() : QString();
    if (tid.isEmpty())
        return;
    // The rowid is taken now, because the current row may move before the idle call runs.
    const qint64 rowId = m_hub.trades->rowId(row);
    // After the key's own handling and the editor's closing are over (the scan may show a box),
    // and never inside another step's call.
    CallWait::whenIdle(this, [this, rowId] { m_queue->scan(rowId); });
}

void ShippingPage::trimClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    // The clipboard is rewritten only when trimming changed its text.
    const QString trimmed = uweb::delphiTrim(text);
    if (trimmed != text)
        clipboard->setText(trimmed);
}

void ShippingPage::pasteIntoCell()
{
    const QModelIndex current = m_grid->currentIndex();
    // A read-only cell or no current cell takes no paste.
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable))
        return;
    m_grid->edit(current);
    // The first visible line editor among the viewport's direct children is taken to be the one
    // just opened; its whole text is replaced by the clipboard.
    for (QLineEdit *editor : m_grid->viewport()->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        if (editor->isVisible()) {
            editor->selectAll();
            editor->paste();
            return;
        }
    }
}

bool ShippingPage::eventFilter(QObject *watched, QEvent *event)
{
    // Viewport events only serve to catch new editors and are never consumed.
    if (m_grid && watched == m_grid->viewport()) {
        if (event->type() == QEvent::ChildPolished) // shown, so whole: an editor can be told apart
            if (auto *editor = qobject_cast<QLineEdit *>(static_cast<QChildEvent *>(event)->child()))
                editor->installEventFilter(this);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_grid.data()) {
        // Enter outside an editor on the number column scans, and the key still goes on to the
        // grid.
        if (isEnter(key) && !m_grid->isEditing()) {
            if (onNumberColumn())
                scanCurrentOrder();
            return false;
        }
        // In scan mode, Ctrl+V on the grid outside an editor trims the clipboard, opens the cell
        // and pastes into it; the key is consumed so the grid does not handle it again.
        if (isPaste(key) && scanMode() && !m_grid->isEditing()) {
            trimClipboard();
            pasteIntoCell();
            return true;
        }
    } else if (qobject_cast<QLineEdit *>(watched) && isPaste(key) && scanMode()) {
        trimClipboard(); // the editor pastes it
    }
    return false;
}
