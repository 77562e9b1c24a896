/*
 * Imports a real board design into workbooks and follows the drawing from there: onto a second
 * sheet, back into the dialog when the workbook is opened, and through a save and a clear. The
 * fixture writes the design to disk, Options names it as input, and Import runs the command and
 * hands back the path of the workbook. The tests then read that file through an OfficeLink or open
 * it in the inherited dialog. The last test takes the other road, from the import window's form
 * and the menu entry.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include "cad/cimportdlg.h"
#include "cad/importcommand.h"
#include "dialogsession.h"
#include "designfiles.h"
#include "map/mapoverlay.h"
#include "sheet/xlsactivesheet.h"
#include "table/componentlistmodel.h"

namespace {

// The workbook an import of the Olimex board writes, with its board drawing.
class DrawingWorkbook : public DialogSession {
protected:
    QString board;
    // The design must be complete on disk before a test names it as input; f closes, and so
    // flushes, as this function ends. A failed ASSERT here also keeps the test body from running.
    void SetUp() override
    {
        DialogSession::SetUp();
        board = dir.filePath("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb");
        QFile f(board);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz"));
    }
    // An empty output is allowed: the first test passes one to PrepareImport to get the prepared
    // data alone.
    ImportOptions Options(const QString &output) const
    {
        ImportOptions o;
        o.placement = QStringLiteral(KETRIN_BOARD_DATA "/ESP32-C3-DevKit-Lipo_Rev_C-pos.csv");
        o.board = board;
        o.output = output;
        o.linkFactory = [] { return CreateOfficeLink(); };
        return o;
    }
    // Both streams of the command go into one text, so a failed import shows everything it said.
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
    // the path comes back even after a failure.
    QString Import(const QString &name)
    {
        const QString out = dir.filePath(name);
        QString text;
        QTextStream stream(&text);
        EXPECT_EQ(RunImportCommand(Options(out), stream, stream), 0) << text.toStdString();
        return out;
    }
    // The names of an .xlsx workbook's sheets, in the workbook's order.
    static QStringList XlsxSheets(const QString &path)
    {
        // The sheet list is taken from the zip member itself, not through the link under test, so
        // the order seen is the one in the file. If unzip does not run, the list is empty and the
        // caller's size check fails.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/workbook.xml")});
        unzip.waitForFinished(30000);
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        QStringList names;
        // The blank after "sheet" keeps the enclosing "<sheets>" element from matching.
        static const QRegularExpression sheet(QStringLiteral("<sheet [^>]*name=\"([^\"]*)\""));
        for (auto it = sheet.globalMatch(xml); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }
    // Returns the drawing sheet's row count with its header row, or -1 when there is no such
    // sheet. The cells come row after row, so index kDrawingColumnCount - 1 is the last header
    // cell.
    static int DrawingRows(const QString &path)
    {
        OfficeLink link;
        link.Start();
        link.Open(path);
        int rows = 0;
        const auto cells = link.SheetCells(kDrawingSheetName, kDrawingColumnCount, &rows);
        if (!cells)
            return -1;
        EXPECT_EQ(CellText((*cells)[0]), "kind");
        EXPECT_EQ(CellText((*cells)[kDrawingColumnCount - 1]), "text");
        // The working sheet is still the component sheet.
        EXPECT_EQ(CellText(link.Cell(1, 1)), "Loc.");
        return rows;
    }
};

TEST_F(DrawingWorkbook, TheDrawingGoesIntoASecondSheetAndTheComponentSheetStaysFirstAndActive)
{
    // A preparation without output gives the expected number of primitives independently of the
    // workbooks written below.
    PreparedImport prepared = PrepareImport(Options(QString()), ImportSettings());
    ASSERT_TRUE(prepared.ok);
    const int primitives = static_cast<int>(prepared.drawing.Primitives().size());

    const QString xlsx = Import("board.xlsx");
    const QStringList sheets = XlsxSheets(xlsx);
    ASSERT_EQ(sheets.size(), 2) << sheets.join(", ").toStdString();
    EXPECT_EQ(sheets.at(1), kDrawingSheetName);
    // One row a primitive, plus the header row.
    EXPECT_EQ(DrawingRows(xlsx), primitives + 1);

    const QString xls = Import("board.xls");
    // The index counts from 0, so 0 is the component sheet.
    EXPECT_EQ(XlsActiveSheet(xls), 0);
    EXPECT_EQ(DrawingRows(xls), primitives + 1);

    // The component sheet is as any import writes it: its header and one row a component, the
    // parts looked at among them.
    OfficeLink link;
    link.Start();
    link.Open(xls);
    EXPECT_EQ(link.UsedRowCount(), static_cast<int>(WorkbookRows(prepared.result, nullptr, true).size()));
    // Strictly more than the header and the measurable parts: rows for parts that are not measured
    // must be there too.
    EXPECT_GT(link.UsedRowCount(), prepared.result.Measurable() + 1);
    EXPECT_EQ(CellText(link.Cell(1, 2)), "X");
}

TEST_F(DrawingWorkbook, OpeningLoadsAndFitsTheDrawingAndSaveDataKeepsBothSheets)
{
    const QString path = Import("board.ods");
    OpenWorkbook(path);
    ASSERT_FALSE(dlg.m_drawing.IsEmpty());
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    // The board opens fitted: every component's marker is on the map.
    const MarkerLayout layout = dlg.CurrentMapLayout();
    // m_nRowCount includes the header row while table rows count from 0, so the last one is
    // m_nRowCount - 2: a count of 5 means rows 0 to 3.
    for (int row = 0; row <= dlg.m_nRowCount - 2; ++row) {
        qint64 sx = 0, sy = 0;
        EXPECT_TRUE(layout.Centre(dlg.m_table.Row(row), &sx, &sy)) << dlg.m_table.Row(row).loc.toStdString();
    }
    EXPECT_GE(dlg.m_mapPainter.DrawingRenders(), 1);
    // Footprints that are no row (the module, the fiducials) are there, and every row has one.
    EXPECT_FALSE(dlg.m_drawing.OfReference("U1").empty());
    for (int row = 0; row <= dlg.m_nRowCount - 2; ++row)
        EXPECT_FALSE(dlg.m_drawing.OfReference(dlg.m_table.Row(row).loc).empty()) << row;

    // The standard value itself is entered as the reading, so the expected verdict is OK whatever
    // part row 0 holds.
    TypeEnter(1008, dlg.m_table.Row(0).stdValue);
    EXPECT_EQ(dlg.m_table.Row(0).result, "OK");
    // The verdict on green in the result field, whichever road recorded it.
    auto *result = static_cast<QLineEdit *>(dlg.GetDlgItem(1009));
    EXPECT_EQ(result->text(), "OK");
    // A pixel near the corner is taken to hit the field's background and not its text.
    EXPECT_EQ(result->grab().toImage().pixel(3, 3), kVerdictOkBackground);
    // With KETRIN_SHOT set to a file name the window is saved there as a picture; no check depends
    // on it.
    if (qEnvironmentVariableIsSet("KETRIN_SHOT"))
        dlg.grab().save(qEnvironmentVariable("KETRIN_SHOT"));
    dlg.m_ctlSaveData->click();
    Settle();
    const QStringList saved = Saved("board", ".ods");
    ASSERT_EQ(saved.size(), 1) << QDir(dir.path()).entryList().join(", ").toStdString();
    // The window tells the saved name for a few seconds.
    QLabel *status = dlg.m_ctlMapOverlay->m_status;
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Saved as " + QDir::toNativeSeparators(dir.filePath(saved.first())));
    // Ends as soon as the label hides; the 15 seconds are only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status->isVisible(); }, 15000));
    // Both sheets are in the saved copy, the verdict on the component sheet.
    EXPECT_EQ(DrawingRows(dir.filePath(saved.first())), static_cast<int>(dlg.m_drawing.Primitives().size()) + 1);
    // Row 2 of the sheet is table row 0, below the header, and column 11 holds the result.
    EXPECT_EQ(At(ReadBack(dir.filePath(saved.first()), 2), 2, 11).text, "OK");

    // The flag is dropped by hand so that the clear starts with nothing marked as unsaved.
    dlg.m_bUnsaved = false;
    dlg.m_ctlClearData->click();
    EXPECT_TRUE(dlg.m_drawing.IsEmpty());
    EXPECT_FALSE(dlg.m_bMapViewMoved);
}

TEST_F(DrawingWorkbook, ASheetOfThatNameThatIsNoDrawingIsToldAndLeftOut)
{
    std::vector<SheetSpec> sheets = Components();
    // Only the sheet's name matches: its header starts with "what" where a drawing's starts with
    // "kind". The second row looks like data, so the name and a plausible row must not be enough.
    sheets.push_back(SheetSpec{kDrawingSheetName, 1, {{"what", "is", "this"}, {"edge", "", "", 1.0, 2.0}}});
    OpenWorkbook(Make("other.xlsx", sheets));
    EXPECT_TRUE(dlg.m_drawing.IsEmpty());
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages.first().contains("is no board drawing")) << dlg.messages.first().toStdString();
    // The header and four components: the refused sheet does not stop the component sheet from
    // loading.
    EXPECT_EQ(dlg.m_nRowCount, 5);
    EXPECT_FALSE(dlg.m_bMapViewMoved); // the components are placed as the trackbar says
}

TEST_F(DrawingWorkbook, TheImportWindowTakesTheBoardDesign)
{
    CImportDlg form;
    form.SetOptions(Options(dir.filePath("x.xlsx")));
    EXPECT_EQ(form.m_editBoard->text(), board);
    EXPECT_EQ(form.Options().board, board);
    // Blanks around a typed path are removed when the options are read, not when the text is set.
    form.m_editBoard->setText("  " + board + " ");
    EXPECT_EQ(form.Options().board, board);

    QAction *entry = nullptr;
    // The entry is found by its text, so a changed label leaves entry null and the ASSERT below
    // stops the test before the trigger.
    for (QAction *a : dlg.m_sysMenu->actions())
        if (a->text() == "Import CAD...")
            entry = a;
    ASSERT_NE(entry, nullptr);
    ImportOptions answer = Options(dir.filePath("window.xlsx"));
    answer.linkFactory = nullptr;
    // The answer has to be queued before the trigger, because the import started there takes its
    // options from this list.
    dlg.importAnswers.push_back(answer);
    entry->trigger();
    Settle();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    ASSERT_EQ(dlg.summaries.size(), 1);
    EXPECT_TRUE(dlg.summaries[0].contains("Board drawing: ")) << dlg.summaries[0].toStdString();
    ASSERT_EQ(dlg.shortSummaries.size(), 1);
    EXPECT_TRUE(dlg.shortSummaries[0].contains("53 footprints found in the placement file"))
        << dlg.shortSummaries[0].toStdString();
    // The import ends with the new workbook open in the dialog, its drawing loaded and the view
    // fitted to it.
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_FALSE(dlg.m_drawing.IsEmpty());
    EXPECT_TRUE(dlg.m_bMapViewMoved);
}

}  // namespace
