#include "minmaxenvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

MinMaxEnvelope::MinMaxEnvelope()
{
    clear();
}

MinMaxEnvelope::Bounds MinMaxEnvelope::empty()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, -inf, inf};
}

bool MinMaxEnvelope::mayWiden(int block, const Bounds& b, bool positive) const
{
    const int complete = m_levels.isEmpty() ? 0 : m_levels.first().size();
    if (block < 0 || block > complete)
        return true;
    const Bounds& whole = block < complete ? m_levels.first().at(block) : m_pending.first();
    return whole.lo < b.lo || whole.hi > b.hi || (positive && whole.pos < b.pos);
}

void MinMaxEnvelope::clear()
{
    m_size = 0;
    m_levels = QVector<QVector<Bounds>>();
    m_pending = QVector<Bounds>{empty()};
    m_pendingCount = QVector<int>{0};
}

void MinMaxEnvelope::append(double value)
{
    ++m_size;
    Bounds carry = empty();
    if (!isGap(value))
        carry = Bounds{value, value, value > 0 ? value : carry.pos};
    // A completed block passes its bounds one level up, as a carry runs through a counter.
    for (int level = 0;; ++level) {
        if (level == m_pending.size()) {
            m_pending.append(empty());
            m_pendingCount.append(0);
        }
        merge(m_pending[level], carry);
        const int full = level == 0 ? kLeafSize : kFanOut;
        if (++m_pendingCount[level] < full)
            return;
        if (level == m_levels.size())
            m_levels.append(QVector<Bounds>());
        carry = m_pending.at(level);
        m_levels[level].append(carry);
        m_pending[level] = empty();
        m_pendingCount[level] = 0;
    }
}

// Bounds of the complete blocks begin .. end - 1 of a level.
void MinMaxEnvelope::mergeLevel(int level, int begin, int end, Bounds& into) const
{
    // Gathered in a local: into could be one of the blocks for all the compiler knows, which
    // would send every step through memory.
    Bounds acc = into;
    auto mergeBlocks = [&acc](const Bounds* blocks, int from, int to) {
        for (int b = from; b < to; ++b)
            merge(acc, blocks[b]);
    };
    while (begin < end) {
        const Bounds* blocks = m_levels.at(level).constData();
        const bool top = level + 1 >= m_levels.size();
        if (top || end - begin < 2 * kFanOut) {
            mergeBlocks(blocks, begin, end);
            break;
        }
        // The ragged ends here, the aligned middle one level up.
        const int upBegin = (begin + kFanOut - 1) / kFanOut;
        const int upEnd = std::min(end / kFanOut, m_levels.at(level + 1).size());
        mergeBlocks(blocks, begin, upBegin * kFanOut);
        mergeBlocks(blocks, upEnd * kFanOut, end);
        begin = upBegin;
        end = upEnd;
        ++level;
    }
    into = acc;
}

void MinMaxEnvelope::leafBlocks(int first, int last, int* begin, int* end) const
{
    *begin = (first + kLeafSize - 1) / kLeafSize;
    *end = m_levels.isEmpty() ? 0 : std::min((last + 1) / kLeafSize, m_levels.first().size());
}

bool MinMaxEnvelope::finish(const Bounds& b, double& lo, double& hi, double* minPositive)
{
    if (minPositive)
        *minPositive = b.pos;
    if (b.lo > b.hi)
        return false;
    lo = b.lo;
    hi = b.hi;
    return true;
}
