#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

#include "map/boardmap.h"
#include "report/boardpicture.h"
#include "table/componenttable.h"

namespace {

// A small board: an outline 40 x 30 mm, R1 on top with its two pads (pin 1 left) and a
// courtyard, C2 on the bottom, and U9, a footprint no row names. Rows have no labels, so
// every pixel near a marker is known.
class DrawingPixels : public ::testing::Test {
protected:
    ComponentTable table;
    BoardDrawing drawing;
    BoardMapPainter painter;
    const QRgb blue = qRgb(0, 0, 255);

    void SetUp() override
    {
        const auto segment = [&](DrawingKind kind, DrawingSide side, const char *ref, double x1, double y1, double x2,
                                 double y2, double width) {
            DrawingPrimitive p;
            p.kind = kind;
            p.side = side;
            p.reference = ref;
            p.x1 = x1;
            p.y1 = y1;
            p.x2 = x2;
            p.y2 = y2;
            p.width = width;
            drawing.Add(p);
        };
        const auto pad = [&](DrawingKind kind, DrawingSide side, const char *ref, double x, double y, double w, double h,
                             double rotation, const char *shape) {
            DrawingPrimitive p;
            p.kind = kind;
            p.side = side;
            p.reference = ref;
            p.x1 = x;
            p.y1 = y;
            p.x2 = w;
            p.y2 = h;
            p.rotation = rotation;
            p.text = shape;
            drawing.Add(p);
        };
        // The outline from (-50, 10) to (-10, 40).
        segment(DrawingKind::Edge, DrawingSide::Both, "", -50, 10, -10, 10, 0.2);
        segment(DrawingKind::Edge, DrawingSide::Both, "", -10, 10, -10, 40, 0.2);
        segment(DrawingKind::Edge, DrawingSide::Both, "", -10, 40, -50, 40, 0.2);
        segment(DrawingKind::Edge, DrawingSide::Both, "", -50, 40, -50, 10, 0.2);
        // R1 at (-40, 20): pads 2 x 3 mm at +-3 mm, turned by 90 degrees they would be 3 x 2.
        pad(DrawingKind::Pin1, DrawingSide::Top, "R1", -43, 20, 2, 3, 0, "rect");
        pad(DrawingKind::Pad, DrawingSide::Top, "R1", -37, 20, 2, 3, 0, "roundrect");
        segment(DrawingKind::Line, DrawingSide::Top, "R1", -46, 23, -34, 23, 0.1);
        // C2 at (-20, 30) on the bottom, a circular pad.
        pad(DrawingKind::Pin1, DrawingSide::Bottom, "C2", -20, 33, 2, 2, 0, "circle");
        // U9, not in the table: an oval pad turned by 90 degrees, 6 long and 2 wide.
        pad(DrawingKind::Pad, DrawingSide::Top, "U9", -20, 15, 6, 2, 90, "oval");

        const char *rows[][4] = {{"R1", "-40", "20", "T"}, {"C2", "-20", "30", "B"}};
        for (int i = 0; i < 2; ++i) {
            table.Row(i).loc = rows[i][0];
            table.Row(i).x = rows[i][1];
            table.Row(i).y = rows[i][2];
            table.Row(i).r = rows[i][3];
        }
        painter.SetDrawing(&drawing, ListedReferences(table, 3));
    }

