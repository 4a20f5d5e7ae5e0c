#include "bridgeids.h"
#include "fakehidbridge.h"
#include "simulatorfeeder.h"
#include "testersimulator.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(TesterSimulator::Script)

namespace {

using Chunk = TesterSimulator::Chunk;

TesterSimulator::Script script(const QVector<QPair<qint64, int>>& chunks)
{
    TesterSimulator::Script s;
    int n = 0;
    for (const auto& c : chunks) {
        Chunk chunk;
        chunk.atMs = c.first;
        chunk.kind = Chunk::Junk;
        for (int i = 0; i < c.second; ++i)
            chunk.bytes.append(char(n++ % 251));
        s.chunks << chunk;
        s.durationMs = c.first + TesterSimulator::lineTimeMs(c.second);
    }
    return s;
}

// Reads what the bridge delivers, as the link's reader thread does, noting when each UART
// byte became readable (an upper bound: the time the read returned).
struct Reader
{
    std::unique_ptr<HidDevice> device;
    QByteArray bytes;
    QVector<qint64> readAtMs; // per byte

    explicit Reader(FakeHidBridge& bridge)
        : device(bridge.open(BridgeIds::kCp2110VendorId, BridgeIds::kCp2110ProductId))
    {
    }

    // Reads until `count` bytes came or `timeoutMs` passed.
    void readUntil(int count, const QElapsedTimer& clock, qint64 timeoutMs)
    {
        std::uint8_t report[64];
        while (bytes.size() < count && clock.elapsed() < timeoutMs) {
            const int n = device->readTimeout(report, sizeof report, 20);
            if (n <= 0)
                continue;
            const int payload = report[0];
            bytes.append(reinterpret_cast<const char*>(report + 1), payload);
            const qint64 now = clock.elapsed();
            for (int i = 0; i < payload; ++i)
                readAtMs << now;
        }
    }
};

} // namespace

class TestSimulatorFeeder : public QObject
{
    Q_OBJECT
private slots:
    void pacedLikeTheLine_data();
    void pacedLikeTheLine();
    void fullSpeed();
    void stopEndsPromptly();
    void loopsThroughCycles();
    void listenersOnly();
};

void TestSimulatorFeeder::pacedLikeTheLine_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<TesterSimulator::Script>("script");
    // Back-to-back chunks: the line, not the chunk times, sets the pace.
    QTest::newRow("9600 baud, busy line") << 9600 << script({{0, 200}, {0, 200}, {50, 200}});
    // A chunk due later does not go out early.
    QTest::newRow("9600 baud, chunk due at 400 ms") << 9600 << script({{0, 63}, {400, 63}});
    QTest::newRow("19200 baud") << 19200 << script({{0, 300}, {10, 300}});
}

void TestSimulatorFeeder::pacedLikeTheLine()
{
    QFETCH(int, baud);
    QFETCH(TesterSimulator::Script, script);

    auto bridge = std::make_shared<FakeHidBridge>();
    Reader reader(*bridge);
    QVERIFY(reader.device);
    SimulatorFeeder feeder(bridge);
    feeder.setBaudrate(baud);

    QElapsedTimer clock;
    clock.start();
    feeder.start(script);
    const QByteArray expected = script.bytes();
    reader.readUntil(expected.size(), clock, 10000);
    QVERIFY(feeder.waitFinished(1000));
    QCOMPARE(reader.bytes, expected);
    QCOMPARE(feeder.bytesSent(), qint64(expected.size()));

    // Byte k (counted from 1) of a chunk is readable no earlier than the line has carried it,
    // counting from the chunk's time or the end of the chunk before, whichever is later.
    const double msPerByte = 10000.0 / baud;
    double lineFree = 0;
    int index = 0;
    for (const Chunk& c : script.chunks) {
        const double begin = qMax(double(c.atMs), lineFree);
        for (int k = 1; k <= c.bytes.size(); ++k, ++index) {
            QVERIFY2(
                reader.readAtMs[index] + 1 >= begin + k * msPerByte,
                qPrintable(QStringLiteral("byte %1 read at %2 ms").arg(index).arg(reader.readAtMs[index])));
        }
        lineFree = begin + c.bytes.size() * msPerByte;
    }
}

// Full speed ignores the chunk times: a minute of script arrives at once.
void TestSimulatorFeeder::fullSpeed()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    Reader reader(*bridge);
    SimulatorFeeder feeder(bridge);
    feeder.setBaudrate(0);
    const TesterSimulator::Script s = script({{0, 500}, {30000, 500}, {60000, 500}});
    QElapsedTimer clock;
    clock.start();
    feeder.start(s);
    QVERIFY(feeder.waitFinished(5000));
    reader.readUntil(s.bytes().size(), clock, 10000);
    QCOMPARE(reader.bytes, s.bytes());
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(!feeder.isRunning());
}

void TestSimulatorFeeder::stopEndsPromptly()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    Reader reader(*bridge);
    SimulatorFeeder feeder(bridge);
    TesterSimulator sim;
    sim.setScenario(QStringLiteral("insulation"));
    feeder.start(sim, true);
    QTRY_VERIFY(feeder.bytesSent() > 0);
    QVERIFY(feeder.isRunning());
    QVERIFY(!feeder.waitFinished(50));

    QElapsedTimer clock;
    clock.start();
    feeder.stop();
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!feeder.isRunning());
    const qint64 sent = feeder.bytesSent();
    const int pending = bridge->pendingUartBytes();
    QTest::qWait(100);
    QCOMPARE(feeder.bytesSent(), sent);
    QCOMPARE(bridge->pendingUartBytes(), pending);
    QCOMPARE(feeder.cyclesDone(), 0);
}

// A looping run plays cycle after cycle, each the simulator's script for that cycle.
void TestSimulatorFeeder::loopsThroughCycles()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    Reader reader(*bridge);
    SimulatorFeeder feeder(bridge);
    feeder.setBaudrate(0);
    TesterSimulator sim;
    sim.setScenario(QStringLiteral("voltage"));
    sim.setSeed(5);
    feeder.start(sim, true);
    const QByteArray twoCycles = sim.script(0).bytes() + sim.script(1).bytes();
    QElapsedTimer clock;
    clock.start();
    reader.readUntil(twoCycles.size(), clock, 10000);
    QTRY_VERIFY(feeder.cyclesDone() >= 2);
    feeder.stop();
    QCOMPARE(reader.bytes.left(twoCycles.size()), twoCycles);
}

// While nobody has the bridge open the tester's bytes are lost; the run starts with the first
// listener.
void TestSimulatorFeeder::listenersOnly()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    SimulatorFeeder feeder(bridge);
    feeder.setListenersOnly(true);
    const TesterSimulator::Script s = script({{0, 100}, {1500, 100}, {3000, 100}});
    feeder.start(s);
    QTest::qWait(100);
    QCOMPARE(feeder.bytesSent(), 0);
    QVERIFY(feeder.isRunning());

    auto reader = std::make_unique<Reader>(*bridge);
    QElapsedTimer clock;
    clock.start();
    reader->readUntil(100, clock, 5000);
    QCOMPARE(reader->bytes, s.chunks[0].bytes);
    // The listener goes away before the rest is sent.
    reader.reset();
    QVERIFY(feeder.waitFinished(10000));
    QCOMPARE(feeder.bytesSent(), 100);
    QCOMPARE(feeder.bytesDropped(), 200);
    QCOMPARE(bridge->pendingUartBytes(), 0);
}

QTEST_GUILESS_MAIN(TestSimulatorFeeder)
#include "tst_simulatorfeeder.moc"
