/*
 * A table view over a HubDataset: OrderGridModel maps each GridColumn to a dataset field by name,
 * OrderGridDelegate paints check and flag cells and edits lookup cells through a drop-down, and
 * OrderGridFooter paints a totals row in a strip the grid keeps free beneath its viewport.
 * setColumns and setDataset may come in either order, since each remaps the columns to the
 * dataset's fields. Edits go from the model's setData to the dataset's setValue, and the current
 * row is passed both ways between view and dataset, with m_following stopping the echo. Title
 * clicks only move the sort marker and emit the sort order; the sorting is left to whoever
 * listens.
 */
#include "desk/OrderGrid.h"

#include "core/data/HubDataset.h"
#include "core/Prompts.h"
#include "core/settings/Settings.h"
#include "core/text/Text.h"
#include "desk/QueueRules.h"
#include "desk/RowColour.h"
#include "report/PlainText.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <vector>

namespace {

// Only these numeric types count; a number held as a string is aligned like text.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

// Draws six 12 by 12 flag pictures on the first call and keeps them: key 0 is white with a grey
// outline, keys 1 to 5 take flagColour of their digit. The key is clamped, so -1 gives the picture
// of 0 and 9 gives the picture of 5.
const QImage &flagPicture(int key)
{
    static const QList<QImage> pictures = [] {
        QList<QImage> out;
        for (int k = 0; k <= 5; ++k) {
            QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QColor(0x55, 0x55, 0x55));
            p.drawLine(2, 1, 2, 11); // the pole
            const QColor colour = k == 0 ? QColor(Qt::white) : flagColour(QString::number(k));
            const QPolygon cloth({QPoint(3, 1), QPoint(10, 1), QPoint(8, 4), QPoint(10, 7), QPoint(3, 7)});
            p.setBrush(colour);
            // Coloured flags are outlined in their own colour darkened, with a factor of 130.
            p.setPen(k == 0 ? QColor(0x99, 0x99, 0x99) : colour.darker(130));
            p.drawPolygon(cloth);
            out << image;
        }
        return out;
    }();
    return pictures.at(qBound(0, key, 5));
}

