// A plant's worth of stations on real PostgreSQL servers the tests make: many stations through
// ketrin-loadgen on a server that allows 100 connections, and a primary killed in the middle of
// a run with its hot standby promoted. Each case ends with the server's rows equal to the
// journals' rows.
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <memory>

#include "results/resultsreplication.h"
#include "results/serverschema.h"
#include "pgcluster.h"
#include "testjournal.h"

namespace {
constexpr int kWait = 60000;

// One run of the load program: its exit code, everything it wrote, and its last line's figures.
struct LoadRun {
    int exitCode = -1;
    QString output;
    QString last;
    QMap<QString, double> figures;
};

// ketrin-schema's work on a server, with station logins, as its administrator.
QString MakeSchema(PgNode &server, const QStringList &stations)
{
    const QString name = QStringLiteral("plant-admin");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(PrepareServerConnection(server.ConnInfo()).options);
        bool ok = db.open() && ServerSchema::Apply(db, &error);
        for (const QString &s : stations)
            ok = ok && ServerSchema::AddStation(db, s, &error);
        if (!ok && error.isEmpty())
            error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

class Plant : public ::testing::Test {
protected:
    QTemporaryDir config;  // the stations' settings, none from the account running the tests

    // results/idle_disconnect_s for the load program's stations.
    void IdleDisconnect(int seconds)
    {
        QDir().mkpath(config.filePath(QStringLiteral("Ketrin")));
        QFile f(config.filePath(QStringLiteral("Ketrin/Ketrin.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[results]\nidle_disconnect_s=%1\n").arg(seconds).toUtf8());
    }

    // Runs ketrin-loadgen; `during` is called every 100 ms while it runs.
    LoadRun Load(const QStringList &args, const std::function<void()> &during = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.remove(QStringLiteral("KETRIN_RESULTS_DB"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KETRIN_LOADGEN), args);
        LoadRun run;
        if (!p.waitForStarted())
            return run;
        QElapsedTimer clock;
        clock.start();
        while (!p.waitForFinished(100) && clock.elapsed() < 600000) {
            if (during)
                during();
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.output = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        const QStringList out = run.output.split('\n', Qt::SkipEmptyParts);
        for (const QString &line : out) {
            if (line.startsWith(QLatin1String("stations ")))
                run.last = line;
        }
        const QStringList words = run.last.split(' ');
        for (qsizetype i = 0; i + 1 < words.size(); i += 2)
            run.figures[words[i]] = words[i + 1].toDouble();
        std::printf("[ loadgen   ] %s\n", qPrintable(run.last));
        return run;
    }

    static void ExpectEveryRowOnce(const LoadRun &run, int rows)
    {
        EXPECT_EQ(run.exitCode, 0) << run.output.right(3000).toStdString();
        static const QRegularExpression shape(
            "^stations \\d+ rows \\d+ lost \\d+ doubled \\d+ rows_per_s [0-9.]+ lag_p50_ms \\d+ lag_p99_ms \\d+"
            " lag_max_ms \\d+ connections_max \\d+$");
        EXPECT_TRUE(shape.match(run.last).hasMatch()) << run.last.toStdString();
        EXPECT_EQ(run.figures.value("rows"), rows);
        EXPECT_EQ(run.figures.value("lost"), 0);
        EXPECT_EQ(run.figures.value("doubled"), 0);
    }
};

// 200 stations, each its own login, against a server that allows 100 connections: stations that
// find the server full wait and try again, stations that have sent everything let their
// connection go after the idle time; the load program's last line counts against the server.
TEST_F(Plant, TwoHundredStationsShareAHundredConnectionsAndEveryRowArrivesOnce)
{
    auto server = PgNode::Primary();
    if (!server->Available())
        GTEST_SKIP() << server->Problem().toStdString();
    IdleDisconnect(1);
    const QStringList common{"--boards", "3", "--parts", "20", "--pace-ms", "100", "--admin", server->ConnInfo()};
    const LoadRun one = Load(QStringList{"--stations", "1"} + common);
    ExpectEveryRowOnce(one, 60);
    EXPECT_EQ(one.figures.value("connections_max"), 1);

    const LoadRun many = Load(QStringList{"--stations", "200"} + common);
    ExpectEveryRowOnce(many, 200 * 60);
    EXPECT_LE(many.figures.value("connections_max"), 100);
    EXPECT_GT(many.figures.value("connections_max"), 1);
    // The server's own count: both runs, each row once, each station under its own login.
    EXPECT_EQ(server->Value("SELECT count(*) FROM measurement").toInt(), 201 * 60);
    EXPECT_EQ(server->Value("SELECT count(DISTINCT (session_uuid, seq)) FROM measurement").toInt(), 201 * 60);
    EXPECT_EQ(server->Value("SELECT count(DISTINCT station) FROM measurement").toInt(), 200);
    EXPECT_EQ(server->Value("SELECT count(*) FROM board").toInt(), 201 * 3);
    EXPECT_EQ(server->Value("SELECT count(*) FROM board WHERE finished IS NULL").toInt(), 0);
    // Stations' rows go under their own names only.
    EXPECT_EQ(server->Value("SELECT count(*) FROM measurement WHERE station NOT LIKE 'ketrin\\_loadgen\\_%'").toInt(), 0);
}

// Commits wait for the standby (synchronous replication): what a station was told is on the
// server is on the standby too, and what it was not told it sends again to the new primary,
// whose resend check drops what it already has.
TEST_F(Plant, ThePrimaryKilledMidRunTheStandbyTakesOverWithNothingLostOrDoubled)
{
    auto primary = PgNode::Primary(true);
    if (!primary->Available())
        GTEST_SKIP() << primary->Problem().toStdString();
    auto standby = PgNode::StandbyOf(*primary);
    ASSERT_TRUE(standby->Available()) << standby->Problem().toStdString();
    IdleDisconnect(60);
    int beforeKill = -1;
    bool killed = false, promoted = false;
    const LoadRun run = Load({"--stations", "20", "--boards", "2", "--parts", "30", "--pace-ms", "100", "--admin",
                              PgNode::Both(*primary, *standby, "read-write")},
                             [&] {
                                 if (killed)
                                     return;
                                 const QVariant rows = primary->Value("SELECT count(*) FROM measurement");
                                 if (rows.isValid() && rows.toString() != "(no row)" && rows.toInt() >= 300) {
                                     beforeKill = rows.toInt();
                                     killed = primary->Kill();
                                     promoted = standby->Promote();
                                 }
                             });
    ASSERT_TRUE(killed) << run.output.right(3000).toStdString();
    ASSERT_TRUE(promoted) << standby->Log().toStdString();
    ExpectEveryRowOnce(run, 20 * 60);
    EXPECT_EQ(standby->Value("SELECT pg_is_in_recovery()").toBool(), false);
    EXPECT_EQ(standby->Value("SELECT count(*) FROM measurement").toInt(), 1200);
    EXPECT_EQ(standby->Value("SELECT count(DISTINCT (session_uuid, seq)) FROM measurement").toInt(), 1200);
    std::printf("[ failover  ] %d rows on the primary when it was killed; %d on the promoted standby at the end, "
                "%d distinct\n",
                beforeKill, standby->Value("SELECT count(*) FROM measurement").toInt(),
                standby->Value("SELECT count(DISTINCT (session_uuid, seq)) FROM measurement").toInt());
}

// One station through the replication a window uses: the primary goes, the standby is promoted,
// the station goes on by itself, and its title says that the server was away and is back.
TEST_F(Plant, AStationGoesOnAgainstThePromotedStandbyAndItsTitleSaysTheServerIsBack)
{
    auto primary = PgNode::Primary(true);
    if (!primary->Available())
        GTEST_SKIP() << primary->Problem().toStdString();
    auto standby = PgNode::StandbyOf(*primary);
    ASSERT_TRUE(standby->Available()) << standby->Problem().toStdString();
    ASSERT_EQ(MakeSchema(*primary, {"line-7"}), "");
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.db");
    TestJournal journal(path);
    ASSERT_TRUE(journal.Ok());
    const qint64 session = journal.AddSession("line-7");
    ASSERT_TRUE(journal.AddMany(session, 10));

    ResultsReplication rep;
    rep.SetWaitThresholdMs(0);
    ResultsSettings settings;
    settings.server = PgNode::Both(*primary, *standby, "read-write", "line-7");
    settings.station = "line-7";
    ReplicationOptions fast;
    fast.backoffFirstMs = 50;
    fast.backoffCapMs = 500;
    fast.idlePollMs = 50;
    ASSERT_TRUE(rep.Start(settings, path, fast));
    auto sent = [&](int n) { return journal.Count("synced = 1") == n; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(10); }, kWait)) << rep.LastError().toStdString();
    // On the standby as soon as the primary has it: commits wait for it.
    EXPECT_EQ(standby->Value("SELECT count(*) FROM measurement").toInt(), 10);

    ASSERT_TRUE(primary->Kill());
    ASSERT_TRUE(journal.AddMany(session, 5));
    rep.Wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rep.TitleSuffix() == " - server: 5 waiting"; }, kWait))
        << rep.TitleSuffix().toStdString();
    ASSERT_TRUE(standby->Promote()) << standby->Log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(15); }, kWait)) << rep.LastError().toStdString();
    // What the worker said meanwhile reaches the title in turn: away, then back.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QRegularExpression("^ - server back after \\d+ s away$").match(rep.TitleSuffix()).hasMatch();
    }, kWait)) << rep.TitleSuffix().toStdString();
    EXPECT_TRUE(rep.LastError().isEmpty()) << rep.LastError().toStdString();
    EXPECT_TRUE(rep.Online());
    EXPECT_EQ(standby->Value("SELECT count(*) FROM measurement").toInt(), 15);
    EXPECT_EQ(standby->Value("SELECT count(DISTINCT (session_uuid, seq)) FROM measurement").toInt(), 15);
    rep.Stop();
}

