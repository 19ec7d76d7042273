#pragma once

#include "detail/TemplateStore.h"

#include <QList>
#include <QObject>

#include <utility>

class DataHub;
class HubDataset;
class QComboBox;
class QLineEdit;
class QMenu;
class QTableView;
class Settings;
class SettingsWindow;

// The settings window's template pages, built onto its pages:
//   6 "快递单模版": the default waybill combo ComboBox1, delete, edit, the catalogue, and the
//     grid DBGridEh1 of the waybill templates in use;
//   7 "发货单模版": the packing-list combo mplist, the same buttons and the grid mlist;
//  11 / 10: the waybill / packing-list catalogue with its search (Edit3 / Edit2), "添 加" and
//     "返 回".
// The grids of pages 6 and 7 share the popup kdmb; its items act on the page shown.
class TemplatePages : public QObject
{
    Q_OBJECT
public:
    // hub may be null (no database): the pages then show empty grids and do nothing.
    TemplatePages(Settings *settings, DataHub *hub, SettingsWindow *window);

    void ComboBox1Change();
    void mplistChange();
    void deleteClick(TemplateStore::Kind kind);
    void editClick(TemplateStore::Kind kind);
    void catalogueClick(TemplateStore::Kind kind);
    void searchClick(TemplateStore::Kind kind);
    void addClick(TemplateStore::Kind kind);
    void N8Click();
    void DBGridEh1TitleClick(int column);
    // The kind the popup acts on: packing lists on page 7, waybills elsewhere.
    TemplateStore::Kind popupKind() const;
    QMenu *popup() const { return m_popup; }

private:
    QWidget *buildTemplates(TemplateStore::Kind kind, QWidget *page);
    QWidget *buildCatalogue(TemplateStore::Kind kind, QWidget *page);
    // `stretched`: the field whose column takes the width the others leave.
    QTableView *grid(QWidget *parent, const QString &name, HubDataset *dataset,
                     const QList<std::pair<const char *, const char *>> &columns, const QStringList &readOnly,
                     bool editable, const QString &stretched = QString());
    void fillCombos();
    HubDataset *dataset(TemplateStore::Kind kind) const;
    HubDataset *catalogue() const;

    Settings *m_settings;
    DataHub *m_hub;
    SettingsWindow *m_window;
    TemplateStore m_store;
    QComboBox *m_waybillCombo = nullptr;
    QComboBox *m_listCombo = nullptr;
    QLineEdit *m_search[2] = {nullptr, nullptr};
    QTableView *m_catalogueGrid[2] = {nullptr, nullptr};
    QMenu *m_popup = nullptr;
    bool m_ascending = false; // the sort of DBGridEh1's "优先顺序" (the table starts highest first)
};
