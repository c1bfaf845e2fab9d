// The start of korvex-cli's heap in a large page.

#include "cli/large_page_heap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// Whether the system has large pages for the heap at all (a kernel without them refuses the
// advice, and the heap stays as it was).
bool SystemOffersLargePages() {
    return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
}

TEST(LargePageHeap, TheNextBlocksComeFromTheAdvisedLargePage) {
    const uintptr_t page = gPage;
    if (!SystemOffersLargePages()) {
        EXPECT_EQ(page, 0u);
        return;
    }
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

// A worker made by fork copies the large page it shares with the batch; what the heap held
// before stays as it was, and the heap goes on working.
TEST(LargePageHeap, AWorkerTakesACopyOfTheLargePageWithItsContents) {
    if (!SystemOffersLargePages()) {
        EXPECT_FALSE(korvex::TakeOwnLargePage());
        return;
    }
    ASSERT_NE(gPage, 0u);
    // Blocks of the batch's heap with a pattern, up to the end of the large page.
    const auto pattern = [](size_t i) { return std::string(4000, char('a' + i % 26)); };
    std::vector<std::unique_ptr<std::string>> blocks;
    while (blocks.size() < 1000 &&
           (blocks.empty() || uintptr_t(blocks.back()->data()) < gPage + kLargePage - 8192))
        blocks.push_back(std::make_unique<std::string>(pattern(blocks.size())));
    ASSERT_GE(uintptr_t(blocks.back()->data()), gPage + kLargePage - 8192);
    ASSERT_LT(uintptr_t(blocks.back()->data()), gPage + kLargePage);
    std::vector<unsigned char> resident(kLargePage / 4096);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(gPage), kLargePage, resident.data()), 0);
    const bool whole =
        std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool copied = korvex::TakeOwnLargePage();
        int status = copied == whole ? 0 : 1;
        for (size_t i = 0; i < blocks.size(); ++i)
            if (*blocks[i] != pattern(i))
                status = 2;
        blocks.clear();
        for (int i = 0; i < 1000; ++i)
            blocks.push_back(std::make_unique<std::string>(size_t(1 + i), 'x'));
        ::_exit(status);
    }
    int waitStatus = 0;
    ASSERT_EQ(::waitpid(child, &waitStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(waitStatus)) << "the worker ended with signal " << WTERMSIG(waitStatus);
    EXPECT_NE(WEXITSTATUS(waitStatus), 1) << "a page held whole was not copied, or a page held "
                                             "in part was";
    EXPECT_NE(WEXITSTATUS(waitStatus), 2) << "the heap's contents changed";
    EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
    // The batch's own blocks are untouched by the worker.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(*blocks[i], pattern(i));
}

TEST(LargePageHeap, SmallPagesWhenAskedFor) {
    ::setenv("KORVEX_SMALL_PAGES", "1", 1);
    EXPECT_EQ(korvex::PlaceHeapInLargePages(), 0u);
    ::unsetenv("KORVEX_SMALL_PAGES");
}

#endif

} // namespace
