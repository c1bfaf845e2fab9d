/*
 * Implements the scrollable preview device. Job events from the publisher reset its state, and
 * once the job ends a posted task asks the threaded page cache to generate pages in steps of the
 * page increment. Each page the cache reports is sized into the grid. The grid, the zoom scale and
 * the scroll position then decide which pages UpdateImage renders through RenderedPage and
 * composes into the viewer-sized bitmap. Requests for pages not yet generated set FNavigating or
 * FWaitForLastPage, and PageReceived or GenerationComplete finishes them; zoom, display and size
 * changes end in ShowPage or UpdateImage.
 */
#include "preview/screen_device.h"

#include "render/graphics_device.h"

#include "model/page.h"
#include "output/producer.h"
#include "output/publisher.h"
#include "resources/messages.h"

#include "platform/core/text.h"
#include "platform/core/units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvex {

// Generation is driven by the cache, so the device accepts non-final pages and asks for no page
// setting. The cache's callbacks go to the private handlers, and start and error events are passed
// on only when the window has set a handler.
TppScrollableScreenDevice::TppScrollableScreenDevice(UiDispatcher& dispatcher,
                                                     std::string cacheDirectory)
    : FDispatcher(dispatcher), FPageCache(dispatcher, std::move(cacheDirectory)) {
    SetFinalPagesOnly(false);
    PageRequest().FPageSetting = TppPageSettingType::psNone;
    FPageCache.OnPageReceive = [this](TppPage& page) { PageReceived(page); };
    FPageCache.OnGenerateComplete = [this] { GenerationComplete(); };
    FPageCache.OnGenerateCancel = [this] { GenerationCancelled(); };
    FPageCache.OnGenerateStart = [this] {
        if (OnPrintStateChange)
            OnPrintStateChange();
    };
    FPageCache.OnGenerateError = [this](std::exception_ptr failure) {
        if (OnGenerateError)
            OnGenerateError(failure);
    };
}

// FAlive is cleared first, so a task posted by EndJob that has not yet run finds the device gone.
// The cache's worker is then stopped before the device leaves the publisher.
TppScrollableScreenDevice::~TppScrollableScreenDevice() {
    *FAlive = false;
    FPageCache.Terminate();
    SetPublisher(nullptr);
}

void TppScrollableScreenDevice::SetReport(TppProducer* producer) {
    FReport = producer;
    // A null producer also detaches the device from any publisher.
    SetPublisher(producer ? &producer->Publisher() : nullptr);
}

bool TppScrollableScreenDevice::Busy() const {
    // Busy while the cache generates, or while the producer's publisher is busy with a job that
    // the cache's own request did not start.
    return FPageCache.Busy() ||
           (FReport && FReport->Publisher().Busy() && !FPageCache.RequestRunning());
}

void TppScrollableScreenDevice::SetStatus(const std::string& status) {
    // Handlers hear only real changes; setting the same status again does nothing.
    if (status == Status())
        return;
    TppDevice::SetStatus(status);
    if (OnStatusChange)
        OnStatusChange();
}

// Job events that reach the device while the cache's request runs belong to that request.
void TppScrollableScreenDevice::StartJob() {
    if (FPageCache.RequestRunning())
        return;
    // A new job drops all cached pages, sizes, bitmaps and the look-up page and goes back to page
    // 1 at the top left. The flags are reset, so PageReceived treats the next page as the first.
    TppDevice::StartJob();
    FPageCache.Clear();
    FGrid.Clear();
    FPageSizes.clear();
    FCursorPage.reset();
    FPageImageCache.clear();
    FCurrentPageNo = 1;
    FPagesReceived = 0;
    FFirstPageReceived = false;
    FFirstFinalPageReceived = false;
    FNavigating = false;
    FWaitForLastPage = false;
    FPosition = {};
    SetStatus(ppLoadStr(2));
}

