#pragma once

#include "pointpositions.h"

#include <QPoint>
#include <QRect>

// What part of the points the plot shows and where a value lands: the index window, following
// or held by a zoom, the pixel scales of both axes over the plot rectangle, linear or
// logarithmic values, and hit-testing. The time axis is an index axis: every visible point owns
// an equal slot of the plot width.
class ChartViewport
{
public:
    int firstIndex() const { return m_firstIndex; }
    int lastIndex() const { return m_lastIndex; }
    // Points in the window (0 when it is empty).
    int size() const { return m_lastIndex >= m_firstIndex ? m_lastIndex - m_firstIndex + 1 : 0; }
    bool isZoomHold() const { return m_zoomHold; }

    // Before a rebuild: a held window that no longer lies within the count points is let go;
    // without a hold the window is all of them.
    void follow(int count);
    // After the points were cleared: nothing held, nothing shown.
    void clear();
    // Ends a drag from selStart to selEnd (plot-relative): right and down zooms to the points
    // inside when that spans at least two, any other drag ends the hold.
    void zoomTo(const QPoint& selStart, const QPoint& selEnd);
    // A wheel turn of delta eighths of a degree at plot x over count points: away from the user
    // zooms in around the point under x, towards the user out, back to following once all fit.
    enum class WheelResult
    {
        Ignored,
        Unchanged,
        Changed
    };
    // Ignored when there is nothing to zoom, Unchanged at the two-point limit.
    WheelResult wheel(int delta, int x, int count);

    void setPlot(const QRect& plot) { m_plot = plot; }
    QRect plot() const { return m_plot; }
    void setLogarithmic(bool logarithmic) { m_logarithmic = logarithmic; }
    bool isLogarithmic() const { return m_logarithmic; }

    // The scales from the window's data: lo .. hi its finite values with 0 (linear axis),
    // minPositive .. maxPositive its values above 0, infinite when there are none (logarithmic).
    void setScale(double lo, double hi, double minPositive, double maxPositive);
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    double xScale() const { return m_xScale; }
    // Pixels per value unit; per decade on a logarithmic axis.
    double yScale() const { return m_yScale; }
    int lowDecade() const { return m_lowDecade; }
    int highDecade() const { return m_highDecade; }

    // Pixel row of the value 0; of the lowest decade on a logarithmic axis.
    int zeroY() const;
    int rowOf(double value) const;
    // Not drawn: not finite, or not above 0 on a logarithmic axis.
    bool isGap(double value) const;
    // The positions as the last setScale left them; a zoom or clear between rebuilds does not
    // move them.
    PointPositions positions() const { return PointPositions(m_scaledCount, m_xScale); }
    // Window-relative index of the visible point nearest to the plot-relative x; -1 for none.
    int indexAtX(int x) const;

private:
    void linearScale(double lo, double hi);
    void logScale(double minPositive, double maxPositive);

    int m_firstIndex = 0;
    int m_lastIndex = 0;
    bool m_zoomHold = false;
    QRect m_plot;
    bool m_logarithmic = false;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_xScale = 0.0;
    int m_scaledCount = 0;
    double m_yScale = 0.0;
    int m_lowDecade = 0;
    int m_highDecade = 1;
};
