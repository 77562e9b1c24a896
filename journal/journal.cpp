/*
 * Stores what a run measures, saves and signs in an SQLite file, and finds what a run that ended
 * without saving left there. The Record methods append an Op to m_ops; Flush writes the Ops from
 * index m_done on in one transaction through Apply, opening the file first if needed. A failed
 * write leaves the Ops in memory for a later Flush, and a journal replaced or set aside starts
 * again from m_done = 0. OpenSession comes before results, saves and boards, which are dropped
 * without a session. Offers reads back open sessions whose lock shows their process gone.
 */
#include "journal/journal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>

#include "journal/journaloutbox.h"
#include "journal/journalschema.h"
#include "journal/journalsteps.h"
#include "journal/measurementcolumns.h"

// A change of a board row that the server keeps.
#define BOARD_CHANGED \
    "board.operator IS NOT excluded.operator OR board.finished IS NOT excluded.finished" \
    " OR board.signed_by IS NOT excluded.signed_by OR board.decision IS NOT excluded.decision" \
    " OR board.comment IS NOT excluded.comment OR board.result IS NOT excluded.result" \
    " OR board.measured IS NOT excluded.measured OR board.total IS NOT excluded.total" \
    " OR board.signatures IS NOT excluded.signatures" \
    " OR board.part_number IS NOT excluded.part_number OR board.part_name IS NOT excluded.part_name" \
    " OR board.part_revision IS NOT excluded.part_revision OR board.drawing_number IS NOT excluded.drawing_number" \
    " OR board.drawing_revision IS NOT excluded.drawing_revision OR board.bom_revision IS NOT excluded.bom_revision" \
    " OR board.customer IS NOT excluded.customer OR board.lot IS NOT excluded.lot" \
    " OR board.fai_kind IS NOT excluded.fai_kind OR board.fai_reason IS NOT excluded.fai_reason"

