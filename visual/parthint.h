#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "visual/checkkind.h"

// The normalised cross-correlation of two grey pictures of one size: 1 for the same picture
// (whatever its brightness and contrast), about 0 for unrelated ones, -1 for a negative. A flat
// picture has no pattern to compare: 0 against anything.
double Correlation(const QImage &a, const QImage &b);

// A part's crop against the same crop of the lot's first accepted board, as it is and turned 180°.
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
// positions on the board to where the operator clicked them in the picture. Invalid when the two
// parts share a position or the two clicks a point.
class CameraAlignment {
public:
    CameraAlignment() = default;
    static CameraAlignment FromPairs(QPointF boardA, QPointF pixelA, QPointF boardB, QPointF pixelB);

    bool IsValid() const { return m_valid; }
    QPointF ToPixel(QPointF boardMm) const;
    // The picture's rectangle around a part: its position with halfMm around it, as the axis-aligned
    // bounds of the turned square.
    QRect CropAround(QPointF boardMm, double halfMm) const;
    double PixelsPerMm() const;

private:
    bool m_valid = false;
    // pixel = m_a * board + m_b, in complex numbers: m_a holds scale and turn.
    double m_ar = 0, m_ai = 0, m_br = 0, m_bi = 0;
};
