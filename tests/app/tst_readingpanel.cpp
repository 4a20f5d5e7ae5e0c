/*
 * Checks how frames fed through WindowFixture land on the reading panel: the LCD and unit, the
 * test current, the store or load label, the date and time, and the four-row twParam table,
 * including which rows and labels are shown. resistanceReading is data-driven. Each row builds a
 * LiveFrame, serializes it with FrameBuilder::live, and lists expected texts keyed by object name
 * or "cell r,c", which textOf resolves. The other tests cover the table's fixed setup, hidden
 * widgets keeping their last text, voltage frames switching the stacked pages while leaving the
 * resistance fields alone, and hand-built DmmData with short value lists.
 */
#include "windowfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>

using Texts = QMap<QString, QString>;
// QFETCH and addColumn need the map registered as a metatype, so a row can carry any number of
// widget texts.
Q_DECLARE_METATYPE(Texts)

class TestReadingPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void resistanceReading_data();
    void resistanceReading();
    void paramTableSetup();
    void storeLabelHiddenKeepsText();
    void hiddenRatioRowKeepsLastText();
    void voltageLeavesResistancePage();
    void shortIndicatorListsShowEmptyCells();
};

// Object name, or "cell r,c" for a parameter table cell -> expected text.
static QString textOf(const WindowFixture& f, const QString& key)
{
    if (key.startsWith("cell ")) {
        // A key such as "cell 1,2" becomes "1,2" after mid(5), which splits into row 1, column 2
        // of twParam.
        const QStringList rc = key.mid(5).split(',');
        return f.find<QTableWidget>("twParam")->item(rc[0].toInt(), rc[1].toInt())->text();
    }
    // A QLineEdit with that object name is read first, and any other key is taken as a QLabel
    // name.
    if (auto* edit = f.window->findChild<QLineEdit*>(key))
        return edit->text();
    return f.find<QLabel>(qPrintable(key))->text();
}

void TestReadingPanel::resistanceReading_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Texts>("texts");
    // Rows of twParam that are shown, "-" for the whole table hidden; then the store label.
    QTest::addColumn<QString>("shownRows");
    QTest::addColumn<bool>("storeShown");

    // In the expected texts, a leading zero of the value is dropped ("02.50" shows "2.50"), and a
    // second argument of 1 gives the GΩ unit.
    FrameBuilder::LiveFrame all = resistanceFrame("02.50", 1);
    // Both store and load are on here, yet the label reads "Store", so store takes the label; the
    // digits 0,4,2 show as "42/999".
    all.store = {1, {0, 4, 2}};
    all.load = {1, {0, 0, 9}};
    // Timing values 5 and 7 read "5m7s" in cell 0,1.
    all.timing = {1, {5, 7}};
    // In these rows the first three values form the limit, the fourth picks its unit (0 and 2 read
    // M, 1 reads G), and the last is the result: 1 Pass, 2 Fail, 0 Invalid, 3 an empty cell.
    all.compare = {1, {1, 0, 0, 0, 1}};
    // Both ratios are shown divided by 100 with two decimals: 125 reads "1.25" and 5 reads "0.05".
    all.absorptionRatio = 125;
    all.polarizationIndex = 5;
    QTest::newRow("every indicator on") << FrameBuilder::live(all)
                                        << Texts{{"lblH3", "SET 1000V"},
                                                 {"lblH4", "OUT 1000V"},
                                                 {"edtLCD", "2.50"},
                                                 {"lblUnit", "G\u03A9"},
                                                 {"lblTestCurrent", "Test Current: 1.25uA"},
                                                 {"lblStoreNum", "Store\n42/999"},
                                                 {"lblDatetime", "2024-04-01\n13:05:09"},
                                                 {"cell 0,1", "5m7s"},
                                                 {"cell 1,1", "100 M"},
                                                 {"cell 1,2", "Pass"},
                                                 {"cell 2,1", "1.25"},
                                                 {"cell 3,1", "0.05"}}
                                        << "0123" << true;

    // The third argument is the voltage shown as "OUT 523V".
    FrameBuilder::LiveFrame load = resistanceFrame("0123", 0, 523);
    load.load = {1, {0, 0, 7}};
    load.compare = {1, {2, 5, 0, 1, 2}};
    // currentUnit 2 with current "0456" reads "456nA"; the leading zero is dropped just as it is
    // for the value.
    load.currentUnit = 2;
    load.current = "0456";
    QTest::newRow("recall location, gigaohm limit, fail") << FrameBuilder::live(load)
                                                          << Texts{{"lblH4", "OUT 523V"},
                                                                   {"edtLCD", "123"},
                                                                   {"lblUnit", "M\u03A9"},
                                                                   {"lblTestCurrent", "Test Current: 456nA"},
                                                                   {"lblStoreNum", "Load\n7/999"},
                                                                   {"cell 1,1", "250 G"},
                                                                   {"cell 1,2", "Fail"}}
                                                          << "1" << true;

    FrameBuilder::LiveFrame invalid = resistanceFrame("0100", 2);
    invalid.compare = {1, {0, 5, 0, 2, 0}};
    QTest::newRow("unit code 2 reads megaohm, result 0 is invalid")
        << FrameBuilder::live(invalid)
        << Texts{{"lblUnit", "T\u03A9"}, {"cell 1,1", "050 M"}, {"cell 1,2", "Invalid"}} << "1" << false;

    FrameBuilder::LiveFrame unknownResult = resistanceFrame("0100");
    unknownResult.compare = {1, {1, 0, 0, 0, 3}};
    QTest::newRow("unknown compare result empties the cell")
        << FrameBuilder::live(unknownResult) << Texts{{"cell 1,2", ""}} << "1" << false;

    // Over range replaces the value with " OL " and drops the current's unit prefix. Only the
    // polarization row is on, with 210 reading "2.10".
    FrameBuilder::LiveFrame over = resistanceFrame("1234");
    over.overRange = 1;
    over.polarizationIndex = 210;
    QTest::newRow("over range drops the current prefix")
        << FrameBuilder::live(over)
        << Texts{{"edtLCD", " OL "}, {"lblTestCurrent", "Test Current:  OL A"}, {"cell 3,1", "2.10"}} << "3"
        << false;

    // An empty value shows " --- " even with over range set, although the current still shows " OL
    // ".
    FrameBuilder::LiveFrame blank = resistanceFrame("");
    blank.overRange = 1;
    QTest::newRow("blank display wins over over-range")
        << FrameBuilder::live(blank) << Texts{{"edtLCD", " --- "}, {"lblTestCurrent", "Test Current:  OL A"}}
        << "-" << false;

    FrameBuilder::LiveFrame bare = resistanceFrame("0987");
    // Unit code 7 gives the current no prefix: "1.25A".
    bare.currentUnit = 7;
    QTest::newRow("no indicators, current without prefix") << FrameBuilder::live(bare)
                                                           << Texts{{"edtLCD", "987"},
                                                                    {"lblTestCurrent", "Test Current: 1.25A"},
                                                                    {"lblStoreNum", "Store\n000/999"}}
                                                           << "-" << false;
}

