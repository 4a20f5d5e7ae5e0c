#pragma once

// The columns of a session journal and of the CSV export, in their order: the format that
// writes and reads a line and the fast reader of the common line share them.
namespace JournalColumns {

enum Column
{
    kEntry,
    kKind,
    kOrigin,
    kReceiveTime,
    kMeasureTime,
    kValueText,
    kUnit,
    kValue,
    kBaseUnit,
    kOverRange,
    kTestVoltage,
    kPresetVoltage,
    kOutputVoltageText,
    kCurrentText,
    kCurrentUnit,
    kCurrentAmperes,
    kAbsorptionRatio,
    kPolarizationIndex,
    kTiming,
    kCompareLimit,
    kCompareResult,
    kStore,
    kLoad,
    kColumnCount
};

// Each column with its header name and the longest text its format allows: the tester's own
// texts are a few characters, a time about 30, a base-unit number about 30 digits. A longer
// field is not a journal line.
struct ColumnSpec
{
    Column column;
    const char* name;
    int maxLength;
};

constexpr ColumnSpec kColumnSpecs[] = {
    {kEntry, "entry", 6},
    {kKind, "kind", 10},
    {kOrigin, "origin", 6},
    {kReceiveTime, "receive_time", 40},
    {kMeasureTime, "measure_time", 40},
    {kValueText, "value_text", 16},
    {kUnit, "unit", 3},
    {kValue, "value", 40},
    {kBaseUnit, "base_unit", 1},
    {kOverRange, "over_range", 2},
    {kTestVoltage, "test_voltage_V", 5},
    {kPresetVoltage, "preset_voltage_V", 5},
    {kOutputVoltageText, "output_voltage_text", 16},
    {kCurrentText, "current_text", 16},
    {kCurrentUnit, "current_unit", 2},
    {kCurrentAmperes, "current_A", 40},
    {kAbsorptionRatio, "absorption_ratio", 4},
    {kPolarizationIndex, "polarization_index", 4},
    {kTiming, "timing", 8},
    {kCompareLimit, "compare_limit", 5},
    {kCompareResult, "compare_result", 7},
    {kStore, "store", 5},
    {kLoad, "load", 5},
};

constexpr bool columnsInOrder()
{
    if (sizeof(kColumnSpecs) / sizeof(kColumnSpecs[0]) != kColumnCount)
        return false;
    for (int i = 0; i < kColumnCount; ++i) {
        if (kColumnSpecs[i].column != i)
            return false;
    }
    return true;
}
static_assert(columnsInOrder(), "kColumnSpecs lists every column once, in the order of Column");

} // namespace JournalColumns
