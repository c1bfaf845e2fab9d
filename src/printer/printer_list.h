#pragma once

#include "platform/print/print_system.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvex {

// One paper of a printer: its name, Windows paper identifier (PaperSizeTable, 256 for custom
// paper, above 256 for papers of the printer's own), size in tenths of a millimetre, and, for
// papers the spooler knows, its media keyword and unprintable margins in microns.
struct TppPaper {
    std::string Name;
    int32_t Id = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string Keyword;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
};

// A paper source: bin number, name and the spooler's keyword for it.
struct TppBin {
    int32_t Number = 0;
    std::string Name;
    std::string Keyword;
};

// What a printer offers: papers (custom paper last) and bins, its resolution and sides.
class TppPrinterCapabilities {
public:
    static constexpr int32_t kDefaultBinNumber = 7; // DMBIN_AUTO
    static constexpr int32_t kFirstOwnPaperId = 257;

    std::vector<TppPaper> FPapers;
    std::vector<TppBin> FBins;
    int32_t FDefaultBin = -1;
    std::string FDefaultPaperKeyword;
    int32_t FResolutionX = 0; // 0: not stated
    int32_t FResolutionY = 0;
    bool FDuplex = false;
    bool FColor = true;

    // Fills missing names and sizes from PaperSizeTable, names the custom paper "Custom" (256)
    // and puts it last, and drops papers without a size.
    void Normalize(const std::string& printerName);
    // The index of the first paper whose width and height (tenths) each differ from the given
    // ones by at most 1 mm; -1 when none does. The custom paper never matches.
    int32_t MatchPaper(int32_t width, int32_t height) const;
    int32_t IndexOfPaperName(const std::string& name) const;
    int32_t IndexOfPaperId(int32_t id) const;
    int32_t IndexOfBinName(const std::string& name) const;
    int32_t IndexOfBinNumber(int32_t number) const;
    std::vector<std::string> PaperNames() const;
    std::vector<std::string> BinNames() const;

    // The papers and bin of the pseudo printer "Screen".
    static TppPrinterCapabilities ScreenCapabilities();
    // A spooler destination's media and trays, normalised.
    static TppPrinterCapabilities FromDescription(const std::string& printerName,
                                                  const TPrinterDescription& description);
};

enum class TppPrinterKind { pkSpooler, pkScreen };

// A printer of the list. Its capabilities are asked from the spooler on first use; when that
// fails the printer still has the custom paper.
class TppPrinterInfo {
public:
    TppPrinterInfo(std::string name, TppPrinterKind kind);
    virtual ~TppPrinterInfo() = default;

    const std::string& Name() const { return FName; }
    const std::string& Device() const { return FDevice; }
    const std::string& Driver() const { return FDriver; }
    const std::string& Port() const { return FPort; }
    bool Local() const { return FLocal; }
    bool IsScreen() const { return FIsScreen; }
    const TppPrinterCapabilities& Capabilities();
    // Why the capabilities could not be asked, else empty.
    std::string CapabilitiesError();

    std::string FName, FDevice, FDriver, FPort;
    bool FLocal = true;

private:
    bool FIsScreen;
    std::unique_ptr<TppPrinterCapabilities> FCapabilities;
    std::string FCapabilitiesError;
    std::mutex FLock;
};

// The printers of the process: "Default" (standing for the spooler's default), "Screen" (the
// preview's pseudo printer) and the spooler's destinations. Names are compared without regard
// to case. Every operation takes the list's lock.
class TppPrinterList {
public:
    static TppPrinterList& Instance();

    size_t Count();
    std::string PrinterName(size_t index);
    std::vector<std::string> PrinterNames();
    // "Default" means the default printer; a name not listed but of the form "DEVICE on PORT"
    // is looked up by its device; anything else unknown gives the default printer's info.
    // Null when there is no such printer and no default either.
    TppPrinterInfo* GetPrinterInfo(const std::string& name);
    // The info of exactly this name, or null.
    TppPrinterInfo* FindPrinterInfo(const std::string& name);
    std::string GetPrinterNameForDevice(const std::string& device);
    // The spooler's default printer, else "Screen".
    std::string GetSystemDefaultPrinterName();
    void Refresh();
    // True when the spooler offers no printer (the list holds "Default" and "Screen" only).
    bool Empty();
    // Why the spooler listed nothing (unreachable server), else empty.
    std::string LastError();

private:
    TppPrinterList() = default;
    void EnsureBuilt();
    int32_t IndexOf(const std::string& name) const;

    std::vector<std::unique_ptr<TppPrinterInfo>> FPrinters;
    std::string FDefaultPrinterName;
    std::string FLastError;
    bool FBuilt = false;
    std::recursive_mutex FLock;
};

} // namespace korvex
