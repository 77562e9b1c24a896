#pragma once

#include <QImage>
#include <QRectF>

#include "map/boarddrawing.h"
#include "table/componenttable.h"

class QPainter;

// The whole board as the window's map draws it, every row with a position shown whatever the
// screen's zoom and offsets, in its verdict's colours and with no current row. The 1245 x 665
// canvas is scaled to the target's width and put at its top-left corner.
// The board drawing, when given, is drawn under the markers, footprints no row names dimmed.
void PaintWholeBoard(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                     const BoardDrawing *drawing = nullptr);

// The same as an image, scale image pixels to a canvas pixel.
QImage WholeBoardImage(const ComponentTable &table, int rowCount, int scale, const BoardDrawing *drawing = nullptr);