namespace {
// SQLite's primary result codes (the low byte of the extended code Qt reports).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;
constexpr int kSqliteFull = 13;

// Qt hands the extended code over as text: 517 (0x205) & 0xff gives 5, busy. An error without a
// number becomes 0, which Classify takes as not writing.
int SqliteCode(const QSqlError &e) { return e.nativeErrorCode().toInt() & 0xff; }

QString Reason(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// A null QString binds as NULL, which the NOT NULL columns refuse.
QString Text(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

QString LockPath(const QString &folder, const QString &uuid)
{
    return QDir(folder).filePath(QStringLiteral("session-%1.lock").arg(uuid));
}

// A session's lock that can be taken belongs to a process that is gone. A lock that cannot be
// made at all (a folder that cannot be written) tells nothing: the session counts as alive, so
// that two runs never restore the same results.
bool SessionAlive(const QString &folder, const QString &uuid)
{
    QLockFile lock(LockPath(folder, uuid));
    // 0 turns off staleness by age, so a session open for hours keeps its lock; a lock whose
    // process is gone can still be taken. tryLock(0) asks once without waiting, and unlock gives
    // the lock back at once because this was just a test.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return true;
}

// Whether the process that holds a session's lock still runs, read from the lock without taking
// it (taking needs a write, which a full disk refuses). No lock: nobody holds it.
bool SessionRunning(const QString &folder, const QString &uuid)
{
    QLockFile lock(LockPath(folder, uuid));
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return false;
    // A pid means nothing on another machine, so a lock from there counts as running.
    if (host != QSysInfo::machineHostName())
        return true;
    // Signal 0 is not delivered; it merely tests whether the pid exists. EPERM means that it does,
    // under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}
}

// The statements of the Enter path, prepared once per connection: the commit is on the UI thread.
struct Journal::Statements {
    explicit Statements(const QSqlDatabase &db)
        : begin(db), commit(db), rollback(db), session(db), measurement(db), save(db), state(db), board(db),
          message(db), messageBody(db), correction(db), validation(db), gageStudy(db), gageValue(db), image(db)
    {
    }
    QSqlQuery begin, commit, rollback, session, measurement, save, state, board, message, messageBody, correction,
        validation, gageStudy, gageValue, image;
};

QString FileSha256(const QString &path)
{
    // An unreadable file gives an empty text, not a hash of nothing. Offers returns no offers for
    // an empty hash, so such a workbook matches no session.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString LegacyMeasurementUuid(const QString &sessionUuid, int seq)
{
    // A version 3 uuid is computed from its input: the same session and seq, say 7, give the same
    // uuid each time, so a measurement stored without one keeps one identity. Changing the text or
    // the namespace would give old rows new identities.
    static const QUuid space(QStringLiteral(KETRIN_LEGACY_MEASUREMENT_NAMESPACE));
    return QUuid::createUuidV3(space, sessionUuid + QLatin1Char('/') + QString::number(seq)).toString(QUuid::WithoutBraces);
}

bool IsNetworkFileSystem(const QByteArray &type)
{
    // The prefixes take in variants such as nfs4, smb3 and fuse.sshfs. fuseblk matches neither
    // "fuse." nor "fuse", so disks mounted through it count as local.
    const QByteArray t = type.toLower();
    return t.startsWith("nfs") || t == "cifs" || t.startsWith("smb") || t.startsWith("fuse.") || t == "fuse" || t == "9p";
}

WorkbookIdentity WorkbookIdentity::Of(const QString &path)
{
    const QFileInfo info(path);
    WorkbookIdentity id;
    id.path = info.absoluteFilePath();
    id.size = info.size();
    id.mtime = info.lastModified().toMSecsSinceEpoch();
    id.sha256 = FileSha256(path);
    return id;
}

Journal::Journal(QString folder, QObject *parent) : Journal(std::move(folder), Options(), parent) {}

Journal::Journal(QString folder, Options options, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_options(std::move(options))
{
    // Connection names are shared by the whole process, so two Journal objects need different
    // ones; the counter is atomic for objects made on different threads.
    static std::atomic<int> serial{0};
    m_connection = QStringLiteral("ketrin-journal-%1").arg(++serial);
}

Journal::~Journal()
{
    // Writes what still waits, but does not open a journal that is closed. A session not ended by
    // then stays open in the file, and once its lock is released below another run may offer its
    // results.
    if (m_open)
        Flush();
    m_lock.reset();
    Close();
}

QString Journal::DefaultFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString Journal::DefaultStation()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("station") : host;
}

QString Journal::FilePath() const { return QDir(m_folder).filePath(QStringLiteral("journal.db")); }

bool Journal::Open()
{
    if (!m_open && !TryOpen())
        return false;
    return Flush() && m_writing;
}

// Sorts by what can be done next: Busy is tried again shortly, Corrupt leads to a new file, and
// the rest, such as a full disk, keeps the file and waits for a later Flush. An unknown code falls
// in the last group, so no journal is set aside on a doubtful error.
Journal::Failure Journal::Classify(int code) const
{
    switch (code) {
    case kSqliteBusy:
    case kSqliteLocked:
        return Failure::Busy;
    case kSqliteCorrupt:
    case kSqliteNotADb:
        return Failure::Corrupt;
    default:
        return Failure::NotWriting;
    }
}

// Opens the file, checks it, brings its tables up to date, purges old sessions and prepares the
// statements, in this order; m_writing is set at the end. A damaged file goes to SetAside, which
// calls back here for a new one, so the result is then m_open rather than true. On other failures
// the connection is closed again and Fail decides what the operator hears.
bool Journal::TryOpen()
{
    if (!QDir().mkpath(m_folder)) {
        Fail(Failure::NotWriting, tr("the folder %1 cannot be made").arg(QDir::toNativeSeparators(m_folder)));
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::contains(m_connection)
            ? QSqlDatabase::database(m_connection, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(FilePath());
        // Qt's own default waits 5 s on a locked file: the operator would see a frozen window.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        db.open();
    }
    m_open = true;
    Failure failure = Failure::None;
    QString reason;
    int code = 0;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery q(db);
        auto run = [&](const QString &sql) {
            if (q.exec(sql))
                return true;
            code = SqliteCode(q.lastError());
            failure = Classify(code);
            reason = Reason(q.lastError());
            return false;
        };
        QStringList check;
        int version = 0;
        if (!db.isOpen()) {
            code = SqliteCode(db.lastError());
            failure = Classify(code);
            reason = Reason(db.lastError());
        // Neither the busy timeout nor synchronous is stored in the file: every connection sets them.
        } else if (run(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs))
                   && run(QStringLiteral("PRAGMA journal_mode = WAL"))
                   && run(QStringLiteral("PRAGMA synchronous = FULL"))
                   // open() succeeds on any file; only reading its pages shows the damage.
                   && run(QStringLiteral("PRAGMA quick_check"))) {
            while (q.next())
                check << q.value(0).toString();
            q.finish();
            // quick_check answers with the single row ok for a sound file and with rows describing
            // the damage otherwise; the first of them is the reason shown.
            if (check != QStringList{QStringLiteral("ok")}) {
                failure = Failure::Corrupt;
                reason = check.value(0, tr("the check found it damaged"));
            } else if (run(QStringLiteral("PRAGMA user_version")) && q.next()) {
                version = q.value(0).toInt();
                q.finish();
                if (version > JournalSchema::kVersion) {
                    // A newer file is not damaged: NotWriting leaves it where it is, whereas
                    // Corrupt would rename it. This run then keeps its results in memory.
                    failure = Failure::NotWriting;
                    reason = tr("it was made by a newer version of Ketrin");
                } else {
                    bool ok = true;
                    // The steps are looked up besides the version number, so a file with the
                    // current version that lacks some of them is brought up to date too.
                    const QList<int> taken = JournalSchema::TakenSteps(q, run, version, &ok);
                    if (ok && (version < JournalSchema::kVersion || JournalSchema::LacksSteps(taken))) {
                        // Read again under the write lock: another run may have taken the steps meanwhile.
                        ok = run(QStringLiteral("BEGIN IMMEDIATE")) && run(QStringLiteral("PRAGMA user_version"))
                            && q.next();
                        if (ok) {
                            version = q.value(0).toInt();
                            q.finish();
                        }
                        // The steps are taken in one transaction, so a failure half way leaves the
                        // tables as they were.
                        ok = ok && JournalSchema::TakeSteps(q, run, version);
                        ok = ok && run(QStringLiteral("COMMIT"));
                        if (!ok)
                            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                    }
                }
            }
        }
    }
    // Done after the block, because Close can remove the connection properly once db and q are
    // gone.
    if (failure == Failure::Corrupt) {
        SetAside(reason);
        return m_open;
    }
    if (failure != Failure::None) {
        Close();
        Fail(failure, reason, code);
        return false;
    }
    Purge();
    // A picture whose run ended before it was written is lost with it: its entry goes without.
    if (!m_settingAside) {
        QSqlQuery lost(QSqlDatabase::database(m_connection, false));
        lost.exec(QStringLiteral("UPDATE measurement SET image_name = NULL WHERE image_name IS NOT NULL"
                                 " AND image_sha256 IS NULL AND synced = 0"));
    }
    if (!Prepare()) {
        Close();
        Fail(Failure::NotWriting, tr("its tables do not take the journal's statements"));
        return false;
    }
    m_writing = true;
    // Remembered so that Flush can tell when another file, or none, stands under the journal's
    // name.
    m_file = FileIdentity(FilePath());
    const QByteArray type = QStorageInfo(m_folder).fileSystemType();
    if (!m_warnedRemote && IsNetworkFileSystem(type)) {
        m_warnedRemote = true;
        emit Problem(tr("The journal %1 is on a network file system (%2). Two stations on one journal can damage "
                        "it: keep it on a local disk of this station.")
                         .arg(QDir::toNativeSeparators(FilePath()), QString::fromLatin1(type)));
    }
    return true;
}

void Journal::Close()
{
    // Order matters: first the prepared queries go, then the handle in its own block, then the
    // connection. removeDatabase warns and leaves queries unusable while something still refers to
    // the connection.
    m_sql.reset();
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

// Renames a damaged journal and starts an empty one under the same name. It is called from TryOpen
// and from Flush, and itself calls TryOpen; m_settingAside stops that circle when the new file
// proves damaged as well. It returns nothing: m_open tells the callers whether a journal came of
// it.
void Journal::SetAside(const QString &reason)
{
    Close();
    if (m_settingAside) {
        // The new journal is damaged as well: nothing more to try now.
        Fail(Failure::NotWriting, reason);
        return;
    }
    const QString file = FilePath();
    QString aside = file + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n)
        aside = aside.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
    if (!QFile::rename(file, aside)) {
        // The damaged file keeps its place, so no new journal can be started and the run goes on
        // in memory.
        Fail(Failure::NotWriting, tr("%1, and it cannot be set aside").arg(reason));
        return;
    }
    // The -wal file can hold commits not yet in the main file, and SQLite finds it by name, so it
    // must follow its journal. Left behind, it would lie beside the new journal, to which it does
    // not belong.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(file + suffix))
            QFile::rename(file + suffix, aside + suffix);
    }
    emit Problem(tr("The journal %1 is damaged (%2). It was set aside as %3 and a new journal was started.")
                     .arg(QDir::toNativeSeparators(file), reason, QDir::toNativeSeparators(aside)));
    // Everything this run has recorded goes into the new journal.
    m_done = 0;
    m_settingAside = true;
    TryOpen();
    m_settingAside = false;
}

// Called by Flush when m_file no longer matches the file on disk. TryOpen makes the new file and
// sets m_file again; with m_done at 0 the caller's loop then starts from the first operation in
// memory. False means that there is no journal for now.
bool Journal::Replaced()
{
    // The open connection would go on writing into a file no longer under the journal's name
    // (deleted or moved away): nothing of it would be found after a crash.
    Close();
    emit Problem(tr("The journal %1 was deleted or moved away while Ketrin was running. A new journal was "
                    "started there with every result of this run.")
                     .arg(QDir::toNativeSeparators(FilePath())));
    m_done = 0;
    if (!TryOpen())
        return false;
    // If the folder went as a whole, the lock file went with it. Without a new one, another run
    // would find the session open, take its process for gone and offer results that are still
    // being worked on.
    if (HasSession() && m_lock && !QFileInfo::exists(LockPath(m_folder, m_uuid))) {
        m_lock = std::make_unique<QLockFile>(LockPath(m_folder, m_uuid));
        m_lock->setStaleLockTime(0);
        m_lock->tryLock(0);
    }
    return true;
}

// Decides between trying again quietly and telling the operator. Busy counts up m_busyInARow and
// is silent below kBusyTolerance; other failures are told at once. After the first message m_told
// holds back further ones until a commit succeeds in Flush, which resets both.
void Journal::Fail(Failure failure, const QString &reason, int sqliteCode)
{
    if (failure == Failure::Busy) {
        // Another writer holds the file for a moment. The commit is tried again by itself, not
        // only with the next result: a save's row must not wait for a next action that may not
        // come. Only a lock that lasts is worth a word.
        if (!m_retryDue) {
            // One timer at a time, however many results arrive meanwhile. Its context is this
            // object, so it does nothing once the journal is destroyed; while a restore holds the
            // operations it skips the Flush, which the end of the restore makes up for.
            m_retryDue = true;
            QTimer::singleShot(kBusyTimeoutMs, this, [this] {
                m_retryDue = false;
                if (!m_holding)
                    Flush();
            });
        }
        if (++m_busyInARow < kBusyTolerance)
            return;
    }
    m_writing = false;
    if (m_told)
        return;
    m_told = true;
    // What an earlier run left unsaved in the file stays there, also while nothing can be
    // written; the operator learns that it is there and when it comes back.
    QString held;
    if (const int unsaved = UnsavedCount()) {
        const QStorageInfo disk(m_folder);
        const bool full = (sqliteCode & 0xff) == kSqliteFull
            || (disk.isValid() && disk.bytesAvailable() < 64 * 1024);
        const QString count = unsaved == 1 ? tr("an unsaved result") : tr("%1 unsaved results").arg(unsaved);
        held = full ? tr(" It holds %1 of a run that ended without saving: they stay there until its disk has room, "
                         "and are offered when their workbook is opened then.")
                          .arg(count)
                    : tr(" It holds %1 of a run that ended without saving: they stay there until it can be written, "
                         "and are offered when their workbook is opened then.")
                          .arg(count);
    }
    emit Problem(tr("The journal %1 cannot be written: %2.%3 Ketrin goes on; the results of this run are kept in "
                    "memory and go into the journal as soon as it can be written again.")
                     .arg(QDir::toNativeSeparators(FilePath()), reason, held));
}

// Counts the results that earlier runs left unsaved, for the message in Fail. It has its own
// connection because the main one may be closed by then; when opening or querying fails it gives
// 0, and Fail leaves that sentence out.
int Journal::UnsavedCount()
{
    if (!QFileInfo::exists(FilePath()))
        return 0;
    // A connection of its own that only reads: it works on a full disk and on a file this run
    // could not open for writing (of any version: these tables are there since the first).
    const QString name = m_connection + QStringLiteral("-unsaved");
    int count = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        db.setDatabaseName(FilePath());
        if (db.open()) {
            QSqlQuery q(db);
            // Counts per open session the entries after the last save: with 8 measured and a save
            // up to 5 it gives 3, and without a save coalesce makes it 8. The own uuid is bound
            // through Text, since a comparison with NULL would match no row.
            q.prepare(QStringLiteral(
                "SELECT s.uuid, count(*) FROM session s JOIN measurement m ON m.session_id = s.id"
                " WHERE s.state = 'open' AND s.uuid <> ?"
                " AND m.seq > coalesce((SELECT max(upto_seq) FROM save WHERE session_id = s.id), 0) GROUP BY s.id"));
            q.addBindValue(Text(m_uuid));
            if (q.exec()) {
                while (q.next()) {
                    if (!SessionRunning(m_folder, q.value(0).toString()))
                        count += q.value(1).toInt();
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// Prepares the statements of Apply and returns false, with none kept, when one of them is refused.
// The question marks are filled by position, so a column added here must be added at the same
// place in Apply. Rows of a session name it by uuid and the id is looked up in the statement, so
// the session's operation must come before them in m_ops.
bool Journal::Prepare()
{
    m_sql = std::make_unique<Statements>(QSqlDatabase::database(m_connection, false));
    // Taking the same operation twice changes nothing: a journal made anew takes them all again.
    const bool ok = m_sql->begin.prepare(QStringLiteral("BEGIN IMMEDIATE"))
        && m_sql->commit.prepare(QStringLiteral("COMMIT")) && m_sql->rollback.prepare(QStringLiteral("ROLLBACK"))
        && m_sql->session.prepare(QStringLiteral(
            "INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime,"
            " workbook_sha256, row_count, opened_at, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open')"
            " ON CONFLICT (uuid) DO NOTHING"))
        && m_sql->measurement.prepare(QStringLiteral(
            "INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
            " measured_at, function, frequency, level, bias, secondary, secondary_name, note, value_num, std_value,"
            " min_value, max_value, unit, source, board_uuid, board_serial, attempt, operator, uuid, x, y,"
            " check_kind, reason, image_sha256, image_name)"
            " VALUES ((SELECT id FROM session WHERE uuid = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
            " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (session_id, seq) DO NOTHING"))
        && m_sql->image.prepare(QStringLiteral(
            "UPDATE measurement SET image_sha256 = ? WHERE seq = ? AND session_id = (SELECT id FROM session WHERE uuid = ?)"))
        && m_sql->correction.prepare(QStringLiteral("INSERT INTO correction (station, frequency, done_at) VALUES (?, ?, ?)"))
        && m_sql->validation.prepare(QStringLiteral(
            "INSERT INTO board_validation (station, serial, asked_at, outcome, message) VALUES (?, ?, ?, ?, ?)"))
        && m_sql->gageStudy.prepare(QStringLiteral(
            "INSERT INTO gage_study (uuid, station, name, workbook_sha256, sheet_row, loc, unit, lsl, usl, parts, operators,"
            " trials, started, run_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (uuid) DO NOTHING"))
        && m_sql->gageValue.prepare(QStringLiteral(
            "INSERT INTO gage_value (study_uuid, part, operator, trial, value_num, measured_at) VALUES (?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (study_uuid, part, operator, trial) DO NOTHING"))
        // A change of a board that is there raises its revision and sends it again.
        && m_sql->board.prepare(QStringLiteral(
            "INSERT INTO board (uuid, session_id, station, serial, attempt, workbook_sha256, operator, started,"
            " finished, signed_by, decision, comment, done, result, measured, total, signatures, signed_at,"
            " part_number, part_name, part_revision, drawing_number, drawing_revision, bom_revision, customer, lot,"
            " fai_kind, fai_reason, instrument, corrections)"
            " VALUES (?, (SELECT id FROM session WHERE uuid = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
            " ?, ?, ?, ?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (uuid) DO UPDATE SET done = excluded.done, operator = excluded.operator,"
            " finished = excluded.finished, signed_by = excluded.signed_by, decision = excluded.decision,"
            " comment = excluded.comment, result = excluded.result, measured = excluded.measured,"
            " total = excluded.total, signatures = excluded.signatures, signed_at = excluded.signed_at,"
            " part_number = excluded.part_number, part_name = excluded.part_name, part_revision = excluded.part_revision,"
            " drawing_number = excluded.drawing_number, drawing_revision = excluded.drawing_revision,"
            " bom_revision = excluded.bom_revision, customer = excluded.customer, lot = excluded.lot,"
            " fai_kind = excluded.fai_kind, fai_reason = excluded.fai_reason,"
            " instrument = excluded.instrument, corrections = excluded.corrections,"
            // Only a change the server keeps is sent again.
            " revision = CASE WHEN " BOARD_CHANGED " THEN board.revision + 1 ELSE board.revision END,"
            " synced = CASE WHEN " BOARD_CHANGED " THEN 0 ELSE board.synced END"))
        && m_sql->save.prepare(QStringLiteral("INSERT INTO save (session_id, upto_seq, path, sha256, saved_at)"
                                              " SELECT id, ?, ?, ?, ? FROM session WHERE uuid = ?"))
        // Only an open session ends: one another run has recovered stays recovered.
        && m_sql->state.prepare(QStringLiteral("UPDATE session SET state = ? WHERE uuid = ? AND state = 'open'"))
        && m_sql->message.prepare(QStringLiteral("INSERT INTO cfx_message (unique_id, message_name, created_at)"
                                                 " VALUES (?, ?, ?) ON CONFLICT (unique_id) DO NOTHING"))
        && m_sql->messageBody.prepare(QStringLiteral("INSERT INTO cfx_message_body (message_id, body)"
                                                     " SELECT id, ? FROM cfx_message WHERE unique_id = ?"
                                                     " ON CONFLICT (message_id) DO NOTHING"));
    if (!ok)
        m_sql.reset();
    return ok;
}

// Binds one operation to its prepared statement and runs it inside the transaction that Flush has
// begun. The statements are reused and keep their last values, so each branch binds every
// position, with NULL for what is absent. On failure the reason and SQLite's code go to error and
// code, and Flush undoes the whole batch.
bool Journal::Apply(const Op &op, QString *error, int *code)
{
    QSqlQuery *q = nullptr;
    switch (op.kind) {
    case Op::Kind::Session:
        q = &m_sql->session;
        q->bindValue(0, Text(op.uuid));
        q->bindValue(1, Text(Station()));
        q->bindValue(2, Text(op.workbook.path));
        q->bindValue(3, op.workbook.size);
        q->bindValue(4, op.workbook.mtime);
        q->bindValue(5, Text(op.workbook.sha256));
        q->bindValue(6, op.rowCount);
        q->bindValue(7, op.at);
        break;
    case Op::Kind::Measurement:
        q = &m_sql->measurement;
        q->bindValue(0, Text(op.uuid));
        q->bindValue(1, op.entry.seq);
        q->bindValue(2, op.entry.sheetRow);
        q->bindValue(3, Text(op.entry.loc));
        q->bindValue(4, Text(op.entry.actValue));
        q->bindValue(5, Text(op.entry.actUnit));
        q->bindValue(6, Text(op.entry.verdict));
        q->bindValue(7, op.entry.measuredAt);
        {
            // Absent conditions are NULL, as in the rows of journals made before them.
            const auto text = [](const QString &t) { return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t); };
            const auto number = [](const std::optional<double> &v) {
                return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
            };
            q->bindValue(8, text(op.entry.function));
            q->bindValue(9, number(op.entry.frequency));
            q->bindValue(10, number(op.entry.level));
            q->bindValue(11, number(op.entry.bias));
            q->bindValue(12, text(op.entry.secondary));
            q->bindValue(13, text(op.entry.secondaryName));
            q->bindValue(14, text(op.entry.note));
        }
        // Only a finite number is a value; anything else is stored as none.
        q->bindValue(15, op.entry.valueNum && std::isfinite(*op.entry.valueNum) ? QVariant(*op.entry.valueNum)
                                                                               : QVariant());
        q->bindValue(16, Text(op.entry.stdValue));
        q->bindValue(17, Text(op.entry.minValue));
        q->bindValue(18, Text(op.entry.maxValue));
        q->bindValue(19, Text(op.entry.unit));
        q->bindValue(20, op.entry.source.isEmpty() ? QVariant() : QVariant(op.entry.source));
        // A result without a board keeps NULL, as the rows written before boards do.
        q->bindValue(21, op.entry.boardUuid.isEmpty() ? QVariant() : QVariant(op.entry.boardUuid));
        q->bindValue(22, op.entry.boardUuid.isEmpty() || op.entry.boardSerial.isEmpty() ? QVariant()
                                                                                       : QVariant(op.entry.boardSerial));
        q->bindValue(23, op.entry.boardUuid.isEmpty() ? QVariant() : QVariant(op.entry.attempt));
        q->bindValue(24, op.entry.boardUuid.isEmpty() ? QVariant() : QVariant(Text(op.entry.operatorName)));
        q->bindValue(25, Text(op.entry.uuid));
        for (int i : {0, 1}) {
            // i = 0 binds x at 26 and i = 1 binds y at 27.
            const std::optional<double> &at = i ? op.entry.y : op.entry.x;
            q->bindValue(26 + i, at && std::isfinite(*at) ? QVariant(*at) : QVariant(QMetaType::fromType<double>()));
        }
        {
            const auto text = [](const QString &t) { return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t); };
            q->bindValue(28, text(op.entry.checkKind));
            q->bindValue(29, text(op.entry.reason));
            q->bindValue(30, text(op.entry.imageSha256));
            q->bindValue(31, text(op.entry.imageName));
        }
        break;
    case Op::Kind::Correction:
        q = &m_sql->correction;
        q->bindValue(0, Text(Station()));
        q->bindValue(1, op.frequency);
        q->bindValue(2, op.at);
        break;
    case Op::Kind::Image:
        // The hash in state, the entry's seq in uptoSeq.
        q = &m_sql->image;
        q->bindValue(0, Text(op.state));
        q->bindValue(1, op.uptoSeq);
        q->bindValue(2, Text(op.uuid));
        break;
    case Op::Kind::Validation:
        // The serial in workbook.path, the outcome in state, the message in uuid.
        q = &m_sql->validation;
        q->bindValue(0, Text(Station()));
        q->bindValue(1, Text(op.workbook.path));
        q->bindValue(2, op.at);
        q->bindValue(3, Text(op.state));
        q->bindValue(4, op.uuid.isEmpty() ? QVariant() : QVariant(op.uuid));
        break;
    case Op::Kind::GageStudy: {
        const GageStudyRecord &g = op.gageStudy;
        auto orNull = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
        q = &m_sql->gageStudy;
        q->bindValue(0, Text(g.uuid));
        q->bindValue(1, Text(Station()));
        q->bindValue(2, Text(g.name));
        q->bindValue(3, orNull(g.workbookSha256));
        // sheetRow 0 means no row and becomes NULL, as do blank texts and missing limits; name and
        // run order are bound as empty text instead.
        q->bindValue(4, g.sheetRow > 0 ? QVariant(g.sheetRow) : QVariant());
        q->bindValue(5, orNull(g.loc));
        q->bindValue(6, orNull(g.unit));
        q->bindValue(7, g.lsl ? QVariant(*g.lsl) : QVariant());
        q->bindValue(8, g.usl ? QVariant(*g.usl) : QVariant());
        q->bindValue(9, g.parts);
        q->bindValue(10, g.operators);
        q->bindValue(11, g.trials);
        q->bindValue(12, g.started);
        q->bindValue(13, Text(g.runOrder));
        break;
    }
    case Op::Kind::GageValue: {
        const GageValueRecord &v = op.gageValue;
        q = &m_sql->gageValue;
        q->bindValue(0, Text(v.studyUuid));
        q->bindValue(1, v.part);
        q->bindValue(2, Text(v.operatorName));
        q->bindValue(3, v.trial);
        q->bindValue(4, v.value);
        q->bindValue(5, v.measuredAt);
        break;
    }
    // A board recorded again updates its row by uuid. What raises revision and clears synced is
    // the list in BOARD_CHANGED: a change of the operator does, a change of done alone is stored
    // but not sent again. IS NOT is used there because it also tells NULL from a value.
    case Op::Kind::Board: {
        const Board &b = op.board;
        auto orNull = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
        q = &m_sql->board;
        q->bindValue(0, Text(b.uuid));
        q->bindValue(1, Text(op.uuid));
        q->bindValue(2, Text(Station()));
        q->bindValue(3, Text(b.serial));
        q->bindValue(4, b.attempt);
        q->bindValue(5, Text(b.workbookSha256));
        q->bindValue(6, Text(b.operatorName));
        q->bindValue(7, b.startedAt);
        q->bindValue(8, b.finishedAt ? QVariant(b.finishedAt) : QVariant());
        q->bindValue(9, orNull(b.signedBy));
        q->bindValue(10, orNull(DecisionText(b.decision)));
        q->bindValue(11, orNull(b.comment));
        q->bindValue(12, b.done ? 1 : 0);
        q->bindValue(13, orNull(b.result));
        // Both counts stay NULL until the board has a result.
        q->bindValue(14, b.result.isEmpty() ? QVariant() : QVariant(b.measured));
        q->bindValue(15, b.result.isEmpty() ? QVariant() : QVariant(b.total));
        q->bindValue(16, orNull(SignaturesJson(b.signatures)));
        q->bindValue(17, b.signedAt ? QVariant(b.signedAt) : QVariant());
        // The fields of FaiFields take the places 18 to 27, part_number to fai_reason, so the list
        // must hold ten fields in the order of those columns; instrument follows at 28. Offers
        // reads them back with the same list.
        for (size_t i = 0; i < FaiFields().size(); ++i)
            q->bindValue(18 + static_cast<int>(i), orNull(b.fai.*FaiFields()[i].field));
        q->bindValue(28, orNull(b.instrument));
        q->bindValue(29, orNull(b.corrections));
        break;
    }
    case Op::Kind::Save:
        q = &m_sql->save;
        // The statement selects from session, so a save whose session is not in the file adds no
        // row and is no error.
        q->bindValue(0, op.uptoSeq);
        q->bindValue(1, Text(op.workbook.path));
        q->bindValue(2, Text(op.workbook.sha256));
        q->bindValue(3, op.at);
        q->bindValue(4, Text(op.uuid));
        break;
    case Op::Kind::State:
        q = &m_sql->state;
        q->bindValue(0, Text(op.state));
        q->bindValue(1, Text(op.uuid));
        break;
    case Op::Kind::Message:
        q = &m_sql->message;
        q->bindValue(0, Text(op.message.uniqueId));
        q->bindValue(1, Text(op.message.name));
        q->bindValue(2, op.message.createdAt);
        if (!q->exec()) {
            *error = Reason(q->lastError());
            *code = SqliteCode(q->lastError());
            return false;
        }
        // The body is a second statement that looks up the id of the header just written, so the
        // order is fixed. Returning early on a failed header keeps its own error from being
        // replaced.
        q = &m_sql->messageBody;
        q->bindValue(0, op.message.body);
        q->bindValue(1, Text(op.message.uniqueId));
        break;
    }
    if (q->exec())
        return true;
    *error = Reason(q->lastError());
    *code = SqliteCode(q->lastError());
    return false;
}

// Writes the waiting operations, from m_done to the end of m_ops, in one transaction: all of them
// are stored or none. It returns true at once when nothing waits. On success m_done moves to the
// end; on failure it stays, so the same operations go again with the next Flush. The second turn
// of the loop is for a journal found damaged during the write, after SetAside has dealt with the
// old file.
bool Journal::Flush()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_done == m_ops.size())
            return true;
        if (!m_open && !TryOpen())
            return false;
        // Compared before each batch: a commit into a file that was renamed or deleted could
        // succeed without a sign. Replaced sets m_done to 0, so the loop below must read it after
        // this line.
        if (m_file != FileIdentity(FilePath()) && !Replaced())
            return false;
        QString error;
        int code = 0;
        bool ok = false;
        bool measurements = false;
        bool messages = false;
        {
            // BEGIN IMMEDIATE takes the write lock here, so a file locked by another writer shows
            // up before a row is written.
            ok = m_sql->begin.exec();
            if (!ok) {
                error = Reason(m_sql->begin.lastError());
                code = SqliteCode(m_sql->begin.lastError());
            }
            for (size_t i = m_done; ok && i < m_ops.size(); ++i) {
                ok = Apply(m_ops[i], &error, &code);
                // A gage study's rows and a picture's hash wake the sender as measurements do.
                measurements = measurements || m_ops[i].kind == Op::Kind::Measurement || m_ops[i].kind == Op::Kind::GageStudy
                    || m_ops[i].kind == Op::Kind::GageValue || m_ops[i].kind == Op::Kind::Image;
                messages = messages || m_ops[i].kind == Op::Kind::Message;
            }
            if (ok && !m_sql->commit.exec()) {
                ok = false;
                error = Reason(m_sql->commit.lastError());
                code = SqliteCode(m_sql->commit.lastError());
            }
            // A commit that failed as busy leaves the transaction open, and the next BEGIN would
            // fail inside it. When BEGIN itself failed there is nothing to undo and the result is
            // ignored.
            if (!ok)
                m_sql->rollback.exec();
        }
        if (ok) {
            // Settled before the signals below, so that a slot which records something finds
            // m_done and m_ops in agreement.
            m_done = m_ops.size();
            m_writing = true;
            m_told = false;
            m_busyInARow = 0;
            // A written message lives in the file alone: a board's messages can be megabytes.
            // (A journal set aside keeps the ones it holds; a new one takes only those not written.)
            if (messages) {
                const auto end = std::remove_if(m_ops.begin(), m_ops.end(),
                                                [](const Op &o) { return o.kind == Op::Kind::Message; });
                m_ops.erase(end, m_ops.end());
                // What is left is written, so m_done is again the length of the list: of 5
                // operations with 2 messages, 3 remain and m_done is 3.
                m_done = m_ops.size();
            }
            if (measurements)
                emit Committed();
            if (messages)
                emit MessagesCommitted();
            return true;
        }
        const Failure failure = Classify(code);
        if (failure != Failure::Corrupt) {
            Fail(failure, error);
            return false;
        }
        SetAside(error); // then once more into the new file
    }
    return false;
}

void Journal::Purge()
{
    // Sessions that ended long ago go; one with results still waiting for the server stays.
    const bool replicating = m_options.keepUnsent;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const QString old = QString::fromLatin1(JournalSchema::kPurgeableSessions);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
    // Once one statement fails, ok keeps the later ones from running and ROLLBACK brings back what
    // was deleted before it.
    bool ok = true;
    for (const QString &table : {QStringLiteral("measurement"), QStringLiteral("save"), QStringLiteral("board")}) {
        ok = ok && q.prepare(QStringLiteral("DELETE FROM %1 WHERE session_id IN (%2)").arg(table, old));
        q.bindValue(QStringLiteral(":cutoff"), Now() - kKeepEndedMs);
        // 0 while results are to be sent, so that unsent ones hold their session back, and 1
        // otherwise.
        q.bindValue(QStringLiteral(":all"), replicating ? 0 : 1);
        ok = ok && q.exec();
    }
    ok = ok && q.prepare(QStringLiteral("DELETE FROM session WHERE id IN (%1)").arg(old));
    q.bindValue(QStringLiteral(":cutoff"), Now() - kKeepEndedMs);
    q.bindValue(QStringLiteral(":all"), replicating ? 0 : 1);
    ok = ok && q.exec();
    // Messages the broker has taken (or refused) long ago; a waiting one stays however old.
    const QString sentLongAgo = QStringLiteral("SELECT id FROM cfx_message WHERE sent <> 0 AND created_at < ?");
    // Bodies before headers: the same subquery finds both through cfx_message, and with the
    // headers gone it would find no body any more.
    ok = ok && q.prepare(QStringLiteral("DELETE FROM cfx_message_body WHERE message_id IN (%1)").arg(sentLongAgo));
    q.addBindValue(Now() - kKeepEndedMs);
    ok = ok && q.exec();
    ok = ok && q.prepare(QStringLiteral("DELETE FROM cfx_message WHERE id IN (%1)").arg(sentLongAgo));
    q.addBindValue(Now() - kKeepEndedMs);
    ok = ok && q.exec();
    q.exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
}

// Starts the session that results, saves and boards are recorded under, after ending one still
// open. A new uuid and m_seq = 0 go with it; the session's row is the first of its operations in
// m_ops, as the others look it up by uuid.
void Journal::OpenSession(const WorkbookIdentity &workbook, int rowCount)
{
    if (HasSession())
        EndSession(End::Closed);
    // What is written and belongs to no session still waiting can go from memory.
    QSet<QString> waiting;
    // A session with something waiting keeps its written operations too: if the file is made anew,
    // the waiting ones need their session's row from memory. Operations with an empty uuid are
    // kept or dropped together.
    for (size_t i = m_done; i < m_ops.size(); ++i)
        waiting.insert(m_ops[i].uuid);
    std::vector<Op> kept;
    for (size_t i = 0; i < m_ops.size(); ++i) {
        if (i >= m_done || waiting.contains(m_ops[i].uuid))
            kept.push_back(m_ops[i]);
    }
    // The operations dropped were written ones, so their number comes off m_done: with 10
    // operations, 8 written and 3 kept, 8 - (10 - 3) = 1 written one remains before the 2 waiting.
    m_done = m_done - (m_ops.size() - kept.size());
    m_ops = std::move(kept);

    m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_seq = 0;
    if (QDir().mkpath(m_folder)) {
        // Taken before the session's row is written; otherwise another run could see an open
        // session without a lock and take it for one left behind.
        m_lock = std::make_unique<QLockFile>(LockPath(m_folder, m_uuid));
        m_lock->setStaleLockTime(0);
        m_lock->tryLock(0);
    }
    Op op{Op::Kind::Session, m_uuid, {}, workbook, rowCount, Now(), 0, {}, {}, {}};
    m_ops.push_back(op);
    Flush();
}

// Numbers the result and queues it; without a session it is dropped. seq starts at 1 in each
// session and is what saves and Offers count by. While a restore holds the journal the result
// waits in memory for EndRestore or Release.
void Journal::Record(JournalEntry entry)
{
    if (!HasSession())
        return;
    entry.seq = ++m_seq;
    // Made once, here: it goes with the measurement to the server, and with a restore.
    if (entry.uuid.isEmpty())
        entry.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Op op{Op::Kind::Measurement, m_uuid, entry, {}, 0, 0, 0, {}, {}, {}};
    m_ops.push_back(std::move(op));
    if (!m_holding)
        Flush();
}

// Adds the hash of a picture to an entry recorded before. The session comes as an argument, not
// from m_uuid, so it can also be one that has ended. seq counts from 1, so 0 or less names no
// entry.
void Journal::RecordImage(const QString &sessionUuid, int seq, const QString &sha256)
{
    if (sessionUuid.isEmpty() || seq <= 0)
        return;
    m_ops.push_back(Op{Op::Kind::Image, sessionUuid, {}, {}, 0, 0, seq, sha256, {}, {}});
    if (!m_holding)
        Flush();
}

void Journal::RecordSave(const QString &path, const QString &sha256, int uptoSeq)
{
    if (!HasSession())
        return;
    WorkbookIdentity saved;
    saved.path = QFileInfo(path).absoluteFilePath();
    saved.sha256 = sha256;
    // A negative uptoSeq stands for everything so far, and a larger one is cut to m_seq: with
    // m_seq 8, -1 gives 8, 5 gives 5 and 12 gives 8. Entries after this number count as unsaved.
    m_ops.push_back(Op{Op::Kind::Save, m_uuid, {}, saved, 0, Now(), uptoSeq < 0 ? m_seq : std::min(uptoSeq, m_seq), {}, {}, {}});
    if (!m_holding)
        Flush();
}

void Journal::RecordBoard(const Board &board)
{
    if (!HasSession() || board.uuid.isEmpty())
        return;
    Op op{Op::Kind::Board, m_uuid, {}, {}, 0, 0, 0, {}, board, {}};
    m_ops.push_back(std::move(op));
    if (!m_holding)
        Flush();
}

// Finds the highest attempt number of a serial and the time it was last worked on, from the
// waiting operations and from the file. The waiting ones are read first and do not need the file,
// so a journal that cannot be opened still gives a partial answer. Maxima are taken throughout, so
// a board found in both places does no harm.
BoardHistory Journal::History(const QString &serial)
{
    BoardHistory history;
    if (serial.isEmpty())
        return history;
    auto take = [&](int attempt, qint64 at) {
        history.attempts = std::max(history.attempts, attempt);
        history.lastAt = std::max(history.lastAt, at);
    };
    for (size_t i = m_done; i < m_ops.size(); ++i) {
        const Op &op = m_ops[i];
        if (op.kind == Op::Kind::Board && op.board.serial == serial)
            take(op.board.attempt, std::max(op.board.startedAt, op.board.finishedAt));
        else if (op.kind == Op::Kind::Measurement && !op.entry.boardUuid.isEmpty() && op.entry.boardSerial == serial) {
            take(op.entry.attempt, op.entry.measuredAt);
            history.measured = true;
            history.measuredAt = std::max(history.measuredAt, op.entry.measuredAt);
        }
    }
    if (!m_open && !TryOpen())
        return history;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // For each board the time is the latest of its start, its finish and its measurements;
    // coalesce gives 0 for what is missing, because SQLite's max() of several values is NULL when
    // one of them is. The third column stays NULL for a board without measurements, which leaves
    // history.measured alone.
    q.prepare(QStringLiteral(
        "SELECT b.attempt, max(b.started, coalesce(b.finished, 0),"
        " coalesce((SELECT max(m.measured_at) FROM measurement m WHERE m.board_uuid = b.uuid), 0)),"
        " (SELECT max(m.measured_at) FROM measurement m WHERE m.board_uuid = b.uuid)"
        " FROM board b WHERE b.station = ? AND b.serial = ?"));
    q.addBindValue(Text(Station()));
    q.addBindValue(serial);
    if (q.exec()) {
        while (q.next()) {
            take(q.value(0).toInt(), q.value(1).toLongLong());
            if (!q.value(2).isNull()) {
                history.measured = true;
                history.measuredAt = std::max(history.measuredAt, q.value(2).toLongLong());
            }
        }
    }
    return history;
}

void Journal::EndSession(End end)
{
    if (!HasSession())
        return;
    const QString state = end == End::Discarded ? QStringLiteral("discarded") : QStringLiteral("closed");
    m_ops.push_back(Op{Op::Kind::State, m_uuid, {}, {}, 0, 0, 0, state, {}, {}});
    // The state is written before the lock goes; the other way round another run could meet an
    // open session that nobody holds. If the write fails the operation waits in m_ops with its own
    // copy of the uuid, so m_uuid can be cleared.
    Flush();
    m_lock.reset();
    m_uuid.clear();
    m_seq = 0;
}

// Works without a session too, when m_uuid is empty: the row is keyed by the message's unique id,
// not by the session.
void Journal::RecordMessage(OutboxMessage message)
{
    Op op{Op::Kind::Message, m_uuid, {}, {}, 0, 0, 0, {}, {}, std::move(message)};
    m_ops.push_back(std::move(op));
    if (!m_holding)
        Flush();
}

void Journal::BeginRestore() { m_holding = true; }

// Ends the hold without marking a session as recovered, so the sessions the results came from stay
// open and can be offered again.
void Journal::Release()
{
    m_holding = false;
    Flush();
}

// The restored results and the recovered state of their old sessions go in one Flush, so in one
// transaction. After a crash before the commit the old sessions are still open and can be offered
// again; after it they are not, and the results belong to this run's session.
void Journal::EndRestore(const QStringList &recoveredUuids)
{
    m_holding = false;
    for (const QString &uuid : recoveredUuids)
        m_ops.push_back(Op{Op::Kind::State, uuid, {}, {}, 0, 0, 0, QStringLiteral("recovered"), {}, {}});
    Flush();
}

// uuid names the session of an offer, not m_uuid. The statement changes it while it is open, so
// one already closed or recovered keeps its state.
void Journal::DiscardSession(const QString &uuid)
{
    m_ops.push_back(Op{Op::Kind::State, uuid, {}, {}, 0, 0, 0, QStringLiteral("discarded"), {}, {}});
    Flush();
}

void Journal::RecordGageStudy(const GageStudyRecord &study)
{
    // A study stands outside the sessions: Op's uuid is left empty, and the study's own uuid
    // travels inside op.gageStudy.
    Op op{Op::Kind::GageStudy, QString(), {}, {}, 0, study.started, 0, {}, {}, {}};
    op.gageStudy = study;
    m_ops.push_back(std::move(op));
    if (!m_holding)
        Flush();
}

// A second value for the same study, part, operator and trial is ignored by the statement's
// conflict rule: the first one stands.
void Journal::RecordGageValue(const GageValueRecord &value)
{
    Op op{Op::Kind::GageValue, QString(), {}, {}, 0, value.measuredAt, 0, {}, {}, {}};
    op.gageValue = value;
    m_ops.push_back(std::move(op));
    if (!m_holding)
        Flush();
}

void Journal::RecordCorrection(double frequency, qint64 at)
{
    // Stored per station and not per session, so it needs no open workbook.
    Op op{Op::Kind::Correction, QString(), {}, {}, 0, at, 0, {}, {}, {}, frequency};
    m_ops.push_back(op);
    Flush();
}

void Journal::RecordValidation(const QString &serial, const QString &outcome, const QString &message, qint64 at)
{
    Op op{Op::Kind::Validation, message, {}, {}, 0, at, 0, outcome, {}, {}, 0};
    op.workbook.path = serial;
    m_ops.push_back(op);
    if (!m_holding)
        Flush();
}

// Gives the latest correction time per frequency of this station: the file first, then the waiting
// operations on top. A frequency not yet in the map starts at 0, so max takes the waiting time.
// Frequencies are compared as exact doubles.
std::map<double, qint64> Journal::Corrections()
{
    std::map<double, qint64> times;
    if (m_open || TryOpen()) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("SELECT frequency, MAX(done_at) FROM correction WHERE station = ? GROUP BY frequency"));
        q.addBindValue(Text(Station()));
        if (q.exec())
            while (q.next())
                times[q.value(0).toDouble()] = q.value(1).toLongLong();
    }
    for (size_t i = m_done; i < m_ops.size(); ++i)
        if (m_ops[i].kind == Op::Kind::Correction)
            times[m_ops[i].frequency] = std::max(times[m_ops[i].frequency], m_ops[i].at);
    return times;
}

