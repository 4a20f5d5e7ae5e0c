#pragma once

#include <QDateTime>
#include <QString>

#include <QtGlobal>

// A chart point's time in one word. A QDateTime at an offset from UTC takes a block of the heap
// of its own, larger than the time itself, and a chart holds millions of points; so a local
// time, a time in UTC or at a whole number of minutes from it is held as its milliseconds, its
// offset and whether it was local. Any other time (in a named zone, invalid, far from today) is
// kept as the QDateTime it was. Converts to and from QDateTime and gives back the same instant,
// kind of time and offset.
class ChartTime
{
public:
    ChartTime() = default;
    // Not explicit: a point is given its time as a QDateTime, point->time = when.
    ChartTime(const QDateTime& time);
    ChartTime(const ChartTime& other);
    ChartTime(ChartTime&& other) noexcept : m_word(other.m_word) { other.m_word = 0; }
    ChartTime& operator=(const ChartTime& other);
    ChartTime& operator=(ChartTime&& other) noexcept;
    ~ChartTime();

    operator QDateTime() const { return toDateTime(); }
    QDateTime toDateTime() const;
    // The time as a clock on the wall showed it, as a time in UTC: formatted without asking the
    // zone, as the axis and the indicator do for every point they label.
    QDateTime wallClock() const;
    qint64 toMSecsSinceEpoch() const;
    Qt::TimeSpec timeSpec() const;
    int offsetFromUtc() const;
    bool isNull() const { return m_word == 0; }
    bool isValid() const;
    QString toString(const QString& format) const { return toDateTime().toString(format); }
    QString toString(Qt::DateFormat format = Qt::TextDate) const { return toDateTime().toString(format); }

    friend bool operator==(const ChartTime& a, const ChartTime& b) { return compare(a, b) == 0; }
    friend bool operator!=(const ChartTime& a, const ChartTime& b) { return compare(a, b) != 0; }
    friend bool operator<(const ChartTime& a, const ChartTime& b) { return compare(a, b) < 0; }
    friend bool operator<=(const ChartTime& a, const ChartTime& b) { return compare(a, b) <= 0; }
    friend bool operator>(const ChartTime& a, const ChartTime& b) { return compare(a, b) > 0; }
    friend bool operator>=(const ChartTime& a, const ChartTime& b) { return compare(a, b) >= 0; }
    // With a QDateTime on either side, so that neither has to be converted to the other's type.
    friend bool operator==(const ChartTime& a, const QDateTime& b) { return compare(a, b) == 0; }
    friend bool operator!=(const ChartTime& a, const QDateTime& b) { return compare(a, b) != 0; }
    friend bool operator<(const ChartTime& a, const QDateTime& b) { return compare(a, b) < 0; }
    friend bool operator<=(const ChartTime& a, const QDateTime& b) { return compare(a, b) <= 0; }
    friend bool operator>(const ChartTime& a, const QDateTime& b) { return compare(a, b) > 0; }
    friend bool operator>=(const ChartTime& a, const QDateTime& b) { return compare(a, b) >= 0; }
    friend bool operator==(const QDateTime& a, const ChartTime& b) { return compare(b, a) == 0; }
    friend bool operator!=(const QDateTime& a, const ChartTime& b) { return compare(b, a) != 0; }
    friend bool operator<(const QDateTime& a, const ChartTime& b) { return compare(b, a) > 0; }
    friend bool operator<=(const QDateTime& a, const ChartTime& b) { return compare(b, a) >= 0; }
    friend bool operator>(const QDateTime& a, const ChartTime& b) { return compare(b, a) < 0; }
    friend bool operator>=(const QDateTime& a, const ChartTime& b) { return compare(b, a) <= 0; }

private:
    // -1, 0 or 1 as QDateTime's own operators order the two (by their instant).
    static int compare(const ChartTime& a, const ChartTime& b);
    static int compare(const ChartTime& a, const QDateTime& b);

    // Lowest bit set: packed, the next bit set for a local time, the offset in minutes in the
    // 16 bits above and the milliseconds since 1970 in the 46 above those. Otherwise a pointer to a kept
    // QDateTime, or 0 for a null time.
    bool packed() const { return m_word & kPacked; }
    const QDateTime* kept() const { return reinterpret_cast<const QDateTime*>(quintptr(m_word)); }
    qint64 ms() const { return qint64(m_word) >> kMsShift; }
    int offsetMinutes() const { return qint16(quint16(m_word >> kOffsetShift)); }
    static quint64 copyOf(quint64 word);

    static constexpr quint64 kPacked = 1;
    static constexpr quint64 kLocal = 2;
    static constexpr int kOffsetShift = 2;
    static constexpr int kMsShift = 18;

    quint64 m_word = 0;
};
