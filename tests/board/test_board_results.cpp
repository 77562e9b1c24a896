// Boards on a real PostgreSQL results server: the step that adds them to a server whose tables
// an older version made, the measurements with their serials, a board brought up to date.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "../journal/journaltest.h"
#include "results/resultsreplication.h"
#include "results/serverschema.h"
#include "pgserver.h"

namespace {
// Puts boards and measurements into a Journal in a temporary folder, lets ResultsReplication carry
// them to the PostgreSQL server that PgServer provides, and compares what SQL on that server
// returns with what was journaled. A test opens a journal and records into it, starts the
// replication on the journal's database file, waits until the expected rows can be counted, and
// then checks their contents. Checks go through a separate named connection, so they see just what
// the replication has committed. Sending runs at its own pace, so a wait on a condition with kWait
// milliseconds as its limit comes before the first look at new rows.
constexpr int kWait = 30000;

// Members are destroyed in reverse order of declaration, so the temporary folder outlives the
// server and the replication that work with files in it. Keep dir first when adding members.
class BoardResults : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<PgServer> server;
    std::unique_ptr<ResultsReplication> rep;
    // Qt keeps connection names in one registry for the whole process, so the name carries a fresh
    // UUID and cannot collide with a connection of another fixture.
    const QString queryName = QStringLiteral("board-server-") + QUuid::createUuid().toString();

