// The insulation tests window on a real main window: opened from the context menus, fed the
// simulator's frames through the window's own road, judged by the conditions the user enters,
// the conditions kept beside the journal, and the curve drawn.
#include "chartline.h"
#include "chartpoint.h"
#include "dmmchart.h"
#include "insulationtestswindow.h"
#include "menuchooser.h"
#include "modalwatcher.h"
#include "ohmstext.h"
#include "sessionconditions.h"
#include "testcurveview.h"
#include "testfinder.h"
#include "testmetrics.h"
#include "teststream.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Checks the insulation tests window through a real main window built by WindowFixture, and also
// checks the curve drawing on its own. Most slots deliver TestStream records through the fixture,
// then read the window's list cells, the main chart's highlight, files written to disk, or painted
// pixels. Expected cells come from a separate TestFinder and TestMetrics run over the same frames,
// converted by the helpers below into the list's text. Each `_data` slot supplies rows for the
// slot of the same name, which QtTest runs once per row. The metatype declaration lets
// InsulationTest::End be a QTest data column.
Q_DECLARE_METATYPE(InsulationTest::End)

namespace {

// Each record's pointer is released into the fixture's deliver call, so the container is left
// holding only empty pointers. A caller that needs the same frames again must build them again, as
// simulatorTestsListed does.
void deliverAll(WindowFixture& f, TestStream::Records records)
{
    for (auto& r : records)
        f.deliver(r.release());
}

// Returns the text shown in the window's list at the given row and column; every comparison with
// the window's output goes through here.
QString cell(InsulationTestsWindow* w, int row, int column)
{
    return w->list()->item(row, column)->text();
}

// Builds the text the list is expected to show for one mark reading. Over range is checked first,
// so it wins even if a value is also present; a reading with neither shows an empty cell.
QString readingText(const TestMetrics::Reading& r)
{
    return r.isOverRange() ? OhmsText::overRange() : r.hasValue() ? OhmsText::format(r.ohms) : QString();
}

// An invalid ratio shows an empty cell; a valid one gets two decimals, so 1.7 becomes "1.70".
QString ratioText(const TestMetrics::Ratio& r)
{
    return r.valid ? QString::number(r.value, 'f', 2) : QString();
}

} // namespace

// QtTest pairs each `_data` slot with its test by name, not by position, so the order of the
// declarations below only sets the order in which the tests run.
class TestInsulationTestsWindow : public QObject
{
    Q_OBJECT
private slots:
    void menuOpensOneWindow_data();
    void menuOpensOneWindow();
    void simulatorTestsListed();
    void runningTestShowsEstimate();
    void conditionsChangeVerdict_data();
    void conditionsChangeVerdict();
    void conditionsKeptBesideJournal();
    void reportOfSelectedTest();
    void runningTestEnds_data();
    void runningTestEnds();
    void selectedTestMarkedOnMainChart_data();
    void selectedTestMarkedOnMainChart();
    void curveDrawnOnItsAxis();
    void curveLabelsInsideAtAnyFontSize_data();
    void fitsTheScreen();
    void longCurveThinnedToItsExtent_data();
    void longCurveThinnedToItsExtent();
    void curveLabelsInsideAtAnyFontSize();
    void ohmsUnits_data();
    void ohmsUnits();
};

// The row values are the object names of the two main-window widgets whose context menus carry the
// entry.
void TestInsulationTestsWindow::menuOpensOneWindow_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("resistance table") << QStringLiteral("tv");
    QTest::newRow("resistance chart") << QStringLiteral("chart");
}

// Opening the window twice from the same widget must return the same non-modal top-level window,
// and never create a second one.
void TestInsulationTestsWindow::menuOpensOneWindow()
{
    QFETCH(QString, source);
    WindowFixture f;
    QWidget* widget = f.window->findChild<QWidget*>(source);
    QVERIFY(widget);
    InsulationTestsWindow* first = nullptr;
    for (int round = 0; round < 2; ++round) {
        bool found = false;
        // The chooser is armed before the signal is emitted, because the menu is shown while the
        // emit runs; found reports whether the entry was actually picked.
        chooseFromNextMenu(QStringLiteral("menuInsulationTests"), &found);
        emit widget->customContextMenuRequested(QPoint(10, 10));
        QVERIFY(found);
        InsulationTestsWindow* w = f.window->insulationTestsWindow();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        QVERIFY(!w->isModal());
        if (round == 0)
            first = w;
        QCOMPARE(w, first);
    }
    // Counting the children proves the second round reused the first window rather than hiding it
    // behind a new one.
    QCOMPARE(f.window->findChildren<InsulationTestsWindow*>().size(), 1);
}

