/*
 * Turns HID input reports into spans of UART bytes and builds the CP2110 feature reports that set
 * its UART up. For both chips, payload goes through countPrefixed, which takes the count in byte 0
 * and clamps it to the bytes actually read. Each builder returns a whole report with its id first.
 */
#include "bridgeprotocol.h"

namespace {

// CP2110: input reports 0x01..0x3F carry that many UART bytes after the id.
constexpr std::uint8_t kCp2110FirstDataReport = 0x01;
constexpr std::uint8_t kCp2110LastDataReport = 0x3F;
constexpr std::uint8_t kCp2110UartEnableReport = 0x41;
constexpr std::uint8_t kCp2110PurgeFifosReport = 0x43;
constexpr std::uint8_t kCp2110UartConfigReport = 0x50;
constexpr std::uint8_t kCp2110PurgeTransmit = 0x01;
constexpr std::uint8_t kCp2110PurgeReceive = 0x02;
constexpr std::uint8_t kCp2110ParityNone = 0x00;
constexpr std::uint8_t kCp2110FlowControlNone = 0x00;
constexpr std::uint8_t kCp2110DataBits8 = 0x03;
constexpr std::uint8_t kCp2110StopBitsOne = 0x00;

BridgeProtocol::Payload countPrefixed(const std::uint8_t* report, int length, int count)
{
    // The count byte comes from the device; never trust it past what was read.
    const int available = length - 1;
    // A CP2110 report with id 0x3F (63) but only 10 bytes read gives n = 9, the bytes after the
    // id.
    const int n = count < available ? count : available;
    if (n <= 0)
        return {};
    return {report + 1, n};
}

} // namespace

BridgeProtocol::Payload BridgeProtocol::payload(Chip chip, const std::uint8_t* report, int length)
{
    // With fewer than two bytes there is no room for a count and one data byte.
    if (report == nullptr || length < 2)
        return {};
    const std::uint8_t first = report[0];
    switch (chip) {
    case Chip::Cp2110:
        // Ids outside 0x01..0x3F carry no UART data here, so they give an empty payload.
        if (first < kCp2110FirstDataReport || first > kCp2110LastDataReport)
            return {};
        return countPrefixed(report, length, first);
    case Chip::Ch9329:
        // Custom-HID transparent mode: unnumbered 64-byte reports, byte 0 counts the data bytes.
        return countPrefixed(report, length, first);
    }
    return {};
}

std::vector<std::uint8_t> BridgeProtocol::cp2110UartEnable()
{
    return {kCp2110UartEnableReport, 0x01};
}

std::vector<std::uint8_t> BridgeProtocol::cp2110UartConfig(std::uint32_t baudrate)
{
    // The baud rate goes out most significant byte first: 9600 (0x2580) becomes 00 00 25 80.
    return {kCp2110UartConfigReport,
            static_cast<std::uint8_t>(baudrate >> 24),
            static_cast<std::uint8_t>(baudrate >> 16),
            static_cast<std::uint8_t>(baudrate >> 8),
            static_cast<std::uint8_t>(baudrate),
            kCp2110ParityNone,
            kCp2110FlowControlNone,
            kCp2110DataBits8,
            kCp2110StopBitsOne};
}

std::vector<std::uint8_t> BridgeProtocol::cp2110PurgeFifos()
{
    // Both purge flags in one byte, 0x03, go out in a single report.
    return {kCp2110PurgeFifosReport, kCp2110PurgeTransmit | kCp2110PurgeReceive};
}
