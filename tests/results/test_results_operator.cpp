/*
 * Drives the dialog against a live PostgreSQL server that is stopped, restarted or frozen midway,
 * and checks that the typed measurements reach it while typing stays quick. One server serves the
 * whole suite; each SetUp empties its table and starts replication from the dialog's journal file.
 * Measure types a value through the dialog, ServerColumn reads the table back over a connection of
 * the test's own, and Expected builds the same rows from the dialog's table. Meanwhile a timer
 * records the longest stretch without event handling, and Untimed keeps the test's own blocking
 * work out of that figure.
 */
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include "app/settingsfile.h"
#include "dialogsession.h"
#include "results/resultsreplication.h"
#include "pgserver.h"
#include "res/resource.h"
#include "tempdir.h"

namespace {
// Upper bound in milliseconds for each wait on a condition; the wait ends as soon as the condition
// holds, so only a failing test spends it all.
constexpr int kWait = 30000;

// The operator's own road: the real dialog, the real office, the real journal, a real server.
class ResultsOperator : public DialogSession {
protected:
    // Hands out a reference to the pointer itself, so that the suite's setup can fill it and its
    // teardown can destroy the server. It is null outside that span.
    static std::unique_ptr<PgServer> &Server()
    {
        static std::unique_ptr<PgServer> server;
        return server;
    }
    static void SetUpTestSuite()
    {
        Server() = std::make_unique<PgServer>();
        if (Server()->Available())
            qputenv("KETRIN_RESULTS_DB", Server()->ConnInfo().toUtf8());
        // The station's name from the settings file, as a factory sets it.
        qunsetenv("KETRIN_STATION");
        QSettings(kSettingsOrganization, kSettingsApplication).setValue(QStringLiteral("results/station"), QStringLiteral("line-7"));
        DialogSession::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        DialogSession::TearDownTestSuite();
        qunsetenv("KETRIN_RESULTS_DB");
        // Removing the group's name also removes the keys below it, results/station included, so
        // the station does not outlive the suite in the settings.
        QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("results"));
        Server().reset();
    }

    // Qt's connection names are shared by the whole process, so each test's fixture takes a fresh
    // one.
    const QString queryName = QStringLiteral("operator-server-") + QUuid::createUuid().toString();
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;