void TppScrollableScreenDevice::EndJob() {
    if (FPageCache.RequestRunning())
        return;
    TppDevice::EndJob();
    // The pages come from the cache's thread, started once the job is over.
    FDispatcher.Post([this, alive = FAlive] {
        // The alive flag is captured by value and outlives the device, so a task that runs after
        // destruction returns before touching any member. A producer detached in the meantime also
        // stops it.
        if (!*alive || !FReport)
            return;
        FPagesReceived = 0;
        GenerateMore(FPageIncrement);
    });
}

void TppScrollableScreenDevice::CancelJob() {
    if (FPageCache.RequestRunning())
        return;
    TppDevice::CancelJob();
}

void TppScrollableScreenDevice::Cancel() {
    FPageCache.Cancel();
}

TppDrawCommand* TppScrollableScreenDevice::FindClickableDrawCommand(int32_t x, int32_t y) {
    const int32_t px = x + FPosition.X;
    const int32_t py = y + FPosition.Y;
    const std::vector<int32_t> pages = FGrid.PagesIn({px, py, px + 1, py + 1});
    if (pages.empty())
        return nullptr;
    // Window coordinates are shifted by the scroll position into the scrollable area, and a 1 by 1
    // rectangle there picks the page under the point.
    const int32_t pageNo = pages.front();
    const TRect r = FGrid.PageRect(pageNo);
    // The page is read from the cache only when the point moves to another page. FCursorPage keeps
    // it, so the command returned stays valid.
    if (!FCursorPage || FCursorPage->FAbsolutePageNo != pageNo) {
        FCursorPage = FPageCache.GetPage(pageNo);
        if (!FCursorPage)
            return nullptr;
        FCursorPage->SetCurrentPPI(FPixelsPerInch);
    }
    const double scale = Scale();
    // Microns are converted to pixels at the device's PPI and rounded, then scaled and rounded
    // again. For example, 25400 microns at 96 PPI gives 96 pixels, and at scale 1.5 that becomes
    // 144.
    auto toPixels = [&](int32_t microns) {
        return int32_t(Round(Round(MicronsToPixels(microns, FPixelsPerInch)) * scale));
    };
    for (int i = 0; i < FCursorPage->GetDrawCommandCount(); ++i) {
        TppDrawCommand* command = FCursorPage->GetDrawCommandForIndex(i);
        if (!command->Clickable() && !command->HyperlinkPresent())
            continue;
        const int32_t left = r.Left + toPixels(command->Left());
        const int32_t top = r.Top + toPixels(command->Top());
        const int32_t right = left + toPixels(command->Width());
        const int32_t bottom = top + toPixels(command->Height());
        // Edges count as inside, and the first matching command in draw order is returned.
        if (px >= left && px <= right && py >= top && py <= bottom)
            return command;
    }
    return nullptr;
}

void TppScrollableScreenDevice::GenerateMore(int32_t increment) {
    // Nothing is requested once the last page is in. An increment of 0 or less asks for every
    // remaining page in one request.
    if (!FReport || FPageCache.LastPageReceived())
        return;
    if (increment <= 0)
        FPageCache.GeneratePages(*FReport);
    else
        FPageCache.GeneratePages(*FReport, increment);
}

