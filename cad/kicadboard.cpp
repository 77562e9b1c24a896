// KiCad boards: the s-expression .kicad_pcb files that KiCad 5 to 9 write. Footprints are
// "module" up to KiCad 5 and "footprint" after; arcs are centre, start and angle up to KiCad 5
// and start, middle and end after; line widths are (width) up to KiCad 6 and (stroke (width))
// after; the reference is an fp_text up to KiCad 7 and a property after.
//
// The file's Y grows downwards and its angles turn counter-clockwise as the board is seen;
// a footprint's graphics and pads are given relative to its place, unturned, with a pad's own
// angle already including the footprint's.

#include <QObject>
#include <cmath>

#include "cad/boarddesign.h"
#include "cad/cadreader.h"

namespace {

using boarddesign::ArcPoints;
using boarddesign::ArcThrough;

// List calls itself once for each nested list, so this bounds the recursion and with it the stack
// a hostile or broken file can use. The outermost list is depth 0; depth 100 is still read and 101
// is refused.
constexpr int kMaxDepth = 100;

// One piece of the file: an atom, or a list owning its children by value. Quoted and bare atoms
// look the same once parsed. Pointers and references into the tree, as Find and Atom give them,
// hold only while the tree stays unchanged.
struct Node {
    QByteArray atom;
    std::vector<Node> items;
    bool list = false;
    int line = 1; // where it starts in the file

    // An atom, an empty list and a list that starts with another list all give "", so callers can
    // compare the head without checking the kind of node first.
    const QByteArray &Head() const
    {
        static const QByteArray kNone;
        return list && !items.empty() && !items[0].list ? items[0].atom : kNone;
    }
    // Atom i of a list (0 is its head); "" when there is none.
    const QByteArray &Atom(size_t i) const
    {
        // Static, because a reference to it is returned and must outlive the call.
        static const QByteArray kNone;
        return list && i < items.size() && !items[i].list ? items[i].atom : kNone;
    }
    // Atom i as a number into *value; false, *value untouched, when there is no atom i. An atom
    // that is no finite number ("nan", "inf", "1e999", "abc"), or one too large for any board, is
    // told in *bad, the first one only, with its line.
    bool Number(size_t i, double *value, QString *bad) const
    {
        // A quoted empty text counts as no atom here, so it is passed over without a complaint.
        const QByteArray &a = Atom(i);
        if (a.isEmpty())
            return false;
        bool ok = false;
        const double v = a.toDouble(&ok);
        const QString problem = !ok || !std::isfinite(v) ? CadImportText::tr("is not a finite number")
            : std::abs(v) > boarddesign::kLargestNumber ? CadImportText::tr("is too large for a board")
                                                        : QString();
        if (!problem.isEmpty()) {
            // One text is shared by the whole reading of a board and must not be null; whatever it
            // already holds is kept. The line told is the atom's own, which can differ from that
            // of the list around it.
            if (bad->isEmpty())
                *bad = CadImportText::tr("line %1: \"%2\" in (%3 ...) %4")
                           .arg(items[i].line)
                           .arg(QString::fromUtf8(a.left(40)), QString::fromUtf8(Head().left(40)), problem);
            return false;
        }
        *value = v;
        return true;
    }
    // Looks at direct children only and gives the first match, or null. A width inside a stroke
    // therefore has to be reached in two steps, as WidthOf does.
    const Node *Find(const char *head) const
    {
        for (const Node &n : items)
            if (n.list && n.Head() == head)
                return &n;
        return nullptr;
    }
};

// Reads the text in one forward pass, with m_p at the next unread byte. The bytes must outlive the
// parser, but not the tree: atoms are copied out of them.
class Parser {
public:
    explicit Parser(const QByteArray &bytes) : m_data(bytes.constData()), m_end(bytes.constData() + bytes.size()) {}

