#include "visual/parthint.h"

#include "map/boarddrawing.h"

#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
// Below this a piece of the crop does not look like the reference at all; a turned part still
// correlates well with its own shape, so "reversed" needs the turned score clearly above the
// upright one.
constexpr double kAlike = 0.7;
constexpr double kTurnMargin = 0.05;
// A piece whose grey spreads less than this is flat: camera noise, no pattern. Two flat pieces
// are alike when their brightness is (a board lit a little differently is still alike; a black
// body where the reference had solder mask is not). A flat piece against one with a pattern
// correlates as noise does: about nothing.
constexpr double kFlatSpread = 20.0;
constexpr double kFlatRatio = 0.6;
// The crop is compared as kCells x kCells pieces, each on its own, at most kCompareSide pixels
// wide, shifted by up to kReach pixels: a part is as alike as its least alike piece, so that a
// body gone from the middle or a mark moved to the other end counts however much of the crop
// stays the same.
constexpr int kCells = 5;
constexpr int kCompareSide = 64;
constexpr int kReach = 3;

struct Plane {
    int width = 0, height = 0;
    std::vector<float> grey;
};

Plane PlaneOf(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    Plane out;
    out.width = g.width();
    out.height = g.height();
    out.grey.reserve(size_t(g.width()) * size_t(g.height()));
    for (int y = 0; y < g.height(); ++y) {
        const uchar *line = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            out.grey.push_back(line[x]);
    }
    return out;
}

// Turned 180° about its middle: the same pixels read backwards.
Plane Turned(Plane p)
{
    std::reverse(p.grey.begin(), p.grey.end());
    return p;
}

struct Sums {
    double n = 0, a = 0, b = 0, aa = 0, bb = 0, ab = 0;
};

double PieceScore(const Sums &s)
{
    if (s.n < 4)
        return 1;
    const double aa = s.aa - s.a * s.a / s.n, bb = s.bb - s.b * s.b / s.n, ab = s.ab - s.a * s.b / s.n;
    const bool flatA = aa / s.n < kFlatSpread * kFlatSpread, flatB = bb / s.n < kFlatSpread * kFlatSpread;
    if (flatA && flatB) {
        // Their brightness, kept off zero so that two dark pieces are not told apart by noise.
        const double ma = s.a / s.n + 16, mb = s.b / s.n + 16;
        return std::min(ma, mb) / std::max(ma, mb) >= kFlatRatio ? 1.0 : 0.0;
    }
    // One flat, the other not: the correlation with noise is about nothing, as it should be.
    if (aa <= 0 || bb <= 0)
        return 0;
    return ab / std::sqrt(aa * bb);
}

using Pieces = std::array<double, kCells * kCells>;

// Each piece of a against b shifted by (dx, dy).
Pieces PieceScores(const Plane &a, const Plane &b, int dx, int dy)
{
    Sums cells[kCells * kCells];
    for (int y = std::max(0, -dy); y < std::min(a.height, b.height - dy); ++y) {
        const int cy = std::min(kCells - 1, y * kCells / a.height);
        for (int x = std::max(0, -dx); x < std::min(a.width, b.width - dx); ++x) {
            Sums &c = cells[cy * kCells + std::min(kCells - 1, x * kCells / a.width)];
            const double va = a.grey[size_t(y) * size_t(a.width) + size_t(x)];
            const double vb = b.grey[size_t(y + dy) * size_t(b.width) + size_t(x + dx)];
            c.n += 1;
            c.a += va;
            c.b += vb;
            c.aa += va * va;
            c.bb += vb * vb;
            c.ab += va * vb;
        }
    }
    Pieces out;
    for (int i = 0; i < kCells * kCells; ++i)
        out[size_t(i)] = PieceScore(cells[i]);
    return out;
}

// The best over the small shifts of the least alike piece, each piece scored by score.
template <typename Score>
double BestShift(const Plane &a, const Plane &b, Score score, Pieces *bestPieces = nullptr)
{
    double best = -2;
    for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
            const Pieces p = PieceScores(a, b, dx, dy);
            double least = 2;
            for (size_t i = 0; i < p.size(); ++i)
                least = std::min(least, score(i, p[i]));
            if (least > best) {
                best = least;
                if (bestPieces)
                    *bestPieces = p;
            }
        }
    return best;
}
}  // namespace

double Correlation(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 0;
    const Plane pa = PlaneOf(a), pb = PlaneOf(b);
    double n = double(pa.grey.size()), ma = 0, mb = 0;
    for (size_t i = 0; i < pa.grey.size(); ++i) {
        ma += pa.grey[i];
        mb += pb.grey[i];
    }
    if (n <= 0)
        return 0;
    ma /= n;
    mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < pa.grey.size(); ++i) {
        const double da = pa.grey[i] - ma, db = pb.grey[i] - mb;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    if (aa <= 0 || bb <= 0)
        return 0;
    return ab / std::sqrt(aa * bb);
}

PartScores ComparePart(const QImage &crop, const QImage &reference)
{
    if (crop.isNull() || reference.isNull())
        return {};
    // Large parts are compared at a size a live picture can afford for each frame.
    QSize size = crop.size();
    if (std::max(size.width(), size.height()) > kCompareSide)
        size.scale(kCompareSide, kCompareSide, Qt::KeepAspectRatio);
    const auto fit = [&](const QImage &image) { return image.size() == size ? image : image.scaled(size); };
    const Plane c = PlaneOf(fit(crop)), r = PlaneOf(fit(reference));
    PartScores s;
    Pieces upright{};
    s.upright = BestShift(c, r, [](size_t, double v) { return v; }, &upright);
    // The board's print under and beside a part does not turn with it: a piece counts as turned
    // when it is alike turned or as it is.
    s.turned = BestShift(c, Turned(r), [&](size_t i, double v) { return std::max(v, upright[i]); });
    return s;
}

