/*
 * Tests the preview's scrollable screen device together with its page grid, zoom calculation and
 * viewer rules. Each fixture test gets its own folder with a cache subfolder, archives written by
 * WritePreviewArchive, and a queue dispatcher that the test itself runs. Pages are handed to the
 * device only while RunUntil or RunPending work that queue, so a test can stop generation part
 * way. Open connects reader, device and dispatcher and starts printing, and WaitIdle runs the
 * queue until the cache is idle with at least one page. TearDown destroys the device before
 * running the queue once more and deleting the folder.
 */
#include "preview/screen_device.h"

#include "preview_archives.h"
#include "support/queue_dispatcher.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "output/publisher.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvex {
namespace {

namespace fs = std::filesystem;

class ScreenDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeKorvex();
        // The folder is named after the test, so tests never share one, and any copy left by an
        // earlier run is removed first.
        FDir = fs::temp_directory_path() /
               ("korvex-preview-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(FDir);
        fs::create_directories(FDir / "cache");
    }
    void TearDown() override {
        // The device goes first, so hand-overs still queued find it closed when the queue runs.
        FDevice.reset();
        FDispatcher.RunPending(std::chrono::milliseconds(20));
        fs::remove_all(FDir);
    }
    fs::path Archive(int pages, int32_t mmWidth = 210000, int32_t mmHeight = 297000) {
        const fs::path file = FDir / ("a" + std::to_string(pages) + ".raf");
        WritePreviewArchive(file, pages, mmWidth, mmHeight);
        return file;
    }
    // Opens the archive in a new device as the preview does: the producer's job starts, and
    // the cache's thread is asked for the pages once it has ended.
    void Open(const fs::path& file, int32_t increment, int32_t width = 800, int32_t height = 600) {
        FReader.SetArchiveFileName(file.string());
        FDevice =
            std::make_unique<TppScrollableScreenDevice>(FDispatcher, (FDir / "cache").string());
        FDevice->SetViewerSize(width, height);
        FDevice->SetPageIncrement(increment);
        FDevice->SetZoomSetting(TppZoomSettingType::zs100Percent);
        FDevice->SetReport(&FReader);
        FReader.PrintToDevices();
    }
    bool WaitIdle() {
        return FDispatcher.RunUntil(
            [&] { return !FDevice->PageCache().Busy() && FDevice->PagesGenerated() > 0; });
    }
    int CacheFiles() const {
        return int(std::distance(fs::directory_iterator(FDir / "cache"), fs::directory_iterator()));
    }

    fs::path FDir;
    TQueueDispatcher FDispatcher;
    TppArchiveReader FReader;
    std::unique_ptr<TppScrollableScreenDevice> FDevice;
};

struct TIncrementCase {
    const char* Name;
    int32_t Increment;
    // PagesAfterFirstRequest and Setting describe the first request the device makes for the given
    // increment.
    int32_t PagesAfterFirstRequest;
    TppPageSettingType Setting;
};

class ScreenDeviceIncrementTest : public ScreenDeviceTest,
                                  public ::testing::WithParamInterface<TIncrementCase> {};

