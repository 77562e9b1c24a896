#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include "results/serverschema.h"
#include <memory>

#include "app/settingsfile.h"
#include "results/replicationworker.h"
#include "results/resultsreplication.h"
#include "results/resultssettings.h"
#include "results/serverschema.h"
#include "pgserver.h"
#include "testjournal.h"
#include "journal/journal.h"

namespace {
// Upper limit in milliseconds for one wait. qWaitFor returns as soon as its condition holds, so
// the generous limit costs time only in a failing test, and it runs the event loop meanwhile,
// which queued signals need.
constexpr int kWait = 30000;

// --- the connection string, the settings and the error classes: no server needed

struct ConnectionCase {
    const char *given;
    // Parts expected both in options, which goes to the database driver, and in display. The
    // entries of absent may be in neither.
    QStringList contains;
    QStringList absent;
    // An error and a warning are different outcomes: a password in the string gives only a warning
    // and the rest of the string stays usable, while an unknown key or an open quote gives an
    // error.
    bool error;
    bool warning;
};

TEST(ServerConnection, OptionsAreAddedUnlessSetAndNoPasswordIsTaken)
{
    // A default is added only where the string sets none: with connect_timeout=9 given, '2' must
    // not appear beside it. Both forms that libpq accepts, key=value and URI, have to give the
    // same quoted pairs. The value with a semicolon is an error because Qt uses semicolons to
    // separate connect options.
    const ConnectionCase cases[] = {
        {"host=db.factory dbname=results",
         {"host='db.factory'", "dbname='results'", "connect_timeout='2'", "keepalives='1'", "keepalives_idle='5'",
          "keepalives_interval='2'", "keepalives_count='2'", "tcp_user_timeout='5000'"},
         {},
         false,
         false},
        {"host=db connect_timeout=9 tcp_user_timeout=100", {"connect_timeout='9'", "tcp_user_timeout='100'"},
         {"connect_timeout='2'", "tcp_user_timeout='5000'"}, false, false},
        {"postgresql://qa@db.factory:5433/results?sslmode=require",
         {"host='db.factory'", "port='5433'", "user='qa'", "dbname='results'", "sslmode='require'", "connect_timeout='2'"},
         {},
         false,
         false},
        {"host=db password=secret", {"host='db'"}, {"secret", "password"}, false, true},
        {"postgresql://qa:secret@db/results", {"user='qa'"}, {"secret", "password"}, false, true},
        {"host='my db' application_name='o\\'brien'", {"host='my db'", "application_name='o\\'brien'"}, {}, false, false},
        {"host=db nonsense=1", {}, {}, true, false},
        {"host='db", {}, {}, true, false},
        {"host=db options='-c a=1;b'", {}, {}, true, false},
    };
    for (const ConnectionCase &c : cases) {
        SCOPED_TRACE(c.given);
        const ServerConnection s = PrepareServerConnection(QString::fromUtf8(c.given));
        EXPECT_EQ(!s.error.isEmpty(), c.error) << s.error.toStdString();
        EXPECT_EQ(!s.warning.isEmpty(), c.warning) << s.warning.toStdString();
        for (const QString &part : c.contains) {
            EXPECT_TRUE(s.options.contains(part)) << s.options.toStdString();
            EXPECT_TRUE(s.display.contains(part)) << s.display.toStdString();
        }
        for (const QString &part : c.absent) {
            EXPECT_FALSE(s.options.contains(part)) << s.options.toStdString();
            EXPECT_FALSE(s.display.contains(part)) << s.display.toStdString();
        }
    }
}

TEST(ResultsSettingsTest, TheEnvironmentOverridesTheSettingsFile)
{
    {
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        settings.remove(QStringLiteral("results"));
    }
    qunsetenv("KETRIN_RESULTS_DB");
    qunsetenv("KETRIN_STATION");
    ResultsSettings s = ResultsSettings::Load();
    EXPECT_FALSE(s.Enabled());
    EXPECT_EQ(s.station, QSysInfo::machineHostName());
    {
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        settings.setValue(QStringLiteral("results/server"), QStringLiteral("host=db.factory dbname=results"));
        settings.setValue(QStringLiteral("results/station"), QStringLiteral("line-3"));
    }
    s = ResultsSettings::Load();
    EXPECT_TRUE(s.Enabled());
    EXPECT_EQ(s.server, "host=db.factory dbname=results");
    EXPECT_EQ(s.station, "line-3");
    EXPECT_EQ(s.idleDisconnectS, 60);
    for (const auto &[text, seconds] : {std::pair<const char *, int>{"5", 5}, {"0", 0}, {"-3", 60}, {"soon", 60}}) {
        QSettings(kSettingsOrganization, kSettingsApplication).setValue(QStringLiteral("results/idle_disconnect_s"), text);
        EXPECT_EQ(ResultsSettings::Load().idleDisconnectS, seconds) << text;
    }
    qputenv("KETRIN_RESULTS_DB", "host=other");
    qputenv("KETRIN_STATION", "line-9");
    s = ResultsSettings::Load();
    EXPECT_EQ(s.server, "host=other");
    EXPECT_EQ(s.station, "line-9");
    qputenv("KETRIN_RESULTS_DB", "");  // set and empty: no replication, whatever the file says
    EXPECT_FALSE(ResultsSettings::Load().Enabled());
    qunsetenv("KETRIN_RESULTS_DB");
    qunsetenv("KETRIN_STATION");
    QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("results"));
}

// A station name the server cannot take is refused when the settings are read, naming the
// setting; such settings start no replication, and the reason is the one the operator is shown.
TEST(ResultsSettingsTest, AStationNameThatCannotBeSentIsRefusedNamingTheSetting)
{
    qunsetenv("KETRIN_STATION");
    qputenv("KETRIN_RESULTS_DB", "host=/nonexistent dbname=results");
    const QString e = QString::fromUtf8("\u00e9");
    const struct {
        QString name;
        bool fromEnvironment;
        const char *problem; // empty: taken
    } cases[] = {
        {QStringLiteral("line") + QChar(0) + QStringLiteral("-7"), false, "a control character (U+0000)"},
        {QStringLiteral("line\t7"), false, "a control character (U+0009)"},
        {QStringLiteral("line\x1b[7m"), true, "a control character (U+001B)"},
        {QStringLiteral("line") + QChar(0x7f), false, "a control character (U+007F)"},
        {QStringLiteral("line") + QChar(0x85) + QStringLiteral("7"), true, "a control character (U+0085)"},
        {e.repeated(32), false, "it is 64 bytes long, and the results server takes names of at most 63 bytes"},
        {QString(64, QLatin1Char('a')), true, "it is 64 bytes long"},
        {QString(63, QLatin1Char('a')), false, ""},
        {e.repeated(31) + QLatin1Char('x'), true, ""},
        {QString::fromUtf8("\u7ebf-7 \"A\""), false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toUtf8().toPercentEncoding().toStdString());
        {
            QSettings settings(kSettingsOrganization, kSettingsApplication);
            settings.setValue(QStringLiteral("results/station"), c.fromEnvironment ? QStringLiteral("line-1") : c.name);
        }
        if (c.fromEnvironment)
            qputenv("KETRIN_STATION", c.name.toUtf8());
        const ResultsSettings s = ResultsSettings::Load();
        qunsetenv("KETRIN_STATION");
        ResultsReplication rep;
        if (!*c.problem) {
            EXPECT_TRUE(s.stationProblem.isEmpty()) << s.stationProblem.toStdString();
            EXPECT_EQ(s.station, c.name);
            continue;
        }
        const QString setting = c.fromEnvironment ? QStringLiteral("KETRIN_STATION") : QStringLiteral("results/station");
        EXPECT_TRUE(s.stationProblem.startsWith(QStringLiteral("The station name in %1 cannot be used: ").arg(setting)))
            << s.stationProblem.toStdString();
        EXPECT_TRUE(s.stationProblem.contains(QLatin1String(c.problem))) << s.stationProblem.toStdString();
        EXPECT_TRUE(s.station.isEmpty());
        EXPECT_FALSE(rep.Start(s, QStringLiteral("/nonexistent/journal.db")));
        EXPECT_FALSE(rep.Running());
        EXPECT_EQ(rep.LastError(), s.stationProblem);
    }
    qunsetenv("KETRIN_RESULTS_DB");
    QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("results"));
}

TEST(ServerErrors, EachErrorHasItsHandling)
{
    // Where there is an SQLSTATE its class decides: 08 and 57P01 are Connection, 22 and 23
    // Rejected, 42 and 53 Persistent. Failures to connect come without a state, so the wording has
    // to tell a server that is away or starting from one that refuses the login. The difference
    // matters: tests below show that an absent server raises no message, a persistent fault raises
    // one, and a rejected row is set aside.
    const struct {
        const char *state;
        const char *text;
        ServerFault fault;
    } cases[] = {
        {"", "no connection to the server", ServerFault::Connection},
        {"", "connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: Connection refused", ServerFault::Connection},
        {"", "server closed the connection unexpectedly", ServerFault::Connection},
        {"", "connection to server at \"db\" failed: timeout expired", ServerFault::Connection},
        {"", "FATAL:  the database system is starting up", ServerFault::Connection},
        {"", "FATAL:  password authentication failed for user \"qa\"", ServerFault::Persistent},
        {"", "fe_sendauth: no password supplied", ServerFault::Persistent},
        {"", "FATAL:  database \"results\" does not exist", ServerFault::Persistent},
        {"", "FATAL:  role \"qa\" does not exist", ServerFault::Persistent},
        {"", "FATAL:  no pg_hba.conf entry for host \"10.0.0.7\"", ServerFault::Persistent},
        {"08006", "terminating connection", ServerFault::Connection},
        {"57P01", "terminating connection due to administrator command", ServerFault::Connection},
        {"23514", "new row violates check constraint", ServerFault::Rejected},
        {"23502", "null value in column", ServerFault::Rejected},
        {"22001", "value too long", ServerFault::Rejected},
        {"22P02", "invalid input syntax for type uuid", ServerFault::Rejected},
        {"42501", "permission denied for table measurement", ServerFault::Persistent},
        {"42P01", "relation \"measurement\" does not exist", ServerFault::Persistent},
        {"53100", "could not extend file: No space left on device", ServerFault::Persistent},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClassifyServerError(QString::fromLatin1(c.state), QString::fromUtf8(c.text)), c.fault);
    }
}