    // Fills a fresh root from the first list; children are appended, so a root used before would
    // keep its old ones. On failure the error is set and the root may be half filled.
    bool Parse(Node *root, QString *error)
    {
        SkipBlanks();
        if (m_p >= m_end || *m_p != '(') {
            *error = CadImportText::tr("it does not start with \"(\"");
            return false;
        }
        if (!List(root, 0, error))
            return false;
        return true;
    }

private:
    void SkipBlanks()
    {
        // Only '\n' counts as a line, so "\r\n" advances the number by one and not by two.
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) {
            if (*m_p == '\n')
                ++m_line;
            ++m_p;
        }
    }

    QString Where() const { return CadImportText::tr("line %1").arg(m_line); }

    // Expects m_p on the opening bracket and leaves it just after the matching closing one, which
    // lets the caller's loop carry on with the next sibling.
    bool List(Node *node, int depth, QString *error)
    {
        if (depth > kMaxDepth) {
            *error = CadImportText::tr("%1: the lists nest deeper than %2").arg(Where()).arg(kMaxDepth);
            return false;
        }
        node->list = true;
        ++m_p; // '('
        for (;;) {
            SkipBlanks();
            if (m_p >= m_end) {
                *error = CadImportText::tr("%1: the file ends inside a list").arg(Where());
                return false;
            }
            const char c = *m_p;
            if (c == ')') {
                ++m_p;
                return true;
            }
            // The child is added first and then filled in place. The reference stays good during
            // the recursion because that grows the child's own items, not this vector.
            node->items.emplace_back();
            Node &item = node->items.back();
            // Noted before the item is read, since a list or a quoted text can run over several
            // lines.
            item.line = m_line;
            if (c == '(') {
                if (!List(&item, depth + 1, error))
                    return false;
            } else if (c == '"') {
                if (!Quoted(&item.atom, error))
                    return false;
            } else {
                // Blanks, brackets and quotes were dealt with above, so at least one byte is taken
                // here and the loop cannot stand still.
                const char *start = m_p;
                while (m_p < m_end && *m_p != ' ' && *m_p != '\t' && *m_p != '\n' && *m_p != '\r' && *m_p != '('
                       && *m_p != ')' && *m_p != '"')
                    ++m_p;
                item.atom = QByteArray(start, static_cast<qsizetype>(m_p - start));
            }
        }
    }

    bool Quoted(QByteArray *out, QString *error)
    {
        ++m_p; // '"'
        while (m_p < m_end && *m_p != '"') {
            char c = *m_p++;
            if (c == '\n')
                ++m_line;
            // The byte after a backslash is taken at once, so an escaped quote does not end the
            // text: a\"b gives a"b. Other than n and t, an escaped byte stands for itself.
            if (c == '\\' && m_p < m_end) {
                c = *m_p++;
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
            }
            out->append(c);
        }
        if (m_p >= m_end) {
            *error = CadImportText::tr("%1: a quoted text does not end").arg(Where());
            return false;
        }
        ++m_p;
        return true;
    }

    const char *m_data;
    // Set from m_data, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    const char *m_p = m_data;
    const char *m_end;
    int m_line = 1;
};

// Where a footprint's item lands on the board: turned by the footprint's angle about its place,
// and Y turned to grow upwards.
struct Placement {
    double x = 0, y = 0, angle = 0;
    QPointF ToBoard(QPointF local) const
    {
        // For a place of (10, 20) turned by 90 degrees, the local point (1, 0) has c = 0 and s =
        // 1, so wx = 10 and wy = 19. The result (10, -19) lies above the place at (10, -20): a
        // counter-clockwise turn.
        const double a = angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        const double wx = x + local.x() * c + local.y() * s;
        const double wy = y - local.x() * s + local.y() * c;
        return QPointF(wx, -wy);
    }
};

// The front and back layers of a kind share one value; a part's side comes from its footprint.
// Nothing on Other is drawn.
enum class Layer { Other, EdgeCuts, Courtyard, Silk, Fab };

