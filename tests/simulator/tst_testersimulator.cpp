/*
 * Builds scripted byte streams from a seeded, time-scaled TesterSimulator and checks them two
 * ways: as raw chunks (kind, size, header bytes, timing on the line) and as readings decoded by
 * MyDmm. The helpers in the anonymous namespace make the simulator, decode its live chunks, and
 * turn readings into megaohms, microamperes and timer seconds. The tests cover scenario names,
 * framing, seed determinism, the insulation test sequence, later cycles, playback of stored
 * records, voltage readings, and the meter's parser fed a noisy stream in random pieces.
 * initTestCase must run first, because it installs the handler that the shared defaultHandler
 * pointer depends on.
 */
#include "dmmdata.h"
#include "framebuilder.h"
#include "mydmm.h"
#include "testersimulator.h"

#include <QtTest>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Chunk = TesterSimulator::Chunk;
using Records = std::vector<std::unique_ptr<DmmData>>;

// Holds the handler that qInstallMessageHandler returned in initTestCase. dropDebug forwards every
// non-debug message through it, and cleanupTestCase puts it back.
QtMessageHandler defaultHandler = nullptr;

// The meter's hex dumps of every chunk would bury the test log.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type != QtDebugMsg)
        defaultHandler(type, context, msg);
}

// The scenario, time scale and seed are all set before the caller asks for a script. The simulator
// is returned by value.
TesterSimulator simulator(const QString& scenario, double scale = 1.0, quint32 seed = 1)
{
    TesterSimulator sim;
    sim.setScenario(scenario);
    sim.setTimeScale(scale);
    sim.setSeed(seed);
    return sim;
}

// Keeps only Live chunks. Stored, Junk and Cut chunks are skipped, and each decoded DmmData is
// owned by the returned vector.
Records decodeLive(const TesterSimulator::Script& script)
{
    Records out;
    for (const Chunk& c : script.chunks) {
        if (c.kind == Chunk::Live)
            out.emplace_back(MyDmm::decodeLive(c.bytes));
    }
    return out;
}

double megaohms(const DmmData& d)
{
    return d.value() * std::pow(1000.0, d.unitIndex());
}

double microamperes(const DmmData& d)
{
    const QString u = d.currentUnitPrefix();
    // Converts the current to microamperes. "m" multiplies by 1000, "n" by 0.001, and any other
    // prefix is taken as micro already. For example, 2.5 with "n" gives 0.0025.
    return d.current() * (u == QLatin1String("m") ? 1000.0 : u == QLatin1String("n") ? 0.001 : 1.0);
}

int param(const DmmParam& p, int i)
{
    // QList::value returns a default QVariant for an index past the end, so an absent parameter
    // reads as 0 rather than failing.
    return p.values.value(i).toInt();
}

// Parameters 0 and 1 are minutes and seconds. For example, 9 and 30 give 570.
int timingSeconds(const DmmData& d)
{
    return 60 * param(d.timing(), 0) + param(d.timing(), 1);
}

// Positions of every header pair (0xAB 0xCD or 0xCC 0xDD) in the stream.
QVector<int> headerPositions(const QByteArray& bytes)
{
    QVector<int> at;
    // Scans every byte offset, including offsets inside frames. A header pair that showed up
    // inside a payload would therefore be reported, and streamShape relies on that to prove none
    // do.
    for (int i = 0; i + 1 < bytes.size(); ++i) {
        const quint8 a = quint8(bytes[i]);
        const quint8 b = quint8(bytes[i + 1]);
        if ((a == 0xAB && b == 0xCD) || (a == 0xCC && b == 0xDD))
            at << i;
    }
    return at;
}

} // namespace

class TestTesterSimulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rejectsUnknownScenario();
    void streamShape_data();
    void streamShape();
    void sameSeedSameBytes_data();
    void sameSeedSameBytes();
    void insulationTest_data();
    void insulationTest();
    void laterCyclesGoOn();
    void playback();
    void voltageReadings();
    void noisyLine_data();
    void noisyLine();
};

