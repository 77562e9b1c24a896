/*
 * Computes the supervisor's figures from records already read: board counts and yields, statistics
 * and alarms per component row, the table of a gage study, and the rows with the most NG.
 * AnalyseComponents does the main work: it groups values by sheet row, puts them in time order,
 * picks the recent numbers, summarizes them and checks them against the rules. Its rows point into
 * the vector of values they were given, and NgPareto's result points into the rows, so each source
 * must outlive what was made from it and must not be reallocated meanwhile.
 */
#include "supervisor/model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "judge/textnumber.h"

// Without a finished board there is no yield, which is not the same as a yield of 0. With 47
// boards without NG and 3 failed it is 47 / 50 = 0.94.
std::optional<double> StationStatus::YieldToday() const
{
    if (boardsTodayWithoutNg + boardsTodayFailed <= 0)
        return std::nullopt;
    return static_cast<double>(boardsTodayWithoutNg) / (boardsTodayWithoutNg + boardsTodayFailed);
}

// A blank text leaves its limit as Stats::Limits starts it, so a component may have a limit on one
// side only.
Stats::Limits LimitsOf(const QString &minValue, const QString &maxValue)
{
    Stats::Limits limits;
    if (!minValue.trimmed().isEmpty())
        limits.lower = TextToNumber(minValue);
    if (!maxValue.trimmed().isEmpty())
        limits.upper = TextToNumber(maxValue);
    return limits;
}

// Values without a number are skipped, so the result can be shorter than row.values and its
// indices do not match.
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

// Needs a number in each entry of recent, which AnalyseComponents ensures when it fills it. Index
// i here is recent[i]; the indices of the violations rely on that.
std::vector<double> RecentNumbersOf(const ComponentStats &row)
{
    std::vector<double> numbers;
    numbers.reserve(row.recent.size());
    for (const ComponentValue *v : row.recent)
        numbers.push_back(*v->value);
    return numbers;
}

// A board with any other result is counted nowhere, so the four counts may add up to less than the
// number of boards.
BoardCounts CountBoards(const std::vector<BoardStatus> &boards)
{
    BoardCounts c;
    for (const BoardStatus &b : boards) {
        if (b.result == QLatin1String("pass"))
            ++c.pass;
        else if (b.result == QLatin1String("fail"))
            ++c.fail;
        else if (b.result == QLatin1String("incomplete"))
            ++c.incomplete;
        else if (b.result == QLatin1String("abandoned"))
            ++c.abandoned;
    }
    return c;
}

// Incomplete and abandoned boards do not lower the yield: 90 pass, 10 fail and 5 incomplete give
// 0.9.
std::optional<double> BoardCounts::Yield() const
{
    if (pass + fail <= 0)
        return std::nullopt;
    return static_cast<double>(pass) / (pass + fail);
}

namespace {
// The board key decides between equal times, so that the order does not depend on how the values
// were read.
bool BoardOrder(const ComponentValue *a, const ComponentValue *b)
{
    return a->measuredAt != b->measuredAt ? a->measuredAt < b->measuredAt : a->boardKey < b->boardKey;
}
}

