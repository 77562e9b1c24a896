#include "map/boardmap.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "judge/textnumber.h"

namespace {
const MarkerStyle kStyles[4] = {
    // Ok
    {8, 400, QColor(0, 255, 0), QColor(0, 255, 0), 3, 2, QPoint(-5, -8)},
    // Ng
    {10, 200, QColor(255, 0, 0), QColor(255, 0, 0), 5, 2, QPoint(-5, -8)},
    // NotMeasured
    {8, 400, QColor(25, 150, 25), QColor(250, 250, 55), 1, 2, QPoint(-5, -8)},
    // Current
    {12, 700, QColor(255, 0, 0), QColor(255, 255, 0), 3, 3, QPoint(-5, -15)},
};

// Arial's cell (ascent + descent) is 1.117 of its em; fonts here are asked for by cell height.
constexpr double kArialCellPerEm = (1854.0 + 434.0) / 2048.0;

// The window fitted markers are placed in: inside the strict window, with room to the right
// and above for the labels.
constexpr double kFitLeft = 14, kFitRight = 1150, kFitTop = 18, kFitBottom = 622;

// The canvas: blue inside a black 1-pixel border; the origin circle, box (1210, 630) to
// (1220, 640); the X axis with its arrow head pointing left, the Y axis with its head up.
void DrawDecorations(MapSurface &s)
{
    s.FillRect(0, 0, kMapWidth, kMapHeight, qRgb(0, 0, 0));
    s.FillRect(1, 1, kMapWidth - 1, kMapHeight - 1, kCanvasBlue.rgb());
    s.DrawOrigin(QRect(1210, 630, 9, 9));
    s.DrawLine(1225, 635, 10, 635);
    s.DrawLine(10, 635, 15, 630);
    s.DrawLine(10, 635, 15, 640);
    s.DrawLine(1215, 645, 1215, 5);
    s.DrawLine(1215, 5, 1210, 10);
    s.DrawLine(1215, 5, 1220, 10);
}
}

QFont MarkerFont(MarkerKind kind)
{
    const MarkerStyle &style = StyleOf(kind);
    QFont font(QStringLiteral("Arial"));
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
    const int outer = -half - h, inner = -half + h + 1;
    return {QRect(outer, outer, 2 * (half + h), 2 * (half + h)),
            QRect(inner, inner, qMax(0, 2 * (half - h) - 2), qMax(0, 2 * (half - h) - 2))};
}

MarkerLayout MarkerLayout::Screen(const MapPlacement &placement)
{
    MarkerLayout layout;
    layout.m_placement = placement;
    return layout;
}

MarkerLayout MarkerLayout::WholeBoard(const ComponentTable &table, int rowCount)
{
    MarkerLayout layout;
    layout.m_fitted = true;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i) {
        const double x = TextToNumber(table.Row(i).x), y = TextToNumber(table.Row(i).y);
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        minX = any ? std::min(minX, x) : x;
        maxX = any ? std::max(maxX, x) : x;
        minY = any ? std::min(minY, y) : y;
        maxY = any ? std::max(maxY, y) : y;
        any = true;
    }
    layout.m_midX = minX / 2 + maxX / 2;
    layout.m_midY = minY / 2 + maxY / 2;
    const double width = maxX - minX, height = maxY - minY;
    const double fitW = kFitRight - kFitLeft, fitH = kFitBottom - kFitTop;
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
    const double cy = (kFitTop + kFitBottom) / 2 - (y - m_midY) * m_scale;
    *sx = std::llround(std::clamp(cx, kFitLeft, kFitRight));
    *sy = std::llround(std::clamp(cy, kFitTop, kFitBottom));
    return true;
}

void PaintBoardMap(MapSurface &surface, const ComponentTable &table, int rowCount, int curRow,
                   const MarkerLayout &layout)
{
    DrawDecorations(surface);
    qint64 sx = 0, sy = 0;
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i) {
        if (i == curRow)
            continue;
        const ComponentRow &row = table.Row(i);
        if (layout.Centre(row, &sx, &sy))
            surface.DrawMarker(sx, sy, MarkerKindOfVerdict(row.result), row.loc);
    }
    if (curRow >= 0 && curRow < table.Capacity()) {
        const ComponentRow &row = table.Row(curRow);
        if (layout.Centre(row, &sx, &sy))
            surface.DrawMarker(sx, sy, MarkerKind::Current, row.loc);
    }
}

