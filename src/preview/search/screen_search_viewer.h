/*
 * Declares the screen device's viewer for the search, which holds a reference to the device. The
 * device must therefore outlive the viewer. Window events reach the search only through the
 * OnProcessMessages callback set by the owner.
 */
#pragma once

#include "preview/search/text_search_engine.h"

#include <functional>

namespace korvex {

class TppScrollableScreenDevice;

// The search's view of the preview's scrolling screen device.
class TppScreenSearchViewer final : public TppTextSearchViewer {
public:
    explicit TppScreenSearchViewer(TppScrollableScreenDevice& device) : FDevice(device) {}

    int32_t CurrentPageNo() override;
    void GotoPage(int32_t pageNo) override;
    std::unique_ptr<TppPage> PageFromCache(int32_t pageNo) override;
    int32_t PagesGenerated() override;
    bool LastPageGenerated() override;
    double Scale() override;
    int32_t PixelsPerInch() override;
    void GenerateMore() override;
    void LastPage() override;
    void RefreshPage(int32_t pageNo) override;
    std::vector<int32_t> VisiblePages() override;
    void ScrollToMark(int32_t pageNo, int32_t topMicrons) override;
    // With no callback assigned this does nothing, so search loops then run without letting any
    // window events, including a cancel, through.
    void ProcessMessages() override {
        if (OnProcessMessages)
            OnProcessMessages();
    }

    // Lets the window's pending events through during long loops.
    std::function<void()> OnProcessMessages;

private:
    TppScrollableScreenDevice& FDevice;
};

} // namespace korvex
