/*
 * Appends each accepted record to the journal; kind and route are ignored.
 */
#include "journalsink.h"

#include "sessionjournal.h"

void JournalSink::recordAccepted(const DmmData& record, RecordKind, RouteMode)
{
    m_journal->appendRecord(record);
}
