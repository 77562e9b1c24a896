/*
 * Draws the component markers, over the board drawing when there is one, as a whole-board map or
 * as one side of the board. Both ways build a MarkerLayout, scale the painter from canvas to
 * target and hand a surface to PaintBoardMap, which calls back into it. PaperMapSurface is the
 * surface for white paper: it replaces the background, the origin and the markers and inherits the
 * rest. A side's canvas is sized from the board's outline first, and its layout is then fitted to
 * that size.
 */
#include "report/boardpicture.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QColor kPaper(Qt::white);

// The print colours: on white the screen's bright green and yellow outlines would not show.
QColor PrintColour(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::Ok:
        return QColor(0, 150, 0);
    case MarkerKind::Ng:
        return QColor(220, 0, 0);
    case MarkerKind::NotMeasured:
        return QColor(120, 120, 120);
    // Leaves the switch for the orange below. With no default case, a compiler can warn when a new
    // kind is not handled here.
    case MarkerKind::Current:
        break;
    }
    return QColor(230, 150, 0);
}

// The screen's drawing with the canvas blue turned into paper and the markers in print colours.
class PaperMapSurface : public PainterMapSurface {
public:
    // The painter is kept by reference here for the overrides, so it must outlive the surface.
    PaperMapSurface(QPainter &painter, const BoardDrawing *drawing, QSet<QString> listed, bool ringNg = false)
        : PainterMapSurface(painter, drawing, std::move(listed)), m_p(painter), m_ringNg(ringNg)
    {
    }

    void FillRect(int left, int top, int right, int bottom, QRgb colour) override
    {
        // Only the exact canvas blue is replaced; other fills keep their colour.
        PainterMapSurface::FillRect(left, top, right, bottom, colour == kCanvasBlue.rgb() ? kPaper.rgb() : colour);
    }
    void DrawOrigin(const QRect &box) override
    {
        m_p.setPen(QPen(Qt::black, 1));
        m_p.setBrush(kPaper);
        // Half a pixel moves the outline onto pixel centres, where a pen one unit wide covers
        // whole pixels at scale 1.
        m_p.drawEllipse(QRectF(box).translated(0.5, 0.5));
    }
    void DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label) override
    {
        const MarkerStyle &style = StyleOf(kind);
        const QPoint centre(static_cast<int>(cx), static_cast<int>(cy));
        const MarkerBoxes boxes = MarkerBoxesOf(kind);
        const QColor colour = PrintColour(kind);
        if (m_ringNg && kind == MarkerKind::Ng) {
            // Called out: a ring around the part, a little apart from its label.
            const double ring = kCurrentRingFactor * boxes.outer.width() / 2.0;
            // The save and restore keep the ring's pen, brush and antialiasing from reaching the
            // marker and label drawn after it.
            m_p.save();
            m_p.setRenderHint(QPainter::Antialiasing);
            m_p.setPen(QPen(colour, 1.5));
            m_p.setBrush(Qt::NoBrush);
            m_p.drawEllipse(QPointF(centre) + QPointF(0.5, 0.5), ring, ring);
            m_p.restore();
        }
        // The outer box is filled first and the inner one painted over it in paper colour, which
        // leaves a frame. A kind with an empty inner box stays a solid block.
        m_p.fillRect(boxes.outer.translated(centre), colour);
        if (!boxes.inner.isEmpty())
            m_p.fillRect(boxes.inner.translated(centre), kPaper);
        if (label.isEmpty())
            return;
        const QFont font = MarkerFont(kind);
        const QFontMetrics metrics(font);
        const QPoint corner = centre + style.labelAt;
        m_p.setFont(font);
        m_p.setPen(colour);
        // The label position is the text's top-left corner, but drawText wants the baseline, so
        // the ascent is added: a corner at y 40 with an ascent of 11 draws at y 51.
        m_p.drawText(QPoint(corner.x(), corner.y() + metrics.ascent()), label);
    }

private:
    QPainter &m_p;
    bool m_ringNg;
};

// A side's canvas: this wide, the height the board's shape asks for within these bounds.
constexpr int kSideCanvasWidth = 560;
constexpr int kSideCanvasMinHeight = 240, kSideCanvasMaxHeight = 760;
// The marker window's margins a fitted view keeps (left + right, top + bottom).
constexpr int kFitMarginsX = 14 + 95, kFitMarginsY = 18 + 43;
}

QColor MarkerColour(MarkerKind kind, MapBackground background)
{
    return background == MapBackground::White ? PrintColour(kind) : StyleOf(kind).penColor;
}

