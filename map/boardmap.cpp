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
// Label pixels kept at most, about 500 labels of the canvas's full width.
constexpr qint64 kLabelCacheBytes = 64 * 1024 * 1024;

constexpr double kArialCellPerEm = (1854.0 + 434.0) / 2048.0;

QFont MapFont(const MarkerStyle &style)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, qRound(style.fontHeight / kArialCellPerEm)));
    font.setWeight(static_cast<QFont::Weight>(style.fontWeight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setKerning(false);
    return font;
}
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
        m_fonts[k] = MapFont(kStyles[k]);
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

void BoardMapPainter::DrawDecorations()
{
    const QRgb black = qRgb(0, 0, 0);
    const QRgb blue = kCanvasBlue.rgb();
    // The canvas: blue inside a black 1-pixel border.
    FillRect(0, 0, kMapWidth, kMapHeight, black);
    FillRect(1, 1, kMapWidth - 1, kMapHeight - 1, blue);

    // The origin circle, box (1210, 630) to (1220, 640).
    {
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(kCanvasBlue);
        p.drawEllipse(QRect(1210, 630, 9, 9));
    }

    // X axis with its arrow head pointing left, Y axis with its head pointing up.
    DrawLine(1225, 635, 10, 635);
    DrawLine(10, 635, 15, 630);
    DrawLine(10, 635, 15, 640);
    DrawLine(1215, 645, 1215, 5);
    DrawLine(1215, 5, 1210, 10);
    DrawLine(1215, 5, 1220, 10);
}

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
    const int width = qMin(metrics.horizontalAdvance(text), kMapWidth);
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
    m_labelBytes += static_cast<qint64>(label.pixels.size() * sizeof(QRgb)) + text.size() * 2;
    return *cache.insert(text, std::move(label));
}

void BoardMapPainter::ForgetLabels()
{
    for (auto &cache : m_labels)
        cache.clear();
    m_labelBytes = 0;
}

void BoardMapPainter::DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label)
{
    const MarkerStyle &style = StyleOf(kind);
    const int sx = static_cast<int>(cx);
    const int sy = static_cast<int>(cy);
    const int left = sx - style.halfSize, top = sy - style.halfSize;
    const int right = sx + style.halfSize, bottom = sy + style.halfSize;
    // Filled blue inside; the outline runs along the box's edge pixels (its right and
    // bottom edges excluded), a wide pen centred on them. One pass, row by row.
    const int h = style.penWidth / 2;
    const QRgb pen = style.penColor.rgb();
    const QRgb blue = kCanvasBlue.rgb();
    const int outerLeft = qMax(left - h, 0), outerRight = qMin(right + h, kMapWidth);
    const int innerLeft = qBound(outerLeft, left + h + 1, outerRight);
    const int innerRight = qBound(innerLeft, right - 1 - h, outerRight);
    const int y0 = qMax(top - h, 0), y1 = qMin(bottom + h, kMapHeight);
    for (int y = y0; y < y1; ++y) {
        QRgb *line = Line(y);
        if (y <= top + h || y >= bottom - 1 - h) {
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
    DrawDecorations();
    const int last = qMin(rowCount - 2, table.Capacity() - 1);
    for (int i = 0; i <= last; ++i) {
        if (i == curRow)
            continue;
        const ComponentRow &row = table.Row(i);
        const qint64 sx = MapX(row.x, placement.zoom, placement.offsetX);
        const qint64 sy = MapY(row.y, placement.zoom, placement.offsetY);
        if (IsMarkerVisible(sx, sy))
            DrawMarker(sx, sy, MarkerKindOfVerdict(row.result), row.loc);
    }
    if (curRow >= 0 && curRow < table.Capacity()) {
        const ComponentRow &row = table.Row(curRow);
        const qint64 sx = MapX(row.x, placement.zoom, placement.offsetX);
        const qint64 sy = MapY(row.y, placement.zoom, placement.offsetY);
        if (IsMarkerVisible(sx, sy))
            DrawMarker(sx, sy, MarkerKind::Current, row.loc);
    }
}
