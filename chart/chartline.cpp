#include "chartline.h"

#include "chartpoint.h"
#include "dmmchart.h"

#include <algorithm>

int ChartLine::Positions::lowerBound(int x) const
{
    int lo = 0;
    int hi = m_count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (at(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

ChartLine::Positions::operator QVector<int>() const
{
    QVector<int> v;
    v.reserve(m_count);
    for (int k = 0; k < m_count; ++k)
        v.append(at(k));
    return v;
}

ChartLine::ChartLine(DMMChart* chart, const QColor& color) : m_color(color), m_chart(chart) {}

ChartLine::~ChartLine()
{
    qDeleteAll(m_points);
}

void ChartLine::appendPoint(ChartPoint* point)
{
    m_points.append(point);
    m_envelope.append(point->value);
}

void ChartLine::clearPoints()
{
    qDeleteAll(m_points);
    m_points.clear();
    m_envelope.clear();
}

void ChartLine::computeRange()
{
    m_minValue = 0.0;
    m_maxValue = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    // Another series may hold fewer points than series 0, which defines the window; the
    // envelope clamps to the points there are.
    if (m_envelope.range(m_chart->firstIndex(), m_chart->lastIndex(), lo, hi)) {
        m_minValue = std::min(lo, 0.0);
        m_maxValue = std::max(hi, 0.0);
    }
}

void ChartLine::computePixels()
{
    const int n = m_chart->lastIndex() - m_chart->firstIndex() + 1;
    m_pointX = Positions(std::max(n, 0), m_xScale);
}

void ChartLine::setScales(double xScale, double yScale)
{
    m_xScale = xScale;
    m_yScale = yScale;
}
