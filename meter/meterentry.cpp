/*
 * Works out what a meter reading puts into a row: a text in the row's unit, or a message saying
 * why nothing is entered. The checks go from the row's unit to the state of the reading and then
 * to whether the two fit together, and the first that fails decides the message. A separate path
 * words a reading for display without looking at a row. Nothing is kept between calls.
 */
#include "meter/meterentry.h"

#include <QCoreApplication>

namespace {

// Why a reading that is not a value enters nothing; empty for a value.
QString StateMessage(const MeterReading &r)
{
    using State = MeterReading::State;
    switch (r.state) {
    case State::Value: return {};
    case State::NotReady: return QCoreApplication::translate("MeterEntry", "The meter has no value yet: no value is entered.");
    case State::Overload: return QCoreApplication::translate("MeterEntry", "The meter shows overload (OL): no value is entered.");
    case State::Open: return QCoreApplication::translate("MeterEntry", "The meter shows an open circuit: no value is entered.");
    case State::Short: return QCoreApplication::translate("MeterEntry", "The meter shows a short circuit: no value is entered.");
    case State::NotAbsolute:
        return QCoreApplication::translate("MeterEntry", "The meter is in relative, sorting or calibration mode, so its reading is not the measured "
                  "value: no value is entered.");
    case State::MeterError: return QCoreApplication::translate("MeterEntry", "The meter reports the error status %1: no value is entered.").arg(r.code);
    }
    return {};
}

QString Measures(const MeterReading &r)
{
    return r.quantity ? QuantityName(*r.quantity) : r.otherQuantity;
}
}  // namespace

MeterEntry MeterEntryFor(const MeterReading &reading, const QString &rowUnit)
{
    MeterEntry e;
    // Asked before the state of the reading, so a row compared as text gets this message even when
    // the meter shows overload.
    if (rowUnit.isEmpty()) {
        e.message = QCoreApplication::translate("MeterEntry", "This row has no unit and is compared as text: no meter value is entered.");
        return e;
    }
    // An empty message is the sign that the reading is a value; any other state ends here, before
    // reading.value is used.
    e.message = StateMessage(reading);
    if (!e.message.isEmpty())
        return e;
    // A reading with neither quantity nor otherQuantity passes this check: its quantity is unknown
    // rather than wrong, and the conversion is given an empty quantity to work with.
    if (!reading.quantity && !reading.otherQuantity.isEmpty()) {
        e.message = QCoreApplication::translate("MeterEntry", "The meter measures %1, not resistance, capacitance or inductance: no value is entered.")
                        .arg(reading.otherQuantity);
        return e;
    }
    const UnitConversion c = ConvertToUnit(reading.value, reading.quantity, rowUnit);
    switch (c.fault) {
    case UnitConversion::Fault::UnknownUnit:
        e.message = QCoreApplication::translate("MeterEntry", "The unit \"%1\" of this row is not one a meter value can be written in: no value is "
                       "entered.")
                        .arg(rowUnit);
        return e;
    case UnitConversion::Fault::WrongQuantity:
        // The three texts go in with one arg() call, so a "%1" inside the row's unit is not taken
        // for a placeholder. c.rowUnit is dereferenced in this case alone, where the row's unit
        // was recognised.
        e.message = QCoreApplication::translate("MeterEntry", "The meter measures %1, but the unit \"%2\" of this row is one of %3: no value is entered.")
                        .arg(Measures(reading), rowUnit, QuantityName(c.rowUnit->quantity));
        return e;
    case UnitConversion::Fault::None:
        break;
    }
    // Reached only when all checks have passed; every earlier return leaves ok false and carries a
    // message.
    e.ok = true;
    e.text = c.text;
    return e;
}

QString DescribeReading(const MeterReading &r)
{
    using State = MeterReading::State;
    switch (r.state) {
    case State::Value:
        break;
    case State::NotReady: return QCoreApplication::translate("MeterEntry", "no value yet");
    case State::Overload: return QCoreApplication::translate("MeterEntry", "overload (OL)");
    case State::Open: return QCoreApplication::translate("MeterEntry", "open circuit");
    case State::Short: return QCoreApplication::translate("MeterEntry", "short circuit");
    case State::NotAbsolute: return QCoreApplication::translate("MeterEntry", "relative, sorting or calibration mode");
    case State::MeterError: return QCoreApplication::translate("MeterEntry", "error status %1").arg(r.code);
    }
    QString text;
    if (r.quantity) {
        // The unit is chosen for the size of the value, and its exponent then scales the number:
        // with nF and exponent -9, 1e-8 F is written as 10. ParseUnit is dereferenced unchecked,
        // so each unit DisplayUnitFor returns must be one ParseUnit knows.
        const QString unit = DisplayUnitFor(*r.quantity, r.value);
        text = QStringLiteral("%1 %2 (%3)").arg(FormatInUnit(r.value, ParseUnit(unit)->exponent), unit,
                                                QuantityName(*r.quantity));
    } else if (!r.otherQuantity.isEmpty()) {
        // Exponent 0 leaves the number unscaled, as there is no unit of ours to choose a prefix
        // for.
        text = QStringLiteral("%1 (%2)").arg(FormatInUnit(r.value, 0), r.otherQuantity);
    } else {
        text = QCoreApplication::translate("MeterEntry", "%1 in ohm, F or H, as the meter's function is").arg(FormatInUnit(r.value, 0));
    }
    // The other states have returned above, so HOLD is added to values only.
    if (r.hold)
        text += QCoreApplication::translate("MeterEntry", ", HOLD");
    return text;
}
