#pragma once

#include <memory>
#include <vector>

class DmmData;

// Where the router lists the records of one kind; the table owns what it is given.
class RecordTable
{
public:
    virtual ~RecordTable() = default;
    virtual int recordCount() const = 0;
    virtual void appendRecord(std::unique_ptr<DmmData> record) = 0;
    // Several records in order, as one change where the table can make it one.
    virtual void appendRecords(std::vector<std::unique_ptr<DmmData>> records);
};
