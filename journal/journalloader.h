#pragma once

#include "journalentry.h"

#include <QObject>

class QIODevice;
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Reads a session journal on a thread of its own and hands its entries to the thread that
// started it, in batches and in file order. Only a few batches wait at a time: the reader
// pauses until they are taken, so a slow taker bounds the memory, not the file size.
class JournalLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchEntries = 2048;
    static constexpr int kMaxWaitingBatches = 4;

    struct Batch
    {
        std::vector<JournalEntry> entries;
        qint64 bytesRead = 0; // of the file, up to the end of the last entry
        // About how many entries follow, judged by the bytes left and the length of the
        // entries so far: room can be made for them at once.
        qint64 entriesToCome = 0;
    };

    explicit JournalLoader(QObject* parent = nullptr);
    // Stops the reader and waits for it.
    ~JournalLoader() override;

    // Starts reading; false (with errorString()) when the file cannot be opened.
    bool start(const QString& path);
    qint64 fileSize() const { return m_fileSize; }
    QString errorString() const { return m_error; }

    // The oldest batch not taken yet; false when none waits.
    bool takeBatch(Batch* batch);
    // The reader stops at its next entry; the batches not taken are dropped.
    void cancel();
    bool hasWaiting() const;
    // The reader has ended and every batch was taken.
    bool isDone() const;

    // Counts of the whole file, once done.
    int skipped() const { return m_skipped; }
    int entries() const { return m_entries; }

signals:
    // Batches wait to be taken; queued to the starting thread, once per batch.
    void batchReady();
    // The reader ended; batches may still wait.
    void readerEnded();

private:
    void run(QIODevice* device);
    void hand(Batch&& batch);

    QThread* m_target = nullptr;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_taken;
    std::deque<Batch> m_waiting;
    std::atomic<bool> m_cancelled{false};
    bool m_ended = false;
    qint64 m_fileSize = 0;
    QString m_error;
    int m_skipped = 0;
    int m_entries = 0;
};
