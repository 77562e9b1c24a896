/*
 * Tests how the inspection dialog behaves with and without a results server, as seen in its window
 * title, system menu and recorded messages. For the server tests the fixture starts a server and
 * an empty journal, and MakeDialog then sets the environment before it builds the dialog.
 * Replication carries journal rows to the server in the background, so the tests poll with
 * qWaitFor, which keeps Qt's event loop running, before they check a result.
 */
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "journal/journal.h"
#include "results/resultsreplication.h"
#include "pgserver.h"
#include "testdlg.h"
#include "testjournal.h"

namespace {
// Upper bound in milliseconds for one wait. qWaitFor returns as soon as its condition holds, so
// only a failing test takes this long.
constexpr int kWait = 30000;

// With pauses capped at 200 ms, ten failures in a row need about two seconds of pauses, well
// inside kWait.
ReplicationOptions Fast()
{
    ReplicationOptions o;
    o.backoffFirstMs = 20;
    o.backoffCapMs = 200;
    o.idlePollMs = 50;
    return o;
}

// The dialog replicates from its own JournalFilePath(), so this must name the same file or rows
// added by a test would never reach the server.
QString JournalFile() { return QDir(Journal::DefaultFolder()).filePath(QStringLiteral("journal.db")); }

// Searches by object name, so a changed label does not hide the entry. Null means no menu or no
// such entry, which the test without a server relies on.
QAction *ServerStatusEntry(CInspectionDlg &dlg)
{
    if (dlg.m_sysMenu) {
        for (QAction *a : dlg.m_sysMenu->actions())
            if (a->objectName() == QLatin1String("ServerStatusAction"))
                return a;
    }
    return nullptr;
}

TEST(ResultsDialog, WithoutAServerNothingChanges)
{
    // A value inherited from the shell would otherwise start replication in the dialog built next.
    qunsetenv("KETRIN_RESULTS_DB");
    TestDlg dlg;
    EXPECT_FALSE(dlg.m_replication->Running());
    EXPECT_EQ(ServerStatusEntry(dlg), nullptr);
    EXPECT_EQ(dlg.ServerTitleSuffix(), "");
    dlg.UpdateServerTitle();
    EXPECT_EQ(dlg.windowTitle(), "Ketrin");
}

// The real dialog over a journal in its own data folder and a real server the test starts.
class ResultsDialogOnServer : public ::testing::Test {
protected:
    std::unique_ptr<PgServer> server;
    std::unique_ptr<TestJournal> journal;
    std::unique_ptr<TestDlg> dlg;
    qint64 session = 0;

    void SetUp() override
    {
        server = std::make_unique<PgServer>();
        // GTEST_SKIP leaves SetUp here and the test body does not run, but TearDown still does,
        // with journal and dlg null.
        if (!server->Available())
            GTEST_SKIP() << server->Problem().toStdString();
        QDir().mkpath(QFileInfo(JournalFile()).path());
        // Rows left by an earlier run would raise the exact counts the tests expect, such as "3
        // waiting".
        QFile::remove(JournalFile());
        journal = std::make_unique<TestJournal>(JournalFile());
        ASSERT_TRUE(journal->Ok());
        session = journal->AddSession(QStringLiteral("line-1"));
    }
    void TearDown() override
    {
        // A test that fails between Freeze and Thaw leaves the server frozen, so it is thawed
        // before the dialog is destroyed.
        if (server)
            server->Thaw();
        dlg.reset();
        journal.reset();
        qunsetenv("KETRIN_RESULTS_DB");
        qunsetenv("KETRIN_STATION");
        if (server)
            QFile::remove(JournalFile());
    }
    void MakeDialog(const QString &conninfo)
    {
        qputenv("KETRIN_RESULTS_DB", conninfo.toUtf8());
        qputenv("KETRIN_STATION", "line-1");
        dlg = std::make_unique<TestDlg>();
        // Running() is already true here, which shows that the dialog started replication by
        // itself from the environment.
        ASSERT_TRUE(dlg->m_replication->Running());
        // The same settings, with pauses short enough for a test.
        dlg->m_replication->Start(ResultsSettings::Load(), dlg->JournalFilePath(), Fast());
    }
    QString Title()
    {
        dlg->UpdateServerTitle();
        return dlg->windowTitle();
    }
};

TEST_F(ResultsDialogOnServer, TheTitleCountsWhatWaitsAndTheStatusEntryTellsWhy)
{
    // Stopping the server before the dialog exists keeps any attempt from succeeding, so "Last
    // success: never" holds below.
    ASSERT_TRUE(server->Stop());
    ASSERT_TRUE(journal->AddMany(session, 3));
    MakeDialog(server->ConnInfo());
    ASSERT_NE(ServerStatusEntry(*dlg), nullptr);
    EXPECT_EQ(ServerStatusEntry(*dlg)->text(), "Server status...");
    QStringList entries;
    for (QAction *a : dlg->m_sysMenu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, QStringList({"Report...", "Save map image...", "Import CAD...", "Read meter  F5", "Meter settings...", "Correction...",
                                    "Board...", "First article...", "Sign off...", "Gage study...",
                                    "Server status...", "-", "关闭(&C)", "-", QString::fromUtf8("关于 Ketrin(&A)...")}));
    // An error not cleared shows at once; rows alone only after they have waited a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Title() == "Ketrin - server: 3 waiting"; }, kWait)) << Title().toStdString();
    ServerStatusEntry(*dlg)->trigger();
    ASSERT_EQ(dlg->infos.size(), 1);
    EXPECT_TRUE(dlg->infos[0].contains("Results waiting: 3")) << dlg->infos[0].toStdString();
    EXPECT_TRUE(dlg->infos[0].contains("Last success: never")) << dlg->infos[0].toStdString();
    EXPECT_TRUE(dlg->infos[0].contains("Last error: " + dlg->m_replication->LastError())) << dlg->infos[0].toStdString();
    EXPECT_TRUE(dlg->infos[0].contains("Station: line-1")) << dlg->infos[0].toStdString();
    EXPECT_FALSE(dlg->infos[0].contains("password"));

    ASSERT_TRUE(server->Restart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Title() == "Ketrin"; }, kWait)) << Title().toStdString();
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 1")), 3);
    ServerStatusEntry(*dlg)->trigger();
    ASSERT_EQ(dlg->infos.size(), 2);
    EXPECT_TRUE(dlg->infos[1].contains("Status: connected")) << dlg->infos[1].toStdString();
    EXPECT_TRUE(dlg->infos[1].contains("Last error: none")) << dlg->infos[1].toStdString();
    // A server that cannot be reached shows only in the title and status text, unlike the missing
    // database in the next test.
    EXPECT_TRUE(dlg->messages.isEmpty()) << dlg->messages.join(";").toStdString();
}

