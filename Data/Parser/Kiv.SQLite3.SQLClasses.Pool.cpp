// The memory of the statement model's nodes and list arrays: slabs owned by the thread
// that parses, reused block by block while a parse lives and handed back to the system
// once every node cut from them is gone.
#include "Kiv.SQLite3.SQLClasses.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(DORVANE_ASAN)
#define KIV_NODE_POOL 0 // the address checker must see every node's own allocation
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_NODE_POOL 0
#endif
#endif
#ifndef KIV_NODE_POOL
#define KIV_NODE_POOL 1
#endif

#if KIV_NODE_POOL
#include <malloc.h>
#include <sys/mman.h>

namespace {

// Blocks of 8-byte steps up to 1 KiB (the largest nodes, a column definition, and the
// arrays of most lists).
constexpr std::size_t BlockStep = 8;
static_assert(alignof(TSQLItem) <= BlockStep, "item arrays come from the pools too");
constexpr std::size_t BlockClasses = 128;
constexpr std::size_t MaxBlockBytes = BlockStep * BlockClasses;
// Slabs are aligned to their size, so a block finds its slab, and through it its pool,
// by its address alone.
constexpr std::size_t SlabBytes = 256 * 1024;
// Slabs a pool keeps mapped when its nodes are all gone, so that parsing one short
// statement after another does not map and unmap all the time.
constexpr std::size_t WarmSlabs = 2;
// Each time a pool has given back this many slabs it also asks the C heap to give back
// what the same parse freed there (the texts and lists beside the nodes).
constexpr std::size_t TrimAfterSlabs = 16;

// Slabs that must have emptied before the owner sweeps its lists for their blocks: the
// sweep walks every free block, so it waits until it gives back at least 1 MiB and half
// of the slabs, which keeps the sweeps of one large free to a few.
constexpr std::size_t SweepAfterEmptied = 4;

struct TFreeBlock
{
    TFreeBlock* Next;
};

class TNodePool;

// The head of every slab. Live is the owner's count of blocks handed out from the slab;
// RemoteFrees counts those of them other threads freed since.
struct TSlab
{
    TNodePool* Owner;
    std::int32_t Live;
    std::atomic<std::int32_t> RemoteFrees;
    bool Emptied; // marked during a sweep
};
constexpr std::size_t SlabHeaderBytes = (sizeof(TSlab) + BlockStep - 1) / BlockStep * BlockStep;

TSlab* SlabOf(void* block) noexcept
{
    return reinterpret_cast<TSlab*>(std::uintptr_t(block) & ~std::uintptr_t(SlabBytes - 1));
}

// A fresh slab, aligned to its size; the system's pages are mapped as they are touched.
void* MapSlab()
{
    const std::size_t span = 2 * SlabBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = std::uintptr_t(mapped);
    const std::uintptr_t aligned = (start + SlabBytes - 1) & ~std::uintptr_t(SlabBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + SlabBytes < start + span)
        munmap(reinterpret_cast<void*>(aligned + SlabBytes), start + span - aligned - SlabBytes);
    return reinterpret_cast<void*>(aligned);
}

void UnmapSlab(void* slab) noexcept
{
    munmap(slab, SlabBytes);
}

// One thread's blocks. Only the owning thread takes from it or puts blocks back on its
// lists; a block freed on another thread is only counted off (its room comes back with
// its slab). A slab whose blocks are all free goes back to the system: at once when the
// whole pool is empty, else in a sweep once enough slabs have emptied, so that a few
// long-lived trees (a cache's) do not hold a large parse's memory. The pool itself lives
// until its thread has ended and its last block is gone, whichever comes later.
class TNodePool
{
public:
    TNodePool() = default;
    TNodePool(const TNodePool&) = delete;
    TNodePool& operator=(const TNodePool&) = delete;
    ~TNodePool() { ReleaseAll(); }

    // Owning thread only.
    void* Allocate(std::size_t index)
    {
        if (TFreeBlock* block = FLists[index]) {
            FLists[index] = block->Next;
            ++SlabOf(block)->Live;
            FLive.fetch_add(1, std::memory_order_relaxed);
            return block;
        }
        return Carve(index);
    }

