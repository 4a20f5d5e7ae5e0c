// Temperature correction, the criteria table and the verdict of a test.
#include "insulationcriteria.h"
#include "temperaturecorrection.h"
#include "testmetrics.h"

#include <QtTest>

using Criteria = InsulationCriteria;

namespace {

// A timed test with readings at 0, 15, 30 s, r60 at 1 min and r600 at 10 min (megaohms;
// "OL" over range, empty = the test stopped before).
InsulationTest test(const QString& r60, const QString& r600)
{
    // A timed test whose samples hold ohms; an "OL" sample has overRange set and NaN ohms.
    InsulationTest t;
    t.timed = true;
    const auto add = [&](double seconds, const QString& megaohms) {
        InsulationTest::Sample s;
        s.seconds = seconds;
        s.overRange = megaohms == QLatin1String("OL");
        s.ohms = s.overRange ? qQNaN() : megaohms.toDouble() * 1e6;
        t.samples << s;
    };
    // "OL" at 1 min after readings in range; "OL OL" over range throughout.
    const QString early = r600 == QLatin1String("OL") && r60 == QLatin1String("OL")
                              ? r60
                              : QString::number(r60 == QLatin1String("OL") ? 5e6 : r60.toDouble() * 0.7);
    // When both marks are "OL", every sample is over range. When only r60 is "OL", the early
    // samples use the number 5e6 read as megaohms. Otherwise they are 70 % of r60, e.g. "200"
    // gives 140 MΩ; an empty r60 reads as 0.
    add(0, early);
    add(15, early);
    add(30, early);
    // The last early sample is at 50 s, which is where the "test ran 50 s" wording of a stopped
    // test comes from.
    add(50, early);
    if (r60.isEmpty())
        return t;
    add(60, r60);
    if (!r600.isEmpty())
        add(600, r600);
    return t;
}

} // namespace

class TestInsulationCriteria : public QObject
{
    Q_OBJECT
private slots:
    void correction_data();
    void correction();
    void verdict_data();
    void verdict();
    void bands_data();
    void bands();
    void tableNamesEveryCriterion();
};

void TestInsulationCriteria::correction_data()
{
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("error");
    // The expected factor is 2 ^ ((T − reference) / 10). 20 → 40 gives 2 ^ −2 = 0.25, 35 → 20
    // gives 2 ^ 1.5 ≈ 2.828, −40 gives 2 ^ −8 and 150 gives 2 ^ 11 = 2048.
    QTest::newRow("at the reference") << 40.0 << 40.0 << 1.0 << "";
    QTest::newRow("20 °C to 40 °C: a quarter") << 20.0 << 40.0 << 0.25 << "";
    QTest::newRow("50 °C to 40 °C: doubled") << 50.0 << 40.0 << 2.0 << "";
    QTest::newRow("35 °C to 20 °C") << 35.0 << 20.0 << 2.8284271247 << "";
    QTest::newRow("lowest") << -40.0 << 40.0 << 1.0 / 256.0 << "";
    QTest::newRow("highest") << 150.0 << 40.0 << 2048.0 << "";
    // Temperatures outside −40..150 °C, and references other than 40 or 20 °C, are invalid; their
    // factor is expected to stay 1.
    QTest::newRow("too cold") << -41.0 << 40.0 << 1.0
                              << "insulation temperature -41 \u00B0C outside -40..150 \u00B0C";
    QTest::newRow("too hot") << 200.0 << 40.0 << 1.0
                             << "insulation temperature 200 \u00B0C outside -40..150 \u00B0C";
    QTest::newRow("other reference") << 20.0 << 25.0 << 1.0
                                     << "reference 25 \u00B0C is neither 40 nor 20 \u00B0C";
}

void TestInsulationCriteria::correction()
{
    QFETCH(double, temperature);
    QFETCH(double, reference);
    QFETCH(double, factor);
    QFETCH(QString, error);
    const TemperatureCorrection c(temperature, reference);
    QCOMPARE(c.isValid(), error.isEmpty());
    QCOMPARE(c.error(), error);
    // The factor is compared to within 1e-9 absolute, and correct() to within 1e-9 relative, so
    // correct() scales by the factor.
    QVERIFY2(qAbs(c.factor() - factor) < 1e-9, qPrintable(QString::number(c.factor(), 'g', 12)));
    QVERIFY(qAbs(c.correct(1e9) / (1e9 * factor) - 1.0) < 1e-9);
    // A default-constructed correction is invalid and says no temperature was given.
    QVERIFY(!TemperatureCorrection().isValid());
    QCOMPARE(TemperatureCorrection().error(), QStringLiteral("no insulation temperature"));
}