namespace {

// Only a single digit from 0 to 5 gives a key; an empty flag, "6" or "12" give -1, which means no
// picture is drawn.
int flagKey(const QString &flag)
{
    if (flag.size() != 1 || flag.at(0) < QLatin1Char('0') || flag.at(0) > QLatin1Char('5'))
        return -1;
    return flag.at(0).unicode() - '0';
}

// The longest value a column of a known kind holds, to size the column from the font: the
// widths of the old desktop font cut these texts in the wider Linux fonts.
QString fieldSample(const QString &field)
{
    // Built once on first use; every key is lower case, and lookups lower-case the field, so TID
    // and tid find the same sample.
    static const QHash<QString, QString> samples = [] {
        QHash<QString, QString> h;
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
    // A field of unknown kind gives an empty sample, which neededWidth counts as width 0.
    return samples.value(field.toLower());
}

// Texts of any length (addresses, messages, titles, coverage): their columns keep the width
// given and show the whole text as a tool tip.
bool freeTextField(const QString &field)
{
    // Compared in lower case, like fieldSample.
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
    // The 24 pixels cover the header's margins and sort marker, the 12 the cell's margins. A
    // 40-pixel title with a 150-pixel sample gives max(48, max(64, 162)) = 162.
    const int title = grid.horizontalHeader()->fontMetrics().horizontalAdvance(column.title) + 24;
    // Only Text and Lookup columns are sized by a sample; check and flag columns show no text.
    const QString sample = column.kind == GridColumn::Text || column.kind == GridColumn::Lookup
                               ? fieldSample(column.field) : QString();
    const int value = sample.isEmpty() ? 0 : grid.fontMetrics().horizontalAdvance(sample) + 12;
    return qMax(48, qMax(title, value));
}

// Write failures are shown as a notice titled with the application's display name.
void showWriteError(const QString &error)
{
    prompts().notice(error, QApplication::applicationDisplayName());
}

} // namespace

// --- the grid's columns over the dataset ----------------------------------------------------

class OrderGridModel : public QAbstractTableModel
{
public:
    // The model holds no column list of its own; it reads the grid's m_columns on every call.
    explicit OrderGridModel(OrderGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // Swaps the dataset inside a model reset, dropping only the connections from the old dataset
    // to this model. The forwarded reset remaps the fields before ending, since the dataset's
    // columns may have changed, and then the footer is refreshed.
    void setDataset(HubDataset *dataset)
    {
        beginResetModel();
        // m_dataset is a QPointer, so a deleted dataset reads as null here.
        if (m_dataset)
            QObject::disconnect(m_dataset, nullptr, this, nullptr);
        m_dataset = dataset;
        if (dataset) {
            connect(dataset, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
            connect(dataset, &QAbstractItemModel::modelReset, this, [this] {
                mapFields();
                endResetModel();
                m_grid->refreshFooter();
            });
            connect(dataset, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &top, const QModelIndex &bottom) {
                        // Dataset columns do not line up with grid columns, so a change is widened
                        // to whole rows across every grid column.
                        if (columnCount() > 0 && top.isValid() && bottom.isValid())
                            Q_EMIT dataChanged(index(top.row(), 0), index(bottom.row(), columnCount() - 1));
                    });
        }
        mapFields();
        endResetModel();
    }

    void columnsChanged()
    {
        beginResetModel();
        mapFields();
        endResetModel();
    }

    HubDataset *dataset() const { return m_dataset; }

    // Goes from grid column to dataset column through m_fields; a column with no matching field,
    // or past the end of the map, gives an invalid value.
    QVariant raw(int row, int column) const
    {
        const int source = m_fields.value(column, -1);
        if (!m_dataset || source < 0)
            return {};
        return m_dataset->data(m_dataset->index(row, source), Qt::EditRole);
    }

    // Reads seller_flag whether or not any column shows it; rowBackground uses it to colour rows.
    QString flagOf(int row) const
    {
        if (!m_dataset || m_flagField < 0)
            return {};
        return m_dataset->data(m_dataset->index(row, m_flagField), Qt::EditRole).toString();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: no children under any row, and no rows without a dataset.
        return parent.isValid() || !m_dataset ? 0 : m_dataset->rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_grid->m_columns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const GridColumn &column = m_grid->m_columns.at(index.column());
        switch (role) {
        case Qt::DisplayRole:
            // Check and flag cells carry no text; the delegate draws a box or a picture instead.
            if (column.kind == GridColumn::Check || column.kind == GridColumn::Flag)
                return {};
            return QueueRules::cellText(raw(index.row(), index.column()));
        case Qt::EditRole:
            return raw(index.row(), index.column());
        case Qt::ToolTipRole:
            // Tool tips are given only where setColumns switched them on, for free-text columns.
            return column.toolTip ? QVariant(plainToolTip(QueueRules::cellText(raw(index.row(), index.column()))))
                                  : QVariant();
        case Qt::BackgroundRole: {
            const QColor colour = m_grid->rowBackground(index.row());
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        case Qt::TextAlignmentRole:
            if (column.kind == GridColumn::Check || column.kind == GridColumn::Flag)
                return int(Qt::AlignCenter);
            // Numbers lean right and everything else left, with all cells centred vertically.
            return int((isNumber(raw(index.row(), index.column())) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    // Read-only columns refuse the write. A lookup column writes the chosen text into its
    // lookupKey field, not into the field it shows, and a check column stores a bool. A failed
    // write shows the dataset's error and returns false.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !m_dataset)
            return false;
        const GridColumn &column = m_grid->m_columns.at(index.column());
        if (column.readOnly)
            return false;
        QString field = column.field;
        QVariant stored = value;
        if (column.kind == GridColumn::Lookup) {
            field = column.lookupKey;
            stored = value.toString();
        } else if (column.kind == GridColumn::Check) {
            stored = value.toBool();
        }
        QString error;
        if (!m_dataset->setValue(index.row(), field, stored, &error)) {
            showWriteError(error);
            return false;
        }
        return true;
    }

    // Only Lookup and Text columns open an editor; check boxes are toggled by the delegate without
    // one.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid()) {
            const GridColumn &column = m_grid->m_columns.at(index.column());
            if ((column.kind == GridColumn::Lookup || column.kind == GridColumn::Text) && !column.readOnly)
                f |= Qt::ItemIsEditable;
        }
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Row numbers start at 1 for row 0.
        if (orientation == Qt::Vertical)
            return section + 1; // row numbers in the indicator column
        return section >= 0 && section < m_grid->m_columns.size() ? QVariant(m_grid->m_columns.at(section).title)
                                                                   : QVariant();
    }

private:
    // One entry per grid column, in column order, holding what fieldIndex returns for that field;
    // raw treats any negative entry as no field.
    void mapFields()
    {
        m_fields.clear();
        m_flagField = m_dataset ? m_dataset->fieldIndex(QStringLiteral("seller_flag")) : -1;
        for (const GridColumn &c : std::as_const(m_grid->m_columns))
            m_fields << (m_dataset ? m_dataset->fieldIndex(c.field) : -1);
    }

    OrderGrid *m_grid;
    QPointer<HubDataset> m_dataset;
    // Same length and order as the grid's m_columns after every remap.
    QList<int> m_fields; // dataset column of each grid column
    // Dataset column of seller_flag, or -1 without a dataset.
    int m_flagField = -1;
};

// --- cells: check boxes, flag pictures, the lookup drop-down ---------------------------------

class OrderGridDelegate : public QStyledItemDelegate
{
public:
    explicit OrderGridDelegate(OrderGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Other kinds take the default painting. Check and flag cells draw the item's background and
    // selection with the text removed, then a centred picture or check box over it.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const GridColumn::Kind kind = m_grid->columns().at(index.column()).kind;
        if (kind != GridColumn::Check && kind != GridColumn::Flag) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); // background and selection
        const QVariant value = index.data(Qt::EditRole);
        if (kind == GridColumn::Flag) {
            // A flag that is not 0 to 5 leaves the cell with its background only.
            const int key = flagKey(value.toString());
            if (key >= 0) {
                const QImage &picture = flagPicture(key);
                painter->drawImage(QStyle::alignedRect(opt.direction, Qt::AlignCenter, picture.size(), opt.rect),
                                   picture);
            }
            return;
        }
        QStyleOptionButton box;
        // The box shows the stored value read as a bool, drawn enabled.
        box.state = QStyle::State_Enabled | (value.toBool() ? QStyle::State_On : QStyle::State_Off);
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
        box.rect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, indicator.size(), opt.rect);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }

    // Check columns that are not read-only toggle on a left press and release over the same cell,
    // or on the space bar. Mouse events return false, so the view still selects the row and emits
    // its click; the space bar is consumed.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const GridColumn &column = m_grid->columns().at(index.column());
        if (column.kind != GridColumn::Check || column.readOnly)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        // A click (press and release on the same cell) or the space bar stores the field at once;
        // the click still selects and reaches the page as a cell click.
        if (event->type() == QEvent::MouseButtonPress) {
            // A persistent index still compares right if rows move between press and release; any
            // other button clears it, so its release toggles nothing.
            m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton ? QPersistentModelIndex(index)
                                                                                       : QPersistentModelIndex();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The release must also land inside the cell's rectangle, so dragging off the cell
            // cancels the toggle.
            if (mouse->button() == Qt::LeftButton && m_pressed == index
                && option.rect.contains(mouse->position().toPoint()))
                m_grid->toggleCheck(index.row(), index.column());
            m_pressed = QPersistentModelIndex();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            m_grid->toggleCheck(index.row(), index.column());
            return true;
        }
        return false;
    }

