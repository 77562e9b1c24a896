/*
 * Counts the verdicts of a board's rows and turns the counts into the yield and progress texts.
 */
#include "feedback/boardtally.h"

#include <QCoreApplication>
#include <QLocale>

#include "judge/judgement.h"

BoardTally TallyRows(const ComponentTable &table, int count)
{
    BoardTally tally;
    // Clamped to 0 and the table's capacity, so the loop never asks for a row outside it.
    tally.components = qBound(0, count, table.Capacity());
    for (int i = 0; i < tally.components; ++i) {
        const QString &result = table.Row(i).result;
        if (result == kVerdictOk)
            ++tally.ok;
        else if (result == kVerdictNg)
            ++tally.ng;
    }
    tally.measured = tally.ok + tally.ng;
    return tally;
}

QString YieldText(const BoardTally &tally)
{
    if (tally.measured == 0)
        return QStringLiteral("-");
    // 19 OK and 1 NG on a board of 30 give 100.0 * 19 / 20, "95.0". The C locale keeps the decimal
    // point.
    return QLocale::c().toString(100.0 * tally.ok / tally.measured, 'f', 1);
}

QString ProgressText(const BoardTally &tally)
{
    return QCoreApplication::translate("BoardTally", "%1/%2 measured, %3 NG")
        .arg(tally.measured)
        .arg(tally.components)
        .arg(tally.ng);
}
