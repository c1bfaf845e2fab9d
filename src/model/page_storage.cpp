/*
 * Lays out small objects created while a TScope is open on the calling thread one after another in
 * that thread's 128 KiB block. Each object is preceded by a THeader that records its block and its
 * rounded size. A block's Live counter holds one reference for the filling thread plus one per
 * object. Free and the filler's switch to a new block both go through Release. Whichever call
 * drops the count to zero returns the block to a mutex-guarded spare list, up to kSpareLimit, or
 * to the heap. Large objects, and any made outside a scope, come from the heap with a null block
 * in the header.
 */
#include "model/page_storage.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KORVEX_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KORVEX_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KORVEX_POISON(address, size) ((void)(address), (void)(size))
#define KORVEX_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace korvex {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
// Objects larger than this come from the heap: a block holds at least eight of them.
constexpr std::size_t kLargest = kBlockSize / 8;
// Spare blocks kept for reuse; more are given back to the heap.
constexpr std::size_t kSpareLimit = 32;
// TBlock and THeader are aligned to this value and every size is rounded up to it, so each header
// placed after the counter stays aligned.
constexpr std::size_t kAlignment = alignof(std::max_align_t);

struct alignas(kAlignment) TBlock {
    // Live objects in the block, plus one while a thread fills it.
    std::atomic<uint32_t> Live{0};
};

// In front of every object: its block (null for one from the heap) and its size.
struct alignas(kAlignment) THeader {
    TBlock* Block;
    std::size_t Size;
};

// Counts blocks from NewBlock until the Release that drops their count to zero.
std::atomic<int64_t> gBlocksInUse{0};

struct TSpares {
    std::mutex Lock;
    std::vector<TBlock*> Blocks;
};

// Never destroyed: a thread may free a page while the program ends.
TSpares& Spares() {
    static auto* const spares = new TSpares;
    return *spares;
}

TBlock* NewBlock() {
    TBlock* block = nullptr;
    {
        TSpares& spares = Spares();
        std::lock_guard<std::mutex> guard(spares.Lock);
        if (!spares.Blocks.empty()) {
            block = spares.Blocks.back();
            spares.Blocks.pop_back();
        }
    }
    if (!block) {
        void* memory = ::operator new(kBlockSize, std::align_val_t(kAlignment));
        block = new (memory) TBlock;
        // A fresh block is poisoned under AddressSanitizer after its counter. Allocate unpoisons
        // each object's bytes as it hands them out, and Free poisons them again.
        KORVEX_POISON(reinterpret_cast<char*>(block) + sizeof(TBlock), kBlockSize - sizeof(TBlock));
    }
    // Count 1 is the filling thread's own reference, so the block is not recycled while objects
    // still go into it, even if every object so far has been freed.
    block->Live.store(1, std::memory_order_relaxed);
    gBlocksInUse.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Release(TBlock* block) {
    // acq_rel makes every thread's writes to the block's objects visible before the last reference
    // recycles the block.
    if (block->Live.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    gBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
    {
        TSpares& spares = Spares();
        std::lock_guard<std::mutex> guard(spares.Lock);
        if (spares.Blocks.size() < kSpareLimit) {
            spares.Blocks.push_back(block);
            return;
        }
    }
    block->~TBlock();
    ::operator delete(block, std::align_val_t(kAlignment));
}

// The block a thread fills, and how far.
struct TThreadBlock {
    TBlock* Block = nullptr;
    char* Next = nullptr;
    char* End = nullptr;
    int Scopes = 0;
    ~TThreadBlock() {
        if (Block)
            Release(Block);
    }
};

thread_local TThreadBlock tThreadBlock;

} // namespace

TPageStorage::TScope::TScope() {
    ++tThreadBlock.Scopes;
}

TPageStorage::TScope::~TScope() {
    --tThreadBlock.Scopes;
}

void* TPageStorage::Allocate(std::size_t size) {
    // With an alignment of 16, a 40-byte request gives (40 + 15) / 16 * 16 = 48 bytes; with a
    // 16-byte header, needed is 64.
    const std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    TThreadBlock& own = tThreadBlock;
    if (own.Scopes == 0 || rounded > kLargest) {
        auto* header = static_cast<THeader*>(
            ::operator new(sizeof(THeader) + rounded, std::align_val_t(kAlignment)));
        header->Block = nullptr;
        header->Size = rounded;
        return header + 1;
    }
    const std::size_t needed = sizeof(THeader) + rounded;
    // When the rest of the block is too small, the filler's reference is dropped and a new block
    // is started. The old block stays until its remaining objects are freed.
    if (!own.Block || std::size_t(own.End - own.Next) < needed) {
        if (own.Block)
            Release(own.Block);
        own.Block = NewBlock();
        own.Next = reinterpret_cast<char*>(own.Block) + sizeof(TBlock);
        own.End = reinterpret_cast<char*>(own.Block) + kBlockSize;
    }
    auto* header = reinterpret_cast<THeader*>(own.Next);
    own.Next += needed;
    KORVEX_UNPOISON(header, needed);
    header->Block = own.Block;
    header->Size = rounded;
    own.Block->Live.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

void TPageStorage::Free(void* memory) noexcept {
    if (!memory)
        return;
    THeader* header = static_cast<THeader*>(memory) - 1;
    TBlock* block = header->Block;
    if (!block) {
        ::operator delete(header, std::align_val_t(kAlignment));
        return;
    }
    KORVEX_POISON(header, sizeof(THeader) + header->Size);
    Release(block);
}

int64_t TPageStorage::BlocksInUse() {
    return gBlocksInUse.load(std::memory_order_relaxed);
}

int64_t TPageStorage::SpareBlocks() {
    TSpares& spares = Spares();
    std::lock_guard<std::mutex> guard(spares.Lock);
    return int64_t(spares.Blocks.size());
}

} // namespace korvex