TEST(RetryPauses, DoubleUpToTheCapAndAreShortenedAtRandom)
{
    // Doubling from 250 reaches 16000; the next step would be 32000 and is cut to the cap of
    // 30000, where it stays.
    const std::vector<int> ladder = {250, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (const quint32 random : {0u, 1u, 777u, 0xffffffffu}) {
        int base = 250;
        for (int expected : ladder) {
            const RetryPause p = NextRetryPause(base, 30000, random);
            SCOPED_TRACE(testing::Message() << "random " << random << ", base " << base);
            EXPECT_LE(p.pauseMs, expected);
            // The random part takes off a fifth at most: a step of 250 may last 200 to 250 ms, one
            // of 30000 lasts 24000 to 30000 ms.
            EXPECT_GE(p.pauseMs, expected - expected / 5);
            // A draw of 0 shortens nothing, which pins down the exact ladder.
            if (random == 0) {
                EXPECT_EQ(p.pauseMs, expected);
            }
            // The next step is built on the full value and not on the shortened pause; otherwise
            // the ladder would differ from one draw to the next.
            base = p.nextBaseMs;
        }
        EXPECT_EQ(base, 30000);
    }
    // Different draws, different pauses: the jitter is real.
    EXPECT_NE(NextRetryPause(30000, 30000, 1).pauseMs, NextRetryPause(30000, 30000, 5000).pauseMs);
}

// --- against a real server the test starts

class Replication : public ::testing::Test {
protected:
    // The first member, so the folder is removed last, after the journal and the server's handle
    // are gone.
    QTemporaryDir dir;
    std::unique_ptr<PgServer> server;
    std::unique_ptr<TestJournal> journal;
    std::unique_ptr<ResultsReplication> rep;
    // Qt keeps database connections in one table for the whole process, so the random part keeps
    // this name apart from other connections.
    const QString queryName = QStringLiteral("test-server-") + QUuid::createUuid().toString();

    // Where no server can be started the test is skipped, not failed. The server is expected to
    // come with the schema in its postgres database, since tests use and drop the tables without
    // making them. The replication is created but not started, so that a test can first attach
    // spies, set thresholds or stop the server.
    void SetUp() override
    {
        server = std::make_unique<PgServer>();
        if (!server->Available())
            GTEST_SKIP() << server->Problem().toStdString();
        journal = std::make_unique<TestJournal>(JournalPath());
        ASSERT_TRUE(journal->Ok());
        rep = std::make_unique<ResultsReplication>();
    }
    // ketrin-schema's work in another database, or with station logins, as the administrator.
    bool MakeSchema(const QString &database = QStringLiteral("postgres"), const QStringList &stations = {})
    {
        QString error;
        const bool ok = server->MakeSchema(database, stations, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    void TearDown() override
    {
        // A test may have ended early with the server frozen; it has to answer again before rep is
        // destroyed, or the worker could still be held inside a call.
        if (server)
            server->Thaw();
        rep.reset();
        // The connection exists only if the test asked the server something. The false keeps
        // database() from opening it again, and the handle is a temporary, gone before
        // removeDatabase, which warns while a connection is in use.
        if (QSqlDatabase::contains(queryName)) {
            QSqlDatabase::database(queryName, false).close();
            QSqlDatabase::removeDatabase(queryName);
        }
    }
    QString JournalPath() const { return dir.filePath(QStringLiteral("journal.db")); }

    // Short pauses: the tests wait on conditions, never on the production pacing.
    static ReplicationOptions Fast()
    {
        ReplicationOptions o;
        o.backoffFirstMs = 20;
        o.backoffCapMs = 200;
        o.idlePollMs = 50;
        return o;
    }
    bool StartReplication(const QString &conninfo = QString(), ReplicationOptions options = Fast(),
                          int idleDisconnectS = ResultsSettings::kDefaultIdleDisconnectS)
    {
        ResultsSettings s;
        s.idleDisconnectS = idleDisconnectS;
        s.server = conninfo.isEmpty() ? server->ConnInfo() : conninfo;
        s.station = QStringLiteral("station-1");
        return rep->Start(s, JournalPath(), options);
    }

    // The first value of a query on the server, by a connection of the test's own.
    QVariant OnServer(const QString &sql)
    {
        // Made at the first question and kept for the rest of the test. An invalid QVariant means
        // that the query failed, "(no row)" that it ran and found nothing.
        if (!QSqlDatabase::contains(queryName)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), queryName);
            db.setConnectOptions(PrepareServerConnection(server->ConnInfo()).options);
        }
        // After a restart the kept connection still counts as open, so the first attempt fails on
        // it; it is closed and the second attempt opens a new one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QSqlDatabase db = QSqlDatabase::database(queryName, false);
            if (!db.isOpen() && !db.open())
                return QVariant();
            QSqlQuery q(db);
            if (q.exec(sql))
                return q.next() ? q.value(0) : QVariant(QStringLiteral("(no row)"));
            db.close();  // a restarted server: one new connection
        }
        return QVariant();
    }
    bool ServerExec(const QString &sql)
    {
        // The harmless query makes the connection, or renews it after a restart, because the
        // statement itself is run once without a second attempt.
        OnServer(QStringLiteral("SELECT 1"));
        QSqlQuery q(QSqlDatabase::database(queryName, false));
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << q.lastError().text().toStdString();
        return ok;
    }
    // The worker is inside a pass that has not returned for a while: held by the server.
    bool WorkerHeld()
    {
        // 0 means that the worker is in no pass. More than 200 ms within the same pass is taken as
        // being held.
        const qint64 since = rep->WorkerBusySinceMs();
        return since && QDateTime::currentMSecsSinceEpoch() - since > 200;
    }
    int ServerRows() { return OnServer(QStringLiteral("SELECT count(*) FROM measurement")).toInt(); }
    // These four columns together identify a measurement. As many distinct keys as rows means that
    // none was stored twice.
    int DistinctKeys()
    {
        return OnServer(QStringLiteral("SELECT count(DISTINCT (station, workbook_sha256, sheet_row, measured_at)) FROM measurement"))
            .toInt();
    }
    // The second count guards the first: a row that still waits or was set aside makes the total
    // larger than the number marked as sent.
    bool AllSent(int rows)
    {
        return journal->Count(QStringLiteral("synced = 1")) == rows && journal->Count() == rows;
    }
};

TEST_F(Replication, UpEveryRowArrivesWithItsValues)
{
    const qint64 session = journal->AddSession(QStringLiteral("line-1"), QStringLiteral("f00d"), QStringLiteral("/boards/panel A.xls"));
    ASSERT_TRUE(journal->AddMany(session, 250));
    ASSERT_TRUE(journal->Add(session, 2, QStringLiteral("5.1"), 1800000000123LL, QStringLiteral("NG")));
    // The next board: the same list opened again.
    const qint64 next = journal->AddSession(QStringLiteral("line-1"), QStringLiteral("f00d"), QStringLiteral("/boards/panel A.xls"));
    ASSERT_TRUE(journal->Add(next, 2, QStringLiteral("4.8"), 1800000009000LL, QStringLiteral("OK")));
    // A text as an operator may type it: every character arrives as it was.
    const QString typed = QString::fromUtf8("4,7 \"k\" \\ {x} NULL '; 中文 ");
    ASSERT_TRUE(journal->Add(next, 3, typed, 1800000010000LL, QStringLiteral("NG")));
    ASSERT_TRUE(journal->Add(next, 4, QString(""), 1800000011000LL, QStringLiteral("NG")));
    // Where the parts stand: known for the next board's rows 2 and 3, not for the rest.
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET x = -12.5, y = 40.25 WHERE session_id = %1 AND sheet_row = 2")
                                  .arg(next)));
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET x = 0, y = -3 WHERE session_id = %1 AND sheet_row = 3")
                                  .arg(next)));
    // A look: what it was checked for, its reason and its picture go with it.
    ASSERT_TRUE(journal->Exec("UPDATE measurement SET check_kind = 'polarity', reason = 'reversed',"
                              " image_sha256 = 'ab01', image_name = 'R4.jpg' WHERE sheet_row = 4 AND act_value = ''"));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(254); }, kWait));
    EXPECT_EQ(OnServer("SELECT string_agg(\"check\" || '|' || reason || '|' || image_sha256 || '|' || image_name, ';')"
                       " FROM measurement WHERE image_name IS NOT NULL").toString(),
              "polarity|reversed|ab01|R4.jpg");
    EXPECT_EQ(ServerRows(), 254);
    EXPECT_EQ(DistinctKeys(), 254);
    EXPECT_EQ(OnServer("SELECT act_value FROM measurement WHERE sheet_row = 3 AND verdict = 'NG'").toString(), typed);
    EXPECT_EQ(OnServer("SELECT '[' || act_value || ']' FROM measurement WHERE sheet_row = 4 AND verdict = 'NG'").toString(), "[]");
    EXPECT_EQ(OnServer("SELECT string_agg(version::text, ',' ORDER BY version) FROM ketrin_schema").toString(), "1,2,3,4,5,6,7,8,9,10,11,12");
    EXPECT_EQ(OnServer("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns"
                       " WHERE table_name = 'measurement'")
                  .toString(),
              "station,workbook_sha256,sheet_row,measured_at,workbook_name,loc,act_value,act_unit,verdict,"
              "session_uuid,seq,received_at,value_num,std_value,min_value,max_value,unit,source,"
              "board_serial,attempt,operator,function,frequency,level,bias,secondary,secondary_name,note,measurement_uuid,x,y,"
              "image_sha256,image_name,check,reason");
    EXPECT_EQ(OnServer("SELECT string_agg(loc || '@' || x || ',' || y, ' ' ORDER BY sheet_row) FROM measurement"
                       " WHERE x IS NOT NULL OR y IS NOT NULL")
                  .toString(),
              "R2@-12.5,40.25 R3@0,-3");
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE function IS NULL AND frequency IS NULL AND note IS NULL")
                  .toInt(),
              254)
        << "typed values carry no conditions";
    // The last Enter as the journal holds it: the stored time to the millisecond, the file's name.
    EXPECT_EQ(OnServer("SELECT station || '|' || workbook_sha256 || '|' || sheet_row || '|' || workbook_name || '|' || loc"
                       " || '|' || act_value || '|' || act_unit || '|' || verdict || '|' || seq"
                       " || '|' || (extract(epoch FROM measured_at) * 1000)::bigint FROM measurement WHERE seq = 251")
                  .toString(),
              "line-1|f00d|2|panel A.xls|R2|5.1|kohm|NG|251|1800000000123");
    EXPECT_EQ(OnServer("SELECT count(DISTINCT session_uuid) FROM measurement").toInt(), 2);
    // The view: one row per board and row, the latest verdict.
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement_latest").toInt(), 253);
    EXPECT_EQ(OnServer("SELECT string_agg(verdict || act_value, ',' ORDER BY measured_at) FROM measurement_latest"
                       " WHERE sheet_row = 2").toString(),
              "NG5.1,OK4.8");
    EXPECT_TRUE(rep->Online());
    EXPECT_EQ(rep->Pending(), 0);
    EXPECT_TRUE(rep->TitleSuffix().isEmpty());
    EXPECT_GT(rep->LastSuccessMs(), 0);
}

