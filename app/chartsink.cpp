#include "chartsink.h"

#include "chartpoint.h"
#include "dmmchart.h"
#include "plotpoint.h"

void ChartSink::addPlotPoint(const PlotPoint& point)
{
    // The chart takes the point over.
    auto* p = new ChartPoint;
    p->time = point.time;
    p->value = point.value;
    p->label = point.label;
    m_chart->addPoint(p, 0);
}