    MapView View(double scale = 10) const
    {
        MapView v;
        v.scale = scale;
        v.originX = 1100;
        v.originY = 600;
        return v;
    }
    void Paint(const MapView &v, DrawingSide side = DrawingSide::Both, int cur = -1, QSize size = QSize(kMapWidth, kMapHeight))
    {
        painter.Resize(size);
        // Rows without labels: no glyph pixels near anything checked.
        ComponentTable unlabeled = table;
        for (int i = 0; i < 2; ++i)
            unlabeled.Row(i).loc.clear();
        // The highlight goes by the current row's location: keep it for that row alone.
        if (cur >= 0)
            unlabeled.Row(cur).loc = table.Row(cur).loc;
        painter.Paint(unlabeled, 3, cur < 0 ? 5000 : cur, MarkerLayout::View(v, size, side));
    }
    QRgb At(const MapView &v, double x, double y) const
    {
        const QPointF p = v.Pixel(QPointF(x, y));
        return painter.Image().pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    }
};

TEST_F(DrawingPixels, OutlinePadsAndFootprintsStandWhereTheTransformPutsThem)
{
    const MapView v = View();
    Paint(v);
    // The outline's pieces, on their lines, away from the corners.
    EXPECT_EQ(At(v, -30, 10), kEdgeColour.rgb());
    EXPECT_EQ(At(v, -10, 25), kEdgeColour.rgb());
    EXPECT_EQ(At(v, -30, 40), kEdgeColour.rgb());
    EXPECT_EQ(At(v, -30, 12), blue);
    // R1's pin 1 and its other pad, both 20 by 30 pixels.
    EXPECT_EQ(At(v, -43, 20.5), kPin1Colour.rgb());
    EXPECT_EQ(At(v, -43.8, 21.2), kPin1Colour.rgb());
    EXPECT_EQ(At(v, -37, 21), kPadColour.rgb());
    EXPECT_EQ(At(v, -43, 22), blue); // just above the pad
    // Its courtyard line.
    EXPECT_EQ(At(v, -36, 23), kFootprintColour.rgb());
    // U9 is no row: dimmed, and its pad turned upright (2 wide, 6 high).
    EXPECT_EQ(At(v, -20, 17.5), Dimmed(kPadColour).rgb());
    EXPECT_EQ(At(v, -21.5, 15), blue);
    // The markers stay on top: R1's (not measured) outline is pale yellow, its inside blue.
    const qint64 sx = v.X(-40), sy = v.Y(20);
    EXPECT_EQ(painter.Image().pixel(sx - 2, sy), StyleOf(MarkerKind::NotMeasured).penColor.rgb());
    EXPECT_EQ(painter.Image().pixel(sx, sy), blue);
}

TEST_F(DrawingPixels, TheCurrentRowsFootprintIsHighlighted)
{
    const MapView v = View();
    Paint(v, DrawingSide::Both, 0);
    EXPECT_EQ(At(v, -37, 21), kHighlightColour.rgb());
    EXPECT_EQ(At(v, -36, 23), kHighlightColour.rgb());
    EXPECT_EQ(At(v, -43, 20.5), kPin1Colour.rgb()); // pin 1 stays told apart
    // C2's pad is not the current row's.
    EXPECT_EQ(At(v, -20, 33.5), kPin1Colour.rgb());
    EXPECT_EQ(At(v, -20, 15), Dimmed(kPadColour).rgb());
}

TEST_F(DrawingPixels, ASideShowsItsOwnPartsAndTheBottomIsSeenFromBelow)
{
    MapView v = View();
    Paint(v, DrawingSide::Top);
    EXPECT_EQ(At(v, -20, 33.5), blue); // C2 is on the bottom
    EXPECT_EQ(At(v, -37, 21), kPadColour.rgb());
    EXPECT_EQ(At(v, -30, 10), kEdgeColour.rgb()); // the outline is seen from both sides

    v.mirrored = true;
    v.mirrorAt = -30; // the board's middle
    Paint(v, DrawingSide::Bottom);
    // C2 at X -20 is drawn where X -40 was; R1 is gone; the outline stays where it was.
    EXPECT_EQ(At(v, -20, 33.5), kPin1Colour.rgb());
    EXPECT_EQ(painter.Image().pixel(static_cast<int>(View().Pixel(QPointF(-40, 33.5)).x()),
                                    static_cast<int>(View().Pixel(QPointF(-40, 33.5)).y())),
              kPin1Colour.rgb());
    EXPECT_EQ(At(v, -37, 21), blue);
    EXPECT_EQ(At(v, -50, 25), kEdgeColour.rgb());
    EXPECT_EQ(At(v, -10, 25), kEdgeColour.rgb());
    // C2's marker is drawn mirrored too; R1's is not drawn.
    const qint64 sx = v.X(-20), sy = v.Y(30);
    EXPECT_EQ(sx, View().X(-40));
    EXPECT_EQ(painter.Image().pixel(sx - 2, sy), StyleOf(MarkerKind::NotMeasured).penColor.rgb());
    const qint64 rx = v.X(-40), ry = v.Y(20);
    EXPECT_EQ(painter.Image().pixel(rx + 2, ry), blue);
}

TEST_F(DrawingPixels, TheDrawingIsDrawnOncePerScaleAndSideAndMovedWithTheView)
{
    MapView v = View();
    Paint(v);
    EXPECT_EQ(painter.DrawingRenders(), 1);
    for (int dx : {-200, 35, 120}) {
        const MapView moved = Panned(v, QPoint(dx, dx / 3));
        Paint(moved);
        EXPECT_EQ(At(moved, -43, 20.5), kPin1Colour.rgb()) << dx;
        EXPECT_EQ(At(moved, -30, 10), kEdgeColour.rgb()) << dx;
    }
    EXPECT_EQ(painter.DrawingRenders(), 1);
    Paint(View(12));
    EXPECT_EQ(painter.DrawingRenders(), 2);
    EXPECT_EQ(At(View(12), -37, 21), kPadColour.rgb());
    Paint(View(12), DrawingSide::Top);
    EXPECT_EQ(painter.DrawingRenders(), 3);
    Paint(View(12), DrawingSide::Top);
    EXPECT_EQ(painter.DrawingRenders(), 3);
}

TEST_F(DrawingPixels, AtAScaleTooLargeToKeepWholeTheCanvasAloneIsDrawn)
{
    // 200 pixels a mm: the board would be 8000 x 6000 pixels; R1's middle at (600, 300).
    MapView v;
    v.scale = 200;
    v.originX = 600 + 40 * 200;
    v.originY = 300 + 20 * 200;
    Paint(v);
    EXPECT_EQ(painter.DrawingRenders(), 1);
    EXPECT_EQ(At(v, -37.5, 20.3), kPadColour.rgb());
    EXPECT_EQ(At(v, -40, 20.3), blue); // between the pads
    Paint(Panned(v, QPoint(-300, 0)));
    EXPECT_EQ(painter.DrawingRenders(), 2);
    EXPECT_EQ(At(Panned(v, QPoint(-300, 0)), -37.5, 20.3), kPadColour.rgb());
    EXPECT_EQ(At(Panned(v, QPoint(-300, 0)), -39, 20.3), blue);
}

TEST_F(DrawingPixels, ALargerMapKeepsTheOriginNearItsLowerRightCorner)
{
    const QSize size(1600, 900);
    Paint(ViewOfPlacement(MapPlacement{5, 0, 0}, size), DrawingSide::Both, -1, size);
    const QImage &img = painter.Image();
    ASSERT_EQ(img.size(), size);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1599, 899), qRgb(0, 0, 0));
    // The axes through (1570, 870) and the origin circle around it.
    EXPECT_EQ(img.pixel(800, 870), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1570, 400), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1570, 865), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1215, 635), blue);
    // R1's pin 1 at zoom 5 from that origin.
    const MapView v = ViewOfPlacement(MapPlacement{5, 0, 0}, size);
    EXPECT_EQ(v.originX, 1570);
    EXPECT_EQ(At(v, -43.2, 20.5), kPin1Colour.rgb());
}

TEST_F(DrawingPixels, TheReportsPictureOfTheWholeBoardDrawsTheDrawingToo)
{
    const QImage image = WholeBoardImage(table, 3, 2, &drawing);
    const MarkerLayout layout = MarkerLayout::WholeBoard(table, 3, &drawing);
    const QTransform t = layout.BoardToPixel() * QTransform::fromScale(2, 2);
    const auto at = [&](double x, double y) {
        const QPointF p = t.map(QPointF(x, y));
        return image.pixel(static_cast<int>(p.x()), static_cast<int>(p.y()));
    };
    EXPECT_EQ(at(-37, 21), kPadColour.rgb());
    EXPECT_EQ(at(-43, 21), kPin1Colour.rgb());
    EXPECT_EQ(at(-20, 17.5), Dimmed(kPadColour).rgb());
    EXPECT_EQ(at(-30, 30), blue);
    // The whole outline is inside the picture's window.
    for (QPointF corner : {QPointF(-50, 10), QPointF(-10, 40)}) {
        const QPointF p = layout.BoardToPixel().map(corner);
        EXPECT_TRUE(IsVisibleIn(std::llround(p.x()), std::llround(p.y()), QSize(kMapWidth, kMapHeight)));
    }
}

}  // namespace
