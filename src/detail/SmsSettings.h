#pragma once

#include <QString>

#include <optional>

class Prompts;
class Settings;

// The current shop's SMS gateway account and its two notice templates (table sms, one row
// per shop nick, matched with letter case ignored), and the balance query of the account.
//
// Only the current shop's own row is ever read or written: a shop without a row shows empty
// fields, and its first save creates its row, so no other shop's account is taken over.
// The password is sealed in the database and opened only to be shown in its masked edit.
class SmsSettings
{
public:
    // The longest template the gateway's messages take.
    static constexpr int templateLimit = 130;

    struct Account
    {
        QString user;
        QString password; // empty when none is stored or it cannot be opened this run
        QString msgalert; // the shipping notice template
        QString sms4;     // the logistics notice template
    };

    SmsSettings(Settings &settings, Prompts &prompts);

    // The current shop's row; empty fields when the shop has none (or no shop is current).
    // Throws SqlError.
    Account load() const;

    // "帐号保存": stores account, password and both templates (each cut to templateLimit) in
    // the current shop's row, in one transaction, creating the row when missing. The password
    // is stored only when the operator typed one (typedPassword set): a password that was not
    // typed keeps what is stored, also one that cannot be opened this run. Then tells the
    // operator. False (and a message) when no shop is current. Throws SqlError and
    // SecretStore::Error; nothing is stored then and no success is shown.
    bool save(const QString &user, const std::optional<QString> &typedPassword, const QString &msgalert,
              const QString &sms4);

    // "查询短信帐户当前余额": asks the gateway and shows the answer. Returns the balance text
    // when the gateway told one (the hint of the save button), else empty.
    QString balance(const QString &user, const QString &password);

    // A template as far as a memo takes it: at most templateLimit characters, never half of
    // a character pair.
    static QString cutTemplate(const QString &text);

private:
    Settings &m_settings;
    Prompts &m_prompts;
};
