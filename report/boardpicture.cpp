#include "report/boardpicture.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const QColor kPaper(Qt::white);

// The print colours: on white the screen's bright green and yellow outlines would not show.
QColor PrintColour(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::Ok:
        return QColor(0, 150, 0);
    case MarkerKind::Ng:
        return QColor(220, 0, 0);
    case MarkerKind::NotMeasured:
        return QColor(120, 120, 120);
    case MarkerKind::Current:
        break;
    }
    return QColor(230, 150, 0);
}

// The screen's drawing with the canvas blue turned into paper and the markers in print colours.
class PaperMapSurface : public PainterMapSurface {
public:
    PaperMapSurface(QPainter &painter, const BoardDrawing *drawing, QSet<QString> listed)
        : PainterMapSurface(painter, drawing, std::move(listed)), m_p(painter)
    {
    }

    void FillRect(int left, int top, int right, int bottom, QRgb colour) override
    {
        PainterMapSurface::FillRect(left, top, right, bottom, colour == kCanvasBlue.rgb() ? kPaper.rgb() : colour);
    }
    void DrawOrigin(const QRect &box) override
    {
        m_p.setPen(QPen(Qt::black, 1));
        m_p.setBrush(kPaper);
        m_p.drawEllipse(QRectF(box).translated(0.5, 0.5));
    }
    void DrawMarker(qint64 cx, qint64 cy, MarkerKind kind, const QString &label) override
    {
        const MarkerStyle &style = StyleOf(kind);
        const QPoint centre(static_cast<int>(cx), static_cast<int>(cy));
        const MarkerBoxes boxes = MarkerBoxesOf(kind);
        const QColor colour = PrintColour(kind);
        m_p.fillRect(boxes.outer.translated(centre), colour);
        if (!boxes.inner.isEmpty())
            m_p.fillRect(boxes.inner.translated(centre), kPaper);
        if (label.isEmpty())
            return;
        const QFont font = MarkerFont(kind);
        const QFontMetrics metrics(font);
        const QPoint corner = centre + style.labelAt;
        m_p.setFont(font);
        m_p.setPen(colour);
        m_p.drawText(QPoint(corner.x(), corner.y() + metrics.ascent()), label);
    }

private:
    QPainter &m_p;
};
}

QColor MarkerColour(MarkerKind kind, MapBackground background)
{
    return background == MapBackground::White ? PrintColour(kind) : StyleOf(kind).penColor;
}

void PaintWholeBoard(QPainter &painter, const QRectF &target, const ComponentTable &table, int rowCount,
                     const BoardDrawing *drawing, MapBackground background)
{
    const double scale = target.width() / kMapWidth;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    painter.setClipRect(QRect(0, 0, kMapWidth, kMapHeight));
    const MarkerLayout layout = MarkerLayout::WholeBoard(table, rowCount, drawing);
    QSet<QString> listed = drawing ? ListedReferences(table, rowCount) : QSet<QString>();
    if (background == MapBackground::White) {
        PaperMapSurface surface(painter, drawing, std::move(listed));
        PaintBoardMap(surface, table, rowCount, -1, layout);
    } else {
        PainterMapSurface surface(painter, drawing, std::move(listed));
        PaintBoardMap(surface, table, rowCount, -1, layout);
    }
    painter.restore();
}

QImage WholeBoardImage(const ComponentTable &table, int rowCount, int scale, const BoardDrawing *drawing)
{
    QImage image(kMapWidth * scale, kMapHeight * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintWholeBoard(painter, QRectF(0, 0, image.width(), image.height()), table, rowCount, drawing);
    return image;
}
