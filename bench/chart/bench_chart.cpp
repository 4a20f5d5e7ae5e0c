// Cost of redrawing the time chart at growing point counts. Prints figures only: a slow or busy
// machine gives larger figures, never a failure.
#include "chartpoint.h"
#include "dmmchart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QSize chartSize(900, 500);

ChartPoint* makePoint(qint64 second, double value, const QVariant& label)
{
    auto* p = new ChartPoint;
    // UTC keeps setting up a million points quick; only a few labels are ever formatted.
    p->time = QDateTime::fromSecsSinceEpoch(1704096000 + second, Qt::UTC);
    p->value = value;
    p->label = label;
    return p;
}

std::unique_ptr<DMMChart> makeChart(int points)
{
    auto chart = std::make_unique<DMMChart>();
    chart->setMarginLeft(70);
    chart->setMarginBottom(50);
    chart->setXTitle(QStringLiteral("Time"));
    chart->setYTitle(QStringLiteral("Value(V)"));
    chart->setDecimals(2);
    const QVariant label = QStringLiteral("123.4 VDC");
    for (int k = 0; k < points; ++k)
        chart->addPoint(makePoint(k, 500.0 + 400.0 * std::sin(k / 500.0) + (k % 7), label), 0);
    chart->resize(chartSize);
    chart->show();
    if (!QTest::qWaitForWindowExposed(chart.get()))
        std::printf("   (window not exposed: figures include no screen flush)\n");
    chart->repaint();
    return chart;
}

// Runs step `runs` times and prints min, median and max in milliseconds.
void measure(const char* what, int points, int runs, const std::function<void()>& step)
{
    QVector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        step();
        ms << timer.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s %8d points  min %8.2f ms  median %8.2f ms  max %8.2f ms  (%d runs)\n", what, points,
                ms.first(), ms.at(ms.size() / 2), ms.last(), runs);
    std::fflush(stdout);
}

void moveTo(QWidget* w, int x, int y)
{
    QMouseEvent e(QEvent::MouseMove, QPoint(x, y), w->mapToGlobal(QPoint(x, y)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("DMMChart %dx%d, Release build, platform %s\n", chartSize.width(), chartSize.height(),
                qPrintable(QGuiApplication::platformName()));
    const QVariant label = QStringLiteral("777.0 VDC");
    for (int points : {10000, 100000, 1000000}) {
        const int runs = points >= 1000000 ? 7 : points >= 100000 ? 15 : 40;
        QElapsedTimer setup;
        setup.start();
        auto chart = makeChart(points);
        std::printf("%-28s %8d points  %8.0f ms\n", "set-up (add + first paint)", points,
                    setup.nsecsElapsed() / 1e6);

        // Setting the left margin marks the whole chart for rebuilding, as a resize does.
        measure("full rebuild + repaint", points, runs, [&] {
            chart->setMarginLeft(70);
            chart->repaint();
        });
        qint64 next = points;
        measure("addPoint + repaint", points, runs, [&] {
            chart->addPoint(makePoint(next++, 777.0, label), 0);
            chart->repaint();
        });
        // Hover onto a new point: the cached layers are reused, only the indicator is drawn.
        int x = 100;
        measure("hover to new point + repaint", points, runs, [&] {
            x = x == 100 ? 600 : 100;
            moveTo(chart.get(), x, 200);
            chart->repaint();
        });
    }
    return 0;
}
