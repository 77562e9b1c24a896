// The record path without the window: InspectionRun over a real workbook in the real office and a
// real journal, fed by each source (typed, the meter's F5 and hands-free through MeterController
// with a fake meter on a pty, restored from the journal).
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "fakemeter.h"
#include "journal/journal.h"
#include "meter/metercontroller.h"
#include "ptypair.h"
#include "sheet/officelink.h"
#include "run/inspectionrun.h"
#include "visual/framekeeper.h"
#include "workbooksuite.h"

namespace {

// Makes a text cell: "4.7" goes into the sheet as a string, while the plain doubles beside it stay
// numbers.
QVariant Cell(const char *text) { return QString::fromUtf8(text); }

// Four components below a header, with the Act, ActUnit and Result cells left empty for the run to
// fill. Table row 0 is R1 on sheet row 2. The limits decide the verdicts in the tests: R1 and R2
// pass from 4.5 to 5.5 kohm, C3 from 9 to 11 nF.
std::vector<SheetSpec> Parts()
{
    std::vector<QVariant> header;
    for (const char *h : {"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result"})
        header.push_back(Cell(h));
    SheetSpec sheet{"Parts", 1, {header}};
    sheet.rows.push_back({Cell("R1"), -10.0, 10.0, Cell(""), Cell("4.7"), Cell("4.5"), Cell("5.5"), Cell("kohm")});
    sheet.rows.push_back({Cell("R2"), -20.0, 20.0, Cell(""), Cell("4.7"), Cell("4.5"), Cell("5.5"), Cell("kohm")});
    sheet.rows.push_back({Cell("C3"), -30.0, 30.0, Cell(""), Cell("10"), Cell("9"), Cell("11"), Cell("nF")});
    sheet.rows.push_back({Cell("R4"), -40.0, 40.0, Cell(""), Cell("1"), Cell("0.9"), Cell("1.1"), Cell("ohm")});
    return {sheet};
}

class Run : public WorkbookSuite {
protected:
    // Declared before run, so the run, which has its journal in this folder, is destroyed before
    // the folder is deleted.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<InspectionRun> run;

    void SetUp() override
    {
        path = dir.filePath("parts.xls");
        Maker()->Make(path, Parts());
        run = Open();
    }
    std::unique_ptr<InspectionRun> Open()
    {
        auto r = std::make_unique<InspectionRun>();
        r->SetJournalFolder(dir.filePath("journal"));
        r->StartLink();
        EXPECT_EQ(r->Load(path), 0);
        // The load opened the workbook's session.
        EXPECT_NE(r->m_journal, nullptr);
        EXPECT_FALSE(r->m_journal && r->m_journal->SessionUuid().isEmpty());
        return r;
    }
    static Measurement Typed(int row, const QString &location, const QString &value, const QString &unit = QString())
    {
        return Measurement{row, location, value, unit, QDateTime::currentDateTime(), Measurement::Source::Typed, std::nullopt, QString(), std::nullopt, QImage()};
    }
    // The journal's rows of the running session: "loc value unit verdict", in order.
    QStringList Journaled() const
    {
        QSqlQuery q(QSqlDatabase::database(run->m_journal->ConnectionName()));
        q.exec(QStringLiteral("SELECT loc || ' ' || act_value || ' ' || act_unit || ' ' || verdict FROM measurement m"
                              " JOIN session s ON s.id = m.session_id WHERE s.uuid = '%1' ORDER BY seq")
                   .arg(run->m_journal->SessionUuid()));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }
    QStringList Cells(int row)
    {
        QStringList texts;
        for (int c = 9; c <= 11; ++c)
            texts << run->m_link->Cell(row + 2, c).text;
        return texts;
    }
};

TEST_F(Run, ATypedValueIsJudgedJournaledToldAndItsCellsFollow)
{
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    // When the window hears the verdict, the journal has it and the cells are still to come.
    int journaledAtVerdict = -1;
    int pendingAtVerdict = -1;
    QObject::connect(run.get(), &InspectionRun::Recorded, run.get(), [&] {
        journaledAtVerdict = int(Journaled().size());
        pendingAtVerdict = run->PendingCells();
    });
    run->Record(Typed(0, "R1", "4.8"));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().row, 0);
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().verdict, "OK");
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().source, Measurement::Source::Typed);
    EXPECT_EQ(journaledAtVerdict, 1);
    EXPECT_EQ(pendingAtVerdict, 0);  // queued after the verdict
    EXPECT_EQ(run->PendingCells(), 1);
    EXPECT_TRUE(run->m_bUnsaved);
    const ComponentRow &row = run->m_table.Row(0);
    EXPECT_EQ(QStringList({row.actValue, row.actUnit, row.result}), QStringList({"4.8", "kohm", "OK"}));

    run->WaitForCells();
    EXPECT_EQ(run->PendingCells(), 0);
    EXPECT_EQ(Cells(0), QStringList({"4.8", "kohm", "OK"}));
    EXPECT_EQ(Journaled(), QStringList{"R1 4.8 kohm OK"});
}