void TestTesterSimulator::initTestCase()
{
    defaultHandler = qInstallMessageHandler(dropDebug);
}

void TestTesterSimulator::cleanupTestCase()
{
    qInstallMessageHandler(defaultHandler);
}

void TestTesterSimulator::rejectsUnknownScenario()
{
    TesterSimulator sim;
    // Names are case sensitive, and a refused name or empty string leaves the previously accepted
    // scenario in place.
    QVERIFY(sim.setScenario(QStringLiteral("voltage")));
    QVERIFY(!sim.setScenario(QStringLiteral("Voltage")));
    QVERIFY(!sim.setScenario(QString()));
    QCOMPARE(sim.scenario(), QStringLiteral("voltage"));
    for (const QString& name : TesterSimulator::scenarioNames())
        QVERIFY2(!simulator(name, 50).script().chunks.isEmpty(), qPrintable(name));
}

void TestTesterSimulator::streamShape_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("cycle");
    for (const QString& name : TesterSimulator::scenarioNames()) {
        // Each scenario is run at cycle 0 and cycle 1 at scale 30, plus one real-time insulation
        // run.
        QTest::addRow("%s", qPrintable(name)) << name << 30.0 << 0;
        QTest::addRow("%s, second cycle", qPrintable(name)) << name << 30.0 << 1;
    }
    QTest::newRow("insulation in real time") << "insulation" << 1.0 << 0;
}

// Frames are whole and well formed, headers occur only where something starts, and the
// chunks fit on a 9600-baud line one after the other.
void TestTesterSimulator::streamShape()
{
    QFETCH(QString, scenario);
    QFETCH(double, scale);
    QFETCH(int, cycle);

    TesterSimulator sim = simulator(scenario, scale);
    const TesterSimulator::Script script = sim.script(cycle);
    QVERIFY(!script.chunks.isEmpty());

    QVector<int> starts;
    int offset = 0;
    qint64 lineFree = 0;
    // Starting one interval before zero lets a first live chunk at time 0 pass the spacing check.
    qint64 lastLive = -sim.frameIntervalMs();
    for (const Chunk& c : script.chunks) {
        switch (c.kind) {
        case Chunk::Live:
            QCOMPARE(c.bytes.size(), FrameBuilder::kLiveSize);
            QCOMPARE(c.bytes.left(2), QByteArray("\xAB\xCD"));
            QVERIFY(c.atMs - lastLive >= sim.frameIntervalMs());
            lastLive = c.atMs;
            break;
        case Chunk::Stored:
            QCOMPARE(c.bytes.size(), FrameBuilder::kStoredSize);
            QCOMPARE(c.bytes.left(2), QByteArray("\xCC\xDD"));
            break;
        case Chunk::Junk:
            // Junk may not contain either header's first byte, so it can never be mistaken for the
            // start of a frame.
            QVERIFY(!c.bytes.contains('\xAB') && !c.bytes.contains('\xCC'));
            break;
        case Chunk::Cut:
            QVERIFY(c.bytes.startsWith("\xAB\xCD") || c.bytes.startsWith("\xCC\xDD"));
            // A cut piece must be strictly shorter than a whole frame of the kind its header
            // announces.
            QVERIFY(c.bytes.size() <
                    (c.bytes.startsWith("\xAB") ? FrameBuilder::kLiveSize : FrameBuilder::kStoredSize));
            break;
        }
        // Records the byte offset of every frame or cut piece. The final comparison with
        // headerPositions then requires headers at exactly these offsets and nowhere else.
        if (c.kind != Chunk::Junk)
            starts << offset;
        QVERIFY2(c.atMs >= lineFree, "two chunks on the line at once");
        // The line stays busy until this chunk's bytes have been sent, and the next chunk may not
        // start before then.
        lineFree = c.atMs + TesterSimulator::lineTimeMs(c.bytes.size());
        offset += c.bytes.size();
    }
    // The script's duration must cover the end of the last chunk's transmission.
    QVERIFY(script.durationMs >= lineFree);
    QCOMPARE(script.bytes().size(), offset);
    QCOMPARE(headerPositions(script.bytes()), starts);
}

