// Each component measured under its own conditions, in the real dialog over real workbooks in
// the real office, with a fake meter on a pty pair that records every command it receives.
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "dialogsession.h"
#include "fakemeter.h"
#include "journal/journal.h"
#include "meter/metercontroller.h"
#include "meterpackets.h"
#include "ptypair.h"

namespace {

using Lines = QList<QByteArray>;

class ConditionSession : public DialogSession {
protected:
    PtyPair ptys;
    FakeMeter meter;
    QByteArray reply = "+1.00000E+04,+1.00000E-03,+0";  // the answer to FETC?; empty: silence
    QString journalFolder;

    void SetUp() override
    {
        qunsetenv("KETRIN_METER_PORT");
        DialogSession::SetUp();
        journalFolder = dir.filePath("journal");
        dlg.SetJournalFolder(journalFolder);
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        meter.answer = [this](const QByteArray &line) -> Lines {
            if (line != "FETC?" || reply.isEmpty())
                return {};
            return {reply + "\n"};
        };
        UseSettings([](MeterSettings &s) { s.model = "e4980a"; }, 0);
    }
    void UseSettings(const std::function<void(MeterSettings &)> &change, int correctionHours)
    {
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 1000;
        s.settleMs = 0;
        change(s);
        WriteMeterSettings(s);
        ConditionDefaults d = ConditionDefaults::Standard();
        d.correctionHours = correctionHours;
        WriteConditionDefaults(d);
    }
    // Rows of three classes; C1 and C2 carry conditions and limits of their own.
    static std::vector<SheetSpec> Sheet()
    {
        std::vector<QVariant> header = ComponentHeader();
        for (const char *h : {"function", "Frequency", "LEVEL", "Bias", "Secondary", "Secondary min", "Secondary Max"})
            header.push_back(h);
        const QVariant none;
        return {SheetSpec{"Parts", 1,
                          {header,
                           {"R1", -10.0, 10.0, "", "10", "9", "11", "kohm", none, none, none},
                           {"C1", -20.0, 10.0, "", "22", "20", "24", "uF", none, none, none, none, none, none, 1.5,
                            none, none, 0.1},
                           {"L1", -30.0, 10.0, "", "10", "9", "11", "uH", none, none, none},
                           {"R2", -40.0, 10.0, "", "4.7", "4", "5", "kohm", none, none, none},
                           {"C2", -50.0, 10.0, "", "100", "90", "110", "nF", none, none, none, "CS-RS", "10k", "0.3",
                            none, none, none, "0.5"}}}};
    }
    void GoToRow(int row)
    {
        dlg.m_ctlComponentList->setFocus();
        while (dlg.m_nCurRow > row)
            QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Up);
        while (dlg.m_nCurRow < row)
            QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_Down);
        ASSERT_EQ(dlg.m_nCurRow, row);
    }
    // F5, and the wait for its outcome: a value entered or a message.
    void PressF5()
    {
        const int entered = dlg.m_meter->Entered();
        const qsizetype messages = dlg.messages.size();
        QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_meter->Entered() > entered || dlg.messages.size() > messages; }, 15000));
    }
    // Reads the row and returns the commands the meter received for it.
    Lines Read(int row, const QByteArray &answer)
    {
        GoToRow(row);
        reply = answer;
        meter.TakeLines();
        PressF5();
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
        QTest::qWait(20);
        return meter.TakeLines();
    }
};