// A meter value brings its conditions and its second value: a second value outside its limits
// makes the verdict NG, the journal keeps what it was measured under, and the Secondary column
// gets the value after the three cells. A typed value after it brings none of that.
TEST_F(Run, AMeterValueBringsItsConditionsAndItsSecondaryVerdict)
{
    std::vector<QVariant> header;
    for (const char *h : {"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result", "Note", "SECONDARY",
                          "secondary max"})
        header.push_back(Cell(h));
    SheetSpec sheet{"Parts", 1, {header}};
    sheet.rows.push_back({Cell("C1"), -10.0, 10.0, Cell(""), Cell("22"), Cell("20"), Cell("24"), Cell("uF"), QVariant(),
                          QVariant(), QVariant(), Cell("keep"), QVariant(), 0.1});
    path = dir.filePath("conditions.ods");
    Maker()->Make(path, {sheet});
    run = Open();
    ASSERT_EQ(run->m_table.columns.secondary, 13);
    ASSERT_EQ(run->m_table.columns.secondaryMax, 14);
    EXPECT_EQ(run->m_table.columns.function, 0);

    Measurement m = Typed(0, "C1", "22.0000");
    m.source = Measurement::Source::Meter;
    MeasuredConditions c;
    c.conditions = TestConditions{MeterFunction::CsD, 120, 0.5, 1.5};
    c.secondaryName = "D";
    c.secondary = ExactDecimal{31, -2};
    c.note = "D 0.31 > 0.1";
    m.conditions = c;
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    run->Record(m);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().verdict, "NG");
    const ComponentRow &row = run->m_table.Row(0);
    EXPECT_EQ(row.result, "NG");
    EXPECT_EQ(row.note, "D 0.31 > 0.1");
    EXPECT_EQ(row.testFunction, "CS-D");
    EXPECT_EQ(row.testFrequency, "120 Hz");
    EXPECT_EQ(row.conditions.secondary, "0.31");
    ASSERT_EQ(run->PendingCells(), 2);
    EXPECT_EQ(run->m_writes[1].column, 13);
    EXPECT_EQ(run->m_writes[1].texts, QStringList{"0.31"});
    run->WaitForCells();
    EXPECT_EQ(run->m_link->Cell(2, 13).text, "0.31");
    EXPECT_EQ(run->m_link->Cell(2, 12).text, "keep");

    run->Record(Typed(0, "C1", "22"));
    EXPECT_EQ(row.result, "OK");
    EXPECT_EQ(row.note, "");
    EXPECT_EQ(row.testFunction, "");
    EXPECT_EQ(run->PendingCells(), 1) << "a typed value writes no secondary cell";

    QSqlQuery q(QSqlDatabase::database(run->m_journal->ConnectionName()));
    ASSERT_TRUE(q.exec("SELECT verdict || ' ' || coalesce(function, '-') || ' ' || coalesce(frequency, '-') || ' '"
                       " || coalesce(level, '-') || ' ' || coalesce(bias, '-') || ' ' || coalesce(secondary, '-') || ' '"
                       " || coalesce(secondary_name, '-') || ' ' || coalesce(note, '-') FROM measurement ORDER BY id"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    EXPECT_EQ(rows, (QStringList{"NG CS-D 120.0 0.5 1.5 0.31 D D 0.31 > 0.1", "OK - - - - - - -"}));
}

// The office stops answering (stopped, not dead): a value is still judged, journaled and told
// at once, its cells wait on the writer's thread, and a save waits for them.
TEST_F(Run, AFrozenOfficeKeepsNoValueWaiting)
{
    // The process id is needed to stop the office from outside, and only the concrete link offers
    // it. The pointer is also compared after the save to show that the link was not replaced.
    auto *office = dynamic_cast<OfficeLink *>(run->m_link.get());
    ASSERT_NE(office, nullptr);
    const int pid = office->OfficePid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    // Gives R1 4.6, then R2 4.7, then R1 4.8, so R1 has two writes waiting and its cell must end
    // with the later value.
    for (int i = 0; i < 3; ++i)
        run->Record(Typed(i % 2, i % 2 ? "R2" : "R1", QString::number(4.6 + i / 10.0)));
    // Back from every record while the office is still stopped: nothing waited for it.
    EXPECT_EQ(recorded.size(), 3);
    EXPECT_EQ(Journaled().size(), 3);
    EXPECT_TRUE(run->CellsBusy());
    EXPECT_EQ(run->m_nWritten, 0u);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    // Called only after SIGCONT, because the save waits for the queued cells and a stopped office
    // would not take them.
    const QString saved = run->Save(QDateTime::currentDateTime());
    EXPECT_FALSE(run->CellsBusy());
    // Three and not two: both writes for R1 were carried out, in order, as the 4.8 in its cell
    // shows.
    EXPECT_EQ(run->m_nWritten, 3u);
    EXPECT_EQ(office, run->m_link.get());  // the same office, not one started again
    EXPECT_EQ(Cells(0), QStringList({"4.8", "kohm", "OK"}));
    EXPECT_EQ(Cells(1), QStringList({"4.7", "kohm", "OK"}));
    EXPECT_TRUE(QFileInfo::exists(saved));
}

TEST_F(Run, ARecordThatArrivesWhileAnotherRunsWaitsItsTurn)
{
    QStringList order;
    bool inside = false;
    QObject::connect(run.get(), &InspectionRun::Recorded, run.get(), [&](const RecordedResult &r) {
        const int row = r.row;
        const QString &verdict = r.verdict;
        EXPECT_FALSE(inside) << "a record ran inside another";
        inside = true;
        order << QStringLiteral("%1 %2").arg(row).arg(verdict);
        if (row == 0) {
            // A second value, arriving while the first is still being recorded.
            run->Record(Typed(1, "R2", "9.3"));
            order << QStringLiteral("back");
        }
        inside = false;
    });
    run->Record(Typed(0, "R1", "4.8"));
    EXPECT_EQ(order, QStringList({"0 OK", "back", "1 NG"}));
    EXPECT_EQ(Journaled(), QStringList({"R1 4.8 kohm OK", "R2 9.3 kohm NG"}));
    run->WaitForCells();
    EXPECT_EQ(Cells(1), QStringList({"9.3", "kohm", "NG"}));
}

TEST_F(Run, AValueWhoseRowChangedIsRefusedAndLeavesNothing)
{
    struct Case {
        int row;
        const char *location;
    };
    QSignalSpy refused(run.get(), &InspectionRun::Refused);
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    // The cases are another row's name, a name differing only in case, an empty name, the first
    // row past the end (the valid ones are 0 to 3), a negative row and one far past the end. The
    // location must match exactly, and a bad row number must be refused before it is used as an
    // index.
    for (const Case &c : {Case{0, "R2"}, Case{1, "r2"}, Case{0, ""}, Case{4, "R5"}, Case{-1, "R1"}, Case{5002, "R1"}}) {
        refused.clear();
        run->Record(Typed(c.row, c.location, "4.8"));
        ASSERT_EQ(refused.size(), 1) << c.row << c.location;
        EXPECT_TRUE(refused[0][1].toString().contains("4.8")) << refused[0][1].toString().toStdString();
        EXPECT_EQ(refused[0][0].value<Measurement>().location, QString(c.location));
    }
    EXPECT_EQ(recorded.size(), 0);
    // A refusal has to come before any effect: no verdict in the table, no cell queued, no unsaved
    // mark and no journal entry.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(run->m_table.Row(r).result, "") << r;
    EXPECT_TRUE(run->m_writes.empty());
    EXPECT_FALSE(run->m_bUnsaved);
    EXPECT_TRUE(Journaled().isEmpty());
}

TEST_F(Run, RestoredResultsAreJudgedAgainWithTheirOwnTime)
{
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    Measurement first = Typed(0, "R1", "4.8");
    first.measuredAt = earlier;
    Measurement second = Typed(2, "C3", "12", "nF");
    second.measuredAt = earlier.addSecs(60);
    run->Record(first);
    run->Record(second);
    run->WaitForCells();
    // The run dies before a save: its session stays open in the journal.
    run.reset();

    run = Open();
    // The load found it.
    std::vector<JournalOffer> offers = run->Offers();
    ASSERT_EQ(offers.size(), 1u);
    ASSERT_EQ(offers[0].entries.size(), 2u);
    // Two that cannot come back: a row that holds another location now, a value no row takes.
    JournalEntry moved = offers[0].entries[0];
    moved.sheetRow = 5;
    moved.loc = "R9";
    moved.uuid.clear();
    JournalEntry word = offers[0].entries[0];
    word.sheetRow = 3;
    word.loc = "R2";
    word.actValue = "abc";
    word.uuid.clear();
    offers[0].entries.push_back(moved);
    offers[0].entries.push_back(word);
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    const RestoreOutcome outcome = run->Restore({&offers[0]});
    EXPECT_EQ(outcome.sessions, QStringList{offers[0].uuid});
    EXPECT_EQ(outcome.restored, 2);
    EXPECT_EQ(outcome.lastRow, 2);
    ASSERT_EQ(outcome.skipped.size(), 1u);
    EXPECT_EQ(QStringLiteral("%1 %2").arg(outcome.skipped[0].location).arg(outcome.skipped[0].sheetRow), "R9 5");
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(outcome.refused[0].location, outcome.refused[0].value).arg(outcome.refused[0].sheetRow),
              "R2 abc 3");
    // The sessions restored are not offered again.
    EXPECT_TRUE(run->m_journal->Offers(WorkbookIdentity::Of(path)).empty());
    ASSERT_EQ(recorded.size(), 2);
    const RecordedResult restored = recorded[1][0].value<RecordedResult>();
    EXPECT_EQ(restored.source, Measurement::Source::Restored);
    EXPECT_EQ(restored.location, "C3");
    EXPECT_EQ(restored.verdict, "NG");
    // Told with the time it was measured at, not the time it came back.
    EXPECT_EQ(restored.measuredAt, earlier.addSecs(60).toMSecsSinceEpoch());
    EXPECT_EQ(restored.journalSeq, 2);
    EXPECT_EQ(run->m_table.Row(2).result, "NG");
    EXPECT_EQ(Journaled(), QStringList({"R1 4.8 kohm OK", "C3 12 nF NG"}));
    QSqlQuery q(QSqlDatabase::database(run->m_journal->ConnectionName()));
    q.exec(QStringLiteral("SELECT measured_at FROM measurement m JOIN session s ON s.id = m.session_id"
                          " WHERE s.uuid = '%1' ORDER BY seq").arg(run->m_journal->SessionUuid()));
    // The restored rows keep the time they were measured.
    for (const QDateTime &t : {earlier, earlier.addSecs(60)}) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toLongLong(), t.toMSecsSinceEpoch());
    }
    run->WaitForCells();
    EXPECT_EQ(Cells(2), QStringList({"12", "nF", "NG"}));
}

