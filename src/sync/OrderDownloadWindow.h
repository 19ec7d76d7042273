#pragma once

#include "sync/MemoSync.h"
#include "sync/OrderDownload.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class DataHub;
class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class QToolButton;

// The order download window (Tmyorder): the download's filters, the province list and the
// progress log. The download itself is OrderDownload; the window only gathers the filter and
// shows what the download writes.
class OrderDownloadWindow : public QDialog
{
    Q_OBJECT
public:
    explicit OrderDownloadWindow(QWidget *parent = nullptr, DataHub *hub = nullptr);

    // The page of Notebook1: 0 "mo" (progress log), 1 "sf" (province list).
    void setNotebookPage(int page);
    int notebookPage() const;

    // "开始下载": a download with the window's current filters (also pressed by the main
    // window's toolbar without the window being shown).
    void SpeedButton1Click();
    // "按选定省份下载订单>>>": the province list.
    void Label4Click();
    // A check mark of the province list changed: the list is stored in config.area.
    void sf26Click();

    DownloadFilter filter() const;
    QString provinceList() const; // checked provinces, each followed by "-"
    QString flagList() const;     // checked flags 0..5, each followed by "-"

    // The main window's hooks (paid queue, check tree) go in here; the log hooks are the window's.
    OrderDownload &download() { return m_download; }
    // The memo sync the download hands over to (its memo list is Memo2); it owns the task
    // lists for the window's whole life. The main window's "刷新订单" calls its getmemo.
    MemoSync &memoSync() { return *m_memoSync; }
    // The actions topats (mode choice), toprs (one poll) and mychk (the after-download steps).
    void topatsExecute();
    void toprsExecute();
    void mychkExecute();
    // What mychk runs: the after-download steps; nothing while unset.
    std::function<void()> afterDownloadSteps;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();

    OrderDownload m_download;
    MemoSync *m_memoSync = nullptr;
    QTimer *m_timer1 = nullptr;
    QAction *m_topats = nullptr;
    QAction *m_toprs = nullptr;
    QAction *m_mychk = nullptr;
    bool m_running = false;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QComboBox *m_status = nullptr;
    QComboBox *m_rating = nullptr;
    QLineEdit *m_nick = nullptr;
    QList<QCheckBox *> m_flags;
    QLabel *m_label4 = nullptr;
    QToolButton *m_button = nullptr;
    QStackedWidget *m_notebook = nullptr;
    QPlainTextEdit *m_memo1 = nullptr;
    QPlainTextEdit *m_memo2 = nullptr;
    QListWidget *m_sf26 = nullptr;
};
