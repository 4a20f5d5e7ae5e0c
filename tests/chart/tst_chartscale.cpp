// The value axis beyond the linear everyday: logarithmic decades, lone points, absurd values.
#include "chartfixture.h"

#include <cfloat>
#include <cmath>
#include <limits>

using namespace chartfixture;

namespace {

// The curve's drawing colour, the same one the render tests expect.
const QColor kCurve(250, 150, 0);
// A linear gap marker; the logarithmic rows use zero and negative values instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

void setUpResistance(DMMChart& chart)
{
    chart.setMarginLeft(70);
    chart.setMarginBottom(50);
    chart.setXTitle(QStringLiteral("Time"));
    chart.setYTitle(QStringLiteral("Value(M)"));
    // With this unit and 6, decadeGridAndLabels expects the values (in MΩ) to be labelled from 1MΩ
    // at decade 0.
    chart.setLogUnit(QStringLiteral("\u03A9"), 6);
}

QPoint vertex(const DMMChart& chart, int windowIndex, double value)
{
    const ChartViewport& v = chart.viewport();
    // Uses the same truncated x mapping as the render tests, and takes y from rowOf so it works on
    // either scale.
    return QPoint(int(windowIndex * v.xScale() + v.plot().left()), v.rowOf(value));
}

// Counts exact curve-colour pixels in the area, clipped to the image.
int curvePixelsIn(const QImage& img, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += isColor(img, x, y, kCurve);
    return n;
}

bool dotAt(const QImage& img, const QPoint& p)
{
    // Checks every pixel within half of kDotSize of p on each axis.
    const int half = CurvePainter::kDotSize / 2;
    for (int y = p.y() - half; y <= p.y() + half; ++y)
        for (int x = p.x() - half; x <= p.x() + half; ++x)
            if (!isColor(img, x, y, kCurve))
                return false;
    return true;
}

} // namespace

class TestChartScale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useCompactFont(); }
    void linearByDefault();
    void decadeGridAndLabels();
    void outlierNoLongerFlattensTheCurve();
    void nonPositiveValuesAreGaps();
    void lonePointIsADot_data();
    void lonePointIsADot();
    void readableWithAnyFiniteValue_data();
    void readableWithAnyFiniteValue();
};

void TestChartScale::linearByDefault()
{
    DMMChart chart;
    QVERIFY(!chart.isLogarithmic());
    QVERIFY(!chart.viewport().isLogarithmic());
    CountingChart counted;
    fill(counted, ramp(10, 5));
    QVERIFY(showWithPlot(counted, 400, 300));
    // settle lets pending paint events run, so the count reflects only what the following call
    // asks for.
    settle();
    const int paints = counted.paints;
    counted.setLogarithmic(true);
    settle();
    QVERIFY(counted.isLogarithmic());
    // Switching to logarithmic asks for exactly one repaint.
    QCOMPARE(counted.paints, paints + 1);
    // Setting what is already set asks for nothing.
    counted.setLogarithmic(true);
    settle();
    QCOMPARE(counted.paints, paints + 1);
}

