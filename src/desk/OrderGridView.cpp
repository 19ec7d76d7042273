/*
 * Builds the order grid as a table view over OrderGridModel. It adds a fixed-height title row,
 * columns sized from their content, a sort marker set by title clicks, an optional footer row and
 * row colouring driven by settings. setColumns installs the column list, widens each column to fit
 * its title and a sample of its longest value, and puts sections back into logical order.
 * setDataset hands the dataset to the model and keeps the view's current row and the dataset's
 * current row in step both ways; the m_following flag stops the two from echoing each other. The
 * footer shows fixed text or sums the dataset computes for FooterSum columns, rebuilt lazily after
 * each change, and its row is reserved as a bottom viewport margin.
 */
#include "desk/OrderGrid.h"

#include "core/data/HubDataset.h"
#include "core/settings/Settings.h"
#include "core/text/Text.h"
#include "desk/OrderGridDelegate.h"
#include "desk/OrderGridFooter.h"
#include "desk/OrderGridModel.h"
#include "desk/RowColour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include <vector>

namespace {

// The longest value a column of a known kind holds, to size the column from the font: the
// widths of the old desktop font cut these texts in the wider Linux fonts.
QString fieldSample(const QString &field)
{
    // Built once on first use. Keys are lowercase because lookups lowercase the field, so "TID"
    // and "tid" find the same sample; an unknown field gives an empty sample.
    static const QHash<QString, QString> samples = [] {
        QHash<QString, QString> h;
        // Gives every field in the list the same sample text.
        const auto put = [&h](std::initializer_list<const char *> fields, const char *sample) {
            for (const char *f : fields)
                h.insert(QString::fromLatin1(f), QString::fromUtf8(sample));
        };
        put({"tid", "oid", "order_code"}, "8888888888888888888");           // order numbers: 19 digits
        put({"receiver_mobile", "sendmobil"}, "18888888888");               // mobiles: 11 digits
        put({"receiver_phone"}, "0888-88888888");
        // Downloaded times hold U+3000, wider than a blank, between date and time.
        put({"pay_time", "intime", "printtime", "plisttime", "sendtime", "created", "dotime", "listtime"},
            "2088-08-28　18:58:58");
        put({"payment", "total_fee", "post_fee", "price"}, "888888.88");     // six-digit totals
        put({"prnum", "out_sid"}, "YT8888888888888");                        // tracking numbers
        put({"receiver_state", "state"}, "新疆维吾尔自治区");
        put({"receiver_city", "city", "parent_name"}, "克孜勒苏柯尔克孜自治州");
        put({"receiver_district", "district", "area_name"}, "积石山保安族东乡族撒拉族自治县");
        put({"receiver_zip", "zip"}, "888888");
        put({"id", "num"}, "88888");
        put({"buyer_nick", "seller_nick"}, "快乐的小买家2088");              // nicks
        put({"status"}, "等待买家确认收货");                                 // order and parcel states
        put({"printmoudle", "expost", "expree", "company_name"}, "中国邮政速递物流"); // templates, companies
        return h;
    }();
    return samples.value(field.toLower());
}

// Texts of any length (addresses, messages, titles, coverage): their columns keep the width
// given and show the whole text as a tool tip.
bool freeTextField(const QString &field)
{
    static const QStringList fields{
        QStringLiteral("receiver_address"), QStringLiteral("address"),      QStringLiteral("buyer_message"),
        QStringLiteral("seller_memo"),      QStringLiteral("demolist"),     QStringLiteral("title"),
        QStringLiteral("item_title"),       QStringLiteral("sku_properties_name"), QStringLiteral("item_meal_name"),
        QStringLiteral("msgalert"),         QStringLiteral("ctfaq"),        QStringLiteral("cover"),
        QStringLiteral("uncover"),          QStringLiteral("sendlog"),      QStringLiteral("prlog"),
        QStringLiteral("express"),
    };
    return fields.contains(field.toLower());
}

// A column is at least as wide as its title, with the header's margins and the sort marker,
// and, for values of a known kind, as the longest such value with the cell's margins.
int neededWidth(const QTableView &grid, const GridColumn &column)
{
    // The title needs its text width plus 24 for margins and marker, and a value needs its sample
    // width plus 12, with a floor of 48. For example, a 60 px title and a 100 px sample give
    // max(48, max(84, 112)) = 112. Only text and lookup columns consult a sample.
    const int title = grid.horizontalHeader()->fontMetrics().horizontalAdvance(column.title) + 24;
    const QString sample = column.kind == GridColumn::Text || column.kind == GridColumn::Lookup
                               ? fieldSample(column.field) : QString();
    const int value = sample.isEmpty() ? 0 : grid.fontMetrics().horizontalAdvance(sample) + 12;
    return qMax(48, qMax(title, value));
}


} // namespace

