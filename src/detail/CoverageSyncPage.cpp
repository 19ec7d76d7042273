/*
 * Builds the coverage sync's row on page 6 of the settings window and wires it both ways: the
 * button and the template popup's item start the sync, and the sync's three signals drive the
 * status picture, the label and the bar. The page owns the two step timers and creates them before
 * the sync, which takes them by reference; the sync itself is a child of the page. A missing hub
 * turns both entry points into no-ops here, before the sync is reached.
 */
#include "detail/CoverageSyncPage.h"

#include "core/Prompts.h"
#include "core/StepTimer.h"
#include "core/data/DataHub.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "desk/PictureProgressBar.h"
#include "desk/StatusPicture.h"
#include "detail/CoverageSync.h"
#include "detail/SettingsWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>

CoverageSyncPage::CoverageSyncPage(DataHub *hub, SettingsWindow *window)
    : QObject(window), m_hub(hub), m_timer1(std::make_unique<QtStepTimer>(CoverageSync::downloadIntervalMs)),
      m_timer2(std::make_unique<QtStepTimer>(CoverageSync::storeIntervalMs))
{
    // hubHttp() serves the connectivity probe and uweb::downloadHttp() the file downloads, in the
    // order the sync's constructor takes them.
    m_sync = new CoverageSync(hubHttp(), uweb::downloadHttp(), prompts(), *m_timer1, *m_timer2, hub, this);

    QWidget *page = window->page(6);
    auto *row = new QWidget(page);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton(QStringLiteral("网点同步"), row);
    button->setObjectName(QStringLiteral("SpeedButton5"));
    connect(button, &QPushButton::clicked, this, [this] {
        // Without a database the click is dropped here, so the sync never starts.
        if (m_hub)
            m_sync->SpeedButton5Click();
    });
    m_image4 = new StatusPicture(QStringLiteral("Image4"), row);
    m_kdmsg = new QLabel(row);
    // Plain text means a template name containing markup characters shows as written instead of
    // being rendered.
    m_kdmsg->setTextFormat(Qt::PlainText); // shows template names
    m_kdmsg->setObjectName(QStringLiteral("kdmsg"));

    PictureProgressBar::Names names;
    names.leftEnd = QStringLiteral("barl");
    names.rightEnd = QStringLiteral("barr");
    names.track = QStringLiteral("bar0");
    names.fill = QStringLiteral("bar");
    m_bar = new PictureProgressBar(names, row);
    layout->addWidget(button);
    layout->addWidget(m_image4);
    // The message over its bar: beside it, "正在更新：" and a template name would run under the bar.
    auto *progress = new QVBoxLayout;
    progress->setSpacing(2);
    progress->addWidget(m_kdmsg);
    progress->addWidget(m_bar);
    layout->addLayout(progress);
    layout->addStretch();
    window->addSection(6, row);

    // Any picture other than Loading or Done, NoPicture included, shows StatusPicture::None.
    connect(m_sync, &CoverageSync::pictureChanged, m_image4, [this](CoverageSync::Picture p) {
        m_image4->showKind(p == CoverageSync::Loading ? StatusPicture::Loading
                           : p == CoverageSync::Done  ? StatusPicture::Done
                                                      : StatusPicture::None);
    });
    connect(m_sync, &CoverageSync::messageChanged, m_kdmsg, &QLabel::setText);
    connect(m_sync, &CoverageSync::fillChanged, m_bar, &PictureProgressBar::setFillWidth);
    connect(window->syncItem(), &QAction::triggered, this, &CoverageSyncPage::N9Click);
}

CoverageSyncPage::~CoverageSyncPage() = default;

void CoverageSyncPage::N9Click()
{
    // With no selected template (row -1) nothing happens; an empty company code is then ignored by
    // the sync itself.
    if (m_hub && m_hub->prmoudle->currentRow() >= 0)
        m_sync->N9Click(m_hub->prmoudle->currentValue(QStringLiteral("company_code")).toString());
}
