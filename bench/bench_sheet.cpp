#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include "visual/framekeeper.h"
#include <chrono>
#include <thread>

#include "fakemeter.h"
#include "meter/metersettings.h"
#include "meter/testconditions.h"
#include "meter/metercontroller.h"
#include "ptypair.h"
#include "journal/journal.h"
#include "sheet/officelink.h"
#include "sheet/sheetloader.h"
#include "table/componentlistmodel.h"
#include "visual/framekeeper.h"
#include "testdlg.h"
#include "workbookmaker.h"

namespace {
// A real component workbook of 5002 rows, made once.
const QString &BigWorkbook()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("components5002.xls");
        SheetSpec sheet{"Parts", 1, {ComponentHeader()}};
        for (int i = 1; i <= 5002; ++i)
            sheet.rows.push_back({QString("C%1").arg(i), double(-(i % 240)), double(i % 125), "r", 4.7, 4.5, 5.5,
                                  "kohm", QVariant(), QVariant(), QVariant()});
        WorkbookMaker maker;
        maker.Make(p, {sheet});
        return p;
    }();
    return path;
}

// From the chosen path to the filled table and list, with the office already running, as it
// is once the operator has chosen the file.
void LoadOnce(OfficeLink &link, ComponentTable &table, ComponentListModel &model, bool cellByCell)
{
    link.Open(BigWorkbook());
    const int rows = link.UsedRowCount();
    LoadRows(link, rows, table, cellByCell);
    model.SetItemCount(rows - 1);
    link.Close();
}

void RunLoad(benchmark::State &state, bool cellByCell)
{
    OfficeLink link;
    link.Start();
    ComponentTable table;
    ComponentListModel model(table);
    LoadOnce(link, table, model, false); // connected, the file in the system's cache
    for (auto _ : state) {
        model.SetItemCount(0);
        LoadOnce(link, table, model, cellByCell);
    }
    if (table.Row(5001).loc != "C5002")
        state.SkipWithError("the last row did not arrive");
}

void BM_LoadWorkbook(benchmark::State &state) { RunLoad(state, false); }
void BM_LoadWorkbookCellByCell(benchmark::State &state) { RunLoad(state, true); }

BENCHMARK(BM_LoadWorkbook)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWorkbookCellByCell)->Arg(5002)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Shows the dialog, active, with the big workbook loaded through Open File and its journal in
// journalFolder (none when empty); false, with the benchmark skipped, when it cannot.
bool OpenBigWorkbook(benchmark::State &state, TestDlg &dlg, const QString &journalFolder)
{
    dlg.SetJournalFolder(journalFolder);
    if (!ShowActive(dlg)) {
        state.SkipWithError("the dialog did not become active");
        return false;
    }
    dlg.openAnswers = {BigWorkbook()};
    dlg.m_ctlOpenFile->click();
    if (!dlg.m_bFileOpen) {
        state.SkipWithError("the workbook did not load");
        return false;
    }
    return true;
}

// From the Enter key in the value field to the three cells in the office, on a real workbook; with
// the journal's commit of the Enter (in a folder of its own), or with no journal.
void RunEnter(benchmark::State &state, bool journal)
{
    QTemporaryDir journalDir;
    TestDlg dlg;
    if (!OpenBigWorkbook(state, dlg, journal ? journalDir.path() : QString()))
        return;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dlg.m_ctlActValue->setFocus();
        dlg.m_ctlActValue->setText(QString::number(4.5 + (++i % 10) * 0.1));
        state.ResumeTiming();
        QTest::keyClick(dlg.m_ctlActValue, Qt::Key_Return);
        dlg.m_run->WaitForCells();  // until the cells are in the office
    }
    if (dlg.m_table.Row(0).result.isEmpty())
        state.SkipWithError("nothing was judged");
    if (journal && (!dlg.m_journal || dlg.m_journal->PendingCount() != 0 || !dlg.m_journal->IsWriting()))
        state.SkipWithError("the journal did not take every Enter");
    if (!journal && dlg.m_journal)
        state.SkipWithError("a journal was made");
    dlg.m_bUnsaved = false;
    dlg.OnClose();
}

