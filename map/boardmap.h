#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "map/boarddrawing.h"
#include "map/mapview.h"
#include "judge/textnumber.h"
#include "table/componenttable.h"

class QPainter;

inline const QColor kCanvasBlue(0, 0, 255);

// The board drawing's colours on the canvas blue; a footprint whose reference is no row of the
// table (not fitted, not measured) is drawn dimmed, the current row's highlighted.
inline const QColor kEdgeColour(230, 230, 230);
inline const QColor kPadColour(205, 170, 80);
inline const QColor kPin1Colour(255, 110, 40);
inline const QColor kFootprintColour(120, 200, 255);
inline const QColor kHighlightColour(255, 255, 255);
// The ring and crosshair around the current part: a colour no marker uses, its diameter
// kCurrentRingFactor times the marker's.
inline const QColor kCurrentRingColour(255, 0, 255);
inline constexpr int kCurrentRingFactor = 4;
QColor Dimmed(const QColor &colour);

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

// Where the markers go. On screen: a view (the trackbar's zoom and the origin's offsets unless
// the operator moved it) with the strict window, and the side shown. For a picture of the
// whole board: one scale and shift that bring every row with a position (and the board
// drawing) into the window, whatever the screen shows.
class MarkerLayout {
public:
    static MarkerLayout Screen(const MapPlacement &placement);
    static MarkerLayout View(const MapView &view, QSize mapSize, DrawingSide side = DrawingSide::Both);
    // Fitted to rows 0 .. rowCount - 2 and to the drawing; positions that are not finite
    // numbers are left out.
    static MarkerLayout WholeBoard(const ComponentTable &table, int rowCount, const BoardDrawing *drawing = nullptr);

    // The centre of a row's marker; false when the marker is not drawn.
    bool Centre(const ComponentRow &row, qint64 *sx, qint64 *sy) const
    {
        if (!m_fitted) {
            *sx = m_view.X(TextToNumber(row.x));
            *sy = m_view.Y(TextToNumber(row.y));
            return IsVisibleIn(*sx, *sy, m_size);
        }
        return FittedCentre(row, sx, sy);
    }
    // Whether a row is on the side shown: rows whose side column names no side are on both.
    bool Shows(const ComponentRow &row) const
    {
        if (m_side == DrawingSide::Both)
            return true;
        const DrawingSide s = SideOfText(row.r);
        return s == DrawingSide::Both || s == m_side;
    }
    DrawingSide Side() const { return m_side; }
    QSize Size() const { return m_size; }
    // Board mm to canvas pixels, for the drawing: the same transform as the markers', unrounded.
    QTransform BoardToPixel() const;
    bool Fitted() const { return m_fitted; }
    const MapView &ViewOnScreen() const { return m_view; }

private:
    bool FittedCentre(const ComponentRow &row, qint64 *sx, qint64 *sy) const;

    bool m_fitted = false;
    MapView m_view;
    QSize m_size{kMapWidth, kMapHeight};
    DrawingSide m_side = DrawingSide::Both;
    double m_scale = 0;
    double m_midX = 0, m_midY = 0; // board position drawn at the middle of the fitted box
};

// The row a click on the map picks: the marker under the pixel (the nearest of several), else
// the footprint under it (the smallest of several) whose reference is a row's location; -1 for
// none.
int RowAtPixel(const ComponentTable &table, int rowCount, const MarkerLayout &layout, QPoint pixel,
               const BoardDrawing *drawing);

// The box (mm) of the positions of rows 0 .. rowCount - 2 and of the drawing on a side (Both:
// every side); none when there is neither.
std::optional<QRectF> BoardBox(const ComponentTable &table, int rowCount, const BoardDrawing *drawing, DrawingSide side);

// Where the bottom view turns the board over (mm, an X): the middle of the board's outline, or
// without an outline the middle of the positions of rows 0 .. rowCount - 2 (a footprint's
// courtyard past the outline does not move it); none when there is neither.
std::optional<double> MirrorAxis(const ComponentTable &table, int rowCount, const BoardDrawing *drawing);

// The references of rows 0 .. rowCount - 2: footprints of other references are drawn dimmed.
QSet<QString> ListedReferences(const ComponentTable &table, int rowCount);

