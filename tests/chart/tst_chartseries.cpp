/*
 * Drives a whole DMMChart, or the CountingChart from chartfixture.h with its paints counter,
 * through filling, showing at a fixed plot size and settling, then checks what the widget holds.
 * The checks cover its default series and indicator, the viewport and grid numbers it derives,
 * which setters repaint, how new points are batched under an interval, and who owns series and
 * points. Every geometry row matches the viewport-only rows of the ticks test: a 700 x 400 plot at
 * (60, 40), so the default margins are 60 left and 40 top. Each test builds its own chart, so no
 * state passes between them.
 */
#include "chartfixture.h"

#include <QPointer>
#include <QThread>

using namespace chartfixture;

// Each private slot runs as one test, and each _data slot supplies the rows for the slot of the
// same name.
class TestChartSeries : public QObject
{
    Q_OBJECT
private slots:
    // The geometry below assumes value labels that fit the default margins.
    void initTestCase() { useCompactFont(); }
    void construction();
    void computations_data();
    void computations();
    void setters_data();
    void setters();
    void addPointRepaintsOnce();
    void newPointsKeepTheirInterval();
    void addPointToMissingSeries();
    void seriesDestroyedWithChart();
};

void TestChartSeries::construction()
{
    DMMChart chart;
    QCOMPARE(chart.lineCount(), 1);
    QCOMPARE(chart.line(0)->color(), QColor(250, 150, 0));
    QCOMPARE(chart.line(0)->chart(), &chart);
    // The series has no QObject parent, yet seriesDestroyedWithChart shows it is destroyed with
    // the chart, so the chart's own destruction ends it.
    QCOMPARE(chart.line(0)->parent(), nullptr);
    QVERIFY(chart.hasMouseTracking());
    QVERIFY(!chart.hasData());
    // -1 while there is no data for the indicator to point at.
    QCOMPARE(chart.indicatorIndex(), -1);
    QCOMPARE(chart.indicatorColor(), QColor(0, 100, 250));
    QCOMPARE(chart.backgroundColor(), QColor(Qt::white));
    // The timer is looked up by object name, so renaming tmrIndicator breaks this lookup; it is
    // one-shot, 3000 ms, and idle until something starts it.
    auto* timer = chart.findChild<QTimer*>(QStringLiteral("tmrIndicator"));
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 3000);
    QVERIFY(!timer->isActive());
}

void TestChartSeries::computations_data()
{
    // Each row gives the input values and every number the chart should derive from them. In the
    // first row, 100 points give xScale 700 / 100 = 7, a step of 20 points spans 140 pixels and 5
    // lines, and zero lies 605 × 400 / 606.1 ≈ 399.3 pixels down.
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<int>("xGridPoints");
    QTest::addColumn<double>("xGridPixels");
    QTest::addColumn<int>("xGridCount");
    QTest::addColumn<double>("yGridValue");
    QTest::addColumn<int>("yGridCountPos");
    QTest::addColumn<int>("yGridCountNeg");
    QTest::addColumn<int>("zeroOffset"); // zeroY below the plot's top

    // All on a 700 x 400 plot.
    QTest::addRow("100 points 0..550")
        << ramp(100, 550) << 7.0 << -1.1 << 605.0 << 20 << 140.0 << 5 << 50.0 << 12 << 0 << 399;
    // Five points give xScale 700 / 5 = 140, and -1..1 widened by a tenth becomes -1.1..1.1; steps
    // of 0.2 give 1.1 / 0.2 = 5.5, so 5 lines each side, and zero lies 1.1 × 400 / 2.2 = 200
    // pixels down.
    QTest::addRow("within -1..1") << QVector<double>{-1, -0.4, 0.25, 1, 0.9} << 140.0 << -1.1 << 1.1 << 1
                                  << 140.0 << 5 << 0.2 << 5 << 5 << 200;
    // One value of 5 gives the range -1.1..5.5, 6.6 units over 400 pixels; steps of 0.5 give 11
    // lines above zero and 2 below (1.1 / 0.5 = 2.2), and zero lies 5.5 × 400 / 6.6 ≈ 333.3 pixels
    // down.
    QTest::addRow("single point of 5")
        << QVector<double>{5} << 700.0 << -1.1 << 5.5 << 1 << 700.0 << 1 << 0.5 << 11 << 2 << 333;
    // The minimum also widens by a tenth, to -22, against a maximum of 3.3; steps of 2.0 give 1
    // line above zero and 11 below, and zero lies 3.3 × 400 / 25.3 ≈ 52.2 pixels down.
    QTest::addRow("minimum of -20") << QVector<double>{-20, 3, 0, -5} << 175.0 << -22.0 << 3.3 << 1 << 175.0
                                    << 4 << 2.0 << 1 << 11 << 52;
    // Without points the range is still -1.1..1.1 and zero sits mid-plot, but xScale and the whole
    // grid are zero; lastIndex is then -1, as values.size() - 1 expects.
    QTest::addRow("no points") << QVector<double>{} << 0.0 << -1.1 << 1.1 << 0 << 0.0 << 0 << 0.0 << 0 << 0
                               << 200;
}

