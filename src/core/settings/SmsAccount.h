#pragma once

#include <QString>

// A shop's SMS gateway account (table sms, one row per shop nick). The password is kept
// sealed by the SecretStore and opened only here, where it is about to be used.
struct SmsAccount
{
    QString user;
    QString password;

    // The shop's account with blanks around both texts removed; empty texts when the shop
    // has no row or its password cannot be opened. Throws SqlError on a database error.
    static SmsAccount read(const QString &nick);
    // Stores the account of a shop, sealing the password; creates the shop's own row when
    // it has none, so that no other shop's row is taken over. Throws SqlError.
    static void store(const QString &nick, const QString &user, const QString &password);
};
