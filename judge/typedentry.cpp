/*
 * Decides what a typed value and unit mean on a row before anything is judged. ReadTypedEntry
 * settles a row without a unit first, then the NG mark, then requires a whole decimal number and
 * moves its exponent by the difference between the two units. TextToNumber runs only once, on the
 * shifted text, so the conversion adds no rounding of its own. Each failure returns at once
 * through Refused with a message for the operator.
 */
#include "judge/typedentry.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "judge/textnumber.h"
#include "judge/units.h"

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The result is a view into the caller's text and owns nothing, so that text must outlive it.
QStringView WithoutBlanks(QStringView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The mantissa part (sign, digits, point) and the exponent of a whole decimal number; none when
// the text is anything else. An exponent too long to matter is held at a bound beyond any
// text's length plus the range of a double, keeping its sign.
struct DecimalParts {
    // Points into the text given to SplitDecimal, which must stay alive while the parts are used.
    QStringView mantissa;
    qint64 exponent = 0;
};
// Ten times this bound plus a digit still fits a qint64, so the step in SplitDecimal cannot
// overflow before it is clamped.
constexpr qint64 kExponentBound = qint64(1) << 40;

std::optional<DecimalParts> SplitDecimal(QStringView t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < t.size() && IsDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point, or a text with no digits, is no number.
    if (digits == 0)
        return std::nullopt;
    DecimalParts parts;
    parts.mantissa = t.left(i);
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            negative = t[i++] == u'-';
        // Stricter than TextToNumber, which would read "5e" as 5: here a started exponent must
        // have digits.
        if (i == t.size() || !IsDigit(t[i]))
            return std::nullopt;
        for (; i < t.size() && IsDigit(t[i]); ++i)
            parts.exponent = std::min(parts.exponent * 10 + (t[i].unicode() - u'0'), kExponentBound);
        if (negative)
            parts.exponent = -parts.exponent;
    }
    // Anything left over rejects the whole text, so "4.7k" is not taken as 4.7.
    if (i != t.size())
        return std::nullopt;
    return parts;
}

TypedEntry Refused(const QString &message)
{
    TypedEntry e;
    e.kind = TypedEntry::Kind::Refused;
    e.message = message;
    return e;
}

QString NotANumber(const QString &value)
{
    // The cases run from the most specific: nothing typed, then a comma, which "4,7" meets, then
    // the general message.
    if (WithoutBlanks(value).isEmpty())
        return QCoreApplication::translate("TypedEntry", "No value was typed: nothing is recorded. Type the measured "
                                                         "value, or NG for a part that cannot be measured.");
    if (value.contains(u','))
        return QCoreApplication::translate("TypedEntry", "\"%1\" is not a number: write the decimal point as a point "
                                                         "(4.7), not as a comma. Nothing is recorded.")
            .arg(value);
    return QCoreApplication::translate("TypedEntry", "\"%1\" is not a number: nothing is recorded. Type digits with "
                                                     "an optional point and exponent (4.7, -0.01, 1e-3), or NG.")
        .arg(value);
}

}  // namespace

TypedEntry ReadTypedEntry(const QString &value, const QString &unitField, const QString &rowUnit)
{
    TypedEntry e;
    if (rowUnit.isEmpty()) {
        e.kind = TypedEntry::Kind::Text;
        return e;
    }
    const QStringView number = WithoutBlanks(value);
    // This has to precede SplitDecimal, which would find no digits in NG and lead to a refusal.
    if (number.compare(u"NG", Qt::CaseInsensitive) == 0) {
        e.kind = TypedEntry::Kind::ExplicitNg;
        return e;
    }
    const auto parts = SplitDecimal(number);
    if (!parts)
        return Refused(NotANumber(value));

    // The power of ten between the typed unit and the row's; none typed, or the row's own: none.
    int shift = 0;
    const QString typedUnit = WithoutBlanks(unitField).toString();
    const QString ownUnit = WithoutBlanks(rowUnit).toString();
    // Comparing the texts first lets a row whose unit is not in the table still be judged when
    // that same unit, or none, is typed.
    if (!typedUnit.isEmpty() && typedUnit != ownUnit) {
        const auto from = ParseUnit(typedUnit);
        const auto to = ParseUnit(ownUnit);
        if (!from || !to)
            return Refused(QCoreApplication::translate("TypedEntry", "The unit \"%1\" typed cannot be converted into "
                                                                     "the unit \"%2\" of this row: nothing is recorded.")
                               .arg(unitField, rowUnit));
        // One arg call fills all four places in a single pass, so a percent sign in the typed unit
        // is not taken for a placeholder.
        if (from->quantity != to->quantity)
            return Refused(QCoreApplication::translate("TypedEntry", "The unit \"%1\" typed is one of %2, but the unit "
                                                                     "\"%3\" of this row is one of %4: nothing is "
                                                                     "recorded.")
                               .arg(unitField, QuantityName(from->quantity), rowUnit, QuantityName(to->quantity)));
        // For nF typed on a uF row this is -9 - (-6) = -3, so "470" is read as "470e-3", which is
        // 0.47.
        shift = from->exponent - to->exponent;
    }
    // The digits as typed with the exponent moved by the units' difference: one correctly rounded
    // reading of the exact value in the row's unit.
    const QString shifted = parts->mantissa.toString() + u'e' + QString::number(parts->exponent + shift);
    const double v = TextToNumber(shifted);
    // Only overflow is refused here; a value too small for a double reads as 0 and goes on to be
    // judged.
    if (std::isinf(v))
        return Refused(QCoreApplication::translate("TypedEntry", "\"%1\" is beyond the range of the numbers that can "
                                                                 "be judged: nothing is recorded.")
                           .arg(value));
    e.kind = TypedEntry::Kind::Number;
    e.number = v;
    return e;
}
