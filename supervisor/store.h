#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <vector>

#include "supervisor/model.h"
#include "supervisor/pages.h"

// The results server as the pages read it: only SELECTs, in read-only transactions. Each
// thread that calls it has a connection of its own, opened on first use and again after it was
// lost. What the server's tables hold decides the SQL: the judged values of schema step 3 and,
// once stations send them, board serials and the board table; without them a board is a session.
class ResultsStore {
public:
    // connectOptions: keyword='value' pairs (PrepareServerConnection).
    explicit ResultsStore(QString connectOptions);

    struct Features {
        bool table = false;       // there is a measurement table at all
        bool judged = false;      // value_num and the row's texts (step 3)
        bool boards = false;      // board_serial, attempt, operator on measurement
        bool boardTable = false;  // a board table with its sign-off
        bool boardResult = false; // the board's result, measured and total
        bool boardLot = false;    // the board's lot
        bool kept = false;        // each row's figures kept as results arrive (component_stat)
        bool gage = false;        // gage studies
        bool positions = false;   // each measured part's X and Y on measurement
        bool pictures = false;    // the picture's file name and hash on measurement
    };

    bool Stations(const QDateTime &dayStart, std::vector<StationStatus> *out, QString *error);
    // The newest boards (1000 at most) the filter lets through.
    bool Boards(const BoardFilter &filter, std::vector<BoardStatus> *out, QString *error);
    // station empty: every station; since invalid: any time.
    bool Boards(const QString &station, const QDateTime &since, std::vector<BoardStatus> *out, QString *error);
    // One board: its session, or its station, serial and attempt; its last result of every row.
    bool Board(const QString &session, const QString &station, const QString &serial, std::optional<int> attempt,
               BoardStatus *board, std::vector<ComponentValue> *out, QString *error);
    // Every board's last result of every row of the workbook; where the server keeps each row's
    // figures (kept set), those with only each row's latest kRuleBoards numbers.
    bool Components(const QString &sha256, Pages::Workbook *workbook, std::vector<ComponentValue> *out, QString *error,
                    std::vector<KeptRow> *kept = nullptr);
    // The same for one location, with station, board and source; station: only its boards.
    bool Component(const QString &sha256, const QString &loc, Pages::Workbook *workbook,
                   std::vector<ComponentValue> *out, QString *error, const QString &station = QString());
    // The gage studies, newest first; one study with its values.
    bool GageStudies(std::vector<GageStudy> *out, QString *error);
    bool Gage(const QString &uuid, GageStudy *study, std::vector<GageValue> *out, QString *error);

    // The SQL of Components, for whoever times it alone.
    static QString ComponentsSql(const Features &features);
    static QString KeptComponentsSql();
    // This thread's connection, open, and what the server holds; false with the reason.
    bool Connect(QSqlDatabase *db, Features *features, QString *error);
    // This thread's connection closed.
    void Disconnect();
    // The reason given when the server has no results table (the store's own words).
    static QString NoTableText();

private:
    bool Workbook(QSqlDatabase &db, const QString &sha256, Pages::Workbook *workbook, QString *error);

    QString m_options;
    QString m_prefix;
};
