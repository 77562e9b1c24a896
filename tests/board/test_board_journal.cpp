// Boards in the station's journal: the step that adds them to a journal of an older version,
// their rows as they change, the offer after a crash, the serial's history.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../journal/journaltest.h"
#include "journal/journalschema.h"

namespace {
// Calls without an argument give the same path and checksum, so a session opened in one journal
// and the offers asked of the next name the same workbook.
WorkbookIdentity Workbook(const QString &sha = "list-sha")
{
    WorkbookIdentity w;
    w.path = "/boards/list.xls";
    w.sha256 = sha;
    return w;
}

// Each call draws a new uuid, so two boards stay apart even with equal serials. A copy of a board
// keeps the uuid and so stands for the same row. The finish time and the sign-off stay unset.
Board MakeBoard(const QString &serial, int attempt, qint64 started)
{
    Board b;
    b.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    b.serial = serial;
    b.attempt = attempt;
    b.operatorName = "Olga";
    b.workbookSha256 = "list-sha";
    b.startedAt = started;
    return b;
}

// The part name follows from the row: sheet row 2 gives R1, row 3 gives R2. With a null board the
// four board fields keep their defaults, which the journal stores as NULL.
JournalEntry Entry(int sheetRow, const QString &value, qint64 at, const Board *board)
{
    JournalEntry e;
    e.sheetRow = sheetRow;
    e.loc = QStringLiteral("R%1").arg(sheetRow - 1);
    e.actValue = value;
    e.actUnit = "kohm";
    e.verdict = "OK";
    e.measuredAt = at;
    if (board) {
        e.boardUuid = board->uuid;
        e.boardSerial = board->serial;
        e.attempt = board->attempt;
        e.operatorName = board->operatorName;
    }
    return e;
}

class BoardJournal : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder;
    // The folder is made here because the first test opens the database with plain SQLite, which
    // creates a missing file but not a missing folder.
    void SetUp() override
    {
        folder = dir.filePath("ketrin");
        QDir().mkpath(folder);
    }
    // The journal of station line-2; keepUnsent as while results go to a server.
    static Journal::Options Station(bool keepUnsent = false) { return Journal::Options{"line-2", keepUnsent}; }
    // This must name the file that Journal itself opens in the folder, since the tests prepare and
    // read it behind the journal's back.
    QString Path() const { return QDir(folder).filePath("journal.db"); }
};

TEST_F(BoardJournal, AJournalOfTheFirstVersionTakesTheBoardsAndItsRowsKeepNull)
{
    {
        // A journal as the first version left it, with one result.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v1");
        db.setDatabaseName(Path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : JournalSchema::kLocalTables)
            ASSERT_TRUE(q.exec(QLatin1String(sql))) << sql;
        // The version number in the file tells Open which steps are still to be taken, here those
        // after 1.
        ASSERT_TRUE(q.exec("PRAGMA user_version = 1"));
        // The session opens at the present time, seconds turned into milliseconds, because Open
        // also drops ended sessions that are too old. With an old time the row under test would be
        // gone before it could be checked.
        ASSERT_TRUE(q.exec("INSERT INTO session (uuid, station, workbook_path, workbook_size, workbook_mtime,"
                           " workbook_sha256, row_count, opened_at, state) VALUES ('old', 'line-2', '/boards/list.xls',"
                           " 1, 1, 'list-sha', 5, CAST(strftime('%s', 'now') AS INTEGER) * 1000, 'closed')"));
        // Session 1 is the row just inserted, the first in a new table.
        ASSERT_TRUE(q.exec("INSERT INTO measurement (session_id, seq, sheet_row, loc, act_value, act_unit, verdict,"
                           " measured_at) VALUES (1, 1, 2, 'R1', '4.7', 'kohm', 'OK', 1)"));
        db.close();
    }
    // The connection can be removed once the block above has destroyed the database handle and the
    // query; Qt warns of a connection still in use otherwise.
    QSqlDatabase::removeDatabase("v1");

    {
        Journal journal(folder, Station());
        ASSERT_TRUE(journal.Open());
        journal.OpenSession(Workbook(), 5);
        const Board b = MakeBoard("SN-7", 1, 1700000000000);
        journal.RecordBoard(b);
        journal.Record(Entry(3, "4.8", 1700000001000, &b));
        journal.Record(Entry(4, "4.9", 1700000002000, nullptr));
        journal.EndSession(Journal::End::Closed);
    }
    JournalFile file(Path());
    EXPECT_EQ(file.Column("PRAGMA user_version"), QStringList{QString::number(JournalSchema::kVersion)});
    // In SQL a NULL joined with || makes the whole string NULL, so each column that may be NULL is
    // spelled out. The order by id puts the old row R1 before the two new ones.
    EXPECT_EQ(file.Column("SELECT loc || '|' || coalesce(board_serial, 'NULL') || '|' || coalesce(attempt, 'NULL') || '|'"
                          " || coalesce(operator, 'NULL') FROM measurement ORDER BY id"),
              (QStringList{"R1|NULL|NULL|NULL", "R2|SN-7|1|Olga", "R3|NULL|NULL|NULL"}));
    EXPECT_EQ(file.Column("SELECT station || '|' || serial || '|' || attempt || '|' || workbook_sha256 || '|' || operator"
                          " || '|' || started || '|' || coalesce(finished, 'NULL') FROM board"),
              QStringList{"line-2|SN-7|1|list-sha|Olga|1700000000000|NULL"});
}

