// The texts a reading is shown with, the kinds and the chart point of a record.
#include "dmmdata.h"
#include "journalformat.h"
#include "plotpoint.h"
#include "readingtexts.h"
#include "recordkind.h"

#include <QtTest>
#include <functional>

namespace {

// Builds a DmmParam from an enabled flag and its value list.
DmmParam param(bool enabled, const QVariantList& values)
{
    DmmParam p;
    p.enabled = enabled;
    p.values = values;
    return p;
}

// A live resistance record as the decoder fills one, indicators on.
std::shared_ptr<DmmData> resistanceRecord()
{
    // The value is set both as text and as a number, because texts come from valueText while the
    // plot uses the number.
    auto p = std::make_shared<DmmData>();
    DmmData& d = *p;
    d.setValueText(QStringLiteral("2.5"));
    d.setValue(2.5);
    d.setUnitIndex(1);
    d.setUnitPrefix(QStringLiteral("G"));
    d.setOutputVoltage(1000);
    d.setOutputVoltageText(QStringLiteral("1000"));
    d.setCurrentText(QStringLiteral("1.25"));
    d.setCurrentUnitPrefix(QStringLiteral("m"));
    d.setAbsorptionRatio(125);
    d.setPolarizationIndex(5);
    // The rows of texts_data show what these lists give: store 0,4,2 reads 42/999, timing 5,7
    // reads 5m7s, and compare gives the limit "100 G".
    d.store() = param(true, {0, 4, 2});
    d.load() = param(true, {1, 0, 7});
    d.timing() = param(true, {5, 7});
    d.compare() = param(true, {1, 0, 0, 1, 2});
    return p;
}

using Text = std::function<QString()>;
using RecordText = std::function<QString(const DmmData&)>;

} // namespace

// Registering the function types lets lambdas travel as test data, run later in texts and
// journalWritesTheSameTexts.
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(RecordText)

class TestReadingTexts : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void journalWritesTheSameTexts_data();
    void journalWritesTheSameTexts();
    void kinds();
    void labelParts_data();
    void labelParts();
    void labelsFollowTheirRecords();
    void number_data();
    void number();
    void plotPoint();
};

