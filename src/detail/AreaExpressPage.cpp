#include "detail/AreaExpressPage.h"

#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "core/shell/Application.h"
#include "desk/OrderGrid.h"
#include "detail/PlaceholderEdit.h"
#include "detail/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {
// Edit1 runs its click handler on a mouse press.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject *parent, std::function<void()> click) : QObject(parent), m_click(std::move(click)) {}

protected:
    // Returning false lets the press still reach the line edit for focus and cursor placement; the
    // watched object is ignored because the filter is installed on Edit1 only.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_click();
        return false;
    }

private:
    std::function<void()> m_click;
};

QList<GridColumn> districtColumns()
{
    auto column = [](const char *field, const char *title, GridColumn::Kind kind, bool readOnly) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.kind = kind;
        c.readOnly = readOnly;
        return c;
    };
    // Only sel and express can be edited; the three place columns are read-only.
    return {column("sel", "选择", GridColumn::Check, false), column("state", "省/市", GridColumn::Text, true),
            column("parent_name", "城市", GridColumn::Text, true), column("area_name", "区县", GridColumn::Text, true),
            column("express", "指定快递", GridColumn::Text, false)};
}
} // namespace

AreaExpressPage::AreaExpressPage(Settings *settings, DataHub *hub, SettingsWindow *window)
    : QObject(window), m_window(window), m_settings(settings)
{
    // Without a hub m_areas stays empty, and every handler below tests it before touching the
    // database.
    if (hub)
        m_areas.emplace(*hub);
    // The page widget is only the parent here; the finished container is handed to addSection at
    // the end.
    QWidget *page = window->page(9);
    auto *w = new QWidget(page);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("按省份快速指定快递"), w));
    m_state = new QComboBox(w);
    m_state->setObjectName(QStringLiteral("state"));
    // NoInsert keeps typed text out of the item list, which stateChange relies on to tell a picked
    // province from free text.
    m_state->setEditable(true);
    m_state->setInsertPolicy(QComboBox::NoInsert);
    m_state->setMinimumWidth(110);
    // This starting text is not an item, so the page opens showing every district.
    m_state->setEditText(QStringLiteral("省份"));
    connect(m_state, &QComboBox::activated, this, &AreaExpressPage::stateChange);
    // Both signals lead to stateChange: activated also fires when the same item is picked again,
    // and editTextChanged covers typing.
    connect(m_state, &QComboBox::editTextChanged, this, &AreaExpressPage::stateChange);
    bar->addWidget(m_state);
    m_qarea = new QLineEdit(w);
    m_qarea->setObjectName(QStringLiteral("qarea"));
    new PlaceholderEdit(m_qarea, AreaExpress::keywordPlaceholder(), true);
    connect(m_qarea, &QLineEdit::textChanged, this, &AreaExpressPage::qareaChange);
    bar->addWidget(m_qarea);
    m_all = new QCheckBox(QStringLiteral("全选"), w);
    m_all->setObjectName(QStringLiteral("CheckBox1"));
    // clicked, not toggled, so only a user click runs the mass update.
    connect(m_all, &QCheckBox::clicked, this, &AreaExpressPage::CheckBox1Click);
    bar->addWidget(m_all);
    bar->addStretch();
    layout->addLayout(bar);

    auto *assign = new QHBoxLayout;
    // Edit1's real text starts as the placeholder, which edit1Text treats like an empty edit.
    m_edit1 = new QLineEdit(AreaExpress::expressPlaceholder(), w);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setMinimumWidth(260);
    // The filter is parented to Edit1 and is deleted with it.
    m_edit1->installEventFilter(new ClickFilter(m_edit1, [this] { Edit1Click(); }));
    assign->addWidget(m_edit1);
    auto *label41 = new QToolButton(w);
    label41->setObjectName(QStringLiteral("Label41"));
    label41->setText(QStringLiteral("指定快递"));
    label41->setAutoRaise(true);
    label41->setCursor(Qt::PointingHandCursor);
    connect(label41, &QToolButton::clicked, this, &AreaExpressPage::Label41Click);
    assign->addWidget(label41);
    assign->addWidget(new QLabel(QStringLiteral("多家快递以小写半角逗号“,”隔开，按排序优先"), w));
    assign->addStretch();
    layout->addLayout(assign);

    m_grid = new OrderGrid(QStringLiteral("DBGridEh2"), w);
    m_grid->setColumns(districtColumns());
    m_grid->setRowSelect(true);
    m_grid->setMultiSelect(true);
    m_grid->setMinimumHeight(300);
    m_grid->horizontalHeader()->setStretchLastSection(true); // the template list takes the rest
    if (hub)
        m_grid->setDataset(hub->cn);
    connect(m_grid, &OrderGrid::titleSortClicked, this, [this](const QString &order) {
        if (m_areas)
            guarded([&] { m_areas->sort(order); });
    });
    layout->addWidget(m_grid, 1);

    m_popup = new QMenu(w);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const char *text, void (AreaExpressPage::*handler)()) {
        QAction *a = m_popup->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
    };
    item("N1", "选中阴影行", &AreaExpressPage::N1Click);
    item("N2", "取消阴影行", &AreaExpressPage::N2Click);
    m_popup->addSeparator();
    // N3 reuses Label41Click, writing whatever Edit1 holds into the marked rows.
    item("N3", "指定快递", &AreaExpressPage::Label41Click);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });

    window->addSection(9, w);
    connect(window, &SettingsWindow::groupOpened, this, &AreaExpressPage::groupOpened);
}

