#pragma once

#include "sync/SmsCompose.h"

#include <QDialog>

#include <functional>

class DataHub;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTextEdit;
class QToolButton;
class Settings;

// Makes SMS jobs for a typed number or a number file, edits one job, shows the message history of a
// number and deletes a number's jobs. Shown without blocking the job manager, which opens it in one
// of its modes; the caption of SpeedButton1 ("生成任务" or "保存任务") is the mode.
class SmsComposeDialog : public QDialog
{
    Q_OBJECT
public:
    // settings give the current shop (null: none); hub (may be null) holds the job lists.
    SmsComposeDialog(const Settings *settings, DataHub *hub, QWidget *parent = nullptr);

    // "添加短信" (fileJob false: file controls hidden) and "导入文本" (shown): an empty new job.
    void openNew(bool fileJob);
    // A double click on a job: edits job id; numbers with a "," go to the numbers box.
    void openJob(qint64 id, const QString &numbers, const QString &text);

    bool isEditing() const;
    qint64 editedJob() const { return m_jobId; }

    // Asks for the number file; empty when cancelled. A file dialog unless replaced (tests).
    std::function<QString()> chooseFile;

    static QString makeCaption(); // "生成任务"
    static QString saveCaption(); // "保存任务"

public Q_SLOTS:
    void memo1Change();
    void SpeedButton1Click(); // make or save, also Button1
    void SpeedButton2Click(); // the number's history, also choosing a number of ComboBox1
    void SpeedButton3Click(); // delete
    void selfsClick();        // choose the number file

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void FormCreate();
    void showMode(const QString &caption);
    QString nick() const;

    const Settings *m_settings;
    SmsCompose m_compose;
    qint64 m_jobId = -1;
    QToolButton *m_speed1 = nullptr;
    QToolButton *m_speed2 = nullptr;
    QToolButton *m_speed3 = nullptr;
    QComboBox *m_number = nullptr;   // ComboBox1
    QFrame *m_shape = nullptr;       // Shape1 around selfs
    QLineEdit *m_fs = nullptr;
    QTextEdit *m_numbers = nullptr;  // RichEdit1
    QPlainTextEdit *m_memo = nullptr;
    QLabel *m_counter = nullptr;     // Label2
    QStatusBar *m_status = nullptr;
};
