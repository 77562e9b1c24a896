/*
 * Fills a component table in memory, writes it as a PDF report into a temporary folder and reads
 * the file back with poppler's command-line tools as text, word boxes, image lists or drawn pages.
 * The fixture owns the table and the folder, and the content it hands out points at that table, so
 * a test adds rows first, takes the content next and writes last. A second write replaces the
 * first one's file, which the pixel and word helpers then read. Other tests need no PDF and call
 * the form builder, the percent texts, the board painter or the path function directly.
 */
#include <QDir>
#include <QMap>
#include <QTimeZone>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>

#include <QImage>
#include <QPainter>

#include "map/boardmap.h"
#include "report/as9102.h"
#include "report/boardpicture.h"
#include "report/inspectionreport.h"
#include "report/rowfigures.h"

namespace {
// A component row: location, x, y, standard, min, max, unit, measured value, its unit, verdict.
struct Row {
    // The rows are written as positional lists, so the order of these fields is what gives each
    // string its meaning. The side comes last with an empty default, which lets a list stop at the
    // verdict.
    QString loc, x, y, stdValue, min, max, unit, actValue, actUnit, result, side = QString();
};

// GoogleTest builds a new fixture for each test, so a test starts with an empty table, a zero
// count and its own folder.
class Report : public ::testing::Test {
protected:
    // Removed with its contents when the fixture is destroyed; the report, the camera frames and
    // the drawn pages all go here.
    QTemporaryDir dir;
    ComponentTable table;
    // Both the number of rows added so far and the index the next Add writes to.
    int items = 0;

    // Copies the strings into the next row unchanged, numbers included, so a test can put in text
    // that is no number or a verdict that is neither OK nor NG. Fields outside Row, such as the
    // check, the note or the conditions, are set afterwards through table.Row(i).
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
    // The table goes in by pointer but the count by value: a row edited later shows in the next
    // report written from the same content, while a row added later needs a new Content().
    ReportContent Content() const
    {
        ReportContent c;
        c.table = &table;
        c.items = items;
        c.workbookPath = "/data/lot 7/board.xls";
        c.savedWorkbook = "board20261222101112.xls";
        // A fixed local time, so that the printed date and time can be compared literally.
        c.when = QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12));
        c.station = QSysInfo::machineHostName();
        return c;
    }
    // The report's text, one string per page, as poppler reads it back.
    QStringList Write(const ReportContent &content)
    {
        // The same path on every call, so a test that looks at the PDF itself sees the latest
        // report.
        const QString path = dir.filePath("report.pdf");
        QString error;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot stand in a function that returns one. After a failure the function goes on and
        // hands back whatever text there is.
        EXPECT_TRUE(WriteInspectionReport(path, content, &error)) << error.toStdString();
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
        // pdftotext ends each page with a form feed, so a one-page report splits into its text and
        // an empty rest. That rest is dropped below, otherwise the page counts would be one too
        // high.
        QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }
};

