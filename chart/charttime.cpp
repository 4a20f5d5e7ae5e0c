#include "charttime.h"

namespace {

// Packed times lie within about 1,100 years of 1970; the word has room for twice that.
constexpr qint64 kMsLimit = qint64(1) << 45;

int order(qint64 a, qint64 b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int order(const QDateTime& a, const QDateTime& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

ChartTime::ChartTime(const QDateTime& time)
{
    const Qt::TimeSpec kind = time.timeSpec();
    if (kind != Qt::TimeZone && time.isValid()) {
        const qint64 ms = time.toMSecsSinceEpoch();
        // A local time's offset is read off its wall clock: asking the zone again costs as much
        // as the conversion that gave the instant.
        const qint64 offsetMs = kind == Qt::LocalTime
                                    ? QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch() - ms
                                    : qint64(time.offsetFromUtc()) * 1000;
        if (offsetMs % 60000 == 0 && qAbs(offsetMs / 60000) < 32768 && ms > -kMsLimit && ms < kMsLimit) {
            m_word = (quint64(ms) << kMsShift) |
                     (quint64(quint16(qint16(offsetMs / 60000))) << kOffsetShift) |
                     (kind == Qt::LocalTime ? kLocal : 0) | kPacked;
            return;
        }
    }
    if (!time.isNull())
        m_word = quint64(quintptr(new QDateTime(time)));
}

ChartTime::ChartTime(const ChartTime& other) : m_word(copyOf(other.m_word)) {}

ChartTime& ChartTime::operator=(const ChartTime& other)
{
    if (this != &other) {
        const quint64 word = copyOf(other.m_word);
        this->~ChartTime();
        m_word = word;
    }
    return *this;
}

ChartTime& ChartTime::operator=(ChartTime&& other) noexcept
{
    if (this != &other) {
        this->~ChartTime();
        m_word = other.m_word;
        other.m_word = 0;
    }
    return *this;
}

ChartTime::~ChartTime()
{
    if (!packed())
        delete kept();
}

quint64 ChartTime::copyOf(quint64 word)
{
    if (word == 0 || (word & kPacked))
        return word;
    return quint64(quintptr(new QDateTime(*reinterpret_cast<const QDateTime*>(quintptr(word)))));
}

QDateTime ChartTime::toDateTime() const
{
    if (!packed())
        return isNull() ? QDateTime() : *kept();
    if (m_word & kLocal)
        return QDateTime::fromMSecsSinceEpoch(ms(), Qt::LocalTime);
    // An offset of 0 comes back as UTC, as Qt keeps it.
    return QDateTime::fromMSecsSinceEpoch(ms(), Qt::OffsetFromUTC, offsetMinutes() * 60);
}

qint64 ChartTime::toMSecsSinceEpoch() const
{
    if (!packed())
        return isNull() ? QDateTime().toMSecsSinceEpoch() : kept()->toMSecsSinceEpoch();
    return ms();
}

Qt::TimeSpec ChartTime::timeSpec() const
{
    if (!packed())
        return isNull() ? QDateTime().timeSpec() : kept()->timeSpec();
    if (m_word & kLocal)
        return Qt::LocalTime;
    // Qt itself keeps an offset of 0 as UTC.
    return offsetMinutes() == 0 ? Qt::UTC : Qt::OffsetFromUTC;
}

int ChartTime::offsetFromUtc() const
{
    if (!packed())
        return isNull() ? 0 : kept()->offsetFromUtc();
    return offsetMinutes() * 60;
}

QDateTime ChartTime::wallClock() const
{
    if (!packed())
        return isNull() ? QDateTime() : *kept();
    return QDateTime::fromMSecsSinceEpoch(ms() + offsetMinutes() * qint64(60000), Qt::UTC);
}

bool ChartTime::isValid() const
{
    return packed() || (!isNull() && kept()->isValid());
}

int ChartTime::compare(const ChartTime& a, const ChartTime& b)
{
    if (a.packed() && b.packed())
        return order(a.ms(), b.ms());
    return order(a.toDateTime(), b.toDateTime());
}

int ChartTime::compare(const ChartTime& a, const QDateTime& b)
{
    // Two valid times compare by their instants, as QDateTime's own operators do.
    if (a.packed() && b.isValid())
        return order(a.ms(), b.toMSecsSinceEpoch());
    return order(a.toDateTime(), b);
}