    // Read-only columns get no editor; Text gets the default one. Lookup gets a drop-down of
    // lookupItems that commits and closes as soon as an item is picked. m_editor remembers the
    // open editor for commitEditor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const GridColumn &column = m_grid->columns().at(index.column());
        if (column.readOnly)
            return nullptr;
        if (column.kind == GridColumn::Text) {
            m_editor = QStyledItemDelegate::createEditor(parent, option, index);
            return m_editor;
        }
        if (column.kind != GridColumn::Lookup)
            return nullptr;
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("lookup"));
        combo->addItems(m_grid->lookupItems());
        combo->view()->setMinimumWidth(80);
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // createEditor is const while the signals it emits are not.
            auto *self = const_cast<OrderGridDelegate *>(this);
            Q_EMIT self->commitData(combo);
            Q_EMIT self->closeEditor(combo);
        });
        // Opens the list on the next pass of the event loop, once the editor is shown; the combo
        // is the timer's context, so nothing runs if it is deleted first.
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible())
                combo->showPopup();
        });
        m_editor = combo;
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // findText gives -1 for a value not in the list, which leaves the drop-down with nothing
        // selected.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // Leaving the drop-down without a new choice writes nothing.
        if (combo->currentIndex() >= 0 && combo->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, combo->currentText(), Qt::EditRole);
    }

    // The editor open now, if any.
    QWidget *openEditor() const { return m_editor; }

private:
    OrderGrid *m_grid;
    QPersistentModelIndex m_pressed;
    // A QPointer, so it reads null once the editor is deleted.
    mutable QPointer<QWidget> m_editor;
};

// --- the footer row ---------------------------------------------------------------------------

