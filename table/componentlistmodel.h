#pragma once

#include <QAbstractTableModel>
#include <QRgb>

#include "table/componenttable.h"

inline constexpr int kListColumnCount = 12;
// The verdict column's colours: white letters on green for "OK" and on red for "NG".
inline constexpr QRgb kVerdictOkBackground = 0xff1e963c;
inline constexpr QRgb kVerdictNgBackground = 0xffd21e1e;

// The component list's view of the table: item i is table row i, column 0 its number and
// columns 1 to 11 its fields. The number of items is the list's own: the load makes them,
// clearing deletes them, while the table keeps its rows.
class ComponentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ComponentListModel(const ComponentTable &table, QObject *parent = nullptr);

    static QString ColumnCaption(int column);
    static int ColumnWidth(int column);

    int ItemCount() const { return m_items; }
    void SetItemCount(int count);
    // Tells the views that columns first .. last of an item changed in the table.
    void ItemChanged(int item, int firstColumn, int lastColumn) { ItemsChanged(item, item, firstColumn, lastColumn); }
    // The same for the items first to last, told at once.
    void ItemsChanged(int first, int last, int firstColumn, int lastColumn);
    QString ItemText(int item, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ComponentTable &m_table;
    int m_items = 0;
};
