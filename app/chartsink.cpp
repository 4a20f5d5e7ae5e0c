#include "chartsink.h"

#include "chartpoint.h"
#include "dmmchart.h"
#include "plotpoint.h"

#include <QtMath>

void ChartSink::addPlotPoint(const PlotPoint& point)
{
    if (m_breakPending) {
        // A point without a number is a gap in the curve.
        m_breakPending = false;
        auto* gap = new ChartPoint;
        gap->time = point.time;
        gap->value = qQNaN();
        gap->label = ChartLabel(point.labelHead, point.labelTail);
        m_chart->addPoint(gap, 0);
    }
    // The chart takes the point over.
    auto* p = new ChartPoint;
    p->time = point.time;
    p->value = point.value;
    p->label = ChartLabel(point.labelHead, point.labelTail);
    m_chart->addPoint(p, 0);
}
