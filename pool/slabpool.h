#pragma once

#include <cstddef>
#include <mutex>

// Room for many small objects of one size, carved from slabs of 16 KiB: no allocator header per
// object, and objects made one after another lie next to each other. Slabs come from the heap
// 64 at a time, in one region; a region whose objects are all gone goes back to the heap (one
// empty region is kept for the next objects). Safe to use from any thread.
class SlabPool
{
public:
    // slotBytes: the objects' size; at least a pointer's, a multiple of the pointer's alignment.
    explicit SlabPool(std::size_t slotBytes);
    ~SlabPool();
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;

    void* allocate();
    // slot must come from allocate() of this pool.
    void release(void* slot);

    int slotsPerSlab() const { return m_slotsPerSlab; }
    // Regions held, an empty one included.
    int regionCount() const;
    // Objects handed out and not yet released.
    long long liveCount() const;

    static constexpr std::size_t kSlabBytes = 16 * 1024;
    static constexpr int kSlabsPerRegion = 64;

private:
    struct Region;
    struct Slab;
    Slab* newSlab();
    void freeRegion(Region* region);
    void link(Slab* slab, bool first);
    void unlink(Slab* slab);
    char* slot(Slab* slab, int index) const;

    const std::size_t m_slotBytes;
    const int m_firstSlot;
    const int m_slotsPerSlab;
    mutable std::mutex m_mutex;
    // Slabs with a free slot; objects are taken from the first.
    Slab* m_open = nullptr;
    // The region new slabs are carved from.
    Region* m_carving = nullptr;
    int m_regions = 0;
    int m_emptyRegions = 0;
    long long m_live = 0;
};
