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

void ChartLine::expectPoints(qint64 more)
{
    // An eighth over, so that a count a little short does not copy them all again at the end.
    const qint64 needed = m_points.size() + more;
    if (more <= 0 || needed > std::numeric_limits<int>::max() / 2)
        return;
    // The envelope holds a value per point: its room tells the list's as well.
    if (m_envelope.capacity() >= needed)
        return;
    const int room = int(needed + needed / 8);
    m_envelope.reserve(room);
    m_points.reserve(room);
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
