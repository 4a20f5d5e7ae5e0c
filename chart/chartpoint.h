#pragma once

#include "chartlabel.h"

#include <QDateTime>

// One point of a chart series; owned by the series it was added to.
struct ChartPoint
{
    QDateTime time; // shown on the time axis and in the indicator
    double value = 0.0;
    ChartLabel label; // what the indicator shows for this point
};
