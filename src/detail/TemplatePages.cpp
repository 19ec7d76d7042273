/*
 * Builds the template pages of the settings window: pages 6 and 7 for the waybill and packing-list
 * templates in use, and pages 11 and 10 for their catalogues. Button, combo, grid and popup
 * actions go to a TemplateStore. The grids show DataHub datasets through a TitledColumns proxy:
 * prmoudle for waybills, mplist for packing lists, and sysmoudle for both catalogues, which is
 * filtered by kind. fillCombos refills the two default-template combos from Settings at start and
 * on every templatesChanged, and edits in the two template grids make Settings reload its
 * templates. With no hub, every handler returns early and the grids stay empty.
 */
#include "detail/TemplatePages.h"

#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "core/uweb/Download.h"
#include "detail/SettingsWindow.h"
#include "detail/TemplatePreview.h"
#include "report/designer/TemplateDesigner.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {
using Columns = QList<std::pair<const char *, const char *>>; // field, title

// Indexed by TemplateStore::Kind, as m_search and m_catalogueGrid are, so those Kind values must
// be 0 and 1.
const QString Placeholder[2] = {QStringLiteral("关键词搜索"), QStringLiteral("关键字搜索")};

// What the default-template boxes show while no entry is chosen.
QString waybillPlaceholder() { return QStringLiteral("默认快递模块"); }
QString listPlaceholder() { return QStringLiteral("默认发货单"); }

// A dataset under the grid's column titles, with some columns read-only.
class TitledColumns : public QIdentityProxyModel
{
public:
    // Keeps the source's rows and columns unchanged and alters only header titles and editability,
    // both looked up by field name.
    TitledColumns(HubDataset *source, const Columns &columns, const QStringList &readOnly, bool editable,
                  QObject *parent)
        : QIdentityProxyModel(parent), m_source(source), m_columns(columns), m_readOnly(readOnly),
          m_editable(editable)
    {
        setSourceModel(source);
    }

    // A field missing from the column list keeps the source's own header text.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString field = m_source->fieldNames().value(section);
            for (const auto &[f, title] : m_columns)
                if (field == QLatin1String(f))
                    return QString::fromUtf8(title);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    // A grid built as not editable makes every cell read-only. Otherwise only the listed fields
    // are; the waybill grid, for example, locks pname2 and company_code.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (!m_editable || m_readOnly.contains(m_source->fieldNames().value(index.column())))
            f &= ~Qt::ItemIsEditable;
        return f;
    }

private:
    HubDataset *m_source;
    Columns m_columns;
    QStringList m_readOnly;
    bool m_editable;
};

// The receiver is the connection's context object, so the click handler is dropped when the
// receiver is destroyed.
void button(QWidget *parent, QBoxLayout *layout, const QString &name, const QString &text, QObject *receiver,
            const std::function<void()> &click)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, receiver, click);
}
// A page's section: a bar of controls on top (added to the layout by the caller), a grid below.
struct Section
{
    QWidget *widget;
    QVBoxLayout *layout;
    QHBoxLayout *bar;
};

// The bar has no parent here; it belongs to nothing until the caller adds it to the section's
// layout.
Section section(QWidget *page)
{
    auto *w = new QWidget(page);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return {w, layout, new QHBoxLayout};
}
} // namespace

