/*
 * Names the stored enumeration identifiers, maps ECI designators to charset values and back, and
 * implements the 2D barcode draw command with one settings object per symbology. Each settings
 * class registers named properties through StaticClassInfo and adds stream-only ones, such as
 * lengths kept as whole microns, in DefineProperties. The command owns the five settings objects
 * and pushes every units change into all of them. Legacy properties stored on the command are read
 * and forwarded; the shown bar setters write the MaxiCode and PDF417 settings together. Without
 * KORVEX_BARCODE_2D_DRAWING the drawing members are empty stubs.
 */
#include "barcode/draw_2d_barcode.h"

#include "model/printer_setup.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/errors.h"

#include <cmath>
#include <limits>

namespace korvex {

namespace {
// Each table lists identifiers in enumeration order: a stored name becomes its position, which the
// readers here cast straight to the enumeration, so inserting or reordering names shifts every
// stored value.
constexpr std::string_view k2DBarCodeType[] = {"bcPDF417", "bcMaxicode", "bcQRCode", "bcDataMatrix",
                                               "bcAztecCode"};
constexpr std::string_view k2DBarCodeUnit[] = {"buScreenPixels", "buReportUnits"};
constexpr std::string_view kTextLayout[] = {"tlTop", "tlCenter", "tlBottom"};
// ecAuto takes index 0, so ecLevelN sits at index N+1; ecLevel3, for example, is index 4.
constexpr std::string_view kECCLevel[] = {"ecAuto",   "ecLevel0", "ecLevel1", "ecLevel2",
                                          "ecLevel3", "ecLevel4", "ecLevel5", "ecLevel6",
                                          "ecLevel7", "ecLevel8"};
constexpr std::string_view kMaxiCodeMode[] = {"cmMode2", "cmMode3", "cmMode4", "cmMode5",
                                              "cmMode6"};
constexpr std::string_view kCharEncoding[] = {"bceANSI", "bceUTF8"};
// AlphaNumeric precedes Numeric here, the reverse of TQRMode, so the two enumerations' positions
// do not correspond.
constexpr std::string_view kQREncodeType[] = {"etqrAlphaNumeric", "etqrNumeric", "etqrByte"};
constexpr std::string_view kErrorCorrection[] = {"ecLow", "ecMedium", "ecStandard", "ecHigh"};
constexpr std::string_view kDMEncodeType[] = {"etdmASCII",       "etdmC40",     "etdmText",
                                              "etdmX12",         "etdmEDIFACT", "etdmBinary",
                                              "etdmASCIIManual", "etdmAuto"};
constexpr std::string_view kDimensions[] = {
    "dmdAuto",    "dmd10x10",   "dmd12x12",  "dmd14x14", "dmd18x8",  "dmd32x8",  "dmd16x16",
    "dmd26x12",   "dmd18x18",   "dmd20x20",  "dmd36x12", "dmd22x22", "dmd36x16", "dmd24x24",
    "dmd26x26",   "dmd48x16",   "dmd32x32",  "dmd36x36", "dmd40x40", "dmd44x44", "dmd48x48",
    "dmd52x52",   "dmd64x64",   "dmd72x72",  "dmd80x80", "dmd88x88", "dmd96x96", "dmd104x104",
    "dmd120x120", "dmd132x132", "dmd144x144"};

// The ECI numbers of eciISO8859_2 .. eciISO8859_16 in enumeration order; ISO 8859-12 was
// never published, so 14 has no name here.
constexpr int32_t kECINumbers[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18};

// Common failure for unknown identifiers and numbers outside the int32 range, thrown as
// EReadError.
[[noreturn]] void ThrowInvalidValue() {
    throw EReadError("Ungültiger Eigenschaftswert");
}

// A stored float truncated to an int32, refusing values that do not fit.
int32_t TruncToInt32(double value) {
    const double t = std::trunc(value);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected along with infinities and out-of-range values; 3.9 gives 3 and -3.9 gives -3.
    if (!(t >= double(std::numeric_limits<int32_t>::min()) &&
          t <= double(std::numeric_limits<int32_t>::max())))
        ThrowInvalidValue();
    return int32_t(t);
}

int32_t ReadInt32(TReader& reader) {
    // ReadInteger yields 64 bits; anything beyond int32, such as 2^31, throws instead of wrapping.
    const int64_t v = reader.ReadInteger();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        ThrowInvalidValue();
    return int32_t(v);
}

} // namespace

// Wrap the identifier tables for lookups by IndexOf, used by the property registrations and the
// legacy readers below.
const TEnumNames k2DBarCodeTypeNames{k2DBarCodeType};
const TEnumNames k2DBarCodeUnitNames{k2DBarCodeUnit};
const TEnumNames kTextLayoutNames{kTextLayout};
const TEnumNames kPDF417ECCLevelNames{kECCLevel};
const TEnumNames kMaxiCodeModeNames{kMaxiCodeMode};
const TEnumNames kCharEncodingNames{kCharEncoding};
const TEnumNames kQREncodeTypeNames{kQREncodeType};
const TEnumNames kErrorCorrectionNames{kErrorCorrection};
const TEnumNames kDMEncodeTypeNames{kDMEncodeType};
const TEnumNames kDataMatrixDimensionNames{kDimensions};

TppBarCodeECICharsetType ECICodeToCharset(int32_t code) {
    if (code == -1)
        return TppBarCodeECICharsetType::eciDefault;
    // Position i in kECINumbers is charset value i+1, the inverse of ECICharsetToCode: code 15
    // sits at index 10 and gives charset 11, while 14 or any other unlisted code gives eciCustom.
    for (size_t i = 0; i < std::size(kECINumbers); ++i)
        if (kECINumbers[i] == code)
            return TppBarCodeECICharsetType(int(i) + 1);
    return TppBarCodeECICharsetType::eciCustom;
}

int32_t ECICharsetToCode(TppBarCodeECICharsetType charset) {
    // Charset values below 1 or past the 14 table entries give -1, the no-ECI code; charset 11
    // gives 15.
    const int index = int(charset) - 1;
    if (index < 0 || index >= int(std::size(kECINumbers)))
        return -1;
    return kECINumbers[index];
}

// ---- Settings ------------------------------------------------------------------------------

const TClassInfo& TppBarCode2DSettings::StaticClassInfo() {
    // Registers no named properties; the units are read only through DefineProperties.
    static const TClassInfo info("TppBarCode2DSettings", &TPersistent::StaticClassInfo(), {});
    return info;
}

void TppBarCode2DSettings::DefineProperties(TFiler& filer) {
    // The command sets the units; a stream that holds them on the settings is still read.
    filer.DefineProperty(
        "BarCodeUnits",
        [this](TReader& r) {
            // An unknown identifier throws here, whereas the command's legacy ECCLevel and Mode
            // readers skip unknown names.
            const int index = k2DBarCodeUnitNames.IndexOf(r.ReadIdent());
            if (index < 0)
                ThrowInvalidValue();
            FBarCodeUnits = Tpp2DBarCodeUnitType(index);
        },
        nullptr, false);
    filer.DefineProperty(
        "ReportUnits",
        [this](TReader& r) {
            // An unknown unit name throws just as for BarCodeUnits.
            const int index = kUnitTypeNames.IndexOf(r.ReadIdent());
            if (index < 0)
                ThrowInvalidValue();
            FReportUnits = TppUnitType(index);
        },
        nullptr, false);
}

TppUnitType TppBarCode2DSettings::PresentationUnits() const {
    // Screen pixels override the report units; with buReportUnits the report units set by the
    // command apply.
    return FBarCodeUnits == Tpp2DBarCodeUnitType::buScreenPixels ? TppUnitType::utScreenPixels
                                                                 : FReportUnits;
}

double TppBarCode2DSettings::FromMicrons(int32_t microns) const {
    // Lengths are kept in microns and shown in PresentationUnits, so the same field reads as a
    // different number once the units change.
    return MicronsToUnit(microns, PresentationUnits());
}

int32_t TppBarCode2DSettings::ToMicrons(double value) const {
    // Keep the conversion inside the integer range; such lengths are meaningless anyway.
    const TppUnitType unit = PresentationUnits();
    // Clamps to plus or minus the length of INT32_MAX/2 microns in the current unit and turns NaN
    // into 0, so UnitToMicrons only sees a bounded number.
    const double limit = MicronsToUnit(std::numeric_limits<int32_t>::max() / 2, unit);
    if (std::isnan(value))
        value = 0;
    if (value > limit)
        value = limit;
    if (value < -limit)
        value = -limit;
    return UnitToMicrons(value, unit);
}

// Copies only the units; each Assign below starts with this or with AssignSt.
void TppBarCode2DSettings::AssignUnits(const TppBarCode2DSettings& s) {
    FBarCodeUnits = s.FBarCodeUnits;
    FReportUnits = s.FReportUnits;
}

void TppBarCode2DSettings::DefineLength(TFiler& filer, std::string_view name, int32_t& microns) {
    // Reads a float truncated to whole microns, throwing outside int32, and writes the microns as
    // an integer. The lambdas hold a reference to `microns`, so only pass a field of the object
    // being streamed.
    filer.DefineProperty(
        name, [&microns](TReader& r) { microns = TruncToInt32(r.ReadFloat()); },
        [&microns](TWriter& w) { w.WriteInteger(microns); }, true);
}

const TClassInfo& TppStBarCode2DSettings::StaticClassInfo() {
    static const TClassInfo info(
        "TppStBarCode2DSettings", &TppBarCode2DSettings::StaticClassInfo(),
        {BoolProp<&TppStBarCode2DSettings::FExtendedSyntax>("ExtendedSyntax", true)});
    return info;
}

void TppStBarCode2DSettings::DefineProperties(TFiler& filer) {
    // Chains to the base so the unit readers stay defined, then adds the three lengths.
    TppBarCode2DSettings::DefineProperties(filer);
    DefineLength(filer, "mmBarHeight", FmmBarHeight);
    DefineLength(filer, "mmBarWidth", FmmBarWidth);
    DefineLength(filer, "mmQuietZone", FmmQuietZone);
}

void TppStBarCode2DSettings::AssignSt(const TppStBarCode2DSettings& s) {
    // Copies the units and every field held by the St base; the PDF417 and MaxiCode Assigns call
    // this before copying their own fields.
    AssignUnits(s);
    FmmBarHeight = s.FmmBarHeight;
    FmmBarWidth = s.FmmBarWidth;
    FmmQuietZone = s.FmmQuietZone;
    FExtendedSyntax = s.FExtendedSyntax;
}

const TClassInfo& TppPDF417Settings::StaticClassInfo() {
    using C = TppPDF417Settings;
    // ECCLevel defaults to index 0, which is ecAuto.
    static const TClassInfo info("TppPDF417Settings", &TppStBarCode2DSettings::StaticClassInfo(),
                                 {IntProp<&C::FBarHeightToWidth>("BarHeightToWidth", 0),
                                  EnumProp<&C::FECCLevel>("ECCLevel", kPDF417ECCLevelNames, 0),
                                  IntProp<&C::FNumColumns>("NumColumns", 0),
                                  IntProp<&C::FNumRows>("NumRows", 0),
                                  BoolProp<&C::FRelativeBarHeight>("RelativeBarHeight", false),
                                  BoolProp<&C::FTruncated>("Truncated", false)});
    return info;
}

void TppPDF417Settings::Assign(const TppPDF417Settings& s) {
    AssignSt(s);
    FBarHeightToWidth = s.FBarHeightToWidth;
    FECCLevel = s.FECCLevel;
    FNumColumns = s.FNumColumns;
    FNumRows = s.FNumRows;
    FRelativeBarHeight = s.FRelativeBarHeight;
    FTruncated = s.FTruncated;
}

TppMaxiCodeSettings::TppMaxiCodeSettings() {
    // Replaces the inherited bar height and width with 1059 microns each.
    FmmBarHeight = 1059;
    FmmBarWidth = 1059;
}

const TClassInfo& TppMaxiCodeSettings::StaticClassInfo() {
    using C = TppMaxiCodeSettings;
    // Mode is stored by identifier and defaults to cmMode4.
    static const TClassInfo info(
        "TppMaxiCodeSettings", &TppStBarCode2DSettings::StaticClassInfo(),
        {BoolProp<&C::FAutoScale>("AutoScale", true),
         IntProp<&C::FCarrierCountryCode>("CarrierCountryCode", 0),
         IntProp<&C::FCarrierServiceClass>("CarrierServiceClass", 0),
         StringProp<&C::FCarrierPostalCode>("CarrierPostalCode", true),
         FloatProp<&C::FHorPixelsPerMM>("HorPixelsPerMM", true),
         FloatProp<&C::FVerPixelsPerMM>("VerPixelsPerMM", true),
         EnumProp<&C::FMode>("Mode", kMaxiCodeModeNames, int(TStMaxiCodeMode::cmMode4))});
    return info;
}

void TppMaxiCodeSettings::Assign(const TppMaxiCodeSettings& s) {
    AssignSt(s);
    FAutoScale = s.FAutoScale;
    FCarrierCountryCode = s.FCarrierCountryCode;
    FCarrierServiceClass = s.FCarrierServiceClass;
    FCarrierPostalCode = s.FCarrierPostalCode;
    FHorPixelsPerMM = s.FHorPixelsPerMM;
    FVerPixelsPerMM = s.FVerPixelsPerMM;
    FMode = s.FMode;
}

const TClassInfo& TppQRCodeSettings::StaticClassInfo() {
    using C = TppQRCodeSettings;
    static const TClassInfo info(
        "TppQRCodeSettings", &TppBarCode2DSettings::StaticClassInfo(),
        {IntProp<&C::FCodeVersion>("CodeVersion", 0),
         EnumProp<&C::FCharEncoding>("CharEncoding", kCharEncodingNames, 0),
         EnumProp<&C::FEncodeType>("EncodeType", kQREncodeTypeNames,
                                   int(TppQREncodeType::etqrByte)),
         EnumProp<&C::FErrorCorrection>("ErrorCorrection", kErrorCorrectionNames,
                                        int(TppErrorCorrection::ecMedium)),
         BoolProp<&C::FIncludeBOM>("IncludeBOM", true)});
    return info;
}

void TppQRCodeSettings::DefineProperties(TFiler& filer) {
    // Unlike PDF417 and MaxiCode, these settings derive straight from TppBarCode2DSettings, so the
    // module size and quiet zone are their own fields.
    TppBarCode2DSettings::DefineProperties(filer);
    DefineLength(filer, "mmModuleSize", FmmModuleSize);
    DefineLength(filer, "mmQuietZone", FmmQuietZone);
    // The last argument is FECICode != -1, so the default -1 counts as nothing to store; ReadInt32
    // throws on designators outside int32.
    filer.DefineProperty(
        "ECICode", [this](TReader& r) { FECICode = ReadInt32(r); },
        [this](TWriter& w) { w.WriteInteger(FECICode); }, FECICode != -1);
}

void TppQRCodeSettings::SetECICharset(TppBarCodeECICharsetType charset) {
    // eciCustom leaves FECICode untouched, so a designator with no named charset, read from a
    // stream, is kept; any other charset is replaced by its designator, or -1 when the table has
    // none.
    if (charset != TppBarCodeECICharsetType::eciCustom)
        FECICode = ECICharsetToCode(charset);
}

void TppQRCodeSettings::Assign(const TppQRCodeSettings& s) {
    // Uses AssignUnits rather than AssignSt because these settings are not St-derived.
    AssignUnits(s);
    FCodeVersion = s.FCodeVersion;
    FCharEncoding = s.FCharEncoding;
    FEncodeType = s.FEncodeType;
    FErrorCorrection = s.FErrorCorrection;
    FmmModuleSize = s.FmmModuleSize;
    FmmQuietZone = s.FmmQuietZone;
    FECICode = s.FECICode;
    FIncludeBOM = s.FIncludeBOM;
}

const TClassInfo& TppDataMatrixSettings::StaticClassInfo() {
    using C = TppDataMatrixSettings;
    // Dimensions defaults to index 0, dmdAuto, and EncodeType to etdmBinary.
    static const TClassInfo info(
        "TppDataMatrixSettings", &TppBarCode2DSettings::StaticClassInfo(),
        {EnumProp<&C::FEncodeType>("EncodeType", kDMEncodeTypeNames,
                                   int(TppDMEncodeType::etdmBinary)),
         BoolProp<&C::FSquare>("Square", false),
         EnumProp<&C::FDimensions>("Dimensions", kDataMatrixDimensionNames, 0)});
    return info;
}

void TppDataMatrixSettings::DefineProperties(TFiler& filer) {
    TppBarCode2DSettings::DefineProperties(filer);
    DefineLength(filer, "mmModuleSize", FmmModuleSize);
    DefineLength(filer, "mmQuietZone", FmmQuietZone);
}

void TppDataMatrixSettings::Assign(const TppDataMatrixSettings& s) {
    AssignUnits(s);
    FEncodeType = s.FEncodeType;
    FmmModuleSize = s.FmmModuleSize;
    FmmQuietZone = s.FmmQuietZone;
    FSquare = s.FSquare;
    FDimensions = s.FDimensions;
}

const TClassInfo& TppAztecCodeSettings::StaticClassInfo() {
    using C = TppAztecCodeSettings;
    static const TClassInfo info("TppAztecCodeSettings", &TppBarCode2DSettings::StaticClassInfo(),
                                 {BoolProp<&C::FCompact>("Compact", false),
                                  IntProp<&C::FLayers, &C::SetLayers>("Layers", 0),
                                  IntProp<&C::FErrorCorrection>("ErrorCorrection", 0)});
    return info;
}

void TppAztecCodeSettings::DefineProperties(TFiler& filer) {
    TppBarCode2DSettings::DefineProperties(filer);
    // Aztec streams a module size but no quiet zone.
    DefineLength(filer, "mmModuleSize", FmmModuleSize);
}

void TppAztecCodeSettings::SetLayers(int32_t layers) {
    // Counts outside 0..32 are dropped silently: SetLayers(40) keeps the previous value.
    if (layers >= 0 && layers <= 32)
        FLayers = layers;
}

void TppAztecCodeSettings::Assign(const TppAztecCodeSettings& s) {
    AssignUnits(s);
    FCompact = s.FCompact;
    FLayers = s.FLayers;
    FErrorCorrection = s.FErrorCorrection;
    FmmModuleSize = s.FmmModuleSize;
}

// ---- The command ---------------------------------------------------------------------------

const TClassInfo& TppDraw2DBarCode::StaticClassInfo() {
    using C = TppDraw2DBarCode;
    // BarCodeUnits and ReportUnits carry setters, which push the value into all five settings
    // objects.
    static const TClassInfo info(
        "TppDraw2DBarCode", &TppDrawCommand::StaticClassInfo(),
        {EnumProp<&C::FAlignBarcode>("AlignBarcode", kAlignHorizontalNames, std::nullopt),
         EnumProp<&C::FAlignment>("Alignment", kAlignmentNames, std::nullopt),
         BoolProp<&C::FAutoScale>("AutoScale", std::nullopt),
         BoolProp<&C::FAutoSize>("AutoSize", std::nullopt),
         IntProp<&C::FBackgroundColor>("BackgroundColor", std::nullopt, &ColorIdents()),
         EnumProp<&C::FBarCodeUnits, &C::SetBarCodeUnits>("BarCodeUnits", k2DBarCodeUnitNames, 0),
         EnumProp<&C::FBarCodeType>("BarCodeType", k2DBarCodeTypeNames, std::nullopt),
         StringProp<&C::FCaption>("Caption", true),
         EnumProp<&C::FCaptionLayout>("CaptionLayout", kTextLayoutNames, std::nullopt),
         IntProp<&C::FColor>("Color", std::nullopt, &ColorIdents()),
         StringProp<&C::FData>("Data", true),
         ObjectProp<&C::FFont>("Font"),
         EnumProp<&C::FReportUnits, &C::SetReportUnits>("ReportUnits", kUnitTypeNames, 0),
         BoolProp<&C::FTransparent>("Transparent", false),
         EnumProp<&C::FOrientation>("Orientation", kBarCodeOrientationNames, 0),
         ObjectProp<&C::FMaxiCodeSettings>("MaxiCodeSettings"),
         ObjectProp<&C::FPDF417Settings>("PDF417Settings"),
         ObjectProp<&C::FQRCodeSettings>("QRCodeSettings"),
         ObjectProp<&C::FDataMatrixSettings>("DataMatrixSettings"),
         ObjectProp<&C::FAztecCodeSettings>("AztecCodeSettings")});
    return info;
}

TppDraw2DBarCode::TppDraw2DBarCode() {
    // Pushes the initial units into all five settings objects so they match the command from
    // construction on.
    SetBarCodeUnits(FBarCodeUnits);
    SetReportUnits(FReportUnits);
}

void TppDraw2DBarCode::SetBarCodeUnits(Tpp2DBarCodeUnitType units) {
    FBarCodeUnits = units;
    FMaxiCodeSettings.SetBarCodeUnits(units);
    FPDF417Settings.SetBarCodeUnits(units);
    FQRCodeSettings.SetBarCodeUnits(units);
    FDataMatrixSettings.SetBarCodeUnits(units);
    FAztecCodeSettings.SetBarCodeUnits(units);
}

void TppDraw2DBarCode::SetReportUnits(TppUnitType units) {
    FReportUnits = units;
    FMaxiCodeSettings.SetReportUnits(units);
    FPDF417Settings.SetReportUnits(units);
    FQRCodeSettings.SetReportUnits(units);
    FDataMatrixSettings.SetReportUnits(units);
    FAztecCodeSettings.SetReportUnits(units);
}

void TppDraw2DBarCode::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    // A source of another draw-command type copies only the base part.
    const auto* s = dynamic_cast<const TppDraw2DBarCode*>(&source);
    if (!s)
        return;
    FAlignBarcode = s->FAlignBarcode;
    FAlignment = s->FAlignment;
    FAutoScale = s->FAutoScale;
    FAutoSize = s->FAutoSize;
    FBackgroundColor = s->FBackgroundColor;
    FBarCodeType = s->FBarCodeType;
    FCaption = s->FCaption;
    FCaptionLayout = s->FCaptionLayout;
    FColor = s->FColor;
    FData = s->FData;
    FFont.Assign(s->FFont);
    FTransparent = s->FTransparent;
    FOrientation = s->FOrientation;
    // Each settings Assign copies the source settings' own units, so the setters below run last
    // and reapply the source command's units to all five.
    FMaxiCodeSettings.Assign(s->FMaxiCodeSettings);
    FPDF417Settings.Assign(s->FPDF417Settings);
    FQRCodeSettings.Assign(s->FQRCodeSettings);
    FDataMatrixSettings.Assign(s->FDataMatrixSettings);
    FAztecCodeSettings.Assign(s->FAztecCodeSettings);
    SetBarCodeUnits(s->FBarCodeUnits);
    SetReportUnits(s->FReportUnits);
}