// Many stations share the server's connections: a station holds one only while rows wait and
// for its idle time after; rows that come later open a new one.
TEST_F(Replication, TheConnectionIsHeldOnlyWhileRowsWaitAndForTheIdleTime)
{
    const qint64 session = journal->AddSession(QStringLiteral("station-1"));
    ASSERT_TRUE(journal->AddMany(session, 5));
    auto held = [&] {
        return OnServer("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'idle-station'").toInt();
    };
    const QString conninfo = server->ConnInfo() + QStringLiteral(" application_name=idle-station");
    // The default idle time: the connection stays over many polls of the journal.
    ASSERT_TRUE(StartReplication(conninfo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(5); }, kWait));
    QTest::qWait(600);
    EXPECT_EQ(held(), 1);
    rep->Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held() == 0; }, kWait));

    // One second: gone after it, back for the next rows, gone again.
    ASSERT_TRUE(journal->AddMany(session, 3));
    ASSERT_TRUE(StartReplication(conninfo, Fast(), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(8); }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held() == 0; }, kWait));
    EXPECT_TRUE(rep->Online());
    EXPECT_TRUE(rep->TitleSuffix().isEmpty()) << rep->TitleSuffix().toStdString();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(journal->AddMany(session, 4));
        rep->Wake();
        ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(12 + 4 * round); }, kWait));
        ASSERT_TRUE(QTest::qWaitFor([&] { return held() == 0; }, kWait));
    }
    EXPECT_EQ(ServerRows(), 16);
    EXPECT_EQ(DistinctKeys(), 16);
}

// A server made by stations before the conditions (and before the rights): the station sends
// nothing and says who must act; once the administrator has run ketrin-schema the table has the
// columns, its rows keep NULL, and the new rows carry what they were measured under.
TEST_F(Replication, AnOlderServerGainsTheConditionColumnsAndKeepsItsRows)
{
    ASSERT_TRUE(ServerExec("DROP TABLE measurement CASCADE"));
    ASSERT_TRUE(ServerExec("DROP TABLE ketrin_schema"));
    ASSERT_TRUE(ServerExec(QLatin1String(ServerSchema::kMeasurementTable)));
    ASSERT_TRUE(ServerExec(QLatin1String(ServerSchema::kVersionTable)));
    ASSERT_TRUE(ServerExec("INSERT INTO ketrin_schema (version) VALUES (1)"));
    ASSERT_TRUE(ServerExec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                           " act_value, act_unit, verdict, session_uuid, seq) VALUES ('old', 'aa', 2, now(), 'old.xls',"
                           " 'R1', '4.7', 'kohm', 'OK', gen_random_uuid(), 1)"));
    const qint64 session = journal->AddSession(QStringLiteral("line-1"), QStringLiteral("c0de"));
    ASSERT_TRUE(journal->Add(session, 2, QStringLiteral("22.0000"), 1800000000000LL, QStringLiteral("NG")));
    ASSERT_TRUE(journal->Add(session, 3, QStringLiteral("10.0"), 1800000001000LL, QStringLiteral("OK")));
    ASSERT_TRUE(journal->Exec("UPDATE measurement SET function = 'CS-D', frequency = 120, level = 0.5, bias = 1.5,"
                              " secondary = '0.31', secondary_name = 'D', note = 'D 0.31 > 0.1' WHERE sheet_row = 2"));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->LastError().contains("ketrin-schema"); }, kWait))
        << rep->LastError().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 2);
    ASSERT_TRUE(MakeSchema());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(2); }, kWait));
    EXPECT_EQ(OnServer("SELECT max(version) FROM ketrin_schema").toInt(), ServerSchema::kVersion);
    // A table with rows keeps its form until its administrator asks for partitions.
    EXPECT_EQ(OnServer("SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass").toString(), "r");
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE station = 'old' AND function IS NULL AND secondary IS NULL")
                  .toInt(),
              1);
    EXPECT_EQ(OnServer("SELECT function || '|' || frequency || '|' || level || '|' || bias || '|' || secondary || '|'"
                       " || secondary_name || '|' || note FROM measurement WHERE sheet_row = 2 AND station = 'line-1'")
                  .toString(),
              "CS-D|120|0.5|1.5|0.31|D|D 0.31 > 0.1");
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE sheet_row = 3 AND function IS NULL AND frequency IS NULL")
                  .toInt(),
              1);
}

// A server that lacks a step numbered below its newest (one that came with a later version) is
// at the step before it: the station sends nothing and says who must act; ketrin-schema takes
// that step alone, and the rows arrive.
TEST_F(Replication, AServerLackingAStepBelowItsNewestIsBroughtUpToDate)
{
    ASSERT_TRUE(ServerExec("DROP TABLE IF EXISTS measurement, board, ketrin_schema CASCADE"));
    for (const ServerSchema::Step &step : ServerSchema::Steps()) {
        if (step.version == 8)
            continue;
        // Each step in a transaction of its own, as ketrin-schema takes it.
        ASSERT_TRUE(ServerExec("BEGIN"));
        for (const char *sql : step.statements)
            ASSERT_TRUE(ServerExec(QString::fromUtf8(sql)));
        ASSERT_TRUE(ServerExec(QStringLiteral("INSERT INTO ketrin_schema (version) VALUES (%1)").arg(step.version)));
        ASSERT_TRUE(ServerExec("COMMIT"));
    }
    {
        QString error;
        QSqlDatabase db = QSqlDatabase::database(queryName, false);
        EXPECT_EQ(ServerSchema::InstalledVersion(db, &error), 7) << error.toStdString();
    }
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 3));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->LastError().contains("ketrin-schema"); }, kWait))
        << rep->LastError().toStdString();
    EXPECT_TRUE(rep->LastError().contains(QStringLiteral("version 7, this station needs version %1").arg(ServerSchema::kVersion)))
        << rep->LastError().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 3);
    ASSERT_TRUE(MakeSchema());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(3); }, kWait)) << rep->LastError().toStdString();
    EXPECT_EQ(OnServer("SELECT string_agg(version::text, ',' ORDER BY version) FROM ketrin_schema").toString(),
              "1,2,3,4,5,6,7,8,9,10,11,12");
    // The step taken late partitioned the empty table, the lock of signed boards and the kept
    // figures' trigger with it.
    EXPECT_EQ(OnServer("SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass").toString(), "p");
    EXPECT_EQ(OnServer("SELECT string_agg(tgname, ',' ORDER BY tgname) FROM pg_trigger WHERE tgrelid = 'measurement'::regclass"
                       " AND tgname IN ('measurement_of_signed_board', 'measurement_keep')").toString(),
              "measurement_keep,measurement_of_signed_board");
}

TEST_F(Replication, DownAtStartThenStarted)
{
    // Stopped before the replication starts, so there has not been a single good connection yet.
    ASSERT_TRUE(server->Stop());
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 120));
    // With a threshold of 0 the title names the waiting rows at once, not only after they have
    // waited a while.
    rep->SetWaitThresholdMs(0);
    // Attached before the start so that no early signal is missed.
    QSignalSpy trouble(rep.get(), &ResultsReplication::Trouble);
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rep->LastError().isEmpty(); }, kWait));
    EXPECT_FALSE(rep->Online());
    EXPECT_EQ(rep->TitleSuffix(), " - server: 120 waiting");
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 120);
    EXPECT_TRUE(rep->StatusReport().contains(rep->LastError())) << rep->StatusReport().toStdString();
    ASSERT_TRUE(server->Restart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(120); }, kWait));
    EXPECT_EQ(ServerRows(), 120);
    // Waited for separately, since the journal can show the rows as sent a moment before the error
    // is cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->LastError().isEmpty(); }, kWait));
    EXPECT_EQ(rep->TitleSuffix(), "");
    EXPECT_EQ(trouble.count(), 0);  // a server away is the title's business, not a message's
}

TEST_F(Replication, ACrashMidStreamLosesAndDuplicatesNothing)
{
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 3000));
    ASSERT_TRUE(StartReplication());
    // Waits until some rows are marked but long before all 3000 are, so that the server goes down
    // in the middle of the sending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->Count(QStringLiteral("synced = 1")) >= 100; }, kWait));
    // An immediate stop cuts the connections without an orderly shutdown, and the server recovers
    // from its log at the next start. A batch may then be committed on the server without being
    // marked in the journal, and it is sent again.
    ASSERT_TRUE(server->Stop(QStringLiteral("immediate")));
    // Entries go on while it is down.
    ASSERT_TRUE(journal->AddMany(session, 500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rep->LastError().isEmpty(); }, kWait));
    ASSERT_TRUE(server->Restart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(3500); }, kWait));
    // 3000 + 500 rows. The count alone could hide one lost row behind one doubled row, so the
    // distinct keys and the distinct seq numbers are counted too.
    EXPECT_EQ(ServerRows(), 3500);
    EXPECT_EQ(DistinctKeys(), 3500);
    EXPECT_EQ(OnServer("SELECT count(DISTINCT seq) FROM measurement").toInt(), 3500);
}

TEST_F(Replication, AFrozenServerNeverHoldsTheRecordingThread)
{
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 10));
    rep->SetWaitThresholdMs(300);
    ASSERT_TRUE(StartReplication());
    // Online and with nothing left to send, so that the worker already has a connection when the
    // server freezes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(10) && rep->Online(); }, kWait));
    // A frozen server keeps its connections open and just does not answer, so the worker gets no
    // error to act on, unlike with a stopped one.
    ASSERT_TRUE(server->Freeze());
    ASSERT_TRUE(journal->Add(session, 99));
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WorkerHeld(); }, kWait));
    // Each entry as the UI thread records it: the journal commit, the wake, the count and the
    // title, while the worker is stuck inside a call to the server.
    qint64 slowest = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(journal->Add(session, 100 + i));
        rep->Wake();
        // Nothing can leave while the server is frozen, so at least the row added before the loop
        // is pending.
        EXPECT_GE(rep->Pending(), 1);
        rep->TitleSuffix();
        // The slowest single round is kept, not the sum, so one stall among twenty quick rounds
        // still fails the test.
        slowest = std::max(slowest, t.elapsed());
        QCoreApplication::processEvents();
    }
    EXPECT_LT(slowest, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rep->Online(); }, kWait));
    // One row before the loop and twenty in it are 21 waiting; with the first ten, 31 are on the
    // server in the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->TitleSuffix() == " - server: 21 waiting"; }, kWait));
    // The worker is stuck and cannot report, so this text has to come from how long it has been
    // silent.
    EXPECT_TRUE(rep->StatusReport().contains("no answer from the server")) << rep->StatusReport().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 21);
    server->Thaw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(31); }, kWait));
    EXPECT_EQ(ServerRows(), 31);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->Online() && rep->TitleSuffix().isEmpty(); }, kWait));
}

TEST_F(Replication, ClosingOnAFrozenServerWaitsBoundedAndTheWorkerEndsLater)
{
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(StartReplication());
    // Connected first, so the freeze catches the worker in an insert and not in an attempt to
    // connect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->Online(); }, kWait));
    ASSERT_TRUE(server->Freeze());
    ASSERT_TRUE(journal->Add(session, 2));
    rep->Wake();
    // The worker is inside the insert: Stop gives up after its bound and deletes no running thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WorkerHeld(); }, kWait));
    QElapsedTimer t;
    t.start();
    // false says that the worker had not ended within 300 ms. The limit of 5000 ms below leaves
    // room for a slow machine while still ruling out an endless wait.
    EXPECT_FALSE(rep->Stop(300));
    EXPECT_LT(t.elapsed(), 5000);
    // The object counts as stopped although its worker is still held inside the call.
    EXPECT_FALSE(rep->Running());
    server->Thaw();
    // Once the server answers, the held-up worker finishes its call, stops and lets go of the server.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Counts the server's connections with the program's name. The query's own backend is left
        // out by its pid, so 0 means that the worker's connection is gone.
        return OnServer("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'ketrin' AND pid <> pg_backend_pid()").toInt() == 0;
    }, kWait));
}

