/*
 * Bridges the program's page setup, the DEVMODE settings block and the print system.
 * TppPrinterSetupOps holds stateless conversions: setup to block, block back into a setup, and
 * block to job options. TppCustomPrinter keeps the printer name and block under FLock, derives
 * pixel metrics from them in ReadMetrics, and drives one job through BeginDoc, StartPage, EndPage
 * and EndDoc. ReleaseJob undoes the job on failure. FLock is taken again by methods that call each
 * other, such as BeginDoc through CheckDC to PrinterDescription. TppPrinter adds the page setup,
 * merging a saved block and applying the result.
 */
#include "printer/printer.h"

#include "printer/paper_size_table.h"

#include "platform/core/errors.h"
#include "platform/core/system.h"
#include "platform/core/text.h"
#include "platform/core/units.h"
#include "resources/messages.h"

#include <algorithm>

namespace korvex {

namespace {

// Tenths of a millimetre as millimetres for a media keyword: "215.9", "210".
std::string Millimetres(int32_t tenths) {
    // Integer quotient and remainder: 2159 gives "215.9", while 2100 gives "210" with no ".0".
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10)
        text += "." + std::to_string(tenths % 10);
    return text;
}

int32_t TenthsToPixels(int32_t tenths, int32_t ppi) {
    // Tenths of a millimetre times 100 are microns: 2100 becomes 210000.
    return int32_t(MicronsToPixels(double(tenths) * 100, ppi));
}

int32_t MicronsToPixelsInt(int32_t microns, int32_t ppi) {
    return int32_t(MicronsToPixels(microns, ppi));
}

} // namespace

void TppPrinterSetupOps::PageSizeTenths(const TppPrinterSetup& setup, int32_t& width,
                                        int32_t& height) {
    const TppPageDef def = setup.PageDef();
    // The page definition is divided by 100 and rounded to give tenths: 210000 gives 2100.
    width = int32_t(Round(def.FmmWidth / 100.0));
    height = int32_t(Round(def.FmmHeight / 100.0));
    // FromDevMode stores landscape sizes turned, so swapping back gives the dimensions that paper
    // lists and DEVMODE use.
    if (setup.FOrientation == TPrinterOrientation::poLandscape)
        std::swap(width, height);
}

std::string TppPrinterSetupOps::PaperName(const TppPrinterSetup& setup,
                                          const TppPrinterCapabilities& caps) {
    std::string name = setup.FPaperName;
    // A paper identifier the printer knows overrides the stored name.
    if (setup.FPaperSize != 0) {
        const int32_t index = caps.IndexOfPaperId(setup.FPaperSize);
        if (index >= 0)
            name = caps.FPapers[size_t(index)].Name;
    }
    // "Custom" is returned as it is. Any other name is checked against the page size and gives way
    // to the printer's paper of that size, or to "Custom" when none matches.
    if (name == "Custom")
        return name;
    int32_t width = 0, height = 0;
    PageSizeTenths(setup, width, height);
    const int32_t match = caps.MatchPaper(width, height);
    return match >= 0 ? caps.FPapers[size_t(match)].Name : std::string("Custom");
}

int32_t TppPrinterSetupOps::PaperSize(const TppPrinterSetup& setup,
                                      const TppPrinterCapabilities& caps) {
    const int32_t index = caps.IndexOfPaperName(PaperName(setup, caps));
    // A name the printer does not list gives 256, the custom identifier.
    return index >= 0 ? caps.FPapers[size_t(index)].Id : PaperSizeTable::kCustomPaper;
}

int32_t TppPrinterSetupOps::Bin(const TppPrinterSetup& setup, const TppPrinterCapabilities& caps) {
    // "Default" maps to the printer's default bin number. An unknown bin name gives -1, which
    // ToDevMode treats as no source.
    if (setup.FBinName == "Default")
        return caps.FDefaultBin;
    const int32_t index = caps.IndexOfBinName(setup.FBinName);
    return index >= 0 ? caps.FBins[size_t(index)].Number : -1;
}

