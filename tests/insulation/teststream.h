#pragma once

#include "dmmdata.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

// Streams of records for the insulation tests, as the window receives them: frames built by
// the frame builder or played by the simulator, decoded by the real decoders, each stamped
// with the time the line delivered it.
class TestStream
{
public:
    using Records = std::vector<std::unique_ptr<DmmData>>;

    static QDateTime base() { return QDateTime(QDate(2024, 4, 1), QTime(13, 5, 0)); }

    // A scenario of the simulator. frameIntervalMs stands for the sample rate; skipRepeat drops
    // a live reading whose text repeats the last one kept, as the window's repeat skip does.
    static Records scenario(const QString& name, double scale = 1.0, quint32 seed = 1,
                            int frameIntervalMs = 500, bool skipRepeat = false);

    // One live resistance frame at atMs: timer seconds (-1 = not shown), reading in megaohms
    // (< 0 over range, NaN blank), output and preset voltage.
    void live(qint64 atMs, int timer, double megaohms, int outputVolts = 1030, int preset = 1000,
              quint8 dar = 0, quint8 pi = 0);
    // A timed test of a power-law curve from timer fromS to toS, one frame every stepMs.
    void timedTest(qint64 startMs, int fromS, int toS, double megaohmsAt60, double pi = 2.0, int stepMs = 500,
                   int preset = 1000);
    void blank(qint64 atMs, int preset = 1000);
    void recallAndStored(qint64 atMs, int location, double megaohms, quint8 dar, quint8 pi);
    void voltage(qint64 atMs);

    Records take() { return std::move(m_records); }
    const Records& records() const { return m_records; }

    static bool writeJournal(const Records& records, const QString& path);

private:
    void add(DmmData* record, qint64 atMs);
    Records m_records;
};
