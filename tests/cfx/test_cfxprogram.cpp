// The real program publishing to a throwaway broker, driven through its own widgets by a
// preloaded operator: killed halfway through a board, started again, the board restored and
// saved, the program closed. A consumer of the station's queue sees the endpoint connect and shut
// down around each run, the station's state across the board, and one transaction for the board.
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "app/settingsfile.h"
#include "cfxreceiver.h"
#include "cfxschema.h"
#include "journaltest.h"
#include "rabbitserver.h"
#include "workbookmaker.h"

namespace {
// Milliseconds, so two minutes for each wait on the broker.
constexpr int kWait = 120000;

// A body that is not a JSON object gives an empty object, so the helpers below return empty values
// for it.
QJsonObject Json(const ReceivedMessage &m) { return QJsonDocument::fromJson(m.body).object(); }
// Gives milliseconds since the epoch, the unit the journal's times are compared in:
// "2023-11-14T22:13:20.001Z" becomes 1700000000001.
qint64 TimeOf(const QJsonValue &text) { return QDateTime::fromString(text.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(); }
QString Name(const ReceivedMessage &m) { return Json(m)["MessageName"].toString(); }
QJsonObject Body(const ReceivedMessage &m) { return Json(m)["MessageBody"].toObject(); }

// Gives each test its own broker and data directory, and passes the connection settings to the
// program through QSettings, which the test and the child process share. Start launches the
// program, ReadUntil follows its standard output, and Has looks through what the consumer has
// received.
class CfxProgram : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<RabbitServer> broker;

    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown still runs; removing settings that
        // were never written does nothing.
        broker = std::make_unique<RabbitServer>();
        if (!broker->Available())
            GTEST_SKIP() << broker->Problem().toStdString();
        // The settings object goes out of scope at the end of SetUp, which writes the values out
        // before a program is started to read them.
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.setValue(QStringLiteral("cfx/broker"), broker->Url());
        s.setValue(QStringLiteral("cfx/address"), QStringLiteral("/queue/cfx-program"));
        // The tests expect this handle back as the Source of every message and inside the
        // endpoint's request address.
        s.setValue(QStringLiteral("cfx/handle"), QStringLiteral("ketrin.bench-9"));
        s.setValue(QStringLiteral("cfx/user"), QStringLiteral("guest"));
    }
    // Removing the group name removes every key under cfx/, so no later run picks up this broker's
    // address.
    void TearDown() override { QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("cfx")); }

    void Start(QProcess &program, const QString &mode, const QString &workbook, const QList<QPair<QString, QString>> &more)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The caller's variables go in first, so the fixed ones below win if a name appears in
        // both.
        for (const auto &[name, value] : more)
            env.insert(name, value);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LD_PRELOAD", OPERATOR_DRIVER);
        // AddressSanitizer stops a program when another library is loaded ahead of its runtime, as
        // LD_PRELOAD does; this turns that check off and keeps options already set, with a colon
        // between them.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        env.insert("KETRIN_DRIVE", mode);
        env.insert("KETRIN_DRIVE_WORKBOOK", workbook);
        env.insert("KETRIN_CFX_PASSWORD", "guest");
        program.setProcessEnvironment(env);
        // Errors go straight to the test's own error output, leaving standard output for ReadUntil
        // to parse.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(KETRIN_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted());
    }
    // Returns the lines up to and including the first that starts with last. If none does, it
    // returns what was read when the program ended or 180 seconds ran out, so callers must check
    // the last line or the program's state.
    static QStringList ReadUntil(QProcess &program, const QString &last)
    {
        QStringList lines;
        QDeadlineTimer deadline(180000);
        while (!deadline.hasExpired()) {
            while (program.canReadLine()) {
                lines << QString::fromLocal8Bit(program.readLine()).trimmed();
                if (lines.last().startsWith(last))
                    return lines;
            }
            if (program.state() == QProcess::NotRunning)
                break;
            // Waits at most a second at a time, so the loop looks at the state and deadline again:
            // with 250 ms left it waits 250. The lower bound of 1 keeps the argument positive, as
            // a negative one would mean waiting without limit.
            program.waitForReadyRead(int(qMin<qint64>(1000, qMax<qint64>(1, deadline.remainingTime()))));
        }
        // Picks up output still buffered when the loop stopped, including a last line without a
        // newline.
        lines += QString::fromLocal8Bit(program.readAll()).split('\n', Qt::SkipEmptyParts);
        return lines;
    }
    static bool Has(CfxReceiver &receiver, const QString &name)
    {
        for (const ReceivedMessage &m : receiver.Messages())
            if (Name(m) == name)
                return true;
        return false;
    }
};