void TestReadingPanel::resistanceReading()
{
    QFETCH(QByteArray, frame);
    QFETCH(Texts, texts);
    QFETCH(QString, shownRows);
    QFETCH(bool, storeShown);

    // A fresh fixture per row keeps state from earlier rows out of the comparison.
    WindowFixture f;
    f.feed(frame);

    // Page 0 of stackedWgtDisplay is the resistance display that every row here expects.
    QCOMPARE(f.find<QStackedWidget>("stackedWgtDisplay")->currentIndex(), 0);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        QCOMPARE(textOf(f, it.key()) + " <- " + it.key(), it.value() + " <- " + it.key());

    auto* tw = f.find<QTableWidget>("twParam");
    // "-" means the whole table is hidden. Otherwise row r is hidden exactly when its digit is
    // missing from shownRows, so "1" shows only the compare row.
    QCOMPARE(tw->isHidden(), shownRows == "-");
    if (shownRows != "-") {
        for (int row = 0; row < 4; ++row)
            QCOMPARE(tw->isRowHidden(row), !shownRows.contains(QString::number(row)));
    }
    QCOMPARE(f.find<QLabel>("lblStoreNum")->isHidden(), !storeShown);
}

// Checks the table as constructed, before any frame arrives.
void TestReadingPanel::paramTableSetup()
{
    WindowFixture f;
    auto* tw = f.find<QTableWidget>("twParam");
    QCOMPARE(tw->rowCount(), 4);
    QCOMPARE(tw->columnCount(), 3);
    const QStringList names = {"Timing: ", "Compare: ", "AbsorptionRatio: ", "Polarization: "};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(tw->item(row, 0)->text(), names[row]);
        // textAlignment returns an int, so the flags are cast for QCOMPARE.
        QCOMPARE(tw->item(row, 0)->textAlignment(), int(Qt::AlignRight | Qt::AlignBottom));
        for (int column = 1; column <= 2; ++column) {
            QVERIFY(tw->item(row, column)->text().isEmpty());
            QVERIFY(tw->item(row, column)->font().bold());
        }
    }
    QCOMPARE(tw->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tw->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(tw->focusPolicy(), Qt::NoFocus);
}

