/*
 * Parses, converts, compares and prints component values as an integer mantissa with a power of
 * ten, so no binary rounding enters. Text comes in through ParseValueWithUnit, or through
 * ParseUnit and ParseExactDecimal, and values are held in the SI base from there on. The
 * formatting functions subtract the unit's exponent and let PlacePoint set the decimal point in
 * the digit string. Operations whose mantissa might not fit return none instead of wrapping. The
 * functions share no mutable state.
 */
#include "judge/units.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>

namespace {

// Both 18 nines and 10^18 fit a qint64, which bounds the parsed mantissa and the argument of
// Pow10.
constexpr int kMaxDigits = 18;

}  // namespace

// Case matters for m and M, which are nine powers of ten apart, while k and K mean the same.
std::optional<int> PrefixExponent(QChar c)
{
    switch (c.unicode()) {
    case u'p': return -12;
    case u'n': return -9;
    case u'u':
    case 0x00B5:  // MICRO SIGN
    case 0x03BC:  // GREEK SMALL LETTER MU
        return -6;
    case u'm': return -3;
    case u'k':
    case u'K': return 3;
    case u'M': return 6;
    default: return std::nullopt;
    }
}

namespace {

std::optional<Quantity> BaseQuantity(QStringView base)
{
    if (base.compare(u"ohm", Qt::CaseInsensitive) == 0 || base == u"\u03A9" || base == u"\u2126"
        || base == u"\u03C9")  // a lower-case omega is the same base in another case
        return Quantity::Resistance;
    if (base.compare(u"F", Qt::CaseInsensitive) == 0)
        return Quantity::Capacitance;
    if (base.compare(u"H", Qt::CaseInsensitive) == 0)
        return Quantity::Inductance;
    return std::nullopt;
}

// 10^n for 0 <= n <= 18.
qint64 Pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The digits of |mantissa| with a point placed `exponent` places from the right.
QString PlacePoint(quint64 magnitude, int exponent, bool negative)
{
    QString digits = QString::number(magnitude);
    if (exponent >= 0) {
        // Zero gets no zeros appended, so it prints as "0" and not "000".
        if (magnitude != 0)
            digits += QString(exponent, u'0');
    } else {
        const int fraction = -exponent;
        if (digits.size() <= fraction)
            digits.prepend(QString(fraction - digits.size() + 1, u'0'));
        digits.insert(digits.size() - fraction, u'.');
    }
    // The sign goes on last because the padding above counts digits only.
    if (negative && magnitude != 0)
        digits.prepend(u'-');
    return digits;
}

}  // namespace

std::optional<UnitInfo> ParseUnit(const QString &text)
{
    const QStringView t(text);
    // The bare base is tried before any prefix is split off, which also covers the one-letter
    // units.
    if (const auto q = BaseQuantity(t))
        return UnitInfo{*q, 0};
    // This also keeps front() from being called on an empty text.
    if (t.size() < 2)
        return std::nullopt;
    const auto prefix = PrefixExponent(t.front());
    const auto q = BaseQuantity(t.mid(1));
    if (!prefix || !q)
        return std::nullopt;
    return UnitInfo{*q, *prefix};
}

std::optional<ExactDecimal> ParseExactDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    quint64 mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    bool any = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // A second point fails this test, ends the loop as a non-digit and is then rejected as
        // leftover text.
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        any = true;
        if (mantissa != 0 || c != u'0')
            ++digits;  // leading zeros carry no digit of the mantissa
        // Tested before the multiplication, so the mantissa never reaches 10^18. Trailing zeros
        // count as digits, leading ones do not.
        if (digits > kMaxDigits)
            return std::nullopt;
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        if (point)
            ++fraction;
    }
    if (!any)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            expNegative = text[i++] == u'-';
        bool expAny = false;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            expAny = true;
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            // Checking after each digit keeps the exponent small, so neither this sum nor the
            // later int cast can overflow.
            if (exponent > 10000)
                return std::nullopt;
        }
        if (!expAny)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;
    const qint64 m = static_cast<qint64>(mantissa);
    // Each digit after the point lowers the exponent by one: "4.70e3" gives 470 with 3 - 2 = 1,
    // that is 470 × 10^1.
    return ExactDecimal{negative ? -m : m, static_cast<int>(exponent - fraction)};
}

QString FormatInUnit(const ExactDecimal &value, int unitExponent)
{
    const bool negative = value.mantissa < 0;
    // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest qint64,
    // whose negation would overflow.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value.mantissa)
                                       : static_cast<quint64>(value.mantissa);
    // For 47 × 10^2 ohm written in kohm the exponent is 2 - 3 = -1, which gives "4.7".
    return PlacePoint(magnitude, value.exponent - unitExponent, negative);
}

