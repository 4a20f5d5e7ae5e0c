#pragma once

#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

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
    static void merge(Bounds& into, const Bounds& b)
    {
        into.lo = std::min(into.lo, b.lo);
        into.hi = std::max(into.hi, b.hi);
        into.pos = std::min(into.pos, b.pos);
    }
    void mergeLevel(int level, int begin, int end, Bounds& into) const;
    // Whether leaf block `block`, complete or the one being filled, may widen b: a part of it
    // can only where the whole block does. positive: whether b's pos is asked for.
    bool mayWiden(int block, const Bounds& b, bool positive) const;
    // The complete leaf blocks within first .. last: begin .. end - 1.
    void leafBlocks(int first, int last, int* begin, int* end) const;
    static bool finish(const Bounds& b, double& lo, double& hi, double* minPositive);
    // Positive: whether b.pos is kept up too.
    template <bool Positive, class ValueAt>
    static void scan(Bounds& b, int from, int to, const ValueAt& valueAt);

    static constexpr int kLeafSize = 64;
    static constexpr int kFanOut = 4;

    int m_size = 0;
    // m_levels[0] summarises blocks of kLeafSize values, every level above kFanOut blocks of the
    // level below. Only complete blocks are listed; m_pending holds the one being filled per level.
    QVector<QVector<Bounds>> m_levels;
    QVector<Bounds> m_pending;
    QVector<int> m_pendingCount;
};

template <bool Positive, class ValueAt>
void MinMaxEnvelope::scan(Bounds& b, int from, int to, const ValueAt& valueAt)
{
    // Without branches, in two independent chains: a comparison with NaN is false, so a NaN
    // never enters, and each infinity is kept out of the one bound it could reach.
    const double inf = std::numeric_limits<double>::infinity();
    double lo[2] = {b.lo, b.lo};
    double hi[2] = {b.hi, b.hi};
    double pos[2] = {b.pos, b.pos};
    auto take = [&](int c, double x) {
        const double l = x > -inf ? x : lo[c];
        const double h = x < inf ? x : hi[c];
        lo[c] = l < lo[c] ? l : lo[c];
        hi[c] = h > hi[c] ? h : hi[c];
        if constexpr (Positive) {
            const double p = x > 0 ? x : pos[c];
            pos[c] = p < pos[c] ? p : pos[c];
        }
    };
    int i = from;
    for (; i + 1 < to; i += 2) {
        take(0, valueAt(i));
        take(1, valueAt(i + 1));
    }
    if (i < to)
        take(0, valueAt(i));
    b = Bounds{std::min(lo[0], lo[1]), std::max(hi[0], hi[1]), std::min(pos[0], pos[1])};
}

template <class ValueAt>
bool MinMaxEnvelope::range(int first, int last, double& lo, double& hi, double* minPositive,
                           const ValueAt& valueAt) const
{
    first = std::max(first, 0);
    last = std::min(last, m_size - 1);
    Bounds b = empty();
    auto scanPart = [&b, minPositive, &valueAt](int from, int to) {
        if (minPositive)
            scan<true>(b, from, to, valueAt);
        else
            scan<false>(b, from, to, valueAt);
    };
    if (last >= first) {
        int blockBegin = 0;
        int blockEnd = 0;
        leafBlocks(first, last, &blockBegin, &blockEnd);
        if (blockEnd - blockBegin < 1) {
            scanPart(first, last + 1);
        } else {
            mergeLevel(0, blockBegin, blockEnd, b);
            // The ragged ends are parts of the leaf blocks beside: read only where those could
            // widen what the complete blocks gave, which in a window of many points is seldom.
            const int leftEnd = blockBegin * kLeafSize;
            if (first < leftEnd && mayWiden(blockBegin - 1, b, minPositive != nullptr))
                scanPart(first, leftEnd);
            if (blockEnd * kLeafSize <= last && mayWiden(blockEnd, b, minPositive != nullptr))
                scanPart(blockEnd * kLeafSize, last + 1);
        }
    }
    return finish(b, lo, hi, minPositive);
}
