// Grid steps, label texts and the grids of a viewport, without a widget.
#include "chartticks.h"
#include "chartviewport.h"

#include <QFont>
#include <QFontMetrics>
#include <QtTest>

class TestChartTicks : public QObject
{
    Q_OBJECT
private slots:
    void xGridStep_data();
    void xGridStep();
    void yGridStep_data();
    void yGridStep();
    void decadeStep_data();
    void decadeStep();
    void valueLabel_data();
    void valueLabel();
    void decadeLabel_data();
    void decadeLabel();
    void timeLabelSpanFitsTheLabel();
    void gridOfAViewport_data();
    void gridOfAViewport();
    void decadeTicks();
};

void TestChartTicks::xGridStep_data()
{
    // Each row gives the pixels one point takes, the smallest pixel gap allowed between vertical
    // grid lines, and the expected step in points; the steps these rows reach are 1, 2, 3, 5, 10,
    // 20, 30, 40, 50, 100 and beyond.
    QTest::addColumn<double>("pixelsPerPoint");
    QTest::addColumn<int>("minPixels");
    QTest::addColumn<int>("step");

    // 80 × 1 = 80 meets the minimum exactly, so equality is enough.
    QTest::addRow("exactly one point wide") << 80.0 << 80 << 1;
    // 79.9 falls short, while two points give 159.8.
    QTest::addRow("just short of one point") << 79.9 << 80 << 2;
    QTest::addRow("three") << 27.0 << 80 << 3;
    QTest::addRow("five") << 16.0 << 80 << 5;
    QTest::addRow("ten") << 8.0 << 80 << 10;
    // The 100-point chart: 10 × 7 = 70 is short of 80, and 20 × 7 = 140 is the first step to reach
    // it.
    QTest::addRow("worked example") << 7.0 << 80 << 20;
    QTest::addRow("thirty") << 2.7 << 80 << 30;
    QTest::addRow("forty") << 2.0 << 80 << 40;
    QTest::addRow("first multiple of 50") << 1.9 << 80 << 50;
    // 50 × 1.59 = 79.5 misses by half a pixel, so the step jumps to 100.
    QTest::addRow("50 just too short") << 1.59 << 80 << 100;
    // 100 × 0.25 = 25 equals the minimum of 25, which is accepted.
    QTest::addRow("exact product") << 0.25 << 25 << 100;
    // 80 / 0.0007 ≈ 114285.7 points, and the expected 114300 is the next multiple of 100 above
    // that.
    QTest::addRow("million points") << 0.0007 << 80 << 114300;
    // A zero or negative scale gives step 0, which means no vertical grid.
    QTest::addRow("no scale") << 0.0 << 80 << 0;
    QTest::addRow("negative scale") << -3.0 << 80 << 0;
}

void TestChartTicks::xGridStep()
{
    QFETCH(double, pixelsPerPoint);
    QFETCH(int, minPixels);
    QFETCH(int, step);
    QCOMPARE(ChartTicks::xGridStep(pixelsPerPoint, minPixels), step);
}