const TppStBarCode2DSettings& TppDraw2DBarCode::StSettings() const {
    // Only bcMaxicode maps to the MaxiCode settings; every other type, including ones with no St
    // settings, gets the PDF417 settings.
    if (FBarCodeType == Tpp2DBarCodeType::bcMaxicode)
        return FMaxiCodeSettings;
    return FPDF417Settings;
}

double TppDraw2DBarCode::BarHeight() const {
    // Types without St settings report fixed fallbacks: 2 for bar height and width, 8 for the
    // quiet zone.
    return HasStSettings() ? StSettings().BarHeight() : 2;
}
double TppDraw2DBarCode::BarWidth() const {
    return HasStSettings() ? StSettings().BarWidth() : 2;
}
double TppDraw2DBarCode::QuietZone() const {
    return HasStSettings() ? StSettings().QuietZone() : 8;
}
bool TppDraw2DBarCode::ExtendedSyntax() const {
    // Unlike the lengths, this skips HasStSettings and always reads StSettings().
    return StSettings().FExtendedSyntax;
}

void TppDraw2DBarCode::SetBarHeight(double value) {
    // Writes both St settings, so the value holds whichever of PDF417 and MaxiCode is chosen
    // later.
    FMaxiCodeSettings.SetBarHeight(value);
    FPDF417Settings.SetBarHeight(value);
}