// Paints a board drawing's primitives of the side shown through transform (board mm to the
// painter's pixels): only those listed in `only` when given, in the highlight colours when
// highlight is set.
void PaintDrawing(QPainter &painter, const BoardDrawing &drawing, const QSet<QString> &listed, DrawingSide side,
                  const QTransform &transform, const std::vector<int> *only = nullptr, bool highlight = false);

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
    // The board drawing under the markers, the current reference's footprint highlighted.
    virtual void DrawBoard(const MarkerLayout &, const QString &) {}
};

// The canvas, the board drawing, the origin and the axes, then rows 0 .. rowCount - 2 and the
// current row on top. A current row outside the table draws no highlight.
void PaintBoardMap(MapSurface &surface, const ComponentTable &table, int rowCount, int curRow,
                   const MarkerLayout &layout);

// Draws in the map's coordinates (a canvas of the layout's size) through a painter; scale the
// painter to size the map.
class PainterMapSurface : public MapSurface {
public:
    explicit PainterMapSurface(QPainter &painter, const BoardDrawing *drawing = nullptr, QSet<QString> listed = {})
        : m_painter(painter), m_drawing(drawing), m_listed(std::move(listed))
    {
    }
    void FillRect(int left, int top, int right, int bottom, QRgb colour) override;
    void DrawLine(int x0, int y0, int x1, int y1) override;
    void DrawOrigin(const QRect &box) override;
    void DrawMarker(qint64 sx, qint64 sy, MarkerKind kind, const QString &label) override;
    void DrawBoard(const MarkerLayout &layout, const QString &current) override;

private:
    QPainter &m_painter;
    const BoardDrawing *m_drawing;
    QSet<QString> m_listed;
    QFont m_fonts[4] = {MarkerFont(MarkerKind::Ok), MarkerFont(MarkerKind::Ng), MarkerFont(MarkerKind::NotMeasured),
                        MarkerFont(MarkerKind::Current)};
};

// Paints the whole map into a retained image, 1245 x 665 unless resized. Label images are kept
// between drawings, as a glyph cache is, each at most as wide as the canvas and all of them
// within a bound; the board drawing is kept drawn for the last scale and side (and, for a
// drawing larger than a bound at that scale, the last origin); positions are computed afresh
// every time.
class BoardMapPainter : private MapSurface {
public:
    BoardMapPainter();

    // Draws rows 0 .. rowCount - 2, then the current row on top.
    void Paint(const ComponentTable &table, int rowCount, int curRow, const MapPlacement &placement);
    void Paint(const ComponentTable &table, int rowCount, int curRow, const MarkerLayout &layout);
    const QImage &Image() const { return m_image; }
    // The map's size; the image is made anew when it changes.
    void Resize(QSize size);
    // The drawing painted under the markers (none: null), with the references of the table's
    // rows; kept until set again.
    void SetDrawing(const BoardDrawing *drawing, QSet<QString> listed);
    // Empties the label cache: when the workbook its labels came from closes.
    void ForgetLabels();
    // Bytes of label pixels kept now.
    qint64 LabelBytes() const { return m_labelBytes; }
    // How often the board drawing was drawn anew (not taken from what was kept).
    int DrawingRenders() const { return m_drawingRenders; }

private:
    void DrawMarker(qint64 sx, qint64 sy, MarkerKind kind, const QString &label) override;
    void DrawOrigin(const QRect &box) override;
    void DrawBoard(const MarkerLayout &layout, const QString &current) override;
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
    int m_width = kMapWidth;
    int m_height = kMapHeight;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    QFont m_fonts[4];
    QHash<QString, LabelPixels> m_labels[4];
    qint64 m_labelBytes = 0;

    // The drawing, drawn on the canvas blue: its pixel (0, 0) lands at the view's origin plus
    // (left, top); in the viewport form it is the canvas itself, for one origin.
    const BoardDrawing *m_drawing = nullptr;
    QSet<QString> m_listed;
    struct Layer {
        bool valid = false;
        bool viewport = false;
        double scale = 0;
        bool mirrored = false;
        double mirrorAt = 0;
        DrawingSide side = DrawingSide::Both;
        qint64 originX = 0, originY = 0; // viewport form only
        QSize size;                      // viewport form only
        qint64 left = 0, top = 0;
        QImage image;
    } m_layer;
    int m_drawingRenders = 0;
};
