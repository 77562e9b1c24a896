/*
 * Drives workbook loading through the dialog with a real office process, and checks what the
 * operator would see afterwards. A test makes a workbook, opens it through the faked file dialog,
 * and compares the dialog's table, list, fields, current row and messages with what went into the
 * sheet. Two shared checks describe the end states: a workbook open, or none, as after a cancel or
 * a failed load. Row numbers differ by place: m_nRowCount includes sheet row 1, while the table
 * and the list begin at sheet row 2, so table row i is sheet row i + 2. Tests that load several
 * workbooks in a loop clear the dialog between them.
 */
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogsession.h"
#include "peakmemory.h"
#include "sheet/sheetloader.h"
#include "map/mapcanvas.h"
#include "res/resource.h"
#include "testdlg.h"
#include "workbookmaker.h"

namespace {
// A small .ods whose cells each repeat one long text: rows data rows of eleven cells of
// length characters below a header, written by hand as the office would store it.
void MakeLongTextOds(const QString &path, int rows, int length)
{
    QTemporaryDir dir;
    // Names may carry a folder, as META-INF/manifest.xml does, and QFile does not create folders,
    // so the folder is made first. The file is closed when the lambda returns, so its bytes are on
    // hand before zip runs.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    write("META-INF/manifest.xml",
          R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
)");
    QByteArray header;
    // The header cells are written out one by one because their texts differ; the data cells below
    // can share one repeated cell.
    for (const QVariant &h : ComponentHeader())
        header += "<table:table-cell office:value-type=\"string\"><text:p>" + h.toString().toUtf8() + "</text:p></table:table-cell>";
    // The long text stands in the XML a single time. The repeat attributes multiply it: with 400
    // rows and 11 columns, one run of 100,000 characters becomes 4,400 cells, or 440 million
    // characters, which take 880 MB at two bytes each.
    write("content.xml",
          R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">
<office:body><office:spreadsheet><table:table table:name="Parts">
<table:table-row>)" + header + R"(</table:table-row>
<table:table-row table:number-rows-repeated=")" + QByteArray::number(rows) + R"("><table:table-cell table:number-columns-repeated="11" office:value-type="string"><text:p>)"
              + QByteArray(length, 'W') + R"(</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>
)");
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    // Two runs, because an OpenDocument package wants mimetype as its first entry, uncompressed
    // and without extra fields: the first run creates the archive with it alone, the second adds
    // the rest. The path reaches the shell as $0, so spaces in it do no harm, and it is absolute
    // because zip works in the temporary folder.
    zip.start("sh", {"-c", "zip -q -X -0 \"$0\" mimetype && zip -q -X -r \"$0\" META-INF content.xml",
                     QFileInfo(path).absoluteFilePath()});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
}

class Loading : public DialogSession {
protected:
    QString Field(int id) { return Edit(id)->text(); }
    void ExpectWorkbookOpenState()
    {
        // The Open button is enabled exactly when the five controls below are not, so both sides
        // are checked.
        EXPECT_TRUE(dlg.m_bFileOpen);
        EXPECT_FALSE(dlg.m_ctlOpenFile->isEnabled());
        for (int id : {IDC_LOCATION, IDC_ACT_UNIT, IDC_ACT_VALUE, IDC_SAVE_DATA, IDC_CLEAR_DATA})
            EXPECT_TRUE(dlg.GetDlgItem(id)->isEnabled()) << id;
    }
    void ExpectNoWorkbookState()
    {
        EXPECT_FALSE(dlg.m_bFileOpen);
        EXPECT_TRUE(dlg.m_ctlOpenFile->isEnabled());
        for (int id : {IDC_LOCATION, IDC_ACT_UNIT, IDC_ACT_VALUE, IDC_SAVE_DATA, IDC_CLEAR_DATA})
            EXPECT_FALSE(dlg.GetDlgItem(id)->isEnabled()) << id;
        EXPECT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 0);
        // The link has to be gone as well: a dialog that looks closed but still holds one would
        // keep an office attached.
        EXPECT_EQ(dlg.m_link, nullptr);
    }
};

