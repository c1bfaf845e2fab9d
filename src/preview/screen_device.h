#pragma once

#include "preview/page_grid.h"
#include "preview/threaded_page_cache.h"
#include "preview/ui_dispatcher.h"

#include "model/page.h"
#include "output/device.h"
#include "platform/image/bitmap.h"

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace korvex {

class TppProducer;

// The preview's screen device ("Screen"). It does not draw the pages the producer publishes to
// it: after the job has started, the page cache's request thread asks the producer for the
// pages in steps, every page is stored on disk, and the pages the window shows are read back
// and rendered into bitmaps at the current zoom (at most 10 of them kept). The device also
// keeps the page layout (the grid), the scroll position and the navigation, so that the window
// only hands over its size and input and paints PageImage().
//
// Everything runs on the user-interface thread; the page cache's worker reaches it through
// the dispatcher.
class TppScrollableScreenDevice : public TppDevice {
public:
    explicit TppScrollableScreenDevice(UiDispatcher& dispatcher, std::string cacheDirectory = {});
    ~TppScrollableScreenDevice() override;

    std::string DeviceName() const override { return "Screen"; }
    bool IsScreenDevice() const override { return true; }

    // The producer whose pages are shown; the device joins its publisher.
    void SetReport(TppProducer* producer);
    TppProducer* Report() const { return FReport; }

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;
    void ReceivePage(TppPage& page) override {}
    void SetStatus(const std::string& status) override;

    // Viewer settings.
    int32_t PageIncrement() const { return FPageIncrement; }
    void SetPageIncrement(int32_t increment) { FPageIncrement = NormalizePageIncrement(increment); }
    TppZoomSettingType ZoomSetting() const { return FZoomSetting; }
    void SetZoomSetting(TppZoomSettingType setting);
    int32_t ZoomPercentage() const { return FZoomPercentage; }
    // Clamps to 25..250 and switches to zsPercentage.
    void SetZoomPercentage(int32_t percentage);
    // Changes the zoom by delta percentage points from the current scale (the zoom tool).
    void ZoomBy(int32_t delta);
    TppPageDisplayType PageDisplay() const { return FGrid.PageDisplay(); }
    void SetPageDisplay(TppPageDisplayType display);
    void SetPageSeparation(int32_t separation);
    void SetDeadSpace(int32_t deadSpace);
    bool PageBorderVisible = true;
    // Colour around the pages (0xAARRGGBB).
    uint32_t BackgroundColor = 0xFFA0A0A0;
    void SetUseBackgroundThread(bool value) { FPageCache.UseBackgroundThread = value; }
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t ppi) { FPixelsPerInch = ppi; }

    // The window's drawing area.
    void SetViewerSize(int32_t width, int32_t height);
    TSize ViewerSize() const { return {FViewerWidth, FViewerHeight}; }

    // Zoom.
    void CalculateZoom();
    int32_t CalculatedZoom() const { return FCalculatedZoom; }
    double Scale() const { return FGrid.Scale(); }

    // Navigation; page numbers are absolute.
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void GotoPage(int32_t pageNo);
    int32_t CurrentPageNo() const { return FCurrentPageNo; }
    bool Navigating() const { return FNavigating; }

    // Scrolling.
    TSize ScrollableSize() const { return FGrid.ScrollableSize(); }
    TPoint ScrollPosition() const { return FPosition; }
    // Clamped to the scrollable area.
    void SetScrollPosition(int32_t x, int32_t y);
    // One screen: 0 up, 1 down, 2 left, 3 right.
    void Scroll(int direction);

    // What the window shows: the visible part of the pages at the viewer's size.
    const Bitmap& PageImage() const { return FPageImage; }

    // State.
    int32_t PagesGenerated() { return FPageCache.PageCount(); }
    bool LastPageGenerated() const { return FPageCache.LastPageReceived(); }
    bool Busy() const;
    TppThreadedPageCache& PageCache() { return FPageCache; }
    const TppPageGrid& PageGrid() const { return FGrid; }
    // A page read from the cache (owned by the caller), or null.
    std::unique_ptr<TppPage> PageFromCache(int32_t pageNo) { return FPageCache.GetPage(pageNo); }
    // Stops the page generation after the current page.
    void Cancel();
    // The clickable command (a click handler or a hyperlink) under a point of the window, edges
    // included, or null. It belongs to the page the device keeps for such look-ups until another
    // page is looked at.
    TppDrawCommand* FindClickableDrawCommand(int32_t x, int32_t y);
    // Rendered page bitmaps held, and how many pages were rendered so far.
    int32_t RenderedPageCount() const { return int32_t(FPageImageCache.size()); }
    int32_t RenderCount() const { return FRenderCount; }

    // Draws a page again (its bitmap is made anew), e.g. with other marks laid over it.
    void RefreshPage(int32_t pageNo);
    // The pages the window shows now.
    std::vector<int32_t> VisiblePages() const;
    // Scrolls vertically so that a position on a page (microns from its top) is in view.
    void ScrollToPagePosition(int32_t pageNo, int32_t topMicrons);

    // Runs with each page read from the cache before it is drawn; what it adds or changes is
    // drawn with the page (the text search's marks).
    std::function<void(TppPage&)> OnPreparePage;
    // The cache finished a generation request.
    std::function<void()> OnGenerateComplete;
    std::function<void()> OnStatusChange;
    std::function<void()> OnPageChange;
    std::function<void()> OnPrintStateChange;
    std::function<void()> OnImageChange;
    std::function<void(TppPage&)> OnPageReceive;
    std::function<void(std::exception_ptr)> OnGenerateError;

    static constexpr size_t kMaxCachedBitmaps = 10;

private:
    struct TRenderedPage {
        int32_t PageNo;
        Bitmap Image;
    };
    void PageReceived(TppPage& page);
    void GenerationComplete();
    void GenerationCancelled();
    void GenerateMore(int32_t increment);
    void ShowPage(int32_t pageNo);
    // Rebuilds the grid for the current page display (all pages, or the current row).
    void RebuildGrid();
    void ApplyScale(double scale);
    // Renders what is visible at the current position and composes the page image.
    void UpdateImage();
    const Bitmap* RenderedPage(int32_t pageNo);
    void UpdateCurrentPageFromPosition();
    void ClampPosition();
    void SetStatusFromCurrentPage();

    UiDispatcher& FDispatcher;
    TppThreadedPageCache FPageCache;
    TppPageGrid FGrid;
    TppProducer* FReport = nullptr;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::map<int32_t, TSize> FPageSizes;
    std::unique_ptr<TppPage> FCursorPage;
    std::deque<TRenderedPage> FPageImageCache;
    Bitmap FPageImage;
    TPoint FPosition;
    int32_t FViewerWidth = 320;
    int32_t FViewerHeight = 120;
    int32_t FPixelsPerInch = 96;
    int32_t FPageIncrement = 100;
    TppZoomSettingType FZoomSetting = TppZoomSettingType::zsWholePage;
    int32_t FZoomPercentage = 100;
    int32_t FCalculatedZoom = 100;
    int32_t FCurrentPageNo = 1;
    int32_t FNavigateTo = 1;
    bool FNavigating = false;
    bool FWaitForLastPage = false;
    bool FFirstPageReceived = false;
    bool FFirstFinalPageReceived = false;
    int32_t FPagesReceived = 0;
    int32_t FRenderCount = 0;
};

} // namespace korvex
