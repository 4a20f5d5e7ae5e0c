#include "chartfixture.h"

#include <QTemporaryDir>

using namespace chartfixture;

namespace {

// The pixels where two pictures of the same size differ.
QRegion differences(const QImage& a, const QImage& b)
{
    QRegion r;
    for (int y = 0; y < a.height(); ++y) {
        int x = 0;
        while (x < a.width()) {
            if (a.pixel(x, y) == b.pixel(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < a.width() && a.pixel(x, y) != b.pixel(x, y))
                ++x;
            r += QRect(start, y, x - start, 1);
        }
    }
    return r;
}

// The band over the points at window indexes first .. last, from the positions the chart's
// own viewport gives them: from the first one's column to the last one's, the plot's height.
QRect expectedBand(const DMMChart& chart, int first, int last)
{
    const QRect plot = chart.plotRect();
    const PointPositions positions = chart.viewport().positions();
    return QRect(QPoint(plot.left() + positions.at(first), plot.top()),
                 QPoint(plot.left() + positions.at(last), plot.bottom()));
}

// The band drawn under the curve: every pixel of it changed but the curve's own, none beside it.
bool showsBand(const QImage& plain, const QImage& marked, const QRect& band)
{
    const QRegion changed = differences(plain, marked);
    if (changed.boundingRect() != band) {
        qWarning() << "changed" << changed.boundingRect() << "band" << band;
        return false;
    }
    const QColor curve(250, 150, 0);
    for (const QRect& r : QRegion(band) - changed) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (!isColor(plain, x, y, curve)) {
                    qWarning() << "unchanged at" << x << y;
                    return false;
                }
    }
    return true;
}

QDateTime at(double seconds)
{
    return baseTime().addMSecs(qint64(seconds * 1000));
}

// Points 10 .. 49 of 100: a drag over the plot, as the render tests zoom.
void zoomToTenThroughFortyNine(DMMChart& chart)
{
    const QRect plot = chart.plotRect();
    drag(&chart, plot.topLeft() + QPoint(70, 50), plot.topLeft() + QPoint(350, 200));
    QCoreApplication::processEvents();
}

} // namespace

class TestChartHighlight : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useCompactFont(); }
    void bandCoversTheSpanOnly_data();
    void bandCoversTheSpanOnly();
    void bandFollowsArrivingPoints();
    void savedImageShowsTheBandOnlyWhileSet();
};

void TestChartHighlight::bandCoversTheSpanOnly_data()
{
    // One point a second from baseTime(); -1 for no band.
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("inside") << false << 20.0 << 34.0 << 20 << 34;
    QTest::newRow("one point") << false << 7.0 << 7.0 << 7 << 7;
    QTest::newRow("between points") << false << 4.5 << 9.5 << 5 << 9;
    QTest::newRow("starts before the first point") << false << -30.0 << 3.0 << 0 << 3;
    QTest::newRow("ends after the last point") << false << 90.0 << 500.0 << 90 << 99;
    QTest::newRow("all points") << false << -1.0 << 100.0 << 0 << 99;
    QTest::newRow("before every point") << false << -30.0 << -1.0 << -1 << -1;
    QTest::newRow("after every point") << false << 100.5 << 200.0 << -1 << -1;
    QTest::newRow("between two points") << false << 5.2 << 5.8 << -1 << -1;
    QTest::newRow("end before start") << false << 30.0 << 20.0 << -1 << -1;
    // Window indexes count from the zoom's first point, 10.
    QTest::newRow("zoom, span across its start") << true << 5.0 << 20.0 << 0 << 10;
    QTest::newRow("zoom, span across its end") << true << 45.0 << 60.0 << 35 << 39;
    QTest::newRow("zoom, span left of it") << true << 0.0 << 9.0 << -1 << -1;
    QTest::newRow("zoom, span right of it") << true << 50.0 << 70.0 << -1 << -1;
}