    void SetUp() override
    {
        server = std::make_unique<PgServer>();
        // A skip here leaves the test body out, but TearDown still runs. It then finds rep null
        // and queryName unregistered, and both of its steps cope with that.
        if (!server->Available())
            GTEST_SKIP() << server->Problem().toStdString();
        rep = std::make_unique<ResultsReplication>();
    }
    void TearDown() override
    {
        // The replication goes before the server, which is destroyed later with the fixture's
        // members, so it does not spend its end trying to reach a server that has gone.
        rep.reset();
        if (QSqlDatabase::contains(queryName)) {
            // The false keeps Qt from opening the connection just to close it. The handle is a
            // temporary that dies with this statement, because removeDatabase wants no handle on
            // the connection left alive.
            QSqlDatabase::database(queryName, false).close();
            QSqlDatabase::removeDatabase(queryName);
        }
    }
    QString Folder() const { return dir.filePath("ketrin"); }
    // Starts the replication as station line-4 on the journal in Folder(). The callers have opened
    // that journal first and pass it the same station name. The waits are set to fractions of a
    // second, 20 to 200 ms for backoff and 50 ms for the idle poll, so a retry or a quiet spell
    // costs little of kWait.
    bool Start()
    {
        ResultsSettings s;
        s.server = server->ConnInfo();
        s.station = "line-4";
        ReplicationOptions o;
        o.backoffFirstMs = 20;
        o.backoffCapMs = 200;
        o.idlePollMs = 50;
        return rep->Start(s, QDir(Folder()).filePath("journal.db"), o);
    }
    // Registers the connection at the first call and opens it whenever it is found closed. A
    // failed open is not reported here: the handle comes back closed, and the query run on it
    // fails with the error that Exec or Column then shows.
    QSqlDatabase Db()
    {
        if (!QSqlDatabase::contains(queryName)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), queryName);
            // The whole connection string goes in as connect options, so no host, database or user
            // name is set separately.
            db.setConnectOptions(PrepareServerConnection(server->ConnInfo()).options);
        }
        QSqlDatabase db = QSqlDatabase::database(queryName, false);
        if (!db.isOpen())
            db.open();
        return db;
    }
    // Reports a failed statement with its SQL and the server's message, yet returns the outcome
    // too: a fatal assertion cannot be used in a function that returns a value, so the callers
    // wrap this in ASSERT_TRUE to stop the test.
    bool Exec(const QString &sql)
    {
        QSqlQuery q(Db());
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Returns the first column of the result as text. A failed query gives a single "error: ..."
    // entry, which matches no expected list: a comparison shows the server's message, and a wait
    // simply polls again. NULL would read as an empty string, which is why the queries spell it
    // out with coalesce.
    QStringList Column(const QString &sql)
    {
        QStringList values;
        QSqlQuery q(Db());
        if (!q.exec(sql))
            return {QStringLiteral("error: ") + q.lastError().text()};
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    // Each call draws a new uuid, so two boards with the same serial stay two boards, while
    // recording the same Board object again concerns the one already known. Times are milliseconds
    // since the epoch.
    static Board MakeBoard(const QString &serial, int attempt, qint64 started)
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
    static JournalEntry Entry(int sheetRow, qint64 at, const Board &b)
    {
        JournalEntry e;
        e.sheetRow = sheetRow;
        // The designator is one less than the sheet row, as the header takes row 1: sheet row 2
        // gives R1, row 4 gives R3.
        e.loc = QStringLiteral("R%1").arg(sheetRow - 1);
        e.actValue = "4.7";
        e.actUnit = "kohm";
        e.verdict = "OK";
        e.measuredAt = at;
        // The entry copies the board's identity as it is at this moment; later changes to the
        // Board object do not reach it.
        e.boardUuid = b.uuid;
        e.boardSerial = b.serial;
        e.attempt = b.attempt;
        e.operatorName = b.operatorName;
        return e;
    }
};

TEST_F(BoardResults, AnOlderServerTakesTheNewColumnsAndEveryBoardArrives)
{
    // A server as the first version made it, with a row of its own.
    ASSERT_TRUE(Exec("DROP VIEW IF EXISTS measurement_latest"));
    // CASCADE also removes whatever still depends on these tables, so the old layout can be
    // created again under the same names.
    ASSERT_TRUE(Exec("DROP TABLE IF EXISTS measurement, board, ketrin_schema CASCADE"));
    ASSERT_TRUE(Exec(QLatin1String(ServerSchema::kMeasurementTable)));
    ASSERT_TRUE(Exec(QLatin1String(ServerSchema::kVersionTable)));
    // This row marks step 1 as done, which leaves the later ones to Apply. The version list
    // checked below must then run from 1 to 12 with each number once.
    ASSERT_TRUE(Exec("INSERT INTO ketrin_schema (version) VALUES (1)"));
    ASSERT_TRUE(Exec(QLatin1String(ServerSchema::kLatestView)));
    // The insert names no board columns, because the table does not have them yet. Apply has to
    // add them without losing this row.
    ASSERT_TRUE(Exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                     " act_value, act_unit, verdict, session_uuid, seq) VALUES ('line-1', 'old', 2, now(), 'old.xls',"
                     " 'R1', '1', 'ohm', 'OK', gen_random_uuid(), 1)"));
    // Its administrator takes the later steps (ketrin-schema); stations change nothing.
    {
        QSqlDatabase db = Db();
        QString error;
        ASSERT_TRUE(ServerSchema::Apply(db, &error)) << error.toStdString();
    }

    Journal journal(Folder(), Journal::Options{"line-4", true});
    ASSERT_TRUE(journal.Open());
    WorkbookIdentity list;
    list.path = "/boards/list.xls";
    list.sha256 = "list-sha";
    journal.OpenSession(list, 5);
    Board first = MakeBoard("SN-0001", 1, 1800000000000);
    // The board is journaled when it begins and again below once it has finished. Both calls carry
    // the same uuid, so the four RecordBoard calls before Start must end as three rows.
    journal.RecordBoard(first);
    journal.Record(Entry(2, 1800000001000, first));
    journal.Record(Entry(3, 1800000002000, first));
    first.finishedAt = 1800000003000;
    journal.RecordBoard(first);
    // A second attempt at the same serial, with its own uuid. It never gets a finishedAt, so its
    // finished column is expected to stay NULL.
    Board again = MakeBoard("SN-0001", 2, 1800000010000);
    journal.RecordBoard(again);
    journal.Record(Entry(2, 1800000011000, again));
    // A board without a serial still has to arrive: its own row keeps an empty serial, while its
    // measurement shows NULL in board_serial.
    Board unnamed = MakeBoard("", 1, 1800000020000);
    journal.RecordBoard(unnamed);
    journal.Record(Entry(4, 1800000021000, unnamed));
    // Started after everything has been journaled, so the replication meets a backlog and not a
    // live stream.
    ASSERT_TRUE(Start());

    // Five is the old row of line-1 plus the four entries recorded above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column("SELECT count(*) FROM measurement") == QStringList{"5"}; }, kWait))
        << Column("SELECT count(*) FROM measurement").join(",").toStdString() << rep->LastError().toStdString();
    // Boards get a wait of their own, since a complete count of measurements does not prove that
    // the last board has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column("SELECT count(*) FROM board") == QStringList{"3"}; }, kWait))
        << rep->LastError().toStdString();
    EXPECT_EQ(Column("SELECT string_agg(version::text, ',' ORDER BY version) FROM ketrin_schema"), QStringList{"1,2,3,4,5,6,7,8,9,10,11,12"});
    // The old row keeps NULL; each new one names its board.
    EXPECT_EQ(Column("SELECT loc || '|' || coalesce(board_serial, 'NULL') || '|' || coalesce(attempt::text, 'NULL')"
                     " || '|' || coalesce(operator, 'NULL') FROM measurement ORDER BY measured_at"),
              (QStringList{"R1|NULL|NULL|NULL", "R1|SN-0001|1|Olga", "R2|SN-0001|1|Olga", "R1|SN-0001|2|Olga",
                           "R3|NULL|1|Olga"}));
    // Concatenating NULL gives NULL in SQL, so finished is coalesced. The line for the unnamed
    // board starts with a bar because its serial is an empty string; a NULL serial would have
    // blanked the whole line. Multiplying the epoch seconds by 1000 gives back the journal's
    // milliseconds, such as 1800000003000.
    EXPECT_EQ(Column("SELECT serial || '|' || attempt || '|' || workbook_sha256 || '|' || operator || '|'"
                     " || (extract(epoch FROM started) * 1000)::bigint || '|'"
                     " || coalesce((extract(epoch FROM finished) * 1000)::bigint::text, 'NULL') || '|' || station"
                     " FROM board ORDER BY started"),
              (QStringList{"SN-0001|1|list-sha|Olga|1800000000000|1800000003000|line-4",
                           "SN-0001|2|list-sha|Olga|1800000010000|NULL|line-4",
                           "|1|list-sha|Olga|1800000020000|NULL|line-4"}));
    // The latest verdicts are per board: both attempts of SN-0001 keep their row R1.
    EXPECT_EQ(Column("SELECT count(*) FROM measurement_latest WHERE station = 'line-4' AND sheet_row = 2"),
              QStringList{"2"});

    // A sign-off after the board went to the server: the server's row is brought up to date.
    first.signedBy = "Ada";
    first.decision = BoardDecision::Accepted;
    // Double quotes, single quotes and a semicolon must reach the server unchanged, which shows
    // that the text is not taken as part of a statement.
    first.comment = "R2 \"reworked\"; 'checked'";
    journal.RecordBoard(first);
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Column("SELECT signed_by FROM board WHERE serial = 'SN-0001' AND attempt = 1") == QStringList{"Ada"}; },
        kWait));
    EXPECT_EQ(Column("SELECT decision || '|' || comment FROM board WHERE serial = 'SN-0001' AND attempt = 1"),
              QStringList{"Accepted|R2 \"reworked\"; 'checked'"});
    // Still three: the sign-off changed the existing row and did not add a second one for the same
    // board.
    EXPECT_EQ(Column("SELECT count(*) FROM board"), QStringList{"3"});
    JournalFile file(QDir(Folder()).filePath("journal.db"));
    // The journal's own mark is awaited separately, because a row can be visible on the server
    // before the journal has noted it as sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return file.Column("SELECT count(*) FROM board WHERE synced = 1") == QStringList{"3"}; },
                                kWait));
    // Four, not five: the old row of line-1 was inserted straight into the server and never passed
    // through this journal.
    EXPECT_EQ(file.Column("SELECT count(*) FROM measurement WHERE synced = 1"), QStringList{"4"});
}

