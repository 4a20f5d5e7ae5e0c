#pragma once

#include <optional>

class DmmData;

// The two kinds of record. The values are the page of every stack (display, table, chart)
// that shows the kind.
enum class RecordKind
{
    Resistance = 0,
    Voltage = 1
};

// Where a record comes from: the tester's display as it is now, or its memory.
enum class RecordOrigin
{
    Live,
    Stored
};

// The kind a record is shown as: voltage for mode 1, resistance for anything else.
RecordKind shownKind(const DmmData& record);
// The kind of a record whose mode is one the tester sends; none otherwise.
std::optional<RecordKind> recordKind(const DmmData& record);
// Live for dataType 1, stored for 0; none for any other value.
std::optional<RecordOrigin> recordOrigin(const DmmData& record);
// The record mode of a kind (0 resistance, 1 voltage), as the journal notes a Delete.
int modeOf(RecordKind kind);
// The kind a mode is shown as: voltage for 1, resistance for anything else.
RecordKind kindOfMode(int mode);
// The page of the stacks for a kind.
int pageOf(RecordKind kind);
// The kind a page shows: page 0 resistance, any other voltage.
RecordKind kindOfPage(int page);
// The tester's display recalls a stored result: a copy of its memory, not a measurement.
bool isRecall(const DmmData& record);
// The record carries a number: neither over range, nor a blank display, nor digits that do not
// read as one.
bool hasNumber(const DmmData& record);
