#pragma once

#include "plotpoint.h"

#include <vector>

// Where the router plots the records of one kind (the window hands them to its chart).
class PlotSink
{
public:
    virtual ~PlotSink() = default;
    virtual void addPlotPoint(const PlotPoint& point) = 0;
    // Several points in order, drawn once where the chart can.
    virtual void addPlotPoints(const std::vector<PlotPoint>& points)
    {
        for (const PlotPoint& point : points)
            addPlotPoint(point);
    }
};