// Compares every listed test, row by row, against metrics computed independently from the same
// scenario.
void TestInsulationTestsWindow::simulatorTestsListed()
{
    WindowFixture f;
    f.window->showInsulationTests();
    InsulationTestsWindow* w = f.window->insulationTestsWindow();
    // refresh() brings the list up to date at once instead of waiting for the window's timer.
    deliverAll(f, TestStream::scenario(QStringLiteral("insulation")));
    w->refresh();

    // The same frames through a finder of their own.
    TestFinder own;
    // The scenario is built a second time because deliverAll emptied the first set of records.
    for (const auto& r : TestStream::scenario(QStringLiteral("insulation")))
        own.addRecord(*r);
    QVERIFY(own.tests().size() > 0);
    QCOMPARE(w->list()->rowCount(), own.tests().size());
    // Row i is checked against finder test i, so the window must keep the finder's order.
    for (int i = 0; i < own.tests().size(); ++i) {
        const TestMetrics m = TestMetrics::compute(own.tests().at(i));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColR15), readingText(m.r15));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColR30), readingText(m.r30));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColR60), readingText(m.r60));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColR600), readingText(m.r600));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColDar), ratioText(m.dar));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColDar15), ratioText(m.dar15));
        QCOMPARE(cell(w, i, InsulationTestsWindow::ColPi), ratioText(m.pi));
    }
    // The full test of the scenario: every mark and ratio there, as the tester's own.
    const TestMetrics m = TestMetrics::compute(own.tests().first());
    QVERIFY(m.r600.hasValue());
    QVERIFY(m.pi.valid);
    QVERIFY(!cell(w, 0, InsulationTestsWindow::ColTesterPi).isEmpty());
    QVERIFY(m.disagreements.isEmpty());
}

// Delivers only part of a long test, so the test is still open when the window looks at it.
void TestInsulationTestsWindow::runningTestShowsEstimate()
{
    WindowFixture f;
    f.window->showInsulationTests();
    InsulationTestsWindow* w = f.window->insulationTestsWindow();
    // Three minutes into the scenario's 10-minute test.
    TestStream::Records records = TestStream::scenario(QStringLiteral("insulation"));
    // Records at or before three minutes after the stream's base are moved into first; later ones
    // stay behind in records and are never delivered.
    const QDateTime cut = TestStream::base().addSecs(180);
    TestStream::Records first;
    for (auto& r : records) {
        if (r->receiveTime() <= cut)
            first.push_back(std::move(r));
    }
    deliverAll(f, std::move(first));
    // The finder's signals reach the window through its zero-time timer.
    QCoreApplication::processEvents();
    // With the 10-minute mark not reached, the PI cell stays empty. The estimate cell carries the
    // estimate label, and the curve is marked as running with a valid estimate.
    QCOMPARE(w->list()->rowCount(), 1);
    QVERIFY(cell(w, 0, InsulationTestsWindow::ColDuration).endsWith(QStringLiteral("running")));
    QVERIFY2(cell(w, 0, InsulationTestsWindow::ColEstimate).startsWith(PiEstimate::label()),
             qPrintable(cell(w, 0, InsulationTestsWindow::ColEstimate)));
    QVERIFY(cell(w, 0, InsulationTestsWindow::ColPi).isEmpty());
    QVERIFY(w->curve()->data().running);
    QVERIFY(w->curve()->data().estimate.valid);
}

