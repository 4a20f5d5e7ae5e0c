/*
 * Fuzzes the journal's reading paths with one input. checkLine takes the whole input as one CSV
 * line and requires that splitting and joining gives the same fields again. checkFastLines cuts
 * the input at newlines and compares JournalLineParser with the general CsvLine and JournalFormat
 * path. fuzzJournal then reads the input as a journal twice, from a QBuffer and from a
 * ChunkedDevice that hands out odd-sized pieces. Both reads must give the same entries and skip
 * count. Every accepted record must lie in the tester's ranges and come back unchanged from its
 * journal line.
 */
#include "journalentry.h"
#include "csvline.h"
#include "dmmdata.h"
#include "fuzzcheck.h"
#include "fuzzentries.h"
#include "journalformat.h"
#include "journallineparser.h"
#include "journalreader.h"

#include <QBuffer>
#include <QStringList>
#include <QtMath>

namespace {

// Hands the bytes out in pieces of changing size, as a pipe or a slow disk would.
class ChunkedDevice : public QIODevice
{
public:
    // The device opens itself read-only at once. Being sequential, it gives the reader no size and
    // no seeking, as a pipe would.
    explicit ChunkedDevice(const QByteArray& bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        static constexpr qint64 kPieces[] = {1, 3, 7, 64, 4093, 65537};
        // The six sizes repeat in turn, so the seventh read is 1 byte again; lines get split at 1,
        // 3 and 7 bytes and across large reads.
        const qint64 piece = kPieces[m_reads++ % (sizeof(kPieces) / sizeof(kPieces[0]))];
        // The piece never exceeds what remains, so at the end n is 0 and memcpy copies nothing.
        const qint64 n = qMin(qMin(maxSize, piece), qint64(m_bytes.size()) - m_pos);
        memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
    int m_reads = 0;
};

// What the journal keeps of one record, and what the reader made of a whole file.
QByteArray describe(const JournalEntry& entry)
{
    // A Delete carries no record, so its line is built from its mode and time alone.
    if (entry.type == JournalEntry::Type::Delete)
        return JournalFormat::deleteLine(entry.mode, entry.time);
    return JournalFormat::recordLine(*entry.record);
}

// An accepted record is one the tester could show, and it comes back unchanged from its line.
void checkRecord(const DmmData& d)
{
    KX_FUZZ_CHECK(qIsFinite(d.value()) && qAbs(d.value()) <= 9999);
    KX_FUZZ_CHECK(qIsFinite(d.current()) && qAbs(d.current()) <= 9999);
    KX_FUZZ_CHECK(d.absorptionRatio() >= 0 && d.absorptionRatio() <= 255);
    KX_FUZZ_CHECK(d.polarizationIndex() >= 0 && d.polarizationIndex() <= 255);
    KX_FUZZ_CHECK(d.valueText().size() <= 16 && d.currentText().size() <= 16);
    const QByteArray line = JournalFormat::recordLine(d);
    QStringList fields;
    // The last two bytes recordLine writes are chopped off before split reads the line.
    KX_FUZZ_CHECK(CsvLine::split(line.chopped(2), &fields));
    JournalEntry back;
    KX_FUZZ_CHECK(JournalFormat::parse(fields, &back) && back.record);
    KX_FUZZ_CHECK(back.mode == d.mode());
    KX_FUZZ_CHECK(JournalFormat::recordLine(*back.record) == line);
    // Compared with == and no tolerance, so the line must hold each number exactly.
    KX_FUZZ_CHECK(back.record->value() == d.value() && back.record->current() == d.current());
}

QByteArrayList readAll(QIODevice* device, int* skipped)
{
    JournalReader reader(device);
    QByteArrayList entries;
    JournalEntry entry;
    while (reader.next(&entry)) {
        KX_FUZZ_CHECK(entry.type == JournalEntry::Type::Delete || entry.record);
        if (entry.record)
            checkRecord(*entry.record);
        entries << describe(entry);
    }
    // The reader's own count must match the entries next() handed out.
    KX_FUZZ_CHECK(reader.entries() == entries.size());
    *skipped = reader.skipped();
    return entries;
}

// The fast way takes a line only as the general way reads it.
void checkFastLine(const QByteArray& bytes, bool accepted, const JournalEntry& entry)
{
    JournalLineParser parser;
    JournalEntry fast;
    // Only a line the fast parser takes is checked. It may turn down lines the general path
    // accepts, but never accept one that path rejects.
    if (!parser.parse(bytes.constData(), bytes.size(), &fast))
        return;
    KX_FUZZ_CHECK(accepted && entry.record && fast.record);
    KX_FUZZ_CHECK(fast.mode == entry.mode && fast.type == entry.type);
    const DmmData& a = *fast.record;
    const DmmData& b = *entry.record;
    KX_FUZZ_CHECK(JournalFormat::recordLine(a) == JournalFormat::recordLine(b));
    KX_FUZZ_CHECK(a.value() == b.value() && a.current() == b.current());
    KX_FUZZ_CHECK(a.receiveTime() == b.receiveTime() && a.measureTime() == b.measureTime());
    // Equal QDateTimes can differ in offset, so the offset is compared on its own.
    KX_FUZZ_CHECK(a.receiveTime().offsetFromUtc() == b.receiveTime().offsetFromUtc());
    KX_FUZZ_CHECK(a.valueText().isNull() == b.valueText().isNull());
}

void checkFastLines(const QByteArray& bytes)
{
    // Lines split at LF with a trailing CR dropped, so LF and CRLF files both pass through; the
    // piece after a final newline is an empty line.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        QStringList fields;
        JournalEntry entry;
        checkFastLine(line, CsvLine::split(line, &fields) && JournalFormat::parse(fields, &entry), entry);
    }
}

// The bytes as one CSV record: split, joined and split again gives the same fields.
void checkLine(const QByteArray& bytes)
{
    QStringList fields;
    const bool split = CsvLine::split(bytes, &fields);
    JournalEntry entry;
    const bool accepted = split && JournalFormat::parse(fields, &entry);
    checkFastLine(bytes, accepted, entry);
    if (!split)
        return;
    QStringList again;
    // join's output ends in two bytes that split is not given, so they are chopped first.
    KX_FUZZ_CHECK(CsvLine::split(CsvLine::join(fields).chopped(2), &again));
    KX_FUZZ_CHECK(again == fields);
    if (accepted && entry.record)
        checkRecord(*entry.record);
}

} // namespace

int fuzzJournal(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    checkLine(bytes);
    checkFastLines(bytes);

    // QBuffer takes a pointer to a non-const array, hence the copy.
    QByteArray copy = bytes;
    QBuffer whole(&copy);
    whole.open(QIODevice::ReadOnly);
    int skipped = 0;
    const QByteArrayList entries = readAll(&whole, &skipped);

    ChunkedDevice pieces(bytes);
    int skippedInPieces = 0;
    // Reading in pieces must give the same entries and skip count as reading the whole input.
    KX_FUZZ_CHECK(readAll(&pieces, &skippedInPieces) == entries);
    KX_FUZZ_CHECK(skippedInPieces == skipped);
    return 0;
}
