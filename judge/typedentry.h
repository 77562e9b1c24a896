#pragma once

#include <QString>
#include <optional>

// What a typed value means on a row, before anything is recorded: a number to judge in the
// row's own unit, the operator's explicit NG, a text to compare (a row without a unit), or a
// refusal with the message that says why nothing is recorded.
//
// On a row with a unit the value must be a whole decimal number: blanks around it, an optional
// sign, digits with an optional point, an optional exponent; "NG" in any case is the operator's
// mark for a part that cannot be measured. A unit typed beside it that differs from the row's is
// converted exactly into the row's unit when both are units of the same quantity in the unit
// table; any other unit is refused. A row without a unit takes any text, as it always did.
struct TypedEntry {
    enum class Kind { Number, ExplicitNg, Text, Refused };
    Kind kind = Kind::Refused;
    std::optional<double> number;  // Number: the value in the row's unit
    QString message;               // Refused: for the operator, quoting what was typed
};

TypedEntry ReadTypedEntry(const QString &value, const QString &unitField, const QString &rowUnit);
