/*
 * Runs a JournalReader over the opened file on a thread of its own, gathers its entries into
 * batches and queues them under m_mutex, posting batchReady to the starting thread for each one.
 * That thread calls takeBatch, whose notify wakes a reader that hand has blocked while
 * kMaxWaitingBatches wait. cancel sets the flag, drops what waits and wakes the reader; the
 * destructor cancels and then joins. The counts are stored under the lock before readerEnded is
 * posted.
 */
#include "journalloader.h"

#include "dmmdata.h"
#include "journalreader.h"

#include <QFile>
#include <QThread>
#include <memory>

JournalLoader::JournalLoader(QObject* parent) : QObject(parent), m_target(thread()) {}

JournalLoader::~JournalLoader()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

bool JournalLoader::start(const QString& path)
{
    // Opened here, so that a file that cannot be read is told at once, and read there: the
    // reader alone uses it from then on.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        m_error = file->errorString();
        return false;
    }
    m_fileSize = file->size();
    // The lambda holds a copy of the shared pointer, so the file stays open as long as the
    // thread's function runs.
    m_thread = std::thread([this, file] { run(file.get()); });
    return true;
}

void JournalLoader::run(QIODevice* device)
{
    JournalReader reader(device);
    Batch batch;
    batch.entries.reserve(kBatchEntries);
    JournalEntry entry;
    while (!m_cancelled.load(std::memory_order_relaxed) && reader.next(&entry)) {
        batch.entries.push_back(std::move(entry));
        // The moved-from entry is reset so that the next one starts from defaults.
        entry = JournalEntry();
        if (int(batch.entries.size()) >= kBatchEntries) {
            batch.bytesRead = reader.bytesRead();
            if (batch.bytesRead > 0 && m_fileSize > batch.bytesRead)
                batch.entriesToCome = reader.entries() * (m_fileSize - batch.bytesRead) / batch.bytesRead;
            hand(std::move(batch));
            batch = Batch();
            batch.entries.reserve(kBatchEntries);
        }
    }
    batch.bytesRead = reader.bytesRead();
    if (!batch.entries.empty())
        hand(std::move(batch));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_skipped = reader.skipped();
        m_entries = reader.entries();
        m_ended = true;
    }
    QMetaObject::invokeMethod(this, &JournalLoader::readerEnded, Qt::QueuedConnection);
}

void JournalLoader::hand(Batch&& batch)
{
    // Records belong to the thread that shows them; none has an event pending here.
    for (JournalEntry& entry : batch.entries) {
        if (entry.record)
            entry.record->moveToThread(m_target);
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_taken.wait(lock,
                     [this] { return m_waiting.size() < size_t(kMaxWaitingBatches) || m_cancelled.load(); });
        // When woken by cancel, the batch is dropped rather than queued.
        if (m_cancelled.load())
            return;
        m_waiting.push_back(std::move(batch));
    }
    QMetaObject::invokeMethod(this, &JournalLoader::batchReady, Qt::QueuedConnection);
}

bool JournalLoader::takeBatch(Batch* batch)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waiting.empty())
            return false;
        *batch = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
    m_taken.notify_one();
    return true;
}

void JournalLoader::cancel()
{
    // The waiting batches are swapped out under the lock and freed only after it is released.
    std::deque<Batch> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        dropped.swap(m_waiting);
    }
    m_taken.notify_one();
}

bool JournalLoader::isDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended && m_waiting.empty();
}

bool JournalLoader::hasWaiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_waiting.empty();
}