TEST_P(ScreenDeviceIncrementTest, FirstPageIsShownAsSoonAsItIsReadThenPagesFollowInSteps) {
    const TIncrementCase& c = GetParam();
    Open(Archive(300), c.Increment);
    int32_t pagesWhenShown = -1, rendersWhenShown = -1;
    // Records counts at the moment page 1 arrives. Expecting 1 and 1 shows that the page is
    // rendered as soon as it is read, before any later page.
    FDevice->OnPageReceive = [&](TppPage& page) {
        if (page.FAbsolutePageNo != 1)
            return;
        pagesWhenShown = FDevice->PagesGenerated();
        rendersWhenShown = FDevice->RenderCount();
    };
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(pagesWhenShown, 1);
    EXPECT_EQ(rendersWhenShown, 1);
    EXPECT_EQ(FDevice->CurrentPageNo(), 1);
    EXPECT_EQ(FDevice->PageCache().RequestCount(), 1);
    // Increment 0 asks for all 300 pages with psAll, and 100 asks for 100 pages incrementally. 5
    // is raised to 20, as NormalizePageIncrement does.
    EXPECT_EQ(FDevice->PagesGenerated(), c.PagesAfterFirstRequest);
    EXPECT_EQ(FDevice->PageCache().LastRequest().FPageSetting, c.Setting);
    // The page lies on the background with its paper white.
    const TRect page = FDevice->PageGrid().PageRect(1);
    const Bitmap& image = FDevice->PageImage();
    const TPoint at = FDevice->ScrollPosition();
    // The page rectangle is moved into view coordinates by subtracting the scroll position, and
    // the mask drops the top byte, so only the colour is compared. Point 2/2 lies in the dead
    // space outside the page.
    EXPECT_EQ(image.Pixel(page.Left - at.X + 5, page.Top - at.Y + 400) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(2, 2), FDevice->BackgroundColor);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScreenDeviceIncrementTest,
    ::testing::Values(TIncrementCase{"AllAtOnce", 0, 300, TppPageSettingType::psAll},
                      TIncrementCase{"Hundred", 100, 100, TppPageSettingType::psIncremental},
                      TIncrementCase{"FiveBecomesTwenty", 5, 20,
                                     TppPageSettingType::psIncremental}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScreenDeviceTest, JumpingToAPageNotYetReadGeneratesUpToItAndShowsIt) {
    Open(Archive(300), 100);
    // Waits for the first page so the jump starts from a showing preview.
    ASSERT_TRUE(FDispatcher.RunUntil([&] { return FDevice->PagesGenerated() >= 1; }));
    std::vector<int32_t> shown;
    FDevice->OnPageChange = [&] { shown.push_back(FDevice->CurrentPageNo()); };
    FDevice->GotoPage(250);
    ASSERT_TRUE(FDispatcher.RunUntil(
        [&] { return FDevice->CurrentPageNo() == 250 && !FDevice->PageCache().Busy(); }));
    // Generation runs at least up to page 250 but stops short of the report's end, so the last
    // page has not been generated.
    EXPECT_GE(FDevice->PagesGenerated(), 250);
    EXPECT_LT(FDevice->PagesGenerated(), 300);
    EXPECT_FALSE(FDevice->LastPageGenerated());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 250);
}

TEST_F(ScreenDeviceTest, NavigationStopsAtTheEndsOfTheReport) {
    Open(Archive(7), 0);
    ASSERT_TRUE(WaitIdle());
    struct TStep {
        std::function<void()> Action;
        int32_t Page;
    };
    // Navigation is clamped: NextPage on 7 stays on 7, PriorPage on 1 stays on 1, and GotoPage
    // takes 99 to 7 and -3 to 1.
    const std::vector<TStep> steps = {
        {[&] { FDevice->NextPage(); }, 2},   {[&] { FDevice->LastPage(); }, 7},
        {[&] { FDevice->NextPage(); }, 7},   {[&] { FDevice->PriorPage(); }, 6},
        {[&] { FDevice->FirstPage(); }, 1},  {[&] { FDevice->PriorPage(); }, 1},
        {[&] { FDevice->GotoPage(99); }, 7}, {[&] { FDevice->GotoPage(-3); }, 1},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].Action();
        // Runs what the step queued before its page number is checked.
        FDispatcher.RunPending(std::chrono::milliseconds(10));
        EXPECT_EQ(FDevice->CurrentPageNo(), steps[i].Page) << "step " << i;
    }
}

