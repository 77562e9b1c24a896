/*
 * Gives a sink's worker its own SQLite connection to the journal file, through which it fetches
 * unsent rows and writes back what became of them. Open comes first: it notices when the path
 * names another file, reconnects, and probes which columns that file has. The fetch methods shape
 * their SQL by the flags found there, so journals of different ages can be read. Rows wait while
 * their synced or sent column is 0, and the mark methods move them on; a row that is never marked
 * is fetched again. Only the two counting methods call Open themselves.
 */
#include "journal/journaloutbox.h"

#include "journal/journal.h"
#include "journal/measurementcolumns.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

#include <sys/stat.h>

// Any failure of stat gives 0, a missing permission as well as a missing file, so callers treat an
// unreachable path as no file at all.
quint64 FileIdentity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The device goes above bit 40 so that inodes below 2^40 cannot run into it: device 2 with
    // inode 7 gives 2199023255552 ^ 7 = 2199023255559.
    return (static_cast<quint64>(st.st_dev) << 40) ^ static_cast<quint64>(st.st_ino);
}

// Only names the connection; the file is not touched before Open, so an outbox can be made before
// the journal exists.
JournalOutbox::JournalOutbox(QString journalPath, bool readOnly) : m_path(std::move(journalPath)), m_readOnly(readOnly)
{
    // Qt keeps connections in one table for the whole process, and adding a name twice replaces
    // the first connection. The counter is atomic because outboxes may be made in several threads;
    // the first one gets 1.
    static std::atomic<int> serial{0};
    m_name = QStringLiteral("ketrin-journal-outbox-%1").arg(++serial);
}

