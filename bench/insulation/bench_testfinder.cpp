// Finding the tests in a session journal of a million records: ten-minute tests at two
// readings a second with the blank display between them, written by the journal format.
// Prints the time of reading the journal alone, of the finder alone (records already in
// memory) and of both together, then the marks and ratios of every test; never fails. Beside
// each wall time, the CPU time of the whole process (both threads when reading and finding
// overlap): on a shared machine the wall time tells the load as much as the code.
//   bench_testfinder [--records N] [--file PATH] [--only read|finder|both]
// --file keeps the journal there and reuses it on the next run; --only runs one of the three
// (for profiling one path).
#include "dmmdata.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "testfinder.h"
#include "testmetrics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kTestFrames = 1210; // ten minutes at 500 ms and the result frames
constexpr int kBlankFrames = 6;

// Record n of the stream: its place in a test or in the blank between two.
void fill(DmmData& d, long long n, const QDateTime& base)
{
    const int cycle = kTestFrames + kBlankFrames;
    const int i = int(n % cycle);
    d.setReceiveTime(base.addMSecs(n * 500));
    d.setPresetVoltage(1000);
    d.setUnitIndex(0);
    d.setUnitPrefix(QStringLiteral("M"));
    d.timing().enabled = false;
    d.timing().values.clear();
    if (i >= kTestFrames) {
        d.setValueText(QStringLiteral(" --- "));
        d.setValue(0.0);
        d.setOutputVoltage(0);
        d.setOutputVoltageText(QString());
        return;
    }
    const double t = qMin(600.0, i * 0.5);
    const double megaohms = 800.0 * std::pow(qMax(t, 1.0) / 60.0, 0.38);
    d.setValue(std::round(megaohms * 10.0) / 10.0);
    d.setValueText(QString::number(d.value(), 'f', 1));
    d.setOutputVoltage(1030);
    d.setOutputVoltageText(QStringLiteral("1030"));
    d.timing().enabled = true;
    d.timing().values = {int(t) / 60, int(t) % 60};
    d.setAbsorptionRatio(t >= 60 ? 130 : 0);
    d.setPolarizationIndex(t >= 600 ? 240 : 0);
}

// CPU time of the process so far, in milliseconds.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, const QString& otherwise) {
        const int at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : otherwise;
    };
    const long long records = option("--records", QStringLiteral("1000000")).toLongLong();
    const QString only = option("--only", QString());
    // As a journal gives them back: at the written offset.
    const QDateTime base(QDate(2024, 4, 1), QTime(8, 0, 0), Qt::OffsetFromUTC, 7200);

    QTemporaryDir dir;
    const QString path = option("--file", dir.filePath(QStringLiteral("million.csv")));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(JournalFormat::headerLine());
        DmmData d;
        QByteArray chunk;
        for (long long n = 0; n < records; ++n) {
            fill(d, n, base);
            chunk += JournalFormat::recordLine(d);
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        std::printf("journal of %lld records: %.0f MB\n", records, file.size() / 1e6);
    }

    QElapsedTimer timer;
    if (only.isEmpty() || only == QLatin1String("read")) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        timer.start();
        const double cpu = cpuMs();
        JournalReader reader(&file);
        JournalEntry entry;
        long long n = 0;
        while (reader.next(&entry))
            ++n;
        std::printf("reading the journal alone: %lld entries in %.0f ms (CPU %.0f ms, %.2f us a line)\n", n,
                    double(timer.elapsed()), cpuMs() - cpu, timer.nsecsElapsed() / 1e3 / qMax(1LL, n));
    }

    if (only.isEmpty() || only == QLatin1String("finder")) {
        // The finder alone, fed records already in memory as the window feeds it live: made a
        // batch at a time outside the clock, so that neither making them nor reading the clock
        // for every record is counted.
        constexpr int kBatch = 4096;
        std::vector<DmmData> batch(kBatch);
        TestFinder finder;
        qint64 ns = 0;
        QElapsedTimer t;
        for (long long n = 0; n < records; n += kBatch) {
            const int count = int(qMin<long long>(kBatch, records - n));
            for (int i = 0; i < count; ++i)
                fill(batch[size_t(i)], n + i, base);
            t.start();
            for (int i = 0; i < count; ++i)
                finder.addRecord(batch[size_t(i)]);
            ns += t.nsecsElapsed();
        }
        finder.finish();
        std::printf("finder alone: %lld records, %d tests in %.0f ms (%.0f ns a record)\n", records,
                    finder.tests().size(), ns / 1e6, double(ns) / records);
    }

    if (only.isEmpty() || only == QLatin1String("both")) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        timer.start();
        const double cpu = cpuMs();
        TestFinder finder;
        finder.readJournal(&file);
        const qint64 found = timer.elapsed();
        const double foundCpu = cpuMs() - cpu;
        int withPi = 0;
        for (const InsulationTest& test : finder.tests())
            withPi += TestMetrics::compute(test).pi.valid ? 1 : 0;
        std::printf("journal read and tests found: %d tests in %.0f ms (CPU %.0f ms); marks and ratios of "
                    "all: %.0f ms "
                    "more (%d with PI)\n",
                    finder.tests().size(), double(found), foundCpu, double(timer.elapsed() - found), withPi);
    }
    return 0;
}
