#include "judge/judgement.h"

#include "judge/textnumber.h"

QString JudgeMeasurement(const QString &stdValue, const QString &minValue,
                         const QString &maxValue, const QString &unit, const QString &typed)
{
    if (unit.isEmpty() && !typed.isEmpty())
        return typed == stdValue ? kVerdictOk : kVerdictNg;
    const double value = TextToNumber(typed);
    const double min = TextToNumber(minValue);
    const double max = TextToNumber(maxValue);
    return (min < value && max > value) ? kVerdictOk : kVerdictNg;
}

QString MeasuredUnit(const QString &typedUnit, const QString &rowUnit)
{
    return typedUnit.isEmpty() ? rowUnit : typedUnit;
}

std::optional<double> JudgedNumber(const QString &unit, const QString &typed)
{
    if (unit.isEmpty() || typed.trimmed().compare(kVerdictNg, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return TextToNumber(typed);
}