JournalOutbox::~JournalOutbox()
{
    if (QSqlDatabase::contains(m_name)) {
        // The temporary handle is gone at the end of this statement, as it must be: removeDatabase
        // warns and leaves queries broken while a handle to the connection is still alive.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

// Cheap when nothing has changed, so it can be called before every round of work: one stat and a
// comparison. When the path names another file, the old connection is closed first, since it would
// go on reading the file that was set aside.
bool JournalOutbox::Open()
{
    // The connection is registered once and survives Close; later calls only reopen it.
    if (!QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // The journal's own writer waits at most a short while for this connection: keep its
        // locks brief; a count for the title waits hardly at all.
        db.setConnectOptions(m_readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100")
                                        : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        db.setDatabaseName(m_path);
    }
    // The false keeps Qt from opening the connection here, before the path has been checked.
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // The journal makes the file and its tables; until then there is nothing to read.
    const quint64 file = FileIdentity(m_path);
    if (db.isOpen() && file == m_file)
        return true;
    db.close();
    // The identity is tested before db.open() because SQLite makes an empty file when a writable
    // connection opens a path that has none, and making the journal is not this class's job.
    if (!file || !db.open())
        return false;
    // The identity was read before the open. If the file was swapped in between, the next call
    // sees a different identity and reopens.
    m_file = file;
    // A journal of a version before boards (not opened by this version's journal yet) is read
    // without them.
    {
        // What a file has is read from its columns: a step may come after a later one.
        QSqlQuery columns(db);
        auto has = [&](const char *table, const char *column) {
            columns.prepare(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"));
            columns.addBindValue(QString::fromLatin1(table));
            columns.addBindValue(QString::fromLatin1(column));
            const bool found = columns.exec() && columns.next() && columns.value(0).toInt() > 0;
            columns.finish();
            return found;
        };
        // One column stands for a whole step: this flag also decides whether WaitingBoards reads
        // the board table.
        m_boards = has("measurement", "board_uuid");
        m_identities = has("measurement", "uuid");
        m_signatures = has("board", "signatures");
        m_positions = has("measurement", "x");
        m_gage = has("gage_study", "uuid");
        m_results = has("board", "result");
        m_visual = has("measurement", "check_kind");
    }
    if (!m_readOnly) {
        // A mark lost to a power cut only means a resend, which a sink drops by the row's identity.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return true;
}

// m_file keeps its value, but the next Open still reconnects and probes the columns again, because
// it also asks whether the connection is open.
void JournalOutbox::Close()
{
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
}

// Needs a successful Open before it, for the connection and for the column flags. Rows are
// appended to what the caller passes in.
bool JournalOutbox::Waiting(int limit, std::vector<OutboxRow> &rows)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // Without this Qt's SQLite driver caches the rows already passed, which a single pass does not
    // need.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT m.id, m.seq, m.sheet_row, m.loc, m.act_value, m.act_unit, m.verdict, m.measured_at,"
        " s.uuid AS session_uuid, s.station, s.workbook_path, s.workbook_sha256, m.function, m.frequency, m.level,"
        " m.bias, m.secondary, m.secondary_name, m.note, m.value_num, m.std_value, m.min_value, m.max_value, m.unit,"
        " m.source%1%2%3%4"
        " FROM measurement m JOIN session s ON s.id = m.session_id"
        " WHERE m.synced = 0%5 ORDER BY m.id LIMIT ?")
                  // Columns of later journal steps, where this journal has them.
                  .arg(m_boards ? QStringLiteral(", m.board_serial, m.attempt, m.operator") : QString(),
                       m_identities ? QStringLiteral(", m.uuid") : QString(),
                       m_positions ? QStringLiteral(", m.x, m.y") : QString(),
                       m_visual ? QStringLiteral(", m.check_kind, m.reason, m.image_sha256, m.image_name") : QString(),
                       // An entry whose picture is still being written waits for its hash.
                       m_visual ? QStringLiteral(" AND (m.image_name IS NULL OR m.image_sha256 IS NOT NULL)")
                                : QString()));
    q.addBindValue(limit);
    if (!q.exec())
        return false;
    // Columns are found by name because the optional ones shift the positions: m.uuid is column 28
    // when the board columns are present and 25 when they are not.
    const MeasurementColumns columns(q);
    while (q.next()) {
        OutboxRow r;
        columns.ReadMeasured(r);
        r.id = columns.Value("id").toLongLong();
        r.sessionUuid = columns.Text("session_uuid");
        r.station = columns.Text("station");
        r.workbookPath = columns.Text("workbook_path");
        r.workbookSha256 = columns.Text("workbook_sha256");
        r.valueNum = columns.Value("value_num");
        r.stdValue = columns.Text("std_value");
        r.minValue = columns.Text("min_value");
        r.maxValue = columns.Text("max_value");
        r.unit = columns.Text("unit");
        r.source = columns.Text("source");
        r.boardSerial = columns.Value("board_serial");
        r.attempt = columns.Value("attempt");
        r.operatorName = columns.Value("operator");
        const QString uuid = columns.Text("uuid");
        // The fallback depends on session and seq alone, so a resent row carries the same identity
        // as the first time. ReadMeasured has to come before it, as nothing else here fills r.seq.
        r.uuid = uuid.isEmpty() ? LegacyMeasurementUuid(r.sessionUuid, r.seq) : uuid;
        r.x = columns.Number("x");
        r.y = columns.Number("y");
        rows.push_back(std::move(r));
    }
    return true;
}

// All marks go in or none do. After a false the rows are still waiting and will be fetched again.
bool JournalOutbox::Mark(const std::vector<OutboxMark> &marks)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    QSqlQuery q(db);
    // IMMEDIATE takes the write lock at once, so waiting for the journal's writer happens here,
    // before any row is changed, and not halfway through the updates.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // The sent rows in one statement (their ids as one JSON array), the refused ones each with
    // its own error.
    std::vector<qint64> sent;
    bool ok = true;
    for (const OutboxMark &m : marks) {
        if (m.synced > 0) {
            sent.push_back(m.id);
            continue;
        }
        q.prepare(QStringLiteral("UPDATE measurement SET synced = ?, sync_error = ? WHERE id = ?"));
        q.addBindValue(m.synced);
        q.addBindValue(m.error);
        q.addBindValue(m.id);
        // After the first failure the remaining updates are skipped and the transaction ends in
        // the rollback below.
        ok = ok && q.exec();
    }
    if (ok && !sent.empty()) {
        QString ids = QStringLiteral("[");
        // Ids 4 and 9 become "[4,9]", a single bound value, so the size of a batch does not run
        // into SQLite's limit on parameters.
        for (size_t i = 0; i < sent.size(); ++i)
            ids += (i ? QStringLiteral(",") : QString()) + QString::number(sent[i]);
        ids += QLatin1Char(']');
        q.prepare(QStringLiteral("UPDATE measurement SET synced = 1, sync_error = NULL"
                                 " WHERE id IN (SELECT value FROM json_each(?))"));
        q.addBindValue(ids);
        ok = q.exec();
    }
    // A COMMIT can fail as well; it then takes the same way out as a failed update.
    if (ok && QSqlQuery(db).exec(QStringLiteral("COMMIT")))
        return true;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

// Tells no journal (0) from one that cannot be read (-1). It counts every row with synced = 0, so
// entries that Waiting holds back until their picture has its hash are included.
int JournalOutbox::WaitingCount()
{
    if (!QFileInfo::exists(m_path) || !Open())
        return QFileInfo::exists(m_path) ? -1 : 0;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // The partial index of unsent rows keeps this a fraction of a millisecond.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM measurement WHERE synced = 0")) || !q.next()) {
        // Closing makes the next call start with a fresh connection and a new look at the columns.
        Close();
        return -1;
    }
    return q.value(0).toInt();
}

// A journal without boards is a success with nothing added, not an error.
bool JournalOutbox::WaitingBoards(int limit, std::vector<OutboxBoard> &boards)
{
    if (!m_boards)
        return true;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    // These columns are read by position, so missing ones are replaced by as many NULLs: 3 for the
    // results (12 to 14) and 14 for the signatures and first-article fields (15 to 28). A column
    // added to one list needs a NULL in the other.
    q.prepare(QStringLiteral("SELECT id, revision, station, serial, attempt, workbook_sha256, operator, started,"
                             " finished, signed_by, decision, comment, %1, %2 FROM board WHERE synced = 0"
                             " ORDER BY id LIMIT ?")
                  .arg(m_results ? QStringLiteral("result, measured, total") : QStringLiteral("NULL, NULL, NULL"),
                       m_signatures ? QStringLiteral("signatures, signed_at, part_number, part_name, part_revision, drawing_number, drawing_revision, bom_revision, customer, lot, fai_kind, fai_reason, instrument, corrections")
                                    : QStringLiteral("NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL")));
    q.addBindValue(limit);
    if (!q.exec())
        return false;
    while (q.next()) {
        OutboxBoard b;
        b.id = q.value(0).toLongLong();
        b.revision = q.value(1).toLongLong();
        b.station = q.value(2).toString();
        b.serial = q.value(3).toString();
        b.attempt = q.value(4).toInt();
        b.workbookSha256 = q.value(5).toString();
        b.operatorName = q.value(6).toString();
        b.started = q.value(7).toLongLong();
        b.finished = q.value(8);
        b.signedBy = q.value(9);
        b.decision = q.value(10);
        b.comment = q.value(11);
        b.result = q.value(12);
        b.measured = q.value(13);
        b.total = q.value(14);
        b.signatures = q.value(15);
        b.signedAt = q.value(16);
        for (int i = 0; i < 12; ++i)
            b.fai << q.value(17 + i);
        boards.push_back(std::move(b));
    }
    return true;
}

// The limit applies to studies and values separately. When the second query fails, the result is
// false although studies may already have been appended.
bool JournalOutbox::WaitingGage(int limit, std::vector<OutboxGageStudy> &studies, std::vector<OutboxGageValue> &values)
{
    if (!m_gage)
        return true;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, station, uuid, name, workbook_sha256, sheet_row, loc, unit, lsl, usl, parts, operators,"
                             " trials, started, run_order FROM gage_study WHERE synced = 0 ORDER BY id LIMIT ?"));
    q.addBindValue(limit);
    if (!q.exec())
        return false;
    auto number = [](const QVariant &v) { return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()); };
    while (q.next()) {
        OutboxGageStudy g;
        g.id = q.value(0).toLongLong();
        g.station = q.value(1).toString();
        g.study.uuid = q.value(2).toString();
        g.study.name = q.value(3).toString();
        g.study.workbookSha256 = q.value(4).toString();
        g.study.sheetRow = q.value(5).toInt();
        g.study.loc = q.value(6).toString();
        g.study.unit = q.value(7).toString();
        g.study.lsl = number(q.value(8));
        g.study.usl = number(q.value(9));
        g.study.parts = q.value(10).toInt();
        g.study.operators = q.value(11).toInt();
        g.study.trials = q.value(12).toInt();
        g.study.started = q.value(13).toLongLong();
        g.study.runOrder = q.value(14).toString();
        studies.push_back(std::move(g));
    }
    // A value goes once its study has gone.
    QSqlQuery v(QSqlDatabase::database(m_name, false));
    v.setForwardOnly(true);
    // Values of a study marked in this round come with a later call, once its synced is 1. While a
    // study stands refused at -1, its values stay back too.
    v.prepare(QStringLiteral("SELECT v.id, s.station, v.study_uuid, v.part, v.operator, v.trial, v.value_num, v.measured_at"
                             " FROM gage_value v JOIN gage_study s ON s.uuid = v.study_uuid WHERE v.synced = 0 AND s.synced = 1"
                             " ORDER BY v.id LIMIT ?"));
    v.addBindValue(limit);
    if (!v.exec())
        return false;
    while (v.next()) {
        OutboxGageValue g;
        g.id = v.value(0).toLongLong();
        g.station = v.value(1).toString();
        g.value.studyUuid = v.value(2).toString();
        g.value.part = v.value(3).toInt();
        g.value.operatorName = v.value(4).toString();
        g.value.trial = v.value(5).toInt();
        g.value.value = v.value(6).toDouble();
        g.value.measuredAt = v.value(7).toLongLong();
        values.push_back(std::move(g));
    }
    return true;
}

