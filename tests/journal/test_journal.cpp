/*
 * Puts a Journal through the trouble a station can meet, such as a folder that cannot be made, a
 * full, locked, damaged or removed file, or an older schema, and checks what reaches the disk. A
 * typical test opens a journal and a session, records entries, causes the fault and reads the file
 * back through a JournalFile. Entries that could not be written must stay counted by PendingCount
 * and go out in order with a later commit. The fixture gathers the Problem messages, because a
 * fault is to be told once for each episode, not once for each entry.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "journal/journaloutbox.h"
#include "journal/journalschema.h"
#include "journal/measurementcolumns.h"
#include "journaltest.h"
#include "testjournal.h"

namespace {
// GoogleTest makes a new fixture for each test, so the folder starts empty and the message list
// starts clear. The list is shared by the journals that Make returns within one test: a test that
// makes two of them counts the messages of both.
class JournalFaults : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList messages;

    // The signal is connected before the caller can call Open, so that what goes wrong during the
    // opening itself is gathered too. The lambda holds the fixture, which outlives the journals
    // because they are locals of the test bodies.
    std::unique_ptr<Journal> Make(const QString &folder)
    {
        auto j = std::make_unique<Journal>(folder);
        QObject::connect(j.get(), &Journal::Problem, [this](const QString &m) { messages << m; });
        return j;
    }
    // Two levels below the temporary folder and made by neither the fixture nor Qt, so a journal
    // has to make the whole path. A test can also block it by putting a file where "data" should
    // be.
    QString Folder() const { return dir.filePath(QStringLiteral("data/ketrin")); }
    // The journal's own connection, not a second one. Settings such as synchronous, busy_timeout
    // and max_page_count belong to one connection, so they can be read or changed for the journal
    // through this one alone.
    QSqlDatabase Connection(const Journal &j) const { return QSqlDatabase::database(j.ConnectionName(), false); }
};

TEST_F(JournalFaults, AMissingFolderIsMadeAndTheFileIsSetUpAsTheStationNeedsIt)
{
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    EXPECT_TRUE(QFileInfo::exists(Folder() + "/journal.db"));
    EXPECT_TRUE(messages.isEmpty());
    QSqlQuery q(Connection(*j));
    auto pragma = [&](const char *name) {
        q.exec(QStringLiteral("PRAGMA %1").arg(name));
        return q.next() ? q.value(0).toString() : QString();
    };
    EXPECT_EQ(pragma("journal_mode"), "wal");
    EXPECT_EQ(pragma("synchronous"), "2"); // FULL
    EXPECT_EQ(pragma("busy_timeout"), QString::number(Journal::kBusyTimeoutMs));
    EXPECT_EQ(pragma("user_version"), QString::number(JournalSchema::kVersion));

    j->OpenSession(Workbook(), 4);
    const QString uuid = j->SessionUuid();
    EXPECT_TRUE(QFileInfo::exists(Folder() + "/session-" + uuid + ".lock"));
    int committed = 0;
    // Counts from here on, after the session was opened, so the 2 expected below means one commit
    // for each Record and no gathering of entries.
    QObject::connect(j.get(), &Journal::Committed, [&] { ++committed; });
    j->Record(Entry(1));
    j->Record(Entry(2));
    EXPECT_EQ(committed, 2);
    j->RecordSave("/boards/b20250101120000.xls", "cd34");
    j->EndSession(Journal::End::Discarded);
    EXPECT_FALSE(QFileInfo::exists(Folder() + "/session-" + uuid + ".lock"));

    JournalFile file(j->FilePath());
    EXPECT_EQ(file.Seqs(uuid), OneTo(2));
    EXPECT_EQ(file.State(uuid), "discarded");
    // The save carries the last seq recorded before it: two entries went in, so upto_seq is 2.
    EXPECT_EQ(file.Column("SELECT upto_seq || ' ' || path || ' ' || sha256 FROM save"),
              QStringList{"2 /boards/b20250101120000.xls cd34"});
    EXPECT_EQ(file.Column("SELECT loc || ' ' || act_value || ' ' || act_unit || ' ' || verdict || ' ' || measured_at"
                          " || ' ' || synced FROM measurement ORDER BY seq"),
              (QStringList{"R1 4.7 kohm OK 1700000000001 0", "R2 4.7 kohm OK 1700000000002 0"}));
    EXPECT_EQ(file.Column("SELECT workbook_path || ' ' || workbook_sha256 || ' ' || row_count FROM session"),
              QStringList{"/boards/b.xls ab12 4"});
}

// A journal of the first version takes the judged row's columns; its rows keep none.
TEST_F(JournalFaults, AJournalOfTheFirstVersionIsBroughtUpToDateAndKeepsItsRows)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QString path = Folder() + "/journal.db";
    ASSERT_TRUE(TestJournal::MakeVersion1(path));
    {
        JournalFile v1(path);
        // Opening a journal forgets ended sessions older than kKeepEndedMs. This one is closed, so
        // its opened_at is put far in the future to keep it, and its measurement, from being
        // removed before the test reads them.
        v1.Exec("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime, workbook_sha256,"
                " row_count, opened_at, state) VALUES ('old', 's', '/b.xls', 1, 1, 'ab', 4, 9999999999999, 'closed')");
        v1.Exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict, measured_at)"
                " VALUES (1, 1, 2, 'R1', '4.7', 'kohm', 'OK', 5)");
    }
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    j->OpenSession(Workbook(), 4);
    JournalEntry e = Entry(1);
    e.valueNum = 4.75;
    e.stdValue = "4.7";
    e.minValue = "4.5";
    e.maxValue = "5.5";
    e.unit = "kohm";
    e.source = "meter";
    j->Record(e);
    // The second entry gets no valueNum and no limits, as a result without a number would.
    JournalEntry ng = Entry(2, "NG");
    ng.verdict = "NG";
    ng.unit = "kohm";
    ng.source = "typed";
    j->Record(ng);
    JournalFile file(j->FilePath());
    EXPECT_EQ(file.Column("PRAGMA user_version"), QStringList{QString::number(JournalSchema::kVersion)});
    // coalesce tells NULL from empty text. The row from the old version has NULL in each added
    // column; the new "NG" row has NULL just for its missing number, while its unset limits are
    // stored as empty text, hence the run of bars in "R2|null||||kohm|typed".
    EXPECT_EQ(file.Column("SELECT loc || '|' || coalesce(value_num, 'null') || '|' || coalesce(std_value, 'null') || '|'"
                          " || coalesce(min_value, 'null') || '|' || coalesce(max_value, 'null') || '|'"
                          " || coalesce(unit, 'null') || '|' || coalesce(source, 'null') FROM measurement ORDER BY id"),
              (QStringList{"R1|null|null|null|null|null|null", "R1|4.75|4.7|4.5|5.5|kohm|meter",
                           "R2|null||||kohm|typed"}));
}

TEST_F(JournalFaults, AFolderThatCannotBeMadeKeepsEntriesInMemoryAndWritesThemInOrderLater)
{
    // A path through a regular file fails for root too.
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto j = Make(Folder());
    EXPECT_FALSE(j->Open());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(Folder() + "/journal.db")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("cannot be made")) << messages[0].toStdString();

    // A session can be opened with no file behind it. It has its uuid at once, and its entries
    // wait in memory under the seqs they will have in the file.
    j->OpenSession(Workbook(), 4);
    j->Record(Entry(1));
    j->Record(Entry(2));
    EXPECT_EQ(j->PendingCount(), 2);
    EXPECT_FALSE(j->IsWriting());
    EXPECT_EQ(messages.size(), 1); // one message for the whole episode

    // With the blocking file gone, the next Record has to make the folder and the file, write the
    // session and then entries 1 and 2 before its own. Seqs reads in the order of the ids, so
    // OneTo(3) proves the order of writing too.
    ASSERT_TRUE(QFile::remove(dir.filePath("data")));
    j->Record(Entry(3));
    EXPECT_EQ(j->PendingCount(), 0);
    EXPECT_TRUE(j->IsWriting());
    EXPECT_EQ(JournalFile(j->FilePath()).Seqs(j->SessionUuid()), OneTo(3));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(JournalFaults, AFullFileKeepsEntriesUntilThereIsRoomAgain)
{
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    j->OpenSession(Workbook(), 4);
    QSqlQuery q(Connection(*j));
    ASSERT_TRUE(q.exec("PRAGMA page_count") && q.next());
    // Freezes the file at its present size: with max_page_count equal to page_count SQLite may add
    // no page and reports a full database. The limit holds for this connection alone, which is why
    // it is set on the journal's own.
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(q.value(0).toInt())));
    int n = 0;
    // The pages already there still have some room, so a few entries may go in first. Long values
    // use it up quickly, and the bound of 2000 ends the loop should the limit not work.
    while (j->PendingCount() == 0 && n < 2000)
        j->Record(Entry(++n, QString(200, 'x')));
    ASSERT_EQ(j->PendingCount(), 1) << "the file never filled up";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("database or disk is full")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(j->FilePath())) << messages[0].toStdString();
    // These two are short and might fit where the long one did not, but they must not overtake it:
    // the pending count goes from 1 to 3 and the order of the seqs is kept.
    j->Record(Entry(++n));
    j->Record(Entry(++n));
    EXPECT_EQ(j->PendingCount(), 3);
    EXPECT_EQ(messages.size(), 1);

    // Lifting the limit writes nothing by itself; the Record after it takes the three kept entries
    // along with its own.
    ASSERT_TRUE(q.exec("PRAGMA max_page_count = 1000000"));
    j->Record(Entry(++n));
    EXPECT_EQ(j->PendingCount(), 0);
    EXPECT_EQ(JournalFile(j->FilePath()).Seqs(j->SessionUuid()), OneTo(n));
    // a later fault is a new episode with its message again
    ASSERT_TRUE(q.exec("PRAGMA page_count") && q.next());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(q.value(0).toInt())));
    for (int i = 0; i < 2000 && j->PendingCount() == 0; ++i)
        j->Record(Entry(++n, QString(200, 'y')));
    // The first message came with the first full file. The commit that went through ended that
    // episode, so the second one brings the count to 2.
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(JournalFaults, AFileLockedByAnotherWriterIsWaitedForQuietlyAndToldWhenItLasts)
{
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    j->OpenSession(Workbook(), 4);
    j->Record(Entry(1));
    JournalFile other(j->FilePath());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write of its own, so the
    // journal's commits find the file busy until the ROLLBACK. The query is declared after the
    // JournalFile and therefore goes before it.
    QSqlQuery hold(other.Db());
    ASSERT_TRUE(hold.exec("BEGIN IMMEDIATE")) << hold.lastError().text().toStdString();

    // Entry 1 is already committed, so the blocked ones start at 2. With a tolerance of 3, entries
    // 2 and 3 would stay quiet, entry 4 would bring the message, and 3 entries would be pending.
    // The upper bound leaves out just the entry that is to be told.
    for (int i = 2; i < 1 + Journal::kBusyTolerance; ++i) {
        j->Record(Entry(i));
        EXPECT_TRUE(messages.isEmpty()) << i;
    }
    j->Record(Entry(1 + Journal::kBusyTolerance));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("database is locked")) << messages[0].toStdString();
    EXPECT_EQ(j->PendingCount(), Journal::kBusyTolerance);

    ASSERT_TRUE(hold.exec("ROLLBACK"));
    // This entry releases the whole queue: 1 committed before the lock, kBusyTolerance held during
    // it and this one make 2 + kBusyTolerance seqs.
    j->Record(Entry(2 + Journal::kBusyTolerance));
    EXPECT_EQ(j->PendingCount(), 0);
    EXPECT_EQ(other.Seqs(j->SessionUuid()), OneTo(2 + Journal::kBusyTolerance));
    EXPECT_EQ(messages.size(), 1);
}

// The last action before a quiet spell (a save, the last part of a board) must not wait in
// memory for a next one: the journal tries the locked commit again by itself.
TEST_F(JournalFaults, ALockedCommitIsTriedAgainWithoutANextResult)
{
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    j->OpenSession(Workbook(), 4);
    JournalFile other(j->FilePath());
    QSqlQuery hold(other.Db());
    ASSERT_TRUE(hold.exec("BEGIN IMMEDIATE")) << hold.lastError().text().toStdString();
    j->Record(Entry(1));
    EXPECT_EQ(j->PendingCount(), 1);
    // qWait runs the event loop, which the journal needs for trying again by itself; a plain sleep
    // would keep it from doing so.
    QTest::qWait(3 * Journal::kBusyTimeoutMs); // tried again while it is still locked
    EXPECT_EQ(j->PendingCount(), 1);
    ASSERT_TRUE(hold.exec("ROLLBACK"));
    // No Record is called after the ROLLBACK, so the count can reach 0 only through the journal's
    // own new try.
    EXPECT_TRUE(QTest::qWaitFor([&] { return j->PendingCount() == 0; }, 10000));
    EXPECT_EQ(other.Seqs(j->SessionUuid()), OneTo(1));
}

TEST_F(JournalFaults, AFolderThatCannotBeWrittenAnyMoreKeepsEntriesUntilItCanAgain)
{
    {
        // Makes the folder and the file while that is still possible, and closes them again, so
        // that the second journal meets an existing file in a folder it cannot write to.
        auto j = Make(Folder());
        ASSERT_TRUE(j->Open());
    }
    // An immutable folder refuses even root: the journal's -wal and -shm cannot be made beside it.
    if (QProcess::execute("chattr", {"+i", Folder()}) != 0)
        GTEST_SKIP() << "no immutable folders here";
    auto j = Make(Folder());
    // Results are kept in variables until the folder is writable again. A failing ASSERT leaves
    // the test at once, and the immutable folder would then stay behind where the temporary folder
    // could not be deleted.
    const bool opened = j->Open();
    j->OpenSession(Workbook(), 4);
    j->Record(Entry(1));
    j->Record(Entry(2));
    const int pending = j->PendingCount();
    QProcess::execute("chattr", {"-i", Folder()});
    EXPECT_FALSE(opened);
    EXPECT_EQ(pending, 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(j->FilePath())) << messages[0].toStdString();

    j->Record(Entry(3));
    // One Record after the folder is freed is enough: the journal opens the file it could not open
    // before and writes the session and its three entries, with no second message.
    EXPECT_EQ(j->PendingCount(), 0);
    EXPECT_EQ(JournalFile(j->FilePath()).Seqs(j->SessionUuid()), OneTo(3));
    EXPECT_EQ(messages.size(), 1);
}

// Damage written into a closed journal of a few dozen pages.
struct Damage {
    // Becomes the end of the test's name.
    const char *name;
    bool setAside; // false: the file is taken as it is (an empty file is an empty database)
    // Gets the file already open for reading and writing, and the size it had before the damage.
    void (*apply)(QFile &file, qint64 size);
};

// Overwrites in place. As long as at + n stays within the file, its size does not change and just
// the content is damaged.
void Garbage(QFile &f, qint64 at, qint64 n)
{
    f.seek(at);
    f.write(QByteArray(static_cast<int>(n), '\x5a'));
}

// The damages range from the whole file to the 100 bytes of SQLite's header. MiddlePagesGarbage
// leaves the header intact, so the file still looks like a database at first: for 40 pages of 4096
// bytes it starts at page offset 40 / 2 - 1 = 19, which is byte 77824, and overwrites three pages
// up to byte 90112.
const Damage kDamages[] = {
    {"WholeFileGarbage", true, [](QFile &f, qint64 size) { Garbage(f, 0, size); }},
    {"HeaderGarbage", true, [](QFile &f, qint64) { Garbage(f, 0, 100); }},
    {"TruncatedToHalf", true, [](QFile &f, qint64 size) { f.resize(size / 2); }},
    {"MiddlePagesGarbage", true, [](QFile &f, qint64 size) { Garbage(f, (size / 4096 / 2 - 1) * 4096, 3 * 4096); }},
    {"ATextFile", true, [](QFile &f, qint64) { f.resize(0); f.write("board list, not a journal\n"); }},
    {"ZeroLength", false, [](QFile &f, qint64) { f.resize(0); }},
};

class JournalDamage : public JournalFaults, public ::testing::WithParamInterface<Damage> {};

// Builds a sound journal, closes it, damages it and opens it again. Open has to succeed in each
// case, since the station must be able to go on; what differs is whether the old file is kept
// under another name and a message is given.
TEST_P(JournalDamage, ADamagedFileIsSetAsideOnceAndANewJournalTakesTheEntries)
{
    const QString file = Folder() + "/journal.db";
    {
        auto j = Make(Folder());
        ASSERT_TRUE(j->Open());
        j->OpenSession(Workbook(), 4);
        j->BeginRestore(); // one commit for them all
        // 400 values of 200 characters are 80,000 bytes, just short of the 81,920 the size check
        // below asks for; the other columns bring the file over it. A smaller file would give the
        // middle pages and the cut in half too little to hit.
        for (int i = 1; i <= 400; ++i)
            j->Record(Entry(i, QString(200, 'v')));
        j->EndRestore({});
        j->EndSession(Journal::End::Closed);
    }
    ASSERT_FALSE(QFileInfo::exists(file + "-wal")); // the last connection folded it in
    QFile f(file);
    const qint64 size = f.size();
    ASSERT_GT(size, 20 * 4096);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    GetParam().apply(f, size);
    f.close();
    // The bytes are read back after the damage, to be compared with the file set aside. That
    // comparison shows that the journal did not write to the damaged file before giving it up.
    const QByteArray damaged = [&] { f.open(QIODevice::ReadOnly); return f.readAll(); }();
    f.close();

    auto j = Make(Folder());
    EXPECT_TRUE(j->Open());
    const QStringList aside = QDir(Folder()).entryList({"journal.db.corrupt-*"}, QDir::Files);
    if (GetParam().setAside) {
        ASSERT_EQ(messages.size(), 1);
        ASSERT_EQ(aside.size(), 1);
        // The name ends in exactly fourteen digits, and the message has to name both the journal
        // and the file it became, so that the operator can find it.
        EXPECT_TRUE(QRegularExpression("^journal\\.db\\.corrupt-\\d{14}$").match(aside[0]).hasMatch()) << aside[0].toStdString();
        EXPECT_TRUE(messages[0].contains(file) && messages[0].contains(aside[0])) << messages[0].toStdString();
        QFile kept(Folder() + "/" + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged); // set aside, never repaired or deleted
    } else {
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_TRUE(aside.isEmpty());
    }
    j->OpenSession(Workbook(), 4);
    j->Record(Entry(1));
    j->Record(Entry(2));
    EXPECT_EQ(j->PendingCount(), 0);
    JournalFile now(file);
    EXPECT_EQ(now.Seqs(j->SessionUuid()), OneTo(2));
    // quick_check lets SQLite go through the file itself: the new journal must be sound and not
    // merely give back two rows.
    EXPECT_EQ(now.Column("PRAGMA quick_check"), QStringList{"ok"});
    EXPECT_EQ(messages.size(), GetParam().setAside ? 1 : 0);
}

// The last argument names each case after its damage instead of by a number. GoogleTest wants such
// names to be unique and made of letters, digits and underscores, which holds for a new entry of
// the table too.
INSTANTIATE_TEST_SUITE_P(Files, JournalDamage, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(JournalFaults, EndedSessionsOlderThanNinetyDaysGoAndNothingElse)
{
    // One second past the limit. Time only moves the session further beyond it, so a slow run
    // cannot change the outcome.
    const qint64 old = QDateTime::currentMSecsSinceEpoch() - Journal::kKeepEndedMs - 1000;
    {
        // Opened and closed just to have the tables made; the sessions are then put in by hand,
        // because their opened_at has to lie in the past.
        auto j = Make(Folder());
        ASSERT_TRUE(j->Open());
    }
    {
        JournalFile file(Folder() + "/journal.db");
        QSqlQuery q(file.Db());
        // Each session but the first lacks one condition for being forgotten: old-open has not
        // ended, and new-closed is not old enough. Only old-closed meets both.
        for (const auto &[uuid, state, at] : {std::tuple{"old-closed", "closed", old}, {"old-open", "open", old},
                                              {"new-closed", "closed", QDateTime::currentMSecsSinceEpoch()}}) {
            q.prepare("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime, workbook_sha256,"
                      " row_count, opened_at, state) VALUES (?, 's', '/b.xls', 1, 1, 'h', 4, ?, ?)");
            q.addBindValue(uuid);
            q.addBindValue(at);
            q.addBindValue(state);
            ASSERT_TRUE(q.exec());
            // lastInsertId is read while the text is put together, before exec runs the new
            // statement on the same query, so it is still the id of the session just inserted.
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value,"
                                              " act_unit, verdict, measured_at) VALUES (%1, 1, 2, 'R1', '1', 'ohm', 'OK', 1)")
                                   .arg(q.lastInsertId().toLongLong())));
        }
    }
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    JournalFile file(j->FilePath());
    EXPECT_EQ(file.Column("SELECT uuid FROM session ORDER BY uuid"), (QStringList{"new-closed", "old-open"}));
    // Three measurements went in, one for each session. Two left means that the forgotten session
    // took its measurement with it.
    EXPECT_EQ(file.Column("SELECT count(*) FROM measurement"), QStringList{"2"});
}

// The journal's file deleted, or moved away (with or without the whole folder), while a
// session runs: the next commit sees that the open file is no longer the one under the name,
// says so once, and starts a new journal there holding every result of the session.
struct Removal {
    const char *name;
    std::function<void(const QString &folder)> remove;
};
class JournalRemoved : public JournalFaults, public ::testing::WithParamInterface<Removal> {};

// On Linux a deleted or renamed file can still be written through a connection that has it open.
// Without a look at the name, entry 3 would be committed without an error into a file that is no
// longer there under that name.
TEST_P(JournalRemoved, ANewJournalIsStartedThereWithEveryResultOfTheSession)
{
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    j->OpenSession(Workbook(), 4);
    const QString uuid = j->SessionUuid();
    j->Record(Entry(1));
    j->Record(Entry(2));
    GetParam().remove(Folder());
    ASSERT_FALSE(QFileInfo::exists(Folder() + "/journal.db"));
    j->Record(Entry(3));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(Folder() + "/journal.db")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("deleted or moved")) << messages[0].toStdString();
    ASSERT_TRUE(QFileInfo::exists(Folder() + "/journal.db"));
    j->Record(Entry(4));
    EXPECT_EQ(messages.size(), 1); // once
    {
        JournalFile file(Folder() + "/journal.db");
        // Entries 1 and 2 had been committed to the lost file, so the journal must have kept them
        // to write them again here, under the same session uuid.
        EXPECT_EQ(file.Seqs(uuid), OneTo(4));
        EXPECT_EQ(file.State(uuid), "open");
    }
    // the session still holds its lock there, so no other run offers its results
    EXPECT_TRUE(QFileInfo::exists(Folder() + "/session-" + uuid + ".lock"));
    j->EndSession(Journal::End::Closed);
    JournalFile file(Folder() + "/journal.db");
    EXPECT_EQ(file.State(uuid), "closed");
}

// FolderDeleted takes the session's lock file along, so in that case the check for the lock passes
// only if the journal has made it again.
const Removal kRemovals[] = {
    {"Deleted",
     [](const QString &folder) {
         // The -wal and -shm files belong to the database beside them, so they go with it; left
         // behind, they would lie next to a new file of the same name.
         for (const char *suffix : {"", "-wal", "-shm"})
             QFile::remove(folder + "/journal.db" + suffix);
     }},
    {"MovedAway",
     [](const QString &folder) {
         // The target is one level above the journal's folder, so the folder stays in place but
         // holds no database.
         for (const char *suffix : {"", "-wal", "-shm"})
             QFile::rename(folder + "/journal.db" + suffix, folder + "/../moved.db" + suffix);
     }},
    {"FolderDeleted", [](const QString &folder) { QDir(folder).removeRecursively(); }},
};
INSTANTIATE_TEST_SUITE_P(Files, JournalRemoved, ::testing::ValuesIn(kRemovals),
                         [](const auto &info) { return std::string(info.param.name); });

// The sessions the journal may forget are found at every start; with millions of sent rows the
// pending ones must come from their index, not from a walk over every row of every session.
TEST_F(JournalFaults, TheSessionsToForgetAreFoundThroughTheIndexOfPendingRows)
{
    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    QSqlQuery q(Connection(*j));
    ASSERT_TRUE(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(JournalSchema::kPurgeableSessions)));
    // The values do not matter, because EXPLAIN QUERY PLAN describes the statement without running
    // it.
    q.bindValue(QStringLiteral(":cutoff"), 0);
    q.bindValue(QStringLiteral(":all"), 0);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QStringList plan;
    // Column 3 of the plan's rows is SQLite's description of the step. Below, the pending rows
    // must come from their index, and CORRELATED must not appear, as it marks a subquery that is
    // run again for each outer row.
    while (q.next())
        plan << q.value(3).toString();
    EXPECT_TRUE(plan.join("; ").contains("USING INDEX measurement_pending")) << plan.join("; ").toStdString();
    EXPECT_FALSE(plan.join("; ").contains("CORRELATED")) << plan.join("; ").toStdString();
}

// A journal of version 1 gains the conditions and the corrections in step 4; its rows keep NULL,
// and what a new row carries comes back with the offer of an unsaved session.
TEST_F(JournalFaults, AnOlderJournalGainsTheConditionColumnsAndKeepsItsRows)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-journal");
        db.setDatabaseName(Folder() + "/journal.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : JournalSchema::kLocalTables)
            ASSERT_TRUE(q.exec(QLatin1String(sql)));
        // Closed but opened just now, so the clean-up at opening leaves it alone.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime,"
                                          " workbook_sha256, row_count, opened_at, state) VALUES ('old', 's', '/old.xls', 1,"
                                          " 1, 'zz99', 4, %1, 'closed')")
                               .arg(QDateTime::currentMSecsSinceEpoch())));
        ASSERT_TRUE(q.exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                           " measured_at) VALUES (1, 1, 2, 'R1', '4.7', 'kohm', 'OK', 1)"));
        ASSERT_TRUE(q.exec("PRAGMA user_version = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase("old-journal");

    auto j = Make(Folder());
    ASSERT_TRUE(j->Open());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    QSqlQuery q(Connection(*j));
    ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
    EXPECT_EQ(q.value(0).toInt(), JournalSchema::kVersion);
    JournalFile file(j->FilePath());
    EXPECT_EQ(file.Column("SELECT loc || ' ' || coalesce(function, 'NULL') || ' ' || coalesce(frequency, 'NULL') || ' '"
                          " || coalesce(note, 'NULL') FROM measurement"),
              QStringList{"R1 NULL NULL NULL"});

    j->OpenSession(Workbook(), 4);
    JournalEntry e = Entry(1);
    e.function = "CS-D";
    e.frequency = 120;
    e.level = 0.5;
    e.bias = 1.5;
    e.secondary = "0.31";
    e.secondaryName = "D";
    e.note = "D 0.31 > 0.1";
    j->Record(e);
    j->Record(Entry(2));
    j->RecordCorrection(120, 1700000000000LL);
    j->RecordCorrection(120, 1700000005000LL);
    j->RecordCorrection(1000, 1700000001000LL);
    // One time is kept for each frequency, the latest here: 120 was recorded twice and gives the
    // one ending in 5000, while 1000 keeps its own.
    EXPECT_EQ(j->Corrections(), (std::map<double, qint64>{{120, 1700000005000LL}, {1000, 1700000001000LL}}));
    const QString uuid = j->SessionUuid();
    j.reset();  // the run dies with its session open: offered again

    auto next = Make(Folder());
    ASSERT_TRUE(next->Open());
    const auto offers = next->Offers(Workbook());
    ASSERT_EQ(offers.size(), 1u);
    ASSERT_EQ(offers[0].uuid, uuid);
    ASSERT_EQ(offers[0].entries.size(), 2u);
    const JournalEntry &back = offers[0].entries[0];
    EXPECT_EQ(back.function, "CS-D");
    EXPECT_EQ(*back.frequency, 120);
    EXPECT_EQ(*back.level, 0.5);
    EXPECT_EQ(*back.bias, 1.5);
    EXPECT_EQ(back.secondary, "0.31");
    EXPECT_EQ(back.secondaryName, "D");
    EXPECT_EQ(back.note, "D 0.31 > 0.1");
    // What the second entry never had must come back as missing: an empty optional for the
    // frequency, not 0, and an empty text for the function.
    EXPECT_FALSE(offers[0].entries[1].frequency);
    EXPECT_EQ(offers[0].entries[1].function, "");
    EXPECT_EQ(next->Corrections().size(), 2u) << "the corrections stay for the next run";
}

// A journal takes every step it has not taken, also one numbered below the newest it has (a step
// that came with a later version); a journal of a version before the record of steps took them
// up to its user_version, a step that may come later by what it adds. Its rows stay, and the
// outbox reads what it has.
TEST_F(JournalFaults, AJournalTakesEachStepItLacksWhateverItsNumber)
{
    // taken lists the steps applied on top of the first tables, recorded says whether journal_step
    // lists them, and userVersion is what the file claims. In the first case 7, 8, 10, 11 and 12
    // are still to be taken. The last case is the hard one: its version is 9 with no record,
    // although 7 and 8 were not applied.
    const struct {
        const char *what;
        QList<int> taken;
        bool recorded;
        int userVersion;
    } cases[] = {
        {"a step below the newest", {2, 3, 4, 5, 6, 9}, true, 9},
        {"before the record", {2, 3, 4, 5, 6}, false, 6},
        {"before the record, up to the step before a gap", {2, 3, 4, 5, 6, 7}, false, 7},
        {"before the record, a step below the newest", {2, 3, 4, 5, 6, 9}, false, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, because the fixture's own is shared by the whole loop.
        QTemporaryDir here;
        const QString path = here.filePath("journal.db");
        {
            JournalFile old(path);
            for (const char *sql : JournalSchema::kLocalTables)
                ASSERT_TRUE(old.Exec(QLatin1String(sql)));
            for (const JournalSchema::Migration &step : JournalSchema::kMigrations) {
                if (!c.taken.contains(step.version))
                    continue;
                for (int i = 0; i < step.count; ++i)
                    ASSERT_TRUE(old.Exec(QLatin1String(step.statements[i])));
            }
            if (c.recorded) {
                ASSERT_TRUE(old.Exec(QLatin1String(JournalSchema::kStepTable)));
                // Step 1 stands for the tables made from kLocalTables, which are not among the
                // taken steps, so it is put in front.
                for (int v : QList<int>{1} + c.taken)
                    ASSERT_TRUE(old.Exec(QStringLiteral("INSERT INTO journal_step (version) VALUES (%1)").arg(v)));
            }
            ASSERT_TRUE(old.Exec("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime,"
                                 " workbook_sha256, row_count, opened_at, state) VALUES ('old', 's', '/old.xls', 1, 1,"
                                 " 'zz99', 4, 9999999999999, 'closed')"));
            ASSERT_TRUE(old.Exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                                 " measured_at) VALUES (1, 1, 2, 'R1', '4.7', 'kohm', 'OK', 1)"));
            ASSERT_TRUE(old.Exec(QStringLiteral("PRAGMA user_version = %1").arg(c.userVersion)));
        }
        // The list belongs to the fixture and would otherwise carry the messages of one case into
        // the next.
        messages.clear();
        auto j = Make(here.path());
        ASSERT_TRUE(j->Open());
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        j->OpenSession(Workbook(), 4);
        j->Record(Entry(2));
        JournalFile file(j->FilePath());
        // The steps are written out here, so a new step in the schema needs its number added to
        // this text.
        EXPECT_EQ(file.Column("SELECT group_concat(version, ',') FROM (SELECT version FROM journal_step ORDER BY version)"),
                  QStringList{"1,2,3,4,5,6,7,8,9,10,11,12"});
        EXPECT_EQ(file.Column("PRAGMA user_version"), QStringList{QString::number(JournalSchema::kVersion)});
        EXPECT_EQ(file.Column("SELECT loc || '|' || (uuid IS NULL) FROM measurement ORDER BY id"),
                  (QStringList{"R1|1", "R2|0"}));
        EXPECT_EQ(file.Column("SELECT count(*) FROM pragma_table_info('board') WHERE name IN ('signatures', 'signed_at')"),
                  QStringList{"2"});
        JournalOutbox outbox(j->FilePath());
        ASSERT_TRUE(outbox.Open());
        std::vector<OutboxRow> waiting;
        ASSERT_TRUE(outbox.Waiting(10, waiting));
        ASSERT_EQ(waiting.size(), 2u);
        // The old row has no uuid in the file, so the outbox gives it one derived from the
        // session's uuid and the seq; the new row is given with the uuid stored beside it.
        EXPECT_EQ(waiting[0].uuid, LegacyMeasurementUuid("old", 1));
        EXPECT_EQ(QStringList{waiting[1].uuid}, file.Column("SELECT uuid FROM measurement WHERE loc = 'R2'"));
        outbox.Close();
        // Opened again, it has nothing left to take.
        j.reset();
        auto again = Make(here.path());
        ASSERT_TRUE(again->Open());
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    }
}

// A measurement row is read by its columns' names: the same row selected in another order reads
// the same, and a query without the columns of later journal steps reads them as empty.
TEST(MeasurementRow, IsReadByItsColumnsNamesInAnyOrder)
{
    const QString name = QStringLiteral("measurement-columns");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // An in-memory database lives and dies with its connection, so the lambda below has to
        // query through the same one.
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE measurement (seq INTEGER, sheet_row INTEGER, loc TEXT, act_value TEXT,"
                           " act_unit TEXT, verdict TEXT, measured_at INTEGER, function TEXT, frequency REAL, level REAL,"
                           " bias REAL, secondary TEXT, secondary_name TEXT, note TEXT, check_kind TEXT, reason TEXT,"
                           " image_sha256 TEXT, image_name TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO measurement VALUES (3, 5, 'C7', '10.2', 'nF', 'NG', 1767225600123, 'CP-D', 1000,"
                           " 1, NULL, '0.031', 'D', 'D above 0.02', 'value+polarity', 'reversed', 'ab12', 'C7.jpg')"));
        const auto read = [&](const char *sql) {
            QSqlQuery s(db);
            if (!s.exec(QLatin1String(sql)))
                return QStringLiteral("error: ") + s.lastError().text();
            // Made after exec, when the query knows its columns, and before next; ReadMeasured
            // then reads the row the query stands on.
            const MeasurementColumns columns(s);
            if (!s.next())
                return QStringLiteral("no row");
            JournalEntry e;
            columns.ReadMeasured(e);
            // Shows a missing number as "-", so that it cannot be taken for a 0.
            const auto number = [](const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
            return QStringList({QString::number(e.seq), QString::number(e.sheetRow), e.loc, e.actValue, e.actUnit,
                                e.verdict, QString::number(e.measuredAt), e.function, number(e.frequency),
                                number(e.level), number(e.bias), e.secondary, e.secondaryName, e.note, e.checkKind,
                                e.reason, e.imageSha256, e.imageName})
                .join(QLatin1Char('|'));
        };
        const QString whole = "3|5|C7|10.2|nF|NG|1767225600123|CP-D|1000|1|-|0.031|D|D above 0.02|value+polarity|"
                              "reversed|ab12|C7.jpg";
        EXPECT_EQ(read("SELECT * FROM measurement"), whole);
        EXPECT_EQ(read("SELECT image_name, image_sha256, reason, check_kind, note, secondary_name, secondary, bias,"
                       " level, frequency, function, measured_at, verdict, act_unit, act_value, loc, sheet_row, seq"
                       " FROM measurement"),
                  whole);
        // Just five columns are selected. The absent ones read as empty text, 0 for measured_at
        // and "-" for the three optional numbers, and the selected order does not show in the
        // result.
        EXPECT_EQ(read("SELECT m.loc, m.seq, m.verdict, m.act_value, m.sheet_row FROM measurement m"),
                  "3|5|C7|10.2||NG|0||-|-|-|||||||");
    }
    // The connection and its queries ended with the block above, as Qt asks before a connection is
    // removed.
    QSqlDatabase::removeDatabase(name);
}

TEST(JournalFileSystem, NetworkFileSystemsAreToldFromLocalOnes)
{
    for (const char *remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "fuse", "9p"})
        EXPECT_TRUE(IsNetworkFileSystem(remote)) << remote;
    // The empty name is in this list on purpose: a file system that has no name to go by counts as
    // local.
    for (const char *local : {"ext4", "xfs", "btrfs", "tmpfs", "vfat", "overlay", ""})
        EXPECT_FALSE(IsNetworkFileSystem(local)) << local;
}
}

namespace {
// The station is what the journal is told when it is made, whatever the environment says.
TEST_F(JournalFaults, SessionsCarryTheStationTheJournalWasMadeWith)
{
    // Set before the journal is made, so that a journal reading the variable would be caught: the
    // session must still say line-7.
    qputenv("KETRIN_STATION", "elsewhere");
    Journal j(Folder(), Journal::Options{QStringLiteral("line-7"), false});
    ASSERT_TRUE(j.Open());
    j.OpenSession(Workbook(), 4);
    j.Record(Entry(1));
    // The variable belongs to the whole process and would otherwise reach the tests that run after
    // this one.
    qunsetenv("KETRIN_STATION");
    JournalFile file(j.FilePath());
    EXPECT_EQ(file.Column("SELECT station FROM session"), QStringList{"line-7"});
    EXPECT_EQ(j.Station(), "line-7");
}

// A sink reads the waiting rows, in order and with their session, and marks them, through the
// journal's outbox on a connection of its own.
TEST_F(JournalFaults, TheOutboxGivesTheWaitingRowsInOrderAndMarksThem)
{
    Journal j(Folder(), Journal::Options{QStringLiteral("line-7"), true});
    ASSERT_TRUE(j.Open());
    j.OpenSession(Workbook(), 4);
    // The values are 4.6, 4.7 and 4.8, so the second row's 4.7 checked below cannot be mistaken
    // for a neighbour's.
    for (int i = 1; i <= 3; ++i)
        j.Record(Entry(i, QString::number(4.5 + i / 10.0)));
    JournalOutbox outbox(j.FilePath());
    // This second outbox is asked for its count without a call to Open, and it has to see the
    // marks that the first one writes.
    JournalOutbox count(j.FilePath(), true);
    ASSERT_TRUE(outbox.Open());
    EXPECT_EQ(count.WaitingCount(), 3);
    std::vector<OutboxRow> rows;
    // A limit of 2 with three rows waiting shows both the limit and the order, the oldest first.
    ASSERT_TRUE(outbox.Waiting(2, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].seq, 1);
    EXPECT_EQ(rows[1].seq, 2);
    EXPECT_EQ(rows[1].actValue, "4.7");
    EXPECT_EQ(rows[0].sessionUuid, j.SessionUuid());
    EXPECT_EQ(rows[0].station, "line-7");
    EXPECT_EQ(rows[0].workbookSha256, Workbook().sha256);
    // One row is marked as sent with 1 and one as refused with -1 and its error. Both stop
    // waiting, so a refused row does not come back with the next call and hold up the rows behind
    // it.
    ASSERT_TRUE(outbox.Mark({{rows[0].id, 1, QString()}, {rows[1].id, -1, QStringLiteral("22P02: bad")}}));
    EXPECT_EQ(count.WaitingCount(), 1);
    rows.clear();
    ASSERT_TRUE(outbox.Waiting(10, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].seq, 3);
    JournalFile file(j.FilePath());
    EXPECT_EQ(file.Column("SELECT synced || ' ' || coalesce(sync_error, '') FROM measurement ORDER BY seq"),
              (QStringList{"1 ", "-1 22P02: bad", "0 "}));
}
}  // namespace