void TestChartScale::decadeGridAndLabels()
{
    DMMChart chart;
    setUpResistance(chart);
    chart.setLogarithmic(true);
    // 1.5 MΩ .. 2.1 TΩ: decades 1 MΩ .. 10 TΩ.
    fill(chart, {1.5, 20, 300, 1200, 2100000});
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    const ChartViewport& v = chart.viewport();
    // The lowest value, 1.5, lies in decade 0 (1 MΩ), and 2100000 MΩ lies below 10^7 MΩ, which is
    // decade 7, 10 TΩ.
    QCOMPARE(v.lowDecade(), 0);
    QCOMPARE(v.highDecade(), 7);
    const QFontMetrics fm{QFont()};
    const QStringList texts{"1M\u03A9",  "10M\u03A9",  "100M\u03A9", "1G\u03A9",
                            "10G\u03A9", "100G\u03A9", "1T\u03A9",   "10T\u03A9"};
    const QRect plot = chart.plotRect();
    for (int e = 0; e < texts.size(); ++e) {
        // Decades are evenly spaced by yScale, with the highest decade at the plot's top.
        const int y = int(plot.top() + (7 - e) * v.yScale());
        // A tick left of the plot, a dotted line across it and the decade's label.
        for (int x = plot.left() - 5; x < plot.left(); ++x)
            QVERIFY2(isColor(img, x, y, Qt::black), qPrintable(texts.at(e)));
        // Decade 0 is the bottom of the scale, so only the higher decades are checked for a dotted
        // line.
        if (e > 0)
            QVERIFY2(looksDotted(row(img, y, plot.left() + 10, plot.left() + 120)), qPrintable(texts.at(e)));
        // The expected label box comes from ChartLayout, so the test follows whatever placement
        // rule the chart uses.
        const QRect box = ChartLayout::valueLabelBox(fm, texts.at(e), plot.left(), y);
        QVERIFY2(showsAt(img, referenceText(texts.at(e)), box.left(), box.top()), qPrintable(texts.at(e)));
    }
    // The curve passes through its vertices on the decade scale.
    QVERIFY(isColor(img, vertex(chart, 2, 300).x(), vertex(chart, 2, 300).y(), kCurve));
}

void TestChartScale::outlierNoLongerFlattensTheCurve()
{
    // Readings of 1 .. 2 GΩ and one open-leads 2.1 TΩ (values in MΩ).
    QVector<double> values;
    for (int k = 0; k < 40; ++k)
        values << 1000.0 + 25.0 * k;
    // One reading a thousand times larger than the rest sets the linear range.
    values[20] = 2100000.0;
    DMMChart chart;
    setUpResistance(chart);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    // The chart starts linear here; the logarithmic switch comes after this first snapshot.
    snapshot(chart);
    // Linear: 1 GΩ and 2 GΩ lie within two pixel rows of each other.
    QVERIFY(std::abs(chart.viewport().rowOf(1000.0) - chart.viewport().rowOf(1975.0)) <= 2);
    chart.setLogarithmic(true);
    const QImage img = snapshot(chart);
    // Logarithmic: they lie a sizeable part of the plot apart, and the curve is drawn there.
    const int spread = chart.viewport().rowOf(1000.0) - chart.viewport().rowOf(1975.0);
    // One twentieth of the plot height is the least separation accepted, e.g. more than 15 rows
    // for a 300-pixel plot.
    QVERIFY2(spread > chart.plotRect().height() / 20, qPrintable(QString::number(spread)));
    for (int k : {1, 10, 30}) {
        const QPoint p = vertex(chart, k, values.at(k));
        QVERIFY2(isColor(img, p.x(), p.y(), kCurve), qPrintable(QString::number(k)));
    }
}

void TestChartScale::nonPositiveValuesAreGaps()
{
    // 100 with a run of zeros and negatives in the middle fifth.
    QVector<double> values(40, 100.0);
    for (int k = 16; k < 24; ++k)
        values[k] = k % 2 ? 0.0 : -50.0;
    DMMChart chart;
    setUpResistance(chart);
    chart.setLogarithmic(true);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    // Only the positive 100 MΩ readings set the scale, so the low decade is 2; the zeros and
    // negatives do not pull it down.
    QCOMPARE(chart.viewport().lowDecade(), 2);
    const int gapStart = vertex(chart, 16, 100).x();
    const int gapEnd = vertex(chart, 24, 100).x();
    const QRect plot = chart.plotRect();
    // The window spans gapStart .. gapEnd - 2, so the segment that resumes at point 24 is not
    // counted.
    QCOMPARE(curvePixelsIn(img, QRect(gapStart, plot.top(), gapEnd - gapStart - 1, plot.height())), 0);
    // Curve pixels left of the gap show that the gap is real, not an empty chart.
    QVERIFY(curvePixelsIn(img, QRect(plot.left(), plot.top(), gapStart - plot.left(), plot.height())) > 0);
}

