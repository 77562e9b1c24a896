#pragma once

#include <QString>
#include <optional>

inline const QString kVerdictOk = QStringLiteral("OK");
inline const QString kVerdictNg = QStringLiteral("NG");

// The verdict for a typed value against a row's standard value, limits and unit.
// A row without a unit is judged by text when a value was typed; otherwise by number,
// strictly inside the limits. No unit conversion is made.
QString JudgeMeasurement(const QString &stdValue, const QString &minValue,
                         const QString &maxValue, const QString &unit, const QString &typed);

// The unit recorded for a measurement: what was typed, or the row's own unit when nothing was.
QString MeasuredUnit(const QString &typedUnit, const QString &rowUnit);

// The number a value was judged as, in the row's unit: none for a row without a unit (judged by
// its text) and for an explicit NG (the operator's mark for a part that cannot be measured).
std::optional<double> JudgedNumber(const QString &unit, const QString &typed);
