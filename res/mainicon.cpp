#include "res/mainicon.h"

#include <QPainter>
#include <QPainterPath>

QImage MainIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    // Handle, from the lens down to the lower right corner.
    p.setPen(QPen(QColor(128, 64, 0), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(29, 29));

    // Lens: a light blue glass in a dark rim.
    p.setPen(QPen(QColor(0, 0, 128), 2.5));
    p.setBrush(QColor(192, 224, 255));
    p.drawEllipse(QPointF(12.5, 12.5), 9, 9);

    // Green plus in the upper right corner.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 160, 0));
    p.drawRect(QRectF(23, 1, 3, 9));
    p.drawRect(QRectF(20, 4, 9, 3));
    return image;
}

QIcon MainIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(MainIconImage(32)));
    icon.addPixmap(QPixmap::fromImage(MainIconImage(16)));
    return icon;
}
