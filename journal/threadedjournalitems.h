#pragma once

#include "journalentry.h"
#include "journalreader.h"

#include <QIODevice>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Reads a session journal as JournalReader does, entry by entry in file order, on a thread of
// its own a few batches ahead of the caller, and hands the caller what a given function makes of
// each entry on that thread: the entry itself, or the few numbers the caller needs of it. A
// caller that reads every field of every record makes them cross from one core's cache to the
// other's, which costs more than parsing them; a small item made where the record is hot, and
// the record destroyed at once, does not. Items are destroyed on the reading thread as well. A
// sequential device (a pipe, a socket) belongs to its own thread and is read on the caller's, as
// is every device on a single core.
template <typename Item> class ThreadedJournalItems
{
public:
    static constexpr int kBatchItems = 1024;
    static constexpr int kMaxWaitingBatches = 4;
    // Takes what it needs of the entry (it may take the entry itself) on the reading thread.
    using Make = std::function<Item(JournalEntry&)>;

    ThreadedJournalItems(QIODevice* device, Make make) : m_make(std::move(make))
    {
        if (device->isSequential() || QThread::idealThreadCount() < 2) {
            m_inline = std::make_unique<JournalReader>(device);
            return;
        }
        m_thread = std::thread([this, device] { run(device); });
    }

    // Stops the reading thread and waits for it.
    ~ThreadedJournalItems()
    {
        if (!m_thread.joinable())
            return;
        {
            // Every batch goes back to the reading thread, which destroys what it made.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_empty.push_back(std::move(m_current));
            for (Batch& batch : m_full)
                m_empty.push_back(std::move(batch));
            m_full.clear();
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    ThreadedJournalItems(const ThreadedJournalItems&) = delete;
    ThreadedJournalItems& operator=(const ThreadedJournalItems&) = delete;

    // The next item, valid until the following call; null at the end of the file.
    const Item* next()
    {
        if (m_inline) {
            JournalEntry entry;
            if (m_inline->next(&entry)) {
                m_item.emplace(m_make(entry));
                return &*m_item;
            }
            m_skipped = m_inline->skipped();
            m_entries = m_inline->entries();
            return nullptr;
        }
        if (m_at < m_current.size())
            return &m_current[m_at++];
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_current.empty()) {
            m_empty.push_back(std::move(m_current));
            m_current = Batch();
        }
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty())
            return nullptr;
        m_current = std::move(m_full.front());
        m_full.pop_front();
        lock.unlock();
        m_changed.notify_all();
        m_at = 1;
        return &m_current.front();
    }

    // Counts as JournalReader gives them, complete once next() gave null.
    int skipped() const { return m_skipped; }
    int entries() const { return m_entries; }

private:
    using Batch = std::vector<Item>;

    // On the reading thread: a batch to fill, its old items destroyed there.
    bool takeEmpty(Batch* batch)
    {
        Batch reused;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return false;
            if (!m_empty.empty()) {
                reused = std::move(m_empty.front());
                m_empty.pop_front();
            }
        }
        reused.clear();
        reused.reserve(size_t(kBatchItems));
        *batch = std::move(reused);
        return true;
    }

    void run(QIODevice* device)
    {
        JournalReader reader(device);
        Batch batch;
        bool more = true;
        JournalEntry entry;
        while (more && takeEmpty(&batch)) {
            while (batch.size() < size_t(kBatchItems)) {
                more = reader.next(&entry);
                if (!more)
                    break;
                batch.push_back(m_make(entry));
                // The record goes while it is still in this core's cache.
                entry = JournalEntry();
            }
            if (batch.empty())
                break;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_full.size() < size_t(kMaxWaitingBatches) || m_stopping; });
            if (m_stopping)
                break;
            m_full.push_back(std::move(batch));
            batch = Batch();
            lock.unlock();
            m_changed.notify_all();
        }
        std::deque<Batch> left;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_skipped = reader.skipped();
            m_entries = reader.entries();
            m_ended = true;
            m_changed.notify_all();
            // The caller reads the last batches and gives everything back when it is done.
            m_changed.wait(lock, [this] { return m_stopping; });
            left.swap(m_empty);
            for (Batch& b : m_full)
                left.push_back(std::move(b));
            m_full.clear();
        }
        // left and batch go here, on the thread that made them.
    }

    Make m_make;
    std::unique_ptr<JournalReader> m_inline; // set when read on the caller's thread
    std::optional<Item> m_item;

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
