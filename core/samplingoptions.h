#pragma once

// The four sampling options as the meter connection keeps them, with its defaults.
struct SamplingOptions
{
    int samplePoints = 1000;
    bool infinite = true;
    int sampleRate = 1000; // milliseconds between live readings; 0 for every one
    bool skipRepeat = false;
};
