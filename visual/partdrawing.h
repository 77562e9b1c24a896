#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class BoardDrawing;

// A part's reference drawing, as the operator compares it with the camera's picture: its
// footprint from the board drawing as it is placed (turned, seen from the top), its outline
// grey, its pads gold, pin 1 red and outlined so that the polarity mark stands out. Null when the
// drawing has no footprint of that reference.
QImage DrawPart(const BoardDrawing &drawing, const QString &reference, QSize size);