// thermalClass is an index into the class combo box; index 0 with 0 kV is the nothing-entered row.
// Verdicts are matched by prefix, so "incomplete:" matches whatever reason follows it.
void TestInsulationTestsWindow::conditionsChangeVerdict_data()
{
    QTest::addColumn<int>("thermalClass");
    QTest::addColumn<double>("ratedKv");
    QTest::addColumn<QString>("verdict");
    // A 10-minute test with PI 1.7 at 800 MΩ (1 min), read at 40 °C.
    QTest::newRow("nothing entered") << 0 << 0.0 << QStringLiteral("incomplete:");
    QTest::newRow("class A passes PI 1.7") << 1 << 6.6 << QStringLiteral("pass");
    QTest::newRow("class F fails PI 1.7") << 3 << 6.6 << QStringLiteral("fail:pi below 2.0 (class F)");
}

void TestInsulationTestsWindow::conditionsChangeVerdict()
{
    QFETCH(int, thermalClass);
    QFETCH(double, ratedKv);
    QFETCH(QString, verdict);
    WindowFixture f;
    TestStream s;
    // The blank record after the test closes it; runningTestEnds sends none, and its test stays
    // running.
    s.timedTest(0, 0, 600, 800.0, 1.7);
    s.blank(601000);
    deliverAll(f, s.take());
    // The frames are delivered before the window opens, so the window fills its list when shown,
    // without processing events.
    f.window->showInsulationTests();
    InsulationTestsWindow* w = f.window->insulationTestsWindow();
    QCOMPARE(w->list()->rowCount(), 1);
    const QString before = cell(w, 0, InsulationTestsWindow::ColVerdict);
    QVERIFY(before.startsWith(QStringLiteral("incomplete:")));

    // Entered as the user does: each change is judged at once.
    w->findChild<QDoubleSpinBox*>(QStringLiteral("conditionInsulationTemp"))->setValue(40.0);
    w->findChild<QDoubleSpinBox*>(QStringLiteral("conditionRatedKv"))->setValue(ratedKv);
    // Each setter fires its own change and the window judges at once, so only the verdict after
    // the last change is checked.
    w->findChild<QComboBox*>(QStringLiteral("conditionClass"))->setCurrentIndex(thermalClass);
    const QString after = cell(w, 0, InsulationTestsWindow::ColVerdict);
    QVERIFY2(after.startsWith(verdict), qPrintable(after));
    QCOMPARE(cell(w, 0, InsulationTestsWindow::ColFactor), QStringLiteral("1.000 (to 40 \u00B0C)"));
    // A passing verdict must also name the criterion it used.
    if (verdict == QLatin1String("pass"))
        QVERIFY2(after.contains(QStringLiteral("polarization index")), qPrintable(after)); // criteria named
}

// Conditions entered for a session are saved in a file derived from the journal's path, and
// reopening that journal restores both the conditions and the verdict.
void TestInsulationTestsWindow::conditionsKeptBesideJournal()
{
    WindowFixture source;
    TestStream s;
    s.timedTest(0, 0, 70, 500.0);
    s.blank(71000);
    deliverAll(source, s.take());
    // Syncing writes the journal, so it has a path before the window opens and ties its conditions
    // to it.
    source.window->syncJournal();
    const QString journal = source.window->journalFile();
    QVERIFY(!journal.isEmpty());
    source.window->showInsulationTests();
    InsulationTestsWindow* w = source.window->insulationTestsWindow();
    QCOMPARE(w->journalPath(), journal);

    SessionConditions entered;
    entered.asset = QStringLiteral("motor 3");
    entered.testPoint = QStringLiteral("U\u2013E");
    entered.ratedKv = 6.6;
    entered.winding = InsulationCriteria::Winding::Form;
    entered.thermalClass = InsulationCriteria::ThermalClass::F;
    entered.insulationCelsius = 30.0;
    entered.ambientCelsius = 22.5;
    entered.humidityPercent = 65.0;
    entered.referenceCelsius = 20.0;
    entered.notes = QStringLiteral("after cleaning");
    w->setConditions(entered);
    // pathFor derives the conditions file from the journal path alone; the reopened session below
    // finds the same file this way.
    const QString kept = SessionConditions::pathFor(journal);
    QVERIFY(QFileInfo::exists(kept));
    bool ok = false;
    // The loaded conditions must compare equal to every entered field, and ok must report that
    // loading succeeded.
    QCOMPARE(SessionConditions::load(kept, &ok), entered);
    QVERIFY(ok);
    const QString verdict = cell(w, 0, InsulationTestsWindow::ColVerdict);

    // Another run reopens the session: the same tests, conditions and verdict.
    WindowFixture reopened;
    reopened.window->openSession(journal);
    reopened.window->showInsulationTests();
    InsulationTestsWindow* again = reopened.window->insulationTestsWindow();
    QCOMPARE(again->conditions(), entered);
    QCOMPARE(again->findChild<QComboBox*>(QStringLiteral("conditionTestPoint"))->currentText(),
             entered.testPoint);
    // The reference combo shows index 1 for the 20 °C reference entered above.
    QCOMPARE(again->findChild<QComboBox*>(QStringLiteral("conditionReference"))->currentIndex(), 1);
    QVERIFY(again->findChild<QLabel*>(QStringLiteral("testsFile"))
                ->text()
                .contains(QFileInfo(journal).fileName()));
    QCOMPARE(again->list()->rowCount(), 1);
    QCOMPARE(cell(again, 0, InsulationTestsWindow::ColVerdict), verdict);
    // The reloaded test was closed by its blank record, so it must not come back as running.
    QVERIFY(!cell(again, 0, InsulationTestsWindow::ColDuration).contains(QStringLiteral("running")));
}

