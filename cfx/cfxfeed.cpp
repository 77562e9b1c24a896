/*
 * Turns the events of a board into outbox messages while holding at most one open transaction.
 * Started and Recorded lead to Begin, which stores the board, identifier and start time; Result
 * reads these for the later messages, and Saved or Left closes the transaction. Each message goes
 * to m_record in the order it was made.
 */
#include "cfx/cfxfeed.h"

#include "cfx/cfxboard.h"

namespace {
// The namespace of the transactions made from boards.
const QUuid kTransactions(QStringLiteral("6f1c3a52-0b8e-4c1e-9d55-2b7e4f0a9c31"));

// A board without a named operator: the station's login stands for them.
QString LoginName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}
}

CfxFeed::CfxFeed(QString handle, Record record) : m_handle(std::move(handle)), m_record(std::move(record)) {}

void CfxFeed::SetWorkbook(const QString &name, const QString &sha256)
{
    m_workbookName = name;
    m_workbookSha256 = sha256;
}

QUuid CfxFeed::TransactionOf(const Board &board)
{
    // The identifier is a hash of the name, so the same row with the same finishedAt gives it
    // again after a restart; a changed finishedAt gives a new one.
    return QUuid::createUuidV5(kTransactions, board.uuid + QLatin1Char('/') + QString::number(board.finishedAt));
}

CfxBoardResult CfxFeed::Result(const Board &board) const
{
    CfxBoardResult r;
    r.serial = board.serial;
    r.operatorName = board.operatorName.isEmpty() ? LoginName() : board.operatorName;
    r.workbookName = m_workbookName;
    r.workbookSha256 = board.workbookSha256.isEmpty() ? m_workbookSha256 : board.workbookSha256;
    // Read from the member, not recomputed: a board whose finishedAt has changed still ends the
    // transaction it began.
    r.transactionId = m_transaction;
    r.startedAt = m_startedAt;
    return r;
}

void CfxFeed::Begin(const Board &board, qint64 at, bool announce)
{
    // Must come before the assignments below, as Left builds its messages from the old board,
    // transaction and start time.
    if (m_open)
        Left(at);
    m_board = board;
    m_transaction = TransactionOf(board);
    m_startedAt = at;
    m_open = true;
    if (!announce)
        return;
    for (OutboxMessage &m : CfxStartMessages(Result(board), m_handle, at))
        m_record(std::move(m));
}

void CfxFeed::Started(const Board &board)
{
    if (board.uuid.isEmpty())
        return;
    Begin(board, board.startedAt, true);
}

void CfxFeed::Recorded(const Board &board, bool restored, qint64 at)
{
    if (board.uuid.isEmpty())
        return;
    if (m_open && m_board.uuid == board.uuid && m_transaction == TransactionOf(board))
        return;
    // A restored result belongs to a transaction the run that died had started and announced.
    Begin(board, at, !restored);
}

void CfxFeed::Saved(const Board &board, const Rows &rows, qint64 at)
{
    // A save of another board, or a second save, sends nothing.
    if (!m_open || board.uuid != m_board.uuid)
        return;
    CfxBoardResult result = Result(board);
    result.rows = rows.rows;
    result.total = rows.total;
    result.endedAt = at;
    for (OutboxMessage &m : CfxSaveMessages(result, m_handle, at))
        m_record(std::move(m));
    m_open = false;
}

void CfxFeed::Left(qint64 at)
{
    if (!m_open)
        return;
    CfxBoardResult result = Result(m_board);
    // Set explicitly: with no rows and a total of 0, CfxBoardResult::Result() would answer pass.
    result.result = QLatin1String(kCfxBoardAbandoned);
    result.endedAt = at;
    for (OutboxMessage &m : CfxAbortMessages(result, m_handle, at))
        m_record(std::move(m));
    m_open = false;
}
