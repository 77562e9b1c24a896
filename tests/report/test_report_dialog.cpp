/*
 * Drives the inspection dialog through its own controls and checks the PDF report and map image it
 * leaves on disk. One group of tests opens a real workbook, types values and clicks save; the
 * other fills the table directly and triggers menu entries. Reports are read back as plain text
 * and workbooks cell by cell, so the checks rest on the files written as well as on the dialog's
 * state. Questions and complaints come through the dialog's recorded answers, filters, messages
 * and errors, which add up over a test, so each expected size counts everything since its start.
 */
#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include "dialogsession.h"
#include "map/boardmap.h"
#include "res/resource.h"
#include "sheet/savename.h"

namespace {
// Runs the external pdftotext program, which must be on the PATH; the final "-" sends its text to
// standard output, so no extra file lands in the folder whose files the tests count. Its checks
// are EXPECTs because ASSERT cannot be used in a function that returns a value; after a failure
// the caller gets whatever text there was.
QString PdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    EXPECT_EQ(pdftotext.exitCode(), 0) << path.toStdString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

class SaveReport : public DialogSession {
protected:
    // Types 4.8 into the first row, which gives the table an unsaved change to save. A failed
    // ASSERT here ends only this helper; the calling test runs on.
    void JudgeFirstRow()
    {
        dlg.m_nCurRow = 0;
        dlg.ShowRow();
        TypeEnter(IDC_ACT_VALUE, "4.8");
        ASSERT_TRUE(dlg.m_bUnsaved);
    }
};

TEST_F(SaveReport, SaveDataWritesTheReportBesideTheSavedWorkbook)
{
    const QString path = Make("lot 7.board.xls");
    OpenWorkbook(path);
    JudgeFirstRow();
    dlg.m_ctlSaveData->click();
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    const QStringList saved = Saved("lot 7.board", ".xls");
    ASSERT_EQ(saved.size(), 1);
    // The report's name is derived from the name actually saved, since that name depends on the
    // time of the save. Only the four characters of ".xls" are cut, so the dot inside "lot
    // 7.board" survives.
    const QString pdf = dir.filePath(saved.first().chopped(4) + ".pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    const QString text = PdfText(pdf);
    // The yield is taken over measured components, not all of them: one OK and one NG make 1 of 2,
    // 50.0%, where 1 of 4 would give 25.0%.
    for (const QString &expected : {"Saved workbook: " + saved.first(), path, QString("Components: 4"),
                                    QString("Measured: 2"), QString("OK: 1"), QString("NG: 1"),
                                    QString("Yield: 50.0%"), QString("Page 1 of 1")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files).size(), 1);
}

// A protected sheet refuses every value: the report beside the saved copy shows what that copy
// holds (V3's old value, R1 not measured) and names each refused value apart.
TEST_F(SaveReport, TheReportHoldsWhatTheSavedWorkbookHoldsAndNamesTheRefusedValues)
{
    auto sheets = Components();
    // Protection has to be set before Make writes the workbook, so that the dialog opens a sheet
    // that is already locked.
    sheets[0].protect = true;
    const QString path = Make("locked.ods", sheets);
    OpenWorkbook(path);
    const struct {
        int row;
        const char *value;
    } entries[] = {{0, "4.8"}, {2, "7.25"}, {3, "1.5"}};
    for (const auto &e : entries) {
        dlg.m_nCurRow = e.row;
        dlg.ShowRow();
        TypeEnter(IDC_ACT_VALUE, e.value);
        Settle();
    }
    // One error for each refused entry; the same count after the save shows that saving added
    // none.
    ASSERT_EQ(dlg.errors.size(), 3) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(dlg.m_table.Row(2).actValue, "7.25"); // the table keeps every value
    dlg.m_ctlSaveData->click();
    ASSERT_EQ(dlg.errors.size(), 3) << dlg.errors.join("; ").toStdString();
    const QStringList saved = Saved("locked", ".ods");
    ASSERT_EQ(saved.size(), 1);
    // The saved copy: none of the three values, V3 as it was.
    const auto cells = ReadBack(dir.filePath(saved.first()), 5);
    // Sheet rows run two ahead of table rows: entries 0, 2 and 3 belong in sheet rows 2, 4 and 5.
    // Column 9 holds the value and column 11 the verdict.
    EXPECT_EQ(At(cells, 2, 9), CellValue());
    EXPECT_EQ(At(cells, 4, 9), CellValue::Text("old"));
    EXPECT_EQ(At(cells, 4, 11), CellValue::Text("NG"));
    EXPECT_EQ(At(cells, 5, 9), CellValue());
    const QString pdf = dir.filePath(saved.first().chopped(4) + ".pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = PdfText(pdf);
    const QStringList lines = text.split('\n');
    for (const QString &expected : {QString("Measured: 1"), QString("OK: 0"), QString("NG: 1"),
                                    QString("Refused by the workbook: 3 values."), QString("Values the workbook refused: 3")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // Three is what a report built from the dialog's table would count, since the table does keep
    // the typed values.
    EXPECT_FALSE(text.contains("Measured: 3")) << text.toStdString();
    EXPECT_TRUE(text.contains("old V")) << text.toStdString();
    // Each refused value once, in its own table after the components'; none of them in the table
    // of the components.
    for (const char *refused : {"4.8 kohm", "7.25", "1.5 ohm"})
        EXPECT_EQ(text.count(refused), 1) << refused << "\n" << text.toStdString();
    // The longer heading is matched because "Components: 4" alone could also hit the summary.
    const qsizetype allAt = text.indexOf(QRegularExpression("Components: 4, NG first: \\d"));
    const qsizetype refusedAt = text.indexOf("Values the workbook refused: 3");
    ASSERT_GE(allAt, 0) << text.toStdString();
    ASSERT_GT(refusedAt, allAt);
    // Each text was found exactly once above, so a first position past the refused heading also
    // rules out the components' table.
    for (const char *refused : {"4.8 kohm", "7.25", "1.5 ohm"})
        EXPECT_GT(text.indexOf(refused), refusedAt) << refused;
    EXPECT_TRUE(dlg.m_bUnsaved); // the values are still saved nowhere but in the journal
}

TEST_F(SaveReport, NoReportWhenTheSettingSaysSo)
{
    OpenWorkbook(Make("quiet.xls"));
    JudgeFirstRow();
    // Switched off after the edit and before the click, so the setting has to be looked at when
    // saving.
    dlg.m_feedbackSettings.reportOnSave = false;
    dlg.m_ctlSaveData->click();
    EXPECT_EQ(Saved("quiet", ".xls").size(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files).isEmpty());
}

TEST_F(SaveReport, AReportThatCannotBeWrittenSaysSoAndKeepsTheSave)
{
    const QString path = Make("blocked.xls");
    OpenWorkbook(path);
    JudgeFirstRow();
    // Folders stand where the reports of the next minute's saves would go.
    const QDateTime now = QDateTime::currentDateTime();
    // The save's exact second is unknown, so 61 names are blocked, from one second before now to
    // 59 after. A file cannot be created where a folder has its name, which makes the report fail
    // while the workbook's own name stays free.
    for (int s = -1; s < 60; ++s)
        ASSERT_TRUE(QDir().mkpath(QFileInfo(SaveName(path, now.addSecs(s))).path() + "/"
                                  + QFileInfo(SaveName(path, now.addSecs(s))).completeBaseName() + ".pdf"));
    dlg.m_ctlSaveData->click();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    const QStringList saved = Saved("blocked", ".xls");
    ASSERT_EQ(saved.size(), 1);
    // The failed report arrives as a message, not an error, and the unsaved mark is still cleared
    // because the workbook itself was written.
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().startsWith("The inspection report \"")) << dlg.messages.first().toStdString();
    EXPECT_TRUE(dlg.messages.first().contains("could not be written"));
    EXPECT_TRUE(dlg.messages.first().contains(saved.first()));
    EXPECT_FALSE(dlg.m_bUnsaved);
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(At(ReadBack(dir.filePath(saved.first()), 2), 2, 11), CellValue::Text("OK"));
}

// The menu entries over a table filled without a spreadsheet.
class ReportMenu : public ::testing::Test {
protected:
    // Declared before the dialog, so the folder is removed only after the dialog is destroyed.
    QTemporaryDir dir;
    TestDlg dlg;
    void SetUp() override
    {
        ASSERT_TRUE(ShowActive(dlg));
        // One row for each outcome: OK, NG and not yet measured. The report counts and marker
        // colours expected below follow from these three.
        FillRows(dlg, {{"R1", "-10", "5", "", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"},
                       {"电容C2", "-200", "80", "", "10", "9", "11", "uF", "13", "uF", "NG"},
                       {"L3", "-60", "40", "", "1", "0.9", "1.1", "uH", "", "", ""}});
        dlg.m_strFilePath = dir.filePath("board.xls");
    }
    // Runs before the dialog member is destroyed, so it goes away with no file marked open.
    void TearDown() override { dlg.m_bFileOpen = false; }
    // Matches the whole label, dots included, and gives nullptr when no entry has it.
    QAction *Entry(const QString &text)
    {
        for (QAction *a : dlg.m_sysMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(ReportMenu, EntriesComeBeforeCloseAndTheMenuStillEndsWithAbout)
{
    const QList<QAction *> actions = dlg.m_sysMenu->actions();
    // The fixed positions below reach index 11, so at least twelve entries must exist before they
    // are read.
    ASSERT_GE(actions.size(), 12);
    EXPECT_EQ(actions[0]->text(), "Report...");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(actions[1]->text(), "Save map image...");
    EXPECT_EQ(actions[2]->text(), "Import CAD...");
    EXPECT_EQ(actions[3]->text(), "Read meter  F5");
    EXPECT_EQ(actions[4]->text(), "Meter settings...");
    EXPECT_EQ(actions[5]->text(), "Correction...");
    EXPECT_EQ(actions[6]->text(), "Board...");
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(actions[7]->text(), "First article...");
    EXPECT_EQ(actions[8]->text(), "Sign off...");
    EXPECT_EQ(actions[8]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(actions[9]->text(), "Gage study...");
    EXPECT_TRUE(actions[10]->isSeparator());
    EXPECT_EQ(actions[11]->text(), "关闭(&C)");
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.last()->text(), "关于 Ketrin(&A)...");
}

TEST_F(ReportMenu, CtrlPWritesTheReportToTheChosenNameAndCancelWritesNothing)
{
    const QString path = dir.filePath("chosen.pdf");
    dlg.saveFileAnswers = {path};
    QTest::keyClick(dlg.m_ctlActValue, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dlg.saveFileFilters.size(), 1);
    EXPECT_TRUE(dlg.saveFileFilters.first().contains("*.pdf"));
    ASSERT_TRUE(QFile::exists(path));
    const QString text = PdfText(path);
    for (const char *expected : {"Components: 3", "Measured: 2", "NG: 1", "电容C2", "L3", "not measured"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // Nothing was saved in this test, so the report has no workbook to name.
    EXPECT_FALSE(text.contains("Saved workbook"));

    // An empty answer stands for a cancelled file dialog: the question is counted, but chosen.pdf
    // stays the only file.
    dlg.saveFileAnswers = {""};
    Entry("Report...")->trigger();
    EXPECT_EQ(dlg.saveFileFilters.size(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"chosen.pdf"});

    // The missing folder makes writing fail after a name was chosen, which must produce a message.
    dlg.saveFileAnswers = {dir.filePath("no/such/folder/x.pdf")};
    Entry("Report...")->trigger();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().contains("could not be written")) << dlg.messages.first().toStdString();
}

TEST_F(ReportMenu, TheMapImageShowsTheWholeBoardAtTwiceTheScale)
{
    // Placed so that the screen shows none of the rows.
    dlg.m_nZoom = 10;
    dlg.m_nOffsetX = -900;
    dlg.m_nOffsetY = 600;
    const QString path = dir.filePath("map.png");
    dlg.saveFileAnswers = {path};
    Entry("Save map image...")->trigger();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_TRUE(dlg.saveFileFilters.value(0).contains("*.png"));
    const QImage image(path);
    ASSERT_EQ(image.size(), QSize(2 * kMapWidth, 2 * kMapHeight));
    // Forcing the alpha bits on makes the comparison depend on colour alone, whatever alpha the
    // image format reports.
    EXPECT_EQ(image.pixel(4, 4) | 0xFF000000u, kCanvasBlue.rgb());
    const MarkerLayout layout = MarkerLayout::WholeBoard(dlg.m_table, 4);
    // In row order: green for OK, red for NG, yellow for the row without a verdict.
    const QRgb colours[] = {qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(250, 250, 55)};
    for (int i = 0; i < 3; ++i) {
        qint64 sx = 0, sy = 0;
        ASSERT_TRUE(layout.Centre(dlg.m_table.Row(i), &sx, &sy));
        // the outline's bottom edge, below the label
        const MarkerBoxes boxes = MarkerBoxesOf(MarkerKindOfVerdict(dlg.m_table.Row(i).result));
        // Layout positions are in unscaled map units, and each unit covers two image pixels.
        // Adding 1 picks the second of the pair: 100 covers pixels 200 and 201, and 201 is read.
        const int x = int(2 * sx + 1), y = int(2 * (sy + boxes.outer.bottom()) + 1);
        EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, colours[i]) << i;
    }

    dlg.saveFileAnswers = {dir.filePath("no/such/folder/map.png")};
    Entry("Save map image...")->trigger();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().startsWith("The map image \"")) << dlg.messages.first().toStdString();
}
}
