/*
 * Gives a row's tolerance and deviation in percent of its standard value, reading the row's texts
 * as numbers and formatting both through Percent, so that they round alike.
 */
#include "report/rowfigures.h"

#include <QLocale>
#include <cmath>
#include <optional>

#include "judge/textnumber.h"
#include "judge/units.h"

namespace {
const QString kNone = QStringLiteral("-");

QString Percent(double value, bool sign)
{
    // Rounded before the sign is chosen, so -0.04 becomes "+0.0" or "0.0" and not "-0.0".
    const double rounded = std::round(value * 10.0) / 10.0;
    QString text = QLocale::c().toString(std::fabs(rounded), 'f', 1);
    if (sign)
        text.prepend(rounded < 0 ? QLatin1Char('-') : QLatin1Char('+'));
    else if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}
}

QString TolerancePercentText(const ComponentRow &row)
{
    const auto standard = WholeNumber(row.stdValue);
    const auto low = WholeNumber(row.minValue);
    const auto high = WholeNumber(row.maxValue);
    if (!standard || *standard == 0 || !low || !high)
        return kNone;
    const double below = (*standard - *low) / std::fabs(*standard) * 100.0;
    const double above = (*high - *standard) / std::fabs(*standard) * 100.0;
    // Compared as rounded texts: a standard of 100 with limits 95.02 and 105 gives 4.98 and 5,
    // both "5.0", hence "±5.0".
    if (Percent(below, false) == Percent(above, false))
        return QStringLiteral("±") + Percent(above, false);
    return QLatin1Char('-') + Percent(below, false) + QStringLiteral("/+") + Percent(above, false);
}

QString DeviationPercentText(const ComponentRow &row)
{
    const auto standard = WholeNumber(row.stdValue);
    auto measured = WholeNumber(row.actValue);
    if (!standard || *standard == 0 || !measured)
        return kNone;
    // An empty measured unit counts as the row's own. Otherwise 10.13 at exponent 3 against a row
    // at exponent 0 becomes 10130, which is "+1.3" from 10000.
    if (!row.actUnit.isEmpty() && row.actUnit != row.unit) {
        const auto from = ParseUnit(row.actUnit);
        const auto to = ParseUnit(row.unit);
        if (!from || !to || from->quantity != to->quantity)
            return kNone;
        *measured *= std::pow(10.0, from->exponent - to->exponent);
    }
    return Percent((*measured - *standard) / std::fabs(*standard) * 100.0, true);
}
