/*
 * Turns one insulation test's samples, cut off at an elapsed time, into readings at the fixed
 * marks, its minimum and maximum, the mean output voltage and the DAR, DAR15 and PI ratios. It
 * also checks those ratios against the last ratios the tester showed. compute drives the work:
 * countUntil fixes how many samples count, readingAt is called once per mark on that prefix, ratio
 * turns pairs of mark readings into a value or a reason, and agrees decides which differences go
 * into disagreements. The binary searches assume samples sorted by ascending seconds.
 */
#include "testmetrics.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

// Namespace-scope definition of the in-class constexpr array, which the language requires before
// C++17 because indexing it odr-uses it.
constexpr double TestMetrics::kMarks[4];

int TestMetrics::countUntil(const InsulationTest& test, double untilSeconds)
{
    const auto& s = test.samples;
    // The comparator makes upper_bound return the first sample strictly after untilSeconds, so a
    // sample exactly at the cutoff still counts; with samples at 0, 15 and 30 s and until 15 the
    // count is 2, and with kNever it is all of them.
    const auto end =
        std::upper_bound(s.begin(), s.end(), untilSeconds,
                         [](double t, const InsulationTest::Sample& x) { return t < x.seconds; });
    return int(end - s.begin());
}

TestMetrics::Reading TestMetrics::readingAt(const QVector<InsulationTest::Sample>& samples, int count,
                                            double seconds)
{
    Reading r;
    r.seconds = seconds;
    const auto begin = samples.begin();
    const auto end = begin + count;
    // The search covers only the first count samples and finds the first one at or after the mark,
    // so of several samples at the same time the earliest is used.
    const auto next = std::lower_bound(
        begin, end, seconds, [](const InsulationTest::Sample& x, double t) { return x.seconds < t; });
    // r is still Absent here, so returning it unchanged means no reading.
    if (next == end)
        return r; // not reached
    if (next->seconds == seconds) {
        r.state = next->overRange ? Reading::State::OverRange : Reading::State::Value;
        // An over-range reading carries 0 Ω so that no stale number is read from it.
        r.ohms = next->overRange ? 0.0 : next->ohms;
        return r;
    }
    if (next == begin)
        return r; // started after it
    const InsulationTest::Sample& a = *(next - 1);
    const InsulationTest::Sample& b = *next;
    if (a.overRange || b.overRange) {
        r.state = Reading::State::OverRange;
        return r;
    }
    // With mark 60 and neighbours at 45 s and 80 s, the gap of 35 s exceeds max(10, 15) = 15, so
    // the reading is absent unless both neighbours have the same ohms; equal values are carried
    // across any gap.
    if (b.seconds - a.seconds > qMax(kMinMarkGap, seconds / 4.0) && a.ohms != b.ohms)
        return r;
    const double f = (seconds - a.seconds) / (b.seconds - a.seconds);
    r.state = Reading::State::Value;
    // With 100 MΩ at 50 s and 400 MΩ at 70 s, mark 60 gives f = 0.5 and exp of the mean log, 200
    // MΩ, where linear would give 250; the log is undefined at 0 Ω, hence the linear branch.
    if (a.ohms <= 0.0 || b.ohms <= 0.0)
        r.ohms = a.ohms + f * (b.ohms - a.ohms);
    else
        r.ohms = std::exp(std::log(a.ohms) + f * (std::log(b.ohms) - std::log(a.ohms)));
    return r;
}

TestMetrics::Ratio TestMetrics::ratio(const Reading& numerator, const Reading& denominator,
                                      const QString& numeratorName, const QString& denominatorName)
{
    Ratio q;
    // Numerator is checked before denominator, so when both are unusable the reason names the
    // numerator's mark.
    for (const auto& [reading, name] :
         {std::make_pair(numerator, numeratorName), std::make_pair(denominator, denominatorName)}) {
        if (reading.state == Reading::State::Absent) {
            q.reason = QStringLiteral("no reading at %1").arg(name);
            return q;
        }
        if (reading.state == Reading::State::OverRange) {
            q.reason = QStringLiteral("over range at %1").arg(name);
            return q;
        }
    }
    // When both are 0 Ω the reason names the denominator.
    if (denominator.ohms <= 0.0 || numerator.ohms <= 0.0) {
        q.reason =
            QStringLiteral("0 \u03A9 at %1").arg(denominator.ohms <= 0.0 ? denominatorName : numeratorName);
        return q;
    }
    q.valid = true;
    q.value = numerator.ohms / denominator.ohms;
    return q;
}

