/*
 * Holds the PDF writer's options, their streaming descriptions and the rules that tie options
 * together. Each StaticClassInfo lists the streamed properties with their defaults. Properties
 * bound to a setter pass through it when read, so the PDF/A format, font embedding, key length and
 * cipher are corrected whatever order they arrive in. The encrypt settings read the PDF/A choice
 * through the back pointer that the owning settings set in their constructor. The Assign methods
 * copy fields directly, then rerun the checks whose result depends on other values.
 */
#include "output/pdf_settings.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/streams.h"

#include <algorithm>

namespace korvex {

namespace {
// Each table is indexed by enum value, so its order must match the enum declaration in the header.
constexpr std::string_view kCompressionLevel[] = {"clNone", "clFastest", "clDefault", "clMax"};
constexpr std::string_view kFontEncoding[] = {"feAnsi", "feUnicode"};
constexpr std::string_view kEmbedFontOption[] = {"efAllFonts", "efFontList", "efUseSubset"};
constexpr std::string_view kPageLayout[] = {"pplDefault", "pplSinglePage", "pplTwoUp",
                                            "pplContinuous", "pplContinuousTwoUp"};
constexpr std::string_view kPageMode[] = {"ppmDefault",    "ppmNone",       "ppmOutline",
                                          "ppmThumbnails", "ppmFullScreen", "ppmAttachments"};
constexpr std::string_view kPDFAFormat[] = {"pafNone", "pafPDFA1", "pafPDFA2", "pafPDFA3",
                                            "pafPDFA3_ZUGFeRD"};
constexpr std::string_view kKeyLength[] = {"kl40Bit", "kl128Bit", "kl256Bit"};
constexpr std::string_view kEncryptionType[] = {"etRC4", "etAES"};
constexpr std::string_view kAFRelationship[] = {"afrUnspecified", "afrData", "afrSource",
                                                "afrAlternative", "afrSupplement"};

// Used to drop any bits outside the three embedding options before the rules are applied.
constexpr int32_t kEmbedFontMask = efAllFonts | efFontList | efUseSubset;
} // namespace

const TEnumNames kCompressionLevelNames{kCompressionLevel};
const TEnumNames kFontEncodingNames{kFontEncoding};
const TEnumNames kEmbedFontOptionNames{kEmbedFontOption};
const TEnumNames kPDFPageLayoutNames{kPageLayout};
const TEnumNames kPDFPageModeNames{kPageMode};
const TEnumNames kPDFAFormatNames{kPDFAFormat};
const TEnumNames kPDFKeyLengthNames{kKeyLength};
const TEnumNames kPDFEncryptionTypeNames{kEncryptionType};
const TEnumNames kAFRelationshipNames{kAFRelationship};

// ---- Encryption ----------------------------------------------------------------------------

const TClassInfo& TppPDFEncryptSettings::StaticClassInfo() {
    using E = TppPDFEncryptSettings;
    // Enabled, KeyLength and EncryptionType are read through their setters, so the PDF/A veto and
    // the key/cipher balance also hold for streamed values.
    static const TClassInfo info(
        "TppPDFEncryptSettings", &TPersistent::StaticClassInfo(),
        {BoolProp<&E::FAllowCopy>("AllowCopy", true),
         BoolProp<&E::FAllowInteract>("AllowInteract", true),
         BoolProp<&E::FAllowModify>("AllowModify", true),
         BoolProp<&E::FAllowPrint>("AllowPrint", true),
         BoolProp<&E::FAllowExtract>("AllowExtract", true),
         BoolProp<&E::FAllowAssemble>("AllowAssemble", true),
         BoolProp<&E::FAllowQualityPrint>("AllowQualityPrint", true),
         BoolProp<&E::FEnabled, &E::SetEnabled>("Enabled", false),
         StringProp<&E::FOwnerPassword>("OwnerPassword", true),
         StringProp<&E::FUserPassword>("UserPassword", true),
         EnumProp<&E::FKeyLength, &E::SetKeyLength>("KeyLength", kPDFKeyLengthNames, 0),
         EnumProp<&E::FEncryptionType, &E::SetEncryptionType>("EncryptionType",
                                                              kPDFEncryptionTypeNames, 0)});
    return info;
}

void TppPDFEncryptSettings::SetEnabled(bool value) {
    // Without an owner the flag is taken as given. With an owner that has a PDF/A format chosen,
    // true becomes false.
    FEnabled = value && !(FOwner && FOwner->PDFA());
}

// Both setters settle the pair the same way, so a key length and a cipher read in either order
// end up alike.
void TppPDFEncryptSettings::BalanceKeyAndCipher() {
    // The 256-bit rule runs first, so its AES choice is not undone. Examples: kl256Bit with etRC4
    // becomes etAES; kl40Bit followed by SetEncryptionType(etAES) raises the key to kl128Bit.
    if (FKeyLength == TppPDFKeyLength::kl256Bit)
        FEncryptionType = TppPDFEncryptionType::etAES;
    if (FEncryptionType == TppPDFEncryptionType::etAES && FKeyLength == TppPDFKeyLength::kl40Bit)
        FKeyLength = TppPDFKeyLength::kl128Bit;
}

void TppPDFEncryptSettings::SetKeyLength(TppPDFKeyLength value) {
    FKeyLength = value;
    BalanceKeyAndCipher();
}

void TppPDFEncryptSettings::SetEncryptionType(TppPDFEncryptionType value) {
    FEncryptionType = value;
    BalanceKeyAndCipher();
}

void TppPDFEncryptSettings::Assign(const TppPDFEncryptSettings& s) {
    FAllowCopy = s.FAllowCopy;
    FAllowInteract = s.FAllowInteract;
    FAllowModify = s.FAllowModify;
    FAllowPrint = s.FAllowPrint;
    FAllowExtract = s.FAllowExtract;
    FAllowAssemble = s.FAllowAssemble;
    FAllowQualityPrint = s.FAllowQualityPrint;
    FOwnerPassword = s.FOwnerPassword;
    FUserPassword = s.FUserPassword;
    FKeyLength = s.FKeyLength;
    FEncryptionType = s.FEncryptionType;
    // The raw copies above skip the setters, so the balance is rerun. Enabled goes through its
    // setter last, so the owner's PDF/A format, already copied by TppPDFSettings::Assign, can veto
    // it.
    BalanceKeyAndCipher();
    SetEnabled(s.FEnabled);
}

// ---- Signature -----------------------------------------------------------------------------

const TClassInfo& TppPDFDigitalSignatureSettings::StaticClassInfo() {
    using S = TppPDFDigitalSignatureSettings;
    static const TClassInfo info("TppPDFDigitalSignatureSettings", &TPersistent::StaticClassInfo(),
                                 {StringProp<&S::FContactInfo>("ContactInfo", true),
                                  StringProp<&S::FLocation>("Location", true),
                                  StringProp<&S::FReason>("Reason", true),
                                  StringProp<&S::FSignatureFile>("SignatureFile", true),
                                  StringProp<&S::FFieldTitle>("FieldTitle", true),
                                  BoolProp<&S::FSignPDF>("SignPDF", false)});
    return info;
}

bool TppPDFDigitalSignatureSettings::GetValidSignature() const {
    // The file's existence is checked at each call, so the result can change while the settings
    // stay the same.
    return FSignPDF && !FSignatureFile.empty() && FileExists(FSignatureFile);
}

void TppPDFDigitalSignatureSettings::Assign(const TppPDFDigitalSignatureSettings& s) {
    FContactInfo = s.FContactInfo;
    FLocation = s.FLocation;
    FReason = s.FReason;
    FSignatureFile = s.FSignatureFile;
    FFieldTitle = s.FFieldTitle;
    FSignPDF = s.FSignPDF;
    // The password is copied between objects even though it is not streamed.
    FSignaturePassword = s.FSignaturePassword;
}

// ---- Settings ------------------------------------------------------------------------------

TppPDFSettings::TppPDFSettings() {
    // Neither Assign method touches FOwner, so these encrypt settings keep pointing at this
    // object.
    FEncryptSettings.FOwner = this;
}

const TClassInfo& TppPDFSettings::StaticClassInfo() {
    using P = TppPDFSettings;
    // ImageCompressionLevel and PDFAFormat are read through their setters, so a stored level is
    // clamped and a stored format applies its interlocks.
    static const TClassInfo info(
        "TppPDFSettings", &TPersistent::StaticClassInfo(),
        {ObjectProp<&P::FAttachments>("Attachments"),
         StringProp<&P::FAuthor>("Author", true),
         BoolProp<&P::FCacheImages>("CacheImages", true),
         EnumProp<&P::FCompressionLevel>("CompressionLevel", kCompressionLevelNames,
                                         int(TCompressionLevel::clDefault)),
         StringProp<&P::FCreator>("Creator", true),
         SetProp<&P::FEmbedFontOptions, &P::SetEmbedFontOptions>(
             "EmbedFontOptions", kEmbedFontOptionNames, efUseSubset),
         ObjectProp<&P::FEmbedFontList>("EmbedFontList"),
         ObjectProp<&P::FEncryptSettings>("EncryptSettings"),
         ObjectProp<&P::FDigitalSignatureSettings>("DigitalSignatureSettings"),
         EnumProp<&P::FFontEncoding>("FontEncoding", kFontEncodingNames, 0),
         ObjectProp<&P::FForceAsciiFonts>("ForceAsciiFonts"),
         IntProp<&P::FImageCompressionLevel, &P::SetImageCompressionLevel>("ImageCompressionLevel",
                                                                           25),
         ObjectProp<&P::FJavaScript>("JavaScript"),
         StringProp<&P::FKeywords>("Keywords", true),
         EnumProp<&P::FPageLayout>("PageLayout", kPDFPageLayoutNames, 0),
         EnumProp<&P::FPageMode>("PageMode", kPDFPageModeNames, 0),
         BoolProp<&P::FPrintScaling>("PrintScaling", true),
         EnumProp<&P::FPDFAFormat, &P::SetPDFAFormat>("PDFAFormat", kPDFAFormatNames, 0),
         BoolProp<&P::FScaleImages>("ScaleImages", true),
         StringProp<&P::FSubject>("Subject", true),
         StringProp<&P::FTitle>("Title", true)});
    return info;
}

// OpenPDFFile passes through SetOpenPDFFile, so with a producer attached the stored value lands in
// the producer's flag.
void TppPDFSettings::DefineProperties(TFiler& filer) {
    // Entries of older settings, read but no longer written.
    filer.DefineProperty(
        "OpenPDFFile", [this](TReader& r) { SetOpenPDFFile(r.ReadBoolean()); }, nullptr, false);
    // A stored false says nothing beyond the default and must not undo a PDFAFormat read
    // before it.
    filer.DefineProperty(
        "PDFA",
        [this](TReader& r) {
            // SetPDFA(true) keeps any format already chosen. A stored PDFA true with PDFAFormat
            // pafPDFA3 therefore ends at pafPDFA3 in either order: read first, it sets pafPDFA1,
            // which the format then replaces; read after, it changes nothing.
            if (r.ReadBoolean())
                SetPDFA(true);
        },
        nullptr, false);
}

void TppPDFSettings::SetEmbedFontOptions(int32_t value) {
    int32_t options = value & kEmbedFontMask;
    // Examples with efAllFonts=1 and efFontList=2. Current 1, value 3: added is 2, so efAllFonts
    // is dropped, leaving 2. Current 2, value 3: added is 1, so efFontList is dropped, leaving 1.
    // Current 0, value 3: both are added, so efFontList is dropped, leaving 1.
    if ((options & efAllFonts) && (options & efFontList)) {
        const int32_t added = options & ~FEmbedFontOptions;
        if ((added & efFontList) && !(added & efAllFonts))
            options &= ~efAllFonts;
        else
            options &= ~efFontList;
    }
    // Under PDF/A any choice collapses to efAllFonts plus the subset bit, the same result
    // SetPDFAFormat produces, so the two agree in either order.
    if (PDFA())
        options = efAllFonts | (options & efUseSubset);
    FEmbedFontOptions = options;
}

void TppPDFSettings::SetImageCompressionLevel(int32_t value) {
    // For example, 0 becomes 1 and 250 becomes 100.
    FImageCompressionLevel = std::clamp(value, 1, 100);
}

void TppPDFSettings::SetPDFAFormat(TppPDFAFormatType value) {
    FPDFAFormat = value;
    // Choosing pafNone restores nothing: encryption stays off and the font options stay as they
    // are until set again.
    if (value == TppPDFAFormatType::pafNone)
        return;
    // A later Enabled value read from a stream stays off too, because SetEnabled checks PDFA().
    FEncryptSettings.SetEnabled(false);
    FEmbedFontOptions = efAllFonts | (FEmbedFontOptions & efUseSubset);
    if (value == TppPDFAFormatType::pafPDFA1)
        FUseJPEGCompression = false;
    if (value == TppPDFAFormatType::pafPDFA3_ZUGFeRD)
        FAFRelationship = TppAFRelationship::afrAlternative;
}

void TppPDFSettings::SetPDFA(bool value) {
    // False clears any format, pafPDFA3 included. True only fills in pafPDFA1 when no format is
    // set.
    if (!value)
        SetPDFAFormat(TppPDFAFormatType::pafNone);
    else if (!PDFA())
        SetPDFAFormat(TppPDFAFormatType::pafPDFA1);
}

void TppPDFSettings::SetMetafileToBitmapQuality(int32_t value) {
    FMetafileToBitmapQuality = std::clamp(value, 1, 10);
}

void TppPDFSettings::SetUseJPEGCompression(bool value) {
    // Only pafPDFA1 blocks JPEG here. Calling with true under another format turns it on.
    FUseJPEGCompression = value && FPDFAFormat != TppPDFAFormatType::pafPDFA1;
}

bool TppPDFSettings::UniqueFile() const {
    // FUniqueFile set to false has no effect while encryption is enabled or a PDF/A format is
    // chosen.
    return FUniqueFile || FEncryptSettings.Enabled() || PDFA();
}

bool TppPDFSettings::OpenPDFFile() const {
    // While a producer is attached, the settings' own flag is neither read nor written.
    return FReport ? FReport->OpenFile() : FOpenPDFFile;
}

void TppPDFSettings::SetOpenPDFFile(bool value) {
    if (FReport)
        FReport->SetOpenFile(value);
    else
        FOpenPDFFile = value;
}

void TppPDFSettings::Assign(const TppPDFSettings& s) {
    FAttachments.Assign(s.FAttachments);
    FAuthor = s.FAuthor;
    FCacheImages = s.FCacheImages;
    FCompressionLevel = s.FCompressionLevel;
    FCreator = s.FCreator;
    // Copied raw rather than through SetEmbedFontOptions. The value comes from another settings
    // object whose own setters applied the rules.
    FEmbedFontOptions = s.FEmbedFontOptions;
    FEmbedFontList.Assign(s.FEmbedFontList);
    FFontEncoding = s.FFontEncoding;
    FForceAsciiFonts.Assign(s.FForceAsciiFonts);
    FImageCompressionLevel = s.FImageCompressionLevel;
    FJavaScript.Assign(s.FJavaScript);
    FKeywords = s.FKeywords;
    FPageLayout = s.FPageLayout;
    FPageMode = s.FPageMode;
    FPrintScaling = s.FPrintScaling;
    FPDFAFormat = s.FPDFAFormat; // before the encryption, which checks it
    FEncryptSettings.Assign(s.FEncryptSettings);
    FDigitalSignatureSettings.Assign(s.FDigitalSignatureSettings);
    FScaleImages = s.FScaleImages;
    FSubject = s.FSubject;
    FTitle = s.FTitle;

    FOptimizeImageExport = s.FOptimizeImageExport;
    FExportRTFAsBitmap = s.FExportRTFAsBitmap;
    FExportMetaFileAsBitmap = s.FExportMetaFileAsBitmap;
    FMetafileToBitmapQuality = s.FMetafileToBitmapQuality;
    // Copied raw after the format, so the source's value is kept without the pafPDFA1 check.
    FUseJPEGCompression = s.FUseJPEGCompression;
    FUniqueFile = s.FUniqueFile;
    FAFRelationship = s.FAFRelationship;
    FNeedAppearances = s.FNeedAppearances;
    FMetaData.Assign(s.FMetaData);
    FAutoParseZFXML = s.FAutoParseZFXML;
    FOpenPDFFile = s.FOpenPDFFile;
    // The copy shares the producer link, so both objects read and write the same producer's
    // open-file flag.
    FReport = s.FReport;
}

} // namespace korvex