// Every event of a board, in order, from the load to the end of the session: what the sinks
// (CFX, the results server, the report) hear.
TEST_F(Run, EveryEventOfABoardIsToldInOrder)
{
    run.reset();
    auto r = std::make_unique<InspectionRun>();
    QStringList events;
    QObject::connect(r.get(), &InspectionRun::Opened, r.get(),
                     [&](const QString &opened) { events << "opened " + QFileInfo(opened).fileName(); });
    QObject::connect(r.get(), &InspectionRun::BoardStarted, r.get(),
                     [&](const Board &b) { events << "started " + b.serial; });
    QObject::connect(r.get(), &InspectionRun::Recorded, r.get(), [&](const RecordedResult &v) {
        events << QStringLiteral("recorded %1 row %2 %3 seq %4 at %5")
                      .arg(v.location).arg(v.row).arg(v.verdict).arg(v.journalSeq).arg(v.measuredAt);
    });
    QString savedName;
    QObject::connect(r.get(), &InspectionRun::Saved, r.get(), [&](const SavedCopy &copy) {
        savedName = copy.name;
        events << QStringLiteral("saved %1/%2 measured, %3 OK, %4 NG")
                      .arg(copy.counts.measured).arg(copy.counts.components).arg(copy.counts.ok).arg(copy.counts.ng);
    });
    QObject::connect(r.get(), &InspectionRun::BoardFinished, r.get(),
                     [&](const Board &b) { events << "finished " + b.serial + " " + b.result; });
    QObject::connect(r.get(), &InspectionRun::Closed, r.get(), [&] { events << "closed"; });
    r->SetJournalFolder(dir.filePath("journal"));
    r->StartLink();
    ASSERT_EQ(r->Load(path), 0);
    EXPECT_TRUE(r->Offers().empty());
    r->Boards().Start("SN-7", 1, r->WorkbookSha256(), QDateTime::currentMSecsSinceEpoch());
    const QDateTime at = QDateTime::currentDateTime().addSecs(-30);
    Measurement first = Typed(0, "R1", "4.8");
    first.measuredAt = at;
    Measurement second = Typed(2, "C3", "12", "nF");
    second.measuredAt = at.addSecs(5);
    r->Record(first);
    r->Record(second);
    const QString name = r->Save(QDateTime::currentDateTime());
    Measurement third = Typed(1, "R2", "4.6");
    third.measuredAt = at.addSecs(10);
    r->Record(third);
    r->AbandonBoard();
    r->EndSession(false);
    const qint64 t = at.toMSecsSinceEpoch();
    EXPECT_EQ(events, QStringList({"opened parts.xls", "started SN-7",
                                   QStringLiteral("recorded R1 row 0 OK seq 1 at %1").arg(t),
                                   QStringLiteral("recorded C3 row 2 NG seq 2 at %1").arg(t + 5000),
                                   "finished SN-7 fail", "saved 2/4 measured, 1 OK, 1 NG",
                                   QStringLiteral("recorded R2 row 1 OK seq 3 at %1").arg(t + 10000),
                                   "finished SN-7 abandoned", "closed"}))
        << events.join("\n").toStdString();
    EXPECT_EQ(savedName, name);
    EXPECT_TRUE(QFileInfo::exists(name));
    // Ended as closed: the session is offered no more.
    EXPECT_TRUE(r->m_journal->Offers(WorkbookIdentity::Of(path)).empty());
    r->EndLink();
}

