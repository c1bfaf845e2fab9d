#include "cli/large_page_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace korvex {

// The sanitizers bring their own heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

uintptr_t PlaceHeapInLargePages() {
    return 0;
}

bool TakeOwnLargePage() {
    return false;
}

#else

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
// The heap grows by at least this much at a time (the allocator's own default is 128 KiB).
constexpr int kHeapRoom = 4 << 20;
// Larger blocks (whole images, big archives) are mapped one by one as before, so that they go
// back to the system as soon as they are freed.
constexpr int kOwnMappingFrom = 4 << 20;

// Where the large page begins; 0: the heap stays in small pages.
uintptr_t gLargePage = 0;

uintptr_t LargePageAbove(uintptr_t address) {
    return (address + kLargePage - 1) & ~(kLargePage - 1);
}

uintptr_t Break() {
    return reinterpret_cast<uintptr_t>(sbrk(0));
}

} // namespace

uintptr_t PlaceHeapInLargePages() {
    if (std::getenv("KORVEX_SMALL_PAGES"))
        return 0;
    // Blocks of up to a few megabytes from the heap rather than mappings of their own, so that
    // the first of them share the large page.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TOP_PAD, kHeapRoom);
    const uintptr_t end = Break();
    if (end == uintptr_t(-1))
        return 0;
    // A page touched before the advice below keeps its 2 MiB in small pages, so the heap grows
    // next from one page short of a boundary: that page takes the allocator's bookkeeping. The
    // allocator takes a break moved by someone else in its stride; the bytes skipped are never
    // touched.
    const uintptr_t boundary = LargePageAbove(end + kPage);
    const uintptr_t start = boundary - kPage;
    if (start != end && sbrk(intptr_t(start - end)) == reinterpret_cast<void*>(-1))
        return 0;
    // What is left of the heap so far is taken, all but the least the allocator keeps, so that
    // a small block after it makes the allocator grow the heap, by the block and the room; both
    // are given back at once. Should the first block come from elsewhere, the heap does not grow
    // and stays as it was.
    const size_t left = mallinfo2().keepcost;
    void* volatile rest = left > 64 ? std::malloc(left - 40) : nullptr;
    void* volatile probe = std::malloc(32);
    std::free(probe);
    std::free(rest);
    // Only the first large page: beyond it a run's heap grows by amounts that vary with the
    // archive, and large pages there would make its memory grow in steps of 2 MiB.
    if (Break() < boundary + kLargePage ||
        ::madvise(reinterpret_cast<void*>(boundary), kLargePage, MADV_HUGEPAGE) != 0)
        return 0;
    gLargePage = boundary;
    return boundary;
}

bool TakeOwnLargePage() {
    if (gLargePage == 0)
        return false;
    void* const page = reinterpret_cast<void*>(gLargePage);
    // Only a page held whole is worth copying: where the system gave small pages, reading the
    // parts never touched would fault in each of them. (On the stack: a block from the heap
    // would be a first write into the shared page.)
    unsigned char resident[kLargePage / kPage];
    if (::mincore(page, kLargePage, resident) != 0 ||
        std::any_of(std::begin(resident), std::end(resident),
                    [](unsigned char r) { return !(r & 1); }))
        return false;
    // A fresh large page elsewhere, filled with the shared one's bytes, then moved into its place.
    char* const area = static_cast<char*>(::mmap(nullptr, 2 * kLargePage, PROT_READ | PROT_WRITE,
                                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (area == MAP_FAILED)
        return false;
    char* const fresh = reinterpret_cast<char*>(LargePageAbove(uintptr_t(area)));
    if (fresh > area)
        ::munmap(area, size_t(fresh - area));
    ::munmap(fresh + kLargePage, size_t(area + 2 * kLargePage - (fresh + kLargePage)));
    if (::madvise(fresh, kLargePage, MADV_HUGEPAGE) != 0) {
        ::munmap(fresh, kLargePage);
        return false;
    }
    std::memcpy(fresh, page, kLargePage);
    if (::mremap(fresh, kLargePage, kLargePage, MREMAP_MAYMOVE | MREMAP_FIXED, page) ==
        MAP_FAILED) {
        ::munmap(fresh, kLargePage);
        return false;
    }
    return true;
}

#endif

} // namespace korvex
