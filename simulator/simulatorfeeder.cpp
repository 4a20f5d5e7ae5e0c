/*
 * Feeds tester scripts into a FakeHidBridge from a thread that each start() creates, pulling one
 * script per cycle from a Source. At baud 0 each chunk is pushed at once. Otherwise bytes are
 * released in slices of kSliceBytes, when the line would have carried them. Run holds the thread
 * and the state it shares with the owner: a mutex and condition variable guard stopRequested and
 * finished, and atomic counters let the getters read without locking. stop() sets the flag, wakes
 * the sleeping thread and joins it. start() and the destructor both stop first, so no thread
 * outlives its Run.
 */
#include "simulatorfeeder.h"

#include "fakehidbridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes handed over at once on a paced line: about 10 ms of a 9600-baud line, so the thread
// wakes a hundred times a second instead of once per byte.
constexpr int kSliceBytes = 10;
// How often the thread checks for an open device while waiting for a listener.
constexpr auto kListenerPoll = std::chrono::milliseconds(20);

} // namespace

struct SimulatorFeeder::Run
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool finished = false;
    std::atomic<qint64> sent{0};
    std::atomic<qint64> dropped{0};
    std::atomic<int> cycles{0};
    std::thread thread;

    // false when a stop was requested before the time came.
    bool sleepUntil(Clock::time_point t)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate makes a stop end the wait at once and makes spurious wake-ups harmless.
        wake.wait_until(lock, t, [this] { return stopRequested; });
        return !stopRequested;
    }
    bool stopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopRequested;
    }
    void feed(const std::shared_ptr<FakeHidBridge>& bridge, const Source& source, bool loop, int baud,
              bool listenersOnly);
};

void SimulatorFeeder::Run::feed(const std::shared_ptr<FakeHidBridge>& bridge, const Source& source, bool loop,
                                int baud, bool listenersOnly)
{
    if (listenersOnly) {
        // A stop during this wait ends the run before anything is sent.
        while (bridge->openDevices() == 0) {
            if (!sleepUntil(Clock::now() + kListenerPoll))
                return;
        }
    }
    const auto send = [&](const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        // Checked on every send, so bytes pushed while no device is open are counted as dropped
        // instead.
        if (listenersOnly && bridge->openDevices() == 0) {
            dropped += bytes.size();
            return;
        }
        bridge->pushUartBytes(bytes);
        sent += bytes.size();
    };

    // Time one byte occupies the line: with ten bits per byte at 9600 baud, about 1.04 ms.
    const Clock::duration byteTime =
        baud > 0 ? std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(double(TesterSimulator::kBitsPerByte) / baud))
                 : Clock::duration::zero();
    Clock::time_point cycleStart = Clock::now();
    Clock::time_point lineFree = cycleStart;
    for (int cycle = 0;; ++cycle) {
        const TesterSimulator::Script script = source(cycle);
        for (const TesterSimulator::Chunk& chunk : script.chunks) {
            // At full speed the chunk times are ignored, and a stop is noticed between chunks.
            if (baud == 0) {
                if (stopping())
                    return;
                send(chunk.bytes);
                continue;
            }
            // A byte becomes readable once the line has carried all ten of its bits.
            const Clock::time_point begin =
                std::max(cycleStart + std::chrono::milliseconds(chunk.atMs), lineFree);
            const int n = chunk.bytes.size();
            for (int done = 0; done < n;) {
                const int upTo = std::min(n, done + kSliceBytes);
                // Each slice goes out when its last byte would be complete: a 25-byte chunk is
                // sent at 10, 20 and 25 byte times after begin.
                if (!sleepUntil(begin + byteTime * upTo))
                    return;
                send(chunk.bytes.mid(done, upTo - done));
                done = upTo;
            }
            lineFree = begin + byteTime * n;
        }
        ++cycles;
        // An empty script ends even a looping run; otherwise the loop would repeat without ever
        // sleeping.
        if (!loop || script.chunks.isEmpty())
            break;
        // Chunk times are relative to their cycle. The next cycle starts after this one's
        // duration, or later if the line is still busy.
        cycleStart = std::max(cycleStart + std::chrono::milliseconds(script.durationMs), lineFree);
    }
}

SimulatorFeeder::SimulatorFeeder(std::shared_ptr<FakeHidBridge> bridge) : m_bridge(std::move(bridge)) {}

SimulatorFeeder::~SimulatorFeeder()
{
    stop();
}

void SimulatorFeeder::start(const TesterSimulator::Script& script)
{
    // The script is captured by copy and returned for cycle 0; without looping, no further cycle
    // is asked for.
    start([script](int) { return script; }, false);
}

void SimulatorFeeder::start(const TesterSimulator& simulator, bool loop)
{
    // The simulator is copied, so changes the caller makes later do not reach this run.
    start([simulator](int cycle) { return simulator.script(cycle); }, loop);
}

void SimulatorFeeder::start(Source source, bool loop)
{
    // The old thread must be joined before m_run is replaced, because destroying a joinable
    // std::thread calls std::terminate.
    stop();
    m_run = std::make_unique<Run>();
    // The raw pointer stays valid because m_run is only replaced or destroyed after stop() has
    // joined the thread.
    Run* run = m_run.get();
    std::shared_ptr<FakeHidBridge> bridge = m_bridge;
    // Settings are copied here, which is why setBaudrate and setListenersOnly apply only from the
    // next start.
    const int baud = m_baudrate;
    const bool listenersOnly = m_listenersOnly;
    run->thread = std::thread([run, bridge, source = std::move(source), loop, baud, listenersOnly]() {
        run->feed(bridge, source, loop, baud, listenersOnly);
        // Set after any return from feed, a stop included, and notified so waitFinished wakes.
        std::lock_guard<std::mutex> lock(run->mutex);
        run->finished = true;
        run->wake.notify_all();
    });
}

void SimulatorFeeder::stop()
{
    if (!m_run)
        return;
    {
        std::lock_guard<std::mutex> lock(m_run->mutex);
        m_run->stopRequested = true;
        m_run->wake.notify_all();
    }
    // After an earlier stop the thread is already joined, so a second call, such as from the
    // destructor, only sets the flag.
    if (m_run->thread.joinable())
        m_run->thread.join();
}

bool SimulatorFeeder::waitFinished(int timeoutMs)
{
    if (!m_run)
        return true;
    std::unique_lock<std::mutex> lock(m_run->mutex);
    // A negative timeout is treated as 0. A looping run reports finished only once it is stopped
    // or its script is empty.
    return m_run->wake.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [this] { return m_run->finished; });
}

bool SimulatorFeeder::isRunning() const
{
    if (!m_run)
        return false;
    std::lock_guard<std::mutex> lock(m_run->mutex);
    return !m_run->finished;
}

qint64 SimulatorFeeder::bytesSent() const
{
    // The counters live in Run, so they still read after the run ends, until the next start
    // replaces it.
    return m_run ? m_run->sent.load() : 0;
}

qint64 SimulatorFeeder::bytesDropped() const
{
    return m_run ? m_run->dropped.load() : 0;
}

int SimulatorFeeder::cyclesDone() const
{
    return m_run ? m_run->cycles.load() : 0;
}
