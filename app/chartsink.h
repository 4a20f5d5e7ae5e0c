#pragma once

#include "plotsink.h"

class DMMChart;

// Hands the router's points to one chart, as its only series.
class ChartSink : public PlotSink
{
public:
    explicit ChartSink(DMMChart* chart) : m_chart(chart) {}
    void addPlotPoint(const PlotPoint& point) override;

private:
    DMMChart* m_chart;
};