void TestTesterSimulator::sameSeedSameBytes_data()
{
    QTest::addColumn<QString>("scenario");
    for (const QString& name : TesterSimulator::scenarioNames())
        QTest::addRow("%s", qPrintable(name)) << name;
}

void TestTesterSimulator::sameSeedSameBytes()
{
    QFETCH(QString, scenario);
    const auto times = [](const TesterSimulator::Script& s) {
        QVector<qint64> t;
        for (const Chunk& c : s.chunks)
            t << c.atMs;
        return t;
    };
    // Two runs with seed 7 must match in bytes, chunk times and duration, while seed 8 must give
    // different bytes.
    const TesterSimulator::Script a = simulator(scenario, 40, 7).script();
    const TesterSimulator::Script b = simulator(scenario, 40, 7).script();
    const TesterSimulator::Script other = simulator(scenario, 40, 8).script();
    QCOMPARE(a.bytes(), b.bytes());
    QCOMPARE(times(a), times(b));
    QCOMPARE(a.durationMs, b.durationMs);
    QVERIFY(a.bytes() != other.bytes());
}

void TestTesterSimulator::insulationTest_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("real time") << 1.0;
    QTest::newRow("20 times faster") << 20.0;
    QTest::newRow("120 times faster") << 120.0;
}

void TestTesterSimulator::insulationTest()
{
    QFETCH(double, scale);
    const TesterSimulator sim = simulator(QStringLiteral("insulation"), scale, 3);
    const Records live = decodeLive(sim.script());
    QVERIFY(live.size() > 20);

    // Blank between tests, at both ends.
    QCOMPARE(live.front()->valueText(), QStringLiteral(" --- "));
    QCOMPARE(live.back()->valueText(), QStringLiteral(" --- "));

    // The first test: from the first reading with an output voltage to the stored result.
    std::size_t first = 0;
    // The first test starts at the first reading with a nonzero output voltage.
    while (first < live.size() && live[first]->outputVoltage() == 0)
        ++first;
    std::size_t stored = first;
    while (stored < live.size() && !live[stored]->store().enabled)
        ++stored;
    QVERIFY(stored < live.size());
    // The store parameters are three digits of the memory location, so 0, 0, 1 is location 1.
    QCOMPARE(param(live[stored]->store(), 0) * 100 + param(live[stored]->store(), 1) * 10 +
                 param(live[stored]->store(), 2),
             1);

    // The output ramps up to the nominal 1000 V and holds a little above it.
    int ramp = 0;
    // Walks the ramp until the output reaches 1000 V, requiring each frame to be higher than the
    // last. ramp counts the frames below 1000 V.
    for (std::size_t i = first; live[i]->outputVoltage() < 1000; ++i) {
        QVERIFY(live[i + 1]->outputVoltage() > live[i]->outputVoltage());
        ++ramp;
    }
    QVERIFY(ramp >= 2);
    for (std::size_t i = first; i <= stored; ++i) {
        QCOMPARE(live[i]->nominalVoltage(), 1000);
        QCOMPARE(live[i]->presetVoltage(), 1000);
        QVERIFY(live[i]->outputVoltage() <= 1100);
    }

    // The timing counts through the ten minutes in steps of the scaled frame interval.
    const double step = sim.frameIntervalMs() * scale / 1000.0;
    int lastSeconds = -1;
    double atOneMinute = 0;
    double atStart = 0;
    // The tester's clock is read at the first frame at full voltage, which is also where the
    // timing checks start.
    const QDateTime clockAtStart = live[first + ramp]->measureTime();
    for (std::size_t i = first + ramp; i <= stored; ++i) {
        const DmmData& d = *live[i];
        QVERIFY(d.timing().enabled);
        const int seconds = timingSeconds(d);
        QVERIFY(seconds >= lastSeconds);
        lastSeconds = seconds;
        QVERIFY2(d.isValid() && d.overload() == 0, qPrintable(d.valueText()));
        if (seconds == 0)
            atStart = megaohms(d);
        if (seconds == 60)
            atOneMinute = megaohms(d);

        // The absorption ratio shows from one minute on, the polarization index at ten.
        QCOMPARE(d.absorptionRatio() != 0, seconds >= 60);
        QCOMPARE(d.polarizationIndex() != 0, seconds >= 600);
        // The comparator judges against its 500 megaohm limit.
        QCOMPARE(d.compare().values.mid(0, 4), (QList<QVariant>{5, 0, 0, 0}));
        QCOMPARE(param(d.compare(), 4), megaohms(d) >= 500.0 ? 1 : 2);
        // Ohm's law holds between the output voltage, the reading and the current.
        QVERIFY2(std::abs(microamperes(d) - d.outputVoltage() / megaohms(d)) <= 0.01 * microamperes(d),
                 qPrintable(QStringLiteral("%1 V, %2, %3%4A")
                                .arg(d.outputVoltage())
                                .arg(d.valueText(), d.currentText(), d.currentUnitPrefix())));
    }
    QCOMPARE(lastSeconds, 600);
    // One frame per step, then the result at ten minutes.
    QCOMPARE(int(stored - first) - ramp, int(std::ceil(600.0 / step)));
    // The tester's clock runs with the scaled test.
    const qint64 testerSeconds = clockAtStart.secsTo(live[stored]->measureTime());
    // Allows up to two steps of slack over the 600 seconds of tester time.
    QVERIFY2(testerSeconds >= 600 && testerSeconds <= 600 + 2 * step,
             qPrintable(QString::number(testerSeconds)));

    // The resistance climbs: ten minutes give the polarization index over the reading at one minute.
    const DmmData& result = *live[stored];
    QVERIFY(atStart > 0);
    QVERIFY(megaohms(result) > 5 * atStart);
    if (atOneMinute > 0) {
        const double index = megaohms(result) / atOneMinute;
        // polarizationIndex is in hundredths, so 235 means 2.35. It must agree with the measured
        // ratio to within 0.03.
        QVERIFY2(std::abs(index - result.polarizationIndex() / 100.0) < 0.03,
                 qPrintable(QString::number(index)));
    }
    // A value above 100 is an absorption ratio above 1.00, and it must stay below the polarization
    // index.
    QVERIFY(result.absorptionRatio() > 100 && result.absorptionRatio() < result.polarizationIndex());

    // Across the scenario: pass and fail, microamperes and nanoamperes, and a stretch over range.
    bool pass = false;
    bool fail = false;
    bool micro = false;
    bool nano = false;
    int overRange = 0;
    int longestOverRange = 0;
    for (const auto& d : live) {
        pass |= d->compare().enabled && param(d->compare(), 4) == 1 && d->overload() == 0;
        fail |= d->compare().enabled && param(d->compare(), 4) == 2;
        micro |= d->isValid() && d->overload() == 0 && d->currentUnitPrefix() == QLatin1String("u");
        nano |= d->isValid() && d->overload() == 0 && d->currentUnitPrefix() == QLatin1String("n");
        // Counts consecutive " OL " frames, and any other reading resets the count to zero. While
        // over range, the current text must also read " OL ".
        overRange = d->valueText() == QLatin1String(" OL ") ? overRange + 1 : 0;
        if (overRange > 0)
            QCOMPARE(d->currentText(), QStringLiteral(" OL "));
        longestOverRange = qMax(longestOverRange, overRange);
    }
    QVERIFY(pass && fail);
    QVERIFY(micro && nano);
    QVERIFY(longestOverRange >= 3);
}