    void SetUp() override
    {
        // A skip leaves SetUp here, but TearDown still runs, so it has to cope with a ticker and a
        // query connection that were never started.
        if (!Server()->Available())
            GTEST_SKIP() << Server()->Problem().toStdString();
        // The tests share one server and compare whole table contents, so rows of an earlier test
        // must go before replication starts.
        ASSERT_TRUE(ServerExec("TRUNCATE measurement"));
        DialogSession::SetUp();
        dlg.SetJournalFolder(TestFolder(dir, QStringLiteral("data")));
        ReplicationOptions fast;
        fast.backoffFirstMs = 20;
        fast.backoffCapMs = 200;
        fast.idlePollMs = 200;
        ASSERT_TRUE(dlg.m_replication->Start(ResultsSettings::Load(), dlg.JournalFilePath(), fast));
        // How long the window goes without handling its events, all test long.
        clock.start();
        // The timeout is delivered only when this thread handles events, so a blocked window shows
        // as a late tick: ticks at 100 and 620 ms make a gap of 520.
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.start(5);
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a test between Freeze and Thaw; without this the next test
        // would meet a frozen server.
        if (Server() && Server()->Available())
            Server()->Thaw();
        ticker.stop();
        DialogSession::TearDown();
        if (QSqlDatabase::contains(queryName)) {
            // The temporary handle is gone before removeDatabase runs, which Qt requires, and
            // false keeps the lookup from opening the connection again.
            QSqlDatabase::database(queryName, false).close();
            QSqlDatabase::removeDatabase(queryName);
        }
    }
    // What the test itself does in this thread (making and loading the workbook, starting and
    // stopping the server) is not the window's pause.
    template <typename F> auto Untimed(F &&f)
    {
        // The destructor runs after f has produced its result, on every way out. With the last
        // tick at 1000 ms and f ending at 1900, a tick at 1905 counts as a gap of 5, not 905.
        struct Restart {
            ResultsOperator *self;
            ~Restart() { self->lastTick = self->clock.elapsed(); }
        } restart{this};
        return f();
    }
    bool ServerExec(const QString &sql)
    {
        // Registered on first use and opened further down. No host or database name is set, so the
        // options string must carry whatever the connection needs.
        if (!QSqlDatabase::contains(queryName)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), queryName);
            db.setConnectOptions(PrepareServerConnection(Server()->ConnInfo()).options);
        }
        return Untimed([&] {
            QSqlDatabase db = QSqlDatabase::database(queryName, false);
            db.close();  // the server may have been restarted
            return db.open() && QSqlQuery(db).exec(sql);
        });
    }
    QStringList ServerColumn(const QString &sql)
    {
        QStringList values;
        // This call also reopens the connection that the query below then uses.
        if (!ServerExec(QStringLiteral("SELECT 1")))
            return {QStringLiteral("no server")};
        return Untimed([&] {
            QSqlQuery q(QSqlDatabase::database(queryName, false));
            if (!q.exec(sql))
                return QStringList{QStringLiteral("error")};
            while (q.next())
                values << q.value(0).toString();
            return values;
        });
    }
    static std::vector<SheetSpec> Board(int rows)
    {
        SheetSpec sheet{"Parts", 1, {ComponentHeader()}};
        // R1 to Rn share the limits 4.5 to 5.5, so a test picks the verdict by the value it types.
        for (int i = 1; i <= rows; ++i)
            sheet.rows.push_back({QString("R%1").arg(i), double(-10 * i), double(5 * i), "", "4.7", "4.5", "5.5", "kohm"});
        return {sheet};
    }
    // One Enter as the operator makes it; how long the window was taken by it.
    qint64 Measure(const QString &loc, const QString &value)
    {
        TypeEnter(IDC_LOCATION, loc);
        // Started after the location has been entered, so only the Enter on the value is timed.
        QElapsedTimer t;
        t.start();
        TypeEnter(IDC_ACT_VALUE, value, false);
        const qint64 enter = t.elapsed();
        Settle();  // the cells, written behind
        return enter;
    }
    QStringList Expected(int from, int to)
    {
        QStringList rows;
        // Component i stands at table index i - 1 and in sheet row i + 1, below the header: R3
        // with 6.1 gives "4 R3 6.1 NG".
        for (int i = from; i <= to; ++i)
            rows << QStringLiteral("%1 R%2 %3 %4").arg(i + 1).arg(i).arg(dlg.m_table.Row(i - 1).actValue, dlg.m_table.Row(i - 1).result);
        return rows;
    }
    // Sorted by sheet row, so the comparison does not depend on the order of arrival, and a row
    // sent twice would show as an extra line.
    static constexpr const char *kRows =
        "SELECT sheet_row || ' ' || loc || ' ' || act_value || ' ' || verdict FROM measurement ORDER BY sheet_row";
};

