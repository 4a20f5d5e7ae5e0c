// The index window, zooms, scales and hit-testing, without a widget.
#include "chartviewport.h"

#include <QtTest>

#include <cfloat>
#include <cmath>

namespace {

// 100 points on a 700 x 400 plot: point k sits at plot x = 7k.
ChartViewport following(int count = 100)
{
    // The plot sits at (60, 40) and measures 700 x 400; follow(count) shows all count points, so
    // xScale is 700 / count.
    ChartViewport v;
    v.setPlot(QRect(60, 40, 700, 400));
    v.follow(count);
    // The last two arguments hold the smallest and largest positive values only in the logarithmic
    // tests; here they are infinities.
    v.setScale(0.0, 550.0, qInf(), qInf());
    return v;
}

} // namespace

class TestChartViewport : public QObject
{
    Q_OBJECT
private slots:
    void indexAtX_data();
    void indexAtX();
    void zoomTo_data();
    void zoomTo();
    void wheel_data();
    void wheel();
    void heldWindowLetGoWhenPointsAreGone();
    void linearRows();
    void extremeValuesKeepFiniteScales_data();
    void extremeValuesKeepFiniteScales();
    void logarithmicRowsAndGaps();
    void logarithmicWithoutPositiveValues();
};

void TestChartViewport::indexAtX_data()
{
    // x is in plot coordinates; at 7 pixels per point, 3 / 7 ≈ 0.43 goes to point 0 and 4 / 7 ≈
    // 0.57 to point 1.
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("index");
    QTest::addRow("nearer the first") << 100 << 3 << 0;
    QTest::addRow("nearer the second") << 100 << 4 << 1;
    QTest::addRow("exactly on a point") << 100 << 7 << 1;
    // Positions outside the plot clamp to the first or the last point.
    QTest::addRow("left of the plot") << 100 << -5 << 0;
    QTest::addRow("right of the plot") << 100 << 701 << 99;
    // 175 points give 4 pixels each; x = 6 lies halfway between points 1 and 2 and goes to point
    // 1.
    QTest::addRow("tie goes to the earlier point") << 175 << 6 << 1;
    // With 10^7 points on 700 pixels many points share each pixel, so only the relation checked
    // below is expected, not one index.
    QTest::addRow("ten million points, middle") << 10000000 << 350 << 5000000;
    QTest::addRow("no points") << 0 << 10 << -1;
}

void TestChartViewport::indexAtX()
{
    QFETCH(int, points);
    QFETCH(int, x);
    QFETCH(int, index);
    const ChartViewport v = following(points);
    const int k = v.indexAtX(x);
    // Below 1000 points the exact index is compared.
    if (points < 1000) {
        QCOMPARE(k, index);
        return;
    }
    // Many points per pixel: the found point is one at x, the first of those.
    QCOMPARE(v.positions().at(k), x);
    // The point before k lies left of x, so k is the first point on that pixel.
    QVERIFY(v.positions().at(k - 1) < x);
}

void TestChartViewport::zoomTo_data()
{
    // from and to are the plot coordinates of a drag; in each row the kept points k satisfy from.x
    // ≤ 7k < to.x, so 70..350 keeps points 10 to 49.
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zoomHold");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addRow("right and down") << QPoint(70, 50) << QPoint(350, 200) << true << 10 << 49;
    // 72..354 keeps x = 77 to 350, which are points 11 to 50.
    QTest::addRow("edges between points") << QPoint(72, 10) << QPoint(354, 390) << true << 11 << 50;
    // Only point 11 (x = 77) lies inside, so no zoom takes place and the view stays on all points.
    QTest::addRow("one point inside") << QPoint(71, 50) << QPoint(84, 200) << false << 0 << 99;
    // The drag lies right of the last point at 693; the zoom is held, yet after following 100
    // points the window covers all of them.
    QTest::addRow("from right of the last point") << QPoint(697, 10) << QPoint(700, 300) << true << 0 << 99;
    // Only point 0 lies inside, yet the window holds points 0 and 1.
    QTest::addRow("last index at least 1") << QPoint(0, 0) << QPoint(3, 50) << true << 0 << 1;
    // A drag that runs left or up zooms nothing.
    QTest::addRow("drag left") << QPoint(350, 50) << QPoint(70, 200) << false << 0 << 99;
    QTest::addRow("drag up") << QPoint(70, 200) << QPoint(350, 50) << false << 0 << 99;
}

