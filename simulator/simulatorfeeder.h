#pragma once

#include "testersimulator.h"

#include <QByteArray>
#include <functional>
#include <memory>

class FakeHidBridge;

// Sends a tester script into a scripted USB bridge from a thread of its own, as the tester's
// UART would: each chunk at its time, at most as fast as the serial line carries bytes.
// All members are called from the thread that owns the feeder.
class SimulatorFeeder
{
public:
    // Produces the script of each cycle of a run: 0, 1, 2, ...
    using Source = std::function<TesterSimulator::Script(int cycle)>;

    explicit SimulatorFeeder(std::shared_ptr<FakeHidBridge> bridge);
    // Stops the run.
    ~SimulatorFeeder();
    SimulatorFeeder(const SimulatorFeeder&) = delete;
    SimulatorFeeder& operator=(const SimulatorFeeder&) = delete;

    // Line speed in baud; 0 sends everything at once, ignoring the chunk times (full speed).
    // Takes effect at the next start().
    void setBaudrate(int baud) { m_baudrate = baud < 0 ? 0 : baud; }
    int baudrate() const { return m_baudrate; }
    // When set, the run waits until something opens the bridge before it starts, and bytes
    // sent while nothing has it open are lost, as on a line nobody listens to.
    void setListenersOnly(bool on) { m_listenersOnly = on; }
    bool listenersOnly() const { return m_listenersOnly; }

    // Starts a run of one script, or of a simulator's cycles when loop is set; a running
    // run is stopped first.
    void start(const TesterSimulator::Script& script);
    void start(const TesterSimulator& simulator, bool loop);
    void start(Source source, bool loop);
    // Returns once the feeding thread has ended; nothing is sent afterwards.
    void stop();
    // Waits until a run that does not loop has sent everything; false on time-out.
    bool waitFinished(int timeoutMs);

    bool isRunning() const;
    qint64 bytesSent() const;    // handed to the bridge
    qint64 bytesDropped() const; // lost because nobody had the bridge open
    int cyclesDone() const;

private:
    struct Run;
    std::shared_ptr<FakeHidBridge> m_bridge;
    int m_baudrate = TesterSimulator::kBaudrate;
    bool m_listenersOnly = false;
    std::unique_ptr<Run> m_run;
};
