#include "journalreader.h"

#include "csvline.h"
#include "journalentry.h"
#include "journalformat.h"

#include <QIODevice>
#include <QStringList>
#include <cstring>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Text fields never hold control characters other than line breaks and tabs; anything else
// is what a power cut or a binary file leaves behind.
bool looksLikeText(const QByteArray& record)
{
    for (const char c : record) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\r' && u != '\n')
            return false;
        if (u == 0x7f)
            return false;
    }
    return true;
}

// An even number of quotes: the text after them is outside quotes.
bool quotesBalanced(const char* begin, int size)
{
    bool balanced = true;
    const char* const end = begin + size;
    while (const auto* q = static_cast<const char*>(memchr(begin, '"', size_t(end - begin)))) {
        balanced = !balanced;
        begin = q + 1;
    }
    return balanced;
}

bool validUtf8(const QStringList& fields)
{
    for (const QString& field : fields) {
        if (field.contains(QChar::ReplacementCharacter))
            return false;
    }
    return true;
}

} // namespace

JournalReader::JournalReader(QIODevice* device) : m_device(device)
{
    m_buffer.reserve(int(kChunkBytes));
}

bool JournalReader::fill()
{
    if (m_atEnd)
        return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    // Read straight into the buffer, whose capacity is kept: no chunk is allocated per read,
    // however small the pieces a pipe or a slow device hands out.
    const int kept = m_buffer.size();
    m_buffer.resize(kept + int(kChunkBytes));
    const qint64 n = m_device->read(m_buffer.data() + kept, kChunkBytes);
    m_buffer.resize(kept + int(qMax<qint64>(n, 0)));
    m_deviceBytes += qMax<qint64>(n, 0);
    if (n <= 0) {
        m_atEnd = true;
        return false;
    }
    return true;
}

JournalReader::Raw JournalReader::readRecord()
{
    // The common line, whole in the buffer and with its quotes closed before its line break, is
    // found with a few scans: that break ends the record.
    const char* const begin = m_buffer.constData() + m_pos;
    const int available = m_buffer.size() - m_pos;
    if (const auto* nl = static_cast<const char*>(memchr(begin, '\n', size_t(available)))) {
        const int offset = int(nl - begin);
        if (offset <= kMaxRecordBytes && quotesBalanced(begin, offset)) {
            m_recordLength = offset > 0 && begin[offset - 1] == '\r' ? offset - 1 : offset;
            m_recordStart = m_pos;
            m_pos += offset + 1;
            return Raw::Record;
        }
    }
    bool quoted = false;
    int firstBreak = -1; // offset of the first line break inside quotes
    int breaks = 0;
    int offset = 0;
    for (;;) {
        if (m_pos + offset >= m_buffer.size() && !fill()) {
            if (m_pos >= m_buffer.size())
                return Raw::End;
            if (firstBreak >= 0) {
                // An unclosed quote: the lines after its first may be good ones.
                m_pos += firstBreak + 1;
                return Raw::Damaged;
            }
            // No line break at the end: the line was cut off while it was written.
            m_pos = m_buffer.size();
            return Raw::Damaged;
        }
        const char c = m_buffer.at(m_pos + offset);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n') {
            if (!quoted) {
                int length = offset;
                if (length > 0 && m_buffer.at(m_pos + length - 1) == '\r')
                    --length;
                m_recordLength = length;
                m_recordStart = m_pos;
                m_pos += offset + 1;
                return Raw::Record;
            }
            if (firstBreak < 0)
                firstBreak = offset;
            ++breaks;
        }
        if (++offset <= kMaxRecordBytes && breaks <= kMaxRecordLines)
            continue;
        // Over-long. A stray quote may have swallowed good lines: go on after the first break.
        if (firstBreak >= 0) {
            m_pos += firstBreak + 1;
            return Raw::Damaged;
        }
        for (;;) {
            const int nl = m_buffer.indexOf('\n', m_pos + offset);
            if (nl >= 0) {
                m_pos = nl + 1;
                return Raw::Damaged;
            }
            m_pos = m_buffer.size();
            offset = 0;
            if (!fill())
                return Raw::Damaged;
        }
    }
}

bool JournalReader::next(JournalEntry* entry)
{
    QStringList& fields = m_fields;
    for (;;) {
        const Raw raw = readRecord();
        if (raw == Raw::End)
            return false;
        const bool first = m_first;
        m_first = false;
        if (raw == Raw::Damaged) {
            ++m_skipped;
            continue;
        }
        // The common line straight from the buffer; the first may be a header or start with a
        // byte-order mark, and the general way sees to those.
        const char* const line = m_buffer.constData() + m_recordStart;
        if (!first && m_lineParser.parse(line, m_recordLength, entry)) {
            ++m_entries;
            return true;
        }
        QByteArray record(line, m_recordLength);
        // Spreadsheet programs and our own CSV export start a UTF-8 file with a byte-order mark.
        if (first && record.startsWith(kByteOrderMark)) {
            record.remove(0, int(qstrlen(kByteOrderMark)));
            m_recordStart += int(qstrlen(kByteOrderMark));
        }
        if (record.isEmpty())
            continue;
        const bool parsed = looksLikeText(record) && CsvLine::split(record, &fields) && validUtf8(fields);
        if (parsed && first && fields == JournalFormat::columns())
            continue;
        if (!parsed || !JournalFormat::parse(fields, entry)) {
            ++m_skipped;
            // A stray quote joins lines; the lines after the first may be good ones.
            const int nl = record.indexOf('\n');
            if (nl >= 0)
                m_pos = m_recordStart + nl + 1;
            continue;
        }
        ++m_entries;
        return true;
    }
}
