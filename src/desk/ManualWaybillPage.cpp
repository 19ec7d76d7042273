/*
 * Builds the manual waybill page on the desk's manual tab and keeps its 28 text boxes in step with
 * a ManualWaybill. Text typed into a box reaches the waybill through readField. Every fill, clear
 * or template load changes the waybill first, and then showFields writes its state back to the
 * boxes, with m_showing keeping that write from echoing back. A click in the template list, or
 * showing the page when a default template is set, loads the template's form picture and field
 * layout. Only the box a template marks as the address field gets the paste menu and Ctrl+V paste,
 * both handled in eventFilter.
 */
#include "desk/ManualWaybillPage.h"

#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "desk/BatchPrinter.h"
#include "desk/OrderDesk.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *IndexProperty = "manualField";

QString missingTemplate() { return QStringLiteral("模板文件不存在无法打开，联系我们下载快递模板"); }
QString errorCaption() { return QStringLiteral("打印出错啦!"); }

} // namespace

ManualWaybillPage::ManualWaybillPage(OrderDesk &desk, DataHub &hub, const Settings *settings, QObject *parent)
    : QObject(parent), m_hub(hub), m_settings(settings), m_waybill(hub), m_page(desk.page(QueueRules::ManualPage))
{
    setObjectName(QStringLiteral("ManualWaybillPage"));
    build(m_page);
    // Creates memo1..memo28 in order, so position i-1 of m_fields is memo i. field(), readField
    // and showFields all rely on this.
    for (int i = 1; i <= ManualWaybill::FieldCount; ++i)
        md28(i);
    // Keeps the hint label above the boxes created after it.
    m_label1->raise();
    // Each time the manual tab is shown, the default template is loaded again.
    connect(&desk, &OrderDesk::pageShown, this, [this](int page) {
        if (page == QueueRules::ManualPage)
            Label9Click();
    });
}

ManualWaybillPage::~ManualWaybillPage()
{
    // The page belongs to the desk; what was put on it goes with this object.
    if (m_page)
        qDeleteAll(m_page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    if (m_page)
        delete m_page->layout();
}

// One-based: field(1) is memo1, and outside 1..28 QList::value gives nullptr.
QPlainTextEdit *ManualWaybillPage::field(int i) const { return m_fields.value(i - 1); }

void ManualWaybillPage::build(QWidget *page)
{
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    auto *panel3 = new QWidget(page);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setFixedWidth(145);
    auto *left = new QVBoxLayout(panel3);
    left->setContentsMargins(2, 2, 2, 2);
    m_kdexpress = new QListView(panel3);
    m_kdexpress->setObjectName(QStringLiteral("kdexpress"));
    m_kdexpress->setFont(QFont(substituteFontFamily(QStringLiteral("微软雅黑"))));
    m_kdexpress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_kdexpress->setModel(m_hub.prmoudle);
    // The list shows the printmoudle column. The column is looked up again each time the dataset
    // opens, because its index comes from the open dataset. A missing column leaves the current
    // one in place.
    auto followColumn = [this] {
        const int column = m_hub.prmoudle->fieldIndex(QStringLiteral("printmoudle"));
        if (column >= 0)
            m_kdexpress->setModelColumn(column);
    };
    followColumn();
    connect(m_hub.prmoudle, &HubDataset::opened, this, followColumn);
    connect(m_kdexpress, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The clicked row becomes the dataset's current row before the load, because
        // kdexpressClick reads the template path from it.
        m_hub.prmoudle->setCurrentRow(index.row());
        kdexpressClick();
    });
    left->addWidget(m_kdexpress, 1);

    auto *panel4 = new QWidget(panel3);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto *senderColumn = new QVBoxLayout(panel4);
    senderColumn->setContentsMargins(0, 0, 0, 0);
    m_senders = new QComboBox(panel4);
    m_senders->setObjectName(QStringLiteral("senders"));
    m_senders->setEditable(true);
    // With NoInsert, typed text never adds an item.
    m_senders->setInsertPolicy(QComboBox::NoInsert);
    if (m_settings)
        for (const Muser &shop : m_settings->shops())
            m_senders->addItem(shop.name);
    // The placeholder is set before the signals are connected, so building the page does not run
    // sendersChange. After that, both a chosen item and typed text call it.
    m_senders->setCurrentIndex(-1);
    m_senders->setEditText(QStringLiteral("发件方一键填写"));
    connect(m_senders, &QComboBox::currentIndexChanged, this, &ManualWaybillPage::sendersChange);
    connect(m_senders, &QComboBox::editTextChanged, this, &ManualWaybillPage::sendersChange);
    senderColumn->addWidget(m_senders);
    auto *shape3 = new QFrame(panel4);
    shape3->setObjectName(QStringLiteral("Shape3"));
    shape3->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape3->setStyleSheet(QStringLiteral("QFrame#Shape3 { border: 1px solid gray; }"));
    auto *frameRow = new QHBoxLayout(shape3);
    frameRow->setContentsMargins(2, 2, 2, 2);
    auto *clearButton = new QToolButton(shape3);
    clearButton->setObjectName(QStringLiteral("SpeedButton7"));
    clearButton->setText(QStringLiteral("从新填写"));
    clearButton->setAutoRaise(true);
    clearButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(clearButton, &QToolButton::clicked, this, &ManualWaybillPage::SpeedButton7Click);
    frameRow->addWidget(clearButton);
    senderColumn->addWidget(shape3);
    left->addWidget(panel4);
    row->addWidget(panel3);

    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    m_scroll->setBackgroundRole(QPalette::Dark); // the button-shadow colour
    // Not resizable, so the panel keeps the picture's size and the scroll area scrolls over it.
    m_scroll->setWidgetResizable(false);
    m_panel5 = new QWidget;
    m_panel5->setObjectName(QStringLiteral("Panel5"));
    m_image = new QLabel(m_panel5);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->move(0, 0);
    m_label1 = new QLabel(QStringLiteral("复制收件人地址支持淘宝采集分析，自适应填写打印标签"), m_panel5);
    m_label1->setObjectName(QStringLiteral("Label1"));
    // Red bold on the form picture. Its own roles and palette: inherited from the scroll box's
    // dark background, the text would take the light colour.
    m_label1->setBackgroundRole(QPalette::Window);
    m_label1->setForegroundRole(QPalette::WindowText);
    QPalette red = m_label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_label1->setPalette(red);
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    m_label1->move(8, 4);
    m_label1->adjustSize();
    // Until a form picture comes, the panel holds the hint.
    m_panel5->resize(m_label1->width() + 16, m_label1->height() + 8);
    m_scroll->setWidget(m_panel5);
    row->addWidget(m_scroll, 1);

    m_ads = new QMenu(page);
    m_ads->setObjectName(QStringLiteral("ads"));
    QAction *paste = m_ads->addAction(QStringLiteral("粘贴地址"));
    paste->setObjectName(QStringLiteral("N11"));
    connect(paste, &QAction::triggered, this, &ManualWaybillPage::N11Click);
    QAction *copy = m_ads->addAction(QStringLiteral("复制"));
    copy->setShortcut(QKeySequence::Copy);
    // The copy comes from the box that has focus or whose ads menu is open. eventFilter sets
    // menuOpen while the menu runs, because the box may not hold focus then.
    connect(copy, &QAction::triggered, this, [this] {
        for (QPlainTextEdit *f : std::as_const(m_fields))
            if (f->hasFocus() || f->property("menuOpen").toBool())
                f->copy();
    });

    auto *pic = new QAction(QStringLiteral("pic"), this);
    pic->setObjectName(QStringLiteral("pic"));
    connect(pic, &QAction::triggered, this, &ManualWaybillPage::picExecute);
}

