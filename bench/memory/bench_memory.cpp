// Heap bytes per live record: decoded records alone, chart points alone, records listed in a
// table and plotted on a chart, and records fed through the real window (table, chart, journal,
// panel, the insulation tests' samples) at 10^5 and 10^6 records. Beside each
// figure the same measure with what a record and a point held before texts and indicator lists
// were shared (every text and list a copy of its own, every label a string of its own). Counts
// malloc's bytes in use, mapped blocks included (mallinfo2), before and after. Prints figures only.
//   bench_memory [record counts, default 100000 1000000]
#include "chartlabel.h"
#include "chartline.h"
#include "chartpoint.h"
#include "chartsink.h"
#include "datamodel.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "framebuilder.h"
#include "mydmm.h"
#include "plotpoint.h"
#include "widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

double heapBytes()
{
    malloc_trim(0);
    // Blocks the heap maps on their own count too: the slabs that records and points come from
    // are such blocks.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// A drying run: the reading climbs slowly and holds for a few frames, the output voltage and the
// current wander a little, the indicators stay as they are.
QByteArray liveFrame(int n)
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = 1000;
    f.outputVoltage = QStringLiteral("0101%1").arg(n % 3);
    f.reading = QString::number(1000 + (n / 5) % 9000).rightJustified(4, '0');
    f.range = quint8(n / 45000 % 3);
    // The frame carries the wall clock only; a UTC time gives its digits without a zone.
    f.measureTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9), Qt::UTC).addSecs(n);
    f.store = {1, {0, 4, 2}};
    f.timing = {1, {5, 7}};
    f.compare = {1, {1, 0, 0, 1, 1}};
    f.absorptionRatio = 125;
    f.polarizationIndex = 210;
    f.currentUnit = 1;
    f.current = QString::number(100 + (n / 5) % 900).rightJustified(4, '0');
    return FrameBuilder::live(f);
}

QString ownCopy(const QString& s)
{
    return s.isNull() ? QString() : QString(s.constData(), s.size());
}

void ownCopy(DmmParam& p)
{
    QVariantList values;
    for (const QVariant& v : qAsConst(p.values))
        values << QVariant(v.toInt());
    p.values = values;
}

// What the decoder made before: the same record with every text and list of its own.
DmmData* unshared(DmmData* d)
{
    d->setValueText(ownCopy(d->valueText()));
    d->setOutputVoltageText(ownCopy(d->outputVoltageText()));
    d->setCurrentText(ownCopy(d->currentText()));
    ownCopy(d->store());
    ownCopy(d->load());
    ownCopy(d->timing());
    ownCopy(d->compare());
    return d;
}

double recordsAlone(int count, bool shared)
{
    std::vector<std::unique_ptr<DmmData>> records;
    records.reserve(size_t(count));
    const double before = heapBytes();
    for (int i = 0; i < count; ++i) {
        DmmData* d = MyDmm::decodeLive(liveFrame(i));
        records.emplace_back(shared ? d : unshared(d));
    }
    return (heapBytes() - before) / count;
}

double pointsAlone(int count, bool shared)
{
    DMMChart chart;
    const double before = heapBytes();
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<DmmData> d(MyDmm::decodeLive(liveFrame(i)));
        const PlotPoint pp = PlotPoint::of(*d);
        auto* p = new ChartPoint;
        p->time = pp.time;
        p->value = pp.value;
        p->label = shared ? ChartLabel(pp.labelHead, pp.labelTail) : ChartLabel(ownCopy(pp.label()));
        chart.addPoint(p, 0);
    }
    return (heapBytes() - before) / count;
}

// A record listed in the resistance table and plotted on its chart, as the router hands them.
double tableAndChart(int count)
{
    DataModel table;
    DMMChart chart;
    ChartSink sink(&chart);
    const double before = heapBytes();
    for (int i = 0; i < count; ++i) {
        DmmData* d = MyDmm::decodeLive(liveFrame(i));
        sink.addPlotPoint(PlotPoint::of(*d));
        table.addData(d);
    }
    return (heapBytes() - before) / count;
}

struct WindowFigure
{
    double bytes = 0;
    double usPerRecord = 0;
};

WindowFigure throughWindow(int count)
{
    QTemporaryDir dir;
    auto bridge = std::make_shared<FakeHidBridge>();
    bridge->setPresent(false);
    Widget w(nullptr, bridge);
    w.setSettingsDirectory(dir.path());
    w.setJournalDirectory(dir.filePath(QStringLiteral("sessions")));
    w.resize(1000, 600);
    w.show();
    QTest::qWaitForWindowExposed(&w);
    w.meter()->setSampleRate(0);
    QCoreApplication::processEvents();
    const double before = heapBytes();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        emit w.meter()->display(MyDmm::decodeLive(liveFrame(i)));
        // The window handles its events now and then, as it does between readings.
        if (i % 1000 == 999) {
            QCoreApplication::processEvents();
            // Read back from the top: the view stops following the newest row, which would cost
            // a layout per row (bench_table measures that) and change nothing here.
            if (i == 999)
                w.findChild<QTableView*>(QStringLiteral("tv"))->verticalScrollBar()->setValue(0);
        }
    }
    QCoreApplication::processEvents();
    WindowFigure f;
    f.usPerRecord = timer.nsecsElapsed() / 1e3 / count;
    f.bytes = (heapBytes() - before) / count;
    if (w.resistanceRecords()->rowCount() != count)
        std::printf("   (the table holds %d rows, not %d)\n", w.resistanceRecords()->rowCount(), count);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(QString(argv[i]).toInt());
    if (counts.empty())
        counts = {100000, 1000000};

    std::printf("heap bytes per live record (malloc bytes in use after / before, sizeof(DmmData) %zu, "
                "sizeof(ChartPoint) %zu)\n",
                sizeof(DmmData), sizeof(ChartPoint));
    std::printf("%9s %14s %16s %13s %16s %14s %24s\n", "records", "record shared", "record unshared",
                "point shared", "point own label", "table+chart", "whole window");
    for (int count : counts) {
        const double recordShared = recordsAlone(count, true);
        const double recordOwn = recordsAlone(count, false);
        const double pointShared = pointsAlone(count, true);
        const double pointOwn = pointsAlone(count, false);
        const double listedAndPlotted = tableAndChart(count);
        const WindowFigure window = throughWindow(count);
        std::printf("%9d %14.0f %16.0f %13.0f %16.0f %14.0f %10.0f (%.0f us/rec)\n", count, recordShared,
                    recordOwn, pointShared, pointOwn, listedAndPlotted, window.bytes, window.usPerRecord);
        std::fflush(stdout);
    }
    return 0;
}