// Writes a PDF report of the selected test, then reads its text back through pdftotext to check
// what it names.
void TestInsulationTestsWindow::reportOfSelectedTest()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the report back");
    WindowFixture f;
    TestStream s;
    s.timedTest(0, 0, 70, 500.0);
    s.blank(71000);
    deliverAll(f, s.take());
    f.window->syncJournal();
    f.window->showInsulationTests();
    InsulationTestsWindow* w = f.window->insulationTestsWindow();
    SessionConditions entered;
    entered.asset = QStringLiteral("Feed pump \u00d63/B");
    entered.testPoint = QStringLiteral("V\u2013E");
    w->setConditions(entered);
    w->findChild<QLineEdit*>(QStringLiteral("edtOperator"))->setText(QStringLiteral("A. Tester"));
    w->list()->selectRow(0);

    QTemporaryDir dir;
    const QString typed = dir.filePath(QStringLiteral("pump"));
    QString offered;
    // The watcher runs for each modal widget that appears. For the save dialog it records the
    // offered file name, then accepts the typed path, which has no suffix.
    ModalWatcher save([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            ModalWatcher::acceptFileDialog(dialog, typed);
        }
    });
    w->findChild<QPushButton*>(QStringLiteral("btnReport"))->click();
    // Exactly one modal must have appeared, which was the save dialog.
    QCOMPARE(save.seen(), 1);
    // Offered: the asset, with no character a file name cannot hold, and the test's day.
    const QString day = f.window->insulationTestsWindow()->list()->item(0, 0)->text().left(10);
    // The slash in the asset's name becomes a hyphen, and the day is the first ten characters of
    // the row's first column. For example, "Feed pump Ö3/B" is offered as "Feed pump Ö3-B
    // <day>.pdf".
    QCOMPARE(offered, QStringLiteral("Feed pump \u00d63-B %1.pdf").arg(day));

    // The suffix is added; the document names the asset, the point, the operator and the
    // journal lines the test came from.
    const QString pdf = typed + QStringLiteral(".pdf");
    QVERIFY(QFileInfo::exists(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Waits up to 60 seconds for pdftotext before the test fails.
    QVERIFY(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& want : {entered.asset, entered.testPoint, QStringLiteral("A. Tester"),
                                QFileInfo(f.window->journalFile()).fileName()})
        QVERIFY2(words.contains(want), qPrintable(want));
    // The test was matched with its lines in the journal, so their hash is printed.
    QVERIFY(words.contains(QStringLiteral("sha256sum")));
    QVERIFY(!words.contains(QStringLiteral("Not from a journal.")));

    // The operator's name is kept for the next run of the program.
    auto* name = w->findChild<QLineEdit*>(QStringLiteral("edtOperator"));
    // setText does not emit editingFinished, so the signal is emitted by hand to make the window
    // store the name.
    emit name->editingFinished();
    WindowFixture next;
    // The next fixture reads the same settings directory, so the stored operator name has to come
    // back from there.
    next.window->setSettingsDirectory(f.settingsDir.path());
    next.window->showInsulationTests();
    QCOMPARE(
        next.window->insulationTestsWindow()->findChild<QLineEdit*>(QStringLiteral("edtOperator"))->text(),
        QStringLiteral("A. Tester"));
}

// Each row names an action to take on a running test and the End value the test must then carry.
void TestInsulationTestsWindow::runningTestEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<InsulationTest::End>("end");
    QTest::newRow("link closed") << QStringLiteral("close") << InsulationTest::End::LinkClosed;
    QTest::newRow("resistance deleted") << QStringLiteral("delete") << InsulationTest::End::Cleared;
}

