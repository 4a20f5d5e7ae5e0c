#pragma once

#include <QVector>

#include <algorithm>
#include <cmath>

// A min/max summary over blocks of a sequence of values, kept up to date as values arrive: the
// smallest and largest value of any index range costs O(log n) instead of a scan. The values
// themselves stay with their owner (a series' points), which lends them to range() for the few
// it reads one by one: the summary costs a third of a byte per value. Values that are not
// finite (NaN, infinite) are gaps: they never enter a minimum or a maximum.
class MinMaxEnvelope
{
public:
    MinMaxEnvelope();

    // Amortized O(1). The value at this index must not change afterwards.
    void append(double value);
    void clear();
    int size() const { return m_size; }

    // Smallest and largest finite value of indices first .. last (both included, clamped to the
    // values there are). False when none of them is finite; lo and hi are then left alone.
    // minPositive, when given, receives the smallest value above 0 (infinity when there is none),
    // what a logarithmic axis can show. valueAt(i) gives the value appended at index i.
    template <class ValueAt>
    bool range(int first, int last, double& lo, double& hi, double* minPositive,
               const ValueAt& valueAt) const;

    static bool isGap(double value) { return !std::isfinite(value); }

private:
    struct Bounds
    {
        double lo;
        double hi;
        double pos; // smallest value above 0
    };
    static Bounds empty();
    static void merge(Bounds& into, const Bounds& b);
    void mergeLevel(int level, int begin, int end, Bounds& into) const;
    // The complete leaf blocks within first .. last: begin .. end - 1.
    void leafBlocks(int first, int last, int* begin, int* end) const;
    static bool finish(const Bounds& b, double& lo, double& hi, double* minPositive);
    template <class ValueAt> static void scan(Bounds& b, int from, int to, const ValueAt& valueAt);

    static constexpr int kLeafSize = 64;
    static constexpr int kFanOut = 4;

    int m_size = 0;
    // m_levels[0] summarises blocks of kLeafSize values, every level above kFanOut blocks of the
    // level below. Only complete blocks are listed; m_pending holds the one being filled per level.
    QVector<QVector<Bounds>> m_levels;
    QVector<Bounds> m_pending;
    QVector<int> m_pendingCount;
};

template <class ValueAt> void MinMaxEnvelope::scan(Bounds& b, int from, int to, const ValueAt& valueAt)
{
    // Locals, not b's fields: the values could alias them as far as the compiler knows.
    double lo = b.lo;
    double hi = b.hi;
    double pos = b.pos;
    for (int i = from; i < to; ++i) {
        const double x = valueAt(i);
        if (!isGap(x)) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            if (x > 0)
                pos = std::min(pos, x);
        }
    }
    b = Bounds{lo, hi, pos};
}

template <class ValueAt>
bool MinMaxEnvelope::range(int first, int last, double& lo, double& hi, double* minPositive,
                           const ValueAt& valueAt) const
{
    first = std::max(first, 0);
    last = std::min(last, m_size - 1);
    Bounds b = empty();
    if (last >= first) {
        int blockBegin = 0;
        int blockEnd = 0;
        leafBlocks(first, last, &blockBegin, &blockEnd);
        if (blockEnd - blockBegin < 1) {
            scan(b, first, last + 1, valueAt);
        } else {
            scan(b, first, blockBegin * kLeafSize, valueAt);
            scan(b, blockEnd * kLeafSize, last + 1, valueAt);
            mergeLevel(0, blockBegin, blockEnd, b);
        }
    }
    return finish(b, lo, hi, minPositive);
}
