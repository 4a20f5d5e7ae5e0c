/*
 * Drives a DMMChart with synthetic mouse, wheel and timer events and checks its hover indicator,
 * its drag-to-zoom and wheel-zoom window, its partial repaints and its saved images. Each test
 * builds a chart through setUp, which fills it, shows it with a 700 x 400 plot and paints it once.
 * The test then addresses the plot through at, which turns plot coordinates into widget
 * coordinates. The fixture's press, moveTo, release and drag helpers produce the mouse input, and
 * settle is called before paint counts are compared. Most window checks come after a snapshot of
 * the painted chart.
 */
#include "chartfixture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace chartfixture;

namespace {

// 100 points on a 700 x 400 plot: point k sits at plot x = 7k.
bool setUp(DMMChart& chart, int points = 100)
{
    // Values come from the fixture's ramp; the geometry checks depend only on the point count and
    // the 700-pixel plot width.
    fill(chart, ramp(points, 550));
    // A false return lets the caller's QVERIFY fail the test instead of running checks against a
    // chart with no plot.
    if (!showWithPlot(chart, 700, 400))
        return false;
    snapshot(chart);
    return true;
}

QPoint at(const DMMChart& chart, int x, int y)
{
    // With the default margins the plot's corner is at (60, 40), so at(chart, 100, 50) is widget
    // (160, 90), as press_data pairs them.
    return chart.plotRect().topLeft() + QPoint(x, y);
}

void wheel(DMMChart& chart, const QPoint& pos, int delta)
{
    // Angle delta only, vertical, with no pixel delta; 120 is one notch in Qt's units, and in
    // these tests a positive delta zooms in.
    QWheelEvent e(QPointF(pos), QPointF(chart.mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent synchronously, so the chart has handled the event when wheel returns.
    QCoreApplication::sendEvent(&chart, &e);
}

QTimer* indicatorTimer(DMMChart& chart)
{
    // Found by object name; a null result makes the callers' QVERIFY(timer) fail.
    return chart.findChild<QTimer*>(QStringLiteral("tmrIndicator"));
}

// Notes the region of every paint it receives, so a test can keep a copy of the screen as a window
// system does: only those regions painted again, the rest left as it was.
class RegionNotingChart : public DMMChart
{
public:
    // Regions in the order the paints arrived; the caller clears it before each step.
    QVector<QRegion> regions;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        regions << event->region();
        DMMChart::paintEvent(event);
    }
};

// Zooms the 100-point chart to points 10 .. 49.
void zoomTo10to49(DMMChart& chart)
{
    // Plot x 70 is point 10 and x 350 is point 50, which the drag leaves out: the window becomes
    // 10 .. 49 and its scale 700 / 40 = 17.5.
    drag(&chart, at(chart, 70, 50), at(chart, 350, 200));
    snapshot(chart);
}

} // namespace

// Each private slot is a Qt Test function; a slot with a _data twin runs once per row that twin
// adds, reading the columns with QFETCH.
class TestChartInteraction : public QObject
{
    Q_OBJECT
private slots:
    // The geometry below assumes value labels that fit the default margins.
    void initTestCase() { useCompactFont(); }
    void indexAtX_data();
    void indexAtX();
    void hoverMovesIndicatorOnlyToNewPoints();
    void indicatorHidesWhenTimerFires();
    void partialRepaintsShowWhatWholeOnesShow_data();
    void partialRepaintsShowWhatWholeOnesShow();
    void press_data();
    void press();
    void zoom_data();
    void zoom();
    void nestedZoomThenDragLeft();
    void releaseOfAnyButtonEndsDrag_data();
    void releaseOfAnyButtonEndsDrag();
    void addPointWhileHeld_data();
    void addPointWhileHeld();
    void resizeKeepsZoomWindow();
    void wheelZoomsAroundPointer_data();
    void wheelZoomsAroundPointer();
    void wheelOutReturnsToFollowing();
    void wheelWithoutWindow();
    void clearPointsDuringZoom();
    void clearPointsDuringDrag();
    void saveImage_data();
    void saveImage();
    void saveImageNeverPainted();
    void savedJpegRecognisedByFile();
    void savedImageShowsIndicatorAndRectangle();
};

// Rows give a point count, a plot x and the nearest index; x outside the plot is held to its edge.
void TestChartInteraction::indexAtX_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("index");