void PaintWholeBoard(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                     const BoardDrawing *drawing, MapBackground background)
{
    // Only the target's width sets the scale; a width of 2490 gives 2. The height is not looked
    // at, so the caller must leave room for the canvas in proportion.
    const double scale = target.width() / kMapWidth;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    // Set after the scaling, so the clip is in canvas units.
    painter.setClipRect(QRect(0, 0, kMapWidth, kMapHeight));
    const MarkerLayout layout = MarkerLayout::WholeBoard(table, rowCount, drawing);
    QSet<QString> listed = drawing ? ListedReferences(table, rowCount) : QSet<QString>();
    if (background == MapBackground::White) {
        PaperMapSurface surface(painter, drawing, std::move(listed));
        PaintBoardMap(surface, table, rowCount, -1, layout);
    } else {
        PainterMapSurface surface(painter, drawing, std::move(listed));
        PaintBoardMap(surface, table, rowCount, -1, layout);
    }
    painter.restore();
}

QImage WholeBoardImage(const ComponentTable &table, int rowCount, int scale, const BoardDrawing *drawing)
{
    // A scale of 2 gives 2490 x 1330 pixels. A new QImage holds undefined pixels, hence the fill
    // before painting.
    QImage image(kMapWidth * scale, kMapHeight * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintWholeBoard(painter, QRectF(0, 0, image.width(), image.height()), table, rowCount, drawing);
    return image;
}

// One pass over the footprints; an empty drawing gives false.
bool DrawingHasBothSides(const BoardDrawing &drawing)
{
    bool top = false, bottom = false;
    for (const BoardDrawing::Footprint &f : drawing.Footprints()) {
        top = top || f.side == DrawingSide::Top;
        bottom = bottom || f.side == DrawingSide::Bottom;
    }
    return top && bottom;
}

QSize BoardSideCanvas(const ComponentTable &table, int rowCount, const BoardDrawing *drawing, DrawingSide side)
{
    // The fallback keeps the whole map's proportions, 665 * 560 / 1245 = 299, for a side with no
    // box or one without width, which could not be divided by.
    int height = kMapHeight * kSideCanvasWidth / kMapWidth;
    if (const auto box = BoardBox(table, rowCount, drawing, side); box && box->width() > 0) {
        // The board fills the width left between the margins, and the height follows: a box of 100
        // x 50 gives 451 * 50 / 100 + 61 = 286.5, cut to 286. A box of 100 x 10 gives 106.1 and is
        // raised to 240.
        const double h = (kSideCanvasWidth - kFitMarginsX) * box->height() / box->width() + kFitMarginsY;
        // A clamp would let a NaN through, and converting that to int is undefined.
        if (std::isfinite(h))
            height = static_cast<int>(std::clamp(h, double(kSideCanvasMinHeight), double(kSideCanvasMaxHeight)));
    }
    return QSize(kSideCanvasWidth, height);
}

MarkerLayout BoardSideLayout(const ComponentTable &table, int rowCount, const BoardDrawing *drawing, DrawingSide side)
{
    const QSize size = BoardSideCanvas(table, rowCount, drawing, side);
    MapView view = ViewOfPlacement(MapPlacement{}, size);
    // The mirroring is set before the fit, so that FitView works on the view already turned. The
    // axis is asked for without a side, so it belongs to the board and not to this side's box.
    view.mirrored = side == DrawingSide::Bottom;
    view.mirrorAt = MirrorAxis(table, rowCount, drawing).value_or(0);
    if (const auto box = BoardBox(table, rowCount, drawing, side))
        view = FitView(view, *box, size);
    return MarkerLayout::View(view, size, side);
}

void PaintBoardSide(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                    const BoardDrawing *drawing, DrawingSide side)
{
    // The canvas size is read back from the layout, so scale and clip match what the markers were
    // laid out for. A target 1120 wide gives a scale of 2.
    const MarkerLayout layout = BoardSideLayout(table, rowCount, drawing, side);
    const double scale = target.width() / layout.Size().width();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    painter.setClipRect(QRect(QPoint(0, 0), layout.Size()));
    // The last argument turns on the rings around NG parts, which the whole-board map leaves off.
    PaperMapSurface surface(painter, drawing, drawing ? ListedReferences(table, rowCount) : QSet<QString>(), true);
    PaintBoardMap(surface, table, rowCount, -1, layout);
    painter.restore();
}
