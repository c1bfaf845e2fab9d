#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Memory for the pages and draw commands read from an archive. A page is a few hundred objects
// that are made together, drawn together and freed together, often on another thread than the
// one that read them. Taking each from the heap costs an allocation and a free per object;
// here they are laid out one after another in blocks of the reading thread, and a block is
// reused whole as soon as the last object in it is freed, by whichever thread frees it. An
// object may outlive its page: its block simply stays until it is gone.
//
// Only objects made while a scope is open on the thread come from the blocks; everything else
// (and anything large) comes from the heap as usual.
class TPageStorage {
public:
    class TScope {
    public:
        TScope();
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;
    };

    static void* Allocate(std::size_t size);
    static void Free(void* memory) noexcept;

    // Blocks holding live objects or being filled, and spare blocks kept for reuse.
    static int64_t BlocksInUse();
    static int64_t SpareBlocks();
};

} // namespace korvex
