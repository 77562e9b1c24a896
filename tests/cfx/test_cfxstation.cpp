// The station as CFX tells it, in the real dialog over a real workbook, with a fake meter on a
// pty pair and a Proton MES on the test's broker: the meter unplugged and back as a fault the
// heartbeat lists, the MES asked before a board, and a save whose row and messages go together.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/settingsfile.h"
#include "cfx/cfxendpoint.h"
#include "cfx/cfxpublisher.h"
#include "cfxpeer.h"
#include "cfxreceiver.h"
#include "cfxschema.h"
#include "dialogsession.h"
#include "fakemeter.h"
#include "journal/journal.h"
#include "meter/metercontroller.h"
#include "ptypair.h"
#include "rabbitserver.h"
#include "res/resource.h"

namespace {
constexpr int kWait = 60000;

RabbitServer &Broker()
{
    static std::unique_ptr<RabbitServer> server;
    if (!server)
        server = std::make_unique<RabbitServer>();
    return *server;
}

QJsonObject Json(const QByteArray &b) { return QJsonDocument::fromJson(b).object(); }
QJsonObject Body(const QByteArray &b) { return Json(b)["MessageBody"].toObject(); }

class CfxStationDialog : public DialogSession {
protected:
    QString name, address;

    void SetUp() override
    {
        if (!Broker().Available())
            GTEST_SKIP() << Broker().Problem().toStdString();
        DialogSession::SetUp();
        name = QLatin1String(::testing::UnitTest::GetInstance()->current_test_info()->name());
        address = QStringLiteral("/queue/cfx-station-") + name;
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.setValue(QStringLiteral("cfx/broker"), Broker().Url());
        s.setValue(QStringLiteral("cfx/address"), address);
        s.setValue(QStringLiteral("cfx/handle"), QStringLiteral("ketrin.") + name);
        s.setValue(QStringLiteral("cfx/user"), QStringLiteral("guest"));
        s.setValue(QStringLiteral("cfx/heartbeat_s"), 1);
        qputenv("KETRIN_CFX_PASSWORD", "guest");
    }
    void StartPublisher()
    {
        CfxWorkerOptions fast;
        fast.backoffFirstMs = 50;
        fast.backoffCapMs = 400;
        fast.idlePollMs = 200;
        ASSERT_TRUE(dlg.m_cfx->Start(CfxSettings::Load(), dlg.JournalFilePath(), fast));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_cfx->Online(); }, kWait));
    }
    void TearDown() override
    {
        if (!Broker().Available())
            return;
        DialogSession::TearDown();
        QSettings(kSettingsOrganization, kSettingsApplication).remove(QStringLiteral("cfx"));
        qunsetenv("KETRIN_CFX_PASSWORD");
    }
    static std::vector<SheetSpec> Board()
    {
        return {SheetSpec{"Parts", 1,
                          {ComponentHeader(),
                           {"R1", -100.0, 50.0, "", "4.7", "4.5", "5.5", "kohm"},
                           {"R2", -200.0, 20.0, "", "4.7", "4.5", "5.5", "kohm"}}}};
    }
    static QStringList Names(const std::vector<ReceivedMessage> &got, const QString &skip = QString())
    {
        QStringList names;
        for (const ReceivedMessage &m : got) {
            const QString n = Json(m.body)["MessageName"].toString().section('.', -1);
            if (n != skip)
                names << n;
        }
        return names;
    }
};

class CfxMeterFault : public CfxStationDialog {
protected:
    PtyPair ptys;
    FakeMeter meter;

    void SetUp() override
    {
        qunsetenv("KETRIN_METER_PORT");
        CfxStationDialog::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        meter.answer = [](const QByteArray &line) -> QList<QByteArray> {
            if (line != "FETC?")
                return {};
            return {"+4.70000E+03,+0,+0\n"};
        };
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 500;
        WriteMeterSettings(s);
    }
    void PressF5()
    {
        const int entered = dlg.m_meter->Entered();
        const qsizetype messages = dlg.messages.size();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(&dlg), Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_meter->Entered() > entered || dlg.messages.size() > messages; }, 15000));
    }
};

