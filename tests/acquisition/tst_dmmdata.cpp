/*
 * Unit tests for the DmmData record and one CCharacter string helper, run headless under QtTest.
 * Each slot builds its own DmmData on the stack, so no state passes from one test to the next.
 * Data-driven slots pair a *_data table with a body that fetches one row at a time. The checks
 * cover a new record's defaults, the clamped nominal-voltage code table, whether the DmmParam
 * accessors give references into the record, whether stored times keep their exact zone and offset
 * through replacement, and whether the pointer type is registered with QMetaType.
 */
#include "ccharacter.h"
#include "dmmdata.h"

#include <QTimeZone>
#include <QtTest>

class TestDmmData : public QObject
{
    Q_OBJECT
private slots:
    void freshRecordDefaults();
    void nominalVoltageCode_data();
    void nominalVoltageCode();
    void paramReferencesWriteThrough();
    void timesComeBackAsSet_data();
    void timesComeBackAsSet();
    void metaTypeRegistered();
    void removePreChar_data();
    void removePreChar();
};

// Pins the state of a default-constructed record. The text and time getters must be null rather
// than merely empty, because isNull separates a value that was never set from an empty one that
// was.
void TestDmmData::freshRecordDefaults()
{
    DmmData d;
    QCOMPARE(d.dataType(), 1);
    QCOMPARE(d.mode(), 0);
    QCOMPARE(d.overload(), 0);
    QCOMPARE(d.value(), 0.0);
    QVERIFY(d.isDC());
    QVERIFY(!d.isNegative());
    QVERIFY(d.isValid());
    QCOMPARE(d.unitIndex(), 0);
    QCOMPARE(d.nominalVoltage(), 0);
    // The braced list of pointers lets one loop check store, load, timing and compare alike: none
    // of them starts enabled or holds values.
    for (const DmmParam* p : {&d.store(), &d.load(), &d.timing(), &d.compare()}) {
        QVERIFY(!p->enabled);
        QVERIFY(p->values.isEmpty());
    }
    QVERIFY(d.valueText().isNull());
    QVERIFY(d.unitPrefix().isNull());
    QVERIFY(d.outputVoltageText().isNull());
    QVERIFY(d.currentText().isNull());
    QVERIFY(d.currentUnitPrefix().isNull());
    QVERIFY(d.receiveTime().isNull());
    QVERIFY(d.measureTime().isNull());
    // A new record has no QObject parent, so nothing deletes it for its holder.
    QCOMPARE(d.parent(), nullptr);
}

void TestDmmData::nominalVoltageCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("volts");
    // Codes 1 to 6 each select one volt value. The last two rows show that a code outside 1..6 is
    // clamped to the nearer end rather than rejected: -7 gives 500 and 200 gives 12000.
    QTest::newRow("1") << 1 << 500;
    QTest::newRow("2") << 2 << 1000;
    QTest::newRow("3") << 3 << 2500;
    QTest::newRow("4") << 4 << 5000;
    QTest::newRow("5") << 5 << 10000;
    QTest::newRow("6") << 6 << 12000;
    QTest::newRow("below range clamps") << -7 << 500;
    QTest::newRow("above range clamps") << 200 << 12000;
}

void TestDmmData::nominalVoltageCode()
{
    QFETCH(int, code);
    QFETCH(int, volts);
    DmmData d;
    d.setNominalVoltageCode(code);
    QCOMPARE(d.nominalVoltage(), volts);
}

// store() and the other accessors must return references into the record. Appending through one
// call must be visible through the next, and writing store or compare must leave load untouched.
void TestDmmData::paramReferencesWriteThrough()
{
    DmmData d;
    d.store().enabled = true;
    d.store().values << 0 << 4 << 2;
    d.compare().values << 1;
    QVERIFY(d.store().enabled);
    QCOMPARE(d.store().values, (QList<QVariant>{0, 4, 2}));
    QCOMPARE(d.compare().values.size(), 1);
    QVERIFY(!d.load().enabled);
    QVERIFY(d.load().values.isEmpty());
}