// A looping run goes on: the tester's clock moves forward and the next result is stored
// in the next memory location.
void TestTesterSimulator::laterCyclesGoOn()
{
    // Scale 60 keeps both cycles of the mixed scenario short.
    const TesterSimulator sim = simulator(QStringLiteral("mixed"), 60);
    const Records first = decodeLive(sim.script(0));
    const Records second = decodeLive(sim.script(1));
    QVERIFY(second.front()->measureTime() > first.back()->measureTime());
    QVERIFY(sim.script(0).bytes() != sim.script(1).bytes());

    const auto storedLocation = [](const Records& records) {
        for (const auto& d : records) {
            // Only the tens and ones digits of the location are read here, so the hundreds digit
            // is ignored.
            if (d->store().enabled)
                return param(d->store(), 1) * 10 + param(d->store(), 2);
        }
        return -1;
    };
    QCOMPARE(storedLocation(first), 1);
    QCOMPARE(storedLocation(second), 2);
}

void TestTesterSimulator::playback()
{
    const TesterSimulator sim = simulator(QStringLiteral("playback"));
    const TesterSimulator::Script script = sim.script();

    int records = 0;
    int overRange = 0;
    QDateTime previous;
    for (int i = 0; i < script.chunks.size(); ++i) {
        if (script.chunks[i].kind != Chunk::Stored)
            continue;
        ++records;
        // Stored records must be older than the simulator's start time, strictly increasing in
        // time, and exactly one of them over range.
        const std::unique_ptr<DmmData> s(MyDmm::decodeStored(script.chunks[i].bytes));
        QCOMPARE(s->dataType(), 0);
        QVERIFY(s->measureTime().isValid());
        QVERIFY(s->measureTime() < sim.startTime());
        QVERIFY(!previous.isValid() || s->measureTime() > previous);
        previous = s->measureTime();
        overRange += s->overload();

        // Right before it, the tester's display recalls it from the same memory location.
        QVERIFY(i > 0);
        QCOMPARE(script.chunks[i - 1].kind, Chunk::Live);
        const std::unique_ptr<DmmData> recall(MyDmm::decodeLive(script.chunks[i - 1].bytes));
        QVERIFY(recall->load().enabled);
        // The recalled location must equal the running record count, so the nth stored record
        // comes from location n.
        QCOMPARE(param(recall->load(), 0) * 100 + param(recall->load(), 1) * 10 + param(recall->load(), 2),
                 records);
        QCOMPARE(recall->value(), s->value());
        QCOMPARE(recall->unitPrefix(), s->unitPrefix());
        QCOMPARE(recall->overload(), s->overload());
        QCOMPARE(recall->absorptionRatio(), s->absorptionRatio());
        QCOMPARE(recall->polarizationIndex(), s->polarizationIndex());
        // The stored chunk starts exactly when the preceding live frame has finished on the line.
        QCOMPARE(script.chunks[i].atMs,
                 script.chunks[i - 1].atMs + TesterSimulator::lineTimeMs(FrameBuilder::kLiveSize));
    }
    QVERIFY(records >= 10);
    QCOMPARE(overRange, 1);
}

