#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <optional>

// Where the map puts the board, as plain values and plain functions of them: the transform,
// the window markers are drawn in, fitting, following the current marker, zooming about the
// pointer and panning.

inline constexpr int kMapWidth = 1245;
inline constexpr int kMapHeight = 665;
inline constexpr int kMapOriginX = 1215;
inline constexpr int kMapOriginY = 635;
inline constexpr int kMaxOffsetX = 1215;
inline constexpr int kMaxOffsetY = 635;
// The origin sits this far from the map's right and bottom edges, whatever the map's size.
inline constexpr int kOriginFromRight = kMapWidth - kMapOriginX;
inline constexpr int kOriginFromBottom = kMapHeight - kMapOriginY;

// Where the map puts position (0, 0) and how it scales, as the trackbar and the origin dialog
// set it.
struct MapPlacement {
    int zoom = 5;
    int offsetX = 0;
    int offsetY = 0;
};

// The product truncated toward zero to a 32-bit integer; what does not fit (infinity,
// not-a-number) gives the lowest integer, as the x86 conversion does.
int TruncateToInt(double value);

// The map's size for a canvas control of a size: the 1245 x 665 of its template, larger with
// the window.
QSize MapSizeFor(QSize canvas);

// Strict window for marker centres: 5 < sx < width - 35 and 5 < sy < height - 35 (1210 and
// 630 at the template's size).
bool IsVisibleIn(qint64 sx, qint64 sy, QSize mapSize);

// A position's pixel: origin + position x scale, Y upwards. The bottom side alone is seen from
// below: X turned about mirrorAt.
struct MapView {
    double scale = 5; // pixels per mm
    qint64 originX = kMapOriginX;
    qint64 originY = kMapOriginY;
    bool mirrored = false;
    double mirrorAt = 0; // mm

    double SeenX(double x) const { return mirrored ? 2 * mirrorAt - x : x; }
    // A marker's centre: the product truncated toward zero, as the trackbar's map always placed it.
    qint64 X(double x) const { return originX + TruncateToInt(SeenX(x) * scale); }
    qint64 Y(double y) const { return originY - TruncateToInt(y * scale); }
    QPointF Pixel(QPointF board) const;
    QPointF Board(QPointF pixel) const;
    QTransform BoardToPixel() const;
    bool operator==(const MapView &o) const
    {
        return scale == o.scale && originX == o.originX && originY == o.originY && mirrored == o.mirrored
            && mirrorAt == o.mirrorAt;
    }
    bool operator!=(const MapView &o) const { return !(*this == o); }
};

inline constexpr double kMinScale = 0.25;
inline constexpr double kMaxScale = 400;

// The view the trackbar and the origin dialog give: their zoom, the origin 30 pixels in from
// the map's lower right corner moved by the offsets.
MapView ViewOfPlacement(const MapPlacement &placement, QSize mapSize);

// The scale and origin that bring box (mm) into the marker window with room for the labels,
// centred; the scale unchanged for a box of no size.
MapView FitView(const MapView &view, const QRectF &box, QSize mapSize);

// The view moved to put (sx, sy) in the middle of the map when it lies outside the marker
// window (or within margin pixels of its edge); none when it is inside.
std::optional<MapView> FollowView(const MapView &view, qint64 sx, qint64 sy, QSize mapSize, int margin = 12);

// The view zoomed by factor with the board point under pixel staying there.
MapView ZoomedAbout(const MapView &view, QPointF pixel, double factor);

MapView Panned(const MapView &view, QPoint delta);
