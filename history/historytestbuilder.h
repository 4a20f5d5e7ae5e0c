#pragma once

#include "historytest.h"

#include <QString>

struct InsulationTest;
struct SessionConditions;

// The history's record of one insulation test as the tests window and kx740r-tests judge it:
// the same marks, ratios, correction and verdict, so that a saved test reads back as it was
// shown. Times are kept in UTC; an over-range reading keeps no resistance.
class HistoryTestBuilder
{
public:
    struct Source
    {
        QString journalFile;   // the journal's file name
        QString journalSha256; // of the test's lines
        QString operatorName;
        QString instrumentSerial;
    };

    static HistoryTest build(const InsulationTest& test, const SessionConditions& conditions,
                             const Source& source);
};
