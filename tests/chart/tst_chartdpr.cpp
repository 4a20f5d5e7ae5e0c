#include "chartfixture.h"

#include <QTemporaryDir>

using namespace chartfixture;

// The whole test runs on a screen of twice the usual pixel density.
class TestChartDpr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layersAtScreenDensity();
    void savedImageAtWidgetSize();
};

void TestChartDpr::initTestCase()
{
    useCompactFont();
    DMMChart chart;
    QVERIFY(showWithPlot(chart, 300, 200));
    QCOMPARE(chart.devicePixelRatioF(), 2.0);
}

void TestChartDpr::layersAtScreenDensity()
{
    DMMChart chart;
    chart.setYTitle(QStringLiteral("Value(V)"));
    chart.setXTitle(QStringLiteral("Time"));
    fill(chart, ramp(37, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    const QPixmap shown = chart.grab();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    const QImage img = shown.toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(img.size(), chart.size() * 2);

    // A picture drawn at the widget's size and stretched would repeat every pixel in 2 x 2
    // blocks; text and the sloping curve drawn at the screen's density do not.
    int detailed = 0;
    for (int y = 0; y + 1 < img.height(); y += 2) {
        for (int x = 0; x + 1 < img.width(); x += 2) {
            const QRgb p = img.pixel(x, y);
            detailed += img.pixel(x + 1, y) != p || img.pixel(x, y + 1) != p || img.pixel(x + 1, y + 1) != p;
        }
    }
    QVERIFY2(detailed > 200, qPrintable(QString::number(detailed)));

    // Geometry stays in widget pixels: the value axis line covers two device columns.
    const int axis = 2 * (chart.plotRect().left() - 1);
    const int midY = 2 * (chart.plotRect().top() + chart.plotRect().height() / 2);
    QVERIFY(isColor(img, axis, midY, Qt::black) || isColor(img, axis + 1, midY, Qt::black));
}

void TestChartDpr::savedImageAtWidgetSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DMMChart chart;
    fill(chart, ramp(37, 550));
    QVERIFY(showWithPlot(chart, 700, 400));
    snapshot(chart);
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY(chart.saveImage(path));
    const QImage saved(path);
    QCOMPARE(saved.size(), chart.size());
    // Scaled down, not cut: the value axis is where the widget has it.
    const int midY = chart.plotRect().top() + chart.plotRect().height() / 2;
    QVERIFY(qGray(saved.pixel(chart.plotRect().left() - 1, midY)) < 64);
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestChartDpr test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chartdpr.moc"