    QTest::addRow("left edge") << 100 << 0 << 0;
    // x = 3 is 3 from point 0 and 4 from point 1; x = 4 is 4 from point 0 and 3 from point 1.
    QTest::addRow("nearer the first") << 100 << 3 << 0;
    QTest::addRow("nearer the second") << 100 << 4 << 1;
    QTest::addRow("exactly on a point") << 100 << 7 << 1;
    QTest::addRow("left of the plot") << 100 << -5 << 0;
    // The last point is at 99 * 7 = 693, so everything right of it maps to 99.
    QTest::addRow("right of the last point") << 100 << 697 << 99;
    QTest::addRow("right edge") << 100 << 700 << 99;
    QTest::addRow("right of the plot") << 100 << 701 << 99;
    // 175 points: 4 pixels apart, so a pixel can lie halfway.
    QTest::addRow("tie goes to the earlier point") << 175 << 6 << 1;
    QTest::addRow("tie at the start") << 175 << 2 << 0;
    QTest::addRow("single point") << 1 << 350 << 0;
    // With no points the answer is -1 wherever x is.
    QTest::addRow("no points, inside") << 0 << 10 << -1;
    QTest::addRow("no points, left") << 0 << -5 << -1;
    QTest::addRow("no points, right") << 0 << 800 << -1;
}

void TestChartInteraction::indexAtX()
{
    QFETCH(int, points);
    QFETCH(int, x);
    QFETCH(int, index);
    DMMChart chart;
    QVERIFY(setUp(chart, points));
    QCOMPARE(chart.viewport().indexAtX(x), index);
}

void TestChartInteraction::hoverMovesIndicatorOnlyToNewPoints()
{
    // CountingChart's paints counter lets repaints be counted.
    CountingChart chart;
    QVERIFY(setUp(chart));
    // Pending paints are let through before the base count is taken.
    settle();
    QTimer* timer = indicatorTimer(chart);
    QVERIFY(timer);
    int paints = chart.paints;

    // Plot x 70 is point 10 exactly.
    moveTo(&chart, at(chart, 70, 100));
    QCOMPARE(chart.indicatorIndex(), 10);
    QVERIFY(chart.isIndicatorVisible());
    QVERIFY(timer->isActive());
    // The indicator's hide timer runs for 3000 ms.
    QCOMPARE(timer->interval(), 3000);
    settle();
    // Exactly one repaint for the indicator's move.
    QCOMPARE(chart.paints, paints + 1);
    paints = chart.paints;

    // Still nearest to point 10: no repaint, and the flag drops.
    moveTo(&chart, at(chart, 72, 300));
    // 72 / 7 is about 10.3, still nearest point 10.
    QCOMPARE(chart.indicatorIndex(), 10);
    QVERIFY(!chart.isIndicatorVisible());
    settle();
    QCOMPARE(chart.paints, paints);

    // 77 is point 11 exactly, so the indicator moves and shows again.
    moveTo(&chart, at(chart, 77, 100));
    QCOMPARE(chart.indicatorIndex(), 11);
    QVERIFY(chart.isIndicatorVisible());
    settle();
    QCOMPARE(chart.paints, paints + 1);

    // Outside the plot the pointer is held at its edges; only x counts.
    moveTo(&chart, QPoint(5, 5));
    // Widget (5, 5) is above and left of the plot, held to plot x 0.
    QCOMPARE(chart.indicatorIndex(), 0);
    // Near the widget's bottom-right corner, right of the plot, held to its right edge and so to
    // point 99.
    moveTo(&chart, QPoint(chart.width() - 2, chart.height() - 2));
    QCOMPARE(chart.indicatorIndex(), 99);
}

