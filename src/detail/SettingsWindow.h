#pragma once

#include "detail/SettingsPageChoice.h"

#include <QDialog>

#include <array>

class QAbstractButton;
class QAction;
class QFrame;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class PrinterOffsetGroup;
class Settings;

// The settings window: four page buttons on top, the side panels of the chosen button's
// group on the left, twelve pages beside them. Not modal and always on top; every change is
// stored at once, there is no OK or Cancel. Closing it shows the main window again.
//
// Its controls are views of the live Settings: the option boxes (named as the settings'
// flags) and the main window's menu checks follow each other through SettingsBinding, the
// printer combos follow Settings' printers.
//
// Adding a page's content: write a class in src/detail that builds its controls (named as
// the operator's documentation names them) into one widget and put it on its page with
// addSection(n, widget). Check boxes of a Settings flag are bound with SettingsBinding::bind.
// What a page does when its page button opens the group (locating the current shop or SMS
// row, the session-key label, the district filter and province list) hangs on groupOpened();
// what it reloads whenever it is shown hangs on pageShown(). The pages and their owners:
//   0 order checks (here)          1 shop profile              2 shop authorisation
//   3 printers, offsets, options (here)                        4 SMS account
//   5 SMS templates (aosms)        6 waybill templates, recognition options (here), coverage sync
//   7 packing-list templates       8 item list on waybills, refuse (here)
//   9 express per area (its district grid named DBGridEh2 takes the focus)
//  10, 11 template catalogue (no side panel)
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsWindow(Settings *settings, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // What the main window's settings menu and tray items run: the group of the page's
    // button, then the page, then the button's groupOpened; shown without blocking, in front.
    void open(int page);
    using QDialog::open;

    int page() const { return m_choice.page(); }
    // Shows page n within the group on show (the template pages' catalogue and "返 回").
    void showPage(int n) { choosePage(n); }
    QWidget *page(int n) const;
    // Puts a section on page n: at position (0 is the top) or, by default, under the others.
    void addSection(int n, QWidget *section, int position = -1);
    QAbstractButton *pageButton(int digit) const;
    // The template grids' popup item "派送范围同步" (N9): the template pages put it in their
    // popup; the window turns it on and off with the page shown.
    QAction *syncItem() const { return m_syncItem; }
    PrinterOffsetGroup *printerGroup() const { return m_printers; }

    // A side panel's click and a page button's click; the sender's name picks the page.
    void sm2Click(QObject *sender);
    void pageButtonClick(QAbstractButton *button);

Q_SIGNALS:
    // A page button's group was opened (by the button or by open()), after its page is shown.
    void groupOpened(QAbstractButton *button);
    void pageShown(int page);

protected:
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildFrame();
    void buildPages();
    void showGroup(int button);
    void choosePage(int page);

    Settings *m_settings;
    SettingsPageChoice m_choice;
    std::array<QToolButton *, 10> m_buttons{}; // by digit; only 0, 1, 4 and 6 exist
    std::array<QFrame *, SettingsPageChoice::PanelCount> m_panels{};
    std::array<QVBoxLayout *, SettingsPageChoice::PageCount> m_pageLayouts{};
    QStackedWidget *m_book = nullptr;
    QAction *m_syncItem = nullptr;
    PrinterOffsetGroup *m_printers = nullptr;
    bool m_placed = false;
};
