/*
 * Presents the component table to Qt's views without copying it: data and headerData answer from
 * ItemText and the column list, and each text is read from the table when asked for. Since the
 * model sees no edits by itself, whoever changes a row must call ItemsChanged, and whoever changes
 * the number of loaded rows must call SetItemCount.
 */
#include "table/componentlistmodel.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {
struct Column {
    const char *caption;
    int width;
};
// The captions are marked for translation in the model's context.
const Column kColumns[kListColumnCount] = {
    {QT_TRANSLATE_NOOP("ComponentListModel", "No."), 50},
    {QT_TRANSLATE_NOOP("ComponentListModel", "Loc."), 80},
    {QT_TRANSLATE_NOOP("ComponentListModel", "X"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "Y"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "R"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "std value"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "min value"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "max value"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "unit"), 80},
    {QT_TRANSLATE_NOOP("ComponentListModel", "act. value"), 100},
    {QT_TRANSLATE_NOOP("ComponentListModel", "unit"), 80},
    {"", 100},
};
}

ComponentListModel::ComponentListModel(const ComponentTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
}

QString ComponentListModel::ColumnCaption(int column)
{
    const char *caption = kColumns[column].caption;
    return *caption ? tr(caption) : QString();
}
int ComponentListModel::ColumnWidth(int column) { return kColumns[column].width; }

void ComponentListModel::SetItemCount(int count)
{
    // Keeps a table row behind each item. A large sheet therefore needs ComponentTable::Reserve
    // first: asking for 6000 items while the capacity is 5002 yields 5002.
    count = qBound(0, count, m_table.Capacity());
    if (count == m_items)
        return;
    // A reset makes attached views drop their selection and current index, so a row has to be
    // selected again afterwards.
    beginResetModel();
    m_items = count;
    endResetModel();
}

void ComponentListModel::ItemsChanged(int first, int last, int firstColumn, int lastColumn)
{
    // Cuts the range to the loaded items: with 3 items, 1 to 10 becomes 1 to 2. With no items,
    // last is -1 and nothing is emitted.
    first = std::max(first, 0);
    last = std::min(last, m_items - 1);
    if (first > last)
        return;
    // The text and, in the verdict column, its colours.
    emit dataChanged(index(first, firstColumn), index(last, lastColumn));
}

QString ComponentListModel::ItemText(int item, int column) const
{
    // Row and Field throw when out of range; here such a request gives an empty text instead.
    if (item < 0 || item >= m_items || column < 0 || column >= kListColumnCount)
        return QString();
    // The number is computed, not stored. As it takes column 0, list columns 1 to 11 match Field's
    // numbering without a shift.
    if (column == 0)
        return QString::number(item + 1);
    return m_table.Row(item).Field(column);
}

// Qt expects a table's cells to have no children, hence 0 for a valid parent.
int ComponentListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_items; }
int ComponentListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kListColumnCount; }

QVariant ComponentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return ItemText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    // kColumnCount is 11, the number of fields and also the index of the last list column, because
    // the row number sits in column 0.
    if (index.column() == kColumnCount && (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole)) {
        const QString verdict = ItemText(index.row(), index.column());
        const bool ok = verdict == QLatin1String("OK"), ng = verdict == QLatin1String("NG");
        // The match is exact; an empty or any other verdict keeps the view's normal look.
        if (!ok && !ng)
            return QVariant();
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(ok ? kVerdictOkBackground : kVerdictNgBackground));
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::white);
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QVariant();
}

QVariant ComponentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return ColumnCaption(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}
