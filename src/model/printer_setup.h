#pragma once

#include "stream/persistent.h"

#include "platform/core/units.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace korvex {

enum class TppDuplexType { dpNone, dpVertical, dpHorizontal, dpDefault };
enum class TPrinterOrientation { poPortrait, poLandscape };

extern const TEnumNames kDuplexTypeNames;
extern const TEnumNames kOrientationNames;
extern const TEnumNames kUnitTypeNames;

// Page geometry in microns, with the resolution its screen-pixel forms use.
class TppPageDef {
public:
    int32_t PrintableWidth() const { return FmmWidth - FmmMarginLeft - FmmMarginRight; }
    int32_t PrintableHeight() const { return FmmHeight - FmmMarginTop - FmmMarginBottom; }
    // Screen-pixel forms at the current resolution, truncated.
    int32_t spWidth() const;
    int32_t spHeight() const;
    int32_t spPrintableWidth() const;
    int32_t spPrintableHeight() const;
    bool IsEqual(const TppPageDef& other) const;
    void Assign(const TppPageDef& source);

    int32_t FmmHeight = 0, FmmWidth = 0;
    int32_t FmmMarginLeft = 0, FmmMarginRight = 0, FmmMarginTop = 0, FmmMarginBottom = 0;
    int32_t FCurrentPPI = 96;
};

// The page setup: printer, bin, copies, duplex, orientation and paper. Every operation takes
// the setup's lock, because the preview's page-cache thread may read it while the
// user-interface thread changes it.
class TppPrinterSetup final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    TppPrinterSetup();

    void DefineProperties(TFiler& filer) override;

    void Assign(const TppPrinterSetup& source);
    void AssignJobDef(const TppPrinterSetup& source);
    bool IsEqual(const TppPrinterSetup& other) const;
    bool IsPrinterDefEqual(const TppPrinterSetup& other) const;

    // Geometry setters: negative values are ignored; a proposed change is offered to
    // OnPageDefChangeQuery and applied only when accepted.
    void SetOrientation(TPrinterOrientation orientation);
    void SetPaperWidth(double value);  // in Units
    void SetPaperHeight(double value); // in Units
    void SetMarginLeft(double value);
    void SetMarginTop(double value);
    void SetMarginRight(double value);
    void SetMarginBottom(double value);
    double PaperWidth() const;
    double PaperHeight() const;
    void SetmmPaperWidth(int32_t microns);
    void SetmmPaperHeight(int32_t microns);
    void SetmmMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

    int32_t CurrentPPI() const;
    void SetCurrentPPI(int32_t ppi);

    TppPageDef PageDef() const;
    const TppPageDef& PageDefRef() const { return FPageDef; }
    TppPageDef& PageDefRef() { return FPageDef; }

    std::string FBinName = "Default";
    bool FCollation = true;
    int32_t FCopies = 1;
    std::string FDocumentName = "Report";
    TppDuplexType FDuplex = TppDuplexType::dpDefault;
    TPrinterOrientation FOrientation = TPrinterOrientation::poPortrait;
    std::string FPaperName = "Custom";
    std::string FPrinterName = "Default";
    bool FSaveDeviceSettings = false;

    TppUnitType FUnits = TppUnitType::utInches;
    uint16_t FPaperSize = 0;       // Windows paper-size code as stored
    std::vector<uint8_t> FDevMode; // the driver's settings block, when saved
    int32_t FDefaultBin = -1;
    bool FDelegateCopies = false;
    bool FGrayScale = true;
    std::string FFileName;

    std::function<bool(const TppPageDef& proposed)> OnPageDefChangeQuery;
    std::function<void()> OnChange;

private:
    void ProposeGeometry(const TppPageDef& proposed);
    void SetOrientationField(TPrinterOrientation orientation);

    TppPageDef FPageDef;
    mutable std::recursive_mutex FLock;
};

} // namespace korvex