TEST_F(ConditionSession, EachRowSendsTheConditionsThatDifferThenTriggersAndReads)
{
    OpenWorkbook(Make("run.xls", Sheet()));
    ASSERT_EQ(dlg.m_table.columns.function, 12);
    ASSERT_EQ(dlg.m_table.columns.secondaryMax, 18);
    const Lines first = Read(0, "+1.00000E+04,+1.0E-03,+0");
    EXPECT_EQ(first, (Lines{"TRIG:SOUR BUS", "*IDN?", "FUNC:IMP:TYPE RX", "FREQ 1000", "VOLT 1", "BIAS:STAT OFF", "TRIG:IMM", "FETC?"}));
    EXPECT_EQ(Read(1, "+2.20000E-05,+0.05,+0"),
              (Lines{"FUNC:IMP:TYPE CSD", "FREQ 120", "VOLT 0.5", "BIAS:VOLT:LEV 1.5", "BIAS:STAT ON", "TRIG:IMM", "FETC?"}));
    EXPECT_EQ(Read(2, "+1.00000E-05,+25,+0"),
              (Lines{"FUNC:IMP:TYPE LSQ", "FREQ 100000", "VOLT 1", "BIAS:STAT OFF", "TRIG:IMM", "FETC?"}));
    // Level and bias are as L1 left them.
    EXPECT_EQ(Read(3, "+4.70000E+03,+1.0E-03,+0"), (Lines{"FUNC:IMP:TYPE RX", "FREQ 1000", "TRIG:IMM", "FETC?"}));
    // The same row again, and a row of the same conditions: nothing is sent again.
    EXPECT_EQ(Read(3, "+4.70000E+03,+1.0E-03,+0"), (Lines{"TRIG:IMM", "FETC?"}));
    EXPECT_EQ(Read(0, "+1.00000E+04,+1.0E-03,+0"), (Lines{"TRIG:IMM", "FETC?"}));
    EXPECT_EQ(Read(4, "+1.00000E-07,+0.2,+0"),
              (Lines{"FUNC:IMP:TYPE CSRS", "FREQ 10000", "VOLT 0.3", "TRIG:IMM", "FETC?"}));

    // Each result carries what it was measured under.
    EXPECT_EQ(dlg.m_table.Row(1).testFunction, "CS-D");
    EXPECT_EQ(dlg.m_table.Row(1).testFrequency, "120 Hz");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(1).conditions.secondary, "0.05");
    EXPECT_EQ(dlg.m_table.Row(4).testFunction, "CS-RS");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "conditions-check");
    db.setDatabaseName(QDir(journalFolder).filePath("journal.db"));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT loc, function, frequency, level, bias, secondary, secondary_name, note FROM measurement"
                           " ORDER BY seq"));
        QStringList got;
        while (q.next())
            got << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                               q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toString()}
                       .join('|');
        EXPECT_EQ(got.value(0), "R1|R-X|1000|1|0|0.0010|X|");
        EXPECT_EQ(got.value(1), "C1|CS-D|120|0.5|1.5|0.05|D|");
        EXPECT_EQ(got.value(6), "C2|CS-RS|10000|0.3|0|0.2|ESR|");
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("conditions-check");
}

TEST_F(ConditionSession, ASecondaryOutsideItsLimitsIsNGAndSaysWhy)
{
    OpenWorkbook(Make("secondary.xls", Sheet()));
    Read(1, "+2.20000E-05,+0.31,+0");
    const ComponentRow &c1 = dlg.m_table.Row(1);
    EXPECT_EQ(c1.actValue, "22.0000");
    EXPECT_EQ(c1.result, "NG") << "the value is inside its limits, its D is not";
    EXPECT_EQ(c1.note, "D 0.31 > 0.1");
    EXPECT_EQ(dlg.m_strResult, "NG  D 0.31 > 0.1");
    EXPECT_EQ(Item(1, 11), "NG");
    // A typed value judges the value alone again.
    TypeEnter(1008, "22");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(1).note, "");
    Read(1, "+2.20000E-05,+0.08,+0");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    // ESR of C2 above its maximum.
    Read(4, "+1.00000E-07,+0.7,+0");
    EXPECT_EQ(dlg.m_table.Row(4).result, "NG");
    EXPECT_EQ(dlg.m_table.Row(4).note, "ESR 0.7 > 0.5");
    // A row with limits and a reply without a second value: nothing is entered.
    GoToRow(1);
    reply = "+2.10000E-05,,+0";
    const QString before = dlg.m_table.Row(1).actValue;
    PressF5();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].contains("no second value")) << dlg.messages[0].toStdString();
    EXPECT_EQ(dlg.m_table.Row(1).actValue, before);
    dlg.messages.clear();

    // The Secondary cells are in the saved workbook.
    Read(1, "+2.20000E-05,+0.31,+0");
    dlg.m_ctlSaveData->click();
    const QStringList saved = Saved("secondary", ".xls");
    ASSERT_EQ(saved.size(), 1);
    OfficeLink link;
    link.Start();
    link.Open(dir.filePath(saved.first()));
    EXPECT_EQ(link.Cell(3, 11).text, "NG");
    EXPECT_EQ(link.Cell(3, 16).text, "0.31");
    EXPECT_EQ(link.Cell(6, 16).text, "0.7");
    EXPECT_EQ(link.Cell(2, 16).kind, CellValue::Kind::Empty) << "R1 was never read";
}

