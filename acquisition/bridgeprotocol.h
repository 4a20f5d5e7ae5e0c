#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Report formats of the two USB-HID UART bridges the tester may be attached through.
// Everything that knows how a bridge packs UART bytes into HID reports lives here.
class BridgeProtocol
{
public:
    enum class Chip
    {
        Cp2110,
        Ch9329
    };

    // UART bytes carried by one input report as hidapi returns it (report id, if any, in byte 0).
    struct Payload
    {
        const std::uint8_t* data = nullptr;
        int length = 0;
    };

    // Largest input report plus the report-id byte hidapi may prepend.
    static constexpr std::size_t kReadBufferSize = 65;

    // Locates the UART bytes in one input report of length bytes. A count larger than the report
    // is clamped to what was actually read; reports that carry no UART data yield length 0.
    static Payload payload(Chip chip, const std::uint8_t* report, int length);

    // CP2110 set-up feature reports, each starting with its report id.
    static std::vector<std::uint8_t> cp2110UartEnable();
    // 8 data bits, no parity, one stop bit, no flow control.
    static std::vector<std::uint8_t> cp2110UartConfig(std::uint32_t baudrate);
    static std::vector<std::uint8_t> cp2110PurgeFifos();
};
