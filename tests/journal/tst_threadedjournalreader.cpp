// The journal read on a thread of its own gives what the plain reader gives, in order, and
// stops cleanly when its caller stops early.
#include "dmmdata.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "threadedjournalreader.h"

#include <QBuffer>
#include <QThread>
#include <QtTest>
#include <mutex>

namespace {

// A pipe's way of handing out bytes: sequential, a few at a time.
class PipeDevice : public QIODevice
{
public:
    // Opens read-only at construction, so the device can be handed to a reader at once; it keeps
    // its own copy of the bytes and a read position.
    explicit PipeDevice(const QByteArray& bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly); }
    // Being sequential tells the reader it cannot seek or trust size(), as with a real pipe.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Each call hands out at most 777 bytes and never reads past the end, so lines arrive
        // split across reads. For example, 2000 bytes come as 777, 777 and 446, and then 0 once
        // everything is handed out.
        const qint64 n = qMin<qint64>(qMin<qint64>(maxSize, 777), m_bytes.size() - m_pos);
        memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    // Writes are refused with -1 because the device is opened read-only.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// lines journal lines: records with a changing reading, a Delete marker now and then, and
// damaged lines among them.
QByteArray journal(int lines)
{
    // Every journal starts with the header line, so even 0 lines give a valid file.
    QByteArray file = JournalFormat::headerLine();
    DmmData d;
    d.setUnitPrefix(QStringLiteral("M"));
    for (int i = 0; i < lines; ++i) {
        if (i % 500 == 7) {
            file += JournalFormat::deleteLine(i % 2,
                                              QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC).addSecs(i));
            continue;
        }
        if (i % 333 == 5) {
            file += "damaged,\"line\r\n";
            continue;
        }
        d.setReceiveTime(
            QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::OffsetFromUTC, 7200).addMSecs(500 * i));
        // The value cycles through 100..999, and the text always matches the number.
        d.setValueText(QString::number(100 + i % 900));
        d.setValue(100 + i % 900);
        file += JournalFormat::recordLine(d);
    }
    return file;
}

// What the plain reader makes of a device: one line per entry, then the counts.
QByteArrayList plainRead(QIODevice* device)
{
    JournalReader reader(device);
    QByteArrayList out;
    JournalEntry entry;
    while (reader.next(&entry)) {
        out << (entry.type == JournalEntry::Type::Delete ? JournalFormat::deleteLine(entry.mode, entry.time)
                                                         : JournalFormat::recordLine(*entry.record));
        // Starts each entry fresh, so nothing from the previous entry carries into the next call
        // of next().
        entry = JournalEntry();
    }
    // The counts go in as a last line, so comparing two lists also compares the entry and skip
    // totals.
    out << QByteArray::number(reader.entries()) + " entries, " + QByteArray::number(reader.skipped()) +
               " skipped";
    return out;
}

} // namespace

class TestThreadedJournalReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAsThePlainReader_data();
    void sameAsThePlainReader();
    void recordsLiveAndDieOnTheReadingThread();
    void callerStopsEarly();
};

void TestThreadedJournalReader::sameAsThePlainReader_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("pipe");
    // The rows cover an empty journal, a single line, exactly one batch, one past a batch, and
    // more batches than the queue holds, which forces the reading thread to wait on the caller.
    for (const int lines :
         {0, 1, ThreadedJournalReader::kBatchEntries, ThreadedJournalReader::kBatchEntries + 1,
          ThreadedJournalReader::kBatchEntries * (ThreadedJournalReader::kMaxWaitingBatches + 3)}) {
        QTest::addRow("%d lines, file", lines) << lines << false;
        QTest::addRow("%d lines, pipe", lines) << lines << true;
    }
}

void TestThreadedJournalReader::sameAsThePlainReader()
{
    QFETCH(int, lines);
    QFETCH(bool, pipe);
    // The expected lines come from the plain reader over the same bytes.
    QByteArray bytes = journal(lines);
    QBuffer plain(&bytes);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QByteArrayList expected = plainRead(&plain);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    PipeDevice piped(bytes);
    // Both devices are built over the same bytes, and the row picks which one the threaded reader
    // gets.
    ThreadedJournalReader reader(pipe ? static_cast<QIODevice*>(&piped) : &buffer);
    QByteArrayList got;
    while (const JournalEntry* entry = reader.next()) {
        got << (entry->type == JournalEntry::Type::Delete
                    ? JournalFormat::deleteLine(entry->mode, entry->time)
                    : JournalFormat::recordLine(*entry->record));
    }
    // Asking again after the end must still return null, not restart or block.
    QVERIFY(!reader.next()); // the end stays the end
    got << QByteArray::number(reader.entries()) + " entries, " + QByteArray::number(reader.skipped()) +
               " skipped";
    // Comparing sizes first gives a clear failure when one side has more entries than the other.
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
}

// Records are objects of the thread that made them: the caller reads them and never deletes
// them, whether it reads them all or stops half way.
void TestThreadedJournalReader::recordsLiveAndDieOnTheReadingThread()
{
    // With a single core the records are made on the caller's thread, so the affinity checks below
    // would fail.
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: the journal is read on the caller's thread");
    // -1 never equals ++n, so that pass reads to the end; 3 leaves after the third entry with the
    // rest still queued.
    for (const int stopAfter : {-1, 3}) {
        QByteArray bytes = journal(3000);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        std::mutex mutex;
        int destroyedHere = 0;
        int destroyedThere = 0;
        {
            ThreadedJournalReader reader(&buffer);
            int n = 0;
            while (const JournalEntry* entry = reader.next()) {
                if (entry->record) {
                    QVERIFY(entry->record->thread() != QThread::currentThread());
                    QObject::connect(
                        entry->record.get(), &QObject::destroyed, [&, caller = QThread::currentThread()] {
                            std::lock_guard<std::mutex> lock(mutex);
                            ++(QThread::currentThread() == caller ? destroyedHere : destroyedThere);
                        });
                }
                if (++n == stopAfter)
                    break;
            }
        }
        // The counts are read after the reader's scope has closed, so every record it made has
        // been deleted by then, and none of them on the caller's thread.
        QCOMPARE(destroyedHere, 0);
        QVERIFY(destroyedThere > 0);
    }
}

void TestThreadedJournalReader::callerStopsEarly()
{
    // Twenty batches are far more than the queue holds, so the reading thread is still blocked
    // when the reader is destroyed.
    QByteArray bytes = journal(20 * ThreadedJournalReader::kBatchEntries);
    QBuffer plain(&bytes);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QByteArrayList expected = plainRead(&plain);
    for (const int stopAfter :
         {0, 1, ThreadedJournalReader::kBatchEntries, 5 * ThreadedJournalReader::kBatchEntries}) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        ThreadedJournalReader reader(&buffer);
        for (int i = 0; i < stopAfter; ++i) {
            const JournalEntry* entry = reader.next();
            QVERIFY(entry);
            QCOMPARE(entry->type == JournalEntry::Type::Delete
                         ? JournalFormat::deleteLine(entry->mode, entry->time)
                         : JournalFormat::recordLine(*entry->record),
                     expected.at(i));
        }
        // The reader goes out of scope with the reading thread blocked on a full queue.
    }
}

QTEST_GUILESS_MAIN(TestThreadedJournalReader)
#include "tst_threadedjournalreader.moc"