void TestChartInteraction::indicatorHidesWhenTimerFires()
{
    CountingChart chart;
    QVERIFY(setUp(chart));
    QTimer* timer = indicatorTimer(chart);
    QVERIFY(timer);

    // Plot x 140 is point 20.
    moveTo(&chart, at(chart, 140, 100));
    QVERIFY(chart.isIndicatorVisible());
    settle();
    const int paints = chart.paints;
    // start(1) restarts the same timer with a 1 ms interval, so its timeout runs as it would after
    // 3000 ms; QTRY_VERIFY turns the event loop until it has.
    timer->start(1); // instead of waiting three seconds
    QTRY_VERIFY(!chart.isIndicatorVisible());
    // Hiding keeps the index; only the visible flag falls.
    QCOMPARE(chart.indicatorIndex(), 20);
    settle();
    // Hiding costs exactly one repaint, and the timer is not left running.
    QCOMPARE(chart.paints, paints + 1);
    QVERIFY(!timer->isActive());

    // The same point does not bring it back; another one does.
    moveTo(&chart, at(chart, 141, 100));
    // 141 is still nearest point 20.
    QVERIFY(!chart.isIndicatorVisible());
    QVERIFY(!timer->isActive());
    // 147 is point 21, and showing it restarts the timer.
    moveTo(&chart, at(chart, 147, 100));
    QVERIFY(chart.isIndicatorVisible());
    QCOMPARE(chart.indicatorIndex(), 21);
    QVERIFY(timer->isActive());
}

// A move repaints only where the indicator leaves and arrives; the screen must end up as a whole
// repaint would paint it.
void TestChartInteraction::partialRepaintsShowWhatWholeOnesShow_data()
{
    QTest::addColumn<QVector<int>>("path"); // points hovered in turn; -1 lets the timer hide the indicator
    QTest::addRow("along the plot") << QVector<int>{10, 50, 51, 12};
    QTest::addRow("texts flipped left near the right edge") << QVector<int>{95, 99, 60, 98};
    QTest::addRow("back and forth") << QVector<int>{30, 70, 30, 70};
    // Each -1 step calls the timeout slot directly instead of waiting.
    QTest::addRow("hidden by the timer, then shown again") << QVector<int>{40, -1, 41, -1};
}

void TestChartInteraction::partialRepaintsShowWhatWholeOnesShow()
{
    QFETCH(QVector<int>, path);
    RegionNotingChart chart;
    QVERIFY(setUp(chart));
    // The kept copy starts as one whole paint of the chart.
    QImage screen = snapshot(chart);
    for (const int k : path) {
        // Only the regions painted during this step are replayed into the copy.
        chart.regions.clear();
        if (k < 0)
            chart.slotTmrIndicatorTimeout();
        else
            moveTo(&chart, at(chart, 7 * k, 100));
        settle();
        const QVector<QRegion> painted = chart.regions;
        // Every step changes the screen, so each must paint something.
        QVERIFY(!painted.isEmpty());
        // Painted again into the kept copy, region by region, with nothing filled first (render
        // puts the region's top-left corner at the offset).
        for (const QRegion& region : painted)
            chart.render(&screen, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        // A fresh whole paint must match the copy patched only in the painted regions; a mismatch
        // means a region was left out or painted differently.
        QCOMPARE(screen, snapshot(chart));
    }
}

void TestChartInteraction::press_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QPoint>("pos"); // widget coordinates
    QTest::addColumn<bool>("selecting");
    QTest::addColumn<QPoint>("start"); // plot coordinates

    QTest::addRow("left inside") << int(Qt::LeftButton) << false << QPoint(160, 90) << true
                                 << QPoint(100, 50);
    // A press outside the plot starts the rectangle at the nearest plot corner: (10, 5) becomes
    // (0, 0), and (775, 475), which is plot (715, 435), becomes (700, 400).
    QTest::addRow("left above and left of the plot")
        << int(Qt::LeftButton) << false << QPoint(10, 5) << true << QPoint(0, 0);
    QTest::addRow("left below and right of the plot")
        << int(Qt::LeftButton) << false << QPoint(775, 475) << true << QPoint(700, 400);
    // Other buttons start nothing.
    QTest::addRow("right button") << int(Qt::RightButton) << false << QPoint(160, 90) << false << QPoint();
    QTest::addRow("left on a chart without points")
        << int(Qt::LeftButton) << true << QPoint(160, 90) << false << QPoint();
}