void TestInsulationCriteria::verdict_data()
{
    struct Row
    {
        const char* name;
        QString r60;
        QString r600;
        double kv;
        Criteria::Winding winding;
        Criteria::ThermalClass cls;
        double temperature; // NaN = not given
        const char* expected;
    };
    using W = Criteria::Winding;
    using C = Criteria::ThermalClass;
    const double none = qQNaN();
    // The expected text is "pass", or the outcome, a colon and the reasons joined by "; ". PI here
    // is r600 / r60: 360 / 200 = 1.8 fails class F but passes class A. 6 / 4 = 1.5 fails class B.
    // The old-winding minimum is 6.6 + 1 = 7.6 MΩ.
    const Row rows[] = {
        {"pass: form-wound class F", "200", "480", 6.6, W::Form, C::F, 40, "pass"},
        {"pi below 2.0 for class F", "200", "360", 6.6, W::Form, C::F, 40, "fail:pi below 2.0 (class F)"},
        {"pi 1.8 passes class A", "200", "360", 6.6, W::Form, C::A, 40, "pass"},
        {"form-wound below 100 MΩ", "50", "120", 6.6, W::Form, C::F, 40,
         "fail:r60 50 M\u03A9 at 40 \u00B0C below 100 M\u03A9 (form-wound)"},
        {"corrected from 20 °C falls below", "300", "720", 6.6, W::Form, C::F, 20,
         "fail:r60 75 M\u03A9 at 40 \u00B0C below 100 M\u03A9 (form-wound)"},
        {"form-wound below 1 kV: 5 MΩ", "50", "120", 0.69, W::Form, C::F, 40, "pass"},
        {"old winding: kV + 1", "7", "17", 6.6, W::Old, C::B, 40,
         "fail:r60 7 M\u03A9 at 40 \u00B0C below 7.6 M\u03A9 (winding before 1970 or other)"},
        {"random-wound: 5 MΩ", "6", "15", 0.4, W::Random, C::B, 40, "pass"},
        {"both fail", "4", "6", 0.4, W::Random, C::B, 40,
         "fail:r60 4 M\u03A9 at 40 \u00B0C below 5 M\u03A9 (random-wound); pi below 2.0 (class B)"},
        {"above 5000 MΩ: PI no criterion", "6000", "7200", 6.6, W::Form, C::F, 40, "pass"},
        {"over range at 1 min", "OL", "", 6.6, W::Form, C::F, 20, "pass"},
        {"over range throughout", "OL", "OL", 6.6, W::Form, C::F, 20,
         "incomplete:over range throughout (test leads open?)"},
        {"rated voltage 0", "200", "480", 0, W::Form, C::F, 40, "incomplete:rated voltage not given"},
        {"no temperature", "200", "480", 6.6, W::Form, C::F, none, "incomplete:no insulation temperature"},
        {"temperature out of range", "200", "480", 6.6, W::Form, C::F, 151,
         "incomplete:insulation temperature 151 \u00B0C outside -40..150 \u00B0C"},
        {"no thermal class", "200", "480", 6.6, W::Form, C::None, 40, "incomplete:thermal class not given"},
        {"stopped before 1 min", "", "", 6.6, W::Form, C::F, 40,
         "incomplete:no reading at 1 min (test ran 50 s); no PI: no reading at 10 min"},
        {"spot test of one minute", "200", "", 6.6, W::Form, C::F, 40,
         "incomplete:no PI: no reading at 10 min"},
        {"10 min over range", "200", "OL", 6.6, W::Form, C::F, 40, "incomplete:no PI: over range at 10 min"},
        {"0 Ω", "0", "0", 6.6, W::Form, C::F, 40,
         "fail:r60 0 M\u03A9 at 40 \u00B0C below 100 M\u03A9 (form-wound)"},
    };
    // Enums travel as int and are cast back in verdict().
    QTest::addColumn<QString>("r60");
    QTest::addColumn<QString>("r600");
    QTest::addColumn<double>("kv");
    QTest::addColumn<int>("winding");
    QTest::addColumn<int>("cls");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<QString>("expected");
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.r60 << r.r600 << r.kv << int(r.winding) << int(r.cls) << r.temperature
                              << QString::fromUtf8(r.expected);
}

