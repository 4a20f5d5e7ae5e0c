#include "slabpool.h"

#include <cstdint>
#include <new>

// At the start of a region's memory, before its first slab.
struct SlabPool::Region
{
    char* firstSlab = nullptr;
    int carved = 0; // slabs made so far
    int busy = 0;   // slabs holding an object
};

// At the start of every slab; the slots follow it.
struct SlabPool::Slab
{
    Slab* prev = nullptr;
    Slab* next = nullptr;
    void* freeSlots = nullptr; // released slots, each holding the next one's address
    Region* region = nullptr;
    int live = 0;
    int used = 0; // slots handed out from the untouched end so far
    bool open = false;
};

namespace {

// Slabs lie on multiples of their size: a slot's slab is its address with the low bits cleared.
std::uintptr_t slabStart(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(SlabPool::kSlabBytes - 1);
}

// One slab more than the region holds: room to move the first onto a multiple of the size.
const std::size_t kRegionBytes = (SlabPool::kSlabsPerRegion + 1) * SlabPool::kSlabBytes;

} // namespace

SlabPool::SlabPool(std::size_t slotBytes)
    : m_slotBytes(slotBytes), m_firstSlot(int((sizeof(Slab) + slotBytes - 1) / slotBytes)),
      m_slotsPerSlab(int(kSlabBytes / slotBytes) - m_firstSlot)
{
}

SlabPool::~SlabPool()
{
    // Regions still holding objects stay: their objects may yet be released into them. An
    // empty region's slabs are all open.
    while (m_open) {
        if (m_open->region->busy == 0)
            freeRegion(m_open->region);
        else
            unlink(m_open);
    }
}

char* SlabPool::slot(Slab* slab, int index) const
{
    return reinterpret_cast<char*>(slab) + (std::size_t(m_firstSlot) + std::size_t(index)) * m_slotBytes;
}

SlabPool::Slab* SlabPool::newSlab()
{
    if (!m_carving || m_carving->carved == kSlabsPerRegion) {
        auto* memory = static_cast<char*>(::operator new(kRegionBytes));
        const std::uintptr_t afterHeader = reinterpret_cast<std::uintptr_t>(memory + sizeof(Region));
        auto* first =
            reinterpret_cast<char*>(slabStart(reinterpret_cast<void*>(afterHeader + kSlabBytes - 1)));
        m_carving = new (memory) Region;
        m_carving->firstSlab = first;
        ++m_regions;
        ++m_emptyRegions;
    }
    auto* slab = new (m_carving->firstSlab + std::size_t(m_carving->carved++) * kSlabBytes) Slab;
    slab->region = m_carving;
    return slab;
}

void SlabPool::freeRegion(Region* region)
{
    for (int i = 0; i < region->carved; ++i) {
        auto* slab = reinterpret_cast<Slab*>(region->firstSlab + std::size_t(i) * kSlabBytes);
        if (slab->open)
            unlink(slab);
        slab->~Slab();
    }
    if (m_carving == region)
        m_carving = nullptr;
    --m_regions;
    --m_emptyRegions;
    region->~Region();
    ::operator delete(static_cast<void*>(region));
}

void SlabPool::link(Slab* slab, bool first)
{
    slab->open = true;
    if (!m_open) {
        slab->prev = slab->next = slab;
        m_open = slab;
        return;
    }
    // A circle: the last slab is the first one's previous.
    slab->next = m_open;
    slab->prev = m_open->prev;
    m_open->prev->next = slab;
    m_open->prev = slab;
    if (first)
        m_open = slab;
}

void SlabPool::unlink(Slab* slab)
{
    slab->open = false;
    if (slab->next == slab) {
        m_open = nullptr;
    } else {
        slab->prev->next = slab->next;
        slab->next->prev = slab->prev;
        if (m_open == slab)
            m_open = slab->next;
    }
    slab->prev = slab->next = nullptr;
}

void* SlabPool::allocate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        link(newSlab(), true);
    Slab* s = m_open;
    void* p = nullptr;
    if (s->freeSlots) {
        p = s->freeSlots;
        s->freeSlots = *static_cast<void**>(p);
    } else {
        p = slot(s, s->used++);
    }
    if (s->live++ == 0 && s->region->busy++ == 0)
        --m_emptyRegions;
    ++m_live;
    if (!s->freeSlots && s->used == m_slotsPerSlab)
        unlink(s);
    return p;
}

void SlabPool::release(void* p)
{
    if (!p)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* s = reinterpret_cast<Slab*>(slabStart(p));
    *static_cast<void**>(p) = s->freeSlots;
    s->freeSlots = p;
    --m_live;
    // Behind the slab being filled, so that objects made in a row stay together.
    if (!s->open)
        link(s, false);
    if (--s->live > 0 || --s->region->busy > 0)
        return;
    if (++m_emptyRegions > 1)
        freeRegion(s->region);
}

int SlabPool::regionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_regions;
}

long long SlabPool::liveCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_live;
}
