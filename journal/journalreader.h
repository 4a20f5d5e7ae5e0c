#pragma once

#include "journallineparser.h"

#include <QByteArray>
#include <QStringList>

class QIODevice;
struct JournalEntry;

// Reads a session journal entry by entry, in bounded memory whatever the file holds. A line
// that is not a journal entry (damaged, cut off by a crash, binary, over-long, another
// file's header) is skipped and counted.
class JournalReader
{
public:
    static constexpr int kMaxRecordBytes = 64 * 1024;
    // Line breaks inside quotes in one record; journals write none, but a stray quote would
    // otherwise make every line after it part of one long record.
    static constexpr int kMaxRecordLines = 16;

    explicit JournalReader(QIODevice* device);

    // The next entry; false at the end of the file.
    bool next(JournalEntry* entry);

    int skipped() const { return m_skipped; }
    int entries() const { return m_entries; }
    // Bytes of the device consumed by the entries read so far.
    qint64 bytesRead() const { return m_deviceBytes - (m_buffer.size() - m_pos); }

private:
    enum class Raw
    {
        Record,  // a complete record, line break taken off
        Damaged, // over-long, or cut off at the end of the file
        End
    };
    // The record is left in the buffer at m_recordStart, m_recordLength bytes long.
    Raw readRecord();
    bool fill();

    QIODevice* m_device;
    QByteArray m_buffer;
    QStringList m_fields; // kept between entries for its storage
    int m_pos = 0;
    int m_recordStart = 0;
    int m_recordLength = 0;
    JournalLineParser m_lineParser;
    bool m_atEnd = false;
    bool m_first = true;
    int m_skipped = 0;
    int m_entries = 0;
    qint64 m_deviceBytes = 0;
};