    // Any thread; owner tells whether it is the pool's own thread.
    void Free(void* block, std::size_t index, bool owner) noexcept
    {
        TSlab* const slab = SlabOf(block);
        if (!owner) {
            // The owner may be reading its lists right now, so the block is not put on
            // them; it is counted off, and the last one out of a finished pool frees it.
            slab->RemoteFrees.fetch_add(1, std::memory_order_relaxed);
            if (FLive.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
            return;
        }
        auto* free = static_cast<TFreeBlock*>(block);
        free->Next = FLists[index];
        FLists[index] = free;
        // The owner's own hold is the 1 left: no node of this pool is alive.
        if (FLive.fetch_sub(1, std::memory_order_acq_rel) == 2) {
            Reset();
            return;
        }
        if (--slab->Live == slab->RemoteFrees.load(std::memory_order_relaxed) && slab != FCurrent &&
            ++FEmptied >= std::max(SweepAfterEmptied, FSlabs.size() / 2))
            Sweep();
    }

    // The owning thread ends: the pool goes once its last block is freed.
    void Leave() noexcept
    {
        if (FLive.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    void* Carve(std::size_t index)
    {
        // Blocks freed on other threads bring the count down without reaching the lists:
        // when they were the last, all the room is free again.
        if (FLive.load(std::memory_order_acquire) == 1)
            Reset();
        const std::size_t bytes = (index + 1) * BlockStep;
        if (std::size_t(FEnd - FCursor) < bytes)
            NextSlab();
        void* block = FCursor;
        FCursor += bytes;
        ++FCurrent->Live;
        FLive.fetch_add(1, std::memory_order_relaxed);
        return block;
    }

    void NextSlab()
    {
        // The slab carved up to now may have emptied already.
        if (FCurrent && FCurrent->Live == FCurrent->RemoteFrees.load(std::memory_order_relaxed))
            ++FEmptied;
        void* slab = nullptr;
        if (!FWarm.empty()) {
            slab = FWarm.back();
            FWarm.pop_back();
        } else {
            FSlabs.reserve(FSlabs.size() + 1);
            slab = MapSlab();
            FSlabs.push_back(slab);
        }
        FCurrent = new (slab) TSlab{this, 0, {0}, false};
        FCursor = static_cast<char*>(slab) + SlabHeaderBytes;
        FEnd = static_cast<char*>(slab) + SlabBytes;
    }

    // No node is alive: all blocks are free, so the slabs past the warm reserve go back.
    void Reset() noexcept
    {
        FLists.fill(nullptr);
        const std::size_t keep = std::min(FSlabs.size(), WarmSlabs);
        const std::size_t released = FSlabs.size() - keep;
        for (std::size_t i = keep; i < FSlabs.size(); ++i)
            UnmapSlab(FSlabs[i]);
        FSlabs.resize(keep);
        FWarm.assign(FSlabs.begin(), FSlabs.end());
        FCurrent = nullptr;
        FCursor = nullptr;
        FEnd = nullptr;
        FEmptied = 0;
        Released(released);
    }

    // Some nodes live on: the slabs none of them is in are taken off the lists and go.
    void Sweep() noexcept
    {
        FEmptied = 0;
        std::size_t emptied = 0;
        for (void* slab : FSlabs) {
            auto* head = static_cast<TSlab*>(slab);
            const bool warm = std::find(FWarm.begin(), FWarm.end(), slab) != FWarm.end();
            head->Emptied =
                !warm && head != FCurrent && head->Live == head->RemoteFrees.load(std::memory_order_acquire);
            emptied += head->Emptied;
        }
        if (emptied == 0)
            return;
        for (TFreeBlock*& list : FLists) {
            TFreeBlock** link = &list;
            while (TFreeBlock* block = *link) {
                if (SlabOf(block)->Emptied)
                    *link = block->Next;
                else
                    link = &block->Next;
            }
        }
        std::size_t kept = 0;
        for (void* slab : FSlabs) {
            if (!static_cast<TSlab*>(slab)->Emptied)
                FSlabs[kept++] = slab;
            else
                UnmapSlab(slab);
        }
        FSlabs.resize(kept);
        // Sweeps come seldom (each waits for half the slabs to empty), and the texts
        // beside the nodes went with them: the C heap is trimmed after every one.
        FReleasedSinceTrim = 0;
        malloc_trim(0);
    }

    void Released(std::size_t slabs) noexcept
    {
        FReleasedSinceTrim += slabs;
        if (FReleasedSinceTrim >= TrimAfterSlabs) {
            FReleasedSinceTrim = 0;
            malloc_trim(0);
        }
    }

    std::array<TFreeBlock*, BlockClasses> FLists{};
    TSlab* FCurrent = nullptr; // the slab being carved
    char* FCursor = nullptr;
    char* FEnd = nullptr;
    std::vector<void*> FSlabs;          // every slab mapped
    std::vector<void*> FWarm;           // mapped slabs not yet carved since the last reset
    std::size_t FEmptied = 0;           // slabs seen emptying since the last sweep
    std::size_t FReleasedSinceTrim = 0; // slabs unmapped since the C heap was last trimmed
    std::atomic<std::int64_t> FLive{1}; // blocks handed out and not freed, plus the thread's hold

    void ReleaseAll() noexcept
    {
        for (void* slab : FSlabs)
            UnmapSlab(slab);
        FSlabs.clear();
    }
};

// The thread's pool; made on its first node, left when the thread ends.
struct TPoolHolder
{
    TNodePool* Pool = nullptr;
    TPoolHolder() = default;
    TPoolHolder(const TPoolHolder&) = delete;
    TPoolHolder& operator=(const TPoolHolder&) = delete;
    ~TPoolHolder()
    {
        Gone = true;
        if (Pool)
            std::exchange(Pool, nullptr)->Leave();
    }
    // Trivially destroyed, so still readable in the thread's last moments.
    static thread_local bool Gone;
};

thread_local bool TPoolHolder::Gone = false;
thread_local TPoolHolder GNodePool;

// Nodes made or freed in a thread's last moments, after its pool was left (the static
// destructors of the main thread among them): one pool of no thread, behind a lock.
struct TOrphanPool
{
    std::mutex Lock;
    TNodePool Pool; // guarded by Lock; never left, so never freed
};

TOrphanPool& OrphanPool()
{
    static TOrphanPool* const orphan = new TOrphanPool; // outlives every thread's pool
    return *orphan;
}

} // namespace

void* TSQLBase::operator new(std::size_t size)
{
    if (size == 0 || size > MaxBlockBytes)
        return ::operator new(size);
    const std::size_t index = (size - 1) / BlockStep;
    if (TPoolHolder::Gone) [[unlikely]] {
        TOrphanPool& orphan = OrphanPool();
        const std::lock_guard lock(orphan.Lock);
        return orphan.Pool.Allocate(index);
    }
    if (!GNodePool.Pool) [[unlikely]]
        GNodePool.Pool = new TNodePool;
    return GNodePool.Pool->Allocate(index);
}

void TSQLBase::operator delete(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (size == 0 || size > MaxBlockBytes) {
        ::operator delete(block);
        return;
    }
    const std::size_t index = (size - 1) / BlockStep;
    TNodePool* const pool = SlabOf(block)->Owner;
    if (!TPoolHolder::Gone && pool == GNodePool.Pool) [[likely]] {
        pool->Free(block, index, true);
        return;
    }
    TOrphanPool& orphan = OrphanPool();
    if (pool == &orphan.Pool) {
        const std::lock_guard lock(orphan.Lock);
        pool->Free(block, index, true);
        return;
    }
    pool->Free(block, index, false);
}
#else
void* TSQLBase::operator new(std::size_t size)
{
    return ::operator new(size);
}

void TSQLBase::operator delete(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}
#endif
