/*
 * Holds the table of insulation criteria shown to the user and judges one test against it. judge
 * takes the test's metrics and conditions and corrects the 1-minute resistance to 40 °C. It
 * applies the minimum-resistance criterion for the winding and the polarization-index criterion
 * for the thermal class, collecting failures and missing inputs along the way. Failures outrank
 * missing inputs, which outrank a pass. The band and name helpers turn values and enums into the
 * words shown beside a verdict.
 */
#include "insulationcriteria.h"

#include <cmath>

namespace {

const QString kIeee43 = QStringLiteral("IEEE Std 43 (insulation resistance testing of rotating machinery)");
const QString kManuals = QStringLiteral("rule of thumb found in many insulation tester manuals");

// Formats with up to 4 significant digits, so 123.456 gives "123.5 MΩ".
QString megaohms(double value)
{
    return QStringLiteral("%1 M\u03A9").arg(value, 0, 'g', 4);
}

} // namespace

const QVector<InsulationCriteria::Criterion>& InsulationCriteria::criteria()
{
    // Built once on first use; criterion() returns references into this table. The last field is
    // true exactly for the entries taken from tester manuals.
    static const QVector<Criterion> table = {
        {QStringLiteral("min-r-old"),
         QStringLiteral("minimum 1-minute resistance, windings before about 1970"),
         QStringLiteral(
             "R(1 min) at 40 \u00B0C \u2265 kV + 1 M\u03A9 (kV = rated line-to-line voltage); also "
             "field windings and windings not listed otherwise"),
         kIeee43, false},
        {QStringLiteral("min-r-form"), QStringLiteral("minimum 1-minute resistance, form-wound windings"),
         QStringLiteral("R(1 min) at 40 \u00B0C \u2265 100 M\u03A9 (dc armature and ac windings built after "
                        "about 1970, form-wound coils); form-wound below 1 kV: 5 M\u03A9"),
         kIeee43, false},
        {QStringLiteral("min-r-random"), QStringLiteral("minimum 1-minute resistance, random-wound windings"),
         QStringLiteral(
             "R(1 min) at 40 \u00B0C \u2265 5 M\u03A9 (random-wound stator coils, form-wound below 1 kV)"),
         kIeee43, false},
        {QStringLiteral("min-pi"), QStringLiteral("minimum polarization index by thermal class"),
         QStringLiteral(
             "PI \u2265 1.5 (class A), \u2265 2.0 (classes B, F, H); no criterion when R(1 min) at "
             "40 \u00B0C exceeds 5000 M\u03A9"),
         kIeee43, false},
        {QStringLiteral("pi-bands"), QStringLiteral("PI bands (rule of thumb)"),
         QStringLiteral("< 1 dangerous, 1\u20132 questionable, 2\u20134 good, > 4 excellent"), kManuals,
         true},
        {QStringLiteral("dar-bands"), QStringLiteral("DAR bands (rule of thumb)"),
         QStringLiteral(
             "< 1 dangerous, 1\u20131.25 questionable, 1.25\u20131.4 acceptable, 1.4\u20131.6 good, "
             "> 1.6 excellent"),
         kManuals, true},
        {QStringLiteral("step-voltage"), QStringLiteral("step-voltage drop (rule of thumb)"),
         QStringLiteral("resistance falling by more than 25 % against the first step points to voids, cracks "
                        "or contamination"),
         kManuals, true},
        {QStringLiteral("temperature"), QStringLiteral("temperature correction"),
         QStringLiteral(
             "resistance halves for every 10 \u00B0C rise: R_ref = R_T \u00D7 0.5^((T_ref \u2212 T)/10), "
             "reference 40 \u00B0C (IEEE 43) or 20 \u00B0C"),
         kIeee43, false},
    };
    return table;
}

const InsulationCriteria::Criterion& InsulationCriteria::criterion(const QString& key)
{
    for (const Criterion& c : criteria()) {
        if (c.key == key)
            return c;
    }
    // An unknown key returns one shared default-constructed Criterion, so the caller always gets a
    // valid reference.
    static const Criterion none;
    return none;
}

