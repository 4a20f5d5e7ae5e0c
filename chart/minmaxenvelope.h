#pragma once

#include <QVector>

#include <cmath>

// The values of a series in arrival order, with a min/max summary over blocks of them kept up to
// date as they arrive: the smallest and largest value of any index range costs O(log n) instead
// of a scan. Values that are not finite (NaN, infinite) are gaps: they never enter a minimum or
// a maximum.
class MinMaxEnvelope
{
public:
    MinMaxEnvelope();

    // Amortized O(1).
    void append(double value);
    void clear();
    int size() const { return m_values.size(); }
    int capacity() const { return m_values.capacity(); }
    void reserve(int count) { m_values.reserve(count); }
    double value(int index) const { return m_values.at(index); }
    const double* values() const { return m_values.constData(); }

    // Smallest and largest finite value of indices first .. last (both included, clamped to the
    // values there are). False when none of them is finite; lo and hi are then left alone.
    // minPositive, when given, receives the smallest value above 0 (infinity when there is none),
    // what a logarithmic axis can show.
    bool range(int first, int last, double& lo, double& hi, double* minPositive = nullptr) const;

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

    QVector<double> m_values;
    // m_levels[0] summarises blocks of kLeafSize values, every level above kFanOut blocks of the
    // level below. Only complete blocks are listed; m_pending holds the one being filled per level.
    QVector<QVector<Bounds>> m_levels;
    QVector<Bounds> m_pending;
    QVector<int> m_pendingCount;
};
