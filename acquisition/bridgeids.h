#pragma once

#include <cstdint>

// USB ids of the two bridge chips the tester ships with, as their makers assign them.
struct BridgeIds
{
    static constexpr std::uint16_t kCp2110VendorId = 0x10C4; // Silicon Labs
    static constexpr std::uint16_t kCp2110ProductId = 0xEA80;
    static constexpr std::uint16_t kCh9329VendorId = 0x1A86; // WCH
    static constexpr std::uint16_t kCh9329ProductId = 0xE429;
};
