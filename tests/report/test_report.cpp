#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "map/boardmap.h"
#include "report/boardpicture.h"
#include "report/inspectionreport.h"
#include "report/rowfigures.h"

namespace {
// A component row: location, x, y, standard, min, max, unit, measured value, its unit, verdict.
struct Row {
    QString loc, x, y, stdValue, min, max, unit, actValue, actUnit, result, side = QString();
};

class Report : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ComponentTable table;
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
        row.r = r.side;
    }
    ReportContent Content() const
    {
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
        const QString path = dir.filePath("report.pdf");
        QString error;
        EXPECT_TRUE(WriteInspectionReport(path, content, &error)) << error.toStdString();
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
        QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }
};

TEST_F(Report, SummaryLocationsAndNgFirstReadBack)
{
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

// A section per visual check, each row with its picture and an NG's reason, and the pictures of
// NG values; the thumbnails are images of the PDF, one per picture kept.
TEST_F(Report, EachCheckKindHasItsSectionWithThePicturesAndTheReasons)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "9", "kohm", "NG"});
    Add({"R2", "-12", "5", "4.7", "4.5", "5.5", "kohm", "4.7", "kohm", "OK"});
    Add({"D1", "-20", "15", "", "", "", "", "", "", "NG"});
    Add({"J1", "-30", "25", "", "", "", "", "", "", "OK"});
    Add({"R9", "-40", "35", "", "", "", "", "", "", "NG"});
    Add({"C4", "-45", "35", "10", "9", "11", "uF", "10", "uF", "NG"});
    const char *checks[] = {"", "", "polarity", "presence", "absent", "value+polarity"};
    const char *looked[] = {"", "", "NG", "OK", "NG", "NG"};
    const char *reasons[] = {"", "", "reversed", "", "fitted", "other: bulging top"};
    const char *images[] = {"R1.jpg", "", "D1.jpg", "J1.jpg", "R9.jpg", "C4.jpg"};
    for (int i = 0; i < items; ++i) {
        ComponentRow &r = table.Row(i);
        r.check = checks[i];
        r.looked = looked[i];
        r.reason = reasons[i];
        r.imageName = images[i];
        if (!r.imageName.isEmpty()) {
            QImage frame(640, 480, QImage::Format_RGB888);
            frame.fill(QColor(20 * i, 100, 200 - 20 * i));
            ASSERT_TRUE(frame.save(dir.filePath(r.imageName), "JPEG"));
        }
    }
    ReportContent c = Content();
    c.imagesFolder = dir.path();
    const QString text = Write(c).join('\f');
    const int polarity = text.indexOf("Polarity checked: 2");
    const int presence = text.indexOf("Presence checked: 1");
    const int absent = text.indexOf("Checked not fitted: 1");
    const int values = text.indexOf("NG values' pictures: 1");
    const int all = text.indexOf("All components: 6");
    ASSERT_GE(polarity, 0) << text.toStdString();
    ASSERT_GT(presence, polarity);
    ASSERT_GT(absent, presence);
    ASSERT_GT(values, absent);
    ASSERT_GT(all, values);
    EXPECT_FALSE(text.contains("Marking checked")) << "no section without rows";
    const QString polaritySection = text.mid(polarity, presence - polarity);
    EXPECT_TRUE(polaritySection.contains("D1 NG: reversed")) << polaritySection.toStdString();
    EXPECT_TRUE(polaritySection.contains("C4 NG: other: bulging top")) << polaritySection.toStdString();
    EXPECT_TRUE(text.mid(presence, absent - presence).contains("J1 OK"));
    EXPECT_TRUE(text.mid(absent, values - absent).contains("R9 NG: fitted"));
    EXPECT_TRUE(text.mid(values, all - values).contains("R1 NG: 9 kohm")) << text.mid(values, all - values).toStdString();

    // One image a picture kept: D1, C4, J1, R9 and R1's; each a thumbnail, not the whole frame.
    QProcess pdfimages;
    pdfimages.start("pdfimages", {"-list", dir.filePath("report.pdf")});
    ASSERT_TRUE(pdfimages.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(pdfimages.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QList<QStringList> thumbnails;
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() > 4 && f[2] == "image")
            thumbnails << f;
    }
    ASSERT_EQ(thumbnails.size(), 5) << lines.join('\n').toStdString();
    for (const QStringList &f : thumbnails) {
        EXPECT_EQ(f[3], "320") << f.join(' ').toStdString();
        EXPECT_EQ(f[4], "240") << f.join(' ').toStdString();
    }
}

