/*
 * Turns one insulation test and the conditions recorded with it into a HistoryTest. build judges
 * the test through TestMetrics and InsulationCriteria using the criteria from the conditions. It
 * then copies times in UTC, the conditions, marks, ratios, temperature correction, verdict and
 * readings into the record. The helpers above map each invalid or sentinel value to std::nullopt.
 */
#include "historytestbuilder.h"

#include "insulationcriteria.h"
#include "insulationtest.h"
#include "sessionconditions.h"
#include "testmetrics.h"

#include <cmath>

namespace {

// Over range is checked first. A reading that is neither over range nor a value becomes an Absent
// mark.
HistoryMark markOf(const TestMetrics::Reading& r)
{
    if (r.isOverRange())
        return HistoryMark::overRangeMark();
    if (r.hasValue())
        return HistoryMark::value(r.ohms);
    return HistoryMark();
}

std::optional<double> ratioOf(const TestMetrics::Ratio& r)
{
    return r.valid ? std::optional<double>(r.value) : std::nullopt;
}

// A tester ratio of 0 or below is stored as no ratio.
std::optional<double> testerRatio(double value)
{
    return value > 0.0 ? std::optional<double>(value) : std::nullopt;
}

// NaN or infinity in the conditions is stored as absent.
std::optional<double> given(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Gives the key stored in the history. Old, and any value outside the enum, fall through to "old".
QString windingKey(InsulationCriteria::Winding winding)
{
    switch (winding) {
    case InsulationCriteria::Winding::Form:
        return QStringLiteral("form");
    case InsulationCriteria::Winding::Random:
        return QStringLiteral("random");
    case InsulationCriteria::Winding::Old:
        break;
    }
    return QStringLiteral("old");
}

} // namespace

HistoryTest HistoryTestBuilder::build(const InsulationTest& test, const SessionConditions& conditions,
                                      const Source& source)
{
    const InsulationCriteria::Conditions criteria = conditions.criteria();
    const TestMetrics m = TestMetrics::compute(test);
    const InsulationCriteria::Verdict verdict = InsulationCriteria::judge(test, m, criteria);

    HistoryTest h;
    h.start = test.startTime.toUTC();
    h.end = test.endTime.toUTC();
    h.durationSeconds = m.durationSeconds;
    h.presetVoltage = test.presetVoltage;

    HistoryConditions& c = h.conditions;
    c.insulationTemperatureC = given(conditions.insulationCelsius);
    c.ambientTemperatureC = given(conditions.ambientCelsius);
    c.humidityPercent = given(conditions.humidityPercent);
    // Only a positive rated voltage is kept; 0, a negative value or NaN leave ratedKv unset.
    if (conditions.ratedKv > 0.0)
        c.ratedKv = conditions.ratedKv;
    c.windingType = windingKey(conditions.winding);
    c.thermalClass = InsulationCriteria::className(conditions.thermalClass);
    c.referenceTemperatureC = conditions.referenceCelsius;
    c.notes = conditions.notes;
    c.operatorName = source.operatorName;
    c.instrumentSerial = source.instrumentSerial;

    // A stored result carries the tester's ratios only; its single reading is no mark.
    if (test.origin == InsulationTest::Origin::Live) {
        h.r15 = markOf(m.r15);
        h.r30 = markOf(m.r30);
        h.r60 = markOf(m.r60);
        h.r600 = markOf(m.r600);
    }
    h.dar = ratioOf(m.dar);
    h.dar15 = ratioOf(m.dar15);
    h.pi = ratioOf(m.pi);
    h.testerDar = testerRatio(m.testerDar);
    h.testerPi = testerRatio(m.testerPi);

    // The factor is stored whenever the correction is valid. The corrected R60 is stored only when
    // R60 is a value, so an over-range or absent R60, or any stored result, leaves it unset.
    if (criteria.correction.isValid()) {
        h.correctionFactor = criteria.correction.factor();
        if (h.r60.hasValue())
            h.r60CorrectedOhm = criteria.correction.correct(h.r60.ohm);
    }

    switch (verdict.outcome) {
    case InsulationCriteria::Verdict::Outcome::Pass:
        h.verdict = QStringLiteral("pass");
        break;
    case InsulationCriteria::Verdict::Outcome::Fail:
        h.verdict = QStringLiteral("fail");
        break;
    case InsulationCriteria::Verdict::Outcome::Incomplete:
        h.verdict = QStringLiteral("incomplete");
        break;
    }
    // Reasons and applied criteria become single strings joined with "; ", in the order judge
    // added them.
    h.verdictReason = verdict.reasons.join(QStringLiteral("; "));
    h.criterion = verdict.applied.join(QStringLiteral("; "));
    // A minimum of 0 means judge applied no resistance criterion, and the field then stays unset.
    if (verdict.minimumOhms > 0.0)
        h.criterionMinimumOhm = verdict.minimumOhms;
    // The PI minimum is recorded whenever a thermal class is given, even when judge treated PI as
    // no criterion.
    if (conditions.thermalClass != InsulationCriteria::ThermalClass::None)
        h.criterionMinimumPi = InsulationCriteria::minimumPi(conditions.thermalClass);

    h.journalFile = source.journalFile;
    h.journalSha256 = source.journalSha256;

    h.readings.reserve(test.samples.size());
    for (const InsulationTest::Sample& s : test.samples) {
        HistoryReading r;
        r.elapsedSeconds = s.seconds;
        // A non-finite resistance is treated as over range too, and every over-range reading keeps
        // 0 ohms.
        r.overRange = s.overRange || !std::isfinite(s.ohms);
        r.resistanceOhm = r.overRange ? 0.0 : s.ohms;
        h.readings.append(r);
    }
    return h;
}
