#pragma once

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "sheet/spreadsheetlink.h"

// The drawing of the board the map paints under its markers: the board's outline, and for each
// footprint its pads, its outline and its place. Positions are in mm in the component sheet's
// own coordinates (X to the right, Y upwards), as the board is seen from the top.
//
// It travels in the workbook as the sheet kDrawingSheetName, one primitive a row under a header
// row of the ten column names of kDrawingColumns.

inline const QString kDrawingSheetName = QStringLiteral("Board drawing");
inline constexpr int kDrawingColumnCount = 10;
// kind, side, reference, x1, y1, x2, y2, width, rotation, text
extern const char *const kDrawingColumns[kDrawingColumnCount];

enum class DrawingKind {
    Edge, // "edge": a piece of the board's outline, from (x1, y1) to (x2, y2), width wide
    Line, // "line": a piece of a footprint's outline, from (x1, y1) to (x2, y2), width wide
    Pad,  // "pad": a pad centred on (x1, y1), x2 wide and y2 high before turning by rotation
    Pin1, // "pin1": as "pad", the footprint's pin 1
    Part, // "part": the footprint's place (x1, y1) and rotation; text: its footprint name
};

enum class PadShape { Rect, RoundRect, Circle, Oval };

enum class DrawingSide { Both, Top, Bottom };

struct DrawingPrimitive {
    DrawingKind kind = DrawingKind::Line;
    DrawingSide side = DrawingSide::Both; // Both: the board's outline, seen from either side
    QString reference;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0;    // lines: their width; rounded pads: the corner radius
    double rotation = 0; // degrees, counter-clockwise as seen from the top
    QString text;        // pads: their shape ("rect", "roundrect", "circle", "oval")

    PadShape Shape() const;
    bool IsPad() const { return kind == DrawingKind::Pad || kind == DrawingKind::Pin1; }
};

class BoardDrawing {
public:
    const std::vector<DrawingPrimitive> &Primitives() const { return m_primitives; }
    bool IsEmpty() const { return m_primitives.empty(); }
    void Add(DrawingPrimitive p);
    void Clear();
    void Shift(double dx, double dy);

    // The box holding every primitive of a side (Both: all of them), pads and line widths
    // included; empty when there is none.
    QRectF Extents(DrawingSide side = DrawingSide::Both) const;
    // The box of the board's outline (its edges, their widths included); none without an edge.
    std::optional<QRectF> OutlineExtents() const;
    // The primitives of a reference, in order; none for a reference the drawing lacks.
    const std::vector<int> &OfReference(const QString &reference) const;
    // The box of a footprint's pads and outline, and its side.
    struct Footprint {
        QString reference;
        DrawingSide side = DrawingSide::Top;
        QRectF box;
    };
    const std::vector<Footprint> &Footprints() const { return m_footprints; }

    // The sheet's rows: the header, then one primitive a row.
    std::vector<QStringList> SheetRows() const;

private:
    std::vector<DrawingPrimitive> m_primitives;
    QHash<QString, std::vector<int>> m_byReference;
    std::vector<Footprint> m_footprints;
    QHash<QString, int> m_footprintIndex;
};

// The drawing of a sheet's cells (row 1 the header): rows that are no primitive are left out
// and counted in *skipped; false when the header is not the drawing's.
bool DrawingFromCells(const std::vector<CellValue> &cells, int rows, BoardDrawing *drawing, int *skipped);

QString DrawingKindName(DrawingKind kind);
QString DrawingSideName(DrawingSide side); // "T", "B" or ""
QString PadShapeName(PadShape shape);

// The side a component sheet's fourth column names: T/top or B/bottom, any case; Both for
// anything else (a side not given).
DrawingSide SideOfText(const QString &text);