void TestChartTicks::yGridStep_data()
{
    // Each row gives the pixels per value unit, the smallest gap between horizontal grid lines,
    // and the expected step in value units.
    QTest::addColumn<double>("pixelsPerUnit");
    QTest::addColumn<int>("minPixels");
    QTest::addColumn<double>("step");

    QTest::addRow("finest") << 4e6 << 30 << 0.00001;
    QTest::addRow("ten thousandth") << 4e5 << 30 << 0.0001;
    QTest::addRow("thousandth") << 4e4 << 30 << 0.001;
    QTest::addRow("hundredth") << 4e3 << 30 << 0.01;
    // At 1000 pixels per unit 0.03 would already span 30 pixels, yet 0.1 is expected, so no 0.02,
    // 0.03 or 0.05 step is offered here.
    QTest::addRow("no 0.02 or 0.05 before 0.1") << 1000.0 << 30 << 0.1;
    // The -1..1 chart has 400 / 2.2 ≈ 181.8 pixels per unit, where 0.1 spans 18.2 pixels and 0.2
    // spans 36.4.
    QTest::addRow("within -1..1 on 400 pixels") << 400 / 2.2 << 30 << 0.2;
    QTest::addRow("0.3") << 110.0 << 30 << 0.3;
    QTest::addRow("0.5") << 61.0 << 30 << 0.5;
    // 0.5 × 40 = 20 is short of 30, while 0.8 × 40 = 32 reaches it.
    QTest::addRow("0.8 between 0.5 and 1") << 40.0 << 30 << 0.8;
    QTest::addRow("one") << 31.0 << 30 << 1.0;
    QTest::addRow("two") << 16.0 << 30 << 2.0;
    QTest::addRow("three") << 11.0 << 30 << 3.0;
    QTest::addRow("five") << 7.0 << 30 << 5.0;
    QTest::addRow("ten") << 3.1 << 30 << 10.0;
    QTest::addRow("twenty") << 1.6 << 30 << 20.0;
    QTest::addRow("thirty") << 1.1 << 30 << 30.0;
    // 40 × 0.75 = 30 equals the minimum exactly.
    QTest::addRow("forty, exact product") << 0.75 << 30 << 40.0;
    // The 0..550 chart has 400 / 606.1 ≈ 0.66 pixels per unit: 40 units span 26.4 pixels and 50
    // units span 33.
    QTest::addRow("worked example") << 400 / 606.1 << 30 << 50.0;
    // 50 × 0.5 = 25 is short of 30, so the step jumps to 100.
    QTest::addRow("50 just too short") << 0.5 << 30 << 100.0;
    // The expected step is the plain quotient 30 × 2.75e6 / 400 = 206250, not a rounder value.
    QTest::addRow("megaohm range") << 400 / 2.75e6 << 30 << 206250.0;
    // Likewise 30 × 2.2e307 / 400 = 1.65e306, with the range close to the largest double.
    QTest::addRow("range near the largest double") << 400 / 2.2e307 << 30 << 1.65e306;
    QTest::addRow("no scale") << 0.0 << 30 << 0.0;
}

void TestChartTicks::yGridStep()
{
    QFETCH(double, pixelsPerUnit);
    QFETCH(int, minPixels);
    QFETCH(double, step);
    QCOMPARE(ChartTicks::yGridStep(pixelsPerUnit, minPixels), step);
}

void TestChartTicks::decadeStep_data()
{
    // The minimum of 30 pixels per labelled decade is passed in decadeStep below; the steps these
    // rows reach are 1, 2, 5, 10 and 100 decades.
    QTest::addColumn<double>("pixelsPerDecade");
    QTest::addColumn<int>("step");
    QTest::addRow("every decade") << 30.0 << 1;
    // 29 misses 30, while two decades give 58.
    QTest::addRow("every second") << 29.0 << 2;
    QTest::addRow("every fifth") << 7.0 << 5;
    // 5 × 5 = 25 is short, while ten decades give 50.
    QTest::addRow("every tenth") << 5.0 << 10;
    // 50 decades would give only 25 pixels, while 100 decades give 50.
    QTest::addRow("hundreds of decades") << 0.5 << 100;
    QTest::addRow("no scale") << 0.0 << 0;
}

void TestChartTicks::decadeStep()
{
    QFETCH(double, pixelsPerDecade);
    QFETCH(int, step);
    QCOMPARE(ChartTicks::decadeStep(pixelsPerDecade, 30), step);
}

void TestChartTicks::valueLabel_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("negated");
    QTest::addColumn<QString>("text");
    // Thousands take k and millions M, with the given number of decimals after scaling; negated
    // puts a minus in front.
    QTest::addRow("plain") << 50.0 << 2 << false << "50.00";
    QTest::addRow("k from 1000") << 1000.0 << 2 << false << "1.00k";
    QTest::addRow("k with one decimal") << 825200.0 << 1 << false << "825.2k";
    QTest::addRow("M from a million") << 1e6 << 1 << false << "1.0M";
    QTest::addRow("negated k") << 2500.0 << 2 << true << "-2.50k";
    // 9.5e8 is still below 10^9, so it reads 950 with M.
    QTest::addRow("still M below 10^9") << 9.5e8 << 2 << false << "950.00M";
    // From 10^9 the text switches to exponent form, with at least two exponent digits.
    QTest::addRow("exponent from 10^9") << 1e9 << 2 << false << "1.00e+09";
    QTest::addRow("1e20") << 1.65e19 << 2 << false << "1.65e+19";
    QTest::addRow("1e300, negated") << 1.65e299 << 2 << true << "-1.65e+299";
}