void TestChartSeries::computations()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, xScale);
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(int, xGridPoints);
    QFETCH(double, xGridPixels);
    QFETCH(int, xGridCount);
    QFETCH(double, yGridValue);
    QFETCH(int, yGridCountPos);
    QFETCH(int, yGridCountNeg);
    QFETCH(int, zeroOffset);

    DMMChart chart;
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);

    // The plot rectangle is the same in every row, whatever the data.
    QCOMPARE(chart.plotRect(), QRect(60, 40, 700, 400));
    QCOMPARE(chart.viewport().firstIndex(), 0);
    QCOMPARE(chart.viewport().lastIndex(), values.size() - 1);
    QCOMPARE(chart.viewport().xScale(), xScale);
    QCOMPARE(chart.viewport().minValue(), minValue);
    QCOMPARE(chart.viewport().maxValue(), maxValue);
    // yScale is the plot height over the value range, e.g. 400 / 606.1 for 0..550 widened to
    // -1.1..605.
    QCOMPARE(chart.viewport().yScale(), 400 / (maxValue - minValue));
    QCOMPARE(chart.grid().xGridPoints, xGridPoints);
    QCOMPARE(chart.grid().xGridPixels, xGridPixels);
    QCOMPARE(chart.grid().xGridCount, xGridCount);
    QCOMPARE(chart.grid().yGridValue, yGridValue);
    // yGridPixels is not given per row: it must equal one value step times yScale.
    QCOMPARE(chart.grid().yGridPixels, chart.viewport().yScale() * yGridValue);
    QCOMPARE(chart.grid().yGridCountPos, yGridCountPos);
    QCOMPARE(chart.grid().yGridCountNeg, yGridCountNeg);
    // zeroY is absolute, so the row's offset is added to the plot's top.
    QCOMPARE(chart.viewport().zeroY(), chart.plotRect().top() + zeroOffset);

    // The series carry the chart's scales and one position per visible point.
    const ChartLine* line = chart.line(0);
    QCOMPARE(line->xScale(), chart.viewport().xScale());
    QCOMPARE(line->yScale(), chart.viewport().yScale());
    QCOMPARE(line->pointX().size(), values.size());
    // Positions are relative to the plot and rounded to the nearest pixel by adding 0.5 and
    // truncating; with xScale 7, point 3 sits at 21.
    for (int k = 0; k < values.size(); ++k)
        QCOMPARE(line->pointX().at(k), int(k * xScale + 0.5));
}

void TestChartSeries::setters_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<bool>("repaints");

    QTest::addRow("margin left") << "marginLeft" << true;
    QTest::addRow("margin bottom") << "marginBottom" << false;
    QTest::addRow("decimals") << "decimals" << false;
    QTest::addRow("new x title") << "xTitle" << true;
    QTest::addRow("new y title") << "yTitle" << true;
    QTest::addRow("same x title") << "sameXTitle" << false;
    QTest::addRow("same y title") << "sameYTitle" << false;
}

void TestChartSeries::setters()
{
    QFETCH(QString, setter);
    QFETCH(bool, repaints);

    CountingChart chart;
    chart.setXTitle(QStringLiteral("Time"));
    chart.setYTitle(QStringLiteral("Value(V)"));
    fill(chart, ramp(10, 5));
    QVERIFY(showWithPlot(chart, 400, 300));
    settle();
    // Paints are counted only from here on, after showing and the first settle have done their own
    // painting.
    const int before = chart.paints;

    if (setter == "marginLeft")
        chart.setMarginLeft(70);
    else if (setter == "marginBottom")
        chart.setMarginBottom(50);
    else if (setter == "decimals")
        chart.setDecimals(3);
    else if (setter == "xTitle")
        chart.setXTitle(QStringLiteral("Zeit"));
    else if (setter == "yTitle")
        chart.setYTitle(QStringLiteral("Value(M)"));
    else if (setter == "sameXTitle")
        chart.setXTitle(QStringLiteral("Time"));
    else if (setter == "sameYTitle")
        chart.setYTitle(QStringLiteral("Value(V)"));
    settle();
    // A changed left margin or a changed title repaints; a bottom margin, decimals, or a title set
    // to its current text does not.
    QCOMPARE(chart.paints > before, repaints);

    // Margins reach the plot only at the next resize.
    QCOMPARE(chart.plotRect(), QRect(60, 40, 400, 300));
    // Growing the widget by 10 x 10 makes it recompute the plot from the margins.
    chart.resize(chart.size() + QSize(10, 10));
    settle();
    const int left = setter == "marginLeft" ? 70 : 60;
    const int bottom = setter == "marginBottom" ? 50 : 40;
    // The right and top margins stay 20 and 40. With the defaults the 490 x 390 widget gives a 410
    // x 310 plot, with left 70 a 400 x 310 plot, and with bottom 50 a 410 x 300 plot.
    QCOMPARE(chart.plotRect(), QRect(left, 40, chart.width() - left - 20, chart.height() - 40 - bottom));
}

