#pragma once

#include "plotsink.h"

class DMMChart;

// Hands the router's points to one chart, as its only series.
class ChartSink : public PlotSink
{
public:
    explicit ChartSink(DMMChart* chart) : m_chart(chart) {}
    void addPlotPoint(const PlotPoint& point) override;
    void addPlotPoints(const std::vector<PlotPoint>& points) override;
    // The next point starts a new curve: a replayed run and a live one are not joined by a line.
    void breakCurve() { m_breakPending = true; }
    void cleared() { m_breakPending = false; }
    bool breakPending() const { return m_breakPending; }
    void setBreakPending(bool pending) { m_breakPending = pending; }

private:
    DMMChart* m_chart;
    bool m_breakPending = false;
};
