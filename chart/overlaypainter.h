#pragma once

#include "pointpositions.h"

#include <QColor>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <QVector>

class IndicatorTextCache;
class QPainter;

// What is drawn over the cached curves: the dotted zoom rectangle while dragging, and the hover
// indicator, a vertical line at a point with its texts above the plot; and, under the curves, a
// translucent band over a span of points (a test picked elsewhere).
class OverlayPainter
{
public:
    // Where an indicator is drawn; an empty one draws nothing.
    struct Indicator
    {
        bool shown = false;
        QLine line;
        QVector<QRect> boxes; // one per text
        QStringList texts;
        // The pixels it may touch, glyphs that reach past their advance included; set with the
        // rest by indicator(), asked for at every move and paint.
        QRegion area;

        bool isEmpty() const { return !shown; }
        QRegion region() const { return area; }
        // The line as a rectangle it covers completely at one device pixel per pixel in an
        // opaque colour: what lies under it need not be painted first. Null when it is drawn
        // otherwise.
        QRect solidLine(qreal ratio, const QColor& color) const;
    };

    // start and end are plot-relative corners.
    static void paintSelection(QPainter& painter, const QRect& plot, const QPoint& start, const QPoint& end);
    // The indicator at plot-relative x: the line down the plot, then each text 2 pixels right of
    // it, or left of it where it would reach the plot's right edge, each further one a line higher.
    // Texts are measured and drawn through cache, in the font the chart's layers use.
    // ratio: device pixels per pixel of what it is drawn on.
    static Indicator indicator(IndicatorTextCache& cache, const QRect& plot, int x, const QStringList& texts,
                               qreal ratio);
    static void paintIndicator(QPainter& painter, const Indicator& indicator, const QColor& color,
                               IndicatorTextCache& cache);
    // The band from the point at window index first to the one at last, at the positions the
    // indicator uses, the plot's full height; empty when the indexes do not lie in positions.
    static QRect band(const QRect& plot, const PointPositions& positions, int first, int last);
    static void paintBand(QPainter& painter, const QRect& band, const QColor& color);
};
