/*
 * Runs the supervisor's store against a PostgreSQL server supplied by the fixture and checks the
 * station, board and component figures it reads. SetUp opens two connections to that server: the
 * store under test, and a named QPSQL connection through which Exec changes tables and inserts
 * rows. One test removes the tables, one rebuilds them in three shapes and reads the same five
 * measurements from each, and one inserts shuffled random results and compares kept figures with
 * figures worked out from all results. Tables must have their shape before rows go in, and rows
 * must be in before the store is asked.
 */
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>

#include "results/resultssettings.h"
#include "results/serverschema.h"
#include "pgserver.h"
#include "supervisor/store.h"

// What the store reads from servers of each shape: the first version (no judged values), step 3,
// and step 3 with the boards stations send once they give serials (board_serial, attempt,
// operator on every measurement, a board table with its sign-off).
namespace {
// Two characters repeated 32 times give 64, the length of a SHA-256 in hex. All rows share it, so
// they belong to one workbook.
const QString kSha = QStringLiteral("d4").repeated(32);

// The members are destroyed in reverse order, so the store goes before the server even without the
// explicit reset in TearDown.
class Store : public ::testing::Test {
protected:
    std::unique_ptr<PgServer> server;
    std::unique_ptr<ResultsStore> store;
    // Qt keeps connections in a process-wide list by name. The tests reuse this one, so TearDown
    // has to remove it before the next SetUp adds it again.
    const QString name = QStringLiteral("store-test");

    void SetUp() override
    {
        server = std::make_unique<PgServer>();
        // The skip returns from SetUp here, so neither the store nor the named connection exists
        // afterwards. GoogleTest still calls TearDown, which must cope with that.
        if (!server->Available())
            GTEST_SKIP() << server->Problem().toStdString();
        store = std::make_unique<ResultsStore>(PrepareServerConnection(server->ConnInfo()).options);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(PrepareServerConnection(server->ConnInfo()).options);
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        store.reset();
        // The name is missing when SetUp skipped. The false argument keeps database() from opening
        // the connection just to close it, and the temporary handle is gone before removeDatabase,
        // which wants no handle still in use.
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    // A failed statement is recorded with its SQL and the server's message, but the test goes on.
    // A caller that can't continue without it wraps the call in ASSERT_TRUE, as the bulk insert
    // below does.
    bool Exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name));
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    void Version1()
    {
        for (const char *sql : {ServerSchema::kMeasurementTable, ServerSchema::kVersionTable, ServerSchema::kLatestView})
            Exec(QLatin1String(sql));
    }
    // Runs the statements in array order on top of what Version1 created, so Version1 has to come
    // first.
    void Step3()
    {
        for (auto s = std::begin(ServerSchema::kStepV3); s != std::end(ServerSchema::kStepV3); ++s)
            Exec(QLatin1String(*s));
    }
    // Two boards of one station; R1 measured twice on the second, C1 NG on the first.
    void Rows(bool judged, bool boards)
    {
        // The optional columns are appended in the same order as their values in the loop below.
        // Changing one list without the other would put values in the wrong columns or make the
        // INSERT fail.
        const QString columns = QStringLiteral("station, workbook_sha256, sheet_row, measured_at, workbook_name, loc, act_value,"
                                               " act_unit, verdict, session_uuid, seq")
            + (judged ? QStringLiteral(", value_num, std_value, min_value, max_value, unit, source") : QString())
            + (boards ? QStringLiteral(", board_serial, attempt, operator") : QString());
        // The minute sets which result is the last one: R1 on the second board reads 4.6 at minute
        // 3 and 4.8 at minute 5, so 4.8 counts.
        struct R {
            const char *session;
            int row;
            const char *loc, *value, *verdict;
            int minute;
            const char *serial;
            int attempt;
        } rows[] = {
            {"11111111-1111-1111-1111-111111111111", 2, "R1", "4.7", "OK", 1, "SN-1", 1},
            {"11111111-1111-1111-1111-111111111111", 3, "C1", "130", "NG", 2, "SN-1", 1},
            {"22222222-2222-2222-2222-222222222222", 2, "R1", "4.6", "OK", 3, "SN-2", 1},
            {"22222222-2222-2222-2222-222222222222", 3, "C1", "101", "OK", 4, "SN-2", 1},
            {"22222222-2222-2222-2222-222222222222", 2, "R1", "4.8", "OK", 5, "SN-2", 1},
        };
        int seq = 0;
        for (const R &r : rows) {
            // Each arg call fills the lowest markers still left: %1 to %3 one at a time, %4 to %7
            // together, then %8. The session is %7 although it stands after the verdict, so the
            // order of the arguments matters.
            QString values = QStringLiteral("'line-1', '%1', %2, timestamptz '2026-12-24 08:00+00' + interval '%3 minutes',"
                                            " 'p.xls', '%4', '%5', 'x', '%6', '%7', %8")
                                 .arg(kSha)
                                 .arg(r.row)
                                 .arg(r.minute)
                                 .arg(QLatin1String(r.loc), QLatin1String(r.value), QLatin1String(r.verdict),
                                      QLatin1String(r.session))
                                 .arg(++seq);
            if (judged)
                values += QStringLiteral(", %1, '1', '0', '200', 'kohm', 'meter'").arg(QLatin1String(r.value));
            if (boards)
                values += QStringLiteral(", '%1', %2, 'ann'").arg(QLatin1String(r.serial)).arg(r.attempt);
            Exec(QStringLiteral("INSERT INTO measurement (%1) VALUES (%2)").arg(columns, values));
        }
    }
};