void TppScrollableScreenDevice::PageReceived(TppPage& page) {
    page.SetCurrentPPI(FPixelsPerInch);
    const std::string& document = page.FDocumentName;
    // A final page reports its number and the page count while pages remain, and a last-page
    // message otherwise. A first-pass page sets a status only when it is the first page received.
    if (page.FFinal) {
        if (page.FAbsolutePageNo < page.FAbsolutePageCount)
            SetStatus(ppFormatMessage(
                10, {IntToStr(page.FAbsolutePageNo), IntToStr(page.FAbsolutePageCount), document}));
        else
            SetStatus(ppFormatMessage(2006, {IntToStr(page.FAbsolutePageNo), document}));
    } else if (!FFirstPageReceived) {
        SetStatus(ppFormatMessage(4, {IntToStr(page.FAbsolutePageNo), document}));
    }
    // Calculation pages update the status only and never enter the grid or the size map.
    if (page.FCalculation)
        return;

    const int32_t pageNo = page.FAbsolutePageNo;
    const TSize size{page.PageDef().spWidth(), page.PageDef().spHeight()};
    bool first = !FFirstPageReceived;
    if (page.FFinal && !FFirstFinalPageReceived) {
        FFirstFinalPageReceived = true;
        if (!first) {
            // The first pass's pages are gone from the cache: start over with the final ones.
            FGrid.Clear();
            FPageSizes.clear();
            FPageImageCache.clear();
            FCursorPage.reset();
            FCurrentPageNo = pageNo;
            first = true;
        }
    }
    FPageSizes[pageNo] = size;
    // The size is always kept for RebuildGrid. In the non-continuous modes the grid holds only the
    // current row, so the page is added only when it falls in the same row as the current page.
    if (IsContinuous(PageDisplay()) ||
        FGrid.AbsoluteRow(pageNo) == FGrid.AbsoluteRow(FCurrentPageNo))
        FGrid.AddPage(pageNo, size.cx, size.cy);
    FPagesReceived = std::max(FPagesReceived, pageNo);
    // The first page becomes current, sets the zoom and is shown from the top left. Later pages
    // cause a redraw only when their rectangle overlaps the viewport.
    if (first) {
        FFirstPageReceived = true;
        FCurrentPageNo = pageNo;
        CalculateZoom();
        FPosition = {};
        UpdateImage();
        if (OnPageChange)
            OnPageChange();
    } else {
        const TRect view{FPosition.X, FPosition.Y, FPosition.X + FViewerWidth,
                         FPosition.Y + FViewerHeight};
        const TRect r = FGrid.PageRect(pageNo);
        if (!r.IsEmpty() && r.Right > view.Left && r.Left < view.Right && r.Bottom > view.Top &&
            r.Top < view.Bottom)
            UpdateImage();
    }
    // A pending GotoPage beyond the generated pages completes as soon as a page at or past the
    // target arrives.
    if (FNavigating && pageNo >= FNavigateTo) {
        FNavigating = false;
        ShowPage(FNavigateTo);
    }
    if (OnPageReceive)
        OnPageReceive(page);
}

void TppScrollableScreenDevice::GenerationComplete() {
    const int32_t count = FPageCache.PageCount();
    if (FNavigating) {
        // When the target is still beyond the count and more pages can come, the missing pages
        // plus one view are requested. For example, target 50 with 40 pages and a page view of 2
        // asks for 12.
        if (FNavigateTo > count && !FPageCache.LastPageReceived()) {
            GenerateMore(FNavigateTo - count + PageView(PageDisplay()));
        } else {
            FNavigating = false;
            // Otherwise the target is clipped to the pages that exist.
            ShowPage(std::min(FNavigateTo, count));
        }
    } else if (FWaitForLastPage) {
        // For LastPage, all remaining pages are requested until the last one arrives, and then it
        // is shown.
        if (FPageCache.LastPageReceived()) {
            FWaitForLastPage = false;
            ShowPage(count);
        } else {
            GenerateMore(0);
        }
    } else if (count > 0 && count < FCurrentPageNo) {
        ShowPage(count);
    }
    SetStatusFromCurrentPage();
    if (OnPrintStateChange)
        OnPrintStateChange();
    if (OnGenerateComplete)
        OnGenerateComplete();
}

void TppScrollableScreenDevice::GenerationCancelled() {
    SetStatus({});
    FNavigating = false;
    FWaitForLastPage = false;
    if (OnPrintStateChange)
        OnPrintStateChange();
}

void TppScrollableScreenDevice::SetStatusFromCurrentPage() {
    std::unique_ptr<TppPage> page = FPageCache.GetPage(FCurrentPageNo);
    if (!page)
        return;
    // The page's own description is used while its number is below its page count. Otherwise the
    // status shows the current page and the generated count once generation has finished, and the
    // page-number description before that.
    if (page->FAbsolutePageNo < page->FAbsolutePageCount)
        SetStatus(page->GetDescription());
    else if (FPageCache.LastPageReceived())
        SetStatus(ppLoadStr(18) + " " + IntToStr(FCurrentPageNo) + " " + ppLoadStr(16) + " " +
                  IntToStr(FPageCache.PageCount()));
    else
        SetStatus(page->GetPageNoDescription());
}

