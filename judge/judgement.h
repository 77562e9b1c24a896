#pragma once

#include <QString>

inline const QString kVerdictOk = QStringLiteral("OK");
inline const QString kVerdictNg = QStringLiteral("NG");

// The verdict for a typed value against a row's standard value, limits and unit.
// A row without a unit is judged by text when a value was typed; otherwise by number,
// strictly inside the limits. No unit conversion is made.
QString JudgeMeasurement(const QString &stdValue, const QString &minValue,
                         const QString &maxValue, const QString &unit, const QString &typed);

// The unit recorded for a measurement: what was typed, or the row's own unit when nothing was.
QString MeasuredUnit(const QString &typedUnit, const QString &rowUnit);
