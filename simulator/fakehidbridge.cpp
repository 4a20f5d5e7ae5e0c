/*
 * Stands in for a HID-to-UART bridge of one of two chip kinds, all behind one mutex-guarded State
 * shared with every Device that open() returns. Bytes pushed as UART data, or whole raw reports,
 * go into a queue in which each item has a ready time. A Device's readTimeout waits on the
 * condition variable until the front item is ready, then produceReport packs it into one input
 * report in the chip's format. A connection counter ties each Device to one plug-in, so replugging
 * or destroying the bridge makes older Devices fail. Feature reports, open requests and counts,
 * and the last read timeout are recorded for a caller to inspect.
 */
#include "fakehidbridge.h"
#include "bridgeids.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// CH9329 input reports have this fixed length: byte 0 is the payload length and the rest of the
// payload is padded with zeros.
constexpr std::size_t kCh9329ReportSize = 64;

// A raw item is a whole report passed through unchanged; other items are UART bytes that may be
// split or merged across reports. No item is handed out before its ready time.
struct Item
{
    bool raw = false;
    QByteArray bytes;
    Clock::time_point ready;
};

// The queue is read on another thread; sharing the caller's buffer would tie the two threads
// to one reference count for no gain.
QByteArray ownCopy(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

struct FakeHidBridge::State
{
    mutable std::mutex mutex;
    std::condition_variable wake;

    Chip chip = Chip::Cp2110;
    bool present = true;
    // Identifies the current plug-in; a device opened under an older one only fails.
    std::uint64_t connection = 1;
    // With unpluggedImmediately, every Device fails at once; without it, reads drain the queue
    // before they fail.
    bool unplugged = false;
    bool unpluggedImmediately = false;

    std::deque<Item> queue;
    int payloadSize = kMaxPayload;
    bool randomPayload = false;
    int randomMax = kMaxPayload;
    std::mt19937 rng;
    // A byteTime of zero means no pacing. lineFreeAt is when the last paced byte has finished
    // crossing the line.
    Clock::duration byteTime{0};
    Clock::time_point lineFreeAt;

    QList<QByteArray> featureLog;
    bool failFeature = false;
    // A failReportId of -1 makes every feature report fail; otherwise only those whose first byte
    // equals it.
    int failReportId = -1;

    Refusal refusal = Refusal::None;
    HidOpenError lastOpenError = HidOpenError::None;
    QList<std::uint32_t> openRequests;
    int openCount = 0;
    int openDevices = 0;
    int lastReadTimeout = 0;

    // True for a Device opened under an older plug-in, and for every Device after an immediate
    // unplug.
    bool dead(std::uint64_t deviceConnection) const
    {
        return deviceConnection != connection || (unplugged && unpluggedImmediately);
    }
    int nextPayloadSize()
    {
        if (!randomPayload)
            return payloadSize;
        // Seeded by setRandomPayloadSize, so the same seed gives the same sequence of report
        // sizes.
        return std::uniform_int_distribution<int>(1, randomMax)(rng);
    }
    int produceReport(std::uint8_t* data, std::size_t length);
};

// Takes the front of the queue as one input report. Caller holds the mutex and has checked
// that the front item is ready.
int FakeHidBridge::State::produceReport(std::uint8_t* data, std::size_t length)
{
    QByteArray report;
    if (queue.front().raw) {
        report = queue.front().bytes;
        queue.pop_front();
    } else {
        // Gathers only ready UART bytes and stops at a raw item, so the order of the queue is
        // kept. For example, with wanted 4 and items "ab" and "cdef" both ready, the payload is
        // "abcd" and "ef" stays at the front.
        const int wanted = nextPayloadSize();
        const Clock::time_point now = Clock::now();
        QByteArray payload;
        while (payload.size() < wanted && !queue.empty() && !queue.front().raw &&
               queue.front().ready <= now) {
            Item& item = queue.front();
            const int take = std::min(wanted - payload.size(), item.bytes.size());
            payload += item.bytes.left(take);
            item.bytes.remove(0, take);
            if (item.bytes.isEmpty())
                queue.pop_front();
        }
        if (chip == Chip::Cp2110) {
            report.append(static_cast<char>(payload.size()));
            report += payload;
        } else {
            report = QByteArray(kCh9329ReportSize, '\0');
            report[0] = static_cast<char>(payload.size());
            std::memcpy(report.data() + 1, payload.constData(), static_cast<std::size_t>(payload.size()));
        }
    }
    // hidapi truncates a report that does not fit the caller's buffer.
    const std::size_t n = std::min(length, static_cast<std::size_t>(report.size()));
    std::memcpy(data, report.constData(), n);
    return static_cast<int>(n);
}

class FakeHidBridge::Device : public HidDevice
{
public:
    Device(std::shared_ptr<State> state, std::uint64_t connection)
        : m_state(std::move(state)), m_connection(connection)
    {
    }
    ~Device() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Keeps openDevices equal to the number of live Devices.
        --m_state->openDevices;
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int sendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // A null or empty report is rejected before logging, so the log holds only real attempts.
        // Attempts on a dead or unplugged Device are still logged.
        if (data == nullptr || length == 0)
            return -1;
        m_state->featureLog.append(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(length)));
        if (m_state->dead(m_connection) || m_state->unplugged)
            return -1;
        // The first byte is compared because it is the report ID.
        if (m_state->failFeature && (m_state->failReportId < 0 || m_state->failReportId == data[0]))
            return -1;
        return static_cast<int>(length);
    }

    int readTimeout(std::uint8_t* data, std::size_t length, int milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->lastReadTimeout = milliseconds;
        // A negative timeout blocks until data arrives or the Device dies; zero polls once.
        const bool blocking = milliseconds < 0;
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
        for (;;) {
            // Checks run in this order: a dead Device fails, then ready data is returned, then an
            // unplugged bridge with nothing left fails, and only then does the deadline give 0.
            // This lets data left after a lazy unplug be drained.
            if (m_state->dead(m_connection))
                return -1;
            const Clock::time_point now = Clock::now();
            if (!m_state->queue.empty() && m_state->queue.front().ready <= now)
                return m_state->produceReport(data, length);
            if (m_state->queue.empty() && m_state->unplugged)
                return -1;
            if (!blocking && now >= deadline)
                return 0;
            Clock::time_point until = blocking ? Clock::time_point::max() : deadline;
            // Paced bytes become ready without any notify, so the wait also ends at the front
            // item's ready time.
            if (!m_state->queue.empty())
                until = std::min(until, m_state->queue.front().ready);
            if (until == Clock::time_point::max())
                m_state->wake.wait(lock);
            else
                m_state->wake.wait_until(lock, until);
        }
    }

