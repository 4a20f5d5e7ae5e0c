// Marks, extremes and ratios of a test, and their agreement with the tester's own ratios on
// the simulator's curves, end to end: simulator, frames, decoders, finder, metrics.
#include "testfinder.h"
#include "testmetrics.h"
#include "teststream.h"

#include <QtTest>
#include <cmath>

using Reading = TestMetrics::Reading;
using Sample = InsulationTest::Sample;

namespace {

// "t:megaohms" pairs; "OL" for over range.
QVector<Sample> samples(const QString& text)
{
    QVector<Sample> out;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = pair.split(QLatin1Char(':'));
        Sample s;
        s.seconds = p.at(0).toDouble();
        s.overRange = p.at(1) == QLatin1String("OL");
        // Megaohms are scaled to ohms. Over range gets NaN, so it cannot pass as a value.
        s.ohms = s.overRange ? qQNaN() : p.at(1).toDouble() * 1e6;
        out << s;
    }
    return out;
}

// Megaohms with up to six significant digits. For example, 2e8 ohms gives "200".
QString text(const Reading& r)
{
    switch (r.state) {
    case Reading::State::Absent:
        return QStringLiteral("absent");
    case Reading::State::OverRange:
        return QStringLiteral("OL");
    case Reading::State::Value:
        return QString::number(r.ohms / 1e6, 'g', 6);
    }
    return QString();
}

// value(0) gives a default test if the scenario yields none.
InsulationTest firstTest(const QString& scenario, quint32 seed, int intervalMs)
{
    TestFinder finder;
    for (const auto& r : TestStream::scenario(scenario, 1.0, seed, intervalMs))
        finder.addRecord(*r);
    finder.finish();
    return finder.tests().value(0);
}

} // namespace

class TestTestMetrics : public QObject
{
    Q_OBJECT
private slots:
    void marks_data();
    void marks();
    void ratios_data();
    void ratios();
    void extremes();
    void untilIgnoresLaterReadings();
    void agreesWithTester_data();
    void agreesWithTester();
    void disagreementIsShown();
};

void TestTestMetrics::marks_data()
{
    QTest::addColumn<QString>("readings");
    QTest::addColumn<double>("at");
    QTest::addColumn<QString>("expected");

    QTest::newRow("reading exactly there") << "29:90 30:100 30.5:101" << 30.0 << "100";
    // Two readings at 30 s: the first one, 100, is the reading there.
    QTest::newRow("first of a second") << "29:90 30:100 30:120" << 30.0 << "100";
    // Between 100 and 400, halfway in time, the log-interpolated value is the geometric mean,
    // sqrt(100 × 400) = 200.
    QTest::newRow("log between neighbours") << "25:100 35:400" << 30.0 << "200";
    // A log of 0 is not possible, so the value is linear: (0 + 400) / 2 = 200.
    QTest::newRow("linear next to 0 ohm") << "25:0 35:400" << 30.0 << "200";
    QTest::newRow("over range neighbour") << "25:100 35:OL" << 30.0 << "OL";
    QTest::newRow("over range there") << "30:OL 31:100" << 30.0 << "OL";
    QTest::newRow("test shorter") << "10:100 29.9:150" << 30.0 << "absent";
    QTest::newRow("started after it") << "31:100 40:150" << 30.0 << "absent";
    // A 40 s gap is too wide at 30 s. 703 shows that two equal readings bridge it all the same.
    QTest::newRow("gap too wide") << "10:100 50:150" << 30.0 << "absent";
    QTest::newRow("wide gap, same reading") << "10:100 50:100" << 30.0 << "100";
    // At 600 s a 120 s gap is allowed, and the geometric mean of 1000 and 4000 is 2000. A 180 s
    // gap is refused.
    QTest::newRow("10 min across 2 min") << "540:1000 660:4000" << 600.0 << "2000";
    QTest::newRow("10 min across 3 min") << "500:1000 680:4000" << 600.0 << "absent";
}

void TestTestMetrics::marks()
{
    QFETCH(QString, readings);
    QFETCH(double, at);
    QFETCH(QString, expected);
    const QVector<Sample> s = samples(readings);
    QCOMPARE(text(TestMetrics::readingAt(s, s.size(), at)), expected);
}

void TestTestMetrics::ratios_data()
{
    QTest::addColumn<QString>("readings");
    QTest::addColumn<QString>("dar");
    QTest::addColumn<QString>("dar15");
    QTest::addColumn<QString>("pi");

    // DAR = 130 / 100 = 1.30, dar15 = 130 / 80 = 1.625, shown as 1.63, and PI = 312 / 130 = 2.40.
    QTest::newRow("full test") << "0:50 15:80 30:100 60:130 600:312"
                               << "1.30"
                               << "1.63"
                               << "2.40";
    QTest::newRow("stopped at 40 s") << "0:50 15:80 30:100 40:110"
                                     << "no reading at 1 min"
                                     << "no reading at 1 min"
                                     << "no reading at 10 min";
    QTest::newRow("over range throughout") << "0:OL 15:OL 30:OL 60:OL 600:OL"
                                           << "over range at 1 min"
                                           << "over range at 1 min"
                                           << "over range at 10 min";
    // The reason names the reading at 0 Ω that the ratio would divide by: 30 s for DAR, 15 s for
    // dar15, 1 min for PI.
    QTest::newRow("0 ohm") << "0:0 15:0 30:0 60:0 600:0"
                           << "0 \u03A9 at 30 s"
                           << "0 \u03A9 at 15 s"
                           << "0 \u03A9 at 1 min";
    QTest::newRow("over range at 10 min only") << "0:50 15:80 30:100 60:130 600:OL"
                                               << "1.30"
                                               << "1.63"
                                               << "over range at 10 min";
}