void TestChartTicks::valueLabel()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, negated);
    QFETCH(QString, text);
    QCOMPARE(ChartTicks::valueLabel(value, decimals, negated), text);
}

void TestChartTicks::decadeLabel_data()
{
    // exponent is a decade counted from the unit's own power of ten, unitExponent. The prefix
    // follows from their sum, e.g. 3 + 6 = 9 gives G.
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("unitExponent");
    QTest::addColumn<QString>("text");
    QTest::addRow("1000 megaohms") << 3 << "\u03A9" << 6 << "1G\u03A9";
    QTest::addRow("one megaohm") << 0 << "\u03A9" << 6 << "1M\u03A9";
    QTest::addRow("ten megaohms") << 1 << "\u03A9" << 6 << "10M\u03A9";
    QTest::addRow("two terohms") << 6 << "\u03A9" << 6 << "1T\u03A9";
    // -1 + 6 = 5 is 10^2 times 10^3, written 100k.
    QTest::addRow("a tenth of a megaohm") << -1 << "\u03A9" << 6 << "100k\u03A9";
    // -7 + 6 = -1 is a tenth, written 100m with the milli prefix.
    QTest::addRow("below one ohm") << -7 << "\u03A9" << 6 << "100m\u03A9";
    QTest::addRow("volts") << 2 << "V" << 0 << "100V";
    QTest::addRow("kilovolts") << 3 << "V" << 0 << "1kV";
    // With an empty unit only the number and the prefix remain: 10^-4 is 100µ.
    QTest::addRow("micro") << -4 << "" << 0 << "100\u00B5";
    // 30 + 6 = 36 has no prefix, so the sum is written in exponent form before the unit.
    QTest::addRow("beyond the prefixes") << 30 << "\u03A9" << 6 << "1e36\u03A9";
    QTest::addRow("far below them") << -40 << "V" << 0 << "1e-40V";
}

void TestChartTicks::decadeLabel()
{
    QFETCH(int, exponent);
    QFETCH(QString, unit);
    QFETCH(int, unitExponent);
    QFETCH(QString, text);
    QCOMPARE(ChartTicks::decadeLabel(exponent, unit, unitExponent), text);
}

void TestChartTicks::timeLabelSpanFitsTheLabel()
{
    // Three pixel sizes check that the span follows the font's width but never drops below 80.
    for (int pixelSize : {8, 12, 40}) {
        QFont font;
        font.setPixelSize(pixelSize);
        const QFontMetrics fm(font);
        const int span = ChartTicks::timeLabelSpan(fm);
        QVERIFY(span >= 80);
        QVERIFY(span > fm.horizontalAdvance(QStringLiteral("00:00:00")));
    }
}

void TestChartTicks::gridOfAViewport_data()
{
    // These rows repeat the widget test's computations, fed straight into a viewport; lo and hi
    // are the smallest and largest values, which setScale widens by a tenth.
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("xGridPoints");
    QTest::addColumn<int>("xGridCount");
    QTest::addColumn<double>("yGridValue");
    QTest::addColumn<int>("yGridCountPos");
    QTest::addColumn<int>("yGridCountNeg");
    QTest::addColumn<int>("zeroOffset");
    // All on a 700 x 400 plot.
    QTest::addRow("100 points 0..550") << 100 << 0.0 << 550.0 << 20 << 5 << 50.0 << 12 << 0 << 399;
    // hi - lo is 2, but the range becomes -1.1..1.1, which gives 5 lines of 0.2 on each side.
    QTest::addRow("within -1..1") << 5 << -1.0 << 1.0 << 1 << 5 << 0.2 << 5 << 5 << 200;
    QTest::addRow("single point of 5") << 1 << 0.0 << 5.0 << 1 << 1 << 0.5 << 11 << 2 << 333;
    // The grid comes from the widened range -22..3.3; 4 points at 175 pixels each give one
    // vertical line per point.
    QTest::addRow("minimum of -20") << 4 << -20.0 << 3.0 << 1 << 4 << 2.0 << 1 << 11 << 52;
}

