#pragma once

#include "plotsink.h"

class DMMChart;

// Hands the router's points to one chart, as its only series.
class ChartSink : public PlotSink
{
public:
    explicit ChartSink(DMMChart* chart) : m_chart(chart) {}
    void addPlotPoint(const PlotPoint& point) override;
    // The next point starts a new curve: a replayed run and a live one are not joined by a line.
    void breakCurve() { m_breakPending = true; }
    void cleared() { m_breakPending = false; }

private:
    DMMChart* m_chart;
    bool m_breakPending = false;
};