void TestChartInteraction::press()
{
    QFETCH(int, button);
    QFETCH(bool, cleared);
    QFETCH(QPoint, pos);
    QFETCH(bool, selecting);
    QFETCH(QPoint, start);

    DMMChart chart;
    QVERIFY(setUp(chart));
    // Point 30 at plot x 210 is shown first, so the press's effect on the indicator can be seen.
    moveTo(&chart, at(chart, 210, 100));
    QCOMPARE(chart.indicatorIndex(), 30);
    if (cleared)
        chart.clearPoints();

    chartfixture::press(&chart, pos, Qt::MouseButton(button));
    QCOMPARE(chart.isSelecting(), selecting);
    if (selecting) {
        // A plain press with no move: start and end are the same point.
        QCOMPARE(chart.selStart(), start);
        QCOMPARE(chart.selEnd(), start);
        // Starting a selection takes the indicator away: index -1 and hidden.
        QCOMPARE(chart.indicatorIndex(), -1);
        QVERIFY(!chart.isIndicatorVisible());
    } else {
        // Otherwise the press leaves the hovered indicator as it was.
        QCOMPARE(chart.indicatorIndex(), 30);
        QVERIFY(chart.isIndicatorVisible());
    }
}

void TestChartInteraction::zoom_data()
{
    QTest::addColumn<bool>("startZoomed"); // on points 10 .. 49 first
    QTest::addColumn<QPoint>("from");      // plot coordinates
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zoomHold");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // In these rows the window runs from the first point at or right of the start x to the last
    // point left of the end x: 70 .. 350 keeps 10 .. 49, and 72 .. 354 keeps 11 (x 77) .. 50 (x
    // 350).
    QTest::addRow("right and down") << false << QPoint(70, 50) << QPoint(350, 200) << true << 10 << 49;
    QTest::addRow("edges between points") << false << QPoint(72, 10) << QPoint(354, 390) << true << 11 << 50;
    // An end past the plot is held to its edge, which keeps everything through point 99.
    QTest::addRow("past the plot's corner")
        << false << QPoint(70, 50) << QPoint(900, 600) << true << 10 << 99;
    // From x 71 to 84 only point 11 at x 77 is inside; without an earlier zoom the chart keeps
    // following all 100 points.
    QTest::addRow("one point inside") << false << QPoint(71, 50) << QPoint(84, 200) << false << 0 << 99;
    QTest::addRow("no point inside") << false << QPoint(71, 50) << QPoint(76, 200) << false << 0 << 99;
    QTest::addRow("one point inside keeps a zoom")
        << true << QPoint(71, 50) << QPoint(84, 200) << true << 10 << 49;
    // A start right of point 99 sets the hold while the window stays at all 100 points.
    QTest::addRow("from right of the last point freezes")
        << false << QPoint(697, 10) << QPoint(700, 300) << true << 0 << 99;
    // From x 0 to 3 only point 0 is inside, yet the window is widened to 0 .. 1.
    QTest::addRow("last index at least 1") << false << QPoint(0, 0) << QPoint(3, 50) << true << 0 << 1;
    // A drag that is not both rightward and downward, a click included, returns to following all
    // points.
    QTest::addRow("drag left") << false << QPoint(350, 50) << QPoint(70, 200) << false << 0 << 99;
    QTest::addRow("drag up") << false << QPoint(70, 200) << QPoint(350, 50) << false << 0 << 99;
    QTest::addRow("drag left ends a zoom") << true << QPoint(350, 50) << QPoint(70, 200) << false << 0 << 99;
    QTest::addRow("drag up ends a zoom") << true << QPoint(70, 200) << QPoint(350, 50) << false << 0 << 99;
    QTest::addRow("click ends a zoom") << true << QPoint(200, 200) << QPoint(200, 200) << false << 0 << 99;
    QTest::addRow("straight right ends a zoom")
        << true << QPoint(70, 200) << QPoint(350, 200) << false << 0 << 99;
}

