#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "map/boarddrawing.h"

// The readers of board design files: KiCad boards (.kicad_pcb, the s-expression files of
// KiCad 5 to 9) and IPC-2581 (revisions B and C, as KiCad, Altium, Allegro, OrCAD and others
// export it). Each is a plain function of the file's bytes: the board's outline, and for each
// footprint its place, pads (rectangles, rounded rectangles, circles, ovals; turned) and outline
// (courtyard, else silkscreen, else fabrication layer), its reference and its pin 1.
//
// The drawing comes in the design's own millimetres, X to the right and Y upwards, as the board
// is seen from the top; a footprint's place is its "part" primitive.

enum class BoardDesignFormat { KicadBoard, Ipc2581 };

struct BoardDesign {
    BoardDesignFormat format = BoardDesignFormat::KicadBoard;
    QString version; // KiCad: the file's version number; IPC-2581: the revision
    BoardDrawing drawing;
    int footprints = 0;
    QStringList warnings;
};

// Either the whole design or one error that names what was wrong; never part of a file.
struct BoardDesignResult {
    bool ok = false;
    BoardDesign design;
    QString error;
};

BoardDesignResult ReadBoardDesign(const QByteArray &bytes);
BoardDesignResult ReadKicadBoard(const QByteArray &bytes);
BoardDesignResult ReadIpc2581(const QByteArray &bytes);

// "KiCad 7 board (20221018)", "IPC-2581 revision C".
QString BoardDesignName(const BoardDesign &design);

// The design's drawing put where the placement puts its parts: moved by the shift that brings
// the footprints onto the placement's positions (the middle of the shifts of the references both
// have), then by the map's shift. placement: each reference's position in the placement file's
// mm, X and Y upwards, as the map shows it before its shift.
struct PlacedDrawing {
    BoardDrawing drawing;
    int matched = 0;  // references both have
    int misplaced = 0; // of them, footprints more than kPlacementTolerance from their place
    QStringList misplacedReferences;
    double dx = 0, dy = 0; // the shift from the design onto the placement
    QStringList warnings;
};
inline constexpr double kPlacementTolerance = 0.5; // mm
PlacedDrawing PlaceDrawing(const BoardDesign &design, const QHash<QString, QPointF> &placement, double shiftX,
                           double shiftY);

// Helpers the readers share.
namespace boarddesign {
// The largest number a design's reader takes (in the file's own units): a million km in mm,
// beyond any board, and small enough that no turn or move of it overflows.
inline constexpr double kLargestNumber = 1e12;
// An arc from its centre, start angle and sweep (degrees, counter-clockwise) as straight pieces.
std::vector<QPointF> ArcPoints(QPointF centre, double radius, double startDegrees, double sweepDegrees);
// The points of an arc through three points (start, one on it, end).
std::vector<QPointF> ArcThrough(QPointF start, QPointF mid, QPointF end);
// Angles in [0, 360).
double NormalAngle(double degrees);
}
