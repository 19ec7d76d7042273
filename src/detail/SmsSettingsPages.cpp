/*
 * Builds the SMS account page and the SMS template page onto settings pages 4 and 5, and connects
 * them to an SmsSettings object that loads and stores the current shop's account and templates.
 * reload copies the stored row into the fields. It runs at construction, when page 4's group
 * button is opened, and whenever the current shop changes. Both save buttons call smsClick, which
 * passes the password only if the operator typed into it, and reloads after a successful save. The
 * balance link asks SmsSettings for the balance and shows a non-empty answer as the account page's
 * save button tooltip; reload clears that tooltip once a different shop is shown.
 */
#include "detail/SmsSettingsPages.h"

#include "core/Prompts.h"
#include "core/settings/Settings.h"
#include "detail/EventHook.h"
#include "detail/SettingsWindow.h"
#include "report/PlainText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {
// Makes a memo refuse what goes beyond `limit` characters: of a typed or pasted text only as
// much is kept as still fits, as a memo with a maximum length does.
void limitLength(QPlainTextEdit *memo, int limit)
{
    // State shared by the two connections below. It is held through a shared_ptr so that it lives
    // as long as the lambdas that capture it.
    struct Change
    {
        int end = -1; // where the last insertion ended
        // True while the handler removes text itself. The removal emits textChanged again, and
        // this flag makes that nested call return at once instead of cutting a second time.
        bool cutting = false;
    };
    auto change = std::make_shared<Change>();
    QTextDocument *doc = memo->document();
    // Records where the latest insertion ended, from the document's position and added count. The
    // textChanged handler reads this to know which characters are the new ones.
    QObject::connect(doc, &QTextDocument::contentsChange, memo,
                     [change](int position, int, int added) { change->end = position + added; });
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, doc, change, limit] {
        if (change->cutting)
            return;
        const QString text = doc->toPlainText();
        // For example, with a limit of 70 and a text of 75 characters, the excess is 5. Zero or
        // less means the text fits and nothing is cut.
        const int excess = int(text.size()) - limit;
        if (excess <= 0)
            return;
        int end = change->end;
        // Example: pasting 10 characters at position 20 gives end 30, start 25, so the last 5
        // pasted characters go and the first 5 stay. If the recorded end cannot hold the whole
        // excess, or lies past the text, the surplus is cut from the end of the text instead.
        if (end < excess || end > text.size())
            end = int(text.size()); // not known where it came in: the end goes
        int start = end - excess;
        // If start would fall between a high and a low surrogate, it moves back one place, so the
        // text ends one unit under the limit.
        if (start > 0 && text.at(start - 1).isHighSurrogate())
            --start; // never half of a character pair
        // The flag is raised only around the cursor removal, which is the one step that re-enters
        // this handler.
        change->cutting = true;
        QTextCursor cut(doc);
        cut.setPosition(start);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        change->cutting = false;
    });
}

// Wraps a new memo in a captioned group box of fixed height and caps its length at
// SmsSettings::templateLimit. It adds the group to the caller's layout and returns the memo so the
// caller can read and fill it.
QPlainTextEdit *templateMemo(const char *name, const char *caption, QWidget *parent, QBoxLayout *layout)
{
    auto *group = new QGroupBox(QString::fromUtf8(caption), parent);
    auto *inside = new QVBoxLayout(group);
    auto *memo = new QPlainTextEdit(group);
    memo->setObjectName(QLatin1String(name));
    memo->setFixedHeight(80);
    limitLength(memo, SmsSettings::templateLimit);
    inside->addWidget(memo);
    layout->addWidget(group);
    return memo;
}