TEST_F(Report, SummaryLocationsAndNgFirstReadBack)
{
    // Two rows are OK and one is NG, which makes three measured. The row with no verdict and the
    // one saying "passed" make two not measured. The yield expected here is 2 of the 3 measured,
    // 66.7%.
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

    // One table of every component, each once: the NG one first, with its limits and measurement,
    // then the others in list order.
    const int heading = text.indexOf("Components: 5, NG first: 1");
    // An ASSERT, because the positions cut out below are counted from this heading and mean
    // nothing if it was not found.
    ASSERT_GE(heading, 0) << text.toStdString();
    // The map before it carries every row's label as text.
    const QString mapPart = text.mid(text.indexOf("Yield"), heading - text.indexOf("Yield"));
    for (const char *loc : {"R1", "电阻R7", "C3", "U4", "L5"})
        EXPECT_TRUE(mapPart.contains(QString::fromUtf8(loc))) << loc << "\n" << mapPart.toStdString();
    const QString tablePart = text.mid(heading);
    // The map prints the locations too, so the count of one holds only for the text from the
    // heading on.
    for (const char *loc : {"R1", "电阻R7", "C3", "U4", "L5"})
        EXPECT_EQ(tablePart.count(QString::fromUtf8(loc)), 1) << loc << "\n" << tablePart.toStdString();
    const int ng = tablePart.indexOf(QString::fromUtf8("电阻R7"));
    // Starts at the NG row and moves on with each location found, so the loop proves both that the
    // NG row comes first and that the other four keep the order in which they were added.
    int previous = ng;
    for (const char *loc : {"R1", "C3", "U4", "L5"}) {
        EXPECT_GT(tablePart.indexOf(loc), previous) << loc << "\n" << tablePart.toStdString();
        previous = tablePart.indexOf(loc);
    }
    for (const char *expected : {"100 ohm", "90 .. 110", "130 ohm"})
        EXPECT_TRUE(tablePart.contains(QString::fromUtf8(expected))) << expected << "\n" << tablePart.toStdString();
    // The unjudged row and the one with another verdict text are marked as not measured.
    EXPECT_EQ(tablePart.count("not measured"), 2);
    // That sentence belongs to a report without an NG row; the test with nothing measured expects
    // it.
    EXPECT_FALSE(text.contains("No component is NG."));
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
    // Four lists run in step with the rows added above. R1 and R2 have no visual check. C4 has a
    // combined one, "value+polarity", and is expected under polarity, which makes that section's
    // count 2 with D1, and not among the NG values' pictures, where R1 stands alone.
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
        // R2 has no picture name, so it gets no file and no thumbnail; that leaves five pictures
        // for six rows.
        if (!r.imageName.isEmpty()) {
            QImage frame(640, 480, QImage::Format_RGB888);
            frame.fill(QColor(20 * i, 100, 200 - 20 * i));
            ASSERT_TRUE(frame.save(dir.filePath(r.imageName), "JPEG"));
        }
    }
    ReportContent c = Content();
    // The rows hold bare file names; this is the folder in which the frames were just saved.
    c.imagesFolder = dir.path();
    const QString text = Write(c).join('\f');
    const int polarity = text.indexOf("Polarity checked: 2");
    const int presence = text.indexOf("Presence checked: 1");
    const int absent = text.indexOf("Checked not fitted: 1");
    const int values = text.indexOf("NG values' pictures: 1");
    // The one table of every component comes first, the pictures after it.
    const int all = text.indexOf("Components: 6, NG first: ");
    ASSERT_GE(all, 0) << text.toStdString();
    // The sections are cut out below by the distance between two headings. A heading that was not
    // found or stood out of order would give a wrong piece of text, so the order is asserted
    // before any cutting.
    ASSERT_GT(polarity, all) << text.toStdString();
    ASSERT_GT(presence, polarity);
    ASSERT_GT(absent, presence);
    ASSERT_GT(values, absent);
    EXPECT_FALSE(text.contains("Marking checked")) << "no section without rows";
    const QString polaritySection = text.mid(polarity, presence - polarity);
    EXPECT_TRUE(polaritySection.contains("D1 NG: reversed")) << polaritySection.toStdString();
    EXPECT_TRUE(polaritySection.contains("C4 NG: other: bulging top")) << polaritySection.toStdString();
    EXPECT_TRUE(text.mid(presence, absent - presence).contains("J1 OK"));
    EXPECT_TRUE(text.mid(absent, values - absent).contains("R9 NG: fitted"));
    EXPECT_TRUE(text.mid(values).contains("R1 NG: 9 kohm")) << text.mid(values).toStdString();

    // One image a picture kept: D1, C4, J1, R9 and R1's; each a thumbnail, not the whole frame.
    QProcess pdfimages;
    pdfimages.start("pdfimages", {"-list", dir.filePath("report.pdf")});
    ASSERT_TRUE(pdfimages.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(pdfimages.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QList<QStringList> thumbnails;
    // The first two lines of the pdfimages list are its column titles and a rule. After that the
    // columns begin with page, number, type, width and height, hence the indexes 2, 3 and 4 below.
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        // Rows of another type, such as a soft mask, are left out of the count. The size test
        // comes first, so that a short line is not indexed past its end.
        if (f.size() > 4 && f[2] == "image")
            thumbnails << f;
    }
    ASSERT_EQ(thumbnails.size(), 5) << lines.join('\n').toStdString();
    for (const QStringList &f : thumbnails) {
        // The saved frames are 640 x 480, so the embedded picture is expected at half of that each
        // way, with its 4:3 shape kept.
        EXPECT_EQ(f[3], "320") << f.join(' ').toStdString();
        EXPECT_EQ(f[4], "240") << f.join(' ').toStdString();
    }
}

// Pixels of a colour on the report's first page, as poppler draws it.
int PagePixelsOf(const QString &pdf, const QString &folder, QRgb colour)
{
    QProcess pdftoppm;
    const QString stem = QDir(folder).filePath("page");
    // With -singlefile pdftoppm adds no page number to the name, so the result is exactly stem
    // plus ".png". A second call overwrites it.
    pdftoppm.start("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000));
    const QImage page(stem + ".png");
    // A page that could not be drawn has no pixels and would count as 0, which is just what one
    // caller expects. This check keeps such a failure from passing as "none of that colour".
    EXPECT_FALSE(page.isNull());
    // Counts exact matches only, with the alpha byte masked off; pixels blended at a smoothed edge
    // do not count.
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
    // For a pad the first pair is its position and the second its size in mm, here 8 x 6. For the
    // edge further down both pairs are end points, so its x runs from -50 to -5, the 45 mm of the
    // board.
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
    // Written first without the drawing, to show that nothing else on the page has the pad's
    // colour. Without this the count after the second write could come from a marker or a label.
    EXPECT_EQ(PagePixelsOf(dir.filePath("report.pdf"), dir.path(), kPadColour.rgb()), 0);
    content.drawing = &drawing;
    // The content holds just a pointer to the drawing, so the drawing has to live until this call
    // is done. Even at its real size the pad would cover about 31 x 24 pixels at 100 dpi, some
    // 740, so the bound of 500 leaves room for what the marker and label cover.
    Write(content);
    // An 8 x 6 mm pad of a 45 mm board over a page's width: many pixels of the pad's colour.
    EXPECT_GT(PagePixelsOf(dir.filePath("report.pdf"), dir.path(), kPadColour.rgb()), 500);
}

// The first page drawn at print resolution.
QImage PrintedPage(const QString &pdf, const QString &folder, int page)
{
    QProcess pdftoppm;
    const QString stem = QDir(folder).filePath("print");
    // The same number goes in as first and last page, so exactly that page is drawn. The file name
    // stays the same for each page, which works because the image is loaded before the next call.
    pdftoppm.start("pdftoppm", {"-png", "-r", "300", "-f", QString::number(page), "-l", QString::number(page),
                                "-singlefile", pdf, stem});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000));
    return QImage(stem + ".png");
}

