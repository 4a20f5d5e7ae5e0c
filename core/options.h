#pragma once

#include "samplingoptions.h"

#include <QByteArray>
#include <optional>

// What options.xml holds: the window's geometry and dock state (opaque blobs) and the four
// sampling options. A field read from a file is empty when the file does not give it.
struct Options
{
    std::optional<QByteArray> geometry;
    std::optional<QByteArray> state;
    std::optional<int> samplePoints;
    std::optional<bool> infinite;
    std::optional<int> sampleRate;
    std::optional<bool> skipRepeat;

    void setSampling(const SamplingOptions& sampling);
    // The given options with what this value holds put over them.
    SamplingOptions sampling(SamplingOptions base = SamplingOptions()) const;
};