void TestChartHighlight::bandCoversTheSpanOnly()
{
    QFETCH(bool, zoomed);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, first);
    QFETCH(int, last);
    DMMChart chart;
    fill(chart, ramp(100, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    if (zoomed) {
        zoomToTenThroughFortyNine(chart);
        QCOMPARE(chart.viewport().firstIndex(), 10);
        QCOMPARE(chart.viewport().lastIndex(), 49);
    }
    const QImage plain = snapshot(chart);

    chart.setHighlight(at(from), at(to));
    QVERIFY(chart.hasHighlight());
    const QImage marked = snapshot(chart);
    if (first < 0)
        QVERIFY2(differences(plain, marked).isEmpty(), "a span without visible points draws nothing");
    else
        QVERIFY(showsBand(plain, marked, expectedBand(chart, first, last)));

    // Cleared, the chart is exactly as before.
    chart.clearHighlight();
    QVERIFY(!chart.hasHighlight());
    QCOMPARE(snapshot(chart), plain);
}

void TestChartHighlight::bandFollowsArrivingPoints()
{
    // A running test: its span reaches past the points that have come so far.
    DMMChart chart;
    fill(chart, ramp(20, 100));
    QVERIFY(showWithPlot(chart, 700, 400));
    const QImage plain20 = snapshot(chart);
    chart.setHighlight(at(10), at(60));
    QVERIFY(showsBand(plain20, snapshot(chart), expectedBand(chart, 10, 19)));

    // Ten more points narrow every point's slot; the band reaches the newest point at its new position.
    fill(chart, ramp(10, 100));
    const QImage marked = snapshot(chart);
    chart.clearHighlight();
    const QImage plain30 = snapshot(chart);
    QVERIFY(showsBand(plain30, marked, expectedBand(chart, 10, 29)));

    // A result played back from the tester's memory comes last with an older time: it lies
    // outside a later span, and alone when its own time is chosen.
    chart.addPoint(point(-3600, 50), 0);
    const QImage plain31 = snapshot(chart);
    chart.setHighlight(at(10), at(60));
    QVERIFY(showsBand(plain31, snapshot(chart), expectedBand(chart, 10, 29)));
    chart.setHighlight(at(-3600), at(-3600));
    QVERIFY(showsBand(plain31, snapshot(chart), expectedBand(chart, 30, 30)));

    // One timed within the span but apart from its run (the test played back later) does not
    // stretch the band over the points between.
    chart.clearHighlight();
    chart.addPoint(point(15, 60), 0);
    const QImage plain32 = snapshot(chart);
    chart.setHighlight(at(10), at(60));
    QVERIFY(showsBand(plain32, snapshot(chart), expectedBand(chart, 10, 29)));
}

void TestChartHighlight::savedImageShowsTheBandOnlyWhileSet()
{
    QTemporaryDir dir;
    DMMChart chart;
    fill(chart, ramp(50, 300));
    QVERIFY(showWithPlot(chart, 600, 300));
    snapshot(chart);
    const QString before = dir.filePath(QStringLiteral("before.png"));
    QVERIFY(chart.saveImage(before));

    chart.setHighlight(at(10), at(20));
    const QImage marked = snapshot(chart);
    const QString during = dir.filePath(QStringLiteral("during.png"));
    QVERIFY(chart.saveImage(during));
    QCOMPARE(QImage(during).convertToFormat(QImage::Format_RGB32), marked);

    chart.clearHighlight();
    snapshot(chart);
    const QString after = dir.filePath(QStringLiteral("after.png"));
    QVERIFY(chart.saveImage(after));
    QCOMPARE(QImage(after).convertToFormat(QImage::Format_RGB32),
             QImage(before).convertToFormat(QImage::Format_RGB32));
    QVERIFY(QImage(after) != QImage(during));
}

QTEST_MAIN(TestChartHighlight)
#include "tst_charthighlight.moc"