class OrderGridFooter : public QWidget
{
public:
    explicit OrderGridFooter(OrderGrid *grid) : QWidget(grid), m_grid(grid) { setObjectName(QStringLiteral("footer")); }

protected:
    // Each visible section is painted at its header position, moved from viewport to footer
    // coordinates: with the viewport at x 40 and the footer at x 0, a section at viewport position
    // 100 starts at 140. Every column gets a right border, even without footer text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        const QHeaderView *header = m_grid->horizontalHeader();
        const int offset = m_grid->viewport()->x() - x();
        // c is a logical index, so moved columns still read their own GridColumn and footer text.
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QRect cell(header->sectionViewportPosition(c) + offset, 0, header->sectionSize(c), height());
            if (cell.right() < 0 || cell.left() > width())
                continue;
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(cell.topRight(), cell.bottomRight());
            const GridColumn &column = m_grid->columns().at(c);
            if (column.footer == GridColumn::NoFooter)
                continue;
            p.setPen(palette().color(QPalette::ButtonText));
            const Qt::Alignment align =
                (column.footer == GridColumn::FooterSum ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            // Sums lean right and fixed texts left, inset 3 and 4 pixels and cut with an ellipsis
            // to fit.
            p.drawText(cell.adjusted(3, 0, -4, 0), int(align),
                       fontMetrics().elidedText(m_grid->footerText(c), Qt::ElideRight, cell.width() - 7));
        }
    }

private:
    OrderGrid *m_grid;
};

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
        // Minimum equal to maximum means the height was fixed, so only the default section width
        // and that height are returned.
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
    setHorizontalHeader(new GridTitles(this));
    setModel(m_model);
    setItemDelegate(new OrderGridDelegate(this));
    // No edit trigger fires by itself: lookup cells are opened by the click handler below, check
    // cells are toggled by the delegate.
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    setHorizontalScrollMode(ScrollPerPixel);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // -1 leaves the sort marker off until a title is clicked.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    connect(titles, &QHeaderView::sectionClicked, this, &OrderGrid::clickTitle);
    // Keeps m_columns' widths up with the user's dragging, so storedWidth returns what is on
    // screen; size 0, as when a column is hidden, is ignored.
    connect(titles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && column >= 0 && column < m_columns.size())
            m_columns[column].width = size;
        m_footer->update();
    });
    // The footer's cells follow the header's positions, so moving or scrolling must repaint it.
    connect(titles, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));

    QHeaderView *numbers = verticalHeader();
    numbers->setSectionResizeMode(QHeaderView::Fixed);
    numbers->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyRowHeight();

    // The corner button above the row numbers: the layout menu instead of selecting everything.
    if (auto *corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        corner->installEventFilter(this);

    // Every valid click emits cellClicked with the column's field; on an editable lookup column it
    // also opens the drop-down first.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const GridColumn &column = m_columns.at(index.column());
        if (column.kind == GridColumn::Lookup && !column.readOnly)
            edit(index);
        Q_EMIT cellClicked(index.row(), column.field);
    });

    // A zero-interval single-shot timer folds a burst of data changes into one footer refresh per
    // event-loop pass.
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

void OrderGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // Queued: a page switch that sets the dataset's filter right after showing the page reads
    // the rows once, with that filter.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QString error;
            // The rows are caught up only while the grid is still visible when the queued call
            // runs; a failure is shown as a notice.
            if (m_dataset && isVisible() && !m_dataset->catchUp(&error))
                showWriteError(error);
        },
        Qt::QueuedConnection);
}

// Replaces the columns, clears the sort marker and remaps the fields. Each visual position is
// moved back to its logical column, every column is widened to at least neededWidth, and free-text
// Text columns get tool tips. The view is laid out once at the end and the footer refreshed.
void OrderGrid::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    m_markerColumn = -1;
    m_marker = NoMarker;
    m_model->columnsChanged();
    QHeaderView *titles = horizontalHeader();
    // Each width set would lay the view out anew (measuring every title); once at the end does.
    m_columnsChanging = true;
    for (int c = 0; c < m_columns.size(); ++c) {
        // Undoes any earlier column moves, so visual order matches the order of the new list.
        if (titles->visualIndex(c) != c)
            titles->moveSection(titles->visualIndex(c), c);
        GridColumn &column = m_columns[c];
        // A stored width of 60 with a needed width of 162 becomes 162; a wider stored width is
        // kept.
        column.width = qMax(column.width, neededWidth(*this, column));
        if (freeTextField(column.field) && column.kind == GridColumn::Text)
            column.toolTip = true;
        setColumnWidth(c, column.width);
        setColumnHidden(c, column.hidden);
    }
    m_columnsChanging = false;
    updateGeometries();
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    refreshFooter();
}

