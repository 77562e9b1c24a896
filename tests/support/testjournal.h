/*
 * Makes a SQLite journal at a given path by running the journal's own schema steps, then fills it
 * with plain inserts. Each object holds one named connection, which the methods look up again
 * through Db() instead of keeping a handle. A test checks Ok(), adds a session and passes the
 * returned id to the calls that add measurements; Count and Exec then query or alter what was
 * written.
 */
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "journal/journalschema.h"
#include "journal/journalsteps.h"

// A journal file made from the journal's own tables, written directly as a station's UI
// thread would: for tests and benchmarks of what reads it.
class TestJournal {
public:
    // Qt keeps connections by name for the whole process, so the random part lets several
    // journals, even on one path, be open at once.
    explicit TestJournal(const QString &path) : m_name(QStringLiteral("test-journal-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(path);
        m_ok = db.open();
        QSqlQuery q(db);
        m_ok = m_ok && q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // A new SQLite file reports user_version 0, and a failed read leaves 0 too, but then m_ok
        // is already false or the steps decide.
        int version = m_ok && q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
        q.finish();
        m_ok = m_ok && JournalSchema::TakeSteps(q, [&q](const QString &sql) { return q.exec(sql); }, version);
    }
    // A journal of the first version, as stations wrote it before the judged row was kept.
    static bool MakeVersion1(const QString &path)
    {
        const QString name = QStringLiteral("test-journal-v1-") + QUuid::createUuid().toString();
        bool ok = false;
        {
            // The handle and the query must be gone before removeDatabase, or Qt warns that the
            // connection is still in use; hence the inner block.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ok = db.open();
            QSqlQuery q(db);
            for (const char *sql : JournalSchema::kLocalTables)
                ok = ok && q.exec(QLatin1String(sql));
            // Set last, and only when every table was made, so a half-built file does not carry
            // version 1.
            ok = ok && q.exec(QStringLiteral("PRAGMA user_version = 1"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }
    ~TestJournal()
    {
        // The false keeps the lookup from reopening the connection. Copies obtained from Db() must
        // be gone by now as well.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Ok() const { return m_ok; }
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

    // Returns the new row's id, or -1 when the insert fails. The workbook's size, time and row
    // count are fixed fillers.
    qint64 AddSession(const QString &station, const QString &sha256 = QStringLiteral("ab12"),
                      const QString &workbook = QStringLiteral("/boards/panel.xls"))
    {
        QSqlQuery q(Db());
        q.prepare(QStringLiteral("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime,"
                                 " workbook_sha256, row_count, opened_at) VALUES (?, ?, ?, 1, 1, ?, 10, ?)"));
        for (const QVariant &v : {QVariant(QUuid::createUuid().toString(QUuid::WithoutBraces)), QVariant(station),
                                  QVariant(workbook), QVariant(sha256), QVariant(QDateTime::currentMSecsSinceEpoch())})
            q.addBindValue(v);
        return q.exec() ? q.lastInsertId().toLongLong() : -1;
    }

    // One committed Enter; rows of one session get seq 1, 2, ...
    bool Add(qint64 session, int sheetRow, const QString &value = QStringLiteral("4.7"), qint64 measuredAt = 0,
             const QString &verdict = QStringLiteral("OK"))
    {
        // The session is bound twice: for its column and for the subquery that numbers the row, so
        // after three rows the next gets seq 4.
        QSqlQuery q(Db());
        q.prepare(QStringLiteral("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                                 " measured_at) VALUES (?, (SELECT count(*) + 1 FROM measurement WHERE session_id = ?),"
                                 " ?, ?, ?, 'kohm', ?, ?)"));
        // A measuredAt of 0 takes the next made-up time: 1700000000000, then 1700000000001, and so
        // on across all sessions.
        for (const QVariant &v : {QVariant(session), QVariant(session), QVariant(sheetRow),
                                  QVariant(QStringLiteral("R%1").arg(sheetRow)), QVariant(value), QVariant(verdict),
                                  QVariant(measuredAt ? measuredAt : 1700000000000LL + m_clock++)})
            q.addBindValue(v);
        return q.exec();
    }
    // One committed Enter with the row as judged (valueNum null: none).
    struct Judged {
        int sheetRow = 2;
        QString loc, actValue, actUnit, verdict;
        // Stored as given: unlike in Add, 0 stays 0.
        qint64 measuredAt = 0;
        QVariant valueNum;
        QString stdValue, minValue, maxValue, unit, source;
    };
    bool AddJudged(qint64 session, const Judged &r)
    {
        QSqlQuery q(Db());
        q.prepare(QStringLiteral("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                                 " measured_at, value_num, std_value, min_value, max_value, unit, source)"
                                 " VALUES (?, (SELECT count(*) + 1 FROM measurement WHERE session_id = ?), ?, ?, ?, ?, ?,"
                                 " ?, ?, ?, ?, ?, ?, ?)"));
        // The values must follow the column order; an unset valueNum is bound as NULL.
        for (const QVariant &v : {QVariant(session), QVariant(session), QVariant(r.sheetRow), QVariant(r.loc),
                                  QVariant(r.actValue), QVariant(r.actUnit), QVariant(r.verdict), QVariant(r.measuredAt),
                                  r.valueNum, QVariant(r.stdValue), QVariant(r.minValue), QVariant(r.maxValue),
                                  QVariant(r.unit), QVariant(r.source)})
            q.addBindValue(v);
        return q.exec();
    }
    bool AddMany(qint64 session, int count)
    {
        // One transaction for all rows, so the synchronous=FULL cost of a commit is not paid for
        // each.
        QSqlQuery(Db()).exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (int i = 0; i < count; ++i) {
            // Sheet rows run from 2 to 301 and then repeat: i = 300 gives 2 again.
            if (!Add(session, 2 + i % 300)) {
                QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
        return QSqlQuery(Db()).exec(QStringLiteral("COMMIT"));
    }

    // The condition is pasted into the SQL as it stands; the default 1 holds for every row. A
    // query that fails gives -1, distinct from an empty result's 0.
    int Count(const QString &where = QStringLiteral("1")) const
    {
        QSqlQuery q(Db());
        return q.exec(QStringLiteral("SELECT count(*) FROM measurement WHERE ") + where) && q.next() ? q.value(0).toInt() : -1;
    }
    bool Exec(const QString &sql) const { return QSqlQuery(Db()).exec(sql); }

private:
    QString m_name;
    bool m_ok = false;
    qint64 m_clock = 0;
};