void TestInsulationTestsWindow::runningTestEnds()
{
    QFETCH(QString, how);
    QFETCH(InsulationTest::End, end);
    WindowFixture f;
    TestStream s;
    // With no blank record after it, the 40-second test is still running when the action is taken.
    s.timedTest(0, 0, 40, 500.0);
    deliverAll(f, s.take());
    TestFinder* finder = f.window->testFinder();
    QCOMPARE(finder->tests().size(), 1);
    QVERIFY(finder->tests().first().running());
    if (how == QLatin1String("close")) {
        // Emitting the meter's closed signal stands for the link closing.
        emit f.window->meter()->closed();
    } else {
        // Deleting asks for confirmation; the watcher answers Yes so the delete goes ahead, and
        // seen() proves the question was asked once.
        ModalWatcher yes([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->button(QMessageBox::Yes)->click();
        });
        f.find<QAction>("actionDelete")->trigger();
        QCOMPARE(yes.seen(), 1);
    }
    QCOMPARE(finder->tests().first().end, end);
}

// Rows 0 and 1 are the two timed tests; row 2 is the result recalled from the tester's memory.
void TestInsulationTestsWindow::selectedTestMarkedOnMainChart_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("first live test") << 0;
    QTest::newRow("second live test") << 1;
    QTest::newRow("stored result") << 2;
}

void TestInsulationTestsWindow::selectedTestMarkedOnMainChart()
{
    QFETCH(int, row);
    WindowFixture f;
    TestStream s;
    s.timedTest(0, 0, 40, 500.0);
    s.blank(41000);
    s.timedTest(60000, 0, 30, 300.0);
    s.blank(91000);
    // Played back from memory: on the chart at the tester's clock, a day before the others.
    s.recallAndStored(100000, 3, 200.0, 130, 0);
    deliverAll(f, s.take());
    auto* chart = f.find<DMMChart>("chart");
    f.window->showInsulationTests();
    InsulationTestsWindow* w = f.window->insulationTestsWindow();
    // Events are processed so the finder's signals reach the window through its timer before the
    // rows are counted.
    QCoreApplication::processEvents();
    QCOMPARE(w->list()->rowCount(), 3);

    w->list()->selectRow(row);
    QVERIFY(chart->hasHighlight());
    // The span runs from the chart point of the test's first reading to that of its last.
    const InsulationTest& test = f.window->testFinder()->tests().at(row);
    const bool stored = test.origin == InsulationTest::Origin::Stored;
    QCOMPARE(stored, row == 2);
    const QDateTime start = stored ? test.measureTime : test.startTime;
    const QDateTime end = stored ? test.measureTime : test.endTime;
    QCOMPARE(chart->highlightFrom(), start);
    QCOMPARE(chart->highlightTo(), end);
    int inside = 0;
    bool first = false;
    bool last = false;
    // Counts points of the chart's first line inside the span, and checks that points exist
    // exactly at both ends. A stored test has a single point; a live test has one per sample.
    for (const ChartPoint* p : chart->line(0)->points()) {
        inside += p->time >= start && p->time <= end;
        first = first || p->time == start;
        last = last || p->time == end;
    }
    QVERIFY(first);
    QVERIFY(last);
    QCOMPARE(inside, stored ? 1 : test.samples.size());

    // Nothing selected, nothing marked; a selection comes back with its mark.
    w->list()->clearSelection();
    QVERIFY(!chart->hasHighlight());
    w->list()->selectRow(row);
    QCOMPARE(chart->highlightFrom(), start);

    // Closing the window takes the mark away; opening it again shows the selected test's.
    w->close();
    QVERIFY(!chart->hasHighlight());
    f.window->showInsulationTests();
    QVERIFY(chart->hasHighlight());
    QCOMPARE(chart->highlightTo(), end);
}

