/*
 * Recognises a board design by its first bytes, passes it to the matching reader, and lays the
 * resulting drawing over the coordinates of a placement file. The arc helpers turn curves into
 * point lists, with angles in degrees and positive sweeps running from the x axis towards the y
 * axis. PlaceDrawing works on a copy, so the design it is given keeps its own coordinates.
 */
#include "cad/boarddesign.h"

#include <algorithm>
#include <cmath>

#include "cad/cadreader.h"

namespace boarddesign {

double NormalAngle(double degrees)
{
    // fmod of an infinite value is NaN, which would spread into every later comparison.
    if (!std::isfinite(degrees))
        return 0;
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    // A tiny negative angle such as -1e-20 becomes exactly 360.0 when 360 is added. Folding it to
    // 0 keeps the result at or above 0 and below 360.
    return a >= 360.0 ? 0.0 : a;
}

std::vector<QPointF> ArcPoints(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    std::vector<QPointF> points;
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return points;
    // Limiting the sweep to one turn also limits the work to 36 pieces, and keeps the conversion
    // to int in range.
    sweepDegrees = std::clamp(sweepDegrees, -360.0, 360.0);
    // About one piece per 10 degrees, at least two: close enough at any zoom the map offers.
    const int pieces = std::max(2, static_cast<int>(std::ceil(std::abs(sweepDegrees) / 10.0)));
    points.reserve(static_cast<size_t>(pieces) + 1);
    for (int i = 0; i <= pieces; ++i) {
        const double a = (startDegrees + sweepDegrees * i / pieces) * M_PI / 180.0;
        points.emplace_back(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
    return points;
}

std::vector<QPointF> ArcThrough(QPointF start, QPointF mid, QPointF end)
{
    // The centre is where the perpendicular bisectors of start-mid and mid-end meet.
    const double ax = start.x(), ay = start.y(), bx = mid.x(), by = mid.y(), cx = end.x(), cy = end.y();
    // This is four times the signed area of the triangle, so it nears zero when the points are in
    // a line or two of them coincide. No circle can be derived then, and dividing by it would
    // fail.
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (std::abs(d) < 1e-12)
        return {start, end}; // the three points are in a line
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const QPointF centre((a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d,
                         (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d);
    const double radius = std::hypot(ax - centre.x(), ay - centre.y());
    const auto angle = [&](QPointF p) { return std::atan2(p.y() - centre.y(), p.x() - centre.x()) * 180.0 / M_PI; };
    const double a0 = angle(start), am = angle(mid), a1 = angle(end);
    // For (1,0), (0,1), (-1,0) the angles are 0, 90 and 180, so the sweep stays 180. With (0,-1)
    // in the middle, its angle normalises to 270, which is beyond 180, and the sweep becomes -180.
    double sweep = NormalAngle(a1 - a0);
    // Counter-clockwise unless the middle point is not on that way round.
    if (NormalAngle(am - a0) > sweep)
        sweep -= 360.0;
    return ArcPoints(centre, radius, a0, sweep);
}

}  // namespace boarddesign

BoardDesignResult ReadBoardDesign(const QByteArray &bytes)
{
    // The format marker has to appear within these 4096 bytes, which avoids searching a large
    // file. The readers still receive all the bytes, including a byte order mark.
    QByteArray head = bytes.left(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.mid(3);
    const QByteArray trimmed = head.trimmed();
    if (trimmed.startsWith('(') && trimmed.contains("kicad_pcb"))
        return ReadKicadBoard(bytes);
    if (trimmed.startsWith('<') && trimmed.contains("IPC-2581"))
        return ReadIpc2581(bytes);
    BoardDesignResult r;
    r.error = bytes.trimmed().isEmpty() ? CadImportText::tr("the file is empty")
                                        : CadImportText::tr("it is neither a KiCad board (.kicad_pcb) nor an IPC-2581 file");
    return r;
}

QString BoardDesignName(const BoardDesign &design)
{
    if (design.format == BoardDesignFormat::Ipc2581)
        return CadImportText::tr("IPC-2581 revision %1").arg(design.version);
    // Text that is not a number converts to 0 and so counts as version 4. A value of 20221018
    // passes the first four limits and is named 7.
    const int v = design.version.toInt();
    const int major = v < 20171130 ? 4 : v <= 20171130 ? 5 : v < 20220000 ? 6 : v < 20230500 ? 7 : v < 20241000 ? 8 : 9;
    return CadImportText::tr("KiCad %1 board (%2)").arg(major).arg(design.version);
}

PlacedDrawing PlaceDrawing(const BoardDesign &design, const QHash<QString, QPointF> &placement, double shiftX,
                           double shiftY)
{
    PlacedDrawing placed;
    struct Pair {
        QString reference;
        double dx, dy;
    };
    std::vector<Pair> pairs;
    for (const DrawingPrimitive &p : design.drawing.Primitives()) {
        if (p.kind != DrawingKind::Part)
            continue;
        // Parts missing from the placement file are skipped and count neither as matched nor as
        // misplaced.
        auto it = placement.constFind(p.reference);
        if (it != placement.constEnd())
            pairs.push_back({p.reference, it->x() - p.x1, it->y() - p.y1});
    }
    placed.matched = static_cast<int>(pairs.size());
    if (!pairs.empty()) {
        // The middle of the shifts: a few parts moved after the design was exported do not
        // move the whole drawing.
        std::vector<double> xs, ys;
        for (const Pair &p : pairs) {
            xs.push_back(p.dx);
            ys.push_back(p.dy);
        }
        // nth_element reorders its input, which is why the shifts are copied out of pairs first.
        // An even count takes the upper of the two middle values. The vector must not be empty, as
        // the check on pairs ensures.
        const auto middle = [](std::vector<double> &v) {
            std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        // Each axis gets its own middle. With x shifts of 10, 10 and 50 the drawing moves by 10,
        // and the third part is left 40 away to be tested against the tolerance.
        placed.dx = middle(xs);
        placed.dy = middle(ys);
        for (const Pair &p : pairs) {
            if (std::hypot(p.dx - placed.dx, p.dy - placed.dy) > kPlacementTolerance) {
                ++placed.misplaced;
                placed.misplacedReferences << p.reference;
            }
        }
    } else if (!placement.isEmpty()) {
        placed.warnings << CadImportText::tr("The board design and the placement file have no reference in common: "
                                             "the drawing is placed by the design's own origin.");
    }
    // The count covers all misplaced parts, but the message names at most 20 of them.
    if (placed.misplaced > 0)
        placed.warnings << CadImportText::tr("%1 of the %2 footprints found in the placement file are more than %3 mm "
                                             "from where it puts them: %4")
                               .arg(placed.misplaced)
                               .arg(placed.matched)
                               .arg(kPlacementTolerance)
                               .arg(placed.misplacedReferences.mid(0, 20).join(CadImportText::tr(", ")));
    placed.drawing = design.drawing;
    // The caller's shift is added after the comparison, so it moves the drawing without making
    // parts count as misplaced.
    placed.drawing.Shift(placed.dx + shiftX, placed.dy + shiftY);
    return placed;
}
