#pragma once

#include "barcode/draw_barcode.h"

#include "platform/core/units.h"

#include <string>

namespace korvex {

class Canvas;
class TppBarCode2DEncode;

enum class Tpp2DBarCodeType { bcPDF417, bcMaxicode, bcQRCode, bcDataMatrix, bcAztecCode };
enum class Tpp2DBarCodeUnitType { buScreenPixels, buReportUnits };
enum class TTextLayout { tlTop, tlCenter, tlBottom };
enum class TStPDF417ECCLevels {
    ecAuto,
    ecLevel0,
    ecLevel1,
    ecLevel2,
    ecLevel3,
    ecLevel4,
    ecLevel5,
    ecLevel6,
    ecLevel7,
    ecLevel8
};
enum class TStMaxiCodeMode { cmMode2, cmMode3, cmMode4, cmMode5, cmMode6 };
enum class TppBarCodeCharEncodingType { bceANSI, bceUTF8 };
enum class TppQREncodeType { etqrAlphaNumeric, etqrNumeric, etqrByte };
enum class TppErrorCorrection { ecLow, ecMedium, ecStandard, ecHigh };
// Character sets a QR symbol can announce with an ECI header. Stored as the ECI number.
enum class TppBarCodeECICharsetType {
    eciDefault,
    eciISO8859_2,
    eciISO8859_3,
    eciISO8859_4,
    eciISO8859_5,
    eciISO8859_6,
    eciISO8859_7,
    eciISO8859_8,
    eciISO8859_9,
    eciISO8859_10,
    eciISO8859_11,
    eciISO8859_13,
    eciISO8859_14,
    eciISO8859_15,
    eciISO8859_16,
    eciCustom
};
enum class TppDMEncodeType {
    etdmASCII,
    etdmC40,
    etdmText,
    etdmX12,
    etdmEDIFACT,
    etdmBinary,
    etdmASCIIManual,
    etdmAuto
};
// Data Matrix symbol sizes, columns x rows.
enum class TppDataMatrixDimensions {
    dmdAuto,
    dmd10x10,
    dmd12x12,
    dmd14x14,
    dmd18x8,
    dmd32x8,
    dmd16x16,
    dmd26x12,
    dmd18x18,
    dmd20x20,
    dmd36x12,
    dmd22x22,
    dmd36x16,
    dmd24x24,
    dmd26x26,
    dmd48x16,
    dmd32x32,
    dmd36x36,
    dmd40x40,
    dmd44x44,
    dmd48x48,
    dmd52x52,
    dmd64x64,
    dmd72x72,
    dmd80x80,
    dmd88x88,
    dmd96x96,
    dmd104x104,
    dmd120x120,
    dmd132x132,
    dmd144x144
};

extern const TEnumNames k2DBarCodeTypeNames;
extern const TEnumNames k2DBarCodeUnitNames;
extern const TEnumNames kTextLayoutNames;
extern const TEnumNames kPDF417ECCLevelNames;
extern const TEnumNames kMaxiCodeModeNames;
extern const TEnumNames kCharEncodingNames;
extern const TEnumNames kQREncodeTypeNames;
extern const TEnumNames kErrorCorrectionNames;
extern const TEnumNames kDMEncodeTypeNames;
extern const TEnumNames kDataMatrixDimensionNames;

// ECI number <-> character set: -1 is the default (no ECI header), 4..13 and 15..18 the
// ISO 8859 parts; every other number is a custom one.
TppBarCodeECICharsetType ECICodeToCharset(int32_t code);
// -1 for eciDefault and for eciCustom, which has no number of its own.
int32_t ECICharsetToCode(TppBarCodeECICharsetType charset);

// Settings of one symbology. Lengths are held in microns and streamed as integer "mm..."
// properties; the length accessors without the prefix present them in the unit chosen by the
// owning command (screen pixels, or its report unit).
class TppBarCode2DSettings : public TPersistent {
    KORVEX_PERSISTENT(TppBarCode2DSettings)
public:
    void DefineProperties(TFiler& filer) override;

