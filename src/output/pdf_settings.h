#pragma once

#include "stream/persistent.h"
#include "stream/strings.h"

#include <cstdint>
#include <string>

namespace korvex {

// zlib levels of compressed PDF streams: 0, 1, the library default and 9.
enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };
enum class TppFontEncoding { feAnsi, feUnicode };
// Members of the font-embedding set, as bits.
enum TppEmbedFontOption : int32_t { efAllFonts = 1, efFontList = 2, efUseSubset = 4 };
// The catalog's /PageLayout: none, SinglePage, TwoPageLeft, OneColumn, TwoColumnLeft.
enum class TppPDFPageLayoutType {
    pplDefault,
    pplSinglePage,
    pplTwoUp,
    pplContinuous,
    pplContinuousTwoUp
};
// The catalog's /PageMode: none, UseNone, UseOutlines, UseThumbs, FullScreen, UseAttachments.
enum class TppPDFPageModeType {
    ppmDefault,
    ppmNone,
    ppmOutline,
    ppmThumbnails,
    ppmFullScreen,
    ppmAttachments
};
enum class TppPDFAFormatType { pafNone, pafPDFA1, pafPDFA2, pafPDFA3, pafPDFA3_ZUGFeRD };
enum class TppPDFKeyLength { kl40Bit, kl128Bit, kl256Bit };
enum class TppPDFEncryptionType { etRC4, etAES };
// /AFRelationship of an attached file.
enum class TppAFRelationship { afrUnspecified, afrData, afrSource, afrAlternative, afrSupplement };

extern const TEnumNames kCompressionLevelNames;
extern const TEnumNames kFontEncodingNames;
extern const TEnumNames kEmbedFontOptionNames;
extern const TEnumNames kPDFPageLayoutNames;
extern const TEnumNames kPDFPageModeNames;
extern const TEnumNames kPDFAFormatNames;
extern const TEnumNames kPDFKeyLengthNames;
extern const TEnumNames kPDFEncryptionTypeNames;
extern const TEnumNames kAFRelationshipNames;

class TppPDFSettings;

// Standard security handler settings. Permissions are all granted by default; the passwords are
// secrets: nothing in this program prints or logs them. They are stored with the settings
// because the stored settings of a report carry them.
//
// Key length and cipher hold each other in check after every change: AES is never used with a
// 40-bit key (raised to 128 bits) and a 256-bit key always means AES.
class TppPDFEncryptSettings final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Assign(const TppPDFEncryptSettings& source);

    bool AllowCopy() const { return FAllowCopy; }
    bool AllowInteract() const { return FAllowInteract; }
    bool AllowModify() const { return FAllowModify; }
    bool AllowPrint() const { return FAllowPrint; }
    bool AllowExtract() const { return FAllowExtract; }
    bool AllowAssemble() const { return FAllowAssemble; }
    bool AllowQualityPrint() const { return FAllowQualityPrint; }
    bool Enabled() const { return FEnabled; }
    const std::string& OwnerPassword() const { return FOwnerPassword; }
    const std::string& UserPassword() const { return FUserPassword; }
    TppPDFKeyLength KeyLength() const { return FKeyLength; }
    TppPDFEncryptionType EncryptionType() const { return FEncryptionType; }

    void SetAllowCopy(bool value) { FAllowCopy = value; }
    void SetAllowInteract(bool value) { FAllowInteract = value; }
    void SetAllowModify(bool value) { FAllowModify = value; }
    void SetAllowPrint(bool value) { FAllowPrint = value; }
    void SetAllowExtract(bool value) { FAllowExtract = value; }
    void SetAllowAssemble(bool value) { FAllowAssemble = value; }
    void SetAllowQualityPrint(bool value) { FAllowQualityPrint = value; }
    // Stays off while the owning settings have a PDF/A format chosen.
    void SetEnabled(bool value);
    void SetOwnerPassword(const std::string& value) { FOwnerPassword = value; }
    void SetUserPassword(const std::string& value) { FUserPassword = value; }
    void SetKeyLength(TppPDFKeyLength value);
    void SetEncryptionType(TppPDFEncryptionType value);

private:
    friend class TppPDFSettings;
    void BalanceKeyAndCipher();

    const TppPDFSettings* FOwner = nullptr; // set by the owning settings, if any
    bool FAllowCopy = true;
    bool FAllowInteract = true;
    bool FAllowModify = true;
    bool FAllowPrint = true;
    bool FAllowExtract = true;
    bool FAllowAssemble = true;
    bool FAllowQualityPrint = true;
    bool FEnabled = false;
    std::string FOwnerPassword;
    std::string FUserPassword;
    TppPDFKeyLength FKeyLength = TppPDFKeyLength::kl40Bit;
    TppPDFEncryptionType FEncryptionType = TppPDFEncryptionType::etRC4;
};