// From the Enter key in the value field to the Recorded signal, on a real workbook with its
// journal: the judgement and the journal's commit, the cells still pending (they are let through
// between the timed Enters, so that they never pile up).
void BM_EnterToVerdict(benchmark::State &state)
{
    QTemporaryDir journalDir;
    TestDlg dlg;
    if (!OpenBigWorkbook(state, dlg, journalDir.path()))
        return;
    QElapsedTimer clock;
    qint64 toVerdict = -1;
    int pendingAtVerdict = 0;
    // The moment the signal is given: heard before the window's own slots.
    InspectionRun *run = dlg.m_run;
    QObject::disconnect(run, &InspectionRun::Recorded, nullptr, nullptr);
    QObject::connect(run, &InspectionRun::Recorded, &dlg, [&] {
        toVerdict = clock.nsecsElapsed();
        pendingAtVerdict = dlg.m_run->PendingCells();
    });
    QObject::connect(run, &InspectionRun::Recorded, &dlg, &CInspectionDlg::OnRecorded);
    int i = 0;
    for (auto _ : state) {
        dlg.m_run->WaitForCells();
        dlg.m_ctlActValue->setFocus();
        dlg.m_ctlActValue->setText(QString::number(4.5 + (++i % 10) * 0.1));
        toVerdict = -1;
        clock.start();
        QTest::keyClick(dlg.m_ctlActValue, Qt::Key_Return);
        if (toVerdict < 0 || pendingAtVerdict != 0) {
            state.SkipWithError(toVerdict < 0 ? "no verdict" : "cells were written before the verdict");
            break;
        }
        state.SetIterationTime(double(toVerdict) / 1e9);
    }
    if (!dlg.m_journal || dlg.m_journal->PendingCount() != 0 || !dlg.m_journal->IsWriting())
        state.SkipWithError("the journal did not take every Enter");
    dlg.m_run->WaitForCells();
    dlg.m_bUnsaved = false;
    dlg.OnClose();
}
BENCHMARK(BM_EnterToVerdict)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The same for a row looked at: Y in the empty value field to the Recorded signal, the camera's
// 1920 x 1080 frame of the moment encoded as JPEG and hashed for the journal, its file written
// behind (let through between the timed keys, as the cells are).
void BM_VisualVerdict(benchmark::State &state)
{
    QTemporaryDir journalDir;
    TestDlg dlg;
    if (!OpenBigWorkbook(state, dlg, journalDir.path()))
        return;
    for (int i = 0; i <= dlg.m_nRowCount - 2; ++i)
        dlg.m_table.Row(i).check = QStringLiteral("polarity");
    QImage frame(1920, 1080, QImage::Format_RGB888);
    {
        QPainter p(&frame);
        p.fillRect(frame.rect(), QColor(30, 90, 40));
        for (int k = 0; k < 40; ++k)
            p.fillRect(40 * k, 25 * k, 60, 30, QColor(200 - 4 * k, 180, 40 + 5 * k));
    }
    dlg.m_run->SetFrameSource([&frame] { return frame; });
    QElapsedTimer clock;
    qint64 toVerdict = -1;
    InspectionRun *run = dlg.m_run;
    QObject::disconnect(run, &InspectionRun::Recorded, nullptr, nullptr);
    QObject::connect(run, &InspectionRun::Recorded, &dlg, [&] { toVerdict = clock.nsecsElapsed(); });
    QObject::connect(run, &InspectionRun::Recorded, &dlg, &CInspectionDlg::OnRecorded);
    int i = 0;
    for (auto _ : state) {
        dlg.m_run->WaitForCells();
        // The last picture handed over (after its verdict), written, and its hash journaled, as
        // between two keys.
        QCoreApplication::processEvents();
        dlg.m_run->Frames().WaitForDone();
        QCoreApplication::processEvents();
        // Another row each time, and another frame: nothing is cached from the one before.
        dlg.m_nCurRow = ++i % (dlg.m_nRowCount - 1);
        frame.setPixel(i % 1920, 0, qRgb(i % 256, 0, 0));
        dlg.m_ctlActValue->setFocus();
        dlg.m_ctlActValue->clear();
        toVerdict = -1;
        clock.start();
        QTest::keyClick(dlg.m_ctlActValue, Qt::Key_Y);
        if (toVerdict < 0) {
            state.SkipWithError(dlg.messages.isEmpty() ? "no verdict" : qPrintable(dlg.messages.first()));
            break;
        }
        state.SetIterationTime(double(toVerdict) / 1e9);
    }
    dlg.m_run->Frames().WaitForDone();
    if (!dlg.m_journal || dlg.m_journal->PendingCount() != 0 || !dlg.m_journal->IsWriting())
        state.SkipWithError("the journal did not take every verdict");
    dlg.m_run->WaitForCells();
    dlg.m_bUnsaved = false;
    dlg.OnClose();
}
BENCHMARK(BM_VisualVerdict)->Unit(benchmark::kMicrosecond)->UseManualTime();