TEST_F(Replication, RowsSentTwiceInsertNothingNew)
{
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 450));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(450); }, kWait));
    // The newest arrival time on the server. If rows sent a second time were stored anew or
    // refreshed, it would move on; at the end it has to be the same.
    const QString received = OnServer("SELECT max(received_at)::text FROM measurement").toString();
    // Every mark lost, as after a crash between the server's commit and the journal's mark.
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET synced = 0")));
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(450); }, kWait));
    EXPECT_EQ(ServerRows(), 450);
    EXPECT_EQ(OnServer("SELECT max(received_at)::text FROM measurement").toString(), received);
}

TEST_F(Replication, ARejectedRowIsMarkedAndBlocksNothing)
{
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->Online(); }, kWait));
    // Added once the replication is online, so the refusal comes from an insert. A broken check
    // gives SQLSTATE 23514, which is classed as Rejected.
    ASSERT_TRUE(ServerExec("ALTER TABLE measurement ADD CONSTRAINT no_bad_value CHECK (act_value <> 'bad')"));
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    // Two bad rows lie far apart among 230, each with good rows before and after it, which leaves
    // 228 to arrive.
    for (int i = 0; i < 230; ++i)
        ASSERT_TRUE(journal->Add(session, 2 + i, i == 30 || i == 150 ? QStringLiteral("bad") : QStringLiteral("4.7")));
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->Count(QStringLiteral("synced = 0")) == 0; }, kWait));
    EXPECT_EQ(journal->Count(QStringLiteral("synced = -1")), 2);
    // sync_error starts with the SQLSTATE, followed by the server's text, which here names the
    // broken constraint.
    EXPECT_EQ(journal->Count(QStringLiteral("synced = -1 AND act_value = 'bad' AND sync_error LIKE '23514:%no_bad_value%'")), 2);
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 1 AND sync_error IS NULL")), 228);
    EXPECT_EQ(ServerRows(), 228);
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE act_value = 'bad'").toInt(), 0);
    // A rejected row is no error of the server: rows behind it keep going.
    ASSERT_TRUE(journal->Add(session, 400));
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRows() == 229; }, kWait));
    EXPECT_TRUE(rep->LastError().isEmpty());
}

// A NUL in a cell's text, in a text that may be empty (a note) or in the station's name reaches
// the server as U+FFFD; the journal keeps the text as it was, and no row behind it waits.
TEST_F(Replication, ANulInATextArrivesAsTheReplacementCharacterAndBlocksNothing)
{
    // PostgreSQL text cannot hold the character U+0000, so an unchanged value would be refused.
    const QString nul = QString(QChar(0));
    const qint64 odd = journal->AddSession(QStringLiteral("line") + nul + QStringLiteral("7"));
    // Three rows under the odd station name, 120 ordinary ones and one with a NUL in its value
    // make the 124 expected below.
    ASSERT_TRUE(journal->AddMany(odd, 3));
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 120));
    ASSERT_TRUE(journal->Add(session, 300, QStringLiteral("4") + nul + QStringLiteral(".7")));
    // Makes sure that the NUL really is in the journal. A text cut short at it on the way in would
    // leave the test nothing to prove.
    ASSERT_EQ(journal->Count(QStringLiteral("instr(act_value, char(0)) > 0")), 1);
    // The note is set by SQL as Add is given no note.
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET note = 'D' || char(0) || '2' WHERE sheet_row = 300")));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(124); }, kWait)) << rep->LastError().toStdString();
    EXPECT_EQ(ServerRows(), 124);
    EXPECT_EQ(OnServer("SELECT act_value FROM measurement WHERE sheet_row = 300").toString(),
              QStringLiteral("4") + QChar(0xFFFD) + QStringLiteral(".7"));
    EXPECT_EQ(OnServer("SELECT note FROM measurement WHERE sheet_row = 300").toString(),
              QStringLiteral("D") + QChar(0xFFFD) + QStringLiteral("2"));
    // chr(65533) is U+FFFD written in decimal.
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE station = 'line' || chr(65533) || '7'").toInt(), 3);
    EXPECT_EQ(journal->Count(QStringLiteral("instr(act_value, char(0)) > 0")), 1);
    EXPECT_TRUE(rep->LastError().isEmpty()) << rep->LastError().toStdString();
}

// A row that makes the server refuse its whole batch with an error of no data class (here a
// trigger's syntax error): the batch is split until that row is alone; it is set aside and
// every other row arrives. A refusal of every row alike sets nothing aside.
TEST_F(Replication, ABatchRefusedAsAWholeIsSplitUntilTheBadRowIsAlone)
{
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->Online(); }, kWait));
    // The trigger answers with 42601, which is not in class 22 or 23, so the code alone does not
    // say that a row is to blame.
    ASSERT_TRUE(ServerExec("CREATE FUNCTION refuse_bad() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                           " IF NEW.act_value = 'bad' THEN RAISE EXCEPTION 'cannot take this row' USING ERRCODE = '42601';"
                           " END IF; RETURN NEW; END $$"));
    ASSERT_TRUE(ServerExec("CREATE TRIGGER refuse_bad BEFORE INSERT ON measurement FOR EACH ROW EXECUTE FUNCTION refuse_bad()"));
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    // The bad row stands in the middle, so that splitting has to go on from both sides; 149 good
    // rows remain.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(journal->Add(session, 2 + i, i == 77 ? QStringLiteral("bad") : QStringLiteral("4.7")));
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->Count(QStringLiteral("synced = 0")) == 0; }, kWait))
        << rep->LastError().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = -1 AND act_value = 'bad' AND sync_error LIKE '42601:%cannot take%'")), 1);
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 1")), 149);
    EXPECT_EQ(ServerRows(), 149);

    // Every row refused alike: none is set aside, they wait and the error is shown.
    ASSERT_TRUE(ServerExec("CREATE OR REPLACE FUNCTION refuse_bad() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                           " RAISE EXCEPTION 'closed for now' USING ERRCODE = '42501'; END $$"));
    // Five rows that are refused singly as well as together, so splitting finds no good row to set
    // against a bad one.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(journal->Add(session, 200 + i));
    rep->Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->LastError().contains("closed for now"); }, kWait));
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 5);
    // Still the one row from the first half of the test.
    EXPECT_EQ(journal->Count(QStringLiteral("synced = -1")), 1);
    // With the trigger gone the same five rows go by themselves, 149 + 5 = 154. Had they been set
    // aside, they would have stayed away.
    ASSERT_TRUE(ServerExec("DROP TRIGGER refuse_bad ON measurement"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->Count(QStringLiteral("synced = 0")) == 0; }, kWait));
    EXPECT_EQ(ServerRows(), 154);
}

// Two stations with logins of their own: each adds rows under its own name and nothing more; no
// station can change, remove or pass off rows as another's, nor touch the tables.
TEST_F(Replication, AStationMayOnlyAddAndReadItsOwnRows)
{
    // Gives line-A and line-B each a login. The session below and the login in the connection
    // string both use line-A, as the rights demand.
    ASSERT_TRUE(MakeSchema(QStringLiteral("postgres"), {QStringLiteral("line-A"), QStringLiteral("line-B")}));
    const qint64 session = journal->AddSession(QStringLiteral("line-A"));
    ASSERT_TRUE(journal->AddMany(session, 40));
    ASSERT_TRUE(StartReplication(QStringLiteral("host=%1 port=5432 user=line-A dbname=postgres").arg(server->Dir())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(40); }, kWait)) << rep->LastError().toStdString();
    // Put in by the test's own account, so that there is another station's row for line-A to reach
    // for.
    ASSERT_TRUE(ServerExec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                           " act_value, act_unit, verdict, session_uuid, seq) VALUES ('line-B', 'ab12', 2, now(), 'b.xls',"
                           " 'R1', '4.7', 'kohm', 'OK', gen_random_uuid(), 1)"));

    // What line-A may do on the server, by a connection of its own.
    const QString name = QStringLiteral("test-line-a-") + QUuid::createUuid().toString();
    {
        // The inner scope ends db and q before removeDatabase, which requires that nothing uses
        // the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(PrepareServerConnection(
            QStringLiteral("host=%1 port=5432 user=line-A dbname=postgres").arg(server->Dir())).options);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // Gives the SQLSTATE of a refusal or "taken" when the statement went through; 42501 is
        // PostgreSQL's code for insufficient privilege.
        auto refused = [&](const char *sql) {
            const bool ok = q.exec(QString::fromLatin1(sql));
            return !ok ? q.lastError().nativeErrorCode() : QStringLiteral("taken");
        };
        // %1 is the station's name, so the same statement is tried under another's name and under
        // its own, and only the name can make the difference.
        const char *insert = "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name,"
                             " loc, act_value, act_unit, verdict, session_uuid, seq) VALUES ('%1', 'ab12', 99, now(),"
                             " 'b.xls', 'R9', '1', 'ohm', 'OK', gen_random_uuid(), 1)";
        EXPECT_EQ(refused(QString::fromLatin1(insert).arg("line-B").toLatin1()), "42501"); // under another's name
        EXPECT_EQ(refused(QString::fromLatin1(insert).arg("line-A").toLatin1()), "taken");  // under its own
        EXPECT_EQ(refused("UPDATE measurement SET verdict = 'OK'"), "42501");
        EXPECT_EQ(refused("DELETE FROM measurement"), "42501");
        EXPECT_EQ(refused("TRUNCATE measurement"), "42501");
        EXPECT_EQ(refused("DROP TABLE measurement"), "42501");
        EXPECT_EQ(refused("ALTER TABLE measurement DISABLE ROW LEVEL SECURITY"), "42501");
        EXPECT_EQ(refused("CREATE TABLE mine (x int)"), "42501");
        EXPECT_EQ(refused("INSERT INTO ketrin_schema (version) VALUES (99)"), "42501");
        // Here the name is its own, but received_at is given. A station may not say when the
        // server received its row, or it could date rows back.
        EXPECT_EQ(refused("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                          " act_value, act_unit, verdict, session_uuid, seq, received_at) VALUES ('line-A', 'ab12', 98,"
                          " now(), 'b.xls', 'R9', '1', 'ohm', 'OK', gen_random_uuid(), 1, now() - interval '1 day')"),
                  "42501");
        ASSERT_TRUE(q.exec("SELECT count(*), count(*) FILTER (WHERE station <> 'line-A') FROM measurement") && q.next());
        // The 40 replicated rows and the one taken above. The row of line-B is there but hidden,
        // which the second column confirms with 0.
        EXPECT_EQ(q.value(0).toInt(), 41); // its own rows only
        EXPECT_EQ(q.value(1).toInt(), 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Only the row put in by the test's own account: the attempt under line-B's name left nothing
    // behind.
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE station = 'line-B'").toInt(), 1);
    // An owner could alter the table and switch its row rules off, so the tables must not belong
    // to a station.
    EXPECT_EQ(OnServer("SELECT tableowner FROM pg_tables WHERE tablename = 'measurement'").toString(), "ketrin");
}