// Paints a synthetic curve and finds its parts by colour at the positions the view's own axis
// functions give.
void TestInsulationTestsWindow::curveDrawnOnItsAxis()
{
    TestCurveView::Data data;
    // Samples every 2 s from 1 to 599 s, following 1 GΩ·(t/60)^0.3. That gives 1 GΩ at 60 s and
    // about 2 GΩ (log 9.3) near 600 s, hence the logHigh bound checked below.
    for (int t = 1; t <= 600; t += 2) {
        InsulationTest::Sample s;
        s.seconds = t;
        s.ohms = 1e9 * std::pow(t / 60.0, 0.3);
        data.samples << s;
    }
    // Over range at the end: a tick at the top edge, not a value.
    InsulationTest::Sample over;
    over.seconds = 601;
    over.ohms = std::nan("");
    over.overRange = true;
    data.samples << over;
    // The 100 MΩ minimum pulls the axis down to log 8.
    data.minimumOhms = 1e8;

    const QRect area(0, 0, 640, 400);
    QImage image(area.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    TestCurveView::paint(painter, area, data);
    // The font metrics are taken from the painter that drew, so plotRect below finds the same plot
    // the paint used.
    const QFontMetrics fm = painter.fontMetrics();
    painter.end();

    const TestCurveView::Axis axis = TestCurveView::axisFor(data);
    const QRectF plot = TestCurveView::plotRect(area, fm);
    QVERIFY(axis.logLow <= 8.0 && axis.logHigh >= 9.0 + 0.3);
    auto isRed = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100; };
    auto isBlue = [](QRgb c) { return qBlue(c) > 130 && qRed(c) < 80; };
    // The minimum line lies on the row the axis puts 100 MΩ at.
    const int y = qRound(TestCurveView::yOf(axis, plot, 1e8));
    int red = 0;
    // Rows y−1 and y+1 are also accepted to allow for rounding. More than a third of the plot's
    // width must be red for the line to count.
    for (int x = int(plot.left()) + 1; x < int(plot.right()); ++x)
        red += isRed(image.pixel(x, y)) || isRed(image.pixel(x, y - 1)) || isRed(image.pixel(x, y + 1));
    QVERIFY2(red > plot.width() / 3, qPrintable(QString::number(red)));
    // The curve's ink inside the plot, where the 1-minute reading is.
    const int x60 = qRound(TestCurveView::xOf(axis, plot, 60.0));
    const int y60 = qRound(TestCurveView::yOf(axis, plot, 1e9));
    QVERIFY(plot.contains(QPointF(x60, y60)));
    bool ink = false;
    // The blue curve is looked for within 3 pixels above or below the 1-minute point.
    for (int dy = -3; dy <= 3 && !ink; ++dy)
        ink = isBlue(image.pixel(x60, y60 + dy));
    QVERIFY(ink);
    // The over-range tick at the top edge.
    const int xOver = qRound(TestCurveView::xOf(axis, plot, 601.0));
    bool tick = false;
    for (int dx = -1; dx <= 1 && !tick; ++dx)
        tick = isBlue(image.pixel(xOver + dx, int(plot.top()) + 3));
    QVERIFY(tick);
}

// Pixel sizes run from small text to text far larger than usual, to push the labels toward the
// edges.
void TestInsulationTestsWindow::curveLabelsInsideAtAnyFontSize_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("small") << 9;
    QTest::newRow("usual") << 13;
    QTest::newRow("large screen font") << 20;
    QTest::newRow("very large") << 30;
}

