#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

#include "table/componenttable.h"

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

// Paints the whole map into a retained 1245 x 665 image. Label images are kept between
// drawings, as a glyph cache is, each at most as wide as the canvas and all of them within a
// bound; positions are computed afresh every time.
class BoardMapPainter {
public:
    BoardMapPainter();

    // Draws rows 0 .. rowCount - 2, then the current row on top.
    void Paint(const ComponentTable &table, int rowCount, int curRow, const MapPlacement &placement);
    const QImage &Image() const { return m_image; }
    // Empties the label cache: when the workbook its labels came from closes.
    void ForgetLabels();
    // Bytes of label pixels kept now.
    qint64 LabelBytes() const { return m_labelBytes; }

private:
    void DrawDecorations();
    void DrawMarker(qint64 sx, qint64 sy, MarkerKind kind, const QString &label);
    // A label's pixels, opaque on the canvas blue, row by row.
    struct LabelPixels {
        int width = 0;
        int height = 0;
        std::vector<QRgb> pixels;
    };
    const LabelPixels &Label(MarkerKind kind, const QString &text);
    void FillRect(int left, int top, int right, int bottom, QRgb colour); // right, bottom excluded
    void DrawLine(int x0, int y0, int x1, int y1);                        // end point excluded
    QRgb *Line(int y) { return reinterpret_cast<QRgb *>(m_bits + y * m_stride); }

    QImage m_image;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    QFont m_fonts[4];
    QHash<QString, LabelPixels> m_labels[4];
    qint64 m_labelBytes = 0;
};
