/*
 * Sorts controls by their template position relative to the list and map, then moves or stretches
 * them by the window's extra size. AnchorOf never returns List or Map.
 */
#include "app/windowlayout.h"

#include <algorithm>

Anchor AnchorOf(const QRect &base, const QRect &listBase, const QRect &mapBase)
{
    if (base.top() >= mapBase.bottom())
        return Anchor::Bottom;
    if (base.bottom() < mapBase.top() && base.left() >= listBase.right())
        return Anchor::Right;
    return Anchor::Stay;
}

QRect Placed(const QRect &base, Anchor anchor, QSize extra)
{
    // Smaller than the template (a 1280 x 800 screen), the map gives the room up alone.
    const int dx = extra.width(), dy = extra.height();
    // With 90 extra pixels of height the list grows by 30 and the map by 60, starting 30 lower; at
    // -90 the share is 0 and the map loses all 90.
    const int listShare = std::max(0, dy) / 3;
    switch (anchor) {
    case Anchor::List:
        return base.adjusted(0, 0, dx, listShare);
    case Anchor::Map:
        return base.adjusted(0, listShare, dx, dy);
    case Anchor::Right:
        return base.translated(dx, 0);
    case Anchor::Bottom:
        return base.translated(0, dy);
    case Anchor::Stay:
        break;
    }
    return base;
}
