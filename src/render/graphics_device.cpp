/*
 * Turns each page the device receives into pixels. ProcessReceivedPage only sets a status for
 * message pages. It copies a requested page into FPage and renders it, and during calculation it
 * updates the copy's page counts. RenderPage fills the page rectangle centred in the image or
 * canvas and keeps that corner as the offset. It then draws the page, and each command returns
 * through Draw, which sets its pixel rectangle and passes it to the command's own drawing or to a
 * renderer. Scale, resolution and offset are copied into a graphics context built on first use,
 * and changing the canvas or the image discards it.
 */
#include "render/graphics_device.h"

#include "render/own_drawing.h"
#include "render/renderer.h"

#include "output/publisher.h"
#include "platform/core/system.h"
#include "platform/core/units.h"
#include "resources/messages.h"

namespace korvex {

// FPage exists from construction on, so Page() and the page-number getters can always dereference
// it.
TppGraphicsDevice::TppGraphicsDevice() : FPage(std::make_unique<TppPage>()) {
    const int32_t ppi = ScreenPixelsPerInch();
    FPixelsPerInch = TPoint{ppi, ppi};
}

TppGraphicsDevice::~TppGraphicsDevice() = default;

TPoint TppGraphicsDevice::ScaledPixelsPerInch() const {
    return TPoint{int32_t(Round(FPixelsPerInch.X * FScale)),
                  int32_t(Round(FPixelsPerInch.Y * FScale))};
}

// Only an existing context is updated; a context built later copies FScale in
// CreateGraphicsContext.
void TppGraphicsDevice::SetScale(double scale) {
    FScale = scale;
    if (FGraphicsContext)
        FGraphicsContext->SetScale(scale);
    UpdatePageImageSize();
}

void TppGraphicsDevice::SetPixelsPerInch(TPoint ppi) {
    FPixelsPerInch = ppi;
    if (FGraphicsContext)
        FGraphicsContext->SetPixelsPerInch(ppi);
    UpdatePageImageSize();
}

// The context holds the old canvas by address, so it is dropped and rebuilt over the new one on
// the next GraphicsContext() call. With null, EnsureCanvas falls back to the page image.
void TppGraphicsDevice::SetCanvas(Canvas* canvas) {
    FCanvas = canvas;
    FGraphicsContext.reset();
}

TppGraphicsContext& TppGraphicsDevice::GraphicsContext() {
    if (!FGraphicsContext)
        FGraphicsContext = CreateGraphicsContext();
    return *FGraphicsContext;
}

std::unique_ptr<TppGraphicsContext> TppGraphicsDevice::CreateGraphicsContext() {
    // Guarantees FCanvas is non-null before it is dereferenced below.
    EnsureCanvas();
    auto context = std::make_unique<TppGraphicsContextScreen>(*FCanvas, FScale);
    context->SetPixelsPerInch(FPixelsPerInch);
    // Uses the offset of the last RenderPage, which is 0,0 before any render.
    context->SetOffset(TPoint{FOffsetX, FOffsetY});
    return context;
}

void TppGraphicsDevice::EnsureCanvas() {
    if (FCanvas)
        return;
    // With no image yet, a 1 x 1 image is made so there is always something to draw on.
    if (!FPageImage)
        SetPageImageSize(1, 1);
    FCanvas = FPageImage.get();
}

void TppGraphicsDevice::SetPageImageSize(int32_t width, int32_t height) {
    // An image of the same size is kept, along with whatever was drawn on it.
    if (FPageImage && FPageImage->Width() == width && FPageImage->Height() == height)
        return;
    // If the canvas and context point into the image being replaced, both are cleared so neither
    // outlives it.
    const bool drewOnImage = FPageImage && FCanvas == FPageImage.get();
    if (drewOnImage) {
        FCanvas = nullptr;
        FGraphicsContext.reset();
    }
    FPageImage.reset();
    // A zero or negative size leaves no image, and PageImage() returns null.
    if (width > 0 && height > 0)
        FPageImage =
            std::make_unique<RasterCanvas>(width, height, FPixelsPerInch.X, FPixelsPerInch.Y);
}

void TppGraphicsDevice::UpdatePageImageSize() {
    // The page is told the resolution before its definition's spWidth and spHeight are read. For
    // example, spWidth 794 at scale 1.5 gives 1191.
    FPage->SetCurrentPPI(FPixelsPerInch.X);
    const TppPageDef& def = FPage->PageDef();
    FScaledPageHeight = int32_t(Round(def.spHeight() * FScale));
    FScaledPageWidth = int32_t(Round(def.spWidth() * FScale));
    SetPageImageSize(FScaledPageWidth, FScaledPageHeight);
}

void TppGraphicsDevice::ReceivePage(TppPage& page) {
    TppDevice::ReceivePage(page);
    ProcessReceivedPage(page);
}

void TppGraphicsDevice::ProcessReceivedPage(TppPage& page) {
    // Without a publisher the page counts as not completed.
    const bool completed = Publisher() && Publisher()->ReportCompleted();
    auto calculating = [&] {
        SetStatus(ppFormatMessage(4, {std::to_string(page.FAbsolutePageNo), page.FDocumentName}));
    };
    if (IsRequestedPage() && IsMessagePage()) {
        if (completed)
            SetStatus(
                ppFormatMessage(10, {std::to_string(page.FAbsolutePageNo),
                                     std::to_string(page.FAbsolutePageCount), page.FDocumentName}));
        else
            calculating();
    } else if (IsRequestedPage()) {
        // The page is copied first because the image size is derived from the copy's page
        // definition.
        FPage->Assign(page);
        UpdatePageImageSize();
        PreparePage(*FPage);
        RenderPage();
        ShowRenderedPage(*FPage);
    } else if (page.FCalculation) {
        calculating();
        if (page.FAbsolutePageCount != FPage->FAbsolutePageCount) {
            FPage->FAbsolutePageCount = page.FAbsolutePageCount;
            // The page count is taken over only when the page belongs to the same control-group
            // break as the copy.
            if (page.FControlGroupBreakNo == FPage->FControlGroupBreakNo)
                FPage->FPageCount = page.FPageCount;
            if (FPage->HasUpdateables())
                FPage->Update([this](TppDrawCommand& command) { DrawUpdateable(command); });
        }
    }
}

void TppGraphicsDevice::RenderPage() {
    const TppPageDef& def = FPage->PageDef();
    // A page definition with no size draws nothing, and OnPageRendered does not fire.
    if (def.FmmWidth == 0 || def.FmmHeight == 0)
        return;
    BeforeRenderPage();
    EnsureCanvas();
    Canvas& canvas = *FCanvas;
    int32_t imageWidth = 0, imageHeight = 0;
    // Without a page image, the extent comes from the canvas's device caps.
    if (FPageImage) {
        imageWidth = FPageImage->Width();
        imageHeight = FPageImage->Height();
    } else {
        const TDeviceCaps caps = canvas.DeviceCaps();
        imageWidth = caps.Width;
        imageHeight = caps.Height;
    }
    {
        TCanvasLock lock(canvas);
        TLogPen pen;
        pen.Style = PS_NULL;
        canvas.SetPen(pen);
        TLogBrush brush;
        brush.Style = BS_SOLID;
        brush.Color = FPageColor;
        canvas.SetBrush(brush);
        // Integer division toward zero, as the page is centred in its image.
        const int32_t a = (imageWidth - FScaledPageWidth) / 2;
        const int32_t b = (imageHeight - FScaledPageHeight) / 2;
        // For example, an image 1000 wide with a page 801 wide gives a = 99 and fills 99..900. A
        // page larger than its image gives a negative offset.
        canvas.FillRect(TRect{a, b, a + FScaledPageWidth, b + FScaledPageHeight});
        FOffsetX = a;
        FOffsetY = b;
    }
    // The context is brought up to the new offset before any command is drawn, because renderers
    // read it from there.
    GraphicsContext().SetOffset(TPoint{FOffsetX, FOffsetY});
    DrawPage(*FPage);
    AfterRenderPage();
    DoOnPageRendered();
}

void TppGraphicsDevice::DoOnPageRendered() {
    if (OnPageRendered)
        OnPageRendered(*this);
}

void TppGraphicsDevice::ScaleVertices(TppDrawCommand& drawCommand) {
    // Taken at the scaled resolution, as the renderers place the other commands, and not from
    // pixels at 100 % enlarged: zoomed in, a grid would otherwise stray up to a zoom's worth
    // of pixels from the shapes and lines around it (and from its place in PDF).
    const TPoint ppi = ScaledPixelsPerInch();
    const auto px = [](double microns, int32_t resolution) {
        return int32_t(Round(resolution * (microns / 1000.0 * kInchesPerMillimetre)));
    };
    // Right rounds the summed micron edge, so a command starting where this one ends gets the same
    // pixel. Bottom adds the separately rounded height to Top.
    drawCommand.FDrawRect.Left = px(drawCommand.Left(), ppi.X) + FOffsetX;
    drawCommand.FDrawRect.Top = px(drawCommand.Top(), ppi.Y) + FOffsetY;
    drawCommand.FDrawRect.Right =
        px(double(drawCommand.Left()) + drawCommand.Width(), ppi.X) + FOffsetX;
    drawCommand.FDrawRect.Bottom = drawCommand.FDrawRect.Top + px(drawCommand.Height(), ppi.Y);
}

bool TppGraphicsDevice::Draw(TppDrawCommand& drawCommand) {
    ScaleVertices(drawCommand);
    // Outline commands get a rectangle but paint nothing.
    if (dynamic_cast<TppOutlineDrawCommand*>(&drawCommand))
        return true;
    // A rotated label returns false here after taking its angle, so it still reaches a renderer.
    if (DrawOwnCommand(*this, drawCommand))
        return true;
    const std::unique_ptr<TppGraphicsRendererBase> renderer =
        TppGraphicsRendererManager::CreateInstance(drawCommand);
    renderer->Draw(drawCommand, GraphicsContext());
    return true;
}

} // namespace korvex