// The box of the pixels of a colour that have that colour all around them within reach: thin
// strokes (a label's) fall away, a marker's filled outline stays.
QRect SolidBox(const QImage &image, QRgb colour, int reach)
{
    // Starts empty and stays so when no pixel passes, which the caller uses to go on to the next
    // page. Separate patches of the colour are joined into one box, so two markers on one page
    // would give a box that spans both.
    QRect box;
    const auto is = [&](int x, int y) { return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff); };
    // Keeps a margin of reach on each side, because the lookup below has no bounds check of its
    // own and is asked for up to reach pixels away.
    for (int y = reach; y < image.height() - reach; ++y)
        for (int x = reach; x < image.width() - reach; ++x) {
            if (!is(x, y))
                continue;
            bool solid = true;
            // With a reach of 3 this tests a 7 x 7 window, so a stroke less than 7 pixels wide
            // fails everywhere. Both loop conditions test solid, so the first pixel of another
            // colour ends the search.
            for (int dy = -reach; solid && dy <= reach; ++dy)
                for (int dx = -reach; solid && dx <= reach; ++dx)
                    solid = is(x + dx, y + dy);
            // Adds the whole window and not just its middle. Middles alone would make the box
            // smaller than the shape by reach on each side, 6 pixels in width and height for a
            // reach of 3.
            if (solid)
                box |= QRect(x - reach, y - reach, 2 * reach + 1, 2 * reach + 1);
        }
    return box;
}

