#pragma once

#include "detail/ShopAuthorisation.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class Settings;

// The settings window's "店铺授权" page: the current shop's application key (app_key) and
// secret (app_sercet, shown as stars), the session key in force (sk, masked), the memo Memo2
// that takes a pasted session key or authorisation code (a double click pastes the
// clipboard), the two ways to open the authorisation page (RadioButton1, RadioButton2),
// "激活参数" (act) and "参数保存" (SpeedButton8).
//
// The key and secret edits show the current shop's and are read again on every shop switch
// and every opening of the page; "参数保存" stores the key, and the secret only when the
// operator typed one, so a secret that cannot be opened this run is never overwritten.
class ShopAuthorisationPage : public QWidget
{
    Q_OBJECT
public:
    explicit ShopAuthorisationPage(Settings *settings, QWidget *parent = nullptr);

    ShopAuthorisation &authorisation() { return m_authorisation; }

    // The page's button group was opened: key, secret and the session key shown again.
    void groupOpened();

    void RadioButton1Click();
    void RadioButton2Click();
    void Memo2DblClick();
    void actClick();
    void SpeedButton8Click();

private:
    void reload();
    void showSessionKey();

    Settings *m_settings;
    ShopAuthorisation m_authorisation;
    QLineEdit *m_appKey = nullptr;
    QLineEdit *m_appSecret = nullptr;
    QLabel *m_shop = nullptr;
    QLabel *m_sk = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QRadioButton *m_container = nullptr;
    QRadioButton *m_backOffice = nullptr;
    bool m_secretTyped = false;
};