// --- the grid ---------------------------------------------------------------------------------

namespace {
// The title row. With its height fixed (setTitleHeight) there is nothing to measure: the table asks
// for the row's size each time its columns change, and the base class would lay out every title's
// text to answer.
class GridTitles final : public QHeaderView
{
public:
    explicit GridTitles(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}
    QSize sizeHint() const override
    {
        // Equal minimum and maximum heights mean setTitleHeight fixed the row, so the fixed height
        // is returned without measuring.
        if (minimumHeight() == maximumHeight())
            return QSize(defaultSectionSize(), maximumHeight());
        return QHeaderView::sizeHint();
    }
};
} // namespace

OrderGrid::OrderGrid(const QString &objectName, QWidget *parent)
    : QTableView(parent), m_model(new OrderGridModel(this)), m_footer(new OrderGridFooter(this)),
      m_footerTimer(new QTimer(this))
{
    setObjectName(objectName);
    // Installed before setModel, so the custom header is the one given the model.
    setHorizontalHeader(new GridTitles(this));
    setModel(m_model);
    setItemDelegate(new OrderGridDelegate(this));
    // Editors open only through explicit edit() calls, such as the click handler below for lookup
    // columns.
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    setHorizontalScrollMode(ScrollPerPixel);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    connect(titles, &QHeaderView::sectionClicked, this, &OrderGrid::clickTitle);
    // User resizes are stored back into the column list, so storedWidth reports them. A size of 0,
    // as when a column is hidden, is ignored, so the last real width survives. The footer repaints
    // because its cells follow the sections.
    connect(titles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && column >= 0 && column < m_columns.size())
            m_columns[column].width = size;
        m_footer->update();
    });
    // The footer's cells track section moves and horizontal scrolling.
    connect(titles, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));

    QHeaderView *numbers = verticalHeader();
    // Row heights come only from applyRowHeight, not from content or user dragging.
    numbers->setSectionResizeMode(QHeaderView::Fixed);
    numbers->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyRowHeight();

    // The corner button above the row numbers: the layout menu instead of selecting everything.
    if (auto *corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        corner->installEventFilter(this);

    // A click on an editable lookup column opens its editor at once. Every valid click also
    // reports the row and the column's field.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const GridColumn &column = m_columns.at(index.column());
        if (column.kind == GridColumn::Lookup && !column.readOnly)
            edit(index);
        Q_EMIT cellClicked(index.row(), column.field);
    });

    // A zero-interval single-shot timer merges a burst of dataChanged signals into one
    // refreshFooter call once control returns to the event loop.
    m_footerTimer->setSingleShot(true);
    m_footerTimer->setInterval(0);
    connect(m_footerTimer, &QTimer::timeout, this, &OrderGrid::refreshFooter);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_footerShown)
            m_footerTimer->start();
    });
    m_footer->hide();
}

OrderGrid::~OrderGrid() = default;

// The catch-up runs later, after queued events, so isVisible is checked again in case the grid was
// hidden in between. Its error is shown like a refused write.
void OrderGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // Queued: a page switch that sets the dataset's filter right after showing the page reads
    // the rows once, with that filter.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QString error;
            if (m_dataset && isVisible() && !m_dataset->catchUp(&error))
                OrderGridModel::showWriteError(error);
        },
        Qt::QueuedConnection);
}

void OrderGrid::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    // Old column indexes may now name other fields, so the marker is dropped.
    m_markerColumn = -1;
    m_marker = NoMarker;
    m_model->columnsChanged();
    QHeaderView *titles = horizontalHeader();
    // Each width set would lay the view out anew (measuring every title); once at the end does.
    m_columnsChanging = true;
    for (int c = 0; c < m_columns.size(); ++c) {
        // Moves each section back to its logical position, so visual order matches the new list
        // and earlier user moves are undone.
        if (titles->visualIndex(c) != c)
            titles->moveSection(titles->visualIndex(c), c);
        GridColumn &column = m_columns[c];
        // A stored width larger than needed is kept; a smaller one is raised to the needed width.
        column.width = qMax(column.width, neededWidth(*this, column));
        // This only turns tool tips on; a column already marked by the caller keeps its tip.
        if (freeTextField(column.field) && column.kind == GridColumn::Text)
            column.toolTip = true;
        setColumnWidth(c, column.width);
        setColumnHidden(c, column.hidden);
    }
    // updateGeometries returns early while m_columnsChanging is set, so the view is laid out once
    // here instead of once per column.
    m_columnsChanging = false;
    updateGeometries();
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    refreshFooter();
}

