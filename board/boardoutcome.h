#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "board/board.h"

#include "table/componenttable.h"

// What a board's values come to, as the signer sees them: its result, how many components were
// measured of how many, and which rows are NG and which have no value. The result is "pass"
// (every component OK), "fail" (an NG) or "incomplete" (no NG, a component without a value).
struct BoardOutcome {
    QString result;
    int measured = 0;
    int total = 0;
    std::vector<int> ngRows;
    std::vector<int> unmeasuredRows;
};

// The board's outcome from the values in the first `items` rows of the table. The one place the
// sign-off and the record read a board's result from.
BoardOutcome OutcomeOf(const ComponentTable &table, int items);

// "PASS", "FAIL", "INCOMPLETE" (as printed and shown); the text itself when it is another.
QString ResultTitle(const QString &result);

// The sheet a saved workbook keeps its board's record in.
inline const QString kRecordSheetName = QStringLiteral("Record");

// The rows of that sheet: a name and its value per row (serial, attempt, station, operator,
// started, saved, result, measured, total; times as UTC ISO 8601), then a header row and one row
// per signature (role, account, decision, comment, time). board may be null (no board).
std::vector<QStringList> RecordSheetRows(const Board *board, const QString &station, const BoardOutcome &outcome,
                                         qint64 savedAt);
