/*
 * Renders DMMChart widgets offscreen and checks their pixels against positions computed here from
 * the chart's plot rectangle, viewport, grid and font metrics. The helpers in the anonymous
 * namespace repeat the chart's own layout arithmetic for titles, indicator and value labels, so
 * each test can name exact rows, columns and text boxes. Each test follows the same order:
 * configure as the main window does, fill points, show with a plot, snapshot, then optionally
 * hover, press or drag and snapshot again. Font metrics come from the default QFont, so the
 * compact font restored before and after each test fixes every text width measured here.
 */
#include "chartfixture.h"

using namespace chartfixture;

namespace {

// One shared metrics object for the default font, built on first use. labelsFitTheMargins measures
// with its own QFontMetrics rather than this one, because it changes the application font first.
const QFontMetrics& metrics()
{
    static const QFontMetrics fm{QFont()};
    return fm;
}

// As the main window sets the charts up.
void setUpTitled(DMMChart& chart)
{
    chart.setMarginLeft(70);
    chart.setMarginBottom(50);
    chart.setXTitle(QStringLiteral("Time"));
    chart.setYTitle(QStringLiteral("Value(M)"));
    chart.setDecimals(2);
}

// Where the rotated value-axis title may put ink: the text box turned upright in the left margin.
QRect yTitleBox(const DMMChart& chart)
{
    // Mirrors the chart's placement of the rotated title: centred horizontally in the space left
    // of a label of reference width, centred vertically on the plot. E.g. with marginLeft 70,
    // reference width 40 and h 12, tx = (70 - 40) / 2 - 6 = 9.
    const QFontMetrics& fm = metrics();
    const int h = fm.height();
    const int tw = fm.horizontalAdvance(chart.yTitle());
    const int ref = fm.horizontalAdvance(QStringLiteral("000.0k "));
    const int tx = (chart.marginLeft() - ref) / 2 - h / 2;
    const int ty = tw / 2 + chart.plotRect().height() / 2 + chart.plotRect().top();
    // The box's height is the title's text width and its width is one line height, because the
    // text is turned upright; ty is its bottom edge.
    return QRect(tx, ty - tw, h, tw);
}

QRect xTitleBox(const DMMChart& chart)
{
    const QFontMetrics& fm = metrics();
    const QRect plot = chart.plotRect();
    const int h = fm.height();
    // The left edge subtracts the value title's full width, not half the time title's, and
    // timeLabelsAndTitles checks that the chart does the same.
    return QRect(plot.left() + plot.width() / 2 - fm.horizontalAdvance(chart.yTitle()),
                 plot.bottom() + h + (chart.marginBottom() - h) / 2, fm.horizontalAdvance(chart.xTitle()), h);
}

// Smallest rectangle holding every non-white pixel of area, clipped to the image first; it stays a
// null QRect when the area holds no ink.
QRect inkBounds(const QImage& img, const QRect& area)
{
    QRect bounds;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) != QColor(Qt::white))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int indicatorX(const DMMChart& chart, int index)
{
    // pointX holds offsets from the plot's left edge for the points in the current window, so
    // index counts from the window's first point.
    return chart.plotRect().left() + chart.line(0)->pointX().at(index);
}

QString indicatorText(const DMMChart& chart, int windowIndex)
{
    // Converts the window index into an absolute point index through viewport().firstIndex(), so
    // the expected text stays right after zooming.
    const ChartPoint* p = chart.line(0)->points().at(chart.viewport().firstIndex() + windowIndex);
    return QStringLiteral("%1: %2\r\n")
        .arg(p->time.toString(QStringLiteral("hh:mm:ss")), p->label.toString());
}

void hover(DMMChart& chart, int windowIndex)
{
    // Ten pixels below the plot's top keeps the pointer inside the plot and clear of the indicator
    // text drawn above it.
    moveTo(&chart, QPoint(indicatorX(chart, windowIndex), chart.plotRect().top() + 10));
}