bool TestMetrics::agrees(double computed, double tester)
{
    // For computed 1.25 the allowance is 0.005 + 2 × 0.005 × 1.25 = 0.0175: a tester value of 1.26
    // agrees and 1.27 does not. The 1e-9 keeps a difference exactly on the limit from failing
    // through floating-point rounding.
    return std::abs(computed - tester) <= kRatioRounding + 2.0 * kReadingTolerance * computed + 1e-9;
}

TestMetrics TestMetrics::compute(const InsulationTest& test, double untilSeconds)
{
    TestMetrics m;
    const int count = countUntil(test, untilSeconds);
    m.readings = count;
    // With no samples, every reading stays Absent and every ratio is invalid with an empty reason.
    if (count == 0)
        return m;
    const auto& s = test.samples;
    // The duration is the time of the last counted sample, cut to whole seconds for timed tests.
    m.durationSeconds = test.timed ? std::floor(s.at(count - 1).seconds) : s.at(count - 1).seconds;

    const bool live = test.origin == InsulationTest::Origin::Live;
    if (live) {
        m.r15 = readingAt(s, count, kMarks[0]);
        m.r30 = readingAt(s, count, kMarks[1]);
        m.r60 = readingAt(s, count, kMarks[2]);
        m.r600 = readingAt(s, count, kMarks[3]);
    }

    double volts = 0.0;
    int on = 0;
    for (int i = 0; i < count; ++i) {
        const InsulationTest::Sample& x = s.at(i);
        // Only positive output voltages enter the mean, so samples without one do not pull it
        // down.
        if (x.outputVoltage > 0) {
            volts += x.outputVoltage;
            ++on;
        }
        // The tester's ratios arrive in hundredths (135 becomes 1.35), and each later positive
        // value overwrites the earlier one, which leaves the last one shown.
        if (x.testerDar > 0)
            m.testerDar = x.testerDar / 100.0;
        if (x.testerPi > 0)
            m.testerPi = x.testerPi / 100.0;
        Reading r;
        r.seconds = x.seconds;
        r.state = x.overRange ? Reading::State::OverRange : Reading::State::Value;
        r.ohms = x.overRange ? 0.0 : x.ohms;
        // Over range is above every number, for the maximum and (only when nothing else) the minimum.
        if (m.maximum.state == Reading::State::Absent ||
            (m.maximum.hasValue() && (r.isOverRange() || r.ohms > m.maximum.ohms)))
            m.maximum = r;
        // Strict comparisons keep the earliest sample among equal extremes; an over-range minimum
        // is replaced by the first real value that follows.
        if (m.minimum.state == Reading::State::Absent || (m.minimum.isOverRange() && r.hasValue()) ||
            (m.minimum.hasValue() && r.hasValue() && r.ohms < m.minimum.ohms))
            m.minimum = r;
    }
    m.meanOutputVoltage = on > 0 ? volts / on : 0.0;

    const QString at15 = QStringLiteral("15 s");
    const QString at30 = QStringLiteral("30 s");
    const QString at60 = QStringLiteral("1 min");
    const QString at600 = QStringLiteral("10 min");
    if (live) {
        m.dar = ratio(m.r60, m.r30, at60, at30);
        m.dar15 = ratio(m.r60, m.r15, at60, at15);
        m.pi = ratio(m.r600, m.r60, at600, at60);
    } else {
        const QString stored = QStringLiteral("a stored result (no readings over time)");
        // Stored results have no time series, so all three ratios carry the same reason instead of
        // being computed.
        m.dar.reason = m.dar15.reason = m.pi.reason = stored;
    }
    // Only DAR and PI are compared, because the tester shows no DAR15; a tester value of 0 means
    // none and is never compared.
    if (m.dar.valid && m.testerDar > 0.0 && !agrees(m.dar.value, m.testerDar))
        m.disagreements << QStringLiteral("DAR %1 computed, %2 on the tester")
                               .arg(m.dar.value, 0, 'f', 2)
                               .arg(m.testerDar, 0, 'f', 2);
    if (m.pi.valid && m.testerPi > 0.0 && !agrees(m.pi.value, m.testerPi))
        m.disagreements << QStringLiteral("PI %1 computed, %2 on the tester")
                               .arg(m.pi.value, 0, 'f', 2)
                               .arg(m.testerPi, 0, 'f', 2);
    return m;
}