// The decade labels on the left and the staggered mark names above stay inside the picture
// however large the font: text pushed past an edge is cut off on screen and in the report.
void TestInsulationTestsWindow::curveLabelsInsideAtAnyFontSize()
{
    QFETCH(int, pixelSize);
    TestCurveView::Data data;
    // Samples every 5 s from 1 to 616 s.
    for (int t = 1; t <= 620; t += 5) {
        InsulationTest::Sample s;
        s.seconds = t;
        s.ohms = 3e10 * std::pow(t / 60.0, 0.3); // up to 100 GΩ: the widest decade labels
        data.samples << s;
    }
    const QRect area(0, 0, 700, 460);
    QImage image(area.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    TestCurveView::paint(painter, area, data);
    const QFontMetrics fm = painter.fontMetrics();
    painter.end();

    // Any pixel darker than mid-grey counts as ink.
    auto inkIn = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // Nothing touches the left or top edge; there is ink left of the plot (the labels).
    QVERIFY(!inkIn(QRect(0, 0, 2, area.height())));
    QVERIFY(!inkIn(QRect(0, 0, area.width(), 2)));
    const QRectF plot = TestCurveView::plotRect(area, fm);
    // The label area stops 5 pixels short of the plot's left edge, so the plot frame itself is not
    // taken for a label.
    QVERIFY(inkIn(QRect(2, int(plot.top()), int(plot.left()) - 6, int(plot.height()))));
    // The names of all four marks are above the plot, on two rows.
    QVERIFY(inkIn(QRect(int(plot.left()), 2, int(plot.width()), int(plot.top()) - 4)));
    // The labels must not fit by shrinking the plot: it keeps over half the width and over a third
    // of the height.
    QVERIFY(plot.width() > area.width() / 2 && plot.height() > area.height() / 3);
}

// A netbook's 600 lines must hold the whole window: its lower part held the report buttons'
// fields and the conditions, out of reach below the screen's edge.
void TestInsulationTestsWindow::fitsTheScreen()
{
    TestFinder finder;
    QWidget parent;
    // The window is given a parent only so that its screen can be found; its own size is compared
    // with that screen's available area.
    InsulationTestsWindow w(&finder, &parent);
    const QSize room = parent.screen()->availableGeometry().size();
    QVERIFY2(w.height() <= room.height() && w.width() <= room.width(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(w.width())
                            .arg(w.height())
                            .arg(room.width())
                            .arg(room.height())));
    // The 600-line limit is checked against the size hint, so it holds whatever screen the test
    // happens to run on.
    QVERIFY(w.minimumSizeHint().height() <= 600);
}

// Each row sets the number of samples, taken 0.5 s apart, their relative scatter, and the block
// length used for over-range runs.
void TestInsulationTestsWindow::longCurveThinnedToItsExtent_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("noise");       // relative scatter of the readings
    QTest::addColumn<int>("overRangeEvery"); // 0: never
    QTest::newRow("ten minutes, every reading kept") << 300 << 0.0 << 0;
    QTest::newRow("a day, smooth") << 200000 << 0.0 << 0;
    QTest::newRow("a day, scattered") << 200000 << 0.2 << 0;
    QTest::newRow("a day with over-range runs") << 200000 << 0.05 << 9000;
}

