#pragma once

#include "detail/AreaExpress.h"

#include <QObject>

#include <optional>

class DataHub;
class OrderGrid;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class Settings;
class SettingsWindow;

// The settings window's page 9 "指定快递派送": the province combo state, the keyword edit
// qarea, "全选" (CheckBox1), the express list edit Edit1 with "指定快递" (Label41), and the
// district grid DBGridEh2 with its popup PopupMenu1. The page buttons "订单打印" and "订单体检"
// clear the district filter, offer the template names in Edit1 and fill the province list once.
class AreaExpressPage : public QObject
{
    Q_OBJECT
public:
    // hub may be null (no database): the page then shows an empty grid and does nothing.
    AreaExpressPage(Settings *settings, DataHub *hub, SettingsWindow *window);

    void stateChange();
    void qareaChange();
    void CheckBox1Click();
    void Edit1Click();
    void Label41Click();
    void N1Click();
    void N2Click();
    void groupOpened(QAbstractButton *button);

private:
    SettingsWindow *m_window;
    Settings *m_settings;
    std::optional<AreaExpress> m_areas;
    QComboBox *m_state = nullptr;
    QLineEdit *m_qarea = nullptr;
    QCheckBox *m_all = nullptr;
    QLineEdit *m_edit1 = nullptr;
    OrderGrid *m_grid = nullptr;
    QMenu *m_popup = nullptr;
};
