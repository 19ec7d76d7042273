#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Settings;

// The seller profiles behind the settings window's "基本设置" page: saving and deleting a
// shop's profile (its sellerini row). The page hands in what its edits hold and the id of the
// profile they show; 0 stands for a new profile, which has no row until it is saved. Every
// write goes to a row by its id; the shop list, the current shop and deleting go through
// Settings, so the shop combo, the shop menu and the gateway state follow.
class SellerProfiles
{
public:
    using Fields = QHash<QString, QString>; // column -> text

    // The profile columns the page edits, in the page's order.
    static const QStringList &columns();

    enum class Saved {
        Refused,  // nothing stored (no nick, or a nick another profile has); the operator was told
        Stored,   // a profile whose nick did not change: stored, the lists stay as they are
        Switched, // a new or renamed profile: stored, the lists rebuilt, the last profile current
    };

    explicit SellerProfiles(Settings &settings) : m_settings(settings) {}

    // "参数保存". Throws SqlError when the row cannot be written.
    Saved save(int id, const Fields &fields);
    // "删除用户": deletes the profile at once (no question); a new profile that was never
    // saved is dropped instead. The last profile in table order becomes current, or none is
    // current when none is left. Throws SqlError.
    void remove(int id);

    // Writes columns of one profile by its id in one statement and shows the new values in the
    // data hub's seller dataset. The column names come from code. Throws SqlError.
    static void writeProfile(int id, const QVariantMap &values);

private:
    Settings &m_settings;
};
