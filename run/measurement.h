#pragma once

#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <optional>

#include "meter/testconditions.h"

// One value for one component, as it reaches the record path: the row it was taken for and the
// location that row held then, the value and unit as they go into the row, and where it came from.
struct Measurement {
    enum class Source {
        Typed,     // typed in the value field and Enter
        Meter,     // read with F5 for the row current when it was asked
        HandsFree, // settled under the probe for the row current then
        Restored,  // an unsaved result of an earlier run, from the journal
    };

    int row = -1;
    QString location;
    QString value;
    QString unit;       // as typed; empty records the row's own unit
    QDateTime measuredAt;
    Source source = Source::Typed;
    // From the meter: the conditions it measured under, its second value and the secondary
    // verdict. None for a typed value.
    std::optional<MeasuredConditions> conditions;
    // A restored result is the measurement it was: the identity the journal gave it. Empty: a
    // new measurement, given one when it is journaled.
    QString identity;
    // A visual check judged by the operator (a row whose Check cell names one): OK, or NG with
    // the reason ("reversed", "other: bent lead"). None for a value.
    struct Look {
        bool ok = true;
        QString reason;
    };
    std::optional<Look> look;
    // The camera's picture at the verdict (null: no camera). It is kept with a visual verdict and
    // with every NG value.
    QImage frame;
};

Q_DECLARE_METATYPE(Measurement)
Q_DECLARE_METATYPE(Measurement::Source)
