/*
 * Drives the main window through WindowFixture, either feeding raw tester frames built with
 * FrameBuilder or handing DmmData records straight to deliver, and checks where each reading ends
 * up: which chart gets a point with what value, label and time, which page the three stacked
 * widgets show, which record table gains a row, and what the reading panel displays. Further tests
 * cover the sample-point limit and its single non-modal notice, skipping of repeated readings,
 * ownership of delivered records, scrolling to the newest row, and memory playback from a
 * simulated tester. Each test owns a fresh fixture, and meter() settings made early in a test
 * govern every later feed in it.
 */
#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "modalwatcher.h"
#include "testersimulator.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTableView>

class TestReadingDispatch : public QObject
{
    Q_OBJECT
private slots:
    // Switches off debug messages of the default logging category for the whole run.
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void chartPointsAndLabels_data();
    void chartPointsAndLabels();
    void pagesFollowKind_data();
    void pagesFollowKind();
    void nullRecordChangesNothing();
    void samplePointLimit();
    void storedRecordsIgnoreLimitButCount();
    void repeatSkip();
    void repeatSkipSurvivesDelete();
    void everyRecordOwnedOnce();
    void newestRowInSight_data();
    void newestRowInSight();
    void playbackListsStoredRecordsOnly();
    void fullTableToldOnceUntilLifted();
};

// Reads the points of the first line of the chart with the given objectName.
static QList<ChartPoint*> pointsOf(const WindowFixture& f, const char* chartName)
{
    return f.find<DMMChart>(chartName)->line(0)->points();
}

void TestReadingDispatch::chartPointsAndLabels_data()
{
    // Columns: the bytes fed in, the objectName of the chart that should get the point, the
    // plotted value, its label, and whether the point's time is the record's own measure time
    // instead of its arrival time.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("chart");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("measureTimeOnAxis");

    // Resistance is plotted in megaohms: 2.5 G gives 2500 and 1.25 T gives 1250000. The label
    // keeps the display digits without leading zeros ("002.5" becomes "2.5"), then the unit and
    // the voltage.
    QTest::newRow("gigaohm scaled to megaohm") << FrameBuilder::live(resistanceFrame("002.5", 1, 1000))
                                               << "chart" << 2500.0 << "2.5G\u03A9 1000V" << false;
    QTest::newRow("teraohm") << FrameBuilder::live(resistanceFrame("01.25", 2, 5000)) << "chart" << 1250000.0
                             << "1.25T\u03A9 5000V" << false;
    QTest::newRow("megaohm unchanged") << FrameBuilder::live(resistanceFrame("0567", 0, 250)) << "chart"
                                       << 567.0 << "567M\u03A9 250V" << false;
    QTest::newRow("AC voltage") << FrameBuilder::live(voltageFrame("230.5", false)) << "chartVolt" << 230.5
                                << "230.5 VAC" << false;
    FrameBuilder::LiveFrame dcNeg = voltageFrame("12.34", true, true);
    QTest::newRow("negative DC voltage")
        << FrameBuilder::live(dcNeg) << "chartVolt" << -12.34 << "-12.34 VDC" << false;

    FrameBuilder::StoredFrame stored;
    stored.reading = "05.67";
    stored.measureTime = QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6));
    // Unlike live readings, the stored label keeps "05.67" as sent and shows 0V.
    QTest::newRow("stored record keeps its leading zero and 0V")
        << FrameBuilder::stored(stored) << "chart" << 5.67 << "05.67M\u03A9 0V" << true;

    // No number to plot: the point breaks the curve (not a number) and keeps its label.
    const double gap = qQNaN();
    FrameBuilder::LiveFrame over = resistanceFrame("1234", 1);
    over.overRange = 1;
    QTest::newRow("resistance over range")
        << FrameBuilder::live(over) << "chart" << gap << " OL G\u03A9 1000V" << false;
    QTest::newRow("blank resistance display")
        << FrameBuilder::live(resistanceFrame("", 0)) << "chart" << gap << " --- M\u03A9 1000V" << false;
    FrameBuilder::LiveFrame voltOver = voltageFrame("123.4", true);
    voltOver.overRange = 1;
    QTest::newRow("voltage over range")
        << FrameBuilder::live(voltOver) << "chartVolt" << gap << " OL  VDC" << false;
    FrameBuilder::LiveFrame voltUnder = voltageFrame("123.4", true, true);
    voltUnder.overRange = 1;
    QTest::newRow("negative voltage over range")
        << FrameBuilder::live(voltUnder) << "chartVolt" << gap << " -OL  VDC" << false;
    FrameBuilder::StoredFrame storedOver = stored;
    storedOver.overRange = 1;
    QTest::newRow("stored record over range")
        << FrameBuilder::stored(storedOver) << "chart" << gap << " OL M\u03A9 0V" << true;
}

