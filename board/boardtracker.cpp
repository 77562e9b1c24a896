/*
 * Carries a board from its start through its values, save and signatures to its end. m_current and
 * m_saved are separate copies of a board, matched by uuid, so a change that concerns both has to
 * be written to both. Saved makes the copy that SignOff works on, and that copy outlives Finish
 * and Abandon until another save or Clear. The histories by serial are kept even through Clear,
 * which lets a later board of the same serial be recognised.
 */
#include "board/boardtracker.h"

#include <QUuid>
#include <tuple>

BoardTracker::BoardTracker(QObject *parent) : QObject(parent) {}

const Board &BoardTracker::Start(const QString &serial, int attempt, const QString &workbookSha256, qint64 now)
{
    Board board;
    board.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    board.serial = serial;
    board.attempt = qMax(1, attempt);
    board.operatorName = m_operator;
    board.workbookSha256 = workbookSha256;
    board.startedAt = now;
    board.fai = m_record;
    // The source is optional; without one both texts stay empty.
    if (m_instrument)
        std::tie(board.instrument, board.corrections) = m_instrument();
    m_current = board;
    m_marks.clear();
    Remember(serial, board.attempt, now);
    emit BoardStarted(*m_current);
    return *m_current;
}

void BoardTracker::Resume(const Board &board)
{
    m_current = board;
    m_marks.clear();
    // finishedAt is 0 for a board never saved, so the later of the two times is taken. No signal
    // is sent for a resumed board.
    Remember(board.serial, board.attempt, std::max(board.startedAt, board.finishedAt));
}

void BoardTracker::Remember(const QString &serial, int attempt, qint64 at)
{
    if (serial.isEmpty())
        return;
    QPair<int, qint64> &h = m_history[serial];
    // Both figures only rise: resuming attempt 2 after attempt 3 leaves 3.
    h.first = std::max(h.first, attempt);
    h.second = std::max(h.second, at);
}

const Board &BoardTracker::EnsureStarted(const QString &workbookSha256, qint64 now)
{
    if (m_current)
        return *m_current;
    return Start(QString(), 1, workbookSha256, now);
}

void BoardTracker::Mark(int row, ValueSource source, qint64 measuredAt)
{
    if (row < 0)
        return;
    // Grows on demand: marking row 4 first makes five marks, and rows 0 to 3 read as Unknown with
    // time 0.
    if (static_cast<size_t>(row) >= m_marks.size())
        m_marks.resize(static_cast<size_t>(row) + 1);
    m_marks[static_cast<size_t>(row)] = {source, measuredAt};
    if (m_current) {
        Remember(m_current->serial, m_current->attempt, measuredAt);
        if (!m_current->serial.isEmpty())
            m_measured[m_current->serial] = std::max(m_measured.value(m_current->serial), measuredAt);
    }
}

RowMark BoardTracker::MarkOf(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_marks.size())
        return {};
    return m_marks[static_cast<size_t>(row)];
}

void BoardTracker::Saved(qint64 now, int ngCount, int measured, int total)
{
    if (!m_current)
        return;
    // A signed board's values cannot change: saved again, it keeps its time, its result and its
    // signatures.
    if (!m_current->Signed()) {
        m_current->finishedAt = now;
        // Without both counts, an earlier result stays as it was.
        if (measured >= 0 && total >= 0) {
            m_current->result = BoardResultOf(measured, total, ngCount);
            m_current->measured = measured;
            m_current->total = total;
        }
    }
    m_saved = *m_current;
    m_savedNg = ngCount;
    emit BoardSaved(*m_current);
}

void BoardTracker::Finish()
{
    if (m_current) {
        m_current->done = true;
        if (m_saved && m_saved->uuid == m_current->uuid)
            m_saved->done = true;
        // Copied because the reset destroys the board the signal has to carry. Slots already find
        // no current board, so one may start the next only at the cost of its marks, which are
        // cleared after the signal.
        const Board done = *m_current;
        m_current.reset();
        emit BoardDone(done);
    }
    m_marks.clear();
}

void BoardTracker::Abandon(int measured, int total)
{
    if (!m_current)
        return;
    // Only the current copy is changed; a version of this board saved earlier keeps its result in
    // m_saved.
    m_current->result = kBoardAbandoned;
    m_current->measured = measured;
    m_current->total = total;
    m_current->done = true;
    const Board left = *m_current;
    m_current.reset();
    m_marks.clear();
    emit BoardDone(left);
}

void BoardTracker::Clear()
{
    m_current.reset();
    m_marks.clear();
    m_saved.reset();
    m_savedNg = 0;
}

QString BoardTracker::SignOff(const Signature &signature, const QStringList &needed)
{
    if (!m_saved)
        return tr("No board has been saved yet: a board is signed off after Save Data or Next board.");
    Signature s = signature;
    // Trimmed before the check, so a comment of blanks reaches it as empty, and the trimmed texts
    // are what is stored.
    s.account = s.account.trimmed();
    s.comment = s.comment.trimmed();
    const QString problem = SignatureProblem(*m_saved, s, needed, m_savedNg);
    if (!problem.isEmpty())
        return problem;
    m_saved->signatures << s;
    if (!m_saved->signedAt)
        m_saved->signedAt = s.at;
    m_saved->signedBy = s.account;
    m_saved->decision = s.decision;
    m_saved->comment = s.comment;
    // The board may still be the current one. Copying the signatures back makes Signed() true
    // there as well, which is what stops Saved, SetInstrument and SetRecord from altering it.
    if (m_current && m_current->uuid == m_saved->uuid)
        *m_current = *m_saved;
    emit BoardSignedOff(*m_saved);
    return QString();
}

void BoardTracker::SetInstrument(const QString &instrument)
{
    if (!m_current || m_current->Signed() || instrument.isEmpty() || m_current->instrument == instrument)
        return;
    m_current->instrument = instrument;
    // The saved copy follows, or a later SignOff would put the old instrument back into the
    // current board.
    if (m_saved && m_saved->uuid == m_current->uuid)
        m_saved->instrument = instrument;
    emit BoardChanged(*m_current);
}

void BoardTracker::SetRecord(const FaiRecord &record)
{
    m_record = record;
    if (m_current && !m_current->Signed() && m_current->fai != record) {
        m_current->fai = record;
        if (m_saved && m_saved->uuid == m_current->uuid)
            m_saved->fai = record;
        emit BoardChanged(*m_current);
    }
}