// ---- zoom and layout ----------------------------------------------------------------------

void TppScrollableScreenDevice::SetViewerSize(int32_t width, int32_t height) {
    // Sizes below 1 become 1, so the page image never has a zero dimension.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == FViewerWidth && height == FViewerHeight)
        return;
    const TSize before = ScrollableSize();
    // The vertical position is kept as a fraction of the scrollable height. For example, 300 of
    // 1200 (0.25) becomes 500 when the new height is 2000.
    const double fraction = before.cy > 0 ? double(FPosition.Y) / before.cy : 0.0;
    FViewerWidth = width;
    FViewerHeight = height;
    FGrid.SetViewable(width, height);
    CalculateZoom();
    // The same relative vertical position as before.
    FPosition.Y = int32_t(std::trunc(ScrollableSize().cy * fraction));
    ClampPosition();
    UpdateImage();
}

void TppScrollableScreenDevice::SetZoomSetting(TppZoomSettingType setting) {
    FZoomSetting = setting;
    CalculateZoom();
}

void TppScrollableScreenDevice::SetZoomPercentage(int32_t percentage) {
    // The value is clamped first, so 300 becomes 250, and the zoom is then recalculated as a fixed
    // percentage.
    FZoomPercentage = ClampZoomPercentage(percentage);
    SetZoomSetting(TppZoomSettingType::zsPercentage);
}

void TppScrollableScreenDevice::ZoomBy(int32_t delta) {
    // The base is the current scale, not the stored percentage. A whole-page scale of 0.734 with
    // delta +10 gives 83.
    SetZoomPercentage(int32_t(std::trunc(Scale() * 100)) + delta);
}

void TppScrollableScreenDevice::CalculateZoom() {
    // The viewable size goes to the grid first because the margins depend on it. An empty grid
    // keeps its scale.
    FGrid.SetViewable(FViewerWidth, FViewerHeight);
    if (FGrid.Empty())
        return;
    const int32_t row = FGrid.Row(FCurrentPageNo);
    // The fitting uses the grid's full width and the height of the current page's row.
    const double e =
        CalculateZoomFactor(FZoomSetting, FZoomPercentage, FGrid.Width(), FGrid.RowHeight(row),
                            FGrid.DeadSpace(), FViewerWidth, FViewerHeight);
    // The factor is truncated to a whole percent, so 0.8769 gives 87 and a scale of 0.87.
    FCalculatedZoom = int32_t(std::trunc(e * 100));
    ApplyScale(FCalculatedZoom / 100.0);
}

void TppScrollableScreenDevice::ApplyScale(double scale) {
    // An unchanged scale with an image already composed only redraws. A changed scale drops every
    // cached bitmap, because each was rendered at the old scale.
    if (scale == FGrid.Scale() && !FPageImage.Empty()) {
        UpdateImage();
        return;
    }
    if (scale != FGrid.Scale())
        FPageImageCache.clear();
    FGrid.SetScale(scale);
    // While a navigation waits, the position is left for ShowPage to set when the target arrives.
    if (FNavigating)
        return;
    // Otherwise the current page is brought back into view at the new scale, or the position is
    // clamped when that page is not in the grid.
    if (FCurrentPageNo >= 1 && FGrid.Contains(FCurrentPageNo)) {
        ShowPage(FCurrentPageNo);
        return;
    }
    ClampPosition();
    UpdateImage();
}

void TppScrollableScreenDevice::SetPageDisplay(TppPageDisplayType display) {
    if (display == FGrid.PageDisplay())
        return;
    FGrid.SetPageDisplay(display);
    // The grid is rebuilt before zooming, because the width and row height depend on which pages
    // it holds.
    RebuildGrid();
    CalculateZoom();
    if (FGrid.Contains(FCurrentPageNo))
        ShowPage(FCurrentPageNo);
}

void TppScrollableScreenDevice::SetPageSeparation(int32_t separation) {
    FGrid.SetPageSeparation(separation);
    RebuildGrid();
}

