// The early PI estimate on the simulator's curves of different shapes, its band, and when it
// says nothing.
#include "piestimate.h"
#include "testfinder.h"
#include "testmetrics.h"
#include "teststream.h"

#include <QtTest>

namespace {

// Feeds records to a TestFinder in order, stopping before the first one received later than base +
// untilMs; a negative untilMs feeds them all. value(0) returns a default InsulationTest when no
// test was found.
InsulationTest firstTest(const TestStream::Records& records, qint64 untilMs = -1)
{
    TestFinder finder;
    for (const auto& r : records) {
        if (untilMs >= 0 && r->receiveTime() > TestStream::base().addMSecs(untilMs))
            break;
        finder.addRecord(*r);
    }
    return finder.tests().value(0);
}

} // namespace

class TestPiEstimate : public QObject
{
    Q_OBJECT
private slots:
    void shapes_data();
    void shapes();
    void liveEqualsUntil();
    void saysNothing_data();
    void saysNothing();
};

void TestPiEstimate::shapes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<double>("at");
    // A maxError of 0.02 means the estimate must be within 2 % of the PI of the whole test, and
    // the full PI must lie inside the band.
    QTest::addColumn<double>("maxError"); // relative; NaN = no claim on accuracy
    const double noClaim = qQNaN();
    // Each scenario is estimated at 120, 180 and 300 s.
    for (double at : {120.0, 180.0, 300.0}) {
        QTest::addRow("power law at %.0f s", at) << "insulation" << at << 0.02;
        QTest::addRow("flat at %.0f s", at) << "insulation-flat" << at << 0.03;
        QTest::addRow("two exponentials at %.0f s", at) << "insulation-absorption" << at << noClaim;
        QTest::addRow("moisture at %.0f s", at) << "insulation-moisture" << at << noClaim;
        QTest::addRow("breakdown at %.0f s", at) << "insulation-breakdown" << at << noClaim;
    }
}

void TestPiEstimate::shapes()
{
    QFETCH(QString, scenario);
    QFETCH(double, at);
    QFETCH(double, maxError);
    const InsulationTest test = firstTest(TestStream::scenario(scenario));
    const TestMetrics full = TestMetrics::compute(test);
    QVERIFY(full.pi.valid);
    const PiEstimate e = PiEstimate::estimate(test, at);
    QVERIFY2(e.valid, qPrintable(e.reason));
    QCOMPARE(PiEstimate::label(), QStringLiteral("estimate"));
    // The estimate is taken at the last sample no later than `at` and less than 1 s before it.
    QVERIFY(e.atSeconds <= at && e.atSeconds > at - 1.0);
    QVERIFY(e.piLow < e.pi && e.pi < e.piHigh);
    QVERIFY(e.r600Low < e.r600 && e.r600 < e.r600High);
    // Both fits are inside the band.
    QVERIFY(e.powerLawR600 >= e.r600Low && e.powerLawR600 <= e.r600High);
    const double r60 = TestMetrics::compute(test, at).r60.ohms;
    // The estimated PI is the estimated r600 divided by r60, where r60 comes from the test
    // evaluated only up to `at`.
    QVERIFY(qAbs(e.pi - e.r600 / r60) < 1e-9);
    if (!qIsNaN(maxError)) {
        QVERIFY2(qAbs(e.pi / full.pi.value - 1.0) < maxError,
                 qPrintable(QStringLiteral("estimate %1, PI %2").arg(e.pi).arg(full.pi.value)));
        QVERIFY2(
            e.piLow <= full.pi.value && full.pi.value <= e.piHigh,
            qPrintable(QStringLiteral("band %1..%2, PI %3").arg(e.piLow).arg(e.piHigh).arg(full.pi.value)));
    }
}

// Watched live up to three minutes, the running test gives the estimate that the whole test
// evaluated until then gives.
void TestPiEstimate::liveEqualsUntil()
{
    const TestStream::Records records = TestStream::scenario(QStringLiteral("insulation-absorption"));
    const InsulationTest whole = firstTest(records);
    // Records up to 190 s leave the first test still running, with its last sample between 150 and
    // 200 s.
    const InsulationTest running = firstTest(records, 190000);
    QVERIFY(running.running());
    const double at = running.samples.last().seconds;
    QVERIFY(at > 150.0 && at < 200.0);
    // With kNever as the time, the running test is estimated at its own last sample. The values
    // must match exactly the whole test evaluated at that time.
    const PiEstimate live = PiEstimate::estimate(running, TestMetrics::kNever);
    const PiEstimate later = PiEstimate::estimate(whole, at);
    QVERIFY(live.valid);
    QCOMPARE(live.pi, later.pi);
    QCOMPARE(live.piLow, later.piLow);
    QCOMPARE(live.piHigh, later.piHigh);
}

void TestPiEstimate::saysNothing_data()
{
    // Runs are separated by spaces, with both ends included; e.g. "60-60:100" is one 100 MΩ
    // reading at 60 s.
    QTest::addColumn<QString>("readings"); // "from-to:megaohms" runs, one a second
    QTest::addColumn<double>("at");
    QTest::addColumn<QString>("reason");
    QTest::newRow("too early") << "0-200:100" << 80.0 << "too early (before 90 s)";
    QTest::newRow("10 min reached") << "0-600:100" << 700.0 << "the test reached 10 min";
    QTest::newRow("over range at 1 min") << "0-200:OL" << 150.0 << "no in-range reading at 1 min";
    QTest::newRow("0 ohm at 1 min") << "0-200:0" << 150.0 << "no in-range reading at 1 min";
    QTest::newRow("over range but at 1 min")
        << "0-59:OL 60-60:100 61-200:OL" << 150.0 << "too few in-range readings";
}

void TestPiEstimate::saysNothing()
{
    QFETCH(QString, readings);
    QFETCH(double, at);
    QFETCH(QString, reason);
    InsulationTest test;
    test.timed = true;
    for (const QString& run : readings.split(QLatin1Char(' '))) {
        const QStringList p = run.split(QRegularExpression(QStringLiteral("[-:]")));
        for (int t = p.at(0).toInt(); t <= p.at(1).toInt(); ++t) {
            InsulationTest::Sample s;
            s.seconds = t;
            // "OL" marks an over-range sample with NaN ohms; any other value is megaohms, scaled
            // by 1e6 to ohms.
            s.overRange = p.at(2) == QLatin1String("OL");
            s.ohms = s.overRange ? qQNaN() : p.at(2).toDouble() * 1e6;
            test.samples << s;
        }
    }
    const PiEstimate e = PiEstimate::estimate(test, at);
    QVERIFY(!e.valid);
    // The reason string must match exactly, e.g. "too early (before 90 s)" for an estimate at 80
    // s.
    QCOMPARE(e.reason, reason);
}

QTEST_GUILESS_MAIN(TestPiEstimate)
#include "tst_piestimate.moc"
