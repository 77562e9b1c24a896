#include <QColor>
#include <QPainter>
#include <gtest/gtest.h>

#include "map/boardmap.h"
#include "peakmemory.h"
#include "table/componenttable.h"

namespace {
struct TransformCase {
    const char *x, *y;
    int zoom, offsetX, offsetY;
    qint64 sx, sy;
};

class TransformTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, TruncatesTowardZeroAndShifts)
{
    const TransformCase &c = GetParam();
    EXPECT_EQ(MapX(c.x, c.zoom, c.offsetX), c.sx) << c.x;
    EXPECT_EQ(MapY(c.y, c.zoom, c.offsetY), c.sy) << c.y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransformTest,
    ::testing::Values(TransformCase{"-100.9", "10.9", 3, 0, 0, 913, 603},
                      TransformCase{"100.9", "-10.9", 3, 0, 0, 1517, 667},
                      TransformCase{"12.5", "7", 0, 0, 0, 1215, 635},          // zoom 0: all at the origin
                      TransformCase{"12.5", "7", 0, 100, 35, 1115, 600},
                      TransformCase{"10", "10", 5, 1215, 635, 50, -50},
                      TransformCase{"", "abc", 5, 0, 0, 1215, 635},            // no number reads 0
                      TransformCase{"0x10", " 2", 10, 0, 0, 1215, 615}));

TEST(Transform, ValuesBeyondIntegersNeverLandInTheWindow)
{
    for (int zoom : {0, 1, 10}) {
        for (const char *huge : {"1e999", "-1e999", "1e300", "-1e300"}) {
            EXPECT_FALSE(IsMarkerVisible(MapX(huge, zoom, 0), 300)) << huge << " zoom " << zoom;
            EXPECT_FALSE(IsMarkerVisible(600, MapY(huge, zoom, 0))) << huge << " zoom " << zoom;
        }
    }
    EXPECT_EQ(TruncateToInt(-302.7), -302);
    EXPECT_EQ(TruncateToInt(302.7), 302);
    EXPECT_EQ(TruncateToInt(3e9), std::numeric_limits<int>::min());
}

