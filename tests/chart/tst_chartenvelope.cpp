/*
 * Checks the chart's min/max envelope and the curve drawn from it. rangeMatchesScan compares
 * MinMaxEnvelope::range with a plain scan over random values mixed with NaN and infinite gaps.
 * envelopeDrawsLiteralCurve compares each plot column's vertical extent with a polyline drawn
 * through every visible point. gapBreaksCurve, gapHoverShowsItsLabel and badInput cover non-finite
 * and degenerate values in scaling, drawing and mouse handling. curveCopiesWhatLiesBelow checks
 * that CurvePainter, when handed the layer underneath, gives the same pixels as painting over that
 * layer.
 */
#include "chartfixture.h"
#include "minmaxenvelope.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

using namespace chartfixture;

namespace {

// A pixel counts as curve only when it equals this colour exactly, and literalCurve draws in it so
// both pictures are read the same way.
const QColor kCurve(250, 150, 0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QVector<double> shape(const QString& name, int n)
{
    QVector<double> v(n);
    // A fixed seed gives every run the same random walk.
    QRandomGenerator rng(12345);
    double walk = 0.0;
    for (int k = 0; k < n; ++k) {
        // An unknown name leaves every value 0, as QVector<double>(n) zero-fills.
        if (name == "random walk") {
            // Each step lies in [-1, 1).
            walk += rng.bounded(2.0) - 1.0;
            v[k] = walk;
        } else if (name == "sine") {
            v[k] = 300.0 * std::sin(2 * M_PI * k / 9.7); // many periods in every column
        } else if (name == "step") {
            // One jump halfway through, and a single tall spike at a third of the way, test that
            // the envelope keeps the extreme values of a column.
            v[k] = k < n / 2 ? 20.0 : 480.0;
        } else if (name == "spike") {
            v[k] = k == n / 3 ? 900.0 : 10.0;
        }
    }
    return v;
}

// The curve as one polyline through every visible point, as the chart drew it before it kept an
// envelope: vertex k at (trunc(k * xScale + L), trunc(zeroY - yScale * value)).
QImage literalCurve(const DMMChart& chart, const QVector<double>& values)
{
    QImage img(chart.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(kCurve, 1, Qt::SolidLine));
    QPolygon vertices;
    // Window indexes are inclusive at both ends, and k counts from the window's first point, so
    // vertex 0 sits at the plot's left edge.
    for (int i = chart.viewport().firstIndex(); i <= chart.viewport().lastIndex(); ++i) {
        const int k = i - chart.viewport().firstIndex();
        // int() truncates toward zero, as the formula in the comment above requires.
        vertices << QPoint(int(k * chart.viewport().xScale() + chart.plotRect().left()),
                           int(chart.viewport().zeroY() - chart.viewport().yScale() * values.at(i)));
    }
    p.drawPolyline(vertices);
    return img;
}

// Topmost and bottommost curve pixel of a column; (-1, -1) when the column has none.
bool columnHasCurve(const QImage& img, int x)
{
    // Returns at the first pixel of the curve colour in the column; gapBreaksCurve uses it to
    // prove a column is empty.
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) == kCurve.rgb())
            return true;
    return false;
}

QPair<int, int> curveExtent(const QImage& img, int x)
{
    // -1 stays when no pixel matches. Otherwise top is the first match from above and bottom the
    // last.
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        if (img.pixel(x, y) == kCurve.rgb()) {
            if (top == -1)
                top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

ChartPoint* pointWith(int second, double value, const QString& label)
{
    // Built with value 0, then overwritten, so tests can give a point NaN, an infinity or an
    // extreme value.
    ChartPoint* p = point(second, 0.0, label);
    p->value = value;
    return p;
}

} // namespace

class TestChartEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useCompactFont(); }
    void rangeMatchesScan_data();
    void rangeMatchesScan();
    void envelopeDrawsLiteralCurve_data();
    void envelopeDrawsLiteralCurve();
    void gapBreaksCurve_data();
    void gapBreaksCurve();
    void gapHoverShowsItsLabel();
    void badInput_data();
    void badInput();
    void curveCopiesWhatLiesBelow_data();
    void curveCopiesWhatLiesBelow();
};

