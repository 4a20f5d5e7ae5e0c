#pragma once

#include "internpool.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantList>

struct JournalEntry;

// Reads the common journal line, a record in printable ASCII apart from its unit signs,
// straight from its bytes: no list of fields and no text per field, numbers and times from
// their digits, repeated texts and indicator lists shared. A line it does not take (quotes,
// other characters, a Delete marker, a number or time of a rarer form, anything the format
// would reject) is left to CsvLine and JournalFormat::parse, which decide; what it takes
// comes out as they would make it. Keep one per reader: it remembers what the last lines
// held, which the next ones mostly repeat.
class JournalLineParser
{
public:
    // True when the line (without its line break) was read into entry; false leaves entry as
    // it was.
    bool parse(const char* line, int size, JournalEntry* entry);

private:
    // Up to 16 bytes of text as a key, compared and hashed without a copy on the heap.
    struct ShortText
    {
        quint64 head = 0;
        quint64 tail = 0;
        int size = 0;
        bool operator==(const ShortText& o) const
        {
            return head == o.head && tail == o.tail && size == o.size;
        }
        friend uint qHash(const ShortText& t, uint seed = 0)
        {
            return ::qHash(t.head * 0x9E3779B97F4A7C15ULL ^ t.tail ^ quint64(t.size), seed);
        }
    };
    static constexpr int kMaxSharedText = int(sizeof(quint64) * 2);

    // What a column held on the line before: most columns repeat from line to line, and a
    // comparison costs less than a look-up in the pool.
    struct RecentText
    {
        ShortText key;
        QString text;
    };
    struct RecentList
    {
        int key = -1;
        QVariantList list;
    };
    struct RecentDay
    {
        int key = -1;
        QDate date;
    };

    QString text(const char* s, int n, RecentText* recent);
    bool time(const char* s, int n, RecentDay* day, QDateTime* time);
    bool measureTime(const char* s, int n, QDateTime* time);
    QVariantList list(int key, QVariantList (*make)(int), RecentList* recent);

    InternPool<ShortText, QString, 4096> m_texts;
    InternPool<int, QVariantList, 4096> m_lists;
    RecentText m_valueText;
    RecentText m_outputVoltageText;
    RecentText m_currentText;
    RecentList m_timing;
    RecentList m_compare;
    RecentList m_store;
    RecentList m_load;
    // The computer's clock and the tester's may well show different days.
    RecentDay m_receiveDay;
    RecentDay m_measureDay;
    static constexpr int kTimeSize = 29;
    char m_measureText[kTimeSize] = {};
    int m_measureSize = -1;
    QDateTime m_measure;
};
