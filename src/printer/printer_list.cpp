/*
 * Builds the process's printer list and each printer's capabilities from the print system. Refresh
 * lays down "Default" and "Screen", then appends each destination whose name is new. Each
 * TppPrinterInfo asks for its capabilities on the first Capabilities call and keeps the result, or
 * an empty normalised set plus the error text. FromDescription converts spooler media from
 * hundredths to tenths of a millimetre, maps standard sizes to Windows paper identifiers and trays
 * to Windows bin numbers. Normalize then guarantees a single custom paper at the end. Lookups
 * compare names without regard to case, and GetPrinterInfo falls back step by step to the default
 * printer.
 */
#include "printer/printer_list.h"

#include "printer/paper_size_table.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/core/units.h"

#include <algorithm>
#include <cstdlib>

namespace korvex {

namespace {

// Only ASCII a–z are raised; all other bytes stay as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

int32_t HundredthsToTenths(int32_t v) {
    // For example, 21004 hundredths (210.04 mm) gives 2100.4, which rounds to 2100 tenths.
    return int32_t(Round(v / 10.0));
}

// Windows bin numbers for the common IPP trays; other trays get numbers of their own.
int32_t BinNumber(const std::string& keyword, size_t index) {
    if (keyword == "main" || keyword == "top" || keyword == "tray-1")
        return 1;
    if (keyword == "bottom" || keyword == "tray-2")
        return 2;
    if (keyword == "middle" || keyword == "tray-3")
        return 3;
    if (keyword == "manual")
        return 4;
    if (keyword == "envelope")
        return 5;
    if (keyword == "auto")
        return TppPrinterCapabilities::kDefaultBinNumber;
    if (keyword == "large-capacity")
        return 11;
    // Unlisted trays are numbered from 257 by their position in the tray list, so the fourth tray
    // (index 3) gets 260. This keeps them clear of the fixed numbers above.
    return 257 + int32_t(index);
}

} // namespace

void TppPrinterCapabilities::Normalize(const std::string& printerName) {
    // 1. names
    for (TppPaper& p : FPapers) {
        // Names already present are kept. An unnamed paper takes the table's name, else its size
        // in whole millimetres (2100 x 2970 tenths gives "210 x 297 mm"), else its identifier.
        if (!p.Name.empty())
            continue;
        if (PaperSizeTable::IsKnown(p.Id))
            p.Name = PaperSizeTable::Entry(p.Id).Name;
        else if (p.Width > 0 && p.Height > 0)
            p.Name = std::to_string(p.Width / 10) + " x " + std::to_string(p.Height / 10) + " mm";
        else
            p.Name = "Unknown: " + std::to_string(p.Id);
    }
    // 2. the custom paper
    auto custom = std::find_if(FPapers.begin(), FPapers.end(), [](const TppPaper& p) {
        return p.Id == PaperSizeTable::kCustomPaper;
    });
    // When no paper has identifier 256, a name containing CUSTOM or USER in any case marks the
    // custom paper. Renaming it "Custom" is what lets steps 4 and 5 find it.
    if (custom == FPapers.end())
        custom = std::find_if(FPapers.begin(), FPapers.end(), [](const TppPaper& p) {
            const std::string name = Upper(p.Name);
            return name.find("CUSTOM") != std::string::npos ||
                   name.find("USER") != std::string::npos;
        });
    if (custom != FPapers.end()) {
        custom->Name = "Custom";
        // For this one printer name, the found paper keeps its identifier; only its name changes.
        if (printerName != "Microsoft XPS Document Writer")
            custom->Id = PaperSizeTable::kCustomPaper;
    } else {
        TppPaper p;
        p.Name = "Custom";
        p.Id = PaperSizeTable::kCustomPaper;
        // The appended custom paper has no size, yet it survives the size filter below because
        // that filter skips "Custom".
        FPapers.push_back(p);
    }
    // 3. sizes
    for (TppPaper& p : FPapers) {
        const TPaperSizeEntry e = PaperSizeTable::Entry(p.Id);
        if (p.Width == 0)
            p.Width = e.Width;
        if (p.Height == 0)
            p.Height = e.Height;
    }
    // 4. papers without a size, 5. custom paper last
    std::vector<TppPaper> papers;
    TppPaper customPaper;
    // Every paper named "Custom" is moved aside and only the last is kept. Others without both
    // sizes are dropped, so the list ends with exactly one "Custom".
    for (TppPaper& p : FPapers) {
        if (p.Name == "Custom")
            customPaper = std::move(p);
        else if (p.Width > 0 && p.Height > 0)
            papers.push_back(std::move(p));
    }
    papers.push_back(std::move(customPaper));
    FPapers = std::move(papers);
}

int32_t TppPrinterCapabilities::MatchPaper(int32_t width, int32_t height) const {
    for (size_t i = 0; i < FPapers.size(); ++i) {
        const TppPaper& p = FPapers[i];
        if (p.Name == "Custom")
            continue;
        // 10 tenths is 1 mm: 2100 x 2970 matches 2105 x 2965 but not 2112 x 2970.
        if (std::abs(p.Width - width) <= 10 && std::abs(p.Height - height) <= 10)
            return int32_t(i);
    }
    return -1;
}

int32_t TppPrinterCapabilities::IndexOfPaperName(const std::string& name) const {
    for (size_t i = 0; i < FPapers.size(); ++i)
        if (FPapers[i].Name == name)
            return int32_t(i);
    return -1;
}

int32_t TppPrinterCapabilities::IndexOfPaperId(int32_t id) const {
    for (size_t i = 0; i < FPapers.size(); ++i)
        if (FPapers[i].Id == id)
            return int32_t(i);
    return -1;
}

int32_t TppPrinterCapabilities::IndexOfBinName(const std::string& name) const {
    for (size_t i = 0; i < FBins.size(); ++i)
        if (FBins[i].Name == name)
            return int32_t(i);
    return -1;
}

int32_t TppPrinterCapabilities::IndexOfBinNumber(int32_t number) const {
    for (size_t i = 0; i < FBins.size(); ++i)
        if (FBins[i].Number == number)
            return int32_t(i);
    return -1;
}

std::vector<std::string> TppPrinterCapabilities::PaperNames() const {
    std::vector<std::string> names;
    for (const TppPaper& p : FPapers)
        names.push_back(p.Name);
    return names;
}

std::vector<std::string> TppPrinterCapabilities::BinNames() const {
    std::vector<std::string> names;
    for (const TppBin& b : FBins)
        names.push_back(b.Name);
    return names;
}

TppPrinterCapabilities TppPrinterCapabilities::ScreenCapabilities() {
    TppPrinterCapabilities c;
    c.FBins.push_back(TppBin{kDefaultBinNumber, "Default", ""});
    c.FDefaultBin = kDefaultBinNumber;
    // Normalize moves identifier 256 from first place to last.
    for (int32_t id : {256, 1, 5, 8, 9, 17, 39, 40, 19, 20, 21, 22, 23}) {
        const TPaperSizeEntry e = PaperSizeTable::Entry(id);
        c.FPapers.push_back(TppPaper{e.Name, id, e.Width, e.Height, "", 0, 0, 0, 0});
    }
    c.Normalize("Screen");
    return c;
}

TppPrinterCapabilities TppPrinterCapabilities::FromDescription(const std::string& printerName,
                                                               const TPrinterDescription& d) {
    TppPrinterCapabilities c;
    int32_t ownId = kFirstOwnPaperId;
    for (const TPrintMedia& m : d.Media) {
        TppPaper p;
        p.Name = m.DisplayName;
        p.Keyword = m.Name;
        p.Width = HundredthsToTenths(m.Width);
        p.Height = HundredthsToTenths(m.Length);
        // IdForSize gives 0 for a size that is not standard; such papers take identifiers from 257
        // upward, in media order.
        p.Id = PaperSizeTable::IdForSize(p.Width, p.Height);
        // A standard paper goes by its Windows name, as archives and their users know it.
        if (p.Id != 0)
            p.Name = PaperSizeTable::Entry(p.Id).Name;
        if (p.Id == 0)
            p.Id = ownId++;
        // Multiplying by 10 turns the spooler's hundredths of a millimetre into microns.
        p.MarginLeft = m.MarginLeft * 10;
        p.MarginTop = m.MarginTop * 10;
        p.MarginRight = m.MarginRight * 10;
        p.MarginBottom = m.MarginBottom * 10;
        c.FPapers.push_back(std::move(p));
    }
    for (size_t i = 0; i < d.Trays.size(); ++i) {
        const TPrintTray& t = d.Trays[i];
        c.FBins.push_back(TppBin{BinNumber(t.Keyword, i), t.DisplayName, t.Keyword});
        // When no tray's keyword equals DefaultTray, FDefaultBin stays -1.
        if (t.Keyword == d.DefaultTray)
            c.FDefaultBin = c.FBins.back().Number;
    }
    c.FDefaultPaperKeyword = d.DefaultMedia;
    c.FResolutionX = d.ResolutionX;
    c.FResolutionY = d.ResolutionY;
    c.FDuplex = d.Duplex();
    c.FColor = d.Color;
    c.Normalize(printerName);
    return c;
}

TppPrinterInfo::TppPrinterInfo(std::string name, TppPrinterKind kind)
    : FName(name), FDevice(name), FIsScreen(kind == TppPrinterKind::pkScreen) {}

const TppPrinterCapabilities& TppPrinterInfo::Capabilities() {
    std::lock_guard lock(FLock);
    // This is filled once under the lock. After a failure, the empty set normalised here holds
    // only the "Custom" paper, and later calls do not ask the spooler again.
    if (!FCapabilities) {
        if (FIsScreen) {
            FCapabilities = std::make_unique<TppPrinterCapabilities>(
                TppPrinterCapabilities::ScreenCapabilities());
        } else {
            try {
                FCapabilities = std::make_unique<TppPrinterCapabilities>(
                    TppPrinterCapabilities::FromDescription(FName, PrintSystem::Describe(FName)));
            } catch (const EKorvexError& e) {
                FCapabilitiesError = e.what();
                FCapabilities = std::make_unique<TppPrinterCapabilities>();
                FCapabilities->Normalize(FName);
            }
        }
    }
    return *FCapabilities;
}

std::string TppPrinterInfo::CapabilitiesError() {
    // Capabilities takes FLock itself, and std::mutex is not recursive, so it must run before the
    // lock is taken here.
    Capabilities();
    std::lock_guard lock(FLock);
    return FCapabilitiesError;
}

TppPrinterList& TppPrinterList::Instance() {
    static TppPrinterList list; // made once, thread-safely, on first use
    return list;
}

void TppPrinterList::EnsureBuilt() {
    // No lock is taken here; every caller already holds FLock.
    if (!FBuilt)
        Refresh();
}

void TppPrinterList::Refresh() {
    std::lock_guard lock(FLock);
    FBuilt = true;
    FPrinters.clear();
    FDefaultPrinterName.clear();
    FLastError.clear();
    FPrinters.push_back(std::make_unique<TppPrinterInfo>("Default", TppPrinterKind::pkSpooler));
    // An empty device keeps GetPrinterNameForDevice from ever returning "Default".
    FPrinters.back()->FDevice.clear();
    FPrinters.push_back(std::make_unique<TppPrinterInfo>("Screen", TppPrinterKind::pkScreen));
    std::vector<TPrintDestination> destinations;
    try {
        // On failure the list still holds "Default" and "Screen", and the reason stays in
        // FLastError.
        destinations = PrintSystem::Destinations();
    } catch (const EKorvexError& e) {
        FLastError = e.what();
    }
    for (const TPrintDestination& d : destinations) {
        // Case-insensitive duplicates among destinations are skipped too. A skipped destination
        // also cannot become the default name, because the check below is never reached.
        if (IndexOf(d.Name) >= 0)
            continue; // a queue named like a reserved name stays hidden
        auto info = std::make_unique<TppPrinterInfo>(d.Name, TppPrinterKind::pkSpooler);
        info->FDriver = d.MakeAndModel;
        info->FPort = PrintSystem::ServerName();
        info->FLocal = !d.Remote;
        FPrinters.push_back(std::move(info));
        if (d.IsDefault)
            FDefaultPrinterName = d.Name;
    }
}

int32_t TppPrinterList::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FPrinters.size(); ++i)
        if (SameText(FPrinters[i]->Name(), name))
            return int32_t(i);
    return -1;
}

