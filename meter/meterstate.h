#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "meter/meterreader.h"
#include "meter/metersettings.h"
#include "meter/settlerule.h"
#include "meter/testconditions.h"

// What the main dialog keeps about the meter reading: the settings as read, the reader with its
// port kept open, and the hands-free state.
struct MeterState : QObject {
    explicit MeterState(QObject *parent) : QObject(parent) {}

    MeterSettings settings;
    bool settingsRead = false;
    std::unique_ptr<MeterReader> reader;
    // Hands-free acceptance runs while a workbook is open and `auto` is set.
    bool handsFree = false;
    SettleRule settle;
    QTimer poll;
    // A reading asked for with F5 is in flight, for this row.
    bool asked = false;
    int askedRow = -1;
    // Hands-free faults are told once until a reading comes again.
    bool faultTold = false;
    // A message is being shown, or a value is being entered (its office call may show one): the
    // readings that come meanwhile are not taken.
    bool inMessage = false;
    // Values entered from the meter.
    int entered = 0;
    // The defaults of the test conditions, read with the meter settings.
    ConditionDefaults defaults = ConditionDefaults::Standard();
    // The last open/short correction at each frequency, read from the journal once.
    CorrectionTimes corrections;
    bool correctionsRead = false;
};
