/*
 * Builds streams of DmmData records for the insulation tests, either from a TesterSimulator script
 * or frame by frame through FrameBuilder. Each frame goes through MyDmm's decoders, so the records
 * are what those decoders yield. The instance helpers append to m_records through add(), which
 * stamps each record at base() plus an offset in milliseconds. scenario() builds and returns its
 * own list. writeJournal writes any record list as a journal file.
 */
#include "teststream.h"

#include "framebuilder.h"
#include "journalformat.h"
#include "journalwriter.h"
#include "mydmm.h"
#include "testersimulator.h"

#include <QtMath>
#include <cmath>

// Chunks are decoded by kind; chunks of other kinds, or chunks that decode to null, are skipped.
TestStream::Records TestStream::scenario(const QString& name, double scale, quint32 seed, int frameIntervalMs,
                                         bool skipRepeat)
{
    TesterSimulator sim;
    sim.setScenario(name);
    sim.setTimeScale(scale);
    sim.setSeed(seed);
    sim.setFrameIntervalMs(frameIntervalMs);
    const TesterSimulator::Script script = sim.script();
    Records out;
    QString last;
    for (const TesterSimulator::Chunk& c : script.chunks) {
        DmmData* d = nullptr;
        if (c.kind == TesterSimulator::Chunk::Live)
            d = MyDmm::decodeLive(c.bytes);
        else if (c.kind == TesterSimulator::Chunk::Stored)
            d = MyDmm::decodeStored(c.bytes);
        if (!d)
            continue;
        std::unique_ptr<DmmData> record(d);
        // With skipRepeat, a record of data type 1 is dropped if its text equals the last kept
        // one. last changes only on kept records, so the texts A, A, B, A keep A, B, A.
        if (skipRepeat && record->dataType() == 1) {
            if (record->valueText() == last)
                continue;
            last = record->valueText();
        }
        // Arrival time is the chunk's start plus the time its byte count takes on the line.
        const qint64 arrives = c.atMs + TesterSimulator::lineTimeMs(c.bytes.size());
        record->setReceiveTime(base().addMSecs(arrives));
        out.push_back(std::move(record));
    }
    return out;
}

// Stamps the record, then hands the raw pointer to a unique_ptr in m_records.
void TestStream::add(DmmData* record, qint64 atMs)
{
    record->setReceiveTime(base().addMSecs(atMs));
    m_records.emplace_back(record);
}

void TestStream::live(qint64 atMs, int timer, double megaohms, int outputVolts, int preset, quint8 dar,
                      quint8 pi)
{
    FrameBuilder::LiveFrame f;
    f.voltageCode = 2;
    f.presetVoltage = preset;
    f.outputVoltage = QString::number(outputVolts).rightJustified(5, QLatin1Char('0'));
    // NaN leaves the reading empty; a negative value sets over range at range 2 with no digits.
    if (std::isnan(megaohms)) {
        f.reading.clear();
    } else if (megaohms < 0) {
        f.overRange = 1;
        f.range = 2;
    } else {
        // Divides by 1000 per range step, at most twice, then keeps about four significant digits.
        // For example, 1500 MΩ becomes 1.5 at range 1, written "1.500".
        double v = megaohms;
        while (v >= 999.95 && f.range < 2) {
            v /= 1000.0;
            ++f.range;
        }
        f.reading = v < 9.9995   ? QString::number(v, 'f', 3)
                    : v < 99.995 ? QString::number(v, 'f', 2)
                    : v < 999.95 ? QString::number(v, 'f', 1)
                                 : QString::number(qRound(v));
    }
    // The timer is split into minutes and seconds, e.g. 125 gives {2, 5}; a negative timer leaves
    // timing unset.
    if (timer >= 0)
        f.timing = {1, {quint8(timer / 60), quint8(timer % 60)}};
    f.absorptionRatio = dar;
    f.polarizationIndex = pi;
    f.measureTime = base().addMSecs(atMs);
    add(MyDmm::decodeLive(FrameBuilder::live(f)), atMs);
}

void TestStream::timedTest(qint64 startMs, int fromS, int toS, double megaohmsAt60, double pi, int stepMs,
                           int preset)
{
    // Uses R(t) = R60 · (t / 60) ^ k with k = log10(pi), so R(600) / R(60) = 10 ^ k = pi. t is
    // floored at 1 s so the first frame is not 0 ^ k.
    const double k = std::log10(pi);
    // Runs while the whole-second timer is at most toS. The default 500 ms step gives two frames
    // per second of timer.
    for (qint64 ms = 0; fromS + ms / 1000 <= toS; ms += stepMs) {
        const double t = fromS + ms / 1000.0;
        live(startMs + ms, int(t), megaohmsAt60 * std::pow(qMax(t, 1.0) / 60.0, k), 1030, preset);
    }
}

void TestStream::blank(qint64 atMs, int preset)
{
    // No timer, an empty reading and 0 V output.
    live(atMs, -1, qQNaN(), 0, preset);
}

void TestStream::recallAndStored(qint64 atMs, int location, double megaohms, quint8 dar, quint8 pi)
{
    FrameBuilder::LiveFrame recall;
    recall.reading = QString::number(megaohms, 'f', 1);
    // The location as three digits, e.g. 3 gives {0, 0, 3}.
    recall.load = {1, {quint8(location / 100), quint8(location / 10 % 10), quint8(location % 10)}};
    add(MyDmm::decodeLive(FrameBuilder::live(recall)), atMs);
    FrameBuilder::StoredFrame s;
    s.voltageCode = 2;
    s.reading = QString::number(megaohms, 'f', 1);
    s.absorptionRatio = dar;
    s.polarizationIndex = pi;
    // The stored frame's measure time is a day before base(), and it arrives 30 ms after the
    // recall frame.
    s.measureTime = base().addDays(-1);
    add(MyDmm::decodeStored(FrameBuilder::stored(s)), atMs + 30);
}

void TestStream::voltage(qint64 atMs)
{
    FrameBuilder::LiveFrame f;
    f.voltage = true;
    f.acDc = 1;
    f.voltageReading = QStringLiteral("2301");
    add(MyDmm::decodeLive(FrameBuilder::live(f)), atMs);
}

// Writes the header, then one line per record. The result is sync()'s outcome; nothing is written
// if open fails.
bool TestStream::writeJournal(const Records& records, const QString& path)
{
    JournalWriter writer;
    if (!writer.open(path, JournalFormat::headerLine()))
        return false;
    for (const auto& r : records)
        writer.append(JournalFormat::recordLine(*r));
    const bool ok = writer.sync();
    writer.close();
    return ok;
}