// A time is held in whatever form costs least; it must come back as it was set, with its zone
// (local, UTC or an offset) and offset, and a second time set must replace the first whatever
// their forms.
void TestDmmData::timesComeBackAsSet_data()
{
    QTest::addColumn<QDateTime>("time");
    const QDate day(2024, 4, 1);
    const QTime clock(13, 5, 9, 250);
    QTest::newRow("null") << QDateTime();
    QTest::newRow("local") << QDateTime(day, clock);
    QTest::newRow("UTC") << QDateTime(day, clock, Qt::UTC);
    QTest::newRow("offset +02:00") << QDateTime(day, clock, Qt::OffsetFromUTC, 7200);
    QTest::newRow("offset -05:30") << QDateTime(day, clock, Qt::OffsetFromUTC, -19800);
    QTest::newRow("offset +14:00") << QDateTime(day, clock, Qt::OffsetFromUTC, 14 * 3600);
    QTest::newRow("offset 0 is UTC") << QDateTime(day, clock, Qt::OffsetFromUTC, 0);
    // An offset of 3630 s is not a whole number of minutes, so a form that kept only minutes would
    // fail this row.
    QTest::newRow("offset of seconds") << QDateTime(day, clock, Qt::OffsetFromUTC, 3600 + 30);
    // A moment before the epoch has a negative millisecond count.
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 7, 20), clock, Qt::OffsetFromUTC, -18000);
    // The day does not exist in its month, so the QDateTime is invalid. It must come back with the
    // same isValid and isNull flags.
    QTest::newRow("invalid date") << QDateTime(QDate(2024, 2, 30), clock, Qt::OffsetFromUTC, 7200);
    // A named QTimeZone, which same() compares through timeZone() as well as through the offset.
    QTest::newRow("time zone") << QDateTime(day, clock, QTimeZone("Europe/Berlin"));
}

void TestDmmData::timesComeBackAsSet()
{
    QFETCH(QDateTime, time);
    // QDateTime equality compares only the moment. same() therefore also compares the null and
    // valid flags, the spec, offset and zone, and the ISO text with milliseconds, so two equal
    // moments held in different forms still fail.
    const auto same = [](const QDateTime& got, const QDateTime& want) {
        return got == want && got.isNull() == want.isNull() && got.isValid() == want.isValid() &&
               got.timeSpec() == want.timeSpec() && got.offsetFromUtc() == want.offsetFromUtc() &&
               got.timeZone() == want.timeZone() &&
               got.toString(Qt::ISODateWithMs) == want.toString(Qt::ISODateWithMs);
    };
    const QDateTime other(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -3600);
    const QDateTime local(QDate(2023, 1, 2), QTime(3, 4, 5));
    // Each earlier value (null, a fixed offset, local time) is set first, so every row is also
    // checked as a replacement of each form. Receive and measure times are set separately, and
    // changing one must leave the other as it was.
    for (const QDateTime& before : {QDateTime(), other, local}) {
        DmmData d;
        d.setReceiveTime(before);
        d.setMeasureTime(before);
        d.setReceiveTime(time);
        // QVERIFY2 prints the time that came back, so a failing row shows what was got.
        QVERIFY2(same(d.receiveTime(), time), qPrintable(d.receiveTime().toString(Qt::ISODateWithMs)));
        QVERIFY(same(d.measureTime(), before));
        d.setMeasureTime(time);
        QVERIFY(same(d.measureTime(), time));
        // And back to another form.
        d.setReceiveTime(before);
        QVERIFY(same(d.receiveTime(), before));
    }
}

void TestDmmData::metaTypeRegistered()
{
    DmmData d;
    // Looking the type up by its name string and through the template must give the same id, and a
    // QVariant must carry the pointer unchanged.
    const int id = QMetaType::type("DmmData*");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<DmmData*>());
    QVariant v = QVariant::fromValue(&d);
    QCOMPARE(v.value<DmmData*>(), &d);
}

void TestDmmData::removePreChar_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("out");
    // remove_pre_char strips only the leading run of the given character and keeps later
    // occurrences: 01.05 gives 1.05. An input made only of that character becomes empty.
    QTest::newRow("leading zeros") << "00123"
                                   << "0"
                                   << "123";
    QTest::newRow("no leading char") << "1200"
                                     << "0"
                                     << "1200";
    QTest::newRow("all zeros") << "0000"
                               << "0"
                               << "";
    QTest::newRow("empty") << ""
                           << "0"
                           << "";
    QTest::newRow("zero before point") << "00.51"
                                       << "0"
                                       << ".51";
    QTest::newRow("inner zeros kept") << "01.05"
                                      << "0"
                                      << "1.05";
    QTest::newRow("other char") << "  5 "
                                << " "
                                << "5 ";
}

void TestDmmData::removePreChar()
{
    QFETCH(QString, in);
    QFETCH(QString, ch);
    QFETCH(QString, out);
    // toLatin1().at(0) passes the first character as one byte; every row uses a one-character
    // string.
    const std::string r = CCharacter::remove_pre_char(in.toStdString(), ch.toLatin1().at(0));
    QCOMPARE(QString::fromStdString(r), out);
}

QTEST_GUILESS_MAIN(TestDmmData)
#include "tst_dmmdata.moc"
