#include "testfindersink.h"

#include "testfinder.h"

void TestFinderSink::recordAccepted(const DmmData& record, RecordKind kind, RouteMode mode)
{
    Q_UNUSED(mode)
    // A voltage reading ends a running test, so the finder sees both kinds.
    Q_UNUSED(kind)
    m_finder->addRecord(record);
}