void TppDraw2DBarCode::SetBarWidth(double value) {
    FMaxiCodeSettings.SetBarWidth(value);
    FPDF417Settings.SetBarWidth(value);
}

void TppDraw2DBarCode::SetQuietZone(double value) {
    FMaxiCodeSettings.SetQuietZone(value);
    FPDF417Settings.SetQuietZone(value);
}

void TppDraw2DBarCode::SetExtendedSyntax(bool value) {
    // Both flags are set for the same reason as the lengths above.
    FMaxiCodeSettings.FExtendedSyntax = value;
    FPDF417Settings.FExtendedSyntax = value;
}

void TppDraw2DBarCode::DefineProperties(TFiler& filer) {
    TppDrawCommand::DefineProperties(filer);
    // Settings that older streams hold on the command: read, forwarded, never written.
    auto legacy = [&filer](std::string_view name, std::function<void(TReader&)> read) {
        filer.DefineProperty(name, read, nullptr, false);
    };
    legacy("BarHeight", [this](TReader& r) { SetBarHeight(r.ReadFloat()); });
    legacy("BarWidth", [this](TReader& r) { SetBarWidth(r.ReadFloat()); });
    legacy("QuietZone", [this](TReader& r) { SetQuietZone(r.ReadFloat()); });
    legacy("ExtendedSyntax", [this](TReader& r) { SetExtendedSyntax(r.ReadBoolean()); });
    // ReadInt32 makes numeric legacy values outside int32 fail the read.
    legacy("BarHeightToWidth", [this](TReader& r) { SetBarHeightToWidth(ReadInt32(r)); });
    legacy("ECCLevel", [this](TReader& r) {
        // An unknown ECCLevel identifier is skipped and leaves the setting as it was.
        const int index = kPDF417ECCLevelNames.IndexOf(r.ReadIdent());
        if (index >= 0)
            SetECCLevel(TStPDF417ECCLevels(index));
    });
    legacy("NumColumns", [this](TReader& r) { SetNumColumns(ReadInt32(r)); });
    legacy("NumRows", [this](TReader& r) { SetNumRows(ReadInt32(r)); });
    legacy("Truncated", [this](TReader& r) { SetTruncated(r.ReadBoolean()); });
    legacy("RelativeBarHeight", [this](TReader& r) { SetRelativeBarHeight(r.ReadBoolean()); });
    legacy("CarrierCountryCode", [this](TReader& r) { SetCarrierCountryCode(ReadInt32(r)); });
    legacy("CarrierPostalCode", [this](TReader& r) { SetCarrierPostalCode(r.ReadString()); });
    legacy("CarrierServiceClass", [this](TReader& r) { SetCarrierServiceClass(ReadInt32(r)); });
    legacy("Mode", [this](TReader& r) {
        // Mode likewise skips unknown identifiers instead of throwing.
        const int index = kMaxiCodeModeNames.IndexOf(r.ReadIdent());
        if (index >= 0)
            SetMode(TStMaxiCodeMode(index));
    });
    legacy("HorPixelsPerMM", [this](TReader& r) { SetHorPixelsPerMM(r.ReadFloat()); });
    legacy("VerPixelsPerMM", [this](TReader& r) { SetVerPixelsPerMM(r.ReadFloat()); });
}

#ifndef KORVEX_BARCODE_2D_DRAWING
// Without the graphics platform there is nothing to draw with.
std::vector<uint8_t> TppDraw2DBarCode::AsMetaFile() const {
    // Stubs: no metafile bytes, no drawing, no size computation, and a barcode width of 0.
    return {};
}
void TppDraw2DBarCode::DrawBarCode(Canvas&, int32_t, int32_t) const {}
void TppDraw2DBarCode::CalcBarCodeSize() {}
int32_t TppDraw2DBarCode::BarcodeWidth() const {
    return 0;
}
#endif

} // namespace korvex
