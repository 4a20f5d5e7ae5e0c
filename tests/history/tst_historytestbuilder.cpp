/*
 * Checks HistoryTestBuilder::build, which turns an InsulationTest plus SessionConditions and a
 * source tuple into a HistoryTest. Records come from TestStream and pass through TestFinder to
 * give the tests. Each built result is compared with TestMetrics::compute and
 * InsulationCriteria::judge run on the same test. The last slot saves through HistoryDatabase into
 * a SQLite file under a temporary directory and compares what it reads back.
 */
#include "historydatabase.h"
#include "historypath.h"
#include "historytestbuilder.h"
#include "insulationcriteria.h"
#include "sessionconditions.h"
#include "testfinder.h"
#include "testmetrics.h"
#include "teststream.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

// What a saved test holds must be what the tests window showed for it: the builder is checked
// against the metrics and verdict computed the window's way, and through a real SQLite file.
class TstHistoryTestBuilder : public QObject
{
    Q_OBJECT

private slots:
    void marksAndVerdict_data();
    void marksAndVerdict();
    void overRangeAndStored();
    void savedAndReadBack();

private:
    // Feeds records in stream order and calls finish() after the last one, before tests() is read.
    static QVector<InsulationTest> find(const TestStream::Records& records)
    {
        TestFinder finder;
        for (const auto& r : records)
            finder.addRecord(*r);
        finder.finish();
        return finder.tests();
    }
    // Rated 6.6 kV, form-wound, reference 40 °C; only the insulation temperature and thermal class
    // vary between cases.
    static SessionConditions conditions(double celsius, InsulationCriteria::ThermalClass cls)
    {
        SessionConditions c;
        c.ratedKv = 6.6;
        c.winding = InsulationCriteria::Winding::Form;
        c.thermalClass = cls;
        c.insulationCelsius = celsius;
        c.referenceCelsius = 40.0;
        return c;
    }
};

void TstHistoryTestBuilder::marksAndVerdict_data()
{
    QTest::addColumn<double>("megaohmsAt60");
    QTest::addColumn<double>("pi");
    QTest::addColumn<double>("celsius");
    QTest::addColumn<int>("thermalClass");
    QTest::addColumn<QString>("verdict");

    using C = InsulationCriteria::ThermalClass;
    // At 30 °C the factor is 0.5 ^ ((40 − 30) / 10) = 0.5, so about 2000 MΩ corrects to about 1000
    // MΩ, above the form-wound minimum, and PI 2.5 meets class F.
    QTest::newRow("good winding") << 2000.0 << 2.5 << 30.0 << int(C::F) << "pass";
    QTest::newRow("low pi") << 2000.0 << 1.2 << 30.0 << int(C::F) << "fail";
    // At 20 °C the factor is 0.25, so 150 MΩ corrects to 37.5 MΩ.
    QTest::newRow("below minimum when warm") << 150.0 << 2.5 << 20.0 << int(C::F) << "fail";
    QTest::newRow("no temperature") << 2000.0 << 2.5 << SessionConditions::kUnset << int(C::F)
                                    << "incomplete";
    QTest::newRow("no class") << 2000.0 << 2.5 << 30.0 << int(C::None) << "incomplete";
}

void TstHistoryTestBuilder::marksAndVerdict()
{
    QFETCH(double, megaohmsAt60);
    QFETCH(double, pi);
    QFETCH(double, celsius);
    QFETCH(int, thermalClass);
    QFETCH(QString, verdict);

    TestStream s;
    // A 600 s timed test at 1 s steps, followed by a blank frame; the finder must yield exactly
    // one test.
    s.timedTest(0, 0, 600, megaohmsAt60, pi, 1000);
    s.blank(601000);
    const QVector<InsulationTest> tests = find(s.records());
    QCOMPARE(tests.size(), 1);
    const InsulationTest& test = tests.first();
    const SessionConditions c = conditions(celsius, InsulationCriteria::ThermalClass(thermalClass));

    // The tuple fields are checked below as journalSha256, operatorName and instrumentSerial; the
    // first, a file name, is not compared here.
    const HistoryTest h = HistoryTestBuilder::build(test, c, {"session.csv", "ab12", "J. Doe", "SN 7"});
    const TestMetrics m = TestMetrics::compute(test);
    const InsulationCriteria::Verdict v = InsulationCriteria::judge(test, m, c.criteria());

    QCOMPARE(h.verdict, verdict);
    // The reason text is the verdict's reasons joined with "; ".
    QCOMPARE(h.verdictReason, v.reasons.join(QStringLiteral("; ")));
    // Only an incomplete verdict may leave the criterion empty.
    QVERIFY(!h.criterion.isEmpty() || verdict == QLatin1String("incomplete"));
    QCOMPARE(h.r15, HistoryMark::value(m.r15.ohms));
    QCOMPARE(h.r60, HistoryMark::value(m.r60.ohms));
    QCOMPARE(h.r600, HistoryMark::value(m.r600.ohms));
    QVERIFY(h.pi.has_value());
    QCOMPARE(*h.pi, m.pi.value);
    QCOMPARE(*h.dar, m.dar.value);
    QCOMPARE(h.durationSeconds, 600.0);
    QCOMPARE(h.presetVoltage, 1000);
    QCOMPARE(h.start, test.startTime);
    // The start time is kept in UTC.
    QCOMPARE(h.start.timeSpec(), Qt::UTC);
    QCOMPARE(h.readings.size(), test.samples.size());
    QCOMPARE(h.readings.last().elapsedSeconds, test.samples.last().seconds);
    QCOMPARE(h.conditions.operatorName, QStringLiteral("J. Doe"));
    QCOMPARE(h.conditions.instrumentSerial, QStringLiteral("SN 7"));
    QCOMPARE(h.conditions.windingType, QStringLiteral("form"));
    QCOMPARE(h.journalSha256, QStringLiteral("ab12"));
    // kUnset must be non-finite: that case has to take the else branch, where correction factor,
    // corrected r60 and temperature are all absent.
    if (std::isfinite(celsius)) {
        // 10 °C below the reference: the resistance at 40 °C is half.
        const double factor = std::pow(0.5, (40.0 - celsius) / 10.0);
        QCOMPARE(*h.correctionFactor, factor);
        // The corrected r60 is the raw r60 times the factor; at 30 °C this halves it.
        QCOMPARE(*h.r60CorrectedOhm, m.r60.ohms * factor);
        QCOMPARE(*h.conditions.insulationTemperatureC, celsius);
    } else {
        QVERIFY(!h.correctionFactor);
        QVERIFY(!h.r60CorrectedOhm);
        QVERIFY(!h.conditions.insulationTemperatureC);
    }
    // Class F must store a minimum PI of 2.0; with no class there is none.
    if (thermalClass == int(InsulationCriteria::ThermalClass::None))
        QVERIFY(!h.criterionMinimumPi);
    else
        QCOMPARE(*h.criterionMinimumPi, 2.0);
}

