#include "map/mapcanvas.h"

#include <QPainter>

MapCanvas::MapCanvas(QWidget *parent) : QWidget(parent)
{
    // Painted whole by itself, so showing a new map does not repaint the dialog behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapCanvas::ShowImage(const QImage *image)
{
    m_image = image;
    update();
}

void MapCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (m_image)
        p.drawImage(0, 0, *m_image);
}
