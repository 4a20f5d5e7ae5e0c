#pragma once

#include "insulationtest.h"
#include "testmetrics.h"

#include <QVector>

// A step-voltage test: consecutive live tests at rising preset voltages, each as long as the
// first (within 10 % or 5 s), each starting at most 5 minutes after the one before ended. The
// resistance of every step is its reading at the length of the shortest step, and its change
// is in percent against the first step. A fall of more than the threshold (25 % by default, a
// rule of thumb) is flagged. Over-range or missing readings get no change.
class StepVoltageSeries
{
public:
    static constexpr double kDefaultDropPercent = 25.0;
    static constexpr double kLengthTolerance = 0.1;
    static constexpr double kMinLengthTolerance = 5.0;
    static constexpr qint64 kMaxPauseMs = 5 * 60 * 1000;

    struct Step
    {
        int test = -1; // index in the finder's list
        int presetVoltage = 0;
        TestMetrics::Reading resistance;
        bool hasChange = false;
        double changePercent = 0.0;
        bool flagged = false;
    };

    QVector<Step> steps;
    double atSeconds = 0.0;
    double thresholdPercent = kDefaultDropPercent;

    bool isFlagged() const;

    static QVector<StepVoltageSeries> find(const QVector<InsulationTest>& tests,
                                           double dropPercent = kDefaultDropPercent);
};
