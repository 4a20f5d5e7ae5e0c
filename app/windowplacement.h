#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a top-level window may stand so that the user can reach its title bar and its
// toolbar. Plain arithmetic on frame rectangles and the screens' available areas (the
// desktop minus panels and docks), so it is checked without a window.
class WindowPlacement
{
public:
    // Client size at the first show: base, grown in proportion when the font is larger than
    // the one the layout was drawn for (emPixels against kBaseEmPixels), never shrunk for a
    // smaller one, and brought within the area once the window frame is added.
    static QSize firstSize(const QSize& base, int emPixels, const QRect& area, const QMargins& frame);

    // Top-left corner of a window frame of this size at its first show: centred on the
    // desktop, unless that puts the corner outside the primary screen's available area. Then
    // the nearest corner inside that area, so the window fits where it can; a window larger
    // than the area goes to the area's top-left corner. A frame whose bottom would fall below
    // the area is moved up as far as the area's top.
    static QPoint firstPosition(const QSize& size, const QRect& desktop, const QRect& primaryArea);

    // Index into areas of the screen showing most of the frame's title bar (its top
    // titleBarHeight rows), or -1 when no screen shows enough of it to grab it.
    static int titleBarScreen(const QRect& frame, int titleBarHeight, const QList<QRect>& areas);

    // A stored frame as it may be restored: kept where it is when its title bar is on some
    // screen, with its size brought within that screen's area and its bottom moved up into
    // it; otherwise, with its size
    // brought within the primary area, moved so that its top-left corner lies in that area.
    static QRect reachableFrame(const QRect& frame, int titleBarHeight, const QList<QRect>& areas,
                                const QRect& primaryArea);

    // The frame moved the least distance that puts its top-left corner inside area and, when
    // it is small enough, the whole frame.
    static QRect cornerInside(const QRect& frame, const QRect& area);

    // The frame with the same top-left corner and a size no larger than the area's.
    static QRect sizeWithin(const QRect& frame, const QRect& area);

    // The frame moved up until its bottom is inside area, but its top not above the area's.
    static QRect bottomInside(const QRect& frame, const QRect& area);

    // Width of title bar that has to show for the window to be dragged by it.
    static constexpr int kMinGrabWidth = 64;
    // Pixel size of the font the 1000 x 600 layout was drawn for: 9 points at 96 to 104 dpi.
    static constexpr int kBaseEmPixels = 13;
};
