#include "deviceselector.h"

#include "bridgeids.h"
#include "bridgeprotocol.h"
#include "hidapibackend.h"

#include <QByteArray>
#include <QMetaObject>
#include <QVector>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A blocking read without a time-out could never be stopped; fall back to a short period.
constexpr int kFallbackReadTimeoutMs = 100;
// A bridge reports a few bytes at a time, every millisecond or every few, and every hand-over
// wakes the GUI thread. Reports are gathered until the line has been quiet this long (some
// fifteen characters at 9600 baud, longer than a bridge pauses between reports in a frame)...
constexpr int kQuietLineMs = 15;
// ...or the first of them has waited this long, well under what an eye notices on the panel.
constexpr int kMostGatheredMs = 40;

} // namespace

struct DeviceSelector::Private
{
    std::shared_ptr<HidBackend> backend;
    // The chips' factory ids, so an unconfigured link still finds a stock bridge.
    quint16 ch9329Vid = BridgeIds::kCh9329VendorId;
    quint16 ch9329Pid = BridgeIds::kCh9329ProductId;
    quint16 cp2110Vid = BridgeIds::kCp2110VendorId;
    quint16 cp2110Pid = BridgeIds::kCp2110ProductId;
    int baudrate = 9600;
    int readTimeoutMs = kFallbackReadTimeoutMs;
    int writeTimeoutMs = 100; // stored only: the link never writes

    std::unique_ptr<HidDevice> device;
    std::thread reader;
    std::atomic<bool> stopReading{false};
    // Bumped on every open and close, so chunks queued by an earlier reader are dropped.
    quint64 session = 0;

    LinkOpenFailure failure;

    bool setUpCp2110();
    void stopReader();
};

namespace {

QString bridgeText(quint16 vid, quint16 pid, const char* chip)
{
    return QStringLiteral("%1:%2 (%3)")
        .arg(vid, 4, 16, QLatin1Char('0'))
        .arg(pid, 4, 16, QLatin1Char('0'))
        .arg(QLatin1String(chip));
}

// Both bridges were tried in turn: one that was found tells more than one that was not.
LinkOpenFailure openFailureOf(HidOpenError cp2110, const QString& cp2110Text, HidOpenError ch9329,
                              const QString& ch9329Text)
{
    const auto found = [](HidOpenError e) {
        return e != HidOpenError::NotFound && e != HidOpenError::Unknown;
    };
    if (found(cp2110))
        return {cp2110, {cp2110Text}};
    if (found(ch9329))
        return {ch9329, {ch9329Text}};
    if (cp2110 == HidOpenError::NotFound && ch9329 == HidOpenError::NotFound)
        return {HidOpenError::NotFound, {cp2110Text, ch9329Text}};
    return {HidOpenError::Unknown, {}};
}

// Reads the bridge's reports until stop is set (true) or a read fails (false), handing over
// the UART bytes of reports that come close together at once: their bytes one after another,
// and where each report ends.
bool readReports(HidDevice& device, BridgeProtocol::Chip chip, int timeoutMs, const std::atomic<bool>& stop,
                 const std::function<void(const QByteArray&, const QVector<int>&)>& handOver)
{
    std::uint8_t buffer[BridgeProtocol::kReadBufferSize];
    QByteArray gathered;
    QVector<int> ends;
    Clock::time_point gatheredSince;
    const auto flush = [&]() {
        if (gathered.isEmpty())
            return;
        handOver(gathered, ends);
        gathered = QByteArray();
        ends.clear();
    };
    while (!stop) {
        int waitMs = timeoutMs;
        if (!gathered.isEmpty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  gatheredSince + std::chrono::milliseconds(kMostGatheredMs) - Clock::now())
                                  .count();
            if (left <= 0) {
                flush();
                continue;
            }
            waitMs = int(std::min<qint64>({timeoutMs, kQuietLineMs, left}));
        }
        const int n = device.readTimeout(buffer, sizeof buffer, waitMs);
        if (n < 0) {
            flush();
            return false;
        }
        const BridgeProtocol::Payload payload = BridgeProtocol::payload(chip, buffer, n);
        if (payload.length <= 0) {
            if (n == 0) // the line went quiet
                flush();
            continue;
        }
        if (gathered.isEmpty())
            gatheredSince = Clock::now();
        gathered.append(reinterpret_cast<const char*>(payload.data), payload.length);
        ends.append(gathered.size());
    }
    return true;
}

} // namespace

bool DeviceSelector::Private::setUpCp2110()
{
    const std::vector<std::vector<std::uint8_t>> reports = {
        BridgeProtocol::cp2110UartEnable(),
        BridgeProtocol::cp2110UartConfig(static_cast<std::uint32_t>(baudrate)),
        BridgeProtocol::cp2110PurgeFifos(),
    };
    for (const auto& report : reports) {
        if (device->sendFeatureReport(report.data(), report.size()) < 0)
            return false;
    }
    return true;
}

