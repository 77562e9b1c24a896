#pragma once

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <random>

#include "framenumber.h"
#include "map/boarddrawing.h"

// A camera over a board, taking photographs of it made from its drawing: the board seen from the
// top (its Y upwards, the picture's downwards), turned a little, below the frame number's corner.
// Each top-side footprint shows its pads and silkscreen; a fitted part its dark body over the
// pads' middle, a polarised one a white dot on its body at the pin-1 end, a part turned 180° that
// dot at the other end.
enum class Fit { Empty, Fitted, Turned };

class BoardCamera {
public:
    BoardCamera(const BoardDrawing &drawing, QSize size, double turnDegrees) : m_drawing(drawing), m_size(size)
    {
        const QRectF board = drawing.OutlineExtents().value_or(drawing.Extents());
        const double a = turnDegrees * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
        const QRectF room(size.width() * 0.05, size.height() / 16.0 + size.height() * 0.04, size.width() * 0.9,
                          size.height() * (0.92 - 1 / 16.0));
        const double scale = std::min(room.width() / (board.width() * c + board.height() * s),
                                      room.height() / (board.width() * s + board.height() * c));
        m_toPixel.translate(room.center().x(), room.center().y());
        m_toPixel.rotate(turnDegrees);
        m_toPixel.scale(scale, -scale);
        m_toPixel.translate(-board.center().x(), -board.center().y());
    }

    QPointF ToPixel(QPointF mm) const { return m_toPixel.map(mm); }
    // The middle of a footprint's pads in mm, where the operator clicks it.
    QPointF Middle(const QString &reference) const { return PadBox(reference).center(); }

    // Parts not named in fit are left out (empty places); polarised ones carry the dot. Light
    // scales the picture, noise of its own seed is added, the number goes in the corner.
    QImage Photo(const QHash<QString, Fit> &fit, const QSet<QString> &polarised, int number, int seed, double light) const
    {
        QImage image(m_size, QImage::Format_RGB888);
        image.fill(QColor(60, 60, 64));
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(m_toPixel);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 110, 50));
            p.drawRect(m_drawing.OutlineExtents().value_or(m_drawing.Extents()));
            for (const BoardDrawing::Footprint &f : m_drawing.Footprints()) {
                if (f.side == DrawingSide::Bottom)
                    continue;
                for (int i : m_drawing.OfReference(f.reference)) {
                    const DrawingPrimitive &d = m_drawing.Primitives()[static_cast<size_t>(i)];
                    if (d.kind == DrawingKind::Line) {
                        p.setPen(QPen(QColor(225, 225, 215), std::max(d.width, 0.12), Qt::SolidLine, Qt::RoundCap));
                        p.drawLine(QPointF(d.x1, d.y1), QPointF(d.x2, d.y2));
                    }
                }
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(205, 200, 185));
                for (int i : m_drawing.OfReference(f.reference)) {
                    const DrawingPrimitive &d = m_drawing.Primitives()[static_cast<size_t>(i)];
                    if (!d.IsPad())
                        continue;
                    p.save();
                    p.translate(d.x1, d.y1);
                    p.rotate(d.rotation);
                    const QRectF r(-d.x2 / 2, -d.y2 / 2, d.x2, d.y2);
                    if (d.Shape() == PadShape::Circle || d.Shape() == PadShape::Oval)
                        p.drawEllipse(r);
                    else
                        p.drawRect(r);
                    p.restore();
                }
                const auto it = fit.constFind(f.reference);
                if (it == fit.constEnd() || *it == Fit::Empty)
                    continue;
                const QRectF pads = PadBox(f.reference);
                const QRectF body = pads.adjusted(pads.width() * 0.18, pads.height() * 0.18, -pads.width() * 0.18,
                                                  -pads.height() * 0.18);
                p.setBrush(QColor(28, 28, 32));
                p.drawRect(body);
                if (polarised.contains(f.reference)) {
                    const QPointF toPin1 = (Pin1(f.reference) - body.center()) * 0.6;
                    QPointF dot = body.center() + (*it == Fit::Turned ? -toPin1 : toPin1);
                    const double r = 0.22 * std::min(body.width(), body.height());
                    dot.setX(std::clamp(dot.x(), body.left() + r, body.right() - r));
                    dot.setY(std::clamp(dot.y(), body.top() + r, body.bottom() - r));
                    p.setBrush(QColor(240, 240, 240));
                    p.drawEllipse(dot, r, r);
                }
            }
        }
        std::mt19937 gen(static_cast<unsigned>(seed));
        std::normal_distribution<double> noise(0, 5);
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < image.width() * 3; ++x)
                line[x] = uchar(std::clamp(line[x] * light + noise(gen), 0.0, 255.0));
        }
        DrawFrameNumber(&image, number);
        return image;
    }

private:
    QRectF PadBox(const QString &reference) const
    {
        QRectF box;
        for (int i : m_drawing.OfReference(reference)) {
            const DrawingPrimitive &d = m_drawing.Primitives()[static_cast<size_t>(i)];
            if (d.IsPad()) {
                const QRectF pad = QTransform().translate(d.x1, d.y1).rotate(d.rotation).mapRect(QRectF(-d.x2 / 2, -d.y2 / 2, d.x2, d.y2));
                box = box.isNull() ? pad : box.united(pad);
            }
        }
        return box;
    }
    QPointF Pin1(const QString &reference) const
    {
        for (int i : m_drawing.OfReference(reference)) {
            const DrawingPrimitive &d = m_drawing.Primitives()[static_cast<size_t>(i)];
            if (d.kind == DrawingKind::Pin1)
                return {d.x1, d.y1};
        }
        return PadBox(reference).topLeft();
    }

    const BoardDrawing &m_drawing;
    QSize m_size;
    QTransform m_toPixel;
};
