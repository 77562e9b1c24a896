/*
 * Turns the board drawing into sheet rows and back, and keeps the lookups the map needs on it.
 * DrawingFromCells hands each row it accepts to BoardDrawing::Add, which appends the primitive and
 * at once updates the index list of its reference and the box and side of its footprint. Those
 * index lists hold positions in the primitive list, so primitives are only appended, shifted or
 * cleared as a whole. SheetRows writes the same ten columns the reader expects, and the kind names
 * serve both directions, so changing one would make sheets already written lose those rows.
 */
#include "map/boarddrawing.h"

#include <cmath>

#include "judge/textnumber.h"

// SheetRows fills its cells and DrawingFromCells picks row[0] to row[9] by these positions, so a
// column cannot be moved here alone.
const char *const kDrawingColumns[kDrawingColumnCount] = {"kind", "side", "reference", "x1", "y1",
                                                          "x2", "y2", "width", "rotation", "text"};

namespace {
const DrawingKind kKinds[] = {DrawingKind::Edge, DrawingKind::Line, DrawingKind::Pad, DrawingKind::Pin1,
                              DrawingKind::Part};

// Millimetres to a micrometre, without trailing zeros.
QString Number(double v)
{
    // ReadNumber refuses an infinity or a not-a-number, and the whole row would then be left out
    // on reading; 0 keeps the row.
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // Four decimals always leave a point in the text, and the point stops the chopping: 100 goes
    // from "100.0000" to "100." to "100", keeping its own zeros. A tiny negative such as -0.00001
    // ends as "-0", hence the last test.
    QString s = QString::number(std::round(v * 10000.0) / 10000.0, 'f', 4);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// The corners a pad's box reaches once turned.
QRectF PadBox(const DrawingPrimitive &p)
{
    const double a = p.rotation * M_PI / 180.0;
    const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    // Absolute sine and cosine make the sums hold in every quadrant: a pad 2 wide and 1 high
    // turned by 90 degrees gets a box 1 wide and 2 high.
    const double w = p.x2 * c + p.y2 * s, h = p.x2 * s + p.y2 * c;
    return QRectF(p.x1 - w / 2, p.y1 - h / 2, w, h);
}

QRectF BoxOf(const DrawingPrimitive &p)
{
    if (p.IsPad())
        return PadBox(p);
    if (p.kind == DrawingKind::Part)
        return QRectF(p.x1, p.y1, 0, 0);
    const double half = p.width / 2;
    return QRectF(QPointF(std::min(p.x1, p.x2) - half, std::min(p.y1, p.y2) - half),
                  QPointF(std::max(p.x1, p.x2) + half, std::max(p.y1, p.y2) + half));
}

// Boxes of no size (a part's place) count too, unlike QRectF's own union.
QRectF United(const QRectF &a, const QRectF &b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

QString CellString(const CellValue &cell)
{
    return cell.kind == CellValue::Kind::Number ? QString::number(cell.number, 'g', 12) : cell.text;
}

bool ReadNumber(const CellValue &cell, double *value)
{
    if (cell.kind == CellValue::Kind::Number) {
        *value = cell.number;
        return std::isfinite(*value);
    }
    // A blank cell reads as 0 because SheetRows leaves the cells blank that do not apply, such as
    // x2 and y2 of a part; refusing them would drop its own rows.
    if (cell.kind == CellValue::Kind::Empty || cell.text.trimmed().isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = cell.text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);
}
}

PadShape DrawingPrimitive::Shape() const
{
    // The match is exact and case sensitive; any other text, an empty one included, gives the
    // plain rectangle.
    if (text == QLatin1String("roundrect"))
        return PadShape::RoundRect;
    if (text == QLatin1String("circle"))
        return PadShape::Circle;
    if (text == QLatin1String("oval"))
        return PadShape::Oval;
    return PadShape::Rect;
}

QString DrawingKindName(DrawingKind kind)
{
    switch (kind) {
    case DrawingKind::Edge: return QStringLiteral("edge");
    case DrawingKind::Line: return QStringLiteral("line");
    case DrawingKind::Pad: return QStringLiteral("pad");
    case DrawingKind::Pin1: return QStringLiteral("pin1");
    case DrawingKind::Part: return QStringLiteral("part");
    }
    return QString();
}

QString DrawingSideName(DrawingSide side)
{
    switch (side) {
    case DrawingSide::Top: return QStringLiteral("T");
    case DrawingSide::Bottom: return QStringLiteral("B");
    // Both is written as an empty cell, which SideOfText reads back as Both.
    case DrawingSide::Both: break;
    }
    return QString();
}

QString PadShapeName(PadShape shape)
{
    switch (shape) {
    case PadShape::Rect: return QStringLiteral("rect");
    case PadShape::RoundRect: return QStringLiteral("roundrect");
    case PadShape::Circle: return QStringLiteral("circle");
    case PadShape::Oval: return QStringLiteral("oval");
    }
    return QString();
}

DrawingSide SideOfText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("top"), Qt::CaseInsensitive) == 0)
        return DrawingSide::Top;
    if (t.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("bottom"), Qt::CaseInsensitive) == 0)
        return DrawingSide::Bottom;
    return DrawingSide::Both;
}