void PainterMapSurface::FillRect(int left, int top, int right, int bottom, QRgb colour)
{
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
    m_painter.drawText(QPoint(corner.x(), corner.y() + metrics.ascent()), label);
}

MarkerKind MarkerKindOfVerdict(const QString &result)
{
    if (result == QLatin1String("OK"))
        return MarkerKind::Ok;
    if (result == QLatin1String("NG"))
        return MarkerKind::Ng;
    return MarkerKind::NotMeasured;
}

const MarkerStyle &StyleOf(MarkerKind kind) { return kStyles[static_cast<int>(kind)]; }

int TruncateToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

qint64 MapX(const QString &x, int zoom, int offsetX)
{
    return qint64(kMapOriginX) + TruncateToInt(TextToNumber(x) * zoom) - offsetX;
}

qint64 MapY(const QString &y, int zoom, int offsetY)
{
    return qint64(kMapOriginY) - TruncateToInt(TextToNumber(y) * zoom) - offsetY;
}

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
    right = qMin(right, kMapWidth);
    bottom = qMin(bottom, kMapHeight);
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
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        if (x >= 0 && y >= 0 && x < kMapWidth && y < kMapHeight)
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

const BoardMapPainter::LabelPixels &BoardMapPainter::Label(MarkerKind kind, const QString &text)
{
    QHash<QString, LabelPixels> &cache = m_labels[static_cast<int>(kind)];
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    LabelPixels label;
    const QFont &font = m_fonts[static_cast<int>(kind)];
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    if (width > 0) {
        QImage image(width, metrics.height(), QImage::Format_RGB32);
        image.fill(kCanvasBlue);
        {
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
            std::copy(line, line + label.width, label.pixels.begin() + static_cast<ptrdiff_t>(y) * label.width);
        }
    }
    return *cache.insert(text, std::move(label));
}

void BoardMapPainter::DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label)
{
    const MarkerStyle &style = StyleOf(kind);
    const int sx = static_cast<int>(cx);
    const int sy = static_cast<int>(cy);
    // Filled blue inside, the outline around it. One pass, row by row.
    const MarkerBoxes boxes = MarkerBoxesOf(kind);
    const QRgb pen = style.penColor.rgb();
    const QRgb blue = kCanvasBlue.rgb();
    const int outerLeft = qMax(sx + boxes.outer.left(), 0);
    const int outerRight = qMin(sx + boxes.outer.left() + boxes.outer.width(), kMapWidth);
    const int innerLeft = qBound(outerLeft, sx + boxes.inner.left(), outerRight);
    const int innerRight = qBound(innerLeft, sx + boxes.inner.left() + boxes.inner.width(), outerRight);
    const int innerTop = sy + boxes.inner.top(), innerBottom = innerTop + boxes.inner.height();
    const int y0 = qMax(sy + boxes.outer.top(), 0);
    const int y1 = qMin(sy + boxes.outer.top() + boxes.outer.height(), kMapHeight);
    for (int y = y0; y < y1; ++y) {
        QRgb *line = Line(y);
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
    const int x0 = qMax(lx, 0), x1 = qMin(lx + text.width, kMapWidth);
    if (x0 >= x1)
        return;
    const int labelEnd = qMin(ly + text.height, kMapHeight);
    for (int y = qMax(ly, 0); y < labelEnd; ++y) {
        const QRgb *src = text.pixels.data() + static_cast<ptrdiff_t>(y - ly) * text.width;
        std::copy(src + (x0 - lx), src + (x1 - lx), Line(y) + x0);
    }
}

void BoardMapPainter::Paint(const ComponentTable &table, int rowCount, int curRow,
                            const MapPlacement &placement)
{
    // Raw lines of the image for the whole drawing: no detach check per pixel row.
    m_bits = m_image.bits();
    m_stride = m_image.bytesPerLine();
    PaintBoardMap(*this, table, rowCount, curRow, MarkerLayout::Screen(placement));
}