TEST(Transform, VisibleWindowIsStrict)
{
    struct {
        qint64 sx, sy;
        bool visible;
    } cases[] = {{5, 100, false}, {6, 100, true}, {1209, 100, true}, {1210, 100, false},
                 {600, 5, false}, {600, 6, true}, {600, 629, true},  {600, 630, false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsMarkerVisible(c.sx, c.sy), c.visible) << c.sx << "," << c.sy;
}

TEST(MarkerStyle, ChosenByExactVerdict)
{
    EXPECT_EQ(MarkerKindOfVerdict("OK"), MarkerKind::Ok);
    EXPECT_EQ(MarkerKindOfVerdict("NG"), MarkerKind::Ng);
    EXPECT_EQ(MarkerKindOfVerdict(""), MarkerKind::NotMeasured);
    EXPECT_EQ(MarkerKindOfVerdict("ok"), MarkerKind::NotMeasured);
    EXPECT_EQ(MarkerKindOfVerdict(" OK"), MarkerKind::NotMeasured);
    EXPECT_EQ(MarkerKindOfVerdict("passed"), MarkerKind::NotMeasured);
}

// Pixel tests: rows with empty locations draw no label, so every pixel of a marker is known.
class MapPixels : public ::testing::Test {
protected:
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb pale = qRgb(250, 250, 55);
    const QRgb yellow = qRgb(255, 255, 0);

    ComponentTable table;
    BoardMapPainter painter;
    int rows = 0;

    // Adds a row whose centre lands at (sx, sy) with zoom 1 and no offsets.
    void Add(int sx, int sy, const char *verdict, const char *loc = "")
    {
        ComponentRow &r = table.Row(rows++);
        r.x = QString::number(sx - kMapOriginX);
        r.y = QString::number(kMapOriginY - sy);
        r.result = verdict;
        r.loc = loc;
    }
    QRgb At(int x, int y) const { return painter.Image().pixel(x, y) | 0xFF000000u; }
    void Paint(int current) { painter.Paint(table, rows + 1, current, MapPlacement{1, 0, 0}); }
};

TEST_F(MapPixels, DecorationsStandWhereTheyBelong)
{
    Paint(0); // row 0 is empty: the current marker sits on the origin, outside the window
    EXPECT_EQ(painter.Image().size(), QSize(1245, 665));
    EXPECT_EQ(At(0, 0), black);
    EXPECT_EQ(At(1244, 664), black);
    EXPECT_EQ(At(600, 0), black);
    EXPECT_EQ(At(0, 300), black);
    EXPECT_EQ(At(1, 1), blue);
    EXPECT_EQ(At(1243, 663), blue);
    // X axis from 1225 leftwards to its arrow head at 10
    EXPECT_EQ(At(1225, 635), black);
    EXPECT_EQ(At(1226, 635), blue);
    EXPECT_EQ(At(600, 635), black);
    EXPECT_EQ(At(10, 635), black);
    EXPECT_EQ(At(12, 633), black);
    EXPECT_EQ(At(12, 637), black);
    EXPECT_EQ(At(9, 635), blue);
    // Y axis from 645 upwards to its arrow head at 5
    EXPECT_EQ(At(1215, 645), black);
    EXPECT_EQ(At(1215, 646), blue);
    EXPECT_EQ(At(1215, 300), black);
    EXPECT_EQ(At(1215, 5), black);
    EXPECT_EQ(At(1213, 7), black);
    EXPECT_EQ(At(1217, 7), black);
    EXPECT_EQ(At(1215, 4), blue);
    // the origin circle: outline on its box's edge, blue inside
    EXPECT_EQ(At(1215, 630), black);
    EXPECT_EQ(At(1210, 635), black);
    EXPECT_EQ(At(1212, 632), blue);
}

TEST_F(MapPixels, EachVerdictHasItsOutlineAndTheBlueFill)
{
    Add(300, 300, "");   // row 0, current
    Add(200, 200, "OK");
    Add(400, 200, "NG");
    Add(600, 200, "");
    Add(800, 200, "passed");
    Paint(0);

    // OK: 3-pixel green outline centred on the 4-pixel box's edges
    EXPECT_EQ(At(200, 201), green);
    EXPECT_EQ(At(197, 200), green);
    EXPECT_EQ(At(202, 202), green);
    EXPECT_EQ(At(196, 200), blue);
    EXPECT_EQ(At(203, 200), blue);
    // NG: 5-pixel red outline
    EXPECT_EQ(At(396, 200), red);
    EXPECT_EQ(At(403, 203), red);
    EXPECT_EQ(At(395, 200), blue);
    EXPECT_EQ(At(404, 200), blue);
    // not measured: 1-pixel pale yellow ring, 2 x 2 blue inside
    EXPECT_EQ(At(598, 199), pale);
    EXPECT_EQ(At(601, 201), pale);
    EXPECT_EQ(At(599, 199), blue);
    EXPECT_EQ(At(600, 200), blue);
    EXPECT_EQ(At(602, 200), blue);
    // another verdict text: drawn as not measured
    EXPECT_EQ(At(798, 199), pale);
    EXPECT_EQ(At(800, 200), blue);
    // the current row: yellow outline of its 6-pixel square, blue inside
    EXPECT_EQ(At(296, 300), yellow);
    EXPECT_EQ(At(303, 303), yellow);
    EXPECT_EQ(At(300, 300), blue);
    EXPECT_EQ(At(295, 300), blue);
    EXPECT_EQ(At(304, 300), blue);
}

TEST_F(MapPixels, CurrentRowCoversAnEarlierRowAtTheSamePlace)
{
    Add(500, 400, "NG");
    Add(500, 400, "OK");
    Add(500, 400, "");
    Paint(1);
    EXPECT_EQ(At(500, 400), blue);   // the current square's inside, not red
    EXPECT_EQ(At(496, 400), yellow); // its outline
    EXPECT_EQ(At(498, 400), yellow); // where the NG outline was red
    EXPECT_EQ(At(503, 403), yellow);

    Paint(99); // no current row among them: the last drawn wins
    EXPECT_EQ(At(500, 400), blue);
    EXPECT_EQ(At(498, 400), pale);
    EXPECT_EQ(At(497, 400), green);
}

TEST_F(MapPixels, TheCurrentPartHasARingAndCrosshairInAColourNoMarkerUses)
{
    Add(300, 300, "");
    Add(200, 200, "OK");
    Add(400, 200, "NG");
    Add(600, 200, "");
    Paint(0);
    const QRgb ring = kCurrentRingColour.rgb() | 0xFF000000u;
    // No marker, label or drawing colour is the ring's.
    for (MarkerKind kind : {MarkerKind::Ok, MarkerKind::Ng, MarkerKind::NotMeasured, MarkerKind::Current}) {
        EXPECT_NE(StyleOf(kind).penColor.rgb() | 0xFF000000u, ring);
        EXPECT_NE(StyleOf(kind).textColor.rgb() | 0xFF000000u, ring);
    }
    for (const QColor &c : {kEdgeColour, kPadColour, kPin1Colour, kFootprintColour, kHighlightColour, kCanvasBlue})
        EXPECT_NE(c.rgb() | 0xFF000000u, ring);
    // The ring at least three times the marker's size around it, on every side, and the
    // crosshair's arms beyond it.
    const int marker = MarkerBoxesOf(MarkerKind::Current).outer.width();
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int d = 1; d < 60; ++d) {
        if (At(300 - d, 300) == ring) left = d;
        if (At(300 + d, 300) == ring) right = d;
        if (At(300, 300 - d) == ring) top = d;
        if (At(300, 300 + d) == ring) bottom = d;
    }
    for (int reach : {left, right, top, bottom})
        EXPECT_GE(2 * reach, 3 * marker) << reach << " " << marker;
    // The other markers have none.
    int ringPixels = 0;
    for (int y = 150; y < 250; ++y)
        for (int x = 150; x < 650; ++x)
            ringPixels += At(x, y) == ring;
    EXPECT_EQ(ringPixels, 0);
}

