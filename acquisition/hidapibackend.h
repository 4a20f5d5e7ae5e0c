/*
 * Opens real HID bridges through hidapi. Each open() gives a device or null, and lastOpenError()
 * then reports the reason kept in m_lastError.
 */
#pragma once

#include "hidbackend.h"

// The real bridges, reached through hidapi (hidraw on Linux).
class HidapiBackend : public HidBackend
{
public:
    HidapiBackend();
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::unique_ptr<HidDevice> open(std::uint16_t vendorId, std::uint16_t productId) override;
    HidOpenError lastOpenError() const override { return m_lastError; }

private:
    bool m_initialized = false;
    // Starts as None, so lastOpenError() reports None before any open().
    HidOpenError m_lastError = HidOpenError::None;
};
