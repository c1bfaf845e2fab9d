/*
 * Tests the page cache that stores pages in two temporary files: a directory file of fixed-size
 * entries and a page file holding each page's stream. MakePage builds a page whose only draw
 * command is the text "Seite n". TextOf reads that text back, and FileBytes with Le read the raw
 * files, so the tests can check the layout byte by byte. SetUp registers the model classes before
 * any page is stored or read. The tests cover the file layout, cutting from a page, the switch
 * from first-pass to final pages, file deletion, and page requests served from what is cached.
 */
#include "preview/page_cache_file.h"

#include "model/draw_text.h"
#include "model/page.h"
#include "model/registration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// By default the page is final and not marked as the last page.
std::unique_ptr<TppPage> MakePage(int32_t pageNo, bool final = true, bool last = false) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = pageNo;
    page->FFinal = final;
    page->FLastPage = last;
    auto text = std::make_unique<TppDrawText>();
    text->SetText("Seite " + std::to_string(pageNo));
    page->AddDrawCommand(std::move(text));
    return page;
}

std::string TextOf(const TppPage& page) {
    auto* text = dynamic_cast<TppDrawText*>(page.GetDrawCommandForIndex(0));
    return text ? text->GetText() : std::string();
}

std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a little-endian value of bytes length at offset at. A 4-byte value is sign-extended
// through int32, so FF FF FF FF gives -1, while 8 bytes are returned as they are. There is no
// bounds check, so at + bytes must lie within b.
int64_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(b[at + size_t(i)]) << (8 * i);
    return bytes == 4 ? int64_t(int32_t(uint32_t(v))) : int64_t(v);
}

class PageCacheFileTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }
};

TEST_F(PageCacheFileTest, DirectoryEntriesPointAtEachPageStreamInThePageFile) {
    TppPageCacheFile cache;
    cache.SetFinalPagesOnly(false);
    for (int32_t n : {1, 2, 3})
        cache.AddPage(*MakePage(n));
    const std::vector<uint8_t> directory = FileBytes(cache.DirectoryFileName());
    const std::vector<uint8_t> pages = FileBytes(cache.PageFileName());
    // The directory is a 4-byte highest page number followed by 16 bytes per page: an 8-byte
    // position in the page file, a 4-byte page number and 4 bytes that are zero here. For three
    // pages that is 4 + 48 = 52 bytes.
    ASSERT_EQ(directory.size(), 4u + 3 * 16);
    EXPECT_EQ(Le(directory, 0, 4), 3); // highest page number
    int64_t previous = -1;
    for (int i = 0; i < 3; ++i) {
        const size_t entry = 4 + size_t(i) * 16;
        const int64_t position = Le(directory, entry, 8);
        EXPECT_EQ(Le(directory, entry + 8, 4), i + 1);
        EXPECT_EQ(Le(directory, entry + 12, 4), 0);
        // Positions rise page by page, and each one points at the "TPF0" signature that starts a
        // page stream; the ASSERT keeps the 4-byte read inside the vector.
        EXPECT_GT(position, previous);
        ASSERT_LT(size_t(position) + 4, pages.size());
        EXPECT_EQ(std::string(pages.begin() + position, pages.begin() + position + 4), "TPF0");
        previous = position;
    }
    // The first page's stream starts at the very beginning of the page file.
    EXPECT_EQ(Le(directory, 4, 8), 0);
    EXPECT_EQ(TextOf(*cache.GetPageForPageNo(2)), "Seite 2");
    // Page 4 was never added, so nothing is returned.
    EXPECT_EQ(cache.GetPageForPageNo(4), nullptr);
}

TEST_F(PageCacheFileTest, ClearFromPageCutsBothFilesBeforeThatPage) {
    TppPageCacheFile cache;
    for (int32_t n : {1, 2, 3, 4})
        cache.AddPage(*MakePage(n));
    // The third entry starts at 4 + 2 * 16 = 36, and its position is where page 3's stream begins.
    const int64_t third = Le(FileBytes(cache.DirectoryFileName()), 4 + 2 * 16, 8);
    cache.ClearFromPageNo(3);
    EXPECT_EQ(cache.Count(), 2);
    const std::vector<uint8_t> directory = FileBytes(cache.DirectoryFileName());
    EXPECT_EQ(directory.size(), 4u + 2 * 16);
    EXPECT_EQ(Le(directory, 0, 4), 2);
    // The page file is cut at exactly that position, so nothing of pages 3 and 4 remains, and
    // re-adding page 3 appends it again.
    EXPECT_EQ(int64_t(fs::file_size(cache.PageFileName())), third);
    EXPECT_EQ(cache.GetPageForPageNo(3), nullptr);
    cache.AddPage(*MakePage(3));
    EXPECT_EQ(TextOf(*cache.GetPageForPageNo(3)), "Seite 3");
}

