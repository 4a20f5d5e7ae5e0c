#pragma once

#include "hiddevice.h"
#include "hidopenerror.h"

#include <cstdint>
#include <memory>

// Where HID devices come from: hidapi on a real machine, a scripted bridge in tests and the demo.
class HidBackend
{
public:
    virtual ~HidBackend() = default;
    // Opens the first device with these ids; null when none is attached or it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Why the last open() returned null; None after one that succeeded. Called on the thread
    // that called open(). A backend that cannot tell answers Unknown.
    virtual HidOpenError lastOpenError() const { return HidOpenError::Unknown; }
};