TEST_F(ResultsOperator, TheServerStoppedHalfwayAndStartedBeforeTheSaveGetsEveryMeasurementOnce)
{
    Untimed([&] { OpenWorkbook(Make("board.xls", Board(12))); });
    longestGap = 0;
    qint64 slowest = 0;
    // R3 and R6 get 6.1, above the upper limit; the other four get 4.7.
    for (int i = 1; i <= 6; ++i)
        slowest = std::max(slowest, Measure(QString("R%1").arg(i), i % 3 ? "4.7" : "6.1"));
    // All six must have arrived before the stop, or the count of waiting results below would not
    // be exactly 6.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerColumn(kRows).size() == 6; }, kWait)) << ServerColumn(kRows).join(";").toStdString();

    ASSERT_TRUE(Untimed([&] { return Server()->Stop(); }));
    // R8 and R12 get 0.1, below the lower limit; the others get 5.0.
    for (int i = 7; i <= 12; ++i)
        slowest = std::max(slowest, Measure(QString("R%1").arg(i), i % 4 ? "5.0" : "0.1"));
    // The operator sees that results wait; the dialog has not waited for anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { dlg.UpdateServerTitle(); return dlg.windowTitle().endsWith(" - server: 6 waiting"); }, kWait))
        << dlg.windowTitle().toStdString();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join(";").toStdString();

    ASSERT_TRUE(Untimed([&] { return Server()->Restart(); }));
    QElapsedTimer save;
    save.start();
    dlg.m_ctlSaveData->click();
    const qint64 saving = save.elapsed();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join(";").toStdString();
    EXPECT_FALSE(dlg.m_bUnsaved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerColumn(kRows) == Expected(1, 12); }, kWait))
        << ServerColumn(kRows).join(";").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { dlg.UpdateServerTitle(); return !dlg.windowTitle().contains(" - server:"); }, kWait));
    // Nothing waits now, and the operator still sees that the server was away.
    EXPECT_TRUE(dlg.windowTitle().contains(" - server back after ")) << dlg.windowTitle().toStdString();
    // Together with the twelve rows matched above, 12 distinct keys mean that no two rows share
    // one.
    EXPECT_EQ(ServerColumn("SELECT count(DISTINCT (station, workbook_sha256, sheet_row, measured_at)) FROM measurement"),
              QStringList{"12"});
    // Equal minimum and maximum show that every row carries the same station.
    EXPECT_EQ(ServerColumn("SELECT count(DISTINCT session_uuid) || ' ' || min(workbook_name) || ' ' || min(station)"
                           " || ' ' || max(station) FROM measurement"),
              QStringList{"1 board.xls line-7 line-7"});
    EXPECT_LT(slowest, 500);
    std::printf("[ operator  ] slowest Enter %lld ms, Save Data %lld ms, longest pause of the window %lld ms\n",
                static_cast<long long>(slowest), static_cast<long long>(saving), static_cast<long long>(longestGap));
}

TEST_F(ResultsOperator, EnterReturnsAtOnceWhileTheServerIsFrozen)
{
    Untimed([&] { OpenWorkbook(Make("frozen.xls", Board(8))); });
    longestGap = 0;
    Measure("R1", "4.7");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerColumn(kRows).size() == 1; }, kWait));
    longestGap = 0;
    dlg.m_replication->SetWaitThresholdMs(300);
    ASSERT_TRUE(Untimed([&] { return Server()->Freeze(); }));
    Measure("R2", "4.8");
    // The worker is held inside a call to the server that does not answer.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Zero counts as no call in progress. Requiring more than 200 ms keeps a call that is just
        // passing through from being taken for a held one.
        const qint64 since = dlg.m_replication->WorkerBusySinceMs();
        return since && QDateTime::currentMSecsSinceEpoch() - since > 200;
    }, kWait));
    qint64 slowest = 0;
    for (int i = 3; i <= 8; ++i)
        slowest = std::max(slowest, Measure(QString("R%1").arg(i), "4.9"));
    EXPECT_LT(slowest, 500);
    EXPECT_EQ(dlg.m_table.Row(7).result, "OK");
    // R1 reached the server before the freeze, so R2 to R8 make the seven.
    ASSERT_TRUE(QTest::qWaitFor([&] { dlg.UpdateServerTitle(); return dlg.windowTitle().endsWith(" - server: 7 waiting"); }, kWait))
        << dlg.windowTitle().toStdString();
    // Taken before the thaw, so the figure covers only the frozen stretch. ServerColumn is not
    // used in that stretch, as its query would block this thread.
    const qint64 frozenGap = longestGap;
    Server()->Thaw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerColumn(kRows) == Expected(1, 8); }, kWait))
        << ServerColumn(kRows).join(";").toStdString();
    // The dialog asked nothing of the server while it was frozen.
    EXPECT_LT(frozenGap, 500);
    std::printf("[ frozen    ] slowest Enter %lld ms, longest pause of the window %lld ms\n",
                static_cast<long long>(slowest), static_cast<long long>(frozenGap));
}
}  // namespace