    Tpp2DBarCodeUnitType BarCodeUnits() const { return FBarCodeUnits; }
    void SetBarCodeUnits(Tpp2DBarCodeUnitType units) { FBarCodeUnits = units; }
    TppUnitType ReportUnits() const { return FReportUnits; }
    void SetReportUnits(TppUnitType units) { FReportUnits = units; }
    // The unit in which lengths are presented.
    TppUnitType PresentationUnits() const;
    double FromMicrons(int32_t microns) const;
    int32_t ToMicrons(double value) const;

protected:
    void AssignUnits(const TppBarCode2DSettings& source);
    // A length defined property: an integer, always written; an extended float is accepted
    // and truncated when read.
    static void DefineLength(TFiler& filer, std::string_view name, int32_t& microns);

private:
    Tpp2DBarCodeUnitType FBarCodeUnits = Tpp2DBarCodeUnitType::buReportUnits;
    TppUnitType FReportUnits = TppUnitType::utScreenPixels;
};

// Settings shared by the PDF417 and MaxiCode encoders.
class TppStBarCode2DSettings : public TppBarCode2DSettings {
    KORVEX_PERSISTENT(TppStBarCode2DSettings)
public:
    void DefineProperties(TFiler& filer) override;

    double BarHeight() const { return FromMicrons(FmmBarHeight); }
    void SetBarHeight(double value) { FmmBarHeight = ToMicrons(value); }
    double BarWidth() const { return FromMicrons(FmmBarWidth); }
    void SetBarWidth(double value) { FmmBarWidth = ToMicrons(value); }
    double QuietZone() const { return FromMicrons(FmmQuietZone); }
    void SetQuietZone(double value) { FmmQuietZone = ToMicrons(value); }

    int32_t FmmBarHeight = 2118;
    int32_t FmmBarWidth = 530;
    int32_t FmmQuietZone = 2118;
    bool FExtendedSyntax = true;

protected:
    void AssignSt(const TppStBarCode2DSettings& source);
};

class TppPDF417Settings final : public TppStBarCode2DSettings {
    KORVEX_PERSISTENT(TppPDF417Settings)
public:
    void Assign(const TppPDF417Settings& source);

    int32_t FBarHeightToWidth = 0;
    TStPDF417ECCLevels FECCLevel = TStPDF417ECCLevels::ecAuto;
    int32_t FNumColumns = 0; // 0 = automatic
    int32_t FNumRows = 0;    // 0 = automatic
    bool FRelativeBarHeight = false;
    bool FTruncated = false;
};

class TppMaxiCodeSettings final : public TppStBarCode2DSettings {
    KORVEX_PERSISTENT(TppMaxiCodeSettings)
public:
    TppMaxiCodeSettings();
    void Assign(const TppMaxiCodeSettings& source);

    bool FAutoScale = true;
    int32_t FCarrierCountryCode = 0;
    int32_t FCarrierServiceClass = 0;
    std::string FCarrierPostalCode = "000000000";
    double FHorPixelsPerMM = 0;
    double FVerPixelsPerMM = 0;
    TStMaxiCodeMode FMode = TStMaxiCodeMode::cmMode4;
};

class TppQRCodeSettings final : public TppBarCode2DSettings {
    KORVEX_PERSISTENT(TppQRCodeSettings)
public:
    void Assign(const TppQRCodeSettings& source);
    void DefineProperties(TFiler& filer) override;

    double ModuleSize() const { return FromMicrons(FmmModuleSize); }
    void SetModuleSize(double value) { FmmModuleSize = ToMicrons(value); }
    double QuietZone() const { return FromMicrons(FmmQuietZone); }
    void SetQuietZone(double value) { FmmQuietZone = ToMicrons(value); }
    TppBarCodeECICharsetType ECICharset() const { return ECICodeToCharset(FECICode); }
    // A named character set sets its number; eciCustom keeps the number (set one with
    // SetECICode).
    void SetECICharset(TppBarCodeECICharsetType charset);
    int32_t ECICode() const { return FECICode; }
    void SetECICode(int32_t code) { FECICode = code; }

