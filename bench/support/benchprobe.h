#pragma once

// What the benchmarks read of the process itself.
class BenchProbe
{
public:
    // The resident set's peak so far, in MB.
    static long peakMegabytes();
};
