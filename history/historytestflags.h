#pragma once

#include <optional>

// What stands out about one test against its criterion and its test point's earlier tests.
struct HistoryTestFlags
{
    bool belowMinimum = false;     // corrected R60 below the criterion's minimum
    bool fallFromPrevious = false; // corrected R60 fell more than the threshold since the last test
    bool fallFromBaseline = false; // ... since the baseline (the first test with a corrected R60)
    bool piBelowMinimum = false;   // PI below its thermal class minimum
    std::optional<double> changeFromPreviousPercent; // negative when falling
    std::optional<double> changeFromBaselinePercent;

    bool any() const { return belowMinimum || fallFromPrevious || fallFromBaseline || piBelowMinimum; }
};