// Inclusive range; an empty range (y0 > y1) counts as all matching.
bool columnHasColor(const QImage& img, int x, int y0, int y1, const QColor& c)
{
    for (int y = y0; y <= y1; ++y)
        if (!isColor(img, x, y, c))
            return false;
    return true;
}

// Inclusive range; false when the range is empty.
bool columnHasAny(const QImage& img, int x, int y0, int y1, const QColor& c)
{
    for (int y = y0; y <= y1; ++y)
        if (isColor(img, x, y, c))
            return true;
    return false;
}

} // namespace

class TestChartRender : public QObject
{
    Q_OBJECT
private slots:
    // Restored after every test because labelsFitTheMargins changes the application font, and
    // later tests measure text with the default one.
    void initTestCase() { useCompactFont(); }
    void cleanup() { useCompactFont(); }
    void emptyChartShowsAxesAndTitlesOnly_data();
    void emptyChartShowsAxesAndTitlesOnly();
    void axesGridAndCurve();
    void valueLabels_data();
    void valueLabels();
    void zeroLabelOnce();
    void labelsFitTheMargins_data();
    void labelsFitTheMargins();
    void timeLabelsAndTitles();
    void indicator_data();
    void indicator();
    void indicatorPulledBackIntoWindow();
    void indicatorRecomposedWhileTimerRuns();
    void selectionRectangle();
    void zoomedWindowDrawsItsOwnPoints();
    void frameAsQFrameDrawsIt_data();
    void frameAsQFrameDrawsIt();
};

// The cleared row catches stray pixels left behind by clearPoints. The other row covers a chart
// that never had data.
void TestChartRender::emptyChartShowsAxesAndTitlesOnly_data()
{
    QTest::addColumn<bool>("cleared");
    QTest::addRow("never had points") << false;
    QTest::addRow("points cleared") << true;
}

void TestChartRender::emptyChartShowsAxesAndTitlesOnly()
{
    QFETCH(bool, cleared);
    DMMChart chart;
    setUpTitled(chart);
    // The points are added before the chart is shown, so the first paint already includes a curve.
    if (cleared)
        fill(chart, ramp(30, 40));
    QVERIFY(showWithPlot(chart, 500, 300));
    if (cleared) {
        // Proves the plot really had ink before clearing, so an empty result below means
        // clearPoints did remove it.
        QVERIFY(hasInk(snapshot(chart), chart.plotRect()));
        chart.clearPoints();
    }
    const QImage img = snapshot(chart);
    const QRect plot = chart.plotRect();

    // Both axis lines, whole and black.
    for (int x = plot.left() - 1; x <= plot.right() + 1; ++x)
        QVERIFY2(isColor(img, x, plot.bottom() + 1, Qt::black), qPrintable(QString::number(x)));
    // Both axes reach one pixel past the plot on every side, so they meet at plot.left() - 1,
    // plot.bottom() + 1.
    for (int y = plot.top() - 1; y <= plot.bottom() + 1; ++y)
        QVERIFY2(isColor(img, plot.left() - 1, y, Qt::black), qPrintable(QString::number(y)));

    // Both titles are there.
    const QRect yBox = yTitleBox(chart);
    const QRect xBox = xTitleBox(chart);
    QVERIFY(hasInk(img, yBox));
    QVERIFY(showsAt(img, referenceText(chart.xTitle()), xBox.left(), xBox.top()));

    // Nothing else: no ticks, grid, labels or curve anywhere.
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (isColor(img, x, y, Qt::white))
                continue;
            const bool axis = (y == plot.bottom() + 1 && x >= plot.left() - 1 && x <= plot.right() + 1) ||
                              (x == plot.left() - 1 && y >= plot.top() - 1 && y <= plot.bottom() + 1);
            const QPoint p(x, y);
            // The rotated title's box gets one pixel of slack on each side for antialiased edges;
            // the upright time title must stay inside its exact box.
            QVERIFY2(axis || yBox.adjusted(-1, -1, 1, 1).contains(p) || xBox.contains(p),
                     qPrintable(QStringLiteral("stray pixel at %1,%2").arg(x).arg(y)));
        }
    }
}