    int32_t FCodeVersion = 0; // 0 = automatic
    TppBarCodeCharEncodingType FCharEncoding = TppBarCodeCharEncodingType::bceANSI;
    TppQREncodeType FEncodeType = TppQREncodeType::etqrByte;
    TppErrorCorrection FErrorCorrection = TppErrorCorrection::ecMedium;
    int32_t FmmModuleSize = 1059;
    int32_t FmmQuietZone = 1059;
    int32_t FECICode = -1;
    bool FIncludeBOM = true;
};

class TppDataMatrixSettings final : public TppBarCode2DSettings {
    KORVEX_PERSISTENT(TppDataMatrixSettings)
public:
    void Assign(const TppDataMatrixSettings& source);
    void DefineProperties(TFiler& filer) override;

    double ModuleSize() const { return FromMicrons(FmmModuleSize); }
    void SetModuleSize(double value) { FmmModuleSize = ToMicrons(value); }
    double QuietZone() const { return FromMicrons(FmmQuietZone); }
    void SetQuietZone(double value) { FmmQuietZone = ToMicrons(value); }

    TppDMEncodeType FEncodeType = TppDMEncodeType::etdmBinary;
    int32_t FmmModuleSize = 1059;
    int32_t FmmQuietZone = 1059;
    bool FSquare = false;
    TppDataMatrixDimensions FDimensions = TppDataMatrixDimensions::dmdAuto;
};

class TppAztecCodeSettings final : public TppBarCode2DSettings {
    KORVEX_PERSISTENT(TppAztecCodeSettings)
public:
    void Assign(const TppAztecCodeSettings& source);
    void DefineProperties(TFiler& filer) override;

    double ModuleSize() const { return FromMicrons(FmmModuleSize); }
    void SetModuleSize(double value) { FmmModuleSize = ToMicrons(value); }
    // 0 (automatic) to 32; other values are ignored.
    void SetLayers(int32_t layers);

