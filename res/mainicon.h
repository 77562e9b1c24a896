#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// The application icon: a magnifying glass with a small green plus sign.
QImage MainIconImage(int size);
QIcon MainIcon(); // 32 x 32 and 16 x 16
// The same icon as a scalable SVG document, for the desktop's icon theme.
QByteArray MainIconSvg();
