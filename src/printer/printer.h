#pragma once

#include "printer/dev_mode.h"
#include "printer/printer_list.h"

#include "model/printer_setup.h"
#include "platform/canvas/vector_canvas.h"
#include "platform/core/geometry.h"
#include "platform/print/print_system.h"

#include <memory>
#include <mutex>
#include <string>

namespace korvex {

// Printer resolution when the spooler states none: the document is vector data, so this only
// sets the grid that positions are rounded to.
inline constexpr int32_t kDefaultPrinterResolution = 600;

// The page setup's operations that consult a printer's papers and bins.
class TppPrinterSetupOps {
public:
    // The page size in tenths of a millimetre as the printer sees it: (Round(width / 100),
    // Round(height / 100)), swapped for landscape.
    static void PageSizeTenths(const TppPrinterSetup& setup, int32_t& width, int32_t& height);
    // The paper identifier for the setup: that of its paper name as PaperName derives it; 256
    // when no paper fits.
    static int32_t PaperSize(const TppPrinterSetup& setup, const TppPrinterCapabilities& caps);
    // The paper name for the setup: "Custom" stays; any other name is re-derived by size.
    static std::string PaperName(const TppPrinterSetup& setup, const TppPrinterCapabilities& caps);
    // The bin number: the default bin for "Default", else the named bin's number, -1 if absent.
    static int32_t Bin(const TppPrinterSetup& setup, const TppPrinterCapabilities& caps);
    // The settings block for the setup (copies, duplex, orientation, paper, bin). Copies is 1
    // unless the driver is to make them (delegated and not collated); collation is the
    // printer device's business and is not written.
    static TDevMode ToDevMode(const TppPrinterSetup& setup, const TppPrinterCapabilities& caps);
    // Takes duplex, orientation, paper and bin from a settings block into the setup. Sizes are
    // taken only from fields the block really carries.
    static void FromDevMode(const TDevMode& devMode, TppPrinterSetup& setup,
                            const TppPrinterCapabilities& caps);
    // The spool job's options for a settings block: copies, sides, media and media source.
    static TPrintOptions JobOptions(const TDevMode& devMode, const TppPrinterCapabilities& caps);
};

// A printer: the information about it (resolution, paper and printable size, unprintable
// margins) and the brackets of one spool job. A job is one CUPS job whose single document is
// the job's pages drawn on a vector canvas at the printer's resolution and streamed to the
// server as they are finished. A job that fails, or is aborted, is cancelled on the server.
// Every public operation takes the printer's lock.
class TppCustomPrinter {
public:
    TppCustomPrinter();
    virtual ~TppCustomPrinter();
    TppCustomPrinter(const TppCustomPrinter&) = delete;
    TppCustomPrinter& operator=(const TppCustomPrinter&) = delete;

    const std::string& PrinterName() const { return FPrinterName; }
    // The name of the printer really used: the default printer's for "Default".
    std::string PrinterDescription() const;
    TppPrinterInfo* PrinterInfo() const;
    const TppPrinterCapabilities& PrinterCapabilities() const;

    // False, with the reason, when no job could be started on this printer now.
    bool CheckDC(std::string& message);
    virtual void BeginDoc();
    void StartPage();
    void EndPage();
    void EndDoc();
    // Ends a job without printing it: the spool job is cancelled.
    void Abort();
    void ResetDC();
    bool Printing() const { return FPrinting; }
    bool PageStarted() const { return FPageStarted; }
    int32_t PageNumber() const { return FPageNumber; }
    int32_t JobId() const;

    // The canvas of the current page; null while not printing.
    Canvas* GetCanvas() const { return FCanvas.get(); }
    TPoint PixelsPerInch() const { return FPixelsPerInch; }
    int32_t PaperWidth() const { return FPaperWidth; }
    int32_t PaperHeight() const { return FPaperHeight; }
    int32_t PrintableWidth() const { return FPrintableWidth; }
    int32_t PrintableHeight() const { return FPrintableHeight; }
    // Unprintable margins in printer pixels (left, top, right, bottom).
    TRect PageGutters() const { return FPageGutters; }
    bool CanGrayScale() const { return FCanGrayScale; }
    bool HasColor() const;

    const std::string& DocumentName() const { return FDocumentName; }
    void SetDocumentName(const std::string& name) { FDocumentName = name; }
    const TDevMode& DevMode() const { return FDevMode; }
    // While printing the new settings take effect at the next page.
    void SetDevMode(const TDevMode& devMode);

protected:
    // Selects another printer; only while not printing. An unknown name falls back to the
    // default printer, a missing default to "Screen".
    void SwitchPrinter(const std::string& name);
    void ReadMetrics();
    virtual TPrintOptions JobOptions() const;

    mutable std::recursive_mutex FLock;
    std::string FPrinterName = "Default";
    TDevMode FDevMode;

private:
    void ReleaseJob();

    std::string FDocumentName = "Report";
    std::unique_ptr<PrintJob> FJob;
    std::unique_ptr<VectorCanvas> FCanvas;
    bool FPrinting = false;
    bool FPageStarted = false;
    bool FResetPending = false;
    bool FCanGrayScale = true;
    int32_t FPageNumber = 0;
    TPoint FPixelsPerInch;
    int32_t FPaperWidth = 0, FPaperHeight = 0;
    int32_t FPrintableWidth = 0, FPrintableHeight = 0;
    TRect FPageGutters;
};

// A printer driven by a page setup: applying a setup selects its printer and paper, and every
// page of a job may bring its own setup (another paper or orientation takes effect from the
// next page on, within the same job).
class TppPrinter final : public TppCustomPrinter {
public:
    TppPrinter();
    const TppPrinterSetup& PrinterSetup() const { return FPrinterSetup; }
    // Nothing when the setup names the same printer and equals the current one.
    void SetPrinterSetup(const TppPrinterSetup& setup);
    void BeginDoc() override;

private:
    void ApplySetup();
    TppPrinterSetup FPrinterSetup;
};

} // namespace korvex