bool JournalOutbox::MarkGage(bool values, const OutboxMark &mark)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(values ? QStringLiteral("UPDATE gage_value SET synced = ?, sync_error = ? WHERE id = ?")
                     : QStringLiteral("UPDATE gage_study SET synced = ?, sync_error = ? WHERE id = ?"));
    q.addBindValue(mark.synced);
    q.addBindValue(mark.synced > 0 ? QVariant() : QVariant(mark.error));
    q.addBindValue(mark.id);
    return q.exec();
}

// If revision 3 was sent and the board has since moved to 4, the update matches no row and the
// board goes on waiting with its newer state. That still returns true: the result says that the
// statement ran, not that a row changed.
bool JournalOutbox::MarkBoard(const OutboxMark &mark, qint64 revision)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("UPDATE board SET synced = ?, sync_error = ? WHERE id = ? AND revision = ?"));
    q.addBindValue(mark.synced);
    q.addBindValue(mark.synced > 0 ? QVariant() : QVariant(mark.error));
    q.addBindValue(mark.id);
    q.addBindValue(revision);
    return q.exec();
}

// afterId lets a caller fetch past messages it already holds but has not marked: with 38, 41, 45
// and 50 waiting, afterId 40 and limit 2 give 41 and 45.
bool JournalOutbox::WaitingMessages(qint64 afterId, int limit, std::vector<OutboxMessageRow> &rows)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    // SQLite resolves table names when it prepares, so a journal without the message tables ends
    // here with false.
    if (!q.prepare(QStringLiteral("SELECT m.id, m.unique_id, m.message_name, b.body, m.created_at"
                                  " FROM cfx_message m JOIN cfx_message_body b ON b.message_id = m.id"
                                  " WHERE m.sent = 0 AND m.id > ? ORDER BY m.id LIMIT ?")))
        return false;
    q.addBindValue(afterId);
    q.addBindValue(limit);
    if (!q.exec())
        return false;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toByteArray(),
                        q.value(4).toLongLong()});
    return true;
}

bool JournalOutbox::MarkMessage(qint64 id, int sent, const QString &error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.prepare(QStringLiteral("UPDATE cfx_message SET sent = ?, sent_at = ?, send_error = ? WHERE id = ?")))
        return false;
    q.addBindValue(sent);
    // This is the time of the mark, and it is set for a rejected message as well.
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(error.isEmpty() ? QVariant() : QVariant(error));
    q.addBindValue(id);
    return q.exec();
}

// Follows the same rules as WaitingCount; a journal that has no message table yet gives -1, not 0.
int JournalOutbox::WaitingMessageCount()
{
    if (!QFileInfo::exists(m_path) || !Open())
        return QFileInfo::exists(m_path) ? -1 : 0;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // The partial index of waiting messages keeps this a fraction of a millisecond.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM cfx_message WHERE sent = 0")) || !q.next()) {
        Close();
        return -1;
    }
    return q.value(0).toInt();
}