void ManualWaybillPage::md28(int i)
{
    auto *f = new QPlainTextEdit(m_panel5);
    f->setObjectName(QStringLiteral("memo") + QString::number(i));
    f->setProperty(IndexProperty, i - 1);
    f->hide();
    f->setFrameStyle(QFrame::Box | QFrame::Plain); // flat
    f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Default place until a template sets one: x = 280 + 150·(i/10), y = 15 + 30·(i%10). memo1
    // lands at (280,45), memo10 at (430,15) and memo28 at (580,255).
    f->setGeometry(280 + 150 * (i / 10), 15 + 30 * (i % 10), 120, 21);
    // No context menu until showFields marks the box as the address field.
    f->setContextMenuPolicy(Qt::PreventContextMenu);
    f->installEventFilter(this);
    connect(f, &QPlainTextEdit::textChanged, this, [this, i] { readField(i - 1); });
    m_fields << f;
}

void ManualWaybillPage::readField(int index)
{
    // showFields sets m_showing while it writes the boxes, so those writes are not stored back
    // into the waybill.
    if (!m_showing)
        m_waybill.setText(index, m_fields.at(index)->toPlainText());
}

void ManualWaybillPage::showFields()
{
    m_showing = true;
    const QList<ManualWaybill::Field> &fields = m_waybill.fields();
    for (int i = 0; i < fields.size(); ++i) {
        const ManualWaybill::Field &w = fields.at(i);
        QPlainTextEdit *f = m_fields.at(i);
        // The text is set only when it differs, so unchanged boxes and their cursors are left
        // alone.
        if (f->toPlainText() != w.text)
            f->setPlainText(w.text);
        // A field with no hint has never been placed by a template and keeps its default grid
        // place.
        if (!w.hint.isEmpty()) {
            f->setToolTip(w.hint);
            f->setGeometry(w.geometry);
        }
        // Only the address field allows a context menu, and eventFilter answers it with the ads
        // menu.
        f->setContextMenuPolicy(w.address ? Qt::CustomContextMenu : Qt::PreventContextMenu);
        f->setVisible(w.visible);
    }
    m_showing = false;
}

