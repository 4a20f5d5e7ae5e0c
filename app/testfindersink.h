#pragma once

#include "recordsink.h"

class TestFinder;

// Hands every accepted resistance record, live or replayed, to the insulation test finder.
class TestFinderSink : public RecordSink
{
public:
    explicit TestFinderSink(TestFinder* finder) : m_finder(finder) {}
    void recordAccepted(const DmmData& record, RecordKind kind, RouteMode mode) override;

private:
    TestFinder* m_finder;
};