void TestReadingTexts::texts_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("expected");

    const std::shared_ptr<DmmData> r = resistanceRecord();
    QTest::newRow("ohm") << Text([] { return ReadingTexts::ohm(); }) << "\u03A9";
    QTest::newRow("megaohm") << Text([] { return ReadingTexts::resistanceUnit("M"); }) << "M\u03A9";
    QTest::newRow("no prefix") << Text([] { return ReadingTexts::resistanceUnit(QString()); }) << "\u03A9";
    QTest::newRow("DC") << Text([] { return ReadingTexts::voltageUnit(true); }) << "VDC";
    QTest::newRow("AC") << Text([] { return ReadingTexts::voltageUnit(false); }) << "VAC";
    QTest::newRow("live") << Text([] { return ReadingTexts::originText(RecordOrigin::Live); }) << "Live";
    QTest::newRow("store") << Text([] { return ReadingTexts::originText(RecordOrigin::Stored); }) << "Store";
    QTest::newRow("volts") << Text([] { return ReadingTexts::voltsText(500); }) << "500V";
    QTest::newRow("table time") << Text([] {
        return ReadingTexts::tableTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    }) << "2024-03-05 07:08:09";
    // Leading zeros are dropped, so 0,0,7 gives "7", while a list of only two values gives an
    // empty text.
    QTest::newRow("location without leading zeros") << Text([] {
        return ReadingTexts::location(param(true, {0, 0, 7}));
    }) << "7";
    QTest::newRow("short location") << Text([] { return ReadingTexts::location(param(true, {1, 2})); }) << "";
    // memoryText puts the label on the first line and the location over 999 on the second.
    QTest::newRow("store text") << Text([r] { return ReadingTexts::memoryText("Store", r->store()); })
                                << "Store\n42/999";
    QTest::newRow("timing") << Text([r] { return ReadingTexts::timing(r->timing()); }) << "5m7s";
    QTest::newRow("short timing") << Text([] { return ReadingTexts::timing(param(true, {5})); }) << "";
    // As the rows show, the first three values are the limit digits and the fourth picks the
    // prefix (1 G, 2 M). A fifth value is the result, so the four-value list below gives an empty
    // verdict.
    QTest::newRow("limit in G") << Text([r] { return ReadingTexts::compareLimit(r->compare()); }) << "100 G";
    QTest::newRow("limit code 2 is M") << Text([] {
        return ReadingTexts::compareLimit(param(true, {0, 5, 0, 2}));
    }) << "050 M";
    QTest::newRow("invalid") << Text([] { return ReadingTexts::verdict(0); }) << "Invalid";
    QTest::newRow("pass") << Text([] { return ReadingTexts::verdict(1); }) << "Pass";
    QTest::newRow("fail") << Text([] { return ReadingTexts::verdict(2); }) << "Fail";
    // Result codes outside 0–2 give no verdict text.
    QTest::newRow("result 3") << Text([] { return ReadingTexts::verdict(3); }) << "";
    QTest::newRow("result of a short list") << Text([] {
        return ReadingTexts::verdict(ReadingTexts::compareResult(param(true, {1, 0, 0, 1})));
    }) << "";
    // The ratio is kept in hundredths: 125 reads 1.25 and 5 reads 0.05.
    QTest::newRow("ratio") << Text([] { return ReadingTexts::ratio(125); }) << "1.25";
    QTest::newRow("small ratio") << Text([] { return ReadingTexts::ratio(5); }) << "0.05";
    QTest::newRow("preset") << Text([] { return ReadingTexts::presetVoltage(1000); }) << "SET 1000V";
    QTest::newRow("output") << Text([] { return ReadingTexts::outputVoltage("995"); }) << "OUT 995V";
    QTest::newRow("current") << Text([r] { return ReadingTexts::testCurrent("Test Current", *r); })
                             << "Test Current: 1.25mA";
    const std::shared_ptr<DmmData> over = resistanceRecord();
    over->setOverload(1);
    over->setCurrentText(" OL ");
    // With overload set, the current text is used as it is, without the m prefix, giving "I:  OL
    // A".
    QTest::newRow("current over range has no prefix")
        << Text([over] { return ReadingTexts::testCurrent("I", *over); }) << "I:  OL A";
    // The label is made of the value text, the prefix, the ohm sign, a space and the test voltage.
    QTest::newRow("resistance label")
        << Text([r] { return ReadingTexts::resistanceLabel(*r); }) << "2.5G\u03A9 1000V";
    auto v = std::make_shared<DmmData>();
    v->setMode(1);
    v->setDC(false);
    v->setValueText("230.5");
    QTest::newRow("voltage label") << Text([v] { return ReadingTexts::voltageLabel(*v); }) << "230.5 VAC";
}

void TestReadingTexts::texts()
{
    QFETCH(Text, text);
    QFETCH(QString, expected);
    QCOMPARE(text(), expected);
}

// The journal writes its own copy of these texts; they must stay byte for byte the same.
void TestReadingTexts::journalWritesTheSameTexts_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<QString>("column");
    QTest::addColumn<RecordText>("text");

    // The voltage flag picks the voltage record or the resistance record, and the column names the
    // journal field to compare.
    QTest::newRow("unit") << false << "unit" << RecordText([](const DmmData& d) {
        return ReadingTexts::resistanceUnit(d.unitPrefix());
    });
    QTest::newRow("base unit") << false << "base_unit"
                               << RecordText([](const DmmData&) { return ReadingTexts::ohm(); });
    QTest::newRow("voltage unit") << true << "unit" << RecordText([](const DmmData& d) {
        return ReadingTexts::voltageUnit(d.isDC());
    });
    QTest::newRow("timing") << false << "timing"
                            << RecordText([](const DmmData& d) { return ReadingTexts::timing(d.timing()); });
    QTest::newRow("limit") << false << "compare_limit" << RecordText([](const DmmData& d) {
        return ReadingTexts::compareLimit(d.compare());
    });
    QTest::newRow("verdict") << false << "compare_result" << RecordText([](const DmmData& d) {
        return ReadingTexts::verdict(ReadingTexts::compareResult(d.compare()));
    });
    QTest::newRow("store") << false << "store"
                           << RecordText([](const DmmData& d) { return ReadingTexts::location(d.store()); });
    QTest::newRow("load") << false << "load"
                          << RecordText([](const DmmData& d) { return ReadingTexts::location(d.load()); });
    QTest::newRow("absorption") << false << "absorption_ratio" << RecordText([](const DmmData& d) {
        return ReadingTexts::ratio(d.absorptionRatio());
    });
    QTest::newRow("polarization") << false << "polarization_index" << RecordText([](const DmmData& d) {
        return ReadingTexts::ratio(d.polarizationIndex());
    });
}

