// IPC-2581, revisions B and C: the board's profile, its packages (outline, silkscreen, assembly
// drawing, pins) and the components placed from them. Y grows upwards; a component's Xform
// mirrors its package (X negated) before turning it counter-clockwise and moving it to its
// Location. Each dictionary and the CAD data give their own units.

#include <QXmlStreamReader>
#include <cmath>
#include <optional>

#include "cad/boarddesign.h"
#include "cad/cadreader.h"

namespace {

using boarddesign::ArcPoints;
using boarddesign::NormalAngle;

// Limits how deep ReadTree lets elements nest. The tree is destroyed recursively, so a file nested
// without bound could exhaust the call stack.
constexpr int kMaxDepth = 200;

// One XML element with its whole subtree, held by value. The m_packages entries and the pointers
// from Child point into the tree, so it must not change or go away while a Reader uses it.
struct Element {
    QString name; // local name, namespaces left out
    QXmlStreamAttributes attributes;
    std::vector<Element> children;
    qint64 line = 0; // of its start tag

    QString Attr(const char *n) const { return attributes.value(QLatin1String(n)).toString(); }
    const Element *Child(const char *n) const
    {
        for (const Element &c : children)
            if (c.name == QLatin1String(n))
                return &c;
        return nullptr;
    }
};

// Builds the tree under root, which must come in empty, since its empty name marks that no root
// element has been seen. The stack holds the open elements, innermost last. Text content is
// dropped: the reader works from names and attributes alone.
bool ReadTree(QXmlStreamReader &xml, Element *root, QString *error)
{
    std::vector<Element *> stack;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Checked before the element is added: with 201 elements open, the next one is
            // refused.
            if (stack.size() > static_cast<size_t>(kMaxDepth)) {
                *error = CadImportText::tr("line %1: the elements nest deeper than %2").arg(xml.lineNumber()).arg(kMaxDepth);
                return false;
            }
            Element *e = root;
            if (!stack.empty()) {
                // Growing this vector may move the earlier children, but those are closed and no
                // longer on the stack. The open elements stay put, as a parent gets no new child
                // while one of its children is open; so the pointers on the stack hold.
                stack.back()->children.emplace_back();
                e = &stack.back()->children.back();
            } else if (!root->name.isEmpty()) {
                *error = CadImportText::tr("it has more than one root element");
                return false;
            }
            e->name = xml.name().toString();
            e->attributes = xml.attributes();
            e->line = xml.lineNumber();
            stack.push_back(e);
        } else if (token == QXmlStreamReader::EndElement) {
            stack.pop_back();
        }
    }
    // The loop also ends on malformed or cut-off XML, so an error has to be asked for here before
    // the tree is taken as complete.
    if (xml.hasError()) {
        *error = CadImportText::tr("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    return true;
}

// Millimetres per unit of a units attribute; none for one not known.
std::optional<double> UnitsFactor(const QString &units)
{
    // Case and outer blanks do not matter, and a missing attribute counts as millimetres. A length
    // of 100 in MILS becomes 100 * 0.0254 = 2.54 mm.
    const QString u = units.trimmed().toUpper();
    if (u.isEmpty() || u == QLatin1String("MILLIMETER") || u == QLatin1String("MM"))
        return 1.0;
    if (u == QLatin1String("INCH"))
        return 25.4;
    if (u == QLatin1String("MICRON"))
        return 0.001;
    if (u == QLatin1String("MILS") || u == QLatin1String("MIL"))
        return 0.0254;
    return std::nullopt;
}

struct Shape {
    PadShape shape = PadShape::Rect;
    double width = 0, height = 0, radius = 0, rotation = 0; // mm, degrees
};

// A component's placement: package coordinates (mm) to the board's.
struct Xform {
    double x = 0, y = 0, rotation = 0;
    bool mirror = false;
    // Mirrors, turns, then moves; another order gives another place. With x 10, y 5, rotation 90
    // and mirror set, (2, 0) becomes (-2, 0), then (0, -2), then (10, 3).
    QPointF ToBoard(QPointF p) const
    {
        if (mirror)
            p.setX(-p.x());
        const double a = rotation * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        return QPointF(x + p.x() * c - p.y() * s, y + p.x() * s + p.y() * c);
    }
    // A package's angle as the board sees it.
    double Angle(double packageAngle) const { return NormalAngle(rotation + (mirror ? -packageAngle : packageAngle)); }
};

// Turns the element tree into the BoardDesign it was given by reference. Read fills the tables
// first (shapes, line widths, layer sides) and then goes through one step, in which packages are
// collected before components are placed. Lengths become millimetres as they are read, so the
// drawing code knows no other unit. Pins without a usable shape and components without their
// package do not end the reading; they are counted and reported as warnings.
class Reader {
public:
    explicit Reader(BoardDesign &design) : m_design(design) {}

    // Meant for one run per Reader, as tables and counters are not reset. On false, error is set
    // but the design may be partly filled, so the caller must go by the result.
    bool Read(const Element &root, QString *error)
    {
        const QString revision = root.Attr("revision").trimmed();
        if (!revision.startsWith(u'B') && !revision.startsWith(u'C')) {
            *error = CadImportText::tr("it is of IPC-2581 revision \"%1\"; revisions B and C are read").arg(revision);
            return false;
        }
        m_design.format = BoardDesignFormat::Ipc2581;
        m_design.version = revision;
        // The dictionaries have to be in place before the step, where pins and lines refer to
        // their entries by id.
        if (const Element *content = root.Child("Content"))
            ReadDictionaries(*content);
        const Element *ecad = root.Child("Ecad");
        const Element *cad = ecad ? ecad->Child("CadData") : nullptr;
        if (!cad) {
            *error = CadImportText::tr("it has no Ecad/CadData: the board itself is not in it");
            return false;
        }
        // Without a header the lengths are taken as millimetres, the default of m_units. An
        // unknown unit ends the reading, since the sizes would be off by an unknown factor.
        if (const Element *header = ecad->Child("CadHeader")) {
            const auto f = UnitsFactor(header->Attr("units"));
            if (!f) {
                *error = CadImportText::tr("its units \"%1\" are not known").arg(header->Attr("units"));
                return false;
            }
            m_units = *f;
        }
        for (const Element &e : cad->children)
            if (e.name == QLatin1String("Layer"))
                m_layerSide.insert(e.Attr("name"), e.Attr("side").toUpper());
        // Picks one step: the last that has components; failing that, the last of type BOARD;
        // failing that, the first. A panel step that comes first with no components of its own
        // thus gives way to the board step that has them.
        const Element *step = nullptr;
        for (const Element &e : cad->children) {
            if (e.name != QLatin1String("Step"))
                continue;
            if (!step || (e.Attr("type").compare(QLatin1String("BOARD"), Qt::CaseInsensitive) == 0 && !HasComponents(*step)))
                step = &e;
            if (HasComponents(e))
                step = &e;
        }
        if (!step) {
            *error = CadImportText::tr("its CAD data has no Step: the board itself is not in it");
            return false;
        }
        ReadStep(*step);
        // Num cannot stop the reading itself, so the first bad number found in the dictionaries or
        // the step is turned into the error here.
        if (!m_badNumber.isEmpty()) {
            *error = m_badNumber;
            return false;
        }
        if (m_design.footprints == 0 && m_design.drawing.IsEmpty()) {
            *error = CadImportText::tr("its step \"%1\" has neither a profile nor a component").arg(step->Attr("name"));
            return false;
        }
        if (m_unknownShapes > 0)
            m_design.warnings << CadImportText::tr("%1 pins of a shape that is not drawn (user shapes) are left out.")
                                     .arg(m_unknownShapes);
        if (m_missingPackages > 0)
            m_design.warnings << CadImportText::tr("%1 components name a package the file lacks; they are drawn by their "
                                                   "place only.")
                                     .arg(m_missingPackages);
        return true;
    }

private:
    // Attribute n of e as a number; fallback when e has none. One that is no finite number, or
    // one too large for any board, is kept in m_badNumber, the first with its line, and ends the
    // reading.
    double Num(const Element &e, const char *n, double fallback = 0) const
    {
        // An absent attribute and an empty one both give the fallback. "nan" and "inf" do parse as
        // numbers, hence the separate test for finite. The size limit applies to the number as
        // written, before any unit factor.
        const QStringView text = e.attributes.value(QLatin1String(n));
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double v = text.toDouble(&ok);
        const QString problem = !ok || !std::isfinite(v) ? CadImportText::tr("is not a finite number")
            : std::abs(v) > boarddesign::kLargestNumber ? CadImportText::tr("is too large for a board")
                                                        : QString();
        if (problem.isEmpty())
            return v;
        // The fallback returned below lets the callers go on without checks of their own until
        // Read looks at m_badNumber. The quoted text is cut to 40 characters to keep the message
        // short.
        if (m_badNumber.isEmpty())
            m_badNumber = CadImportText::tr("line %1: %2=\"%3\" of <%4> %5")
                              .arg(e.line)
                              .arg(QLatin1String(n), text.left(40).toString(), e.name.left(40), problem);
        return fallback;
    }

    static bool HasComponents(const Element &step)
    {
        for (const Element &e : step.children)
            if (e.name == QLatin1String("Component"))
                return true;
        return false;
    }

    void ReadDictionaries(const Element &content)
    {
        for (const Element &d : content.children) {
            // Each dictionary has its own factor, apart from m_units, so what is stored in the
            // tables is in millimetres already and must not be scaled again.
            const double f = UnitsFactor(d.Attr("units")).value_or(1.0);
            if (d.name == QLatin1String("DictionaryStandard")) {
                for (const Element &entry : d.children) {
                    if (entry.name != QLatin1String("EntryStandard"))
                        continue;
                    for (const Element &s : entry.children) {
                        // The first child that is a known primitive gives the entry's shape. An
                        // entry without one is not stored, and pins that refer to it are counted
                        // as unknown shapes.
                        if (auto shape = ShapeOf(s, f)) {
                            m_shapes.insert(entry.Attr("id"), *shape);
                            break;
                        }
                    }
                }
            } else if (d.name == QLatin1String("DictionaryLineDesc")) {
                for (const Element &entry : d.children)
                    if (const Element *line = entry.Child("LineDesc"))
                        m_lineWidths.insert(entry.Attr("id"), Num(*line, "lineWidth") * f);
            }
        }
    }

    // A standard primitive, its sizes in mm by factor f.
    std::optional<Shape> ShapeOf(const Element &s, double f) const
    {
        Shape shape;
        const QString &n = s.name;
        if (n == QLatin1String("Circle")) {
            shape.shape = PadShape::Circle;
            shape.width = shape.height = Num(s, "diameter") * f;
        } else if (n == QLatin1String("RectCenter") || n == QLatin1String("RectCham") || n == QLatin1String("Diamond")) {
            // The shape stays Rect, its default, so chamfered rectangles and diamonds are drawn as
            // plain rectangles of their width and height.
            shape.width = Num(s, "width") * f;
            shape.height = Num(s, "height") * f;
        } else if (n == QLatin1String("RectRound")) {
            shape.shape = PadShape::RoundRect;
            shape.width = Num(s, "width") * f;
            shape.height = Num(s, "height") * f;
            shape.radius = Num(s, "radius") * f;
        } else if (n == QLatin1String("Oval") || n == QLatin1String("Ellipse")) {
            shape.shape = PadShape::Oval;
            shape.width = Num(s, "width") * f;
            shape.height = Num(s, "height") * f;
        } else if (n == QLatin1String("Octagon") || n == QLatin1String("Hexagon") || n == QLatin1String("Triangle")) {
            // Drawn as a circle. An attribute the element lacks reads as 0, so the larger of the
            // two is the one given: base 2 without length gives max(0, 2) = 2.
            shape.shape = PadShape::Circle;
            shape.width = shape.height = std::max(Num(s, "length"), Num(s, "base")) * f;
        } else {
            return std::nullopt;
        }
        if (const Element *x = s.Child("Xform"))
            shape.rotation = Num(*x, "rotation");
        return shape;
    }

    // The first LineDesc or LineDescRef decides. An inline width is scaled by m_units, one from
    // the dictionary is in millimetres already; 0.1 mm is used when there is none or its id is
    // unknown.
    double WidthOf(const Element &e) const
    {
        for (const Element &c : e.children) {
            if (c.name == QLatin1String("LineDesc"))
                return Num(c, "lineWidth") * m_units;
            if (c.name == QLatin1String("LineDescRef"))
                return m_lineWidths.value(c.Attr("id"), 0.1);
        }
        return 0.1;
    }

    QPointF Point(const Element &e, const char *x, const char *y) const
    {
        return QPointF(Num(e, x) * m_units, Num(e, y) * m_units);
    }

    // The straight pieces of a geometry element and of what it holds, in package (or board)
    // mm, moved by offset.
    void Paths(const Element &e, QPointF offset, double width, std::vector<std::pair<std::vector<QPointF>, double>> &out,
               int depth = 0) const
    {
        // Bounds the recursion: elements more than 20 levels below the starting one add nothing.
        if (depth > 20)
            return;
        const QString &n = e.name;
        if (n == QLatin1String("Polygon") || n == QLatin1String("Polyline") || n == QLatin1String("Cutout")
            || n == QLatin1String("Contour")) {
            std::vector<QPointF> path;
            const double w = n == QLatin1String("Polyline") ? WidthOf(e) : width;
            for (const Element &c : e.children) {
                // Points build up this element's own path, while any other child, such as a
                // Polygon in a Contour, is read on its own and adds a separate path to out. A
                // Contour that holds no points itself adds none of its own.
                if (c.name == QLatin1String("PolyBegin") || c.name == QLatin1String("PolyStepSegment")) {
                    path.push_back(offset + Point(c, "x", "y"));
                } else if (c.name == QLatin1String("PolyStepCurve") && !path.empty()) {
                    const QPointF end = offset + Point(c, "x", "y"), centre = offset + Point(c, "centerX", "centerY");
                    AppendArc(path, path.back(), end, centre, c.Attr("clockwise") == QLatin1String("true"));
                } else {
                    Paths(c, offset, width, out, depth + 1);
                }
            }
            if (path.size() >= 2)
                out.emplace_back(std::move(path), w);
        } else if (n == QLatin1String("Line")) {
            out.push_back({{offset + Point(e, "startX", "startY"), offset + Point(e, "endX", "endY")}, WidthOf(e)});
        } else if (n == QLatin1String("Arc")) {
            std::vector<QPointF> path{offset + Point(e, "startX", "startY")};
            AppendArc(path, path.front(), offset + Point(e, "endX", "endY"), offset + Point(e, "centerX", "centerY"),
                      e.Attr("clockwise") == QLatin1String("true"));
            out.emplace_back(std::move(path), WidthOf(e));
        } else {
            // Containers: Outline, Marking, UserSpecial, SilkScreen and the like; a Location moves
            // what follows it.
            QPointF at = offset;
            const double w = e.Child("LineDescRef") || e.Child("LineDesc") ? WidthOf(e) : width;
            // Each Location counts from the container's own offset, not from the Location before
            // it: with offset (1, 1), Locations (2, 0) and (5, 0) put what follows them at (3, 1)
            // and (6, 1).
            for (const Element &c : e.children) {
                if (c.name == QLatin1String("Location"))
                    at = offset + Point(c, "x", "y");
                else
                    Paths(c, at, w, out, depth + 1);
            }
        }
    }

    // Appends the arc's points to path, which must already end with start. The radius comes from
    // start alone; of end only the direction from the centre is used. From 0 to 90 degrees the
    // sweep is 90 counter-clockwise, or 90 - 360 = -270 clockwise.
    static void AppendArc(std::vector<QPointF> &path, QPointF start, QPointF end, QPointF centre, bool clockwise)
    {
        const double r = std::hypot(start.x() - centre.x(), start.y() - centre.y());
        const double a0 = std::atan2(start.y() - centre.y(), start.x() - centre.x()) * 180.0 / M_PI;
        const double a1 = std::atan2(end.y() - centre.y(), end.x() - centre.x()) * 180.0 / M_PI;
        double sweep = NormalAngle(a1 - a0);
        if (sweep == 0)
            sweep = 360; // start and end alike: a whole circle
        if (clockwise)
            sweep -= 360;
        const auto points = ArcPoints(centre, r, a0, sweep);
        // The first point is left out, as it is start, which path has already.
        path.insert(path.end(), points.begin() + 1, points.end());
    }

    struct Package {
        const Element *element = nullptr;
        QString pinOne;
    };

    void ReadStep(const Element &step)
    {
        // Two passes, so that a component finds its package even when the package comes later in
        // the file.
        for (const Element &e : step.children) {
            if (e.name == QLatin1String("Profile")) {
                std::vector<std::pair<std::vector<QPointF>, double>> paths;
                Paths(e, QPointF(), 0.1, paths);
                for (const auto &[path, width] : paths)
                    AddPath(DrawingKind::Edge, DrawingSide::Both, QString(), path, width, nullptr);
            } else if (e.name == QLatin1String("Package")) {
                m_packages.insert(e.Attr("name"), {&e, e.Attr("pinOne")});
            }
        }
        for (const Element &e : step.children)
            if (e.name == QLatin1String("Component"))
                ReadComponent(e);
    }

    void AddPath(DrawingKind kind, DrawingSide side, const QString &reference, const std::vector<QPointF> &path,
                 double width, const Xform *at)
    {
        // A path of n points gives up to n - 1 line primitives, each with its ends turned to board
        // coordinates when at is given; the profile passes null, as it is in board coordinates
        // already. Points that coincide are skipped, since their line would have no length.
        for (size_t i = 1; i < path.size(); ++i) {
            const QPointF a = at ? at->ToBoard(path[i - 1]) : path[i - 1];
            const QPointF b = at ? at->ToBoard(path[i]) : path[i];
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
            p.width = width > 0 ? width : 0.1;
            m_design.drawing.Add(std::move(p));
        }
    }

    void ReadComponent(const Element &c)
    {
        const QString reference = c.Attr("refDes").trimmed();
        if (reference.isEmpty())
            return;
        Xform at;
        // An absent Xform or Location leaves the zeros: not turned, not mirrored, at the origin.
        if (const Element *x = c.Child("Xform")) {
            at.rotation = Num(*x, "rotation");
            at.mirror = x->Attr("mirror") == QLatin1String("true");
        }
        if (const Element *l = c.Child("Location")) {
            at.x = Num(*l, "x") * m_units;
            at.y = Num(*l, "y") * m_units;
        }
        auto it = m_packages.constFind(c.Attr("packageRef"));
        // Logos, labels and other components without a pin are no part to measure.
        if (it != m_packages.constEnd() && !it->element->Child("Pin"))
            return;
        // The layer's side is asked first; only a layer that is unknown or neither TOP nor BOTTOM
        // leaves it to the mirror flag.
        const QString layerSide = m_layerSide.value(c.Attr("layerRef"));
        const DrawingSide side = layerSide == QLatin1String("BOTTOM") ? DrawingSide::Bottom
            : layerSide == QLatin1String("TOP")                     ? DrawingSide::Top
            : at.mirror                                              ? DrawingSide::Bottom
                                                                     : DrawingSide::Top;
        ++m_design.footprints;
        // The part itself is added before a missing package ends the method, so such a component
        // still has its place in the drawing.
        DrawingPrimitive part;
        part.kind = DrawingKind::Part;
        part.side = side;
        part.reference = reference;
        part.x1 = at.x;
        part.y1 = at.y;
        part.rotation = NormalAngle(at.rotation);
        part.text = c.Attr("packageRef");
        m_design.drawing.Add(part);

        if (it == m_packages.constEnd()) {
            ++m_missingPackages;
            return;
        }
        const Element &package = *it->element;
        // The outline: the package's own, else its silkscreen, else its assembly drawing's.
        std::vector<std::pair<std::vector<QPointF>, double>> paths;
        if (const Element *outline = package.Child("Outline"))
            Paths(*outline, QPointF(), 0.1, paths);
        if (paths.empty())
            if (const Element *silk = package.Child("SilkScreen"))
                Paths(*silk, QPointF(), 0.1, paths);
        if (paths.empty())
            if (const Element *assembly = package.Child("AssemblyDrawing"))
                if (const Element *outline = assembly->Child("Outline"))
                    Paths(*outline, QPointF(), 0.1, paths);
        for (const auto &[path, width] : paths)
            AddPath(DrawingKind::Line, side, reference, path, width, &at);

        // Without pinOne the pin numbered 1 is marked; a package with pinOne A1 has pin A1 marked
        // instead.
        const QString pinOne = it->pinOne.isEmpty() ? QStringLiteral("1") : it->pinOne;
        for (const Element &pin : package.children) {
            if (pin.name != QLatin1String("Pin"))
                continue;
            std::optional<Shape> shape;
            // A reference is looked up in the dictionary and never falls back to an inline shape.
            // Among inline children, those that are no primitive, like Location, give none in
            // ShapeOf and are passed over.
            if (const Element *ref = pin.Child("StandardPrimitiveRef")) {
                auto s = m_shapes.constFind(ref->Attr("id"));
                if (s != m_shapes.constEnd())
                    shape = *s;
            } else {
                for (const Element &s : pin.children)
                    if (!shape)
                        shape = ShapeOf(s, m_units);
            }
            if (!shape) {
                ++m_unknownShapes;
                continue;
            }
            double pinRotation = 0;
            if (const Element *x = pin.Child("Xform"))
                pinRotation = Num(*x, "rotation");
            QPointF local;
            if (const Element *l = pin.Child("Location"))
                local = Point(*l, "x", "y");
            const QPointF centre = at.ToBoard(local);
            DrawingPrimitive p;
            p.kind = pin.Attr("number") == pinOne ? DrawingKind::Pin1 : DrawingKind::Pad;
            p.side = side;
            p.reference = reference;
            p.x1 = centre.x();
            p.y1 = centre.y();
            // For pads x2 and y2 hold the width and height, not a second point as for lines.
            p.x2 = shape->width;
            p.y2 = shape->height;
            // A mirrored component reverses the sense of the pin's own angle: component 90 and pin
            // 30 give 120, or 90 - 30 = 60 when mirrored.
            p.rotation = at.Angle(pinRotation + shape->rotation);
            p.text = PadShapeName(shape->shape);
            // For a rounded rectangle, width carries the corner radius.
            if (shape->shape == PadShape::RoundRect)
                p.width = shape->radius;
            m_design.drawing.Add(std::move(p));
        }
    }

    BoardDesign &m_design;
    double m_units = 1.0;
    QHash<QString, Shape> m_shapes;
    QHash<QString, double> m_lineWidths;
    QHash<QString, QString> m_layerSide;
    QHash<QString, Package> m_packages;
    int m_unknownShapes = 0;
    int m_missingPackages = 0;
    mutable QString m_badNumber;
};

}  // namespace

BoardDesignResult ReadIpc2581(const QByteArray &bytes)
{
    BoardDesignResult r;
    QXmlStreamReader xml(bytes);
    Element root;
    QString error;
    if (!ReadTree(xml, &root, &error)) {
        r.error = error;
        return r;
    }
    if (root.name != QLatin1String("IPC-2581")) {
        r.error = CadImportText::tr("its root element is \"%1\", not \"IPC-2581\"").arg(root.name.left(40));
        return r;
    }
    // root outlives the Reader, whose packages point into it. Only a full success goes on to set
    // ok; on the other ways out error tells why.
    if (!Reader(r.design).Read(root, &r.error))
        return r;
    r.ok = true;
    return r;
}
