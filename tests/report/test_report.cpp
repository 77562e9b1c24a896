/*
 * Checks the PDF inspection report by writing one and reading it back with poppler's pdftotext and
 * pdftoppm, which must be on the path. A test fills the fixture's table row by row, takes a
 * ReportContent that points to that table, and has Write produce the file and return its text page
 * by page. Tests then look for words, their order and their counts. The test of the board map also
 * renders the first page of the file just written and counts pixels of one colour, so it has to
 * write before it counts.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QImage>

#include "map/boardmap.h"
#include "report/inspectionreport.h"

namespace {
// A component row: location, x, y, standard, min, max, unit, measured value, its unit, verdict.
struct Row {
    // Filled by position from the brace lists in the tests, so changing the order silently shifts
    // their values.
    QString loc, x, y, stdValue, min, max, unit, actValue, actUnit, result;
};

class Report : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ComponentTable table;
    // Both the number of rows and the index of the next one. It starts at 0 in each test, as
    // googletest builds a new fixture for each.
    int items = 0;

    void Add(const Row &r)
    {
        ComponentRow &row = table.Row(items++);
        row.loc = r.loc;
        row.x = r.x;
        row.y = r.y;
        row.stdValue = r.stdValue;
        row.minValue = r.min;
        row.maxValue = r.max;
        row.unit = r.unit;
        row.actValue = r.actValue;
        row.actUnit = r.actUnit;
        row.result = r.result;
    }
    ReportContent Content() const
    {
        // The table is held by pointer but the count is copied: a row edited later still shows in
        // the report, while one added later is not counted. The content must not outlive the
        // fixture.
        ReportContent c;
        c.table = &table;
        c.items = items;
        c.workbookPath = "/data/lot 7/board.xls";
        c.savedWorkbook = "board20261222101112.xls";
        c.when = QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12));
        c.station = QSysInfo::machineHostName();
        return c;
    }
    // The report's text, one string per page, as poppler reads it back.
    QStringList Write(const ReportContent &content)
    {
        // The same name each time, so a second Write in a test replaces the first report.
        const QString path = dir.filePath("report.pdf");
        QString error;
        EXPECT_TRUE(WriteInspectionReport(path, content, &error)) << error.toStdString();
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
        // pdftotext ends each page with a form feed, so the split leaves an empty piece after the
        // last page. It is dropped to make the list's size the page count.
        QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }
};

TEST_F(Report, SummaryLocationsAndNgFirstReadBack)
{
    // Covers the ways a row is counted: two OK, one NG, one without a verdict and one whose
    // verdict is neither word. The last two are "not measured", so the yield is 2 of 3, 66.7%. U4
    // is compared as text and still counts as measured.
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    Add({"电阻R7", "-20", "15", "100", "90", "110", "ohm", "130", "ohm", "NG"});
    Add({"C3", "-30", "25", "10", "9", "11", "uF", "", "", ""});
    Add({"U4", "-40", "35", "ABC", "", "", "", "ABC", "", "OK"});
    Add({"L5", "-50", "45", "1", "0.9", "1.1", "uH", "", "", "passed"});
    const QStringList pages = Write(Content());
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages.first();
    for (const char *expected :
         {"Inspection report", "/data/lot 7/board.xls", "board20261222101112.xls", "2026-12-22 10:11:12",
          "Components: 5", "Measured: 3", "OK: 2", "NG: 1", "Not measured: 2", "Yield: 66.7%", "Page 1 of 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QSysInfo::machineHostName()));

    // The NG component comes before the list of all of them, with its limits and measurement.
    const int ngHeading = text.indexOf("NG components: 1");
    const int allHeading = text.indexOf("All components: 5");
    ASSERT_GE(ngHeading, 0);
    // The map before them carries every row's label as text.
    const QString mapPart = text.mid(text.indexOf("Yield"), ngHeading - text.indexOf("Yield"));
    for (const char *loc : {"R1", "电阻R7", "C3", "U4", "L5"})
        EXPECT_TRUE(mapPart.contains(QString::fromUtf8(loc))) << loc << "\n" << mapPart.toStdString();
    ASSERT_GT(allHeading, ngHeading);
    const QString ngPart = text.mid(ngHeading, allHeading - ngHeading);
    for (const char *expected : {"电阻R7", "100", "90", "110", "130 ohm"})
        EXPECT_TRUE(ngPart.contains(QString::fromUtf8(expected))) << expected;
    for (const char *absent : {"R1", "C3", "U4", "L5"})
        EXPECT_FALSE(ngPart.contains(absent)) << absent;
    const QString allPart = text.mid(allHeading);
    for (const char *loc : {"R1", "电阻R7", "C3", "U4", "L5"})
        EXPECT_EQ(allPart.count(QString::fromUtf8(loc)), 1) << loc;
    // The unjudged row and the one with another verdict text are marked as not measured.
    EXPECT_EQ(allPart.count("not measured"), 2);
}

// Pixels of a colour on the report's first page, as poppler draws it.
int PagePixelsOf(const QString &pdf, const QString &folder, QRgb colour)
{
    QProcess pdftoppm;
    const QString stem = QDir(folder).filePath("page");
    // With -singlefile the picture is named "page.png", without a page number, which is the name
    // read below.
    pdftoppm.start("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000));
    const QImage page(stem + ".png");
    EXPECT_FALSE(page.isNull());
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += (page.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

TEST_F(Report, TheMapOfTheWholeBoardDrawsTheBoardDrawing)
{
    Add({"R1", "-20", "15", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    BoardDrawing drawing;
    DrawingPrimitive pad;
    pad.kind = DrawingKind::Pad;
    pad.side = DrawingSide::Top;
    pad.reference = "R1";
    // For a pad x2 and y2 are its width and height, 8 by 6 mm; for the edge below they are the
    // line's other end, so -50 to -5 makes the board 45 mm wide.
    pad.x1 = -30;
    pad.y1 = 20;
    pad.x2 = 8;
    pad.y2 = 6;
    pad.text = "rect";
    drawing.Add(pad);
    DrawingPrimitive edge;
    edge.kind = DrawingKind::Edge;
    edge.x1 = -50;
    edge.y1 = 5;
    edge.x2 = -5;
    edge.y2 = 40;
    edge.width = 0.2;
    drawing.Add(edge);
    ReportContent content = Content();
    Write(content);
    // Without the drawing nothing on the page has the pad's colour, so the pixels found later must
    // come from the drawing.
    EXPECT_EQ(PagePixelsOf(dir.filePath("report.pdf"), dir.path(), kPadColour.rgb()), 0);
    content.drawing = &drawing;
    Write(content);
    // An 8 x 6 mm pad of a 45 mm board over a page's width: many pixels of the pad's colour.
    EXPECT_GT(PagePixelsOf(dir.filePath("report.pdf"), dir.path(), kPadColour.rgb()), 500);
}

TEST_F(Report, NothingMeasuredHasNoYield)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    ReportContent content = Content();
    content.savedWorkbook.clear();
    const QString text = Write(content).join('\f');
    // With nothing measured the yield would divide by zero; a dash stands in its place.
    for (const char *expected : {"Components: 1", "Measured: 0", "OK: 0", "NG: 0", "Not measured: 1", "Yield: -",
                                 "No component is NG."})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Saved workbook"));
}

TEST_F(Report, TheTableShowsWhatEachResultWasMeasuredUnder)
{
    Add({"C1", "-10", "10", "22", "20", "24", "uF", "22.0000", "", "NG"});
    Add({"C2", "-20", "10", "100", "90", "110", "nF", "101", "", "OK"});
    Add({"R1", "-30", "10", "10", "9", "11", "kohm", "10.2", "", "OK"});
    // Add does not fill the test conditions, so they are set on the stored rows by index. C1 is 22
    // uF, inside 20 to 24, yet NG because of its D: the report takes the stored verdict and shows
    // the note as the reason.
    ComponentRow &c1 = table.Row(0);
    c1.testFunction = "CS-D";
    c1.testFrequency = "120 Hz";
    c1.secondaryName = "D";
    c1.conditions.secondary = "0.31";
    c1.note = "D 0.31 > 0.1";
    table.Row(1).testFunction = "CP-D";
    table.Row(1).testFrequency = "1 kHz";
    table.Row(1).secondaryName = "D";
    table.Row(1).conditions.secondary = "0.004";
    const QString text = Write(Content()).join('\n');
    const QString ngPart = text.mid(text.indexOf("NG components: 1"), text.indexOf("All components") - text.indexOf("NG components: 1"));
    EXPECT_TRUE(ngPart.contains("D 0.31 > 0.1")) << ngPart.toStdString();
    const QString allPart = text.mid(text.indexOf("All components: 3"));
    for (const char *expected : {"Function", "Frequency", "Secondary", "CS-D", "120 Hz", "D 0.31", "CP-D", "1 kHz", "D 0.004"})
        EXPECT_TRUE(allPart.contains(expected)) << expected << "\n" << allPart.toStdString();
}

TEST_F(Report, ALongTableRunsOverPagesWithItsHeaderOnEach)
{
    // Enough rows for three pages.
    const int rows = 100;
    // Indexes 3, 13 up to 93 get the value 5, above the maximum of 2, which makes ten NG rows.
    for (int i = 0; i < rows; ++i)
        Add({QString("P%1").arg(i + 1), QString::number(-i), QString::number(i % 40), "1", "0", "2", "V",
             i % 10 == 3 ? "5" : "1", "V", i % 10 == 3 ? "NG" : "OK"});
    const QStringList pages = Write(Content());
    // The count depends on row height and page size, so a change of layout can move it.
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(pages[p].contains(QString("Page %1 of 3").arg(p + 1))) << p;
        if (p > 0) {
            EXPECT_TRUE(pages[p].contains("Location")) << p;
            EXPECT_TRUE(pages[p].contains("Verdict")) << p;
        }
    }
    const QString all = pages.join('\n');
    const QString allPart = all.mid(all.indexOf("All components: 100"));
    // The word boundaries keep P1 from being found inside P10 or P100.
    for (int i = 0; i < rows; ++i)
        EXPECT_TRUE(allPart.contains(QRegularExpression(QString("\\bP%1\\b").arg(i + 1)))) << i;
    EXPECT_TRUE(all.contains("NG components: 10"));
}

TEST_F(Report, AFolderThatCannotBeWrittenGivesTheReasonAndNoFile)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    // The writer must not create the missing folder but report the failure through its result and
    // the error text.
    const QString path = dir.filePath("missing/report.pdf");
    QString error;
    EXPECT_FALSE(WriteInspectionReport(path, Content(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ReportPath, BesideTheWorkbookWithThePdfExtension)
{
    // Only the last extension is replaced, so the earlier dots in the name stay; a name without
    // one gets ".pdf" added.
    EXPECT_EQ(ReportPathFor("/data/lot.7.board20261222101112.xlsx"), "/data/lot.7.board20261222101112.pdf");
    EXPECT_EQ(ReportPathFor("/data/board"), "/data/board.pdf");
}
}
