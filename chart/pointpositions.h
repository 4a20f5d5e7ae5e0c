#pragma once

#include <QVector>

// Plot-relative x of each point of the chart's visible window; entry 0 is its first point.
// Computed on demand from the scale, so a rebuild costs nothing per point.
class PointPositions
{
public:
    PointPositions() = default;
    PointPositions(int count, double xScale) : m_count(count), m_xScale(xScale) {}
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int at(int k) const { return int(k * m_xScale + 0.5); }
    // The first entry at or right of x; size() when there is none. The entries never decrease.
    int lowerBound(int x) const;
    operator QVector<int>() const;

private:
    int m_count = 0;
    double m_xScale = 0.0;
};