void TestTestMetrics::ratios()
{
    QFETCH(QString, readings);
    QFETCH(QString, dar);
    QFETCH(QString, dar15);
    QFETCH(QString, pi);
    InsulationTest test;
    test.timed = true;
    test.samples = samples(readings);
    const TestMetrics m = TestMetrics::compute(test);
    const auto show = [](const TestMetrics::Ratio& r) {
        return r.valid ? QString::number(r.value, 'f', 2) : r.reason;
    };
    QCOMPARE(show(m.dar), dar);
    QCOMPARE(show(m.dar15), dar15);
    QCOMPARE(show(m.pi), pi);
}

void TestTestMetrics::extremes()
{
    InsulationTest test;
    test.samples = samples(QStringLiteral("0:OL 1:50 2:40 3:OL 4:60"));
    TestMetrics m = TestMetrics::compute(test);
    // Over-range readings are skipped for the minimum, but any one of them makes the maximum OL.
    QCOMPARE(text(m.minimum), QStringLiteral("40"));
    QCOMPARE(m.minimum.seconds, 2.0);
    QCOMPARE(text(m.maximum), QStringLiteral("OL"));
    test.samples = samples(QStringLiteral("0:OL 1:OL"));
    m = TestMetrics::compute(test);
    QCOMPARE(text(m.minimum), QStringLiteral("OL"));
    QCOMPARE(text(m.maximum), QStringLiteral("OL"));
}

void TestTestMetrics::untilIgnoresLaterReadings()
{
    InsulationTest test;
    test.timed = true;
    test.samples = samples(QStringLiteral("0:50 15:80 30:100 60:130 120:150 600:312"));
    test.samples[4].testerDar = 130;
    test.samples[5].testerPi = 240;
    // Only readings up to 120 s count: five readings, DAR valid, PI not.
    const TestMetrics at2 = TestMetrics::compute(test, 120.0);
    QCOMPARE(at2.readings, 5);
    QCOMPARE(at2.durationSeconds, 120.0);
    QVERIFY(at2.dar.valid);
    QVERIFY(!at2.pi.valid);
    // The tester's 130 is read as 1.3. Its PI sits on the 600 s sample, so it stays 0 until that
    // sample is reached.
    QCOMPARE(at2.testerDar, 1.3);
    QCOMPARE(at2.testerPi, 0.0);
    QCOMPARE(TestMetrics::compute(test, 599.0).r600.state, Reading::State::Absent);
    QCOMPARE(TestMetrics::compute(test).testerPi, 2.4);
}

void TestTestMetrics::agreesWithTester_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("intervalMs");
    for (quint32 seed = 1; seed <= 3; ++seed)
        QTest::addRow("insulation, seed %u", seed) << "insulation" << seed << 500;
    QTest::newRow("insulation, sample rate 1000 ms") << "insulation" << 1u << 1000;
    for (const char* shape : {"absorption", "flat", "moisture", "breakdown"})
        QTest::addRow("%s", shape) << QStringLiteral("insulation-%1").arg(QLatin1String(shape)) << 1u << 500;
}

// The ratios computed from the readings agree with the tester's within its rounding.
void TestTestMetrics::agreesWithTester()
{
    QFETCH(QString, scenario);
    QFETCH(quint32, seed);
    QFETCH(int, intervalMs);
    const InsulationTest test = firstTest(scenario, seed, intervalMs);
    QCOMPARE(test.durationSeconds(), 600.0);
    const TestMetrics m = TestMetrics::compute(test);
    QVERIFY(m.dar.valid);
    QVERIFY(m.dar15.valid);
    QVERIFY(m.pi.valid);
    QVERIFY(m.testerDar > 0.0);
    QVERIFY(m.testerPi > 0.0);
    QVERIFY2(m.disagreements.isEmpty(), qPrintable(m.disagreements.join(QStringLiteral("; "))));
    // The tester's rounding to hundredths allows 0.005, plus 1 %. For a DAR of 1.30 that is 0.018.
    QVERIFY2(qAbs(m.dar.value - m.testerDar) <= 0.005 + 0.01 * m.dar.value,
             qPrintable(QStringLiteral("%1 vs %2").arg(m.dar.value).arg(m.testerDar)));
    QVERIFY2(qAbs(m.pi.value - m.testerPi) <= 0.005 + 0.01 * m.pi.value,
             qPrintable(QStringLiteral("%1 vs %2").arg(m.pi.value).arg(m.testerPi)));
    QVERIFY(m.meanOutputVoltage > 1000.0 && m.meanOutputVoltage < 1040.0);
}

void TestTestMetrics::disagreementIsShown()
{
    TestStream s;
    s.timedTest(0, 0, 60, 800.0, 2.0);
    s.live(60500, 60, 800.0, 1030, 1000, 150, 0); // the tester says 1.50; the readings 1.23
    TestFinder finder;
    for (const auto& r : s.take())
        finder.addRecord(*r);
    const TestMetrics m = TestMetrics::compute(finder.tests().first());
    QVERIFY(m.dar.valid);
    QCOMPARE(QString::number(m.dar.value, 'f', 2), QStringLiteral("1.23"));
    // One disagreement line gives the computed value first and the tester's second, both to two
    // decimals.
    QCOMPARE(m.disagreements, QStringList{QStringLiteral("DAR 1.23 computed, 1.50 on the tester")});
}

QTEST_GUILESS_MAIN(TestTestMetrics)
#include "tst_testmetrics.moc"