TEST_F(CfxProgram, AKilledAndRestoredBoardIsOneTransactionBetweenConnectedAndShuttingDown)
{
    const QString workbook = dir.filePath("panel.xls");
    {
        WorkbookMaker maker;
        maker.Make(workbook, {SheetSpec{"Parts", 1,
                                        {{"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"},
                                         {"R1", -100.0, 50.0, "T", "4.7", "4.5", "5.5", "kohm"},
                                         {"C2", -200.0, 20.0, "T", "ABC"},
                                         {"V3", -300.0, 10.0, "B", "5", "4", "6", "V"},
                                         {"L4", -400.0, 5.0, "B", "10", "9", "11", "uH"}}}});
    }
    // The consumer is linked before the program first starts, so the first run's opening messages
    // are seen as well.
    CfxReceiver receiver(broker->Url(), QStringLiteral("/queue/cfx-program"), "guest", "guest", CfxReceiver::Keep::All);
    ASSERT_TRUE(receiver.Linked(kWait)) << receiver.Error().toStdString();
    // Both runs use the same data directory; that is how the second finds the journal the killed
    // one left.
    const QList<QPair<QString, QString>> env = {{"XDG_DATA_HOME", dir.filePath("data")},
                                                {"KETRIN_DRIVE_SERIAL", "SN-CFX-9"},
                                                {"KETRIN_DRIVE_OPERATOR", "Olga"}};
    QProcess first;
    Start(first, "enter", workbook, env);
    const QStringList before = ReadUntil(first, "halfway");
    ASSERT_EQ(before.last(), "halfway") << before.join("\n").toStdString();
    // The program must not die before WorkStarted has reached the consumer, since the checks below
    // place it in the first run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Has(receiver, "CFX.Production.WorkStarted"); }, kWait));
    // Taken before the kill, so it is an upper bound for times measured in the first run. SIGKILL
    // cannot be caught, so the program gets no chance to say goodbye.
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished());
    QTest::qWait(1500);  // the restore's results have times of their own, later than these

    QProcess second;
    // No serial is given, and the operator is a different one: the serial and tester checked below
    // must come from the restored board, not from this run's input.
    Start(second, "restore", workbook, {{"XDG_DATA_HOME", dir.filePath("data")}, {"KETRIN_DRIVE_OPERATOR", "Ida"}});
    // The text is one the program is not expected to print, so this collects output until the
    // program exits.
    const QStringList after = ReadUntil(second, "no such line");
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(180000));
    EXPECT_EQ(second.exitCode(), 0) << after.join("\n").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Has(receiver, "CFX.EndpointShuttingDown"); }, kWait));
    // A short pause lets anything sent after the shutdown message arrive, where the exact list
    // below would show it.
    QTest::qWait(500);

    const std::vector<ReceivedMessage> got = receiver.Messages();
    const CfxSchema schema;
    QStringList names, states;
    for (const ReceivedMessage &m : got) {
        EXPECT_EQ(schema.Check(m.body), QStringList()) << m.body.toStdString();
        EXPECT_EQ(Json(m)["Source"].toString(), "ketrin.bench-9");
        if (Name(m) == "CFX.Heartbeat")
            continue;  // one at each connection; their period is tested on its own
        // Keeps the part after the last dot: "CFX.Production.WorkStarted" becomes "WorkStarted".
        names << Name(m).section('.', -1);
        if (Name(m) == "CFX.ResourcePerformance.StationStateChanged")
            states << Body(m)["OldState"].toString() + ">" + Body(m)["NewState"].toString();
    }
    // Killed, the first run never said it was going; the second did, last of all.
    EXPECT_EQ(names, QStringList({"EndpointConnected", "OperatorActivated", "WorkStarted", "StationStateChanged",
                                  "EndpointConnected", "OperatorActivated", "StationStateChanged", "UnitsTested",
                                  "WorkCompleted", "StationStateChanged", "OperatorDeactivated", "StationStateChanged",
                                  "EndpointShuttingDown"}))
        << names.join(' ').toStdString();
    // The first change appears twice because each run makes it once: the killed run never left
    // 1100, and the new process starts from 2200 again.
    EXPECT_EQ(states, QStringList({"2200>1100", "2200>1100", "1100>2200", "2200>6500"}));

    // One transaction: the restored board continues the one the killed run began.
    QString transaction;
    QJsonArray tests;
    for (const ReceivedMessage &m : got) {
        const QJsonObject b = Body(m);
        if (Name(m) == "CFX.Production.WorkStarted") {
            // Messages are walked in the order received, and the list checked above puts
            // WorkStarted before those compared with it, so the id is set by then.
            transaction = b["TransactionID"].toString();
            EXPECT_EQ(b["PrimaryIdentifier"].toString(), "SN-CFX-9");
        } else if (Name(m) == "CFX.Production.TestAndInspection.UnitsTested") {
            // The key is spelled TransactionId here and TransactionID in the other two messages;
            // JSON lookup is case sensitive.
            EXPECT_EQ(b["TransactionId"].toString(), transaction);
            EXPECT_EQ(b["Tester"].toObject()["OperatorIdentifier"].toString(), "Olga");
            tests = b["TestedUnits"].toArray()[0].toObject()["Tests"].toArray();
            // Three of four measured: not a passed unit.
            EXPECT_EQ(b["TestedUnits"].toArray()[0].toObject()["OverallResult"].toString(), "Failed");
        } else if (Name(m) == "CFX.Production.WorkCompleted") {
            EXPECT_EQ(b["TransactionID"].toString(), transaction);
            // The work counts as completed even though the unit's overall result is "Failed"; the
            // two are reported independently.
            EXPECT_EQ(b["Result"].toString(), "Completed");
        } else if (Name(m) == "CFX.EndpointConnected") {
            EXPECT_EQ(b["RequestTargetAddress"].toString(), "/queue/ketrin.bench-9");
        }
    }
    // Without this, ids missing from all three messages would compare equal as empty strings.
    EXPECT_FALSE(transaction.isEmpty());
    // Each result keeps the time it was measured at in the killed run.
    ASSERT_EQ(tests.size(), 3);
    for (const QJsonValue &t : tests) {
        const qint64 at = QDateTime::fromString(t.toObject()["TestStartTime"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
        EXPECT_LT(at, killedAt) << t.toObject()["TestName"].toString().toStdString();
    }

    // Exactly the times the killed run journaled: each restored result's measurement, and the
    // board's start for its work, never the time of the restore.
    QDirIterator found(dir.filePath("data"), {"journal.db"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const JournalFile journal(found.next());
    // The smallest session id is the killed run's. measured_at is selected twice so a row has the
    // same shape as the name, start and end built below, as in "R1 1700000000001 1700000000001": a
    // result starts and ends at its one measured time.
    const QStringList measured = journal.Column(
        "SELECT loc || ' ' || measured_at || ' ' || measured_at FROM measurement"
        " WHERE session_id = (SELECT MIN(id) FROM session) ORDER BY loc");
    ASSERT_EQ(measured.size(), 3) << measured.join(", ").toStdString();
    QStringList sent;
    for (const QJsonValue &t : tests)
        sent << QStringLiteral("%1 %2 %3")
                    .arg(t.toObject()["TestName"].toString())
                    .arg(TimeOf(t.toObject()["TestStartTime"]))
                    .arg(TimeOf(t.toObject()["TestEndTime"]));
    // Sorted to match ORDER BY loc, so the order of the results within the message does not
    // matter.
    sent.sort();
    EXPECT_EQ(sent, measured);
    const QStringList boardStarted = journal.Column("SELECT started FROM board ORDER BY id");
    // The restore must carry on with the same board row, not add another.
    ASSERT_EQ(boardStarted.size(), 1);
    QList<qint64> workStarted;
    for (const ReceivedMessage &m : got)
        if (Name(m) == "CFX.Production.WorkStarted")
            workStarted << TimeOf(Json(m)["TimeStamp"]);
    // Comparing whole lists also proves that WorkStarted was sent once over both runs.
    EXPECT_EQ(workStarted, QList<qint64>{boardStarted[0].toLongLong()});
}
}  // namespace