void TestInsulationCriteria::verdict()
{
    QFETCH(QString, r60);
    QFETCH(QString, r600);
    QFETCH(double, kv);
    QFETCH(int, winding);
    QFETCH(int, cls);
    QFETCH(double, temperature);
    QFETCH(QString, expected);
    Criteria::Conditions c;
    c.ratedKv = kv;
    c.winding = Criteria::Winding(winding);
    c.thermalClass = Criteria::ThermalClass(cls);
    // A NaN temperature leaves c.correction default-constructed, giving the "no insulation
    // temperature" reason.
    if (!qIsNaN(temperature))
        c.correction = TemperatureCorrection(temperature, 20.0);
    const InsulationTest t = test(r60, r600);
    const Criteria::Verdict v = Criteria::judge(t, TestMetrics::compute(t), c);
    QCOMPARE(v.text(), expected);
    // A pass must always name the criteria it applied.
    if (v.outcome == Criteria::Verdict::Outcome::Pass)
        QVERIFY(!v.applied.isEmpty());
    // When PI is not judged (6000 MΩ, or over range at 1 min), the first note must begin "PI is no
    // criterion". With no notes, value(0) is empty and the compare fails.
    if (v.outcome == Criteria::Verdict::Outcome::Pass &&
        (r60 == QLatin1String("6000") || r60 == QLatin1String("OL")))
        QCOMPARE(v.notes.value(0).left(18), QStringLiteral("PI is no criterion"));
}

void TestInsulationCriteria::bands_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("pi");
    QTest::addColumn<QString>("dar");
    QTest::newRow("0.9") << 0.9 << "dangerous"
                         << "dangerous";
    QTest::newRow("1.0") << 1.0 << "questionable"
                         << "questionable";
    QTest::newRow("1.3") << 1.3 << "questionable"
                         << "acceptable";
    QTest::newRow("1.5") << 1.5 << "questionable"
                         << "good";
    QTest::newRow("1.7") << 1.7 << "questionable"
                         << "excellent";
    QTest::newRow("2.0") << 2.0 << "good"
                         << "excellent";
    QTest::newRow("4.0") << 4.0 << "good"
                         << "excellent";
    QTest::newRow("4.5") << 4.5 << "excellent"
                         << "excellent";
}

void TestInsulationCriteria::bands()
{
    QFETCH(double, ratio);
    QFETCH(QString, pi);
    QFETCH(QString, dar);
    QCOMPARE(Criteria::piBand(ratio), pi);
    QCOMPARE(Criteria::darBand(ratio), dar);
}

// Each criterion a verdict applies is in the table with its source; the bands say they are
// rules of thumb.
void TestInsulationCriteria::tableNamesEveryCriterion()
{
    // Each key must have a name, source and rule, and ruleOfThumb must match the name containing
    // "rule of thumb".
    for (const char* key : {"min-r-old", "min-r-form", "min-r-random", "min-pi", "pi-bands", "dar-bands",
                            "step-voltage", "temperature"}) {
        const Criteria::Criterion& c = Criteria::criterion(QLatin1String(key));
        QVERIFY2(!c.name.isEmpty() && !c.source.isEmpty() && !c.rule.isEmpty(), key);
        QCOMPARE(c.ruleOfThumb, c.name.contains(QLatin1String("rule of thumb")));
    }
    // The PI bands must be marked as a rule of thumb, and the minimum-PI criterion must cite an
    // IEEE source.
    QVERIFY(Criteria::criterion(QStringLiteral("pi-bands")).ruleOfThumb);
    QVERIFY(Criteria::criterion(QStringLiteral("min-pi")).source.contains(QLatin1String("IEEE")));
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestInsulationCriteria)
#include "tst_insulationcriteria.moc"
