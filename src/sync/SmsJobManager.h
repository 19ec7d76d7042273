#pragma once

#include <QDialog>

// Lists, schedules and sends the SMS jobs.
class SmsJobManager : public QDialog
{
    Q_OBJECT
public:
    explicit SmsJobManager(QWidget *parent = nullptr);
    // Chooses the job view: 1 waiting, 2 sent, 3 refused, 4 all.
    void nav1Click(int view);
    int view() const { return view_; }

private:
    int view_ = 1;
};