void TestChartViewport::zoomTo()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, zoomHold);
    QFETCH(int, first);
    QFETCH(int, last);
    ChartViewport v = following();
    v.zoomTo(from, to);
    QCOMPARE(v.isZoomHold(), zoomHold);
    // Following again, as new data would, keeps a held window.
    v.follow(100);
    v.setScale(0.0, 550.0, qInf(), qInf());
    QCOMPARE(v.firstIndex(), first);
    QCOMPARE(v.lastIndex(), last);
    // xScale is 700 over the points kept, e.g. 700 / 40 = 17.5.
    QCOMPARE(v.xScale(), 700.0 / (last - first + 1));
    QCOMPARE(v.positions().size(), last - first + 1);
}

void TestChartViewport::wheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    const int changed = int(ChartViewport::WheelResult::Changed);
    // One notch in drops 20 of the 100 points around x: 10 on each side in the middle, and all 20
    // on the far side at an edge.
    QTest::addRow("in, middle") << 120 << 350 << changed << 10 << 89;
    QTest::addRow("in, left edge") << 120 << 0 << changed << 0 << 79;
    QTest::addRow("in, right edge") << 120 << 700 << changed << 20 << 99;
    // Zooming out cannot go past all points.
    QTest::addRow("out of all points") << -120 << 350 << changed << 0 << 99;
    QTest::addRow("no turn") << 0 << 350 << int(ChartViewport::WheelResult::Ignored) << 0 << 99;
}

void TestChartViewport::wheel()
{
    QFETCH(int, delta);
    QFETCH(int, x);
    QFETCH(int, result);
    QFETCH(int, first);
    QFETCH(int, last);
    ChartViewport v = following();
    QCOMPARE(int(v.wheel(delta, x, 100)), result);
    // The window is held exactly when it is narrower than all 100 points.
    QCOMPARE(v.isZoomHold(), last - first + 1 < 100);
    v.follow(100);
    QCOMPARE(v.firstIndex(), first);
    QCOMPARE(v.lastIndex(), last);

    // Never below two points.
    ChartViewport two = following(2);
    // With two points the window is already at its smallest, so a notch in is Unchanged and
    // nothing is held.
    QCOMPARE(two.wheel(120, 350, 2), ChartViewport::WheelResult::Unchanged);
    QVERIFY(!two.isZoomHold());
}

void TestChartViewport::heldWindowLetGoWhenPointsAreGone()
{
    ChartViewport v = following();
    v.zoomTo(QPoint(70, 50), QPoint(350, 200));
    // More points do not move a held window: lastIndex stays 49.
    v.follow(120);
    QVERIFY(v.isZoomHold());
    QCOMPARE(v.lastIndex(), 49);
    // Fewer points than the held window reaches: following all of them again.
    v.follow(30);
    QVERIFY(!v.isZoomHold());
    QCOMPARE(v.firstIndex(), 0);
    QCOMPARE(v.lastIndex(), 29);
    // clear empties the positions, so size() is 0.
    v.clear();
    QCOMPARE(v.size(), 0);
}

void TestChartViewport::linearRows()
{
    const ChartViewport v = following();
    // 0..550 widened by a tenth each way gives -1.1..605, spread over 400 pixels.
    QCOMPARE(v.minValue(), -1.1);
    QCOMPARE(v.maxValue(), 605.0);
    QCOMPARE(v.yScale(), 400 / 606.1);
    QCOMPARE(v.rowOf(0.0), v.zeroY());
    // Rows count downward from zeroY and are truncated to whole pixels.
    QCOMPARE(v.rowOf(550.0), int(v.zeroY() - v.yScale() * 550.0));
    // In linear mode only NaN and infinity are gaps; zero and negative values are drawn.
    QVERIFY(v.isGap(qQNaN()));
    QVERIFY(v.isGap(qInf()));
    QVERIFY(!v.isGap(-5.0));
    QVERIFY(!v.isGap(0.0));
}

