// The conditions file beside a session journal: written and read back whole, and a file that
// is missing, broken or of the wrong shape read as defaults without inventing values.
#include "sessionconditions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Reading uses the whole path of the journal: the ".csv" stays and ".conditions.json" is added to
// it.
class TestSessionConditions : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void badFiles_data();
    void badFiles();
    void criteriaFromConditions();
};

// Saves conditions with accented and dash characters, a newline in the notes and a negative
// temperature, then expects load to give back an equal object. The two fields never set must come
// back as NaN rather than zero, so an unset value stays unset.
void TestSessionConditions::roundTrip()
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("session-2024-04-01_13-05-00.csv"));
    const QString path = SessionConditions::pathFor(journal);
    QCOMPARE(path, journal + QStringLiteral(".conditions.json"));
    SessionConditions c;
    c.asset = QStringLiteral("pump 7 \u00E9");
    c.testPoint = QStringLiteral("V\u2013W");
    c.ratedKv = 0.4;
    c.winding = InsulationCriteria::Winding::Random;
    c.thermalClass = InsulationCriteria::ThermalClass::H;
    c.insulationCelsius = -12.5; // the others stay unset
    c.referenceCelsius = 20.0;
    c.notes = QStringLiteral("line one\nline two");
    QVERIFY(c.save(path));
    bool ok = false;
    const SessionConditions back = SessionConditions::load(path, &ok);
    QVERIFY(ok);
    QCOMPARE(back, c);
    QVERIFY(std::isnan(back.ambientCelsius));
    QVERIFY(std::isnan(back.humidityPercent));
}

void TestSessionConditions::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("ok");
    // A missing file is not an error: ok comes back true, with defaults.
    QTest::newRow("no file") << QByteArray() << false << true;
    QTest::newRow("not JSON") << QByteArray("asset=motor") << true << false;
    QTest::newRow("an array") << QByteArray("[1,2]") << true << false;
    // Each field has the wrong type, yet the file still counts as read. No field may be converted,
    // so the string "6.6" must not become 6.6 kV, and the result equals the defaults.
    QTest::newRow("wrong types") << QByteArray(R"({"ratedKv":"6.6","thermalClass":"Z","winding":3,)"
                                               R"("insulationCelsius":"hot"})")
                                 << true << true;
}

void TestSessionConditions::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.csv.conditions.json"));
    if (exists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The flag starts as the opposite of the expected answer, so the compare proves that load
    // wrote it and did not just leave it.
    bool read = !ok;
    QString error;
    const SessionConditions c = SessionConditions::load(path, &read, &error);
    QCOMPARE(read, ok);
    // An error text is given exactly when reading fails.
    QCOMPARE(error.isEmpty(), ok);
    QCOMPARE(c, SessionConditions());
}

void TestSessionConditions::criteriaFromConditions()
{
    SessionConditions c;
    // A default object gives criteria with no temperature correction.
    QVERIFY(!c.criteria().correction.isGiven());
    c.ratedKv = 6.6;
    c.thermalClass = InsulationCriteria::ThermalClass::F;
    c.insulationCelsius = 30.0;
    c.referenceCelsius = 20.0;
    const InsulationCriteria::Conditions k = c.criteria();
    QCOMPARE(k.ratedKv, 6.6);
    QCOMPARE(k.thermalClass, InsulationCriteria::ThermalClass::F);
    QVERIFY(k.correction.isValid());
    QCOMPARE(k.correction.reference(), 20.0);
    // With insulation at 30 °C and the reference at 20 °C, the expected correction factor is 2.0.
    QCOMPARE(k.correction.factor(), 2.0); // 10 °C above the reference
}

QTEST_MAIN(TestSessionConditions)
#include "tst_sessionconditions.moc"
