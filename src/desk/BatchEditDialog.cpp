/*
 * Builds the batch-edit dialog as three hidden-tab pages, one for each kind of edit, and connects
 * the desk's N40, N9 and N3 actions so that each opens it modally on the template, status or
 * number page. Each opener calls prepare first, which stores open grid edits before numbering,
 * sets the caption and page, and fills the template lists once from settings. The confirm buttons
 * take the chosen combo value and pass it to prselect or BatchEdit, together with a page's
 * selected row ids. Each button then closes the dialog and reports the outcome or the error.
 */
#include "desk/BatchEditDialog.h"

#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/shell/Application.h"
#include "desk/BatchEdit.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/QueueFilter.h"
#include "desk/SelectedRows.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Prompt captions shared by the numbering and status pages.
const QString NumberCaption = QStringLiteral("批量生成快递单号");
const QString StatusCaption = QStringLiteral("修改订单交易状态");

// Returns an empty combo box, named and at least 180 pixels wide; the caller fills it and sets its
// placeholder.
QComboBox *listBox(const char *name)
{
    auto *box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(180);
    return box;
}

QString templatePrompt() { return QStringLiteral("快递类型"); }

} // namespace

BatchEditDialog::BatchEditDialog(OrderDesk &desk, DataHub &hub, const Settings *settings, QWidget *parent)
    : QDialog(parent), m_desk(desk), m_hub(hub), m_settings(settings)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("修改快递"));
    m_ms = new QTabWidget(this);
    m_ms->setObjectName(QStringLiteral("ms"));
    // Only prepare switches pages, through setCurrentIndex, so the tab bar is hidden. The tab
    // order here must match the Page enum: 0 template, 1 number, 2 status.
    m_ms->tabBar()->hide();
    m_ms->addTab(buildTemplatePage(), QStringLiteral("t1"));
    m_ms->addTab(buildNumberPage(), QStringLiteral("t2"));
    m_ms->addTab(buildStatusPage(), QStringLiteral("t3"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ms);

    // Looks up a desk action by object name and connects it to an opener. If the desk has no such
    // action it is skipped, and the dialog cannot be opened from that item.
    const auto opener = [this](const char *name, void (BatchEditDialog::*open)()) {
        if (QAction *item = m_desk.action(QString::fromLatin1(name)))
            connect(item, &QAction::triggered, this, open);
    };
    opener("N40", &BatchEditDialog::N40Click);
    opener("N9", &BatchEditDialog::N9Click);
    opener("N3", &BatchEditDialog::N3Click);
}

// Returns the frame, not the button. When made is not null it receives the button so the caller
// can connect it.
QFrame *BatchEditDialog::framedButton(const char *name, const char *text, QToolButton **made)
{
    auto *shape = new QFrame;
    shape->setFrameShape(QFrame::Box);
    // The pages share the height of the tallest one; without this the frames take the rest.
    shape->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *button = new QToolButton(shape);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(text));
    button->setAutoRaise(true);
    button->setMinimumWidth(72);
    auto *inside = new QHBoxLayout(shape);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->addWidget(button);
    if (made)
        *made = button;
    return shape;
}

// The same frame, with the button's click already connected to a slot of this dialog.
QWidget *BatchEditDialog::framedButton(const char *name, const char *text, void (BatchEditDialog::*click)())
{
    QToolButton *button = nullptr;
    QFrame *shape = framedButton(name, text, &button);
    connect(button, &QToolButton::clicked, this, click);
    return shape;
}

// A page of captioned controls, one row each, with its buttons below on the right.
static QWidget *formPage(const char *name, const QList<std::pair<const char *, QWidget *>> &rows,
                         const QList<QWidget *> &buttons)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setColumnStretch(1, 1);
    // Each pair gets a new grid row: the caption in column 0 and the control in column 1, which
    // stretches.
    for (const auto &[caption, control] : rows) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QString::fromUtf8(caption), page), row, 0);
        grid->addWidget(control, row, 1);
    }
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QWidget *button : buttons)
        bottom->addWidget(button);
    // The buttons' row spans both columns and is right-aligned by the leading stretch. The empty
    // row after it takes all spare height, which keeps the controls at the top.
    grid->addLayout(bottom, grid->rowCount(), 0, 1, 2);
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

QWidget *BatchEditDialog::buildTemplatePage()
{
    m_mykd = listBox("mykd");
    // Nothing is chosen on opening, so the box names what to choose, as the status box does.
    m_mykd->setPlaceholderText(templatePrompt());
    return formPage("t1", {{"修改快递类型：", m_mykd}},
                    {framedButton("SpeedButton1", "确 定", &BatchEditDialog::SpeedButton1Click),
                     framedButton("SpeedButton2", "取 消", &BatchEditDialog::reject)});
}

QWidget *BatchEditDialog::buildNumberPage()
{
    m_mpr = listBox("mpr");
    m_mpr->setPlaceholderText(templatePrompt());
    // activated fires only when the user picks an item, not on setCurrentIndex in fillTemplates.
    // So a start number is suggested only when a template is actually chosen.
    connect(m_mpr, &QComboBox::activated, this, &BatchEditDialog::mprClick);
    m_prnum = new QLineEdit;
    m_prnum->setObjectName(QStringLiteral("prnum"));
    return formPage("t2", {{"快递单号类型：", m_mpr}, {"快递起始单号：", m_prnum}},
                    {framedButton("SpeedButton3", "确 定", &BatchEditDialog::SpeedButton3Click)});
}