QString FormatSignificant(const ExactDecimal &value, int unitExponent, int significant)
{
    const bool negative = value.mantissa < 0;
    quint64 magnitude = negative ? 0 - static_cast<quint64>(value.mantissa)
                                 : static_cast<quint64>(value.mantissa);
    int exponent = value.exponent - unitExponent;
    int digits = magnitude == 0 ? 1 : static_cast<int>(QString::number(magnitude).size());
    if (digits > significant) {
        const int drop = digits - significant;
        const quint64 p = static_cast<quint64>(Pow10(drop));
        const quint64 rest = magnitude % p;
        magnitude /= p;
        // The sign was set aside, so a half moves away from zero on both sides. With 6 digits
        // wanted, 1234567 × 10^-6 drops its 7, rounds up to 123457 × 10^-5 and prints as
        // "1.23457".
        if (rest * 2 >= p)
            ++magnitude;
        exponent += drop;
    }
    // Zero leaves here so that it prints as "0" whatever its exponent, not as "0.000".
    if (magnitude == 0)
        return QStringLiteral("0");
    // Only zeros behind the point may go, hence the exponent test: 120 × 10^-1 becomes 12, while
    // 120 × 10^0 stays 120. It also removes the extra digit when 9999995 × 10^-6 rounds up to
    // 1000000 × 10^-5.
    while (magnitude % 10 == 0 && exponent < 0) {
        magnitude /= 10;
        ++exponent;
    }
    return PlacePoint(magnitude, exponent, negative);
}

std::optional<ExactDecimal> Multiply(const ExactDecimal &a, const ExactDecimal &b)
{
    qint64 m = 0;
    // The builtin reports overflow by returning true. Otherwise 47 × 10^-1 times 95 × 10^-2 gives
    // 4465 × 10^-3.
    if (__builtin_mul_overflow(a.mantissa, b.mantissa, &m))
        return std::nullopt;
    return ExactDecimal{m, a.exponent + b.exponent};
}

QString DisplayUnitFor(Quantity quantity, const ExactDecimal &siValue)
{
    // Compare |value| with 10^k exactly: the number of digits before the point.
    const quint64 magnitude = siValue.mantissa < 0 ? 0 - static_cast<quint64>(siValue.mantissa)
                                                   : static_cast<quint64>(siValue.mantissa);
    const auto atLeast = [&](int k) {
        // Zero has no leading digit and passes no threshold, so it takes the smallest unit of its
        // quantity.
        if (magnitude == 0)
            return false;
        const int digits = static_cast<int>(QString::number(magnitude).size());
        // This is the power of ten of the leading digit: 47 × 10^-10 F gives 1 - 10 = -9, which
        // reaches the threshold for nF.
        return digits - 1 + siValue.exponent >= k;
    };
    switch (quantity) {
    case Quantity::Resistance:
        return atLeast(6) ? QStringLiteral("Mohm") : atLeast(3) ? QStringLiteral("kohm") : QStringLiteral("ohm");
    case Quantity::Capacitance:
        return atLeast(-6) ? QStringLiteral("uF") : atLeast(-9) ? QStringLiteral("nF") : QStringLiteral("pF");
    case Quantity::Inductance:
        return atLeast(-3) ? QStringLiteral("mH") : atLeast(-6) ? QStringLiteral("uH") : QStringLiteral("nH");
    }
    return {};
}

namespace {

// m × 10^shift, exactly; none when it would not fit.
std::optional<qint64> ScaleUp(qint64 m, int shift)
{
    // A nonzero m overflows by the nineteenth step at the latest, so a large shift ends early.
    for (int i = 0; i < shift; ++i) {
        if (__builtin_mul_overflow(m, qint64(10), &m))
            return std::nullopt;
    }
    return m;
}

}  // namespace

std::optional<ExactDecimal> Add(const ExactDecimal &a, const ExactDecimal &b)
{
    // A zero is returned past without aligning exponents; otherwise a zero with a very low
    // exponent could make the sum fail for lack of room.
    if (a.mantissa == 0)
        return b;
    if (b.mantissa == 0)
        return a;
    // The lower exponent loses no digits: 47 × 10^-1 plus 12 × 10^-2 becomes 470 + 12, giving 482
    // × 10^-2.
    const int e = std::min(a.exponent, b.exponent);
    const auto ma = ScaleUp(a.mantissa, a.exponent - e);
    const auto mb = ScaleUp(b.mantissa, b.exponent - e);
    qint64 m = 0;
    if (!ma || !mb || __builtin_add_overflow(*ma, *mb, &m))
        return std::nullopt;
    return ExactDecimal{m, e};
}

int Compare(const ExactDecimal &a, const ExactDecimal &b)
{
    const int sa = a.mantissa < 0 ? -1 : a.mantissa > 0 ? 1 : 0;
    const int sb = b.mantissa < 0 ? -1 : b.mantissa > 0 ? 1 : 0;
    // Differing signs settle the order, and two zeros are equal whatever their exponents.
    if (sa != sb || sa == 0)
        return sa < sb ? -1 : sa > sb ? 1 : 0;
    // Same sign: compare the magnitudes as digit strings at a common exponent.
    const auto digits = [](const ExactDecimal &v, int e) {
        const quint64 mag = v.mantissa < 0 ? 0 - static_cast<quint64>(v.mantissa) : static_cast<quint64>(v.mantissa);
        return QString::number(mag) + QString(v.exponent - e, u'0');
    };
    const int e = std::min(a.exponent, b.exponent);
    const QString da = digits(a, e);
    const QString db = digits(b, e);
    // The strings have no leading zeros, so the longer is the larger and equal lengths compare
    // digit by digit: 12 × 10^1 against 47 is "120" against "47".
    const int magnitude = da.size() != db.size() ? (da.size() < db.size() ? -1 : 1) : (da < db ? -1 : da > db ? 1 : 0);
    // Among negative values the larger magnitude is the smaller value.
    return sa > 0 ? magnitude : -magnitude;
}

