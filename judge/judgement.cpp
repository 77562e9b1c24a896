/*
 * Turns what was typed for a component row into an OK or NG verdict, or into a refusal.
 * ReadTypedEntry classifies the input first, and the kind it returns decides whether the verdict
 * is fixed, found by comparing text or found from the numeric limits. No state is kept between
 * calls.
 */
#include "judge/judgement.h"

#include "judge/textnumber.h"
#include "judge/typedentry.h"
#include "table/componenttable.h"

QString JudgeMeasurement(const QString &stdValue, const QString &minValue,
                         const QString &maxValue, const QString &unit, const QString &typed)
{
    if (unit.isEmpty() && !typed.isEmpty())
        return typed == stdValue ? kVerdictOk : kVerdictNg;
    // A value or limit with no number at its start counts as 0 here, so a blank value against 4.5
    // and 4.9 gives NG.
    const double value = TextToNumber(typed);
    const double min = TextToNumber(minValue);
    const double max = TextToNumber(maxValue);
    return (min < value && max > value) ? kVerdictOk : kVerdictNg;
}

Judgement JudgeEntry(const ComponentRow &row, const QString &typedValue, const QString &typedUnit)
{
    Judgement j;
    const TypedEntry entry = ReadTypedEntry(typedValue, typedUnit, row.unit);
    switch (entry.kind) {
    case TypedEntry::Kind::Refused:
        j.refusal = entry.message;
        break;
    case TypedEntry::Kind::ExplicitNg:
        j.verdict = kVerdictNg;
        break;
    case TypedEntry::Kind::Text:
        j.verdict = JudgeMeasurement(row.stdValue, row.minValue, row.maxValue, row.unit, typedValue);
        break;
    case TypedEntry::Kind::Number: {
        // The workbook's own limits keep the text-to-number rule its files were written for.
        const double min = TextToNumber(row.minValue);
        const double max = TextToNumber(row.maxValue);
        // The number is already in the row's unit, so it is compared with the limits directly.
        j.verdict = (min < *entry.number && max > *entry.number) ? kVerdictOk : kVerdictNg;
        j.valueNum = entry.number;
        break;
    }
    }
    return j;
}

QString MeasuredUnit(const QString &typedUnit, const QString &rowUnit)
{
    return typedUnit.isEmpty() ? rowUnit : typedUnit;
}