void TestChartSeries::addPointRepaintsOnce()
{
    CountingChart chart;
    QVERIFY(showWithPlot(chart, 400, 300));
    settle();
    const int before = chart.paints;
    // A burst of points costs one rebuild.
    fill(chart, ramp(50, 10));
    settle();
    // Fifty points added in one go, before the event loop runs, give exactly one more paint.
    QCOMPARE(chart.paints, before + 1);
    // The view follows the newest point.
    QCOMPARE(chart.viewport().lastIndex(), 49);
    QVERIFY(chart.hasData());
}

void TestChartSeries::newPointsKeepTheirInterval()
{
    const int interval = 300;
    CountingChart chart;
    chart.setNewPointsInterval(interval);
    QVERIFY(showWithPlot(chart, 400, 300));
    settle();
    // qWait runs the event loop past the interval, so the next point counts as the first after a
    // quiet spell.
    QTest::qWait(interval + 50);
    int paints = chart.paints;

    // The first point after a quiet interval is drawn at once.
    chart.addPoint(point(0, 1.0), 0);
    settle();
    // ++paints both expects one more paint and moves the baseline for the steps that follow.
    QCOMPARE(chart.paints, ++paints);
    // One close behind it waits...
    chart.addPoint(point(1, 2.0), 0);
    settle();
    QCOMPARE(chart.paints, paints);
    // ...for the first point after the interval, which draws both (no event loop meanwhile, so
    // the timer cannot have drawn it).
    QThread::msleep(interval + 50);
    chart.addPoint(point(2, 3.0), 0);
    settle();
    QCOMPARE(chart.paints, ++paints);
    QCOMPARE(chart.viewport().lastIndex(), 2);

    // Close behind, and no point follows: the timer draws it.
    chart.addPoint(point(3, 4.0), 0);
    settle();
    QCOMPARE(chart.paints, paints);
    // QTRY_COMPARE spins the event loop until the pending timer fires and draws point 3.
    QTRY_COMPARE(chart.paints, paints + 1);
    QCOMPARE(chart.viewport().lastIndex(), 3);

    // Without an interval every point is drawn at once.
    chart.setNewPointsInterval(0);
    chart.addPoint(point(4, 5.0), 0);
    settle();
    // One paint comes from the timer above and one from point 4 drawn at once, hence paints + 2.
    QCOMPARE(chart.paints, paints + 2);
}

void TestChartSeries::addPointToMissingSeries()
{
    DMMChart chart;
    // Ownership passes even when the series does not exist; the sanitizer build sees a leak otherwise.
    chart.addPoint(point(0, 1.0), 1);
    chart.addPoint(point(0, 1.0), -1);
    chart.addPoint(nullptr, 0);
    QVERIFY(!chart.hasData());
    QCOMPARE(chart.line(0)->pointCount(), 0);
}

void TestChartSeries::seriesDestroyedWithChart()
{
    QPointer<ChartLine> line;
    {
        DMMChart chart;
        fill(chart, ramp(5, 1));
        // line() hands out a const pointer, while QPointer needs a non-const one; the QPointer
        // becomes null once the ChartLine is destroyed.
        line = const_cast<ChartLine*>(chart.line(0));
        QVERIFY(line);
        const QList<ChartPoint*> copy = line->points();
        QCOMPARE(copy.size(), 5);
        // ramp(5, 1) ends at 1.0, the fifth point's value.
        QCOMPARE(copy.at(4)->value, 1.0);
    }
    // Leaving the block destroyed the chart and, with it, the series.
    QVERIFY(line.isNull());
}

QTEST_MAIN(TestChartSeries)
#include "tst_chartseries.moc"
