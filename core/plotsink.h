#pragma once

struct PlotPoint;

// Where the router plots the records of one kind (the window hands them to its chart).
class PlotSink
{
public:
    virtual ~PlotSink() = default;
    virtual void addPlotPoint(const PlotPoint& point) = 0;
};
