/*
 * Converts between board millimetres and map pixels, and works out the new view when the map is
 * fitted, followed, zoomed or panned. The functions that change a view return a changed copy, so
 * nothing happens until the caller stores it. Y grows upwards on the board and downwards in
 * pixels, which is why board y is subtracted from originY.
 */
#include "map/mapview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The part of the marker window markers are fitted into: room to the right and above for the
// labels (as wide as a few characters), a little below.
constexpr int kFitLeft = 14, kFitFromRight = 95, kFitTop = 18, kFitFromBottom = 43;

// The clamp keeps llround within its range, and whole numbers up to 1e15 stay exact when they go
// back to double.
qint64 Rounded(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<qint64>(std::llround(std::clamp(v, -1e15, 1e15)));
}
}

int TruncateToInt(double value)
{
    // Written as a negated range so that not-a-number fails it too. -2147483648.5 passes, as it
    // truncates to the lowest integer.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

QSize MapSizeFor(QSize canvas)
{
    // The canvas control is 1248 x 667 at the template's size and the map 1245 x 665.
    return QSize(std::max(kMapWidth, canvas.width() - 3), std::max(kMapHeight, canvas.height() - 2));
}

bool IsVisibleIn(qint64 sx, qint64 sy, QSize mapSize)
{
    return 5 < sx && 5 < sy && sx < mapSize.width() - 35 && sy < mapSize.height() - 35;
}

QPointF MapView::Pixel(QPointF board) const
{
    return QPointF(static_cast<double>(originX) + SeenX(board.x()) * scale,
                   static_cast<double>(originY) - board.y() * scale);
}

QPointF MapView::Board(QPointF pixel) const
{
    const double seen = (pixel.x() - static_cast<double>(originX)) / scale;
    return QPointF(mirrored ? 2 * mirrorAt - seen : seen, (static_cast<double>(originY) - pixel.y()) / scale);
}

QTransform MapView::BoardToPixel() const
{
    // x' = m11 x + dx, y' = m22 y + dy
    const double m11 = mirrored ? -scale : scale;
    // A mirrored x is drawn at (2 * mirrorAt - x) * scale, whose constant part goes into dx: at
    // scale 5 and mirrorAt 50, x = 20 gives 500 - 100 = 400 pixels from the origin.
    const double dx = static_cast<double>(originX) + (mirrored ? 2 * mirrorAt * scale : 0.0);
    return QTransform(m11, 0, 0, -scale, dx, static_cast<double>(originY));
}

MapView ViewOfPlacement(const MapPlacement &placement, QSize mapSize)
{
    MapView v;
    v.scale = placement.zoom;
    // In 64 bits: no offset wraps the origin round.
    v.originX = qint64(mapSize.width()) - kOriginFromRight - placement.offsetX;
    v.originY = qint64(mapSize.height()) - kOriginFromBottom - placement.offsetY;
    return v;
}

MapView FitView(const MapView &view, const QRectF &box, QSize mapSize)
{
    MapView v = view;
    const double left = kFitLeft, right = mapSize.width() - kFitFromRight;
    const double top = kFitTop, bottom = mapSize.height() - kFitFromBottom;
    const double w = box.width(), h = box.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0)
        return v;
    if (w > 0 || h > 0) {
        // A side of length 0 sets no limit. On a 1245 x 665 map the room is 1136 x 604, so a 200 x
        // 100 box allows 5.68 and 6.04 and gets 5.68.
        const double sx = w > 0 ? (right - left) / w : HUGE_VAL;
        const double sy = h > 0 ? (bottom - top) / h : HUGE_VAL;
        v.scale = std::clamp(std::min(sx, sy), kMinScale, kMaxScale);
    }
    const QPointF centre = box.center();
    v.originX = Rounded((left + right) / 2 - v.SeenX(centre.x()) * v.scale);
    v.originY = Rounded((top + bottom) / 2 + centre.y() * v.scale);
    return v;
}

std::optional<MapView> FollowView(const MapView &view, qint64 sx, qint64 sy, QSize mapSize, int margin)
{
    const bool inside = sx > 5 + margin && sy > 5 + margin && sx < mapSize.width() - 35 - margin
        && sy < mapSize.height() - 35 - margin;
    if (inside)
        return std::nullopt;
    MapView v = view;
    // On a map 1245 wide the middle is 607, so a marker at 1300 shifts the origin by -693.
    v.originX += (mapSize.width() - 30) / 2 - sx; // the middle of the marker window
    v.originY += (mapSize.height() - 30) / 2 - sy;
    return v;
}

MapView ZoomedAbout(const MapView &view, QPointF pixel, double factor)
{
    MapView v = view;
    if (!std::isfinite(factor) || factor <= 0)
        return v;
    v.scale = std::clamp(view.scale * factor, kMinScale, kMaxScale);
    if (view.scale <= 0) {
        v.scale = std::max(v.scale, kMinScale);
        return v;
    }
    // Taken from the clamped scale, not from factor, or the map would drift at the zoom limits. At
    // ratio 2 about pixel 600, an origin at 1000 goes to 1400.
    const double ratio = v.scale / view.scale;
    v.originX = Rounded(pixel.x() - (pixel.x() - static_cast<double>(view.originX)) * ratio);
    v.originY = Rounded(pixel.y() - (pixel.y() - static_cast<double>(view.originY)) * ratio);
    return v;
}

MapView Panned(const MapView &view, QPoint delta)
{
    MapView v = view;
    v.originX += delta.x();
    v.originY += delta.y();
    return v;
}