// Covers three states of a board: saved with parts still missing, abandoned, and just begun. The
// first is then measured to the end, to show that a result already sent is replaced on the server.
TEST_F(BoardResults, ABoardsResultAndCountsReachTheJournalAndTheServerAndFollowItsChanges)
{
    Journal journal(Folder(), Journal::Options{"line-4", true});
    ASSERT_TRUE(journal.Open());
    WorkbookIdentity list;
    list.path = "/boards/list.xls";
    list.sha256 = "list-sha";
    journal.OpenSession(list, 5);
    Board saved = MakeBoard("SN-R1", 1, 1800000000000);
    journal.RecordBoard(saved);  // begun: no result yet
    journal.Record(Entry(2, 1800000001000, saved));
    saved.finishedAt = 1800000003000;
    saved.result = "incomplete";
    saved.measured = 1;
    saved.total = 4;
    journal.RecordBoard(saved);
    Board left = MakeBoard("SN-R2", 1, 1800000010000);
    journal.RecordBoard(left);
    journal.Record(Entry(2, 1800000011000, left));
    // This board gets a result and counts and is marked done, but has no finishedAt, unlike the
    // saved one above.
    left.result = "abandoned";
    left.measured = 1;
    left.total = 4;
    left.done = true;
    journal.RecordBoard(left);
    Board open = MakeBoard("SN-R3", 1, 1800000020000);
    journal.RecordBoard(open);
    JournalFile file(QDir(Folder()).filePath("journal.db"));
    // Checked before the replication starts, so a wrong value here comes from the journal and not
    // from the transfer. The journal's database accepts a number and a text in one coalesce; the
    // server's query below needs the ::text casts.
    EXPECT_EQ(file.Column("SELECT serial || '|' || coalesce(result, 'NULL') || '|' || coalesce(measured, 'NULL') || '|'"
                          " || coalesce(total, 'NULL') FROM board ORDER BY id"),
              (QStringList{"SN-R1|incomplete|1|4", "SN-R2|abandoned|1|4", "SN-R3|NULL|NULL|NULL"}));
    ASSERT_TRUE(Start());
    const QString sql = "SELECT serial || '|' || coalesce(result, 'NULL') || '|' || coalesce(measured::text, 'NULL')"
                        " || '|' || coalesce(total::text, 'NULL') FROM board ORDER BY started";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column("SELECT count(*) FROM board") == QStringList{"3"}; }, kWait))
        << rep->LastError().toStdString();
    EXPECT_EQ(Column(sql), (QStringList{"SN-R1|incomplete|1|4", "SN-R2|abandoned|1|4", "SN-R3|NULL|NULL|NULL"}));

    // Measured on and saved again: the new result goes to the server too.
    saved.finishedAt = 1800000005000;
    saved.result = "pass";
    saved.measured = 4;
    journal.RecordBoard(saved);
    rep->Wake();
    // value(0) gives an empty string for an empty list, so polling cannot index out of range.
    // Sorting by started puts SN-R1 first, and its total of 4 was set at the earlier save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column(sql).value(0) == "SN-R1|pass|4|4"; }, kWait))
        << Column(sql).join(",").toStdString();
    EXPECT_EQ(Column("SELECT count(*) FROM board"), QStringList{"3"});
}

