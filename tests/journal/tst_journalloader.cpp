// The journal read on a thread of its own: every entry once, in file order, in batches that
// tell about how many entries are still to come; a reader nobody takes from waits, and giving
// up stops it wherever it is.
#include "dmmdata.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalloader.h"
#include "journalreader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

std::unique_ptr<DmmData> reading(int n, int mode)
{
    auto d = std::make_unique<DmmData>();
    d->setMode(mode);
    const QDateTime t(QDate(2024, 4, 1), QTime(13, 0), Qt::OffsetFromUTC, 7200);
    d->setReceiveTime(t.addMSecs(qint64(n) * 250));
    d->setMeasureTime(t.addSecs(n / 4));
    d->setValueText(QString::number(1000 + n % 9000));
    d->setValue(1000 + n % 9000);
    d->setUnitPrefix(mode == 0 ? QStringLiteral("M") : QString());
    d->setOutputVoltage(mode == 0 ? 1000 : 0);
    return d;
}

// An entry as text, to compare what two readers make of a file.
QString describe(const JournalEntry& e)
{
    if (e.type == JournalEntry::Type::Delete)
        return QStringLiteral("delete %1 %2").arg(e.mode).arg(e.time.toString(Qt::ISODateWithMs));
    return QString::fromUtf8(JournalFormat::recordLine(*e.record));
}

QStringList readAtOnce(const QString& path, int* skipped)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    JournalReader reader(&file);
    JournalEntry entry;
    QStringList entries;
    while (reader.next(&entry))
        entries << describe(entry);
    *skipped = reader.skipped();
    return entries;
}

} // namespace

class TestJournalLoader : public QObject
{
    Q_OBJECT
private slots:
    void entriesArriveInFileOrder_data();
    void entriesArriveInFileOrder();
    void cancelStopsAWaitingReader();
    void unreadableFileNotStarted();

private:
    QString write(const QByteArray& bytes);
    QTemporaryDir m_dir;
    int m_files = 0;
};

QString TestJournalLoader::write(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("j%1.csv").arg(++m_files));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void TestJournalLoader::entriesArriveInFileOrder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("minBatches");
    QTest::addColumn<bool>("damaged");
    const int many = 3 * JournalLoader::kBatchEntries + 17;
    QByteArray plain = JournalFormat::headerLine();
    QByteArray mixed = plain;
    for (int i = 0; i < many; ++i) {
        plain += JournalFormat::recordLine(*reading(i, 0));
        mixed += JournalFormat::recordLine(*reading(i, i % 5 == 0 ? 1 : 0));
        // Deletes and damaged lines fall inside batches and across their ends.
        if (i % 1000 == 999)
            mixed += JournalFormat::deleteLine(1, QDateTime(QDate(2024, 4, 2), QTime(1, 2, 3), Qt::UTC));
        if (i % 777 == 0)
            mixed += QByteArray("record,resistance,live,\x01\x02\r\n");
    }
    mixed += JournalFormat::recordLine(*reading(many, 0)).left(30); // cut off by a crash
    QTest::newRow("several batches") << plain << 4 << false;
    QTest::newRow("deletes and damaged lines") << mixed << 4 << true;
    QTest::newRow("header only") << JournalFormat::headerLine() << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
}

void TestJournalLoader::entriesArriveInFileOrder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, minBatches);
    QFETCH(bool, damaged);
    const QString path = write(bytes);
    int skipped = 0;
    const QStringList expected = readAtOnce(path, &skipped);
    QCOMPARE(skipped > 0, damaged);

    JournalLoader loader;
    QStringList arrived;
    int batches = 0;
    qint64 lastBytes = 0;
    bool bytesGrow = true;
    bool batchesFit = true;
    // Entries so far and to come, as each batch tells them.
    QVector<qint64> judgedTotals;
    qint64 lastToCome = -1;
    connect(&loader, &JournalLoader::batchReady, this, [&] {
        JournalLoader::Batch batch;
        while (loader.takeBatch(&batch)) {
            ++batches;
            batchesFit = batchesFit && !batch.entries.empty() &&
                         int(batch.entries.size()) <= JournalLoader::kBatchEntries;
            bytesGrow = bytesGrow && batch.bytesRead > lastBytes && batch.bytesRead <= bytes.size();
            lastBytes = batch.bytesRead;
            judgedTotals << arrived.size() + qint64(batch.entries.size()) + batch.entriesToCome;
            lastToCome = batch.entriesToCome;
            for (const JournalEntry& e : batch.entries) {
                arrived << describe(e);
                // Handed to the thread that takes them.
                if (e.record && e.record->thread() != thread())
                    arrived << QStringLiteral("record of another thread");
            }
        }
    });
    QVERIFY(loader.start(path));
    QCOMPARE(loader.fileSize(), qint64(bytes.size()));
    QTRY_VERIFY(loader.isDone());
    QCOMPARE(arrived.size(), expected.size());
    QCOMPARE(arrived, expected);
    QVERIFY(batches >= minBatches);
    QVERIFY(batchesFit);
    QVERIFY(bytesGrow);
    // Nothing follows the last batch; before it, the file's length in entries is judged from
    // the first batch on, to within a tenth.
    if (batches > 0)
        QCOMPARE(lastToCome, qint64(0));
    for (int i = 0; i + 1 < judgedTotals.size(); ++i) {
        QVERIFY2(qAbs(judgedTotals.at(i) - expected.size()) <= expected.size() / 10,
                 qPrintable(QStringLiteral("batch %1 judged %2 of %3 entries")
                                .arg(i)
                                .arg(judgedTotals.at(i))
                                .arg(expected.size())));
    }
    QCOMPARE(loader.entries(), expected.size());
    QCOMPARE(loader.skipped(), skipped);
}

void TestJournalLoader::cancelStopsAWaitingReader()
{
    QByteArray bytes = JournalFormat::headerLine();
    const int batchesInFile = 3 * JournalLoader::kMaxWaitingBatches;
    for (int i = 0; i < batchesInFile * JournalLoader::kBatchEntries; ++i)
        bytes += JournalFormat::recordLine(*reading(i, 0));
    const QString path = write(bytes);

    auto loader = std::make_unique<JournalLoader>();
    QSignalSpy ready(loader.get(), &JournalLoader::batchReady);
    QSignalSpy ended(loader.get(), &JournalLoader::readerEnded);
    QVERIFY(loader->start(path));
    // Nobody takes: the reader fills the queue and waits there.
    QTRY_COMPARE(ready.count(), JournalLoader::kMaxWaitingBatches);
    QVERIFY(ended.isEmpty());
    JournalLoader::Batch batch;
    QVERIFY(loader->takeBatch(&batch));
    QCOMPARE(int(batch.entries.size()), JournalLoader::kBatchEntries);
    // One taken, one more read.
    QTRY_COMPARE(ready.count(), JournalLoader::kMaxWaitingBatches + 1);

    loader->cancel();
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!loader->takeBatch(&batch));
    QVERIFY(loader->isDone());
    QVERIFY(loader->entries() < batchesInFile * JournalLoader::kBatchEntries);
    loader.reset(); // joins a reader that has already stopped
}

void TestJournalLoader::unreadableFileNotStarted()
{
    JournalLoader loader;
    QVERIFY(!loader.start(m_dir.filePath(QStringLiteral("missing.csv"))));
    QVERIFY(!loader.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(TestJournalLoader)
#include "tst_journalloader.moc"
