// Cost of the session journal on the GUI thread per record, of reading a session of a million
// records back (line by line the general way, and the reader with its fast way for the common
// line), and of reopening it in the real window. Prints figures only; never fails.
#include "benchprobe.h"
#include "benchrecords.h"
#include "csvline.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "localtimecache.h"
#include "sessionjournal.h"
#include "widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

void perRecordCost(const QString& dir)
{
    constexpr int kBatch = 1000;
    constexpr int kBatches = 200;
    std::vector<std::unique_ptr<DmmData>> records;
    for (int i = 0; i < kBatch; ++i)
        records.push_back(BenchRecords::liveRecord(i));

    SessionJournal journal;
    journal.setDirectory(dir);
    QVector<double> usPerRecord;
    QElapsedTimer timer;
    for (int b = 0; b < kBatches; ++b) {
        timer.start();
        for (const auto& r : records)
            journal.appendRecord(*r);
        // The once-a-second flush, counted in: at one record a second it follows every record.
        journal.sync();
        usPerRecord << timer.nsecsElapsed() / 1e3 / kBatch;
    }
    std::sort(usPerRecord.begin(), usPerRecord.end());
    std::printf("  journal append, GUI thread, per record (batches of %d, sync after each): "
                "min %.2f us, median %.2f us, max %.2f us\n",
                kBatch, usPerRecord.first(), usPerRecord[usPerRecord.size() / 2], usPerRecord.last());

    QVector<double> oneEach;
    for (int i = 0; i < 200; ++i) {
        timer.start();
        journal.appendRecord(*records[size_t(i)]);
        journal.sync();
        oneEach << timer.nsecsElapsed() / 1e3;
    }
    std::sort(oneEach.begin(), oneEach.end());
    std::printf(
        "  journal append + flush + fdatasync of a single record: min %.1f us, median %.1f us, max %.1f us\n",
        oneEach.first(), oneEach[oneEach.size() / 2], oneEach.last());
}

// The local-time conversions of a record, each way: what Qt asks the C library (the path the
// journal and the decoders took before) and the cached zone they take now.
void conversionCost()
{
    constexpr int kCount = 20000;
    const std::unique_ptr<DmmData> d = BenchRecords::liveRecord(7);
    QElapsedTimer timer;
    qint64 sink = 0;
    timer.start();
    for (int i = 0; i < kCount; ++i)
        sink += d->receiveTime().offsetFromUtc() + d->measureTime().offsetFromUtc();
    const double exactOffsets = timer.nsecsElapsed() / 1e3 / kCount;
    timer.start();
    for (int i = 0; i < kCount; ++i)
        sink +=
            LocalTimeCache::offsetFromUtc(d->receiveTime()) + LocalTimeCache::offsetFromUtc(d->measureTime());
    const double cachedOffsets = timer.nsecsElapsed() / 1e3 / kCount;
    timer.start();
    for (int i = 0; i < kCount; ++i)
        sink += QDateTime::currentDateTime().time().msec();
    const double exactNow = timer.nsecsElapsed() / 1e3 / kCount;
    timer.start();
    for (int i = 0; i < kCount; ++i)
        sink += LocalTimeCache::now().time().msec();
    const double cachedNow = timer.nsecsElapsed() / 1e3 / kCount;
    std::printf("  offsets of both times of a record: exact %.2f us, cached %.2f us; "
                "receive time: currentDateTime %.2f us, cached %.2f us%s\n",
                exactOffsets, cachedOffsets, exactNow, cachedNow, sink == 42 ? " " : "");
}

void inZone(const char* zone, const QString& dir)
{
    if (zone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
    std::printf("TZ %s:\n", zone ? zone : "unset");
    perRecordCost(dir);
    conversionCost();
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The file read without the window: every line cut into CSV fields and parsed (the general
// way, all lines took it before), then through the reader.
void readSession(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QElapsedTimer timer;
    timer.start();
    double cpu = cpuMs();
    QStringList fields;
    long long n = 0;
    for (int pos = 0; pos < bytes.size();) {
        const int nl = bytes.indexOf('\n', pos);
        const int end = nl < 0 ? bytes.size() : nl;
        const QByteArray line =
            bytes.mid(pos, end > pos && bytes.at(end - 1) == '\r' ? end - 1 - pos : end - pos);
        pos = end + 1;
        JournalEntry entry;
        if (CsvLine::split(line, &fields) && JournalFormat::parse(fields, &entry))
            ++n;
    }
    std::printf("read back the general way (split and parse each line): %lld entries, %.2f us a line "
                "(CPU %.2f us)\n",
                n, timer.nsecsElapsed() / 1e3 / qMax(1LL, n), (cpuMs() - cpu) * 1e3 / qMax(1LL, n));
    file.seek(0);
    timer.start();
    cpu = cpuMs();
    JournalReader reader(&file);
    JournalEntry entry;
    n = 0;
    while (reader.next(&entry))
        ++n;
    std::printf("read back by the journal reader: %lld entries, %.2f us a line (CPU %.2f us)\n", n,
                timer.nsecsElapsed() / 1e3 / qMax(1LL, n), (cpuMs() - cpu) * 1e3 / qMax(1LL, n));
}

void reopenSession(const QString& dir, int kRecords, bool window)
{
    const QString path = dir + QStringLiteral("/million.csv");
    {
        std::vector<std::unique_ptr<DmmData>> records;
        for (int i = 0; i < 1000; ++i)
            records.push_back(BenchRecords::liveRecord(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(JournalFormat::headerLine());
        QByteArray chunk;
        for (int i = 0; i < kRecords; ++i) {
            chunk += JournalFormat::recordLine(*records[size_t(i % 1000)]);
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        std::printf("session of %d records: %.0f MB on disk\n", kRecords, file.size() / 1e6);
    }
    readSession(path);
    if (!window)
        return;

    Widget w(nullptr, std::make_shared<FakeHidBridge>());
    w.setSettingsDirectory(dir);
    w.setJournalDirectory(dir + QStringLiteral("/sessions"));
    w.show();
    QTest::qWaitForWindowExposed(&w);
    const long before = BenchProbe::peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    w.openSession(path);
    const double loaded = timer.nsecsElapsed() / 1e9;
    QApplication::processEvents();
    const double painted = timer.nsecsElapsed() / 1e9;
    std::printf("reopen %d records: %.1f s to the tables and charts, %.1f s with the first repaint; "
                "peak memory %ld MB (%ld MB before)\n",
                w.resistanceRecords()->rowCount(), loaded, painted, BenchProbe::peakMegabytes(), before);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QTemporaryDir dir;
    // With TZ unset glibc checks the zone file at each conversion; the journal should not care.
    const QByteArray tz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // --read-only: only the session read back, without the window.
    const bool readOnly = app.arguments().contains(QStringLiteral("--read-only"));
    if (!readOnly) {
        inZone(nullptr, dir.filePath(QStringLiteral("sessions")));
        inZone("Europe/Berlin", dir.filePath(QStringLiteral("sessions-berlin")));
    }
    if (hadTz)
        qputenv("TZ", tz);
    else
        qunsetenv("TZ");
    tzset();
    // --records N reopens a session of N records instead of a million; 0 skips the reopen.
    const int at = app.arguments().indexOf(QStringLiteral("--records"));
    const int records =
        at > 0 && at + 1 < app.arguments().size() ? app.arguments().at(at + 1).toInt() : 1000000;
    if (records > 0)
        reopenSession(dir.path(), records, !readOnly);
    return 0;
}