void TestReadingTexts::journalWritesTheSameTexts()
{
    QFETCH(bool, voltage);
    QFETCH(QString, column);
    QFETCH(RecordText, text);
    DmmData v;
    v.setMode(1);
    v.setDC(false);
    const std::shared_ptr<DmmData> r = resistanceRecord();
    const DmmData& record = voltage ? v : *r;
    // The column is looked up by name, so the check does not depend on column order; it must
    // exist.
    const int at = JournalFormat::columns().indexOf(column);
    QVERIFY(at >= 0);
    // The texts are compared as UTF-8 bytes, so the Ω sign has to be encoded the same way in both.
    QCOMPARE(JournalFormat::recordFields(record).at(at).toUtf8(), text(record).toUtf8());
}

void TestReadingTexts::kinds()
{
    DmmData d;
    // Only mode 1 is shown as voltage, and every other mode is shown as resistance; recordKind has
    // a value only for modes 0 and 1.
    for (int mode : {0, 1, 2, -1}) {
        d.setMode(mode);
        QCOMPARE(shownKind(d), mode == 1 ? RecordKind::Voltage : RecordKind::Resistance);
        QCOMPARE(recordKind(d).has_value(), mode == 0 || mode == 1);
    }
    // Data type 2 has no origin, and type 0 is Stored.
    for (int type : {0, 1, 2}) {
        d.setDataType(type);
        QCOMPARE(recordOrigin(d).has_value(), type != 2);
    }
    d.setDataType(0);
    QCOMPARE(recordOrigin(d), RecordOrigin::Stored);
    // The pages of the stacks, and what the journal notes for a Delete.
    QCOMPARE(pageOf(RecordKind::Resistance), 0);
    QCOMPARE(pageOf(RecordKind::Voltage), 1);
    QCOMPARE(kindOfPage(0), RecordKind::Resistance);
    QCOMPARE(kindOfPage(1), RecordKind::Voltage);
    QCOMPARE(modeOf(RecordKind::Voltage), 1);
    // An unknown mode such as 7 falls back to Resistance.
    QCOMPARE(kindOfMode(7), RecordKind::Resistance);
    // Only the live display recalls.
    d.load().enabled = true;
    QVERIFY(!isRecall(d));
    // The same record with load enabled becomes a recall once its data type is 1 rather than 0.
    d.setDataType(1);
    QVERIFY(isRecall(d));
}

void TestReadingTexts::number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("overload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("number");

    // Each row sets the text, the overload flag and validity; hasNumber is true only for digits
    // that are valid and not flagged as overloaded.
    QTest::newRow("digits") << "12.34" << 0 << true << true;
    QTest::newRow("negative voltage") << "-12.34" << 0 << true << true;
    QTest::newRow("stored with leading zero") << "05.67" << 0 << true << true;
    QTest::newRow("over range") << " OL " << 1 << true << false;
    QTest::newRow("negative over range") << " -OL " << -1 << true << false;
    QTest::newRow("blank display") << " --- " << 0 << false << false;
    // A journal keeps no validity flag: its blank display is told by the text.
    QTest::newRow("blank display read back") << " --- " << 0 << true << false;
    // The overload flag wins over digits in the text.
    QTest::newRow("over range flagged, digits shown") << "1234" << 1 << true << false;
}

void TestReadingTexts::number()
{
    QFETCH(QString, text);
    QFETCH(int, overload);
    QFETCH(bool, valid);
    QFETCH(bool, number);
    DmmData d;
    d.setValueText(text);
    d.setOverload(overload);
    d.setValid(valid);
    QCOMPARE(hasNumber(d), number);
}

void TestReadingTexts::plotPoint()
{
    const std::shared_ptr<DmmData> rp = resistanceRecord();
    DmmData& r = *rp;
    // The receive and measure times differ so the test can tell which one a point takes.
    r.setReceiveTime(QDateTime(QDate(2024, 1, 1), QTime(1, 1, 1)));
    r.setMeasureTime(QDateTime(QDate(2023, 1, 1), QTime(2, 2, 2)));
    PlotPoint p = PlotPoint::of(r);
    // The 2.5 reading with prefix G plots as 2500.0.
    QCOMPARE(p.value, 2500.0);
    QCOMPARE(p.time, r.receiveTime());
    QCOMPARE(p.label(), QStringLiteral("2.5G\u03A9 1000V"));
    // A Stored record, data type 0, takes its measure time, and the live record above took its
    // receive time.
    r.setDataType(0);
    QCOMPARE(PlotPoint::of(r).time, r.measureTime());
    r.setOverload(1);
    // An overloaded reading plots as NaN rather than as a number.
    QVERIFY(qIsNaN(PlotPoint::of(r).value));

    DmmData v;
    v.setMode(1);
    v.setDataType(0); // a voltage reading is plotted as live whatever it says
    v.setValueText("-12.34");
    v.setValue(-12.34);
    v.setReceiveTime(QDateTime(QDate(2024, 1, 1), QTime(1, 1, 1)));
    p = PlotPoint::of(v);
    QCOMPARE(p.value, -12.34);
    QCOMPARE(p.time, v.receiveTime());
    // The record never calls setDC, and its label still reads VDC.
    QCOMPARE(p.label(), QStringLiteral("-12.34 VDC"));
}