// Unplugged: the fault occurs, the station is down and every heartbeat lists it; plugged in and
// answering again: it clears, the heartbeats list nothing, the station works again.
TEST_F(CfxMeterFault, AnUnpluggedMeterIsAFaultTheHeartbeatListsUntilItAnswersAgain)
{
    CfxReceiver receiver(Broker().Url(), address, "guest", "guest", CfxReceiver::Keep::All);
    ASSERT_TRUE(receiver.Linked(kWait));
    StartPublisher();
    OpenWorkbook(Make("meter-fault.xls", Board()));
    PressF5();
    ASSERT_EQ(dlg.m_meter->Entered(), 1);
    meter.Close();
    ptys.Stop();  // the cable is pulled
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.messages.isEmpty(); }, 15000));
    auto listing = [&](const QString &code) {
        const std::vector<ReceivedMessage> got = receiver.Messages();
        if (got.empty() || Json(got.back().body)["MessageName"].toString() != kCfxHeartbeat)
            return false;
        const QJsonArray faults = Body(got.back().body)["ActiveFaults"].toArray();
        return code.isEmpty() ? faults.isEmpty() : faults.size() == 1 && faults[0].toObject()["FaultCode"].toString() == code;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing("METER-UNPLUGGED"); }, kWait)) << Names(receiver.Messages()).join(' ').toStdString();
    ASSERT_TRUE(ptys.Start());
    ASSERT_TRUE(meter.Open(ptys.peer));
    dlg.m_nCurRow = 1;
    dlg.ShowCurrentRow();
    PressF5();
    ASSERT_EQ(dlg.m_meter->Entered(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing(QString()); }, kWait));

    const std::vector<ReceivedMessage> got = receiver.Messages();
    QString occurrence, cleared;
    QStringList states;
    for (const ReceivedMessage &m : got) {
        EXPECT_EQ(CfxSchema().Check(m.body), QStringList()) << m.body.toStdString();
        const QJsonObject b = Body(m.body);
        const QString n = Json(m.body)["MessageName"].toString();
        if (n == kCfxFaultOccurred) {
            EXPECT_EQ(b["Fault"].toObject()["FaultCode"].toString(), "METER-UNPLUGGED");
            EXPECT_TRUE(b["Fault"].toObject()["Description"].toString().contains(ptys.port));
            occurrence = b["Fault"].toObject()["FaultOccurrenceId"].toString();
        } else if (n == kCfxFaultCleared) {
            cleared = b["FaultOccurrenceId"].toString();
        } else if (n == kCfxStationStateChanged) {
            states << b["OldState"].toString() + ">" + b["NewState"].toString();
        }
    }
    EXPECT_FALSE(occurrence.isEmpty());
    EXPECT_EQ(cleared, occurrence);
    EXPECT_EQ(states, QStringList({"2200>1100", "1100>5000", "5000>1100"}));
    const QStringList names = Names(got, QStringLiteral("Heartbeat"));
    EXPECT_EQ(names.count("FaultOccurred"), 1);
    EXPECT_EQ(names.count("FaultCleared"), 1);
}