size_t TppPrinterList::Count() {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    return FPrinters.size();
}

std::string TppPrinterList::PrinterName(size_t index) {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    return index < FPrinters.size() ? FPrinters[index]->Name() : std::string();
}

std::vector<std::string> TppPrinterList::PrinterNames() {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    std::vector<std::string> names;
    for (const auto& p : FPrinters)
        names.push_back(p->Name());
    return names;
}

bool TppPrinterList::Empty() {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    // Two entries are the reserved "Default" and "Screen".
    return FPrinters.size() <= 2;
}

std::string TppPrinterList::LastError() {
    std::lock_guard lock(FLock);
    return FLastError;
}

std::string TppPrinterList::GetSystemDefaultPrinterName() {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    // The recorded default is used only while it is still listed.
    if (!FDefaultPrinterName.empty() && IndexOf(FDefaultPrinterName) >= 0)
        return FDefaultPrinterName;
    return "Screen";
}

std::string TppPrinterList::GetPrinterNameForDevice(const std::string& device) {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    for (const auto& p : FPrinters)
        if (!p->Device().empty() && SameText(p->Device(), device))
            return p->Name();
    return std::string();
}

TppPrinterInfo* TppPrinterList::FindPrinterInfo(const std::string& name) {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    const int32_t index = IndexOf(name);
    return index >= 0 ? FPrinters[size_t(index)].get() : nullptr;
}

TppPrinterInfo* TppPrinterList::GetPrinterInfo(const std::string& name) {
    std::lock_guard lock(FLock);
    EnsureBuilt();
    // GetSystemDefaultPrinterName and GetPrinterNameForDevice lock again, which the recursive
    // mutex allows. For example, "Office on port" not being listed leads to a device lookup of
    // "Office"; failing that, the default printer is used.
    std::string wanted = SameText(name, "Default") ? GetSystemDefaultPrinterName() : name;
    int32_t index = IndexOf(wanted);
    if (index < 0) {
        const size_t on = wanted.find(" on");
        if (on != std::string::npos) {
            const std::string printer = GetPrinterNameForDevice(wanted.substr(0, on));
            if (!printer.empty())
                index = IndexOf(printer);
        }
    }
    if (index < 0)
        index = IndexOf(GetSystemDefaultPrinterName());
    return index >= 0 ? FPrinters[size_t(index)].get() : nullptr;
}

} // namespace korvex