// The meter's two roads into the run, without a window: F5 binds the component when it asks,
// hands-free when the reading settles.
class MeterRun : public Run {
protected:
    PtyPair ptys;
    FakeMeter meter;
    MeterController controller;
    // What the operator has selected. The controller asks for it through a callback, so a change
    // made by a test counts from the next question on.
    std::optional<MeterController::Component> current;
    bool boxOpen = false;
    // The reading is in ohms: 4800 is entered in the row's unit as 4.80000 kohm, keeping the
    // digits the meter sent. An empty reply makes the meter silent.
    QByteArray reply = "+4.80000E+03,+0,+0";
    int answerDelayMs = 0;
    QStringList messages;
    int advanced = 0;

    void SetUp() override
    {
        Run::SetUp();
        qunsetenv("KETRIN_METER_PORT");
        ASSERT_TRUE(ptys.Start());
        ASSERT_TRUE(meter.Open(ptys.peer));
        meter.answer = [this](const QByteArray &line) -> QList<QByteArray> {
            if (line != "FETC?" || reply.isEmpty())
                return {};
            if (answerDelayMs > 0) {
                QTimer::singleShot(answerDelayMs, &meter, [this, r = reply] { meter.Send(r + "\n"); });
                return {};
            }
            return {reply + "\n"};
        };
        MeterSettings s;
        s.port = ptys.port;
        s.timeoutMs = 500;
        s.pollMs = 20;
        controller.SetSettings(s);
        Current(0);
        controller.SetCurrentComponent([this] { return current; });
        controller.SetBlocked([this] { return boxOpen; });
        QObject::connect(&controller, &MeterController::Take, run.get(), &InspectionRun::Record);
        QObject::connect(run.get(), &InspectionRun::Recorded, &controller,
                         [this](const RecordedResult &r) { controller.Recorded(r.row, r.source); });
        QObject::connect(&controller, &MeterController::Message, &controller, [this](const QString &m) { messages << m; });
        QObject::connect(&controller, &MeterController::Advance, &controller, [this] {
            ++advanced;
            Current(current->row + 1);
        });
    }
    void Current(int row)
    {
        const ComponentRow &r = run->m_table.Row(row);
        current = MeterController::Component{row, r.loc, r.unit, r.stdValue, r.conditions};
    }
};