TEST_F(Loading, ReadsTheComponentRowsAsTextsAndReachesTheWorkbookOpenState)
{
    // The rows mix numbers, numbers stored as text, empty cells, a leading space and a numeric
    // location. The first one also fills columns 12 and 13, which must not show up anywhere.
    const QString path = Make("small.xls", {SheetSpec{"Parts", 1,
        {ComponentHeader(),
         {"R1", 4.7, 100.0, "r", -0.5, 0.0000001, "5.5", "kohm", QVariant(), QVariant(), QVariant(), "col12", "col13"},
         {" R2", 12.0, "abc", QVariant(), "ABC", QVariant(), QVariant(), QVariant(), "1.2", "V", "OK"},
         {12.0, "-10.9", "3", QVariant(), "ABC", "x", "y", QVariant(), QVariant(), QVariant(), QVariant()}}}});
    // Taken before the load, so that drawings made earlier do not count as the load's own.
    int drawn = dlg.m_nMapDrawings;
    Open(path);
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    ExpectWorkbookOpenState();
    EXPECT_EQ(dlg.m_strFilePath, path);
    // Three components and the header row.
    EXPECT_EQ(dlg.m_nRowCount, 4);
    EXPECT_EQ(dlg.m_nCurRow, 0);
    EXPECT_GT(dlg.m_nMapDrawings, drawn);

    const ComponentRow &r1 = dlg.m_table.Row(0);
    EXPECT_EQ(r1.loc, "R1");
    // Numeric cells become text with six decimals, so 0.0000001 below turns into "0.000000". A
    // text cell such as "5.5" is kept as it was typed.
    EXPECT_EQ(r1.x, "4.700000");
    EXPECT_EQ(r1.y, "100.000000");
    EXPECT_EQ(r1.stdValue, "-0.500000");
    EXPECT_EQ(r1.minValue, "0.000000");
    EXPECT_EQ(r1.maxValue, "5.5");
    EXPECT_EQ(r1.actValue, "");
    EXPECT_EQ(r1.result, "");
    // The leading space is kept: loading does not trim texts.
    EXPECT_EQ(dlg.m_table.Row(1).loc, " R2");
    EXPECT_EQ(dlg.m_table.Row(1).actUnit, "V");
    EXPECT_EQ(dlg.m_table.Row(1).result, "OK");
    EXPECT_EQ(dlg.m_table.Row(2).loc, "12.000000");
    EXPECT_TRUE(dlg.m_table.Row(3).loc.isEmpty()); // nothing read past the used rows

    // the list mirrors the table, numbered from 1; columns after 11 are not read
    ASSERT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 3);
    EXPECT_EQ(Item(0, 0), "1");
    EXPECT_EQ(Item(2, 0), "3");
    EXPECT_EQ(Item(0, 2), "4.700000");
    EXPECT_EQ(Item(1, 11), "OK");
    // The running number in column 0 and the eleven fields after it, so list column c shows sheet
    // column c.
    EXPECT_EQ(dlg.m_ctlComponentList->model()->columnCount(), 12);

    // row 0 shown, selected in the list, the focus in the value field with its text selected
    EXPECT_EQ(Field(IDC_LOCATION), "R1");
    EXPECT_EQ(Field(IDC_UNIT), "kohm");
    // If nothing is selected, value(0) gives an invalid index whose row is -1, and the check fails
    // without reading past the list.
    EXPECT_EQ(dlg.m_ctlComponentList->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_ctlActValue);
}

TEST_F(Loading, KindsBeyondTextNumberAndEmptyKeepTheirShownText)
{
    const QString path = Make("kinds.xls", {SheetSpec{"S", 1,
        {ComponentHeader(), {"R1", "prev", true, "=1/0", false, "=NA()", "=2*3", "=\"a\"&\"b\""}}}});
    Open(path);
    const ComponentRow &r = dlg.m_table.Row(0);
    EXPECT_EQ(r.y, "TRUE");
    EXPECT_EQ(r.r, "#DIV/0!");
    EXPECT_EQ(r.stdValue, "FALSE");
    EXPECT_EQ(r.minValue, "#N/A");
    EXPECT_EQ(r.maxValue, "6.000000"); // a formula's number is a number
    EXPECT_EQ(r.unit, "ab");
}