void TppScrollableScreenDevice::SetDeadSpace(int32_t deadSpace) {
    FGrid.SetDeadSpace(deadSpace);
}

void TppScrollableScreenDevice::RebuildGrid() {
    FGrid.Clear();
    // Continuous modes add every known page size in ascending order. The other modes add only the
    // pages of the current page's row; with a view of 2 and current page 5 in row 3, first is
    // (3-1)*2+1 = 5, which adds pages 5 and 6 when their sizes are known.
    if (IsContinuous(PageDisplay())) {
        for (const auto& [pageNo, size] : FPageSizes)
            FGrid.AddPage(pageNo, size.cx, size.cy);
        return;
    }
    const int32_t view = PageView(PageDisplay());
    const int32_t first = (FGrid.AbsoluteRow(FCurrentPageNo) - 1) * view + 1;
    for (int32_t n = first; n < first + view; ++n) {
        auto it = FPageSizes.find(n);
        if (it != FPageSizes.end())
            FGrid.AddPage(n, it->second.cx, it->second.cy);
    }
}

// ---- navigation ---------------------------------------------------------------------------

void TppScrollableScreenDevice::GotoPage(int32_t pageNo) {
    const int32_t count = FPageCache.PageCount();
    // Ignored while a navigation waits, or before any page is laid out or generated.
    if (FNavigating || FGrid.Empty() || count == 0)
        return;
    if (pageNo < 1)
        pageNo = 1;
    // Once all pages are in, a number past the end is clipped to the last page.
    if (FPageCache.LastPageReceived())
        pageNo = std::min(pageNo, count);
    // Beyond the generated pages, the target is remembered and, if the cache is idle, the missing
    // pages plus one view are requested. PageReceived or GenerationComplete then finishes the
    // move.
    if (pageNo > count) {
        FNavigating = true;
        FNavigateTo = pageNo;
        if (!FPageCache.Busy())
            GenerateMore(PageView(PageDisplay()) + pageNo - count);
        return;
    }
    ShowPage(pageNo);
}

void TppScrollableScreenDevice::ShowPage(int32_t pageNo) {
    // Numbers outside 1 to the generated count are ignored. In the non-continuous modes the grid
    // is rebuilt around the new page first.
    if (pageNo < 1 || pageNo > FPageCache.PageCount())
        return;
    FCurrentPageNo = pageNo;
    if (!IsContinuous(PageDisplay())) {
        RebuildGrid();
        FGrid.SetViewable(FViewerWidth, FViewerHeight);
    }
    const int32_t row = FGrid.Row(pageNo);
    const int32_t column = FGrid.Column(pageNo);
    // The first column and first row scroll to 0, so the margin stays visible. Other rows stop one
    // scaled separation above the row's top.
    FPosition.X = column > 1 ? FGrid.ScaledColumnLeft(column) : 0;
    FPosition.Y = row > 1 ? FGrid.ScaledRowTop(row) - FGrid.ScaledSeparation() : 0;
    ClampPosition();
    UpdateImage();
    if (OnPageChange)
        OnPageChange();
}

void TppScrollableScreenDevice::NextPage() {
    const int32_t view = PageView(PageDisplay());
    const int32_t target = FCurrentPageNo + view;
    const int32_t count = FPageCache.PageCount();
    // While the cache is busy, a target not yet generated is ignored. Once all pages are in,
    // stepping past the end goes to the last page.
    if (FPageCache.Busy() && count < target + 5 && target > count)
        return;
    if (FPageCache.LastPageReceived() && target > count) {
        LastPage();
        return;
    }
    GotoPage(target);
}

void TppScrollableScreenDevice::PriorPage() {
    // Steps back one view, but never below page 1.
    GotoPage(std::max(1, FCurrentPageNo - PageView(PageDisplay())));
}

void TppScrollableScreenDevice::FirstPage() {
    GotoPage(1);
}

void TppScrollableScreenDevice::LastPage() {
    if (FPageCache.LastPageReceived()) {
        GotoPage(FPageCache.PageCount());
        return;
    }
    // FWaitForLastPage makes GenerationComplete keep asking for all pages and then show the last
    // one.
    FWaitForLastPage = true;
    if (!FPageCache.Busy())
        GenerateMore(0);
}

