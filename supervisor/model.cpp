/*
 * Turns the values read for a workbook into one ComponentStats per sheet row, ordered for display.
 * AnalyseComponents groups, sorts by time, picks the row's texts and limits and then summarizes;
 * NgPareto picks from its result. Both results hold pointers into the vector they were given,
 * which must outlive them and not be changed.
 */
#include "supervisor/model.h"

#include <algorithm>
#include <map>

#include "judge/textnumber.h"

std::optional<double> StationStatus::YieldToday() const
{
    if (boardsToday <= 0)
        return std::nullopt;
    // The cast keeps this from being an integer division: 19 of 20 boards give 0.95, not 0.
    return static_cast<double>(boardsTodayWithoutNg) / boardsToday;
}

Stats::Limits LimitsOf(const QString &minValue, const QString &maxValue)
{
    Stats::Limits limits;
    if (!minValue.trimmed().isEmpty())
        limits.lower = TextToNumber(minValue);
    if (!maxValue.trimmed().isEmpty())
        limits.upper = TextToNumber(maxValue);
    return limits;
}

std::vector<double> NumbersOf(const ComponentStats &row)
{
    std::vector<double> numbers;
    numbers.reserve(row.values.size());
    for (const ComponentValue *v : row.values) {
        if (v->value)
            numbers.push_back(*v->value);
    }
    return numbers;
}

std::vector<ComponentStats> AnalyseComponents(const std::vector<ComponentValue> &values)
{
    std::map<int, ComponentStats> byRow;
    for (const ComponentValue &v : values) {
        ComponentStats &row = byRow[v.sheetRow];
        row.sheetRow = v.sheetRow;
        row.values.push_back(&v);
    }
    std::vector<ComponentStats> rows;
    rows.reserve(byRow.size());
    for (auto &[sheetRow, row] : byRow) {
        // Everything below relies on the time order: the latest value is at the back, and
        // NumbersOf gives its numbers in this order. The stable sort leaves values of the same
        // millisecond in their given order.
        std::stable_sort(row.values.begin(), row.values.end(), [](const ComponentValue *a, const ComponentValue *b) {
            return a->measuredAt < b->measuredAt;
        });
        // The row's texts from its latest value that carries them.
        const ComponentValue *latest = row.values.back();
        // When no value carries a loc, latest stays the last value and the loc stays null.
        for (auto it = row.values.rbegin(); it != row.values.rend(); ++it) {
            if (!(*it)->loc.isNull()) {
                latest = *it;
                break;
            }
        }
        row.loc = latest->loc;
        // A search of its own, as the loc and the judged texts may come with different values. An
        // empty but not null text counts as carried: it says that the cell was empty.
        for (auto it = row.values.rbegin(); it != row.values.rend(); ++it) {
            const ComponentValue *v = *it;
            if (!v->stdValue.isNull() || !v->minValue.isNull() || !v->maxValue.isNull() || !v->unit.isNull()) {
                latest = v;
                break;
            }
        }
        row.stdValue = latest->stdValue;
        row.minValue = latest->minValue;
        row.maxValue = latest->maxValue;
        row.unit = latest->unit;
        row.limits = LimitsOf(row.minValue, row.maxValue);
        row.boards = static_cast<int>(row.values.size());
        row.ng = static_cast<int>(std::count_if(row.values.begin(), row.values.end(), [](const ComponentValue *v) {
            return v->verdict == QLatin1String("NG");
        }));
        row.summary = Stats::Summarize(NumbersOf(row), row.limits);
        rows.push_back(std::move(row));
    }
    // Rows with Cpk 1.2, none and 0.8 end up as 0.8, 1.2, none. The sheet row is unique here, so
    // it settles every tie that the NG count leaves.
    std::sort(rows.begin(), rows.end(), [](const ComponentStats &a, const ComponentStats &b) {
        if (a.summary.cpk.has_value() != b.summary.cpk.has_value())
            return a.summary.cpk.has_value();
        if (a.summary.cpk && *a.summary.cpk != *b.summary.cpk)
            return *a.summary.cpk < *b.summary.cpk;
        if (a.ng != b.ng)
            return a.ng > b.ng;
        return a.sheetRow < b.sheetRow;
    });
    return rows;
}

std::vector<const ComponentStats *> NgPareto(const std::vector<ComponentStats> &rows, size_t limit)
{
    std::vector<const ComponentStats *> pareto;
    for (const ComponentStats &r : rows) {
        if (r.ng > 0)
            pareto.push_back(&r);
    }
    std::stable_sort(pareto.begin(), pareto.end(), [](const ComponentStats *a, const ComponentStats *b) {
        return a->ng != b->ng ? a->ng > b->ng : a->sheetRow < b->sheetRow;
    });
    if (pareto.size() > limit)
        pareto.resize(limit);
    return pareto;
}
