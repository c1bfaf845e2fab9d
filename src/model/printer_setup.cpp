/*
 * Holds the page setup of a report and the page geometry in integer microns, and persists both
 * through the class description and DefineProperties. Geometry changes from SetOrientation and the
 * unit or micron setters are built as a proposed TppPageDef. The OnPageDefChangeQuery callback can
 * veto the proposal; once it is applied, OnChange fires. Every public operation takes the
 * recursive FLock, so the private helpers can run while the caller already holds it. Comparisons
 * and copies between two setups lock both objects together.
 */
#include "model/printer_setup.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/system.h"

#include <cmath>

namespace korvex {

namespace {
// Names are in the order of the enumerators, so an enumerator's integer value indexes its name.
constexpr std::string_view kDuplex[] = {"dpNone", "dpVertical", "dpHorizontal", "dpDefault"};
constexpr std::string_view kOrientation[] = {"poPortrait", "poLandscape"};
constexpr std::string_view kUnits[] = {"utScreenPixels", "utInches", "utMillimeters",
                                       "utPrinterPixels", "utMMThousandths"};

// The stored geometry accepts an integer or an extended float, which is truncated.
int32_t ReadMicrons(TReader& reader) {
    return reader.ReadTruncatedInteger();
}
} // namespace

const TEnumNames kDuplexTypeNames{kDuplex};
const TEnumNames kOrientationNames{kOrientation};
const TEnumNames kUnitTypeNames{kUnits};

int32_t TppPageDef::spWidth() const {
    // Truncation drops any fraction of a pixel, so a page that converts to 815.9 pixels reports
    // 815.
    return int32_t(std::trunc(MicronsToPixels(FmmWidth, FCurrentPPI)));
}
int32_t TppPageDef::spHeight() const {
    return int32_t(std::trunc(MicronsToPixels(FmmHeight, FCurrentPPI)));
}
int32_t TppPageDef::spPrintableWidth() const {
    return int32_t(std::trunc(MicronsToPixels(PrintableWidth(), FCurrentPPI)));
}
int32_t TppPageDef::spPrintableHeight() const {
    return int32_t(std::trunc(MicronsToPixels(PrintableHeight(), FCurrentPPI)));
}

// FCurrentPPI is left out, so two pages with equal microns compare equal at different resolutions,
// even though Assign copies it.
bool TppPageDef::IsEqual(const TppPageDef& o) const {
    return FmmHeight == o.FmmHeight && FmmWidth == o.FmmWidth && FmmMarginLeft == o.FmmMarginLeft &&
           FmmMarginRight == o.FmmMarginRight && FmmMarginTop == o.FmmMarginTop &&
           FmmMarginBottom == o.FmmMarginBottom;
}

void TppPageDef::Assign(const TppPageDef& s) {
    FmmHeight = s.FmmHeight;
    FmmWidth = s.FmmWidth;
    FmmMarginLeft = s.FmmMarginLeft;
    FmmMarginRight = s.FmmMarginRight;
    FmmMarginTop = s.FmmMarginTop;
    FmmMarginBottom = s.FmmMarginBottom;
    FCurrentPPI = s.FCurrentPPI;
}

const TClassInfo& TppPrinterSetup::StaticClassInfo() {
    // Each entry gives the stored name, the member it maps to and a default value. Orientation
    // goes through SetOrientation, so reading it applies the reading-time rule there.
    static const TClassInfo info(
        "TppPrinterSetup", &TPersistent::StaticClassInfo(),
        {StringProp<&TppPrinterSetup::FBinName>("BinName", true),
         BoolProp<&TppPrinterSetup::FCollation>("Collation", true),
         IntProp<&TppPrinterSetup::FCopies>("Copies", 1),
         StringProp<&TppPrinterSetup::FDocumentName>("DocumentName", true),
         EnumProp<&TppPrinterSetup::FDuplex>("Duplex", kDuplexTypeNames,
                                             int(TppDuplexType::dpDefault)),
         EnumProp<&TppPrinterSetup::FOrientation, &TppPrinterSetup::SetOrientation>(
             "Orientation", kOrientationNames, 0),
         StringProp<&TppPrinterSetup::FPaperName>("PaperName", true),
         StringProp<&TppPrinterSetup::FPrinterName>("PrinterName", true),
         BoolProp<&TppPrinterSetup::FSaveDeviceSettings>("SaveDeviceSettings", std::nullopt)});
    return info;
}

TppPrinterSetup::TppPrinterSetup() {
    // The system decimal separator picks between two default paper sizes, both given in microns.
    if (SystemDecimalSeparator() == '.') {
        FPageDef.FmmWidth = 215900;
        FPageDef.FmmHeight = 279401;
    } else {
        FPageDef.FmmWidth = 210000;
        FPageDef.FmmHeight = 297000;
    }
    // Every margin defaults to 6350 microns, which is 6.35 mm.
    FPageDef.FmmMarginLeft = FPageDef.FmmMarginRight = 6350;
    FPageDef.FmmMarginTop = FPageDef.FmmMarginBottom = 6350;
    FPageDef.FCurrentPPI = ScreenPixelsPerInch();
}

void TppPrinterSetup::DefineProperties(TFiler& filer) {
    struct Length {
        const char* Name;
        int32_t TppPageDef::*Field;
    };
    // The geometry members are not listed in the class description. Each one is stored here as an
    // integer number of microns.
    static constexpr Length kLengths[] = {{"mmMarginBottom", &TppPageDef::FmmMarginBottom},
                                          {"mmMarginLeft", &TppPageDef::FmmMarginLeft},
                                          {"mmMarginRight", &TppPageDef::FmmMarginRight},
                                          {"mmMarginTop", &TppPageDef::FmmMarginTop},
                                          {"mmPaperHeight", &TppPageDef::FmmHeight},
                                          {"mmPaperWidth", &TppPageDef::FmmWidth}};
    for (const Length& length : kLengths) {
        const auto field = length.Field;
        filer.DefineProperty(
            length.Name, [this, field](TReader& r) { FPageDef.*field = ReadMicrons(r); },
            [this, field](TWriter& w) { w.WriteInteger(FPageDef.*field); }, true);
    }
    filer.DefineProperty(
        "PaperSize", [this](TReader& r) { FPaperSize = uint16_t(ReadMicrons(r)); },
        [this](TWriter& w) { w.WriteInteger(FPaperSize); }, true);
    filer.DefineBinaryProperty(
        "DevMode",
        [this](TStream& s) {
            // The settings block is a 4-byte length in host byte order followed by that many raw
            // bytes.
            uint32_t length = 0;
            s.ReadBuffer(&length, 4);
            // The length is checked against the bytes left in the stream before anything is
            // allocated, so a damaged length fails with a read error instead of a huge buffer.
            if (length > uint64_t(s.Size() - s.Position()))
                throw EReadError("Stream-Lesefehler");
            FDevMode.assign(length, 0);
            s.ReadBuffer(FDevMode.data(), length);
        },
        [this](TStream& s) {
            const uint32_t length = uint32_t(FDevMode.size());
            s.Write(&length, 4);
            s.Write(FDevMode.data(), FDevMode.size());
        },
        FSaveDeviceSettings);
}

void TppPrinterSetup::Assign(const TppPrinterSetup& s) {
    // Returning early for self-assignment means the paired lock is never taken on a single mutex.
    if (&s == this)
        return;
    // scoped_lock takes both locks with deadlock avoidance, so two threads that assign two setups
    // into each other do not block each other.
    std::scoped_lock lock(FLock, s.FLock);
    FPageDef.FCurrentPPI = s.FPageDef.FCurrentPPI;
    FPrinterName = s.FPrinterName;
    FCollation = s.FCollation;
    FCopies = s.FCopies;
    FDelegateCopies = s.FDelegateCopies;
    FGrayScale = s.FGrayScale;
    FDocumentName = s.FDocumentName;
    FFileName = s.FFileName;
    FDuplex = s.FDuplex;
    FOrientation = s.FOrientation;
    FPageDef.Assign(s.FPageDef);
    FPaperName = s.FPaperName;
    FPaperSize = s.FPaperSize;
    FBinName = s.FBinName;
    FDefaultBin = s.FDefaultBin;
    FUnits = s.FUnits;
    // Device settings are copied only when the source keeps them; otherwise this setup keeps its
    // own block.
    if (s.FSaveDeviceSettings)
        FDevMode = s.FDevMode;
    FSaveDeviceSettings = s.FSaveDeviceSettings;
}

// Copies only the job settings: printer, bin, collation, copies and duplex. Geometry, paper and
// orientation stay as they are.
void TppPrinterSetup::AssignJobDef(const TppPrinterSetup& s) {
    if (&s == this)
        return;
    std::scoped_lock lock(FLock, s.FLock);
    FPrinterName = s.FPrinterName;
    FBinName = s.FBinName;
    FCollation = s.FCollation;
    FCopies = s.FCopies;
    FDuplex = s.FDuplex;
}

bool TppPrinterSetup::IsEqual(const TppPrinterSetup& o) const {
    if (&o == this)
        return true;
    std::scoped_lock lock(FLock, o.FLock);
    // Units, paper name, paper-size code, default bin and file name are not compared.
    if (FPrinterName != o.FPrinterName || FBinName != o.FBinName || FCollation != o.FCollation ||
        FCopies != o.FCopies || FDelegateCopies != o.FDelegateCopies ||
        FDocumentName != o.FDocumentName || FDuplex != o.FDuplex ||
        FOrientation != o.FOrientation || FGrayScale != o.FGrayScale ||
        FSaveDeviceSettings != o.FSaveDeviceSettings || !FPageDef.IsEqual(o.FPageDef))
        return false;
    // Device settings decide the result only when both sides keep them and both blocks are filled;
    // an empty block on either side counts as equal.
    if (FSaveDeviceSettings && !FDevMode.empty() && !o.FDevMode.empty())
        return FDevMode == o.FDevMode;
    return true;
}

bool TppPrinterSetup::IsPrinterDefEqual(const TppPrinterSetup& o) const {
    if (&o == this)
        return true;
    std::scoped_lock lock(FLock, o.FLock);
    if (FPrinterName != o.FPrinterName || FOrientation != o.FOrientation)
        return false;
    // The same paper name is enough. Otherwise the two setups are equal only when their geometry
    // matches in microns.
    if (FPaperName == o.FPaperName)
        return true;
    return FPageDef.IsEqual(o.FPageDef);
}

// Runs under FLock, which the calling setter already holds. A veto leaves FPageDef unchanged and
// OnChange unfired.
void TppPrinterSetup::ProposeGeometry(const TppPageDef& proposed) {
    if (OnPageDefChangeQuery && !OnPageDefChangeQuery(proposed))
        return;
    FPageDef.Assign(proposed);
    if (OnChange)
        OnChange();
}

void TppPrinterSetup::SetOrientationField(TPrinterOrientation orientation) {
    FOrientation = orientation;
}

void TppPrinterSetup::SetOrientation(TPrinterOrientation orientation) {
    std::lock_guard lock(FLock);
    if (orientation == FOrientation)
        return;
    if (IsReading()) { // the stored geometry follows and is taken as it is
        SetOrientationField(orientation);
        return;
    }
    TppPageDef proposed;
    proposed.Assign(FPageDef);
    // Only width and height swap; margins stay on their sides. For example, 210000 x 297000
    // becomes 297000 x 210000.
    std::swap(proposed.FmmWidth, proposed.FmmHeight);
    if (OnPageDefChangeQuery && !OnPageDefChangeQuery(proposed))
        return;
    // Orientation changes only together with the accepted geometry, so a veto leaves both
    // untouched.
    FOrientation = orientation;
    FPageDef.Assign(proposed);
    if (OnChange)
        OnChange();
}

void TppPrinterSetup::SetmmPaperWidth(int32_t microns) {
    std::lock_guard lock(FLock);
    if (microns < 0)
        return;
    TppPageDef proposed;
    proposed.Assign(FPageDef);
    proposed.FmmWidth = microns;
    ProposeGeometry(proposed);
}

void TppPrinterSetup::SetmmPaperHeight(int32_t microns) {
    std::lock_guard lock(FLock);
    if (microns < 0)
        return;
    TppPageDef proposed;
    proposed.Assign(FPageDef);
    proposed.FmmHeight = microns;
    ProposeGeometry(proposed);
}

void TppPrinterSetup::SetmmMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    std::lock_guard lock(FLock);
    TppPageDef proposed;
    proposed.Assign(FPageDef);
    // A negative argument means keep that margin, which lets the single-margin setters pass -1 for
    // the other three.
    if (left >= 0)
        proposed.FmmMarginLeft = left;
    if (top >= 0)
        proposed.FmmMarginTop = top;
    if (right >= 0)
        proposed.FmmMarginRight = right;
    if (bottom >= 0)
        proposed.FmmMarginBottom = bottom;
    ProposeGeometry(proposed);
}

