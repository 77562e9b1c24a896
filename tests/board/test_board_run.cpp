// Boards in the run without the window, over a real workbook in the real office and a real
// journal: which sources a missing serial refuses, where each value came from, the saved name,
// and the emptied workbook, also in an office that is started again.
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "journal/journal.h"
#include "linkspy.h"
#include "run/inspectionrun.h"
#include "workbooksuite.h"

namespace {
// Feeds values into an InspectionRun as its sources would and checks the outcome in four places:
// its table, its board tracker, the journal, and the cells read back from the office. The fixture
// writes the workbook built here, sets the link factory and journal folder, starts the link and
// loads the file, which also opens the journal session. The sheet has a header in row 1 and parts
// in rows 2 to 4, which are rows 0 to 2 of the run's table. C3 already carries a value, a unit and
// a verdict, so tests can tell values that came with the file from recorded ones.
std::vector<SheetSpec> Parts()
{
    SheetSpec sheet{"Parts", 1, {ComponentHeader()}};
    sheet.rows.push_back({"R1", -10.0, 10.0, "T", "4.7", "4.5", "5.5", "kohm"});
    sheet.rows.push_back({"R2", -20.0, 20.0, "B", "4.7", "4.5", "5.5", "kohm"});
    sheet.rows.push_back({"C3", -30.0, 30.0, "B", "10", "9", "11", "nF", "9.9", "nF", "OK"});
    return {sheet};
}

// dir is declared before run, so the folder with the workbook and the journal is removed after the
// run has been destroyed.
class BoardRun : public WorkbookSuite {
protected:
    QTemporaryDir dir;
    QString path;
    LinkSpy spy;
    InspectionRun run;

    void SetUp() override
    {
        path = dir.filePath("parts.xls");
        Maker()->Make(path, Parts());
        // The factory must be in place before StartLink, so that the spy sees the first link as
        // well as a later replacement.
        run.SetLinkFactory(spy.Factory());
        run.SetJournalFolder(dir.filePath("journal"));
        run.StartLink();
        ASSERT_EQ(run.Load(path), 0);
        // The load opened the workbook's session.
        ASSERT_NE(run.m_journal, nullptr);
        ASSERT_FALSE(run.m_journal->SessionUuid().isEmpty());
    }
    void TearDown() override { run.EndLink(); }
    // The row counts from 0 in the run's table, not in the sheet. The text after the value is left
    // empty, so a unit found later did not come from the measurement.
    static Measurement From(Measurement::Source source, int row, const QString &loc, const QString &value)
    {
        return Measurement{row, loc, value, QString(), QDateTime::currentDateTime(), source, std::nullopt, QString(), std::nullopt, QImage()};
    }
    // Reads over the journal's own connection, found by its name. A failed query returns "error",
    // so a comparison with expected rows fails instead of passing as an empty result.
    QStringList Journaled(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(run.m_journal->ConnectionName()));
        QStringList rows;
        if (!q.exec(sql))
            return {"error"};
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }
    // Takes the sheet's own row and column and asks the office through the link, so it shows what
    // the workbook holds and not what the table remembers.
    QString CellOf(int row, int column) { return CellText(run.m_link->Cell(row, column)); }
};

TEST_F(BoardRun, WithoutASerialNoSourceButARestoreIsRecorded)
{
    run.SetRequireSerial(true);
    QSignalSpy refused(&run, &InspectionRun::Refused);
    QSignalSpy recorded(&run, &InspectionRun::Recorded);
    for (const Measurement::Source source :
         {Measurement::Source::Typed, Measurement::Source::Meter, Measurement::Source::HandsFree})
        run.Record(From(source, 0, "R1", "4.8"));
    // Fatal, because the loop below would prove nothing about the message if no refusal had been
    // signalled.
    ASSERT_EQ(refused.size(), 3);
    for (const QList<QVariant> &r : refused)
        EXPECT_EQ(r.at(1).toString(), "Scan the board's serial first (or type it: Board..., Ctrl+B). Nothing was recorded.");
    EXPECT_EQ(recorded.size(), 0);
    EXPECT_EQ(run.m_table.Row(0).result, "");
    EXPECT_EQ(Journaled("SELECT count(*) FROM measurement"), QStringList{"0"});
    EXPECT_FALSE(run.Boards().HasBoard());
    // A result of a run that died comes back whatever is set now.
    run.Record(From(Measurement::Source::Restored, 0, "R1", "4.8"));
    // The restored value is the first to be counted, although a serial is still required and
    // missing.
    EXPECT_EQ(recorded.size(), 1);
    // With a serial every source records.
    run.Boards().Start("SN-5", 1, run.WorkbookSha256(), QDateTime::currentMSecsSinceEpoch());
    EXPECT_FALSE(run.SerialMissing());
    run.Record(From(Measurement::Source::Meter, 1, "R2", "4.6"));
    EXPECT_EQ(recorded.size(), 2);
}

