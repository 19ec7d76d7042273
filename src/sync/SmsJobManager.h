#pragma once

#include "sync/SmsSender.h"

#include <QDialog>

class DataHub;
class Settings;

// Lists, schedules and sends the SMS jobs.
class SmsJobManager : public QDialog
{
    Q_OBJECT
public:
    // settings give the current shop's SMS account; hub (may be null) holds the job list.
    SmsJobManager(Settings &settings, DataHub *hub, QWidget *parent = nullptr);
    // Chooses the job view: 1 waiting, 2 sent, 3 refused, 4 all.
    void nav1Click(int view);
    int view() const { return view_; }

    // "执行任务": every start of SMS sending in the program comes here.
    void sms1Click() { m_sender.sms1Click(); }
    // "中止任务"
    void SpeedButton2Click() { m_sender.SpeedButton2Click(); }
    SmsSender &sender() { return m_sender; }

private:
    int view_ = 1;
    SmsSender m_sender;
};