TDevMode TppPrinterSetupOps::ToDevMode(const TppPrinterSetup& setup,
                                       const TppPrinterCapabilities& caps) {
    TDevMode dm;
    dm.DeviceName = setup.FPrinterName;
    dm.Set(TDevMode::DM_COPIES, true);
    // The copy count goes into the block only when copies are delegated and not collated;
    // otherwise the block says 1. For example, 3 gives 3, and 20000 is clamped to 9999.
    dm.Copies = int16_t(setup.FDelegateCopies && !setup.FCollation
                            ? std::clamp<int32_t>(setup.FCopies, 1, 9999)
                            : 1);
    if (setup.FDuplex != TppDuplexType::dpDefault) {
        dm.Set(TDevMode::DM_DUPLEX, true);
        // Enum values map onto DMDUP_* by +1, the inverse of the -1 in FromDevMode; orientation
        // below maps the same way.
        dm.Duplex = int16_t(int(setup.FDuplex) + 1);
    }
    dm.Set(TDevMode::DM_ORIENTATION, true);
    dm.Orientation = int16_t(int(setup.FOrientation) + 1);
    dm.Set(TDevMode::DM_PAPERSIZE, true);
    const int32_t paperSize = PaperSize(setup, caps);
    dm.PaperSize = int16_t(paperSize);
    int32_t width = 0, height = 0;
    PageSizeTenths(setup, width, height);
    // Width and length are always filled, clamped into the int16 range, but their flags are set
    // only for custom paper.
    dm.PaperWidth = int16_t(std::clamp<int32_t>(width, 0, INT16_MAX));
    dm.PaperLength = int16_t(std::clamp<int32_t>(height, 0, INT16_MAX));
    if (setup.FPaperName == "Custom" || paperSize == PaperSizeTable::kCustomPaper) {
        dm.Set(TDevMode::DM_PAPERWIDTH, true);
        dm.Set(TDevMode::DM_PAPERLENGTH, true);
    }
    const int32_t bin = Bin(setup, caps);
    if (bin >= 0) {
        dm.Set(TDevMode::DM_DEFAULTSOURCE, true);
        dm.DefaultSource = int16_t(bin);
    }
    dm.Set(TDevMode::DM_COLOR, true);
    // Colour follows the printer's capability, not anything in the setup.
    dm.Color = caps.FColor ? TDevMode::DMCOLOR_COLOR : TDevMode::DMCOLOR_MONOCHROME;
    return dm;
}

void TppPrinterSetupOps::FromDevMode(const TDevMode& dm, TppPrinterSetup& setup,
                                     const TppPrinterCapabilities& caps) {
    // Values outside 1..3 for duplex or 1..2 for orientation are ignored, leaving the setup's own
    // choice.
    if (dm.Has(TDevMode::DM_DUPLEX) && dm.Duplex >= 1 && dm.Duplex <= 3)
        setup.FDuplex = TppDuplexType(dm.Duplex - 1);
    if (dm.Has(TDevMode::DM_ORIENTATION) && (dm.Orientation == 1 || dm.Orientation == 2))
        setup.SetOrientation(TPrinterOrientation(dm.Orientation - 1));
    // Read after the orientation may have changed, so the sizes below are turned for the new
    // orientation.
    const bool landscape = setup.FOrientation == TPrinterOrientation::poLandscape;
    auto applySize = [&](int32_t widthTenths, int32_t heightTenths) {
        // Tenths times 100 give the setup's micron units. In landscape they are stored turned: A4
        // 2100 x 2970 becomes width 297000 and height 210000.
        int32_t w = widthTenths * 100, h = heightTenths * 100;
        if (landscape)
            std::swap(w, h);
        setup.SetmmPaperWidth(w);
        setup.SetmmPaperHeight(h);
    };
    if (dm.Has(TDevMode::DM_PAPERSIZE)) {
        const int32_t index = caps.IndexOfPaperId(dm.PaperSize);
        // Custom paper needs both dimensions flagged and positive, or the paper stays as it was. A
        // known identifier takes the printer's name and size, and an unknown one changes nothing.
        if (dm.PaperSize == PaperSizeTable::kCustomPaper) {
            if (dm.Has(TDevMode::DM_PAPERWIDTH) && dm.Has(TDevMode::DM_PAPERLENGTH) &&
                dm.PaperWidth > 0 && dm.PaperLength > 0) {
                setup.FPaperName = "Custom";
                applySize(dm.PaperWidth, dm.PaperLength);
            }
        } else if (index >= 0) {
            const TppPaper& paper = caps.FPapers[size_t(index)];
            setup.FPaperName = paper.Name;
            applySize(paper.Width, paper.Height);
        }
    }
    if (dm.Has(TDevMode::DM_DEFAULTSOURCE)) {
        // The default number is tested first, so it becomes "Default" even when the printer also
        // lists that number under a name.
        if (dm.DefaultSource == caps.FDefaultBin) {
            setup.FBinName = "Default";
        } else {
            const int32_t index = caps.IndexOfBinNumber(dm.DefaultSource);
            if (index >= 0)
                setup.FBinName = caps.FBins[size_t(index)].Name;
        }
    }
}