TEST_F(BoardResults, AStationLoggedInUnderItsOwnNameSendsAndUpdatesOnlyItsBoards)
{
    // A first station sends its board.
    Journal journal(Folder(), Journal::Options{"line-4", true});
    ASSERT_TRUE(journal.Open());
    WorkbookIdentity list;
    list.path = "/boards/list.xls";
    list.sha256 = "list-sha";
    journal.OpenSession(list, 5);
    Board b = MakeBoard("SN-0002", 1, 1800000000000);
    journal.RecordBoard(b);
    journal.Record(Entry(2, 1800000001000, b));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column("SELECT count(*) FROM board") == QStringList{"1"}; }, kWait));
    // The same replication object is started again below for the other station, so its work for
    // line-4 ends here.
    rep->Stop();

    // Another station, with no more than the rights of ketrin_station: its login is its name.
    ASSERT_TRUE(Exec("CREATE ROLE \"line-5\" LOGIN IN ROLE ketrin_station"));
    // The second station gets a folder and a journal of its own, as it would on another machine.
    QTemporaryDir other;
    Journal second(other.filePath("ketrin"), Journal::Options{"line-5", true});
    ASSERT_TRUE(second.Open());
    second.OpenSession(list, 5);
    Board c = MakeBoard("SN-0003", 1, 1800000005000);
    second.RecordBoard(c);
    second.Record(Entry(2, 1800000006000, c));
    c.finishedAt = 1800000007000;
    c.signedBy = "Ada";
    c.decision = BoardDecision::Rejected;
    second.RecordBoard(c);
    ResultsSettings s;
    // The login is changed by editing the text of the connection string. If that text no longer
    // contained "user=ketrin", nothing would be replaced and the test would run with the first
    // login's rights without noticing.
    s.server = server->ConnInfo().replace("user=ketrin", "user=line-5");
    s.station = "line-5";
    ReplicationOptions o;
    o.backoffFirstMs = 20;
    o.backoffCapMs = 200;
    o.idlePollMs = 50;
    ASSERT_TRUE(rep->Start(s, QDir(other.filePath("ketrin")).filePath("journal.db"), o));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column("SELECT count(*) FROM board WHERE station = 'line-5'") == QStringList{"1"}; },
                                kWait))
        << rep->LastError().toStdString();
    // The board was recorded twice before the start, so its sign-off must already be in the row
    // that is counted above.
    EXPECT_EQ(Column("SELECT serial || '|' || signed_by || '|' || decision FROM board WHERE station = 'line-5'"),
              QStringList{"SN-0003|Ada|Rejected"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Column("SELECT count(*) FROM measurement WHERE board_serial = 'SN-0003'") == QStringList{"1"}; }, kWait));
    // The version list is the same as a full schema has, so a login with a station's rights works
    // with the tables as they stand.
    EXPECT_EQ(Column("SELECT string_agg(version::text, ',' ORDER BY version) FROM ketrin_schema"), QStringList{"1,2,3,4,5,6,7,8,9,10,11,12"});
    // A statement refused for lack of rights would leave its message here even if the rows had
    // arrived by another attempt.
    EXPECT_TRUE(rep->LastError().isEmpty()) << rep->LastError().toStdString();
}

