#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

#include "table/componenttable.h"

class QPainter;

inline constexpr int kMapWidth = 1245;
inline constexpr int kMapHeight = 665;
inline constexpr int kMapOriginX = 1215;
inline constexpr int kMapOriginY = 635;
inline constexpr int kMaxOffsetX = 1215;
inline constexpr int kMaxOffsetY = 635;
inline const QColor kCanvasBlue(0, 0, 255);

// Where the map puts position (0, 0) and how it scales.
struct MapPlacement {
    int zoom = 5;
    int offsetX = 0;
    int offsetY = 0;
};

enum class MarkerKind { Ok, Ng, NotMeasured, Current };

struct MarkerStyle {
    int fontHeight; // cell height in pixels
    int fontWeight;
    QColor textColor;
    QColor penColor;
    int penWidth;
    int halfSize;    // the square runs from centre - halfSize to centre + halfSize
    QPoint labelAt;  // label's top-left corner, relative to the centre
};

// Style of a row drawn in the loop, by exact comparison of its verdict. A verdict that is
// none of "OK", "NG" and "" is drawn as not measured.
MarkerKind MarkerKindOfVerdict(const QString &result);
const MarkerStyle &StyleOf(MarkerKind kind);

// The product truncated toward zero to a 32-bit integer; what does not fit (infinity,
// not-a-number) gives the lowest integer, as the x86 conversion does.
int TruncateToInt(double value);
// Canvas coordinates of a position text pair; the arithmetic after the truncation is 64-bit,
// so that no extreme value wraps into the visible window.
qint64 MapX(const QString &x, int zoom, int offsetX);
qint64 MapY(const QString &y, int zoom, int offsetY);
// Strict window for marker centres: 5 < sx < 1210 and 5 < sy < 630.
bool IsMarkerVisible(qint64 sx, qint64 sy);

// The font a marker's label is drawn in.
QFont MarkerFont(MarkerKind kind);

// A marker's square as pixel boxes relative to its centre: the outline's outer box and the
// blue inside (empty when the outline's pen fills it). Right and bottom edges excluded.
struct MarkerBoxes {
    QRect outer;
    QRect inner;
};
MarkerBoxes MarkerBoxesOf(MarkerKind kind);

// Where the markers go. On screen: the integer zoom and offsets with the strict window.
// For a picture of the whole board: one scale and shift that bring every row with a position
// into the window, whatever the screen shows.
class MarkerLayout {
public:
    static MarkerLayout Screen(const MapPlacement &placement);
    // Fitted to rows 0 .. rowCount - 2; positions that are not finite numbers are left out.
    static MarkerLayout WholeBoard(const ComponentTable &table, int rowCount);

    // The centre of a row's marker; false when the marker is not drawn.
    bool Centre(const ComponentRow &row, qint64 *sx, qint64 *sy) const
    {
        if (!m_fitted) {
            *sx = MapX(row.x, m_placement.zoom, m_placement.offsetX);
            *sy = MapY(row.y, m_placement.zoom, m_placement.offsetY);
            return IsMarkerVisible(*sx, *sy);
        }
        return FittedCentre(row, sx, sy);
    }

private:
    bool FittedCentre(const ComponentRow &row, qint64 *sx, qint64 *sy) const;

    bool m_fitted = false;
    MapPlacement m_placement;
    double m_scale = 0;
    double m_midX = 0, m_midY = 0; // board position drawn at the middle of the fitted box
};

// What the map is drawn onto. The map's one drawing (PaintBoardMap) decides what goes where;
// a surface only puts each piece there: the retained screen image pixel by pixel, or a
// QPainter (a PDF page, an image of any size) as vectors.
class MapSurface {
public:
    virtual ~MapSurface() = default;
    virtual void FillRect(int left, int top, int right, int bottom, QRgb colour) = 0; // right, bottom excluded
    virtual void DrawLine(int x0, int y0, int x1, int y1) = 0;                        // end point excluded
    virtual void DrawOrigin(const QRect &box) = 0;                                    // the circle
    virtual void DrawMarker(qint64 sx, qint64 sy, MarkerKind kind, const QString &label) = 0;
};

// The canvas, the origin and the axes, then rows 0 .. rowCount - 2 and the current row on top.
// A current row outside the table draws no highlight.
void PaintBoardMap(MapSurface &surface, const ComponentTable &table, int rowCount, int curRow,
                   const MarkerLayout &layout);

// Draws in the map's coordinates (a 1245 x 665 canvas) through a painter; scale the painter
// to size the map.
class PainterMapSurface : public MapSurface {
public:
    explicit PainterMapSurface(QPainter &painter) : m_painter(painter) {}
    void FillRect(int left, int top, int right, int bottom, QRgb colour) override;
    void DrawLine(int x0, int y0, int x1, int y1) override;
    void DrawOrigin(const QRect &box) override;
    void DrawMarker(qint64 sx, qint64 sy, MarkerKind kind, const QString &label) override;

private:
    QPainter &m_painter;
    QFont m_fonts[4] = {MarkerFont(MarkerKind::Ok), MarkerFont(MarkerKind::Ng), MarkerFont(MarkerKind::NotMeasured),
                        MarkerFont(MarkerKind::Current)};
};

// Paints the whole map into a retained 1245 x 665 image. Label images are kept between
// drawings, as a glyph cache is; positions are computed afresh every time.
class BoardMapPainter : private MapSurface {
public:
    BoardMapPainter();

    // Draws rows 0 .. rowCount - 2, then the current row on top.
    void Paint(const ComponentTable &table, int rowCount, int curRow, const MapPlacement &placement);
    const QImage &Image() const { return m_image; }

private:
    void DrawMarker(qint64 sx, qint64 sy, MarkerKind kind, const QString &label) override;
    void DrawOrigin(const QRect &box) override;
    // A label's pixels, opaque on the canvas blue, row by row.
    struct LabelPixels {
        int width = 0;
        int height = 0;
        std::vector<QRgb> pixels;
    };
    const LabelPixels &Label(MarkerKind kind, const QString &text);
    void FillRect(int left, int top, int right, int bottom, QRgb colour) override; // right, bottom excluded
    void DrawLine(int x0, int y0, int x1, int y1) override;                        // end point excluded
    QRgb *Line(int y) { return reinterpret_cast<QRgb *>(m_bits + y * m_stride); }

    QImage m_image;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    QFont m_fonts[4];
    QHash<QString, LabelPixels> m_labels[4];
};