// One journal entry committed (WAL, synchronous=FULL) in a folder of its own, nothing else:
// what a verdict cannot be told before. An operator's entries never come back to back: each
// Enter above follows the cells of the one before, a round trip to the office, and a commit
// after such a pause costs about half as much again as one right behind another (caches and the
// disk's queue gone cold). The pause is left out of the time; the commits back to back are
// measured beside it.
void RunJournalCommit(benchmark::State &state, std::chrono::microseconds pause)
{
    QTemporaryDir journalDir;
    Journal journal(journalDir.path());
    if (!journal.Open()) {
        state.SkipWithError("no journal");
        return;
    }
    journal.OpenSession(WorkbookIdentity::Of(BigWorkbook()), 5002);
    int i = 0;
    for (auto _ : state) {
        JournalEntry entry;
        entry.sheetRow = 2 + i % 5002;
        entry.loc = QStringLiteral("C%1").arg(1 + i % 5002);
        entry.actValue = QString::number(4.5 + (++i % 10) * 0.1);
        entry.actUnit = QStringLiteral("kohm");
        entry.verdict = QStringLiteral("OK");
        entry.measuredAt = QDateTime::currentMSecsSinceEpoch();
        if (pause.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
        journal.Record(entry);
    }
    if (journal.PendingCount() != 0)
        state.SkipWithError("an entry was not committed");
}

void BM_JournalCommit(benchmark::State &state) { RunJournalCommit(state, std::chrono::microseconds(2500)); }
void BM_JournalCommitBackToBack(benchmark::State &state) { RunJournalCommit(state, std::chrono::microseconds(0)); }
BENCHMARK(BM_JournalCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_JournalCommitBackToBack)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EnterActValue(benchmark::State &state) { RunEnter(state, true); }
void BM_EnterActValueWithoutJournal(benchmark::State &state) { RunEnter(state, false); }
BENCHMARK(BM_EnterActValue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnterActValueWithoutJournal)->Unit(benchmark::kMicrosecond)->UseRealTime();

// F5 in the window and the reading's verdict with its cells in the office; false (the run
// marked failed) when no reading came or a message was shown instead.
bool ReadWithF5(benchmark::State &state, TestDlg &dlg)
{
    const int entered = dlg.m_meter->Entered();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QDeadlineTimer deadline(10000);
    while (dlg.m_meter->Entered() == entered && dlg.messages.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (dlg.m_meter->Entered() == entered) {
        state.SkipWithError(dlg.messages.isEmpty() ? "no reading" : qPrintable(dlg.messages.first()));
        return false;
    }
    dlg.m_run->WaitForCells();
    return true;
}

// From F5 to the verdict and its cells in the workbook, with a polled meter on a pty answering at
// once: the read costs the Enter path and the round trip to the meter.
void BM_ReadMeterAndJudge(benchmark::State &state)
{
    PtyPair ptys;
    FakeMeter meter;
    if (!ptys.Start() || !meter.Open(ptys.peer)) {
        state.SkipWithError("no pty pair");
        return;
    }
    int i = 0;
    meter.answer = [&](const QByteArray &) -> QList<QByteArray> {
        return {QByteArray("+4.") + QByteArray::number(5 + (++i % 10)) + "0000E+03,+1.2E-03,+0\n"};
    };
    // The environment's port overrides the settings file for the reading.
    const QByteArray previous = qgetenv("KETRIN_METER_PORT");
    qputenv("KETRIN_METER_PORT", ptys.port.toLocal8Bit());
    {
        QTemporaryDir journalDir;  // the journal's commit, as BM_EnterActValue has it
        TestDlg dlg;
        if (!OpenBigWorkbook(state, dlg, journalDir.path()))
            return;
        // The reply comes through the event loop, which would also paint the board map that each
        // entry marks for repainting; the Enter benchmark never reaches a paint either, so both
        // measure the record path without the painting.
        dlg.setUpdatesEnabled(false);
        for (auto _ : state) {
            if (!ReadWithF5(state, dlg))
                break;
        }
        dlg.setUpdatesEnabled(true);
        if (dlg.m_table.Row(0).result.isEmpty())
            state.SkipWithError("nothing was judged");
        dlg.m_bUnsaved = false;
        dlg.OnClose();
    }
    if (previous.isEmpty())
        qunsetenv("KETRIN_METER_PORT");
    else
        qputenv("KETRIN_METER_PORT", previous);
}
BENCHMARK(BM_ReadMeterAndJudge)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A component workbook of resistors, capacitors and inductors in turn, each class measured under
// other conditions (R-X 1 kHz, CS-D 120 Hz 0.5 V, LS-Q 100 kHz), made once.
const QString &MixedWorkbook()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("mixed300.xls");
        SheetSpec sheet{"Parts", 1, {ComponentHeader()}};
        for (int i = 1; i <= 300; ++i) {
            static const char *const kClasses[][5] = {{"R", "10", "9", "11", "kohm"},
                                                      {"C", "22", "20", "24", "uF"},
                                                      {"L", "10", "9", "11", "uH"}};
            const auto &k = kClasses[(i - 1) % 3];
            sheet.rows.push_back({QString("%1%2").arg(k[0]).arg(i), double(-(i % 240)), double(i % 125), "",
                                  k[1], k[2], k[3], k[4], QVariant(), QVariant(), QVariant()});
        }
        WorkbookMaker maker;
        maker.Make(p, {sheet});
        return p;
    }();
    return path;
}