void TestTesterSimulator::voltageReadings()
{
    const TesterSimulator::Script script = simulator(QStringLiteral("voltage")).script();
    bool ac = false;
    bool dc = false;
    bool negative = false;
    bool overRange = false;
    bool negativeOverRange = false;
    bool shortLayout = false;
    bool longLayout = false;
    for (const Chunk& c : script.chunks) {
        QCOMPARE(c.kind, Chunk::Live);
        const std::unique_ptr<DmmData> d(MyDmm::decodeLive(c.bytes));
        QCOMPARE(d->mode(), 1);
        (quint8(c.bytes[62]) == 0xFF ? shortLayout : longLayout) = true;
        if (d->overload() == 0) {
            QVERIFY(d->value() != 0);
            QVERIFY2(std::abs(d->value()) >= 10, qPrintable(d->valueText()));
            (d->isDC() ? dc : ac) = true;
            if (d->value() < 0) {
                negative = true;
                // Negative values occur only on DC readings, and their text must start with a
                // minus sign.
                QVERIFY(d->isDC() && d->valueText().startsWith(QLatin1Char('-')));
            }
        }
        overRange |= d->valueText() == QLatin1String(" OL ");
        negativeOverRange |= d->valueText() == QLatin1String(" -OL ");
    }
    QVERIFY(ac && dc && negative && overRange && negativeOverRange);
    QVERIFY(shortLayout && longLayout);
}

