#include "threadedjournalreader.h"

#include "dmmdata.h"
#include "journalreader.h"

#include <QIODevice>
#include <QThread>

ThreadedJournalReader::ThreadedJournalReader(QIODevice* device)
{
    if (device->isSequential() || QThread::idealThreadCount() < 2) {
        m_inline = std::make_unique<JournalReader>(device);
        return;
    }
    m_thread = std::thread([this, device] { run(device); });
}

ThreadedJournalReader::~ThreadedJournalReader()
{
    if (!m_thread.joinable())
        return;
    {
        // Every batch goes back to the reading thread, which destroys the records it made.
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

const JournalEntry* ThreadedJournalReader::next()
{
    if (m_inline) {
        m_entry = JournalEntry();
        if (m_inline->next(&m_entry))
            return &m_entry;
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

bool ThreadedJournalReader::takeEmpty(Batch* batch)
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
    reused.reserve(size_t(kBatchEntries));
    *batch = std::move(reused);
    return true;
}

void ThreadedJournalReader::run(QIODevice* device)
{
    JournalReader reader(device);
    Batch batch;
    bool more = true;
    while (more && takeEmpty(&batch)) {
        while (batch.size() < size_t(kBatchEntries)) {
            JournalEntry entry;
            more = reader.next(&entry);
            if (!more)
                break;
            batch.push_back(std::move(entry));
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
    // left and batch go here, on the thread that made their records.
}