TEST_F(ScreenDeviceTest, ZoomChangeEmptiesTheBitmapCacheAndRendersOnlyVisiblePages) {
    Open(Archive(20), 0);
    ASSERT_TRUE(WaitIdle());
    FDevice->SetPageDisplay(TppPageDisplayType::pdContinuous);
    FDevice->SetScrollPosition(0, 3000); // pages 3 and 4 at 100 %
    const int32_t atHundred = FDevice->RenderedPageCount();
    ASSERT_GE(atHundred, 1);
    const int32_t rendersBefore = FDevice->RenderCount();
    // Changing the zoom empties the bitmap cache and renders only the pages now in view, so the
    // new renders, the rendered pages and the visible pages are the same count.
    FDevice->SetZoomPercentage(25);
    const TPoint at = FDevice->ScrollPosition();
    const TSize view = FDevice->ViewerSize();
    const size_t visible =
        FDevice->PageGrid().PagesIn({at.X, at.Y, at.X + view.cx, at.Y + view.cy}).size();
    ASSERT_GE(visible, 2u);
    EXPECT_EQ(FDevice->CalculatedZoom(), 25);
    EXPECT_EQ(FDevice->RenderCount() - rendersBefore, int32_t(visible));
    EXPECT_EQ(FDevice->RenderedPageCount(), int32_t(visible));
}

TEST_F(ScreenDeviceTest, ClosingWhileGeneratingEndsTheWorkerAndDeletesBothCacheFiles) {
    Open(Archive(300), 0);
    // Stop serving the worker after a few pages: it now waits in its hand-over.
    ASSERT_TRUE(FDispatcher.RunUntil([&] { return FDevice->PagesGenerated() >= 3; }));
    const std::string directory = FDevice->PageCache().PageCacheFile().DirectoryFileName();
    const std::string pages = FDevice->PageCache().PageCacheFile().PageFileName();
    ASSERT_TRUE(fs::exists(directory));
    ASSERT_TRUE(fs::exists(pages));
    // The worker is still alive, waiting for its hand-over to be served.
    EXPECT_TRUE(FDevice->PageCache().Busy());
    EXPECT_LT(FDevice->PagesGenerated(), 300);
    FDevice.reset(); // returns only when the worker has ended
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_FALSE(fs::exists(pages));
    // Nothing else is left in the cache folder.
    EXPECT_EQ(CacheFiles(), 0);
    // Hand-overs still queued for the closed device do nothing.
    FDispatcher.RunPending(std::chrono::milliseconds(50));
    // The reader is no longer busy after the worker has ended.
    EXPECT_FALSE(FReader.Busy());
}

TEST_F(ScreenDeviceTest, ArchiveFailingWhileGeneratingKeepsThePagesReadAndReportsOnce) {
    const fs::path file = Archive(10);
    // Page 5's stream is spoiled, so pages 1 to 4 still read.
    SpoilPageStream(file, 5);
    Open(file, 0);
    std::vector<std::string> errors;
    FDevice->OnGenerateError = [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    };
    ASSERT_TRUE(FDispatcher.RunUntil([&] { return !errors.empty(); }));
    // Runs the queue a little longer, so a second report of the same failure would be counted.
    FDispatcher.RunPending(std::chrono::milliseconds(50));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors.front().empty());
    // The four pages read before the failure stay in the cache, and the device is no longer busy.
    EXPECT_EQ(FDevice->PagesGenerated(), 4);
    EXPECT_FALSE(FDevice->Busy());
    FDevice->GotoPage(4);
    EXPECT_EQ(FDevice->CurrentPageNo(), 4);
}

TEST_F(ScreenDeviceTest, WholePageOfALandscapePageInATallWindowIsLimitedByTheWidth) {
    // A 297 x 210 mm page in a window 400 wide and 1000 high.
    Open(Archive(1, 297000, 210000), 0, 400, 1000);
    ASSERT_TRUE(WaitIdle());
    FDevice->SetZoomSetting(TppZoomSettingType::zsWholePage);
    // 297 mm at 96 ppi is 1123 pixels: Trunc(400 / (1123 + 60) * 100).
    EXPECT_EQ(FDevice->CalculatedZoom(), 33);
}