void TestChartViewport::extremeValuesKeepFiniteScales_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addRow("1e20") << 0.0 << 1e20;
    QTest::addRow("1e300") << 0.0 << 1e300;
    QTest::addRow("-1e300") << -1e300 << 230.0;
    // Widening ±DBL_MAX by a tenth cannot be represented as a double, yet min, max and yScale must
    // stay finite.
    QTest::addRow("largest doubles") << -DBL_MAX << DBL_MAX;
}

void TestChartViewport::extremeValuesKeepFiniteScales()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    ChartViewport v;
    v.setPlot(QRect(60, 40, 700, 400));
    v.follow(3);
    v.setScale(lo, hi, qInf(), qInf());
    QVERIFY(std::isfinite(v.minValue()) && std::isfinite(v.maxValue()));
    QVERIFY(std::isfinite(v.yScale()) && v.yScale() > 0);
    // Every value lands on the plot, the largest ones at its edges.
    for (double value : {lo, hi, 0.0, 230.0}) {
        const int row = v.rowOf(value);
        // bottom() + 1 is allowed for the lowest value.
        QVERIFY2(row >= v.plot().top() && row <= v.plot().bottom() + 1, qPrintable(QString::number(row)));
    }
}

void TestChartViewport::logarithmicRowsAndGaps()
{
    ChartViewport v = following();
    v.setLogarithmic(true);
    // 1.2 .. 2100 MΩ: decades 10^0 .. 10^4, one hundred pixels each less a quarter pixel.
    v.setScale(-3.0, 2100.0, 1.2, 2100.0);
    QCOMPARE(v.lowDecade(), 0);
    QCOMPARE(v.highDecade(), 4);
    QCOMPARE(v.minValue(), 1.0);
    QCOMPARE(v.maxValue(), 10000.0);
    // A 400-pixel plot has top 40 and bottom 439, so the four decades share 399 pixels, 99.75
    // each.
    QCOMPARE(v.rowOf(1.0), v.plot().bottom());
    QCOMPARE(v.rowOf(10000.0), v.plot().top());
    // In logarithmic mode zeroY is the bottom row.
    QCOMPARE(v.zeroY(), v.plot().bottom());
    // 100 is two decades above the bottom, 2 × 99.75 = 199.5 rows below the top, which truncates
    // to row 239.
    QCOMPARE(v.rowOf(100.0), int(v.plot().top() + 2 * 399 / 4.0));
    // A 2 GΩ reading a decade above a 200 MΩ one, as far apart as 1 and 10.
    QCOMPARE(v.rowOf(200.0) - v.rowOf(2000.0), v.rowOf(1.0) - v.rowOf(10.0));
    // Logarithmic mode turns zero and negative values into gaps but keeps any positive value,
    // however small.
    QVERIFY(v.isGap(0.0));
    QVERIFY(v.isGap(-1.0));
    QVERIFY(!v.isGap(1e-300));
}

void TestChartViewport::logarithmicWithoutPositiveValues()
{
    ChartViewport v = following();
    v.setLogarithmic(true);
    // With no positive values at all the scale falls back to decades 0..1 and keeps a finite
    // yScale.
    v.setScale(-5.0, 0.0, qInf(), qInf());
    QCOMPARE(v.lowDecade(), 0);
    QCOMPARE(v.highDecade(), 1);
    QVERIFY(std::isfinite(v.yScale()));
    // The same range for one value: a decade around it.
    v.setScale(0.0, 1000.0, 1000.0, 1000.0);
    QCOMPARE(v.lowDecade(), 3);
    QCOMPARE(v.highDecade(), 4);
}

QTEST_MAIN(TestChartViewport)
#include "tst_chartviewport.moc"