// The MES asked when a serial is given: its refusal is shown and nothing goes on that serial;
// silent with validate_when_silent allow, the board starts and the journal notes it.
TEST_F(CfxStationDialog, TheMesDecidesWhetherABoardStarts)
{
    const QString mesAddress = QStringLiteral("/queue/mes-") + name;
    bool answer = true;
    CfxPeer mes(Broker().Url(), mesAddress, [&](const CfxPeer::Got &g) -> std::optional<CfxPeer::Answer> {
        if (!answer)
            return std::nullopt;
        const QByteArray id = Json(g.body)["RequestID"].toString().toUtf8();
        return CfxPeer::Answer{
            "{\"MessageName\":\"CFX.InformationSystem.UnitValidation.ValidateUnitsResponse\",\"Version\":\"2.1\","
            "\"TimeStamp\":\"2026-12-31T10:00:00+01:00\",\"UniqueID\":\"" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) +
                "\",\"Source\":\"mes\",\"Target\":null,\"RequestID\":\"" + id + "\",\"MessageBody\":{\"Result\":{\"Result\":"
                "\"Success\",\"ResultCode\":0,\"Message\":null},\"PrimaryResult\":{\"UniqueIdentifier\":\"SN-BAD\","
                "\"PositionNumber\":0,\"Result\":\"Failed\",\"FailureCode\":3,\"Message\":\"Unit SN-BAD is scrapped\"},"
                "\"ValidationResults\":[]}}",
            0};
    });
    ASSERT_TRUE(mes.Linked(kWait));
    {
        QSettings s(kSettingsOrganization, kSettingsApplication);
        s.setValue(QStringLiteral("cfx/validate_address"), mesAddress);
        s.setValue(QStringLiteral("cfx/validate_timeout_ms"), 800);
        s.setValue(QStringLiteral("cfx/validate_when_silent"), QStringLiteral("allow"));
    }
    StartPublisher();
    OpenWorkbook(Make("mes.xls", Board()));
    dlg.TakeSerial(QStringLiteral("SN-BAD"));
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], "The MES refuses board SN-BAD: Unit SN-BAD is scrapped\nNothing is recorded on it.");
    EXPECT_NE(dlg.m_run->Boards().CurrentSerial(), "SN-BAD");
    EXPECT_NE(dlg.m_ctlBoardSerial->text(), "SN-BAD");

    answer = false;
    dlg.TakeSerial(QStringLiteral("SN-QUIET"));
    EXPECT_EQ(dlg.messages.size(), 1) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.m_run->Boards().CurrentSerial(), "SN-QUIET");
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.7");
    EXPECT_EQ(dlg.CfxReportNote(QStringLiteral("SN-QUIET")),
              "MES: not validated (no answer within 800 ms); started as cfx/validate_when_silent allows");
    EXPECT_EQ(dlg.CfxReportNote(QStringLiteral("SN-BAD")), "");
    QSqlQuery q(QSqlDatabase::database(dlg.m_journal->ConnectionName()));
    ASSERT_TRUE(q.exec("SELECT serial || ' ' || outcome || ' ' || message FROM board_validation"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    EXPECT_EQ(rows, QStringList{"SN-QUIET silent-allowed no answer within 800 ms"});
    ASSERT_TRUE(q.exec("SELECT count(*) FROM measurement WHERE board_serial = 'SN-BAD'") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    ASSERT_TRUE(mes.WaitFor(2, kWait));
}

// The save's row, its board and its messages are one commit: whatever the journal holds after
// any commit has all of them or none.
TEST_F(CfxStationDialog, TheSavesRowAndItsMessagesGoInOneCommit)
{
    StartPublisher();
    OpenWorkbook(Make("one-commit.xls", Board()));
    TypeEnter(IDC_LOCATION, "R1");
    TypeEnter(IDC_ACT_VALUE, "4.7");
    QStringList seen;  // after each commit with messages: saves, UnitsTested, WorkCompleted
    const QString path = dlg.m_journal->FilePath();
    QSqlQuery last(QSqlDatabase::database(dlg.m_journal->ConnectionName()));
    ASSERT_TRUE(last.exec("SELECT coalesce(max(id), 0), (SELECT count(*) FROM save) FROM cfx_message") && last.next());
    const qint64 before = last.value(0).toLongLong();
    const int saves = last.value(1).toInt();
    QMetaObject::Connection c = QObject::connect(dlg.m_journal.get(), &Journal::MessagesCommitted, [&] {
        const QString conn = QStringLiteral("one-commit-reader");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            auto count = [&](const QString &sql) { return q.exec(sql) && q.next() ? q.value(0).toInt() : -1; };
            const QString since = QStringLiteral("SELECT count(*) FROM cfx_message WHERE id > %1 AND message_name LIKE ").arg(before);
            seen << QStringLiteral("%1 %2 %3")
                        .arg(count(QStringLiteral("SELECT count(*) FROM save")) - saves)
                        .arg(count(since + QStringLiteral("'%UnitsTested'")))
                        .arg(count(since + QStringLiteral("'%WorkCompleted'")));
        }
        QSqlDatabase::removeDatabase(conn);
    });
    dlg.m_ctlSaveData->click();
    // A locked file (the sender reads it too) puts the commit off to the journal's retry; any
    // second commit that splits the save from its messages would follow within the retry's wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, kWait)) << dlg.messages.join("; ").toStdString();
    QTest::qWait(2 * Journal::kBusyTimeoutMs);
    QObject::disconnect(c);
    EXPECT_EQ(seen, QStringList{"1 1 1"});
}
}  // namespace
