/*
 * The default batch append passes each record in order to appendRecord, one change each.
 */
#include "recordtable.h"

#include "dmmdata.h"

void RecordTable::appendRecords(std::vector<std::unique_ptr<DmmData>> records)
{
    for (auto& record : records)
        appendRecord(std::move(record));
}