void BoardDrawing::Add(DrawingPrimitive p)
{
    // Taken before the push_back at the end, so it is the position the primitive will have.
    const int index = static_cast<int>(m_primitives.size());
    if (!p.reference.isEmpty()) {
        m_byReference[p.reference].push_back(index);
        // An edge that carries a reference is still found by OfReference, but it does not widen a
        // footprint's box.
        if (p.kind != DrawingKind::Edge) {
            auto it = m_footprintIndex.constFind(p.reference);
            if (it == m_footprintIndex.constEnd()) {
                m_footprintIndex.insert(p.reference, static_cast<int>(m_footprints.size()));
                m_footprints.push_back({p.reference, p.side, BoxOf(p)});
            } else {
                Footprint &f = m_footprints[static_cast<size_t>(*it)];
                f.box = United(f.box, BoxOf(p));
                // The last primitive that names a side decides; one without a side leaves the
                // footprint's side as it was.
                if (p.side != DrawingSide::Both)
                    f.side = p.side;
            }
        }
    }
    m_primitives.push_back(std::move(p));
}

void BoardDrawing::Clear()
{
    m_primitives.clear();
    m_byReference.clear();
    m_footprints.clear();
    m_footprintIndex.clear();
}

void BoardDrawing::Shift(double dx, double dy)
{
    for (DrawingPrimitive &p : m_primitives) {
        p.x1 += dx;
        p.y1 += dy;
        // For pads x2 and y2 are a size, not a point, so shifting them would change the pad's
        // dimensions.
        if (p.kind == DrawingKind::Edge || p.kind == DrawingKind::Line) {
            p.x2 += dx;
            p.y2 += dy;
        }
    }
    // The footprint boxes are kept apart from the primitives and must move with them, or clicks
    // would be matched against the old place.
    for (Footprint &f : m_footprints)
        f.box.translate(dx, dy);
}

QRectF BoardDrawing::Extents(DrawingSide side) const
{
    QRectF box;
    bool any = false;
    for (const DrawingPrimitive &p : m_primitives) {
        if (side != DrawingSide::Both && p.side != DrawingSide::Both && p.side != side)
            continue;
        const QRectF b = BoxOf(p);
        // The first box is taken as it is; uniting it with the empty start box would pull the
        // point (0, 0) into the result.
        box = any ? United(box, b) : b;
        any = true;
    }
    return box;
}

std::optional<QRectF> BoardDrawing::OutlineExtents() const
{
    std::optional<QRectF> box;
    for (const DrawingPrimitive &p : m_primitives)
        if (p.kind == DrawingKind::Edge)
            box = box ? United(*box, BoxOf(p)) : BoxOf(p);
    return box;
}

const std::vector<int> &BoardDrawing::OfReference(const QString &reference) const
{
    // The result is a reference, so a missing key needs a list that outlives the call.
    static const std::vector<int> kNone;
    auto it = m_byReference.constFind(reference);
    return it == m_byReference.constEnd() ? kNone : *it;
}

std::vector<QStringList> BoardDrawing::SheetRows() const
{
    std::vector<QStringList> rows;
    rows.reserve(m_primitives.size() + 1);
    QStringList header;
    for (const char *name : kDrawingColumns)
        header << QLatin1String(name);
    rows.push_back(header);
    for (const DrawingPrimitive &p : m_primitives) {
        const bool segment = p.kind == DrawingKind::Edge || p.kind == DrawingKind::Line;
        const bool part = p.kind == DrawingKind::Part;
        rows.push_back({DrawingKindName(p.kind), DrawingSideName(p.side), p.reference, Number(p.x1), Number(p.y1),
                        part ? QString() : Number(p.x2), part ? QString() : Number(p.y2),
                        segment || p.Shape() == PadShape::RoundRect ? Number(p.width) : QString(),
                        segment ? QString() : Number(p.rotation), p.text});
    }
    return rows;
}

// The drawing is cleared before anything is checked, so after a false result it is empty and not
// the previous one. The cells lie row after row, kDrawingColumnCount to a row.
bool DrawingFromCells(const std::vector<CellValue> &cells, int rows, BoardDrawing *drawing, int *skipped)
{
    drawing->Clear();
    *skipped = 0;
    // The product is made in size_t so that a large row count does not overflow an int; too few
    // cells fail here, before any row is addressed.
    if (rows < 1 || cells.size() < static_cast<size_t>(rows) * kDrawingColumnCount)
        return false;
    for (int c = 0; c < kDrawingColumnCount; ++c)
        if (CellString(cells[static_cast<size_t>(c)]).trimmed().compare(QLatin1String(kDrawingColumns[c]),
                                                                          Qt::CaseInsensitive) != 0)
            return false;
    for (int r = 1; r < rows; ++r) {
        const CellValue *row = cells.data() + static_cast<size_t>(r) * kDrawingColumnCount;
        const QString kind = CellString(row[0]).trimmed().toLower();
        // A row without kind, reference and x1 is passed over without being counted in *skipped.
        if (kind.isEmpty() && CellString(row[2]).isEmpty() && CellString(row[3]).isEmpty())
            continue; // an empty row
        DrawingPrimitive p;
        bool known = false;
        for (DrawingKind k : kKinds)
            if (kind == DrawingKindName(k)) {
                p.kind = k;
                known = true;
            }
        double values[6] = {};
        bool numbers = true;
        for (int c = 0; c < 6; ++c)
            numbers = ReadNumber(row[3 + c], &values[c]) && numbers;
        // One unreadable number rejects the row, since a primitive with a guessed 0 would be drawn
        // in the wrong place.
        if (!known || !numbers) {
            ++*skipped;
            continue;
        }
        p.side = SideOfText(CellString(row[1]));
        p.reference = CellString(row[2]).trimmed();
        p.x1 = values[0];
        p.y1 = values[1];
        p.x2 = values[2];
        p.y2 = values[3];
        p.width = values[4];
        p.rotation = values[5];
        p.text = CellString(row[9]).trimmed();
        drawing->Add(std::move(p));
    }
    return true;
}