// The thinned line must cover what the polyline through every reading covers, while holding a
// few points a column instead of every reading.
void TestInsulationTestsWindow::longCurveThinnedToItsExtent()
{
    QFETCH(int, count);
    QFETCH(double, noise);
    QFETCH(int, overRangeEvery);
    QVector<InsulationTest::Sample> samples;
    // A linear congruential generator with a fixed seed gives the same scatter on every run. The
    // top 24 bits map to [−0.5, 0.5), so a noise of 0.2 spreads readings by ±10 %.
    quint32 seed = 12345;
    for (int i = 0; i < count; ++i) {
        InsulationTest::Sample s;
        s.seconds = 1.0 + i * 0.5;
        seed = seed * 1664525u + 1013904223u;
        const double scatter = noise * (double(seed >> 8) / double(1u << 24) - 0.5);
        s.ohms = 1e9 * std::pow(s.seconds / 60.0, 0.3) * (1.0 + scatter);
        // With a block of 9000, the samples whose index modulo 9000 lies between 8801 and 8999 are
        // over range, which gives a run of 199 at the end of each block.
        if (overRangeEvery > 0 && i % overRangeEvery > overRangeEvery - 200) {
            s.ohms = std::nan("");
            s.overRange = true;
        }
        samples << s;
    }
    TestCurveView::Data data;
    data.samples = samples;
    const QRect area(0, 0, 500, 320);
    const QFontMetrics fm{QFont()};
    const QRectF plot = TestCurveView::plotRect(area, fm);
    const TestCurveView::Axis axis = TestCurveView::axisFor(data);

    int ticks = 0;
    // The callback is called once for each over-range tick the path builder places; ticks counts
    // those calls.
    const QPainterPath thin = TestCurveView::curvePath(axis, plot, samples, [&](double) { ++ticks; });
    // Per quarter-pixel column the thinned line reaches exactly as high and as low as the
    // readings there, and it breaks where they break.
    struct Extent
    {
        // The far-off starting values make the first widen set both top and bottom to the first y.
        double top = 1e300;
        double bottom = -1e300;
    };
    QMap<qint64, Extent> readings;
    QMap<qint64, Extent> drawn;
    // Quarter-pixel columns counted from the plot's left edge: x = left + 2.3 falls in column
    // floor(9.2) = 9.
    auto columnOf = [&](double x) { return qint64(std::floor((x - plot.left()) * 4.0)); };
    auto widen = [](Extent& e, double y) {
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
    };
    int runs = 0;
    bool open = false;
    // runs counts the stretches of readings between over-range samples; each stretch must start
    // its own sub-path.
    for (const InsulationTest::Sample& s : samples) {
        if (s.overRange) {
            open = false;
            continue;
        }
        runs += open ? 0 : 1;
        open = true;
        const double x = TestCurveView::xOf(axis, plot, s.seconds);
        widen(readings[columnOf(x)], TestCurveView::yOf(axis, plot, s.ohms));
    }
    int moves = 0;
    // Every element of the path, moves included, widens the column it falls in, so drawn points
    // outside the readings' extent would show up.
    for (int i = 0; i < thin.elementCount(); ++i) {
        const QPainterPath::Element e = thin.elementAt(i);
        moves += e.isMoveTo() ? 1 : 0;
        widen(drawn[columnOf(e.x)], e.y);
    }
    QCOMPARE(moves, runs);
    QCOMPARE(drawn.keys(), readings.keys());
    for (auto it = readings.cbegin(); it != readings.cend(); ++it) {
        QCOMPARE(drawn.value(it.key()).top, it->top);
        QCOMPARE(drawn.value(it.key()).bottom, it->bottom);
    }
    // A few points a quarter-pixel column, not one a reading.
    QVERIFY2(thin.elementCount() <= qMin(count, 4 * 4 * int(plot.width() + 1) + 4 * ticks),
             qPrintable(QString::number(thin.elementCount())));
    // One over-range tick a pixel column that holds over-range readings.
    QSet<qint64> overColumns;
    for (const InsulationTest::Sample& s : samples) {
        if (s.overRange)
            overColumns.insert(qint64(std::floor(TestCurveView::xOf(axis, plot, s.seconds) - plot.left())));
    }
    QCOMPARE(ticks, overColumns.size());
}

void TestInsulationTestsWindow::ohmsUnits_data()
{
    QTest::addColumn<double>("ohms");
    QTest::addColumn<QString>("text");
    QTest::newRow("ohms") << 470.0 << QStringLiteral("470 \u03a9");
    QTest::newRow("kilo") << 12300.0 << QStringLiteral("12.3 k\u03a9");
    QTest::newRow("mega") << 5.0e6 << QStringLiteral("5.00 M\u03a9");
    QTest::newRow("giga") << 2.36e9 << QStringLiteral("2.36 G\u03a9");
    QTest::newRow("tera") << 1.5e13 << QStringLiteral("15.0 T\u03a9");
    QTest::newRow("over range") << std::nan("") << QStringLiteral("OL");
}

void TestInsulationTestsWindow::ohmsUnits()
{
    QFETCH(double, ohms);
    QFETCH(QString, text);
    QCOMPARE(OhmsText::format(ohms), text);
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestInsulationTestsWindow)
#include "tst_insulationtestswindow.moc"
