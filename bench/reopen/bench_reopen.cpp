// Reopening a long session in the real window: wall and CPU time split between the reading
// thread and the GUI thread, peak memory and the heap the records keep, and how long the GUI
// thread went without running a 10 ms timer while the file loaded. Prints figures only.
//   bench_reopen [--records N] [--file PATH] [--window-only | --records-only] [--tests-window]
// N is a million by default; --file keeps the session there and reuses it on the next run;
// --window-only leaves out the reader measured alone (for profiling the window's part);
// --records-only reads the file keeping its records and tells the heap they hold, without a
// window: what the records cost before the tables, charts and tests add theirs;
// --tests-window has the insulation tests window open while the session loads.
#include "benchprobe.h"
#include "benchrecords.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// Bytes the heap has handed out and not taken back.
double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// A reading every 250 ms and the tester's clock in seconds, as a day-long drying run writes
// them: no two lines alike. Lines are made from a thousand decoded readings with their times
// replaced, which is much faster than formatting a million records.
void writeSession(const QString& path, int records)
{
    std::vector<QList<QByteArray>> templates;
    for (int i = 0; i < 1000; ++i)
        templates.push_back(JournalFormat::recordLine(*BenchRecords::liveRecord(i)).split(','));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(JournalFormat::headerLine());
    const QDate start(2024, 4, 1);
    QByteArray chunk;
    char receive[40];
    char measure[40];
    for (int n = 0; n < records; ++n) {
        const qint64 ms = qint64(n) * 250 + 13 * 3600000LL;
        const QByteArray day = start.addDays(ms / 86400000).toString(Qt::ISODate).toLatin1();
        const qint64 inDay = ms % 86400000;
        std::snprintf(receive, sizeof receive, "%sT%02lld:%02lld:%02lld.%03lld+02:00", day.constData(),
                      inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
        std::snprintf(measure, sizeof measure, "%sT%02lld:%02lld:%02lld.000+02:00", day.constData(),
                      inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60);
        QList<QByteArray> fields = templates[size_t(n % 1000)];
        fields[3] = receive;
        fields[4] = measure;
        chunk += fields.join(',');
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    std::printf("session of %d records: %.0f MB on disk\n", records, file.size() / 1e6);
}

// The reader alone, on this thread: what the worker spends of the wall time.
void parseOnly(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    JournalReader reader(&file);
    JournalEntry entry;
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    while (reader.next(&entry))
        entry = JournalEntry();
    std::printf("reader alone: %d entries in %.2f s wall, %.2f s CPU\n", reader.entries(),
                wall.nsecsElapsed() / 1e9, cpuSeconds() - cpu);
}

// The records of the file with nothing else holding them.
void recordsOnly(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    JournalReader reader(&file);
    JournalEntry entry;
    std::vector<std::unique_ptr<DmmData>> kept;
    const double before = heapMegabytes();
    while (reader.next(&entry)) {
        kept.push_back(std::move(entry.record));
        entry = JournalEntry();
    }
    std::printf("%zu records read and kept: %.0f B of heap each (sizeof(DmmData) %zu), peak memory %ld MB\n",
                kept.size(), (heapMegabytes() - before) * 1e6 / qMax<size_t>(kept.size(), 1), sizeof(DmmData),
                BenchProbe::peakMegabytes());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, const QString& otherwise) {
        const int at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : otherwise;
    };
    const int records = option("--records", QStringLiteral("1000000")).toInt();
    QTemporaryDir dir;
    const QString path = option("--file", dir.filePath(QStringLiteral("session.csv")));
    if (!QFile::exists(path))
        writeSession(path, records);
    if (args.contains(QStringLiteral("--records-only"))) {
        recordsOnly(path);
        return 0;
    }
    if (!args.contains(QStringLiteral("--window-only")))
        parseOnly(path);

    Widget w(nullptr, std::make_shared<FakeHidBridge>());
    w.setSettingsDirectory(dir.path());
    w.setJournalDirectory(dir.filePath(QStringLiteral("sessions")));
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        std::printf("the window was not exposed\n");
    if (args.contains(QStringLiteral("--tests-window"))) {
        w.showInsulationTests();
        QApplication::processEvents();
    }

    // The progress dialog is left alone: nobody cancels.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    // The GUI thread's own CPU time between two ticks tells a long task of ours from a machine
    // whose other processes kept the thread waiting.
    double lastTickCpu = 0.0;
    double longestBusyMs = 0.0;
    int rowsAtLongestBusy = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapMs = qMax(longestGapMs, sinceTick.restart());
        const double now = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        if ((now - lastTickCpu) * 1e3 > longestBusyMs) {
            longestBusyMs = (now - lastTickCpu) * 1e3;
            rowsAtLongestBusy = w.resistanceRecords()->rowCount() + w.voltageRecords()->rowCount();
        }
        lastTickCpu = now;
        ++ticks;
    });

    const long before = BenchProbe::peakMegabytes();
    const double heapBefore = heapMegabytes();
    const double cpu = cpuSeconds();
    const double guiCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    lastTickCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    tick.start();
    w.openSession(path);
    const double loaded = wall.nsecsElapsed() / 1e9;
    const double cpuUsed = cpuSeconds() - cpu;
    const double guiCpuUsed = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiCpu;
    longestGapMs = qMax(longestGapMs, sinceTick.elapsed());
    // The stretch from the last tick to the end of the load counts as well.
    const double busyAtEnd = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - lastTickCpu) * 1e3;
    if (busyAtEnd > longestBusyMs) {
        longestBusyMs = busyAtEnd;
        rowsAtLongestBusy = -1;
    }
    tick.stop();
    QApplication::processEvents();
    const double painted = wall.nsecsElapsed() / 1e9;
    const int rows = w.resistanceRecords()->rowCount() + w.voltageRecords()->rowCount();
    const double heapKept = heapMegabytes() - heapBefore;
    std::printf("reopen %d records (%d resistance rows): %.2f s wall, %.2f s with the first repaint; "
                "%.2f s CPU: %.2f s on the reading thread, %.2f s on the GUI thread\n",
                rows, w.resistanceRecords()->rowCount(), loaded, painted, cpuUsed, cpuUsed - guiCpuUsed,
                guiCpuUsed);
    std::printf("memory: peak %ld MB (%ld MB before); the loaded session keeps %.0f MB of heap, %.0f B "
                "per record\n",
                BenchProbe::peakMegabytes(), before, heapKept, rows > 0 ? heapKept * 1e6 / rows : 0.0);
    std::printf("GUI thread: longest gap between 10 ms ticks %lld ms, at most %.0f ms of its own CPU "
                "time between two ticks (%s), %d ticks\n",
                longestGapMs, longestBusyMs,
                qPrintable(rowsAtLongestBusy < 0 ? QStringLiteral("after the last tick of the load")
                                                 : QStringLiteral("at %1 rows").arg(rowsAtLongestBusy)),
                ticks);
    return 0;
}