Layer LayerOf(const QByteArray &name)
{
    if (name == "Edge.Cuts")
        return Layer::EdgeCuts;
    // What follows the side's prefix, as "CrtYd" in "F.CrtYd"; empty for a name of two bytes or
    // fewer. Both the short and the long spelling of a layer are accepted below.
    const QByteArray rest = name.mid(2);
    if (!(name.startsWith("F.") || name.startsWith("B.")))
        return Layer::Other;
    if (rest == "CrtYd" || rest == "Courtyard")
        return Layer::Courtyard;
    if (rest == "SilkS" || rest == "Silkscreen")
        return Layer::Silk;
    if (rest == "Fab")
        return Layer::Fab;
    return Layer::Other;
}

// Serves any list with two numbers after its head: start, end, at, size, xy. A missing list or
// number counts as 0, and the point stays in the file's coordinates.
QPointF PointOf(const Node *n, QString *bad)
{
    double x = 0, y = 0;
    if (n) {
        n->Number(1, &x, bad);
        n->Number(2, &y, bad);
    }
    return QPointF(x, y);
}

// Tries the item's own width first, then the one inside its stroke. A missing, zero or negative
// width becomes 0.1, so the result is always positive.
double WidthOf(const Node &g, QString *bad)
{
    double w = 0;
    if (const Node *width = g.Find("width"))
        width->Number(1, &w, bad);
    else if (const Node *stroke = g.Find("stroke"))
        if (const Node *width = stroke->Find("width"))
            width->Number(1, &w, bad);
    return w > 0 ? w : 0.1;
}

