#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include "map/boardmap.h"
#include "map/boarddrawing.h"
#include "table/componenttable.h"

class QPainter;

// What the whole board is drawn on: the screen's blue, or white paper for printing, with marker
// colours that read on it.
enum class MapBackground { White, Screen };

// The colour a marker of this kind is drawn in on that background (its outline), as a legend
// shows it.
QColor MarkerColour(MarkerKind kind, MapBackground background);

// The whole board as the window's map draws it, every row with a position shown whatever the
// screen's zoom and offsets, in its verdict's colours and with no current row. The 1245 x 665
// canvas is scaled to the target's width and put at its top-left corner.
// The board drawing, when given, is drawn under the markers, footprints no row names dimmed.
void PaintWholeBoard(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                     const BoardDrawing *drawing = nullptr, MapBackground background = MapBackground::Screen);

// The same as an image, scale image pixels to a canvas pixel.
QImage WholeBoardImage(const ComponentTable &table, int rowCount, int scale, const BoardDrawing *drawing = nullptr);

// Whether the drawing has footprints on the top and on the bottom: then the report draws each
// side on its own.
bool DrawingHasBothSides(const BoardDrawing &drawing);

// One side of the board for printing, on white: the side's footprints and the rows on it (rows
// naming no side on both), the bottom seen from below (X turned about the outline's middle, as
// the window's Bottom view shows it), the NG parts each in a ring. The canvas is narrower than
// the window's map, so that drawn across a page the labels read; its height follows the board's
// shape.
QSize BoardSideCanvas(const ComponentTable &table, int rowCount, const BoardDrawing *drawing, DrawingSide side);
MarkerLayout BoardSideLayout(const ComponentTable &table, int rowCount, const BoardDrawing *drawing, DrawingSide side);
// Scaled to the target's width, at its top-left corner.
void PaintBoardSide(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                    const BoardDrawing *drawing, DrawingSide side);