TEST_F(MeterRun, F5RecordsForTheRowItWasAskedForOrIsRefused)
{
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    controller.ReadOnce();
    ASSERT_TRUE(recorded.wait(10000));
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().row, 0);
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().source, Measurement::Source::Meter);
    EXPECT_EQ(run->m_table.Row(0).actValue, "4.80000");
    EXPECT_EQ(run->m_table.Row(0).actUnit, "kohm");

    // The operator moves on while the meter is still answering: the reading is not R2's.
    answerDelayMs = 200;
    controller.ReadOnce();
    Current(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(messages, QStringList{"Another row became current while the meter was read: no value is entered."});
    EXPECT_EQ(recorded.size(), 1);
    EXPECT_EQ(run->m_table.Row(1).result, "");
    EXPECT_EQ(controller.Entered(), 1);
    EXPECT_EQ(Journaled(), QStringList{"R1 4.80000 kohm OK"});
}

TEST_F(MeterRun, HandsFreeRecordsTheSettledRowTakesNothingWhileABoxIsOpenAndMovesOn)
{
    MeterSettings s = controller.Settings();
    s.autoAccept = true;
    controller.SetSettings(s);
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);

    // A box is open while the probe settles: the reading is dropped, and it is not taken
    // afterwards either while the probe stays.
    boxOpen = true;
    controller.WorkbookOpened(true);
    QTest::qWait(400);
    boxOpen = false;
    QTest::qWait(300);
    EXPECT_EQ(recorded.size(), 0);
    EXPECT_EQ(advanced, 0);

    // Lifted, then touching R1.
    reply = "+9.90000E+37,+9.90000E+37,+1";
    QTest::qWait(200);
    reply = "+4.80000E+03,+0,+0";
    ASSERT_TRUE(recorded.wait(10000));
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().row, 0);
    EXPECT_EQ(recorded[0][0].value<RecordedResult>().source, Measurement::Source::HandsFree);
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(current->row, 1);
    QTest::qWait(300);  // the probe stays: nothing more
    EXPECT_EQ(recorded.size(), 1);
    controller.WorkbookOpened(false);
    EXPECT_EQ(Journaled(), QStringList{"R1 4.80000 kohm OK"});
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

}  // namespace