// A station whose name is not its login: its rows are refused, none is set aside, and the
// operator is told why.
TEST_F(Replication, RowsUnderAnotherStationsNameWaitAndTheReasonIsShown)
{
    ASSERT_TRUE(MakeSchema(QStringLiteral("postgres"), {QStringLiteral("line-A")}));
    // The mismatch under test: the session says line-B while the connection logs in as line-A.
    const qint64 session = journal->AddSession(QStringLiteral("line-B"));
    ASSERT_TRUE(journal->AddMany(session, 12));
    ASSERT_TRUE(StartReplication(QStringLiteral("host=%1 port=5432 user=line-A dbname=postgres").arg(server->Dir())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->LastError().contains("login"); }, kWait)) << rep->LastError().toStdString();
    EXPECT_TRUE(rep->LastError().contains("station name")) << rep->LastError().toStdString();
    // The refusal concerns the setup and not the rows, so they keep waiting and can go once name
    // and login agree.
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 12);
    EXPECT_EQ(ServerRows(), 0);
}

// A server without the tables: the station makes nothing and says who must; the rows go once the
// administrator has run ketrin-schema.
TEST_F(Replication, AServerWithoutTheTablesWaitsForTheAdministrator)
{
    // A new database holds none of the tables, and the login made next has no rights beyond
    // connecting.
    ASSERT_TRUE(ServerExec("CREATE DATABASE bare"));
    ASSERT_TRUE(ServerExec("CREATE ROLE \"line-1\" LOGIN"));
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 6));
    ASSERT_TRUE(StartReplication(QStringLiteral("host=%1 port=5432 user=line-1 dbname=bare").arg(server->Dir())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->LastError().contains("ketrin-schema"); }, kWait))
        << rep->LastError().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 6);

    // The real command is run as an administrator would run it, while the replication keeps
    // trying. --station names the login that gets a station's rights.
    QProcess schema;
    schema.setProcessChannelMode(QProcess::MergedChannels);
    schema.start(QStringLiteral(KETRIN_SCHEMA_COMMAND),
                 {QStringLiteral("--station"), QStringLiteral("line-1"), server->ConnInfo(QStringLiteral("bare"))});
    ASSERT_TRUE(schema.waitForFinished(60000));
    const QString out = QString::fromUtf8(schema.readAll());
    ASSERT_EQ(schema.exitCode(), 0) << out.toStdString();
    // The command has to report the schema version that this build of the program knows.
    EXPECT_TRUE(out.contains(QStringLiteral("version %1").arg(ServerSchema::kVersion))) << out.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(6); }, kWait)) << rep->LastError().toStdString();
    // run again: nothing changes, nothing fails
    schema.start(QStringLiteral(KETRIN_SCHEMA_COMMAND), {server->ConnInfo(QStringLiteral("bare"))});
    ASSERT_TRUE(schema.waitForFinished(60000));
    EXPECT_EQ(schema.exitCode(), 0) << schema.readAll().toStdString();
}

TEST_F(Replication, AMissingDatabaseGivesOneMessageThenRowsGoWhenItExists)
{
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 5));
    QSignalSpy trouble(rep.get(), &ResultsReplication::Trouble);
    // The server answers, but it has no database called results, which is a persistent fault and
    // not an absent server.
    ASSERT_TRUE(StartReplication(server->ConnInfo(QStringLiteral("results"))));
    // Many tries, one message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rep->LastError().isEmpty(); }, kWait));
    // Four further failures are awaited after the first, so that a message for each try would show
    // up in the spy's count.
    const int failures = rep->Failures();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->Failures() >= failures + 4; }, kWait));
    ASSERT_EQ(trouble.count(), 1);
    EXPECT_TRUE(trouble.at(0).at(0).toString().contains("database \"results\" does not exist"))
        << trouble.at(0).at(0).toString().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 5);
    ASSERT_TRUE(ServerExec("CREATE DATABASE results"));
    // The new database is empty, so it needs the schema too before rows can be stored.
    ASSERT_TRUE(MakeSchema(QStringLiteral("results")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(5); }, kWait));
    EXPECT_EQ(trouble.count(), 1);
}

TEST_F(Replication, AWrongPasswordGivesOneMessageAndThePasswordFileIsUsed)
{
    // A station account with a password; the test's own account stays trusted.
    ASSERT_TRUE(ServerExec("CREATE ROLE \"line-1\" LOGIN PASSWORD 'right-one' IN ROLE ketrin_station"));
    // The server takes the first line that matches: the test's account stays trusted and other
    // logins must give a password. In the opposite order the test's own account would be asked as
    // well.
    QFile hba(server->Dir() + "/data/pg_hba.conf");
    ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hba.write("local all ketrin trust\nlocal all all scram-sha-256\n");
    hba.close();
    // The server reads pg_hba.conf again only on a reload, and the change applies to new
    // connections.
    ASSERT_TRUE(ServerExec("SELECT pg_reload_conf()"));
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 4));
    const QString conninfo = QStringLiteral("host=%1 port=5432 user=line-1 dbname=postgres").arg(server->Dir());

    // libpq takes the password from this variable when the connection string has none.
    qputenv("PGPASSWORD", "wrong-one");
    QSignalSpy trouble(rep.get(), &ResultsReplication::Trouble);
    ASSERT_TRUE(StartReplication(conninfo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep->Failures() >= 4; }, kWait));
    // Stopped before the variable is removed, so that the worker is not connecting while the
    // environment changes.
    ASSERT_TRUE(rep->Stop());
    qunsetenv("PGPASSWORD");
    ASSERT_EQ(trouble.count(), 1);
    EXPECT_TRUE(trouble.at(0).at(0).toString().contains("password authentication failed"))
        << trouble.at(0).at(0).toString().toStdString();
    // The message reaches the operator and must not repeat the password that was tried.
    EXPECT_FALSE(trouble.at(0).at(0).toString().contains("wrong-one"));
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")), 4);

    // The password where libpq looks for it: the rows go.
    QFile pass(dir.filePath("pgpass"));
    ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password; the stars match anything.
    pass.write("*:*:*:line-1:right-one\n");
    pass.close();
    // libpq ignores a password file that group or others can read.
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(pass.fileName()));
    // The same object is started a second time, so Start has to work after Stop, with the rows
    // still waiting in the journal.
    ASSERT_TRUE(StartReplication(conninfo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(4); }, kWait));
    ASSERT_TRUE(rep->Stop());
    qunsetenv("PGPASSFILE");
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement").toInt(), 4);
    // Nothing of the password reached the journal.
    EXPECT_EQ(journal->Count(QStringLiteral("sync_error LIKE '%right-one%' OR sync_error LIKE '%wrong-one%'")), 0);
}

TEST_F(Replication, AJournalSetAsideAndMadeAnewIsFollowed)
{
    // The hash aaaa marks the rows of the old journal and bbbb those of the new one, so their keys
    // differ on the server even where row and time are the same.
    ASSERT_TRUE(journal->AddMany(journal->AddSession(QStringLiteral("line-1"), QStringLiteral("aaaa")), 30));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(30); }, kWait));
    // As the journal does with a damaged file: renamed with its companions, a new one made.
    journal.reset();
    // SQLite's -wal and -shm files belong to the database file beside them and have to move with
    // it. The replication keeps running, so it has to notice by itself that another file now
    // stands at the path.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::rename(JournalPath() + suffix, JournalPath() + QStringLiteral(".corrupt-20260101000000") + suffix);
    journal = std::make_unique<TestJournal>(JournalPath());
    ASSERT_TRUE(journal->Ok());
    ASSERT_TRUE(journal->AddMany(journal->AddSession(QStringLiteral("line-1"), QStringLiteral("bbbb")), 7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(7) && rep->Pending() == 0; }, kWait));
    // The 30 rows of the old journal stay on the server and the 7 new ones join them.
    EXPECT_EQ(ServerRows(), 37);
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE workbook_sha256 = 'bbbb'").toInt(), 7);
}

// A server of the first version gets the judged row's columns, its indexes and its notice; the
// rows it had keep none, the new ones arrive with the row as judged, a row without any with none.
TEST_F(Replication, AServerOfTheFirstVersionIsBroughtUpToDateAndHearsEveryCommit)
{
    ASSERT_TRUE(ServerExec("DROP VIEW IF EXISTS measurement_latest"));
    ASSERT_TRUE(ServerExec("DROP TABLE IF EXISTS measurement, board, ketrin_schema CASCADE"));
    for (const char *sql : {ServerSchema::kMeasurementTable, ServerSchema::kVersionTable, ServerSchema::kLatestView})
        ASSERT_TRUE(ServerExec(QLatin1String(sql)));
    ASSERT_TRUE(ServerExec("INSERT INTO ketrin_schema (version) VALUES (1)"));
    ASSERT_TRUE(ServerExec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                           " act_value, act_unit, verdict, session_uuid, seq) VALUES ('old', 'f00d', 2, now(), 'a.xls',"
                           " 'R1', '4.7', 'kohm', 'OK', gen_random_uuid(), 1)"));
    // The administrator brings it up to date; stations change nothing.
    QProcess schema;
    schema.setProcessChannelMode(QProcess::MergedChannels);
    schema.start(QStringLiteral(KETRIN_SCHEMA_COMMAND), {server->ConnInfo()});
    ASSERT_TRUE(schema.waitForFinished(60000));
    ASSERT_EQ(schema.exitCode(), 0) << schema.readAll().toStdString();
    QSqlDatabase listener = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), queryName + "-listen");
    listener.setConnectOptions(PrepareServerConnection(server->ConnInfo()).options);
    ASSERT_TRUE(listener.open());
    ASSERT_TRUE(listener.driver()->subscribeToNotification(QLatin1String(ServerSchema::kNotifyChannel)));
    QSignalSpy notices(listener.driver(), qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(
                                              &QSqlDriver::notification));

    const qint64 session = journal->AddSession(QStringLiteral("line-1"), QStringLiteral("f00d"));
    ASSERT_TRUE(journal->Add(session, 2, QStringLiteral("4.75"), 1800000000000LL));
    ASSERT_TRUE(journal->Exec("UPDATE measurement SET value_num = 4.75, std_value = '4.7', min_value = '4.5',"
                              " max_value = '5.5', unit = 'kohm', source = 'meter' WHERE seq = 1"));
    ASSERT_TRUE(journal->Add(session, 3, QStringLiteral("NG"), 1800000001000LL, QStringLiteral("NG")));
    ASSERT_TRUE(journal->Exec("UPDATE measurement SET std_value = '10 \"n\"', min_value = '', max_value = '{12}',"
                              " unit = 'nF', source = 'typed' WHERE seq = 2"));
    ASSERT_TRUE(journal->Add(session, 4, QStringLiteral("5"), 1800000002000LL));  // as a first version wrote it
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(3); }, kWait));
    EXPECT_EQ(OnServer("SELECT string_agg(version::text, ',' ORDER BY version) FROM ketrin_schema").toString(), "1,2,3,4,5,6,7,8,9,10,11,12");
    const QString row = "SELECT loc || '|' || coalesce(value_num::text, 'null') || '|' || coalesce(std_value, 'null')"
                        " || '|' || coalesce(min_value, 'null') || '|' || coalesce(max_value, 'null') || '|'"
                        " || coalesce(unit, 'null') || '|' || coalesce(source, 'null') FROM measurement WHERE ";
    EXPECT_EQ(OnServer(row + "station = 'old'").toString(), "R1|null|null|null|null|null|null");
    EXPECT_EQ(OnServer(row + "sheet_row = 2 AND station = 'line-1'").toString(), "R2|4.75|4.7|4.5|5.5|kohm|meter");
    EXPECT_EQ(OnServer(row + "sheet_row = 3").toString(), "R3|null|10 \"n\"||{12}|nF|typed");
    EXPECT_EQ(OnServer(row + "sheet_row = 4").toString(), "R4|null|null|null|null|null|null");
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE value_num = 4.75").toInt(), 1);
    EXPECT_EQ(OnServer("SELECT value_num::text FROM measurement_latest WHERE sheet_row = 2 AND station = 'line-1'")
                  .toString(),
              "4.75");
    for (const char *index : {"measurement_workbook_row", "measurement_session_row", "measurement_station_time",
                              "measurement_station_received"})
        EXPECT_EQ(OnServer(QStringLiteral("SELECT to_regclass('%1') IS NOT NULL").arg(QLatin1String(index))).toBool(), true)
            << index;
    // The commit was heard; one more statement of rows is heard again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.count() >= 1; }, kWait));
    const int heard = notices.count();
    ASSERT_TRUE(journal->Add(session, 5, QStringLiteral("4.9"), 1800000003000LL));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.count() > heard; }, kWait));
    EXPECT_EQ(notices.last().at(0).toString(), QLatin1String(ServerSchema::kNotifyChannel));
    listener.close();
    listener = QSqlDatabase();
    QSqlDatabase::removeDatabase(queryName + "-listen");
}