// Case-insensitive, first match wins, -1 when no column has the field.
int OrderGrid::columnOf(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString OrderGrid::fieldOf(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).field : QString();
}

void OrderGrid::setDataset(HubDataset *dataset)
{
    // Drops only the old dataset's connections to this grid; the model handles its own connections
    // in its setDataset.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    m_model->setDataset(dataset);
    if (dataset) {
        connect(dataset, &HubDataset::currentRowChanged, this, &OrderGrid::followDataset);
        // Moves the view to the dataset's current row straight away, not only on the next change.
        followDataset(dataset->currentRow());
    }
    refreshFooter();
}

// Commits the open editor's value through the model's setData before closing it, so the edit is
// kept. Does nothing when no editor is open.
void OrderGrid::commitEditor()
{
    auto *delegate = static_cast<OrderGridDelegate *>(itemDelegate());
    QWidget *editor = delegate->openEditor();
    if (state() != EditingState || !editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void OrderGrid::setRowHeight(int pixels)
{
    m_rowHeight = qMax(1, pixels);
    applyRowHeight();
}

void OrderGrid::setRowLines(int lines)
{
    m_rowLines = qMax(0, lines);
    applyRowHeight();
}

void OrderGrid::applyRowHeight()
{
    int height = m_rowHeight;
    // With lines set, the height is at least that many text lines plus 4. For example, a line
    // spacing of 17 and 2 lines give 38, which overrides a row height of 24.
    if (m_rowLines > 0)
        height = qMax(height, m_rowLines * fontMetrics().lineSpacing() + 4);
    // Lowers the header's minimum section size when the new height is below it, and never raises
    // it.
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    updateGeometries();
}

// The fixed height set here is what GridTitles::sizeHint reports.
void OrderGrid::setTitleHeight(int pixels) { horizontalHeader()->setFixedHeight(qMax(1, pixels)); }

void OrderGrid::setRowSelect(bool wholeRows) { setSelectionBehavior(wholeRows ? SelectRows : SelectItems); }
bool OrderGrid::rowSelect() const { return selectionBehavior() == SelectRows; }
void OrderGrid::setMultiSelect(bool on) { setSelectionMode(on ? ExtendedSelection : SingleSelection); }
bool OrderGrid::multiSelect() const { return selectionMode() == ExtendedSelection; }

void OrderGrid::setAlwaysShowSelection(bool on)
{
    // Copies the application palette's Active highlight colours (on) or Inactive ones (off) into
    // this grid's Inactive group. When on, an unfocused grid draws its selection like a focused
    // one.
    QPalette p = palette();
    const QPalette::ColorGroup from = on ? QPalette::Active : QPalette::Inactive;
    const QPalette base = QApplication::palette(this);
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, base.color(from, role));
    setPalette(p);
}

void OrderGrid::setRowColouring(bool on, const Settings *settings)
{
    // Only one settings object is followed at a time; the previous one's connections to this grid
    // are dropped first.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_colouring = on;
    m_settings = settings;
    if (settings)
        connect(settings, &Settings::flagChanged, this, [this](Settings::Flag flag, bool) {
            // Grid1 turns flag colours on and Grid2 turns shades on; any change to either rereads
            // both flags and repaints.
            if (flag == Settings::Grid1 || flag == Settings::Grid2) {
                readColourSettings();
                viewport()->update();
            }
        });
    readColourSettings();
    viewport()->update();
}

void OrderGrid::readColourSettings()
{
    // Both are false when there are no settings.
    m_flagColours = m_settings && m_settings->flag(Settings::Grid1);
    m_shades = m_settings && m_settings->flag(Settings::Grid2);
}

QColor OrderGrid::rowBackground(int row) const
{
    // Returns an invalid colour, meaning no background, unless colouring is on and at least one of
    // the two flags is set. The flag text is read only when flag colours are on.
    if (!m_colouring || (!m_flagColours && !m_shades))
        return {};
    return queueRowColour(row, m_flagColours ? m_model->flagOf(row) : QString(), m_flagColours, m_shades);
}

void OrderGrid::setFooterVisible(bool on)
{
    // Hiding the footer clears the dataset's sum fields, so the dataset stops computing sums
    // nobody reads.
    if (m_dataset && m_footerShown && !on)
        m_dataset->setSumFields({});
    m_footerShown = on;
    m_footer->setVisible(on);
    refreshFooter();
    // Re-running the layout adds or removes the footer's bottom margin.
    updateGeometries();
}

QString OrderGrid::footerText(int column) const
{
    // Rebuilt on the first read after refreshFooter marks the texts stale. This const method
    // changes the cache, so both members are mutable. A column out of range reads as empty text.
    if (m_footerStale) {
        m_footerStale = false;
        m_footerTexts = footerTexts();
    }
    return m_footerTexts.value(column);
}

// Fields are listed in column order; footerTexts consumes the sums in the same order.
QStringList OrderGrid::sumFields() const
{
    QStringList fields;
    for (const GridColumn &c : std::as_const(m_columns))
        if (c.footer == GridColumn::FooterSum)
            fields << c.field;
    return fields;
}

QStringList OrderGrid::footerTexts() const
{
    QStringList texts;
    if (!m_footerShown)
        return texts;
    const QStringList fields = sumFields();
    const QList<double> sums =
        m_dataset && m_dataset->isOpen() && !fields.isEmpty() ? m_dataset->sums(fields) : QList<double>();
    int next = 0;
    for (const GridColumn &c : std::as_const(m_columns)) {
        if (c.footer == GridColumn::FooterText)
            texts << c.footerText;
        else if (c.footer == GridColumn::FooterSum)
            texts << (next < sums.size() ? uweb::floatText(sums.at(next++)) : QString());
        else
            texts << QString();
    }
    return texts;
}

void OrderGrid::refreshFooter()
{
    // Worked out when the footer is next painted or read: the dataset's rows change several times
    // on the way to a page (opened, then filtered), and only the last figures are ever seen.
    m_footerStale = true;
    m_footerTexts.clear();
    // Sends the current sum field list each time, so the dataset follows column changes.
    if (m_dataset && m_footerShown)
        m_dataset->setSumFields(sumFields());
    m_footer->update();
}

void OrderGrid::updateGeometries()
{
    // Skipped while setColumns is still applying widths; setColumns calls it once afterwards.
    if (m_columnsChanging)
        return;
    QTableView::updateGeometries();
    // The base class lays the viewport out with no bottom margin; the footer takes its row from it.
    // (Setting the margin resizes the viewport, which runs this again; the base class stops the
    // nesting and lays the headers and scroll bars out for the smaller viewport.)
    const int footerHeight = m_footerShown ? verticalHeader()->defaultSectionSize() : 0;
    const QMargins margins = viewportMargins();
    // Set only when it differs, so the nested run this triggers finds the margin already right and
    // stops.
    if (margins.bottom() != footerHeight)
        setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight);
    placeFooter();
}

