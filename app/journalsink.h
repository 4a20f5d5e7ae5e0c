#pragma once

#include "recordsink.h"

class SessionJournal;

// Writes every live record the router accepts to this run's journal.
class JournalSink : public RecordSink
{
public:
    explicit JournalSink(SessionJournal* journal) : m_journal(journal) {}
    void recordAccepted(const DmmData& record, RecordKind kind, RouteMode mode) override;

private:
    SessionJournal* m_journal;
};