TEST_F(Replication, TwoStationsOnOneServerEveryRowExactlyOnce)
{
    // Two stations, the same board and the same times: only the station tells their rows apart.
    QStringList journals;
    for (const QString &station : {QStringLiteral("line-A"), QStringLiteral("line-B")}) {
        const QString path = dir.filePath(station + QStringLiteral(".db"));
        // The journal object ends with each turn of the loop, so the file is closed before the
        // station's process opens it.
        TestJournal j(path);
        ASSERT_TRUE(j.Ok());
        ASSERT_TRUE(j.AddMany(j.AddSession(station), 1500));
        journals << path;
    }
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both processes are started before either is waited for, so they send at the same time.
        // The station argument "fallback" must not show up in rows, because the sessions carry
        // names of their own.
        p->start(QStringLiteral(KETRIN_REPLICATOR), {journals[i], server->ConnInfo(), QStringLiteral("fallback")});
        stations.push_back(std::move(p));
    }
    for (auto &p : stations) {
        ASSERT_TRUE(p->waitForFinished(120000));
        // The process exits with 0 only if the replication also stopped in time after the last
        // row; 3 would mean that it did not.
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardOutput().trimmed(), "sent");
    }
    EXPECT_EQ(ServerRows(), 3000);
    EXPECT_EQ(DistinctKeys(), 3000);
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE station = 'line-A'").toInt(), 1500);
    // Both journals number their rows alike, so seq is distinct only within one station.
    EXPECT_EQ(OnServer("SELECT count(DISTINCT seq) FROM measurement WHERE station = 'line-B'").toInt(), 1500);
    for (const QString &path : journals) {
        TestJournal j(path);
        // The marks were written by the other processes, so the files are opened again and counted
        // from disk.
        EXPECT_EQ(j.Count(QStringLiteral("synced = 1")), 1500);
    }
}

QString JournalFileErrors(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    QStringList out;
    q.exec("SELECT seq || ':' || synced || ':' || coalesce(sync_error, '') FROM measurement ORDER BY id");
    while (q.next())
        out << q.value(0).toString();
    return out.join("; ");
}

// A connection of a test's own under a station's login: each statement taken, or the SQLSTATE
// that refused it.
class StationLogin {
public:
    StationLogin(const PgServer &server, const QString &login)
        : m_name(QStringLiteral("test-login-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setConnectOptions(PrepareServerConnection(
            QStringLiteral("host=%1 port=5432 user=%2 dbname=postgres").arg(server.Dir(), login)).options);
        m_open = db.open();
        m_error = db.lastError().text();
    }
    ~StationLogin()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Open() const { return m_open; }
    QString Error() const { return m_error; }
    QString Exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            return q.lastError().nativeErrorCode();
        m_affected = q.numRowsAffected();
        return q.next() ? q.value(0).toString() : QStringLiteral("taken");
    }
    int Affected() const { return m_affected; }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
    int m_affected = -1;
};

// A station that takes the group's rights (SET ROLE ketrin_station) is still itself: it writes
// no row under the group's name, nor under another station's, and reads and brings up to date no
// board of the group's. A station's name that others are members of (a group) names no row.
TEST_F(Replication, AStationThatSetsTheGroupRoleIsStillItselfAndNoRowNamesAGroup)
{
    ASSERT_TRUE(MakeSchema(QStringLiteral("postgres"), {QStringLiteral("line-A"), QStringLiteral("line-B"),
                                                        QStringLiteral("line-G")}));
    // Rows named after the group, as the fault let stations write them before.
    ASSERT_TRUE(ServerExec("INSERT INTO board (station, serial, attempt, workbook_sha256, operator, started)"
                           " VALUES ('ketrin_station', 'SN-G', 1, 'ab12', 'Eve', now())"));
    ASSERT_TRUE(ServerExec("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                           " act_value, act_unit, verdict, session_uuid, seq) VALUES ('ketrin_station', 'ab12', 2, now(),"
                           " 'b.xls', 'R1', '4.7', 'kohm', 'OK', gen_random_uuid(), 1)"));
    // line-A is a member of line-G: line-G is a group now.
    ASSERT_TRUE(ServerExec("GRANT \"line-G\" TO \"line-A\""));
    // ketrin-schema makes no station of a group, nor of a name a station could not send.
    for (const QString &login : {QStringLiteral("ketrin_station"), QStringLiteral("ketrin_reader"), QStringLiteral("line-G"),
                                 QString(64, QLatin1Char('x')), QStringLiteral("line\x01")}) {
        QString error;
        EXPECT_FALSE(server->MakeSchema(QStringLiteral("postgres"), {login}, &error)) << login.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(OnServer("SELECT count(*) FROM pg_auth_members a JOIN pg_roles r ON r.oid = a.roleid"
                       " WHERE r.rolname IN ('ketrin_reader', 'line-G')").toInt(),
              1); // line-A in line-G, as granted; nothing more
    const QString measurement = QStringLiteral(
        "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc, act_value,"
        " act_unit, verdict, session_uuid, seq) VALUES ('%1', 'ab12', 99, now(), 'b.xls', 'R9', '1', 'ohm', 'OK',"
        " gen_random_uuid(), 1)");
    const QString board = QStringLiteral("INSERT INTO board (station, serial, attempt, workbook_sha256, operator, started)"
                                         " VALUES ('%1', 'SN-%2', 1, 'ab12', 'Eve', now())");
    StationLogin a(*server, QStringLiteral("line-A"));
    ASSERT_TRUE(a.Open()) << a.Error().toStdString();
    struct Case {
        const char *role; // set before the statements; empty: the login's own
        const char *station;
        const char *refused; // the SQLSTATE of each insert, or "taken"
    };
    const Case cases[] = {
        {"", "ketrin_station", "42501"},
        {"ketrin_station", "ketrin_station", "42501"},
        {"ketrin_station", "line-B", "42501"},
        {"line-G", "line-G", "42501"},
        {"", "line-G", "42501"},
        {"ketrin_station", "line-A", "taken"},
        {"", "line-A", "taken"},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << ", station " << c.station);
        ASSERT_EQ(a.Exec(*c.role ? QStringLiteral("SET ROLE \"%1\"").arg(QLatin1String(c.role)) : QStringLiteral("RESET ROLE")),
                  "taken");
        EXPECT_EQ(a.Exec(measurement.arg(QLatin1String(c.station))), QLatin1String(c.refused));
        EXPECT_EQ(a.Exec(board.arg(QLatin1String(c.station)).arg(++serial)), QLatin1String(c.refused));
        // Whatever the role, what it reads and updates is its own.
        EXPECT_EQ(a.Exec("SELECT count(*) FROM board WHERE station <> 'line-A'"), "0");
        EXPECT_EQ(a.Exec("SELECT count(*) FROM measurement WHERE station <> 'line-A'"), "0");
        EXPECT_EQ(a.Exec("UPDATE board SET comment = 'mine now' WHERE station = 'ketrin_station'"), "taken");
        EXPECT_EQ(a.Affected(), 0);
    }
    // Its own board cannot be handed to the group, whatever the role.
    for (const char *role : {"SET ROLE ketrin_station", "RESET ROLE"}) {
        ASSERT_EQ(a.Exec(QLatin1String(role)), "taken");
        EXPECT_EQ(a.Exec("UPDATE board SET station = 'ketrin_station' WHERE station = 'line-A'"), "42501") << role;
    }
    EXPECT_EQ(a.Exec("UPDATE board SET comment = 'checked' WHERE station = 'line-A'"), "taken");
    EXPECT_EQ(a.Affected(), 2);
    // The group's own login, a group now, writes nothing under its name.
    StationLogin g(*server, QStringLiteral("line-G"));
    ASSERT_TRUE(g.Open()) << g.Error().toStdString();
    EXPECT_EQ(g.Exec(measurement.arg("line-G")), "42501");
    EXPECT_EQ(g.Exec(board.arg("line-G").arg(99)), "42501");
    EXPECT_EQ(OnServer("SELECT count(*) FROM board WHERE station = 'ketrin_station' AND comment IS NULL").toInt(), 1);
    EXPECT_EQ(OnServer("SELECT string_agg(DISTINCT station, ',' ORDER BY station) FROM measurement").toString(),
              "ketrin_station,line-A");
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE station = 'line-A'").toInt(), 2);
}

