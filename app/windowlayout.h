#pragma once

#include <QRect>
#include <QSize>

// Where a control of the main window goes when the window is larger than its template (its
// least size): the component list and the map take the extra room, the list a third of the
// extra height and the map the rest; the buttons right of the list keep to the right edge; the
// controls below the map keep to the bottom; the others stay.
enum class Anchor { Stay, List, Map, Right, Bottom };

// A control's anchor by its place in the template, given the list's and the map's places.
Anchor AnchorOf(const QRect &base, const QRect &listBase, const QRect &mapBase);

// Its place in a window extra pixels larger than the template; with extra below zero (a window
// smaller than the template, down to kLeastWindowSize) the map shrinks and the controls right and
// below it come closer.
QRect Placed(const QRect &base, Anchor anchor, QSize extra);

// The least size of the main window: it fits a 1280 x 800 screen with its frame and title bar.
inline constexpr QSize kLeastWindowSize(1272, 720);
// The most a dialog is high at first: with its frame and title bar it fits a 1280 x 800 screen
// (longer ones scroll).
inline constexpr int kMaxDialogHeight = 700;
// The height of the banner across the top of the map.
inline constexpr int kBannerHeight = 64;