void TestChartEnvelope::rangeMatchesScan_data()
{
    QTest::addColumn<int>("count");
    // 0 means no gaps. A positive n makes every nth value a gap. 1 makes every value a gap except
    // those with k % 1000 == 3. -1 puts a mix of gap kinds on every fifth value.
    QTest::addColumn<int>("gapEvery"); // 0: no gaps
    QTest::addRow("within one block") << 50 << 0;
    QTest::addRow("several levels") << 70000 << 0;
    QTest::addRow("gaps") << 70000 << 7;
    QTest::addRow("mostly gaps") << 5000 << 1;
    QTest::addRow("every kind of gap") << 70000 << -1;
}

void TestChartEnvelope::rangeMatchesScan()
{
    QFETCH(int, count);
    QFETCH(int, gapEvery);
    MinMaxEnvelope env;
    QVector<double> v;
    QRandomGenerator rng(7);
    for (int k = 0; k < count; ++k) {
        double x = rng.bounded(1000.0) - 500.0;
        // In the "mostly gaps" row, 5000 values keep just five finite ones: k = 3, 1003, 2003,
        // 3003 and 4003. Odd k get NaN and even k get -infinity.
        if (gapEvery == 1 ? k % 1000 != 3 : gapEvery > 0 && k % gapEvery == 0)
            x = k % 2 ? kNaN : -kInf;
        // NaN, and an infinity of either sign, every fifth value.
        if (gapEvery == -1 && k % 5 == 0)
            x = k % 3 == 0 ? kNaN : k % 3 == 1 ? kInf : -kInf;
        v << x;
        env.append(x);
    }
    QCOMPARE(env.size(), count);
    // The values stay with their owner; the envelope reads only the few it must.
    const auto valueAt = [&v](int i) { return v.at(i); };
    // 440 queries: the first 400 are random, a quarter of them no longer than 300 values, and the
    // last 40 all end at the newest value.
    for (int t = 0; t < 440; ++t) {
        int a = int(rng.bounded(count));
        int b = int(rng.bounded(count));
        if (t % 4 == 0)
            b = std::min(count - 1, a + int(rng.bounded(300))); // short ranges too
        // Last, ranges up to the newest value, in the block still being filled: a following
        // chart's last column.
        if (t >= 400) {
            // At t = 400 the range is just the last value; at t = 439 it starts 1443 values back.
            a = std::max(0, count - 1 - (t - 400) * 37);
            b = count - 1;
        }
        if (a > b)
            std::swap(a, b);
        // Starting at +inf and -inf, lo <= hi only holds once a finite value has been seen, which
        // gives the expected return value.
        double lo = 0, hi = 0, wantLo = kInf, wantHi = -kInf, wantPositive = kInf;
        for (int i = a; i <= b; ++i) {
            if (std::isfinite(v.at(i))) {
                wantLo = std::min(wantLo, v.at(i));
                wantHi = std::max(wantHi, v.at(i));
                if (v.at(i) > 0)
                    wantPositive = std::min(wantPositive, v.at(i));
            }
        }
        const bool any = wantLo <= wantHi;
        // Without a pointer for the smallest positive value, lo and hi are only compared when the
        // range has a finite value.
        QCOMPARE(env.range(a, b, lo, hi, nullptr, valueAt), any);
        if (any) {
            QCOMPARE(lo, wantLo);
            QCOMPARE(hi, wantHi);
        }
        // Asked for the smallest value above 0, the envelope may read other values.
        double positive = 0;
        QCOMPARE(env.range(a, b, lo, hi, &positive, valueAt), any);
        // Compared even when there is no positive value: wantPositive then stays +inf, and the
        // envelope must report the same.
        QCOMPARE(positive, wantPositive);
        if (any) {
            QCOMPARE(lo, wantLo);
            QCOMPARE(hi, wantHi);
        }
    }
    // Ranges past the ends are clamped; an empty range has nothing.
    double lo = 0, hi = 0;
    // An inverted range has nothing, whatever the values.
    QVERIFY(!env.range(5, 4, lo, hi, nullptr, valueAt));
    env.clear();
    QCOMPARE(env.size(), 0);
    // After clear, a range reaching index count is past the end and is clamped, leaving nothing to
    // report.
    QVERIFY(!env.range(0, count, lo, hi, nullptr, valueAt));
}

