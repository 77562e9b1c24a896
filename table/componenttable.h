#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The table holds this many rows from the start; a larger sheet makes it grow.
inline constexpr int kMaxRows = 5002;
inline constexpr int kColumnCount = 11;

// The optional columns a workbook may carry to the right of column 11, found by their header
// text: the test conditions of a row, its secondary value and the secondary limits.
struct RowConditionTexts {
    QString function, frequency, level, bias, secondary, secondaryMin, secondaryMax;
    bool IsEmpty() const
    {
        return function.isEmpty() && frequency.isEmpty() && level.isEmpty() && bias.isEmpty() && secondary.isEmpty()
            && secondaryMin.isEmpty() && secondaryMax.isEmpty();
    }
};

// Where those columns are (sheet columns; 0: the workbook has none).
struct OptionalColumns {
    int function = 0, frequency = 0, level = 0, bias = 0, secondary = 0, secondaryMin = 0, secondaryMax = 0;
    // What a row is checked for, the text its body must carry, and why a visual check was NG.
    int check = 0, marking = 0, reason = 0;
    bool Any() const
    {
        return function || frequency || level || bias || secondary || secondaryMin || secondaryMax || check || marking
            || reason;
    }
    // The condition columns' header texts, in this order: "Function", "Frequency", "Level",
    // "Bias", "Secondary", "Secondary min", "Secondary max".
    static const QStringList &Headers();
    // The visual checks' header texts: "Check", "Marking", "Reason".
    static const QStringList &VisualHeaders();
    // Every optional column: the condition columns, then the visual ones (index 0 .. kCount - 1).
    static constexpr int kCount = 10;
    static const QStringList &AllHeaders();
    int &Column(int index);
    int Column(int index) const { return const_cast<OptionalColumns *>(this)->Column(index); }
};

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

    // The optional columns as read (the secondary value also as measured).
    RowConditionTexts conditions;
    // What the last measurement was taken under ("CS-D", "120 Hz"), and why a secondary value
    // made it NG ("D 0.31 > 0.10"); empty for a typed value.
    QString testFunction;
    QString testFrequency;
    QString secondaryName; // "D", "Q", "ESR" ... of conditions.secondary when measured
    QString note;
    // The `Check` cell (empty: a value row), the `Marking` cell, and the reason a visual check
    // was judged NG ("reversed", "other: bent lead"), empty when OK or not judged.
    QString check;
    QString marking;
    QString reason;
    // The visual check's own verdict ("OK", "NG", empty: not looked at yet); result holds the
    // row's verdict, NG when the value or the look is NG.
    QString looked;
    // The picture kept with the last verdict: its file name and SHA-256 (empty: none).
    QString imageName;
    QString imageSha256;
    // The optional column's text of index 0 .. kCount - 1, in the order of OptionalColumns::AllHeaders().
    QString &Optional(int index);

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

    // The optional columns of the loaded workbook.
    OptionalColumns columns;

private:
    std::vector<ComponentRow> m_rows;
};

// The first of rows 0 .. rowCount - 2 whose location is text exactly, else the first whose
// location is text in another letter case; -1 when none is.
int FindLocation(const ComponentTable &table, int rowCount, const QString &text);