// The paths a graphic item draws, in the coordinates it is given in (Y downwards).
std::vector<std::vector<QPointF>> PathsOf(const Node &g, QString *bad)
{
    // Kinds not handled below, such as the "text" of an fp_text, give no paths, so callers need
    // not filter them out for the drawing's sake.
    const QByteArray kind = g.Head().mid(3); // after "gr_" or "fp_"
    std::vector<std::vector<QPointF>> paths;
    if (kind == "line") {
        paths.push_back({PointOf(g.Find("start"), bad), PointOf(g.Find("end"), bad)});
    } else if (kind == "rect") {
        const QPointF a = PointOf(g.Find("start"), bad), b = PointOf(g.Find("end"), bad);
        paths.push_back({a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y()), a});
    } else if (kind == "circle") {
        // The end is a point on the rim: with the centre at (0, 0) and the end at (3, 4) the
        // radius is 5.
        const QPointF c = PointOf(g.Find("center"), bad), e = PointOf(g.Find("end"), bad);
        paths.push_back(ArcPoints(c, std::hypot(e.x() - c.x(), e.y() - c.y()), 0, 360));
    } else if (kind == "arc") {
        // The presence of a mid point tells the two forms apart, not the file's version. It
        // matters because "start" is a point on the arc in one form and the centre in the other.
        if (g.Find("mid")) {
            paths.push_back(ArcThrough(PointOf(g.Find("start"), bad), PointOf(g.Find("mid"), bad), PointOf(g.Find("end"), bad)));
        } else {
            // Centre, the arc's start and its angle, which turns clockwise as the board is seen:
            // with Y downwards, the way the angles of atan2 grow.
            const QPointF c = PointOf(g.Find("start"), bad), s = PointOf(g.Find("end"), bad);
            double sweep = 0;
            if (const Node *angle = g.Find("angle"))
                angle->Number(1, &sweep, bad);
            // With the centre at (0, 0) and the arc's start at (0, 5), which is below it, a0 is
            // 90. A sweep of 90 ends at 180, to the left of the centre: clockwise as seen.
            const double a0 = std::atan2(s.y() - c.y(), s.x() - c.x()) * 180.0 / M_PI;
            paths.push_back(ArcPoints(c, std::hypot(s.x() - c.x(), s.y() - c.y()), a0, sweep));
        }
    } else if (kind == "poly") {
        std::vector<QPointF> path;
        if (const Node *pts = g.Find("pts")) {
            for (const Node &p : pts->items) {
                // The first item is the atom "pts" itself; its Head is "", so it matches neither
                // case.
                if (p.Head() == "xy") {
                    path.push_back(PointOf(&p, bad));
                } else if (p.Head() == "arc") {
                    const auto arc = ArcThrough(PointOf(p.Find("start"), bad), PointOf(p.Find("mid"), bad), PointOf(p.Find("end"), bad));
                    path.insert(path.end(), arc.begin(), arc.end());
                }
            }
        }
        if (path.size() >= 2) {
            path.push_back(path.front()); // a polygon closes
            paths.push_back(std::move(path));
        }
    } else if (kind == "curve") {
        std::vector<QPointF> c;
        if (const Node *pts = g.Find("pts"))
            for (const Node &p : pts->items)
                if (p.Head() == "xy")
                    c.push_back(PointOf(&p, bad));
        // A cubic Bézier curve needs exactly its four control points; with any other number
        // nothing is drawn. Twelve segments run through 13 points, and t is exactly 0 and 1 at the
        // ends, so the curve meets its neighbours there.
        if (c.size() == 4) {
            std::vector<QPointF> path;
            for (int i = 0; i <= 12; ++i) {
                const double t = i / 12.0, u = 1 - t;
                path.push_back(c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t));
            }
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// Turns each pair of neighbouring points into one segment, so a path of n points gives at most n -
// 1. A null placement is for the board's own graphics, where only Y is turned. The width needs no
// change, as a placement does not scale.
void AddPaths(BoardDrawing &drawing, DrawingKind kind, DrawingSide side, const QString &reference,
              const std::vector<std::vector<QPointF>> &paths, double width, const Placement *at)
{
    for (const auto &path : paths) {
        for (size_t i = 1; i < path.size(); ++i) {
            const QPointF a = at ? at->ToBoard(path[i - 1]) : QPointF(path[i - 1].x(), -path[i - 1].y());
            const QPointF b = at ? at->ToBoard(path[i]) : QPointF(path[i].x(), -path[i].y());
            // Segments without length are dropped; QPointF compares with a small tolerance, so
            // nearly equal ends count too.
            if (a == b)
                continue;
            DrawingPrimitive p;
            p.kind = kind;
            p.side = side;
            p.reference = reference;
            p.x1 = a.x();
            p.y1 = a.y();
            p.x2 = b.x();
            p.y2 = b.y();
            p.width = width;
            drawing.Add(std::move(p));
        }
    }
}

// Matches wildcards as well: "F.Cu" and "*.Cu" both end in ".Cu". A pad with only paste or mask
// layers is not copper, and so is neither drawn nor enough to make a footprint a part.
bool IsCopper(const Node &pad)
{
    const Node *layers = pad.Find("layers");
    if (!layers)
        return false;
    for (size_t i = 1; i < layers->items.size(); ++i) {
        const QByteArray &l = layers->Atom(i);
        if (l.endsWith(".Cu"))
            return true;
    }
    return false;
}

PadShape ShapeOf(const Node &pad)
{
    // A pad reads (pad name type shape ...), so in (pad 1 smd rect ...) atom 3 is "rect". Shapes
    // not known below fall back to a rectangle.
    QByteArray shape = pad.Atom(3);
    if (shape == "custom") {
        // A custom pad is drawn as its anchor.
        const Node *options = pad.Find("options");
        const Node *anchor = options ? options->Find("anchor") : nullptr;
        shape = anchor ? anchor->Atom(1) : QByteArray("rect");
    }
    if (shape == "circle")
        return PadShape::Circle;
    if (shape == "oval")
        return PadShape::Oval;
    if (shape == "roundrect" || shape == "chamfered_rect")
        return PadShape::RoundRect;
    return PadShape::Rect;
}

// Adds the footprint's outline pieces first, then, if it is a part, the part itself, its drawn
// outline and its pads. The count grows only for parts.
void ReadFootprint(const Node &f, BoardDrawing &drawing, int *count, QString *bad)
{
    QString reference;
    for (const Node &n : f.items) {
        if (n.Head() == "fp_text" && n.Atom(1) == "reference")
            reference = QString::fromUtf8(n.Atom(2));
        else if (n.Head() == "property" && n.Atom(1) == "Reference")
            reference = QString::fromUtf8(n.Atom(2));
    }
    // A reference made of blanks alone becomes empty here and is then treated as none.
    reference = reference.trimmed();
    // These point into f.items, which is const here and outlives them.
    std::vector<const Node *> pads;
    for (const Node &n : f.items)
        if (n.Head() == "pad" && IsCopper(n))
            pads.push_back(&n);
    // The bottom only when the footprint's layer is B.Cu; a missing or other layer means the top.
    // The part's lines and pads all take this side.
    const DrawingSide side = f.Find("layer") && f.Find("layer")->Atom(1) == "B.Cu" ? DrawingSide::Bottom : DrawingSide::Top;
    Placement at;
    if (const Node *a = f.Find("at")) {
        a->Number(1, &at.x, bad);
        a->Number(2, &at.y, bad);
        a->Number(3, &at.angle, bad);
    }
    // Pieces of the board's outline drawn inside a footprint belong to the board.
    for (const Node &n : f.items)
        if (n.Head().startsWith("fp_") && n.Find("layer") && LayerOf(n.Find("layer")->Atom(1)) == Layer::EdgeCuts)
            AddPaths(drawing, DrawingKind::Edge, DrawingSide::Both, QString(), PathsOf(n, bad), WidthOf(n, bad), &at);
    // Logos, labels and other footprints without a pad or a reference are no part to measure.
    if (reference.isEmpty() || reference.startsWith(QLatin1String("REF*")) || pads.empty())
        return;
    ++*count;

    DrawingPrimitive part;
    part.kind = DrawingKind::Part;
    part.side = side;
    part.reference = reference;
    part.x1 = at.x;
    // The same as ToBoard of the local point (0, 0).
    part.y1 = -at.y;
    part.rotation = boarddesign::NormalAngle(at.angle);
    part.text = QString::fromUtf8(f.Atom(1));
    drawing.Add(part);

    // The outline: the courtyard, else the silkscreen, else the fabrication layer.
    for (Layer wanted : {Layer::Courtyard, Layer::Silk, Layer::Fab}) {
        bool found = false;
        for (const Node &n : f.items) {
            // Texts are skipped because a reference printed on the silkscreen would otherwise
            // count as found and end the search without a line drawn.
            if (!n.Head().startsWith("fp_") || n.Head() == "fp_text" || !n.Find("layer")
                || LayerOf(n.Find("layer")->Atom(1)) != wanted)
                continue;
            AddPaths(drawing, DrawingKind::Line, side, reference, PathsOf(n, bad), WidthOf(n, bad), &at);
            found = true;
        }
        if (found)
            break;
    }

    // All pads are looked at before any is added, because "1" wins over "A1" wherever it stands.
    // Each pad with the chosen name is marked; with neither name, none is.
    bool haveOne = false, haveA1 = false;
    for (const Node *pad : pads) {
        haveOne = haveOne || pad->Atom(1) == "1";
        haveA1 = haveA1 || pad->Atom(1) == "A1";
    }
    const QByteArray pin1 = haveOne ? QByteArray("1") : haveA1 ? QByteArray("A1") : QByteArray();
    for (const Node *pad : pads) {
        DrawingPrimitive p;
        p.kind = !pin1.isEmpty() && pad->Atom(1) == pin1 ? DrawingKind::Pin1 : DrawingKind::Pad;
        p.side = side;
        p.reference = reference;
        const Node *pos = pad->Find("at");
        // The centre is turned by the footprint's angle but the pad's own angle is not added to
        // it: in a footprint at 90, a pad given as (at 1 0 90) is turned by 90, not 180.
        const QPointF centre = at.ToBoard(PointOf(pos, bad));
        p.x1 = centre.x();
        p.y1 = centre.y();
        double angle = 0;
        if (pos)
            pos->Number(3, &angle, bad);
        p.rotation = boarddesign::NormalAngle(angle);
        const QPointF size = PointOf(pad->Find("size"), bad);
        // For a pad, x2 and y2 hold its width and height, not an end point as for a line.
        p.x2 = std::abs(size.x());
        p.y2 = std::abs(size.y());
        const PadShape shape = ShapeOf(*pad);
        p.text = PadShapeName(shape);
        if (shape == PadShape::RoundRect) {
            double ratio = 0.25;
            if (const Node *r = pad->Find("roundrect_rratio"))
                r->Number(1, &ratio, bad);
            // The corner radius: a pad of 2 by 1 with a ratio of 0.25 gets 0.25. Half of the
            // shorter side is the largest radius that fits, hence the upper bound.
            p.width = std::clamp(ratio, 0.0, 0.5) * std::min(p.x2, p.y2);
        }
        drawing.Add(std::move(p));
    }
}

}  // namespace

