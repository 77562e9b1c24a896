#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <vector>

#include "board/board.h"
#include "cfx/cfxmessages.h"
#include "journal/journal.h"

// The CFX work messages of the run's boards: it hears each board's events and hands every message
// it makes to the outbox. One transaction per board between its start (or the first result after
// a save) and its save or its end without one; its identifier comes from the board's journal row,
// so a board restored after a kill continues the transaction it had.
class CfxFeed {
public:
    using Record = std::function<void(OutboxMessage)>;
    // What the window's table holds of the current board when it is saved: its rows as tests,
    // each with its own measured time, and how many components the list has.
    struct Rows {
        std::vector<CfxRowResult> rows;
        int total = 0;
    };

    CfxFeed(QString handle, Record record);

    // The workbook the boards are measured with (its file name and SHA-256).
    void SetWorkbook(const QString &name, const QString &sha256);
    // A new board: a transaction still open is ended as abandoned, and the board's work starts.
    void Started(const Board &board);
    // A result recorded on the board at `at`: starts a transaction when none is open for it (the
    // first result after a save); a restored result continues the one the board had.
    void Recorded(const Board &board, bool restored, qint64 at);
    // The board was saved: its results and the end of its work.
    void Saved(const Board &board, const Rows &rows, qint64 at);
    // The board was left without a save (another workbook, Clear Data, the end of the run).
    void Left(qint64 at);

    bool Open() const { return m_open; }
    QUuid Transaction() const { return m_transaction; }
    // The operator named on the open board's messages.
    QString OperatorName() const { return m_board.operatorName; }

    // A board's transaction as it stands: a new one after each save.
    static QUuid TransactionOf(const Board &board);

private:
    CfxBoardResult Result(const Board &board) const;
    void Begin(const Board &board, qint64 at, bool announce);

    QString m_handle;
    Record m_record;
    QString m_workbookName, m_workbookSha256;
    bool m_open = false;
    Board m_board;
    QUuid m_transaction;
    qint64 m_startedAt = 0;
};