void TestReadingDispatch::chartPointsAndLabels()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, chart);
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(bool, measureTimeOnAxis);

    WindowFixture f;
    // Starting one second early leaves room for a point stamped on arrival to fall between this
    // bound and the check time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    f.feed(frame);
    const QList<ChartPoint*> points = pointsOf(f, qPrintable(chart));
    QCOMPARE(points.size(), 1);
    // The gap rows expect NaN, which cannot equal anything, so NaN is tested with qIsNaN instead
    // of QCOMPARE.
    if (qIsNaN(value))
        QVERIFY2(qIsNaN(points[0]->value), qPrintable(QString::number(points[0]->value)));
    else
        QCOMPARE(points[0]->value, value);
    QCOMPARE(points[0]->label.toString(), label);
    if (measureTimeOnAxis)
        QCOMPARE(points[0]->time, QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6)));
    else
        QVERIFY(points[0]->time >= before && points[0]->time <= QDateTime::currentDateTime());
    // The point went to the chart of its kind only.
    const char* other = chart == "chart" ? "chartVolt" : "chart";
    QVERIFY(pointsOf(f, other).isEmpty());
    // Exactly one row across both tables: the reading was listed once, in one table.
    const int rows = f.window->resistanceRecords()->rowCount() + f.window->voltageRecords()->rowCount();
    QCOMPARE(rows, 1);
}

void TestReadingDispatch::pagesFollowKind_data()
{
    // mode 0 is resistance and 1 voltage, dataType 1 live and 0 stored; page 0 is the resistance
    // page and 1 the voltage page.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("resistanceRows");
    QTest::addColumn<int>("voltageRows");
    QTest::addColumn<QString>("panel"); // the reading field that shows the record, "" for none
    QTest::newRow("live resistance") << 0 << 1 << 0 << 1 << 0 << "edtLCD";
    QTest::newRow("stored resistance") << 0 << 0 << 0 << 1 << 0 << "";
    QTest::newRow("resistance of unknown type is dropped") << 0 << 5 << 0 << 0 << 0 << "";
    QTest::newRow("live voltage") << 1 << 1 << 1 << 0 << 1 << "edtLCDVolt";
    QTest::newRow("voltage marked stored still goes live") << 1 << 0 << 1 << 0 << 1 << "edtLCDVolt";
    QTest::newRow("unknown mode is dropped on page 0") << 2 << 1 << 0 << 0 << 0 << "";
}

