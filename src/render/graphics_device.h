#pragma once

#include "render/page_model.h"

#include "render/graphics_context.h"

#include "output/device.h"
#include "platform/canvas/raster_canvas.h"

#include <functional>
#include <memory>

namespace korvex {

// Renders each received page: onto a canvas given to it, or else into its own page image (a
// raster canvas exactly the size of the scaled page). It keeps a copy of the page it rendered
// last; commands are drawn in page order, each by the drawing the program's own commands carry
// or by the renderer registered for its class.
//
// Not thread-safe; one device is used by one thread at a time. The canvas set with SetCanvas
// is not owned and must outlive its use.
class TppGraphicsDevice : public TppDevice {
public:
    TppGraphicsDevice();
    ~TppGraphicsDevice() override;

    std::string DeviceName() const override { return "Graphics"; }

    void ReceivePage(TppPage& page) override;
    // Always true: every command is drawn here, by itself or by its renderer.
    bool Draw(TppDrawCommand& drawCommand) override;
    bool DrawUpdateable(TppDrawCommand& drawCommand) override { return Draw(drawCommand); }

    // Draws the own page (the last one received) on the canvas.
    virtual void RenderPage();
    // Sets the command's device rectangle (FDrawRect) from its micron position.
    virtual void ScaleVertices(TppDrawCommand& drawCommand);

    void SetScale(double scale);
    double Scale() const { return FScale; }
    void SetPixelsPerInch(TPoint ppi);
    TPoint PixelsPerInch() const { return FPixelsPerInch; }
    TPoint ScaledPixelsPerInch() const;
    // Draws on this canvas instead of the page image; null returns to the page image.
    void SetCanvas(Canvas* canvas);
    Canvas* GetCanvas() const { return FCanvas; }
    TppGraphicsContext& GraphicsContext();
    // The page image, or null while no page with a size has been received.
    RasterCanvas* PageImage() const { return FPageImage.get(); }
    TppPage& Page() const { return *FPage; }
    int32_t AbsolutePageNo() const { return FPage->FAbsolutePageNo; }
    int32_t AbsolutePageCount() const { return FPage->FAbsolutePageCount; }
    TColorRef PageColor() const { return FPageColor; }
    void SetPageColor(TColorRef color) { FPageColor = color; }
    int32_t OffsetX() const { return FOffsetX; }
    int32_t OffsetY() const { return FOffsetY; }
    int32_t ScaledPageWidth() const { return FScaledPageWidth; }
    int32_t ScaledPageHeight() const { return FScaledPageHeight; }

    std::function<void(TppGraphicsDevice&)> OnPageRendered;

protected:
    virtual void ShowRenderedPage(TppPage& page) {}
    virtual void UpdatePageImageSize();
    virtual std::unique_ptr<TppGraphicsContext> CreateGraphicsContext();
    // Runs with the copied page before it is drawn.
    virtual void PreparePage(TppPage& page) {}
    virtual void AfterRenderPage() {}
    virtual void BeforeRenderPage() {}
    virtual void DoOnPageRendered();
    virtual void ProcessReceivedPage(TppPage& page);

    std::unique_ptr<TppGraphicsContext> FGraphicsContext;
    Canvas* FCanvas = nullptr;
    std::unique_ptr<TppPage> FPage;
    TColorRef FPageColor = 0xFFFFFF;
    std::unique_ptr<RasterCanvas> FPageImage;
    int32_t FOffsetX = 0;
    int32_t FOffsetY = 0;
    TPoint FPixelsPerInch;
    int32_t FScaledPageHeight = 0;
    int32_t FScaledPageWidth = 0;
    double FScale = 1.0;

private:
    void EnsureCanvas();
    void SetPageImageSize(int32_t width, int32_t height);
};

} // namespace korvex
