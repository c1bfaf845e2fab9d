// The start of korvex-cli's heap in a large page.

#include "cli/large_page_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

// As in the program: before the static objects of the test are made.
uintptr_t gPage = 0;
__attribute__((constructor(101))) void SetUpHeap() {
    gPage = korvex::PlaceHeapInLargePages();
}

// The "VmFlags" line of the mapping that holds `address`, from /proc/self/smaps.
std::string FlagsOfMapping(uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line + " ";
    }
    return "";
}

TEST(LargePageHeap, TheNextBlocksComeFromTheAdvisedLargePage) {
    const uintptr_t page = gPage;
    ASSERT_NE(page, 0u) << "the heap was left as it was";
    EXPECT_EQ(page % kLargePage, 0u);
    // "hg": the system may back the range with a large page.
    EXPECT_NE(FlagsOfMapping(page).find(" hg "), std::string::npos) << FlagsOfMapping(page);
    EXPECT_EQ(FlagsOfMapping(page - 1).find(" hg "), std::string::npos);
    // A block larger than anything the heap had free comes from the large page (it may begin in
    // the small page in front of it, which holds the allocator's bookkeeping), also one that was
    // mapped on its own before.
    constexpr size_t kSize = 300 << 10;
    char* block = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(block, nullptr);
    block[0] = block[kSize - 1] = 1;
    EXPECT_GE(uintptr_t(block), page - 4096);
    EXPECT_LE(uintptr_t(block) + kSize, page + kLargePage);
    std::free(block);
}

TEST(LargePageHeap, SmallPagesWhenAskedFor) {
    ::setenv("KORVEX_SMALL_PAGES", "1", 1);
    EXPECT_EQ(korvex::PlaceHeapInLargePages(), 0u);
    ::unsetenv("KORVEX_SMALL_PAGES");
}

#endif

} // namespace
