/*
 * Checks the map's arithmetic and the window layout without opening a window: plain values go in,
 * and the views, pixels, rows and rectangles that come back are compared. A MapView turns board
 * millimetres into pixels with a scale, an origin and, when mirrored, an axis. Fitting, zooming
 * and panning hand back a changed view, and following does so when the marker lies outside its
 * limits. The later tests fill a table and a drawing by hand, then ask which row is under a click
 * and how far the board reaches.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "app/windowlayout.h"
#include "map/boardmap.h"
#include "map/mapview.h"
#include "table/componenttable.h"

namespace {

const QSize kTemplateMap(kMapWidth, kMapHeight);

// Coordinates stay text because MapX and MapY read the text themselves, while the view gets the
// result of TextToNumber. Both routes have to land on the same pixel.
struct PlacementCase {
    const char *x, *y;
    int zoom, offsetX, offsetY;
};

class ViewOfPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ViewOfPlacementTest, PlacesMarkersAsTheTrackbarAndTheOriginDo)
{
    const PlacementCase &c = GetParam();
    const MapView v = ViewOfPlacement(MapPlacement{c.zoom, c.offsetX, c.offsetY}, kTemplateMap);
    EXPECT_EQ(v.X(TextToNumber(c.x)), MapX(c.x, c.zoom, c.offsetX)) << c.x;
    EXPECT_EQ(v.Y(TextToNumber(c.y)), MapY(c.y, c.zoom, c.offsetY)) << c.y;
    // A larger map keeps the origin 30 pixels from its lower right corner.
    const MapView big = ViewOfPlacement(MapPlacement{c.zoom, c.offsetX, c.offsetY}, QSize(1600, 900));
    // The scale does not depend on the map's size, so the marker moves by exactly the added width
    // and height.
    EXPECT_EQ(big.X(TextToNumber(c.x)), MapX(c.x, c.zoom, c.offsetX) + 1600 - kMapWidth);
    EXPECT_EQ(big.Y(TextToNumber(c.y)), MapY(c.y, c.zoom, c.offsetY) + 900 - kMapHeight);
}

// Besides ordinary decimals there are an empty text, a text that is no number, a zoom of 0, and
// 1e300, which no integer pixel can hold. Both routes must agree on these as well.
INSTANTIATE_TEST_SUITE_P(Cases, ViewOfPlacementTest,
                         ::testing::Values(PlacementCase{"-100.9", "10.9", 3, 0, 0}, PlacementCase{"12.5", "7", 0, 100, 35},
                                           PlacementCase{"10", "10", 5, 1215, 635}, PlacementCase{"", "abc", 5, 0, 0},
                                           PlacementCase{"-80", "40", 10, 0, 0}, PlacementCase{"1e300", "-1e300", 7, 3, 4},
                                           // offsets no dialog gives, which must not wrap round
                                           PlacementCase{"1", "1", 1, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()}));

TEST(MapView, WindowGrowsWithTheMap)
{
    // On the template map x 1209 is in and 1210 is out, and at the near side 6 is in and 5 is out.
    // The far limits move with the size: 1500 is in on a map 1600 wide.
    struct {
        qint64 sx, sy;
        QSize size;
        bool visible;
    } cases[] = {{1209, 629, kTemplateMap, true},  {1210, 100, kTemplateMap, false}, {600, 630, kTemplateMap, false},
                 {6, 6, kTemplateMap, true},        {5, 100, kTemplateMap, false},    {1500, 800, QSize(1600, 900), true},
                 {1565, 100, QSize(1600, 900), false}, {100, 865, QSize(1600, 900), false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsVisibleIn(c.sx, c.sy, c.size), c.visible) << c.sx << "," << c.sy;
    // The map is 3 pixels narrower and 2 lower than its canvas, as 1603 by 902 gives 1600 by 900.
    // A canvas of 100 by 100 still gets the template's size, so the map can be larger than what
    // holds it.
    EXPECT_EQ(MapSizeFor(QSize(1248, 667)), kTemplateMap);
    EXPECT_EQ(MapSizeFor(QSize(100, 100)), kTemplateMap);
    EXPECT_EQ(MapSizeFor(QSize(1603, 902)), QSize(1600, 900));
}

TEST(MapView, PixelAndBoardAreEachOthersInverseAlsoMirrored)
{
    for (bool mirrored : {false, true}) {
        MapView v;
        v.scale = 13.7;
        v.originX = 400;
        v.originY = 500;
        v.mirrored = mirrored;
        // Mirroring turns X into 2 * mirrorAt - X and leaves Y alone: with the axis at -20, a
        // point at -25 is drawn where -15 would be.
        v.mirrorAt = -20;
        for (QPointF p : {QPointF(0, 0), QPointF(-35.2, 12.5), QPointF(7, -3)}) {
            const QPointF back = v.Board(v.Pixel(p));
            EXPECT_NEAR(back.x(), p.x(), 1e-9);
            EXPECT_NEAR(back.y(), p.y(), 1e-9);
            // QPointF's == allows for rounding, so the transform has to match Pixel closely, not
            // bit for bit.
            EXPECT_EQ(v.BoardToPixel().map(p), v.Pixel(p));
            // A marker's centre is the exact pixel truncated toward the origin.
            EXPECT_LE(std::abs(v.X(p.x()) - v.Pixel(p).x()), 1.0);
        }
        // Mirrored, X turns about mirrorAt: a point right of it is drawn left of it.
        const double left = v.Pixel(QPointF(-25, 0)).x(), right = v.Pixel(QPointF(-15, 0)).x();
        EXPECT_EQ(left < right, !mirrored);
    }
}

struct FitCase {
    QRectF box;
    QSize size;
    bool mirrored;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, TheWholeBoxFillsTheMarkerWindow)
{
    const FitCase &c = GetParam();
    MapView start;
    start.mirrored = c.mirrored;
    // An axis through the middle of the box turns the box onto itself, so the mirrored case has
    // the same limits to meet.
    start.mirrorAt = c.box.center().x();
    const MapView v = FitView(start, c.box, c.size);
    // mapRect returns a normalised rectangle, so top() is the upper side on the screen although
    // board Y grows upward.
    const QRectF pixels = v.BoardToPixel().mapRect(c.box);
    // Inside the window with room for the labels, touching its sides along one direction.
    EXPECT_GE(pixels.left(), 13.5);
    EXPECT_GE(pixels.top(), 17.5);
    EXPECT_LE(pixels.right(), c.size.width() - 94.5);
    EXPECT_LE(pixels.bottom(), c.size.height() - 42.5);
    // Labels get 14, 18, 95 and 43 pixels at the left, top, right and bottom. The tighter
    // direction sets the scale: a box 2 by 400 on a 1600 by 900 map has 900 - 43 - 18 = 839 pixels
    // of height, about 2.1 per mm, and is then some 4 pixels wide. So the larger ratio is 1 and
    // the other may be far smaller.
    const double fillW = pixels.width() / (c.size.width() - 95 - 14), fillH = pixels.height() / (c.size.height() - 43 - 18);
    EXPECT_NEAR(std::max(fillW, fillH), 1.0, 0.01);
    for (QPointF corner : {c.box.topLeft(), c.box.bottomRight()})
        EXPECT_TRUE(IsVisibleIn(v.X(corner.x()), v.Y(corner.y()), c.size));
}

INSTANTIATE_TEST_SUITE_P(Cases, FitTest,
                         ::testing::Values(FitCase{QRectF(-40, 10, 30, 30), kTemplateMap, false},  // a 30 mm board
                                           FitCase{QRectF(-90, 10, 80, 60), kTemplateMap, false},  // an 80 mm board
                                           FitCase{QRectF(100, -200, 300, 20), kTemplateMap, false},
                                           FitCase{QRectF(-40, 10, 30, 30), QSize(1900, 1000), true},
                                           FitCase{QRectF(-5, 3, 2, 400), QSize(1600, 900), false}));

TEST(MapView, FittingAPointKeepsTheScaleAndCentresIt)
{
    MapView start;
    start.scale = 7;
    // A box without width or height gives nothing to compute a scale from, so the view's own 7
    // stays. The point goes midway between the left margin of 14 and the right limit kMapWidth -
    // 95, which is left of the map's own middle.
    const MapView v = FitView(start, QRectF(-30, 20, 0, 0), kTemplateMap);
    EXPECT_EQ(v.scale, 7);
    EXPECT_NEAR(static_cast<double>(v.X(-30)), (14 + kMapWidth - 95) / 2.0, 1.0);
}

TEST(MapView, FollowMovesOnlyForAMarkerOutsideAndPutsItInTheMiddle)
{
    MapView v;
    v.scale = 10;
    // These limits are tighter than those of IsVisibleIn: x 1198 or y 618 already moves the map,
    // though markers up to 1209 and 629 are still visible.
    struct {
        qint64 sx, sy;
        bool moves;
    } cases[] = {{600, 300, false}, {18, 18, false}, {16, 300, true},  {1197, 300, false}, {1198, 300, true},
                 {600, 617, false}, {600, 618, true}, {-500, -90, true}, {5000, 4000, true}};
    for (const auto &c : cases) {
        const auto moved = FollowView(v, c.sx, c.sy, kTemplateMap);
        EXPECT_EQ(moved.has_value(), c.moves) << c.sx << "," << c.sy;
        if (!moved)
            continue;
        EXPECT_EQ(moved->scale, v.scale);
        // With the scale unchanged, a marker shifts by as much as the origin does, so its new
        // pixel needs no board position.
        const qint64 nx = c.sx + (moved->originX - v.originX), ny = c.sy + (moved->originY - v.originY);
        EXPECT_EQ(nx, (kMapWidth - 30) / 2);
        EXPECT_EQ(ny, (kMapHeight - 30) / 2);
        // Following the marker again from its new place must give nothing, or repeated calls would
        // keep shifting the map.
        EXPECT_FALSE(FollowView(*moved, nx, ny, kTemplateMap).has_value());
    }
}

TEST(MapView, ZoomKeepsThePointUnderThePointer)
{
    for (bool mirrored : {false, true}) {
        for (double factor : {1.25, 0.8, 1.25 * 1.25 * 1.25, 0.5}) {
            MapView v;
            v.scale = 6;
            v.originX = 900;
            v.originY = 560;
            v.mirrored = mirrored;
            v.mirrorAt = -50;
            const QPointF pointer(321, 234);
            // The board point is read through the old view, before zooming, and sent through the
            // new one below.
            const QPointF under = v.Board(pointer);
            const MapView z = ZoomedAbout(v, pointer, factor);
            EXPECT_NEAR(z.scale, 6 * factor, 1e-12);
            const QPointF after = z.Pixel(under);
            EXPECT_NEAR(after.x(), pointer.x(), 1.0) << factor;
            EXPECT_NEAR(after.y(), pointer.y(), 1.0) << factor;
        }
    }
    MapView v;
    EXPECT_EQ(ZoomedAbout(v, QPointF(10, 10), 1e9).scale, kMaxScale);
    EXPECT_EQ(ZoomedAbout(v, QPointF(10, 10), 1e-9).scale, kMinScale);
    v.scale = 0; // zoom 0 of the trackbar
    // Zero times 1.25 is still zero, so without the lower limit zooming in could not leave this
    // scale.
    EXPECT_EQ(ZoomedAbout(v, QPointF(10, 10), 1.25).scale, kMinScale);
    // The origin moves by the drag in pixels, whatever the scale, which is 0 here.
    const MapView p = Panned(v, QPoint(-30, 12));
    EXPECT_EQ(p.originX, v.originX - 30);
    EXPECT_EQ(p.originY, v.originY + 12);
}

TEST(WindowLayout, TheListAndTheMapTakeTheExtraRoom)
{
    const QRect list(10, 10, 1137, 88), map(10, 99, 1248, 667);
    // Of 150 added pixels of height the list takes 50 (88 to 138) and the map 100 (667 to 767), so
    // the map starts 50 lower. Both take the full 300 of width.
    struct {
        QRect base;
        Anchor anchor;
        QRect placed; // in a window 300 wider and 150 higher
    } cases[] = {
        {list, Anchor::List, QRect(10, 10, 1437, 138)},
        {map, Anchor::Map, QRect(10, 149, 1548, 767)},
        {QRect(1159, 10, 97, 21), Anchor::Right, QRect(1459, 10, 97, 21)},   // Open File
        {QRect(1159, 76, 97, 19), Anchor::Right, QRect(1459, 76, 97, 19)},   // Clear Data
        {QRect(202, 792, 73, 22), Anchor::Bottom, QRect(202, 942, 73, 22)},  // the location field
        {QRect(1030, 780, 135, 21), Anchor::Bottom, QRect(1030, 930, 135, 21)}, // Origin setting
    };
    for (const auto &c : cases) {
        if (c.anchor != Anchor::List && c.anchor != Anchor::Map) {
            EXPECT_EQ(AnchorOf(c.base, list, map), c.anchor) << c.base.x() << "," << c.base.y();
        }
        EXPECT_EQ(Placed(c.base, c.anchor, QSize(300, 150)), c.placed) << c.base.x() << "," << c.base.y();
        EXPECT_EQ(Placed(c.base, c.anchor, QSize(0, 0)), c.base);
        // Smaller than the template, as on a 1280 x 800 screen: the list and the map give up the
        // room, the controls right of and below the map come closer.
        const QRect smaller = Placed(c.base, c.anchor, QSize(-9, -114));
        if (c.anchor == Anchor::List) {
            EXPECT_EQ(smaller, c.base.adjusted(0, 0, -9, 0));
        } else if (c.anchor == Anchor::Map) {
            // A shrinking window leaves the list its height, so the map's top stays at 99 and the
            // map alone loses the 114, from 667 to 553.
            EXPECT_EQ(smaller, c.base.adjusted(0, 0, -9, -114));
        } else if (c.anchor == Anchor::Right) {
            EXPECT_EQ(smaller, c.base.translated(-9, 0));
        } else if (c.anchor == Anchor::Bottom) {
            EXPECT_EQ(smaller, c.base.translated(0, -114));
        }
    }
}

TEST(FindLocation, AnExactMatchFirstThenAnyLetterCase)
{
    ComponentTable t;
    // Rows 0 and 2 differ in letter case alone, so "R1" has to pass over row 0, while "c7" falls
    // back to row 1.
    const char *locs[] = {"r1", "C7", "R1", "q3"};
    for (int i = 0; i < 4; ++i)
        t.Row(i).loc = locs[i];
    struct {
        const char *text;
        int row;
    } cases[] = {{"R1", 2}, {"r1", 0}, {"c7", 1}, {"Q3", 3}, {"R1 ", -1}, {"", -1}, {"C", -1}};
    // The count is one more than the rows searched: 5 covers rows 0 to 3. A trailing space or a
    // mere beginning such as "C" is no match.
    for (const auto &c : cases)
        EXPECT_EQ(FindLocation(t, 5, c.text), c.row) << c.text;
    EXPECT_EQ(FindLocation(t, 2, "R1"), 0); // only row 0 loaded: in another case
    // A count of 1 leaves no row to search, so even row 0's exact text is not found.
    EXPECT_EQ(FindLocation(t, 1, "r1"), -1);
}

class HitTest : public ::testing::Test {
protected:
    ComponentTable table;
    BoardDrawing drawing;
    MapView view;
    void SetUp() override
    {
        const char *rows[][4] = {{"R1", "-50", "20", "T"}, {"C2", "-49", "20", "B"}, {"U1", "-20", "30", "T"}};
        for (int i = 0; i < 3; ++i) {
            ComponentRow &r = table.Row(i);
            r.loc = rows[i][0];
            r.x = rows[i][1];
            r.y = rows[i][2];
            r.r = rows[i][3];
        }
        // With 10 pixels per mm and Y upward, R1 at -50, 20 lands on 1100 - 500 = 600 and 600 -
        // 200 = 400.
        view.scale = 10;
        view.originX = 1100;
        view.originY = 600;
        // U1's footprint: a pad 8 mm wide; u5 is a footprint that is no row.
        for (const char *ref : {"U1", "u5"}) {
            DrawingPrimitive pad;
            pad.kind = DrawingKind::Pad;
            pad.side = DrawingSide::Top;
            pad.reference = ref;
            pad.x1 = ref[0] == 'U' ? -20 : -80;
            pad.y1 = 30;
            // For a pad, x1 and y1 are the centre and x2 and y2 the width and height; for the
            // edges and lines further down they are the second end.
            pad.x2 = 8;
            pad.y2 = 4;
            pad.text = "rect";
            drawing.Add(pad);
        }
    }
    int At(QPoint p, DrawingSide side = DrawingSide::Both)
    {
        // The count of 4 stands for the three rows filled in SetUp.
        return RowAtPixel(table, 4, MarkerLayout::View(view, kTemplateMap, side), p, &drawing);
    }
};

TEST_F(HitTest, AClickPicksTheNearestMarkerThenTheFootprintUnderIt)
{
    // R1 at (600, 400), C2 ten pixels to its right, U1 at (900, 300).
    EXPECT_EQ(At(QPoint(600, 400)), 0);
    EXPECT_EQ(At(QPoint(603, 402)), 0);
    // Seven pixels from R1 but three from C2, so the nearer marker wins.
    EXPECT_EQ(At(QPoint(607, 400)), 1);
    EXPECT_EQ(At(QPoint(610, 397)), 1);
    EXPECT_EQ(At(QPoint(605, 420)), -1);
    EXPECT_EQ(At(QPoint(900, 300)), 2);
    // The pad reaches 4 mm, or 40 pixels, to either side of x 900: 935 is on it and 945 is not.
    EXPECT_EQ(At(QPoint(935, 310)), 2); // on U1's pad, far from its marker
    EXPECT_EQ(At(QPoint(945, 310)), -1);
    EXPECT_EQ(At(QPoint(300, 300)), -1); // u5's pad: no row is named u5
    // A side shows its own markers and footprints alone.
    EXPECT_EQ(At(QPoint(604, 400)), 0);
    EXPECT_EQ(At(QPoint(606, 400)), 1);
    // C2 is nearer but is not shown on the top, so R1 is picked from six pixels away.
    EXPECT_EQ(At(QPoint(606, 400), DrawingSide::Top), 0);
    EXPECT_EQ(At(QPoint(604, 400), DrawingSide::Bottom), 1);
    EXPECT_EQ(At(QPoint(935, 310), DrawingSide::Bottom), -1);
}

TEST_F(HitTest, TheBottomTurnsAboutTheOutlinesMiddleElseThePositionsMiddle)
{
    // No outline in the drawing: the rows' positions, whatever the pads reach.
    const auto positions = MirrorAxis(table, 4, &drawing);
    ASSERT_TRUE(positions);
    const auto rowsOnly = MirrorAxis(table, 4, nullptr);
    ASSERT_TRUE(rowsOnly);
    // The rows run from X -50 to -20, middle -35. Counting the pads, -84 to -16, would give -50.
    EXPECT_DOUBLE_EQ(*positions, *rowsOnly);
    const QRectF box = *BoardBox(table, 4, nullptr, DrawingSide::Both);
    EXPECT_DOUBLE_EQ(*positions, box.center().x());
    // An outline, with a footprint's line sticking out past it: the outline's middle.
    BoardDrawing outlined = drawing;
    const QPointF corners[] = {{-100, 0}, {-10, 0}, {-10, 50}, {-100, 50}};
    for (int i = 0; i < 4; ++i) {
        DrawingPrimitive e;
        e.kind = DrawingKind::Edge;
        e.x1 = corners[i].x();
        e.y1 = corners[i].y();
        // The modulo joins the last corner to the first and closes the outline.
        e.x2 = corners[(i + 1) % 4].x();
        e.y2 = corners[(i + 1) % 4].y();
        e.width = 0.1;
        outlined.Add(e);
    }
    DrawingPrimitive out;
    out.kind = DrawingKind::Line;
    out.side = DrawingSide::Top;
    out.reference = "R1";
    out.x1 = -20;
    out.x2 = 30; // 40 mm past the outline
    out.width = 0.05;
    outlined.Add(out);
    const auto axis = MirrorAxis(table, 4, &outlined);
    ASSERT_TRUE(axis);
    // The edges run from -100 to -10, middle -55; taking in the line that ends at 30 would give
    // -35.
    EXPECT_DOUBLE_EQ(*axis, -55);
    EXPECT_FALSE(MirrorAxis(table, 1, nullptr));
}

TEST_F(HitTest, TheBoxOfABoardIsItsRowsAndItsDrawingOnTheSideShown)
{
    const auto both = BoardBox(table, 4, &drawing, DrawingSide::Both);
    ASSERT_TRUE(both);
    // The pad of u5 counts here although no row has that name: -80 - 4 = -84.
    EXPECT_DOUBLE_EQ(both->left(), -84);
    EXPECT_DOUBLE_EQ(both->right(), -16);
    EXPECT_DOUBLE_EQ(both->top(), 20);
    EXPECT_DOUBLE_EQ(both->bottom(), 32);
    const auto bottom = BoardBox(table, 4, &drawing, DrawingSide::Bottom);
    ASSERT_TRUE(bottom);
    EXPECT_DOUBLE_EQ(bottom->left(), -49);
    // C2 is alone on the bottom, so the box has no width yet is still a result. Test the optional
    // for absence, not the rectangle for emptiness.
    EXPECT_DOUBLE_EQ(bottom->width(), 0);
    EXPECT_FALSE(BoardBox(table, 1, nullptr, DrawingSide::Both));
}

}  // namespace
