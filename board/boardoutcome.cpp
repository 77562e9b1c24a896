#include "board/boardoutcome.h"

#include "judge/judgement.h"

BoardOutcome OutcomeOf(const ComponentTable &table, int items)
{
    BoardOutcome o;
    o.total = items;
    for (int i = 0; i < items; ++i) {
        const ComponentRow &row = table.Row(i);
        if (row.result.isEmpty()) {
            o.unmeasuredRows.push_back(i);
            continue;
        }
        ++o.measured;
        if (row.result == kVerdictNg)
            o.ngRows.push_back(i);
    }
    o.result = !o.ngRows.empty() ? QStringLiteral("fail")
        : !o.unmeasuredRows.empty() ? QStringLiteral("incomplete")
                                    : QStringLiteral("pass");
    return o;
}

QString ResultTitle(const QString &result)
{
    return result.toUpper();
}
