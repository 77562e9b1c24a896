#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include "visual/checkkind.h"

class BoardDrawing;

// The normalised cross-correlation of two grey pictures of one size: 1 for the same picture
// (whatever its brightness and contrast), about 0 for unrelated ones, -1 for a negative. A flat
// picture has no pattern to compare: 0 against anything.
double Correlation(const QImage &a, const QImage &b);

// A part's crop against the same crop of the lot's first accepted board, as it is and turned 180°
// about the crop's middle. Each score is that of the least alike of a grid of pieces of the crop,
// each piece's correlation with the reference's: the pads and print that stay the same whether
// the part is there or not would otherwise drown the body gone or the mark moved. The board's
// print does not turn with the part: turned, each piece counts as the better of its turned and
// its upright score. Pieces both flat (plain solder mask, a plain body) are alike when their
// brightness is; a flat piece against one with a pattern correlates as noise does, about
// nothing. The two pictures may lie a few pixels apart (the clicks that lined the camera up, a
// board placed a little askew): the best of the small shifts counts.
struct PartScores {
    double upright = 0;
    double turned = 0;
};
PartScores ComparePart(const QImage &crop, const QImage &reference);

// What the comparison suggests for a check; the operator decides. None: nothing to say.
enum class PartHint { None, Reversed, Missing, Fitted };
PartHint HintFor(VisualCheck check, const PartScores &scores);
// The words shown beside the picture: "reversed?", "missing?", "fitted?", or empty.
QString HintText(PartHint hint);

// Board millimetres to camera pixels: the similarity (scale, turn, shift) that takes two parts'
// positions on the board to where the operator clicked them in the picture. The board's Y runs
// upwards and the picture's downwards, so a board seen from the top is its drawing mirrored: with
// mirrored the board's Y is turned round first. Seen from below (the drawing mirrored once more,
// as the map shows the bottom) it is not. Invalid when the two parts share a position or the two
// clicks a point.
class CameraAlignment {
public:
    CameraAlignment() = default;
    static CameraAlignment FromPairs(QPointF boardA, QPointF pixelA, QPointF boardB, QPointF pixelB, bool mirrored);

    bool IsValid() const { return m_valid; }
    QPointF ToPixel(QPointF boardMm) const;
    // The picture's rectangle around a part: its position with halfMm around it, as the axis-aligned
    // bounds of the turned square.
    QRect CropAround(QPointF boardMm, double halfMm) const;
    // The picture's rectangle around a box of the board.
    QRect CropAround(const QRectF &boardBox) const;
    // The board to the picture as a painter's transform.
    QTransform ToPixelTransform() const;
    double PixelsPerMm() const;

private:
    bool m_valid = false;
    // pixel = m_a * board + m_b, in complex numbers: m_a holds scale and turn.
    double m_ar = 0, m_ai = 0, m_br = 0, m_bi = 0;
    bool m_mirrored = false;
};

// The picture's rectangle a part's hint compares: around the box of its pads in the drawing,
// with a little board around it (its edges, little of its neighbours), its middle the box's so
// that the part turned about it lies where it lay. Without pads in the drawing: kHintHalfMm
// around its position. Empty while the camera is not lined up.
inline constexpr double kHintHalfMm = 3.0;
QRect HintCrop(const BoardDrawing &drawing, const QString &reference, QPointF position, const CameraAlignment &alignment);
// The middle of a part as the operator clicks it: its pads' box's, else its position.
QPointF PartMiddle(const BoardDrawing &drawing, const QString &reference, QPointF position);
