/*
 * Builds the settings dialog (page buttons, side-panel labels and a stack of twelve pages) and
 * keeps them in line with a SettingsPageChoice. A page button's click opens its group through
 * showGroup, shows its page through sm2Click and choosePage, then emits groupOpened; open() takes
 * the same path from a page number. choosePage repaints the panels, switches the stack, sets the
 * sync item and emits pageShown. buildFrame makes the empty pages, buildPages fills them with
 * addSection, and SettingsBinding is bound after both.
 */
#include "detail/SettingsWindow.h"

#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/shell/MainWindow.h"
#include "detail/AreaExpressPage.h"
#include "detail/CoverageSyncPage.h"
#include "detail/PrinterOffsetGroup.h"
#include "detail/SellerProfilePage.h"
#include "detail/SettingsOptionPages.h"
#include "detail/ShopAuthorisationPage.h"
#include "detail/ShopMenu.h"
#include "detail/SmsSettingsPages.h"
#include "detail/TemplatePages.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The side panels from the top, with their captions, by page digit.
constexpr std::array<std::pair<int, const char *>, SettingsPageChoice::PanelCount> panelCaptions{{
    {1, "基本设置"},
    {2, "店铺授权"},
    {3, "个性化选项"},
    {4, "短信帐号"},
    {5, "短信模版"},
    {6, "快递单模版"},
    {7, "发货单模版"},
    {8, "发货单打印"},
    {9, "指定快递派送"},
    {0, "订单体检选项"},
}};

constexpr std::array<std::pair<int, const char *>, 4> buttonCaptions{{
    {1, "系统设置"},
    {6, "订单打印"},
    {0, "订单体检"},
    {4, "短信设置"},
}};

const QColor panelColour(0xE6, 0xF2, 0xFF);

// Side panels are plain labels; a click on one reaches the window through this filter.
class PanelClicks : public QObject
{
public:
    PanelClicks(SettingsWindow *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a left-button release counts and it is consumed; any other event passes on to the
        // label.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_window->sm2Click(watched);
            return true;
        }
        return false;
    }

private:
    SettingsWindow *m_window;
};
} // namespace

SettingsWindow::SettingsWindow(Settings *settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("用户设置"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(798, 530);
    setModal(false);

    m_syncItem = new QAction(QStringLiteral("派送范围同步"), this);
    m_syncItem->setObjectName(QStringLiteral("N9"));
    m_syncItem->setEnabled(false);

    // The frame must exist before buildPages inserts into its page layouts, and the binding
    // follows buildPages so the option boxes are in place when bound.
    buildFrame();
    buildPages();
    SettingsBinding::bindButtons(m_settings, this);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::buildFrame()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    for (const auto &[digit, caption] : buttonCaptions) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("control%1").arg(digit));
        b->setText(QString::fromUtf8(caption));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        b->setMinimumSize(80, 32);
        connect(b, &QToolButton::clicked, this, [this, b] { pageButtonClick(b); });
        m_buttons[digit] = b;
        barLayout->addWidget(b);
    }
    barLayout->addStretch();
    outer->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 0, 4, 4);
    auto *side = new QVBoxLayout;
    side->setSpacing(2);
    auto *clicks = new PanelClicks(this);
    // Panels follow panelCaptions, so sm0 sits last, and all start hidden until a group is opened.
    for (const auto &[digit, caption] : panelCaptions) {
        auto *panel = new QLabel(QString::fromUtf8(caption), this);
        panel->setObjectName(QStringLiteral("sm%1").arg(digit));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedSize(128, 34);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::PointingHandCursor);
        panel->installEventFilter(clicks);
        panel->hide();
        m_panels[digit] = panel;
        side->addWidget(panel);
    }
    side->addStretch();
    body->addLayout(side);

    m_book = new QStackedWidget(this);
    m_book->setObjectName(QStringLiteral("con1"));
    // Each page's layout holds one stretch; addSection inserts above it, so sections stack from
    // the top.
    for (int n = 0; n < SettingsPageChoice::PageCount; ++n) {
        auto *page = new QWidget(m_book);
        page->setObjectName(QStringLiteral("page%1").arg(n));
        m_pageLayouts[n] = new QVBoxLayout(page);
        m_pageLayouts[n]->addStretch();
        m_book->addWidget(page);
    }
    body->addWidget(m_book, 1);
    outer->addLayout(body, 1);
}