// Pixels of a colour on the report's first page, as poppler draws it.
int PagePixelsOf(const QString &pdf, const QString &folder, QRgb colour)
{
    QProcess pdftoppm;
    const QString stem = QDir(folder).filePath("page");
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
    EXPECT_EQ(PagePixelsOf(dir.filePath("report.pdf"), dir.path(), kPadColour.rgb()), 0);
    content.drawing = &drawing;
    Write(content);
    // An 8 x 6 mm pad of a 45 mm board over a page's width: many pixels of the pad's colour.
    EXPECT_GT(PagePixelsOf(dir.filePath("report.pdf"), dir.path(), kPadColour.rgb()), 500);
}

TEST_F(Report, TheHeaderSaysTheBoardsResultAndAnIncompleteBoardIsNoFullYield)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    Add({"R2", "-20", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    Add({"R3", "-30", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    Add({"R4", "-40", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    QString text = Write(Content()).join('\f');
    for (const char *expected : {"Result: INCOMPLETE", "Measured: 1", "Not measured: 3", "Yield: 25.0%"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("100.0%"));
    for (int r = 1; r < 4; ++r) {
        table.Row(r).actValue = "4.9";
        table.Row(r).result = "OK";
    }
    text = Write(Content()).join('\f');
    EXPECT_TRUE(text.contains("Result: PASS")) << text.toStdString();
    EXPECT_TRUE(text.contains("Yield: 100.0%"));
    table.Row(3).result = "NG";
    text = Write(Content()).join('\f');
    EXPECT_TRUE(text.contains("Result: FAIL")) << text.toStdString();
    EXPECT_TRUE(text.contains("Yield: 75.0%"));
}

TEST_F(Report, NothingMeasuredHasNoYield)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    ReportContent content = Content();
    content.savedWorkbook.clear();
    const QString text = Write(content).join('\f');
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
    for (int i = 0; i < rows; ++i)
        Add({QString("P%1").arg(i + 1), QString::number(-i), QString::number(i % 40), "1", "0", "2", "V",
             i % 10 == 3 ? "5" : "1", "V", i % 10 == 3 ? "NG" : "OK"});
    const QStringList pages = Write(Content());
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
    for (int i = 0; i < rows; ++i)
        EXPECT_TRUE(allPart.contains(QRegularExpression(QString("\\bP%1\\b").arg(i + 1)))) << i;
    EXPECT_TRUE(all.contains("NG components: 10"));
}

TEST_F(Report, AFolderThatCannotBeWrittenGivesTheReasonAndNoFile)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    const QString path = dir.filePath("missing/report.pdf");
    QString error;
    EXPECT_FALSE(WriteInspectionReport(path, Content(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Report, TheBoardItsSignOffAndEachRowsFiguresReadBack)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK", "T"});
    Add({"R7", "-20", "15", "100", "90", "120", "ohm", "0.13", "kohm", "NG", "B"});
    Add({"C3", "-30", "25", "10", "9", "11", "uF", "", "", "", "B"});
    Board board;
    board.serial = "SN-0042/B";
    board.attempt = 2;
    board.operatorName = "Olga";
    ReportContent content = Content();
    content.board = &board;
    const qint64 at = QDateTime(QDate(2026, 12, 22), QTime(9, 41, 7)).toMSecsSinceEpoch();
    content.marks = {{ValueSource::Meter, at}, {ValueSource::Typed, at + 65000}};
    QString text = Write(content).join('\f');
    for (const char *expected : {"Board: SN-0042/B", "Attempt: 2", "Operator: Olga", "Side", "Tol. %", "Dev. %", "Source",
                                 "Time", "-4.3/+17.0", "-10.0/+20.0", "±10.0", "+2.1", "+30.0", "meter", "typed",
                                 "09:41:07", "09:42:12", "OK", "NG", "not measured"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Signed off"));
    // The legend under the map: its three entries, before the tables.
    const int legend = text.indexOf("not measured");
    EXPECT_GT(legend, text.indexOf("Yield"));
    EXPECT_LT(legend, text.indexOf("NG components"));
    // Each row's side, in its row.
    const QString all = text.mid(text.indexOf("All components"));
    EXPECT_TRUE(all.contains(QRegularExpression("R1\\s+T\\b"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression("R7\\s+B\\b"))) << all.toStdString();

    board.signedBy = "Ada";
    board.decision = BoardDecision::Accepted;
    board.comment = "R7 replaced";
    text = Write(content).join('\f');
    EXPECT_TRUE(text.contains("Signed off by Ada: Accepted")) << text.toStdString();
    EXPECT_TRUE(text.contains("Comment: R7 replaced")) << text.toStdString();
    board.decision = BoardDecision::Rejected;
    board.comment.clear();
    text = Write(content).join('\f');
    EXPECT_TRUE(text.contains("Signed off by Ada: Rejected"));
    EXPECT_FALSE(text.contains("Comment:"));
    // A board without a serial names none; without a board none of its lines stand there.
    board.serial.clear();
    text = Write(content).join('\f');
    EXPECT_FALSE(text.contains("Board:"));
    EXPECT_FALSE(text.contains("Attempt:"));
    EXPECT_TRUE(text.contains("Operator: Olga"));
    content.board = nullptr;
    text = Write(content).join('\f');
    for (const char *absent : {"Board:", "Attempt:", "Operator:", "Signed off"})
        EXPECT_FALSE(text.contains(absent)) << absent;
}

TEST(RowFigures, ToleranceAndDeviationInPerCent)
{
    const struct {
        const char *std, *min, *max, *unit, *act, *actUnit, *tolerance, *deviation;
    } cases[] = {
        {"4.7", "4.465", "4.935", "kohm", "4.8", "kohm", "±5.0", "+2.1"},
        {"100", "90", "120", "ohm", "0.13", "kohm", "-10.0/+20.0", "+30.0"},
        {"10", "9", "11", "uF", "9500", "nF", "±10.0", "-5.0"},
        {"10", "9", "11", "uF", "9.5", "", "±10.0", "-5.0"},
        {"10", "9", "11", "uF", "9.5", "V", "±10.0", "-"}, // another kind of unit
        {"ABC", "", "", "", "ABC", "", "-", "-"},
        {"0", "-1", "1", "V", "0.5", "V", "-", "-"},
        {"5", "4", "6", "V", "5,1", "V", "±20.0", "-"},
    };
    for (const auto &c : cases) {
        ComponentRow row;
        row.stdValue = c.std;
        row.minValue = c.min;
        row.maxValue = c.max;
        row.unit = c.unit;
        row.actValue = c.act;
        row.actUnit = c.actUnit;
        EXPECT_EQ(TolerancePercentText(row), QString::fromUtf8(c.tolerance)) << c.std << " " << c.min << " " << c.max;
        EXPECT_EQ(DeviationPercentText(row), QString::fromUtf8(c.deviation)) << c.act << " " << c.actUnit;
    }
}

TEST(BoardPicture, TheMapOnWhiteForPrintingOrOnTheScreensBlue)
{
    ComponentTable table;
    table.Row(0).loc = "R1";
    table.Row(0).x = "-10";
    table.Row(0).y = "5";
    table.Row(0).result = "OK";
    table.Row(1).loc = "R2";
    table.Row(1).x = "-60";
    table.Row(1).y = "45";
    table.Row(1).result = "NG";
    for (const MapBackground background : {MapBackground::White, MapBackground::Screen}) {
        QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
        image.fill(Qt::gray);
        {
            QPainter painter(&image);
            PaintWholeBoard(painter, QRectF(0, 0, kMapWidth, kMapHeight), table, 3, nullptr, background);
        }
        // The canvas inside its border, far from the markers and the axes.
        const QColor canvas = image.pixelColor(600, 300);
        EXPECT_EQ(canvas, background == MapBackground::White ? QColor(Qt::white) : kCanvasBlue);
        // Each marker's outline in the colour its legend shows (its bottom edge: the label's box
        // covers the top one on the screen's blue).
        const MarkerLayout layout = MarkerLayout::WholeBoard(table, 3);
        for (int i = 0; i < 2; ++i) {
            qint64 sx = 0, sy = 0;
            ASSERT_TRUE(layout.Centre(table.Row(i), &sx, &sy));
            const MarkerKind kind = MarkerKindOfVerdict(table.Row(i).result);
            const QRect outer = MarkerBoxesOf(kind).outer;
            EXPECT_EQ(image.pixelColor(int(sx) + outer.left(), int(sy) + outer.bottom()), MarkerColour(kind, background))
                << i << (background == MapBackground::White ? " white" : " screen");
        }
    }
    EXPECT_EQ(MarkerColour(MarkerKind::Ok, MapBackground::Screen), StyleOf(MarkerKind::Ok).penColor);
    EXPECT_NE(MarkerColour(MarkerKind::NotMeasured, MapBackground::White), StyleOf(MarkerKind::NotMeasured).penColor);
}

TEST(ReportPath, BesideTheWorkbookWithThePdfExtension)
{
    EXPECT_EQ(ReportPathFor("/data/lot.7.board20261222101112.xlsx"), "/data/lot.7.board20261222101112.pdf");
    EXPECT_EQ(ReportPathFor("/data/board"), "/data/board.pdf");
}
}