TPrintOptions TppPrinterSetupOps::JobOptions(const TDevMode& dm,
                                             const TppPrinterCapabilities& caps) {
    TPrintOptions options;
    // A copy count below 1 becomes 1, and so does a block without the copies flag.
    options.emplace_back(
        "copies", std::to_string(dm.Has(TDevMode::DM_COPIES) ? std::max<int>(dm.Copies, 1) : 1));
    if (dm.Has(TDevMode::DM_DUPLEX)) {
        switch (dm.Duplex) {
        case TDevMode::DMDUP_SIMPLEX:
            options.emplace_back("sides", "one-sided");
            break;
        case TDevMode::DMDUP_VERTICAL:
            options.emplace_back("sides", "two-sided-long-edge");
            break;
        case TDevMode::DMDUP_HORIZONTAL:
            options.emplace_back("sides", "two-sided-short-edge");
            break;
        // Other duplex values add no sides option.
        default:
            break;
        }
    }
    if (dm.Has(TDevMode::DM_PAPERSIZE)) {
        const int32_t index = caps.IndexOfPaperId(dm.PaperSize);
        const bool custom = dm.PaperSize == PaperSizeTable::kCustomPaper;
        // The printer's keyword for a known paper comes first. Otherwise a size is built from the
        // printer's paper size, or from the block's own width and length for custom or unknown
        // paper: 2159 x 2794 gives "custom_korvex_215.9x279.4mm".
        if (!custom && index >= 0 && !caps.FPapers[size_t(index)].Keyword.empty()) {
            options.emplace_back("media", caps.FPapers[size_t(index)].Keyword);
        } else {
            int32_t width = dm.PaperWidth, length = dm.PaperLength;
            if (!custom && index >= 0) {
                width = caps.FPapers[size_t(index)].Width;
                length = caps.FPapers[size_t(index)].Height;
            }
            // A PWG self-describing size (PWG 5101.1) for paper the printer has no name for.
            if (width > 0 && length > 0)
                options.emplace_back("media", "custom_korvex_" + Millimetres(width) + "x" +
                                                  Millimetres(length) + "mm");
        }
    }
    // The default bin adds no media-source, and neither does a bin without a keyword.
    if (dm.Has(TDevMode::DM_DEFAULTSOURCE) && dm.DefaultSource != caps.FDefaultBin) {
        const int32_t index = caps.IndexOfBinNumber(dm.DefaultSource);
        if (index >= 0 && !caps.FBins[size_t(index)].Keyword.empty())
            options.emplace_back("media-source", caps.FBins[size_t(index)].Keyword);
    }
    return options;
}

// Starts at screen resolution until ReadMetrics runs.
TppCustomPrinter::TppCustomPrinter() {
    const int32_t ppi = ScreenPixelsPerInch();
    FPixelsPerInch = TPoint{ppi, ppi};
}

TppCustomPrinter::~TppCustomPrinter() {
    // Destroying the printer cancels an unfinished job.
    ReleaseJob();
}

TppPrinterInfo* TppCustomPrinter::PrinterInfo() const {
    // Looked up by name on every call; it may be null, and callers check for that.
    return TppPrinterList::Instance().GetPrinterInfo(FPrinterName);
}

const TppPrinterCapabilities& TppCustomPrinter::PrinterCapabilities() const {
    if (TppPrinterInfo* info = PrinterInfo())
        return info->Capabilities();
    // Without a printer, screen capabilities are returned, built once on first use.
    static const TppPrinterCapabilities screen = TppPrinterCapabilities::ScreenCapabilities();
    return screen;
}

