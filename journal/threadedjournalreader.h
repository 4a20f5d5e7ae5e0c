#pragma once

#include "journalentry.h"
#include "threadedjournalitems.h"

class QIODevice;

// Reads a session journal as JournalReader does, entry by entry in file order, but parses on a
// thread of its own a few batches ahead of the caller, so that what the caller does with an
// entry overlaps the reading of the next ones. The records are made and destroyed on that
// thread; the caller only reads them. A sequential device (a pipe, a socket) belongs to its
// own thread and is read on the caller's, as is every device on a single core.
class ThreadedJournalReader
{
public:
    static constexpr int kBatchEntries = ThreadedJournalItems<JournalEntry>::kBatchItems;
    static constexpr int kMaxWaitingBatches = ThreadedJournalItems<JournalEntry>::kMaxWaitingBatches;

    explicit ThreadedJournalReader(QIODevice* device);

    // The next entry, valid until the following call; null at the end of the file.
    const JournalEntry* next() { return m_items.next(); }

    // Counts as JournalReader gives them, complete once next() gave null.
    int skipped() const { return m_items.skipped(); }
    int entries() const { return m_items.entries(); }

private:
    ThreadedJournalItems<JournalEntry> m_items;
};
