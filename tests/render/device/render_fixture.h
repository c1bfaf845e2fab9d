#pragma once

#include "render/page_model.h"

#include "render/graphics_device.h"
#include "render/registration.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvex::test {

// A final page of the given size in microns without margins.
inline std::unique_ptr<TppPage> MakePage(int32_t width, int32_t height) {
    auto page = std::make_unique<TppPage>();
    TppPageDef& def = page->PrinterSetup().PageDefRef();
    def.FmmWidth = width;
    def.FmmHeight = height;
    def.FmmMarginLeft = def.FmmMarginTop = def.FmmMarginRight = def.FmmMarginBottom = 0;
    page->FFinal = true;
    page->FAbsolutePageNo = 1;
    page->FAbsolutePageCount = 1;
    return page;
}

template <typename T>
T& Add(TppPage& page, int32_t left, int32_t top, int32_t width, int32_t height) {
    auto command = std::make_unique<T>();
    command->SetBounds(left, top, width, height);
    return static_cast<T&>(*page.AddDrawCommand(std::move(command)));
}

// A rectangle filled solid, without outline.
inline TppDrawShape& AddBlock(TppPage& page, int32_t left, int32_t top, int32_t width,
                              int32_t height, TColor color = clBlack) {
    TppDrawShape& shape = Add<TppDrawShape>(page, left, top, width, height);
    shape.FBrush.FColor = color;
    shape.FPen.FStyle = TPenStyle::psClear;
    return shape;
}

// The device's copy of the page's command at the index, as it was drawn.
template <typename T> T& Drawn(TppGraphicsDevice& device, int index) {
    return dynamic_cast<T&>(*device.Page().GetDrawCommandForIndex(index));
}

// Renders the page at the resolution into the device's page image.
inline void Render(TppGraphicsDevice& device, TppPage& page, int32_t ppi = 96, double scale = 1.0) {
    RegisterRenderers();
    device.SetPixelsPerInch(TPoint{ppi, ppi});
    device.SetScale(scale);
    device.ReceivePage(page);
}

inline bool IsWhite(RasterCanvas& canvas, int32_t x, int32_t y) {
    return canvas.PixelColor(x, y) == 0xFFFFFF;
}

} // namespace korvex::test