void TppScrollableScreenDevice::RefreshPage(int32_t pageNo) {
    // Dropping the page's bitmap makes RenderedPage read and render it again, and OnPreparePage
    // runs on it once more.
    std::erase_if(FPageImageCache, [pageNo](const TRenderedPage& r) { return r.PageNo == pageNo; });
    UpdateImage();
}

std::vector<int32_t> TppScrollableScreenDevice::VisiblePages() const {
    return FGrid.PagesIn(
        TRect{FPosition.X, FPosition.Y, FPosition.X + FViewerWidth, FPosition.Y + FViewerHeight});
}

void TppScrollableScreenDevice::ScrollToPagePosition(int32_t pageNo, int32_t topMicrons) {
    if (!FGrid.Contains(pageNo))
        return;
    const TRect r = FGrid.PageRect(pageNo);
    // The target is the page's top plus the scaled offset. If it is not already in view, it is
    // placed a third of the way down the view; y 1000 in a 600-high view scrolls to 800.
    const int32_t y =
        r.Top + int32_t(Trunc(Round(MicronsToPixels(topMicrons, FPixelsPerInch)) * Scale()));
    // Already in view (with a line's room below it): nothing moves.
    if (y >= FPosition.Y && y + 40 <= FPosition.Y + FViewerHeight)
        return;
    SetScrollPosition(FPosition.X, y - FViewerHeight / 3);
}

// ---- scrolling and drawing ----------------------------------------------------------------

void TppScrollableScreenDevice::ClampPosition() {
    const TSize area = ScrollableSize();
    // Positions run from 0 to the scrollable size minus the viewer size, or stay at 0 when the
    // area fits in the view.
    FPosition.X = std::clamp(FPosition.X, 0, std::max(0, area.cx - FViewerWidth));
    FPosition.Y = std::clamp(FPosition.Y, 0, std::max(0, area.cy - FViewerHeight));
}

void TppScrollableScreenDevice::SetScrollPosition(int32_t x, int32_t y) {
    const TPoint before = FPosition;
    FPosition = {x, y};
    ClampPosition();
    // Nothing is redrawn when clamping leaves the position where it was.
    if (FPosition == before)
        return;
    UpdateImage();
    UpdateCurrentPageFromPosition();
}

void TppScrollableScreenDevice::Scroll(int direction) {
    switch (direction) {
    case 0:
        SetScrollPosition(FPosition.X, FPosition.Y - FViewerHeight);
        break;
    case 1:
        SetScrollPosition(FPosition.X, FPosition.Y + FViewerHeight);
        break;
    case 2:
        SetScrollPosition(FPosition.X - FViewerWidth, FPosition.Y);
        break;
    case 3:
        SetScrollPosition(FPosition.X + FViewerWidth, FPosition.Y);
        break;
    default:
        break;
    }
}

void TppScrollableScreenDevice::UpdateCurrentPageFromPosition() {
    if (!IsContinuous(PageDisplay()))
        return;
    // In the continuous modes the current page follows scrolling: it becomes the page whose row
    // lies one pixel below the top separation.
    const int32_t pageNo = FGrid.PageAtRow(FPosition.Y + FGrid.ScaledSeparation() + 1);
    if (pageNo > 0 && pageNo != FCurrentPageNo) {
        FCurrentPageNo = pageNo;
        if (OnPageChange)
            OnPageChange();
    }
}