int Journal::PendingCount() const
{
    int n = 0;
    for (size_t i = m_done; i < m_ops.size(); ++i)
        n += m_ops[i].kind == Op::Kind::Measurement;
    return n;
}

// Looks for results of dead runs that belong to the opened workbook and are in no saved file. It
// goes through the open sessions other than the own one, newest first, skips those still alive,
// matches the session's hash, a save's hash or the path with the workbook, and reads the entries
// after the save that counts. A failed query leaves out its session or ends the search, without a
// message.
std::vector<JournalOffer> Journal::Offers(const WorkbookIdentity &workbook)
{
    std::vector<JournalOffer> offers;
    if (workbook.sha256.isEmpty() || (!m_open && !TryOpen()))
        return offers;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    struct Candidate {
        qint64 id;
        QString uuid, path, sha256;
        qint64 openedAt;
    };
    std::vector<Candidate> candidates;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT id, uuid, workbook_path, workbook_sha256, opened_at FROM session"
                                 " WHERE state = 'open' AND uuid <> ? ORDER BY opened_at DESC, id DESC"));
        // Before this run's own session exists its uuid is null, which SQL would compare as NULL
        // and so match no row at all: it is bound as the empty text.
        q.addBindValue(Text(m_uuid));
        if (!q.exec())
            return offers;
        while (q.next())
            candidates.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toLongLong()});
    }
    for (const Candidate &c : candidates) {
        if (SessionAlive(m_folder, c.uuid))
            continue;
        JournalOffer offer{c.uuid, JournalOffer::Match::Workbook, c.path, c.openedAt, {}, {}};
        int from = 0;
        int lastSave = 0;
        bool savedMatch = false;
        QSqlQuery saves(db);
        saves.prepare(QStringLiteral("SELECT sha256, upto_seq FROM save WHERE session_id = ? ORDER BY upto_seq"));
        saves.addBindValue(c.id);
        if (!saves.exec())
            continue;
        // lastSave is the furthest save of the session, from the furthest save whose file is the
        // one opened now. With saves up to 5 (file A) and up to 7 (file B), opening A gives from =
        // 5 and lastSave = 7.
        while (saves.next()) {
            lastSave = std::max(lastSave, saves.value(1).toInt());
            if (saves.value(0).toString() == workbook.sha256) {
                savedMatch = true;
                from = std::max(from, saves.value(1).toInt());
            }
        }
        // With 8 entries in that example, the file the session began with gets entry 8 offered,
        // file A gets 6 to 8 and file B gets 8. A file at the session's old path with another hash
        // is taken as a changed workbook, and one that matches in no way is passed over.
        if (c.sha256 == workbook.sha256) {
            // The opened file holds none of them, but what was saved from it is in its saved copy.
            from = lastSave;
        } else if (savedMatch) {
            offer.match = JournalOffer::Match::SavedFile;
        } else if (c.path == workbook.path) {
            offer.match = JournalOffer::Match::OlderVersion;
            from = lastSave;
        } else {
            continue;
        }
        QSqlQuery m(db);
        m.prepare(QStringLiteral("SELECT seq, sheet_row, loc, act_value, act_unit, verdict, measured_at,"
                                 " function, frequency, level, bias, secondary, secondary_name, note,"
                                 " board_uuid, board_serial, attempt, operator, uuid,"
                                 " check_kind, reason, image_sha256, image_name"
                                 " FROM measurement WHERE session_id = ? AND seq > ? ORDER BY seq"));
        m.addBindValue(c.id);
        m.addBindValue(from);
        if (!m.exec())
            continue;
        const MeasurementColumns columns(m);
        while (m.next()) {
            JournalEntry e;
            columns.ReadMeasured(e);
            e.boardUuid = columns.Text("board_uuid");
            e.boardSerial = columns.Text("board_serial");
            e.attempt = columns.Value("attempt").toInt();
            e.operatorName = columns.Text("operator");
            // A row without a uuid gets the computed one, which is the same at each reading.
            e.uuid = columns.IsNull("uuid") ? LegacyMeasurementUuid(c.uuid, e.seq) : columns.Text("uuid");
            offer.entries.push_back(std::move(e));
        }
        // The values of a board that went on to the next one are in its saved copy, and the
        // workbook was emptied after it: only the last board's results are offered.
        if (!offer.entries.empty()) {
            const QString last = offer.entries.back().boardUuid;
            // With entries of boards A, A, B the last board is B and one entry stays. Results
            // without a board have an empty uuid and count as one board.
            offer.entries.erase(std::remove_if(offer.entries.begin(), offer.entries.end(),
                                               [&](const JournalEntry &e) { return e.boardUuid != last; }),
                                offer.entries.end());
            QSqlQuery b(db);
            b.prepare(QStringLiteral("SELECT uuid, serial, attempt, workbook_sha256, operator, started,"
                                     " coalesce(finished, 0), coalesce(signed_by, ''), coalesce(decision, ''),"
                                     " coalesce(comment, ''), done, coalesce(signatures, ''), coalesce(signed_at, 0), coalesce(part_number, ''), coalesce(part_name, ''), coalesce(part_revision, ''), coalesce(drawing_number, ''), coalesce(drawing_revision, ''), coalesce(bom_revision, ''), coalesce(customer, ''), coalesce(lot, ''), coalesce(fai_kind, ''), coalesce(fai_reason, ''), coalesce(instrument, ''), coalesce(corrections, '')"
                                     " FROM board WHERE uuid = ?"));
            b.addBindValue(last);
            // Without a board row the offer keeps its entries and an empty Board. A board marked
            // done empties the entries, and the offer is then left out at the end of the loop.
            if (!last.isEmpty() && b.exec() && b.next()) {
                // Next board went on from it: its values are all in its saved copy.
                if (b.value(10).toInt() != 0)
                    offer.entries.clear();
                Board &board = offer.board;
                board.uuid = b.value(0).toString();
                board.serial = b.value(1).toString();
                board.attempt = b.value(2).toInt();
                board.workbookSha256 = b.value(3).toString();
                board.operatorName = b.value(4).toString();
                board.startedAt = b.value(5).toLongLong();
                board.finishedAt = b.value(6).toLongLong();
                board.signedBy = b.value(7).toString();
                board.decision = DecisionOfText(b.value(8).toString());
                board.comment = b.value(9).toString();
                board.signatures = SignaturesOfJson(b.value(11).toString());
                board.signedAt = b.value(12).toLongLong();
                // Column 13 is part_number, the first after signed_at; ten fields end at 22, so
                // instrument is 23 and corrections 24. The select and FaiFields must keep the same
                // order.
                for (size_t i = 0; i < FaiFields().size(); ++i)
                    board.fai.*FaiFields()[i].field = b.value(13 + static_cast<int>(i)).toString();
                board.instrument = b.value(23).toString();
                board.corrections = b.value(24).toString();
            }
        }
        if (!offer.entries.empty())
            offers.push_back(std::move(offer));
    }
    return offers;
}
