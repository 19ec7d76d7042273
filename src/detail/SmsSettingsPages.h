#pragma once

#include "detail/SmsSettings.h"

#include <QObject>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SettingsWindow;

// The settings window's two SMS pages, built onto the window's pages 4 and 5:
//   4 "短信帐号": the gateway account smsuser, the password smspwd (masked), "帐号保存" (sms)
//     and the balance link Label30;
//   5 "短信模版": the automatic shipping notice aosms (bound to its setting by the window), the
//     memos msgalert and sms4 (each refusing input beyond the template limit), the note on
//     the placeholders and a second "帐号保存" (SpeedButton4).
// Both save buttons store both pages. The fields show the current shop's row when the
// "短信设置" group is opened and again whenever another shop becomes current, so a save never
// writes one shop's account under another shop's nick.
class SmsSettingsPages : public QObject
{
    Q_OBJECT
public:
    SmsSettingsPages(Settings *settings, SettingsWindow *window);

    void smsClick();
    void Label30Click();
    // The current shop's row into the fields; what was typed and not saved is dropped.
    void reload();

private:
    QWidget *buildAccount(QWidget *page);
    QWidget *buildTemplates(QWidget *page);

    Settings *m_settings;
    SmsSettings m_logic;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_save = nullptr;
    QPlainTextEdit *m_alert = nullptr;
    QPlainTextEdit *m_logistics = nullptr;
    bool m_passwordTyped = false;
    QString m_shownNick; // whose row the fields show
};