TEST_F(ScreenDeviceTest, ClickableCommandIsFoundWithinItsRectangleEdgesIncluded) {
    // Only page 1's text carries the hyperlink "3".
    WritePreviewArchive(FDir / "link.raf", 3, 210000, 297000, "3");
    Open(FDir / "link.raf", 0);
    ASSERT_TRUE(WaitIdle());
    // A4 is 794 pixels wide at 96 ppi, too wide to centre in 800 - 60: the page starts at the
    // dead space, 30/30. The text at 20/20 mm, 80 x 8 mm is 76/76, 302 x 30 pixels (rounded
    // as the renderers place it).
    struct TPointCase {
        int32_t X, Y;
        bool Found;
    };
    // The edges count: x from 106 to 408 (76 + 30 and 106 + 302) and y from 106 to 136 are inside,
    // while 105, 409 and 137 lie one pixel outside.
    const std::vector<TPointCase> points = {{106, 106, true},  {408, 136, true},
                                            {200, 120, true},  {105, 120, false},
                                            {200, 137, false}, {409, 120, false}};
    for (const TPointCase& p : points) {
        TppDrawCommand* command = FDevice->FindClickableDrawCommand(p.X, p.Y);
        EXPECT_EQ(command != nullptr, p.Found) << p.X << "/" << p.Y;
        if (command) {
            EXPECT_EQ(command->GetHyperLink(), "3");
        }
    }
    // Scrolled down by 20 pixels, the same place of the page lies 20 pixels higher.
    FDevice->SetScrollPosition(0, 20);
    // In view coordinates, 200/100 is page point 200/120, inside the text; 200/120 is page point
    // 200/140, below it.
    EXPECT_NE(FDevice->FindClickableDrawCommand(200, 100), nullptr);
    EXPECT_EQ(FDevice->FindClickableDrawCommand(200, 120), nullptr);
    // Page 2 has no hyperlink.
    FDevice->NextPage();
    EXPECT_EQ(FDevice->FindClickableDrawCommand(200, 120), nullptr);
}

TEST_F(ScreenDeviceTest, ResizingKeepsTheRelativeVerticalPosition) {
    Open(Archive(20), 0);
    ASSERT_TRUE(WaitIdle());
    FDevice->SetPageDisplay(TppPageDisplayType::pdContinuous);
    const int32_t height = FDevice->ScrollableSize().cy;
    FDevice->SetScrollPosition(0, height / 2);
    FDevice->SetViewerSize(800, 500); // at 100 % the area keeps its height
    EXPECT_EQ(FDevice->ScrollableSize().cy, height);
    // At 100 % the area keeps its height, so the position stays at half of it within one pixel.
    EXPECT_NEAR(FDevice->ScrollPosition().Y, height / 2, 1);
    FDevice->SetZoomSetting(TppZoomSettingType::zsPageWidth);
    const int32_t wide = FDevice->ScrollableSize().cy;
    FDevice->SetScrollPosition(0, wide / 4);
    FDevice->SetViewerSize(400, 500); // page width: the area halves
    // With page width zoom, halving the window from 800 to 400 pixels halves the zoom, and the
    // area shrinks below 0.6 of its height while the relative position, 0.25, is kept.
    EXPECT_LT(FDevice->ScrollableSize().cy, wide * 6 / 10);
    EXPECT_NEAR(double(FDevice->ScrollPosition().Y) / FDevice->ScrollableSize().cy, 0.25, 0.01);
}

// A producer of a two-pass report: the first pass's pages are not final, then the final pages
// follow.
class TTwoPassProducer final : public TppProducer {
public:
    // Ignores the request and sends all six pages at once: pages 1 to 3, first 100 mm wide and not
    // final, then 210 mm wide and final, with only the final page 3 marked as last.
    void RequestPage(TppPublisher& publisher, TppPageRequest&) override {
        for (bool final : {false, true}) {
            for (int32_t n = 1; n <= 3; ++n) {
                TppPage page;
                page.FAbsolutePageNo = n;
                page.FAbsolutePageCount = 3;
                page.FFinal = final;
                page.FLastPage = final && n == 3;
                page.PrinterSetup().SetmmPaperWidth(final ? 210000 : 100000);
                page.PrinterSetup().SetmmPaperHeight(297000);
                publisher.ReceivePage(page);
            }
        }
    }
};

