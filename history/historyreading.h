#pragma once

// One reading of a saved test, enough to draw its curve again.
struct HistoryReading
{
    double elapsedSeconds = 0;
    double resistanceOhm = 0; // meaningless when overRange
    bool overRange = false;
};