std::optional<ExactDecimal> RoundToExponent(const ExactDecimal &value, int exponent)
{
    if (value.exponent >= exponent) {
        // Moving to a finer exponent only appends zeros, so no rounding is needed, but the
        // mantissa may outgrow its type.
        const auto m = ScaleUp(value.mantissa, value.exponent - exponent);
        if (!m)
            return std::nullopt;
        return ExactDecimal{*m, exponent};
    }
    const int drop = exponent - value.exponent;
    if (drop > kMaxDigits)
        return ExactDecimal{0, exponent};
    const bool negative = value.mantissa < 0;
    quint64 magnitude = negative ? 0 - static_cast<quint64>(value.mantissa) : static_cast<quint64>(value.mantissa);
    const quint64 p = static_cast<quint64>(Pow10(drop));
    const quint64 rest = magnitude % p;
    magnitude /= p;
    // The same test as twice the rest against p, without doubling: 12345 × 10^-4 at -3 has rest 5
    // of 10 and becomes 1235, and the negative value becomes -1235.
    if (rest >= p - rest)
        ++magnitude;
    const qint64 m = static_cast<qint64>(magnitude);
    return ExactDecimal{negative ? -m : m, exponent};
}

// Works from leading digits rather than writing out every zero as Compare does, so far-apart
// exponents cost nothing extra.
int CompareMagnitude(const ExactDecimal &a, const ExactDecimal &b)
{
    const auto magnitude = [](qint64 m) { return m < 0 ? 0 - static_cast<quint64>(m) : static_cast<quint64>(m); };
    const quint64 ma = magnitude(a.mantissa);
    const quint64 mb = magnitude(b.mantissa);
    if (ma == 0 || mb == 0)
        return ma == mb ? 0 : (ma == 0 ? -1 : 1);
    QString da = QString::number(ma);
    QString db = QString::number(mb);
    // The power of ten of the leading digit decides first, then the digits themselves.
    const int leadA = static_cast<int>(da.size()) - 1 + a.exponent;
    const int leadB = static_cast<int>(db.size()) - 1 + b.exponent;
    if (leadA != leadB)
        return leadA < leadB ? -1 : 1;
    const qsizetype width = qMax(da.size(), db.size());
    // With equal leading powers, zeros added on the right line the digits up: 47 × 10^1 and 4700 ×
    // 10^-1 both become "4700" and are equal.
    da = da.leftJustified(width, u'0');
    db = db.leftJustified(width, u'0');
    const int c = da.compare(db);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString QuantityName(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Resistance: return QCoreApplication::translate("Units", "resistance");
    case Quantity::Capacitance: return QCoreApplication::translate("Units", "capacitance");
    case Quantity::Inductance: return QCoreApplication::translate("Units", "inductance");
    }
    return {};
}

// ParseUnit accepts each of these symbols, so a unit written with one can be read back.
QString BaseUnitSymbol(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Resistance: return QStringLiteral("\u03A9");
    case Quantity::Capacitance: return QStringLiteral("F");
    case Quantity::Inductance: return QStringLiteral("H");
    }
    return {};
}

std::optional<ValueWithUnit> ParseValueWithUnit(QStringView text)
{
    // The longest number at the start whose rest, blanks dropped, is empty or a unit.
    for (qsizetype split = text.size(); split > 0; --split) {
        const QStringView rest = text.mid(split).trimmed();
        std::optional<UnitInfo> unit;
        if (!rest.isEmpty()) {
            unit = ParseUnit(rest.toString());
            if (!unit)
                continue;
        }
        const auto number = ParseExactDecimal(text.left(split));
        if (!number)
            continue;
        ExactDecimal value = *number;
        if (unit)
            value.exponent += unit->exponent;
        return ValueWithUnit{value, unit};
    }
    return std::nullopt;
}

UnitConversion ConvertToUnit(const ExactDecimal &siValue, std::optional<Quantity> quantity, const QString &rowUnit)
{
    UnitConversion result;
    result.rowUnit = ParseUnit(rowUnit);
    if (!result.rowUnit) {
        result.fault = UnitConversion::Fault::UnknownUnit;
        return result;
    }
    // rowUnit is already filled in, so the caller can still name the row's quantity after this
    // fault; text stays empty on both faults.
    if (quantity && *quantity != result.rowUnit->quantity) {
        result.fault = UnitConversion::Fault::WrongQuantity;
        return result;
    }
    result.text = FormatInUnit(siValue, result.rowUnit->exponent);
    return result;
}
