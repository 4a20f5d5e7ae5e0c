// Keeping the newest row in sight in the real window: the cost of one appended row, the view
// scrolled to it and the resulting events and paint handled, with a given number of rows
// already in the table. Appends back to back (each followed by the events it caused) show
// what a burst costs per reading: the mean includes whatever the window does for them later,
// the median is the typical single step. The last column feeds dispatched records one frame
// time apart, as the tester sends them, and divides all GUI-thread CPU by the readings.
//   bench_table [appends measured per row count, default 300]
//               [row counts, default 0 10000 100000 1000000]
#include "datamodel.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "localtimecache.h"
#include "mydmm.h"
#include "testersimulator.h"
#include "widget.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// CPU time of the GUI thread: other processes on the machine do not count.
double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

DmmData* liveRecord(int k)
{
    auto* d = new DmmData;
    d->setMode(0);
    d->setDataType(1);
    d->setValueText(QString::number(k % 1000));
    d->setValue(k % 1000);
    // As the decoder stamps it; adding seconds to a local time would ask the zone twice a row.
    static const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    d->setReceiveTime(LocalTimeCache::localTime(start + k * qint64(1000)));
    return d;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Cost
{
    double median = 0;
    double mean = 0;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU milliseconds of one step followed by handling every pending event; the mean also
// counts what is still pending after the last step (timers included).
Cost measure(int appends, const std::function<void(int)>& step)
{
    std::vector<double> times;
    times.reserve(appends);
    const double start = cpuMs();
    for (int k = 0; k < appends; ++k) {
        const double t0 = cpuMs();
        step(k);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        times.push_back(cpuMs() - t0);
    }
    runFor(100);
    return {median(times), (cpuMs() - start) / appends};
}

// GUI-thread CPU per reading with readings one frame time apart.
double atLineRate(int readings, const std::function<void(int)>& step)
{
    const int frameMs = int(TesterSimulator::lineTimeMs(63));
    const double start = cpuMs();
    for (int k = 0; k < readings; ++k) {
        step(k);
        runFor(frameMs);
    }
    return (cpuMs() - start) / readings;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int appends = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 300;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(QString(argv[i]).toInt());
    if (counts.empty())
        counts = {0, 10000, 100000, 1000000};

    QTemporaryDir settingsDir;
    QTemporaryDir journalDir;
    auto bridge = std::make_shared<FakeHidBridge>();
    bridge->setPresent(false);
    Widget w(nullptr, bridge);
    w.setSettingsDirectory(settingsDir.path());
    w.setJournalDirectory(journalDir.filePath(QStringLiteral("sessions")));
    w.resize(1000, 600);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        std::printf("   (window not exposed)\n");
    w.meter()->setSampleRate(0);
    auto* view = w.findChild<QTableView*>(QStringLiteral("tv"));
    DataModel* model = w.resistanceRecords();

    std::printf(
        "one appended row in the window (1000 x 600, platform %s), %d appends, ms of GUI-thread CPU\n",
        qPrintable(QGuiApplication::platformName()), appends);
    std::printf("back to back: mean (median) per reading; line rate: mean per reading\n");
    std::printf("%9s %18s %18s %20s %12s\n", "rows", "append only", "append + scroll", "dispatched record",
                "line rate");
    int serial = 0;
    for (int rows : counts) {
        const auto fill = [&] {
            model->clearData();
            for (int r = 0; r < rows; ++r)
                model->addData(liveRecord(serial++));
            view->scrollToBottom();
            QCoreApplication::processEvents();
        };
        fill();
        const Cost plain = measure(appends, [&](int) { model->addData(liveRecord(serial++)); });
        fill();
        const Cost scrolled = measure(appends, [&](int) {
            model->addData(liveRecord(serial++));
            view->scrollToBottom();
        });
        fill();
        // The whole reading dispatch: journal, table, scroll and chart.
        const auto dispatch = [&](int) { emit w.meter()->display(liveRecord(serial++)); };
        const Cost dispatched = measure(appends, dispatch);
        fill();
        const double paced = atLineRate(appends, dispatch);
        std::printf("%9d %8.3f (%6.3f) %8.3f (%6.3f) %10.3f (%6.3f) %12.3f\n", rows, plain.mean, plain.median,
                    scrolled.mean, scrolled.median, dispatched.mean, dispatched.median, paced);
    }
    return 0;
}