TEST_F(MapPixels, CentresOutsideTheWindowAreNotDrawn)
{
    Add(5, 300, "NG");
    Add(1210, 300, "NG");
    Add(600, 630, "NG");
    Add(6, 400, "NG");
    Paint(99);
    for (int dx = -3; dx <= 3; ++dx) {
        EXPECT_EQ(At(5 + dx, 300), blue);
        EXPECT_EQ(At(1210 + dx, 300), blue);
        EXPECT_EQ(At(600 + dx, 629), blue);
    }
    EXPECT_EQ(At(6, 400), red);
}

TEST_F(MapPixels, LabelsStandAboveAndRightOfTheCentre)
{
    Add(300, 300, "OK", "R12");
    Add(700, 300, "OK", "");
    Paint(99);
    auto nonBlue = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) != blue && At(x, y) != green;
        return n;
    };
    EXPECT_GT(nonBlue(295, 292, 320, 299), 0); // glyphs, in the label's colour or blended
    EXPECT_EQ(nonBlue(695, 292, 720, 299), 0);
    // nothing of the label reaches left of its corner
    EXPECT_EQ(nonBlue(285, 290, 294, 299), 0);
}

TEST_F(MapPixels, AnEmptyTableStillDrawsTheCurrentMarkerFromRowZero)
{
    painter.Paint(table, 1, 0, MapPlacement{5, 100, 100});
    EXPECT_EQ(At(1115, 535), blue);
    EXPECT_EQ(At(1112, 535), yellow);
    painter.Paint(table, 1, 0, MapPlacement{5, 0, 0});
    EXPECT_EQ(At(1212, 635), black); // only the axes at the origin
}

TEST_F(MapPixels, LongLabelsKeepTheirCacheBoundedAndItEmpties)
{
    // Fifty markers, each labelled with a different text far wider than the canvas.
    for (int i = 0; i < 50; ++i) {
        Add(100 + i * 20, 300, i % 2 ? "OK" : "NG");
        table.Row(i).loc = QString("L%1 ").arg(i) + QString(20000, QChar('W'));
    }
    const qint64 before = RestartPeakMemory();
    ASSERT_GT(before, 0);
    for (int current = 0; current < 50; current += 7)
        Paint(current);
    EXPECT_LT(PeakMemoryMb() - before, 64);
    // at most one canvas-wide label per text and style
    EXPECT_GT(painter.LabelBytes(), 0);
    EXPECT_LE(painter.LabelBytes(), qint64(100) * kMapWidth * 20 * 4 + qint64(100) * 20100 * 2);
    painter.ForgetLabels();
    EXPECT_EQ(painter.LabelBytes(), 0);
}