void TestReadingDispatch::pagesFollowKind()
{
    QFETCH(int, mode);
    QFETCH(int, dataType);
    QFETCH(int, page);
    QFETCH(int, resistanceRows);
    QFETCH(int, voltageRows);
    QFETCH(QString, panel);

    WindowFixture f;
    // Start from the other page so a switch is visible either way.
    f.feed(FrameBuilder::live(page == 0 ? voltageFrame("0001", true) : resistanceFrame("0001")));
    f.window->resistanceRecords()->clearData();
    f.window->voltageRecords()->clearData();

    // The record is created on the heap and handed to the window; the QPointer becomes null once
    // the window deletes it.
    auto* d = new DmmData;
    d->setMode(mode);
    d->setDataType(dataType);
    d->setValueText("7.00");
    QPointer<DmmData> watch(d);
    f.deliver(d);

    for (const char* stack : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        QCOMPARE(f.find<QStackedWidget>(stack)->currentIndex(), page);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), resistanceRows);
    QCOMPARE(f.window->voltageRecords()->rowCount(), voltageRows);
    // Kept records live on in their table; dropped ones are gone at once.
    QCOMPARE(watch.isNull(), resistanceRows + voltageRows == 0);
    // Only live readings reach the reading panel.
    for (const char* lcd : {"edtLCD", "edtLCDVolt"})
        QCOMPARE(f.find<QLineEdit>(lcd)->text() == "7.00", panel == lcd);
}

void TestReadingDispatch::nullRecordChangesNothing()
{
    WindowFixture f;
    f.feed(FrameBuilder::live(voltageFrame("0001", true)));
    // A null record must leave the voltage page showing and the single voltage row in place.
    f.deliver(nullptr);
    QCOMPARE(f.find<QStackedWidget>("stackedWgtTable")->currentIndex(), 1);
    QCOMPARE(f.window->voltageRecords()->rowCount(), 1);
}

void TestReadingDispatch::samplePointLimit()
{
    WindowFixture f;
    f.window->meter()->setInfinite(false);
    // Limit 3: readings 1 to 3 are listed; reading 4 reaches only the panel, shown as "4" with its
    // leading zeros dropped.
    f.window->meter()->setSamplePoints(3);

    for (int i = 1; i <= 4; ++i)
        f.feed(FrameBuilder::live(resistanceFrame(QString("000%1").arg(i))));
    // The fourth reading is shown but neither listed nor plotted.
    QCOMPARE(f.find<QLineEdit>("edtLCD")->text(), QString("4"));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 3);
    QCOMPARE(pointsOf(f, "chart").size(), 3);

    // The voltage table has a limit of its own.
    for (int i = 1; i <= 4; ++i)
        f.feed(FrameBuilder::live(voltageFrame(QString("000%1").arg(i), true)));
    QCOMPARE(f.window->voltageRecords()->rowCount(), 3);
    QCOMPARE(pointsOf(f, "chartVolt").size(), 3);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 3);

    // With "Infinite" the limit no longer applies.
    f.window->meter()->setInfinite(true);
    // With Infinite on, the fourth resistance row is accepted although the limit is still 3.
    f.feed(FrameBuilder::live(resistanceFrame("0005")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 4);

    f.window->meter()->setInfinite(false);
    f.window->resistanceRecords()->clearData();
    // Emptying the table makes room again, so one reading is listed under the limit.
    f.feed(FrameBuilder::live(resistanceFrame("0006")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1);
}

void TestReadingDispatch::storedRecordsIgnoreLimitButCount()
{
    WindowFixture f;
    f.window->meter()->setInfinite(false);
    f.window->meter()->setSamplePoints(2);

    FrameBuilder::StoredFrame stored;
    stored.reading = "0111";
    stored.measureTime = QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3));
    // Limit 2, yet all three stored records are listed.
    for (int i = 0; i < 3; ++i)
        f.feed(FrameBuilder::stored(stored));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 3);

    // The three stored rows do count: the table is already over 2, so this live reading is not
    // listed but still shown.
    f.feed(FrameBuilder::live(resistanceFrame("0222")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 3);
    QCOMPARE(f.find<QLineEdit>("edtLCD")->text(), QString("222"));
}

