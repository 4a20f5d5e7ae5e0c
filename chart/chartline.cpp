#include "chartline.h"

#include "chartpoint.h"
#include "dmmchart.h"

#include <algorithm>

ChartLine::ChartLine(DMMChart* chart, const QColor& color) : m_color(color), m_chart(chart) {}

ChartLine::~ChartLine()
{
    qDeleteAll(m_points);
}

void ChartLine::appendPoint(ChartPoint* point)
{
    m_points.append(point);
}

void ChartLine::clearPoints()
{
    qDeleteAll(m_points);
    m_points.clear();
}

void ChartLine::computeRange()
{
    m_minValue = 0.0;
    m_maxValue = 0.0;
    // Another series may hold fewer points than series 0, which defines the window.
    const int first = std::max(m_chart->firstIndex(), 0);
    const int last = std::min(m_chart->lastIndex(), m_points.size() - 1);
    for (int i = first; i <= last; ++i) {
        const double v = m_points.at(i)->value;
        if (v > m_maxValue)
            m_maxValue = v;
        if (v <= m_minValue)
            m_minValue = v;
    }
}

void ChartLine::computePixels()
{
    m_pointX.clear();
    const int n = m_chart->lastIndex() - m_chart->firstIndex() + 1;
    if (n <= 0)
        return;
    m_pointX.reserve(n);
    for (int k = 0; k < n; ++k)
        m_pointX.append(int(k * m_xScale + 0.5));
}

void ChartLine::setScales(double xScale, double yScale)
{
    m_xScale = xScale;
    m_yScale = yScale;
}