void TestChartEnvelope::envelopeDrawsLiteralCurve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("zoomed");
    // Each shape is tried with the full view and with a drag zoom, giving eight rows.
    for (const char* name : {"random walk", "sine", "step", "spike"}) {
        QTest::addRow("%s", name) << QString(name) << false;
        QTest::addRow("%s, zoomed", name) << QString(name) << true;
    }
}

void TestChartEnvelope::envelopeDrawsLiteralCurve()
{
    QFETCH(QString, name);
    QFETCH(bool, zoomed);
    const int n = 100000;
    const QVector<double> values = shape(name, n);
    DMMChart chart;
    chart.setMarginLeft(70);
    chart.setMarginBottom(50);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    // The first snapshot lays the chart out, so plotRect is settled before the zoom drag uses it.
    snapshot(chart);
    if (zoomed) {
        // A window of some 30000 points around the middle, still dozens per column.
        const QRect plot = chart.plotRect();
        drag(&chart, plot.topLeft() + QPoint(300, 10), plot.topLeft() + QPoint(510, 390));
    }
    const QImage shown = snapshot(chart);
    QCOMPARE(chart.viewport().isZoomHold(), zoomed);
    // More than 20 points per plot column, so the curve is drawn from the envelope rather than as
    // a plain polyline.
    QVERIFY(chart.viewport().lastIndex() - chart.viewport().firstIndex() + 1 > 20 * chart.plotRect().width());
    const QImage literal = literalCurve(chart, values);

    int columnsWithCurve = 0;
    // Also checks one column beyond each side of the plot, where neither picture may differ in
    // having curve pixels.
    for (int x = chart.plotRect().left() - 1; x <= chart.plotRect().right() + 1; ++x) {
        const QPair<int, int> got = curveExtent(shown, x);
        const QPair<int, int> want = curveExtent(literal, x);
        QVERIFY2((got.first == -1) == (want.first == -1), qPrintable(QStringLiteral("column %1").arg(x)));
        columnsWithCurve += want.first != -1;
        // Allows one pixel of difference at each end of the column's curve extent, from rounding
        // between the two drawings.
        QVERIFY2(std::abs(got.first - want.first) <= 1 && std::abs(got.second - want.second) <= 1,
                 qPrintable(QStringLiteral("column %1: %2..%3, literal %4..%5")
                                .arg(x)
                                .arg(got.first)
                                .arg(got.second)
                                .arg(want.first)
                                .arg(want.second)));
    }
    // At most one plot column may lack curve pixels in the literal drawing.
    QVERIFY(columnsWithCurve >= chart.plotRect().width() - 1);
}

void TestChartEnvelope::gapBreaksCurve_data()
{
    QTest::addColumn<int>("count"); // few points: literal polyline; many: envelope
    QTest::addColumn<double>("gap");
    QTest::addRow("over range, few points") << 40 << kNaN;
    QTest::addRow("infinite, few points") << 40 << kInf;
    QTest::addRow("over range, many points") << 20000 << kNaN;
}