TEST_F(PageCacheFileTest, FirstFinalPageClearsTheFirstPassPages) {
    TppPageCacheFile cache;
    cache.SetFinalPagesOnly(false);
    cache.AddPage(*MakePage(1, false));
    cache.AddPage(*MakePage(2, false));
    auto calculation = MakePage(3);
    calculation->FCalculation = true;
    cache.AddPage(*calculation);
    // Pages 1 and 2 are stored because SetFinalPagesOnly(false) lets non-final pages in; the
    // calculation page is not stored.
    EXPECT_EQ(cache.Count(), 2);
    cache.AddPage(*MakePage(1, true));
    // The first final page drops both first-pass pages, so only the new page 1 remains.
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_TRUE(cache.GetPageForPageNo(1)->FFinal);
    EXPECT_EQ(cache.GetPageForPageNo(2), nullptr);
}

TEST_F(PageCacheFileTest, OnlyFinalPagesKeptByDefault) {
    TppPageCacheFile cache;
    cache.AddPage(*MakePage(1, false));
    EXPECT_EQ(cache.Count(), 0);
    // With the default setting a non-final page is not stored, and the cache stays inactive.
    EXPECT_FALSE(cache.Active());
}

TEST_F(PageCacheFileTest, ClearAndDestructionDeleteBothFiles) {
    std::string directory, pages;
    {
        TppPageCacheFile cache;
        cache.AddPage(*MakePage(1));
        directory = cache.DirectoryFileName();
        pages = cache.PageFileName();
        EXPECT_TRUE(fs::exists(directory));
        EXPECT_TRUE(fs::exists(pages));
        // rfind with start 0 matches only at the beginning, so this checks that the file name
        // starts with the prefix.
        EXPECT_NE(fs::path(directory).filename().string().rfind("rsd", 0), std::string::npos);
        EXPECT_NE(fs::path(pages).filename().string().rfind("rsp", 0), std::string::npos);
        cache.Clear();
        EXPECT_FALSE(fs::exists(directory));
        EXPECT_FALSE(fs::exists(pages));
        // After Clear the next page creates a new pair of files, whose names are fetched again so
        // that the checks after the scope test what the destructor deleted.
        cache.AddPage(*MakePage(1));
        directory = cache.DirectoryFileName();
        pages = cache.PageFileName();
    }
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_FALSE(fs::exists(pages));
}

struct TRequestCase {
    const char* Name;
    TppPageSettingType Setting;
    // Complete is the expected result of GetPagesForRequest, and NextRequested is the
    // FPageRequested that the call leaves in the request.
    int32_t Requested;
    int32_t Increment;
    std::vector<int32_t> Expected;
    bool Complete;
    int32_t NextRequested;
};

class PageCacheRequestTest : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(PageCacheRequestTest, ServesWhatIsCached) {
    RegisterModelClasses();
    const TRequestCase& c = GetParam();
    TppPageCacheFile cache; // pages 1 to 5 of a report of 5 pages, 4 cached
    for (int32_t n : {1, 2, 3, 4})
        cache.AddPage(*MakePage(n));
    TppPageRequest request;
    request.FPageSetting = c.Setting;
    request.FPageRequested = c.Requested;
    request.FPageIncrement = c.Increment;
    std::vector<std::unique_ptr<TppPage>> pages;
    EXPECT_EQ(cache.GetPagesForRequest(request, pages), c.Complete);
    std::vector<int32_t> numbers;
    for (auto& p : pages)
        numbers.push_back(p->FAbsolutePageNo);
    EXPECT_EQ(numbers, c.Expected);
    EXPECT_EQ(request.FPageRequested, c.NextRequested);
}

// With pages 1 to 4 cached: asking for 3 pages from page 3 gives 3 and 4, returns false and moves
// the request on to 5, the first page not cached. psAll is incomplete because no cached page is
// marked last. psLastPage returns the highest cached page, 4, but also reports false.
INSTANTIATE_TEST_SUITE_P(
    Requests, PageCacheRequestTest,
    ::testing::Values(
        TRequestCase{"IncrementInside", TppPageSettingType::psIncremental, 2, 2, {2, 3}, true, 2},
        TRequestCase{
            "IncrementPastCache", TppPageSettingType::psIncremental, 3, 3, {3, 4}, false, 5},
        TRequestCase{"AllWithoutLastPage", TppPageSettingType::psAll, 1, 0, {1, 2, 3, 4}, false, 1},
        TRequestCase{"Single", TppPageSettingType::psSinglePage, 4, 0, {4}, true, 4},
        TRequestCase{"SingleMissing", TppPageSettingType::psSinglePage, 5, 0, {}, false, 5},
        TRequestCase{"LastNotFinal", TppPageSettingType::psLastPage, 1, 0, {4}, false, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex
