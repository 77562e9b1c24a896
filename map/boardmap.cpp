/*
 * Paints the map of the board with a marker for each placed part, and finds the table row under a
 * click. A MarkerLayout turns board coordinates into pixels; PaintBoardMap walks the table with it
 * and leaves the strokes to a MapSurface. PainterMapSurface makes them through a QPainter, while
 * BoardMapPainter writes into its own image and keeps label pixels and a rendered drawing between
 * paints. Both use PaintDrawing for the board's primitives. The order of painting decides what
 * covers what, and the kept drawing is only as fresh as the last SetDrawing call.
 */
#include "map/boardmap.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "judge/textnumber.h"

namespace {
// StyleOf indexes this table with the numeric value of the MarkerKind, without a check, so the
// order here has to follow the enum.
const MarkerStyle kStyles[4] = {
    // Ok
    {8, 400, QColor(0, 255, 0), QColor(0, 255, 0), 3, 2, QPoint(-5, -8)},
    // Ng
    {10, 200, QColor(255, 0, 0), QColor(255, 0, 0), 5, 2, QPoint(-5, -8)},
    // NotMeasured
    {8, 400, QColor(25, 150, 25), QColor(250, 250, 55), 1, 2, QPoint(-5, -8)},
    // Current: the label in the marker's own yellow, not in the red of an NG
    {12, 700, QColor(255, 255, 0), QColor(255, 255, 0), 3, 3, QPoint(-5, -15)},
};

// Arial's cell (ascent + descent) is 1.117 of its em; fonts here are asked for by cell height.
// Label pixels kept at most, about 500 labels of the canvas's full width.
constexpr qint64 kLabelCacheBytes = 64 * 1024 * 1024;

constexpr double kArialCellPerEm = (1854.0 + 434.0) / 2048.0;

// The window fitted markers are placed in: inside the strict window, with room to the right
// and above for the labels.
constexpr double kFitLeft = 14, kFitRight = 1150, kFitTop = 18, kFitBottom = 622;

// Pixels a click may miss a marker's square by.
constexpr int kClickSlack = 3;

// The canvas: blue inside a black 1-pixel border; then the board drawing; the origin circle,
// box (1210, 630) to (1220, 640); the X axis with its arrow head pointing left, the Y axis with
// its head up. On a larger map the origin and the axes keep their place from its lower right
// corner.
void DrawDecorations(MapSurface &s, QSize size, const MarkerLayout &layout, const QString &current)
{
    const int w = size.width(), h = size.height();
    const int ox = w - kOriginFromRight, oy = h - kOriginFromBottom;
    // The whole canvas is filled black first; the blue fill, one pixel smaller on each side,
    // leaves the border standing.
    s.FillRect(0, 0, w, h, qRgb(0, 0, 0));
    s.FillRect(1, 1, w - 1, h - 1, kCanvasBlue.rgb());
    // The board comes after the fill, which would wipe it out, and before the origin and the axes,
    // which stay readable on top of it.
    s.DrawBoard(layout, current);
    s.DrawOrigin(QRect(ox - 5, oy - 5, 9, 9));
    // BoardMapPainter leaves out the end pixel of a line, so the shaft does not paint (10, oy);
    // both strokes of the arrow head start there and fill it in. The Y axis below works the same
    // way with (ox, 5).
    s.DrawLine(ox + 10, oy, 10, oy);
    s.DrawLine(10, oy, 15, oy - 5);
    s.DrawLine(10, oy, 15, oy + 5);
    s.DrawLine(ox, oy + 10, ox, 5);
    s.DrawLine(ox, 5, ox - 5, 10);
    s.DrawLine(ox, 5, ox + 5, 10);
}

// A ring and a crosshair around the current part, in a colour no marker has, so that it is found
// at a glance among the others.
void DrawCurrentRing(QPainter &painter, QPoint centre, int markerWidth)
{
    const int ring = kCurrentRingFactor * markerWidth / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kCurrentRingColour, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring, ring);
    // Each arm of the crosshair runs from half the ring's radius to one and a half times it,
    // leaving the middle free for the marker: with a ring of 20 the arms cover 10 to 30 pixels
    // from the centre.
    const int arm = ring + ring / 2;
    painter.drawLine(centre.x() - arm, centre.y(), centre.x() - ring / 2, centre.y());
    painter.drawLine(centre.x() + ring / 2, centre.y(), centre.x() + arm, centre.y());
    painter.drawLine(centre.x(), centre.y() - arm, centre.x(), centre.y() - ring / 2);
    painter.drawLine(centre.x(), centre.y() + ring / 2, centre.x(), centre.y() + arm);
    painter.restore();
}

QColor Mixed(const QColor &a, const QColor &b, double t)
{
    // Each channel moves linearly from a at t = 0 to b at t = 1.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}
}

// Keeps 40 percent of the colour and takes 60 percent of the canvas blue, so the result looks
// faded into the background without any transparency in the painting.
QColor Dimmed(const QColor &colour) { return Mixed(colour, kCanvasBlue, 0.6); }

QFont MarkerFont(MarkerKind kind)
{
    const MarkerStyle &style = StyleOf(kind);
    QFont font(QStringLiteral("Arial"));
    // setPixelSize takes the em, not the cell, hence the division: a cell of 8 pixels gives 7.16
    // and so a font of 7, a cell of 12 gives 10.74 and so 11. The lower bound of 1 is there
    // because Qt refuses a pixel size of zero.
    font.setPixelSize(qMax(1, qRound(style.fontHeight / kArialCellPerEm)));
    font.setWeight(static_cast<QFont::Weight>(style.fontWeight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setKerning(false);
    return font;
}

MarkerBoxes MarkerBoxesOf(MarkerKind kind)
{
    // The outline runs along the box's edge pixels (its right and bottom edges excluded),
    // a wide pen centred on them.
    const MarkerStyle &style = StyleOf(kind);
    const int half = style.halfSize, h = style.penWidth / 2;
    // The boxes are relative to the marker's centre. With halfSize 3 and penWidth 2, h is 1: the
    // outer box starts at -4 and is 8 wide, the inner one starts at -1 and is 2 wide, which leaves
    // an outline of 3 pixels on every side. With halfSize 1 the inner size would be -2; it is held
    // at 0 and the marker is solid.
    const int outer = -half - h, inner = -half + h + 1;
    return {QRect(outer, outer, 2 * (half + h), 2 * (half + h)),
            QRect(inner, inner, qMax(0, 2 * (half - h) - 2), qMax(0, 2 * (half - h) - 2))};
}

MarkerLayout MarkerLayout::Screen(const MapPlacement &placement)
{
    return View(ViewOfPlacement(placement, QSize(kMapWidth, kMapHeight)), QSize(kMapWidth, kMapHeight));
}

MarkerLayout MarkerLayout::View(const MapView &view, QSize mapSize, DrawingSide side)
{
    MarkerLayout layout;
    layout.m_view = view;
    layout.m_size = mapSize;
    layout.m_side = side;
    return layout;
}

QTransform MarkerLayout::BoardToPixel() const
{
    // The fitted matrix must give the same pixels as FittedCentre, or markers and drawing would
    // drift apart. The negative second scale turns the board's upward Y into the downward Y of
    // pixels.
    if (!m_fitted)
        return m_view.BoardToPixel();
    const double cx = (kFitLeft + kFitRight) / 2, cy = (kFitTop + kFitBottom) / 2;
    return QTransform(m_scale, 0, 0, -m_scale, cx - m_midX * m_scale, cy + m_midY * m_scale);
}

MarkerLayout MarkerLayout::WholeBoard(const ComponentTable &table, int rowCount, const BoardDrawing *drawing)
{
    MarkerLayout layout;
    layout.m_fitted = true;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    // The last row index is rowCount - 2, so a rowCount of 5 reads rows 0 to 3, and a rowCount of
    // 1 gives -1 and reads none. The table's capacity bounds it as well. The other walks over the
    // table here use the same limit.
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i) {
        const double x = TextToNumber(table.Row(i).x), y = TextToNumber(table.Row(i).y);
        // TextToNumber gives an infinity for a value beyond a double's range; one such row would
        // ruin the scale for the whole board, so it is left out.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        minX = any ? std::min(minX, x) : x;
        maxX = any ? std::max(maxX, x) : x;
        minY = any ? std::min(minY, y) : y;
        maxY = any ? std::max(maxY, y) : y;
        any = true;
    }
    if (drawing && !drawing->IsEmpty()) {
        const QRectF box = drawing->Extents();
        minX = any ? std::min(minX, box.left()) : box.left();
        maxX = any ? std::max(maxX, box.right()) : box.right();
        minY = any ? std::min(minY, box.top()) : box.top();
        maxY = any ? std::max(maxY, box.bottom()) : box.bottom();
    }
    // Halving before adding keeps the middle finite even when both limits are near the largest
    // double.
    layout.m_midX = minX / 2 + maxX / 2;
    layout.m_midY = minY / 2 + maxY / 2;
    const double width = maxX - minX, height = maxY - minY;
    const double fitW = kFitRight - kFitLeft, fitH = kFitBottom - kFitTop;
    // One scale serves both directions, the smaller of the two that fit. The window is 1136 by 604
    // pixels, so a board of 100 by 60 mm allows 11.36 and 10.07 and gets 10.07. A direction
    // without extent puts no limit on it, and with no extent at all, as for a single part, the
    // layout keeps its initial scale.
    if (std::isfinite(width) && std::isfinite(height) && (width > 0 || height > 0))
        layout.m_scale = std::min(width > 0 ? fitW / width : HUGE_VAL, height > 0 ? fitH / height : HUGE_VAL);
    return layout;
}

bool MarkerLayout::FittedCentre(const ComponentRow &row, qint64 *sx, qint64 *sy) const
{
    const double x = TextToNumber(row.x), y = TextToNumber(row.y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // The board keeps its orientation: X grows to the right, Y upwards, one scale for both.
    const double cx = (kFitLeft + kFitRight) / 2 + (x - m_midX) * m_scale;
    // Subtracted, because pixel rows grow downwards. The clamp that follows keeps a centre that
    // rounding or an initial scale pushes out of the window at its edge, and also bounds the value
    // before it becomes an integer.
    const double cy = (kFitTop + kFitBottom) / 2 - (y - m_midY) * m_scale;
    *sx = std::llround(std::clamp(cx, kFitLeft, kFitRight));
    *sy = std::llround(std::clamp(cy, kFitTop, kFitBottom));
    return true;
}

void PaintBoardMap(MapSurface &surface, const ComponentTable &table, int rowCount, int curRow,
                   const MarkerLayout &layout)
{
    // The current row is checked against the capacity only, not against rowCount, so a row past
    // the last listed one is still marked as current.
    const bool current = curRow >= 0 && curRow < table.Capacity();
    DrawDecorations(surface, layout.Size(), layout, current ? table.Row(curRow).loc : QString());
    qint64 sx = 0, sy = 0;
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    const bool everySide = layout.Side() == DrawingSide::Both;
    for (int i = 0; i <= last; ++i) {
        // Left for the end, so that its marker and label lie above those of its neighbours; drawn
        // here as well, it would appear twice, once in the colour of its verdict.
        if (i == curRow)
            continue;
        const ComponentRow &row = table.Row(i);
        if ((everySide || layout.Shows(row)) && layout.Centre(row, &sx, &sy))
            surface.DrawMarker(sx, sy, MarkerKindOfVerdict(row.result), row.loc);
    }
    if (current) {
        const ComponentRow &row = table.Row(curRow);
        if (layout.Shows(row) && layout.Centre(row, &sx, &sy))
            surface.DrawMarker(sx, sy, MarkerKind::Current, row.loc);
    }
}

std::optional<QRectF> BoardBox(const ComponentTable &table, int rowCount, const BoardDrawing *drawing, DrawingSide side)
{
    // Built only to ask Shows() about a side; its view and size play no part in the result.
    const MarkerLayout sideOnly = MarkerLayout::View(MapView(), QSize(kMapWidth, kMapHeight), side);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    const auto add = [&](double x0, double y0, double x1, double y1) {
        minX = any ? std::min(minX, x0) : x0;
        maxX = any ? std::max(maxX, x1) : x1;
        minY = any ? std::min(minY, y0) : y0;
        maxY = any ? std::max(maxY, y1) : y1;
        any = true;
    };
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i) {
        const ComponentRow &row = table.Row(i);
        const double x = TextToNumber(row.x), y = TextToNumber(row.y);
        if (std::isfinite(x) && std::isfinite(y) && sideOnly.Shows(row))
            add(x, y, x, y);
    }
    if (drawing && !drawing->IsEmpty()) {
        const QRectF box = drawing->Extents(side);
        // Extents gives an empty box at (0, 0) when the side has no primitive, and adding that
        // would stretch the result to the origin. A box that is flat in one direction only still
        // counts.
        if (box.width() > 0 || box.height() > 0)
            add(box.left(), box.top(), box.right(), box.bottom());
    }
    if (!any)
        return std::nullopt;
    // The coordinates are the board's own, so top() holds the smallest Y and bottom() the largest,
    // although Y points upwards.
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

std::optional<double> MirrorAxis(const ComponentTable &table, int rowCount, const BoardDrawing *drawing)
{
    // The board's outline is preferred because its middle does not depend on where the parts sit.
    // Without an edge the middle of the listed parts is used, those of both sides together, so the
    // axis does not move when the side shown changes.
    if (drawing)
        if (const auto outline = drawing->OutlineExtents())
            return outline->center().x();
    std::optional<double> minX, maxX;
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i) {
        const ComponentRow &row = table.Row(i);
        const double x = TextToNumber(row.x), y = TextToNumber(row.y);
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        minX = minX ? std::min(*minX, x) : x;
        maxX = maxX ? std::max(*maxX, x) : x;
    }
    // The two limits are set together, so testing one is enough. Parts at X 10 and 50 give an axis
    // at 30.
    if (!minX)
        return std::nullopt;
    return (*minX + *maxX) / 2;
}

QSet<QString> ListedReferences(const ComponentTable &table, int rowCount)
{
    QSet<QString> listed;
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    // The texts go in exactly as they stand, and PaintDrawing looks a primitive's reference up in
    // the same exact way; a difference in case is enough to draw the footprint dimmed.
    for (int i = 0; i <= last; ++i)
        listed.insert(table.Row(i).loc);
    return listed;
}

int RowAtPixel(const ComponentTable &table, int rowCount, const MarkerLayout &layout, QPoint pixel,
               const BoardDrawing *drawing)
{
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    int best = -1;
    qint64 bestDistance = 0;
    // The reach of the current marker's style is used for every row, whatever its own marker's
    // size, so a small marker is as easy to hit as a large one.
    const int reach = StyleOf(MarkerKind::Current).halfSize + kClickSlack;
    qint64 sx = 0, sy = 0;
    for (int i = 0; i <= last; ++i) {
        const ComponentRow &row = table.Row(i);
        if (!layout.Shows(row) || !layout.Centre(row, &sx, &sy))
            continue;
        const qint64 dx = std::abs(sx - pixel.x()), dy = std::abs(sy - pixel.y());
        if (dx > reach || dy > reach)
            continue;
        // The squared distance orders the candidates without a root. The comparison is strict, so
        // of two markers equally near the one in the earlier row wins.
        const qint64 d = dx * dx + dy * dy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // A marker within reach beats any footprint under the pointer; the drawing is consulted only
    // when no marker was hit.
    if (best >= 0 || !drawing)
        return best;
    const QTransform toBoard = layout.BoardToPixel().inverted();
    // The half pixel aims at the centre of the clicked pixel, and the inverted transform takes it
    // back to board coordinates, in which the footprint boxes are kept.
    const QPointF at = toBoard.map(QPointF(pixel) + QPointF(0.5, 0.5));
    QString reference;
    double smallest = 0;
    for (const BoardDrawing::Footprint &f : drawing->Footprints()) {
        if (layout.Side() != DrawingSide::Both && f.side != layout.Side())
            continue;
        if (!f.box.contains(at))
            continue;
        const double area = f.box.width() * f.box.height();
        // Where boxes overlap, the smallest one wins, so a small part inside the outline of a
        // large one can still be chosen. An empty reference can stand for no hit yet, because Add
        // makes no footprint without a reference.
        if (reference.isEmpty() || area < smallest) {
            reference = f.reference;
            smallest = area;
        }
    }
    // The drawing may hold footprints the table does not list, so the reference still has to be
    // looked up in the table.
    return reference.isEmpty() ? -1 : FindLocation(table, rowCount, reference);
}

void PaintDrawing(QPainter &p, const BoardDrawing &drawing, const QSet<QString> &listed, DrawingSide side,
                  const QTransform &transform, const std::vector<int> *only, bool highlight)
{
    const auto &all = drawing.Primitives();
    // Pixels per mm, taken from where the transform sends a unit step in X, so a turned or
    // mirrored view gives the same value. The lower limit keeps the division by scale further down
    // finite.
    const double scale = std::max(1e-9, std::hypot(transform.m11(), transform.m12()));
    // Pixels of the painter's device: lines and pads at least one pixel wide, whatever the zoom.
    const bool upright = transform.m12() == 0 && transform.m21() == 0;
    // With a list in only, k runs over that list and its entries are positions in
    // drawing.Primitives(), as OfReference returns them.
    const size_t count = only ? only->size() : all.size();
    // Colours by kind (edge, line, pad, pin 1), as drawn and dimmed.
    const QColor colours[2][4] = {{kEdgeColour, kFootprintColour, kPadColour, kPin1Colour},
                                  {Dimmed(kEdgeColour), Dimmed(kFootprintColour), Dimmed(kPadColour), Dimmed(kPin1Colour)}};
    const QTransform identity;
    // This replaces the painter's transform instead of adding to it: lines and upright pads are
    // mapped here and drawn in device pixels. The transform passed in must therefore already lead
    // to the device, and the caller has to save and restore the painter if it needs its old state.
    p.setTransform(identity);
    p.setBrush(Qt::NoBrush);
    // What lies off the device is not drawn (nor handed to the painter as a huge number).
    const QRectF device = QRectF(0, 0, p.device()->width(), p.device()->height()).adjusted(-4, -4, 4, 4);
    const auto onDevice = [&](const QRectF &r) {
        // The comparisons include equality, so the flat rectangle of a horizontal or vertical line
        // counts as visible too.
        return std::isfinite(r.left()) && std::isfinite(r.right()) && std::isfinite(r.top()) && std::isfinite(r.bottom())
            && r.right() >= device.left() && r.left() <= device.right() && r.bottom() >= device.top()
            && r.top() <= device.bottom();
    };
    QPen pen(Qt::NoPen);
    pen.setCapStyle(Qt::RoundCap);
    const QString *lastReference = nullptr;
    bool lastDim = false;
    for (size_t k = 0; k < count; ++k) {
        const DrawingPrimitive &d = all[only ? static_cast<size_t>((*only)[k]) : k];
        // A part has only a place and nothing to draw. It must also be skipped before the colour
        // lookup, as colours has four columns and its kind would index past them.
        if (d.kind == DrawingKind::Part)
            continue;
        if (side != DrawingSide::Both && d.side != DrawingSide::Both && d.side != side)
            continue;
        // A footprint's primitives come together: its reference is looked up once.
        if (!lastReference || *lastReference != d.reference) {
            lastReference = &d.reference;
            // A primitive without a reference, such as a piece of the board's outline, is never
            // dimmed, and neither is anything in a highlighted pass.
            lastDim = !highlight && !d.reference.isEmpty() && !listed.contains(d.reference);
        }
        const int kind = static_cast<int>(d.kind);
        QColor colour = colours[lastDim ? 1 : 0][kind];
        if (highlight)
            colour = d.kind == DrawingKind::Pin1 ? kPin1Colour : kHighlightColour;
        if (d.kind == DrawingKind::Edge || d.kind == DrawingKind::Line) {
            // A line of a pixel or less is drawn as the painter's thin line, the fastest it has.
            const double width = d.width * scale <= 1.5 ? 0.0 : d.width * scale;
            // The pen is set again only when its colour or width changes, which spares the painter
            // a state change for each line of a long run.
            if (pen.style() == Qt::NoPen || pen.color() != colour || pen.widthF() != width) {
                pen = QPen(colour, width, Qt::SolidLine, Qt::RoundCap);
                p.setPen(pen);
            }
            const QPointF a = transform.map(QPointF(d.x1, d.y1)), b = transform.map(QPointF(d.x2, d.y2));
            // The end points may come in any order, so the rectangle is normalised before the
            // test. The limit on length also drops a line that crosses the device but ends
            // extremely far away.
            if (onDevice(QRectF(a, b).normalized()) && std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()) < 1e7)
                p.drawLine(a, b);
            continue;
        }
        if (pen.style() != Qt::NoPen) {
            pen = QPen(Qt::NoPen);
            p.setPen(pen);
        }
        p.setBrush(colour);
        const PadShape shape = d.Shape();
        // The pad's full diagonal, used as the half side of a square around its centre, covers the
        // pad at any rotation, so the test may let through a pad just outside but does not lose a
        // visible one.
        const double reach = std::hypot(d.x2, d.y2);
        if (!onDevice(transform.mapRect(QRectF(d.x1 - reach, d.y1 - reach, 2 * reach, 2 * reach))))
            continue;
        const double quarter = std::fmod(std::abs(d.rotation), 90.0);
        // The remainder is 0 for 0, 90, 180 and 270 degrees. The short cut also needs a transform
        // that does not turn, as only then does a board rectangle stay a rectangle of the device.
        if (upright && quarter == 0) {
            // Turned by a multiple of 90 degrees: a box of the device, the common case.
            const bool across = std::fmod(std::abs(d.rotation), 180.0) != 0;
            // At 90 and 270 degrees width and height change places; at 0 and 180 they stay.
            const double w = across ? d.y2 : d.x2, h = across ? d.x2 : d.y2;
            QRectF box = transform.mapRect(QRectF(d.x1 - w / 2, d.y1 - h / 2, w, h));
            // Widened evenly on both sides so that the centre stays: a box 0.4 pixels wide grows
            // by 0.3 to the left and 0.3 to the right.
            if (box.width() < 1)
                box.adjust(-(1 - box.width()) / 2, 0, (1 - box.width()) / 2, 0);
            if (box.height() < 1)
                box.adjust(0, -(1 - box.height()) / 2, 0, (1 - box.height()) / 2);
            const double shorter = std::min(box.width(), box.height()) / 2;
            // Too small for its corners to show: a plain box.
            const bool corners = shorter >= 3 && (shape != PadShape::RoundRect || d.width * scale >= 1);
            switch (corners ? shape : PadShape::Rect) {
            case PadShape::Rect:
                p.fillRect(box, colour);
                break;
            case PadShape::RoundRect:
                // The radius comes in mm and is scaled here, because this box is in pixels. It is
                // limited to half the shorter side.
                p.drawRoundedRect(box, std::min(d.width * scale, shorter), std::min(d.width * scale, shorter));
                break;
            case PadShape::Circle:
                p.drawEllipse(box);
                break;
            case PadShape::Oval:
                p.drawRoundedRect(box, shorter, shorter);
                break;
            }
            continue;
        }
        // This branch draws in board units, so one pixel has to be expressed in mm: at 10 pixels
        // per mm it is 0.1.
        const double thinnest = 1.0 / scale;
        const double w = std::max(d.x2, thinnest), h = std::max(d.y2, thinnest);
        const QRectF box(-w / 2, -h / 2, w, h);
        // Qt applies the leftmost factor first: the pad is turned about its own centre, moved to
        // its place, and only then taken to the device. Turning it while still in board
        // coordinates lets a mirrored view mirror the rotation too.
        p.setTransform(QTransform().rotate(d.rotation) * QTransform::fromTranslate(d.x1, d.y1) * transform);
        switch (shape) {
        case PadShape::Rect:
            p.drawRect(box);
            break;
        case PadShape::RoundRect:
            p.drawRoundedRect(box, std::min(d.width, std::min(w, h) / 2), std::min(d.width, std::min(w, h) / 2));
            break;
        case PadShape::Circle:
            p.drawEllipse(box);
            break;
        case PadShape::Oval:
            p.drawRoundedRect(box, std::min(w, h) / 2, std::min(w, h) / 2);
            break;
        }
        // The next primitive may be a line or an upright pad, whose points are already in device
        // pixels, so the identity has to be back in place.
        p.setTransform(identity);
    }
}

void PainterMapSurface::DrawBoard(const MarkerLayout &layout, const QString &current)
{
    if (!m_drawing || m_drawing->IsEmpty())
        return;
    // PaintDrawing replaces transform, pen and brush, and the clip is narrowed here; restore gives
    // all of them back for the axes and markers that follow.
    m_painter.save();
    // Keeps the drawing off the one-pixel border, and intersecting preserves a clip the caller has
    // set.
    m_painter.setClipRect(QRect(1, 1, layout.Size().width() - 2, layout.Size().height() - 2), Qt::IntersectClip);
    // The layout leads to canvas pixels and the painter's own transform from there to its device.
    // Both go in, because PaintDrawing sets its transform outright.
    const QTransform transform = layout.BoardToPixel() * m_painter.transform();
    PaintDrawing(m_painter, *m_drawing, m_listed, layout.Side(), transform);
    // A second pass over the current part alone puts its highlighted footprint above everything
    // drawn in the first.
    if (!current.isEmpty())
        PaintDrawing(m_painter, *m_drawing, m_listed, layout.Side(), transform, &m_drawing->OfReference(current), true);
    m_painter.restore();
}

void PainterMapSurface::FillRect(int left, int top, int right, int bottom, QRgb colour)
{
    // right and bottom are exclusive, as in BoardMapPainter::FillRect, so an empty or reversed box
    // paints nothing.
    if (left < right && top < bottom)
        m_painter.fillRect(QRect(left, top, right - left, bottom - top), QColor(colour));
}

void PainterMapSurface::DrawLine(int x0, int y0, int x1, int y1)
{
    // Through the pixels' centres, one canvas pixel wide, as the screen draws them.
    QPen pen(Qt::black, 1);
    pen.setCapStyle(Qt::FlatCap);
    m_painter.setPen(pen);
    m_painter.drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(x1 + 0.5, y1 + 0.5));
}

void PainterMapSurface::DrawOrigin(const QRect &box)
{
    m_painter.setPen(QPen(Qt::black, 1));
    m_painter.setBrush(kCanvasBlue);
    m_painter.drawEllipse(QRectF(box).translated(0.5, 0.5));
}

void PainterMapSurface::DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label)
{
    const MarkerStyle &style = StyleOf(kind);
    const QPoint centre(static_cast<int>(cx), static_cast<int>(cy));
    const MarkerBoxes boxes = MarkerBoxesOf(kind);
    if (kind == MarkerKind::Current)
        DrawCurrentRing(m_painter, centre, boxes.outer.width());
    // The outline is made of two fills, the pen colour over the outer box and then blue over the
    // inner one, so the order matters. A marker without an inner box stays solid.
    m_painter.fillRect(boxes.outer.translated(centre), style.penColor);
    if (!boxes.inner.isEmpty())
        m_painter.fillRect(boxes.inner.translated(centre), kCanvasBlue);
    if (label.isEmpty())
        return;
    // Opaque text on the canvas blue, its box at the same corner as on screen.
    const QFont &font = m_fonts[static_cast<int>(kind)];
    const QFontMetrics metrics(font);
    const QPoint corner = centre + style.labelAt;
    m_painter.fillRect(QRect(corner, QSize(metrics.horizontalAdvance(label), metrics.height())), kCanvasBlue);
    m_painter.setFont(font);
    m_painter.setPen(style.textColor);
    // drawText takes the baseline, while labelAt gives the upper left corner, so the ascent is
    // added.
    m_painter.drawText(QPoint(corner.x(), corner.y() + metrics.ascent()), label);
}

MarkerKind MarkerKindOfVerdict(const QString &result)
{
    // Only the exact texts count; an empty result and any other spelling, such as "ok", are shown
    // as not measured.
    if (result == QLatin1String("OK"))
        return MarkerKind::Ok;
    if (result == QLatin1String("NG"))
        return MarkerKind::Ng;
    return MarkerKind::NotMeasured;
}

const MarkerStyle &StyleOf(MarkerKind kind) { return kStyles[static_cast<int>(kind)]; }

qint64 MapX(const QString &x, int zoom, int offsetX)
{
    // The offset is taken off in 64 bits, after scaling, so a far coordinate together with a large
    // offset does not wrap around and turn up inside the canvas.
    return qint64(kMapOriginX) + TruncateToInt(TextToNumber(x) * zoom) - offsetX;
}

qint64 MapY(const QString &y, int zoom, int offsetY)
{
    // The scaled Y is subtracted from the origin since pixel rows grow downwards; the offset has
    // the same sign as in MapX.
    return qint64(kMapOriginY) - TruncateToInt(TextToNumber(y) * zoom) - offsetY;
}

// Both limits are strict, so centres from 6 to 1209 across and from 6 to 629 down are visible.
bool IsMarkerVisible(qint64 sx, qint64 sy) { return 5 < sx && 5 < sy && sx < 1210 && sy < 630; }

BoardMapPainter::BoardMapPainter() : m_image(kMapWidth, kMapHeight, QImage::Format_RGB32)
{
    for (int k = 0; k < 4; ++k)
        m_fonts[k] = MarkerFont(static_cast<MarkerKind>(k));
    m_image.fill(Qt::white);
}

void BoardMapPainter::FillRect(int left, int top, int right, int bottom, QRgb colour)
{
    left = qMax(left, 0);
    top = qMax(top, 0);
    right = qMin(right, m_width);
    bottom = qMin(bottom, m_height);
    // A reversed range must not reach std::fill. The rows need no such test, as the loop simply
    // does not run.
    if (left >= right)
        return;
    for (int y = top; y < bottom; ++y)
        std::fill(Line(y) + left, Line(y) + right, colour);
}

void BoardMapPainter::DrawLine(int x0, int y0, int x1, int y1)
{
    // Bresenham, 1 pixel, black, the end point left out.
    const QRgb black = qRgb(0, 0, 0);
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // dy is held negative, so err weighs both directions at once, and one pass may step in X, in Y
    // or in both. From (10, 20) to (15, 15) dx is 5, dy is -5 and err starts at 0: both tests hold
    // each time and err returns to 0, which paints five diagonal pixels and stops before (15, 15).
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        // Points off the canvas are still walked, only not written, so a line that starts outside
        // enters at the right place.
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            Line(y)[x] = black;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void BoardMapPainter::DrawOrigin(const QRect &box)
{
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(kCanvasBlue);
    p.drawEllipse(box);
}

// Returns the pixels of a text in the style of a kind, rendered at its first use and kept under
// that kind and text. The reference points into the cache, so it is good only until the next call
// of Label or ForgetLabels.
const BoardMapPainter::LabelPixels &BoardMapPainter::Label(MarkerKind kind, const QString &text)
{
    QHash<QString, LabelPixels> &cache = m_labels[static_cast<int>(kind)];
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    // Labels of a workbook with many long texts cannot fill the memory: past the bound the
    // cache starts again.
    if (m_labelBytes > kLabelCacheBytes) {
        ForgetLabels();
        return Label(kind, text);
    }
    LabelPixels label;
    const QFont &font = m_fonts[static_cast<int>(kind)];
    const QFontMetrics metrics(font);
    // A label starts inside the canvas: what lies beyond its width is never seen.
    const int width = qMin(metrics.horizontalAdvance(text), m_width);
    // An empty text is cached too, with a width of 0 and no pixels, which DrawMarker takes as
    // nothing to copy.
    if (width > 0) {
        QImage image(width, metrics.height(), QImage::Format_RGB32);
        image.fill(kCanvasBlue);
        {
            // The inner block ends the painter before the image's rows are read.
            QPainter p(&image);
            p.setFont(font);
            p.setPen(StyleOf(kind).textColor);
            p.drawText(0, metrics.ascent(), text);
        }
        label.width = image.width();
        label.height = image.height();
        label.pixels.resize(static_cast<size_t>(label.width) * label.height);
        for (int y = 0; y < label.height; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            // Rows are stored without gaps, width pixels apart; DrawMarker relies on that when it
            // steps to a row.
            std::copy(line, line + label.width, label.pixels.begin() + static_cast<ptrdiff_t>(y) * label.width);
        }
    }
    // Counts the pixels and two bytes for each UTF-16 unit of the key.
    m_labelBytes += static_cast<qint64>(label.pixels.size() * sizeof(QRgb)) + text.size() * 2;
    return *cache.insert(text, std::move(label));
}

void BoardMapPainter::ForgetLabels()
{
    for (auto &cache : m_labels)
        cache.clear();
    // The byte count goes back together with the caches; left standing, it would keep Label above
    // its bound.
    m_labelBytes = 0;
}

void BoardMapPainter::DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label)
{
    const MarkerStyle &style = StyleOf(kind);
    // The centre is narrowed to int here, so callers must pass one already limited to the canvas
    // or near it.
    const int sx = static_cast<int>(cx);
    const int sy = static_cast<int>(cy);
    // Filled blue inside, the outline around it. One pass, row by row.
    const MarkerBoxes boxes = MarkerBoxesOf(kind);
    if (kind == MarkerKind::Current) {
        // The ring is painted first, so the marker and its label cover it, and the painter is gone
        // before pixels are written directly.
        QPainter painter(&m_image);
        DrawCurrentRing(painter, QPoint(sx, sy), boxes.outer.width());
    }
    const QRgb pen = style.penColor.rgb();
    const QRgb blue = kCanvasBlue.rgb();
    const int outerLeft = qMax(sx + boxes.outer.left(), 0);
    const int outerRight = qMin(sx + boxes.outer.left() + boxes.outer.width(), m_width);
    // The inner limits are held between the outer ones, in order, so none of the three fills of a
    // row gets a reversed range, even for a marker cut by the canvas's edge.
    const int innerLeft = qBound(outerLeft, sx + boxes.inner.left(), outerRight);
    const int innerRight = qBound(innerLeft, sx + boxes.inner.left() + boxes.inner.width(), outerRight);
    const int innerTop = sy + boxes.inner.top(), innerBottom = innerTop + boxes.inner.height();
    const int y0 = qMax(sy + boxes.outer.top(), 0);
    const int y1 = qMin(sy + boxes.outer.top() + boxes.outer.height(), m_height);
    for (int y = y0; y < y1; ++y) {
        QRgb *line = Line(y);
        // Rows above and below the inner box are outline from end to end. With an inner height of
        // 0 this holds for all rows.
        if (y < innerTop || y >= innerBottom) {
            std::fill(line + outerLeft, line + outerRight, pen);
        } else {
            std::fill(line + outerLeft, line + innerLeft, pen);
            std::fill(line + innerLeft, line + innerRight, blue);
            std::fill(line + innerRight, line + outerRight, pen);
        }
    }

    const LabelPixels &text = Label(kind, label);
    if (text.width == 0)
        return;
    // Opaque text on the canvas blue: the label's box is copied as it stands.
    const int lx = sx + style.labelAt.x();
    const int ly = sy + style.labelAt.y();
    const int x0 = qMax(lx, 0), x1 = qMin(lx + text.width, m_width);
    if (x0 >= x1)
        return;
    const int labelEnd = qMin(ly + text.height, m_height);
    for (int y = qMax(ly, 0); y < labelEnd; ++y) {
        const QRgb *src = text.pixels.data() + static_cast<ptrdiff_t>(y - ly) * text.width;
        // A label cut on the left skips its hidden columns in the source: with lx at -2, x0 is 0
        // and copying starts at the label's column 2.
        std::copy(src + (x0 - lx), src + (x1 - lx), Line(y) + x0);
    }
}

