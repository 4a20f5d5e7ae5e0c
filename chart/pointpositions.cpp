/*
 * Finds the first position at or right of x by binary search over the never decreasing entries,
 * and copies every position into a vector.
 */
#include "pointpositions.h"

int PointPositions::lowerBound(int x) const
{
    int lo = 0;
    int hi = m_count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (at(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

PointPositions::operator QVector<int>() const
{
    QVector<int> v;
    v.reserve(m_count);
    for (int k = 0; k < m_count; ++k)
        v.append(at(k));
    return v;
}
