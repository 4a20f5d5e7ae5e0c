#include "chartline.h"

#include "chartpoint.h"

#include <algorithm>
#include <limits>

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

void ChartLine::computeRange(int first, int last)
{
    m_minValue = 0.0;
    m_maxValue = 0.0;
    m_minPositive = std::numeric_limits<double>::infinity();
    m_maxPositive = m_minPositive;
    double lo = 0.0;
    double hi = 0.0;
    // Another series may hold fewer points than series 0, which defines the window; the
    // envelope clamps to the points there are.
    if (m_envelope.range(first, last, lo, hi, &m_minPositive)) {
        m_minValue = std::min(lo, 0.0);
        m_maxValue = std::max(hi, 0.0);
        if (hi > 0)
            m_maxPositive = hi;
    }
}

void ChartLine::computePixels(int count)
{
    m_pointX = Positions(std::max(count, 0), m_xScale);
}

void ChartLine::setScales(double xScale, double yScale)
{
    m_xScale = xScale;
    m_yScale = yScale;
}