void TestChartTicks::gridOfAViewport()
{
    QFETCH(int, count);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(int, xGridPoints);
    QFETCH(int, xGridCount);
    QFETCH(double, yGridValue);
    QFETCH(int, yGridCountPos);
    QFETCH(int, yGridCountNeg);
    QFETCH(int, zeroOffset);

    ChartViewport v;
    // This is the same plot rectangle the chart widget gets with its default margins.
    v.setPlot(QRect(60, 40, 700, 400));
    v.follow(count);
    // The last two arguments carry the smallest and largest positive values in the logarithmic
    // tests; they are infinities here.
    v.setScale(lo, hi, qInf(), qInf());
    // 80 is the smallest pixel gap for vertical lines, and true says there is data.
    const ChartTicks::Grid g = ChartTicks::grid(v, 80, true);
    QCOMPARE(g.xGridPoints, xGridPoints);
    // xGridPixels is the step in points times xScale, e.g. 20 × 7 = 140.
    QCOMPARE(g.xGridPixels, xGridPoints * v.xScale());
    QCOMPARE(g.xGridCount, xGridCount);
    QCOMPARE(g.yGridValue, yGridValue);
    QCOMPARE(g.yGridCountPos, yGridCountPos);
    QCOMPARE(g.yGridCountNeg, yGridCountNeg);
    QCOMPARE(v.zeroY(), 40 + zeroOffset);

    // One value line per step, the zero line once, the lower half labelled negative.
    const QVector<ChartTicks::Tick> ticks = ChartTicks::valueTicks(v, g, 2, QString(), 0);
    QCOMPARE(ticks.size(), yGridCountPos + 1 + yGridCountNeg);
    // The zero line comes first and, when there are any, a negative line comes last.
    QCOMPARE(ticks.first().pos, v.zeroY());
    QCOMPARE(ticks.first().text, QStringLiteral("0.00"));
    if (yGridCountNeg > 0)
        QVERIFY(ticks.last().text.startsWith(QLatin1Char('-')));

    // Without data there is no grid at all.
    const ChartTicks::Grid none = ChartTicks::grid(v, 80, false);
    // With false every count is zero, whatever the viewport holds.
    QCOMPARE(none.xGridCount + none.yGridCountPos + none.yGridCountNeg, 0);
}

void TestChartTicks::decadeTicks()
{
    // 1.5 MΩ .. 2.1 TΩ on a 401-pixel-high plot: decades 10^0 .. 10^7 MΩ, 50 pixels each.
    ChartViewport v;
    // At 401 pixels high the bottom row is 440, leaving 400 pixels from top to bottom; yScale is
    // those 400 pixels over 7 decades, about 57.1 per decade.
    v.setPlot(QRect(70, 40, 700, 401));
    v.setLogarithmic(true);
    v.follow(10);
    // The smallest positive value 1.5 lies in decade 0, and the largest, 2.1e6, rounds up to
    // decade 7.
    v.setScale(0.0, 2.1e6, 1.5, 2.1e6);
    QCOMPARE(v.lowDecade(), 0);
    QCOMPARE(v.highDecade(), 7);
    QCOMPARE(v.yScale(), 400 / 7.0);
    const ChartTicks::Grid g = ChartTicks::grid(v, 80, true);
    // In logarithmic mode the step is one decade.
    QCOMPARE(g.yGridValue, 1.0);
    // Unit exponent 6 makes decade 0 read 1MΩ and decade 7 read 10TΩ.
    const QVector<ChartTicks::Tick> ticks = ChartTicks::valueTicks(v, g, 2, QStringLiteral("\u03A9"), 6);
    const QStringList texts{"1M\u03A9",  "10M\u03A9",  "100M\u03A9", "1G\u03A9",
                            "10G\u03A9", "100G\u03A9", "1T\u03A9",   "10T\u03A9"};
    QCOMPARE(ticks.size(), texts.size());
    for (int e = 0; e < texts.size(); ++e) {
        QCOMPARE(ticks.at(e).text, texts.at(e));
        // Decade e sits 7 - e decades below the top, truncated to a whole row, so e = 0 lands on
        // 440 and e = 7 on 40.
        QCOMPARE(ticks.at(e).pos, int(40 + (7 - e) * v.yScale()));
    }
    QCOMPARE(ticks.first().pos, v.plot().bottom());
    QCOMPARE(ticks.last().pos, v.plot().top());
}

QTEST_MAIN(TestChartTicks)
#include "tst_chartticks.moc"