TEST_F(ConditionSession, AReconnectSendsEveryConditionAgain)
{
    OpenWorkbook(Make("reconnect.xls", Sheet()));
    EXPECT_EQ(Read(0, "+1.00000E+04,+1.0E-03,+0").size(), 8);
    EXPECT_EQ(Read(0, "+1.00000E+04,+1.0E-03,+0"), (Lines{"TRIG:IMM", "FETC?"}));

    meter.Close();
    ptys.Stop();  // the cable is pulled
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.messages.isEmpty(); }, 15000));
    dlg.messages.clear();
    ASSERT_TRUE(ptys.Start());
    ASSERT_TRUE(meter.Open(ptys.peer));
    EXPECT_EQ(Read(0, "+1.00000E+04,+1.0E-03,+0"),
              (Lines{"TRIG:SOUR BUS", "*IDN?", "FUNC:IMP:TYPE RX", "FREQ 1000", "VOLT 1", "BIAS:STAT OFF", "TRIG:IMM", "FETC?"}));
}

TEST_F(ConditionSession, AfterAChangeTheReadingWaitsSettleMsWithoutBlockingTheWindow)
{
    UseSettings([](MeterSettings &s) {
        s.model = "e4980a";
        s.settleMs = 400;
    }, 0);
    OpenWorkbook(Make("settle.xls", Sheet()));
    GoToRow(0);
    meter.TakeLines();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(dlg.m_ctlComponentList, Qt::Key_F5);
    EXPECT_LT(clock.elapsed(), 300) << "F5 returns while the meter settles";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_meter->Entered() == 1; }, 15000));
    const Lines lines = meter.lines;
    const qsizetype last = lines.indexOf("BIAS:STAT OFF"), trigger = lines.indexOf("TRIG:IMM");
    ASSERT_GE(last, 0);
    ASSERT_GT(trigger, last);
    // Measured at the far end, where the lines may come a little late: never much shorter.
    EXPECT_GE(meter.lineTimes[trigger] - meter.lineTimes[last], 350);
    // Nothing changed: read at once.
    meter.TakeLines();
    clock.restart();
    PressF5();
    EXPECT_EQ(meter.lines.first(), "TRIG:IMM");
    EXPECT_LT(clock.elapsed(), 390);
}

TEST_F(ConditionSession, AHandheldAtAnotherFrequencyIsRefused)
{
    UseSettings([](MeterSettings &s) { s.protocol = "es51919"; }, 8);
    OpenWorkbook(Make("handheld.xls", Sheet()));
    QByteArray at1k = Es51919Packet(2, 2200, 2, 11);  // 22.00 uF at 1 kHz, D 0.0123
    meter.StartStream({at1k}, 20);
    GoToRow(1);  // C1 is measured at 120 Hz
    PressF5();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], "The meter measures at 1 kHz, this row at 120 Hz: set the meter to 120 Hz.");
    EXPECT_EQ(dlg.m_table.Row(1).result, "");
    dlg.messages.clear();
    QByteArray at120 = at1k;
    at120[3] = char(1 << 5);
    meter.StartStream({at120}, 20);
    PressF5();
    ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(1).testFrequency, "120 Hz");
    EXPECT_EQ(dlg.m_table.Row(1).testFunction, "CS-D") << "the packet's series circuit and D";
    EXPECT_EQ(dlg.m_table.Row(1).conditions.secondary, "0.0123");
    // The knob on parallel: what is recorded is what the meter measured in.
    QByteArray parallel = at120;
    parallel[2] = char(parallel[2] | 0x80);
    meter.StartStream({parallel}, 20);
    PressF5();
    ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.m_table.Row(1).testFunction, "CP-D");
    // A handheld is never asked for a correction: it is not driven.
    EXPECT_TRUE(meter.lines.isEmpty());
}

