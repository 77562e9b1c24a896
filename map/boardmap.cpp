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
    for (int y = top; y < bottom; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = left; x < right; ++x)
            line[x] = colour;
    }
}

void BoardMapPainter::Line(int x0, int y0, int x1, int y1)
{
    // Bresenham, 1 pixel, black, the end point left out.
    const QRgb black = qRgb(0, 0, 0);
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        if (x >= 0 && y >= 0 && x < kMapWidth && y < kMapHeight)
            reinterpret_cast<QRgb *>(m_image.scanLine(y))[x] = black;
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
    Line(1225, 635, 10, 635);
    Line(10, 635, 15, 630);
    Line(10, 635, 15, 640);
    Line(1215, 645, 1215, 5);
    Line(1215, 5, 1210, 10);
    Line(1215, 5, 1220, 10);
}

const QImage &BoardMapPainter::Label(MarkerKind kind, const QString &text)
{
    QHash<QString, QImage> &cache = m_labels[static_cast<int>(kind)];
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    const MarkerStyle &style = StyleOf(kind);
    const QFont &font = m_fonts[static_cast<int>(kind)];
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    QImage label(qMax(width, 1), metrics.height(), QImage::Format_RGB32);
    label.fill(kCanvasBlue);
    if (width > 0) {
        QPainter p(&label);
        p.setFont(font);
        p.setPen(style.textColor);
        p.drawText(0, metrics.ascent(), text);
    } else {
        label = QImage();
    }
    return *cache.insert(text, label);
}

void BoardMapPainter::DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label)
{
    const MarkerStyle &style = StyleOf(kind);
    const int sx = static_cast<int>(cx);
    const int sy = static_cast<int>(cy);
    const int left = sx - style.halfSize, top = sy - style.halfSize;
    const int right = sx + style.halfSize, bottom = sy + style.halfSize;
    // Filled blue inside; the outline runs along the box's edge pixels (its right and
    // bottom edges excluded), a wide pen centred on them.
    FillRect(left, top, right, bottom, kCanvasBlue.rgb());
    const int h = style.penWidth / 2;
    const QRgb pen = style.penColor.rgb();
    FillRect(left - h, top - h, right + h, top + h + 1, pen);              // top
    FillRect(left - h, bottom - 1 - h, right + h, bottom + h, pen);        // bottom
    FillRect(left - h, top - h, left + h + 1, bottom + h, pen);            // left
    FillRect(right - 1 - h, top - h, right + h, bottom + h, pen);          // right

    const QImage &text = Label(kind, label);
    if (text.isNull())
        return;
    // Opaque text on the canvas blue: the label's box is copied as it stands.
    const int lx = sx + style.labelAt.x();
    const int ly = sy + style.labelAt.y();
    const int x0 = qMax(lx, 0), x1 = qMin(lx + text.width(), kMapWidth);
    if (x0 >= x1)
        return;
    for (int y = qMax(ly, 0); y < qMin(ly + text.height(), kMapHeight); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(text.constScanLine(y - ly));
        QRgb *dst = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        std::copy(src + (x0 - lx), src + (x1 - lx), dst + x0);
    }
}

void BoardMapPainter::Paint(const ComponentTable &table, int rowCount, int curRow,
                            const MapPlacement &placement)
{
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