void DeviceSelector::Private::stopReader()
{
    stopReading = true;
    if (reader.joinable())
        reader.join();
}

DeviceSelector::DeviceSelector(QObject* parent) : DeviceSelector(std::make_shared<HidapiBackend>(), parent) {}

DeviceSelector::DeviceSelector(std::shared_ptr<HidBackend> backend, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    qRegisterMetaType<HIDDeviceInfo>("HIDDeviceInfo");
    d->backend = std::move(backend);
}

DeviceSelector::~DeviceSelector()
{
    // No signals from here: the receivers may already be half torn down.
    d->stopReader();
    d->device.reset();
}

void DeviceSelector::setCh9329VID(const quint16& vid)
{
    d->ch9329Vid = vid;
}

void DeviceSelector::setCh9329PID(const quint16& pid)
{
    d->ch9329Pid = pid;
}

void DeviceSelector::setCp2110VID(const quint16& vid)
{
    d->cp2110Vid = vid;
}

void DeviceSelector::setCp2110PID(const quint16& pid)
{
    d->cp2110Pid = pid;
}

void DeviceSelector::setBaudrate(const int& baudrate)
{
    d->baudrate = baudrate;
}

void DeviceSelector::setReadTimeout(const int& ms)
{
    d->readTimeoutMs = ms;
}

void DeviceSelector::setWriteTimeout(const int& ms)
{
    d->writeTimeoutMs = ms;
}

bool DeviceSelector::open()
{
    if (d->device)
        return true;
    d->failure = {HidOpenError::Unknown, {}};
    if (!d->backend)
        return false;

    const QString cp2110Text = bridgeText(d->cp2110Vid, d->cp2110Pid, "CP2110");
    const QString ch9329Text = bridgeText(d->ch9329Vid, d->ch9329Pid, "CH9329");
    std::unique_ptr<HidDevice> device = d->backend->open(d->cp2110Vid, d->cp2110Pid);
    BridgeProtocol::Chip chip = BridgeProtocol::Chip::Cp2110;
    if (!device) {
        const HidOpenError cp2110Error = d->backend->lastOpenError();
        device = d->backend->open(d->ch9329Vid, d->ch9329Pid);
        chip = BridgeProtocol::Chip::Ch9329;
        if (!device) {
            d->failure = openFailureOf(cp2110Error, cp2110Text, d->backend->lastOpenError(), ch9329Text);
            return false;
        }
    }

    d->device = std::move(device);
    // The CH9329 keeps its UART settings in the chip; only the CP2110 is set up from here.
    if (chip == BridgeProtocol::Chip::Cp2110 && !d->setUpCp2110()) {
        d->device.reset();
        d->failure = {HidOpenError::Failed, {cp2110Text}};
        return false;
    }
    d->failure = {};

    const quint64 session = ++d->session;
    const int timeoutMs = d->readTimeoutMs > 0 ? d->readTimeoutMs : kFallbackReadTimeoutMs;
    HidDevice* dev = d->device.get();
    d->stopReading = false;
    d->reader = std::thread([this, dev, chip, session, timeoutMs]() {
        // Each hand-over and the failure are queued behind those before them, so they arrive
        // in order, the failure last.
        const auto handOver = [this, session](const QByteArray& bytes, const QVector<int>& ends) {
            QMetaObject::invokeMethod(
                this, [this, session, bytes, ends]() { onChunks(session, bytes, ends); },
                Qt::QueuedConnection);
        };
        if (!readReports(*dev, chip, timeoutMs, d->stopReading, handOver))
            QMetaObject::invokeMethod(
                this, [this, session]() { onReaderFailed(session); }, Qt::QueuedConnection);
    });
    emit opened();
    return true;
}

void DeviceSelector::close()
{
    if (!d->device)
        return;
    shutDown();
    emit closed();
}

bool DeviceSelector::isActived() const
{
    return d->device != nullptr;
}

LinkOpenFailure DeviceSelector::openFailure() const
{
    return d->failure;
}

void DeviceSelector::shutDown()
{
    ++d->session;
    d->stopReader();
    d->device.reset();
}

void DeviceSelector::onChunks(quint64 session, const QByteArray& bytes, const QVector<int>& ends)
{
    // One chunk per report, as the bridge cut them: how the framing orders stored and live
    // records depends on where chunks end.
    int begin = 0;
    for (const int end : ends) {
        // A receiver may have closed the link, or closed and opened it again.
        if (session != d->session || !d->device)
            return;
        emit readyRead(reinterpret_cast<const byte*>(bytes.constData()) + begin, end - begin);
        begin = end;
    }
}

void DeviceSelector::onReaderFailed(quint64 session)
{
    if (session != d->session || !d->device)
        return;
    shutDown();
    emit closed();
}