void TestChartRender::axesGridAndCurve()
{
    DMMChart chart;
    setUpTitled(chart);
    const QVector<double> values = ramp(100, 550);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    const QRect plot = chart.plotRect();
    const int L = plot.left(), T = plot.top(), B = plot.bottom();
    // These counts hold for this data at 700x400 with the compact font, and the index ranges below
    // rely on them.
    QCOMPARE(chart.grid().xGridCount, 5);
    QCOMPARE(chart.grid().yGridCountPos, 12);

    QVERIFY(columnHasColor(img, L - 1, T - 1, B + 1, Qt::black));
    for (int x = L - 1; x <= plot.right() + 1; ++x)
        QVERIFY(isColor(img, x, B + 1, Qt::black));

    // Time grid: ticks below the axis, dotted lines up the plot (above the rising curve).
    for (int i = 1; i < chart.grid().xGridCount; ++i) {
        // Grid line i = 0 lies on the value axis, so the loop starts at 1; adding 0.5 before
        // truncating rounds to the nearest column.
        const int x = int(i * chart.grid().xGridPixels + L + 0.5);
        // Ticks are four pixels long (B + 2 .. B + 5), and the white pixel at B + 6 shows where
        // they end.
        QVERIFY2(columnHasColor(img, x, B + 2, B + 5, Qt::black), qPrintable(QString::number(i)));
        QVERIFY(isColor(img, x, B + 6, Qt::white));
        QVERIFY2(looksDotted(column(img, x, T, T + 90)), qPrintable(QString::number(i)));
    }
    // Value grid: ticks left of the plot, dotted lines across it (left part, above the curve).
    for (int j = 6; j <= chart.grid().yGridCountPos; ++j) {
        const int y = int(chart.viewport().zeroY() - j * chart.grid().yGridPixels);
        for (int x = L - 5; x < L; ++x)
            QVERIFY(isColor(img, x, y, Qt::black));
        // Value ticks take the five columns left of the plot, and L - 6 stays white.
        QVERIFY(isColor(img, L - 6, y, Qt::white));
        QVERIFY2(looksDotted(row(img, y, L + 10, L + 130)), qPrintable(QString::number(j)));
    }

    // The curve passes through its vertices in its own colour.
    for (int k : {10, 50, 99}) {
        // Curve vertices are truncated, not rounded, to match the chart's own point mapping.
        const int x = int(k * chart.viewport().xScale() + L);
        const int y = int(chart.viewport().zeroY() - chart.viewport().yScale() * values.at(k));
        QVERIFY2(isColor(img, x, y, QColor(250, 150, 0)), qPrintable(QString::number(k)));
    }
    // No indicator without hovering.
    for (int x = L; x <= plot.right(); ++x)
        QVERIFY(!isColor(img, x, T + 5, chart.indicatorColor()));
}

// step counts grid lines from zero, upward or, with lower, downward. text is the label expected
// there. E.g. for ramp(100, 550) the grid value is 50, so step 12 reads 12 * 50 = 600.00.
void TestChartRender::valueLabels_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("text");

    QTest::addRow("step 50") << ramp(100, 550) << 2 << false << 1 << "50.00";
    QTest::addRow("top of step 50") << ramp(100, 550) << 2 << false << 12 << "600.00";
    QTest::addRow("no decimals") << ramp(100, 550) << 0 << false << 2 << "100";
    // With ramp(20, 1200) the step is 100: step 9 is 900.00, step 10 switches to the k suffix as
    // 1.00k, and step 13 gives 1.30k.
    QTest::addRow("below 1000") << ramp(20, 1200) << 2 << false << 9 << "900.00";
    QTest::addRow("k from 1000") << ramp(20, 1200) << 2 << false << 10 << "1.00k";
    QTest::addRow("k above 1000") << ramp(20, 1200) << 2 << false << 13 << "1.30k";
    // One decimal applies after scaling by the suffix, so 825.2k and then 1.0M at a million.
    QTest::addRow("k with one decimal") << ramp(10, 2.5e6) << 1 << false << 4 << "825.2k";
    QTest::addRow("M from a million") << ramp(10, 2.5e6) << 1 << false << 5 << "1.0M";
    // Negative rows count downward from zero: step 3 reads -6.00, so each step is 2, and step 11
    // reaches -22.00.
    QTest::addRow("negative") << QVector<double>{-20, 3, 0, -5} << 2 << true << 3 << "-6.00";
    QTest::addRow("lowest negative") << QVector<double>{-20, 3, 0, -5} << 2 << true << 11 << "-22.00";
    QTest::addRow("negative k") << QVector<double>{-3000, 10} << 2 << true << 10 << "-2.50k";
}