TEST_F(Store, AServerWithoutTablesSaysSo)
{
    // IF EXISTS lets the test start from whatever tables SetUp leaves, including none.
    Exec("DROP VIEW IF EXISTS measurement_latest");
    Exec("DROP TABLE IF EXISTS measurement, board, ketrin_schema CASCADE");
    std::vector<StationStatus> stations;
    QString error;
    EXPECT_FALSE(store->Stations(QDateTime::currentDateTime(), &stations, &error));
    EXPECT_TRUE(error.contains("no measurement table")) << error.toStdString();
}

TEST_F(Store, EachShapeOfTheServerIsRead)
{
    // The cases differ in what the server can tell. Without board_serial the serial is empty, and
    // without value_num there are no numbers to count, so n is 0 although act_value holds text
    // such as 4.7.
    const struct {
        const char *name;
        bool judged, boards;
        const char *serial;  // of the newest board
        int n;               // R1's numbers
    } cases[] = {
        {"first version", false, false, "", 0},
        {"step 3", true, false, "", 2},
        {"step 3 with boards", true, true, "SN-2", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // CASCADE also drops views built on the table, so Version1 can create its view afresh for
        // the next shape.
        Exec("DROP TABLE IF EXISTS measurement CASCADE");
        Exec("DROP TABLE IF EXISTS board");
        Version1();
        if (c.judged)
            Step3();
        if (c.boards) {
            Exec("ALTER TABLE measurement ADD COLUMN board_serial text, ADD COLUMN attempt integer, ADD COLUMN operator text");
            Exec("CREATE TABLE board (station text, serial text, attempt integer, workbook_sha256 text, operator text,"
                 " started timestamptz, finished timestamptz, signed_by text, decision text, comment text)");
            Exec(QStringLiteral("INSERT INTO board VALUES ('line-1', 'SN-2', 1, '%1', 'ann', now(), now(), 'bob', 'Accepted',"
                                " 'fine')").arg(kSha));
            // An older row of the same board (sent before its sign-off): counted once, the newest shown.
            Exec(QStringLiteral("INSERT INTO board VALUES ('line-1', 'SN-2', 1, '%1', 'ann', now() - interval '1 hour', NULL,"
                                " NULL, NULL, NULL)").arg(kSha));
        }
        Rows(c.judged, c.boards);

        std::vector<StationStatus> stations;
        QString error;
        // The time passed is the start of the day. The rows lie between 08:01 and 08:05 UTC on
        // that date, so both boards count as today's.
        ASSERT_TRUE(store->Stations(QDateTime::fromString("2026-12-24T00:00:00Z", Qt::ISODate), &stations, &error))
            << error.toStdString();
        ASSERT_EQ(stations.size(), 1u);
        EXPECT_EQ(stations[0].station, "line-1");
        // These three figures are of the station's newest board. R1 was measured twice there but
        // counts once, and the NG of C1 is on the earlier board, so ng is 0.
        EXPECT_EQ(stations[0].measured, 2);
        EXPECT_EQ(stations[0].total, 2);
        EXPECT_EQ(stations[0].ng, 0);
        EXPECT_EQ(stations[0].boardsToday, 2);
        EXPECT_EQ(stations[0].boardsTodayWithoutNg, 1);
        EXPECT_EQ(stations[0].boardsTodayFailed, 1);
        // One of two boards is without NG: 1 / 2 = 0.5.
        EXPECT_EQ(stations[0].YieldToday(), std::optional<double>(0.5));
        // Without a serial, a board is shown by the first eight characters of its session.
        EXPECT_EQ(stations[0].board, *c.serial ? QString(c.serial) : QString("22222222"));

        std::vector<BoardStatus> boards;
        // An empty station and a null time set no filter, so both boards come back.
        ASSERT_TRUE(store->Boards(QString(), QDateTime(), &boards, &error)) << error.toStdString();
        ASSERT_EQ(boards.size(), 2u);
        EXPECT_EQ(boards[0].session, "22222222-2222-2222-2222-222222222222");  // newest first
        EXPECT_EQ(boards[0].components, 2);
        EXPECT_EQ(boards[1].ng, 1);
        EXPECT_EQ(boards[0].serial, c.serial);
        EXPECT_EQ(boards[0].signedBy, c.boards ? "bob" : "");
        EXPECT_EQ(boards[0].decision, c.boards ? "Accepted" : "");
        EXPECT_EQ(boards[0].operatorName, c.boards ? "ann" : "");
        // Start and end come from the measurements, minutes 3 and 5, not from the board table,
        // whose started column holds now().
        EXPECT_EQ(boards[0].start, QDateTime::fromString("2026-12-24T08:03:00Z", Qt::ISODate));
        EXPECT_EQ(boards[0].end, QDateTime::fromString("2026-12-24T08:05:00Z", Qt::ISODate));
        boards.clear();
        ASSERT_TRUE(store->Boards("line-2", QDateTime(), &boards, &error));
        EXPECT_TRUE(boards.empty());
        // The first board's last result is at 08:02, before this limit, which leaves the second
        // board.
        ASSERT_TRUE(store->Boards("line-1", QDateTime::fromString("2026-12-24T08:02:30Z", Qt::ISODate), &boards, &error));
        EXPECT_EQ(boards.size(), 1u);

        Pages::Workbook workbook;
        std::vector<ComponentValue> values;
        ASSERT_TRUE(store->Components(kSha, &workbook, &values, &error)) << error.toStdString();
        EXPECT_EQ(workbook.name, "p.xls");
        EXPECT_EQ(workbook.boards, 2);
        const std::vector<ComponentStats> rows = AnalyseComponents(values);
        ASSERT_EQ(rows.size(), 2u);
        // The order of the two components is not what this test is about, so R1 is looked up in
        // either place.
        const ComponentStats &r1 = rows[0].loc == "R1" ? rows[0] : rows[1];
        EXPECT_EQ(r1.boards, 2);
        EXPECT_EQ(r1.summary.n, c.n);
        if (c.n) {
            EXPECT_EQ(NumbersOf(r1), (std::vector<double>{4.7, 4.8}));  // the second board's last R1
            EXPECT_EQ(r1.maxValue, "200");
        }
        values.clear();
        // One value per board is expected for the one component, again with its station and, where
        // the server stores it, its source.
        ASSERT_TRUE(store->Component(kSha, "C1", &workbook, &values, &error)) << error.toStdString();
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].station, "line-1");
        EXPECT_EQ(values[0].source, c.judged ? "meter" : "");
    }
}