// The first column whose field matches without regard to case, or -1.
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

// Drops this grid's connections to the old dataset, hands the new one to the model, and then keeps
// the view's current row on the dataset's current row, starting with its current one.
void OrderGrid::setDataset(HubDataset *dataset)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    m_model->setDataset(dataset);
    if (dataset) {
        connect(dataset, &HubDataset::currentRowChanged, this, &OrderGrid::followDataset);
        followDataset(dataset->currentRow());
    }
    refreshFooter();
}

// Does nothing unless an editor is open and the view is in its editing state; otherwise writes the
// editor's value and closes it.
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

// The row height is the larger of m_rowHeight and the text lines plus 4: 2 lines at a line spacing
// of 17 give 38, which beats a set height of 20. The minimum section size is lowered if needed, so
// a height below the style's minimum still applies.
void OrderGrid::applyRowHeight()
{
    int height = m_rowHeight;
    if (m_rowLines > 0)
        height = qMax(height, m_rowLines * fontMetrics().lineSpacing() + 4);
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    updateGeometries();
}

// A fixed height lets GridTitles answer its size hint without measuring titles.
void OrderGrid::setTitleHeight(int pixels) { horizontalHeader()->setFixedHeight(qMax(1, pixels)); }

void OrderGrid::setRowSelect(bool wholeRows) { setSelectionBehavior(wholeRows ? SelectRows : SelectItems); }
bool OrderGrid::rowSelect() const { return selectionBehavior() == SelectRows; }
void OrderGrid::setMultiSelect(bool on) { setSelectionMode(on ? ExtendedSelection : SingleSelection); }
bool OrderGrid::multiSelect() const { return selectionMode() == ExtendedSelection; }

// With on, the inactive highlight takes the active colours, so the selection looks the same
// without focus; with off, it takes the application's inactive colours back.
void OrderGrid::setAlwaysShowSelection(bool on)
{
    QPalette p = palette();
    const QPalette::ColorGroup from = on ? QPalette::Active : QPalette::Inactive;
    const QPalette base = QApplication::palette(this);
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, base.color(from, role));
    setPalette(p);
}

// Drops this grid's connections to the old settings; later changes to Grid1 or Grid2 reread the
// flags and repaint the rows.
void OrderGrid::setRowColouring(bool on, const Settings *settings)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_colouring = on;
    m_settings = settings;
    if (settings)
        connect(settings, &Settings::flagChanged, this, [this](Settings::Flag flag, bool) {
            if (flag == Settings::Grid1 || flag == Settings::Grid2) {
                readColourSettings();
                viewport()->update();
            }
        });
    readColourSettings();
    viewport()->update();
}

// Grid1 switches on flag colours and Grid2 shades; without settings both are off.
void OrderGrid::readColourSettings()
{
    m_flagColours = m_settings && m_settings->flag(Settings::Grid1);
    m_shades = m_settings && m_settings->flag(Settings::Grid2);
}

// An invalid colour leaves the model without a background brush, so the view's default shows.
QColor OrderGrid::rowBackground(int row) const
{
    if (!m_colouring || (!m_flagColours && !m_shades))
        return {};
    return queueRowColour(row, m_flagColours ? m_model->flagOf(row) : QString(), m_flagColours, m_shades);
}

void OrderGrid::setFooterVisible(bool on)
{
    // Hiding the footer clears the dataset's sum fields, so nothing is summed for a footer that is
    // not shown.
    if (m_dataset && m_footerShown && !on)
        m_dataset->setSumFields({});
    m_footerShown = on;
    m_footer->setVisible(on);
    refreshFooter();
    updateGeometries();
}

// The texts are worked out at most once after each refreshFooter, on first read.
QString OrderGrid::footerText(int column) const
{
    if (m_footerStale) {
        m_footerStale = false;
        m_footerTexts = footerTexts();
    }
    return m_footerTexts.value(column);
}

QStringList OrderGrid::sumFields() const
{
    QStringList fields;
    for (const GridColumn &c : std::as_const(m_columns))
        if (c.footer == GridColumn::FooterSum)
            fields << c.field;
    return fields;
}