void OrderGrid::placeFooter()
{
    if (!m_footerShown)
        return;
    const QRect area = viewport()->geometry();
    const int left = verticalHeader()->isVisible() ? verticalHeader()->geometry().left() : area.left();
    // Spans from the row-number column's left edge, or the viewport's when that column is hidden,
    // to the viewport's right edge. It sits right under the viewport in the reserved margin.
    m_footer->setGeometry(left, area.bottom() + 1, area.right() + 1 - left, viewportMargins().bottom());
    m_footer->update();
}

bool OrderGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Only the corner button, a direct child button, is handled. A press emits cornerPressed and
    // opens the corner menu below the button. Release and double click are swallowed too, so the
    // button's own select-all never runs.
    if (qobject_cast<QAbstractButton *>(watched) && watched->parent() == this) {
        if (event->type() == QEvent::MouseButtonPress) {
            Q_EMIT cornerPressed(this);
            if (m_cornerMenu) {
                auto *corner = static_cast<QWidget *>(watched);
                m_cornerMenu->popup(corner->mapToGlobal(QPoint(0, corner->height())));
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

void OrderGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Pushes row changes to the dataset, except those made by followDataset and moves within the
    // same row.
    if (!m_following && m_dataset && current.isValid() && current.row() != previous.row())
        m_dataset->setCurrentRow(current.row());
}

void OrderGrid::followDataset(int row)
{
    // Ignores rows out of range, an empty column list and the row already current.
    if (row < 0 || row >= m_model->rowCount() || m_columns.isEmpty() || currentIndex().row() == row)
        return;
    m_following = true;
    const QModelIndex target = m_model->index(row, qMax(0, currentIndex().column()));
    // Keeps the current column. In multi-select only the current index moves and the selection is
    // left alone; otherwise the whole row becomes the selection.
    selectionModel()->setCurrentIndex(target, multiSelect() ? QItemSelectionModel::NoUpdate
                                                            : QItemSelectionModel::ClearAndSelect
                                                                  | QItemSelectionModel::Rows);
    m_following = false;
}

QList<qint64> OrderGrid::selectedRowIds() const
{
    QList<qint64> out;
    if (!m_dataset || !selectionModel())
        return out;
    const int rows = m_model->rowCount();
    // One flag per row, so overlapping ranges count a row once and ids come out in row order.
    // Ranges over rows 3-5 and 4-6 give rows 3, 4, 5, 6. Negative ids are left out.
    std::vector<char> picked(size_t(qMax(rows, 0)), 0);
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = qMax(range.top(), 0); r <= range.bottom() && r < rows; ++r)
            picked[size_t(r)] = 1;
    for (int r = 0; r < rows; ++r)
        if (picked[size_t(r)]) {
            const qint64 id = m_dataset->rowId(r);
            if (id >= 0)
                out << id;
        }
    return out;
}

void OrderGrid::setSortMarker(int column, SortMarker marker)
{
    // A clear request removes the marker only when it targets the marked column or a negative
    // column. Clearing some other column leaves the marker in place. The header indicator is
    // re-applied in every case.
    if (column < 0 || column >= m_columns.size() || marker == NoMarker) {
        if (column == m_markerColumn || column < 0) {
            m_markerColumn = -1;
            m_marker = NoMarker;
        }
    } else {
        m_markerColumn = column;
        m_marker = marker;
    }
    horizontalHeader()->setSortIndicator(m_markerColumn,
                                         m_marker == Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int OrderGrid::visualPosition(int column) const { return horizontalHeader()->visualIndex(column); }

void OrderGrid::moveToPosition(int column, int position)
{
    QHeaderView *titles = horizontalHeader();
    if (column < 0 || column >= titles->count() || position < 0 || position >= titles->count())
        return;
    // The move is by visual index; position is a visual place, checked against the header's count.
    titles->moveSection(titles->visualIndex(column), position);
}

int OrderGrid::storedWidth(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).width : 0;
}

void OrderGrid::setStoredWidth(int column, int width)
{
    // Widths of 0 or less are refused, so a stored width stays positive.
    if (column < 0 || column >= m_columns.size() || width <= 0)
        return;
    m_columns[column].width = width;
    if (!isColumnHidden(column))
        setColumnWidth(column, width);
    else
        horizontalHeader()->resizeSection(column, width); // kept for when it shows again
}

void OrderGrid::clickTitle(int column)
{
    // The header's own click has already flipped its indicator; for a column that can't sort, the
    // stored marker is put back.
    if (column < 0 || column >= m_columns.size() || !m_columns.at(column).sortable) {
        setSortMarker(m_markerColumn, m_marker); // undo what the header's own click did
        return;
    }
    // Descending only when this column is already marked ascending. The first click gives
    // ascending, the second descending, and a third ascending again. A descending request emits,
    // for example, "pay_time DESC".
    const bool descending = m_markerColumn == column && m_marker == Ascending;
    setSortMarker(column, descending ? Descending : Ascending);
    const QString field = m_columns.at(column).field;
    Q_EMIT titleSortClicked(descending ? field + QStringLiteral(" DESC") : field);
}

bool OrderGrid::toggleCheck(int row, int column)
{
    // Only a writable check column within the current row range can toggle.
    if (column < 0 || column >= m_columns.size() || m_columns.at(column).kind != GridColumn::Check
        || m_columns.at(column).readOnly || row < 0 || row >= m_model->rowCount())
        return false;
    const QModelIndex index = m_model->index(row, column);
    // Writes the negation of the current EditRole value; the result is the model's setData answer.
    return m_model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
}