void TestChartEnvelope::gapBreaksCurve()
{
    QFETCH(int, count);
    QFETCH(double, gap);
    // A steady 100 with a run of gaps in the middle fifth of the window.
    QVector<double> values(count, 100.0);
    // Gaps cover indexes 2n/5 to 3n/5, end excluded; for 40 points that is indexes 16 to 23.
    for (int k = 2 * count / 5; k < 3 * count / 5; ++k)
        values[k] = gap;
    DMMChart chart;
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);

    // The gap does not stretch the range: 100 is the top.
    QCOMPARE(chart.viewport().maxValue(), 110.0);
    QCOMPARE(chart.viewport().minValue(), -1.1);
    // The pixel row where value 100 is drawn, found by the same formula literalCurve uses.
    const int row = int(chart.viewport().zeroY() - chart.viewport().yScale() * 100.0);
    const int L = chart.plotRect().left();
    // Pixel columns of the first gap index and of the first finite index after the gap.
    const int gapStart = int((2 * count / 5) * chart.viewport().xScale() + L);
    const int gapEnd = int((3 * count / 5) * chart.viewport().xScale() + L);
    // Drawn on both sides, nothing over the gap and nothing at 0 there.
    QVERIFY(isColor(img, L + 5, row, kCurve));
    // A polyline leaves out its very last pixel, as the literal rendering does.
    QVERIFY(isColor(img, int((count - 1) * chart.viewport().xScale() + L) - 1, row, kCurve));
    // Every column from the first gap point up to the next finite point must be free of the curve
    // colour.
    for (int x = gapStart; x < gapEnd; ++x) {
        QVERIFY2(!columnHasCurve(img, x), qPrintable(QString::number(x)));
    }
}

void TestChartEnvelope::gapHoverShowsItsLabel()
{
    DMMChart chart;
    QVector<double> values{5, 6, 7};
    fill(chart, values);
    // Index 3 is a gap carrying a label, with three points before it and two after.
    chart.addPoint(pointWith(3, kNaN, QStringLiteral(" OL G\u03A9 1000V")), 0);
    fill(chart, {8, 9});
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    // pointX holds the point's column relative to the plot's left edge.
    const int x = chart.plotRect().left() + chart.line(0)->pointX().at(3);
    moveTo(&chart, QPoint(x, chart.plotRect().top() + 20));
    // Hovering over the gap still selects it, although it has no value to draw.
    QCOMPARE(chart.indicatorIndex(), 3);
    const QImage img = snapshot(chart);
    // The indicator line runs the full height of the plot.
    for (int y = chart.plotRect().top(); y <= chart.plotRect().bottom(); ++y)
        QVERIFY(isColor(img, x, y, chart.indicatorColor()));
    const QString text = QStringLiteral("10:00:03:  OL G\u03A9 1000V\r\n");
    // The label, after the point's time, is expected just above the plot, two pixels right of the
    // indicator.
    QVERIFY(showsAt(img, referenceText(text, chart.indicatorColor()), x + 2,
                    chart.plotRect().top() - QFontMetrics(QFont()).height()));
}

void TestChartEnvelope::badInput_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("maxValue");
    // With no finite value the top of the range is 1.1, as if the largest value were 1.
    QTest::addRow("only gaps") << QVector<double>{kNaN, kInf, -kInf} << 1.1;
    QTest::addRow("single point") << QVector<double>{3.0} << 3.3;
    QTest::addRow("all equal, many") << QVector<double>(50000, 7.0) << 7.7;
    // Values of ±1e300 must still leave the minimum and the y scale finite.
    QTest::addRow("huge values") << QVector<double>{1e300, -1e300, 0} << 1.1e300;
}

void TestChartEnvelope::badInput()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, maxValue);
    DMMChart chart;
    // Every point at the same time.
    for (double v : values)
        chart.addPoint(pointWith(0, v, QStringLiteral("x")), 0);
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    QCOMPARE(chart.viewport().maxValue(), maxValue);
    QVERIFY(std::isfinite(chart.viewport().minValue()));
    QVERIFY(std::isfinite(chart.viewport().yScale()));
    // Hover, drag and wheel all stay inside the points.
    const QRect plot = chart.plotRect();
    moveTo(&chart, plot.topLeft() + QPoint(350, 50));
    // Every index checked here must fall inside the points, even when they all share one time.
    QVERIFY(chart.indicatorIndex() >= 0 && chart.indicatorIndex() < values.size());
    drag(&chart, plot.topLeft() + QPoint(100, 10), plot.topLeft() + QPoint(600, 300));
    snapshot(chart);
    QVERIFY(chart.viewport().firstIndex() >= 0 && chart.viewport().lastIndex() < values.size());
    // A single wheel notch of 120 over the plot.
    QWheelEvent wheel(QPointF(plot.left() + 350, plot.top() + 50), chart.mapToGlobal(QPoint(400, 90)),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &wheel);
    snapshot(chart);
    QVERIFY(chart.viewport().firstIndex() >= 0 && chart.viewport().lastIndex() < values.size());
}

