/*
 * Adapts the scrollable screen device to the search's viewer interface: each method forwards to
 * the device it was built with, and GenerateMore shows the last page generated, doing nothing when
 * none has been generated yet.
 */
#include "preview/search/screen_search_viewer.h"

#include "preview/screen_device.h"

namespace korvex {

int32_t TppScreenSearchViewer::CurrentPageNo() {
    return FDevice.CurrentPageNo();
}
void TppScreenSearchViewer::GotoPage(int32_t pageNo) {
    FDevice.GotoPage(pageNo);
}
std::unique_ptr<TppPage> TppScreenSearchViewer::PageFromCache(int32_t pageNo) {
    return FDevice.PageFromCache(pageNo);
}
int32_t TppScreenSearchViewer::PagesGenerated() {
    return FDevice.PagesGenerated();
}
bool TppScreenSearchViewer::LastPageGenerated() {
    return FDevice.LastPageGenerated();
}
double TppScreenSearchViewer::Scale() {
    return FDevice.Scale();
}
int32_t TppScreenSearchViewer::PixelsPerInch() {
    return FDevice.PixelsPerInch();
}

void TppScreenSearchViewer::GenerateMore() {
    // Showing the last page generated makes the device ask for the next step of pages.
    const int32_t generated = FDevice.PagesGenerated();
    // With no pages generated yet there is no page to go to, so no further generation is
    // requested.
    if (generated > 0)
        FDevice.GotoPage(generated);
}

void TppScreenSearchViewer::LastPage() {
    FDevice.LastPage();
}
void TppScreenSearchViewer::RefreshPage(int32_t pageNo) {
    FDevice.RefreshPage(pageNo);
}
std::vector<int32_t> TppScreenSearchViewer::VisiblePages() {
    return FDevice.VisiblePages();
}
// Microns from the page top are passed through unchanged, so the device converts them for its own
// scrolling.
void TppScreenSearchViewer::ScrollToMark(int32_t pageNo, int32_t topMicrons) {
    FDevice.ScrollToPagePosition(pageNo, topMicrons);
}

} // namespace korvex
