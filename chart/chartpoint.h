#pragma once

#include "chartlabel.h"
#include "charttime.h"

#include <cstddef>

class SlabPool;

// One point of a chart series; owned by the series it was added to. Made with new and destroyed
// with delete as any object; those come from a pool of slabs, as a chart holds millions of points.
struct ChartPoint
{
    ChartTime time; // shown on the time axis and in the indicator
    double value = 0.0;
    ChartLabel label; // what the indicator shows for this point

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
    // Where single points live; a type derived from ChartPoint uses the ordinary heap.
    static SlabPool& pool();
};