// Two instances of one station (one station name, two copies of one workbook, each its own
// journal and worker) enter the same rows in the same milliseconds: every row reaches the
// server, and a resend of either adds none.
TEST_F(Replication, TwoInstancesOfOneStationKeepRowsThatOnlyLookAlike)
{
    QTemporaryDir folders[2];
    WorkbookIdentity list;
    list.path = QStringLiteral("/boards/panel.xls");
    list.sha256 = QStringLiteral("twin-sha");
    for (int k = 0; k < 2; ++k) {
        Journal j(folders[k].path(), Journal::Options{QStringLiteral("line-1"), true});
        ASSERT_TRUE(j.Open());
        j.OpenSession(list, 200);
        for (int i = 0; i < 200; ++i) {
            JournalEntry e;
            e.sheetRow = 2 + i;
            e.loc = QStringLiteral("R%1").arg(i + 1);
            e.actValue = k == 0 ? QStringLiteral("4.7") : QStringLiteral("4.8");
            e.actUnit = QStringLiteral("kohm");
            e.verdict = QStringLiteral("OK");
            e.measuredAt = 1800000000000LL + 7 * i; // the same millisecond in both
            j.Record(e);
        }
        ASSERT_EQ(j.PendingCount(), 0);
    }
    auto replicate = [&](const QStringList &journals) {
        std::vector<std::unique_ptr<QProcess>> workers;
        for (const QString &path : journals) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(KETRIN_REPLICATOR), {path, server->ConnInfo(), QStringLiteral("line-1")});
            workers.push_back(std::move(p));
        }
        for (auto &p : workers) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0);
            EXPECT_EQ(p->readAllStandardOutput().trimmed(), "sent");
        }
    };
    const QStringList paths{folders[0].filePath("journal.db"), folders[1].filePath("journal.db")};
    replicate(paths);
    EXPECT_EQ(ServerRows(), 400);
    EXPECT_EQ(OnServer("SELECT count(*) FROM (SELECT sheet_row, measured_at FROM measurement"
                       " GROUP BY sheet_row, measured_at HAVING count(*) = 2 AND min(act_value) = '4.7'"
                       " AND max(act_value) = '4.8') pairs").toInt(),
              200);
    for (const QString &path : paths) {
        TestJournal j(path);
        EXPECT_EQ(j.Count(QStringLiteral("synced = 1")), 200);
        EXPECT_EQ(j.Count(QStringLiteral("uuid IS NOT NULL")), 200);
    }
    // Every mark lost: both send again, the server keeps what it has, by each row's identity.
    for (const QString &path : paths)
        ASSERT_TRUE(TestJournal(path).Exec(QStringLiteral("UPDATE measurement SET synced = 0")));
    replicate(paths);
    EXPECT_EQ(ServerRows(), 400);
    EXPECT_EQ(OnServer("SELECT count(DISTINCT measurement_uuid) FROM measurement").toInt(), 400);
    TestJournal first(paths[0]);
    QSqlQuery q(first.Db());
    ASSERT_TRUE(q.exec("SELECT uuid FROM measurement WHERE sheet_row = 50") && q.next());
    EXPECT_EQ(OnServer(QStringLiteral("SELECT act_value FROM measurement WHERE measurement_uuid = '%1'")
                           .arg(q.value(0).toString()))
                  .toString(),
              "4.7");
}