void TestReadingDispatch::repeatSkip()
{
    WindowFixture f;
    f.window->meter()->setSkipRepeat(true);

    FrameBuilder::LiveFrame over = resistanceFrame("1234");
    over.overRange = 1;
    // Skip-repeat compares the displayed text: both over-range frames read " OL ", so the second
    // is skipped.
    f.feed(FrameBuilder::live(over));
    f.feed(FrameBuilder::live(over));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1); // " OL " twice

    // Same digits in another range, then as a voltage: the text alone decides.
    f.feed(FrameBuilder::live(resistanceFrame("12.34", 0)));
    // "12.34" differs from " OL " and is listed (2 rows); the same text in another range is
    // skipped, and so is the voltage "12.34": one last reading is compared across both kinds.
    f.feed(FrameBuilder::live(resistanceFrame("12.34", 1)));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 2);
    f.feed(FrameBuilder::live(voltageFrame("12.34", true)));
    QCOMPARE(f.window->voltageRecords()->rowCount(), 0);

    // A reading dropped by the limit does not become the one to compare with.
    f.window->meter()->setInfinite(false);
    f.window->meter()->setSamplePoints(2);
    // Limit 2 with 2 rows already: "0055" is refused and not remembered, so the voltage "0055"
    // that follows still differs from "12.34" and is listed.
    f.feed(FrameBuilder::live(resistanceFrame("0055")));
    f.window->meter()->setInfinite(true);
    f.feed(FrameBuilder::live(voltageFrame("0055", true)));
    QCOMPARE(f.window->voltageRecords()->rowCount(), 1);

    // Stored records are never compared and never change the comparison.
    FrameBuilder::StoredFrame stored;
    stored.reading = "0055";
    // The stored "0055" is listed as a third row without being compared, and the following live
    // "0055" is still skipped against the earlier voltage reading.
    f.feed(FrameBuilder::stored(stored));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 3);
    f.feed(FrameBuilder::live(voltageFrame("0055", true)));
    QCOMPARE(f.window->voltageRecords()->rowCount(), 1);

    f.window->meter()->setSkipRepeat(false);
    f.feed(FrameBuilder::live(voltageFrame("0055", true)));
    // With skipping off the same text is listed again, giving 2 voltage rows.
    QCOMPARE(f.window->voltageRecords()->rowCount(), 2);
}

void TestReadingDispatch::repeatSkipSurvivesDelete()
{
    WindowFixture f;
    f.window->meter()->setSkipRepeat(true);
    f.feed(FrameBuilder::live(resistanceFrame("0042")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1);

    // ModalWatcher answers Yes on the confirmation box that Delete opens; seen() counts the modals
    // it handled.
    ModalWatcher yes([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Yes)->click();
    });
    f.find<QAction>("actionDelete")->trigger();
    QCOMPARE(yes.seen(), 1);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 0);
    QVERIFY(pointsOf(f, "chart").isEmpty());

    // Deleting the rows leaves the remembered last reading in place, so "0042" is still skipped
    // while "0043" is listed.
    f.feed(FrameBuilder::live(resistanceFrame("0042")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 0);
    f.feed(FrameBuilder::live(resistanceFrame("0043")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1);
}

void TestReadingDispatch::everyRecordOwnedOnce()
{
    // Each record either stays alive in exactly one table or is deleted at once; the sanitizer
    // build turns a double delete or a leak here into a failure.
    WindowFixture f;
    f.window->meter()->setSkipRepeat(true);
    f.window->meter()->setInfinite(false);
    f.window->meter()->setSamplePoints(2);

    QList<QPointer<DmmData>> kept, dropped;
    // Delivers a hand-made record and files its QPointer under kept or dropped according to the
    // expected outcome.
    auto send = [&](int mode, int type, const QString& text, bool expectKept) {
        auto* d = new DmmData;
        d->setMode(mode);
        d->setDataType(type);
        d->setValueText(text);
        (expectKept ? kept : dropped) << QPointer<DmmData>(d);
        f.deliver(d);
    };
    // Trace with limit 2 and skip-repeat on: "1" is listed, the repeated "1" is dropped, "2" fills
    // the table, "3" is refused by the limit and so not remembered, the stored "3" is listed
    // beyond the limit, the voltage "3" differs from the remembered "2" and is kept, and mode 3 is
    // dropped.
    send(0, 1, "1", true);
    send(0, 1, "1", false); // repeat
    send(0, 1, "2", true);
    send(0, 1, "3", false); // limit
    send(0, 0, "3", true);  // stored: no limit
    send(1, 1, "3", true);
    send(3, 1, "4", false); // unknown mode

    for (const auto& p : kept)
        QVERIFY(!p.isNull());
    for (const auto& p : dropped)
        QVERIFY(p.isNull());
    // Destroying the window must delete every record its tables still hold.
    f.window.reset();
    for (const auto& p : kept)
        QVERIFY(p.isNull());
}

void TestReadingDispatch::newestRowInSight_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("view");

    QTest::newRow("live resistance") << FrameBuilder::live(resistanceFrame("0100")) << "tv";
    QTest::newRow("live voltage") << FrameBuilder::live(voltageFrame("0230", true)) << "tvVolt";
    FrameBuilder::StoredFrame stored;
    stored.reading = "0111";
    stored.measureTime = QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3));
    QTest::newRow("stored resistance") << FrameBuilder::stored(stored) << "tv";
}

