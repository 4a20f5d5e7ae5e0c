// Cost of the time chart at growing point counts, each figure beside the same operation with
// the literal polyline through every point (the chart's literal mode) measured in the same run.
// Prints figures only: a slow or busy machine gives larger figures, never a failure.
//   bench_chart [largest point count, default 10000000] [smallest, default 10000]
#include "chartline.h"
#include "chartpoint.h"
#include "dmmchart.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QSize kChartSize(900, 500);

ChartPoint* makePoint(qint64 second, double value, const ChartLabel& label)
{
    auto* p = new ChartPoint;
    // UTC keeps setting up millions of points quick; only a few labels are ever formatted.
    p->time = QDateTime::fromSecsSinceEpoch(1704096000 + second, Qt::UTC);
    p->value = value;
    p->label = label;
    return p;
}

// Blocks handed out by the heap, mapped ones (large arrays) included.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

std::unique_ptr<DMMChart> makeChart(int points, double* bytesPerPoint)
{
    auto chart = std::make_unique<DMMChart>();
    chart->setMarginLeft(70);
    chart->setMarginBottom(50);
    chart->setXTitle(QStringLiteral("Time"));
    chart->setYTitle(QStringLiteral("Value(V)"));
    chart->setDecimals(2);
    // The dispatch labels a point with its record's text and a unit text shared by all: the texts
    // belong to the records (here a thousand of them), not to the chart.
    QVector<QString> texts;
    for (int k = 0; k < 1000; ++k)
        texts << QString::number(k) + QStringLiteral(".0");
    const QString unit = QStringLiteral(" VDC");
    const double before = heapBytes();
    for (int k = 0; k < points; ++k)
        chart->addPoint(
            makePoint(k, 500.0 + 400.0 * std::sin(k / 500.0) + (k % 7), ChartLabel(texts.at(k % 1000), unit)),
            0);
    *bytesPerPoint = (heapBytes() - before) / points;
    chart->resize(kChartSize);
    chart->show();
    if (!QTest::qWaitForWindowExposed(chart.get()))
        std::printf("   (window not exposed: figures include no screen flush)\n");
    chart->repaint();
    return chart;
}

double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU-time median of `runs` runs of step, in milliseconds, after two runs that fill the caches
// (glyphs, text layouts, memory) and are not counted.
double median(int runs, const std::function<void()>& step)
{
    step();
    step();
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMs();
        step();
        ms << cpuMs() - start;
    }
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

void report(const char* what, int points, double envelope, double literal)
{
    std::printf("%-32s %9d points  %9.3f ms   literal %9.3f ms   ratio %7.1f x\n", what, points, envelope,
                literal, envelope > 0 ? literal / envelope : 0.0);
    std::fflush(stdout);
}

