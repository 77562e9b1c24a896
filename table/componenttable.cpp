/*
 * Reaches a row's texts by column number and finds rows by location. Sheet columns 1 to 11 and
 * optional columns 0 to 9 go through pointer tables, and a number outside them throws
 * std::out_of_range. The table is filled with kMaxRows empty rows at once, so its capacity does
 * not tell how many rows are in use; callers pass that count.
 */
#include "table/componenttable.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Entry 0 is sheet column 1, so the order must stay the sheet's: Field(9) takes kFields[8], the
// actValue text.
QString ComponentRow::*const kFields[kColumnCount] = {
    &ComponentRow::loc,      &ComponentRow::x,        &ComponentRow::y,
    &ComponentRow::r,        &ComponentRow::stdValue, &ComponentRow::minValue,
    &ComponentRow::maxValue, &ComponentRow::unit,     &ComponentRow::actValue,
    &ComponentRow::actUnit,  &ComponentRow::result,
};
}

QString &ComponentRow::Field(int column)
{
    if (column < 1 || column > kColumnCount)
        throw std::out_of_range("component column");
    return this->*kFields[column - 1];
}

const QString &ComponentRow::Field(int column) const
{
    return const_cast<ComponentRow *>(this)->Field(column);
}

const QStringList &OptionalColumns::Headers()
{
    static const QStringList headers{QStringLiteral("Function"),  QStringLiteral("Frequency"),
                                     QStringLiteral("Level"),     QStringLiteral("Bias"),
                                     QStringLiteral("Secondary"), QStringLiteral("Secondary min"),
                                     QStringLiteral("Secondary max")};
    return headers;
}

const QStringList &OptionalColumns::VisualHeaders()
{
    static const QStringList headers{QStringLiteral("Check"), QStringLiteral("Marking"), QStringLiteral("Reason")};
    return headers;
}

const QStringList &OptionalColumns::AllHeaders()
{
    static const QStringList headers = Headers() + VisualHeaders();
    return headers;
}

int &OptionalColumns::Column(int index)
{
    // Must keep the order of AllHeaders(), where index 7 is "Check" and here &check.
    int *const columns[] = {&function, &frequency,    &level, &bias,    &secondary,
                            &secondaryMin, &secondaryMax, &check, &marking, &reason};
    if (index < 0 || index >= kCount)
        throw std::out_of_range("optional column");
    return *columns[index];
}

QString &ComponentRow::Optional(int index)
{
    QString *const fields[] = {&conditions.function,  &conditions.frequency, &conditions.level,
                               &conditions.bias,      &conditions.secondary, &conditions.secondaryMin,
                               &conditions.secondaryMax, &check, &marking, &reason};
    if (index < 0 || index >= OptionalColumns::kCount)
        throw std::out_of_range("optional column");
    return *fields[index];
}

ComponentTable::ComponentTable() : m_rows(kMaxRows) {}

void ComponentTable::Reserve(int count)
{
    // Growing may move the rows, so a reference from Row() does not outlive it.
    if (count > Capacity())
        m_rows.resize(static_cast<size_t>(count));
}

void ComponentTable::EmptyRows(int count)
{
    const int n = std::min(count, Capacity());
    for (int i = 0; i < n; ++i)
        m_rows[static_cast<size_t>(i)] = ComponentRow();
}

int FindLocation(const ComponentTable &table, int rowCount, const QString &text)
{
    // With rowCount 5 the last index is 3; with 1 it is -1 and neither loop runs.
    const int last = std::min(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i)
        if (table.Row(i).loc == text)
            return i;
    // A second pass, so that an exact "R1" in row 4 wins over "r1" in row 0.
    for (int i = 0; i <= last; ++i)
        if (table.Row(i).loc.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
