#pragma once

#include <QString>
#include <optional>

#include "judge/units.h"

// What a CAD value text says about a part: its value as a quantity, its tolerance, whether it
// is marked not fitted. The syntax is the one CAD tools and designers write: "4k7", "0R15",
// "R008", "u1", "4u7", "10K", "2.2M", "100n", "470NF", "10 kOhms", "0201, 22ohm, 1/16W, 1%".

// The quantity a reference designates: exactly R, C or L followed by a digit (so FB1, RN1, CN1
// and LED1 are none).
std::optional<Quantity> QuantityOfReference(const QString &reference);

// The value in the SI base (ohm, farad, henry), when the text gives one unambiguously as that
// quantity: a multiplier letter or a unit, or (resistors only) a bare number of ohms. A value
// in another quantity ("10uF" on a resistor), a part number or a name gives none.
std::optional<ExactDecimal> ParseCadValue(const QString &text, Quantity quantity);

// A tolerance in percent below and above the value.
struct Tolerance {
    ExactDecimal lower;
    ExactDecimal upper;
};

// "1%", "±0.1%", "+/-5 %", "+50%/-20%", "-20%/+80%": the first tolerance the text holds.
std::optional<Tolerance> FindTolerance(const QString &text);

// A value text that marks the part not fitted: "DNP", "0R DNP", "DNF", "CAP NF 0402",
// "Do not populate".
bool MarksNotFitted(const QString &text);

// A cell of a DNP-like column ("DNP", "DNF", "Do not place") that marks the part: "DNP", "X",
// "yes", "1"; of a fitted-like column ("Fitted", "Populate", "Mounted"): "no", "0", "DNP".
bool DnpCellMarks(const QString &cell);
bool FittedCellMarksNotFitted(const QString &cell);
