#pragma once

#include "sync/SmsCompose.h"

#include <QWidget>

#include <functional>

class BatchEditDialog;
class QDateTimeEdit;

// The batch-edit dialog's send-time page t4: a date and time for every selected waiting SMS job.
// It adds itself to the dialog's pages; its date starts as the day it was made and the job
// manager's "定时发送" sets the time of day to now each time it opens the page.
class SmsSchedulePage : public QWidget
{
    Q_OBJECT
public:
    // hub (may be null) holds the job list; postPendingEdit stores an edit open in the job grid.
    SmsSchedulePage(BatchEditDialog &dialog, DataHub *hub, std::function<void()> postPendingEdit = {});

    // Caption "短信任务定时发送", this page, the picker's time of day now; modal.
    void open();
    // Captions and page as open() sets them, without showing the dialog.
    void prepare();

public Q_SLOTS:
    void SpeedButton5Click(); // "确 定": schedule, then close the dialog

private:
    BatchEditDialog &m_dialog;
    SmsCompose m_compose;
    std::function<void()> m_postPendingEdit;
    QDateTimeEdit *m_sendtime = nullptr;
};
