#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "supervisor/stats.h"

// What the supervisor's pages show, as read from the results server, and the analysis of it.
// Nothing here reads the server or writes HTML: the store fills these, the pages show them.

// A station and its latest board.
struct StationStatus {
    QString station;
    QDateTime lastResult;      // measured time of its latest result
    QString workbookName;
    QString workbookSha256;
    QString board;             // the latest board's serial, or its session when it has none
    int measured = 0;          // rows of that board with a result
    int total = 0;             // rows of the workbook known to the server
    int ng = 0;                // rows of that board whose last result is NG
    int boardsToday = 0;
    int boardsTodayWithoutNg = 0;
    bool active = false;       // sent something in the last kActiveMinutes

    static constexpr int kActiveMinutes = 5;
    // Boards of today without an NG, of the boards of today; none without a board today.
    std::optional<double> YieldToday() const;
};

// One board: a serial and attempt where the station gave them, else one session of a workbook.
struct BoardStatus {
    QString serial;
    std::optional<int> attempt;
    QString session;           // the station's session (uuid)
    QString station;
    QString workbookName;
    QString workbookSha256;
    QString operatorName;
    QDateTime start;
    QDateTime end;
    int components = 0;        // rows with a result
    int ng = 0;                // rows whose last result is NG
    QString signedBy;          // empty: not signed off
    QString decision;
    QString comment;
};

// One board's last result of one row of a workbook. The row's texts (loc and the row as judged)
// may come with one value of the row only; the others then hold null texts.
struct ComponentValue {
    int sheetRow = 0;
    QString loc;
    std::optional<double> value;  // in the row's unit; none for a row judged by text or an NG mark
    QString verdict;
    qint64 measuredAt = 0;  // UTC ms
    QString stdValue, minValue, maxValue, unit;  // the row as judged
    QString station;
    QString board;
    QString source;
};

// One row of a workbook across its boards.
struct ComponentStats {
    int sheetRow = 0;
    QString loc;
    QString stdValue, minValue, maxValue, unit;  // as judged on the latest board
    Stats::Limits limits;
    int boards = 0;                              // boards with a result on this row
    int ng = 0;
    Stats::Summary summary;
    std::vector<const ComponentValue *> values;  // time order; into the list it was made from
};

// The row's limits as the station judges them: its min and max cells read by the text-to-number
// rule; an empty cell gives no limit.
Stats::Limits LimitsOf(const QString &minValue, const QString &maxValue);

// The rows of a workbook with their statistics, worst Cpk first (rows without one after them,
// by their NG count and sheet row). values: every board's last result of each row, any order.
std::vector<ComponentStats> AnalyseComponents(const std::vector<ComponentValue> &values);

// The numbers of one row in time order (results without a number left out).
std::vector<double> NumbersOf(const ComponentStats &row);

// The rows with an NG, most NG first: the Pareto of the page.
std::vector<const ComponentStats *> NgPareto(const std::vector<ComponentStats> &rows, size_t limit = 20);