TEST_F(MapPixels, APainterDrawsTheSameMapAsTheScreenImage)
{
    Add(300, 300, "");
    Add(200, 200, "OK");
    Add(400, 200, "NG");
    Add(600, 200, "");
    Add(800, 200, "passed");
    Add(500, 400, "NG");
    Add(500, 400, "OK"); // a later row covers an earlier one alike
    Paint(0);
    QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        PainterMapSurface surface(p);
        PaintBoardMap(surface, table, rows + 1, 0, MarkerLayout::Screen(MapPlacement{1, 0, 0}));
    }
    // Every marker pixel alike; the border, the canvas and the axes too, but for the odd
    // pixel where a painter's line and the pixel-stepping line part at a slope.
    int differing = 0;
    for (int y = 0; y < kMapHeight; ++y) {
        for (int x = 0; x < kMapWidth; ++x) {
            const bool nearMarker = y > 190 && y < 410 && x > 190 && x < 810;
            const bool same = (image.pixel(x, y) | 0xFF000000u) == At(x, y);
            if (nearMarker) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            differing += !same;
        }
    }
    EXPECT_LT(differing, 40);
}

TEST(WholeBoard, EveryRowWithAPositionLandsInTheWindowWhateverTheScreenShows)
{
    ComponentTable table;
    const std::vector<std::pair<const char *, const char *>> positions = {
        {"-1000", "0"}, {"2000", "50"}, {"0", "-300"}, {"12.5", "7.25"}, {"abc", ""}, {"1e999", "3"}};
    for (size_t i = 0; i < positions.size(); ++i) {
        table.Row(int(i)).x = positions[i].first;
        table.Row(int(i)).y = positions[i].second;
    }
    const int rowCount = int(positions.size()) + 1;
    const MarkerLayout layout = MarkerLayout::WholeBoard(table, rowCount);
    std::vector<QPoint> centres;
    for (size_t i = 0; i + 1 < positions.size(); ++i) {
        qint64 sx = 0, sy = 0;
        ASSERT_TRUE(layout.Centre(table.Row(int(i)), &sx, &sy)) << i;
        EXPECT_TRUE(IsMarkerVisible(sx, sy)) << i << ": " << sx << "," << sy;
        centres.emplace_back(int(sx), int(sy));
    }
    qint64 sx = 0, sy = 0;
    EXPECT_FALSE(layout.Centre(table.Row(5), &sx, &sy)); // no finite position
    // One scale for both axes, X to the right and Y upwards: the widest span fills the width.
    EXPECT_LT(centres[0].x(), centres[3].x());
    EXPECT_LT(centres[3].x(), centres[1].x());
    EXPECT_GT(centres[1].x() - centres[0].x(), 1000);
    EXPECT_GT(centres[2].y(), centres[1].y());
    EXPECT_NEAR(double(centres[2].y() - centres[1].y()) / (centres[1].x() - centres[0].x()), 350.0 / 3000, 0.01);
    // "abc" and "" read as 0: a third of the way from the left, 300 of the 350 up from the bottom.
    EXPECT_NEAR(centres[4].x(), centres[0].x() + (centres[1].x() - centres[0].x()) / 3.0, 1);
    EXPECT_NEAR(centres[4].y(), centres[2].y() - (centres[2].y() - centres[1].y()) * 300 / 350.0, 1);

    // A single position sits in the middle.
    ComponentTable one;
    one.Row(0).x = "-5";
    one.Row(0).y = "5";
    ASSERT_TRUE(MarkerLayout::WholeBoard(one, 2).Centre(one.Row(0), &sx, &sy));
    EXPECT_TRUE(IsMarkerVisible(sx, sy));
    EXPECT_NEAR(sx, 582, 1);
    EXPECT_NEAR(sy, 320, 1);
}
}