// BM_ReadMeterAndJudge with each read for the next row, of another class than the one before:
// every read first sets the meter to its row's function, frequency, level and bias (an E4980A,
// settle_ms = 0), then triggers and reads.
void BM_ReadMeterWithConditions(benchmark::State &state)
{
    PtyPair ptys;
    FakeMeter meter;
    if (!ptys.Start() || !meter.Open(ptys.peer)) {
        state.SkipWithError("no pty pair");
        return;
    }
    static const QByteArray kReplies[] = {"+1.00000E+04,+1.2E-03,+0\n", "+2.20000E-05,+0.05,+0\n", "+1.00000E-05,+25,+0\n"};
    int row = 0;
    meter.answer = [&](const QByteArray &line) -> QList<QByteArray> {
        if (line != "FETC?")
            return {};
        return {kReplies[row % 3]};
    };
    const QByteArray previous = qgetenv("KETRIN_METER_PORT");
    qputenv("KETRIN_METER_PORT", ptys.port.toLocal8Bit());
    MeterSettings settings;
    settings.model = QStringLiteral("e4980a");
    settings.settleMs = 0;
    WriteMeterSettings(settings);
    ConditionDefaults defaults = ConditionDefaults::Standard();
    defaults.correctionHours = 0;
    WriteConditionDefaults(defaults);
    qint64 sent = 0;
    {
        QTemporaryDir journalDir;
        TestDlg dlg;
        dlg.SetJournalFolder(journalDir.path());
        if (!ShowActive(dlg)) {
            state.SkipWithError("the dialog did not become active");
            return;
        }
        dlg.openAnswers = {MixedWorkbook()};
        dlg.m_ctlOpenFile->click();
        if (!dlg.m_bFileOpen) {
            state.SkipWithError("the workbook did not load");
            return;
        }
        dlg.setUpdatesEnabled(false);
        int n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            row = n++ % 300;
            dlg.m_nCurRow = row;
            dlg.ShowRow();
            dlg.m_ctlComponentList->setFocus();
            meter.TakeLines();
            state.ResumeTiming();
            if (!ReadWithF5(state, dlg))
                break;
            state.PauseTiming();
            sent += meter.lines.size();
            state.ResumeTiming();
        }
        dlg.setUpdatesEnabled(true);
        if (dlg.m_table.Row(0).testFunction != QLatin1String("R-X"))
            state.SkipWithError("the conditions were not recorded");
        dlg.m_bUnsaved = false;
        dlg.OnClose();
    }
    state.counters["lines_per_read"] = benchmark::Counter(double(sent) / double(std::max<int64_t>(1, state.iterations())));
    WriteMeterSettings(MeterSettings());
    WriteConditionDefaults(ConditionDefaults::Standard());
    if (previous.isEmpty())
        qunsetenv("KETRIN_METER_PORT");
    else
        qputenv("KETRIN_METER_PORT", previous);
}
BENCHMARK(BM_ReadMeterWithConditions)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