// The store gets the hub, the settings, the prompts and the HTTP download function, and does all
// the data changes for these pages.
TemplatePages::TemplatePages(Settings *settings, DataHub *hub, SettingsWindow *window)
    : QObject(window), m_settings(settings), m_hub(hub), m_window(window),
      m_store(hub, settings, prompts(), uweb::downloadHttp())
{
    m_popup = new QMenu(window);
    m_popup->setObjectName(QStringLiteral("kdmb"));
    // Adds a named popup entry connected with this object as context.
    auto item = [this](const char *name, const QString &text, auto slot) {
        QAction *a = m_popup->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    // Delete and edit ask popupKind when triggered, so the same entries act on whichever template
    // page is shown.
    item("N5", QStringLiteral("删除模板"), [this] { deleteClick(popupKind()); });
    item("N6", QStringLiteral("编辑模板"), [this] { editClick(popupKind()); });
    item("N8", QStringLiteral("设为默认模板"), [this] { N8Click(); });
    m_popup->addSeparator();
    // The window's own sync action is shared into this popup rather than copied.
    m_popup->addAction(window->syncItem());

    window->addSection(6, buildTemplates(TemplateStore::Waybill, window->page(6)), 0);
    window->addSection(7, buildTemplates(TemplateStore::PackingList, window->page(7)));
    window->addSection(11, buildCatalogue(TemplateStore::Waybill, window->page(11)));
    window->addSection(10, buildCatalogue(TemplateStore::PackingList, window->page(10)));

    // Connected only when settings exist, because fillCombos returns early without them.
    if (m_settings)
        connect(m_settings, &Settings::templatesChanged, this, &TemplatePages::fillCombos);
    if (m_hub) {
        // What is typed into the grids reaches the lists of the other windows as well.
        for (HubDataset *d : {m_hub->prmoudle, m_hub->mplist})
            connect(d, &QAbstractItemModel::dataChanged, this, [this] {
                // Settings is rechecked inside the lambda; with a null settings, grid edits reload
                // nothing.
                if (m_settings)
                    m_settings->reloadTemplates();
            });
    }
    // Must follow the buildTemplates calls, because fillCombos dereferences both combo pointers
    // that they set.
    fillCombos();
}

// Returns null when there is no hub; every caller checks for that before using the dataset.
HubDataset *TemplatePages::dataset(TemplateStore::Kind kind) const
{
    if (!m_hub)
        return nullptr;
    return kind == TemplateStore::Waybill ? m_hub->prmoudle : m_hub->mplist;
}

HubDataset *TemplatePages::catalogue() const { return m_hub ? m_hub->sysmoudle : nullptr; }

// Without a dataset the view gets no model, and so shows an empty grid with no column setup.
QTableView *TemplatePages::grid(QWidget *parent, const QString &name, HubDataset *dataset, const Columns &columns,
                                const QStringList &readOnly, bool editable, const QString &stretched)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->verticalHeader()->setDefaultSectionSize(22);
    if (!dataset)
        return view;
    view->setModel(new TitledColumns(dataset, columns, readOnly, editable, view));
    // Hides every field, then shows only the listed ones in list order. moveSection places the
    // i-th listed column at visual position i; for the waybill grid, printmoudle comes first and
    // prnum sixth. Fields absent from the dataset are skipped.
    auto layout = [view, dataset, columns, editable, stretched] {
        const QStringList fields = dataset->fieldNames();
        QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < fields.size(); ++c)
            view->setColumnHidden(c, true);
        for (int i = 0; i < columns.size(); ++i) {
            const int c = fields.indexOf(QLatin1String(columns.at(i).first));
            if (c < 0)
                continue;
            view->setColumnHidden(c, false);
            header->moveSection(header->visualIndex(c), i);
            if (fields.at(c) == stretched)
                header->setSectionResizeMode(c, QHeaderView::Stretch);
            else if (!editable) // a catalogue, read as it comes: wide enough for its texts
                header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
            // Template names run to a company's full name and a kind: wide enough for them.
            if (i == 0)
                view->setColumnWidth(c, qMax(view->columnWidth(c),
                                             view->fontMetrics().horizontalAdvance(QStringLiteral("中国邮政速递物流标准模板")) + 12));
        }
    };
    // Rerun whenever the dataset opens, since its fields, and so the column indexes, are known
    // only then.
    connect(dataset, &HubDataset::opened, view, layout);
    layout();
    // Keeps the dataset's current row in step with the grid, which deleteClick, editClick and
    // N8Click read. An invalid index leaves the last row current.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, dataset,
            [dataset](const QModelIndex &current) {
                if (current.isValid())
                    dataset->setCurrentRow(current.row());
            });
    return view;
}

