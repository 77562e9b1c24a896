#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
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
    int boardsTodayWithoutNg = 0;  // passed: by the board's recorded result, else without an NG
    int boardsTodayFailed = 0;     // failed, as above; incomplete and abandoned boards are neither
    bool active = false;       // sent something in the last kActiveMinutes

    static constexpr int kActiveMinutes = 5;
    // Boards of today that passed, of those that passed or failed; none without one.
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
    QString lot;               // empty where the server keeps none
    QDateTime start;
    QDateTime end;
    int components = 0;        // rows with a result
    int ng = 0;                // rows whose last result is NG
    // The board's result as the station recorded it: "pass", "fail", "incomplete" or
    // "abandoned"; for a board sent before stations recorded it, derived from its results (an NG:
    // fail, none: pass) and resultDerived set.
    QString result;
    bool resultDerived = false;
    std::optional<int> measured, total;  // as the station recorded them; none before
    QString signedBy;          // empty: not signed off
    QString decision;
    QString comment;
};

// What the boards page is asked for; an empty text asks nothing of that column.
struct BoardFilter {
    QString station;
    QString operatorName;
    QString lot;
    QString result;            // pass, fail, incomplete, abandoned
    QDateTime since, until;    // invalid: open
};

// The boards' results counted: the yield is pass over pass and fail; the others apart.
struct BoardCounts {
    int pass = 0, fail = 0, incomplete = 0, abandoned = 0;
    std::optional<double> Yield() const;
};
BoardCounts CountBoards(const std::vector<BoardStatus> &boards);

// What became of a result's picture when the supervisor looked for it in the shared folder.
enum class PictureState {
    NotLooked,  // no folder was given: only the server's hash is known
    Found,      // a file of its name with the bytes the server's hash names
    Changed,    // the board's file of its name holds other bytes
    Missing,    // no file of its name in the board's folders
    Refused,    // its name is not a plain file name, or the server holds no hash for it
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
    QString boardKey;       // what tells boards apart (ties of time are in its order)
    QString source;
    std::optional<double> x, y;  // where the part stands on the board (the workbook's X and Y); none: unknown
    QString imageName, imageSha256;  // the picture kept with the verdict; empty: none
    PictureState picture = PictureState::NotLooked;
};

// What the server keeps of one row as results arrive (its counts and moments), so that a page of
// rows reads no history.
struct KeptRow {
    int sheetRow = 0;
    QString loc, stdValue, minValue, maxValue, unit;
    int boards = 0;
    int ng = 0;
    Stats::Moments moments;
};

// The rules look at a row's latest boards, this many; its chart shows them.
inline constexpr int kRuleBoards = 100;

// One row of a workbook across its boards.
struct ComponentStats {
    int sheetRow = 0;
    QString loc;
    QString stdValue, minValue, maxValue, unit;  // as judged on the latest board
    Stats::Limits limits;
    std::optional<double> nominal;               // the std cell as a number
    int boards = 0;                              // boards with a result on this row
    int ng = 0;
    Stats::Summary summary;
    std::vector<const ComponentValue *> values;  // board order; into the list it was made from
    std::vector<const ComponentValue *> recent;  // the latest kRuleBoards with a number, board order
    std::vector<Stats::Violation> violations;    // indexes into recent
    int alarms = 0;                              // points of recent that break a rule
};

// The row's limits as the station judges them: its min and max cells read by the text-to-number
// rule; an empty cell gives no limit.
Stats::Limits LimitsOf(const QString &minValue, const QString &maxValue);

// The rows of a workbook with their statistics, most alarms first, then worst Cpk (rows without
// one after them), then by their NG count and sheet row. values: every board's last result of
// each row, any order. kept: what the server keeps of each row; with it, the figures are its and
// values need hold only each row's latest boards.
std::vector<ComponentStats> AnalyseComponents(const std::vector<ComponentValue> &values,
                                              Stats::RuleSet rules = Stats::RuleSet::WesternElectric,
                                              const std::vector<KeptRow> *kept = nullptr);

// The numbers of one row in board order (results without a number left out).
std::vector<double> NumbersOf(const ComponentStats &row);
// The numbers of its latest boards, those the rules and the chart look at.
std::vector<double> RecentNumbersOf(const ComponentStats &row);

// The rows with an NG, most NG first: the Pareto of the page.
std::vector<const ComponentStats *> NgPareto(const std::vector<ComponentStats> &rows, size_t limit = 20);

// A gage study as the station recorded it, and its values.
struct GageStudy {
    QString uuid;
    QString station;
    QString name;
    QString workbookSha256;
    QString loc;
    QString unit;
    std::optional<double> lsl, usl;
    int parts = 0, operators = 0, trials = 0;
    QDateTime started;
    int values = 0;            // measured so far
};
struct GageValue {
    int part = 0;
    QString operatorName;
    int trial = 0;
    double value = 0;
};
// values[part][operator][trial] in the order of parts, operators (by name) and trials; none
// unless every cell of the study is full.
std::optional<std::vector<std::vector<std::vector<double>>>> GageTable(const GageStudy &study,
                                                                       const std::vector<GageValue> &values,
                                                                       QStringList *operatorNames);