void TestChartInteraction::zoom()
{
    QFETCH(bool, startZoomed);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, zoomHold);
    QFETCH(int, first);
    QFETCH(int, last);

    DMMChart chart;
    QVERIFY(setUp(chart));
    if (startZoomed) {
        zoomTo10to49(chart);
        QVERIFY(chart.viewport().isZoomHold());
    }
    drag(&chart, at(chart, from.x(), from.y()), at(chart, to.x(), to.y()));
    // The release ends the selection in every row.
    QVERIFY(!chart.isSelecting());
    // The hold flag is read before and after a paint, so painting must not change it.
    QCOMPARE(chart.viewport().isZoomHold(), zoomHold);
    snapshot(chart);
    QCOMPARE(chart.viewport().isZoomHold(), zoomHold);
    QCOMPARE(chart.viewport().firstIndex(), first);
    QCOMPARE(chart.viewport().lastIndex(), last);
    // Scale is plot width over window size: 700 / 40 = 17.5 for 10 .. 49.
    QCOMPARE(chart.viewport().xScale(), 700.0 / (last - first + 1));
    // One x position for each point in the window.
    QCOMPARE(chart.line(0)->pointX().size(), last - first + 1);
}

void TestChartInteraction::nestedZoomThenDragLeft()
{
    DMMChart chart;
    QVERIFY(setUp(chart));
    zoomTo10to49(chart);
    QCOMPARE(chart.viewport().xScale(), 17.5);

    // Window positions 5 .. 20 of the zoomed window: the new window is 15 .. 29.
    const QVector<int> px = chart.line(0)->pointX();
    // pointX holds the plot x of each window position, so px.at(5) is point 15 and px.at(20),
    // point 30, is the end left out.
    drag(&chart, at(chart, px.at(5), 20), at(chart, px.at(20), 300));
    snapshot(chart);
    QVERIFY(chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 15);
    QCOMPARE(chart.viewport().lastIndex(), 29);

    // A leftward drag from plot x 400 to 100 drops both zoom levels at once.
    drag(&chart, at(chart, 400, 100), at(chart, 100, 300));
    snapshot(chart);
    QVERIFY(!chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 0);
    QCOMPARE(chart.viewport().lastIndex(), 99);
}

void TestChartInteraction::releaseOfAnyButtonEndsDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::addRow("left") << int(Qt::LeftButton);
    QTest::addRow("right") << int(Qt::RightButton);
    QTest::addRow("middle") << int(Qt::MiddleButton);
}

void TestChartInteraction::releaseOfAnyButtonEndsDrag()
{
    QFETCH(int, button);
    DMMChart chart;
    QVERIFY(setUp(chart));
    chartfixture::press(&chart, at(chart, 70, 50));
    // The move carries the left button as held, as a real drag would.
    moveTo(&chart, at(chart, 350, 200), Qt::LeftButton);
    // Only the release's button changes between rows.
    release(&chart, at(chart, 350, 200), Qt::MouseButton(button));
    QVERIFY(!chart.isSelecting());
    snapshot(chart);
    QVERIFY(chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 10);
    QCOMPARE(chart.viewport().lastIndex(), 49);

    // Moves drive the indicator again, not the rectangle.
    moveTo(&chart, at(chart, 175, 100));
    // In the 10 .. 49 window at 17.5 pixels a point, plot x 175 gives 175 / 17.5 = 10, an index
    // counted within the window.
    QCOMPARE(chart.indicatorIndex(), 10);
    QVERIFY(chart.isIndicatorVisible());
}

void TestChartInteraction::addPointWhileHeld_data()
{
    QTest::addColumn<bool>("zoomed"); // otherwise a drag is in progress
    QTest::addRow("zoomed") << true;
    QTest::addRow("dragging") << false;
}

void TestChartInteraction::addPointWhileHeld()
{
    QFETCH(bool, zoomed);
    CountingChart chart;
    QVERIFY(setUp(chart));
    // Either hold: a zoom window, or a press that has started a rectangle.
    if (zoomed)
        zoomTo10to49(chart);
    else
        chartfixture::press(&chart, at(chart, 70, 50));
    settle();
    const int paints = chart.paints;
    const int first = chart.viewport().firstIndex();
    const int last = chart.viewport().lastIndex();

    // Two points added during the hold.
    fill(chart, {700, 800});
    settle();
    // No repaint while held, though the line already has the new points.
    QCOMPARE(chart.paints, paints);
    QCOMPARE(chart.line(0)->pointCount(), 102);
    snapshot(chart);
    // The window does not move to take them in.
    QCOMPARE(chart.viewport().firstIndex(), first);
    QCOMPARE(chart.viewport().lastIndex(), last);

    // Once the hold ends, the new points show.
    if (zoomed)
        drag(&chart, at(chart, 300, 100), at(chart, 100, 300));
    else
        release(&chart, at(chart, 70, 50));
    snapshot(chart);
    QCOMPARE(chart.viewport().firstIndex(), 0);
    // Following again, now with all 102 points.
    QCOMPARE(chart.viewport().lastIndex(), 101);
}

