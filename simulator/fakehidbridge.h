#pragma once

#include "hidbackend.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <memory>

// A scripted USB-HID UART bridge standing in for a CP2110 or CH9329 with the tester behind it.
// Every member may be called from any thread: tests and the demo push UART bytes while the
// link's reader thread blocks in readTimeout, which waits on a condition variable (no spinning).
class FakeHidBridge : public HidBackend
{
public:
    enum class Chip
    {
        Cp2110,
        Ch9329
    };

    enum class Unplug
    {
        AfterPendingBytes, // reads drain what was pushed, then fail
        Immediately        // pending bytes are lost, the next read fails
    };

    // How an attached bridge answers open(), as hidraw does for a node this user may not
    // open or one claimed by another driver.
    enum class Refusal
    {
        None,
        PermissionDenied,
        Busy
    };

    static constexpr int kMaxPayload = 63;

    explicit FakeHidBridge(Chip chip = Chip::Cp2110);
    ~FakeHidBridge() override;
    FakeHidBridge(const FakeHidBridge&) = delete;
    FakeHidBridge& operator=(const FakeHidBridge&) = delete;

    // Opens only when present and the ids are those of the chip pretended to be.
    std::unique_ptr<HidDevice> open(std::uint16_t vendorId, std::uint16_t productId) override;
    // NotFound when absent or the ids are not the chip's; the refusal's reason when refusing.
    HidOpenError lastOpenError() const override;

    Chip chip() const;
    std::uint16_t vendorId() const;
    std::uint16_t productId() const;

    // true plugs the bridge in (a fresh connection; devices of an earlier one stay dead);
    // false pulls it out as unplug(Unplug::Immediately) does.
    void setPresent(bool present);
    void unplug(Unplug mode = Unplug::AfterPendingBytes);
    // While present, open() with the chip's ids fails for this reason (None: opens).
    void setRefusal(Refusal refusal);

    // Every feature report received, in order, failed ones included.
    QList<QByteArray> featureReports() const;
    // Makes feature reports fail (-1): all of them, or only those with reportId when it is >= 0.
    void setFeatureReportsFail(bool fail, int reportId = -1);

    // Queues bytes from the tester's UART; they are packed into input reports as they are read.
    void pushUartBytes(const QByteArray& bytes);
    // Queues one input report exactly as given, in line with the UART bytes.
    void pushRawReport(const QByteArray& report);
    // UART bytes per input report, 1..kMaxPayload (values are clamped). Default kMaxPayload.
    void setPayloadSize(int bytes);
    // Each report carries a pseudo-random 1..maxBytes UART bytes, repeatable for a given seed.
    void setRandomPayloadSize(std::uint32_t seed, int maxBytes = kMaxPayload);
    // 0 = bytes are available as soon as pushed; otherwise the line's baud rate (10 bits per
    // byte), so pushed bytes become readable no faster than a real serial line carries them.
    void setLinePace(int baudrate);
    // UART bytes pushed but not yet read.
    int pendingUartBytes() const;

    // Every open() request as (vendorId << 16) | productId, in order, failed ones included.
    QList<std::uint32_t> openRequests() const;
    int openCount() const;   // successful open() calls
    int openDevices() const; // device objects currently alive
    int lastReadTimeout() const;

private:
    struct State;
    class Device;
    std::shared_ptr<State> m_state;
};