void send(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPoint(x, y), w->mapToGlobal(QPoint(x, y)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Counts the paint events a widget receives: a hover figure means something only if every move
// was painted within it.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(10000, QString(argv[1]).toInt()) : 10000000;
    const int smallest = argc > 2 ? std::max(10000, std::min(largest, QString(argv[2]).toInt())) : 10000;

    std::printf("DMMChart %dx%d, platform %s, CPU-time medians\n", kChartSize.width(), kChartSize.height(),
                qPrintable(QGuiApplication::platformName()));
    for (int points = smallest; points <= largest; points *= 10) {
        const int runs = points >= 10000000 ? 7 : points >= 1000000 ? 9 : 21;
        double bytesPerPoint = 0;
        auto chart = makeChart(points, &bytesPerPoint);
        std::printf("series memory %9d points  %6.1f bytes per point (a point is %d bytes; labels shared "
                    "with the records)\n",
                    points, bytesPerPoint, int(sizeof(ChartPoint)));

        // Another value-axis title changes what the grid layer shows: axes, labels and curve are
        // all drawn again, as after a resize.
        bool otherTitle = false;
        auto rebuild = [&] {
            otherTitle = !otherTitle;
            chart->setYTitle(otherTitle ? QStringLiteral("Value(U)") : QStringLiteral("Value(V)"));
            chart->repaint();
        };
        double fast = median(runs, rebuild);
        chart->setLiteralCurve(true);
        double literal = median(runs, rebuild);
        chart->setLiteralCurve(false);
        report("full rebuild + repaint", points, fast, literal);

        qint64 next = chart->line(0)->pointCount();
        const ChartLabel label = QStringLiteral("777.0 VDC");
        auto add = [&] {
            chart->addPoint(makePoint(next++, 777.0, label), 0);
            chart->repaint();
        };
        fast = median(runs, add);
        chart->setLiteralCurve(true);
        literal = median(runs, add);
        chart->setLiteralCurve(false);
        report("addPoint + repaint, following", points, fast, literal);

        // Hover onto a new point: the move and the repaint it asks for, delivered as the event
        // loop would (only the regions the indicator leaves and enters, flushed to the screen).
        // Back and forth between two points: both texts were shown a moment ago. A move draws
        // nothing of the curves, so more runs cost little at any point count.
        const int hoverRuns = std::max(runs, 21);
        PaintCounter counter;
        chart->installEventFilter(&counter);
        int moves = 0;
        int unpainted = 0;
        auto move = [&](int x) {
            const int before = counter.paints;
            send(chart.get(), QEvent::MouseMove, x, 200, Qt::NoButton, Qt::NoButton);
            QCoreApplication::processEvents();
            ++moves;
            unpainted += counter.paints == before;
        };
        int x = 100;
        auto hover = [&] {
            x = x == 100 ? 600 : 100;
            move(x);
        };
        fast = median(hoverRuns, hover);
        chart->setLiteralCurve(true);
        chart->repaint();
        literal = median(hoverRuns, hover);
        chart->setLiteralCurve(false);
        chart->repaint();
        report("hover to seen point + repaint", points, fast, literal);

        // Onto points never shown before (every move lands 37 pixels on, none twice), so each
        // text is formatted, laid out and measured anew. Forty other points first: the figures
        // are those of a chart hovered for a moment, with the font's glyphs at each sub-pixel
        // position already rasterised once, not those of the first moves.
        int step = 0;
        auto hoverUnseen = [&] {
            step = (step + 37) % 600;
            move(100 + step);
        };
        for (int i = 0; i < 40; ++i)
            hoverUnseen();
        fast = median(hoverRuns, hoverUnseen);
        chart->setLiteralCurve(true);
        chart->repaint();
        literal = median(hoverRuns, hoverUnseen);
        chart->setLiteralCurve(false);
        chart->repaint();
        chart->removeEventFilter(&counter);
        report("hover to unseen point + repaint", points, fast, literal);
        std::printf("   (%d hover moves, %d of them not painted before the time was taken)\n", moves,
                    unpainted);

        // A drag over one hundredth of the plot's width, from following; the click that returns
        // to following is not timed.
        const QRect plot = chart->plotRect();
        const int from = plot.left() + plot.width() / 3;
        const int to = from + std::max(2, plot.width() / 100);
        auto zoom = [&] {
            send(chart.get(), QEvent::MouseButtonPress, from, plot.top() + 10, Qt::LeftButton,
                 Qt::LeftButton);
            send(chart.get(), QEvent::MouseMove, to, plot.bottom() - 10, Qt::NoButton, Qt::LeftButton);
            send(chart.get(), QEvent::MouseButtonRelease, to, plot.bottom() - 10, Qt::LeftButton,
                 Qt::NoButton);
            chart->repaint();
        };
        auto unzoom = [&] {
            send(chart.get(), QEvent::MouseButtonPress, from, plot.top() + 10, Qt::LeftButton,
                 Qt::LeftButton);
            send(chart.get(), QEvent::MouseButtonRelease, from, plot.top() + 10, Qt::LeftButton,
                 Qt::NoButton);
            chart->repaint();
        };
        auto zoomOnce = [&] {
            const double start = cpuMs();
            zoom();
            const double ms = cpuMs() - start;
            unzoom();
            return ms;
        };
        auto zoomMedian = [&] {
            QVector<double> ms;
            for (int i = 0; i < runs; ++i)
                ms << zoomOnce();
            std::sort(ms.begin(), ms.end());
            return ms.at(ms.size() / 2);
        };
        fast = zoomMedian();
        chart->setLiteralCurve(true);
        literal = zoomMedian();
        chart->setLiteralCurve(false);
        report("zoom to 1 % + repaint", points, fast, literal);
    }
    return 0;
}
