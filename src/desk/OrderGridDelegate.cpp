/*
 * Paints and edits the grid's cells according to the column kind that the owning OrderGrid lists
 * at the index's column. Check and Flag cells draw the item background and then a centred check
 * indicator or flag picture, while other kinds use the standard painting. A click on a writable
 * Check cell toggles it through OrderGrid::toggleCheck instead of opening an editor. Writable Text
 * cells get the standard line editor, and writable Lookup cells get a drop-down filled from
 * lookupItems() that writes through setModelData. The editor created last is kept in m_editor, so
 * the grid can reach it through openEditor().
 */
#include "desk/OrderGridDelegate.h"

#include "desk/RowColour.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Maps the one-character texts "0" to "5" to 0..5. Any other text, including an empty or longer
// one, gives -1, so a Flag cell holding it stays blank.
int flagKey(const QString &flag)
{
    if (flag.size() != 1 || flag.at(0) < QLatin1Char('0') || flag.at(0) > QLatin1Char('5'))
        return -1;
    return flag.at(0).unicode() - '0';
}

} // namespace

const QImage &flagPicture(int key)
{
    // Built once on first use and then shared. Key 0 is white with a grey outline, and keys 1 to 5
    // take flagColour of their digit with a darker outline.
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
            // The cloth runs from the pole to x 10 between rows 1 and 7, with a notch pointing in
            // to (8, 4).
            const QPolygon cloth({QPoint(3, 1), QPoint(10, 1), QPoint(8, 4), QPoint(10, 7), QPoint(3, 7)});
            p.setBrush(colour);
            p.setPen(k == 0 ? QColor(0x99, 0x99, 0x99) : colour.darker(130));
            p.drawPolygon(cloth);
            out << image;
        }
        return out;
    }();
    // Keys out of range are clamped: -1 gives the empty flag and 9 gives flag 5.
    return pictures.at(qBound(0, key, 5));
}

void OrderGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GridColumn::Kind kind = m_grid->columns().at(index.column()).kind;
    if (kind != GridColumn::Check && kind != GridColumn::Flag) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The text is cleared so the style draws only the background, focus and selection, not the raw
    // value.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); // background and selection
    const QVariant value = index.data(Qt::EditRole);
    if (kind == GridColumn::Flag) {
        const int key = flagKey(value.toString());
        if (key >= 0) {
            const QImage &picture = flagPicture(key);
            painter->drawImage(QStyle::alignedRect(opt.direction, Qt::AlignCenter, picture.size(), opt.rect),
                               picture);
        }
        return;
    }
    QStyleOptionButton box;
    // The style sizes the indicator for a box in this state, and only that size is used: the
    // indicator is centred in the cell.
    box.state = QStyle::State_Enabled | (value.toBool() ? QStyle::State_On : QStyle::State_Off);
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    box.rect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, indicator.size(), opt.rect);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

bool OrderGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                 const QModelIndex &index)
{
    const GridColumn &column = m_grid->columns().at(index.column());
    // Read-only check columns and every other kind fall back to the standard handling, so they
    // never toggle here.
    if (column.kind != GridColumn::Check || column.readOnly)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A click (press and release on the same cell) or the space bar stores the field at once;
    // the click still selects and reaches the page as a cell click.
    if (event->type() == QEvent::MouseButtonPress) {
        // Only a left press remembers the cell; any other button clears it, so a release after a
        // right press does nothing.
        m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton ? QPersistentModelIndex(index)
                                                                                   : QPersistentModelIndex();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A toggle needs the release on the same cell that got the press and inside its rectangle,
        // so dragging off the cell cancels it. False is returned afterwards, so the view still
        // selects the cell and reports the click.
        if (mouse->button() == Qt::LeftButton && m_pressed == index
            && option.rect.contains(mouse->position().toPoint()))
            m_grid->toggleCheck(index.row(), index.column());
        m_pressed = QPersistentModelIndex();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        // The space bar toggles and then consumes the key, so the view does not act on it as well.
        m_grid->toggleCheck(index.row(), index.column());
        return true;
    }
    return false;
}

QWidget *OrderGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GridColumn &column = m_grid->columns().at(index.column());
    // Read-only columns of any kind get no editor.
    if (column.readOnly)
        return nullptr;
    if (column.kind == GridColumn::Text) {
        m_editor = QStyledItemDelegate::createEditor(parent, option, index);
        return m_editor;
    }
    // Check and Flag columns get no editor; Check cells toggle through editorEvent instead.
    if (column.kind != GridColumn::Lookup)
        return nullptr;
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("lookup"));
    combo->addItems(m_grid->lookupItems());
    combo->view()->setMinimumWidth(80);
    // Choosing an entry commits and closes at once instead of waiting for focus to leave.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        auto *self = const_cast<OrderGridDelegate *>(this);
        Q_EMIT self->commitData(combo);
        Q_EMIT self->closeEditor(combo);
    });
    // The popup opens on the next turn of the event loop, once the view has placed and shown the
    // combo. With the combo as context, the call is dropped if the combo is deleted first, and a
    // hidden combo stays closed.
    QTimer::singleShot(0, combo, [combo] {
        if (combo->isVisible())
            combo->showPopup();
    });
    m_editor = combo;
    return combo;
}

void OrderGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void OrderGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Only Lookup editors are combo boxes; Text editors take the standard path.
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Leaving the drop-down without a new choice writes nothing.
    if (combo->currentIndex() >= 0 && combo->currentText() != index.data(Qt::EditRole).toString())
        model->setData(index, combo->currentText(), Qt::EditRole);
}