TEST_F(ScreenDeviceTest, FirstFinalPageReplacesTheFirstPassPages) {
    TTwoPassProducer producer;
    FDevice = std::make_unique<TppScrollableScreenDevice>(FDispatcher, (FDir / "cache").string());
    FDevice->SetViewerSize(800, 600);
    FDevice->SetZoomSetting(TppZoomSettingType::zs100Percent);
    FDevice->SetPageDisplay(TppPageDisplayType::pdContinuous);
    FDevice->SetPageIncrement(0);
    FDevice->SetReport(&producer);
    std::vector<bool> stored;
    // Records FFinal for each page the device receives.
    FDevice->OnPageReceive = [&](TppPage& page) { stored.push_back(page.FFinal); };
    producer.PrintToDevices();
    ASSERT_TRUE(FDispatcher.RunUntil(
        [&] { return FDevice->LastPageGenerated() && !FDevice->PageCache().Busy(); }));
    // All six pages reach OnPageReceive, yet only the three final ones are kept.
    EXPECT_EQ(stored, std::vector<bool>({false, false, false, true, true, true}));
    EXPECT_EQ(FDevice->PagesGenerated(), 3);
    EXPECT_TRUE(FDevice->PageFromCache(1)->FFinal);
    // The grid holds the three final pages, 210 mm (794 pixels) wide, not the first pass's.
    EXPECT_EQ(FDevice->PageGrid().PageCount(), 3);
    EXPECT_EQ(FDevice->PageGrid().Width(), 794);
    EXPECT_EQ(FDevice->CurrentPageNo(), 1);
    FDevice.reset(); // before the producer it reads from
}

struct TGridCase {
    const char* Name;
    TppPageDisplayType Display;
    int32_t PageNo;
    int32_t Row, Column;
};

class PageGridTest : public ::testing::TestWithParam<TGridCase> {};