void BoardMapPainter::Paint(const ComponentTable &table, int rowCount, int curRow,
                            const MapPlacement &placement)
{
    // The view is made for the image's present size, so the axes keep their place after a Resize.
    Paint(table, rowCount, curRow, MarkerLayout::View(ViewOfPlacement(placement, m_image.size()), m_image.size()));
}

void BoardMapPainter::Paint(const ComponentTable &table, int rowCount, int curRow, const MarkerLayout &layout)
{
    // Raw lines of the image for the whole drawing: no detach check per pixel row.
    m_bits = m_image.bits();
    m_stride = m_image.bytesPerLine();
    PaintBoardMap(*this, table, rowCount, curRow, layout);
}

void BoardMapPainter::Resize(QSize size)
{
    // The canvas never gets smaller than kMapWidth by kMapHeight, each direction taken by itself.
    size = size.expandedTo(QSize(kMapWidth, kMapHeight));
    if (size == m_image.size())
        return;
    m_image = QImage(size, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_width = size.width();
    m_height = size.height();
    // A layer holding the whole drawing does not depend on the canvas size and is kept; one
    // rendered for the canvas alone is dropped.
    m_layer.valid = m_layer.valid && !m_layer.viewport;
}

// Only the pointer is kept, so the drawing has to outlive its use here. The layer is reset even
// for the same pointer, since nothing else notices that the contents or the listed references
// changed; call this again after either does.
void BoardMapPainter::SetDrawing(const BoardDrawing *drawing, QSet<QString> listed)
{
    m_drawing = drawing && !drawing->IsEmpty() ? drawing : nullptr;
    m_listed = std::move(listed);
    m_layer = Layer();
}

namespace {
// A drawing larger than this at its scale is drawn for the canvas only, and again when the
// view moves.
constexpr qint64 kLayerPixels = 12 * 1024 * 1024;
}

void BoardMapPainter::DrawBoard(const MarkerLayout &layout, const QString &current)
{
    // Fitted layouts get no drawing on this surface.
    if (!m_drawing || layout.Fitted())
        return;
    const MapView &view = layout.ViewOnScreen();
    const DrawingSide side = layout.Side();
    Layer &l = m_layer;
    // A layer of the whole drawing stays good while only the origin moves, so panning costs a copy
    // and no rendering. A layer made for the canvas also depends on the origin and the canvas
    // size.
    const bool same = l.valid && l.scale == view.scale && l.mirrored == view.mirrored && l.mirrorAt == view.mirrorAt
        && l.side == side
        && (!l.viewport || (l.originX == view.originX && l.originY == view.originY && l.size == m_image.size()));
    if (!same) {
        ++m_drawingRenders;
        // The drawing's box at this scale, relative to the origin.
        MapView atZero = view;
        // With the origin at 0 the box and the layer's position are relative to it, which is what
        // lets the layer be reused at another origin.
        atZero.originX = 0;
        atZero.originY = 0;
        const QRectF box = atZero.BoardToPixel().mapRect(m_drawing->Extents(side)).adjusted(-3, -3, 3, 3);
        // A box beyond any image (or no number at all) is drawn for the canvas alone.
        const bool sized = std::abs(box.left()) < 1e9 && std::abs(box.top()) < 1e9 && std::abs(box.right()) < 1e9
            && std::abs(box.bottom()) < 1e9;
        const qint64 left = sized ? static_cast<qint64>(std::floor(box.left())) : 0;
        const qint64 top = sized ? static_cast<qint64>(std::floor(box.top())) : 0;
        const qint64 width = sized ? static_cast<qint64>(std::ceil(box.right())) - left : 0;
        const qint64 height = sized ? static_cast<qint64>(std::ceil(box.bottom())) - top : 0;
        l = Layer();
        l.valid = true;
        l.scale = view.scale;
        l.mirrored = view.mirrored;
        l.mirrorAt = view.mirrorAt;
        l.side = side;
        QTransform transform;
        // The bound is 12582912 pixels: a drawing of 4000 by 3000 is kept whole, one of 4000 by
        // 3200 is rendered for the canvas.
        if (width > 0 && height > 0 && width * height <= kLayerPixels) {
            l.left = left;
            l.top = top;
            l.image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
            // Moves the box's corner to pixel (0, 0) of the layer. With left at -21 everything
            // shifts right by 21, and at an origin of 600 the layer is later copied in from column
            // 579.
            transform = atZero.BoardToPixel() * QTransform::fromTranslate(static_cast<double>(-left), static_cast<double>(-top));
        } else {
            l.viewport = true;
            l.originX = view.originX;
            l.originY = view.originY;
            l.size = m_image.size();
            // The negated origin cancels out when the layer is copied, so a canvas layer starts at
            // (0, 0).
            l.left = -view.originX;
            l.top = -view.originY;
            l.image = QImage(m_image.size(), QImage::Format_RGB32);
            transform = view.BoardToPixel();
        }
        l.image.fill(kCanvasBlue);
        QPainter p(&l.image);
        p.setRenderHint(QPainter::Antialiasing, false);
        PaintDrawing(p, *m_drawing, m_listed, side, transform);
    }
    // Copied in row by row, inside the canvas's border.
    const qint64 x0 = view.originX + l.left, y0 = view.originY + l.top;
    // Clamping both ends to the inside of the border also handles a layer that lies wholly
    // outside: both ends meet at the same value and nothing is copied.
    const int fromX = static_cast<int>(std::clamp<qint64>(x0, 1, m_width - 1));
    const int toX = static_cast<int>(std::clamp<qint64>(x0 + l.image.width(), 1, m_width - 1));
    const int fromY = static_cast<int>(std::clamp<qint64>(y0, 1, m_height - 1));
    const int toY = static_cast<int>(std::clamp<qint64>(y0 + l.image.height(), 1, m_height - 1));
    if (fromX < toX) {
        for (int y = fromY; y < toY; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(l.image.constScanLine(static_cast<int>(y - y0)));
            std::copy(src + (fromX - x0), src + (toX - x0), Line(y) + fromX);
        }
    }
    // The current part is painted on the canvas and not into the layer, so choosing another part
    // does not render the drawing again.
    if (current.isEmpty())
        return;
    const std::vector<int> &mine = m_drawing->OfReference(current);
    if (mine.empty())
        return;
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(QRect(1, 1, m_width - 2, m_height - 2));
    PaintDrawing(p, *m_drawing, m_listed, side, view.BoardToPixel(), &mine, true);
    p.end();
    // The painter may have detached or moved the pixels.
    m_bits = m_image.bits();
    m_stride = m_image.bytesPerLine();
}
