#pragma once

#include <QImage>
#include <QPainter>

// A frame's number drawn into its upper left corner, for a test to tell which frame a window
// shows and which one was kept: twelve cells in a row, each a 24th of the picture wide and a 16th
// high, white for a one and black for a zero, the most significant first. Large enough to survive
// JPEG and being scaled down to a third.
inline constexpr int kFrameNumberBits = 12;

inline void DrawFrameNumber(QImage *image, int number)
{
    QPainter p(image);
    const double w = image->width() / 24.0, h = image->height() / 16.0;
    for (int i = 0; i < kFrameNumberBits; ++i) {
        const bool one = (number >> (kFrameNumberBits - 1 - i)) & 1;
        p.fillRect(QRectF(i * w, 0, w, h), one ? Qt::white : Qt::black);
    }
}

// The number read back from the middle of each cell; -1 for a picture too small to hold one.
inline int ReadFrameNumber(const QImage &image)
{
    if (image.width() < 2 * 24 || image.height() < 2 * 16)
        return -1;
    const double w = image.width() / 24.0, h = image.height() / 16.0;
    int number = 0;
    for (int i = 0; i < kFrameNumberBits; ++i)
        number = number << 1 | (qGray(image.pixel(int((i + 0.5) * w), int(h / 2))) > 128 ? 1 : 0);
    return number;
}
