#pragma once

#include <QObject>

#include <memory>

class CoverageSync;
class DataHub;
class PictureProgressBar;
class QLabel;
class SettingsWindow;
class StatusPicture;
class StepTimer;

// The coverage sync's controls on the settings window's page 6 "快递单模版": the button
// "网点同步" (SpeedButton5), the status picture Image4, the label kdmsg and the progress bar
// (its fill named bar); and the template popup's item "派送范围同步" (N9) for the current
// waybill template's company. The sync runs on the window's timers Timer1 and Timer2.
class CoverageSyncPage : public QObject
{
    Q_OBJECT
public:
    // hub may be null (no database): the button then does nothing.
    CoverageSyncPage(DataHub *hub, SettingsWindow *window);
    ~CoverageSyncPage() override;

    CoverageSync *sync() const { return m_sync; }
    void N9Click();

private:
    DataHub *m_hub;
    std::unique_ptr<StepTimer> m_timer1;
    std::unique_ptr<StepTimer> m_timer2;
    CoverageSync *m_sync = nullptr;
    StatusPicture *m_image4 = nullptr;
    QLabel *m_kdmsg = nullptr;
    PictureProgressBar *m_bar = nullptr;
};