bool ManualWaybillPage::eventFilter(QObject *watched, QEvent *event)
{
    // Objects without the index property are not fields. The index is read before that check but
    // only used after it. Non-address fields take the normal path.
    const int index = watched->property(IndexProperty).toInt();
    const bool field = watched->property(IndexProperty).isValid();
    if (!field || !m_waybill.fields().at(index).address)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+V on the address field parses the clipboard instead of pasting it. The key is
        // swallowed even when the clipboard holds no text.
        if (key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier)) {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasText())
                N11Click();
            return true; // the box's own paste never runs here
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override keeps an application shortcut from taking Ctrl+V, so it arrives
        // here as the KeyPress handled above.
        if (key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        auto *f = static_cast<QPlainTextEdit *>(watched);
        // menuOpen is true for as long as exec blocks, which is when the Copy action looks for it.
        f->setProperty("menuOpen", true);
        m_ads->exec(menuEvent->globalPos());
        f->setProperty("menuOpen", false);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ManualWaybillPage::Label9Click()
{
    // No settings, or an id of 0 or less, means there is no default. A failed locate also returns
    // without loading.
    const int id = m_settings ? m_settings->defaultTemplateId() : 0;
    // No default template: the page opens with nothing loaded.
    if (id <= 0 || !m_hub.prmoudle->isOpen() || !m_hub.prmoudle->locate(QStringLiteral("id"), id))
        return;
    // The list's selection follows the located row before the load.
    m_kdexpress->setCurrentIndex(m_hub.prmoudle->index(m_hub.prmoudle->currentRow(), m_kdexpress->modelColumn()));
    kdexpressClick();
}

void ManualWaybillPage::kdexpressClick()
{
    const HubDataset *templates = m_hub.prmoudle;
    // With no template row chosen, nothing happens.
    if (templates->currentRow() < 0)
        return;
    const QString file =
        BatchPrinter::templateFile(Paths::templateDir(), templates->currentValue(QStringLiteral("path")).toString());
    // The path column is resolved against the template folder. A missing file only shows a
    // message, and the current layout stays.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        prompts().msgok(missingTemplate(), errorCaption());
        return;
    }
    setmemo(file);
}

void ManualWaybillPage::setmemo(const QString &file)
{
    QImage picture;
    try {
        picture = m_waybill.setmemo(file);
    } catch (const PrintError &e) {
        // The waybill hid every field before throwing, so the boxes are refreshed before the
        // message appears.
        showFields();
        prompts().msgok(QString::fromUtf8(e.what()), errorCaption());
        return;
    }
    m_image->setPixmap(QPixmap::fromImage(picture));
    m_image->resize(picture.size());
    // The panel is sized to the new picture before the boxes take their places.
    picExecute();
    showFields();
}

void ManualWaybillPage::picExecute()
{
    m_scroll->horizontalScrollBar()->setValue(0);
    m_scroll->verticalScrollBar()->setValue(0);
    m_panel5->setToolTip(QString());
    // The picture's size, and never so small that the hint label is cut.
    const QRect hint = m_label1->geometry();
    // right() and bottom() are inclusive. With the label at (8,4) and size w by h, this asks for
    // at least w+16 by h+8, the margin the constructor gave.
    m_panel5->resize(m_image->size().expandedTo(QSize(hint.right() + 9, hint.bottom() + 5)));
    m_image->move(0, 0);
    m_label1->raise();
}

void ManualWaybillPage::SpeedButton7Click()
{
    m_waybill.clear();
    showFields();
}

void ManualWaybillPage::sendersChange()
{
    HubDataset *seller = m_hub.seller;
    const int chosen = m_senders->currentIndex();
    // The seller row moves only when a list item is chosen and the edit text still equals it.
    // Typed text leaves the row where it was, and that row still fills the sender fields.
    if (chosen >= 0 && m_senders->itemText(chosen) == m_senders->currentText())
        seller->locate(QStringLiteral("seller_nick"), m_senders->currentText());
    // A closed seller dataset, or one with no current row, fills nothing.
    if (!seller->isOpen() || seller->currentRow() < 0)
        return;
    m_waybill.fillSender(seller->rowValues(seller->currentRow()));
    showFields();
}

void ManualWaybillPage::N11Click()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    // The clipboard is emptied after reading, so one copied address is pasted once. A later Ctrl+V
    // finds no text and does nothing.
    clipboard->clear();
    m_waybill.pasteAddress(text);
    showFields();
}

void ManualWaybillPage::print(const QString &printer)
{
    const HubDataset *templates = m_hub.prmoudle;
    // With no template chosen, nothing prints. prmemo's result is dropped, and any PrintError or
    // SqlError it throws reaches the caller.
    if (templates->currentRow() < 0)
        return;
    m_waybill.prmemo(
        BatchPrinter::templateFile(Paths::templateDir(), templates->currentValue(QStringLiteral("path")).toString()),
        printer);
}
