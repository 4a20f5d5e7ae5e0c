// The whole window at the tester's line rate: GUI-thread CPU while live readings arrive from a
// simulated tester (sample rate 0, every reading dispatched) with many points already on the
// chart and many rows in the table. Measured once with the chart's envelope and once with the
// literal polyline, in the same run. Prints figures only.
//   bench_window [points on the chart, default 1000000] [rows in the table, default 200000]
//                [seconds measured, default 20]
#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "mydmm.h"
#include "simulatorfeeder.h"
#include "testersimulator.h"
#include "widget.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <QtTest>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double wallMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figure
{
    double cpuPercent = 0;
    double readingsPerSecond = 0;
    double cpuMsPerReading = 0;
};

Figure measure(Widget& w, int seconds)
{
    const int rows0 = w.resistanceRecords()->rowCount();
    const double cpu0 = threadCpuMs();
    const double wall0 = wallMs();
    runFor(seconds * 1000);
    const double cpu = threadCpuMs() - cpu0;
    const double wall = wallMs() - wall0;
    const int readings = w.resistanceRecords()->rowCount() - rows0;
    Figure f;
    f.cpuPercent = 100.0 * cpu / wall;
    f.readingsPerSecond = readings * 1000.0 / wall;
    f.cpuMsPerReading = readings > 0 ? cpu / readings : 0.0;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The meter connection's trace lines would measure the terminal, not the window.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int points = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    const int rows = argc > 2 ? QString(argv[2]).toInt() : 200000;
    const int seconds = argc > 3 ? std::max(1, QString(argv[3]).toInt()) : 20;

    TesterSimulator sim;
    sim.setScenario(QStringLiteral("insulation"));
    sim.setTimeScale(1.0);
    // Back to back: one 63-byte live frame per frame time on the 9600-baud line, 15 a second.
    sim.setFrameIntervalMs(int(TesterSimulator::lineTimeMs(63)));
    sim.setStartTime(QDateTime::currentDateTime());
    auto bridge = std::make_shared<FakeHidBridge>(FakeHidBridge::Chip::Cp2110);
    SimulatorFeeder feeder(bridge);
    feeder.setListenersOnly(true);
    feeder.start(sim, true);

    {
        Widget w(nullptr, bridge);
        w.resize(1000, 600);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            std::printf("   (window not exposed)\n");
        // After the settings file, which the first show reads.
        w.meter()->setSampleRate(0);

        auto* chart = w.findChild<DMMChart*>(QStringLiteral("chart"));
        const QDateTime start = QDateTime::currentDateTime().addSecs(-points);
        for (int k = 0; k < points; ++k) {
            auto* p = new ChartPoint;
            p->time = start.addSecs(k);
            p->value = 500.0 + 400.0 * std::sin(k / 500.0);
            p->label = QStringLiteral("%1M\u03A9 1000V").arg(k % 1000);
            chart->addPoint(p, 0);
        }
        for (int r = 0; r < rows; ++r) {
            auto* d = new DmmData;
            d->setValueText(QString::number(r % 1000));
            d->setReceiveTime(start.addSecs(r));
            w.resistanceRecords()->addData(d);
        }
        runFor(500);

        w.findChild<QAction*>(QStringLiteral("actionConnect"))->trigger();
        runFor(3000); // connected and readings flowing

        // On stderr as each phase starts, for a profiler attached to the running bench.
        std::fprintf(stderr, "measuring: envelope\n");
        const Figure envelope = measure(w, seconds);
        chart->setLiteralCurve(true);
        runFor(1000);
        std::fprintf(stderr, "measuring: literal\n");
        const Figure literal = measure(w, seconds);

        std::printf("window at line rate, %d chart points, %d table rows, %d s each, platform %s\n", points,
                    rows, seconds, qPrintable(QGuiApplication::platformName()));
        std::printf("  envelope: %5.1f readings/s  GUI thread %6.1f %% of a core  %7.2f ms CPU per reading\n",
                    envelope.readingsPerSecond, envelope.cpuPercent, envelope.cpuMsPerReading);
        std::printf("  literal:  %5.1f readings/s  GUI thread %6.1f %% of a core  %7.2f ms CPU per reading\n",
                    literal.readingsPerSecond, literal.cpuPercent, literal.cpuMsPerReading);
        std::printf("  ratio (literal / envelope, CPU per reading): %.1f x\n",
                    envelope.cpuMsPerReading > 0 ? literal.cpuMsPerReading / envelope.cpuMsPerReading : 0.0);
        w.meter()->close();
    }
    feeder.stop();
    return 0;
}