void TestTesterSimulator::noisyLine_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("maxChunk"); // 0: the whole stream at once
    QTest::newRow("seed 1, at once") << 1u << 0;
    QTest::newRow("seed 1, single bytes") << 1u << 1;
    QTest::newRow("seed 2, up to 63 bytes") << 2u << 63;
    QTest::newRow("seed 3, up to 20 bytes") << 3u << 20;
}

// Noise costs frames but never invents, repeats or reorders them: what comes through intact
// is the good frames in order, and every other frame cut from the stream starts at a piece
// of a broken frame.
void TestTesterSimulator::noisyLine()
{
    QFETCH(quint32, seed);
    QFETCH(int, maxChunk);

    const TesterSimulator::Script script = simulator(QStringLiteral("noisy"), 1, seed).script();
    int cuts = 0;
    int junk = 0;
    for (const Chunk& c : script.chunks) {
        // Each bool comparison adds 1 or 0, which counts chunks of each kind.
        cuts += c.kind == Chunk::Cut;
        junk += c.kind == Chunk::Junk;
    }
    QVERIFY(cuts >= 3 && junk >= 3);
    const QVector<QByteArray> good = script.frames();

    MyDmm meter(nullptr);
    meter.setSampleRate(0);
    QVector<QByteArray> cutFrames;
    Records records;
    // Connected before any bytes are fed. Each displayed DmmData is adopted into records and
    // paired with the frame bytes the meter just parsed.
    connect(&meter, &Dmm::display, &meter, [&](DmmData* d) {
        records.emplace_back(d);
        cutFrames << meter.lastFrame();
    });
    const QByteArray bytes = script.bytes();
    std::mt19937 rng(seed);
    for (int at = 0; at < bytes.size();) {
        // With maxChunk 0 the whole stream goes in one call. Otherwise piece sizes run from 1 to
        // maxChunk, drawn from an mt19937 seeded per row, so each row feeds the same pieces on
        // every run.
        const int n = maxChunk == 0 ? bytes.size() : 1 + int(rng() % quint32(maxChunk));
        const QByteArray chunk = bytes.mid(at, n);
        meter.slotSerialDevRead(reinterpret_cast<const uint8_t*>(chunk.constData()), chunk.size());
        at += chunk.size();
    }
    QCOMPARE(int(records.size()), cutFrames.size());

    // Kind is decided by size: a stored-size frame is kind 1 and anything else kind 0. Each kind
    // searches good frames from its own position.
    int next[2] = {0, 0}; // per kind: the first good frame not yet seen
    int intact = 0;
    int broken = 0;
    for (const QByteArray& f : cutFrames) {
        const int kind = f.size() == FrameBuilder::kStoredSize ? 1 : 0;
        // Finding the frame at or after the position for its kind means it arrived in order, and
        // the position then moves past it.
        const int found = good.indexOf(f, next[kind]);
        if (found < 0) {
            // A frame not found ahead may not appear anywhere among the good frames, or it came
            // twice or out of order.
            QVERIFY2(good.indexOf(f) < 0, "a good frame came twice or out of order");
            ++broken;
            continue;
        }
        next[kind] = found + 1;
        ++intact;
    }
    // Each broken frame must be explained by a cut chunk, so there can be no more broken frames
    // than cuts.
    QVERIFY2(broken <= cuts, qPrintable(QStringLiteral("%1 broken, %2 cuts, %3 intact of %4")
                                            .arg(broken)
                                            .arg(cuts)
                                            .arg(intact)
                                            .arg(good.size())));
    // More than half of the good frames must come through intact.
    QVERIFY(intact > good.size() / 2);
}

QTEST_GUILESS_MAIN(TestTesterSimulator)
#include "tst_testersimulator.moc"