void TestChartInteraction::resizeKeepsZoomWindow()
{
    DMMChart chart;
    QVERIFY(setUp(chart));
    zoomTo10to49(chart);
    // Bottom margin 50 with left 60, top 40 and right 20: 980 x 590 leaves a 900 x 500 plot at
    // (60, 40).
    chart.setMarginBottom(50);
    chart.resize(980, 590);
    const QImage img = snapshot(chart);
    QCOMPARE(img.size(), QSize(980, 590));
    QCOMPARE(chart.plotRect(), QRect(60, 40, 900, 500));
    QVERIFY(chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 10);
    QCOMPARE(chart.viewport().lastIndex(), 49);
    // 900 / 40 points: the same window spread over the wider plot.
    QCOMPARE(chart.viewport().xScale(), 22.5);
}

void TestChartInteraction::wheelZoomsAroundPointer_data()
{
    QTest::addColumn<int>("x"); // plot coordinates of the pointer
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // One notch in: 80 of the 100 points, the point under the pointer stays under it.
    QTest::addRow("middle") << 350 << 10 << 89;
    QTest::addRow("left edge") << 0 << 0 << 79;
    QTest::addRow("right edge") << 700 << 20 << 99;
    QTest::addRow("a quarter in") << 175 << 5 << 84;
}

void TestChartInteraction::wheelZoomsAroundPointer()
{
    QFETCH(int, x);
    QFETCH(int, first);
    QFETCH(int, last);
    DMMChart chart;
    QVERIFY(setUp(chart));
    // The point under the pointer before the notch, as an index into all points.
    const int before = chart.viewport().indexAtX(x);
    wheel(chart, at(chart, x, 100), 120);
    QVERIFY(chart.viewport().isZoomHold());
    snapshot(chart);
    QCOMPARE(chart.viewport().firstIndex(), first);
    QCOMPARE(chart.viewport().lastIndex(), last);
    // indexAtX counts within the new window, so adding firstIndex gives an index into all points;
    // it may differ from before by one.
    QVERIFY(std::abs(chart.viewport().firstIndex() + chart.viewport().indexAtX(x) - before) <= 1);

    // The held window is the drag zoom's: new points stay out of it, a click ends it.
    fill(chart, {1, 2});
    snapshot(chart);
    // The new points, indices 100 and 101, stay outside the window.
    QCOMPARE(chart.viewport().lastIndex(), last);
    drag(&chart, at(chart, 200, 200), at(chart, 200, 200));
    snapshot(chart);
    QVERIFY(!chart.viewport().isZoomHold());
    // Following again, now through point 101.
    QCOMPARE(chart.viewport().lastIndex(), 101);
}

void TestChartInteraction::wheelOutReturnsToFollowing()
{
    DMMChart chart;
    QVERIFY(setUp(chart));
    zoomTo10to49(chart);
    wheel(chart, at(chart, 350, 100), -120);
    snapshot(chart);
    QVERIFY(chart.viewport().isZoomHold());
    // Each notch out divides the window size by 0.8, rounded: 40 becomes 50.
    QCOMPARE(chart.viewport().lastIndex() - chart.viewport().firstIndex() + 1, 50);
    // 63, 79, 99, then past all points: following again.
    for (int i = 0; i < 4; ++i)
        wheel(chart, at(chart, 350, 100), -120);
    snapshot(chart);
    QVERIFY(!chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 0);
    QCOMPARE(chart.viewport().lastIndex(), 99);
    // Zooming in never goes below two points.
    for (int i = 0; i < 40; ++i) {
        wheel(chart, at(chart, 350, 100), 120);
        snapshot(chart);
    }
    QVERIFY(chart.viewport().isZoomHold());
    // 40 notches in would shrink 100 points far below two; the window stops at 2.
    QCOMPARE(chart.viewport().lastIndex() - chart.viewport().firstIndex() + 1, 2);
}

