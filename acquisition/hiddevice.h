#pragma once

#include <cstddef>
#include <cstdint>

// One opened HID device. Mirrors the few hidapi calls the link needs, so tests and the demo
// can put a scripted bridge in place of real hardware.
// Threading: sendFeatureReport is called from the owning thread only; readTimeout from the
// link's reader thread only (hidapi allows exactly that split). The object is destroyed only
// after the reader thread has stopped.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    // data[0] is the report id. Returns the number of bytes sent, or -1 on failure.
    virtual int sendFeatureReport(const std::uint8_t* data, std::size_t length) = 0;
    // Fills data with one input report (data[0] is the report id). Returns its length,
    // 0 when nothing arrived within milliseconds, -1 when the device is gone or failed.
    virtual int readTimeout(std::uint8_t* data, std::size_t length, int milliseconds) = 0;
};
