/*
 * Builds chart points from router points and hands them to the chart, one at a time or as a batch.
 * When a break is pending, a point with no number at the first point's time goes first, so the
 * chart leaves a gap before the new run.
 */
#include "chartsink.h"

#include "chartpoint.h"
#include "dmmchart.h"
#include "plotpoint.h"

#include <QtMath>

namespace {

ChartPoint* chartPoint(const PlotPoint& point, double value)
{
    auto* p = new ChartPoint;
    p->time = point.time;
    p->value = value;
    p->label = ChartLabel(point.labelHead, point.labelTail);
    return p;
}

} // namespace

void ChartSink::addPlotPoint(const PlotPoint& point)
{
    if (m_breakPending) {
        // A point without a number is a gap in the curve.
        m_breakPending = false;
        m_chart->addPoint(chartPoint(point, qQNaN()), 0);
    }
    // The chart takes the point over.
    m_chart->addPoint(chartPoint(point, point.value), 0);
}

void ChartSink::addPlotPoints(const std::vector<PlotPoint>& points)
{
    if (points.empty())
        return;
    QList<ChartPoint*> added;
    // One slot more than the points, for the gap point that a pending break adds.
    added.reserve(int(points.size()) + 1);
    if (m_breakPending) {
        m_breakPending = false;
        added.append(chartPoint(points.front(), qQNaN()));
    }
    for (const PlotPoint& point : points)
        added.append(chartPoint(point, point.value));
    m_chart->addPoints(added, 0);
}