void TestChartInteraction::wheelWithoutWindow()
{
    // No points, one point, and a wheel during a drag: nothing changes.
    DMMChart chart;
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    wheel(chart, at(chart, 350, 100), 120);
    QVERIFY(!chart.viewport().isZoomHold());
    // With one point there is nothing to narrow, and a notch out leaves the chart following.
    fill(chart, {5});
    snapshot(chart);
    wheel(chart, at(chart, 350, 100), 120);
    wheel(chart, at(chart, 350, 100), -120);
    snapshot(chart);
    QVERIFY(!chart.viewport().isZoomHold());
    // lastIndex 0 is the single point.
    QCOMPARE(chart.viewport().lastIndex(), 0);
    fill(chart, ramp(20, 3));
    snapshot(chart);
    // The press starts a drag, and the wheel during it changes nothing.
    chartfixture::press(&chart, at(chart, 100, 100));
    wheel(chart, at(chart, 350, 100), 120);
    QVERIFY(!chart.viewport().isZoomHold());
    release(&chart, at(chart, 100, 100));
}

void TestChartInteraction::clearPointsDuringZoom()
{
    DMMChart chart;
    QVERIFY(setUp(chart));
    zoomTo10to49(chart);
    moveTo(&chart, at(chart, 350, 100));
    QVERIFY(chart.isIndicatorVisible());

    // Clearing drops the zoom and the indicator together.
    chart.clearPoints();
    QVERIFY(!chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 0);
    // With no points lastIndex is -1 while firstIndex stays 0.
    QCOMPARE(chart.viewport().lastIndex(), -1);
    QCOMPARE(chart.indicatorIndex(), -1);
    const QImage img = snapshot(chart);
    // Every third pixel of the plot is sampled, and none may have this colour after the clear.
    for (int y = chart.plotRect().top(); y <= chart.plotRect().bottom(); y += 3)
        for (int x = chart.plotRect().left(); x <= chart.plotRect().right(); x += 3)
            QVERIFY(!isColor(img, x, y, QColor(250, 150, 0)));

    fill(chart, {1, 2, 3});
    snapshot(chart);
    // Points added after a clear are followed, not held.
    QVERIFY(!chart.viewport().isZoomHold());
    QCOMPARE(chart.viewport().firstIndex(), 0);
    QCOMPARE(chart.viewport().lastIndex(), 2);
}

void TestChartInteraction::clearPointsDuringDrag()
{
    DMMChart chart;
    QVERIFY(setUp(chart));
    // The drag starts over point 10 of 100.
    chartfixture::press(&chart, at(chart, 70, 50));
    chart.clearPoints();
    // Only 5 points now, indices 0 .. 4.
    fill(chart, {1, 2, 3, 4, 5});
    // Released over positions of points that are gone; the window must fit the points there are.
    moveTo(&chart, at(chart, 350, 200), Qt::LeftButton);
    release(&chart, at(chart, 350, 200));
    // A hover after the release puts the indicator somewhere in the resulting window.
    moveTo(&chart, at(chart, 600, 100));
    snapshot(chart);
    QVERIFY(!chart.viewport().isZoomHold());
    // Whatever the release did, the window stays within the five points and the indicator within
    // the window.
    QVERIFY(chart.viewport().firstIndex() >= 0);
    QVERIFY(chart.viewport().lastIndex() <= 4);
    QVERIFY(chart.viewport().lastIndex() >= chart.viewport().firstIndex());
    // indicatorIndex counts from the window's first point.
    QVERIFY(chart.indicatorIndex() <= chart.viewport().lastIndex() - chart.viewport().firstIndex());
}

void TestChartInteraction::saveImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("format");

    // QImageReader reports the format it finds for the written file.
    QTest::addRow("jpg") << "chart.jpg" << true << QByteArray("jpeg");
    // Suffixes match without regard to case.
    QTest::addRow("upper-case JPG") << "chart.JPG" << true << QByteArray("jpeg");
    QTest::addRow("jpeg") << "chart.jpeg" << true << QByteArray("jpeg");
    QTest::addRow("png by its suffix") << "chart.png" << true << QByteArray("png");
    // A name the chart cannot map to a format is refused, and no file is made.
    QTest::addRow("unknown suffix") << "chart.xyz" << false << QByteArray();
    QTest::addRow("no suffix") << "chart" << false << QByteArray();
    // A subdirectory that does not exist makes the write fail, and nothing is created.
    QTest::addRow("missing directory") << "no/such/dir/chart.jpg" << false << QByteArray();
}

