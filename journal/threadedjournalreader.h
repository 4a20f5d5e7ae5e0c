#pragma once

#include "journalentry.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class JournalReader;
class QIODevice;

// Reads a session journal as JournalReader does, entry by entry in file order, but parses on a
// thread of its own a few batches ahead of the caller, so that what the caller does with an
// entry overlaps the reading of the next ones. The records are made and destroyed on that
// thread; the caller only reads them. A sequential device (a pipe, a socket) belongs to its
// own thread and is read on the caller's, as is every device on a single core.
class ThreadedJournalReader
{
public:
    static constexpr int kBatchEntries = 1024;
    static constexpr int kMaxWaitingBatches = 4;

    explicit ThreadedJournalReader(QIODevice* device);
    // Stops the reading thread and waits for it.
    ~ThreadedJournalReader();
    ThreadedJournalReader(const ThreadedJournalReader&) = delete;
    ThreadedJournalReader& operator=(const ThreadedJournalReader&) = delete;

    // The next entry, valid until the following call; null at the end of the file.
    const JournalEntry* next();

    // Counts as JournalReader gives them, complete once next() gave null.
    int skipped() const { return m_skipped; }
    int entries() const { return m_entries; }

private:
    using Batch = std::vector<JournalEntry>;
    void run(QIODevice* device);
    // On the reading thread: a batch to fill, its old entries destroyed there.
    bool takeEmpty(Batch* batch);

    std::unique_ptr<JournalReader> m_inline; // set when read on the caller's thread
    JournalEntry m_entry;

    Batch m_current;
    size_t m_at = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_full;  // read, waiting for the caller
    std::deque<Batch> m_empty; // given back by the caller
    bool m_ended = false;      // the reading thread has read the whole file
    bool m_stopping = false;
    int m_skipped = 0;
    int m_entries = 0;
};
