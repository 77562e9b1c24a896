#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "judge/units.h"

// What the meter showed at one moment. Only State::Value carries a measured value.
struct MeterReading {
    enum class State {
        Value,        // a measured value
        NotReady,     // no value yet: blank display, "----", no data
        Overload,     // "OL", beyond the range
        Open,         // open circuit, no contact
        Short,        // short circuit
        NotAbsolute,  // relative, sorting or calibration mode: not a measured value
        MeterError,   // the meter reports a fault of its own; `code` holds it
    };
    State state = State::NotReady;
    // In the SI base of the quantity (ohm, farad, henry), as digits and a power of ten.
    ExactDecimal value;
    // none: the meter does not say what it measures (a plain number from a polled meter).
    std::optional<Quantity> quantity;
    // What the meter measures when it is none of the three ("voltage", "%"), else empty.
    QString otherQuantity;
    bool hold = false;
    QString code;
    // The second value the meter shows (D, Q, ESR ...) in its SI base; none when it shows none.
    std::optional<ExactDecimal> secondary;
    QString secondaryName;
    // The test frequency in Hz, when the meter tells it (handheld LCR packets); dc: it measured
    // with direct current.
    std::optional<double> frequency;
    bool dc = false;
    // The equivalent circuit it measured in, when it tells it.
    std::optional<bool> parallel;
    // The reply or packet as it came, for the log and the messages.
    QByteArray raw;
};

// Same state, same quantity, same digits at the same resolution.
inline bool SameReading(const MeterReading &a, const MeterReading &b)
{
    return a.state == b.state && a.quantity == b.quantity && a.otherQuantity == b.otherQuantity
        && a.value.mantissa == b.value.mantissa && a.value.exponent == b.value.exponent && a.code == b.code;
}