// A row found in kept takes its texts, counts and moments from there; another row has them worked
// out from its values. In both cases the recent numbers come from values. kept may be null.
std::vector<ComponentStats> AnalyseComponents(const std::vector<ComponentValue> &values, Stats::RuleSet rules,
                                              const std::vector<KeptRow> *kept)
{
    std::map<int, ComponentStats> byRow;
    for (const ComponentValue &v : values) {
        ComponentStats &row = byRow[v.sheetRow];
        row.sheetRow = v.sheetRow;
        row.values.push_back(&v);
    }
    std::map<int, const KeptRow *> keptRows;
    if (kept) {
        for (const KeptRow &k : *kept) {
            keptRows[k.sheetRow] = &k;
            // Makes the row even when no value came for it, so that a kept row still appears, with
            // no recent numbers. If kept names a sheet row twice, the later entry counts.
            byRow[k.sheetRow].sheetRow = k.sheetRow;
        }
    }
    std::vector<ComponentStats> rows;
    rows.reserve(byRow.size());
    for (auto &[sheetRow, row] : byRow) {
        std::stable_sort(row.values.begin(), row.values.end(), BoardOrder);
        // Walks back from the newest value and takes at most kRuleBoards that have a number; the
        // reverse below puts them oldest first again, the order in which the rules get them.
        for (auto it = row.values.rbegin(); it != row.values.rend() && row.recent.size() < size_t(kRuleBoards); ++it) {
            if ((*it)->value)
                row.recent.push_back(*it);
        }
        std::reverse(row.recent.begin(), row.recent.end());
        const std::vector<double> recent = RecentNumbersOf(row);
        const auto keptRow = keptRows.find(sheetRow);
        if (keptRow != keptRows.end()) {
            const KeptRow &k = *keptRow->second;
            row.loc = k.loc;
            row.stdValue = k.stdValue;
            row.minValue = k.minValue;
            row.maxValue = k.maxValue;
            row.unit = k.unit;
            row.limits = LimitsOf(row.minValue, row.maxValue);
            row.boards = k.boards;
            row.ng = k.ng;
            row.summary = Stats::Summarize(k.moments, row.limits, recent);
        } else {
            if (row.values.empty())
                continue;
            // The row's texts from its latest value that carries them.
            const ComponentValue *latest = row.values.back();
            for (auto it = row.values.rbegin(); it != row.values.rend(); ++it) {
                if (!(*it)->loc.isNull()) {
                    latest = *it;
                    break;
                }
            }
            row.loc = latest->loc;
            // A second search, as the location and the other texts may come from different boards.
            // The four texts are taken together from one value, so a minimum is never paired with
            // another board's maximum. The test is for null: an empty text counts as carried. If
            // no value has any of them, latest stays as the first search left it.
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
            row.summary = Stats::Summarize(Stats::MomentsOf(NumbersOf(row)), row.limits, recent);
        }
        if (!row.stdValue.trimmed().isEmpty() && !row.unit.isEmpty()) {
            const double nominal = TextToNumber(row.stdValue);
            // A text that does not give a finite number leaves the row without a nominal value.
            if (std::isfinite(nominal))
                row.nominal = nominal;
        }
        if (row.summary.mean && row.summary.sigmaWithin) {
            row.violations = Stats::Violations(recent, *row.summary.mean, *row.summary.sigmaWithin, rules);
            // One point can break several rules; marking it by its index counts it once.
            // Violations at indices 3, 3 and 7 make 2 alarms.
            std::vector<bool> marked(recent.size(), false);
            for (const Stats::Violation &v : row.violations)
                marked[v.index] = true;
            row.alarms = static_cast<int>(std::count(marked.begin(), marked.end(), true));
        }
        rows.push_back(std::move(row));
    }
    // Worst first: most alarms, then lowest cpk, then most NG, with rows that have no cpk after
    // those that do. Presence is compared before the value, so that both can be dereferenced. The
    // sheet row is unique here and settles what is left, so the order is the same on each run.
    std::sort(rows.begin(), rows.end(), [](const ComponentStats &a, const ComponentStats &b) {
        if (a.alarms != b.alarms)
            return a.alarms > b.alarms;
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

// The table is indexed by part, operator and trial, each from 0: part 2, trial 3 of the first
// operator name is [1][0][2]. It is returned only when each cell is filled, as a study with gaps
// gives no balanced table.
std::optional<std::vector<std::vector<std::vector<double>>>> GageTable(const GageStudy &study,
                                                                       const std::vector<GageValue> &values,
                                                                       QStringList *operatorNames)
{
    QStringList names;
    for (const GageValue &v : values) {
        if (!names.contains(v.operatorName))
            names << v.operatorName;
    }
    // Sorted, so that an operator's index does not depend on the order of the values. The caller
    // gets the names even when no table can be made.
    names.sort();
    if (operatorNames)
        *operatorNames = names;
    if (study.parts < 1 || study.trials < 1 || names.size() != study.operators)
        return std::nullopt;
    std::vector<std::vector<std::vector<std::optional<double>>>> cells(
        static_cast<size_t>(study.parts),
        std::vector<std::vector<std::optional<double>>>(static_cast<size_t>(names.size()),
                                                        std::vector<std::optional<double>>(static_cast<size_t>(study.trials))));
    for (const GageValue &v : values) {
        if (v.part < 1 || v.part > study.parts || v.trial < 1 || v.trial > study.trials)
            return std::nullopt;
        // If the same part, operator and trial comes twice, the later value replaces the earlier
        // one.
        cells[size_t(v.part - 1)][size_t(names.indexOf(v.operatorName))][size_t(v.trial - 1)] = v.value;
    }
    std::vector<std::vector<std::vector<double>>> table(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        for (const auto &cell : cells[i]) {
            std::vector<double> trials;
            for (const auto &t : cell) {
                if (!t)
                    return std::nullopt;
                trials.push_back(*t);
            }
            table[i].push_back(std::move(trials));
        }
    }
    return table;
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
    // Only ever shortens the list: resizing to a limit above its size would append null pointers.
    if (pareto.size() > limit)
        pareto.resize(limit);
    return pareto;
}