QWidget *TemplatePages::buildTemplates(TemplateStore::Kind kind, QWidget *page)
{
    const bool waybill = kind == TemplateStore::Waybill;
    const auto [w, layout, bar] = section(page);
    bar->addWidget(new QLabel(waybill ? QStringLiteral("默认快递:") : QStringLiteral("默认发货单模版"), w));
    auto *combo = new QComboBox(w);
    combo->setObjectName(waybill ? QStringLiteral("ComboBox1") : QStringLiteral("mplist"));
    // Editable so an entry can be typed, but NoInsert stops typed text from becoming a new item.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(180);
    // The hint of a box that names no template: the seller may type one, so it is no text.
    combo->lineEdit()->setPlaceholderText(waybill ? waybillPlaceholder() : listPlaceholder());
    bar->addWidget(combo);
    // The same handler runs for a picked entry and for Enter in the edit line; it reads the
    // combo's text either way.
    auto change = waybill ? &TemplatePages::ComboBox1Change : &TemplatePages::mplistChange;
    connect(combo, &QComboBox::activated, this, change);
    connect(combo->lineEdit(), &QLineEdit::returnPressed, this, change);
    (waybill ? m_waybillCombo : m_listCombo) = combo;
    bar->addStretch();
    // The suffix makes the object names of pages 6 and 7 distinct, such as delp and dell.
    const QString suffix = waybill ? QStringLiteral("p") : QStringLiteral("l");
    button(w, bar, QStringLiteral("del") + suffix, QStringLiteral(" 删 除"), this, [this, kind] { deleteClick(kind); });
    button(w, bar, QStringLiteral("edit") + suffix, QStringLiteral(" 编 辑"), this, [this, kind] { editClick(kind); });
    button(w, bar, QStringLiteral("sys") + suffix, QStringLiteral(" 系统模板"), this, [this, kind] { catalogueClick(kind); });
    layout->addLayout(bar);

    // Waybill grid: type and company code are read-only. Packing-list grid: the description column
    // sm takes the spare width.
    QTableView *view =
        waybill ? grid(w, QStringLiteral("DBGridEh1"), dataset(kind),
                       {{"printmoudle", "模版名称"},
                        {"pname1", "简称"},
                        {"pname2", "快递类型"},
                        {"company_code", "快递代码"},
                        {"path", "模板代码"},
                        {"prnum", "优先顺序"}},
                       {QStringLiteral("pname2"), QStringLiteral("company_code")}, true)
                : grid(w, QStringLiteral("mlist"), dataset(kind),
                       {{"mlist", "模版名称"}, {"sm", "模版说明"}, {"path", "文件代码"}}, {}, true, QStringLiteral("sm"));
    view->setMinimumHeight(220);
    // A right click opens the shared popup at the click point, mapped from viewport to screen
    // coordinates.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &at) { m_popup->popup(view->viewport()->mapToGlobal(at)); });
    if (waybill) {
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { editClick(TemplateStore::Waybill); });
        view->horizontalHeader()->setSectionsClickable(true);
        // Header clicks go to DBGridEh1TitleClick, which sorts only when the prnum column is
        // clicked.
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TemplatePages::DBGridEh1TitleClick);
    } else {
        view->verticalHeader()->hide();
    }
    layout->addWidget(view);
    return w;
}