TEST_P(PageGridTest, PlacesPagesInRowsAndColumns) {
    const TGridCase& c = GetParam();
    TppPageGrid grid;
    grid.SetPageDisplay(c.Display);
    // Row and column are 1-based. The single and two-up displays put every page in row 1, with
    // two-up taking even pages in column 2. Continuous two-up puts page 7 in row (7 + 1) / 2 = 4.
    EXPECT_EQ(grid.Row(c.PageNo), c.Row);
    EXPECT_EQ(grid.Column(c.PageNo), c.Column);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PageGridTest,
    ::testing::Values(
        TGridCase{"SingleSeven", TppPageDisplayType::pdSingle, 7, 1, 1},
        TGridCase{"TwoUpSeven", TppPageDisplayType::pdTwoUp, 7, 1, 1},
        TGridCase{"TwoUpEight", TppPageDisplayType::pdTwoUp, 8, 1, 2},
        TGridCase{"ContinuousSeven", TppPageDisplayType::pdContinuous, 7, 7, 1},
        TGridCase{"ContinuousTwoUpSeven", TppPageDisplayType::pdContinuousTwoUp, 7, 4, 1},
        TGridCase{"ContinuousTwoUpEight", TppPageDisplayType::pdContinuousTwoUp, 8, 4, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PageGridLayoutTest, CellsAddTheSeparationAfterTheFirstRowAndColumn) {
    TppPageGrid grid;
    grid.SetPageDisplay(TppPageDisplayType::pdContinuousTwoUp);
    grid.SetPageSeparation(2);
    grid.SetViewable(3000, 3000); // everything fits: centred
    grid.AddPage(1, 100, 200);
    grid.AddPage(2, 120, 150);
    grid.AddPage(3, 100, 210);
    // Column widths are the widest page in each column, 100 and 120 + 2; row heights are the
    // tallest in each row, 200 and 210 + 2.
    EXPECT_EQ(grid.Width(), 100 + 122);
    EXPECT_EQ(grid.Height(), 200 + 212);
    // Margins centre the grid: (3000 - 222) / 2 = 1389 and (3000 - 412) / 2 = 1294.
    EXPECT_EQ(grid.LeftMargin(), 1500 - 111);
    EXPECT_EQ(grid.TopMargin(), 1500 - 206);
    const TRect second = grid.PageRect(2);
    EXPECT_EQ(second.Left, 1389 + 100 + 2);
    EXPECT_EQ(second.Top, 1294);
    const TRect third = grid.PageRect(3);
    EXPECT_EQ(third.Top, 1294 + 200 + 2);
    EXPECT_EQ(third.Bottom - third.Top, 210);
    // Row 1 ends at 1294 + 200 = 1494, so 1544 lies in row 2, whose first page is 3.
    EXPECT_EQ(grid.PageAtRow(1294 + 250), 3);
}

struct TZoomCase {
    const char* Name;
    TppZoomSettingType Setting;
    int32_t Percentage, Width, Height, ViewWidth, ViewHeight;
    int32_t Expected; // Trunc(factor * 100), worked out by hand
};

class ZoomFactorTest : public ::testing::TestWithParam<TZoomCase> {};

TEST_P(ZoomFactorTest, GivesTheZoomOfEachSetting) {
    const TZoomCase& c = GetParam();
    // A dead space of 30 on each side makes the 60 added to the page size in the numbers below.
    const double e = CalculateZoomFactor(c.Setting, c.Percentage, c.Width, c.Height, 30,
                                         c.ViewWidth, c.ViewHeight);
    EXPECT_EQ(int32_t(e * 100), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ZoomFactorTest,
    ::testing::Values(
        // 740 / (1123 + 60) = 0.625...: the height limits a portrait page in a wide window.
        TZoomCase{"PortraitWholePage", TppZoomSettingType::zsWholePage, 0, 794, 1123, 1000, 740,
                  62},
        // 2000 / 1183 = 1.69 would make the width 854 * 1.69 = 1444 > 500: 500 / 854.
        TZoomCase{"PortraitNarrowWindow", TppZoomSettingType::zsWholePage, 0, 794, 1123, 500, 2000,
                  58},
        // Landscape, wide but low window: 1000 / 1182 = 0.846 gives 853 * 0.846 = 722 > 400: 400 /
        // 853.
        TZoomCase{"LandscapeLowWindow", TppZoomSettingType::zsWholePage, 0, 1122, 793, 1000, 400,
                  46},
        TZoomCase{"PageWidth", TppZoomSettingType::zsPageWidth, 0, 794, 1123, 854, 100, 100},
        TZoomCase{"Hundred", TppZoomSettingType::zs100Percent, 0, 794, 1123, 10, 10, 100},
        TZoomCase{"PercentageTooSmall", TppZoomSettingType::zsPercentage, 10, 794, 1123, 10, 10,
                  25},
        TZoomCase{"PercentageTooLarge", TppZoomSettingType::zsPercentage, 400, 794, 1123, 10, 10,
                  250}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ViewerRulesTest, PageIncrementAndStoredZoomSetting) {
    // 0 is kept, meaning all pages at once; values below 20, negatives included, become 20; from
    // 20 up the value is kept.
    const std::vector<std::pair<int32_t, int32_t>> increments = {{0, 0},   {5, 20},  {-1, 20},
                                                                 {20, 20}, {21, 21}, {100, 100}};
    for (auto [given, kept] : increments)
        EXPECT_EQ(NormalizePageIncrement(given), kept) << given;
    // Ordinals 0, 1 and 3 map to their settings; -1 and 4 lie outside and fall back to 100 %.
    const std::vector<std::pair<int32_t, TppZoomSettingType>> stored = {
        {0, TppZoomSettingType::zsWholePage},
        {1, TppZoomSettingType::zsPageWidth},
        {3, TppZoomSettingType::zsPercentage},
        {-1, TppZoomSettingType::zs100Percent},
        {4, TppZoomSettingType::zs100Percent}};
    for (auto [ordinal, setting] : stored)
        EXPECT_EQ(ZoomSettingFromOrdinal(ordinal), setting) << ordinal;
}

} // namespace
} // namespace korvex
