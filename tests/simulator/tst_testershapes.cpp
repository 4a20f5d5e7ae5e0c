// The simulator's insulation curves have the shapes their names promise, read back through the
// decoder: rising and levelling off, flat, falling, a sudden drop, and rising test voltages.
#include "dmmdata.h"
#include "mydmm.h"
#include "testersimulator.h"

#include <QtTest>
#include <memory>

namespace {

// One timed reading: timer seconds, resistance in megaohms, and the preset test voltage.
struct Point
{
    int seconds;
    double megaohms;
    int preset;
};

// The readings of the timed tests in a scenario, in megaohms against the timer.
QVector<Point> readings(const QString& scenario, quint32 seed = 1)
{
    TesterSimulator sim;
    sim.setScenario(scenario);
    sim.setSeed(seed);
    // Runs the test five times faster so the script stays short.
    sim.setTimeScale(5.0);
    QVector<Point> out;
    for (const QByteArray& frame : sim.script().frames()) {
        // Only frames starting with 0xAB, the live frames, are decoded; stored frames are skipped.
        if (quint8(frame.at(0)) != 0xAB)
            continue;
        std::unique_ptr<DmmData> d(MyDmm::decodeLive(frame));
        // Drops readings that are not mode 0, carry no timing, show the blank " --- " or are over
        // range, leaving only numeric resistances.
        if (d->mode() != 0 || !d->timing().enabled || d->valueText() == QLatin1String(" --- ") ||
            d->overload())
            continue;
        // Timing values are minutes and seconds. For example, 9 and 30 give 570.
        const int t = 60 * d->timing().values.at(0).toInt() + d->timing().values.at(1).toInt();
        // Scales by 1000 per unit index, so 1.2 with index 1 is stored as 1200.
        out << Point{t, d->value() * std::pow(1000.0, d->unitIndex()), d->presetVoltage()};
    }
    return out;
}

// Returns the first reading at or after the given second, with no interpolation. It returns 0.0 if
// the timer never gets there, which breaks any ratio taken with it.
double at(const QVector<Point>& p, int seconds)
{
    for (const Point& x : p) {
        if (x.seconds >= seconds)
            return x.megaohms;
    }
    return 0.0;
}

} // namespace

class TestTesterShapes : public QObject
{
    Q_OBJECT
private slots:
    void shapes_data();
    void shapes();
    void breakdownDrops();
    void stepVoltage();
};

void TestTesterShapes::shapes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<double>("piLow");
    QTest::addColumn<double>("piHigh");
    QTest::addColumn<double>("lateRise"); // R(600) / R(300) at most
    // Three seeds per scenario. Each tag ends in the seed digit, which shapes() reads back as the
    // seed.
    for (quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("absorption, seed %u", seed) << "insulation-absorption" << 1.6 << 3.2 << 1.3;
        QTest::addRow("flat, seed %u", seed) << "insulation-flat" << 0.97 << 1.03 << 1.01;
        QTest::addRow("moisture, seed %u", seed) << "insulation-moisture" << 0.6 << 0.9 << 1.0;
    }
}

// The PI in the promised range, and the rise levelling off (unlike the power law, where
// R(600)/R(300) = R(120)/R(60)).
void TestTesterShapes::shapes()
{
    QFETCH(QString, scenario);
    QFETCH(double, piLow);
    QFETCH(double, piHigh);
    QFETCH(double, lateRise);
    const QVector<Point> p =
        readings(scenario, quint32(QByteArray(QTest::currentDataTag()).right(1).toInt()));
    QVERIFY(!p.isEmpty());
    QCOMPARE(p.last().seconds, 600);
    // PI is the reading at ten minutes over the reading at one minute.
    const double pi = at(p, 600) / at(p, 60);
    QVERIFY2(pi >= piLow && pi <= piHigh, qPrintable(QString::number(pi)));
    QVERIFY(at(p, 600) / at(p, 300) <= lateRise);
    // The late rise may be at most the early rise, give or take 0.01.
    QVERIFY(at(p, 600) / at(p, 300) < at(p, 120) / at(p, 60) + 0.01);
}

void TestTesterShapes::breakdownDrops()
{
    const QVector<Point> p = readings(QStringLiteral("insulation-breakdown"));
    // Starting at 1.0 means only drops count. With no drop at all, worst stays 1.0 and the check
    // fails.
    double worst = 1.0;
    int where = 0;
    for (int i = 1; i < p.size(); ++i) {
        if (p.at(i).megaohms / p.at(i - 1).megaohms < worst) {
            worst = p.at(i).megaohms / p.at(i - 1).megaohms;
            where = p.at(i).seconds;
        }
    }
    QVERIFY2(worst < 0.3, qPrintable(QString::number(worst)));
    // The steepest step must fall below 30% of the previous reading, at some point after 360 s and
    // before 480 s.
    QVERIFY(where > 360 && where < 480);
    QVERIFY(at(p, 300) > at(p, 60)); // sound before it
}

void TestTesterShapes::stepVoltage()
{
    const QVector<Point> p = readings(QStringLiteral("step-voltage"));
    QVector<int> presets;
    QVector<double> oneMinute;
    for (int i = 0; i < p.size(); ++i) {
        // A new group starts whenever the preset changes. Its one-minute value stays 0.0 unless a
        // reading lands exactly on 60 s.
        if (presets.isEmpty() || presets.last() != p.at(i).preset) {
            presets << p.at(i).preset;
            oneMinute << 0.0;
        }
        if (p.at(i).seconds == 60)
            oneMinute.last() = p.at(i).megaohms;
    }
    QCOMPARE(presets, (QVector<int>{500, 1000, 2500, 5000}));
    // At one minute, 1000 V must read above 90% of the 500 V value, and 5000 V below 75% of it.
    QVERIFY(oneMinute.at(1) / oneMinute.at(0) > 0.9);
    QVERIFY(oneMinute.at(3) / oneMinute.at(0) < 0.75);
}

QTEST_GUILESS_MAIN(TestTesterShapes)
#include "tst_testershapes.moc"