TEST_F(BoardJournal, ABoardRowChangesAndOnlyAChangeIsSentAgain)
{
    Journal journal(folder, Station());
    ASSERT_TRUE(journal.Open());
    journal.OpenSession(Workbook(), 5);
    Board b = MakeBoard("SN-8", 1, 1000);
    journal.RecordBoard(b);
    JournalFile file(Path());
    // Reads the board afresh at each call as revision and sent mark: "1 0" is the first revision,
    // not yet sent. A second board row would show up after a semicolon.
    auto state = [&] { return file.Column("SELECT revision || ' ' || synced FROM board").join(";"); };
    EXPECT_EQ(state(), "1 0");
    // Plays the server's acknowledgement. RETURNING gives one value for each row changed, so the
    // check also proves that exactly one row was marked.
    ASSERT_EQ(file.Column("UPDATE board SET synced = 1 RETURNING 1"), QStringList{"1"});
    journal.RecordBoard(b); // the same again: nothing for the server
    EXPECT_EQ(state(), "1 1");
    b.finishedAt = 2000;
    journal.RecordBoard(b);
    EXPECT_EQ(state(), "2 0");
    // Marked as sent again, so that a 0 in the next check can come from nothing but the next
    // RecordBoard.
    file.Column("UPDATE board SET synced = 1");
    b.signedBy = "Ada";
    b.decision = BoardDecision::Rejected;
    b.comment = "C2 missing";
    journal.RecordBoard(b);
    EXPECT_EQ(state(), "3 0");
    EXPECT_EQ(file.Column("SELECT signed_by || '|' || decision || '|' || comment || '|' || finished FROM board"),
              QStringList{"Ada|Rejected|C2 missing|2000"});
    b.done = true; // Next board: the journal's own mark, nothing the server keeps
    file.Column("UPDATE board SET synced = 1");
    journal.RecordBoard(b);
    EXPECT_EQ(state(), "3 1");
    EXPECT_EQ(file.Column("SELECT done FROM board"), QStringList{"1"});
}