private:
    std::shared_ptr<State> m_state;
    std::uint64_t m_connection;
};

FakeHidBridge::FakeHidBridge(Chip chip) : m_state(std::make_shared<State>())
{
    m_state->chip = chip;
}

FakeHidBridge::~FakeHidBridge()
{
    // Devices still open keep the state alive; they fail from now on.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Bumping the connection makes every Device still open report dead.
    ++m_state->connection;
    m_state->present = false;
    m_state->wake.notify_all();
}

std::unique_ptr<HidDevice> FakeHidBridge::open(std::uint16_t vendorId, std::uint16_t productId)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Every request is recorded, failed ones included, as vendor ID in the high 16 bits; vendor
    // 0x1234 with product 0x5678 is logged as 0x12345678.
    m_state->openRequests.append(static_cast<std::uint32_t>(vendorId) << 16 | productId);
    const bool cp2110 = m_state->chip == Chip::Cp2110;
    const std::uint16_t vid = cp2110 ? BridgeIds::kCp2110VendorId : BridgeIds::kCh9329VendorId;
    const std::uint16_t pid = cp2110 ? BridgeIds::kCp2110ProductId : BridgeIds::kCh9329ProductId;
    // Absence or wrong IDs give NotFound before any refusal is considered.
    if (!m_state->present || vendorId != vid || productId != pid) {
        m_state->lastOpenError = HidOpenError::NotFound;
        return nullptr;
    }
    if (m_state->refusal != Refusal::None) {
        m_state->lastOpenError =
            m_state->refusal == Refusal::Busy ? HidOpenError::Busy : HidOpenError::PermissionDenied;
        return nullptr;
    }
    m_state->lastOpenError = HidOpenError::None;
    ++m_state->openCount;
    ++m_state->openDevices;
    return std::make_unique<Device>(m_state, m_state->connection);
}

HidOpenError FakeHidBridge::lastOpenError() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lastOpenError;
}

void FakeHidBridge::setRefusal(Refusal refusal)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->refusal = refusal;
}

FakeHidBridge::Chip FakeHidBridge::chip() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->chip;
}

