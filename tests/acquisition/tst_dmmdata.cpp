#include "ccharacter.h"
#include "dmmdata.h"

#include <QtTest>

class TestDmmData : public QObject
{
    Q_OBJECT
private slots:
    void freshRecordDefaults();
    void nominalVoltageCode_data();
    void nominalVoltageCode();
    void paramReferencesWriteThrough();
    void metaTypeRegistered();
    void removePreChar_data();
    void removePreChar();
};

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
    QCOMPARE(d.parent(), nullptr);
}

void TestDmmData::nominalVoltageCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("volts");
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

void TestDmmData::metaTypeRegistered()
{
    DmmData d;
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
    const std::string r = CCharacter::remove_pre_char(in.toStdString(), ch.toLatin1().at(0));
    QCOMPARE(QString::fromStdString(r), out);
}

QTEST_GUILESS_MAIN(TestDmmData)
#include "tst_dmmdata.moc"
