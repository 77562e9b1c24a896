#pragma once

#include <QString>
#include <optional>

struct ComponentRow;

inline const QString kVerdictOk = QStringLiteral("OK");
inline const QString kVerdictNg = QStringLiteral("NG");

// The verdict for a typed value against a row's standard value, limits and unit.
// A row without a unit is judged by text when a value was typed; otherwise by number,
// strictly inside the limits. No unit conversion is made.
QString JudgeMeasurement(const QString &stdValue, const QString &minValue,
                         const QString &maxValue, const QString &unit, const QString &typed);

// The judgement of what was typed into the value and unit fields on a row: a verdict with the
// number judged, or a refusal, when nothing at all is to be recorded.
struct Judgement {
    QString refusal;                 // not empty: refused, and this says why
    QString verdict;                 // "OK" or "NG" otherwise
    std::optional<double> valueNum;  // the number judged, in the row's unit; none for a row
                                     // without a unit and for an explicit NG
    bool Refused() const { return !refusal.isEmpty(); }
};
Judgement JudgeEntry(const ComponentRow &row, const QString &typedValue, const QString &typedUnit);

// The unit recorded for a measurement: what was typed, or the row's own unit when nothing was.
QString MeasuredUnit(const QString &typedUnit, const QString &rowUnit);