// --- visual checks: the operator's verdict takes the record path of a value

class VisualRun : public Run {
protected:
    void SetUp() override
    {
        std::vector<QVariant> header;
        for (const char *h : {"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result", "Check",
                              "Marking", "Reason"})
            header.push_back(Cell(h));
        SheetSpec sheet{"Parts", 1, {header}};
        const QVariant none;
        sheet.rows.push_back({Cell("D1"), -10.0, 10.0, Cell("T"), none, none, none, none, none, none, none, Cell("polarity")});
        sheet.rows.push_back({Cell("J1"), -20.0, 20.0, Cell("T"), none, none, none, none, none, none, none, Cell("Presence")});
        sheet.rows.push_back({Cell("C2"), -30.0, 30.0, Cell("T"), Cell("10"), Cell("9"), Cell("11"), Cell("uF"), none, none,
                              none, Cell("value+polarity")});
        sheet.rows.push_back({Cell("R5"), -40.0, 40.0, Cell("T"), none, none, none, none, none, none, none, Cell("absent")});
        sheet.rows.push_back({Cell("R6"), -50.0, 50.0, Cell("T"), Cell("1"), Cell("0.9"), Cell("1.1"), Cell("kohm")});
        path = dir.filePath("visual.ods");
        Maker()->Make(path, {sheet});
        run = Open();
    }
    static QImage Frame(int n)
    {
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(QColor(n * 40 % 256, 90, 200 - n * 30 % 200));
        return image;
    }
    static Measurement Look(int row, const QString &location, bool ok, const QString &reason, int frame)
    {
        Measurement m = Typed(row, location, QString());
        m.look = Measurement::Look{ok, reason};
        m.frame = Frame(frame);
        return m;
    }
    QStringList JournaledLooks() const
    {
        QSqlQuery q(QSqlDatabase::database(run->m_journal->ConnectionName()));
        q.exec(QStringLiteral("SELECT loc || '|' || act_value || '|' || verdict || '|' || check_kind || '|' ||"
                              " coalesce(reason, '') || '|' || coalesce(image_name, '') || '|' ||"
                              " coalesce(image_sha256, '') FROM measurement ORDER BY seq"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }
    static QString Sha(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
};

TEST_F(VisualRun, LooksAreJournaledWrittenAndTheirPicturesKeptBehindTheVerdict)
{
    ASSERT_EQ(run->m_table.columns.check, 12);
    ASSERT_EQ(run->m_table.columns.reason, 14);
    QSignalSpy recorded(run.get(), &InspectionRun::Recorded);
    QSignalSpy refused(run.get(), &InspectionRun::Refused);
    run->Record(Look(0, "D1", false, "reversed", 1));
    run->Record(Look(1, "J1", true, QString(), 2));
    run->Record(Look(3, "R5", false, "fitted", 3));
    // The capacitor: its value OK, then its polarity NG makes the row NG.
    Measurement c2 = Typed(2, "C2", "10.2");
    c2.frame = Frame(4);
    run->Record(c2);
    run->Record(Look(2, "C2", false, "other: bulging top", 5));
    // An NG value keeps its picture, an OK one none.
    Measurement r6 = Typed(4, "R6", "2");
    r6.frame = Frame(6);
    run->Record(r6);
    // A value for a row only looked at, a look at a row only measured: refused, nothing kept.
    run->Record(Typed(0, "D1", "1"));
    run->Record(Look(4, "R6", true, QString(), 7));
    ASSERT_EQ(refused.size(), 2);
    ASSERT_EQ(recorded.size(), 6);
    QStringList verdicts;
    for (const auto &r : recorded)
        verdicts << r[0].value<RecordedResult>().verdict;
    EXPECT_EQ(verdicts, QStringList({"NG", "OK", "NG", "OK", "NG", "NG"}));
    EXPECT_EQ(run->m_table.Row(2).looked, "NG");
    EXPECT_EQ(run->m_table.Row(2).result, "NG");

    // The pictures are written behind the verdicts; their hashes follow into the journal.
    const QString pending = run->PendingImagesFolder();
    run->Frames().WaitForDone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run->m_table.Row(4).imageSha256.isEmpty(); }, 10000));
    const QStringList journal = JournaledLooks();
    ASSERT_EQ(journal.size(), 6);
    // Each kept picture is the frame of its verdict, its hash journaled with it.
    const auto expect = [&](int i, const QString &head, const QString &image, int frame) {
        const QStringList f = journal[i].split('|');
        EXPECT_EQ(f.mid(0, 5).join('|'), head) << i;
        EXPECT_EQ(f[5], image) << i;
        if (image.isEmpty()) {
            EXPECT_TRUE(f[6].isEmpty()) << i;
            return;
        }
        EXPECT_EQ(f[6], EncodeFrame(Frame(frame)).sha256) << i;
        EXPECT_EQ(Sha(QDir(pending).filePath(image)), f[6]) << i;
    };
    expect(0, "D1||NG|polarity|reversed", "D1.jpg", 1);
    expect(1, "J1||OK|presence|", "J1.jpg", 2);
    expect(2, "R5||NG|absent|fitted", "R5.jpg", 3);
    expect(3, "C2|10.2|OK|value+polarity|", "", 0);
    expect(4, "C2||NG|value+polarity|other: bulging top", "C2.jpg", 5);
    expect(5, "R6|2|NG|value|", "R6.jpg", 6);

