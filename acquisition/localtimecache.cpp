#include "localtimecache.h"

#include <QByteArray>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
// A wall time this many hours from a change of offset is converted exactly: it may be skipped
// or repeated, and a zone's offsets differ by less than this.
constexpr int kSteadyHours = 3;
// Hours kept: the receive times of now and the tester's own times of another day, each with the
// hours either side, must not evict one another.
constexpr int kSlots = 1024;

qint64 hourOf(qint64 msecs)
{
    return msecs >= 0 ? msecs / kHourMs : -((-msecs - 1) / kHourMs) - 1;
}

int exactOffset(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

struct Hour
{
    qint64 hour = 0;
    int offset = 0;
    bool steady = false; // the same offset at the first and the last millisecond of the hour
    bool filled = false;
};

// One per thread: a journal read on a worker thread and the GUI thread do not share it.
class Cache
{
public:
    static Cache& instance()
    {
        thread_local Cache cache;
        cache.checkZone();
        return cache;
    }

    const Hour& hour(qint64 h)
    {
        // Neighbouring hours take neighbouring slots.
        Hour& slot = m_slots[size_t(quint64(h) % kSlots)];
        if (slot.filled && slot.hour == h) {
            ++m_cached;
            return slot;
        }
        m_exact += 2;
        slot.hour = h;
        slot.offset = exactOffset(h * kHourMs);
        slot.steady = exactOffset(h * kHourMs + kHourMs - 1) == slot.offset;
        slot.filled = true;
        return slot;
    }

    // The offset at msecs when the hours around it keep one offset; false near a change.
    bool steadyOffset(qint64 msecs, int* offset)
    {
        const qint64 h = hourOf(msecs);
        const Hour& centre = hour(h);
        if (!centre.steady)
            return false;
        const int o = centre.offset;
        for (qint64 k = h - kSteadyHours; k <= h + kSteadyHours; ++k) {
            if (k == h)
                continue;
            const Hour& other = hour(k);
            if (!other.steady || other.offset != o)
                return false;
        }
        *offset = o;
        return true;
    }

    void countExact() { ++m_exact; }
    quint64 cached() const { return m_cached; }
    quint64 exact() const { return m_exact; }

private:
    // The C library reads TZ at every conversion; a program (or a test) that changes it gets
    // the new zone here too.
    void checkZone()
    {
        const char* tz = std::getenv("TZ");
        const bool set = tz != nullptr;
        if (set == m_tzSet && (!set || m_tz == tz))
            return;
        m_tzSet = set;
        m_tz = set ? QByteArray(tz) : QByteArray();
        m_slots.fill(Hour());
    }

    std::array<Hour, kSlots> m_slots{};
    QByteArray m_tz;
    bool m_tzSet = false;
    quint64 m_cached = 0;
    quint64 m_exact = 0;
};

} // namespace

QDateTime LocalTimeCache::now()
{
    return localTime(QDateTime::currentMSecsSinceEpoch());
}

QDateTime LocalTimeCache::localTime(qint64 msecs)
{
    Cache& cache = Cache::instance();
    int offset = 0;
    if (!cache.steadyOffset(msecs, &offset)) {
        cache.countExact();
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    }
    // The wall clock is neither skipped nor repeated here, so it names this moment alone and
    // one conversion (Qt's check of the local time) is all that is left.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(msecs + offset * qint64(1000), Qt::UTC);
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}

int LocalTimeCache::offsetFromUtc(const QDateTime& time)
{
    if (time.timeSpec() != Qt::LocalTime || !time.isValid())
        return time.offsetFromUtc();
    Cache& cache = Cache::instance();
    // The wall clock read as UTC asks the zone nothing.
    const qint64 wall = QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch();
    int guess = 0;
    int offset = 0;
    if (cache.steadyOffset(wall, &guess) && cache.steadyOffset(wall - guess * qint64(1000), &offset) &&
        offset == guess)
        return offset;
    cache.countExact();
    return time.offsetFromUtc();
}

int LocalTimeCache::offsetAt(qint64 msecs)
{
    Cache& cache = Cache::instance();
    const Hour& h = cache.hour(hourOf(msecs));
    if (h.steady)
        return h.offset;
    cache.countExact();
    return exactOffset(msecs);
}

quint64 LocalTimeCache::cachedCount()
{
    return Cache::instance().cached();
}

quint64 LocalTimeCache::exactCount()
{
    return Cache::instance().exact();
}
