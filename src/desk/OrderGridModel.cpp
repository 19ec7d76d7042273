/*
 * Presents the grid's own column list over a HubDataset, as a flat table. mapFields turns each
 * grid column's field name into a dataset column index, and raw() reads the dataset's EditRole
 * value through that map. Resets of the dataset are mirrored as resets of this model, with the map
 * rebuilt before they end. Changed dataset rows are widened to whole grid rows. Writes go back
 * through the dataset's setValue, and any refusal is shown to the operator. The column kind
 * decides what each cell shows, how it is aligned and whether it can be edited.
 */
#include "desk/OrderGridModel.h"

#include "core/Prompts.h"
#include "core/data/HubDataset.h"
#include "desk/QueueRules.h"
#include "report/PlainText.h"

#include <QAbstractTableModel>
#include <QApplication>

namespace {

// Only the integer and floating meta types count as numbers, so a QString "12.5" is treated as
// text and left-aligned, while a double 12.5 is right-aligned.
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

void OrderGridModel::setDataset(HubDataset *dataset)
{
    // The whole swap sits inside one reset, so a view never reads rows of the new dataset through
    // the old field map.
    beginResetModel();
    // Drops only the old dataset's connections to this model, so its resets and changes stop
    // driving this model.
    if (m_dataset)
        QObject::disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        // A dataset reset is mirrored in order: begin here, then remap and end in the handler
        // below. The footer is refreshed only after endResetModel, once rowCount and the map are
        // current again.
        connect(dataset, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(dataset, &QAbstractItemModel::modelReset, this, [this] {
            mapFields();
            endResetModel();
            m_grid->refreshFooter();
        });
        // The source change may cover only some dataset columns, and grid columns follow a
        // different order. The span is therefore signalled across every grid column of the changed
        // rows. With no grid columns the signal is skipped, since columnCount() - 1 would be -1.
        connect(dataset, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &top, const QModelIndex &bottom) {
                    if (columnCount() > 0 && top.isValid() && bottom.isValid())
                        Q_EMIT dataChanged(index(top.row(), 0), index(bottom.row(), columnCount() - 1));
                });
    }
    mapFields();
    endResetModel();
}

// Called after the grid replaces its column list, so the column count and the field map are both
// re-read by the view.
void OrderGridModel::columnsChanged()
{
    beginResetModel();
    mapFields();
    endResetModel();
}

QVariant OrderGridModel::raw(int row, int column) const
{
    // value(column, -1) yields -1 for a column past the end of the map. A negative map entry also
    // yields an empty value, as does having no dataset.
    const int source = m_fields.value(column, -1);
    if (!m_dataset || source < 0)
        return {};
    return m_dataset->data(m_dataset->index(row, source), Qt::EditRole);
}

// The seller_flag field, read as text, feeds the row colouring; it is empty when the dataset has
// no such field.
QString OrderGridModel::flagOf(int row) const
{
    if (!m_dataset || m_flagField < 0)
        return {};
    return m_dataset->data(m_dataset->index(row, m_flagField), Qt::EditRole).toString();
}

int OrderGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataset ? 0 : m_dataset->rowCount();
}

int OrderGridModel::columnCount(const QModelIndex &parent) const
{
    // The count follows the grid's column list, not the dataset's fields, so dataset fields that
    // no grid column names never appear.
    return parent.isValid() ? 0 : int(m_grid->m_columns.size());
}

QVariant OrderGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const GridColumn &column = m_grid->m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Check and flag columns carry no display text; their value is still available under
        // EditRole.
        if (column.kind == GridColumn::Check || column.kind == GridColumn::Flag)
            return {};
        return QueueRules::cellText(raw(index.row(), index.column()));
    case Qt::EditRole:
        return raw(index.row(), index.column());
    case Qt::ToolTipRole:
        // Only columns marked toolTip get one; setColumns marks free-text columns. The tip is the
        // same cell text passed through plainToolTip.
        return column.toolTip ? QVariant(plainToolTip(QueueRules::cellText(raw(index.row(), index.column()))))
                              : QVariant();
    case Qt::BackgroundRole: {
        const QColor colour = m_grid->rowBackground(index.row());
        // An invalid colour from rowBackground gives no brush, leaving the view's own background.
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        if (column.kind == GridColumn::Check || column.kind == GridColumn::Flag)
            return int(Qt::AlignCenter);
        // Decided per cell from the value's type, so one column can hold right- and left-aligned
        // cells.
        return int((isNumber(raw(index.row(), index.column())) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Accepts only EditRole on a column that isn't read-only. A lookup column writes the value as text
// into its lookupKey field, not into the field it shows, and a check column writes a bool. The
// result is the dataset's answer; on refusal the dataset's error text is shown and false is
// returned.
bool OrderGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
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

Qt::ItemFlags OrderGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid()) {
        const GridColumn &column = m_grid->m_columns.at(index.column());
        // Only lookup and text columns get an editor; check columns change through
        // OrderGrid::toggleCheck instead.
        if ((column.kind == GridColumn::Lookup || column.kind == GridColumn::Text) && !column.readOnly)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant OrderGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1; // row numbers in the indicator column
    return section >= 0 && section < m_grid->m_columns.size() ? QVariant(m_grid->m_columns.at(section).title)
                                                               : QVariant();
}

// Must run whenever the dataset or the column list changes, before the view reads again. It builds
// one entry per grid column, in grid order, all -1 when there is no dataset.
void OrderGridModel::mapFields()
{
    m_fields.clear();
    m_flagField = m_dataset ? m_dataset->fieldIndex(QStringLiteral("seller_flag")) : -1;
    for (const GridColumn &c : std::as_const(m_grid->m_columns))
        m_fields << (m_dataset ? m_dataset->fieldIndex(c.field) : -1);
}

// Static, so OrderGrid can also report catch-up errors through it without a model.
void OrderGridModel::showWriteError(const QString &error)
{
    prompts().notice(error, QApplication::applicationDisplayName());
}
