/*
 * Checks TppPDFSettings: its defaults, the interlocks between PDF/A, encryption, font embedding,
 * JPEG, attachment relationship and unique file, the clamping of ranges, Assign, and streaming
 * through a small holder component. Fields flattens every option to text with a flag saying
 * whether it is streamed. Differences compares two settings through those texts, so the copy and
 * round-trip tests cover all options in one comparison. The interlock cases are parameterised:
 * each one applies setter calls to fresh settings and compares the outcome as a State. The stream
 * tests either round-trip through Write and Read or build holder streams by hand with
 * HolderStream.
 */
#include "output/pdf_settings.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/streams.h"

#include "../../support/byte_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace korvex {
namespace {

using test::Bytes;
using enum TValueType;
using enum TppPDFAFormatType;
using enum TppPDFKeyLength;
using enum TppPDFEncryptionType;
using enum TppAFRelationship;

// Stands in for the component that carries the settings in a stored form.
class TSettingsHolder final : public TComponent {
public:
    // The holder publishes the settings as its only property, "PDFSettings". Its options therefore
    // appear in the stream as "PDFSettings.<option>", which the hand-written streams below rely
    // on.
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info("TSettingsHolder", &TComponent::StaticClassInfo(),
                                     {ObjectProp<&TSettingsHolder::FPDFSettings>("PDFSettings")});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    TppPDFSettings FPDFSettings;
};

// Writes the whole holder into a fresh memory stream and returns its bytes, frame included.
std::vector<uint8_t> Write(TSettingsHolder& holder) {
    TMemoryStream s;
    WriteComponentToStream(s, holder);
    return s.Bytes();
}

// Reads into an existing holder, so anything set on its settings beforehand, such as an attached
// report, is in place while the entries are applied.
void Read(const std::vector<uint8_t>& bytes, TSettingsHolder& into) {
    TMemoryStream s(bytes);
    ReadComponentFromStream(s, into);
}

// Every option as text, each tagged with whether it is stored with the settings.
struct Field {
    const char* Name;
    std::string Value;
    bool Streamed;
};
std::string Lines(const TStringList& l) {
    return l.Text();
}
std::string B(bool b) {
    return b ? "1" : "0";
}
std::string I(int64_t v) {
    return std::to_string(v);
}

// Differences pairs fields by index, so this one function must produce every list in the same
// order. The report is compared by its address as an integer. Fields marked false are expected to
// be lost in a stream round trip.
std::vector<Field> Fields(const TppPDFSettings& s) {
    const auto& e = s.EncryptSettings();
    const auto& d = s.DigitalSignatureSettings();
    return {
        {"Attachments", Lines(s.Attachments()), true},
        {"Author", s.Author(), true},
        {"CacheImages", B(s.CacheImages()), true},
        {"CompressionLevel", I(int(s.CompressionLevel())), true},
        {"Creator", s.Creator(), true},
        {"EmbedFontOptions", I(s.EmbedFontOptions()), true},
        {"EmbedFontList", Lines(s.EmbedFontList()), true},
        {"AllowCopy", B(e.AllowCopy()), true},
        {"AllowInteract", B(e.AllowInteract()), true},
        {"AllowModify", B(e.AllowModify()), true},
        {"AllowPrint", B(e.AllowPrint()), true},
        {"AllowExtract", B(e.AllowExtract()), true},
        {"AllowAssemble", B(e.AllowAssemble()), true},
        {"AllowQualityPrint", B(e.AllowQualityPrint()), true},
        {"Enabled", B(e.Enabled()), true},
        {"OwnerPassword", e.OwnerPassword(), true},
        {"UserPassword", e.UserPassword(), true},
        {"KeyLength", I(int(e.KeyLength())), true},
        {"EncryptionType", I(int(e.EncryptionType())), true},
        {"ContactInfo", d.ContactInfo(), true},
        {"Location", d.Location(), true},
        {"Reason", d.Reason(), true},
        {"SignatureFile", d.SignatureFile(), true},
        {"FieldTitle", d.FieldTitle(), true},
        {"SignPDF", B(d.SignPDF()), true},
        {"SignaturePassword", d.SignaturePassword(), false},
        {"FontEncoding", I(int(s.FontEncoding())), true},
        {"ForceAsciiFonts", Lines(s.ForceAsciiFonts()), true},
        {"ImageCompressionLevel", I(s.ImageCompressionLevel()), true},
        {"JavaScript", Lines(s.JavaScript()), true},
        {"Keywords", s.Keywords(), true},
        {"PageLayout", I(int(s.PageLayout())), true},
        {"PageMode", I(int(s.PageMode())), true},
        {"PrintScaling", B(s.PrintScaling()), true},
        {"PDFAFormat", I(int(s.PDFAFormat())), true},
        {"ScaleImages", B(s.ScaleImages()), true},
        {"Subject", s.Subject(), true},
        {"Title", s.Title(), true},
        {"OptimizeImageExport", B(s.OptimizeImageExport()), false},
        {"ExportRTFAsBitmap", B(s.ExportRTFAsBitmap()), false},
        {"ExportMetaFileAsBitmap", B(s.ExportMetaFileAsBitmap()), false},
        {"MetafileToBitmapQuality", I(s.MetafileToBitmapQuality()), false},
        {"UseJPEGCompression", B(s.UseJPEGCompression()), false},
        {"UniqueFile", B(s.UniqueFile()), false},
        {"AFRelationship", I(int(s.AFRelationship())), false},
        {"NeedAppearances", B(s.NeedAppearances()), false},
        {"MetaData", Lines(s.MetaData()), false},
        {"AutoParseZFXML", B(s.AutoParseZFXML()), false},
        {"OpenPDFFile", B(s.OpenPDFFile()), false},
        {"Report", I(reinterpret_cast<intptr_t>(s.Report())), false},
    };
}

// Names of the fields that differ between a and b (only the stored ones if asked).
std::vector<std::string> Differences(const TppPDFSettings& a, const TppPDFSettings& b,
                                     bool streamedOnly = false) {
    // For example, a copy whose author differs from its source gives {"Author"}. Identical
    // settings give an empty vector.
    const auto fa = Fields(a), fb = Fields(b);
    std::vector<std::string> out;
    for (size_t i = 0; i < fa.size(); ++i)
        if ((!streamedOnly || fa[i].Streamed) && fa[i].Value != fb[i].Value)
            out.push_back(fa[i].Name);
    return out;
}

// Stands in for the report a settings object can be linked to, and records the open-file flag that
// the settings pass on to it.
class TFakeReport final : public TppPDFSettingsReport {
public:
    bool OpenFile() const override { return FOpenFile; }
    void SetOpenFile(bool value) override { FOpenFile = value; }
    bool FOpenFile = false;
};

// Non-default values everywhere. Encryption and PDF/A exclude each other and both force
// UniqueFile, so it takes the plain, the encrypted and the PDF/A variant between them to move
// every option off its default.
void FillCommon(TppPDFSettings& s) {
    s.Attachments().Add("invoice=/tmp/x.xml");
    s.SetAuthor("Grüße");
    s.SetCacheImages(false);
    s.SetCompressionLevel(TCompressionLevel::clMax);
    s.SetCreator("Korvex");
    s.EmbedFontList().Add("Arial");
    auto& e = s.EncryptSettings();
    e.SetAllowCopy(false);
    e.SetAllowInteract(false);
    e.SetAllowModify(false);
    e.SetAllowPrint(false);
    e.SetAllowExtract(false);
    e.SetAllowAssemble(false);
    e.SetAllowQualityPrint(false);
    e.SetOwnerPassword("owner");
    e.SetUserPassword("user");
    // With the default RC4 cipher, a 256-bit key turns the cipher into AES. This is how
    // EncryptionType also moves off its default in the encrypted variant.
    e.SetKeyLength(kl256Bit);
    auto& d = s.DigitalSignatureSettings();
    d.SetContactInfo("c");
    d.SetLocation("l");
    d.SetReason("r");
    d.SetSignatureFile("/tmp/cert.pfx");
    d.SetFieldTitle("f");
    d.SetSignPDF(true);
    d.SetSignaturePassword("pw");
    s.SetFontEncoding(TppFontEncoding::feUnicode);
    s.ForceAsciiFonts().Add("Symbol");
    s.SetImageCompressionLevel(80);
    s.JavaScript().Add("app.alert(1);");
    s.SetKeywords("k");
    s.SetPageLayout(TppPDFPageLayoutType::pplContinuousTwoUp);
    s.SetPageMode(TppPDFPageModeType::ppmAttachments);
    s.SetPrintScaling(false);
    s.SetScaleImages(false);
    s.SetSubject("s");
    s.SetTitle("t");
    s.SetOptimizeImageExport(false);
    s.SetExportRTFAsBitmap(true);
    s.SetExportMetaFileAsBitmap(true);
    s.SetMetafileToBitmapQuality(7);
    // Only the plain variant keeps this false. FillEncrypted and FillPDFA call FillCommon first
    // and then enable encryption or PDF/A, which forces UniqueFile back to true.
    s.SetUniqueFile(false);
    s.SetNeedAppearances(false);
    s.MetaData().Add("<x/>");
    s.SetAutoParseZFXML(false);
    s.SetOpenPDFFile(true);
}
void FillEncrypted(TppPDFSettings& s, TppPDFSettingsReport* report) {
    FillCommon(s);
    // Encryption is enabled after FillCommon. This also turns UniqueFile back on, and FillCommon's
    // permissions and passwords stay in place.
    s.SetEmbedFontOptions(efFontList);
    s.EncryptSettings().SetEnabled(true);
    // Set explicitly because, outside PDF/A1, nothing else turns JPEG off.
    s.SetUseJPEGCompression(false);
    s.SetAFRelationship(afrSource);
    s.SetReport(report);
}
// The format is set first because choosing pafPDFA3_ZUGFeRD sets the fonts and the attachment
// relationship itself. The setters that follow then move them to values other than the
// interlock's.
void FillPDFA(TppPDFSettings& s) {
    FillCommon(s);
    s.SetPDFAFormat(pafPDFA3_ZUGFeRD);
    s.SetEmbedFontOptions(efAllFonts);
    s.SetUseJPEGCompression(false);
    // afrData here and afrSource in the encrypted variant both differ from the afrUnspecified
    // default, and from the afrAlternative that the invoice format chooses.
    s.SetAFRelationship(afrData);
}

TEST(PDFSettings, DefaultsAreTheDocumentedOnesAndAreNotWritten) {
    TSettingsHolder h;
    const TppPDFSettings& s = h.FPDFSettings;
    EXPECT_EQ(s.EmbedFontOptions(), efUseSubset);
    EXPECT_EQ(s.CompressionLevel(), TCompressionLevel::clDefault);
    EXPECT_EQ(s.ImageCompressionLevel(), 25);
    EXPECT_EQ(s.MetafileToBitmapQuality(), 3);
    EXPECT_EQ(s.FontEncoding(), TppFontEncoding::feAnsi);
    EXPECT_EQ(s.PDFAFormat(), pafNone);
    EXPECT_FALSE(s.PDFA());
    EXPECT_TRUE(s.CacheImages() && s.PrintScaling() && s.ScaleImages());
    EXPECT_TRUE(s.OptimizeImageExport() && s.UseJPEGCompression() && s.UniqueFile() &&
                s.NeedAppearances() && s.AutoParseZFXML() && s.CanvasInitOrigin());
    EXPECT_FALSE(s.ExportRTFAsBitmap() || s.ExportMetaFileAsBitmap() || s.OpenPDFFile());
    EXPECT_EQ(s.AFRelationship(), afrUnspecified);
    const auto& e = s.EncryptSettings();
    EXPECT_TRUE(e.AllowCopy() && e.AllowInteract() && e.AllowModify() && e.AllowPrint() &&
                e.AllowExtract() && e.AllowAssemble() && e.AllowQualityPrint());
    EXPECT_FALSE(e.Enabled());
    EXPECT_EQ(e.KeyLength(), kl40Bit);
    EXPECT_EQ(e.EncryptionType(), etRC4);
    EXPECT_FALSE(s.DigitalSignatureSettings().SignPDF());

    // Declared stream defaults agree with the constructor: nothing but the frame is written.
    const auto expected =
        Bytes().text("TPF0").str("TSettingsHolder").str("").tag(vaNull).tag(vaNull).v;
    EXPECT_EQ(Write(h), expected);
}

// ---- Interlocks ----------------------------------------------------------------------------

struct State {
    // Covers just the options the interlocks touch. The member defaults equal those of fresh
    // settings, so each case names only the members that change.
    TppPDFAFormatType Format = pafNone;
    int32_t Fonts = efUseSubset;
    bool Encrypted = false;
    TppPDFKeyLength Key = kl40Bit;
    TppPDFEncryptionType Cipher = etRC4;
    bool Jpeg = true;
    TppAFRelationship Relationship = afrUnspecified;
    bool Unique = true;
    bool operator==(const State&) const = default;
};
State StateOf(const TppPDFSettings& s) {
    return {s.PDFAFormat(),
            s.EmbedFontOptions(),
            s.EncryptSettings().Enabled(),
            s.EncryptSettings().KeyLength(),
            s.EncryptSettings().EncryptionType(),
            s.UseJPEGCompression(),
            s.AFRelationship(),
            s.UniqueFile()};
}
// gtest finds this by argument-dependent lookup and uses it to print a State when a comparison
// fails.
void PrintTo(const State& s, std::ostream* os) {
    *os << "format " << int(s.Format) << " fonts " << s.Fonts << " encrypted " << s.Encrypted
        << " key " << int(s.Key) << " cipher " << int(s.Cipher) << " jpeg " << s.Jpeg
        << " relationship " << int(s.Relationship) << " unique " << s.Unique;
}

struct InterlockCase {
    const char* Name;
    std::function<void(TppPDFSettings&)> Act;
    State Expected;
};

class Interlock : public ::testing::TestWithParam<InterlockCase> {};

// Each case starts from default settings, so its Act alone decides the outcome.
TEST_P(Interlock, EndsInTheExpectedState) {
    TppPDFSettings s;
    GetParam().Act(s);
    EXPECT_EQ(StateOf(s), GetParam().Expected);
}

// The generator names each instance after its case, so the Name values must be unique and valid as
// gtest test names.
INSTANTIATE_TEST_SUITE_P(
    PDFSettings, Interlock,
    ::testing::Values(
        InterlockCase{"PDFA2SwitchesEncryptionOffAndEmbedsAllFontsKeepingSubset",
                      [](TppPDFSettings& s) {
                          // Enabling encryption first does not block PDF/A: PDF/A switches
                          // encryption off and adds efAllFonts to the default efUseSubset.
                          s.EncryptSettings().SetEnabled(true);
                          s.SetPDFAFormat(pafPDFA2);
                      },
                      {.Format = pafPDFA2, .Fonts = efAllFonts | efUseSubset}},
        InterlockCase{"PDFA1FromFontListEmbedsAllFontsAndDropsJpeg",
                      [](TppPDFSettings& s) {
                          // Under PDF/A the font list becomes all fonts, with no subset bit
                          // because efFontList alone carried none. PDF/A1 also turns JPEG off.
                          s.SetEmbedFontOptions(efFontList);
                          s.SetPDFAFormat(pafPDFA1);
                      },
                      {.Format = pafPDFA1, .Fonts = efAllFonts, .Jpeg = false}},
        InterlockCase{"InvoiceVariantAttachesAsAlternative",
                      [](TppPDFSettings& s) { s.SetPDFAFormat(pafPDFA3_ZUGFeRD); },
                      {.Format = pafPDFA3_ZUGFeRD,
                       .Fonts = efAllFonts | efUseSubset,
                       .Relationship = afrAlternative}},
        InterlockCase{"EncryptionCannotBeSwitchedOnUnderPDFA",
                      [](TppPDFSettings& s) {
                          // Once PDF/A is on, enabling encryption is refused and Encrypted stays
                          // false.
                          s.SetPDFAFormat(pafPDFA3);
                          s.EncryptSettings().SetEnabled(true);
                      },
                      {.Format = pafPDFA3, .Fonts = efAllFonts | efUseSubset}},
        InterlockCase{"FontListUnderPDFAStaysAllFonts",
                      [](TppPDFSettings& s) {
                          s.SetPDFAFormat(pafPDFA2);
                          s.SetEmbedFontOptions(efFontList);
                      },
                      {.Format = pafPDFA2, .Fonts = efAllFonts}},
        InterlockCase{"JpegStaysOffUnderPDFA1",
                      [](TppPDFSettings& s) {
                          s.SetPDFAFormat(pafPDFA1);
                          s.SetUseJPEGCompression(true);
                      },
                      {.Format = pafPDFA1, .Fonts = efAllFonts | efUseSubset, .Jpeg = false}},
        InterlockCase{"LeavingPDFAFreesEncryption",
                      [](TppPDFSettings& s) {
                          // Leaving PDF/A keeps the fonts it chose, but encryption can be enabled
                          // again.
                          s.SetPDFAFormat(pafPDFA2);
                          s.SetPDFAFormat(pafNone);
                          s.EncryptSettings().SetEnabled(true);
                      },
                      {.Fonts = efAllFonts | efUseSubset, .Encrypted = true}},
        InterlockCase{"AddingFontListToAllFonts",
                      [](TppPDFSettings& s) {
                          // When both bits end up set, the newly added one wins. efAllFonts
                          // followed by efAllFonts | efFontList leaves efFontList.
                          s.SetEmbedFontOptions(efAllFonts);
                          s.SetEmbedFontOptions(efAllFonts | efFontList);
                      },
                      {.Fonts = efFontList}},
        InterlockCase{"AddingAllFontsToFontListKeepsSubset",
                      [](TppPDFSettings& s) {
                          // Here efAllFonts is the added bit, so it wins and the subset bit is
                          // kept: efAllFonts | efUseSubset.
                          s.SetEmbedFontOptions(efFontList | efUseSubset);
                          s.SetEmbedFontOptions(efAllFonts | efFontList | efUseSubset);
                      },
                      {.Fonts = efAllFonts | efUseSubset}},
        InterlockCase{"BothAddedAtOnceGiveAllFonts",
                      [](TppPDFSettings& s) { s.SetEmbedFontOptions(efAllFonts | efFontList); },
                      {.Fonts = efAllFonts}},
        InterlockCase{"Key256WithRC4BecomesAES",
                      [](TppPDFSettings& s) { s.EncryptSettings().SetKeyLength(kl256Bit); },
                      {.Key = kl256Bit, .Cipher = etAES}},
        InterlockCase{"AESWith40BitBecomes128",
                      [](TppPDFSettings& s) { s.EncryptSettings().SetEncryptionType(etAES); },
                      {.Key = kl128Bit, .Cipher = etAES}},
        InterlockCase{"RC4AfterKey256StaysAES",
                      [](TppPDFSettings& s) {
                          // Once the key is 256 bits, asking for RC4 again is refused and the
                          // cipher stays AES.
                          s.EncryptSettings().SetKeyLength(kl256Bit);
                          s.EncryptSettings().SetEncryptionType(etRC4);
                      },
                      {.Key = kl256Bit, .Cipher = etAES}},
        InterlockCase{"UniqueFileForcedByEncryption",
                      [](TppPDFSettings& s) {
                          // Turning UniqueFile off holds only while neither encryption nor PDF/A
                          // is on. Enabling either one forces it back on.
                          s.SetUniqueFile(false);
                          s.EncryptSettings().SetEnabled(true);
                      },
                      {.Encrypted = true}},
        InterlockCase{"UniqueFileForcedByPDFA",
                      [](TppPDFSettings& s) {
                          s.SetUniqueFile(false);
                          s.SetPDFAFormat(pafPDFA2);
                      },
                      {.Format = pafPDFA2, .Fonts = efAllFonts | efUseSubset}},
        InterlockCase{"UniqueFileOffOtherwise",
                      [](TppPDFSettings& s) { s.SetUniqueFile(false); },
                      {.Unique = false}},
        InterlockCase{"PDFATrueSelectsPDFA1",
                      [](TppPDFSettings& s) { s.SetPDFA(true); },
                      {.Format = pafPDFA1, .Fonts = efAllFonts | efUseSubset, .Jpeg = false}},
        InterlockCase{"PDFATrueKeepsAChosenFormat",
                      [](TppPDFSettings& s) {
                          s.SetPDFAFormat(pafPDFA3);
                          s.SetPDFA(true);
                      },
                      {.Format = pafPDFA3, .Fonts = efAllFonts | efUseSubset}},
        InterlockCase{"PDFAFalseChoosesNone",
                      [](TppPDFSettings& s) {
                          s.SetPDFAFormat(pafPDFA3);
                          s.SetPDFA(false);
                      },
                      {.Fonts = efAllFonts | efUseSubset}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The image compression level is clamped to 1..100 and the metafile quality to 1..10. For example
// -5 and 0 become 1, 101 becomes 100, and 11 becomes 10.
TEST(PDFSettings, OutOfRangeValuesAreClamped) {
    const std::pair<int32_t, int32_t> imageLevels[] = {{-5, 1},    {0, 1},     {1, 1},
                                                       {100, 100}, {101, 100}, {50, 50}};
    const std::pair<int32_t, int32_t> qualities[] = {{0, 1}, {1, 1}, {10, 10}, {11, 10}, {7, 7}};
    TppPDFSettings s;
    for (auto [in, out] : imageLevels) {
        s.SetImageCompressionLevel(in);
        EXPECT_EQ(s.ImageCompressionLevel(), out) << in;
    }
    for (auto [in, out] : qualities) {
        s.SetMetafileToBitmapQuality(in);
        EXPECT_EQ(s.MetafileToBitmapQuality(), out) << in;
    }
}

// ---- Copies and streams --------------------------------------------------------------------

TEST(PDFSettings, AssignCopiesEveryField) {
    // The first part proves that the three variants together move every field off its default.
    // Without that, a field Assign ignored would still match its default in both copy and source,
    // and the check below would pass.
    TFakeReport report;
    TppPDFSettings plain, encrypted, pdfa;
    FillCommon(plain);
    FillEncrypted(encrypted, &report);
    FillPDFA(pdfa);
    const TppPDFSettings defaults;
    std::vector<std::string> moved;
    for (const TppPDFSettings* source : {&plain, &encrypted, &pdfa})
        for (const std::string& name : Differences(*source, defaults))
            moved.push_back(name);
    for (const Field& f : Fields(defaults))
        EXPECT_NE(std::find(moved.begin(), moved.end(), f.Name), moved.end())
            << f.Name << " stays at its default in every source";

    // The copy is compared on all fields, including the unstreamed ones and the report pointer.
    for (const TppPDFSettings* source : {&plain, &encrypted, &pdfa}) {
        TppPDFSettings copy;
        copy.Assign(*source);
        EXPECT_EQ(Differences(copy, *source), std::vector<std::string>{});
        // A copy is independent: changing it leaves the source alone.
        copy.Attachments().Add("more");
        EXPECT_EQ(source->Attachments().Count(), 1);
    }
}

// Only streamed fields are compared, since an unstreamed option read back keeps its default.
TEST(PDFSettings, StreamRoundTripRestoresEveryStoredValue) {
    for (bool withPDFA : {false, true}) {
        SCOPED_TRACE(withPDFA ? "PDF/A" : "encrypted");
        TSettingsHolder written, read;
        if (withPDFA)
            FillPDFA(written.FPDFSettings);
        else
            FillEncrypted(written.FPDFSettings, nullptr);
        Read(Write(written), read);
        EXPECT_EQ(Differences(read.FPDFSettings, written.FPDFSettings, true),
                  std::vector<std::string>{});
        // The certificate password is a secret kept in memory only.
        EXPECT_EQ(read.FPDFSettings.DigitalSignatureSettings().SignaturePassword(), "");
    }
}

// Property entries of a hand-written stream, framed as the holder's.
std::vector<uint8_t> HolderStream(const std::vector<Bytes>& entries) {
    // Frames hand-written entries exactly as Write frames the holder, so Read accepts them.
    Bytes b;
    b.text("TPF0").str("TSettingsHolder").str("");
    for (const Bytes& e : entries)
        b.append(e);
    b.tag(vaNull).tag(vaNull);
    return b.v;
}

TEST(PDFSettings, HandWrittenStreamWithLegacyEntries) {
    // This stream holds a legacy boolean PDFA entry, a lower-case property prefix, an int16 level
    // above the range, an identifier, a string list and a nested property. The checks below show
    // that PDFA true becomes pafPDFA1, that the prefix is matched regardless of case, and that 500
    // is clamped to 100.
    const auto bytes = HolderStream({
        Bytes().prop("PDFSettings.PDFA").tag(vaTrue),
        Bytes().prop("pdfsettings.OpenPDFFile").tag(vaTrue),
        Bytes().prop("PDFSettings.ImageCompressionLevel").tag(vaInt16).raw({0xF4, 0x01}), // 500
        Bytes().prop("PDFSettings.PageLayout").tag(vaIdent).str("pplContinuous"),
        Bytes()
            .prop("PDFSettings.Attachments.Strings")
            .tag(vaList)
            .tag(vaString)
            .str("a.xml")
            .tag(vaNull),
        Bytes().prop("PDFSettings.EncryptSettings.UserPassword").tag(vaString).str("u"),
    });
    TSettingsHolder h;
    Read(bytes, h);
    const TppPDFSettings& s = h.FPDFSettings;
    EXPECT_EQ(s.PDFAFormat(), pafPDFA1);
    EXPECT_TRUE(s.OpenPDFFile());
    EXPECT_EQ(s.ImageCompressionLevel(), 100);
    EXPECT_EQ(s.PageLayout(), TppPDFPageLayoutType::pplContinuous);
    EXPECT_EQ(s.Attachments().Lines(), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(s.EncryptSettings().UserPassword(), "u");
    EXPECT_EQ(s.EmbedFontOptions(), efAllFonts | efUseSubset);

    // The legacy entries are read only; what is written is the format.
    const auto rewritten = Write(h);
    const std::string text(rewritten.begin(), rewritten.end());
    EXPECT_NE(text.find("PDFSettings.PDFAFormat"), std::string::npos);
    EXPECT_EQ(text.find("PDFSettings.PDFA\x07"), std::string::npos);
    EXPECT_EQ(text.find("OpenPDFFile"), std::string::npos);

    // With a producer attached the legacy entry lands in the producer's flag.
    TFakeReport report;
    // With a report attached before reading, the legacy OpenPDFFile entry reaches TFakeReport
    // through SetOpenFile.
    TSettingsHolder linked;
    linked.FPDFSettings.SetReport(&report);
    Read(bytes, linked);
    EXPECT_TRUE(report.FOpenFile);
}

// The same entries in opposite orders settle to the same settings.
TEST(PDFSettings, StreamOrderDoesNotChangeTheOutcome) {
    // Each group is read forward and reversed. In the reversed group 0, the legacy PDFA false
    // comes after PDFAFormat. Both orders still end in PDF/A2 with encryption off, so a stored
    // format outweighs the legacy flag wherever it stands.
    const std::vector<std::vector<Bytes>> groups = {
        {
            Bytes().prop("PDFSettings.EncryptSettings.Enabled").tag(vaTrue),
            Bytes()
                .prop("PDFSettings.EmbedFontOptions")
                .tag(vaSet)
                .str("efFontList")
                .str("efUseSubset")
                .str(""),
            Bytes().prop("PDFSettings.PDFA").tag(vaFalse),
            Bytes().prop("PDFSettings.PDFAFormat").tag(vaIdent).str("pafPDFA2"),
        },
        {
            Bytes().prop("PDFSettings.EncryptSettings.KeyLength").tag(vaIdent).str("kl256Bit"),
            Bytes().prop("PDFSettings.EncryptSettings.EncryptionType").tag(vaIdent).str("etRC4"),
        },
        {
            Bytes().prop("PDFSettings.EncryptSettings.KeyLength").tag(vaIdent).str("kl40Bit"),
            Bytes().prop("PDFSettings.EncryptSettings.EncryptionType").tag(vaIdent).str("etAES"),
        },
        {
            Bytes()
                .prop("PDFSettings.EmbedFontOptions")
                .tag(vaSet)
                .str("efAllFonts")
                .str("efFontList")
                .str(""),
        },
    };
    // The two orders must agree on every field, and also on the interlocked State.
    for (const auto& entries : groups) {
        auto reversed = entries;
        std::reverse(reversed.begin(), reversed.end());
        TSettingsHolder forward, backward;
        Read(HolderStream(entries), forward);
        Read(HolderStream(reversed), backward);
        EXPECT_EQ(Differences(forward.FPDFSettings, backward.FPDFSettings),
                  std::vector<std::string>{});
        EXPECT_EQ(StateOf(forward.FPDFSettings), StateOf(backward.FPDFSettings));
    }
    TSettingsHolder pdfa;
    Read(HolderStream(groups[0]), pdfa);
    EXPECT_EQ(StateOf(pdfa.FPDFSettings),
              (State{.Format = pafPDFA2, .Fonts = efAllFonts | efUseSubset}));
}

// A signature is valid only when SignPDF is on and the named certificate file exists. An empty or
// missing file name fails as well.
TEST(PDFSettings, ValidSignatureNeedsSigningAndAnExistingCertificate) {
    auto certificate = CreateTempFile("cert");
    const std::string existing = certificate->FileName();
    struct Case {
        bool Sign;
        std::string File;
        bool Valid;
    };
    const Case cases[] = {{true, existing, true},
                          {false, existing, false},
                          {true, "", false},
                          {true, existing + ".missing", false}};
    for (const Case& c : cases) {
        TppPDFDigitalSignatureSettings d;
        d.SetSignPDF(c.Sign);
        d.SetSignatureFile(c.File);
        EXPECT_EQ(d.GetValidSignature(), c.Valid) << c.Sign << " " << c.File;
    }
    // The temporary file object is released first, then the file is deleted by the name kept in
    // existing.
    certificate.reset();
    DeleteFile(existing);
}

} // namespace
} // namespace korvex