QWidget *TemplatePages::buildCatalogue(TemplateStore::Kind kind, QWidget *page)
{
    const bool waybill = kind == TemplateStore::Waybill;
    const auto [w, layout, bar] = section(page);
    auto *edit = new QLineEdit(w);
    edit->setObjectName(waybill ? QStringLiteral("Edit3") : QStringLiteral("Edit2"));
    // A hint, not a text: the seller types at once, whether the edit was clicked or tabbed into.
    edit->setPlaceholderText(Placeholder[kind]);
    // Kept so catalogueClick can clear this search and searchClick can read it.
    m_search[kind] = edit;
    bar->addWidget(edit);
    connect(edit, &QLineEdit::returnPressed, this, [this, kind] { searchClick(kind); });
    const QString digit = waybill ? QStringLiteral("1") : QStringLiteral("0");
    button(w, bar, QStringLiteral("q") + digit, QStringLiteral("查 询"), this, [this, kind] { searchClick(kind); });
    button(w, bar, QStringLiteral("add") + digit, QStringLiteral("添 加"), this, [this, kind] { addClick(kind); });
    // Returns to the template page of the same kind: 6 for waybills, 7 for packing lists.
    button(w, bar, QStringLiteral("rt") + digit, QStringLiteral("返 回"), this, [this, waybill] { m_window->showPage(waybill ? 6 : 7); });
    bar->addStretch();
    layout->addLayout(bar);

    // Both catalogues read the one sysmoudle dataset; the filter set in catalogueClick and
    // searchClick narrows it to one kind. They are built as not editable, so their columns size to
    // their contents.
    QTableView *view = waybill ? grid(w, QStringLiteral("DBGridEh4"), catalogue(),
                                      {{"printmoudle", "模版名称"},
                                       {"pname1", "简称"},
                                       {"pname2", "快递类型"},
                                       {"company_code", "快递代码"},
                                       {"path", "模板代码"}},
                                      {}, false)
                               : grid(w, QStringLiteral("DBGridEh3"), catalogue(),
                                      {{"printmoudle", "模版名称"}, {"pname1", "模版说明"}, {"path", "文件代码"}}, {},
                                      false, QStringLiteral("pname1"));
    // One row at a time, so addClick always has exactly one source row.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setMinimumHeight(300);
    m_catalogueGrid[kind] = view;
    layout->addWidget(view);
    return w;
}

void TemplatePages::fillCombos()
{
    if (!m_settings)
        return;
    {
        // Blocks the combo's signals while it is refilled, so clearing it and setting the index do
        // not look like a user change.
        const QSignalBlocker block(m_waybillCombo);
        m_waybillCombo->clear();
        // Stays -1 unless an entry's id equals the default template id. With -1 the edit text is
        // cleared so the placeholder shows, and the tooltip is emptied.
        int chosen = -1;
        for (const Muser &t : m_settings->waybillTemplates()) {
            if (t.id == m_settings->defaultTemplateId())
                chosen = m_waybillCombo->count();
            // The template id is kept as item data; ComboBox1Change reads it back from there.
            m_waybillCombo->addItem(t.name, t.id);
        }
        m_waybillCombo->setCurrentIndex(chosen);
        if (chosen < 0)
            m_waybillCombo->clearEditText();
        m_waybillCombo->setToolTip(chosen < 0 ? QString() : QString::number(m_settings->defaultTemplateId()));
    }
    const QSignalBlocker block(m_listCombo);
    m_listCombo->clear();
    m_listCombo->addItems(m_settings->packingLists());
    // Matches by exact list name; a current list that is not in the list gives -1, which empties
    // the box.
    const int list = m_settings->packingLists().indexOf(m_settings->currentPackingList());
    m_listCombo->setCurrentIndex(list);
    if (list < 0)
        m_listCombo->clearEditText();
}