void TestChartScale::lonePointIsADot_data()
{
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("lone"); // index of the point alone
    QTest::addRow("first reading, linear") << false << QVector<double>{40} << 0;
    QTest::addRow("first reading, logarithmic") << true << QVector<double>{40} << 0;
    QTest::addRow("between gaps, linear") << false << QVector<double>{10, 12, kNaN, 40, kNaN, 11, 9} << 3;
    // Points 2 and 4 cannot be drawn on a log scale, which leaves point 3 with no neighbour to
    // join.
    QTest::addRow("between gaps, logarithmic") << true << QVector<double>{10, 12, 0, 40, -3, 11, 9} << 3;
}

void TestChartScale::lonePointIsADot()
{
    QFETCH(bool, logarithmic);
    QFETCH(QVector<double>, values);
    QFETCH(int, lone);
    DMMChart chart;
    setUpResistance(chart);
    chart.setLogarithmic(logarithmic);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    const QPoint p = vertex(chart, lone, values.at(lone));
    QVERIFY2(dotAt(img, p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // A dot, not a stroke: nothing of the curve a little further away.
    const int half = CurvePainter::kDotSize / 2;
    // The window reaches three halves of the dot size around p; e.g. with a dot size of 5, half is
    // 2 and the window is 15 pixels square, yet it must hold exactly 25 curve pixels.
    QCOMPARE(
        curvePixelsIn(img, QRect(p.x() - 3 * half - 1, p.y() - 3 * half - 1, 6 * half + 3, 6 * half + 3)),
        CurvePainter::kDotSize * CurvePainter::kDotSize);
}

void TestChartScale::readableWithAnyFiniteValue_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addRow("1e300 among volts") << QVector<double>{230.6, 230.4, 1e300, 230.5};
    QTest::addRow("1e20 among volts") << QVector<double>{230.6, 1e20, 230.4, 230.5};
    QTest::addRow("-1e300 among volts") << QVector<double>{230.6, -1e300, 230.4, 230.5};
    // Mixes ±DBL_MAX with ordinary volts, in the linear range and as values the log scale must
    // skip.
    QTest::addRow("largest doubles") << QVector<double>{DBL_MAX, 230.4, -DBL_MAX, 230.5};
}

void TestChartScale::readableWithAnyFiniteValue()
{
    QFETCH(QVector<double>, values);
    // Each pass builds a fresh chart, so the two scales share no state.
    for (bool logarithmic : {false, true}) {
        DMMChart chart;
        chart.setMarginLeft(70);
        chart.setMarginBottom(50);
        chart.setXTitle(QStringLiteral("Time"));
        chart.setYTitle(QStringLiteral("Value(V)"));
        chart.setLogUnit(QStringLiteral("V"), 0);
        chart.setLogarithmic(logarithmic);
        fill(chart, values);
        QVERIFY(showWithPlot(chart, 700, 400));
        const QImage img = snapshot(chart);
        // A non-finite yScale would turn every row position into garbage.
        QVERIFY(std::isfinite(chart.viewport().yScale()));
        // The plot keeps most of the width: the labels stay short.
        const QRect plot = chart.plotRect();
        // The plot is 700 pixels wide before margins, so more than 600 means the left margin
        // stayed narrow.
        QVERIFY2(plot.width() > 600, qPrintable(QString::number(plot.width())));
        QVERIFY(chart.grid().yGridCountPos + chart.grid().yGridCountNeg > 0);
        // The curve is there, and the top value label reads as its own text.
        QVERIFY(curvePixelsIn(img, plot) > 0);
        const ChartTicks::Tick top =
            ChartTicks::valueTicks(chart.viewport(), chart.grid(), chart.decimals(), QStringLiteral("V"), 0)
                .at(chart.grid().yGridCountPos);
        // Ten characters at most, so an extreme value still gets a short, suffixed label.
        QVERIFY2(top.text.size() <= 10, qPrintable(top.text));
        const QRect box = ChartLayout::valueLabelBox(QFontMetrics(QFont()), top.text, plot.left(), top.pos);
        QVERIFY2(box.left() >= 0, qPrintable(top.text));
        QVERIFY2(showsAt(img, referenceText(top.text), box.left(), box.top()), qPrintable(top.text));
    }
}

QTEST_MAIN(TestChartScale)
#include "tst_chartscale.moc"
