#pragma once

#include <QIcon>
#include <QImage>

// The application icon: a magnifying glass with a small green plus sign.
QImage MainIconImage(int size);
QIcon MainIcon(); // 32 x 32 and 16 x 16