QWidget *BatchEditDialog::buildStatusPage()
{
    m_sts = listBox("sts");
    m_sts->addItems({QStringLiteral("买家已付款"), QStringLiteral("已发货"), QStringLiteral("交易关闭"),
                     QStringLiteral("交易成功")});
    m_sts->setPlaceholderText(QStringLiteral("订单交易状态"));
    // No status is preselected. Index -1 shows the placeholder, and SpeedButton4Click refuses to
    // act while it stays there.
    m_sts->setCurrentIndex(-1);
    return formPage("t3", {{"修改订单状态：", m_sts}},
                    {framedButton("SpeedButton4", "确 定", &BatchEditDialog::SpeedButton4Click)});
}

// --- opening --------------------------------------------------------------------------------

void BatchEditDialog::fillTemplates()
{
    // Filled once: templates added later appear after a restart.
    if (m_mykd->count() > 0 || !m_settings)
        return;
    m_mykd->clear();
    m_mpr->clear();
    for (const Muser &t : m_settings->waybillTemplates()) {
        m_mykd->addItem(t.name);
        m_mpr->addItem(t.name);
    }
    // Both lists hold the same names in settings order. Index -1 leaves neither chosen, so the
    // placeholders show and SpeedButton1Click sees that nothing was picked.
    m_mykd->setCurrentIndex(-1);
    m_mpr->setCurrentIndex(-1);
}

void BatchEditDialog::prepare(Page page)
{
    // Indexed by Page, so this array's order must match the enum's.
    static const char *const captions[] = {"修改快递类型", "批量生成快递单号", "修改交易状态"};
    // Numbering reads which orders are marked from the database. An edit still open in any of
    // these grids is therefore committed first; a grid the desk lacks is skipped.
    if (page == NumberPage)
        for (const char *name : {"mylist", "mysend", "tall"})
            if (OrderGrid *g = m_desk.grid(QString::fromLatin1(name)))
                g->commitEditor();
    setWindowTitle(QString::fromUtf8(captions[page]));
    m_ms->setCurrentIndex(page);
    fillTemplates();
}

void BatchEditDialog::N40Click()
{
    prepare(TemplatePage);
    // exec blocks until a button's handler closes the dialog.
    exec();
}

void BatchEditDialog::N9Click()
{
    prepare(StatusPage);
    exec();
}

void BatchEditDialog::N3Click()
{
    prepare(NumberPage);
    exec();
}

// --- the buttons ----------------------------------------------------------------------------

void BatchEditDialog::SpeedButton1Click()
{
    // With no template chosen, nothing is written: the dialog closes and only a prompt appears.
    if (m_mykd->currentIndex() < 0) { // no template to write
        close();
        prompts().msgok(QStringLiteral(" 请选择快递类型进行操作！   "), QStringLiteral("修改快递类型"));
        return;
    }
    // The page the main window shows decides which selection changes and which dataset it belongs
    // to.
    const int shown = m_desk.currentPage();
    try {
        // On the paid page, trades gets the paid-but-not-printed filter through setFilterLater
        // before the template is written.
        if (shown == QueueRules::PaidPage)
            m_hub.trades->setFilterLater(BatchEdit::PaidNotPrinted);
        HubDataset *dataset = m_desk.pageDataset(shown);
        // The manual page changes no orders, and neither does a page without a dataset. The
        // express-type lists are still refilled and completion is still reported.
        if (shown != QueueRules::ManualPage && dataset)
            prselect(m_hub, *dataset, m_desk.selectedRowIds(shown), false, m_mykd->currentText(),
                     QStringLiteral("printmoudle"));
        const QStringList names = QueueFilter::allTemplateList();
        if (refillExpressTypes)
            refillExpressTypes(names);
    } catch (const std::exception &e) {
        // A failure closes the dialog and shows the error in place of the completion prompt.
        close();
        Application::showError(QString::fromUtf8(e.what()));
        return;
    }
    close();
    prompts().msgok(QStringLiteral("订单快递类型修改完成！"), QStringLiteral("操作提示"));
}

void BatchEditDialog::mprClick()
{
    try {
        // If the suggestion throws, the start field keeps its text and the dialog stays open.
        m_prnum->setText(BatchEdit::suggestStart(m_mpr->currentText()));
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
    }
}

void BatchEditDialog::SpeedButton3Click()
{
    try {
        // numberMarked trims the text itself. BadStart covers an empty or short start as well as
        // one whose run cannot be built.
        switch (BatchEdit::numberMarked(m_hub, m_prnum->text())) {
        case BatchEdit::Numbering::Numbered:
            break;
        case BatchEdit::Numbering::BadStart:
            prompts().msgok(QStringLiteral("        请填写起始快递运单号码！   "), NumberCaption);
            break;
        case BatchEdit::Numbering::NoneMarked:
            prompts().msgok(QStringLiteral("        请选择订单进行操作！   "), NumberCaption);
            break;
        }
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
    }
    // The dialog closes whatever the outcome, including after an error.
    close();
}

void BatchEditDialog::SpeedButton4Click()
{
    if (m_sts->currentIndex() < 0) {
        close();
        prompts().msgok(QStringLiteral(" 请选择订单交易状态进行操作！   "), StatusCaption);
        return;
    }
    try {
        // Always uses the all-orders page's selection, whichever page the main window shows.
        if (HubDataset *dataset = m_desk.pageDataset(QueueRules::AllPage))
            prselect(m_hub, *dataset, m_desk.selectedRowIds(QueueRules::AllPage), false, m_sts->currentText(),
                     QStringLiteral("status"));
    } catch (const std::exception &) {
        // Any exception from prselect is reported as a missing selection, not with its own
        // message.
        prompts().msgok(QStringLiteral(" 请点击需要修改的订单（支持多选）进行操作！   "), StatusCaption);
    }
    close();
}
