#pragma once

#include <QString>
#include <vector>

// The table holds this many rows from the start; a larger sheet makes it grow.
inline constexpr int kMaxRows = 5002;
inline constexpr int kColumnCount = 11;

// One component: the eleven texts of sheet columns 1 to 11, in column order.
struct ComponentRow {
    QString loc;
    QString x;
    QString y;
    QString r;
    QString stdValue;
    QString minValue;
    QString maxValue;
    QString unit;
    QString actValue;
    QString actUnit;
    QString result;

    // Field of sheet column 1 to 11.
    QString &Field(int column);
    const QString &Field(int column) const;
};

// The in-memory copy of the component list, the master copy while a workbook is open.
// Data row i is sheet row i + 2 and list item i.
class ComponentTable {
public:
    ComponentTable();

    int Capacity() const { return static_cast<int>(m_rows.size()); }
    // Makes room for at least count rows; rows beyond kMaxRows are added only here.
    void Reserve(int count);

    ComponentRow &Row(int i) { return m_rows.at(static_cast<size_t>(i)); }
    const ComponentRow &Row(int i) const { return m_rows.at(static_cast<size_t>(i)); }

    // Sets every field of rows 0 .. count - 1 to the empty text.
    void EmptyRows(int count);

private:
    std::vector<ComponentRow> m_rows;
};

// The first of rows 0 .. rowCount - 2 whose location is text exactly, else the first whose
// location is text in another letter case; -1 when none is.
int FindLocation(const ComponentTable &table, int rowCount, const QString &text);
