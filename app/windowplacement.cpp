/*
 * Sizes and places top-level window frames using plain rectangles. firstSize and firstPosition
 * choose the size and corner for a window's first show. reachableFrame repairs a stored frame,
 * using titleBarScreen to find the screen that shows its title bar. The others are built from
 * cornerInside, sizeWithin and bottomInside, and every result follows from the arguments alone.
 */
#include "windowplacement.h"

#include <algorithm>

QSize WindowPlacement::firstSize(const QSize& base, int emPixels, const QRect& area, const QMargins& frame)
{
    QSize size = base;
    if (emPixels > kBaseEmPixels)
        size = (QSizeF(base) * emPixels / kBaseEmPixels).toSize();
    if (area.isEmpty())
        return size;
    // The frame margins come off the area first; the 1 x 1 floor keeps the result non-empty when
    // the margins take up the whole area.
    const QSize room = area.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
    return size.boundedTo(room);
}

QPoint WindowPlacement::firstPosition(const QSize& size, const QRect& desktop, const QRect& primaryArea)
{
    // Only the desktop's width and height are used, so the point is measured from the origin; 1000
    // x 600 on 3840 x 1080 gives (1420, 240).
    const QPoint centred((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2);
    if (primaryArea.isEmpty())
        return centred;
    if (primaryArea.contains(centred))
        return bottomInside(QRect(centred, size), primaryArea).topLeft();
    return cornerInside(QRect(centred, size), primaryArea).topLeft();
}

int WindowPlacement::titleBarScreen(const QRect& frame, int titleBarHeight, const QList<QRect>& areas)
{
    const int height = std::max(1, std::min(titleBarHeight, frame.height()));
    const QRect titleBar(frame.left(), frame.top(), frame.width(), height);
    // Half its height and a hand's width of it: enough to see it and drag it.
    const int minWidth = std::min(kMinGrabWidth, titleBar.width());
    const int minHeight = (height + 1) / 2;

    int best = -1;
    int bestArea = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const QRect seen = titleBar.intersected(areas.at(i));
        if (seen.width() < minWidth || seen.height() < minHeight)
            continue;
        const int area = seen.width() * seen.height();
        // The strict comparison keeps the earlier screen on a tie and never picks an overlap of
        // zero area.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

QRect WindowPlacement::reachableFrame(const QRect& frame, int titleBarHeight, const QList<QRect>& areas,
                                      const QRect& primaryArea)
{
    const int screen = titleBarScreen(frame, titleBarHeight, areas);
    if (screen >= 0) {
        const QRect area = areas.at(screen);
        const QRect sized = bottomInside(sizeWithin(frame, area), area);
        // A narrower frame may have lost the part of its title bar that was on screen.
        if (titleBarScreen(sized, titleBarHeight, areas) >= 0)
            return sized;
        return cornerInside(sized, area);
    }
    if (primaryArea.isEmpty())
        return frame;
    return cornerInside(sizeWithin(frame, primaryArea), primaryArea);
}

QRect WindowPlacement::cornerInside(const QRect& frame, const QRect& area)
{
    // std::max keeps the clamp's upper bound from falling below its lower one: a 2000-wide frame
    // in a 1920-wide area starting at 0 gets the bound 0, so it lands on the left edge. The + 1 is
    // needed because QRect's right() is left + width - 1.
    const int x =
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y =
        std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    return QRect(QPoint(x, y), frame.size());
}

QRect WindowPlacement::sizeWithin(const QRect& frame, const QRect& area)
{
    return QRect(frame.topLeft(), frame.size().boundedTo(area.size()));
}

QRect WindowPlacement::bottomInside(const QRect& frame, const QRect& area)
{
    if (frame.bottom() <= area.bottom())
        return frame;
    // std::min only ever moves the frame up: with an area spanning rows 0 to 1039, a 600-high
    // frame at top 700 gets top 440.
    const int top = std::min(frame.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    return frame.translated(0, top - frame.top());
}
