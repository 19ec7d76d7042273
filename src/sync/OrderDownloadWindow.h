#pragma once

#include <QDialog>

// Downloads the current shop's orders from the marketplace.
class OrderDownloadWindow : public QDialog
{
    Q_OBJECT
public:
    explicit OrderDownloadWindow(QWidget *parent = nullptr);
    // Chooses the page of the progress notebook: 0 progress log, 1 province list.
    void setNotebookPage(int page) { notebookPage_ = page; }
    int notebookPage() const { return notebookPage_; }
    // "开始下载": starts a download with the window's current filters.
    void SpeedButton1Click();

private:
    int notebookPage_ = 0;
};
