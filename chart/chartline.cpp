#include "chartline.h"

#include <algorithm>
#include <limits>

ChartLine::ChartLine(DMMChart* chart, const QColor& color) : m_color(color), m_chart(chart) {}

ChartLine::~ChartLine()
{
    qDeleteAll(m_points);
}

void ChartLine::appendPoint(ChartPoint* point)
{
    // An eighth more at a time rather than twice as many: the list is most of what a point
    // costs beside the point itself, and a large block grows in place.
    if (m_points.size() >= m_room)
        makeRoom(m_points.size() + 1);
    m_points.append(point);
    m_values.append(point->value);
    m_envelope.append(point->value);
}

void ChartLine::makeRoom(int count)
{
    const qint64 room = std::min<qint64>(qint64(count) + count / 8 + 64, std::numeric_limits<int>::max() / 2);
    if (room <= count)
        return;
    m_points.reserve(int(room));
    m_values.reserve(int(room));
    m_room = int(room);
}

void ChartLine::expectPoints(qint64 more)
{
    // An eighth over, so that a count a little short does not copy them all again at the end.
    const qint64 needed = m_points.size() + more;
    if (more <= 0 || needed > std::numeric_limits<int>::max() / 2 || needed <= m_room)
        return;
    makeRoom(int(needed));
}

bool ChartLine::valueRange(int first, int last, double& lo, double& hi, double* minPositive) const
{
    const double* values = m_values.constData();
    return m_envelope.range(first, last, lo, hi, minPositive, [values](int i) { return values[i]; });
}

void ChartLine::clearPoints()
{
    qDeleteAll(m_points);
    m_points = QList<ChartPoint*>();
    m_values = QVector<double>();
    m_room = 0;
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
    if (valueRange(first, last, lo, hi, &m_minPositive)) {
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
