/*
 * Reads the process's peak resident set from getrusage and converts kilobytes to whole megabytes.
 */
#include "benchprobe.h"

#include <sys/resource.h>

long BenchProbe::peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
