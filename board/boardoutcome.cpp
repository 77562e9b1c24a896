/*
 * Condenses a table of verdicts into counts and row lists, then lays these out with the board's
 * own data as rows of text. OutcomeOf walks the rows once and leaves the choice of the result word
 * to BoardResultOf. RecordSheetRows takes that finished outcome and counts nothing itself, so it
 * must be given one made from the same values that are being saved.
 */
#include "board/boardoutcome.h"

#include <QDateTime>
#include <QTimeZone>

#include "judge/judgement.h"

BoardOutcome OutcomeOf(const ComponentTable &table, int items)
{
    BoardOutcome o;
    o.total = items;
    for (int i = 0; i < items; ++i) {
        const ComponentRow &row = table.Row(i);
        // Only an empty result makes a row unmeasured. Of 10 items with 2 empty and 1 NG, measured
        // is 8 and the result is "fail".
        if (row.result.isEmpty()) {
            o.unmeasuredRows.push_back(i);
            continue;
        }
        ++o.measured;
        if (row.result == kVerdictNg)
            o.ngRows.push_back(i);
    }
    o.result = BoardResultOf(o.measured, o.total, static_cast<int>(o.ngRows.size()));
    return o;
}

QString ResultTitle(const QString &result)
{
    return BoardResultText(result);
}

namespace {
QString Utc(qint64 ms)
{
    // 0 means no time and gives an empty cell, not a date in 1970.
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODateWithMs) : QString();
}
}

std::vector<QStringList> RecordSheetRows(const Board *board, const QString &station, const BoardOutcome &outcome,
                                         qint64 savedAt)
{
    std::vector<QStringList> rows;
    rows.push_back({QStringLiteral("Serial"), board ? board->serial : QString()});
    rows.push_back({QStringLiteral("Attempt"), board ? QString::number(board->attempt) : QString()});
    rows.push_back({QStringLiteral("Station"), station});
    rows.push_back({QStringLiteral("Operator"), board ? board->operatorName : QString()});
    rows.push_back({QStringLiteral("Started"), board ? Utc(board->startedAt) : QString()});
    rows.push_back({QStringLiteral("Saved"), Utc(savedAt)});
    rows.push_back({QStringLiteral("Result"), outcome.result});
    rows.push_back({QStringLiteral("Measured"), QString::number(outcome.measured)});
    rows.push_back({QStringLiteral("Total"), QString::number(outcome.total)});
    // Five cells wide, unlike the pairs above; it is written even when no signature follows.
    rows.push_back({QStringLiteral("Signature"), QStringLiteral("Account"), QStringLiteral("Decision"),
                    QStringLiteral("Comment"), QStringLiteral("Signed")});
    if (board) {
        for (const Signature &s : board->signatures)
            rows.push_back({s.role, s.account, DecisionText(s.decision), s.comment, Utc(s.at)});
    }
    return rows;
}
