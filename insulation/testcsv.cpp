/*
 * Turns one test into a CSV row whose columns follow header, with the estimate columns only when
 * an until time is given. fields computes the metrics up to untilSeconds and writes the times,
 * readings and ratios as text. It adds the corrected one-minute reading when the correction is
 * valid, and the verdict from InsulationCriteria::judge. Missing values become empty fields, so
 * every row keeps the header's column count.
 */
#include "testcsv.h"

#include "journalformat.h"
#include "piestimate.h"
#include "testmetrics.h"

#include <cmath>

namespace {

QString reading(const TestMetrics::Reading& r)
{
    // Over range is tested first, so such a reading prints OL whatever hasValue says.
    if (r.isOverRange())
        return QStringLiteral("OL");
    if (!r.hasValue())
        return QString();
    return TestCsv::ohmsText(r.ohms);
}

QString ratio(double value)
{
    return QString::number(value, 'f', 2);
}

QString ratio(const TestMetrics::Ratio& r)
{
    return r.valid ? ratio(r.value) : QString();
}

QString testerRatio(double value)
{
    // Zero or less is written as an empty field, not as 0.00.
    return value > 0.0 ? ratio(value) : QString();
}

} // namespace

QStringList TestCsv::header(bool withEstimate)
{
    QStringList h = {QStringLiteral("test"),
                     QStringLiteral("start"),
                     QStringLiteral("end"),
                     QStringLiteral("duration_s"),
                     QStringLiteral("preset_voltage_V"),
                     QStringLiteral("r15_ohm"),
                     QStringLiteral("r30_ohm"),
                     QStringLiteral("r60_ohm"),
                     QStringLiteral("r600_ohm"),
                     QStringLiteral("dar"),
                     QStringLiteral("dar15"),
                     QStringLiteral("pi"),
                     QStringLiteral("tester_dar"),
                     QStringLiteral("tester_pi"),
                     QStringLiteral("r60_corrected_ohm"),
                     QStringLiteral("correction_factor"),
                     QStringLiteral("verdict")};
    if (withEstimate)
        h << QStringLiteral("pi_estimate") << QStringLiteral("pi_estimate_low")
          << QStringLiteral("pi_estimate_high");
    return h;
}

QString TestCsv::ohmsText(double ohms)
{
    if (!std::isfinite(ohms))
        return QString();
    return JournalFormat::shiftDecimal(QString::number(ohms, 'g', 4), 0);
}

QStringList TestCsv::fields(int number, const InsulationTest& test, const InsulationCriteria::Conditions& c,
                            double untilSeconds)
{
    // Only a finite until time asks for the estimate columns, matching header(true); the default
    // kNoUntil is infinite.
    const bool withEstimate = std::isfinite(untilSeconds);
    const TestMetrics m = TestMetrics::compute(test, untilSeconds);
    const int count = m.readings;
    QStringList f;
    f << QString::number(number);
    f << JournalFormat::timeText(test.startTime);
    QDateTime end = test.endTime;
    // When the metrics stop before the last sample, the end is the receive time of the last
    // reading used, kept at the start time's UTC offset.
    if (count > 0 && count < test.samples.size())
        end = QDateTime::fromMSecsSinceEpoch(test.samples.at(count - 1).receiveMs, Qt::OffsetFromUTC,
                                             test.startTime.offsetFromUtc());
    f << JournalFormat::timeText(end);
    // Duration and the four readings stay empty for tests that are not live.
    f << (test.origin == InsulationTest::Origin::Live ? QString::number(m.durationSeconds, 'f', 1)
                                                      : QString());
    f << (test.presetVoltage > 0 ? QString::number(test.presetVoltage) : QString());
    if (test.origin == InsulationTest::Origin::Live)
        f << reading(m.r15) << reading(m.r30) << reading(m.r60) << reading(m.r600);
    else
        f << QString() << QString() << QString() << QString();
    f << ratio(m.dar) << ratio(m.dar15) << ratio(m.pi);
    f << testerRatio(m.testerDar) << testerRatio(m.testerPi);
    if (c.correction.isValid()) {
        // A one-minute reading that is over range or missing is not multiplied; reading writes it
        // as OL or empty.
        f << (m.r60.hasValue() ? ohmsText(c.correction.correct(m.r60.ohms)) : reading(m.r60));
        f << QString::number(c.correction.factor(), 'g', 4);
    } else {
        f << QString() << QString();
    }
    f << InsulationCriteria::judge(test, m, c).text();
    if (withEstimate) {
        // Tests that are not live get an empty estimate, so their three estimate columns stay
        // empty.
        const PiEstimate e = test.origin == InsulationTest::Origin::Live
                                 ? PiEstimate::estimate(test, untilSeconds)
                                 : PiEstimate();
        if (e.valid)
            f << ratio(e.pi) << ratio(e.piLow) << ratio(e.piHigh);
        else
            f << QString() << QString() << QString();
    }
    return f;
}