void TppPrinterSetup::SetPaperWidth(double value) {
    // Negative values are rejected before conversion from FUnits to microns.
    if (value < 0)
        return;
    SetmmPaperWidth(UnitToMicrons(value, FUnits));
}
void TppPrinterSetup::SetPaperHeight(double value) {
    if (value < 0)
        return;
    SetmmPaperHeight(UnitToMicrons(value, FUnits));
}
void TppPrinterSetup::SetMarginLeft(double value) {
    if (value >= 0)
        SetmmMargins(UnitToMicrons(value, FUnits), -1, -1, -1);
}
void TppPrinterSetup::SetMarginTop(double value) {
    if (value >= 0)
        SetmmMargins(-1, UnitToMicrons(value, FUnits), -1, -1);
}
void TppPrinterSetup::SetMarginRight(double value) {
    if (value >= 0)
        SetmmMargins(-1, -1, UnitToMicrons(value, FUnits), -1);
}
void TppPrinterSetup::SetMarginBottom(double value) {
    if (value >= 0)
        SetmmMargins(-1, -1, -1, UnitToMicrons(value, FUnits));
}

double TppPrinterSetup::PaperWidth() const {
    std::lock_guard lock(FLock);
    return MicronsToUnit(FPageDef.FmmWidth, FUnits);
}

double TppPrinterSetup::PaperHeight() const {
    std::lock_guard lock(FLock);
    return MicronsToUnit(FPageDef.FmmHeight, FUnits);
}

int32_t TppPrinterSetup::CurrentPPI() const {
    std::lock_guard lock(FLock);
    return FPageDef.FCurrentPPI;
}

void TppPrinterSetup::SetCurrentPPI(int32_t ppi) {
    std::lock_guard lock(FLock);
    FPageDef.FCurrentPPI = ppi;
}

// Returns a copy taken under the lock, unlike PageDefRef, which hands out the member itself
// without locking.
TppPageDef TppPrinterSetup::PageDef() const {
    std::lock_guard lock(FLock);
    return FPageDef;
}

} // namespace korvex