TEST_F(Loading, AHeaderOnlySheetLoadsNoRows)
{
    Open(Make("header.ods", {SheetSpec{"S", 1, {ComponentHeader()}}}));
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    // The header alone counts as one row, so an empty component list still comes with an open
    // workbook.
    EXPECT_EQ(dlg.m_nRowCount, 1);
    EXPECT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 0);
    EXPECT_EQ(Field(IDC_LOCATION), "");
    ExpectWorkbookOpenState();
}

// Every row from 2 to the last used one is read, wherever the used range begins: empty rows
// above it come in as empty components, and no component at its end is left out.
TEST_F(Loading, EveryRowToTheLastUsedOneIsReadWhereverTheUsedRangeBegins)
{
    // The 3 is the sheet row where the first entry goes, so L3 to L12 lie in the rows they are
    // named after and rows 1 and 2 stay empty.
    SheetSpec sheet{"S", 3, {}};
    for (int i = 3; i <= 12; ++i)
        sheet.rows.push_back({QString("L%1").arg(i)});
    Open(Make("below.xlsx", {sheet}));
    // The last used row, not the ten rows that hold text. Rows 2 to 12 give eleven components, and
    // L12 lands at index 12 - 2 = 10.
    EXPECT_EQ(dlg.m_nRowCount, 12);
    EXPECT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 11);
    EXPECT_EQ(dlg.m_table.Row(0).loc, ""); // sheet row 2
    EXPECT_EQ(dlg.m_table.Row(1).loc, "L3");
    EXPECT_EQ(dlg.m_table.Row(10).loc, "L12");
}

// A sheet without a header text (row 1 empty, components in rows 2 to 6), in every format:
// all five are loaded and the last one is found.
TEST_F(Loading, ASheetWhoseFirstRowIsEmptyLoadsEveryComponent)
{
    for (const char *name : {"headless.xls", "headless.xlsx", "headless.ods"}) {
        SheetSpec sheet{"Parts", 2, {}};
        for (int i = 1; i <= 5; ++i)
            sheet.rows.push_back({QString("R%1").arg(i), 1.0 * i, 2.0, "", "4.7", "4.5", "5.5", "kohm"});
        Open(Make(name, {sheet}));
        ASSERT_TRUE(dlg.m_bFileOpen) << name;
        EXPECT_EQ(dlg.m_nRowCount, 6) << name;
        EXPECT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 5) << name;
        EXPECT_EQ(dlg.m_table.Row(4).loc, "R5") << name;
        // The location is set in the dialog's member and looked up directly, without typing.
        // Finding R5 at index 4 shows that the search reaches the last loaded row.
        dlg.m_strLocation = "R5";
        dlg.LookUpLocation();
        EXPECT_EQ(dlg.m_nCurRow, 4) << name;
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
        // Open is disabled while a workbook is open, so the dialog is cleared before the next
        // format.
        dlg.OnClearData();
    }
}

TEST_F(Loading, TheActiveSheetIsRead)
{
    for (const char *name : {"active.xls", "active.xlsx", "active.ods"}) {
        // The trailing 1 is the zero-based index of the active sheet, "Two". The sheets differ in
        // length too, so a row count taken from the wrong one would show 2 instead of 3.
        Open(Make(name, {SheetSpec{"One", 1, {ComponentHeader(), {"ONE"}}},
                         SheetSpec{"Two", 1, {ComponentHeader(), {"TWO"}, {"TWO2"}}}},
                  1));
        EXPECT_EQ(dlg.m_table.Row(0).loc, "TWO") << name;
        EXPECT_EQ(dlg.m_nRowCount, 3) << name;
        dlg.OnClearData();
    }
}

