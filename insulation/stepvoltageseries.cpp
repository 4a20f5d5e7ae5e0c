/*
 * Groups a session's tests into step-voltage series and compares each step's resistance with the
 * first step's. find walks the list once. It skips tests that are not live or have no samples, and
 * extends a run while each test follows the one before it. A run of two or more tests becomes a
 * series, read at the shortest step length.
 */
#include "stepvoltageseries.h"

#include <QtMath>

namespace {

bool sameLength(double a, double b)
{
    // The tolerance is relative to a: 10 % of it, but never under 5 s, so a = 60 s allows 6 s and
    // a = 30 s allows 5 s.
    return qAbs(a - b) <=
           qMax(StepVoltageSeries::kMinLengthTolerance, StepVoltageSeries::kLengthTolerance * a);
}

bool follows(const InsulationTest& before, const InsulationTest& next)
{
    if (next.origin != InsulationTest::Origin::Live || next.samples.isEmpty() || before.samples.isEmpty())
        return false;
    // A negative pause, where the next test starts before the earlier one's last reading, is
    // refused.
    const qint64 pause = next.samples.first().receiveMs - before.samples.last().receiveMs;
    return next.presetVoltage > before.presetVoltage && pause >= 0 &&
           pause <= StepVoltageSeries::kMaxPauseMs &&
           sameLength(before.durationSeconds(), next.durationSeconds());
}

} // namespace

bool StepVoltageSeries::isFlagged() const
{
    for (const Step& s : steps) {
        if (s.flagged)
            return true;
    }
    return false;
}

QVector<StepVoltageSeries> StepVoltageSeries::find(const QVector<InsulationTest>& tests, double dropPercent)
{
    QVector<StepVoltageSeries> found;
    int i = 0;
    while (i < tests.size()) {
        if (tests.at(i).origin != InsulationTest::Origin::Live || tests.at(i).samples.isEmpty()) {
            ++i;
            continue;
        }
        int j = i + 1;
        // Each test is checked against the one before it and also against the run's first test, so
        // lengths cannot drift step by step past the tolerance.
        while (j < tests.size() && follows(tests.at(j - 1), tests.at(j)) &&
               sameLength(tests.at(i).durationSeconds(), tests.at(j).durationSeconds()))
            ++j;
        if (j - i >= 2) {
            StepVoltageSeries series;
            series.thresholdPercent = dropPercent;
            series.atSeconds = tests.at(i).durationSeconds();
            for (int k = i; k < j; ++k)
                series.atSeconds = qMin(series.atSeconds, tests.at(k).durationSeconds());
            for (int k = i; k < j; ++k) {
                const InsulationTest& t = tests.at(k);
                Step s;
                s.test = k;
                s.presetVoltage = t.presetVoltage;
                s.resistance = TestMetrics::readingAt(t.samples, t.samples.size(), series.atSeconds);
                // The first step is compared with itself, so with a positive reading its change is
                // 0 % and it is never flagged.
                const Step* first = series.steps.isEmpty() ? &s : &series.steps.first();
                if (s.resistance.hasValue() && first->resistance.hasValue() && first->resistance.ohms > 0.0) {
                    s.hasChange = true;
                    s.changePercent =
                        100.0 * (s.resistance.ohms - first->resistance.ohms) / first->resistance.ohms;
                    // With a first step of 1000 MΩ and this step at 700 MΩ, the change is −30 %,
                    // which is flagged at the default 25 %.
                    s.flagged = s.changePercent < -dropPercent;
                }
                series.steps.append(s);
            }
            found.append(series);
        }
        i = j;
    }
    return found;
}