// One text per column. Sums come back in the order of sumFields, which follows column order, so
// next walks them in step: columns tid, payment (sum) and post_fee (sum) give the texts "", sum 1
// and sum 2. Without an open dataset the sum columns stay empty.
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
    // m_footerTexts is emptied here and rebuilt on the next footerText call.
    m_footerTexts.clear();
    if (m_dataset && m_footerShown)
        m_dataset->setSumFields(sumFields());
    m_footer->update();
}

void OrderGrid::updateGeometries()
{
    // setColumns sets the flag so each width change skips the layout, and lays out once itself.
    if (m_columnsChanging)
        return;
    QTableView::updateGeometries();
    // The base class lays the viewport out with no bottom margin; the footer takes its row from it.
    // (Setting the margin resizes the viewport, which runs this again; the base class stops the
    // nesting and lays the headers and scroll bars out for the smaller viewport.)
    const int footerHeight = m_footerShown ? verticalHeader()->defaultSectionSize() : 0;
    const QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight)
        setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight);
    placeFooter();
}

void OrderGrid::placeFooter()
{
    if (!m_footerShown)
        return;
    // The footer starts under the row numbers, or at the viewport's left when they are hidden,
    // spans to the viewport's right edge and fills the bottom margin just below the viewport.
    const QRect area = viewport()->geometry();
    const int left = verticalHeader()->isVisible() ? verticalHeader()->geometry().left() : area.left();
    m_footer->setGeometry(left, area.bottom() + 1, area.right() + 1 - left, viewportMargins().bottom());
    m_footer->update();
}

bool OrderGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Only the corner button, a direct child of this grid, is handled; every other watched object
    // goes to the base class.
    if (qobject_cast<QAbstractButton *>(watched) && watched->parent() == this) {
        if (event->type() == QEvent::MouseButtonPress) {
            Q_EMIT cornerPressed(this);
            if (m_cornerMenu) {
                auto *corner = static_cast<QWidget *>(watched);
                m_cornerMenu->popup(corner->mapToGlobal(QPoint(0, corner->height())));
            }
            // Press, release and double click are all swallowed, so the corner never selects the
            // whole table.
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
    // Moves the dataset only when the row really changed and the change did not come from
    // followDataset.
    if (!m_following && m_dataset && current.isValid() && current.row() != previous.row())
        m_dataset->setCurrentRow(current.row());
}

void OrderGrid::followDataset(int row)
{
    // Rows out of range, an empty column list or the row already current are ignored.
    if (row < 0 || row >= m_model->rowCount() || m_columns.isEmpty() || currentIndex().row() == row)
        return;
    m_following = true;
    const QModelIndex target = m_model->index(row, qMax(0, currentIndex().column()));
    // In multi-select the current index moves without touching the selection; otherwise the whole
    // row is selected.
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
    // Ranges can overlap or split a row across cells, so rows are marked once in a table and read
    // back in ascending order; ids below 0 are left out.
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
    // Clearing removes the marker only when it targets the marked column or a negative one; the
    // header's indicator is set again either way, which also undoes a change made by the header
    // itself.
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
    // Columns or positions out of range leave the order as it is.
    if (column < 0 || column >= titles->count() || position < 0 || position >= titles->count())
        return;
    titles->moveSection(titles->visualIndex(column), position);
}

int OrderGrid::storedWidth(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).width : 0;
}

void OrderGrid::setStoredWidth(int column, int width)
{
    // Widths of 0 or less and columns out of range are ignored.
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
    // A title that may not sort puts the previous marker back, since the header has already moved
    // its own indicator.
    if (column < 0 || column >= m_columns.size() || !m_columns.at(column).sortable) {
        setSortMarker(m_markerColumn, m_marker); // undo what the header's own click did
        return;
    }
    // The first click on a title sorts ascending, a second click descending, and a third ascending
    // again.
    const bool descending = m_markerColumn == column && m_marker == Ascending;
    setSortMarker(column, descending ? Descending : Ascending);
    const QString field = m_columns.at(column).field;
    Q_EMIT titleSortClicked(descending ? field + QStringLiteral(" DESC") : field);
}

bool OrderGrid::toggleCheck(int row, int column)
{
    // Only a valid row of a writable check column is toggled; anything else returns false.
    if (column < 0 || column >= m_columns.size() || m_columns.at(column).kind != GridColumn::Check
        || m_columns.at(column).readOnly || row < 0 || row >= m_model->rowCount())
        return false;
    const QModelIndex index = m_model->index(row, column);
    // Writes the negated value through the model's setData, so the bool conversion and the error
    // notice apply here too.
    return m_model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
}