void AreaExpressPage::stateChange()
{
    if (!m_areas)
        return;
    // A province chosen from the list filters; any other text shows every district.
    const int i = m_state->currentIndex();
    const QString text = m_state->currentText();
    // If the user picks province P, the index points at P and the text equals its item text, so
    // the filter applies; typing part of P keeps the old index but the text differs, so every
    // district shows.
    const bool chosen = i >= 0 && !text.isEmpty() && text == m_state->itemText(i);
    guarded([&] { m_areas->setFilter(chosen ? AreaExpress::provinceFilter(text) : QString()); });
}

void AreaExpressPage::qareaChange()
{
    // The keyword filter replaces any province filter rather than combining with it.
    if (m_areas)
        guarded([&] { m_areas->setFilter(AreaExpress::keywordFilter(m_qarea->text())); });
}

void AreaExpressPage::CheckBox1Click()
{
    if (m_areas)
        guarded([&] { m_areas->CheckBox1Click(m_all->isChecked()); });
}

void AreaExpressPage::Edit1Click()
{
    QStringList names;
    // Without settings the list is empty and Edit1 keeps its text.
    if (m_settings)
        for (const Muser &t : m_settings->waybillTemplates())
            names << t.name;
    const QString text = AreaExpress::edit1Text(m_edit1->text(), names);
    // Writing only on a change leaves the cursor and selection alone when nothing differs.
    if (text != m_edit1->text())
        m_edit1->setText(text);
}

void AreaExpressPage::Label41Click()
{
    if (m_areas)
        guarded([&] { m_areas->Label41Click(m_edit1->text()); });
}

void AreaExpressPage::N1Click()
{
    // Uses the grid's highlighted rows by id, not the check column.
    if (m_areas)
        guarded([&] { m_areas->markRows(m_grid->selectedRowIds(), true); });
}

void AreaExpressPage::N2Click()
{
    if (m_areas)
        guarded([&] { m_areas->markRows(m_grid->selectedRowIds(), false); });
}

void AreaExpressPage::groupOpened(QAbstractButton *button)
{
    // Only page buttons 0 and 6 do anything here; button 0 also asks for the provinces in area-id
    // order.
    const bool checks = button == m_window->pageButton(0);
    if (button != m_window->pageButton(6) && !checks)
        return;
    // With no hub, only the template names are offered.
    if (!m_areas)
        return Edit1Click();
    guarded([&] {
        // The filter is cleared, but the combo and keyword texts are left as they were.
        m_areas->setFilter(QString());
        Edit1Click();
        // A list with fewer than two items counts as unfilled, so the provinces are loaded once.
        // The blocker stops stateChange from filtering while items go in.
        if (m_state->count() < 2) {
            const QSignalBlocker block(m_state);
            const QString text = m_state->currentText();
            m_state->addItems(AreaExpress::provinces(checks));
            m_state->setEditText(text); // adding to an empty list would choose the first province
        }
    });
}