TEST_F(ConditionSession, AMultimeterIsNotRefusedForFrequency)
{
    UseSettings([](MeterSettings &s) {
        s.protocol = "fs9721";
        s.baud = 2400;
    }, 8);
    OpenWorkbook(Make("dmm.xls", Sheet()));
    meter.StartStream({Fs9721Packet("10.00", {kFsKilo, kFsOhm})}, 20);
    PressF5();
    ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(0).testFunction, "") << "nothing tells what it measured under";
}

TEST_F(ConditionSession, AnExpiredCorrectionIsRefusedUntilCorrectionIsDone)
{
    UseSettings([](MeterSettings &s) { s.model = "e4980a"; }, 8);
    {
        // Corrections of this station made earlier: 1 kHz nine hours ago, 120 Hz one hour ago.
        Journal earlier(journalFolder);
        ASSERT_TRUE(earlier.Open());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        earlier.RecordCorrection(1000, now - 9 * 3600 * 1000);
        earlier.RecordCorrection(120, now - 1 * 3600 * 1000);
    }
    OpenWorkbook(Make("correction.xls", Sheet()));
    GoToRow(0);
    meter.TakeLines();
    PressF5();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0],
              "The open/short correction at 1 kHz is older than 8 hours: choose Correction... in the menu first.");
    EXPECT_EQ(dlg.m_table.Row(0).result, "");
    QTest::qWait(50);
    EXPECT_TRUE(meter.lines.isEmpty()) << "nothing is sent for a refused reading";
    dlg.messages.clear();
    Read(1, "+2.20000E-05,+0.05,+0");  // 120 Hz is fresh
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    GoToRow(2);
    PressF5();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].startsWith("No open/short correction has been made at 100 kHz"));
    dlg.messages.clear();

    // Correction: open, then short, at each frequency of the workbook, lowest first.
    meter.TakeLines();
    dlg.correctionAnswers = {true, true, true, true, true, true, true, true};
    dlg.OnCorrection();
    QTest::qWait(100);
    ASSERT_EQ(dlg.correctionAsked.size(), 8);
    EXPECT_EQ(dlg.correctionAsked[0], "Open correction at 120 Hz: hold the probe open, as when measuring, then press Enter.");
    EXPECT_EQ(dlg.correctionAsked[1], "Short correction at 120 Hz: short the probe, then press Enter.");
    EXPECT_TRUE(dlg.correctionAsked[7].startsWith("Short correction at 100 kHz"));
    // The port is the correction's alone: opened again, and the meter asked who it is.
    Lines expected{"TRIG:SOUR BUS", "*IDN?"};
    for (const char *hz : {"120", "1000", "10000", "100000"})
        expected += Lines{QByteArray("FREQ ") + hz, "CORR:OPEN", "CORR:OPEN:STAT ON", "CORR:SHOR", "CORR:SHOR:STAT ON"};
    EXPECT_EQ(meter.TakeLines(), expected);
    ASSERT_EQ(dlg.infos.size(), 1);
    EXPECT_EQ(dlg.infos[0], "Open/short correction recorded at 120 Hz, 1 kHz, 10 kHz, 100 kHz.");
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();

    // Now every frequency reads, and the conditions all go again after the correction.
    EXPECT_EQ(Read(0, "+1.00000E+04,+1.0E-03,+0"),
              (Lines{"FUNC:IMP:TYPE RX", "FREQ 1000", "VOLT 1", "BIAS:STAT OFF", "TRIG:IMM", "FETC?"}));
    Read(2, "+1.00000E-05,+25,+0");
    EXPECT_EQ(dlg.m_table.Row(2).result, "OK");
    // The journal holds the times for the next run.
    EXPECT_EQ(dlg.m_journal->Corrections().size(), 4u);

    // A correction stopped halfway records only the frequencies done.
    dlg.correctionAsked.clear();
    dlg.infos.clear();
    dlg.correctionAnswers = {true, true, true};
    dlg.OnCorrection();
    EXPECT_EQ(dlg.correctionAsked.size(), 4);
    EXPECT_EQ(dlg.infos, QStringList{"Open/short correction recorded at 120 Hz."});
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].startsWith("The correction was stopped"));
}

}  // namespace