void TestChartRender::valueLabels()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, decimals);
    QFETCH(bool, lower);
    QFETCH(int, step);
    QFETCH(QString, text);

    DMMChart chart;
    setUpTitled(chart);
    chart.setDecimals(decimals);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    QVERIFY(step <= (lower ? chart.grid().yGridCountNeg : chart.grid().yGridCountPos));

    // Downward steps add to zeroY, because image rows grow downward.
    const int y = lower ? int(step * chart.grid().yGridPixels + chart.viewport().zeroY())
                        : int(chart.viewport().zeroY() - step * chart.grid().yGridPixels);
    const QImage ref = referenceText(text);
    // Labels end two pixels left of the five-pixel tick, right-aligned: x = left - 5 - width - 2.
    const int x = chart.plotRect().left() - 5 - ref.width() - 2;
    QVERIFY2(x >= 0, "the label does not fit in the left margin with this font");
    // The label is centred vertically on its grid line.
    QVERIFY2(showsAt(img, ref, x, y - metrics().height() / 2), qPrintable(text));
}

void TestChartRender::zeroLabelOnce()
{
    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    const QImage ref = referenceText(QStringLiteral("0.00"));
    // Same right alignment as valueLabels, written as left - 7 - width.
    const int x = chart.plotRect().left() - 7 - ref.width();
    const int y = chart.viewport().zeroY() - metrics().height() / 2;
    QVERIFY(showsAt(img, ref, x, y));
    // No minus sign of a negated zero left of it.
    const int minus = metrics().horizontalAdvance(QStringLiteral("-"));
    // The rectangle covers one minus sign and the two-pixel gap left of the label, so ink there
    // would mean zero was drawn as "-0.00".
    QVERIFY(!hasInk(img, QRect(x - minus - 2, y, minus + 2, ref.height())));
}

// grows tells whether the left and bottom margins must widen beyond setUpTitled's 70 and 50 for
// labels at that pixel size.
void TestChartRender::labelsFitTheMargins_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<double>("top");
    QTest::addColumn<bool>("grows");
    QTest::addRow("12 px, hundreds") << 12 << 550.0 << false;
    QTest::addRow("24 px, hundreds") << 24 << 550.0 << true;
    QTest::addRow("24 px, hundreds of k") << 24 << 816200.0 << true;
}