// Works in two halves. First the replication sends a signed board and then a second signature;
// after that a direct login as the station tries to alter the signed rows and must be refused.
// Additions that leave the signed content alone must still pass.
TEST_F(BoardResults, ASignedBoardIsLockedOnTheServerForItsStation)
{
    // The role has to exist before the replication logs in with it. Its name equals the station
    // name, and its rights come from membership in ketrin_station.
    ASSERT_TRUE(Exec("CREATE ROLE \"line-6\" LOGIN IN ROLE ketrin_station"));
    Journal journal(Folder(), Journal::Options{"line-6", true});
    ASSERT_TRUE(journal.Open());
    WorkbookIdentity list;
    list.path = "/boards/list.xls";
    list.sha256 = "list-sha";
    journal.OpenSession(list, 5);
    Board b = MakeBoard("SN-0006", 1, 1800000010000);
    // The fields are given by position. The query on the part and drawing columns below lists them
    // in the same order, so two swapped fields would show there.
    b.fai = FaiRecord{"PN-100", "Power board", "C", "DWG-100", "4", "7", "Acme", "WO-55", "partial", "R7 changed"};
    b.instrument = "e4980a";
    b.corrections = "1000 Hz 2027-01-14T08:00:00Z";
    journal.RecordBoard(b);
    journal.Record(Entry(2, 1800000011000, b));
    b.finishedAt = 1800000012000;
    // signedAt below repeats the time of this signature, 1800000013000, which is later than the
    // measurement at 1800000011000 and the finish at 1800000012000.
    b.signatures = {Signature{"inspector", "ada", BoardDecision::Accepted, "fine", 1800000013000}};
    b.signedAt = 1800000013000;
    b.signedBy = "ada";
    b.decision = BoardDecision::Accepted;
    b.comment = "fine";
    journal.RecordBoard(b);
    ResultsSettings s;
    s.server = server->ConnInfo().replace("user=ketrin", "user=line-6");
    s.station = "line-6";
    ReplicationOptions o;
    o.backoffFirstMs = 20;
    o.backoffCapMs = 200;
    o.idlePollMs = 50;
    ASSERT_TRUE(rep->Start(s, QDir(Folder()).filePath("journal.db"), o));
    // The signed board arrives with its signatures, and so does its result measured before them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Column("SELECT count(*) FROM measurement WHERE board_serial = 'SN-0006'") == QStringList{"1"}; }, kWait))
        << rep->LastError().toStdString();
    // The table the results land in is the partitioned one of a new server.
    EXPECT_EQ(Column("SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass"), QStringList{"p"});
    // What the first article is of, in the board's columns.
    EXPECT_EQ(Column("SELECT concat_ws('|', part_number, part_name, part_revision, drawing_number, drawing_revision,"
                     " bom_revision, customer, lot, fai_kind, fai_reason) FROM board WHERE serial = 'SN-0006'"),
              QStringList{"PN-100|Power board|C|DWG-100|4|7|Acme|WO-55|partial|R7 changed"});
    EXPECT_EQ(Column("SELECT instrument || '|' || corrections FROM board WHERE serial = 'SN-0006'"),
              QStringList{"e4980a|1000 Hz 2027-01-14T08:00:00Z"});
    // The time is stored twice in different forms: as a plain number of milliseconds inside the
    // JSON and as a timestamp in signed_at. Both must come back as 1800000013000.
    EXPECT_EQ(Column("SELECT signatures->0->>'account' || '|' || (signatures->0->>'at') || '|'"
                     " || (extract(epoch FROM signed_at) * 1000)::bigint FROM board WHERE serial = 'SN-0006'"),
              QStringList{"ada|1800000013000|1800000013000"});

    // The approver's signature is added through the journal and the replication.
    b.signatures << Signature{"approver", "carl", BoardDecision::Accepted, "", 1800000014000};
    b.signedBy = "carl";
    b.comment.clear();
    journal.RecordBoard(b);
    // No Wake is called here, so the change has to be picked up without one. The expected text is
    // the number of signatures, 2, directly followed by the last signer's name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Column("SELECT jsonb_array_length(signatures) || signed_by FROM board WHERE serial = 'SN-0006'")
                  == QStringList{"2carl"}; },
        kWait))
        << rep->LastError().toStdString();
    // With the replication stopped, the statements below are the only ones this test sends under
    // the station's login.
    rep->Stop();

    // The station itself, logged in under its name, cannot change the signed board's rows.
    const QString name = "station-line-6";
    {
        // Both the handle and the query live in this block, so they are gone before removeDatabase
        // is called after it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setConnectOptions(PrepareServerConnection(s.server).options);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // Two kinds of refusal are expected. "is signed" answers changes to a signed board,
        // including removing the second signature with "- 1" or rewriting the first one's
        // decision; "permission denied" answers statements the role has no right to. The refused
        // insert belongs to attempt 1 and is measured at 1800000013500, after the first signature
        // at 1800000013000.
        const struct {
            const char *sql;
            const char *error;
        } refused[] = {
            {"UPDATE board SET finished = finished + interval '1 second' WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE board SET operator = 'Mallory' WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE board SET part_revision = 'D' WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE board SET instrument = 'other' WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE board SET signatures = NULL, signed_at = NULL WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE board SET signatures = signatures - 1 WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE board SET signatures = jsonb_set(signatures, '{0,decision}', '\"Rejected\"')"
             " WHERE serial = 'SN-0006'", "is signed"},
            {"UPDATE measurement SET act_value = '9' WHERE board_serial = 'SN-0006'", "permission denied"},
            {"DELETE FROM board WHERE serial = 'SN-0006'", "permission denied"},
            {"INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc, act_value,"
             " act_unit, verdict, session_uuid, seq, board_serial, attempt) VALUES ('line-6', 'list-sha', 3,"
             " timestamptz 'epoch' + 1800000013500 * interval '1 millisecond', 'list.xls', 'C2', '1', 'uF', 'OK',"
             " gen_random_uuid(), 9, 'SN-0006', 1)", "is signed"},
        };
        // No transaction is open, so each statement stands alone. Inside one, the first refusal
        // would make the server reject the rest for a different reason.
        for (const auto &r : refused) {
            EXPECT_FALSE(q.exec(r.sql)) << r.sql;
            EXPECT_TRUE(q.lastError().text().contains(r.error)) << r.sql << ": " << q.lastError().text().toStdString();
            // The first two characters of the SQLSTATE give its class: 23 is an integrity
            // constraint violation, 42 covers insufficient privilege. This tells the two kinds
            // apart without relying on the message alone.
            EXPECT_EQ(q.lastError().nativeErrorCode().left(2), QString(r.error == QStringLiteral("is signed") ? "23" : "42"))
                << r.sql;
        }
        // The group's rights taken with SET ROLE change nothing: the row is still the station's own,
        // and still signed.
        ASSERT_TRUE(q.exec("SET ROLE ketrin_station")) << q.lastError().text().toStdString();
        EXPECT_FALSE(q.exec("UPDATE board SET operator = 'Mallory' WHERE serial = 'SN-0006'"));
        EXPECT_TRUE(q.lastError().text().contains("is signed")) << q.lastError().text().toStdString();
        // Back to the station's own login role, so the permitted statements below are tried under
        // the same identity as the refused ones.
        ASSERT_TRUE(q.exec("RESET ROLE"));
        // A third signature may still be added; a result of another attempt is taken.
        EXPECT_TRUE(q.exec("UPDATE board SET signatures = signatures || '[{\"role\": \"operator\"}]'::jsonb"
                           " WHERE serial = 'SN-0006'"))
            << q.lastError().text().toStdString();
        // The same row as the refused insert except for attempt 2, which shows that the lock
        // belongs to the signed attempt and not to the serial.
        EXPECT_TRUE(q.exec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                           " act_value, act_unit, verdict, session_uuid, seq, board_serial, attempt) VALUES ('line-6',"
                           " 'list-sha', 3, timestamptz 'epoch' + 1800000013500 * interval '1 millisecond', 'list.xls',"
                           " 'C2', '1', 'uF', 'OK', gen_random_uuid(), 9, 'SN-0006', 2)"))
            << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Counted for attempt 1 alone, since the insert accepted above added a row for attempt 2.
    EXPECT_EQ(Column("SELECT count(*) FROM measurement WHERE board_serial = 'SN-0006' AND attempt = 1"), QStringList{"1"});
    // The finish time and the operator are those sent before the refused updates, so none of them
    // left a trace.
    EXPECT_EQ(Column("SELECT (extract(epoch FROM finished) * 1000)::bigint || operator FROM board WHERE serial = 'SN-0006'"),
              QStringList{"1800000012000Olga"});
}
}  // namespace
