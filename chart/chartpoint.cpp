#include "chartpoint.h"

#include "slabpool.h"

// A time, a value and a label of two shared texts: millions of points fill slabs of these.
static_assert(sizeof(ChartPoint) <= 4 * sizeof(void*), "a chart point grew");

void* ChartPoint::operator new(std::size_t size)
{
    if (size != sizeof(ChartPoint))
        return ::operator new(size);
    return pool().allocate();
}

void ChartPoint::operator delete(void* p, std::size_t size)
{
    if (size != sizeof(ChartPoint)) {
        ::operator delete(p);
        return;
    }
    pool().release(p);
}

SlabPool& ChartPoint::pool()
{
    // Never destroyed: a point deleted during the program's exit still has its pool.
    static SlabPool* const points = new SlabPool(sizeof(ChartPoint));
    return *points;
}