TEST_F(BoardRun, EachValueKnowsItsSourceAndTheSaveItsSerial)
{
    run.Boards().SetOperatorName("Olga");
    // The space and the slash do not suit a file name. The saved name is expected to end in
    // PCB_7_A, while the journal keeps "PCB 7/A" as typed.
    run.Boards().Start("PCB 7/A", 1, run.WorkbookSha256(), QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(run.WorkbookSha256(), FileSha256(path));
    run.Record(From(Measurement::Source::Typed, 0, "R1", "4.8"));
    run.Record(From(Measurement::Source::HandsFree, 1, "R2", "6"));
    EXPECT_EQ(run.Boards().MarkOf(0).source, ValueSource::Typed);
    // A hands-free value is marked as coming from the meter; the tracker keeps no separate source
    // for it.
    EXPECT_EQ(run.Boards().MarkOf(1).source, ValueSource::Meter);
    EXPECT_GT(run.Boards().MarkOf(1).measuredAt, 0);
    EXPECT_EQ(run.Boards().MarkOf(2).measuredAt, 0); // C3's verdict came with the workbook

    QSignalSpy saved(&run.Boards(), &BoardTracker::BoardSaved);
    // One moment is kept and handed to Save, so the finish time can be compared exactly here and
    // in the journal.
    const QDateTime when = QDateTime::currentDateTime();
    const QString name = run.Save(when);
    EXPECT_TRUE(name.endsWith("-PCB_7_A.xls")) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(name));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first().value<Board>().finishedAt, when.toMSecsSinceEpoch());
    // R2 was given 6, above its upper limit of 5.5, while 4.8 for R1 lies between 4.5 and 5.5, so
    // one part fails.
    EXPECT_EQ(run.Boards().LastSavedNg(), 1);
    EXPECT_EQ(Journaled("SELECT loc || ' ' || board_serial || ' ' || operator FROM measurement ORDER BY id"),
              (QStringList{"R1 PCB 7/A Olga", "R2 PCB 7/A Olga"}));
    // The comparison inside the query yields 1 when the stored finish time equals the one passed
    // to Save.
    EXPECT_EQ(Journaled("SELECT serial || ' ' || (finished = " + QString::number(when.toMSecsSinceEpoch()) + ") FROM board"),
              QStringList{"PCB 7/A 1"});
}

TEST_F(BoardRun, TheEmptiedWorkbookStaysEmptyInAnOfficeStartedAgain)
{
    run.Boards().Start("SN-1", 1, run.WorkbookSha256(), QDateTime::currentMSecsSinceEpoch());
    run.Record(From(Measurement::Source::Typed, 0, "R1", "4.8"));
    run.Record(From(Measurement::Source::Typed, 1, "R2", "4.9"));
    run.Save(QDateTime::currentDateTime());
    // The board is finished before the values are emptied, so the clearing belongs to no running
    // board.
    run.Boards().Finish();
    run.EmptyValues();
    EXPECT_FALSE(run.m_bUnsaved);
    // Columns 9 to 11 hold the value, unit and verdict. Sheet row r is table row r - 2, and both
    // are checked. C3's values from the file must go too.
    for (int r = 2; r <= 4; ++r)
        for (int c = 9; c <= 11; ++c) {
            EXPECT_EQ(CellOf(r, c), "") << r << "," << c;
            EXPECT_EQ(run.m_table.Row(r - 2).Field(c), "") << r << "," << c;
        }

    // The office dies; the next value starts it again with the workbook as it stands now: the
    // first board's values do not come back.
    run.Boards().Start("SN-2", 1, run.WorkbookSha256(), QDateTime::currentMSecsSinceEpoch());
    ASSERT_NE(spy.last, nullptr);
    const int pid = spy.last->OfficePid();
    ASSERT_GT(pid, 0);
    // SIGKILL gives the office no chance to save or clean up, so what returns afterwards comes
    // from the run's side.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(ProcessGone(pid));
    QSignalSpy restarted(&run, &InspectionRun::OfficeRestarted);
    run.Record(From(Measurement::Source::Typed, 2, "C3", "10.5"));
    // The cells are read straight from the office below, so the pending writes must have landed
    // first.
    run.WaitForCells();
    EXPECT_EQ(restarted.size(), 1);
    // One link was made in SetUp and one for the restart.
    EXPECT_EQ(spy.made, 2);
    EXPECT_EQ((QStringList{CellOf(2, 9), CellOf(2, 11), CellOf(3, 9), CellOf(3, 11)}), (QStringList{"", "", "", ""}));
    // The measurement brought just 10.5. The unit nF was filled in for it, and the verdict is OK
    // because 10.5 lies between 9 and 11.
    EXPECT_EQ((QStringList{CellOf(4, 9), CellOf(4, 10), CellOf(4, 11)}), (QStringList{"10.5", "nF", "OK"}));
    const QString second = run.Save(QDateTime::currentDateTime().addSecs(1));
    EXPECT_TRUE(second.endsWith("-SN-2.xls")) << second.toStdString();
}
}  // namespace