TEST_F(ResultsDialogOnServer, AMissingDatabaseIsToldOnceWhateverTheRetries)
{
    MakeDialog(server->ConnInfo(QStringLiteral("results")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->m_replication->Failures() >= 5 && !dlg->messages.isEmpty(); }, kWait));
    const int failures = dlg->m_replication->Failures();
    // If the count read above is 6, this waits for 11, so the single message has outlasted at
    // least ten failures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->m_replication->Failures() >= failures + 5; }, kWait));
    ASSERT_EQ(dlg->messages.size(), 1);
    EXPECT_TRUE(dlg->messages[0].startsWith("The results server does not accept this station's results:"))
        << dlg->messages[0].toStdString();
    EXPECT_TRUE(dlg->messages[0].contains("database \"results\" does not exist")) << dlg->messages[0].toStdString();
    // The journal holds no rows here, so the error alone brings up the suffix.
    EXPECT_EQ(Title(), "Ketrin - server: 0 waiting");
}

TEST_F(ResultsDialogOnServer, APasswordInTheConnectionStringIsNeverUsed)
{
    MakeDialog(server->ConnInfo() + QStringLiteral(" password=hunter2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->messages.isEmpty(); }, kWait));
    EXPECT_TRUE(dlg->messages[0].contains("~/.pgpass")) << dlg->messages[0].toStdString();
    // The warning does not stop replication: the connection still comes up without the password.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->m_replication->Online(); }, kWait));
    ServerStatusEntry(*dlg)->trigger();
    ASSERT_FALSE(dlg->infos.isEmpty());
    EXPECT_FALSE(dlg->infos[0].contains("hunter2")) << dlg->infos[0].toStdString();
}

TEST_F(ResultsDialogOnServer, ClosingOnAFrozenServerReturns)
{
    MakeDialog(server->ConnInfo());
    // Being online first makes the freeze hit an established connection instead of a first
    // connection attempt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->m_replication->Online(); }, kWait));
    ASSERT_TRUE(server->Freeze());
    ASSERT_TRUE(journal->Add(session, 2));
    dlg->m_replication->Wake();
    // Zero means the worker is not busy. Over 200 ms in one call shows it is stuck on the frozen
    // server: busy since 1000, it passes at 1201.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const qint64 since = dlg->m_replication->WorkerBusySinceMs();
        return since && QDateTime::currentMSecsSinceEpoch() - since > 200;
    }, kWait));
    dlg->close();
    dlg.reset();  // waits its bound for the worker, then goes without it
    server->Thaw();
    // The row may or may not have been marked as synced by now, so the sum only checks that it is
    // still there exactly once.
    EXPECT_EQ(journal->Count(QStringLiteral("synced = 0")) + journal->Count(QStringLiteral("synced = 1")), 1);
}
}  // namespace