const Bitmap* TppScrollableScreenDevice::RenderedPage(int32_t pageNo) {
    // A cached bitmap is returned first. Otherwise the page is read from the cache, passed to
    // OnPreparePage, and rendered by a graphics device at the current scale and PPI.
    for (const TRenderedPage& rendered : FPageImageCache)
        if (rendered.PageNo == pageNo)
            return &rendered.Image;
    std::unique_ptr<TppPage> page = FPageCache.GetPage(pageNo);
    if (!page)
        return nullptr;
    page->SetCurrentPPI(FPixelsPerInch);
    if (OnPreparePage)
        OnPreparePage(*page);
    TppGraphicsDevice device;
    device.SetFinalPagesOnly(false);
    device.SetPixelsPerInch(TPoint{FPixelsPerInch, FPixelsPerInch});
    device.SetScale(Scale());
    device.ReceivePage(*page);
    RasterCanvas* image = device.PageImage();
    if (!image)
        return nullptr;
    ++FRenderCount;
    // At most kMaxCachedBitmaps bitmaps are held, and the one rendered earliest is dropped first.
    if (FPageImageCache.size() >= kMaxCachedBitmaps)
        FPageImageCache.pop_front();
    FPageImageCache.push_back({pageNo, image->ToBitmap()});
    // The pointer refers into the bitmap cache and holds only until that entry is removed.
    return &FPageImageCache.back().Image;
}

void TppScrollableScreenDevice::UpdateImage() {
    // The image is reallocated only when the viewer size changes, and it is then cleared to the
    // background colour.
    if (FPageImage.Width() != FViewerWidth || FPageImage.Height() != FViewerHeight)
        FPageImage = Bitmap(FViewerWidth, FViewerHeight, BackgroundColor);
    uint32_t* pixels = FPageImage.MutablePixels();
    std::fill(pixels, pixels + size_t(FViewerWidth) * size_t(FViewerHeight), BackgroundColor);
    const TRect view{FPosition.X, FPosition.Y, FPosition.X + FViewerWidth,
                     FPosition.Y + FViewerHeight};
    const std::vector<int32_t> visible = FGrid.PagesIn(view);
    // fill takes scrollable-area coordinates, converts them to image coordinates and clips them to
    // the image. A right edge at or left of the left edge fills nothing.
    auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
        left = std::max(left - view.Left, 0);
        right = std::min(right - view.Left, FViewerWidth);
        top = std::max(top - view.Top, 0);
        bottom = std::min(bottom - view.Top, FViewerHeight);
        for (int32_t y = top; y < bottom; ++y)
            std::fill(pixels + size_t(y) * FViewerWidth + left,
                      pixels + size_t(y) * FViewerWidth + std::max(left, right), colour);
    };
    for (int32_t pageNo : visible) {
        const TRect r = FGrid.PageRect(pageNo);
        if (PageBorderVisible) {
            // A one-pixel frame with a shadow to the lower right.
            fill(r.Left + 3, r.Top + 3, r.Right + 4, r.Bottom + 4, 0xFF505050);
            // The frame is drawn after the shadow so it lies over it, and the page is then drawn
            // over both.
            fill(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1, 0xFF000000);
        }
        const Bitmap* image = RenderedPage(pageNo);
        // A page that cannot be read or rendered shows as a white rectangle.
        if (!image) {
            fill(r.Left, r.Top, r.Right, r.Bottom, 0xFFFFFFFF);
            continue;
        }
        // Only the part of the bitmap inside the view is copied, one row at a time.
        const int32_t left = std::max(r.Left, view.Left);
        const int32_t right = std::min(r.Left + image->Width(), view.Right);
        for (int32_t y = std::max(r.Top, view.Top);
             y < std::min(r.Top + image->Height(), view.Bottom); ++y) {
            if (right <= left)
                break;
            std::memcpy(pixels + size_t(y - view.Top) * FViewerWidth + (left - view.Left),
                        image->ScanLine(y - r.Top) + (left - r.Left),
                        size_t(right - left) * sizeof(uint32_t));
        }
    }
    // Near the end of what is cached more pages are asked for.
    if (!visible.empty() && !FPageCache.LastPageReceived() && !FPageCache.Busy() && FReport) {
        const int32_t count = FPageCache.PageCount();
        // More pages are requested when the last visible page is within two views of the count.
        // Page 95 with a view of 1 and 96 pages gives 97 > 96.
        if (visible.back() + 2 * PageView(PageDisplay()) > count)
            GenerateMore(FPageIncrement);
    }
    if (OnImageChange)
        OnImageChange();
}

} // namespace korvex
