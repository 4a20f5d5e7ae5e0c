#pragma once

#include "axispainter.h"

#include <QImage>

#include <functional>

class QPainter;
class QRegion;

// The chart's cached pictures, each a copy of the one below plus one kind of content: the grid
// layer (axes, grid, labels, titles), the curve layer (the series) and the overlay layer (the
// zoom rectangle while dragging), at the screen's pixel density, with the flags that ask for
// their rebuilding. The hover indicator is not cached: it is drawn over the overlay layer where
// it is shown, and into the picture that is saved. Images rather than pixmaps: the layers keep
// their memory from one rebuild to the next, and the curve may write its spans directly.
// Without a zoom rectangle the overlay layer is the curve layer itself.
class ChartLayerCache
{
public:
    using Draw = std::function<void(QPainter&)>;
    // Draws the whole curve layer: first a copy of below (the grid layer), then what it adds.
    using DrawOver = std::function<void(QPainter&, const QImage& below)>;

    // New pixmaps of size widget pixels at the given density; the grid is due for drawing.
    void resize(const QSize& size, qreal ratio);
    bool fits(const QSize& size, qreal ratio) const;
    bool isNull() const { return m_grid.isNull(); }
    // A paint device of the layers' density, for font metrics; null before the first resize.
    const QImage& device() const { return m_grid; }

    bool gridDirty() const { return m_gridDirty; }
    bool curveDirty() const { return m_curveDirty; }
    bool overlayDirty() const { return m_overlayDirty; }
    bool indicatorDirty() const { return m_indicatorDirty; }
    void setGridDirty(bool dirty) { m_gridDirty = dirty; }
    void setCurveDirty(bool dirty) { m_curveDirty = dirty; }
    void setOverlayDirty(bool dirty) { m_overlayDirty = dirty; }
    void setIndicatorDirty(bool dirty) { m_indicatorDirty = dirty; }

    // Draws the grid layer from in, unless it already shows exactly that.
    void paintGrid(const AxisPainter::Input& in);
    // The curve layer: the grid layer, plus what draw adds when it is given.
    void paintCurves(const Draw& draw);
    // The same, with draw copying the grid layer itself: it may copy it piece by piece
    // together with what it adds there, instead of all of it before.
    void paintCurvesOver(const DrawOver& draw);
    // The overlay layer: the curve layer, plus what draw adds when it is given.
    void paintOverlay(const Draw& draw);

    // Copies the overlay layer to the painter's device within region (widget pixels).
    void drawShown(QPainter& painter, const QRegion& region, const QColor& background) const;
    // The chart as last painted, with what draw adds; null when it was never painted.
    QImage composed(const Draw& draw) const;

private:
    const QImage& shown() const { return m_overlayShown ? m_overlay : m_curve; }
    // dst made the size, format and pixel ratio of src, and detached; false (dst null) when src is.
    static bool shapeLike(const QImage& src, QImage& dst);
    // dst becomes a copy of src's pixels, in dst's own memory when it has the right size.
    static void copyPixels(const QImage& src, QImage& dst);

    QImage m_grid;
    QImage m_curve;
    QImage m_overlay;
    bool m_overlayShown = false;
    bool m_painted = false;
    AxisPainter::Input m_gridInput;
    bool m_gridDrawn = false;
    bool m_gridDirty = true;
    bool m_curveDirty = true;
    bool m_overlayDirty = false;
    bool m_indicatorDirty = false;
};
