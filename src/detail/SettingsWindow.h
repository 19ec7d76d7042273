#pragma once

#include <QDialog>

// The settings window; opened on one of its pages, not modal.
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget *parent = nullptr);
    // Shows the window on a page: 0 order checks, 1 common settings, 2 shop authorisation,
    // 4 SMS, 6 printing.
    void open(int page);
    using QDialog::open;
    int page() const { return page_; }

private:
    int page_ = 0;
};