// Signing of the finished file with a PKCS#12 certificate. The certificate password is kept in
// memory only (it is not stored with the settings) and is never printed or logged.
class TppPDFDigitalSignatureSettings final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Assign(const TppPDFDigitalSignatureSettings& source);

    const std::string& ContactInfo() const { return FContactInfo; }
    const std::string& Location() const { return FLocation; }
    const std::string& Reason() const { return FReason; }
    const std::string& SignatureFile() const { return FSignatureFile; }
    const std::string& FieldTitle() const { return FFieldTitle; }
    bool SignPDF() const { return FSignPDF; }
    const std::string& SignaturePassword() const { return FSignaturePassword; }

    void SetContactInfo(const std::string& value) { FContactInfo = value; }
    void SetLocation(const std::string& value) { FLocation = value; }
    void SetReason(const std::string& value) { FReason = value; }
    void SetSignatureFile(const std::string& value) { FSignatureFile = value; }
    void SetFieldTitle(const std::string& value) { FFieldTitle = value; }
    void SetSignPDF(bool value) { FSignPDF = value; }
    void SetSignaturePassword(const std::string& value) { FSignaturePassword = value; }

    // True when signing is on and the certificate file is named and exists.
    bool GetValidSignature() const;

private:
    std::string FContactInfo;
    std::string FLocation;
    std::string FReason;
    std::string FSignatureFile;
    std::string FFieldTitle;
    bool FSignPDF = false;
    std::string FSignaturePassword;
};

// The producer that owns a settings object: OpenPDFFile reads and writes its open-file flag.
class TppPDFSettingsReport {
public:
    virtual ~TppPDFSettingsReport() = default;
    virtual bool OpenFile() const = 0;
    virtual void SetOpenFile(bool value) = 0;
};

// The option record of the PDF writer. A producer owns one and streams it with its own stored
// values; devices and renderers keep copies made with Assign.
//
// Interlocks are applied by the setters, also while the settings are read from a stream. They
// are written so that the outcome does not depend on the order in which a stream delivers the
// values: while a PDF/A format is chosen, encryption stays off and all fonts are embedded
// (efAllFonts, plus efUseSubset when asked for), whether the format or the other value comes
// first; pafPDFA1 additionally keeps JPEG compression off. Nothing here throws: values out of
// range are clamped.
class TppPDFSettings final : public TPersistent {
public:
    TppPDFSettings();

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void DefineProperties(TFiler& filer) override;

    // Copies every option, the unstreamed ones and the producer link included.
    void Assign(const TppPDFSettings& source);

    // Published (streamed) options.
    TStringList& Attachments() { return FAttachments; }
    const TStringList& Attachments() const { return FAttachments; }
    const std::string& Author() const { return FAuthor; }
    bool CacheImages() const { return FCacheImages; }
    TCompressionLevel CompressionLevel() const { return FCompressionLevel; }
    const std::string& Creator() const { return FCreator; }
    int32_t EmbedFontOptions() const { return FEmbedFontOptions; }
    TStringList& EmbedFontList() { return FEmbedFontList; }
    const TStringList& EmbedFontList() const { return FEmbedFontList; }
    TppPDFEncryptSettings& EncryptSettings() { return FEncryptSettings; }
    const TppPDFEncryptSettings& EncryptSettings() const { return FEncryptSettings; }
    TppPDFDigitalSignatureSettings& DigitalSignatureSettings() { return FDigitalSignatureSettings; }
    const TppPDFDigitalSignatureSettings& DigitalSignatureSettings() const {
        return FDigitalSignatureSettings;
    }
    TppFontEncoding FontEncoding() const { return FFontEncoding; }
    TStringList& ForceAsciiFonts() { return FForceAsciiFonts; }
    const TStringList& ForceAsciiFonts() const { return FForceAsciiFonts; }
    int32_t ImageCompressionLevel() const { return FImageCompressionLevel; }
    TStringList& JavaScript() { return FJavaScript; }
    const TStringList& JavaScript() const { return FJavaScript; }
    const std::string& Keywords() const { return FKeywords; }
    TppPDFPageLayoutType PageLayout() const { return FPageLayout; }
    TppPDFPageModeType PageMode() const { return FPageMode; }
    bool PrintScaling() const { return FPrintScaling; }
    TppPDFAFormatType PDFAFormat() const { return FPDFAFormat; }
    bool ScaleImages() const { return FScaleImages; }
    const std::string& Subject() const { return FSubject; }
    const std::string& Title() const { return FTitle; }