// Gives the megaohms required at 40 °C. For example, Old at 4.16 kV needs 5.16; Form needs 5 below
// 1 kV and 100 from 1 kV up; Random always needs 5. A value outside the enum is treated as Old.
double InsulationCriteria::minimumMegaohms(Winding winding, double ratedKv)
{
    switch (winding) {
    case Winding::Old:
        return ratedKv + 1.0;
    case Winding::Form:
        return ratedKv < 1.0 ? 5.0 : 100.0;
    case Winding::Random:
        return 5.0;
    }
    return ratedKv + 1.0;
}

double InsulationCriteria::minimumPi(ThermalClass thermalClass)
{
    // Every class other than A, None included, gives 2.0; both judge and the history builder check
    // for None before calling this.
    return thermalClass == ThermalClass::A ? 1.5 : 2.0;
}

QString InsulationCriteria::className(ThermalClass thermalClass)
{
    switch (thermalClass) {
    case ThermalClass::A:
        return QStringLiteral("A");
    case ThermalClass::B:
        return QStringLiteral("B");
    case ThermalClass::F:
        return QStringLiteral("F");
    case ThermalClass::H:
        return QStringLiteral("H");
    case ThermalClass::None:
        break;
    }
    // None gives an empty name.
    return QString();
}

QString InsulationCriteria::windingName(Winding winding)
{
    switch (winding) {
    case Winding::Old:
        return QStringLiteral("winding before 1970 or other");
    case Winding::Form:
        return QStringLiteral("form-wound");
    case Winding::Random:
        return QStringLiteral("random-wound");
    }
    return QString();
}

// Exactly 2.0 and exactly 4.0 are both good; only values above 4 are excellent.
QString InsulationCriteria::piBand(double pi)
{
    if (pi < 1.0)
        return QStringLiteral("dangerous");
    if (pi < 2.0)
        return QStringLiteral("questionable");
    if (pi <= 4.0)
        return QStringLiteral("good");
    return QStringLiteral("excellent");
}

QString InsulationCriteria::darBand(double dar)
{
    // Exactly 1.25 is acceptable, and exactly 1.6 is still good.
    if (dar < 1.0)
        return QStringLiteral("dangerous");
    if (dar < 1.25)
        return QStringLiteral("questionable");
    if (dar < 1.4)
        return QStringLiteral("acceptable");
    if (dar <= 1.6)
        return QStringLiteral("good");
    return QStringLiteral("excellent");
}

// Fail and incomplete carry their reasons after a colon, as in "fail:pi below 2.0 (class F)".
QString InsulationCriteria::Verdict::text() const
{
    switch (outcome) {
    case Outcome::Pass:
        return QStringLiteral("pass");
    case Outcome::Fail:
        return QStringLiteral("fail:") + reasons.join(QStringLiteral("; "));
    case Outcome::Incomplete:
        return QStringLiteral("incomplete:") + reasons.join(QStringLiteral("; "));
    }
    return QString();
}

