/*
 * Drives a TppPrinter through one report. StartJob opens the spool document and adopts the
 * printer's canvas. ReceivePage draws each requested page once per uncollated copy, between
 * StartPrinterPage and EndPrinterPage. EndJob either asks for the report's pages again for the
 * next collated pass or closes the document. Before each printer page, the page's own setup is
 * applied to the printer, and the device re-reads the resolution, offset and canvas from it. Each
 * step is reported to OnStateChange through State as a before/after pair. StartPrintJob gates
 * BeginDoc, and EndPrintJob gates EndDoc and Abort.
 */
#include "printer/printer_device.h"

#include "model/draw_command.h"
#include "model/page.h"
#include "output/forms.h"
#include "output/publisher.h"
#include "platform/core/text.h"
#include "platform/core/units.h"
#include "resources/messages.h"

namespace korvex {

namespace {

// The printer's canvas at the printer's resolution, scale 1.0.
class TppGraphicsContextPrinter final : public TppGraphicsContext {
public:
    explicit TppGraphicsContextPrinter(Canvas& canvas) : FCanvas(canvas) {}
    Canvas& GetCanvas() override { return FCanvas; }

private:
    Canvas& FCanvas;
};

} // namespace

TppPrinterDevice::TppPrinterDevice() : FPrinter(std::make_unique<TppPrinter>()) {}

TppPrinterDevice::~TppPrinterDevice() {
    // A job still open when the device is destroyed is cancelled on the spooler, but only when
    // this device is the one that closes the document.
    if (FPrinter->Printing() && EndPrintJob)
        FPrinter->Abort();
}

void TppPrinterDevice::SetPrinterSetup(const TppPrinterSetup& setup) {
    FPrinter->SetPrinterSetup(setup);
}

void TppPrinterDevice::State(TppDeviceStateType state) {
    if (OnStateChange)
        OnStateChange(*this, state);
}

void TppPrinterDevice::ShowText(const std::string& text) {
    // The dialog is rewritten only when the text changes, so each copy of the same page does not
    // redraw it.
    if (TppCustomCancelDialog* dialog = CancelDialog())
        if (dialog->ProgressText() != text)
            dialog->PrintProgress(text);
}

void TppPrinterDevice::ShowPrintProgress(const TppPage& page) {
    // Once the publisher reports the report completed, the text (message 28) also carries the
    // absolute page count; before that, message 27 omits it.
    const bool completed = Publisher() && Publisher()->ReportCompleted();
    if (IsMessagePage() && !completed)
        return; // the dialog keeps its text
    const std::string printer = FPrinter->PrinterDescription();
    if (completed)
        ShowText(
            ppFormatMessage(28, {IntToStr(page.FAbsolutePageNo), IntToStr(page.FAbsolutePageCount),
                                 page.FDocumentName, printer}));
    else
        ShowText(
            ppFormatMessage(27, {IntToStr(page.FAbsolutePageNo), page.FDocumentName, printer}));
}

void TppPrinterDevice::StartJob() {
    if (Busy())
        return;
    ShowText(ppLoadStr(2));
    State(TppDeviceStateType::dsBeforeStartJob);
    // A listener of dsBeforeStartJob may cancel; the job then stops before any document is opened.
    if (Cancelled())
        return;
    if (StartPrintJob)
        FPrinter->BeginDoc();
    // With StartPrintJob false, the caller must already have begun the document, because the
    // printer's canvas is null while it is not printing.
    SetCanvas(FPrinter->GetCanvas());
    // The copy bookkeeping restarts for each job; FCollatedCopies gets its real value at the first
    // printer page.
    FFirstPage = true;
    FFirstCopy = true;
    FCurrentCopy = 0;
    FCollatedCopies = 1;
    TppGraphicsDevice::StartJob();
    State(TppDeviceStateType::dsAfterStartJob);
}

void TppPrinterDevice::ReceivePage(TppPage& page) {
    if (!Busy() || Cancelled())
        return;
    TppDevice::ReceivePage(page);
    if (!IsRequestedPage())
        return;
    ShowPrintProgress(page);
    if (IsMessagePage())
        return;
    const TppPrinterSetup& setup = FPrinter->PrinterSetup();
    const bool collates = setup.FCollation;
    // Copies are drawn here only when neither collation nor delegation applies. For example,
    // FCopies 3 without either draws each page three times, with copy numbers 0, 1 and 2;
    // otherwise each page is drawn once per pass.
    const int32_t copies =
        (setup.FCollation || setup.FDelegateCopies) ? 1 : std::max(1, page.PrinterSetup().FCopies);
    FReceivedPageNo = page.FAbsolutePageNo;
    // Each arrival of page 1 after the first starts another collated pass, so FCurrentCopy counts
    // passes 0, 1, 2 and so on.
    if (page.FAbsolutePageNo == 1) {
        if (FFirstCopy)
            FFirstCopy = false;
        else
            ++FCurrentCopy;
    }
    // The watermark goes onto FPage after Assign, not onto the received page.
    FPage->Assign(page);
    PreparePage(*FPage);
    FCurrentPage = FPage.get();
    for (int32_t i = 0; i < copies; ++i) {
        FPage->FCopyNo = collates ? FCurrentCopy : i;
        StartPrinterPage(*FPage);
        DrawPage(*FPage);
        EndPrinterPage(*FPage);
    }
    FCurrentPage = nullptr;
}

void TppPrinterDevice::PreparePage(TppPage& page) {
    if (FWaterMark)
        page.AddDrawCommand(FWaterMark->Clone());
}

void TppPrinterDevice::StartPrinterPage(TppPage& page) {
    if (FFirstPage) {
        const TppPrinterSetup& setup = FPrinter->PrinterSetup();
        // This is read once per job. For example, 3 collated copies give FCollatedCopies 3, so
        // EndJob asks for the pages again twice.
        FCollatedCopies = setup.FCollation ? std::max(1, setup.FCopies) : 1;
        FFirstPage = false;
    }
    // The page's setup must reach the printer before StartPage, so that its paper and orientation
    // apply from this page on.
    FPrinter->SetPrinterSetup(page.PrinterSetup());
    State(TppDeviceStateType::dsBeforeStartPage);
    FPrinter->StartPage();
    // Page positions are measured from the paper's edge. A spooled document page is the whole
    // sheet (the printer's unprintable margins are its own business), so the canvas starts at
    // the paper's edge too and nothing is shifted; the gutters stay the printer's information.
    FOffset = TPoint{0, 0};
    FOffsetX = FOffset.X;
    FOffsetY = FOffset.Y;
    FPixelsPerInch = FPrinter->PixelsPerInch();
    // The printer's canvas belongs to the current page, so it is adopted again whenever StartPage
    // hands out a different one.
    if (FCanvas != FPrinter->GetCanvas())
        SetCanvas(FPrinter->GetCanvas());
    GraphicsContext().SetPixelsPerInch(FPixelsPerInch);
    GraphicsContext().SetOffset(FOffset);
    if (OnStartPage)
        OnStartPage(*this, page);
    State(TppDeviceStateType::dsAfterStartPage);
}

void TppPrinterDevice::EndPrinterPage(TppPage& page) {
    State(TppDeviceStateType::dsBeforeEndPage);
    FPrinter->EndPage();
    if (OnEndPage)
        OnEndPage(*this, page);
    State(TppDeviceStateType::dsAfterEndPage);
}

void TppPrinterDevice::BeforeDraw(TppDrawCommand& command) {
    FCurrentDrawCommand = &command;
    State(TppDeviceStateType::dsBeforeDrawCommand);
}

void TppPrinterDevice::AfterDraw(TppDrawCommand& command) {
    State(TppDeviceStateType::dsAfterDrawCommand);
    FCurrentDrawCommand = nullptr;
}

void TppPrinterDevice::ScaleVertices(TppDrawCommand& command) {
    const auto px = [](int32_t microns, int32_t ppi) {
        // Right and bottom are converted from Left+Width and Top+Height rather than by adding
        // converted sizes. Two commands that meet in microns therefore meet in pixels too.
        return int32_t(Trunc(MicronsToPixels(microns, ppi)));
    };
    command.FDrawRect.Left = px(command.Left(), FPixelsPerInch.X) + FOffset.X;
    command.FDrawRect.Top = px(command.Top(), FPixelsPerInch.Y) + FOffset.Y;
    command.FDrawRect.Right = px(command.Left() + command.Width(), FPixelsPerInch.X) + FOffset.X;
    command.FDrawRect.Bottom = px(command.Top() + command.Height(), FPixelsPerInch.Y) + FOffset.Y;
}

std::unique_ptr<TppGraphicsContext> TppPrinterDevice::CreateGraphicsContext() {
    // Without a canvas (no job open), the base device's context is used.
    if (!FCanvas)
        return TppGraphicsDevice::CreateGraphicsContext();
    auto context = std::make_unique<TppGraphicsContextPrinter>(*FCanvas);
    context->SetPixelsPerInch(FPixelsPerInch);
    context->SetScale(1.0);
    context->SetOffset(FOffset);
    return context;
}

void TppPrinterDevice::EndJob() {
    if (!Busy())
        return;
    // Further collated passes reuse the job: the pages are requested again instead of ending the
    // job. For example, with 5 pages and duplex, page 5 is a front side, so a blank back is
    // emitted and copy 2 starts on a new sheet.
    if (FCollatedCopies > 1) {
        --FCollatedCopies;
        const TppDuplexType duplex = FPrinter->PrinterSetup().FDuplex;
        if (duplex != TppDuplexType::dpNone && duplex != TppDuplexType::dpDefault &&
            FReceivedPageNo % 2 == 1) {
            // an empty back side, so that the next copy starts on a front side
            FPrinter->StartPage();
            FPrinter->EndPage();
        }
        MakePageRequest();
        return;
    }
    State(TppDeviceStateType::dsBeforeEndJob);
    TppGraphicsDevice::EndJob();
    // The canvas is dropped whether EndDoc succeeds or throws; the exception still propagates.
    try {
        if (EndPrintJob)
            FPrinter->EndDoc();
    } catch (...) {
        SetCanvas(nullptr);
        throw;
    }
    SetCanvas(nullptr);
    State(TppDeviceStateType::dsAfterEndJob);
}

void TppPrinterDevice::CancelJob() {
    // Abort cancels the spool job; the canvas is released before the base device's cancellation
    // runs.
    if (EndPrintJob)
        FPrinter->Abort();
    SetCanvas(nullptr);
    TppGraphicsDevice::CancelJob();
}

} // namespace korvex
