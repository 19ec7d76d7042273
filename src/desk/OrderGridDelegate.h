#pragma once

#include "desk/OrderGrid.h"

#include <QPainter>
#include <QStyledItemDelegate>

// How the grid's cells paint and edit: check boxes, flag pictures, the lookup drop-down.
class OrderGridDelegate : public QStyledItemDelegate
{
public:
    explicit OrderGridDelegate(OrderGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The editor open now, if any.
    QWidget *openEditor() const { return m_editor; }

private:
    OrderGrid *m_grid;
    QPersistentModelIndex m_pressed;
    mutable QPointer<QWidget> m_editor;
};
