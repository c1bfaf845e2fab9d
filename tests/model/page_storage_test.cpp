// Pages and draw commands read from an archive share blocks of memory: the blocks must come
// back whole when their objects are gone, whichever thread frees them, and must stay while any
// object in them lives.

#include "model/draw_text.h"
#include "model/page.h"
#include "model/page_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace korvex {
namespace {

std::unique_ptr<TppPage> PageOfTexts(int count, const std::string& prefix) {
    auto page = std::make_unique<TppPage>();
    for (int i = 0; i < count; ++i) {
        auto text = std::make_unique<TppDrawText>();
        text->FText = prefix + std::to_string(i) + " mit einem Text länger als ein kurzer String";
        page->AddDrawCommand(std::move(text));
    }
    return page;
}

// Runs `work` on a thread of its own, so that the block the thread fills is given back when
// the thread ends.
template <typename F> void OnItsOwnThread(F work) {
    std::thread thread(work);
    thread.join();
}

TEST(PageStorageTest, BlocksComeBackWhenTheirLastObjectIsFreedOnAnyThread) {
    const int64_t before = TPageStorage::BlocksInUse();
    std::unique_ptr<TppPage> page;
    OnItsOwnThread([&] {
        {
            const TPageStorage::TScope scope;
            page = PageOfTexts(400, "Zeile ");
        }
        // Texts of about a kilobyte each: several blocks.
        EXPECT_GE(TPageStorage::BlocksInUse() - before, 3);
        // Outside a scope objects come from the heap.
        const int64_t inUse = TPageStorage::BlocksInUse();
        auto loose = PageOfTexts(50, "lose ");
        EXPECT_EQ(TPageStorage::BlocksInUse(), inUse);
    });
    // The reading thread has ended; the page's blocks stay while the page lives.
    EXPECT_GE(TPageStorage::BlocksInUse() - before, 3);
    ASSERT_EQ(page->GetDrawCommandCount(), 400);
    EXPECT_EQ(static_cast<TppDrawText*>(page->GetDrawCommandForIndex(399))->FText.substr(0, 9),
              "Zeile 399");
    // Freed on yet another thread, the blocks come back whole and are kept for reuse.
    OnItsOwnThread([&] { page.reset(); });
    EXPECT_EQ(TPageStorage::BlocksInUse(), before);
    EXPECT_GE(TPageStorage::SpareBlocks(), 3);
}

TEST(PageStorageTest, AnObjectThatOutlivesItsPageKeepsItsBlock) {
    const int64_t before = TPageStorage::BlocksInUse();
    std::unique_ptr<TppRelative> kept;
    OnItsOwnThread([&] {
        std::unique_ptr<TppPage> page;
        {
            const TPageStorage::TScope outer;
            const TPageStorage::TScope nested; // scopes nest
            page = PageOfTexts(20, "Seite ");
        }
        kept = page->RemoveChild(page->Child(7));
        ASSERT_TRUE(kept);
        page.reset();
    });
    // The block of the kept text is still in use, and the text still reads.
    EXPECT_EQ(TPageStorage::BlocksInUse() - before, 1);
    EXPECT_EQ(static_cast<TppDrawText&>(*kept).FText.substr(0, 7), "Seite 7");
    kept.reset();
    EXPECT_EQ(TPageStorage::BlocksInUse(), before);
}

TEST(PageStorageTest, LargeObjectsComeFromTheHeapEvenInAScope) {
    OnItsOwnThread([] {
        const int64_t before = TPageStorage::BlocksInUse();
        const TPageStorage::TScope scope;
        void* large = TPageStorage::Allocate(64 * 1024);
        EXPECT_EQ(TPageStorage::BlocksInUse(), before);
        TPageStorage::Free(large);
        void* small = TPageStorage::Allocate(100);
        EXPECT_EQ(TPageStorage::BlocksInUse(), before + 1);
        TPageStorage::Free(small);
        TPageStorage::Free(nullptr);
    });
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build still sees a draw command read after it was freed, though its memory
// stays in a block.
TEST(PageStorageDeathTest, TheSanitizerSeesAFreedCommandReadAgain) {
    const auto readAfterFree = [] {
        std::unique_ptr<TppPage> page;
        {
            const TPageStorage::TScope scope;
            page = PageOfTexts(3, "frei ");
        }
        const auto* freed = static_cast<const TppDrawText*>(page->GetDrawCommandForIndex(1));
        page->FreeChildren();
        volatile int32_t angle = freed->FAngle;
        (void)angle;
    };
    EXPECT_DEATH(readAfterFree(), "use-after-poison");
}
#endif

} // namespace
} // namespace korvex