std::string TppCustomPrinter::PrinterDescription() const {
    std::lock_guard lock(FLock);
    // "Default" is resolved to the system default printer's name on each call.
    if (SameText(FPrinterName, "Default"))
        return TppPrinterList::Instance().GetSystemDefaultPrinterName();
    return FPrinterName;
}

bool TppCustomPrinter::HasColor() const {
    std::lock_guard lock(FLock);
    // Colour needs both the printer's capability and a flagged colour setting in the current
    // block.
    return PrinterCapabilities().FColor && FDevMode.Has(TDevMode::DM_COLOR) &&
           FDevMode.Color == TDevMode::DMCOLOR_COLOR;
}

int32_t TppCustomPrinter::JobId() const {
    std::lock_guard lock(FLock);
    return FJob ? FJob->JobId() : 0;
}

void TppCustomPrinter::SwitchPrinter(const std::string& name) {
    std::lock_guard lock(FLock);
    // Ignored while printing, so a job never changes printer midway.
    if (FPrinting)
        return;
    // "Current" is taken as "Default". "Default" or a name the list finds is kept as given;
    // otherwise the name GetPrinterInfo returns is used, or "Screen" when it returns null.
    const std::string wanted = SameText(name, "Current") ? std::string("Default") : name;
    TppPrinterList& list = TppPrinterList::Instance();
    if (SameText(wanted, "Default") || list.FindPrinterInfo(wanted)) {
        FPrinterName = wanted;
    } else {
        TppPrinterInfo* info = list.GetPrinterInfo(wanted);
        FPrinterName = info ? info->Name() : std::string("Screen");
    }
    ReadMetrics();
}

void TppCustomPrinter::SetDevMode(const TDevMode& devMode) {
    std::lock_guard lock(FLock);
    FDevMode = devMode;
    // During a job the new block takes effect at the next StartPage, so the open page keeps its
    // metrics.
    if (FPrinting)
        FResetPending = true;
    else
        ReadMetrics();
}

// Every caller holds FLock. Resolution is the screen's without a printer or for the screen, the
// printer's when both axes are known, and kDefaultPrinterResolution otherwise.
void TppCustomPrinter::ReadMetrics() {
    TppPrinterInfo* info = PrinterInfo();
    const TppPrinterCapabilities& caps = PrinterCapabilities();
    const int32_t screen = ScreenPixelsPerInch();
    if (!info || info->IsScreen())
        FPixelsPerInch = TPoint{screen, screen};
    else if (caps.FResolutionX > 0 && caps.FResolutionY > 0)
        FPixelsPerInch = TPoint{caps.FResolutionX, caps.FResolutionY};
    else
        FPixelsPerInch = TPoint{kDefaultPrinterResolution, kDefaultPrinterResolution};

    // The paper: the printer's own paper of the settings' identifier, else the size the
    // settings carry, else A4.
    int32_t width = 2100, height = 2970;
    TppPaper margins;
    const int32_t index =
        FDevMode.Has(TDevMode::DM_PAPERSIZE) ? caps.IndexOfPaperId(FDevMode.PaperSize) : -1;
    // A custom entry in the printer's list is passed over, so its size comes from the block
    // instead and the margins stay zero.
    if (index >= 0 && caps.FPapers[size_t(index)].Id != PaperSizeTable::kCustomPaper) {
        margins = caps.FPapers[size_t(index)];
        width = margins.Width;
        height = margins.Height;
    } else if (FDevMode.PaperWidth > 0 && FDevMode.PaperLength > 0) {
        width = FDevMode.PaperWidth;
        height = FDevMode.PaperLength;
    }
    int32_t left = margins.MarginLeft, top = margins.MarginTop, right = margins.MarginRight,
            bottom = margins.MarginBottom;
    if (FDevMode.Has(TDevMode::DM_ORIENTATION) &&
        FDevMode.Orientation == TDevMode::DMORIENT_LANDSCAPE) {
        // The sheet turned a quarter to the left: its top edge becomes the left one.
        std::swap(width, height);
        // Example: margins left 1, top 2, right 3, bottom 4 become left 2, top 3, right 4, bottom
        // 1.
        const int32_t l = left, t = top, r = right, b = bottom;
        left = t;
        top = r;
        right = b;
        bottom = l;
    }
    FPaperWidth = TenthsToPixels(width, FPixelsPerInch.X);
    FPaperHeight = TenthsToPixels(height, FPixelsPerInch.Y);
    FPageGutters.Left = MicronsToPixelsInt(left, FPixelsPerInch.X);
    FPageGutters.Top = MicronsToPixelsInt(top, FPixelsPerInch.Y);
    // The printable size is clamped at 0. Right and bottom are then derived from the rounded
    // pixels, so left + printable + right always equals the paper width.
    FPrintableWidth =
        std::max(0, FPaperWidth - FPageGutters.Left - MicronsToPixelsInt(right, FPixelsPerInch.X));
    FPrintableHeight =
        std::max(0, FPaperHeight - FPageGutters.Top - MicronsToPixelsInt(bottom, FPixelsPerInch.Y));
    FPageGutters.Right = FPaperWidth - FPageGutters.Left - FPrintableWidth;
    FPageGutters.Bottom = FPaperHeight - FPageGutters.Top - FPrintableHeight;
}

bool TppCustomPrinter::CheckDC(std::string& message) {
    std::lock_guard lock(FLock);
    TppPrinterList& list = TppPrinterList::Instance();
    // The list is refreshed once, only when it is empty.
    if (list.Empty())
        list.Refresh();
    if (list.Empty()) {
        message = ppLoadStr(1095);
        const std::string reason = list.LastError();
        if (!reason.empty())
            message += ": " + reason;
        return false;
    }
    const std::string name = PrinterDescription();
    TppPrinterInfo* info = list.GetPrinterInfo(name);
    if (SameText(name, "Screen") || (info && info->IsScreen())) {
        message = ppLoadStr(1096);
        return false;
    }
    if (!info) {
        message = ppLoadStr(1097) + ", " + name;
        return false;
    }
    // Print system errors become the message instead of escaping.
    try {
        const TPrintDestination d = PrintSystem::Destination(info->Name());
        if (d.State == TPrintDestinationState::pdsStopped) {
            message = "Der Drucker " + d.Name + " ist angehalten" +
                      (d.StateMessage.empty() ? std::string() : ": " + d.StateMessage);
            return false;
        }
        if (!d.AcceptingJobs) {
            message = "Der Drucker " + d.Name + " nimmt keine Aufträge an" +
                      (d.StateMessage.empty() ? std::string() : ": " + d.StateMessage);
            return false;
        }
    } catch (const EKorvexError& e) {
        message = e.what();
        return false;
    }
    return true;
}

void TppCustomPrinter::ReleaseJob() {
    // The job first, so that the canvas's last words go nowhere.
    if (FJob)
        FJob->Cancel();
    // The canvas goes before the job because its write callback holds a raw pointer to the job.
    FCanvas.reset();
    FJob.reset();
    // Clears every job flag, so BeginDoc can start afresh.
    FPrinting = false;
    FPageStarted = false;
    FResetPending = false;
}

void TppCustomPrinter::BeginDoc() {
    std::lock_guard lock(FLock);
    if (FPrinting)
        return;
    std::string message;
    if (!CheckDC(message))
        throw EPrintError(message);
    // Set before the job exists; a failure below goes through ReleaseJob, which clears it again.
    FPrinting = true;
    FPageNumber = 0;
    try {
        ReadMetrics();
        FJob = std::make_unique<PrintJob>(PrinterInfo()->Name(), FDocumentName, JobOptions());
        PrintJob* job = FJob.get();
        // The canvas writes PDF straight into the job through the callback, so the job must
        // outlive the canvas.
        FCanvas = std::make_unique<VectorCanvas>(
            [job](const uint8_t* data, size_t size) { return job->Write(data, size); },
            FDocumentName, TVectorFormat::vfPDF, FPixelsPerInch.X, FPixelsPerInch.Y, FPaperWidth,
            FPaperHeight);
    } catch (...) {
        ReleaseJob();
        throw;
    }
}

TPrintOptions TppCustomPrinter::JobOptions() const {
    return TppPrinterSetupOps::JobOptions(FDevMode, PrinterCapabilities());
}

void TppCustomPrinter::StartPage() {
    std::lock_guard lock(FLock);
    if (!FPrinting || FPageStarted)
        return;
    // A block set during the job is applied here, between pages.
    if (FResetPending) {
        ReadMetrics();
        FResetPending = false;
    }
    FCanvas->StartPage(FPaperWidth, FPaperHeight);
    ++FPageNumber;
    FPageStarted = true;
}

void TppCustomPrinter::EndPage() {
    std::lock_guard lock(FLock);
    if (!FPageStarted)
        return;
    // Cleared before the canvas call, so a failing page is never ended twice.
    FPageStarted = false;
    try {
        FCanvas->EndPage();
    } catch (const EKorvexError& e) {
        // The job's own error text, when there is one, is preferred over the canvas's message.
        const std::string reason =
            FJob && !FJob->LastError().empty() ? FJob->LastError() : e.what();
        const std::string text =
            "Der Druckauftrag auf " + PrinterDescription() + " ist fehlgeschlagen: " + reason;
        ReleaseJob();
        throw EPrintError(text);
    }
}

void TppCustomPrinter::EndDoc() {
    std::lock_guard lock(FLock);
    if (!FPrinting)
        return;
    try {
        // Any open page is ended first. A failure of the page, the document or the job's finish
        // releases the job and propagates.
        EndPage();
        try {
            FCanvas->EndDoc();
        } catch (const EWriteError& e) {
            throw EPrintError(
                "Der Druckauftrag auf " + PrinterDescription() + " ist fehlgeschlagen: " +
                (FJob->LastError().empty() ? std::string(e.what()) : FJob->LastError()));
        }
        FJob->Finish();
    } catch (...) {
        ReleaseJob();
        throw;
    }
    // On success the job is released without Cancel, unlike ReleaseJob.
    FCanvas.reset();
    FJob.reset();
    FPrinting = false;
    FPageStarted = false;
}

void TppCustomPrinter::Abort() {
    std::lock_guard lock(FLock);
    ReleaseJob();
}

void TppCustomPrinter::ResetDC() {
    std::lock_guard lock(FLock);
    // Only during a job; outside one, SwitchPrinter and SetDevMode refresh the metrics.
    if (FPrinting)
        ReadMetrics();
}

// The spooler is asked nothing until a setup is applied or a job begins.
TppPrinter::TppPrinter() = default;

void TppPrinter::ApplySetup() {
    // Turns the current setup into a block; SetDevMode then rereads the metrics, or defers that to
    // the next page during a job.
    const TppPrinterCapabilities& caps = PrinterCapabilities();
    SetDocumentName(FPrinterSetup.FDocumentName);
    SetDevMode(TppPrinterSetupOps::ToDevMode(FPrinterSetup, caps));
}

void TppPrinter::SetPrinterSetup(const TppPrinterSetup& setup) {
    std::lock_guard lock(FLock);
    // Skipped only when a block was applied before and the setup is unchanged, so the first call
    // always applies.
    if (FDevMode.Fields != 0 && setup.FPrinterName == FPrinterSetup.FPrinterName &&
        setup.IsEqual(FPrinterSetup))
        return;
    // The printer is switched first, so a saved block is matched against the new printer's
    // capabilities.
    if (!Printing() && !SameText(setup.FPrinterName, FPrinterName))
        SwitchPrinter(setup.FPrinterName);
    FPrinterSetup.Assign(setup);
    // A settings block saved with the archive applies only on the printer it was made for.
    if (setup.FSaveDeviceSettings && !setup.FDevMode.empty() &&
        TppPrinterList::Instance().FindPrinterInfo(setup.FPrinterName)) {
        try {
            TppPrinterSetupOps::FromDevMode(TDevMode::Read(setup.FDevMode), FPrinterSetup,
                                            PrinterCapabilities());
        } catch (const EReadError&) {
            // a damaged block is ignored; the setup's own fields stand
        }
    }
    // Runs even when no block was merged, turning the setup into FDevMode.
    ApplySetup();
}

void TppPrinter::BeginDoc() {
    std::lock_guard lock(FLock);
    // During a job the setup is not applied again, and the base BeginDoc returns at once.
    if (!Printing())
        ApplySetup();
    TppCustomPrinter::BeginDoc();
}

} // namespace korvex
