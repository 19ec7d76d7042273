/*
 * Builds the send-time page of the batch-edit dialog and turns its confirm button into a
 * scheduling call. The constructor makes the date-time picker and the framed button, lays them out
 * and adds the page as a tab. prepare() or open() then brings the page forward with the time of
 * day refreshed, and the click hands the picked moment to SmsCompose before closing the dialog.
 */
#include "sync/SmsSchedulePage.h"

#include "core/Clock.h"
#include "core/shell/Application.h"
#include "desk/BatchEditDialog.h"

#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

SmsSchedulePage::SmsSchedulePage(BatchEditDialog &dialog, DataHub *hub, std::function<void()> postPendingEdit)
    : m_dialog(dialog), m_compose(hub), m_postPendingEdit(std::move(postPendingEdit))
{
    setObjectName(QStringLiteral("t4"));
    m_sendtime = new QDateTimeEdit(this);
    m_sendtime->setObjectName(QStringLiteral("sendtime"));
    m_sendtime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_sendtime->setCalendarPopup(true);
    m_sendtime->setToolTip(QStringLiteral("订单付款时间段"));
    m_sendtime->setStatusTip(m_sendtime->toolTip());
    m_sendtime->setMinimumWidth(180);
    m_sendtime->setDate(clockNow().date()); // the batch-edit dialog's creation sets today

    QToolButton *ok = nullptr;
    QFrame *shape = BatchEditDialog::framedButton("SpeedButton5", "确 定", &ok);
    connect(ok, &QToolButton::clicked, this, &SmsSchedulePage::SpeedButton5Click);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(QStringLiteral("定时发送短信任务："), this), 0, 0);
    grid->addWidget(m_sendtime, 0, 1);
    grid->addWidget(shape, 1, 1, Qt::AlignRight);
    grid->setRowStretch(2, 1);

    // The tab's caption is the object name set at the top, so setObjectName must run before this
    // line.
    m_dialog.pages()->addTab(this, objectName());
}

void SmsSchedulePage::prepare()
{
    m_dialog.setWindowTitle(QStringLiteral("短信任务定时发送"));
    m_dialog.pages()->setCurrentWidget(this);
    // Only the time of day changes here; the date stays as the constructor set it or as the
    // operator last left it.
    m_sendtime->setTime(clockNow().time());
}

void SmsSchedulePage::open()
{
    prepare();
    // Opened from the job manager, which stays on top: the modal dialog must not sit under it.
    const bool onTop = m_dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    m_dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_dialog.exec();
    // The caller's own flag comes back after exec() returns, so the dialog does not stay on top
    // when it is later shown for other pages.
    m_dialog.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void SmsSchedulePage::SpeedButton5Click()
{
    guarded([this] {
        // Runs before scheduling, so an edit still open in the job grid is stored before the
        // selected jobs get their time.
        if (m_postPendingEdit)
            m_postPendingEdit();
        m_compose.schedule(m_sendtime->dateTime());
    });
    m_dialog.close();
}