void TestChartInteraction::saveImage()
{
    QFETCH(QString, name);
    QFETCH(bool, written);
    QFETCH(QByteArray, format);

    // Each row writes into its own empty directory, removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DMMChart chart;
    QVERIFY(setUp(chart));
    // Resized after setUp, so the saved size must follow the widget's current size.
    chart.resize(900, 500);
    snapshot(chart);

    const QString path = dir.filePath(name);
    QCOMPARE(chart.saveImage(path), written);
    QCOMPARE(QFileInfo::exists(path), written);
    // Exactly one file when written, none otherwise, so no stray files are left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), written ? 1 : 0);
    if (written) {
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        // Saved at the widget's 900 x 500 size.
        QCOMPARE(reader.size(), QSize(900, 500));
    }
}

void TestChartInteraction::saveImageNeverPainted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Never shown, so never painted.
    DMMChart chart;
    fill(chart, {1, 2});
    chart.resize(300, 200);
    const QString path = dir.filePath(QStringLiteral("chart.jpg"));
    // Without a paint the save fails and leaves no file.
    QVERIFY(!chart.saveImage(path));
    QVERIFY(!QFileInfo::exists(path));
}

void TestChartInteraction::savedJpegRecognisedByFile()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("file"));
    // The external file utility checks the bytes apart from Qt's readers; the test is skipped
    // where it is absent.
    if (tool.isEmpty())
        QSKIP("the file utility is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DMMChart chart;
    QVERIFY(setUp(chart));
    const QString path = dir.filePath(QStringLiteral("chart.jpg"));
    QVERIFY(chart.saveImage(path));

    QProcess proc;
    // -b prints the description without the file name.
    proc.start(tool, {QStringLiteral("-b"), path});
    // Up to 10 seconds for the tool to finish.
    QVERIFY(proc.waitForFinished(10000));
    const QString out = QString::fromLocal8Bit(proc.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("JPEG image data")), qPrintable(out));
    // The dimensions in the description must equal the widget's width and height.
    QVERIFY2(out.contains(QStringLiteral("%1x%2").arg(chart.width()).arg(chart.height())), qPrintable(out));
}

void TestChartInteraction::savedImageShowsIndicatorAndRectangle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DMMChart chart;
    QVERIFY(setUp(chart));
    const QRect plot = chart.plotRect();

    // Plot x 350 is point 50, so the indicator runs down that column.
    moveTo(&chart, at(chart, 350, 100));
    snapshot(chart);
    const QString withIndicator = dir.filePath(QStringLiteral("indicator.png"));
    QVERIFY(chart.saveImage(withIndicator));
    QImage img(withIndicator);
    QCOMPARE(img.size(), chart.size());
    // Every row of the plot at that column has the indicator's colour in the saved image.
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        QVERIFY(isColor(img, plot.left() + 350, y, chart.indicatorColor()));

    // A drag from plot (100, 30) to (400, 200) draws the rectangle and takes the indicator away.
    chartfixture::press(&chart, at(chart, 100, 30));
    moveTo(&chart, at(chart, 400, 200), Qt::LeftButton);
    snapshot(chart);
    const QString withRectangle = dir.filePath(QStringLiteral("rectangle.png"));
    QVERIFY(chart.saveImage(withRectangle));
    img = QImage(withRectangle);
    // The top edge at plot y 30, sampled inside its corners from 105 to 395, must look dotted.
    QVERIFY(looksDotted(row(img, plot.top() + 30, plot.left() + 105, plot.left() + 395)));
    // The indicator's column no longer shows at plot (350, 100).
    QVERIFY(!isColor(img, plot.left() + 350, plot.top() + 100, chart.indicatorColor()));
}

// Creates the application object and runs every slot of the test class.
QTEST_MAIN(TestChartInteraction)
#include "tst_chartinteraction.moc"
