#pragma once

#include <cstddef>
#include <cstdint>

// The fuzzing entry points, one per target. Each takes one input as libFuzzer hands it over,
// returns 0, and aborts on a broken invariant. The libFuzzer targets and the corpus replay test
// call the same functions.

// Framing and decoding through the meter connection. Byte 0 (mod 16) counts the cut lengths that
// follow; each cut length byte gives a chunk of 1..64 bytes, repeated over the rest of the input.
int fuzzFraming(const std::uint8_t* data, std::size_t size);
// Both frame decoders on the raw bytes, whatever their length.
int fuzzDecoders(const std::uint8_t* data, std::size_t size);
// The input report of a CP2110 and of a CH9329 bridge.
int fuzzBridgeReports(const std::uint8_t* data, std::size_t size);
// The bytes as a session journal file, read whole and in small pieces, and as one CSV line.
int fuzzJournal(const std::uint8_t* data, std::size_t size);
// The bytes as options.xml, read by the main window. Needs a QApplication.
int fuzzSettings(const std::uint8_t* data, std::size_t size);