void TestReadingTexts::labelParts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("volts");
    QTest::addColumn<bool>("dc");

    QTest::newRow("resistance") << 0 << "2.5"
                                << "G" << 1000 << true;
    QTest::newRow("over range, null prefix") << 0 << " OL " << QString() << 0 << true;
    QTest::newRow("empty text, negative volts") << 0 << ""
                                                << "M" << -5 << true;
    // The label's second fill reads these as place markers; the parts must say the same.
    QTest::newRow("place marker in text") << 0 << "1%1"
                                          << "M" << 500 << true;
    QTest::newRow("place marker in prefix") << 0 << "7"
                                            << "%2" << 500 << true;
    QTest::newRow("voltage AC") << 1 << "230.5"
                                << "" << 0 << false;
    QTest::newRow("voltage DC, place marker") << 1 << "-1%2"
                                              << "" << 0 << true;
}

// The chart builds a point's label from the parts: it must read as the whole label did.
void TestReadingTexts::labelParts()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(int, volts);
    QFETCH(bool, dc);
    DmmData d;
    d.setMode(mode);
    d.setValueText(text);
    d.setUnitPrefix(prefix);
    d.setOutputVoltage(volts);
    d.setDC(dc);
    // The whole label comes from the mode's own function, and voltage uses mode 1, as in kinds.
    const QString whole = mode == 1 ? ReadingTexts::voltageLabel(d) : ReadingTexts::resistanceLabel(d);
    QString head;
    QString tail;
    if (mode == 1)
        ReadingTexts::voltageLabelParts(d, &head, &tail);
    else
        ReadingTexts::resistanceLabelParts(d, &head, &tail);
    // The parts joined must equal the whole label, and so must the point's label.
    QCOMPARE(head + tail, whole);
    QCOMPARE(PlotPoint::of(d).label(), whole);

    // A second record that ends alike shares the tail instead of holding its own.
    DmmData other;
    other.setMode(mode);
    other.setValueText(QStringLiteral("9"));
    other.setUnitPrefix(prefix);
    other.setOutputVoltage(volts);
    other.setDC(dc);
    const PlotPoint a = PlotPoint::of(d);
    const PlotPoint b = PlotPoint::of(other);
    // Sharing is checked only when the head is exactly the value text and the tail is not empty.
    // The data pointers are compared, so two equal copies would fail.
    if (!a.labelTail.isEmpty() && a.labelHead == d.valueText())
        QVERIFY(a.labelTail.constData() == b.labelTail.constData());
}

// Points are labelled one after another from records whose range, test voltage or text
// changes between any two: no label may carry what the record before it ended with.
void TestReadingTexts::labelsFollowTheirRecords()
{
    struct Reading
    {
        const char* text;
        const char* prefix;
        int volts;
    };
    // From one reading to the next, the prefix, the voltage or the text changes, including place
    // markers, an overload text and an empty prefix. Each label must match its own record's
    // resistanceLabel.
    const Reading readings[] = {{"2.5", "G", 1000}, {"2.6", "G", 1000}, {"950", "M", 1000}, {"951", "M", 500},
                                {"1%1", "M", 500},  {"952", "M", 500},  {"3", "%2", 500},   {"4", "%2", 500},
                                {"5", "M", 500},    {" OL ", "", 500},  {"6", "", 250},     {"7", "M", 250}};
    for (const Reading& r : readings) {
        DmmData d;
        d.setMode(0);
        d.setValueText(QString::fromLatin1(r.text));
        d.setUnitPrefix(QString::fromLatin1(r.prefix));
        d.setOutputVoltage(r.volts);
        QCOMPARE(PlotPoint::of(d).label(), ReadingTexts::resistanceLabel(d));
    }
}

QTEST_GUILESS_MAIN(TestReadingTexts)
#include "tst_readingtexts.moc"
