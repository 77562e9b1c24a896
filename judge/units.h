#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The one table of units in the program: what a unit text means, exact decimal values, and the
// unit a value is best shown in. The meter reading and the CAD import both go through it.

enum class Quantity { Resistance, Capacitance, Inductance };

// A unit text such as "kohm", "KΩ", "uF" or "μH": its quantity and the power of ten of one unit
// in the SI base (ohm, farad, henry).
struct UnitInfo {
    Quantity quantity;
    int exponent;
};

// Bases "ohm", "Ω" (U+03A9), "Ω" (U+2126), "F" and "H" in any case; prefixes p n u µ μ m k K M,
// where only the prefix is case sensitive ("mohm" is milli, "Mohm" mega). Anything else: none.
std::optional<UnitInfo> ParseUnit(const QString &text);

// mantissa × 10^exponent, exactly. The mantissa keeps its trailing zeros: they carry the
// resolution a value was given with ("+1.00000E-08" is 100000 × 10^-13).
struct ExactDecimal {
    qint64 mantissa = 0;
    int exponent = 0;
};

// "+1.00000E-08", "-4.7", "12", ".5e3": an optional sign, digits with at most one point, an
// optional exponent; the whole text, no blanks. At most 18 digits. Anything else: none.
std::optional<ExactDecimal> ParseExactDecimal(QStringView text);

// The value (in the SI base) written in the unit whose power of ten is unitExponent, at the
// value's own resolution: 100000 × 10^-13 F in nF (-9) is "10.0000".
QString FormatInUnit(const ExactDecimal &value, int unitExponent);

// The same, rounded half away from zero to `significant` digits, trailing zeros and a trailing
// point dropped: 4.7 × 0.95 kohm is "4.465", 10 × 1.2 is "12".
QString FormatSignificant(const ExactDecimal &value, int unitExponent, int significant = 6);

// a × b, exactly; none when the mantissa would not fit.
std::optional<ExactDecimal> Multiply(const ExactDecimal &a, const ExactDecimal &b);

// The unit a value of the quantity is written in: "ohm" below 1000 Ω, "kohm" below 1 MΩ, else
// "Mohm"; "pF" below 1 nF, "nF" below 1 µF, else "uF"; "nH" below 1 µH, "uH" below 1 mH, else
// "mH".
QString DisplayUnitFor(Quantity quantity, const ExactDecimal &siValue);

// a + b, exactly; none when the mantissa would not fit.
std::optional<ExactDecimal> Add(const ExactDecimal &a, const ExactDecimal &b);

// -1, 0 or 1 as a is below, equal to or above b; exact at any exponents.
int Compare(const ExactDecimal &a, const ExactDecimal &b);

// The value rounded half away from zero to a multiple of 10^exponent, held with exactly that
// exponent: 12.3456 at -3 is 12346 × 10^-3, 12 at -3 is 12000 × 10^-3. None when it would not fit.
std::optional<ExactDecimal> RoundToExponent(const ExactDecimal &value, int exponent);

// The power of ten of a unit prefix letter (p n u µ μ m k K M), as ParseUnit reads it.
std::optional<int> PrefixExponent(QChar prefix);
// -1, 0 or 1 as |a| is below, equal to or above |b|, exactly.
int CompareMagnitude(const ExactDecimal &a, const ExactDecimal &b);

// "resistance", "capacitance", "inductance" (translated), and the SI base symbol ("Ω", "F", "H").
QString QuantityName(Quantity quantity);
QString BaseUnitSymbol(Quantity quantity);

// A number with an optional unit right after it: "10.05nF", "4.7 kohm", "+1.00000E-08". The
// value is given in the SI base of the unit, or as written when there is no unit.
struct ValueWithUnit {
    ExactDecimal value;
    std::optional<UnitInfo> unit;
};
std::optional<ValueWithUnit> ParseValueWithUnit(QStringView text);

// A measured value (in the SI base of its quantity) written in a row's unit, at the value's
// own resolution. A quantity of none means the source does not say; it is taken to be the
// row's. Fails when the row's unit is not in the table or measures another quantity.
struct UnitConversion {
    enum class Fault { None, UnknownUnit, WrongQuantity } fault = Fault::None;
    QString text;
    std::optional<UnitInfo> rowUnit;
};
UnitConversion ConvertToUnit(const ExactDecimal &siValue, std::optional<Quantity> quantity, const QString &rowUnit);