namespace {

// Defaults that cover resistors only: a driven meter refuses a capacitor it has no conditions
// for; a meter that is not driven reads it as before.
TEST_F(ConditionSession, ARowWithoutKnownConditionsIsRefusedOnlyByADrivenMeter)
{
    ConditionDefaults onlyR = ConditionDefaults::FromText("R: R-X 1k 1", nullptr);
    onlyR.correctionHours = 0;
    WriteConditionDefaults(onlyR);
    OpenWorkbook(Make("onlyr.xls", Sheet()));
    GoToRow(2);  // L1
    meter.TakeLines();
    PressF5();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].startsWith("No test conditions are known for L1")) << dlg.messages[0].toStdString();
    QTest::qWait(50);
    EXPECT_TRUE(meter.lines.isEmpty());
}

TEST_F(ConditionSession, AMeterThatIsNotDrivenReadsRowsWithoutKnownConditions)
{
    UseSettings([](MeterSettings &) {}, 0);
    WriteConditionDefaults(ConditionDefaults::FromText("R: R-X 1k 1", nullptr));
    OpenWorkbook(Make("generic.xls", Sheet()));
    EXPECT_EQ(Read(2, "+1.00000E-05,+25,+0"), (Lines{"*IDN?", "FETC?"}));
    EXPECT_EQ(dlg.m_table.Row(2).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(2).testFunction, "") << "nothing was set, nothing is recorded";
    EXPECT_EQ(dlg.m_table.Row(2).conditions.secondary, "25");
}

}  // namespace

namespace {

// Hands-free, each poll asks the current row's conditions: sent once for a row however often it
// is polled, and again when the next row of another class becomes current.
TEST_F(ConditionSession, HandsFreePollsSendEachRowsConditionsOnce)
{
    UseSettings([](MeterSettings &s) {
        s.model = "e4980a";
        s.autoAccept = true;
        s.pollMs = 30;
    }, 0);
    QByteArray function;
    meter.answer = [&](const QByteArray &line) -> Lines {
        if (line.startsWith("FUNC:IMP:TYPE "))
            function = line.mid(14);
        if (line != "FETC?")
            return {};
        if (function == "RX")
            return {"+1.00000E+04,+1.0E-03,+0\n"};
        if (function == "CSD")
            return {"+2.20000E-05,+0.05,+0\n"};
        return {"+1.00000E-05,+25,+0\n"};
    };
    OpenWorkbook(Make("handsfree.xls", Sheet()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.m_table.Row(1).result.isEmpty(); }, 20000))
        << dlg.messages.join("; ").toStdString();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(0).testFunction, "R-X");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(1).testFunction, "CS-D");
    const Lines lines = meter.lines;
    const qsizetype rx = lines.indexOf("FUNC:IMP:TYPE RX"), csd = lines.indexOf("FUNC:IMP:TYPE CSD");
    ASSERT_GE(rx, 0);
    ASSERT_GT(csd, rx);
    EXPECT_GE(lines.mid(rx, csd - rx).count("FETC?"), 3) << "R1 was polled until it settled";
    EXPECT_EQ(lines.mid(0, csd).count("FREQ 1000"), 1) << "sent once for all of R1's polls";
    EXPECT_EQ(lines.count("FREQ 120"), 1);
    dlg.m_meter->Release();
}

}  // namespace
