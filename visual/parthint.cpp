#include "visual/parthint.h"

#include <QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Below this the crop does not look like the reference at all; a turned part still correlates
// well with its own shape, so "reversed" needs the turned score clearly above the upright one.
constexpr double kAlike = 0.7;
constexpr double kTurnMargin = 0.05;

std::vector<float> Grey(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<float> out;
    out.reserve(size_t(g.width()) * size_t(g.height()));
    for (int y = 0; y < g.height(); ++y) {
        const uchar *line = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            out.push_back(line[x]);
    }
    return out;
}

double Correlate(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    if (aa <= 0 || bb <= 0)
        return 0;
    return ab / std::sqrt(aa * bb);
}
}  // namespace

double Correlation(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 0;
    return Correlate(Grey(a), Grey(b));
}

PartScores ComparePart(const QImage &crop, const QImage &reference)
{
    const QImage ref = reference.size() == crop.size() ? reference : reference.scaled(crop.size());
    const std::vector<float> c = Grey(crop);
    std::vector<float> r = Grey(ref);
    PartScores s;
    s.upright = Correlate(c, r);
    // Turned 180° is the same pixels read backwards.
    std::reverse(r.begin(), r.end());
    s.turned = Correlate(c, r);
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

CameraAlignment CameraAlignment::FromPairs(QPointF boardA, QPointF pixelA, QPointF boardB, QPointF pixelB)
{
    CameraAlignment t;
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
    return t;
}

QPointF CameraAlignment::ToPixel(QPointF p) const
{
    return {m_ar * p.x() - m_ai * p.y() + m_br, m_ar * p.y() + m_ai * p.x() + m_bi};
}

double CameraAlignment::PixelsPerMm() const
{
    return std::hypot(m_ar, m_ai);
}

QRect CameraAlignment::CropAround(QPointF boardMm, double halfMm) const
{
    if (!m_valid)
        return {};
    double left = 0, top = 0, right = 0, bottom = 0;
    const QPointF corners[] = {{-halfMm, -halfMm}, {halfMm, -halfMm}, {halfMm, halfMm}, {-halfMm, halfMm}};
    for (int i = 0; i < 4; ++i) {
        const QPointF p = ToPixel(boardMm + corners[i]);
        left = i ? std::min(left, p.x()) : p.x();
        right = i ? std::max(right, p.x()) : p.x();
        top = i ? std::min(top, p.y()) : p.y();
        bottom = i ? std::max(bottom, p.y()) : p.y();
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect();
}