// Sets ok only at the very end; each earlier return carries an error instead, and after a bad
// number the design may already be partly filled.
BoardDesignResult ReadKicadBoard(const QByteArray &bytes)
{
    BoardDesignResult r;
    Node root;
    QString error;
    if (!Parser(bytes).Parse(&root, &error)) {
        r.error = error;
        return r;
    }
    if (root.Head() != "kicad_pcb") {
        r.error = CadImportText::tr("its first list is \"%1\", not a KiCad board's \"kicad_pcb\"")
                      .arg(QString::fromUtf8(root.Head().left(40)));
        return r;
    }
    BoardDesign &d = r.design;
    d.format = BoardDesignFormat::KicadBoard;
    if (const Node *version = root.Find("version"))
        d.version = QString::fromUtf8(version->Atom(1));
    // A version that is missing or no number gives 0 from toInt, and the first test keeps it from
    // being taken for an old one.
    bool version4 = d.version.toInt() > 0 && d.version.toInt() < 20171130;
    if (version4)
        d.warnings << CadImportText::tr("The board is of a KiCad older than 5 (version %1): its footprints are read as "
                                        "KiCad 5 writes them.")
                          .arg(d.version);
    bool outline = false;
    QString bad; // the first number that is none
    for (const Node &n : root.items) {
        const QByteArray &head = n.Head();
        if (head.startsWith("gr_") && n.Find("layer") && LayerOf(n.Find("layer")->Atom(1)) == Layer::EdgeCuts) {
            AddPaths(d.drawing, DrawingKind::Edge, DrawingSide::Both, QString(), PathsOf(n, &bad), WidthOf(n, &bad), nullptr);
            outline = true;
        } else if (head == "module" || head == "footprint") {
            ReadFootprint(n, d.drawing, &d.footprints, &bad);
        }
    }
    // Checked once after the loop, so the readers can go on with their defaults after a bad
    // number; those values are never returned as a good board.
    if (!bad.isEmpty()) {
        r.error = bad;
        return r;
    }
    // Refused only when all three are missing. A board with parts but no outline is still read,
    // with a warning.
    if (!outline && d.drawing.Extents().isEmpty() && d.footprints == 0) {
        r.error = CadImportText::tr("the board has neither an outline on Edge.Cuts nor a footprint with pads");
        return r;
    }
    if (!outline)
        d.warnings << CadImportText::tr("The board has no outline on Edge.Cuts.");
    r.ok = true;
    return r;
}
