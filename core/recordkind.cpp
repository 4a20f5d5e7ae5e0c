/*
 * Turns a record's mode and dataType into the kind and origin the router uses, and maps kinds to
 * and from modes and stack pages. shownKind, kindOfMode and kindOfPage always pick a kind, so a
 * page can always be chosen. recordKind and recordOrigin return none for values other than 0 and
 * 1.
 */
#include "recordkind.h"

#include "dmmdata.h"

RecordKind shownKind(const DmmData& record)
{
    return kindOfMode(record.mode());
}

int modeOf(RecordKind kind)
{
    return static_cast<int>(kind);
}

RecordKind kindOfMode(int mode)
{
    // Mode 7, for instance, is not 1 and so shows as resistance.
    return mode == modeOf(RecordKind::Voltage) ? RecordKind::Voltage : RecordKind::Resistance;
}

std::optional<RecordKind> recordKind(const DmmData& record)
{
    switch (record.mode()) {
    case 0:
        return RecordKind::Resistance;
    case 1:
        return RecordKind::Voltage;
    default:
        return std::nullopt;
    }
}

std::optional<RecordOrigin> recordOrigin(const DmmData& record)
{
    switch (record.dataType()) {
    case 0:
        return RecordOrigin::Stored;
    case 1:
        return RecordOrigin::Live;
    default:
        return std::nullopt;
    }
}

int pageOf(RecordKind kind)
{
    return static_cast<int>(kind);
}

RecordKind kindOfPage(int page)
{
    return page == pageOf(RecordKind::Resistance) ? RecordKind::Resistance : RecordKind::Voltage;
}

bool isRecall(const DmmData& record)
{
    // A stored record is never a recall, whatever its load flag says.
    return recordOrigin(record) == RecordOrigin::Live && record.load().enabled;
}

bool hasNumber(const DmmData& record)
{
    if (record.overload() != 0 || !record.isValid())
        return false;
    bool ok = false;
    // Only the parse result counts; the number itself is dropped.
    record.valueText().trimmed().toDouble(&ok);
    return ok;
}