void TestReadingDispatch::newestRowInSight()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, view);

    WindowFixture f;
    f.window->show();
    // The view needs a real on-screen size before rows can be out of sight.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    auto* tableView = f.find<QTableView>(qPrintable(view));
    const int rows = 80;
    for (int i = 0; i < rows; ++i)
        f.feed(frame);
    // Lets queued events, such as scrolling and layout, run before the view is inspected.
    QCoreApplication::processEvents();

    QCOMPARE(tableView->model()->rowCount(), rows);
    const QRect visible = tableView->viewport()->rect();
    // More rows than fit, so the view had to move to show the last one.
    QVERIFY(!visible.contains(tableView->visualRect(tableView->model()->index(0, 0))));
    QVERIFY(visible.contains(tableView->visualRect(tableView->model()->index(rows - 1, 0))));
}

// While the tester plays back its memory, its display shows each recalled result with the
// load indicator on before the record itself arrives: the display is not a new measurement.
void TestReadingDispatch::playbackListsStoredRecordsOnly()
{
    TesterSimulator sim;
    QVERIFY(sim.setScenario(QStringLiteral("playback")));
    sim.setSeed(12);
    // The fixed seed makes the scenario script the same on each run.
    const TesterSimulator::Script script = sim.script();
    QStringList storedFrames;
    QStringList otherLive;
    for (const QByteArray& frame : script.frames()) {
        // 28-byte frames are decoded as stored records; every other frame is a live display.
        if (frame.size() == 28) {
            std::unique_ptr<DmmData> d(MyDmm::decodeStored(frame));
            storedFrames << d->measureTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        } else {
            std::unique_ptr<DmmData> d(MyDmm::decodeLive(frame));
            // Live frames with the load indicator on are the playback display and are expected to
            // be missing from the table.
            if (!d->load().enabled)
                otherLive << d->valueText();
        }
    }
    QVERIFY(storedFrames.size() > 1);

    WindowFixture f;
    f.window->meter()->setInfinite(true);
    f.window->meter()->setSkipRepeat(false);
    f.feed(script.bytes());

    const DataModel* table = f.window->resistanceRecords();
    QStringList storedRows;
    QStringList liveRows;
    for (int r = 0; r < table->rowCount(); ++r) {
        // Column 5 reads "Store" on stored rows; column 1 holds their measure time and column 2
        // the value text of live rows, and order must match the frames.
        if (table->index(r, 5).data().toString() == QLatin1String("Store"))
            storedRows << table->index(r, 1).data().toString();
        else
            liveRows << table->index(r, 2).data().toString();
    }
    QCOMPARE(storedRows, storedFrames);
    QCOMPARE(liveRows, otherLive);
    QCOMPARE(f.window->voltageRecords()->rowCount(), 0);
    // Every listed row, stored or live, also has exactly one chart point.
    QCOMPARE(pointsOf(f, "chart").size(), table->rowCount());
}

