/*
 * Draws the application icon, as an image of a given size and as an SVG text, from one set of
 * shapes. Both put down the handle, then the lens, then the plus, so that later shapes cover
 * earlier ones alike. MainIcon bundles two of the images into a QIcon.
 */
#include "res/mainicon.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The icon on a 32 x 32 grid; the painter and the SVG both draw these shapes.
struct Handle {
    QPointF from{19, 19}, to{29, 29};
    double width = 5;
    QColor color{128, 64, 0};
};
struct Lens {
    QPointF center{12.5, 12.5};
    double radius = 9;
    double rimWidth = 2.5;
    QColor rim{0, 0, 128}, glass{192, 224, 255};
};
// Both bars are centred on (24.5, 5.5), so moving one means moving the other.
struct Plus {
    QRectF upright{23, 1, 3, 9}, across{20, 4, 9, 3};
    QColor color{0, 160, 0};
};
const Handle kHandle{};
const Lens kLens{};
const Plus kPlus{};
}

QImage MainIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the grid's units hold: at size 16 the factor is 0.5, and the handle's width of
    // 5 becomes 2.5 pixels.
    p.scale(size / 32.0, size / 32.0);

    // Handle, from the lens down to the lower right corner.
    p.setPen(QPen(kHandle.color, kHandle.width, Qt::SolidLine, Qt::RoundCap));
    // The round cap reaches 2.5 back into the lens, to about 6.7 from its centre, and the glass
    // drawn next covers it.
    p.drawLine(kHandle.from, kHandle.to);

    // Lens: a light blue glass in a dark rim.
    p.setPen(QPen(kLens.rim, kLens.rimWidth));
    p.setBrush(kLens.glass);
    p.drawEllipse(kLens.center, kLens.radius, kLens.radius);

    // Green plus in the upper right corner.
    p.setPen(Qt::NoPen);
    p.setBrush(kPlus.color);
    p.drawRect(kPlus.upright);
    p.drawRect(kPlus.across);
    return image;
}

QByteArray MainIconSvg()
{
    // QByteArray::number writes a decimal point whatever the locale, as SVG needs.
    auto n = [](double v) { return QByteArray::number(v); };
    auto rect = [&](const QRectF &r) {
        return "  <rect x=\"" + n(r.x()) + "\" y=\"" + n(r.y()) + "\" width=\"" + n(r.width()) + "\" height=\""
            + n(r.height()) + "\" fill=\"" + kPlus.color.name().toLatin1() + "\"/>\n";
    };
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n";
    svg += "  <line x1=\"" + n(kHandle.from.x()) + "\" y1=\"" + n(kHandle.from.y()) + "\" x2=\"" + n(kHandle.to.x())
        + "\" y2=\"" + n(kHandle.to.y()) + "\" stroke=\"" + kHandle.color.name().toLatin1() + "\" stroke-width=\""
        + n(kHandle.width) + "\" stroke-linecap=\"round\"/>\n";
    svg += "  <circle cx=\"" + n(kLens.center.x()) + "\" cy=\"" + n(kLens.center.y()) + "\" r=\"" + n(kLens.radius)
        + "\" fill=\"" + kLens.glass.name().toLatin1() + "\" stroke=\"" + kLens.rim.name().toLatin1()
        + "\" stroke-width=\"" + n(kLens.rimWidth) + "\"/>\n";
    svg += rect(kPlus.upright);
    svg += rect(kPlus.across);
    svg += "</svg>\n";
    return svg;
}

QIcon MainIcon()
{
    // QPixmap needs the application object, so this can be called only once that exists;
    // MainIconImage and MainIconSvg do without it.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(MainIconImage(32)));
    icon.addPixmap(QPixmap::fromImage(MainIconImage(16)));
    return icon;
}
