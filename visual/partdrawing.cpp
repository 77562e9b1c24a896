/*
 * Draws one part's footprint into an image in two stages. The first pass over the part's
 * primitives gathers their bounds in board millimetres, which fix the scale and the painter's
 * transform. Two more passes then paint in those same millimetres, lines before pads, so that pads
 * lie on top where they overlap.
 */
#include "visual/partdrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <algorithm>

#include "map/boarddrawing.h"

namespace {
QPainterPath PadPath(const DrawingPrimitive &p)
{
    QPainterPath path;
    const QRectF r(-p.x2 / 2, -p.y2 / 2, p.x2, p.y2);
    switch (p.Shape()) {
    case PadShape::Circle:
    case PadShape::Oval: path.addEllipse(r); break;
    // For a rounded pad width is the corner radius; for a line it is the stroke's thickness.
    case PadShape::RoundRect: path.addRoundedRect(r, p.width, p.width); break;
    case PadShape::Rect: path.addRect(r); break;
    }
    return path;
}
}  // namespace

QImage DrawPart(const BoardDrawing &drawing, const QString &reference, QSize size)
{
    const std::vector<int> &items = drawing.OfReference(reference);
    QRectF box;
    for (int i : items) {
        const DrawingPrimitive &p = drawing.Primitives()[static_cast<size_t>(i)];
        if (p.kind == DrawingKind::Line)
            box |= QRectF(QPointF(p.x1, p.y1), QPointF(p.x2, p.y2)).normalized().adjusted(-p.width, -p.width, p.width, p.width);
        else if (p.IsPad()) {
            // Half the diagonal covers the pad at whatever angle it is turned: 3 x 4 mm gives 2.5.
            const double r = std::hypot(p.x2, p.y2) / 2;
            box |= QRectF(p.x1 - r, p.y1 - r, 2 * r, 2 * r);
        }
    }
    // Also keeps a zero width or height out of the scale's divisions.
    if (box.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(24, 60, 36));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Millimetres to pixels, Y upwards, the part in the middle with a margin around it.
    const double scale = std::min(size.width() / (box.width() * 1.3), size.height() / (box.height() * 1.3));
    // Points pass through these calls last to first: centred on the box, scaled and flipped, then
    // moved to the image's middle.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.scale(scale, -scale);
    painter.translate(-box.center());
    for (int i : items) {
        const DrawingPrimitive &p = drawing.Primitives()[static_cast<size_t>(i)];
        if (p.kind == DrawingKind::Line) {
            // Pen widths are in millimetres here, so 1.5 / scale keeps thin lines at least 1.5
            // pixels wide.
            painter.setPen(QPen(QColor(200, 200, 200), std::max(p.width, 1.5 / scale), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(p.x1, p.y1), QPointF(p.x2, p.y2));
        }
    }
    for (int i : items) {
        const DrawingPrimitive &p = drawing.Primitives()[static_cast<size_t>(i)];
        if (!p.IsPad())
            continue;
        // Without save and restore each pad's shift and turn would add to the next one's.
        painter.save();
        painter.translate(p.x1, p.y1);
        painter.rotate(p.rotation);
        const bool pin1 = p.kind == DrawingKind::Pin1;
        painter.setPen(pin1 ? QPen(QColor(255, 255, 255), 3 / scale) : Qt::NoPen);
        painter.setBrush(pin1 ? QColor(230, 40, 40) : QColor(212, 175, 55));
        painter.drawPath(PadPath(p));
        painter.restore();
    }
    return image;
}