void TemplatePages::ComboBox1Change()
{
    if (!m_hub)
        return;
    // An entry picked from the list, or typed exactly; any other text changes nothing.
    const int i = m_waybillCombo->findText(m_waybillCombo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the text matches no entry, or the store refuses the choice, refilling puts the combo
    // back to the stored default. A typed name that does not exist thus reverts.
    if (i < 0 || !m_store.chooseDefaultWaybill(m_waybillCombo->itemData(i).toLongLong()))
        fillCombos();
}

void TemplatePages::mplistChange()
{
    // Unlike the waybill combo, the text goes to the store as typed, with no match against the
    // entries.
    if (m_hub)
        m_store.chooseCurrentList(m_listCombo->currentText());
}

void TemplatePages::deleteClick(TemplateStore::Kind kind)
{
    HubDataset *d = dataset(kind);
    if (!d)
        return;
    const int row = d->currentRow();
    // With no current row, -1 is passed as the id and the store decides what that means.
    m_store.remove(kind, row < 0 ? -1 : d->value(row, QStringLiteral("id")).toLongLong());
}

void TemplatePages::editClick(TemplateStore::Kind kind)
{
    HubDataset *d = dataset(kind);
    if (!d || d->currentRow() < 0)
        return;
    // The store turns the row's path into a file to open; an empty answer means there is nothing
    // to edit.
    const QString file = m_store.editableFile(kind, d->currentValue(QStringLiteral("path")).toString());
    if (!file.isEmpty())
        TemplateDesigner::editFile(file, templateDesignerContext(*m_hub), m_window);
}

void TemplatePages::catalogueClick(TemplateStore::Kind kind)
{
    HubDataset *d = catalogue();
    // Shows the catalogue page only after the store has fetched it successfully.
    if (!d || !m_store.fetchCatalogue(kind))
        return;
    const bool waybill = kind == TemplateStore::Waybill;
    m_window->showPage(waybill ? 11 : 10);
    // The search box is cleared and the filter rebuilt with empty search text, so the catalogue
    // opens unsearched.
    m_search[kind]->clear();
    d->setFilter(TemplateStore::catalogueFilter(kind, QString()));
    if (!d->isOpen())
        d->open();
}

void TemplatePages::searchClick(TemplateStore::Kind kind)
{
    if (HubDataset *d = catalogue()) {
        // Builds the filter from the kind and the typed text; the dataset is opened if it was
        // closed.
        d->setFilter(TemplateStore::catalogueFilter(kind, m_search[kind]->text()));
        if (!d->isOpen())
            d->open();
    }
}

void TemplatePages::addClick(TemplateStore::Kind kind)
{
    HubDataset *d = catalogue();
    // Nothing to add from a closed or empty catalogue.
    if (!d || !d->isOpen() || d->rowCount() == 0)
        return;
    // With no current row, the first catalogue row is added.
    const int row = d->currentRow() < 0 ? 0 : d->currentRow();
    m_store.add(kind, TemplateStore::entryOf(d->rowValues(row)));
}

TemplateStore::Kind TemplatePages::popupKind() const
{
    return m_window->page() == 7 ? TemplateStore::PackingList : TemplateStore::Waybill;
}

void TemplatePages::N8Click()
{
    HubDataset *d = dataset(popupKind());
    if (!d || d->currentRow() < 0)
        return;
    // For packing lists, the combo entry with the row's mlist name is found (MatchFixedString, so
    // case does not matter). It is selected and saved through mplistChange; a name missing from
    // the combo does nothing.
    if (popupKind() == TemplateStore::PackingList) {
        const int i = m_listCombo->findText(d->currentValue(QStringLiteral("mlist")).toString(), Qt::MatchFixedString);
        if (i < 0)
            return;
        m_listCombo->setCurrentIndex(i);
        mplistChange();
    } else {
        // Waybills go straight to the store by the row's id, without touching the combo here.
        m_store.chooseDefaultWaybill(d->currentValue(QStringLiteral("id")).toLongLong());
    }
}

void TemplatePages::DBGridEh1TitleClick(int column)
{
    HubDataset *d = dataset(TemplateStore::Waybill);
    // Only the prnum column sorts; clicks on other titles are ignored.
    if (!d || d->fieldNames().value(column) != QLatin1String("prnum"))
        return;
    // Toggles on each click; since it starts false, the first click sorts ascending.
    m_ascending = !m_ascending;
    d->setSort(m_ascending ? QStringLiteral("prnum") : QStringLiteral("prnum DESC"));
    // The grid is found by object name under the window, because its pointer is not kept.
    auto *view = m_window->findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->horizontalHeader()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}