void TstHistoryTestBuilder::overRangeAndStored()
{
    TestStream s;
    // Over range for the first 20 s, then readings; a stored result after the test.
    for (int t = 0; t <= 20; ++t)
        s.live(t * 1000, t, -1.0);
    for (int t = 21; t <= 70; ++t)
        s.live(t * 1000, t, 500.0 + t);
    s.blank(71000);
    // Recall of location 3 with a stored frame, DAR byte 131, PI byte 0.
    s.recallAndStored(80000, 3, 800.0, 131, 0);
    const QVector<InsulationTest> tests = find(s.records());
    // The live run and the recall/stored pair come out as two tests.
    QCOMPARE(tests.size(), 2);

    const HistoryTest live =
        HistoryTestBuilder::build(tests.at(0), conditions(25, InsulationCriteria::ThermalClass::B), {});
    // r15 falls in the over-range span, while r60 has a value. With r15 over range, dar15 is
    // expected to be empty.
    QCOMPARE(live.r15.state, HistoryMark::State::OverRange);
    QVERIFY(live.r60.hasValue());
    QVERIFY(!live.dar15);
    QVERIFY(live.readings.first().overRange);
    // An over-range reading is stored with overRange set and 0 Ω.
    QCOMPARE(live.readings.first().resistanceOhm, 0.0);
    QVERIFY(!live.readings.last().overRange);

    const HistoryTest stored =
        HistoryTestBuilder::build(tests.at(1), conditions(25, InsulationCriteria::ThermalClass::B), {});
    // The stored result has one reading and no r60; the tester's DAR byte 131 is kept as 1.31.
    QCOMPARE(stored.r60.state, HistoryMark::State::Absent);
    QVERIFY(stored.testerDar.has_value());
    QCOMPARE(*stored.testerDar, 1.31);
    QCOMPARE(stored.readings.size(), 1);
}

void TstHistoryTestBuilder::savedAndReadBack()
{
    QTemporaryDir dir;
    TestStream s;
    // A 90 s test, so r600 must come back Absent.
    s.timedTest(0, 0, 90, 1200.0, 2.0, 1000);
    s.blank(91000);
    const QVector<InsulationTest> tests = find(s.records());
    QCOMPARE(tests.size(), 1);
    const HistoryTest built =
        HistoryTestBuilder::build(tests.first(), conditions(35, InsulationCriteria::ThermalClass::F),
                                  {"session.csv", QString(64, QLatin1Char('0')), "O'Brien; \"Ω\"", ""});

    HistoryConnection connection;
    QVERIFY(HistoryConnection::parse("sqlite:" + dir.filePath("h.sqlite"), &connection, nullptr));
    HistoryDatabase db;
    QVERIFY(db.open(connection));
    HistoryPath path;
    QVERIFY(HistoryPath::parsePoint(QStringLiteral("Plant/Pump 3/U-E"), &path));
    // Saving the same test twice must report AlreadySaved, and back.size() confirms that no second
    // row was written.
    QCOMPARE(db.save(path, built), HistoryDatabase::SaveOutcome::Saved);
    QCOMPARE(db.save(path, built), HistoryDatabase::SaveOutcome::AlreadySaved);

    const QVector<HistoryTest> back = db.tests(db.findPoint(path));
    QCOMPARE(back.size(), 1);
    const HistoryTest& t = back.first();
    QCOMPARE(t.start, built.start);
    QCOMPARE(t.r60, built.r60);
    QCOMPARE(t.r600.state, HistoryMark::State::Absent);
    QCOMPARE(t.verdict, built.verdict);
    QCOMPARE(t.criterion, built.criterion);
    QCOMPARE(t.conditions.operatorName, built.conditions.operatorName);
    QCOMPARE(*t.r60CorrectedOhm, *built.r60CorrectedOhm);
    // Readings are stored apart from the test and fetched by its id.
    QCOMPARE(db.readings(t.id).size(), built.readings.size());
}

QTEST_GUILESS_MAIN(TstHistoryTestBuilder)
#include "tst_historytestbuilder.moc"
