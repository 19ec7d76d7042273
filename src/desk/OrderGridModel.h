#pragma once

#include "desk/OrderGrid.h"

#include <QAbstractTableModel>

// The grid's columns over its dataset: values shown, check boxes and lookups written back, the
// sort marker and row colours.
class OrderGridModel : public QAbstractTableModel
{
public:
    // A write the dataset refused, told to the operator.
    static void showWriteError(const QString &error);
    explicit OrderGridModel(OrderGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    void setDataset(HubDataset *dataset);
    void columnsChanged();
    HubDataset *dataset() const { return m_dataset; }

    QVariant raw(int row, int column) const;
    QString flagOf(int row) const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void mapFields();
    OrderGrid *m_grid;
    QPointer<HubDataset> m_dataset;
    QList<int> m_fields; // dataset column of each grid column
    int m_flagField = -1;
};
