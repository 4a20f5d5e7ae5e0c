#pragma once

#include "insulationtest.h"

#include <QString>
#include <QVector>

// An early estimate of the 10-minute resistance and the PI of a running test, always shown
// as an "estimate" with its band. Two descriptions of the absorption are fitted to the
// readings from 10 s on (averaged in 24 bins of equal width in log time, so that the many
// late readings do not outweigh the early ones):
// - a power law, R(t) = R60 · (t / 60)^k, a straight line in log R against log t;
// - a leakage plus absorption current, 1/R(t) = G_leak + K · t^(−n) (K < 0 for a falling
//   curve), n searched over 0.05..2, G_leak and K by least squares of the relative error.
// The second contains the first (G_leak = 0) and gives the estimate. The band spans both
// predictions, widened by how far the fit on the first 60 % of the readings misses the latest
// ones (scaled to the distance still to go in log time) and by twice the scatter of the fit.
// Nothing is said before 90 s, without an in-range 1-minute reading, with fewer than 6 bins
// of in-range readings, or once the test has reached 10 minutes.
class PiEstimate
{
public:
    static constexpr double kMinSeconds = 90.0;
    static constexpr double kTargetSeconds = 600.0;
    static constexpr double kFitFromSeconds = 10.0;
    static constexpr int kBins = 24;
    static constexpr int kMinBins = 6;
    static constexpr double kBacktestShare = 0.6;

    bool valid = false;
    QString reason; // why there is none
    double atSeconds = 0.0;
    double r600 = 0.0, r600Low = 0.0, r600High = 0.0; // ohms
    double pi = 0.0, piLow = 0.0, piHigh = 0.0;
    double powerLawR600 = 0.0; // the two fits on their own
    double currentFitR600 = 0.0;

    static QString label() { return QStringLiteral("estimate"); }
    // The first count samples; r60Ohms the test's 1-minute reading (0 when it has none).
    static PiEstimate estimate(const QVector<InsulationTest::Sample>& samples, int count, double r60Ohms);
    // The test as it stood at untilSeconds.
    static PiEstimate estimate(const InsulationTest& test, double untilSeconds);
};
