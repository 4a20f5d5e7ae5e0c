#include "bridgeprotocol.h"
#include "fuzzcheck.h"
#include "fuzzentries.h"

namespace {

void checkPayload(BridgeProtocol::Chip chip, const std::uint8_t* report, int length)
{
    const BridgeProtocol::Payload p = BridgeProtocol::payload(chip, report, length);
    if (p.length == 0)
        return;
    // The UART bytes lie inside the report, after its count byte, and no more than it counts.
    KX_FUZZ_CHECK(p.data == report + 1);
    KX_FUZZ_CHECK(p.length > 0 && p.length <= length - 1 && p.length <= report[0]);
    if (chip == BridgeProtocol::Chip::Cp2110)
        KX_FUZZ_CHECK(report[0] >= 0x01 && report[0] <= 0x3F);
    // Read every byte, so the address sanitizer sees a payload that runs past the report.
    unsigned sum = 0;
    for (int i = 0; i < p.length; ++i)
        sum += p.data[i];
    (void)sum;
}

} // namespace

int fuzzBridgeReports(const std::uint8_t* data, std::size_t size)
{
    const int length = int(std::min<std::size_t>(size, BridgeProtocol::kReadBufferSize));
    checkPayload(BridgeProtocol::Chip::Cp2110, data, length);
    checkPayload(BridgeProtocol::Chip::Ch9329, data, length);
    return 0;
}