PartHint HintFor(VisualCheck check, const PartScores &s)
{
    const double best = std::max(s.upright, s.turned);
    switch (check) {
    case VisualCheck::Polarity:
        if (best < kAlike)
            return PartHint::Missing;
        if (s.turned > s.upright + kTurnMargin)
            return PartHint::Reversed;
        return PartHint::None;
    case VisualCheck::Presence:
    case VisualCheck::Marking:
        return best < kAlike ? PartHint::Missing : PartHint::None;
    case VisualCheck::Absent:
        // The reference shows the empty place: anything unlike it may be a part fitted there.
        return s.upright < kAlike ? PartHint::Fitted : PartHint::None;
    case VisualCheck::None:
        break;
    }
    return PartHint::None;
}

QString HintText(PartHint hint)
{
    switch (hint) {
    case PartHint::Reversed: return QStringLiteral("reversed?");
    case PartHint::Missing: return QStringLiteral("missing?");
    case PartHint::Fitted: return QStringLiteral("fitted?");
    case PartHint::None: break;
    }
    return QString();
}

CameraAlignment CameraAlignment::FromPairs(QPointF boardA, QPointF pixelA, QPointF boardB, QPointF pixelB, bool mirrored)
{
    CameraAlignment t;
    if (mirrored) {
        boardA.setY(-boardA.y());
        boardB.setY(-boardB.y());
    }
    const double dbr = boardB.x() - boardA.x(), dbi = boardB.y() - boardA.y();
    const double dpr = pixelB.x() - pixelA.x(), dpi = pixelB.y() - pixelA.y();
    const double n = dbr * dbr + dbi * dbi;
    if (n <= 0 || (dpr == 0 && dpi == 0))
        return t;
    // a = dp / db
    t.m_ar = (dpr * dbr + dpi * dbi) / n;
    t.m_ai = (dpi * dbr - dpr * dbi) / n;
    // b = pA - a * bA
    t.m_br = pixelA.x() - (t.m_ar * boardA.x() - t.m_ai * boardA.y());
    t.m_bi = pixelA.y() - (t.m_ar * boardA.y() + t.m_ai * boardA.x());
    t.m_valid = true;
    t.m_mirrored = mirrored;
    return t;
}

QPointF CameraAlignment::ToPixel(QPointF p) const
{
    if (m_mirrored)
        p.setY(-p.y());
    return {m_ar * p.x() - m_ai * p.y() + m_br, m_ar * p.y() + m_ai * p.x() + m_bi};
}

double CameraAlignment::PixelsPerMm() const
{
    return std::hypot(m_ar, m_ai);
}

QRect CameraAlignment::CropAround(QPointF boardMm, double halfMm) const
{
    return CropAround(QRectF(boardMm.x() - halfMm, boardMm.y() - halfMm, 2 * halfMm, 2 * halfMm));
}

QRect CameraAlignment::CropAround(const QRectF &box) const
{
    if (!m_valid)
        return {};
    // Rounded outwards by the same amount on each side, so that the rectangle's middle stays the
    // box's: the part turned about it lies where it lay.
    const QRectF r = ToPixelTransform().mapRect(box);
    const QPointF c = r.center();
    const double hw = std::ceil(r.width() / 2), hh = std::ceil(r.height() / 2);
    return QRect(int(std::lround(c.x() - hw)), int(std::lround(c.y() - hh)), int(2 * hw), int(2 * hh));
}

QTransform CameraAlignment::ToPixelTransform() const
{
    // x' = ar x - ai y' + br, y' = ai x + ar y' + bi, with y' = -y when mirrored.
    const double f = m_mirrored ? -1 : 1;
    return QTransform(m_ar, m_ai, -m_ai * f, m_ar * f, m_br, m_bi);
}

namespace {
QRectF PadBox(const BoardDrawing &drawing, const QString &reference)
{
    QRectF box;
    for (int i : drawing.OfReference(reference)) {
        const DrawingPrimitive &p = drawing.Primitives()[static_cast<size_t>(i)];
        if (!p.IsPad())
            continue;
        const QRectF pad = QTransform().translate(p.x1, p.y1).rotate(p.rotation).mapRect(QRectF(-p.x2 / 2, -p.y2 / 2, p.x2, p.y2));
        box = box.isNull() ? pad : box.united(pad);
    }
    return box;
}
}  // namespace

QPointF PartMiddle(const BoardDrawing &drawing, const QString &reference, QPointF position)
{
    const QRectF pads = PadBox(drawing, reference);
    return pads.isNull() ? position : pads.center();
}

QRect HintCrop(const BoardDrawing &drawing, const QString &reference, QPointF position, const CameraAlignment &alignment)
{
    if (!alignment.IsValid())
        return {};
    const QRectF pads = PadBox(drawing, reference);
    if (pads.isNull())
        return alignment.CropAround(position, kHintHalfMm);
    // The margin: a twentieth of the part's larger side, at least 0.15 mm: the part's edges and
    // little of its neighbours.
    const double margin = std::max(0.15, std::max(pads.width(), pads.height()) * 0.05);
    return alignment.CropAround(pads.adjusted(-margin, -margin, margin, margin));
}