// The figures the server keeps as rows arrive are those of every board's last result: rows sent
// in any order (a station that was offline sends late), a board measured again later, an older
// result of a board arriving after its newer one, a part marked NG without a number.
TEST_F(Store, TheKeptFiguresAreThoseOfEveryBoardsLastResult)
{
    // The fixed seed repeats the data from run to run with one standard library. Another library
    // may draw and shuffle differently, so the checks below rest on no exact drawn value.
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 1);
    struct M {
        QString station, serial;
        int row;
        qint64 ms;
        std::optional<double> value;
    };
    std::vector<M> rows;
    const qint64 t0 = 1798000000000LL;
    for (int b = 0; b < 60; ++b) {
        const QString station = QStringLiteral("line-%1").arg(b % 3);
        const QString serial = QStringLiteral("SN-%1").arg(b);
        for (int r = 2; r <= 4; ++r) {
            // Boards 46 to 59 get 0.2 more on row 3, four times the spread of 0.05, which moves
            // their centre from 4.7 to the upper limit of 4.9.
            std::optional<double> v = 4.7 + 0.05 * normal(random) + (b > 45 && r == 3 ? 0.2 : 0);
            // Board 13 loses its number on row 4 but still has a result, so that row ends with 60
            // boards and 59 numbers.
            if (b == 13 && r == 4)
                v.reset();
            rows.push_back({station, serial, r, t0 + b * 60000LL + r * 1000, v});
        }
        // At 30 s it is later than the board's first result for row 2, taken at 2 s, and still
        // before the next board begins at 60 s.
        if (b % 7 == 0)  // measured again later: this one counts
            rows.push_back({station, serial, 2, t0 + b * 60000LL + 30000, 4.7 + 0.05 * normal(random)});
        if (b % 11 == 0)  // an older result of the board, sent after: it changes nothing
            rows.push_back({station, serial, 3, t0 + b * 60000LL - 500, 9.9});
    }
    std::shuffle(rows.begin(), rows.end(), random);
    // There are 180 regular rows, 9 repeats and 6 older ones, 195 in all, so 28 statements, the
    // last with 6 rows. The server thus has to handle several rows per statement as well as late
    // ones.
    for (size_t i = 0; i < rows.size(); i += 7) {
        QStringList values;
        for (size_t k = i; k < std::min(rows.size(), i + 7); ++k) {
            const M &m = rows[k];
            // The session is made from the serial, so a board's repeat shares its session. The
            // last column of order, seq, follows the shuffled sending order, so measured_at has to
            // decide which result is last. Seventeen digits carry a double through text unchanged.
            values << QStringLiteral("('%1', '%2', %3, timestamptz 'epoch' + %4 * interval '1 millisecond', 'kept.xls', 'R%3',"
                                     " '%5', 'kohm', '%6', md5('%7')::uuid, %8, %9, '4.7', '4.5', '4.9', 'kohm', 'meter', '%7', 1,"
                                     " 'ann')")
                          .arg(m.station, kSha)
                          .arg(m.row)
                          .arg(m.ms)
                          .arg(m.value ? QString::number(*m.value, 'g', 17) : QStringLiteral("NG"),
                               m.value && *m.value > 4.5 && *m.value < 4.9 ? QStringLiteral("OK") : QStringLiteral("NG"),
                               m.serial)
                          .arg(k)
                          .arg(m.value ? QString::number(*m.value, 'g', 17) : QStringLiteral("NULL"));
        }
        ASSERT_TRUE(Exec(QStringLiteral("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name,"
                                        " loc, act_value, act_unit, verdict, session_uuid, seq, value_num, std_value, min_value,"
                                        " max_value, unit, source, board_serial, attempt, operator) VALUES %1")
                             .arg(values.join(", "))));
    }
    // As kept, and as worked out again from every result.
    Pages::Workbook keptBook, fromAll;
    std::vector<ComponentValue> recent, all;
    std::vector<KeptRow> kept;
    QString error;
    // Passing kept asks for the server's stored figures, one row per sheet row across the three
    // stations. The call below leaves it out and gets the values to work everything out again.
    ASSERT_TRUE(store->Components(kSha, &keptBook, &recent, &error, &kept)) << error.toStdString();
    ASSERT_EQ(kept.size(), 3u);
    ASSERT_TRUE(store->Components(kSha, &fromAll, &all, &error)) << error.toStdString();
    EXPECT_EQ(keptBook.boards, 60);
    EXPECT_EQ(fromAll.boards, 60);
    const std::vector<ComponentStats> a = AnalyseComponents(recent, Stats::RuleSet::Nelson, &kept);
    const std::vector<ComponentStats> b = AnalyseComponents(all, Stats::RuleSet::Nelson);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].loc.toStdString());
        EXPECT_EQ(a[i].sheetRow, b[i].sheetRow);
        EXPECT_EQ(a[i].loc, b[i].loc);
        EXPECT_EQ(a[i].boards, 60);
        EXPECT_EQ(a[i].boards, b[i].boards);
        EXPECT_EQ(a[i].ng, b[i].ng);
        EXPECT_EQ(a[i].summary.n, b[i].summary.n);
        EXPECT_EQ(a[i].summary.n, a[i].sheetRow == 4 ? 59 : 60);
        // The two ways add the numbers up differently, so rounding may differ in the last digits.
        // Min and max are picked rather than computed and must match exactly.
        EXPECT_NEAR(*a[i].summary.mean, *b[i].summary.mean, 1e-12);
        EXPECT_NEAR(*a[i].summary.sd, *b[i].summary.sd, 1e-10);
        EXPECT_NEAR(*a[i].summary.mrBar, *b[i].summary.mrBar, 1e-10);
        EXPECT_NEAR(*a[i].summary.cpk, *b[i].summary.cpk, 1e-8);
        EXPECT_EQ(a[i].summary.min, b[i].summary.min);
        EXPECT_EQ(a[i].summary.max, b[i].summary.max);
        EXPECT_EQ(a[i].alarms, b[i].alarms);
        EXPECT_EQ(a[i].violations, b[i].violations);
        EXPECT_LT(*a[i].summary.max, 9);  // the older result sent late is not counted
    }
    // R3 shifted over the last boards: the rules see it, and it leads the page.
    EXPECT_EQ(a.front().loc, "R3");
    EXPECT_GT(a.front().alarms, 0);
}
}  // namespace
