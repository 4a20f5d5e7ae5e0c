/*
 * Copies the four sampling options in and out: setSampling() sets every field, and sampling()
 * keeps base's value wherever this value holds none.
 */
#include "options.h"

void Options::setSampling(const SamplingOptions& s)
{
    samplePoints = s.samplePoints;
    infinite = s.infinite;
    sampleRate = s.sampleRate;
    skipRepeat = s.skipRepeat;
}

SamplingOptions Options::sampling(SamplingOptions base) const
{
    base.samplePoints = samplePoints.value_or(base.samplePoints);
    base.infinite = infinite.value_or(base.infinite);
    base.sampleRate = sampleRate.value_or(base.sampleRate);
    base.skipRepeat = skipRepeat.value_or(base.skipRepeat);
    return base;
}