TEST_F(Loading, MoreRowsThanTheTableHeldAtStartAreAllLoaded)
{
    SheetSpec sheet{"S", 1, {ComponentHeader()}};
    for (int i = 1; i <= 6000; ++i)
        sheet.rows.push_back({QString("C%1").arg(i), double(i % 200), double(i % 100), QVariant(), 1.0, 0.0, 2.0, "V"});
    Open(Make("big.xls", {sheet}));
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(dlg.m_nRowCount, 6001);
    EXPECT_EQ(dlg.m_ctlComponentList->model()->rowCount(), 6000);
    EXPECT_EQ(dlg.m_table.Row(5999).loc, "C6000");
    // 6000 % 200 is 0, so the last component's X is zero.
    EXPECT_EQ(dlg.m_table.Row(5999).x, "0.000000");
    EXPECT_EQ(Item(5999, 0), "6000");
    // navigation reaches the last row and no further
    dlg.m_nCurRow = 5999;
    // With m_nRowCount at 6001 the last valid index is 5999; a further step down must leave the
    // current row there.
    dlg.OnKeydownComponentList(Qt::Key_Down);
    EXPECT_EQ(dlg.m_nCurRow, 5999);
}

TEST_F(Loading, TheOfficeComesUpWhileTheFileDialogIsOpen)
{
    const QString path = Make("early.ods", {SheetSpec{"S", 1, {ComponentHeader(), {"R1"}}}});
    bool startedBeforeTheDialog = false;
    bool busyWhileChoosing = true;
    // This runs at the moment the dialog asks for a file, so it sees the state while the operator
    // is still choosing.
    dlg.onOpenAsked = [&] {
        startedBeforeTheDialog = spy.last && spy.last->IsAlive();
        busyWhileChoosing = QApplication::overrideCursor() != nullptr;
    };
    Open(path);
    EXPECT_TRUE(startedBeforeTheDialog);
    EXPECT_FALSE(busyWhileChoosing);
    // Qt stacks override cursors, so one left unrestored by the load would still be found here.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dlg.m_table.Row(0).loc, "R1");
}

TEST_F(Loading, CancelInTheFileDialogEndsTheOfficeAndEnablesOpenAgain)
{
    int pid = 0;
    dlg.onOpenAsked = [&] {
        // the office may still be coming up; wait until it runs so there is a pid to watch
        for (int i = 0; i < 500 && spy.last->OfficePid() == 0; ++i)
            QThread::msleep(10);
        // The wait above is bounded at 500 times 10 ms, about five seconds; if no office has come
        // up by then the pid stays 0 and the assertion after Open stops the test.
        pid = spy.last->OfficePid();
    };
    // An empty path stands for Cancel.
    Open(QString());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ProcessGone(pid));
    ExpectNoWorkbookState();
    EXPECT_TRUE(dlg.errors.isEmpty());
    // and a load works afterwards
    dlg.onOpenAsked = nullptr;
    Open(Make("after.xls", {SheetSpec{"S", 1, {ComponentHeader(), {"R1"}}}}));
    EXPECT_TRUE(dlg.m_bFileOpen);
}