void TestChartEnvelope::curveCopiesWhatLiesBelow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<bool>("gaps");
    QTest::addColumn<bool>("logarithmic");
    // Each row varies the shape, the device pixel ratio, gaps or the logarithmic scale.
    QTest::addRow("sine") << "sine" << 1 << false << false;
    QTest::addRow("random walk with gaps") << "random walk" << 1 << true << false;
    QTest::addRow("spike, logarithmic") << "spike" << 1 << false << true;
    QTest::addRow("sine at two device pixels per pixel") << "sine" << 2 << false << false;
}

// The curve layer drawn with the grid handed to the curve (copied band by band with the spans
// written straight into the image) is the grid with the curve drawn over it by the painter.
void TestChartEnvelope::curveCopiesWhatLiesBelow()
{
    QFETCH(QString, name);
    QFETCH(int, ratio);
    QFETCH(bool, gaps);
    QFETCH(bool, logarithmic);
    // A height that no band of rows divides, and a picture whose every row differs.
    const QSize size(700, 433);
    // Moduli 251, 241 and 239 give each row and column its own colours, so any shifted or missed
    // copy shows up.
    QImage below(size * ratio, QImage::Format_RGB32);
    for (int y = 0; y < below.height(); ++y)
        for (int x = 0; x < below.width(); ++x)
            below.setPixel(x, y, qRgb(x % 251, y % 241, (x + 3 * y) % 239));
    below.setDevicePixelRatio(ratio);

    ChartLine series(nullptr, kCurve);
    QVector<double> values = shape(name, 60000);
    for (int k = 0; k < values.size(); ++k) {
        auto* p = new ChartPoint;
        // 40 of every 997 points are NaN gaps.
        p->value = gaps && k % 997 < 40 ? kNaN : values.at(k);
        series.appendPoint(p);
    }
    ChartViewport viewport;
    viewport.setLogarithmic(logarithmic);
    viewport.setPlot(QRect(50, 20, 600, 380));
    // The window follows the newest points, and the value range is computed over that window
    // before the scale is set from it.
    viewport.follow(series.pointCount());
    series.computeRange(viewport.firstIndex(), viewport.lastIndex());
    viewport.setScale(series.minValue(), series.maxValue(), series.minPositive(), series.maxPositive());

    // The image is taken by value, so each call paints its own copy and leaves below and garbage
    // as they were.
    auto draw = [&](QImage image, const QImage* handed, bool clipped) {
        image.setDevicePixelRatio(ratio);
        QPainter p(&image);
        // A clip sends every span through the painter.
        if (clipped)
            p.setClipRect(QRect(QPoint(0, 0), size));
        CurvePainter(p, viewport, series).paint(false, handed);
        return image;
    };
    QImage garbage(below.size(), QImage::Format_RGB32);
    garbage.fill(Qt::magenta);
    // The reference result: the curve painted through the clipped painter over the grid itself.
    const QImage painted = draw(below, nullptr, true);
    // The curve must actually change some pixels, or the comparisons below would prove nothing.
    QVERIFY(painted != below);
    QCOMPARE(draw(below, nullptr, false), painted);
    // Painting onto magenta with the grid handed over must cover every pixel from below, or
    // magenta would show through.
    QCOMPARE(draw(garbage, &below, false), painted);
    QCOMPARE(draw(garbage, &below, true), painted);
}

QTEST_MAIN(TestChartEnvelope)
#include "tst_chartenvelope.moc"