    void SetAuthor(const std::string& value) { FAuthor = value; }
    void SetCacheImages(bool value) { FCacheImages = value; }
    void SetCompressionLevel(TCompressionLevel value) { FCompressionLevel = value; }
    void SetCreator(const std::string& value) { FCreator = value; }
    // efAllFonts and efFontList exclude each other: the one being added replaces the other (both
    // added at once: efAllFonts, which embeds the listed fonts too). efUseSubset is kept as given.
    void SetEmbedFontOptions(int32_t value);
    void SetFontEncoding(TppFontEncoding value) { FFontEncoding = value; }
    void SetImageCompressionLevel(int32_t value); // clamped to 1..100
    void SetKeywords(const std::string& value) { FKeywords = value; }
    void SetPageLayout(TppPDFPageLayoutType value) { FPageLayout = value; }
    void SetPageMode(TppPDFPageModeType value) { FPageMode = value; }
    void SetPrintScaling(bool value) { FPrintScaling = value; }
    // Any PDF/A format switches encryption off and embeds all fonts; pafPDFA1 switches JPEG
    // compression off; the invoice variant marks attachments as the alternative form.
    void SetPDFAFormat(TppPDFAFormatType value);
    void SetScaleImages(bool value) { FScaleImages = value; }
    void SetSubject(const std::string& value) { FSubject = value; }
    void SetTitle(const std::string& value) { FTitle = value; }

    // Public options, not streamed.
    bool OptimizeImageExport() const { return FOptimizeImageExport; }
    bool ExportRTFAsBitmap() const { return FExportRTFAsBitmap; }
    bool ExportMetaFileAsBitmap() const { return FExportMetaFileAsBitmap; }
    int32_t MetafileToBitmapQuality() const { return FMetafileToBitmapQuality; }
    bool UseJPEGCompression() const { return FUseJPEGCompression; }
    // A file identifier and creation date are always written for encrypted and PDF/A files.
    bool UniqueFile() const;
    TppAFRelationship AFRelationship() const { return FAFRelationship; }
    bool NeedAppearances() const { return FNeedAppearances; }
    TStringList& MetaData() { return FMetaData; }
    const TStringList& MetaData() const { return FMetaData; }
    bool AutoParseZFXML() const { return FAutoParseZFXML; }
    // The producer's open-file flag when a producer is attached, else the settings' own.
    bool OpenPDFFile() const;
    bool PDFA() const { return FPDFAFormat != TppPDFAFormatType::pafNone; }
    bool CanvasInitOrigin() const { return true; }
    TppPDFSettingsReport* Report() const { return FReport; }

    void SetOptimizeImageExport(bool value) { FOptimizeImageExport = value; }
    void SetExportRTFAsBitmap(bool value) { FExportRTFAsBitmap = value; }
    void SetExportMetaFileAsBitmap(bool value) { FExportMetaFileAsBitmap = value; }
    void SetMetafileToBitmapQuality(int32_t value); // clamped to 1..10
    void SetUseJPEGCompression(bool value);         // stays off under pafPDFA1
    void SetUniqueFile(bool value) { FUniqueFile = value; }
    void SetAFRelationship(TppAFRelationship value) { FAFRelationship = value; }
    void SetNeedAppearances(bool value) { FNeedAppearances = value; }
    void SetAutoParseZFXML(bool value) { FAutoParseZFXML = value; }
    void SetOpenPDFFile(bool value);
    // True selects pafPDFA1 unless a PDF/A format is already chosen; false chooses none.
    void SetPDFA(bool value);
    void SetReport(TppPDFSettingsReport* report) { FReport = report; }

private:
    TStringList FAttachments;
    std::string FAuthor;
    bool FCacheImages = true;
    TCompressionLevel FCompressionLevel = TCompressionLevel::clDefault;
    std::string FCreator;
    int32_t FEmbedFontOptions = efUseSubset;
    TStringList FEmbedFontList;
    TppPDFEncryptSettings FEncryptSettings;
    TppPDFDigitalSignatureSettings FDigitalSignatureSettings;
    TppFontEncoding FFontEncoding = TppFontEncoding::feAnsi;
    TStringList FForceAsciiFonts;
    int32_t FImageCompressionLevel = 25;
    TStringList FJavaScript;
    std::string FKeywords;
    TppPDFPageLayoutType FPageLayout = TppPDFPageLayoutType::pplDefault;
    TppPDFPageModeType FPageMode = TppPDFPageModeType::ppmDefault;
    bool FPrintScaling = true;
    TppPDFAFormatType FPDFAFormat = TppPDFAFormatType::pafNone;
    bool FScaleImages = true;
    std::string FSubject;
    std::string FTitle;

    bool FOptimizeImageExport = true;
    bool FExportRTFAsBitmap = false;
    bool FExportMetaFileAsBitmap = false;
    int32_t FMetafileToBitmapQuality = 3;
    bool FUseJPEGCompression = true;
    bool FUniqueFile = true;
    TppAFRelationship FAFRelationship = TppAFRelationship::afrUnspecified;
    bool FNeedAppearances = true;
    TStringList FMetaData;
    bool FAutoParseZFXML = true;
    bool FOpenPDFFile = false;
    TppPDFSettingsReport* FReport = nullptr;
};

} // namespace korvex
