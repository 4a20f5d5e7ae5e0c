// Writing reports: one ten-minute test at the full line rate (about 9,000 readings), an asset
// of six test points, and one test of 10^5 readings. Prints the time of each write and the
// file size; never fails.
#include "reportdata.h"
#include "reportwriter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

// A timed power-law curve over durationS, one reading every stepMs.
InsulationTest curve(double durationS, double stepMs, double megaohmsAt60, double pi)
{
    // A fixed start time keeps every run's report identical apart from the curve itself.
    InsulationTest t;
    t.startTime = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 0));
    t.presetVoltage = 1000;
    t.timed = true;
    t.end = InsulationTest::End::OutputOff;
    // k is the slope of log resistance against log time that makes the 600 s reading exactly pi
    // times the 60 s one: (600/60)^log10(pi) = pi.
    const double k = std::log10(pi);
    // The loop keeps a running floating-point sum and includes the reading at 0 s. So 600 s at
    // 600000/9000 ms gives about 9,001 readings, give or take one for the rounding at the end.
    for (double ms = 0; ms <= durationS * 1000.0; ms += stepMs) {
        InsulationTest::Sample s;
        s.seconds = ms / 1000.0;
        // Times under one second are clamped to 1 s. The reading at 0 s therefore takes the 1 s
        // value instead of the zero that pow(0, k) would give.
        s.ohms = megaohmsAt60 * 1e6 * std::pow(std::max(s.seconds, 1.0) / 60.0, k);
        // The start's epoch milliseconds plus the offset, truncated to whole milliseconds.
        s.receiveMs = t.startTime.toMSecsSinceEpoch() + qint64(ms);
        s.outputVoltage = 1030;
        t.samples << s;
    }
    t.endTime = t.startTime.addMSecs(qint64(durationS * 1000.0));
    return t;
}

// Times only the writer's construction and its write. The file size is read afterwards, and the
// error text is printed only when write returns false.
void measure(const char* what, const ReportData& data, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool ok = ReportWriter(data).write(path, true, &error);
    const qint64 ms = timer.elapsed();
    std::printf("%-44s %6lld ms  %8lld bytes  %s\n", what, static_cast<long long>(ms),
                static_cast<long long>(QFileInfo(path).size()), ok ? "" : qPrintable(error));
}

} // namespace

int main(int argc, char* argv[])
{
    // Created before any report is written, since Qt's font and painting classes need a GUI
    // application object.
    QGuiApplication app(argc, argv);
    // The PDFs go into a temporary directory, which is removed with its contents when main
    // returns.
    QTemporaryDir dir;
    InsulationCriteria::Conditions c;
    c.ratedKv = 6.6;
    c.winding = InsulationCriteria::Winding::Form;
    c.thermalClass = InsulationCriteria::ThermalClass::F;
    c.correction = TemperatureCorrection(30.0);

    ReportData one;
    one.asset = QStringLiteral("Motor M3");
    one.journalFileName = QStringLiteral("session.csv");
    // 980 MΩ at 60 s and 2,352 MΩ at 600 s (ratio 2.4).
    const InsulationTest full = curve(600.0, 600000.0 / 9000.0, 980.0, 2.4);
    one.points << ReportData::point(full, 1, QStringLiteral("U-E"), c);
    std::printf("readings per test: %d\n", full.samples.size());
    measure("one test, 10 min at the line rate", one, dir.filePath(QStringLiteral("one.pdf")));

    // The copy keeps the asset and journal name; only the points are replaced.
    ReportData six = one;
    six.points.clear();
    const char* const names[] = {"U-E", "V-E", "W-E", "U-V", "V-W", "W-U"};
    // Point i gets 500 + 100i MΩ at 60 s and a ratio of 1.5 + 0.3i. That runs from 500 MΩ and 1.5
    // for U-E up to 1000 MΩ and 3.0 for W-U.
    for (int i = 0; i < 6; ++i)
        six.points << ReportData::point(curve(600.0, 600000.0 / 9000.0, 500.0 + 100.0 * i, 1.5 + 0.3 * i),
                                        i + 1, QString::fromLatin1(names[i]), c);
    measure("asset of six test points", six, dir.filePath(QStringLiteral("six.pdf")));

    ReportData big = one;
    big.points.clear();
    // 6000 s at 60 ms steps: 6,000,000 / 60 = 100,000 steps, plus the reading at 0 s.
    big.points << ReportData::point(curve(6000.0, 60.0, 980.0, 2.4), 1, QStringLiteral("U-E"), c);
    std::printf("readings in the long test: %d\n", big.points.first().test.samples.size());
    measure("one test of 10^5 readings", big, dir.filePath(QStringLiteral("big.pdf")));
    return 0;
}