void TestChartRender::labelsFitTheMargins()
{
    QFETCH(int, pixelSize);
    QFETCH(double, top);
    QFETCH(bool, grows);
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    // A default-constructed QFont takes the application font just set, so these metrics follow
    // pixelSize.
    const QFontMetrics fm{QFont()};
    const int h = fm.height();

    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(20, top));
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    const QRect plot = chart.plotRect();
    QCOMPARE(plot.left() > 70, grows);
    QCOMPARE(plot.bottom() < chart.height() - 1 - 50, grows);
    // The right margin stays at 20 pixels whatever the font size.
    QCOMPARE(plot.right(), chart.width() - 1 - 20);

    // Every value label whole, right-aligned at its tick, inside the widget and clear of the
    // rotated title.
    const int ref = fm.horizontalAdvance(QStringLiteral("000.0k "));
    // Repeats yTitleBox's arithmetic with the live metrics: the title's left edge plus one line
    // height.
    const int titleRight = (plot.left() - ref) / 2 - h / 2 + h;
    QVERIFY(titleRight - h >= 0);
    const int titleWidth = fm.horizontalAdvance(chart.yTitle());
    const int titleBottom = titleWidth / 2 + plot.height() / 2 + plot.top();
    QVERIFY(chart.grid().yGridCountPos > 2);
    for (int j = 0; j <= chart.grid().yGridCountPos; ++j) {
        // Rebuilds each label text the chart should show: scale by a million or a thousand, add M
        // or k, and keep the two decimals setUpTitled sets.
        double v = j * chart.grid().yGridValue;
        QString suffix;
        if (v >= 1000000) {
            v /= 1000000;
            suffix = "M";
        } else if (v >= 1000) {
            v /= 1000;
            suffix = "k";
        }
        const QString text = QString::number(v, 'f', 2) + suffix;
        const QImage label = referenceText(text);
        // Right-aligned at the tick as in zeroLabelOnce. x >= 0 means no label is cut off at the
        // widget's left edge.
        const int x = plot.left() - 7 - label.width();
        const int y = int(chart.viewport().zeroY() - j * chart.grid().yGridPixels) - h / 2;
        QVERIFY2(x >= 0, qPrintable(text));
        // A label low enough to meet the first time label is checked for its place only.
        if (y + h <= plot.bottom() + 7)
            QVERIFY2(showsAt(img, label, x, y), qPrintable(text));
        // Only labels whose rows overlap the title's vertical span must start right of it.
        if (y <= titleBottom && y + h > titleBottom - titleWidth)
            QVERIFY2(x >= titleRight, qPrintable(text));
    }
    // Time labels under their ticks, the time title below them with its baseline in the widget.
    // The second one: the first may meet the lowest value label at the plot's corner.
    QVERIFY(chart.grid().xGridCount > 1);
    const QImage second =
        referenceText(QTime(10, 0, chart.grid().xGridPoints).toString(QStringLiteral("hh:mm:ss")));
    QVERIFY(showsAt(img, second, int(chart.grid().xGridPixels + plot.left() + 0.5) - second.width() / 2,
                    plot.bottom() + 7));
    const int bottomMargin = chart.height() - 1 - plot.bottom();
    // Same vertical placement as xTitleBox: below the time labels, centred in what remains of the
    // bottom margin.
    const int titleTop = plot.bottom() + h + (bottomMargin - h) / 2;
    QVERIFY(titleTop >= plot.bottom() + 7 + h);
    QVERIFY(titleTop + fm.ascent() <= chart.height() - 1);
    QVERIFY(
        showsAt(img, referenceText(chart.xTitle()), plot.left() + plot.width() / 2 - titleWidth, titleTop) ||
        titleTop + h > chart.height());
}