// Rows of before keep an identity, the same on both sides: a server of the version before gets,
// for each row it has, the identity its session and seq give it, and so do rows that a station
// of the version before still sends; a journal's row of before that was sent but never marked
// is known by it and sent again without a copy.
TEST_F(Replication, RowsOfBeforeKeepTheirIdentityOnTheServerAndInTheJournal)
{
    ASSERT_TRUE(ServerExec("DROP VIEW IF EXISTS measurement_latest"));
    ASSERT_TRUE(ServerExec("DROP TABLE IF EXISTS measurement, board, ketrin_schema CASCADE"));
    for (const ServerSchema::Step &step : ServerSchema::Steps()) {
        if (step.version > 6)
            continue;
        for (const char *sql : step.statements)
            ASSERT_TRUE(ServerExec(QString::fromUtf8(sql)));
        ASSERT_TRUE(ServerExec(QStringLiteral("INSERT INTO ketrin_schema (version) VALUES (%1)").arg(step.version)));
    }
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(journal->Add(session, 2 + i, QStringLiteral("4.7"), 1800000000000LL + i));
    QSqlQuery s(journal->Db());
    ASSERT_TRUE(s.exec("SELECT uuid FROM session") && s.next());
    const QString sessionUuid = s.value(0).toString();
    s.finish();
    // As a station of the version before sent them (no identity of their own); the marks lost.
    const QString sent = QStringLiteral(
        "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc, act_value,"
        " act_unit, verdict, session_uuid, seq) VALUES ('line-1', 'ab12', %1, timestamptz 'epoch' + %2 * interval"
        " '1 millisecond', 'panel.xls', 'R%1', '4.7', 'kohm', 'OK', '%3', %4)");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(ServerExec(sent.arg(2 + i).arg(1800000000000LL + i).arg(sessionUuid).arg(i + 1)));
    ASSERT_TRUE(MakeSchema());
    for (int seq = 1; seq <= 2; ++seq)
        EXPECT_EQ(OnServer(QStringLiteral("SELECT measurement_uuid::text FROM measurement WHERE seq = %1").arg(seq))
                      .toString(),
                  LegacyMeasurementUuid(sessionUuid, seq));
    // A station of the version before, on the server of now, sends the third.
    ASSERT_TRUE(ServerExec(sent.arg(4).arg(1800000000002LL).arg(sessionUuid).arg(3)));
    EXPECT_EQ(OnServer("SELECT measurement_uuid::text FROM measurement WHERE seq = 3").toString(),
              LegacyMeasurementUuid(sessionUuid, 3));
    // This version sends all three again, and two new ones with identities of their own.
    ASSERT_TRUE(journal->Add(session, 5, QStringLiteral("4.7"), 1800000000009LL));
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET uuid = '%1' WHERE seq = 4")
                                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))));
    ASSERT_TRUE(journal->Add(session, 5, QStringLiteral("4.7"), 1800000000009LL)); // the same row, the same ms
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET uuid = '%1' WHERE seq = 5")
                                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))));
    ASSERT_TRUE(StartReplication());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(5); }, kWait))
        << rep->LastError().toStdString() << " " << ServerRows() << " "
        << JournalFileErrors(journal->Db()).toStdString();
    EXPECT_EQ(ServerRows(), 5);
    EXPECT_EQ(OnServer("SELECT count(DISTINCT measurement_uuid) FROM measurement").toInt(), 5);
    EXPECT_EQ(OnServer("SELECT count(*) FROM measurement WHERE sheet_row = 5").toInt(), 2);
    // A result and its restored copy (the same measurement, in a later session) in one batch: one row.
    // (One commit: the running sender must not see the two before they share their identity.)
    const qint64 later = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->Exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(journal->Add(session, 6, QStringLiteral("5.0"), 1800000000020LL));
    ASSERT_TRUE(journal->Add(later, 6, QStringLiteral("5.0"), 1800000000020LL));
    const QString same = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(journal->Exec(QStringLiteral("UPDATE measurement SET uuid = '%1' WHERE sheet_row = 6").arg(same)));
    ASSERT_TRUE(journal->Exec("COMMIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(7); }, kWait)) << rep->LastError().toStdString();
    EXPECT_EQ(ServerRows(), 6);
    EXPECT_EQ(OnServer(QStringLiteral("SELECT session_uuid::text FROM measurement WHERE measurement_uuid = '%1'").arg(same))
                  .toString(),
              sessionUuid); // the first of the batch, the result as it was measured
}

// A server with a year of rows, made before partitioning: ketrin-schema leaves its table as it is
// until asked, then partitions it by month with every row kept, the rights, policies, view and
// triggers as they were, no grant on any partition; stations go on, a resend adds nothing, and
// the station's resend check and the newest-rows look read only the months they need.
TEST_F(Replication, AServerWithAYearOfRowsIsPartitionedOnRequestAndKeepsThemAll)
{
    ASSERT_TRUE(ServerExec("CREATE DATABASE older"));
    const QString older = server->ConnInfo(QStringLiteral("older"));
    const QString name = QStringLiteral("older-admin");
    auto sql = [&](const QString &text) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        const bool ok = q.exec(text);
        EXPECT_TRUE(ok) << text.toStdString() << ": " << q.lastError().text().toStdString();
        return ok && q.next() ? q.value(0) : QVariant();
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(PrepareServerConnection(older).options + QStringLiteral(" options='-c client_min_messages=warning'"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    // The tables as the step before left them, and rows over fourteen months.
    for (const ServerSchema::Step &step : ServerSchema::Steps()) {
        if (step.version >= 8)
            continue;
        for (const char *statement : step.statements)
            sql(QString::fromUtf8(statement));
        sql(QStringLiteral("INSERT INTO ketrin_schema (version) VALUES (%1)").arg(step.version));
    }
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ASSERT_TRUE(ServerSchema::AddStation(db, QStringLiteral("line-1"), &error)) << error.toStdString();
        ASSERT_TRUE(ServerSchema::AddStation(db, QStringLiteral("line-2"), &error)) << error.toStdString();
    }
    sql("INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc, act_value,"
        " act_unit, verdict, session_uuid, seq, measurement_uuid, received_at)"
        " SELECT CASE WHEN g % 3 = 0 THEN 'line-2' ELSE 'line-1' END, 'ab12', 2 + g % 40,"
        " now() - g * interval '7 hours' - interval '1 second', 'panel.xls', 'R' || (1 + g % 40), '4.7', 'kohm', 'OK',"
        " '00000000-0000-4000-8000-000000000001', g + 1, gen_random_uuid(), now() - g * interval '7 hours'"
        " FROM generate_series(0, 1399) g");
    const QString rowsText = QStringLiteral(
        "SELECT md5(string_agg(m::text, '|' ORDER BY measurement_uuid)) FROM (SELECT station, workbook_sha256,"
        " sheet_row, measured_at, loc, act_value, session_uuid, seq, measurement_uuid, received_at FROM measurement) m");
    const QString before = sql(rowsText).toString();
    const int latest = sql("SELECT count(*) FROM measurement_latest").toInt();
    const QString policies = sql("SELECT string_agg(policyname || ':' || cmd || ':' || coalesce(qual, '') || ':'"
                                 " || coalesce(with_check, ''), ';' ORDER BY policyname) FROM pg_policies"
                                 " WHERE tablename = 'measurement'").toString();
    const QString grantsQuery = QStringLiteral("SELECT string_agg(grantee || ':' || privilege_type || ':' || column_name, ';'"
                               " ORDER BY grantee, privilege_type, column_name) FROM information_schema.column_privileges"
                               " WHERE table_name = 'measurement' AND grantee LIKE 'ketrin\\_%'");
    QString grants = sql(grantsQuery).toString();
    ASSERT_FALSE(before.isEmpty());

    auto schema = [&](const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(KETRIN_SCHEMA_COMMAND), args + QStringList{older});
        EXPECT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        return out;
    };
    // Brought to the last step: the table with rows stays as it is, and months cannot be made on it.
    EXPECT_TRUE(schema({}).contains(QStringLiteral("version %1").arg(ServerSchema::kVersion)));
    // The steps after partitioning add columns and their grants; the conversion keeps them.
    grants = sql(grantsQuery).toString();
    EXPECT_TRUE(grants.contains("ketrin_station:INSERT:image_sha256")) << grants.toStdString();
    EXPECT_EQ(sql("SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass").toString(), "r");
    // The figures kept per row: each board's last result as the history gives it, and the rows'
    // counts and sums.
    const QString keptBoards = QStringLiteral(
        "SELECT count(*) || ' ' || md5(string_agg(workbook_sha256 || '/' || sheet_row || '/' || board || '/' || measured_at"
        " || '/' || coalesce(value_num::text, '-'), '|' ORDER BY workbook_sha256, sheet_row, board)) FROM component_board");
    const QString historyBoards = QStringLiteral(
        "SELECT count(*) || ' ' || md5(string_agg(workbook_sha256 || '/' || sheet_row || '/' || board || '/' || measured_at"
        " || '/' || coalesce(value_num::text, '-'), '|' ORDER BY workbook_sha256, sheet_row, board)) FROM"
        " (SELECT DISTINCT ON (workbook_sha256, sheet_row, coalesce(board_serial, session_uuid::text)) workbook_sha256,"
        " sheet_row, coalesce(board_serial, session_uuid::text) AS board, measured_at, value_num FROM measurement"
        " ORDER BY workbook_sha256, sheet_row, coalesce(board_serial, session_uuid::text), measured_at DESC) h");
    const QString keptRows = QStringLiteral(
        "SELECT string_agg(sheet_row || ':' || boards || ':' || ng || ':' || n || ':' || round(sum::numeric, 9), ','"
        " ORDER BY sheet_row) FROM component_stat");
    const QString keptTrigger = QStringLiteral(
        "SELECT count(*) FROM pg_trigger WHERE tgname = 'measurement_keep' AND tgrelid = 'measurement'::regclass");
    EXPECT_EQ(sql(keptBoards).toString(), sql(historyBoards).toString());
    EXPECT_TRUE(sql(keptBoards).toString().startsWith("40 ")) << sql(keptBoards).toString().toStdString();
    const QString rowsKept = sql(keptRows).toString();
    ASSERT_FALSE(rowsKept.isEmpty());
    // The rights as the last step left them, to be kept by the conversion.
    grants = sql(grantsQuery).toString();
    EXPECT_TRUE(grants.contains("ketrin_station:INSERT:x;")) << grants.toStdString();
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(KETRIN_SCHEMA_COMMAND), {"--partitions-ahead", "2", older});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(p.readAll()).contains("ketrin-schema --partition"));
    }

    EXPECT_TRUE(schema({"--partition", "--partitions-ahead", "5"}).contains("partitioned by month now, its rows kept"));
    EXPECT_EQ(sql("SELECT relkind FROM pg_class WHERE oid = 'measurement'::regclass").toString(), "p");
    EXPECT_EQ(sql(rowsText).toString(), before);
    EXPECT_EQ(sql("SELECT count(*) FROM measurement_latest").toInt(), latest);
    // The copy counted nothing twice, and the table that took the rows keeps the figures.
    EXPECT_EQ(sql(keptRows).toString(), rowsKept);
    EXPECT_EQ(sql(keptTrigger).toInt(), 1);
    EXPECT_EQ(sql("SELECT string_agg(policyname || ':' || cmd || ':' || coalesce(qual, '') || ':'"
                  " || coalesce(with_check, ''), ';' ORDER BY policyname) FROM pg_policies"
                  " WHERE tablename = 'measurement'").toString(),
              policies);
    EXPECT_EQ(sql("SELECT string_agg(grantee || ':' || privilege_type || ':' || column_name, ';'"
                  " ORDER BY grantee, privilege_type, column_name) FROM information_schema.column_privileges"
                  " WHERE table_name = 'measurement' AND grantee LIKE 'ketrin\\_%'").toString(),
              grants);
    // Each month its partition, from the first row's to five ahead; none granted to anybody; the
    // default one empty.
    const int months = sql("SELECT count(*) FROM pg_inherits WHERE inhparent = 'measurement'::regclass").toInt();
    EXPECT_GE(months, 14 + 5 + 1);  // the months of the rows up to this one, five ahead, the default
    EXPECT_EQ(sql("SELECT count(*) FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid"
                  " WHERE i.inhparent = 'measurement'::regclass AND c.relacl IS NOT NULL").toInt(), 0);
    EXPECT_EQ(sql("SELECT count(*) FROM measurement_default").toInt(), 0);
    EXPECT_EQ(sql("SELECT count(*) FROM measurement_" + QDateTime::currentDateTimeUtc().toString("yyyy_MM")).toInt() > 0, true);
    EXPECT_TRUE(schema({"--partition"}).contains("partitioned already"));
    EXPECT_TRUE(schema({"--partitions-ahead", "7"}).contains("Partitions made: 2"));

    // The newest-rows look reads the current month and those after, never an older one.
    const QString cutoff = QDateTime::currentDateTimeUtc().toString("yyyy_MM");
    auto plan = [&](const QString &text) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        EXPECT_TRUE(q.exec(text)) << q.lastError().text().toStdString();
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        return lines;
    };
    QString look = QString::fromLatin1(ServerSchema::kNewestArrivals);
    look.replace(look.indexOf('?'), 1, "now()::text");
    look.replace(look.indexOf('?'), 1, "'30 seconds'");
    const QStringList lookPlan = plan("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) " + look);
    static const QRegularExpression part("measurement_(\\d{4}_\\d{2})");
    int scanned = 0;
    for (const QString &line : lookPlan) {
        const QRegularExpressionMatch m = part.match(line);
        if (m.hasMatch() && line.contains(" on ")) {
            ++scanned;
            EXPECT_GE(m.captured(1), cutoff) << line.toStdString();
        }
    }
    EXPECT_GT(scanned, 0) << lookPlan.join('\n').toStdString();
    // The resend check of a station's batch: the months before last are never executed.
    QString insert = QString::fromLatin1(ServerSchema::kInsertBatch);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList values = {"{line-1}", "{ab12}", "{2}", QString("{%1}").arg(now), "{panel.xls}", "{R1}", "{4.7}",
                                "{kohm}", "{OK}", "{00000000-0000-4000-8000-000000000002}", "{1}", "{NULL}", "{NULL}",
                                "{NULL}", "{NULL}", "{NULL}", "{NULL}", "{NULL}", "{NULL}", "{NULL}", "{NULL}", "{NULL}",
                                "{NULL}", "{NULL}", "{NULL}", "{NULL}", "{NULL}",
                                "{" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "}", "{NULL}", "{NULL}",
                                "{NULL}", "{NULL}", "{NULL}", "{NULL}"};
    for (const QString &v : values) {
        const qsizetype at = insert.indexOf('?');
        ASSERT_GE(at, 0);
        insert.replace(at, 1, "'" + v + "'");
    }
    ASSERT_EQ(insert.indexOf('?'), -1) << "every value of the batch is given";
    sql("BEGIN");
    const QStringList insertPlan = plan("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) " + insert);
    sql("ROLLBACK");
    const QString lastMonth = QDateTime::currentDateTimeUtc().addMonths(-2).toString("yyyy_MM");
    int skipped = 0;
    for (const QString &line : insertPlan) {
        const QRegularExpressionMatch m = part.match(line);
        if (m.hasMatch() && line.contains(" on ") && m.captured(1) < lastMonth) {
            ++skipped;
            EXPECT_TRUE(line.contains("never executed")) << line.toStdString();
        }
    }
    EXPECT_GE(skipped, 10) << insertPlan.join('\n').toStdString();
    std::printf("[ partitions ] %d partitions; the station's check left %d old months unread\n", months, skipped);

    // A station goes on: its rows land in the current month, a resend adds none, it reads its own.
    const qint64 session = journal->AddSession(QStringLiteral("line-1"));
    ASSERT_TRUE(journal->AddMany(session, 20));
    ASSERT_TRUE(StartReplication(QStringLiteral("host=%1 port=5432 user=line-1 dbname=older").arg(server->Dir())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(20); }, kWait)) << rep->LastError().toStdString();
    rep->Stop();
    EXPECT_EQ(sql("SELECT count(*) FROM measurement").toInt(), 1420);
    ASSERT_TRUE(journal->Exec("UPDATE measurement SET synced = 0"));
    ASSERT_TRUE(StartReplication(QStringLiteral("host=%1 port=5432 user=line-1 dbname=older").arg(server->Dir())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllSent(20); }, kWait)) << rep->LastError().toStdString();
    rep->Stop();
    EXPECT_EQ(sql("SELECT count(*) FROM measurement").toInt(), 1420);
    EXPECT_EQ(sql("SELECT count(DISTINCT measurement_uuid) FROM measurement").toInt(), 1420);
    EXPECT_EQ(sql("SELECT count(*) FROM measurement_" + cutoff + " WHERE session_uuid <> '00000000-0000-4000-8000-000000000001'").toInt(), 20);
    // The station's rows went into the figures, once: a board of theirs on each row it measured.
    EXPECT_EQ(sql(keptBoards).toString(), sql(historyBoards).toString());
    EXPECT_GT(sql("SELECT count(*) FROM component_board").toInt(), 40);
    EXPECT_EQ(sql("SELECT sum(boards) FROM component_stat").toInt(), sql("SELECT count(*) FROM component_board").toInt());
    {
        const QString as = QStringLiteral("older-line-1");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), as);
            db.setConnectOptions(PrepareServerConnection(QStringLiteral("host=%1 port=5432 user=line-1 dbname=older").arg(server->Dir())).options);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("SELECT count(*), count(*) FILTER (WHERE station <> 'line-1') FROM measurement") && q.next());
            EXPECT_EQ(q.value(0).toInt(), 1420 - 467);  // line-2 has every third of the 1400
            EXPECT_EQ(q.value(1).toInt(), 0);
            // and no partition of its own to read around the policies
            EXPECT_FALSE(q.exec("SELECT count(*) FROM measurement_" + cutoff));
            // A signed board stays locked on the partitioned table: no result of it measured since
            // its signature lands in any month, and its row takes no change but another signature.
            ASSERT_TRUE(q.exec("INSERT INTO board (station, serial, attempt, workbook_sha256, operator, started,"
                               " signatures, signed_at) VALUES ('line-1', 'SN-9', 1, 'ab12', 'Olga',"
                               " now() - interval '1 hour', '[{\"role\": \"inspector\"}]', now() - interval '1 minute')"))
                << q.lastError().text().toStdString();
            for (const char *when : {"now()", "now() + interval '40 days'"}) {
                EXPECT_FALSE(q.exec(QStringLiteral(
                    "INSERT INTO measurement (station, workbook_sha256, sheet_row, measured_at, workbook_name, loc,"
                    " act_value, act_unit, verdict, session_uuid, seq, board_serial, attempt, measurement_uuid)"
                    " VALUES ('line-1', 'ab12', 2, %1, 'panel.xls', 'R1', '4.7', 'kohm', 'OK',"
                    " gen_random_uuid(), 1, 'SN-9', 1, gen_random_uuid())").arg(QLatin1String(when))));
                EXPECT_EQ(q.lastError().nativeErrorCode().left(2), "23") << q.lastError().text().toStdString();
            }
            EXPECT_FALSE(q.exec("UPDATE board SET operator = 'Mallory' WHERE serial = 'SN-9'"));
            EXPECT_TRUE(q.lastError().text().contains("is signed")) << q.lastError().text().toStdString();
            EXPECT_TRUE(q.exec("UPDATE board SET signatures = signatures || '[{\"role\": \"approver\"}]'::jsonb"
                               " WHERE serial = 'SN-9'")) << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(as);
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