void TestReadingPanel::storeLabelHiddenKeepsText()
{
    WindowFixture f;
    FrameBuilder::LiveFrame stored = resistanceFrame("0100");
    stored.store = {1, {3, 1, 0}};
    f.feed(FrameBuilder::live(stored));
    // The second frame has no store indicator, so the label hides but keeps "Store\n310/999" from
    // the first.
    f.feed(FrameBuilder::live(resistanceFrame("0200")));
    auto* label = f.find<QLabel>("lblStoreNum");
    QVERIFY(label->isHidden());
    QCOMPARE(label->text(), QString("Store\n310/999"));
}

void TestReadingPanel::hiddenRatioRowKeepsLastText()
{
    WindowFixture f;
    FrameBuilder::LiveFrame withRatio = resistanceFrame("0100");
    withRatio.absorptionRatio = 133;
    withRatio.timing = {1, {1, 0}};
    f.feed(FrameBuilder::live(withRatio));
    // A copy of the first frame with the ratio zeroed. Row 2 hides but keeps "1.33", and timing is
    // still on, so the table itself stays shown.
    FrameBuilder::LiveFrame noRatio = withRatio;
    noRatio.absorptionRatio = 0;
    f.feed(FrameBuilder::live(noRatio));
    auto* tw = f.find<QTableWidget>("twParam");
    QVERIFY(tw->isRowHidden(2));
    QCOMPARE(tw->item(2, 1)->text(), QString("1.33"));
    QVERIFY(!tw->isHidden());
}

void TestReadingPanel::voltageLeavesResistancePage()
{
    WindowFixture f;
    f.feed(FrameBuilder::live(resistanceFrame("02.50", 1)));
    f.feed(FrameBuilder::live(voltageFrame("230.5", false)));

    QCOMPARE(f.find<QLineEdit>("edtLCDVolt")->text(), QString("230.5"));
    QCOMPARE(f.find<QLabel>("lblVoltUnit")->text(), QString("VAC"));
    // One voltage frame switches all three stacks to page 1.
    for (const char* stack : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        QCOMPARE(f.find<QStackedWidget>(stack)->currentIndex(), 1);
    // The resistance fields keep the values from the earlier resistance frame.
    QCOMPARE(f.find<QLineEdit>("edtLCD")->text(), QString("2.50"));
    QCOMPARE(f.find<QLabel>("lblUnit")->text(), QString("G\u03A9"));

    // As the checks below show, the second argument picks DC over AC and the third makes the value
    // negative: "-23.5" with "VDC".
    FrameBuilder::LiveFrame negative = voltageFrame("23.5", true, true);
    negative.shortLayout = true;
    f.feed(FrameBuilder::live(negative));
    QCOMPARE(f.find<QLineEdit>("edtLCDVolt")->text(), QString("-23.5"));
    QCOMPARE(f.find<QLabel>("lblVoltUnit")->text(), QString("VDC"));

    // Going back to resistance restores page 0, while the voltage display keeps its last text.
    f.feed(FrameBuilder::live(resistanceFrame("0300")));
    QCOMPARE(f.find<QStackedWidget>("stackedWgtDisplay")->currentIndex(), 0);
    QCOMPARE(f.find<QLineEdit>("edtLCD")->text(), QString("300"));
    QCOMPARE(f.find<QLineEdit>("edtLCDVolt")->text(), QString("-23.5"));
}

void TestReadingPanel::shortIndicatorListsShowEmptyCells()
{
    WindowFixture f;
    // Built by hand and delivered without a frame, so the lists can be shorter than a frame would
    // make them: one store value, two compare values and no timing values.
    auto* d = new DmmData;
    d->setValueText("1.00");
    d->setUnitPrefix("M");
    d->store().enabled = true;
    d->store().values << 1;
    d->timing().enabled = true;
    d->compare().enabled = true;
    d->compare().values << 1 << 0;
    f.deliver(d);

    auto* tw = f.find<QTableWidget>("twParam");
    // Indicators that are on but lack enough values leave their cells empty, and the store label
    // shows no digits: "Store\n/999".
    QCOMPARE(tw->item(0, 1)->text(), QString());
    QCOMPARE(tw->item(1, 1)->text(), QString());
    QCOMPARE(tw->item(1, 2)->text(), QString());
    QCOMPARE(f.find<QLabel>("lblStoreNum")->text(), QString("Store\n/999"));
    QCOMPARE(f.find<QLineEdit>("edtLCD")->text(), QString("1.00"));
}

QTEST_MAIN(TestReadingPanel)
#include "tst_readingpanel.moc"