// The words pdftotext finds and their boxes (points).
QList<std::pair<QString, QRectF>> Words(const QString &pdf)
{
    // The list runs through the pages in order but does not say which page a word is on, so
    // positions can be compared only between words known to share a page. The y values grow
    // downwards from the top.
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"});
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QList<std::pair<QString, QRectF>> words;
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Groups 1 to 4 are the left, top, right and bottom edges and group 5 is the word. The
        // word is taken as it stands in the HTML, so an escaped character keeps its escape.
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

TEST_F(Report, ABoardWithPartsOnBothSidesHasAPictureOfEachTheBottomSeenFromBelow)
{
    Add({"TOPR1", "-40", "20", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK", "T"});
    Add({"BOTL", "-45", "10", "10", "9", "11", "uF", "13", "uF", "NG", "B"});
    Add({"BOTR", "-5", "30", "10", "9", "11", "uF", "10", "uF", "OK", "B"});
    BoardDrawing drawing;
    for (int i = 0; i < items; ++i) {
        DrawingPrimitive pad;
        pad.kind = DrawingKind::Pad;
        // The pad's side follows the row's own side, so drawing and table agree on which picture a
        // part belongs to.
        pad.side = table.Row(i).r == "T" ? DrawingSide::Top : DrawingSide::Bottom;
        pad.reference = table.Row(i).loc;
        pad.x1 = table.Row(i).x.toDouble();
        pad.y1 = table.Row(i).y.toDouble();
        pad.x2 = 2;
        pad.y2 = 1;
        pad.text = "rect";
        drawing.Add(pad);
    }
    // The outline: 50 x 40 mm, its middle at x = -25.
    for (const auto &e : {std::array<double, 4>{-50, 0, 0, 0}, {0, 0, 0, 40}, {0, 40, -50, 40}, {-50, 40, -50, 0}}) {
        // Each entry is one line as x1, y1, x2, y2. The four join end to end from (-50, 0) round
        // by (0, 0), (0, 40) and (-50, 40) back to the start.
        DrawingPrimitive edge;
        edge.kind = DrawingKind::Edge;
        edge.x1 = e[0];
        edge.y1 = e[1];
        edge.x2 = e[2];
        edge.y2 = e[3];
        edge.width = 0.2;
        drawing.Add(edge);
    }
    // The rest of the test relies on this: two pictures are expected for a drawing with both
    // sides, and a single one further down when all its pads are on top.
    ASSERT_TRUE(DrawingHasBothSides(drawing));
    ReportContent content = Content();
    content.drawing = &drawing;
    const QString text = Write(content).join('\f');
    const int top = text.indexOf("Top side"), bottom = text.indexOf("Bottom side, seen from below");
    const int listed = text.indexOf("Components: 3, NG first: 1");
    // The order of the three headings is asserted because the text between them is cut out next
    // and taken as one side's picture.
    ASSERT_GE(top, 0) << text.toStdString();
    ASSERT_GT(bottom, top);
    ASSERT_GT(listed, bottom);
    // Each side's picture has the parts of that side alone.
    const QString topPart = text.mid(top, bottom - top), bottomPart = text.mid(bottom, listed - bottom);
    EXPECT_TRUE(topPart.contains("TOPR1"));
    EXPECT_FALSE(topPart.contains("BOTL"));
    for (const char *loc : {"BOTL", "BOTR"})
        EXPECT_TRUE(bottomPart.contains(loc)) << loc;
    EXPECT_FALSE(bottomPart.contains("TOPR1"));

    const QString pdf = dir.filePath("report.pdf");
    // Seen from below, x is mirrored about the middle at -25: BOTL at -45 lands where -5 would be,
    // and BOTR at -5 where -45 would be. So BOTL's word box must lie wholly to the right of
    // BOTR's, the reverse of their coordinates.
    const auto words = Words(pdf);
    QRectF topLabel, left, right; // the first of each: the pictures come before the table
    for (const auto &[w, box] : words) {
        if (w == "TOPR1" && topLabel.isNull())
            topLabel = box;
        if (w == "BOTL" && left.isNull())
            left = box;
        if (w == "BOTR" && right.isNull())
            right = box;
    }
    // Seen from below, the part on the left of the board is on the right.
    EXPECT_GT(left.left(), right.right()) << left.left() << " " << right.right();
    // At print resolution the labels read: more than 2 mm tall (24 pixels at 300 dpi).
    for (const QRectF &label : {topLabel, left})
        EXPECT_GT(label.height() * 300 / 72, 24) << label.height();

    // Drawn at 300 dpi: an OK part's marker is more than 1.2 mm across (15 pixels), the NG part
    // ringed: its colour spans more than three markers' height.
    const QRgb ok = MarkerColour(MarkerKind::Ok, MapBackground::White).rgb();
    const QRgb ngColour = MarkerColour(MarkerKind::Ng, MapBackground::White).rgb();
    QRect marker, ng;
    // The pictures are looked for on the first two pages, and each box is taken from the first
    // page that shows its colour. The colours are the ones for a white background, since the
    // report is meant for paper.
    for (int page = 1; page <= 2; ++page) {
        const QImage printed = PrintedPage(pdf, dir.path(), page);
        ASSERT_FALSE(printed.isNull());
        if (marker.isEmpty())
            marker = SolidBox(printed, ok, 3);
        // No solid test here: every pixel of the NG colour counts, thin strokes too, so that a
        // ring around the marker widens the box. SolidBox could drop the ring and measure the
        // marker alone.
        if (ng.isEmpty())
            for (int y = 0; y < printed.height(); ++y)
                for (int x = 0; x < printed.width(); ++x)
                    if ((printed.pixel(x, y) & 0xffffff) == (ngColour & 0xffffff))
                        ng |= QRect(x, y, 1, 1);
    }
    EXPECT_GT(marker.width(), 15) << marker.width();
    // The upper bound, 60 pixels or about 5 mm, also fails if two separate patches of the OK
    // colour were joined into one box.
    EXPECT_LT(marker.width(), 60) << marker.width();
    EXPECT_GT(ng.height(), 3 * marker.height()) << ng.height() << " " << marker.height();

    // A drawing of one side keeps the single picture of the whole board.
    for (int i = 0; i < items; ++i)
        table.Row(i).r = "T";
    BoardDrawing oneSide;
    // The primitives are read as const, so each is copied before its side is changed. The rows
    // were set to the top side above as well, and content sees that through its table pointer.
    for (const DrawingPrimitive &p : drawing.Primitives()) {
        DrawingPrimitive q = p;
        if (q.side == DrawingSide::Bottom)
            q.side = DrawingSide::Top;
        oneSide.Add(q);
    }
    content.drawing = &oneSide;
    const QString single = Write(content).join('\f');
    EXPECT_FALSE(single.contains("Top side"));
    EXPECT_FALSE(single.contains("Bottom side"));
    EXPECT_TRUE(single.contains("BOTL"));
}

TEST_F(Report, TheHeaderSaysTheBoardsResultAndAnIncompleteBoardIsNoFullYield)
{
    // One OK row and three without a verdict: the board is incomplete, and the yield expected is 1
    // of all 4, 25.0%. Taken over the measured rows it would be 1 of 1, the 100.0% that must not
    // appear.
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    Add({"R2", "-20", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    Add({"R3", "-30", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    Add({"R4", "-40", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    QString text = Write(Content()).join('\f');
    for (const char *expected : {"Result: INCOMPLETE", "Measured: 1", "Not measured: 3", "Yield: 25.0%"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("100.0%"));
    // Judges the three open rows OK, which turns the same board into a pass with 4 of 4.
    for (int r = 1; r < 4; ++r) {
        table.Row(r).actValue = "4.9";
        table.Row(r).result = "OK";
    }
    text = Write(Content()).join('\f');
    EXPECT_TRUE(text.contains("Result: PASS")) << text.toStdString();
    EXPECT_TRUE(text.contains("Yield: 100.0%"));
    // One NG is enough for a fail; the yield is then 3 of 4, 75.0%.
    table.Row(3).result = "NG";
    text = Write(Content()).join('\f');
    EXPECT_TRUE(text.contains("Result: FAIL")) << text.toStdString();
    EXPECT_TRUE(text.contains("Yield: 75.0%"));
}

TEST_F(Report, NothingMeasuredHasNoYield)
{
    // With no measured row there is nothing to divide by, so a dash is expected in place of a
    // percentage.
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "", "", ""});
    ReportContent content = Content();
    // An empty name must take its whole line with it, label included.
    content.savedWorkbook.clear();
    const QString text = Write(content).join('\f');
    for (const char *expected : {"Components: 1", "Measured: 0", "OK: 0", "NG: 0", "Not measured: 1", "Yield: -",
                                 "No component is NG."})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Saved workbook"));
}

TEST_F(Report, TheTableShowsWhatEachResultWasMeasuredUnder)
{
    // The value 22 lies well inside 20 .. 24 and the row is still NG: the verdict comes from the
    // row and is not worked out again from the limits. The note set below gives the reason, a
    // secondary value over its own limit.
    Add({"C1", "-10", "10", "22", "20", "24", "uF", "22.0000", "", "NG"});
    Add({"C2", "-20", "10", "100", "90", "110", "nF", "101", "", "OK"});
    Add({"R1", "-30", "10", "10", "9", "11", "kohm", "10.2", "", "OK"});
    ComponentRow &c1 = table.Row(0);
    c1.testFunction = "CS-D";
    c1.testFrequency = "120 Hz";
    c1.secondaryName = "D";
    // The name and the value of the secondary reading are kept apart in the row and printed
    // together, as "D 0.31".
    c1.conditions.secondary = "0.31";
    c1.note = "D 0.31 > 0.1";
    table.Row(1).testFunction = "CP-D";
    table.Row(1).testFrequency = "1 kHz";
    table.Row(1).secondaryName = "D";
    table.Row(1).conditions.secondary = "0.004";
    // Only C2 has a level and a bias; the texts "0.5 V" and "2.5 V" can therefore come from no
    // other row.
    table.Row(1).conditions.level = "0.5 V";
    table.Row(1).conditions.bias = "2.5 V";
    const QString text = Write(Content()).join('\n');
    const QString allPart = text.mid(text.indexOf("Components: 3, NG first: 1"));
    // Why the NG row is NG, once, under it.
    EXPECT_EQ(allPart.count("D 0.31 > 0.1"), 1) << allPart.toStdString();
    for (const char *expected : {"Function", "Frequency", "Level", "Bias", "Secondary", "CS-D", "120 Hz", "D 0.31",
                                 "CP-D", "1 kHz", "0.5 V", "2.5 V", "D 0.004"})
        EXPECT_TRUE(allPart.contains(expected)) << expected << "\n" << allPart.toStdString();
}

TEST_F(Report, ALongTableRunsOverPagesWithItsHeaderOnEach)
{
    // Enough rows for three pages.
    const int rows = 150;
    // Every tenth row from i = 3 on is NG with 5 against a maximum of 2: i = 3, 13 and so on to
    // 143, which are P4 to P144, 15 in number as the heading below must say.
    for (int i = 0; i < rows; ++i)
        Add({QString("P%1").arg(i + 1), QString::number(-i), QString::number(i % 40), "1", "0", "2", "V",
             i % 10 == 3 ? "5" : "1", "V", i % 10 == 3 ? "NG" : "OK"});
    const QStringList pages = Write(Content());
    ASSERT_GE(pages.size(), 3);
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QString("Page %1 of %2").arg(p + 1).arg(pages.size()))) << p;
        // The first page is left out, since it opens with the summary and the map and need not
        // reach the table.
        if (p > 0) {
            EXPECT_TRUE(pages[p].contains("Location")) << p;
            EXPECT_TRUE(pages[p].contains("Verdict")) << p;
        }
    }
    const QString all = pages.join('\n');
    // Cut at the heading, so that the labels on the map are not counted as table rows. The word
    // boundaries in the pattern below keep P1 from matching in P10 or P100.
    const QString allPart = all.mid(all.indexOf("Components: 150, NG first: 15"));
    // Every row once, the NG ones first.
    for (int i = 0; i < rows; ++i)
        EXPECT_EQ(allPart.count(QRegularExpression(QString("\\bP%1\\b").arg(i + 1))), 1) << i;
    // P144 is the last of the NG rows and P1 the first of the others, so this one comparison
    // places the whole NG group ahead.
    EXPECT_LT(allPart.indexOf(QRegularExpression("\\bP144\\b")), allPart.indexOf(QRegularExpression("\\bP1\\b")));
}

TEST_F(Report, AFolderThatCannotBeWrittenGivesTheReasonAndNoFile)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    // No folder of that name is made inside dir, so the file cannot be created there.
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
    // Content takes the board by pointer, so the changes made to it further down show in the next
    // Write without building the content again.
    Board board;
    board.serial = "SN-0042/B";
    board.attempt = 2;
    board.operatorName = "Olga";
    ReportContent content = Content();
    content.board = &board;
    const qint64 at = QDateTime(QDate(2026, 12, 22), QTime(9, 41, 7)).toMSecsSinceEpoch();
    // Two marks for three rows: C3 has no value and so none. The second is 65 seconds after
    // 09:41:07, which gives the 09:42:12 expected below.
    content.marks = {{ValueSource::Meter, at}, {ValueSource::Typed, at + 65000}};
    QString text = Write(content).join('\f');
    // R1 has limits 4.5 and 5.5 around 4.7: -0.2 / 4.7 is -4.3% and +0.8 / 4.7 is +17.0%, and its
    // 4.8 deviates by +2.1%. R7's 0.13 kohm is 130 ohm against 100, so +30.0%. C3 has equal limits
    // both ways, which shorten to ±10.0.
    for (const char *expected : {"Board: SN-0042/B", "Attempt: 2", "Operator: Olga", "Side", "Tol. %", "Dev. %", "Source",
                                 "Time", "-4.3/+17.0", "-10.0/+20.0", "±10.0", "+2.1", "+30.0", "meter", "typed",
                                 "09:41:07", "09:42:12", "OK", "NG", "not measured"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Not signed: the signature block says so, at the end.
    EXPECT_TRUE(text.trimmed().contains(QRegularExpression("Signatures\\s+The board is not signed yet\\.")))
        << text.toStdString();
    EXPECT_GT(text.indexOf("The board is not signed yet."), text.indexOf("C3"));
    // The legend under the map: its three entries, before the table.
    const int legend = text.indexOf("not measured");
    // The search is case-sensitive, so it skips the summary's "Not measured" and finds the
    // legend's entry, which must come before the table where C3 uses the same words.
    EXPECT_GT(legend, text.indexOf("Yield"));
    EXPECT_LT(legend, text.indexOf("Components: 3, NG first: 1"));
    // Each row's side, in its row.
    const QString all = text.mid(text.indexOf("Components: 3, NG first: 1"));
    EXPECT_TRUE(all.contains(QRegularExpression("R1\\s+T\\b"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression("R7\\s+B\\b"))) << all.toStdString();

    // A sign-off without a role: one row of the signature table, with its comment and time.
    board.signedBy = "Ada";
    board.decision = BoardDecision::Accepted;
    board.comment = "R7 replaced";
    board.signedAt = at;
    // Formatted from the same instant in the machine's own time zone, zone name included, so the
    // comparison holds wherever the test runs.
    const QString when = QDateTime::fromMSecsSinceEpoch(at).toString("yyyy-MM-dd HH:mm:ss t");
    text = Write(content).join('\f');
    QString signatures = text.mid(text.indexOf("Signatures: 1"));
    for (const QString &expected : {QString("Role"), QString("Name"), QString("Decision"), QString("Comment"),
                                    QString("Date and time"), QString("Sign-off"), QString("Ada"), QString("Accepted"),
                                    QString("R7 replaced"), when})
        EXPECT_TRUE(signatures.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("not signed yet"));
    board.decision = BoardDecision::Rejected;
    board.comment.clear();
    text = Write(content).join('\f');
    signatures = text.mid(text.indexOf("Signatures: 1"));
    EXPECT_TRUE(signatures.contains("Rejected")) << text.toStdString();
    EXPECT_FALSE(signatures.contains("R7 replaced"));
    // A board without a serial names none; without a board none of its lines stand there.
    board.serial.clear();
    // The attempt is still 2 here, but it is printed only along with a serial; the operator stands
    // on its own.
    text = Write(content).join('\f');
    EXPECT_FALSE(text.contains("Board:"));
    EXPECT_FALSE(text.contains("Attempt:"));
    EXPECT_TRUE(text.contains("Operator: Olga"));
    // Without a board the signature section goes altogether, including the sentence that a board
    // is not signed.
    content.board = nullptr;
    text = Write(content).join('\f');
    for (const char *absent : {"Board:", "Attempt:", "Operator:", "Signatures"})
        EXPECT_FALSE(text.contains(absent)) << absent;
}

// The AS9102 forms of a signed board: Form 1 holds what the first article is of and both
// signatures with their dates, Form 3 one row per component with its requirement, its result,
// the tooling with the corrections in force, and a nonconformance for each NG.
TEST_F(Report, TheAs9102FormsOfASignedBoardHoldEveryFieldOfItsRecord)
{
    Add({"R1", "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK"});
    Add({"C3", "-30", "25", "10", "9", "11", "uF", "", "", ""});
    Add({"L9", "-30", "25", "10", "9", "11", "uH", "NG", "", "NG"});
    Add({"V4", "0", "0", "5", "4", "6", "V", "7", "V", "NG"});
    Board board;
    board.uuid = "b-1";
    board.serial = "SN-7";
    board.attempt = 2;
    // Positional: part number, part name, part revision, drawing number, drawing revision, BOM
    // revision, customer, lot or work order, full or partial, and the reason. The table of
    // expected fields below shows where each one ends up.
    board.fai = FaiRecord{"PN-100", "Power board", "C", "DWG-100", "4", "7", "Acme", "WO-55", "partial", "R7 changed"};
    // 23:41 UTC is already the next day in zones an hour or more ahead. The expected dates, the
    // 22nd and one day (86400000 ms) later the 23rd, therefore require the forms to give UTC dates
    // whatever the machine's zone.
    const qint64 at = QDateTime(QDate(2026, 12, 22), QTime(23, 41, 7), QTimeZone::utc()).toMSecsSinceEpoch();
    board.signatures = {Signature{"inspector", "ada", BoardDecision::Rejected, "C3 missing", at},
                        Signature{"approver", "carl", BoardDecision::Accepted, "", at + 86400000}};
    board.signedAt = at;
    board.instrument = "e4980a";
    board.corrections = "1000 Hz 2026-12-22T08:00:00Z";
    ReportContent content = Content();
    // Replaces the host name, because the station is expected as the organization in field 10.
    content.station = "line-3";
    content.board = &board;
    const As9102Forms forms = As9102Of(content, "LCR meter (e4980a), Ketrin 9.9");

    // Keyed by the label in the first cell, so the checks do not depend on the order of the rows.
    // value() gives an empty string for a cell that a short row lacks, where indexing would fail.
    QMap<QString, QString> form1;
    for (const QStringList &row : forms.form1)
        form1[row.value(0)] = row.value(1);
    // The report number in field 4 is the serial and the attempt, SN-7 and 2. Two NG rows make the
    // result a fail although the approver accepted.
    const struct {
        const char *field, *value;
    } expected1[] = {
        {"1. Part Number", "PN-100"},
        {"2. Part Name", "Power board"},
        {"3. Serial Number", "SN-7"},
        {"4. FAI Report Number", "SN-7-2"},
        {"5. Part Revision Level", "C"},
        {"6. Drawing Number", "DWG-100"},
        {"7. Drawing Revision Level", "4"},
        {"8. Additional Changes", "BOM revision 7"},
        {"9. Manufacturing Process Reference", "Lot / work order WO-55"},
        {"10. Organization Name", "line-3"},
        {"13. Detail / Assembly", "Assembly"},
        {"14. Full FAI / Partial FAI", "Partial FAI: R7 changed"},
        {"Result", "FAIL"},
        {"Customer", "Acme"},
        {"19. Signature (FAI complete)", "ada (Rejected)"},
        {"20. Date", "2026-12-22"},
        {"21. Reviewed By", "carl (Accepted)"},
        {"22. Date", "2026-12-23"},
    };
    for (const auto &e : expected1)
        EXPECT_EQ(form1.value(e.field), e.value) << e.field;
    EXPECT_EQ(forms.form1.front().value(0), "AS9102 Form 1: Part Number Accountability");

    // Form 3: fields 1 to 4, the header, one row per component in table order.
    ASSERT_EQ(forms.form3.size(), 6u + 4u);
    // Row 0 comes before the four fields, so they stand at 1 to 4, the column titles at 5 and the
    // components from 6 on.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(forms.form3[static_cast<size_t>(1 + i)].value(1),
                  (QStringList{"PN-100", "Power board", "SN-7", "SN-7-2"})[i]);
    EXPECT_EQ(forms.form3[5].value(0), "5. Char. No.");
    const QString tooling = "LCR meter (e4980a), Ketrin 9.9; corrections in force: 1000 Hz 2026-12-22T08:00:00Z";
    const std::vector<QStringList> rows(forms.form3.begin() + 6, forms.form3.end());
    EXPECT_EQ(rows[0], (QStringList{"1", "R1", "", "4.7 kohm (4.5 kohm .. 5.5 kohm)", "4.8 kohm", tooling, "", "OK"}));
    EXPECT_EQ(rows[1], (QStringList{"2", "C3", "", "10 uF (9 uF .. 11 uF)", "not measured", tooling, "", ""}));
    // An explicit NG has no reading, so the verdict itself is the result. The nonconformance
    // number is the report number followed by the location; C3 is unmeasured and not NG, so it has
    // none.
    EXPECT_EQ(rows[2], (QStringList{"3", "L9", "", "10 uH (9 uH .. 11 uH)", "NG", tooling, "NG SN-7-2-L9", "NG"}));
    EXPECT_EQ(rows[3], (QStringList{"4", "V4", "", "5 V (4 V .. 6 V)", "7 V", tooling, "NG SN-7-2-V4", "NG"}));

    // Without corrections the tooling is the meter's alone; an unsigned board has no signature.
    board.corrections.clear();
    // The forms above were already built; clearing the board's lists affects only the second call,
    // which reads the board through the same content.
    board.signatures.clear();
    const As9102Forms plain = As9102Of(content, "LCR meter (e4980a), Ketrin 9.9");
    EXPECT_EQ(plain.form3[6].value(5), "LCR meter (e4980a), Ketrin 9.9");
    for (const QStringList &row : plain.form1) {
        if (row.value(0).startsWith("19.") || row.value(0).startsWith("21.")) {
            EXPECT_EQ(row.value(1), "") << row.value(0).toStdString();
        }
    }
}

TEST_F(Report, AFirstArticleRecordHasItsResultWhatItIsOfItsSignaturesAndItsIdentityOnEveryPage)
{
    // Enough rows for more than one page.
    for (int i = 0; i < 120; ++i)
        Add({QString("R%1").arg(i + 1), "-10", "5", "4.7", "4.5", "5.5", "kohm", "4.8", "kohm", "OK", "T"});
    Add({"C3", "-30", "25", "10", "9", "11", "uF", "", "", "", "B"});
    // The value is the word NG with a unit beside it, the case for which the unit must be left out
    // of the print.
    Add({"L9", "-30", "25", "10", "9", "11", "uH", "NG", "uH", "NG", "B"});
    Board board;
    board.uuid = "b-1";
    board.serial = "SN-7";
    board.fai = FaiRecord{"PN-100", "Power board", "C", "DWG-100", "4", "7", "Acme", "WO-55", "partial", "R7 changed"};
    const qint64 at = QDateTime(QDate(2026, 12, 22), QTime(9, 41, 7)).toMSecsSinceEpoch();
    board.signatures = {Signature{"inspector", "ada", BoardDecision::Rejected, "C3 missing", at},
                        Signature{"approver", "carl", BoardDecision::Rejected, "", at + 60000}};
    board.signedAt = at;
    board.instrument = "e4980a";
    board.corrections = "1000 Hz 2026-12-22T08:00:00Z";
    ReportContent content = Content();
    content.board = &board;
    const QStringList pages = Write(content);
    ASSERT_GE(pages.size(), 2);
    const QString text = pages.join('\f');
    // An explicit NG is printed without a unit.
    EXPECT_FALSE(text.contains("NG uH")) << text.toStdString();
    for (const QString &expected :
         {QString("Result: FAIL"), QString("Part number: PN-100"), QString("Part name: Power board"),
          QString("Part revision: C"), QString("Drawing number: DWG-100"), QString("Drawing revision: 4"),
          QString("BOM revision: 7"), QString("Customer: Acme"), QString("Lot or work order: WO-55"),
          QString("FAI: partial"), QString("Reason for partial FAI: R7 changed"),
          QString("Instrument: e4980a"), QString("Corrections in force: 1000 Hz 2026-12-22T08:00:00Z")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.left(2000).toStdString();
    // The signatures in a table at the end, each in the order given with its role, comment and time.
    const QString signatures = pages.last().mid(pages.last().indexOf("Signatures: 2"));
    ASSERT_FALSE(signatures.isEmpty()) << pages.last().toStdString();
    // Cells are matched with any white space between them, since pdftotext decides how a table row
    // is spaced. The time is escaped because a zone name may hold a plus sign, which a pattern
    // would read as a repeat.
    const QString inspector = "Inspector\\s+ada\\s+Rejected\\s+C3 missing\\s+"
        + QRegularExpression::escape(QDateTime::fromMSecsSinceEpoch(at).toString("yyyy-MM-dd HH:mm:ss t"));
    // The approver's comment is empty: the page's foot may read back in its place.
    const QString approver = "Approver\\s+carl\\s+Rejected\\s+(Record [0-9a-f]{16}\\s+)?"
        + QRegularExpression::escape(QDateTime::fromMSecsSinceEpoch(at + 60000).toString("yyyy-MM-dd HH:mm:ss t"));
    EXPECT_TRUE(signatures.contains(QRegularExpression(inspector + "\\s+" + approver))) << signatures.toStdString();
    EXPECT_FALSE(text.contains("Signed as")) << text.toStdString();
    // The record's identity and the page number on every page.
    const QString identity = RecordHash(content).left(16);
    // The hash is worked out here apart from the one printed by Write, so the page check below
    // also requires that the same content gives the same hash each time.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(identity).hasMatch());
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains("Record " + identity)) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(QString("Page %1 of %2").arg(i + 1).arg(pages.size()))) << "page " << i + 1;
    }
    // Another value, another signature or another part number is another record.
    Board other = board;
    // changed points at other, so editing that copy changes one record and leaves the first as it
    // was.
    other.fai.partRevision = "D";
    ReportContent changed = content;
    changed.board = &other;
    EXPECT_NE(RecordHash(changed), RecordHash(content));
    // Takes the revision back to C first, so that the difference checked next comes from the
    // dropped signature alone.
    other = board;
    other.signatures.pop_back();
    EXPECT_NE(RecordHash(changed), RecordHash(content));
    // Both contents share this table, so they change together; the comparison is therefore with
    // the identity kept from before.
    table.Row(0).actValue = "4.9";
    EXPECT_NE(RecordHash(content).left(16), identity);

    // Letter paper by the setting: 612 x 792 points.
    content.letter = true;
    Write(content);
    QProcess info;
    info.start("pdfinfo", {dir.filePath("report.pdf")});
    info.waitForFinished(60000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Page size:\\s+612 x 792")));
}

TEST(RowFigures, ToleranceAndDeviationInPerCent)
{
    // Worked examples: 9500 nF is 9.5 uF, which is -5.0% from 10. An empty measured unit counts as
    // the row's own. A dash stands where no percentage can be had: units of different kinds, a
    // nominal that is text or 0, or a reading such as "5,1" that does not parse. The tolerance of
    // that last row is still given, as it needs no reading.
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
        // Grey is neither of the two backgrounds, so a canvas left unpainted fails the check
        // below.
        image.fill(Qt::gray);
        {
            // The painter has a block of its own so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            PaintWholeBoard(painter, QRectF(0, 0, kMapWidth, kMapHeight), table, 3, nullptr, background);
        }
        // The canvas inside its border, far from the markers and the axes.
        const QColor canvas = image.pixelColor(600, 300);
        EXPECT_EQ(canvas, background == MapBackground::White ? QColor(Qt::white) : kCanvasBlue);
        // Each marker's outline in the colour its legend shows (its bottom edge: the label's box
        // covers the top one on the screen's blue).
        const MarkerLayout layout = MarkerLayout::WholeBoard(table, 3);
        // The layout is built with the same table and the same 3 as the painting, so the centres
        // it gives are those of the markers drawn. The marker's box is relative to the centre,
        // hence the sums below.
        for (int i = 0; i < 2; ++i) {
            qint64 sx = 0, sy = 0;
            ASSERT_TRUE(layout.Centre(table.Row(i), &sx, &sy));
            const MarkerKind kind = MarkerKindOfVerdict(table.Row(i).result);
            const QRect outer = MarkerBoxesOf(kind).outer;
            EXPECT_EQ(image.pixelColor(int(sx) + outer.left(), int(sy) + outer.bottom()), MarkerColour(kind, background))
                << i << (background == MapBackground::White ? " white" : " screen");
        }
    }
    // On the screen's blue an OK marker keeps the pen colour of its style, while on white the not
    // measured one must have another colour.
    EXPECT_EQ(MarkerColour(MarkerKind::Ok, MapBackground::Screen), StyleOf(MarkerKind::Ok).penColor);
    EXPECT_NE(MarkerColour(MarkerKind::NotMeasured, MapBackground::White), StyleOf(MarkerKind::NotMeasured).penColor);
}

TEST(ReportPath, BesideTheWorkbookWithThePdfExtension)
{
    // Only the last extension is replaced, so the other dots in the name stay; a name without one
    // gets ".pdf" added.
    EXPECT_EQ(ReportPathFor("/data/lot.7.board20261222101112.xlsx"), "/data/lot.7.board20261222101112.pdf");
    EXPECT_EQ(ReportPathFor("/data/board"), "/data/board.pdf");
}
}