InsulationCriteria::Verdict InsulationCriteria::judge(const InsulationTest& test, const TestMetrics& m,
                                                      const Conditions& c)
{
    Verdict v;
    // The bands are set before any early return, so a stored or all-over-range test still has
    // them.
    if (m.pi.valid)
        v.piBand = piBand(m.pi.value);
    if (m.dar.valid)
        v.darBand = darBand(m.dar.value);

    QStringList fails;
    QStringList missing;
    // Returns before any criterion is applied, so applied stays empty and this reason is the only
    // one given.
    if (test.origin == InsulationTest::Origin::Stored) {
        v.reasons << QStringLiteral("stored result without its readings over time");
        return v;
    }

    // Nothing but over range is open leads or a tester that measured nothing.
    if (m.readings > 0 && m.minimum.isOverRange()) {
        // The readings > 0 check means a test with no readings goes on to the checks below, which
        // report what is missing.
        v.reasons << QStringLiteral("over range throughout (test leads open?)");
        return v;
    }

    // Minimum 1-minute resistance at 40 °C.
    const QString minKey = c.winding == Winding::Form     ? QStringLiteral("min-r-form")
                           : c.winding == Winding::Random ? QStringLiteral("min-r-random")
                                                          : QStringLiteral("min-r-old");
    // The minimums hold at 40 °C, so the correction is taken to 40 °C whatever reference the
    // conditions name.
    const TemperatureCorrection to40 = c.correction.to(40.0);
    bool r60Known = false;
    bool above5000 = false;
    double corrected = 0.0; // megaohms at 40 °C
    if (m.r60.isOverRange()) {
        // Over range reads above the tester's highest range: above every minimum and above
        // 5000 MΩ after any correction within −40..150 °C.
        r60Known = true;
        above5000 = true;
    } else if (!m.r60.hasValue()) {
        // A missing reading makes the result incomplete rather than failed. The run time is
        // rounded to whole seconds for the message.
        missing << QStringLiteral("no reading at 1 min (test ran %1 s)").arg(qRound(m.durationSeconds));
    } else if (!to40.isValid()) {
        missing << to40.error();
    } else {
        // Divided by 1e6 so that corrected and the minimums are compared in megaohms.
        corrected = to40.correct(m.r60.ohms) / 1e6;
        r60Known = true;
        above5000 = corrected > kPiLimitMegaohms;
    }

    // The negated comparison also rejects NaN, since NaN fails every comparison; infinity is
    // rejected separately.
    if (!(c.ratedKv > 0.0) || !std::isfinite(c.ratedKv)) {
        missing << QStringLiteral("rated voltage not given");
    } else if (r60Known) {
        v.applied << criterion(minKey).name;
        const double minimum = minimumMegaohms(c.winding, c.ratedKv);
        v.minimumOhms = minimum * 1e6;
        // An over-range R60 never fails the minimum, but minimumOhms is still recorded for it. For
        // example, form-wound at 4 kV needs 100 MΩ, so 80 MΩ at 40 °C fails.
        if (!m.r60.isOverRange() && corrected < minimum)
            fails << QStringLiteral("r60 %1 at 40 \u00B0C below %2 (%3)")
                         .arg(megaohms(corrected), megaohms(minimum), windingName(c.winding));
    }

    // PI by thermal class; without the corrected 1-minute resistance it is not known whether
    // PI is a criterion at all, and the reason is already given.
    if (r60Known && above5000) {
        // Above the limit, PI adds only a note, so it neither fails the test nor leaves it
        // incomplete.
        v.notes << QStringLiteral("PI is no criterion: 1-minute resistance above 5000 M\u03A9 at 40 \u00B0C");
    } else if (c.thermalClass == ThermalClass::None) {
        missing << QStringLiteral("thermal class not given");
    } else if (!m.pi.valid) {
        missing << QStringLiteral("no PI: %1").arg(m.pi.reason);
    } else if (r60Known) {
        // Class A needs PI 1.5, and B, F and H need 2.0, so a PI of 1.8 fails class F but passes
        // class A.
        v.applied << criterion(QStringLiteral("min-pi")).name;
        const double minimum = minimumPi(c.thermalClass);
        if (m.pi.value < minimum)
            fails << QStringLiteral("pi below %1 (class %2)")
                         .arg(minimum, 0, 'f', 1)
                         .arg(className(c.thermalClass));
    }

    // Any failure gives Fail even when inputs are also missing. Missing inputs give Incomplete
    // only when nothing failed, and notes never change the outcome.
    if (!fails.isEmpty()) {
        v.outcome = Verdict::Outcome::Fail;
        v.reasons = fails;
    } else if (!missing.isEmpty()) {
        v.outcome = Verdict::Outcome::Incomplete;
        v.reasons = missing;
    } else {
        v.outcome = Verdict::Outcome::Pass;
    }
    return v;
}