std::uint16_t FakeHidBridge::vendorId() const
{
    return chip() == Chip::Cp2110 ? BridgeIds::kCp2110VendorId : BridgeIds::kCh9329VendorId;
}

std::uint16_t FakeHidBridge::productId() const
{
    return chip() == Chip::Cp2110 ? BridgeIds::kCp2110ProductId : BridgeIds::kCh9329ProductId;
}

// Passing false is an immediate unplug. Passing true while already present does nothing. Otherwise
// a new connection begins: Devices from before stay dead, and the queue is cleared so stale bytes
// never reach the new plug-in.
void FakeHidBridge::setPresent(bool present)
{
    if (!present) {
        unplug(Unplug::Immediately);
        return;
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->present)
        return;
    m_state->present = true;
    ++m_state->connection;
    m_state->unplugged = false;
    m_state->unpluggedImmediately = false;
    m_state->queue.clear();
    m_state->wake.notify_all();
}

// The connection is not bumped here. With a lazy unplug the queue is kept, so open Devices read
// what is left and then get -1; feature reports fail at once in either mode.
void FakeHidBridge::unplug(Unplug mode)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->present = false;
    m_state->unplugged = true;
    if (mode == Unplug::Immediately) {
        m_state->unpluggedImmediately = true;
        m_state->queue.clear();
    }
    m_state->wake.notify_all();
}

QList<QByteArray> FakeHidBridge::featureReports() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->featureLog;
}

void FakeHidBridge::setFeatureReportsFail(bool fail, int reportId)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->failFeature = fail;
    m_state->failReportId = reportId;
}

void FakeHidBridge::pushUartBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Data pushed while unplugged is dropped, not queued.
    if (m_state->unplugged)
        return; // nothing arrives over a pulled cable
    const Clock::time_point now = Clock::now();
    if (m_state->byteTime == Clock::duration::zero()) {
        auto& queue = m_state->queue;
        // Unpaced bytes are appended to a ready UART item at the back, so one read can return them
        // together.
        if (!queue.empty() && !queue.back().raw && queue.back().ready <= now)
            queue.back().bytes += bytes;
        else
            queue.push_back({false, ownCopy(bytes), now});
    } else {
        // One item per byte, each readable once the line has carried it.
        Clock::time_point t = std::max(now, m_state->lineFreeAt);
        for (char c : bytes) {
            t += m_state->byteTime;
            m_state->queue.push_back({false, QByteArray(1, c), t});
        }
        m_state->lineFreeAt = t;
    }
    m_state->wake.notify_all();
}

void FakeHidBridge::pushRawReport(const QByteArray& report)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->unplugged)
        return;
    Clock::time_point ready = Clock::now();
    // A raw report is never ready before the item at the back, so it arrives after paced bytes
    // queued earlier.
    if (!m_state->queue.empty())
        ready = std::max(ready, m_state->queue.back().ready);
    m_state->queue.push_back({true, ownCopy(report), ready});
    m_state->wake.notify_all();
}

void FakeHidBridge::setPayloadSize(int bytes)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The size is clamped to 1..kMaxPayload, and this turns off random sizes.
    m_state->payloadSize = std::clamp(bytes, 1, kMaxPayload);
    m_state->randomPayload = false;
}

void FakeHidBridge::setRandomPayloadSize(std::uint32_t seed, int maxBytes)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->rng.seed(seed);
    m_state->randomMax = std::clamp(maxBytes, 1, kMaxPayload);
    m_state->randomPayload = true;
}

void FakeHidBridge::setLinePace(int baudrate)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // A baudrate of zero or below turns pacing off.
    if (baudrate <= 0) {
        m_state->byteTime = Clock::duration::zero();
        return;
    }
    // Start bit, 8 data bits, stop bit.
    m_state->byteTime =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / baudrate));
}

// Counts every queued UART byte, including those not yet ready; raw reports are left out.
int FakeHidBridge::pendingUartBytes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    int n = 0;
    for (const Item& item : m_state->queue) {
        if (!item.raw)
            n += item.bytes.size();
    }
    return n;
}

QList<std::uint32_t> FakeHidBridge::openRequests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->openRequests;
}

int FakeHidBridge::openCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->openCount;
}

int FakeHidBridge::openDevices() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->openDevices;
}

// Holds the timeout from the most recent readTimeout call on any Device.
int FakeHidBridge::lastReadTimeout() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lastReadTimeout;
}
