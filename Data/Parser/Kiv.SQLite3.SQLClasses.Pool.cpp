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
// A pool past this many slabs maps them in chunks, fewer calls for a large parse. Each slab
// is filled with pages as it is first carved, in one call rather than a fault per page
// (faults are dear on these machines), so a chunk holds no memory for slabs never used:
// huge pages would make the whole chunk resident at its first touch.
constexpr std::size_t SlabsBeforeChunks = 4;
constexpr std::size_t ChunkBytes = 2 * 1024 * 1024;
constexpr std::size_t SlabsPerChunk = ChunkBytes / SlabBytes;
// A pool that gave back at least this many slabs also asks the C heap to give back what
// the same parse freed there (the texts and lists beside the nodes).
constexpr std::size_t TrimAfterSlabs = 16;

struct TFreeBlock
{
    TFreeBlock* Next;
};

class TNodePool;

struct TSlab
{
    TNodePool* Owner;
};
constexpr std::size_t SlabHeaderBytes = (sizeof(TSlab) + BlockStep - 1) / BlockStep * BlockStep;

TSlab* SlabOf(void* block) noexcept
{
    return reinterpret_cast<TSlab*>(std::uintptr_t(block) & ~std::uintptr_t(SlabBytes - 1));
}

// Fresh memory of bytes, aligned to its size (a power of two), with no pages yet.
void* MapAligned(std::size_t bytes)
{
    const std::size_t span = 2 * bytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = std::uintptr_t(mapped);
    const std::uintptr_t aligned = (start + bytes - 1) & ~std::uintptr_t(bytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + bytes < start + span)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + span - aligned - bytes);
    return reinterpret_cast<void*>(aligned);
}

// A slab is carved from end to end: its pages are made in one call, not one fault each
// (older kernels refuse and fault them in as before).
void Populate(void* slab) noexcept
{
#ifdef MADV_POPULATE_WRITE
    madvise(slab, SlabBytes, MADV_POPULATE_WRITE);
#else
    (void)slab;
#endif
}

void UnmapSlab(void* slab) noexcept
{
    munmap(slab, SlabBytes);
}

// One thread's blocks. Only the owning thread takes from it or puts blocks back on its
// lists; a block freed on another thread is only counted off, and its room comes back
// when the whole pool is reset. The pool itself lives until its thread has ended and its
// last block is gone, whichever comes later.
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
            FLive.fetch_add(1, std::memory_order_relaxed);
            return block;
        }
        return Carve(index);
    }

    // Any thread; owner tells whether it is the pool's own thread.
    void Free(void* block, std::size_t index, bool owner) noexcept
    {
        if (!owner) {
            // The owner may be reading its lists right now, so the block is not put on
            // them; it is counted off, and the last one out of a finished pool frees it.
            if (FLive.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
            return;
        }
        auto* free = static_cast<TFreeBlock*>(block);
        free->Next = FLists[index];
        FLists[index] = free;
        // The owner's own hold is the 1 left: no node of this pool is alive.
        if (FLive.fetch_sub(1, std::memory_order_acq_rel) == 2)
            Reset();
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
        FLive.fetch_add(1, std::memory_order_relaxed);
        return block;
    }

    void NextSlab()
    {
        if (FNextWarm == FSlabs.size()) {
            if (FSlabs.size() < SlabsBeforeChunks) {
                FSlabs.reserve(FSlabs.size() + 1);
                FSlabs.push_back(MapAligned(SlabBytes));
            } else {
                // The chunk's other slabs wait as mapped ones; each goes back on its own.
                FSlabs.reserve(FSlabs.size() + SlabsPerChunk);
                char* const chunk = static_cast<char*>(MapAligned(ChunkBytes));
                for (std::size_t i = 0; i < SlabsPerChunk; ++i)
                    FSlabs.push_back(chunk + i * SlabBytes);
            }
        }
        void* const slab = FSlabs[FNextWarm++];
        // The slabs kept warm by a reset have their pages already.
        if (FNextWarm > FPopulated) {
            Populate(slab);
            FPopulated = FNextWarm;
        }
        static_cast<TSlab*>(slab)->Owner = this;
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
        FPopulated = std::min(FPopulated, keep);
        FNextWarm = 0;
        FCursor = nullptr;
        FEnd = nullptr;
        if (released >= TrimAfterSlabs)
            malloc_trim(0);
    }

    std::array<TFreeBlock*, BlockClasses> FLists{};
    char* FCursor = nullptr;
    char* FEnd = nullptr;
    std::vector<void*> FSlabs;          // every slab mapped, the ones in use first
    std::size_t FNextWarm = 0;          // FSlabs from here on are mapped but not yet carved
    std::size_t FPopulated = 0;         // FSlabs below it have their pages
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