// The supervisor's connection string prefers the standby: it reads there, where no notice
// reaches it, and still shows a new result at once (a look at the newest arrival twice a second).
TEST_F(Plant, TheSupervisorOnTheStandbyShowsNewResultsWithoutNotices)
{
    auto primary = PgNode::Primary(true);
    if (!primary->Available())
        GTEST_SKIP() << primary->Problem().toStdString();
    auto standby = PgNode::StandbyOf(*primary);
    ASSERT_TRUE(standby->Available()) << standby->Problem().toStdString();
    ASSERT_EQ(MakeSchema(*primary, {"line-7"}), "");
    ASSERT_TRUE(primary->Value("CREATE ROLE supervisor LOGIN IN ROLE ketrin_reader").isValid()) << primary->LastError().toStdString();

    QProcess supervisor;
    supervisor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    supervisor.start(QStringLiteral(KETRIN_SUPERVISOR),
                     {"--db", PgNode::Both(*primary, *standby, "prefer-standby", "supervisor"), "--listen", "127.0.0.1:0"});
    int port = 0;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!port && t.elapsed() < kWait && supervisor.state() != QProcess::NotRunning) {
        supervisor.waitForReadyRead(100);
        out += supervisor.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression("http://127\\.0\\.0\\.1:(\\d+)/").match(QString::fromUtf8(out));
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    ASSERT_GT(port, 0) << out.toStdString();
    QTcpSocket events;
    events.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(events.waitForConnected(kWait));
    events.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray stream;
    auto heard = [&](const QByteArray &what) {
        events.waitForReadyRead(20);
        stream += events.readAll();
        return stream.contains(what);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard(": live"); }, kWait)) << stream.toStdString();
    // The supervisor reads on the standby, and only there.
    // (its look at the newest arrivals connects within a poll, so it is waited for, not caught)
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return standby->Value("SELECT count(*) FROM pg_stat_activity WHERE usename = 'supervisor'").toInt() >= 1; },
        kWait));
    EXPECT_EQ(primary->Value("SELECT count(*) FROM pg_stat_activity WHERE usename = 'supervisor'").toInt(), 0);
    QTest::qWait(1000);  // what it says of the rows it found at its start
    heard("");
    stream.clear();

    QTemporaryDir dir;
    TestJournal journal(dir.filePath("journal.db"));
    ASSERT_TRUE(journal.Ok());
    const qint64 session = journal.AddSession("line-7");
    ResultsReplication rep;
    ResultsSettings settings;
    settings.server = PgNode::Both(*primary, *standby, "read-write", "line-7");
    settings.station = "line-7";
    ASSERT_TRUE(rep.Start(settings, dir.filePath("journal.db")));
    QStringList latencies;
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(journal.AddMany(session, 4));
        QElapsedTimer since;
        since.start();
        rep.Wake();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard("data: changed"); }, kWait)) << stream.toStdString();
        latencies << QString::number(since.elapsed());
        EXPECT_EQ(journal.Count("synced = 1"), 4 * round);
        EXPECT_EQ(standby->Value("SELECT count(*) FROM measurement").toInt(), 4 * round);
        stream.clear();
        QTest::qWait(700);  // nothing more to tell: no event without new rows
        heard("");
        EXPECT_FALSE(stream.contains("data: changed")) << stream.toStdString();
        stream.clear();
    }
    std::printf("[ standby   ] journal commit to the supervisor's event: %s ms\n", qPrintable(latencies.join(", ")));
    rep.Stop();
    supervisor.terminate();
    supervisor.waitForFinished(10000);
}

}  // namespace