TEST_F(Loading, AFailedLoadShowsTheReasonAndReturnsToTheNoWorkbookState)
{
    QFile junk(dir.filePath("junk.xls"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("this is not a workbook at all\n").repeated(20));
    junk.close();
    QFile damaged(dir.filePath("damaged.xls"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    {
        const QString good = Make("good.xls", {SheetSpec{"S", 1, {ComponentHeader(), {"R1"}}}});
        QFile g(good);
        g.open(QIODevice::ReadOnly);
        // Enough to keep the file's signature and header, but not the contents they point to, so
        // it differs from the junk file, which has no valid start at all.
        damaged.write(g.readAll().left(600)); // the head of a real .xls, cut short
    }
    damaged.close();

    // Foreign content, a cut workbook and a path with no file behind it must all end in the same
    // state.
    for (const QString &path : {junk.fileName(), damaged.fileName(), dir.filePath("vanished.xls")}) {
        dlg.errors.clear();
        int pid = 0;
        dlg.onOpenAsked = [&] {
            for (int i = 0; i < 500 && spy.last->OfficePid() == 0; ++i)
                QThread::msleep(10);
            pid = spy.last->OfficePid();
        };
        Open(path);
        // The list was cleared for this path, so exactly one message must come from this load.
        ASSERT_EQ(dlg.errors.size(), 1) << path.toStdString();
        EXPECT_TRUE(dlg.errors.first().contains(QFileInfo(path).fileName())) << dlg.errors.first().toStdString();
        ExpectNoWorkbookState();
        EXPECT_TRUE(dlg.m_table.Row(0).loc.isEmpty());
        EXPECT_TRUE(ProcessGone(pid)) << path.toStdString();
    }
}

TEST_F(Loading, AnOfficeThatCannotStartOrDiesAtOnceIsToldClearly)
{
    const QString path = Make("fine.xls", {SheetSpec{"S", 1, {ComponentHeader(), {"R1"}}}});
    // Nothing exists under this name, so the start itself fails. The script further down covers
    // the other case: it starts, then exits before it can serve as an office.
    qputenv("KETRIN_SOFFICE", dir.filePath("no-office-here").toLocal8Bit());
    Open(path);
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors.first().contains("could not be started")) << dlg.errors.first().toStdString();
    ExpectNoWorkbookState();

    QFile dies(dir.filePath("dies.sh"));
    ASSERT_TRUE(dies.open(QIODevice::WriteOnly));
    dies.write("#!/bin/sh\nexit 3\n");
    dies.close();
    // Without the execute permission the script could not be started, and the test would repeat
    // the first case.
    dies.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KETRIN_SOFFICE", dies.fileName().toLocal8Bit());
    dlg.errors.clear();
    Open(path);
    // The variable belongs to the whole test process; left set, it would point later tests at the
    // script.
    qunsetenv("KETRIN_SOFFICE");
    ASSERT_EQ(dlg.errors.size(), 1);
    EXPECT_TRUE(dlg.errors.first().contains("ended before")) << dlg.errors.first().toStdString();
    ExpectNoWorkbookState();
}

TEST_F(Loading, HugeCellTextsAreCutAndTheMemoryStaysBounded)
{
    // 400 rows of eleven cells of 100,000 characters: a few kilobytes of file, 880 MB of text.
    const QString path = dir.filePath("long.ods");
    MakeLongTextOds(path, 400, 100000);
    ASSERT_LT(QFileInfo(path).size(), 1024 * 1024);
    // Restarted after the file is made, so that making it is not counted in the peak.
    const qint64 before = RestartPeakMemory();
    ASSERT_GT(before, 0);
    OpenWorkbook(path);
    ASSERT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();
    EXPECT_EQ(dlg.m_nRowCount, 401);
    const ComponentRow &first = dlg.m_table.Row(0);
    const ComponentRow &last = dlg.m_table.Row(399);
    EXPECT_EQ(first.loc.size(), kMaxFieldLength);
    EXPECT_EQ(last.result.size(), kMaxFieldLength);
    EXPECT_EQ(first.loc, QString(kMaxFieldLength, QChar('W')));
    // said once, with the number of fields cut
    ASSERT_EQ(dlg.messages.size(), 1) << dlg.messages.join("; ").toStdString();
    // 400 rows of 11 cells, each one over the limit.
    EXPECT_TRUE(dlg.messages[0].contains("4400 fields")) << dlg.messages[0].toStdString();
    EXPECT_TRUE(dlg.messages[0].contains("32767")) << dlg.messages[0].toStdString();
    // the fields and the drawn map hold what the cut texts need, not the sheet's text
    dlg.repaint();
    const qint64 grown = PeakMemoryMb() - before;
    // The peak also covers memory that was held briefly during the load. The bound lies below the
    // 880 MB of the uncut text, so holding all of that at once would fail here.
    EXPECT_LT(grown, 700);
    // the map's labels go with the workbook
    ComponentTable labelled;
    labelled.Row(0).x = "-100";
    labelled.Row(0).y = "100";
    labelled.Row(0).loc = "L1";
    // Row count 2 means the header and one component. The check that follows proves that labels
    // exist, without which the zero at the end would show nothing.
    dlg.m_mapPainter.Paint(labelled, 2, 0, MapPlacement{});
    ASSERT_GT(dlg.m_mapPainter.LabelBytes(), 0);
    dlg.OnClearData();
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_EQ(dlg.m_mapPainter.LabelBytes(), 0);
}
}