// The sample-point limit stops a table: the user is told, once, without a modal box, and told
// again when a Delete or a higher limit made room and the table is full once more.
void TestReadingDispatch::fullTableToldOnceUntilLifted()
{
    WindowFixture f;
    f.window->meter()->setInfinite(false);
    f.window->meter()->setSamplePoints(2);
    // Collects the visible message boxes named "limitNotice" that are children of the window.
    auto notices = [&f] {
        QList<QMessageBox*> open;
        for (QMessageBox* box : f.window->findChildren<QMessageBox*>(QStringLiteral("limitNotice"))) {
            if (box->isVisible())
                open << box;
        }
        return open;
    };
    for (int i = 1; i <= 2; ++i)
        f.feed(FrameBuilder::live(resistanceFrame(QString("000%1").arg(i))));
    QVERIFY(notices().isEmpty());
    // Limit 2: the two earlier readings fill the table silently, and the refused third one opens
    // the notice.
    f.feed(FrameBuilder::live(resistanceFrame("0003")));
    QCOMPARE(notices().size(), 1);
    // QPointer turns null if the notice is deleted, instead of leaving a dangling pointer.
    QPointer<QMessageBox> first = notices().first();
    QVERIFY(first->text().contains(QLatin1String("resistance table holds 2 records")));
    QVERIFY(!first->isModal());
    // The notice is not modal and no other modal widget is open, so measuring goes on behind it.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Still measuring behind the notice; nothing more is said.
    f.feed(FrameBuilder::live(resistanceFrame("0004")));
    f.feed(FrameBuilder::live(resistanceFrame("0005")));
    QCOMPARE(f.find<QLineEdit>("edtLCD")->text(), QString("5"));
    QCOMPARE(notices(), QList<QMessageBox*>{first.data()});
    first->close();

    // After a Delete the table fills again and the user is told again.
    ModalWatcher yes([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Yes)->click();
    });
    f.find<QAction>("actionDelete")->trigger();
    // After Delete, readings 6 and 7 refill the table and the refused 8 brings up a fresh notice.
    for (int i = 6; i <= 8; ++i)
        f.feed(FrameBuilder::live(resistanceFrame(QString("000%1").arg(i))));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 2);
    QCOMPARE(notices().size(), 1);
    QPointer<QMessageBox> second = notices().first();

    // A higher limit: told again, with the new figure, the older notice replaced.
    f.window->meter()->setSamplePoints(3);
    // Limit 3: reading 9 fits as the third row, and the earlier notice is still the only one
    // shown.
    f.feed(FrameBuilder::live(resistanceFrame("0009")));
    QCOMPARE(notices(), QList<QMessageBox*>{second.data()});
    // Reading 10 is refused at 3 rows; a new notice naming 3 records takes the place of the old
    // one.
    f.feed(FrameBuilder::live(resistanceFrame("0010")));
    QCOMPARE(notices().size(), 1);
    QVERIFY(notices().first() != second.data());
    QVERIFY(notices().first()->text().contains(QLatin1String("holds 3 records")));

    // The voltage table is told of on its own.
    for (int i = 1; i <= 4; ++i)
        f.feed(FrameBuilder::live(voltageFrame(QString("000%1").arg(i), true)));
    // Four voltage readings at limit 3: the fourth is refused, and the one notice left visible
    // names the voltage table.
    QCOMPARE(notices().size(), 1);
    QVERIFY(notices().first()->text().contains(QLatin1String("voltage table holds 3 records")));
}

// QTEST_MAIN creates the application and runs the private slots; the .moc include is needed for
// the Q_OBJECT class in this .cpp.
QTEST_MAIN(TestReadingDispatch)
#include "tst_readingdispatch.moc"
