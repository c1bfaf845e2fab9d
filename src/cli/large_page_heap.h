#pragma once

#include <cstdint>

namespace korvex {

// Short runs of the command line spent much of their time in page faults: the first megabytes
// of heap a run takes (the program's registries, the first archive's pages, the compressor)
// were handed out by the system one 4 KiB page at a time, each with a fault of its own, and in
// a virtual machine a fault costs 10 to 15 microseconds. This puts the start of the heap in one
// large page (2 MiB), which takes one fault. Where the system offers no large pages, the advice
// is ignored and nothing else changes.
//
// To be called before anything else of the program allocates (from a constructor of the program
// with an early priority). Returns where the large page begins, or 0 when the heap stays as it
// was: in the sanitizer builds, which bring their own heap, or when KORVEX_SMALL_PAGES is set.
uintptr_t PlaceHeapInLargePages();

// For a worker process just made by fork, before it allocates: the large page it shares with
// the process it was made from becomes a copy of its own, made in one step. Otherwise each of
// the worker's first writes into it would copy a small page with a fault of its own, and the
// rest of its heap would lose the large page. False when there is nothing to copy (the heap
// is in small pages) or the copy could not be made; the shared page then stays.
bool TakeOwnLargePage();

} // namespace korvex
