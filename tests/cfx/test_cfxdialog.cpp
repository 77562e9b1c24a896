/*
 * Types locations and values into the dialog, then saves or gives up the board, and checks the
 * JSON messages that come out on a broker queue. A message goes from the dialog through the
 * publisher, which works over the dialog's journal file, to the broker, where a CfxReceiver
 * collects it. The fixture writes the broker settings and the password before it starts the
 * publisher, as both are needed to connect. The tests share one broker process, so a test that
 * stops it starts it again, and a queue named after the test keeps their messages apart. What is
 * still waiting to be sent is read from the window title.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "app/settingsfile.h"
#include "cfx/cfxpublisher.h"
#include "cfxreceiver.h"
#include "cfxschema.h"
#include "dialogsession.h"
#include "journal/journal.h"
#include "rabbitserver.h"
#include "res/resource.h"

namespace {
// Milliseconds. It is an upper limit for things that must happen: qWaitFor returns as soon as its
// condition holds, so the length costs time only in a failing run.
constexpr int kWait = 60000;

// Built at first use and kept until the program ends. Its running or stopped state carries over
// from one test to the next.
RabbitServer &Broker()
{
    static std::unique_ptr<RabbitServer> server;
    if (!server)
        server = std::make_unique<RabbitServer>();
    return *server;
}

// The real dialog over a real workbook through the office, publishing to the test's broker.
class CfxDialog : public DialogSession {
protected:
    QString address;
    // Milliseconds since the epoch, taken as the last step of SetUp: no message or test time of
    // the board may lie earlier.
    qint64 before = 0;

    void SetUp() override
    {
        // The check comes before the base class builds anything. GTEST_SKIP returns from SetUp, so
        // nothing below runs without a broker.
        if (!Broker().Available())
            GTEST_SKIP() << Broker().Problem().toStdString();
        DialogSession::SetUp();
        // ClearDataEndsTheUnsavedBoardsWork, for example, gets
        // /queue/cfx-dialog-ClearDataEndsTheUnsavedBoardsWork, so messages one test leaves unread
        // cannot be counted by another.
        address = QStringLiteral("/queue/cfx-dialog-%1")
                      .arg(QLatin1String(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        {
            // The inner block destroys the QSettings object, which writes its values out before
            // CfxSettings::Load() reads them below.
            QSettings s(kSettingsOrganization, kSettingsApplication);
            s.setValue(QStringLiteral("cfx/broker"), Broker().Url());
            s.setValue(QStringLiteral("cfx/address"), address);
            s.setValue(QStringLiteral("cfx/handle"), QStringLiteral("ketrin.bench-7"));
            s.setValue(QStringLiteral("cfx/user"), QStringLiteral("guest"));
        }
        // The password travels by environment variable, not with the settings above. It has to be
        // in place before the Start below.
        qputenv("KETRIN_CFX_PASSWORD", "guest");
        // The same settings the dialog reads, with pauses short enough for a test.
        CfxWorkerOptions fast;
        fast.backoffFirstMs = 50;
        fast.backoffCapMs = 400;
        fast.idlePollMs = 200;
        ASSERT_TRUE(dlg.m_cfx->Start(CfxSettings::Load(), dlg.JournalFilePath(), fast));
        // With a threshold of 0 ms the title names waiting messages at once, so a test can read
        // the count right after measuring.
        dlg.m_cfx->SetWaitThresholdMs(0);
        before = QDateTime::currentMSecsSinceEpoch();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too. The same check keeps the base
        // TearDown from running without its SetUp.
        if (!Broker().Available())
            return;
        DialogSession::TearDown();
        // Removing the group name takes every cfx/ key with it, so a key added in SetUp needs no
        // line here.
        QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("cfx"));
        qunsetenv("KETRIN_CFX_PASSWORD");
    }
    static std::vector<SheetSpec> Board()
    {
        // The last four cells are the expected value, the lower limit, the upper limit and the
        // unit: R1 expects 4.7 within 4.5 to 5.5 kohm. C2 has a text and no limits, so it can pass
        // or fail but gives no measured value.
        return {SheetSpec{"Parts", 1,
                          {ComponentHeader(),
                           {"R1", -100.0, 50.0, "", "4.7", "4.5", "5.5", "kohm"},
                           {"C2", -200.0, 20.0, "", "ABC", QVariant(), QVariant(), QVariant()},
                           {"R3", -300.0, 10.0, "", "1", "0", "2", "ohm"},
                           {"L4", -400.0, 5.0, "", "10", "9", "11", "uH"}}}};
    }
    // R1 in its limits, C2 compared as text and wrong, R3 in its limits; L4 left unmeasured.
    void MeasureAndSave()
    {
        // The location goes in before its value, because the value is taken for the component last
        // located. Three of the four rows get one, which is what the titles below count as 3/4.
        TypeEnter(IDC_LOCATION, "R1");
        TypeEnter(IDC_ACT_VALUE, "4.7");
        TypeEnter(IDC_LOCATION, "C2");
        // The sheet says ABC, so this is the one NG of the board and makes the whole unit fail.
        TypeEnter(IDC_ACT_VALUE, "ABD");
        TypeEnter(IDC_LOCATION, "R3");
        TypeEnter(IDC_ACT_VALUE, "1.5");
        dlg.m_ctlSaveData->click();
    }
    QString Title()
    {
        // Refreshed on each call, so a test polling Title() sees the present count of waiting
        // messages and not that of the last refresh.
        dlg.UpdateTitle();
        return dlg.windowTitle();
    }
};

// Unreadable JSON gives an empty object. The lookups then yield empty values and the comparisons
// fail, with no crash.
QJsonObject Envelope(const ReceivedMessage &m) { return QJsonDocument::fromJson(m.body).object(); }

TEST_F(CfxDialog, ABoardSavedGivesWorkStartedUnitsTestedAndWorkCompletedInOrder)
{
    const QString path = Make("cfx-board.xls", Board());
    OpenWorkbook(path);
    // Without Keep::All the receiver leaves out the station's own messages. That is why three are
    // awaited here although a measured and saved board queues five, as the titles of the later
    // tests show.
    CfxReceiver receiver(Broker().Url(), address);
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.7");
    // The first result starts the board's work: its message goes at once.
    ASSERT_TRUE(receiver.WaitFor(1, kWait)) << receiver.Error().toStdString();
    EXPECT_EQ(Envelope(receiver.Messages()[0])["MessageName"].toString(), "CFX.Production.WorkStarted");
    TypeEnter(IDC_LOCATION, "C2");
    TypeEnter(IDC_ACT_VALUE, "ABD");
    TypeEnter(IDC_LOCATION, "R3");
    TypeEnter(IDC_ACT_VALUE, "1.5");
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    // Nothing is left to send once the count is zero, so the list copied below is complete and the
    // time taken next is an upper bound for all its stamps.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_cfx->Pending() == 0; }, kWait));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const std::vector<ReceivedMessage> got = receiver.Messages();
    ASSERT_EQ(got.size(), 3u);
    const CfxSchema schema;
    QStringList names, ids;
    for (const ReceivedMessage &m : got) {
        EXPECT_EQ(schema.Check(m.body), QStringList()) << m.body.toStdString();
        const QJsonObject e = Envelope(m);
        names << e["MessageName"].toString();
        ids << e["UniqueID"].toString();
        EXPECT_EQ(e["Source"].toString(), "ketrin.bench-7");
        const qint64 at = QDateTime::fromString(e["TimeStamp"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
        EXPECT_GE(at, before);
        EXPECT_LE(at, after);
    }
    EXPECT_EQ(names, QStringList({"CFX.Production.WorkStarted", "CFX.Production.TestAndInspection.UnitsTested",
                                  "CFX.Production.WorkCompleted"}));
    // Three ids left after duplicates are dropped means that no two messages share one.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);

    const QJsonObject started = Envelope(got[0])["MessageBody"].toObject();
    const QJsonObject tested = Envelope(got[1])["MessageBody"].toObject();
    const QJsonObject completed = Envelope(got[2])["MessageBody"].toObject();
    const QString transaction = started["TransactionID"].toString();
    // Text that is no UUID, the empty string included, parses to the null UUID. This check has to
    // hold for the comparisons below to mean anything, since missing fields would compare equal as
    // empty strings.
    EXPECT_FALSE(QUuid::fromString(transaction).isNull());
    // UnitsTested spells the key TransactionId, the other two TransactionID. JSON keys are case
    // sensitive, so the wrong spelling would read as empty.
    EXPECT_EQ(tested["TransactionId"].toString(), transaction);
    EXPECT_EQ(completed["TransactionID"].toString(), transaction);
    // No serial yet: the unit is named by its transaction, the same in all three.
    EXPECT_EQ(started["PrimaryIdentifier"].toString(), transaction);
    EXPECT_EQ(completed["Units"].toArray()[0].toObject()["UnitIdentifier"].toString(), transaction);
    EXPECT_EQ(completed["Units"].toArray()[0].toObject()["Status"].toString(), "Fail");
    // Result tells how the work ended and Status how the unit did: a board that failed but was
    // saved is Completed with Fail.
    EXPECT_EQ(completed["Result"].toString(), "Completed");

    EXPECT_EQ(tested["TestMethod"].toString(), "Human");
    EXPECT_EQ(tested["Tester"].toObject()["ActorType"].toString(), "Human");
    EXPECT_EQ(tested["RecipeName"].toString(), "cfx-board.xls");
    EXPECT_EQ(started["RecipeName"].toString(), "cfx-board.xls");
    // The revision is the first 12 characters of the workbook file's SHA-256, so it changes with
    // the file's content even when the name stays.
    EXPECT_EQ(tested["RecipeRevision"].toString(), FileSha256(path).left(12));
    const QJsonObject unit = tested["TestedUnits"].toArray()[0].toObject();
    EXPECT_EQ(tested["TestedUnits"].toArray().size(), 1);
    EXPECT_EQ(unit["UnitIdentifier"].toString(), transaction);
    EXPECT_EQ(unit["UnitPositionNumber"].toInt(), 1);
    EXPECT_EQ(unit["OverallResult"].toString(), "Failed");
    const QJsonArray tests = unit["Tests"].toArray();
    ASSERT_EQ(tests.size(), 3);  // L4 was not measured
    // A null unit marks a row compared as text, for which no measurement may be sent.
    struct Expected {
        const char *name, *result, *unit;
        double value, std, min, max;
    };
    // R3 shows that the limits decide and not the expected value: 1.5 differs from 1 but lies
    // within 0 to 2.
    const Expected expected[] = {{"R1", "Passed", "kohm", 4.7, 4.7, 4.5, 5.5},
                                 {"C2", "Failed", nullptr, 0, 0, 0, 0},
                                 {"R3", "Passed", "ohm", 1.5, 1, 0, 2}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject t = tests[i].toObject();
        EXPECT_EQ(t["TestName"].toString(), expected[i].name);
        EXPECT_EQ(t["Result"].toString(), expected[i].result);
        const qint64 at = QDateTime::fromString(t["TestEndTime"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
        EXPECT_GE(at, before);
        EXPECT_LE(at, after);
        const QJsonArray ms = t["Measurements"].toArray();
        // C2 must have an empty list. The continue skips the checks that index into it.
        if (!expected[i].unit) {
            EXPECT_TRUE(ms.isEmpty());
            continue;
        }
        ASSERT_EQ(ms.size(), 1);
        const QJsonObject m = ms[0].toObject();
        EXPECT_EQ(m["CRDs"].toString(), expected[i].name);
        EXPECT_EQ(m["Result"].toString(), expected[i].result);
        const QJsonObject v = m["MeasuredValue"].toObject();
        // Compared without tolerance: 4.7 must come through the sheet, the dialog and the JSON as
        // the same double.
        EXPECT_EQ(v["Value"].toDouble(), expected[i].value);
        EXPECT_EQ(v["ExpectedValue"].toDouble(), expected[i].std);
        EXPECT_EQ(v["MinimumAcceptableValue"].toDouble(), expected[i].min);
        EXPECT_EQ(v["MaximumAcceptableValue"].toDouble(), expected[i].max);
        EXPECT_EQ(v["ValueUnits"].toString(), expected[i].unit);
        EXPECT_EQ(v["MaximumAcceptableValueUnits"].toString(), expected[i].unit);
    }
    EXPECT_EQ(Title(), "Ketrin - cfx-board.xls - 3/4 measured, 1 NG - FAIL");

    // The next result starts the next board.
    TypeEnter(IDC_LOCATION, "L4");
    TypeEnter(IDC_ACT_VALUE, "10");
    ASSERT_TRUE(receiver.WaitFor(4, kWait));
    // Index 3 is the fourth message. Saving ended the first transaction, so this start must carry
    // an id of its own.
    const QJsonObject next = Envelope(receiver.Messages()[3]);
    EXPECT_EQ(next["MessageName"].toString(), "CFX.Production.WorkStarted");
    EXPECT_NE(next["MessageBody"].toObject()["TransactionID"].toString(), transaction);
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
}

// A board with a serial is named by it in every message.
TEST_F(CfxDialog, ABoardsSerialIsItsUnitIdentifier)
{
    OpenWorkbook(Make("cfx-serial.xls", Board()));
    CfxReceiver receiver(Broker().Url(), address);
    // Taken before the first result, because that result sends WorkStarted, which already names
    // the unit.
    dlg.TakeSerial(QStringLiteral("SN-CFX-0042"));
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.7");
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    const std::vector<ReceivedMessage> got = receiver.Messages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Envelope(got[0])["MessageBody"].toObject()["PrimaryIdentifier"].toString(), "SN-CFX-0042");
    const QJsonObject tested = Envelope(got[1])["MessageBody"].toObject();
    EXPECT_EQ(tested["TestedUnits"].toArray()[0].toObject()["UnitIdentifier"].toString(), "SN-CFX-0042");
    EXPECT_EQ(Envelope(got[2])["MessageBody"].toObject()["Units"].toArray()[0].toObject()["UnitIdentifier"].toString(),
              "SN-CFX-0042");
}

TEST_F(CfxDialog, WhileTheBrokerIsAwayTheTitleCountsWhatWaits)
{
    OpenWorkbook(Make("cfx-away.xls", Board()));
    // Waiting for the connection first makes the stop below a real loss of connection, not a
    // broker never reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_cfx->Online(); }, kWait));
    ASSERT_TRUE(Broker().Stop()) << Broker().Log().toStdString();
    // Only when the publisher has noticed the loss is it certain that the values typed next find
    // no broker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.m_cfx->Online(); }, kWait));
    const qint64 entered = QDateTime::currentMSecsSinceEpoch();
    MeasureAndSave();
    // Nothing of it waited on the broker.
    EXPECT_LT(QDateTime::currentMSecsSinceEpoch() - entered, 20000);
    // The board's three messages and the station's two changes of state (working, then idle).
    EXPECT_EQ(Title(), "Ketrin - cfx-away.xls - 3/4 measured, 1 NG - FAIL - CFX: 5 waiting");
    ASSERT_TRUE(Broker().Start()) << Broker().Log().toStdString();
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    // The suffix goes away once nothing waits. The receiver's three messages do not show that
    // alone, since the two state messages are queued as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Title() == "Ketrin - cfx-away.xls - 3/4 measured, 1 NG - FAIL"; }, kWait))
        << Title().toStdString();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
}

TEST_F(CfxDialog, AWrongPasswordIsOneMessageAndTheBoardWaits)
{
    CfxWorkerOptions fast;
    fast.backoffFirstMs = 50;
    fast.backoffCapMs = 200;
    qputenv("KETRIN_CFX_PASSWORD", "not-the-password");
    // SetUp has already started the publisher with the right password. Starting again makes it
    // connect with the wrong one.
    ASSERT_TRUE(dlg.m_cfx->Start(CfxSettings::Load(), dlg.JournalFilePath(), fast));
    OpenWorkbook(Make("cfx-refused.xls", Board()));
    MeasureAndSave();
    // Six failed attempts with one message shown prove that the refusal is reported once and not
    // at each retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_cfx->Failures() >= 6 && !dlg.messages.isEmpty(); }, kWait));
    // 300 ms is longer than the 200 ms cap on the pause, which leaves room for a further attempt
    // to bring a second message if it were going to.
    QTest::qWait(300);
    ASSERT_EQ(dlg.messages.size(), 1) << dlg.messages.join("; ").toStdString();
    EXPECT_TRUE(dlg.messages[0].startsWith("The CFX broker " + Broker().Url() + " does not accept this station's messages:"))
        << dlg.messages[0].toStdString();
    EXPECT_FALSE(dlg.messages[0].contains("not-the-password"));
    EXPECT_EQ(Title(), "Ketrin - cfx-refused.xls - 3/4 measured, 1 NG - FAIL - CFX: 5 waiting");

    qputenv("KETRIN_CFX_PASSWORD", "guest");
    // The same journal file is given again, so the messages held back under the wrong password are
    // sent now, in the order they were recorded.
    ASSERT_TRUE(dlg.m_cfx->Start(CfxSettings::Load(), dlg.JournalFilePath(), fast));
    CfxReceiver receiver(Broker().Url(), address);
    ASSERT_TRUE(receiver.WaitFor(3, kWait)) << receiver.Error().toStdString();
    QStringList names;
    for (const ReceivedMessage &m : receiver.Messages())
        names << Envelope(m)["MessageName"].toString();
    EXPECT_EQ(names, QStringList({"CFX.Production.WorkStarted", "CFX.Production.TestAndInspection.UnitsTested",
                                  "CFX.Production.WorkCompleted"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Title() == "Ketrin - cfx-refused.xls - 3/4 measured, 1 NG - FAIL"; }, kWait))
        << Title().toStdString();
    EXPECT_EQ(dlg.messages.size(), 1);
}

TEST_F(CfxDialog, ClearDataEndsTheUnsavedBoardsWork)
{
    OpenWorkbook(Make("cfx-first.xls", Board()));
    CfxReceiver receiver(Broker().Url(), address);
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.7");
    // The answer to the save question is laid down before the click, because the click runs the
    // handler to its end before it returns.
    dlg.saveAnswers = {TestDlg::SaveAnswer::Discard};
    dlg.m_ctlClearData->click();
    EXPECT_EQ(dlg.saveAsked, 1);
    OpenWorkbook(Make("cfx-second.xls", Board()));
    ASSERT_TRUE(receiver.WaitFor(2, kWait));
    const QJsonObject started = Envelope(receiver.Messages()[0]);
    const QJsonObject ended = Envelope(receiver.Messages()[1]);
    EXPECT_EQ(ended["MessageName"].toString(), "CFX.Production.WorkCompleted");
    EXPECT_EQ(ended["MessageBody"].toObject()["Result"].toString(), "Aborted");
    EXPECT_EQ(ended["MessageBody"].toObject()["TransactionID"], started["MessageBody"].toObject()["TransactionID"]);
    // A third message would also betray a start for the second workbook: opening one sends nothing
    // until a result is entered.
    EXPECT_FALSE(receiver.WaitFor(3, 1000));  // no test results for a board never saved
}
// A new serial, the board before given up: that board's work ends Aborted, the new board's starts,
// and its results go in its own transaction.
TEST_F(CfxDialog, ANewSerialEndsTheBoardLeftAndStartsItsOwnWork)
{
    OpenWorkbook(Make("cfx-next.xls", Board()));
    CfxReceiver receiver(Broker().Url(), address);
    dlg.TakeSerial(QStringLiteral("SN-A"));
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.7");
    dlg.saveAnswers = {TestDlg::SaveAnswer::Discard};
    dlg.TakeSerial(QStringLiteral("SN-B"));
    EXPECT_EQ(dlg.saveAsked, 1);
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.8");
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(receiver.WaitFor(5, kWait)) << receiver.Error().toStdString();
    // The second in which no sixth message may come shows that giving up the first board sent no
    // test results for it.
    EXPECT_FALSE(receiver.WaitFor(6, 1000));
    const std::vector<ReceivedMessage> got = receiver.Messages();
    QStringList names, transactions, units;
    for (const ReceivedMessage &m : got) {
        const QJsonObject b = Envelope(m)["MessageBody"].toObject();
        names << Envelope(m)["MessageName"].toString().section('.', -1);
        // Each body has one of the two spellings, so the key that is present is the one read. The
        // units below are found the same way, under TestedUnits or Units.
        transactions << (b.contains("TransactionId") ? b["TransactionId"] : b["TransactionID"]).toString();
        units << (b.contains("TestedUnits") ? b["TestedUnits"] : b["Units"]).toArray()[0].toObject()["UnitIdentifier"].toString();
    }
    EXPECT_EQ(names, QStringList({"WorkStarted", "WorkCompleted", "WorkStarted", "UnitsTested", "WorkCompleted"}));
    EXPECT_EQ(units, QStringList({"SN-A", "SN-A", "SN-B", "SN-B", "SN-B"}));
    EXPECT_EQ(Envelope(got[1])["MessageBody"].toObject()["Result"].toString(), "Aborted");
    EXPECT_EQ(transactions[1], transactions[0]);
    EXPECT_NE(transactions[2], transactions[0]);
    EXPECT_EQ(transactions[3], transactions[2]);
    EXPECT_EQ(transactions[4], transactions[2]);
    // One of four components measured: the unit did not pass.
    EXPECT_EQ(Envelope(got[3])["MessageBody"].toObject()["TestedUnits"].toArray()[0].toObject()["OverallResult"].toString(),
              "Aborted");
    // The 4.8 lies within R1's limits, yet three components are unmeasured. UnitsTested calls that
    // Aborted, while WorkCompleted reports it as Fail.
    EXPECT_EQ(Envelope(got[4])["MessageBody"].toObject()["Units"].toArray()[0].toObject()["Status"].toString(), "Fail");
}
}  // namespace