TEST_F(BoardJournal, TheOfferAfterACrashIsTheLastBoardWithItsSerial)
{
    const Board first = MakeBoard("SN-A", 1, 1000);
    Board second = MakeBoard("SN-B", 2, 5000);
    {
        // A run that dies: SN-A measured and saved, Next board, SN-B halfway.
        auto journal = std::make_unique<Journal>(folder, Station());
        ASSERT_TRUE(journal->Open());
        journal->OpenSession(Workbook(), 5);
        journal->RecordBoard(first);
        journal->Record(Entry(2, "4.7", 1100, &first));
        journal->Record(Entry(3, "4.8", 1200, &first));
        journal->RecordSave("/boards/list20261224-SN-A.xls", "saved-a");
        // The copy has the uuid of the first board, so recording it changes that board's row and
        // adds none.
        Board done = first;
        done.finishedAt = 1300;
        done.done = true;
        journal->RecordBoard(done);
        journal->RecordBoard(second);
        // Sheet row 2 was measured on both boards, so its value tells them apart: 5.1 must be
        // offered, not the 4.7 of SN-A.
        journal->Record(Entry(2, "5.1", 5100, &second));
        journal->Record(Entry(4, "5.2", 5200, &second));
        // Gone without ending its session, as after a kill: the session stays open, its lock is free.
        journal.reset();
    }
    Journal next(folder, Station());
    ASSERT_TRUE(next.Open());
    const std::vector<JournalOffer> offers = next.Offers(Workbook());
    // Four results lie in one open session, but SN-A was saved and done, which leaves the two of
    // SN-B in a single offer.
    ASSERT_EQ(offers.size(), 1u);
    const JournalOffer &offer = offers.front();
    ASSERT_EQ(offer.entries.size(), 2u);
    EXPECT_EQ(offer.entries[0].actValue, "5.1");
    EXPECT_EQ(offer.entries[1].actValue, "5.2");
    EXPECT_EQ(offer.entries[1].boardSerial, "SN-B");
    EXPECT_EQ(offer.board.uuid, second.uuid);
    EXPECT_EQ(offer.board.serial, "SN-B");
    EXPECT_EQ(offer.board.attempt, 2);
    EXPECT_EQ(offer.board.operatorName, "Olga");
    EXPECT_EQ(offer.board.startedAt, 5000);

    // The serial's history: SN-A once, SN-B up to attempt 2, at their last result.
    EXPECT_EQ(next.History("SN-A").attempts, 1);
    // SN-A finished at 1300, after its last measurement at 1200, and the later time counts. SN-B
    // has no finish time, so its measurement at 5200 does.
    EXPECT_EQ(next.History("SN-A").lastAt, 1300);
    // SN-B has one row with attempt 2, so this is the highest attempt number and not a count of
    // rows.
    EXPECT_EQ(next.History("SN-B").attempts, 2);
    EXPECT_EQ(next.History("SN-B").lastAt, 5200);
    EXPECT_EQ(next.History("SN-C").attempts, 0);
}
TEST_F(BoardJournal, BoardsGoWithTheirSessionsLongEndedUnlessTheServerStillWaitsForThem)
{
    // One day, 86400000 ms, past the time for which ended sessions are kept, so the result doesn't
    // hang on the exact limit.
    const qint64 longAgo = QDateTime::currentMSecsSinceEpoch() - Journal::kKeepEndedMs - 86400000LL;
    {
        Journal journal(folder, Station());
        ASSERT_TRUE(journal.Open());
        for (const char *serial : {"SN-OLD1", "SN-OLD2"}) {
            // Each board gets a session of its own, so one can go while the other stays.
            journal.OpenSession(Workbook(), 5);
            const Board b = MakeBoard(serial, 1, longAgo);
            journal.RecordBoard(b);
            journal.Record(Entry(2, "4.7", longAgo, &b));
            journal.EndSession(Journal::End::Closed);
        }
    }
    {
        JournalFile file(Path());
        file.Column(QStringLiteral("UPDATE session SET opened_at = %1").arg(longAgo));
        // Everything of SN-OLD1 is on the server; SN-OLD2's board row still waits.
        file.Column("UPDATE measurement SET synced = 1");
        file.Column("UPDATE board SET synced = 1 WHERE serial = 'SN-OLD1'");
    }
    {
        // Open alone does the clearing. With keepUnsent set, the one unsent board row is enough to
        // hold its session, although its measurement is marked as sent.
        Journal journal(folder, Station(true));
        ASSERT_TRUE(journal.Open());
    }
    JournalFile file(Path());
    EXPECT_EQ(file.Column("SELECT serial FROM board"), QStringList{"SN-OLD2"});
    EXPECT_EQ(file.Column("SELECT count(*) FROM session"), QStringList{"1"});
    // Without a server nothing waits: both go.
    {
        Journal journal(folder, Station());
        ASSERT_TRUE(journal.Open());
    }
    EXPECT_EQ(file.Column("SELECT count(*) FROM board"), QStringList{"0"});
    EXPECT_EQ(file.Column("SELECT count(*) FROM measurement"), QStringList{"0"});
}
}  // namespace