void TestChartRender::timeLabelsAndTitles()
{
    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage img = snapshot(chart);
    const QRect plot = chart.plotRect();

    // One label every 20 points, centred under its tick; the points are one second apart.
    const QStringList expected{"10:00:00", "10:00:20", "10:00:40", "10:01:00", "10:01:20"};
    QCOMPARE(chart.grid().xGridCount, expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QImage ref = referenceText(expected.at(i));
        // Labels are centred on their ticks, with the same rounding as the grid lines.
        const int x = int(i * chart.grid().xGridPixels + plot.left() + 0.5);
        QVERIFY2(showsAt(img, ref, x - ref.width() / 2, plot.bottom() + 7), qPrintable(expected.at(i)));
    }

    // The time title starts the value title's width left of the middle, not its own.
    const QRect xBox = xTitleBox(chart);
    QVERIFY(xBox.left() < plot.left() + plot.width() / 2 - metrics().horizontalAdvance(chart.xTitle()) / 2);
    QVERIFY(showsAt(img, referenceText(chart.xTitle()), xBox.left(), xBox.top()));

    // The value title reads upward: its ink stands tall inside the turned text box, centred on the plot.
    const QRect yBox = yTitleBox(chart);
    // Value labels may start just right of the box, so look only up to its right edge.
    const QRect ink = inkBounds(img, QRect(0, plot.top() - 20, yBox.right() + 2, plot.height() + 40));
    QVERIFY(!ink.isEmpty());
    QVERIFY2(
        yBox.adjusted(-1, -1, 1, 1).contains(ink),
        qPrintable(
            QStringLiteral("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    // Rotated text is much taller than wide; an unrotated title would fail this.
    QVERIFY(ink.height() > 2 * ink.width());
    QVERIFY(qAbs(ink.center().y() - (plot.top() + plot.height() / 2)) <= metrics().height());
    // Upward reading puts the first letter, the capital V, at the bottom: more ink in the lower
    // end of the box than a downward rendering would leave there.
    const QImage upright = referenceText(chart.yTitle());
    // QTransform's rotate(-90) turns the image counterclockwise on screen, so its text reads
    // bottom to top; rotate(90) gives the opposite reading.
    const QImage turned = upright.transformed(QTransform().rotate(-90));
    const QImage wrongWay = upright.transformed(QTransform().rotate(90));
    // Sums per-pixel grey differences between the candidate and the same-sized area at the box's
    // top-left corner; smaller means a closer match.
    auto distance = [&](const QImage& candidate) {
        const QImage shown = img.copy(yBox.left(), yBox.top(), candidate.width(), candidate.height());
        qint64 d = 0;
        for (int y = 0; y < candidate.height(); ++y)
            for (int x = 0; x < candidate.width(); ++x)
                d += qAbs(qGray(shown.pixel(x, y)) - qGray(candidate.pixel(x, y)));
        return d;
    };
    QVERIFY(distance(turned) < distance(wrongWay));
}

void TestChartRender::indicator_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("leftOfLine");
    QTest::addRow("first point") << 0 << false;
    QTest::addRow("middle point") << 50 << false;
    // Text for the last point would run past the plot's right edge, so it is drawn left of the
    // line.
    QTest::addRow("last point flips left") << 99 << true;
}

void TestChartRender::indicator()
{
    QFETCH(int, index);
    QFETCH(bool, leftOfLine);

    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    // The first snapshot gets the chart painted and laid out, so pointX and plotRect are valid
    // before the hover.
    snapshot(chart);
    hover(chart, index);
    QCOMPARE(chart.indicatorIndex(), index);
    QVERIFY(chart.isIndicatorVisible());
    const QImage img = snapshot(chart);
    const QRect plot = chart.plotRect();
    const int x = indicatorX(chart, index);

    QVERIFY(columnHasColor(img, x, plot.top(), plot.bottom(), chart.indicatorColor()));
    const QImage ref = referenceText(indicatorText(chart, index), chart.indicatorColor());
    const int h = metrics().height();
    // The text starts two pixels right of the line, or ends two pixels left of it, in the text row
    // just above the plot.
    const int textLeft = leftOfLine ? x - 2 - ref.width() : x + 2;
    QVERIFY(showsAt(img, ref, textLeft, plot.top() - h));
    // The other side of the line stays clear.
    const QRect otherSide = leftOfLine ? QRect(x + 1, plot.top() - h, ref.width(), h)
                                       : QRect(x - ref.width() - 1, plot.top() - h, ref.width(), h);
    // Only the part of the other side above the plot and within its width is checked, so value
    // labels and the title are left out.
    QVERIFY(!hasInk(img, otherSide.intersected(QRect(plot.left(), 0, plot.width(), plot.top()))));
}

void TestChartRender::indicatorPulledBackIntoWindow()
{
    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    hover(chart, 60);
    QCOMPARE(chart.indicatorIndex(), 60);

    // Fewer points than the indicated index, with the timer still running.
    chart.clearPoints();
    fill(chart, {1, 2, 3});
    const QImage img = snapshot(chart);
    // Index 60 no longer exists among three points, so the indicator moves back to the last point,
    // index 2.
    QCOMPARE(chart.indicatorIndex(), 2);
    QVERIFY(columnHasColor(img, indicatorX(chart, 2), chart.plotRect().top(), chart.plotRect().bottom(),
                           chart.indicatorColor()));
}

void TestChartRender::indicatorRecomposedWhileTimerRuns()
{
    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    // The indicator timer is found by its object name, so a rename would make this test fail at
    // QVERIFY(timer).
    auto* timer = chart.findChild<QTimer*>(QStringLiteral("tmrIndicator"));
    QVERIFY(timer);
    const QRect plot = chart.plotRect();

    // Timer running: a move onto the same point hides the indicator at the next repaint.
    hover(chart, 30);
    QVERIFY(timer->isActive());
    QVERIFY(columnHasColor(snapshot(chart), indicatorX(chart, 30), plot.top(), plot.bottom(),
                           chart.indicatorColor()));
    // One pixel to the right still maps to point 30, and the assertions below show that this move
    // hides the indicator.
    moveTo(&chart, QPoint(indicatorX(chart, 30) + 1, plot.top() + 20));
    QVERIFY(!chart.isIndicatorVisible());
    QVERIFY(!columnHasAny(snapshot(chart), indicatorX(chart, 30), plot.top(), plot.bottom(),
                          chart.indicatorColor()));

    // Timer stopped: once recomposed, nothing is dirty and the last image stays as it was.
    hover(chart, 40);
    QVERIFY(chart.isIndicatorVisible());
    // Stopping the timer after the indicator is shown means the next snapshot is composed without
    // its help.
    timer->stop();
    QVERIFY(columnHasColor(snapshot(chart), indicatorX(chart, 40), plot.top(), plot.bottom(),
                           chart.indicatorColor()));
    moveTo(&chart, QPoint(indicatorX(chart, 40) + 1, plot.top() + 20));
    QVERIFY(!chart.isIndicatorVisible());
    // The line is still in the image after the hide, because nothing marked it for repainting with
    // the timer stopped.
    QVERIFY(columnHasColor(snapshot(chart), indicatorX(chart, 40), plot.top(), plot.bottom(),
                           chart.indicatorColor()));
}

void TestChartRender::selectionRectangle()
{
    DMMChart chart;
    setUpTitled(chart);
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    const QPoint origin = chart.plotRect().topLeft();

    // Pressing and moving with the left button, without releasing, keeps the chart in its
    // selecting state.
    press(&chart, origin + QPoint(70, 50));
    moveTo(&chart, origin + QPoint(350, 200), Qt::LeftButton);
    QVERIFY(chart.isSelecting());
    QImage img = snapshot(chart);
    // Each edge is sampled five pixels in from the corners, and the bottom and right edges only
    // over part of their length.
    QVERIFY(looksDotted(row(img, origin.y() + 50, origin.x() + 75, origin.x() + 345)));
    QVERIFY(looksDotted(row(img, origin.y() + 200, origin.x() + 75, origin.x() + 130)));
    QVERIFY(looksDotted(column(img, origin.x() + 70, origin.y() + 55, origin.y() + 195)));
    QVERIFY(looksDotted(column(img, origin.x() + 350, origin.y() + 55, origin.y() + 140)));

    release(&chart, origin + QPoint(350, 200));
    img = snapshot(chart);
    QVERIFY(!chart.isSelecting());
    // After release, part of the former top edge is free of ink.
    QVERIFY(!hasInk(img, QRect(origin.x() + 145, origin.y() + 50, 120, 1)));
}

void TestChartRender::zoomedWindowDrawsItsOwnPoints()
{
    DMMChart chart;
    setUpTitled(chart);
    const QVector<double> values = ramp(100, 550);
    fill(chart, values);
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    const QRect plot = chart.plotRect();
    const int L = plot.left();

    // Points 10 .. 49: 17.5 pixels each, a time label every 5 points.
    drag(&chart, plot.topLeft() + QPoint(70, 50), plot.topLeft() + QPoint(350, 200));
    QImage img = snapshot(chart);
    QCOMPARE(chart.viewport().firstIndex(), 10);
    QCOMPARE(chart.viewport().lastIndex(), 49);
    QCOMPARE(chart.grid().xGridPoints, 5);
    QCOMPARE(chart.grid().xGridCount, 8);

    // Labels, curve and indicator all count from the window's first point, not from point 0.
    for (int i = 0; i < chart.grid().xGridCount; ++i) {
        // Label i shows point 10 + 5 * i, which is that many seconds after 10:00:00.
        const QString text = QTime(10, 0, 10 + 5 * i).toString(QStringLiteral("hh:mm:ss"));
        const QImage ref = referenceText(text);
        const int x = int(i * chart.grid().xGridPixels + L + 0.5);
        QVERIFY2(showsAt(img, ref, x - ref.width() / 2, plot.bottom() + 7), qPrintable(text));
    }
    for (int k : {0, 20, 39}) {
        const int x = int(k * chart.viewport().xScale() + L);
        // Window index k is data index 10 + k.
        const int y = int(chart.viewport().zeroY() - chart.viewport().yScale() * values.at(10 + k));
        QVERIFY2(isColor(img, x, y, QColor(250, 150, 0)), qPrintable(QString::number(k)));
    }

    hover(chart, 7);
    QCOMPARE(chart.indicatorIndex(), 7);
    img = snapshot(chart);
    // Window index 7 is absolute point 17, which is 10:00:17.
    const ChartPoint* p = chart.line(0)->points().at(17);
    const QString text = QStringLiteral("10:00:17: %1\r\n").arg(p->label.toString());
    QVERIFY(showsAt(img, referenceText(text, chart.indicatorColor()), indicatorX(chart, 7) + 2,
                    plot.top() - metrics().height()));
}

void TestChartRender::frameAsQFrameDrawsIt_data()
{
    QTest::addColumn<int>("style");
    // Frame styles are passed as int because the data column is typed int.
    QTest::addRow("styled panel, as the window's charts") << int(QFrame::StyledPanel | QFrame::Plain);
    QTest::addRow("box") << int(QFrame::Box | QFrame::Plain);
}

// The frame lies over the chart's layers as a plain QFrame of the same style draws it.
void TestChartRender::frameAsQFrameDrawsIt()
{
    QFETCH(int, style);
    DMMChart chart;
    chart.setFrameStyle(style);
    chart.setLineWidth(2);
    fill(chart, ramp(30, 40));
    QVERIFY(showWithPlot(chart, 300, 200));
    // A plain QFrame of the same style and line width gives the reference drawing of the frame.
    QFrame reference;
    reference.setFrameStyle(style);
    reference.setLineWidth(2);
    reference.resize(chart.size());
    // Over the chart's background, as the frame lies over its margins.
    QImage want(chart.size(), QImage::Format_RGB32);
    want.fill(chart.backgroundColor());
    // With only DrawChildren, the reference skips its own background and draws its frame over the
    // prefilled chart background.
    reference.render(&want, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage got = snapshot(chart);
    const int w = chart.frameWidth();
    QVERIFY(w > 0);
    // Makes sure the reference actually drew a frame at the left edge, so matching it is not just
    // matching the background.
    QVERIFY(want.pixel(0, want.height() / 2) != chart.backgroundColor().rgb());
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            // Only the frameWidth-thick outer ring is compared; everything inside is chart
            // content.
            const bool ring = x < w || y < w || x >= got.width() - w || y >= got.height() - w;
            if (ring && got.pixel(x, y) != want.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("frame differs at %1,%2").arg(x).arg(y)));
        }
    }
}

QTEST_MAIN(TestChartRender)
#include "tst_chartrender.moc"