    bool FCompact = false;
    int32_t FLayers = 0;
    int32_t FErrorCorrection = 0; // percent; 0 means 33
    int32_t FmmModuleSize = 1600;
};

// A two-dimensional barcode (PDF417, MaxiCode, QR Code, Data Matrix, Aztec Code): data,
// caption, layout options and one settings object per symbology. The command owns its font
// and the five settings objects. This class holds the stored data only.
//
// Older streams carry some settings on the command itself ("BarHeight", "NumColumns",
// "ECCLevel", ...); they are read, forwarded to the settings and never written.
class TppDraw2DBarCode final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDraw2DBarCode)
public:
    TppDraw2DBarCode();
    // Copies every stored property and the five settings. Comparison (EqualTo) stays the
    // draw command's: position, size, value and format.
    void Assign(const TppDrawCommand& source) override;
    void DefineProperties(TFiler& filer) override;

    // The symbol with its caption as an enhanced metafile of Width x Height at printer
    // resolution; empty without the graphics platform. Encoding errors propagate.
    std::vector<uint8_t> AsMetaFile() const override;
    // Encodes the data with the encoder of BarCodeType and paints it at (x, y). With AutoScale
    // (and not AutoSize) the module size fitted to the command's size is written back into the
    // QR Code, Data Matrix or Aztec Code settings.
    void DrawBarCode(Canvas& canvas, int32_t x, int32_t y) const;
    // Sets Width and Height to the size the encoder computes for the data.
    void CalcBarCodeSize();
    // The encoder's computed width in microns.
    int32_t BarcodeWidth() const;

    Tpp2DBarCodeUnitType BarCodeUnits() const { return FBarCodeUnits; }
    // Also sets the unit of all five settings.
    void SetBarCodeUnits(Tpp2DBarCodeUnitType units);
    TppUnitType ReportUnits() const { return FReportUnits; }
    void SetReportUnits(TppUnitType units);

    // Plain views of the PDF417 and MaxiCode settings. Getters read the settings of the
    // current symbology (PDF417's for a non-MaxiCode command); bar height, bar width and quiet
    // zone read as 2, 2 and 8 for QR Code, Data Matrix and Aztec Code. Setters of values both
    // settings have write both.
    double BarHeight() const;
    void SetBarHeight(double value);
    double BarWidth() const;
    void SetBarWidth(double value);
    double QuietZone() const;
    void SetQuietZone(double value);
    bool ExtendedSyntax() const;
    void SetExtendedSyntax(bool value);
    int32_t BarHeightToWidth() const { return FPDF417Settings.FBarHeightToWidth; }
    void SetBarHeightToWidth(int32_t value) { FPDF417Settings.FBarHeightToWidth = value; }
    TStPDF417ECCLevels ECCLevel() const { return FPDF417Settings.FECCLevel; }
    void SetECCLevel(TStPDF417ECCLevels value) { FPDF417Settings.FECCLevel = value; }
    int32_t NumColumns() const { return FPDF417Settings.FNumColumns; }
    void SetNumColumns(int32_t value) { FPDF417Settings.FNumColumns = value; }
    int32_t NumRows() const { return FPDF417Settings.FNumRows; }
    void SetNumRows(int32_t value) { FPDF417Settings.FNumRows = value; }
    bool RelativeBarHeight() const { return FPDF417Settings.FRelativeBarHeight; }
    void SetRelativeBarHeight(bool value) { FPDF417Settings.FRelativeBarHeight = value; }
    bool Truncated() const { return FPDF417Settings.FTruncated; }
    void SetTruncated(bool value) { FPDF417Settings.FTruncated = value; }
    int32_t CarrierCountryCode() const { return FMaxiCodeSettings.FCarrierCountryCode; }
    void SetCarrierCountryCode(int32_t value) { FMaxiCodeSettings.FCarrierCountryCode = value; }
    const std::string& CarrierPostalCode() const { return FMaxiCodeSettings.FCarrierPostalCode; }
    void SetCarrierPostalCode(std::string value) {
        FMaxiCodeSettings.FCarrierPostalCode = std::move(value);
    }
    int32_t CarrierServiceClass() const { return FMaxiCodeSettings.FCarrierServiceClass; }
    void SetCarrierServiceClass(int32_t value) { FMaxiCodeSettings.FCarrierServiceClass = value; }
    TStMaxiCodeMode Mode() const { return FMaxiCodeSettings.FMode; }
    void SetMode(TStMaxiCodeMode value) { FMaxiCodeSettings.FMode = value; }
    double HorPixelsPerMM() const { return FMaxiCodeSettings.FHorPixelsPerMM; }
    void SetHorPixelsPerMM(double value) { FMaxiCodeSettings.FHorPixelsPerMM = value; }
    double VerPixelsPerMM() const { return FMaxiCodeSettings.FVerPixelsPerMM; }
    void SetVerPixelsPerMM(double value) { FMaxiCodeSettings.FVerPixelsPerMM = value; }

    TppAlignHorizontalType FAlignBarcode = TppAlignHorizontalType::ahLeft; // the symbol
    TAlignment FAlignment = TAlignment::taLeftJustify;                     // the caption
    bool FAutoScale = false;
    bool FAutoSize = false;
    TColor FBackgroundColor = clWhite;
    Tpp2DBarCodeUnitType FBarCodeUnits = Tpp2DBarCodeUnitType::buScreenPixels;
    Tpp2DBarCodeType FBarCodeType = Tpp2DBarCodeType::bcPDF417;
    std::string FCaption;
    TTextLayout FCaptionLayout = TTextLayout::tlTop;
    TColor FColor = clBlack; // modules
    std::string FData;
    TppFont FFont;
    TppUnitType FReportUnits = TppUnitType::utScreenPixels;
    bool FTransparent = false;
    TppBarCodeOrientation FOrientation = TppBarCodeOrientation::orLeftToRight;
    TppMaxiCodeSettings FMaxiCodeSettings;
    TppPDF417Settings FPDF417Settings;
    TppQRCodeSettings FQRCodeSettings;
    TppDataMatrixSettings FDataMatrixSettings;
    TppAztecCodeSettings FAztecCodeSettings;

private:
    // A configured encoder holding the encoded data; `forDrawing` applies the AutoScale step.
    std::unique_ptr<TppBarCode2DEncode> CreateEncoder(bool forDrawing) const;
    // The settings of the current symbology among PDF417 and MaxiCode.
    const TppStBarCode2DSettings& StSettings() const;
    bool HasStSettings() const {
        return FBarCodeType == Tpp2DBarCodeType::bcPDF417 ||
               FBarCodeType == Tpp2DBarCodeType::bcMaxicode;
    }
};

} // namespace korvex
