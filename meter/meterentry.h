#pragma once

#include <QString>

#include "meter/meterreading.h"

// What a reading puts into a row's value field: the value written in the row's unit, or why
// nothing is entered.
struct MeterEntry {
    bool ok = false;
    QString text;
    QString message;
};
MeterEntry MeterEntryFor(const MeterReading &reading, const QString &rowUnit);

// A reading as the operator reads it: "10.0000 nF (capacitance)", "overload (OL)".
QString DescribeReading(const MeterReading &reading);
