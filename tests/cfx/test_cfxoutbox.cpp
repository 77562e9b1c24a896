/*
 * Checks how the journal stores outgoing messages beside its measurements, using a real SQLite
 * file in a temporary directory. The tests build numbered messages, hand them to a Journal, then
 * read the tables back with SQL instead of trusting the Journal's own account. Between them they
 * cover upgrading an older file, order and duplicates, a path that cannot be written at first, and
 * removal of old messages on opening. A message's number fixes its id, body and time, so a row can
 * be traced to the call that made it.
 */
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "journal/journal.h"
#include "journal/journalschema.h"
#include "journaltest.h"

namespace {
// Everything follows from n, so two calls with the same n give equal messages. Message(1) has an
// id ending in 000000000001, a body of 100 letters 'b' and createdAt 1700000000001.
OutboxMessage Message(int n, int size = 100)
{
    OutboxMessage m;
    m.uniqueId = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    m.name = QStringLiteral("CFX.Production.WorkStarted");
    m.body = QByteArray(size, char('a' + n % 26));
    m.createdAt = 1700000000000LL + n;
    return m;
}

// The journal as a station of the first version left it: its tables, version 1, a measurement.
void MakeVersionOne(const QString &path)
{
    const QString name = QStringLiteral("version-one");
    {
        // The inner scope destroys the query and the database handle before removeDatabase below;
        // Qt warns about a connection still in use if either is alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : JournalSchema::kLocalTables)
            ASSERT_TRUE(q.exec(QLatin1String(sql)));
        ASSERT_TRUE(q.exec("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime,"
                           " workbook_sha256, row_count, opened_at, state) VALUES ('old', 's', '/b.xls', 1, 1, 'ab', 2,"
                           " 1, 'open')"));
        // session_id 1 is the row just inserted, the first in a new table.
        ASSERT_TRUE(q.exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                           " measured_at) VALUES (1, 1, 2, 'R1', '4.7', 'kohm', 'OK', 1)"));
        ASSERT_TRUE(q.exec("PRAGMA user_version = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(CfxOutbox, AJournalOfTheFirstVersionTakesTheOutboxAndKeepsItsRows)
{
    QTemporaryDir dir;
    MakeVersionOne(dir.filePath("journal.db"));
    Journal j(dir.path());
    ASSERT_TRUE(j.Open());
    JournalFile file(j.FilePath());
    // Opening alone must have moved the file from version 1 to the current one.
    EXPECT_EQ(file.Column("PRAGMA user_version"), QStringList{QString::number(JournalSchema::kVersion)});
    EXPECT_EQ(file.Column("SELECT loc || ' ' || verdict FROM measurement"), QStringList{"R1 OK"});
    EXPECT_EQ(file.Column("SELECT name FROM sqlite_master WHERE name LIKE 'cfx_message%' ORDER BY name"),
              (QStringList{"cfx_message", "cfx_message_body", "cfx_message_pending"}));
    j.RecordMessage(Message(1));
    // The join finds a row only if the body was stored under its message's id; 0 is the sent mark
    // of a new message.
    EXPECT_EQ(file.Column("SELECT m.unique_id || ' ' || m.sent || ' ' || length(b.body) FROM cfx_message m"
                          " JOIN cfx_message_body b ON b.message_id = m.id"),
              QStringList{Message(1).uniqueId + " 0 100"});
}

TEST(CfxOutbox, MessagesGoInInTheirOrderWithEverythingElseAndOnceOnly)
{
    QTemporaryDir dir;
    Journal j(dir.path());
    ASSERT_TRUE(j.Open());
    int commits = 0, messageCommits = 0;
    // Two separate counters show which signal each call raises.
    QObject::connect(&j, &Journal::Committed, [&] { ++commits; });
    QObject::connect(&j, &Journal::MessagesCommitted, [&] { ++messageCommits; });
    j.OpenSession(Workbook(), 4);
    j.Record(Entry(1));
    j.RecordMessage(Message(1));
    j.RecordMessage(Message(2, 4 << 20));  // a large board's message
    j.RecordMessage(Message(1));            // the same message again is the same row
    j.Record(Entry(2));
    // Only the two Record calls count here: neither opening the session nor storing a message
    // raises Committed.
    EXPECT_EQ(commits, 2);
    // Three calls but two rows: the repeated message is still reported as committed.
    EXPECT_EQ(messageCommits, 3);
    JournalFile file(j.FilePath());
    EXPECT_EQ(file.Column("SELECT m.unique_id || ' ' || m.created_at || ' ' || length(b.body) FROM cfx_message m"
                          " JOIN cfx_message_body b ON b.message_id = m.id ORDER BY m.id"),
              (QStringList{Message(1).uniqueId + " 1700000000001 100",
                           Message(2).uniqueId + " 1700000000002 " + QString::number(4 << 20)}));
    EXPECT_EQ(file.Seqs(j.SessionUuid()), OneTo(2));
}

TEST(CfxOutbox, AMessageWaitsInMemoryWhileTheJournalCannotBeWrittenAndGoesInLater)
{
    QTemporaryDir dir;
    // A plain file named data stands where the journal's path needs a directory, so Open must fail
    // until it is removed.
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Journal j(dir.filePath("data/ketrin"));
    QStringList problems;
    QObject::connect(&j, &Journal::Problem, [&](const QString &m) { problems << m; });
    EXPECT_FALSE(j.Open());
    j.RecordMessage(Message(1));
    j.RecordMessage(Message(2));
    // The failed Open and both waiting messages together give one report, not one each.
    EXPECT_EQ(problems.size(), 1);
    ASSERT_TRUE(QFile::remove(dir.filePath("data")));
    // No second Open is made: this call itself gets the journal writing, and the two waiting
    // messages go in ahead of the third.
    j.RecordMessage(Message(3));
    EXPECT_TRUE(j.IsWriting());
    EXPECT_EQ(JournalFile(j.FilePath()).Column("SELECT unique_id FROM cfx_message ORDER BY id"),
              (QStringList{Message(1).uniqueId, Message(2).uniqueId, Message(3).uniqueId}));
}

TEST(CfxOutbox, MessagesTakenLongAgoGoWithOldSessionsAndWaitingOnesStay)
{
    QTemporaryDir dir;
    {
        Journal j(dir.path());
        ASSERT_TRUE(j.Open());
        for (int n = 1; n <= 3; ++n)
            j.RecordMessage(Message(n));  // made in 2023: long ago
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mark"));
        db.setDatabaseName(dir.filePath("journal.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // created_at picks out a single message, since Message(n) adds n to the base time.
        // Messages 1 and 2 get marks other than 0, and message 3 keeps its 0.
        ASSERT_TRUE(q.exec("UPDATE cfx_message SET sent = 1 WHERE created_at = 1700000000001"));
        ASSERT_TRUE(q.exec("UPDATE cfx_message SET sent = -1 WHERE created_at = 1700000000002"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mark"));
    Journal again(dir.path());
    // Opening is what removes old messages; nothing else runs before the check.
    ASSERT_TRUE(again.Open());
    JournalFile file(again.FilePath());
    // All three are equally old, so age alone does not remove a message: both 1 and -1 let it go,
    // 0 keeps it.
    EXPECT_EQ(file.Column("SELECT unique_id FROM cfx_message"), QStringList{Message(3).uniqueId});
    // Bodies live in their own table, so they are counted separately to show none is left behind.
    EXPECT_EQ(file.Column("SELECT count(*) FROM cfx_message_body"), QStringList{"1"});
}
}  // namespace
