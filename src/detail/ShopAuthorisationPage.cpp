/*
 * Builds the shop authorisation page: a form with the current shop's nick, key, secret and masked
 * session key, and a memo and buttons that pass pasted authorisation text to m_authorisation.
 * Every shown value comes from ShopAuthorisation, which is built on the same Settings. reload
 * reads it again at construction, when the page's group opens, and when Settings reports a shop
 * switch. m_secretTyped links the secret edit to saving: typing sets it, reload clears it, and
 * SpeedButton8Click reads it to decide whether a secret is passed on at all.
 */
#include "detail/ShopAuthorisationPage.h"

#include "core/settings/Settings.h"
#include "detail/EventHook.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ShopAuthorisationPage::ShopAuthorisationPage(Settings *settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_authorisation(*settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *api = new QGroupBox(QStringLiteral("Open API参数设置"), this);
    auto *form = new QFormLayout(api);
    // The page acts on the shop chosen in 默认店铺: it says which one.
    m_shop = new QLabel(api);
    m_shop->setTextFormat(Qt::PlainText);
    m_shop->setObjectName(QStringLiteral("shopName"));
    form->addRow(QStringLiteral("店铺："), m_shop);
    m_appKey = new QLineEdit(api);
    m_appKey->setObjectName(QStringLiteral("app_key"));
    m_appSecret = new QLineEdit(api);
    m_appSecret->setObjectName(QStringLiteral("app_sercet"));
    m_appSecret->setEchoMode(QLineEdit::Password);
    m_sk = new QLabel(api);
    m_sk->setTextFormat(Qt::PlainText);
    m_sk->setObjectName(QStringLiteral("sk"));
    form->addRow(QStringLiteral("App_Key："), m_appKey);
    form->addRow(QStringLiteral("App_Sercet："), m_appSecret);
    form->addRow(QStringLiteral("SessionKey："), m_sk);
    layout->addWidget(api);

    auto *activation = new QGroupBox(QStringLiteral("应用激活 "), this);
    auto *grid = new QGridLayout(activation);
    m_memo = new QPlainTextEdit(activation);
    m_memo->setObjectName(QStringLiteral("Memo2"));
    m_memo->setPlaceholderText(QStringLiteral("双击此处粘贴授权后 点击激活参数"));
    m_memo->setMaximumHeight(120);
    // The memo spans all four columns of row 0, so the two radio buttons and the two push buttons
    // share row 1 beneath it.
    grid->addWidget(m_memo, 0, 0, 1, 4);
    m_container = new QRadioButton(QStringLiteral("在线订购应用激活"), activation);
    m_container->setObjectName(QStringLiteral("RadioButton1"));
    m_backOffice = new QRadioButton(QStringLiteral("商家后台应用激活"), activation);
    m_backOffice->setObjectName(QStringLiteral("RadioButton2"));
    auto *act = new QPushButton(QStringLiteral("激活参数"), activation);
    act->setObjectName(QStringLiteral("act"));
    auto *save = new QPushButton(QStringLiteral("参数保存"), activation);
    save->setObjectName(QStringLiteral("SpeedButton8"));
    save->setToolTip(QStringLiteral("打开链接网站复制SESSION"));
    grid->addWidget(m_container, 1, 0);
    grid->addWidget(m_backOffice, 1, 1);
    grid->addWidget(act, 1, 2);
    grid->addWidget(save, 1, 3);
    layout->addWidget(activation);
    layout->addWidget(new QLabel(QStringLiteral("没有淘宝API授权的请 联系我们绑定店铺授权"), this));

    // Only what the operator types counts as a new secret.
    connect(m_appSecret, &QLineEdit::textEdited, this, [this] { m_secretTyped = true; });
    connect(m_container, &QRadioButton::clicked, this, &ShopAuthorisationPage::RadioButton1Click);
    connect(m_backOffice, &QRadioButton::clicked, this, &ShopAuthorisationPage::RadioButton2Click);
    connect(act, &QPushButton::clicked, this, &ShopAuthorisationPage::actClick);
    connect(save, &QPushButton::clicked, this, &ShopAuthorisationPage::SpeedButton8Click);
    // A QPlainTextEdit gets its mouse events on its viewport, so the hook sits there; hooking the
    // edit itself would not see the double click.
    EventHook::on(m_memo->viewport(), QEvent::MouseButtonDblClick, [this] { Memo2DblClick(); });
    // A shop switch reloads key, secret and session key, so the edits never show the previous
    // shop's values.
    connect(m_settings, &Settings::currentShopChanged, this, &ShopAuthorisationPage::reload);
    reload();
}

void ShopAuthorisationPage::groupOpened() { reload(); }

void ShopAuthorisationPage::reload()
{
    const QString nick = m_settings->currentNick();
    // With no current shop the label shows a hint telling the operator to add or choose a user
    // first, instead of an empty name.
    m_shop->setText(nick.isEmpty() ? QStringLiteral("未选择店铺，请先在 基本设置 中添加或选择用户") : nick);
    const ShopAuthorisation::Credentials c = m_authorisation.credentials();
    m_appKey->setText(c.appKey);
    // setText does not emit textEdited, so loading the stored secret does not count as typing it.
    m_appSecret->setText(c.appSecret);
    // Cleared after every load, so a secret that came from storage is never mistaken for one the
    // operator typed.
    m_secretTyped = false;
    showSessionKey();
}

void ShopAuthorisationPage::showSessionKey() { m_sk->setText(ShopAuthorisation::sessionKeyShown()); }

void ShopAuthorisationPage::RadioButton1Click()
{
    // Uses the key as it stands in the edit, even when it has not been saved yet.
    m_authorisation.openPage(ShopAuthorisation::Page::Container, m_appKey->text());
}

void ShopAuthorisationPage::RadioButton2Click()
{
    m_authorisation.openPage(ShopAuthorisation::Page::BackOffice, m_appKey->text());
}

void ShopAuthorisationPage::Memo2DblClick()
{
    // The clipboard text replaces the whole memo rather than being inserted at the cursor.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        m_memo->setPlainText(clipboard->text());
}

void ShopAuthorisationPage::actClick()
{
    // The memo is cleared only when activation succeeds, so failed text stays there to be
    // corrected; the session key label is refreshed in both cases.
    if (m_authorisation.act(m_memo->toPlainText(), m_backOffice->isChecked()))
        m_memo->clear();
    showSessionKey();
}

void ShopAuthorisationPage::SpeedButton8Click()
{
    // nullopt when the operator typed nothing, which tells saveCredentials to keep the stored
    // secret.
    const std::optional<QString> secret = m_secretTyped ? std::optional<QString>(m_appSecret->text()) : std::nullopt;
    // On success reload shows what was stored and clears m_secretTyped again.
    if (m_authorisation.saveCredentials(m_appKey->text(), secret))
        reload();
}
