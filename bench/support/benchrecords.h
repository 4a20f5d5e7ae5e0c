#pragma once

#include <memory>

class DmmData;

// Records the benchmarks feed, decoded from frames as the meter's would be.
class BenchRecords
{
public:
    // A live insulation reading with every indicator on, the longest line a record makes;
    // n varies the reading, range and measuring second.
    static std::unique_ptr<DmmData> liveRecord(int n);
};
