#pragma once

#include <QDateTime>
#include <QtGlobal>

// Local-time conversions without asking the C library for every one. With TZ unset, glibc
// checks the zone file again at each conversion, which costs more than the rest of a journal
// line. The offset from UTC is looked up once per hour of UTC and kept; near a change of offset
// (three hours either side) every conversion is exact. A change of TZ empties the cache.
class LocalTimeCache
{
public:
    // QDateTime::currentDateTime(): a local time.
    static QDateTime now();
    // The moment msecs since the epoch as a local time, as QDateTime::fromMSecsSinceEpoch with
    // Qt::LocalTime gives it.
    static QDateTime localTime(qint64 msecs);
    // time.offsetFromUtc(): for a local time the offset in force at it, for other specs the
    // offset they carry.
    static int offsetFromUtc(const QDateTime& time);
    // The offset in seconds in force at the moment msecs since the epoch.
    static int offsetAt(qint64 msecs);

    // Lookups answered from the cache and exact conversions done, on this thread; for the
    // tests and benchmarks.
    static quint64 cachedCount();
    static quint64 exactCount();
};
