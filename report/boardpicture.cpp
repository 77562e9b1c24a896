/*
 * Paints the board map scaled into a rectangle of a painter, and renders the same painting to a
 * standalone image.
 */
#include "report/boardpicture.h"

#include <QPainter>

#include "map/boardmap.h"

void PaintWholeBoard(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                     const BoardDrawing *drawing)
{
    // Width alone sets the scale, so proportions hold and the target's height is ignored.
    const double scale = target.width() / kMapWidth;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    // Clips in map units, since the scale already applies.
    painter.setClipRect(QRect(0, 0, kMapWidth, kMapHeight));
    PainterMapSurface surface(painter, drawing, drawing ? ListedReferences(table, rowCount) : QSet<QString>());
    PaintBoardMap(surface, table, rowCount, -1, MarkerLayout::WholeBoard(table, rowCount, drawing));
    painter.restore();
}

QImage WholeBoardImage(const ComponentTable &table, int rowCount, int scale, const BoardDrawing *drawing)
{
    QImage image(kMapWidth * scale, kMapHeight * scale, QImage::Format_RGB32);
    // A new QImage's pixels are uninitialised.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With scale 2 the image is 2 * kMapWidth wide, so the painting's factor is again 2.
    PaintWholeBoard(painter, QRectF(0, 0, image.width(), image.height()), table, rowCount, drawing);
    return image;
}