    // The cells: the verdict, and the reason in its column.
    run->WaitForCells();
    const auto cells = [&](int row) {
        QStringList t;
        for (int c : {9, 10, 11, 14})
            t << run->m_link->Cell(row + 2, c).text;
        return t;
    };
    EXPECT_EQ(cells(0), QStringList({"", "", "NG", "reversed"}));
    EXPECT_EQ(cells(1), QStringList({"", "", "OK", ""}));
    EXPECT_EQ(cells(2), QStringList({"10.2", "uF", "NG", "other: bulging top"}));
    EXPECT_EQ(cells(3), QStringList({"", "", "NG", "fitted"}));

    // A save takes the pictures beside it, each still matching its hash.
    const QString saved = run->Save(QDateTime::currentDateTime());
    const QString folder = ImagesFolderFor(saved);
    EXPECT_EQ(run->SavedImagesFolder(), folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"C2.jpg", "D1.jpg", "J1.jpg", "R5.jpg", "R6.jpg"}));
    EXPECT_EQ(Sha(QDir(folder).filePath("D1.jpg")), journal[0].split('|')[6]);
}

// Without a Reason column, a row only looked at carries its reason in the value's cell.
TEST_F(Run, WithoutAReasonColumnTheReasonStandsInTheValuesCell)
{
    std::vector<QVariant> header;
    for (const char *h : {"Loc", "X", "Y", "R", "Std", "Min", "Max", "Unit", "Act", "ActUnit", "Result", "Check"})
        header.push_back(Cell(h));
    SheetSpec sheet{"Parts", 1, {header}};
    const QVariant none;
    sheet.rows.push_back({Cell("U1"), -10.0, 10.0, Cell("T"), none, none, none, none, none, none, none, Cell("marking")});
    path = dir.filePath("marking.ods");
    Maker()->Make(path, {sheet});
    run = Open();
    Measurement m = Typed(0, "U1", QString());
    m.look = Measurement::Look{false, "wrong marking"};
    run->Record(m);
    run->WaitForCells();
    EXPECT_EQ(Cells(0), QStringList({"wrong marking", "", "NG"}));
    // Without a camera no picture is kept, and the verdict is recorded all the same.
    EXPECT_TRUE(run->m_table.Row(0).imageName.isEmpty());
}