void SettingsWindow::buildPages()
{
    addSection(0, SettingsOptionPages::orderChecks(page(0)));
    auto *profiles = new SellerProfilePage(m_settings, page(1));
    addSection(1, profiles);
    auto *authorisation = new ShopAuthorisationPage(m_settings, page(2));
    addSection(2, authorisation);
    // groupOpened from buttons other than control1 is ignored here.
    connect(this, &SettingsWindow::groupOpened, this, [this, profiles, authorisation](QAbstractButton *b) {
        if (b == m_buttons[1]) {
            profiles->groupOpened();
            authorisation->groupOpened();
        }
    });
    // The shop menu is made only when the window's parent is the main window.
    if (auto *main = qobject_cast<MainWindow *>(parentWidget()))
        new ShopMenu(m_settings, main->userMenu(), this);
    m_printers = new PrinterOffsetGroup(m_settings, page(3));
    addSection(3, m_printers);
    // Added after the printer group, so these options sit under it on page 3.
    addSection(3, SettingsOptionPages::printOptions(page(3)));
    addSection(6, SettingsOptionPages::recognition(page(6)));
    new TemplatePages(m_settings, DataHub::instance(), this); // pages 6, 7, 10 and 11
    new CoverageSyncPage(DataHub::instance(), this);          // page 6, under the templates
    addSection(8, SettingsOptionPages::itemList(page(8)));
    new SmsSettingsPages(m_settings, this); // pages 4 and 5
    new AreaExpressPage(m_settings, DataHub::instance(), this);
}

QWidget *SettingsWindow::page(int n) const
{
    return n >= 0 && n < SettingsPageChoice::PageCount ? m_book->widget(n) : nullptr;
}

void SettingsWindow::addSection(int n, QWidget *section, int position)
{
    QVBoxLayout *layout = m_pageLayouts.at(n);
    // Example: a page with only its stretch has count 1 and end 0, so the section goes at 0; with
    // one section, count 2 and end 1, the next goes below it and above the stretch.
    const int end = layout->count() - 1; // the closing stretch stays last
    layout->insertWidget(position < 0 || position > end ? end : position, section);
}

QAbstractButton *SettingsWindow::pageButton(int digit) const
{
    // Digits 2, 3, 5, 7, 8 and 9 are in range but give null, as no button was made for them.
    return digit >= 0 && digit < int(m_buttons.size()) ? m_buttons[digit] : nullptr;
}

void SettingsWindow::showGroup(int button)
{
    // An unknown digit keeps the open group; every panel is then shown or hidden by the group in
    // force, so before any group is opened all stay hidden.
    m_choice.openGroup(button);
    for (int n = 0; n < SettingsPageChoice::PanelCount; ++n)
        m_panels[n]->setVisible(m_choice.panelVisible(n));
}

void SettingsWindow::choosePage(int page)
{
    // Checked here too, so an unknown page repaints nothing and emits no pageShown.
    if (page < 0 || page >= SettingsPageChoice::PageCount)
        return;
    const SettingsPageChoice::Steps steps = m_choice.choose(page);
    for (int n = 0; n < SettingsPageChoice::PanelCount; ++n) {
        QFrame *panel = m_panels[n];
        const bool chosen = m_choice.panelChosen(n);
        QPalette p = panel->palette();
        // The chosen panel takes the window's colour without a frame, the others panelColour with
        // a raised frame; for pages 10 and 11 none is chosen.
        p.setColor(QPalette::Window, chosen ? palette().color(QPalette::Window) : panelColour);
        panel->setPalette(p);
        panel->setFrameStyle(chosen ? QFrame::NoFrame : QFrame::Panel | QFrame::Raised);
    }
    m_book->setCurrentIndex(page);
    m_syncItem->setEnabled(m_choice.syncItemEnabled());
    // Page 3 rereads the printer offsets each time it is chosen.
    if (steps.reloadOffsets)
        m_printers->reloadOffsets();
    // Without a child named DBGridEh2 on page 9 the focus stays where it was.
    if (steps.focusDistrictGrid)
        if (auto *grid = this->page(9)->findChild<QWidget *>(QStringLiteral("DBGridEh2")))
            grid->setFocus();
    Q_EMIT pageShown(page);
}

void SettingsWindow::sm2Click(QObject *sender)
{
    // A sender among the panels is read by its third character, anything else by its last: sm5
    // gives 5, control6 gives 6.
    const bool panel = std::find(m_panels.begin(), m_panels.end(), sender) != m_panels.end();
    choosePage(SettingsPageChoice::pageOfSender(
        sender->objectName(), panel ? SettingsPageChoice::SenderKind::Panel : SettingsPageChoice::SenderKind::Other));
}

void SettingsWindow::pageButtonClick(QAbstractButton *button)
{
    // control1 gives 1; the same name through sm2Click also shows page 1, so each button opens its
    // group on its own page.
    const int digit = SettingsPageChoice::pageOfSender(button->objectName(), SettingsPageChoice::SenderKind::Other);
    showGroup(digit);
    sm2Click(button);
    Q_EMIT groupOpened(button);
}

void SettingsWindow::open(int page)
{
    const int button = SettingsPageChoice::buttonOfPage(page);
    // A page outside 0..11 has no button: the window stays hidden and unchanged.
    if (button < 0)
        return;
    showGroup(button);
    choosePage(page);
    Q_EMIT groupOpened(m_buttons[button]);
    show();
    raise();
    activateWindow();
}

void SettingsWindow::reject()
{
    QDialog::reject();
    // Closing by Escape or the title bar also shows the parent again, whatever widget it is.
    if (QWidget *main = parentWidget())
        main->show();
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on its screen only on the first show; later shows keep where the operator moved it.
    if (m_placed)
        return;
    m_placed = true;
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
