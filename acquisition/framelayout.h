#pragma once

// Where each field sits in the tester's two frames: the 63-byte live frame that mirrors its
// display and the 28-byte stored-record frame it plays back from memory. The decoders read
// these places and the simulator's frame builder writes them.
namespace FrameLayout {

// A run of bytes in a frame.
struct Field
{
    int first;
    int length;
    constexpr int last() const { return first + length - 1; }
};

// A digit byte's low nibble is the digit; this one shows a blank.
constexpr int kBlankDigit = 0x0A;
// A digit byte whose high nibble is 5 puts a decimal point after its digit.
constexpr int kPointMark = 0x50;
// The clock: year of the century, month, day, hour, minute, second, two one-digit bytes each.
constexpr int kClockLength = 12;

namespace Live {
constexpr int kSize = 63;
constexpr char kHeader0 = char(0xAB);
constexpr char kHeader1 = char(0xCD);
constexpr int kFunction = 2; // 1 = voltage reading, anything else insulation resistance
constexpr int kVoltageCode = 4;
constexpr Field kOutputVoltage{5, 5};
constexpr int kOverRange = 10;
constexpr Field kReading{11, 4};
constexpr int kRange = 15; // 0 = M, 1 = G, 2 = T
constexpr Field kClock{16, kClockLength};
// Indicator blocks: the on/off byte, then the values.
constexpr Field kStore{28, 4};
constexpr Field kLoad{32, 4};
constexpr Field kTiming{36, 3};
constexpr Field kCompare{39, 6};
constexpr int kAbsorptionRatio = 45;
constexpr int kPolarizationIndex = 46;
constexpr int kCurrentUnit = 47; // 0 = m, 1 = u, 2 = n
constexpr Field kCurrent{48, 4};
constexpr int kAcDc = 52;     // 0 = DC
constexpr int kPolarity = 53; // 1 = negative
// The layout marker tells a three-digit voltage reading from a four-digit one; the preset
// voltage follows the reading.
constexpr int kLayoutMarker = 62;
constexpr int kShortLayout = 0xFF;
constexpr Field kVoltageReading{54, 4};
constexpr Field kVoltageReadingShort{54, 3};
constexpr Field kPresetVoltage{58, 5};
constexpr Field kPresetVoltageShort{57, 5};
} // namespace Live

namespace Stored {
constexpr int kSize = 28;
constexpr char kHeader0 = char(0xCC);
constexpr char kHeader1 = char(0xDD);
constexpr int kVoltageCode = 3;
constexpr Field kReading{7, 4};
constexpr int kRange = 11;
constexpr int kOverRange = 12;
constexpr int kAbsorptionRatio = 13;
constexpr int kPolarizationIndex = 14;
constexpr Field kClock{15, kClockLength};
} // namespace Stored

} // namespace FrameLayout