// Both pages use the same caption for their save buttons; only the object name tells them apart.
QPushButton *saveButton(const char *name, QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("帐号保存"), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

// buildAccount and buildTemplates must run before reload, because reload writes into the widgets
// they create.
SmsSettingsPages::SmsSettingsPages(Settings *settings, SettingsWindow *window)
    : QObject(window), m_settings(settings), m_logic(*settings, prompts())
{
    setObjectName(QStringLiteral("smsPages"));
    window->addSection(4, buildAccount(window->page(4)));
    window->addSection(5, buildTemplates(window->page(5)));
    // Any group opened in the window emits this signal; only page 4's button reloads, so opening
    // other groups keeps unsaved typing.
    connect(window, &SettingsWindow::groupOpened, this, [this, window](QAbstractButton *button) {
        if (button == window->pageButton(4))
            reload();
    });
    connect(m_settings, &Settings::currentShopChanged, this, &SmsSettingsPages::reload);
    reload();
}

QWidget *SmsSettingsPages::buildAccount(QWidget *page)
{
    auto *w = new QWidget(page);
    auto *form = new QFormLayout(w);
    form->setContentsMargins(0, 0, 0, 0);
    m_user = new QLineEdit(w);
    m_user->setObjectName(QStringLiteral("smsuser"));
    m_password = new QLineEdit(w);
    m_password->setObjectName(QStringLiteral("smspwd"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密  码："), m_password);

    auto *row = new QHBoxLayout;
    m_save = saveButton("sms", w);
    // A label made to look like a link: underlined through rich text, with a pointing cursor and
    // blue text.
    auto *query = new QLabel(QStringLiteral("<u>查询短信帐户当前余额</u>"), w);
    query->setObjectName(QStringLiteral("Label30"));
    query->setCursor(Qt::PointingHandCursor);
    QPalette link = query->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    query->setPalette(link);
    row->addWidget(m_save);
    row->addWidget(query);
    row->addStretch();
    form->addRow(row);

    // Only what the operator types counts as a new password.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    connect(m_save, &QPushButton::clicked, this, &SmsSettingsPages::smsClick);
    // A QLabel has no clicked signal, so the mouse release is caught through EventHook instead.
    EventHook::on(query, QEvent::MouseButtonRelease, [this] { Label30Click(); });
    return w;
}

QWidget *SmsSettingsPages::buildTemplates(QWidget *page)
{
    auto *w = new QWidget(page);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *aosms = new QCheckBox(QStringLiteral("启用发货自动短信提醒"), w);
    // Nothing here connects the box; it is named after the Aosms flag.
    aosms->setObjectName(Settings::flagName(Settings::Aosms));
    layout->addWidget(aosms);
    m_alert = templateMemo("msgalert", "发货自动短信提醒内容模版", w, layout);
    m_logistics = templateMemo("sms4", "物流流转信息短信提醒内容模版", w, layout);
    auto *note = new QLabel(QStringLiteral("注：[日期][买家姓名] [快递类型] [快递单号] [掌柜旺旺] [店铺网址]将自动替换"), w);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *row = new QHBoxLayout;
    QPushButton *save = saveButton("SpeedButton4", w);
    row->addWidget(save);
    row->addStretch();
    layout->addLayout(row);
    // This button runs the same smsClick as the account page's button, so it saves the account
    // fields as well as the templates.
    connect(save, &QPushButton::clicked, this, &SmsSettingsPages::smsClick);
    return w;
}

void SmsSettingsPages::reload()
{
    const SmsSettings::Account a = m_logic.load();
    m_user->setText(a.user);
    m_password->setText(a.password);
    // Cleared after setText, which does not emit textEdited. A password that was only loaded
    // therefore never counts as typed.
    m_passwordTyped = false;
    m_alert->setPlainText(a.msgalert);
    m_logistics->setPlainText(a.sms4);
    // Another shop's balance is no hint for this one.
    if (m_settings->currentNick() != m_shownNick)
        m_save->setToolTip(QString());
    m_shownNick = m_settings->currentNick();
}

void SmsSettingsPages::smsClick()
{
    // When nothing was typed, save receives no password instead of the text loaded into the field.
    const std::optional<QString> password =
        m_passwordTyped ? std::optional<QString>(m_password->text()) : std::nullopt;
    // Only a successful save reloads the fields; after a failed save they keep what was typed.
    if (m_logic.save(m_user->text(), password, m_alert->toPlainText(), m_logistics->toPlainText()))
        reload();
}

void SmsSettingsPages::Label30Click()
{
    // Uses the field contents, not the stored row, so credentials can be checked before they are
    // saved.
    const QString left = m_logic.balance(m_user->text(), m_password->text());
    // An empty answer leaves any earlier balance tooltip in place.
    if (!left.isEmpty())
        m_save->setToolTip(plainToolTip(left));
}
