#pragma once

#include "detail/SellerProfiles.h"
#include "detail/ShopAuthorisation.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QDataWidgetMapper;
class HubDataset;
class Settings;

// The settings window's "基本设置" page: the shop combo ComboBox2 ("默认店铺："), the buttons
// "添加用户", "参数保存", "删除用户", the link "自动获取店铺信息" (Label5) and the profile edits,
// each named as its sellerini column.
//
// The edits show the data hub's seller dataset on its current row through a widget mapper
// that writes nothing by itself: "参数保存" hands what they hold to SellerProfiles, which
// writes the row by its id. "添加用户" empties them into a new profile that has no row until
// it is saved; a shop switch or a new opening of the page drops it unsaved.
class SellerProfilePage : public QWidget
{
    Q_OBJECT
public:
    explicit SellerProfilePage(Settings *settings, QWidget *parent = nullptr);

    // The page's button group was opened: the seller dataset goes to the current shop's row.
    void groupOpened();
    // The id of the profile the edits show; 0 for a new one (or none at all).
    int shownId() const;
    ShopAuthorisation &authorisation() { return m_authorisation; }

    void SpeedButton1Click(); // 添加用户
    void SpeedButton2Click(); // 参数保存
    void SpeedButton3Click(); // 删除用户
    void Label5Click();       // 自动获取店铺信息

private:
    QWidget *buildProfile();
    QWidget *buildPackingList();
    QWidget *addEdit(const QString &column, bool multiLine);
    void fillShops();
    void followCurrentShop();
    void showRow();
    SellerProfiles::Fields fields() const;

    Settings *m_settings;
    SellerProfiles m_profiles;
    ShopAuthorisation m_authorisation;
    HubDataset *m_seller = nullptr; // the data hub's, when there is one
    QDataWidgetMapper *m_mapper = nullptr;
    QComboBox *m_shops = nullptr;
    QHash<QString, QWidget *> m_edits; // by column
    bool m_mapped = false;
    bool m_adding = false;
};
