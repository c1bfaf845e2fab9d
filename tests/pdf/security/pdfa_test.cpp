/*
 * Checks the PDF/A output of the PDF writer from outside, inspecting files written through the
 * registered archive devices as raw bytes and with qpdf, poppler's pdffonts, xmllint and Little
 * CMS. The helpers at the top turn a file into an object number, a stream's data and XPath string
 * values. Each test writes its files into a fresh folder named after the running test. The tests
 * cover catalog entries, the output intent, embedded fonts and XMP fields for each PDF/A part, the
 * embedded colour profile, the device registry entries, and how links and the metadata hook behave
 * with and without the archive format.
 */
#include "security_support.h"

#include "pdf/pdf_pdfa.h"

#include "output/device_registry.h"
#include "resources/messages.h"

#include <gmock/gmock.h>
#include <lcms2.h>

#include <regex>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;
using ::testing::Not;

fs::path Folder() {
    return FreshFolder(std::string("pdfa-") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The number N of "/Key N 0 R" in the file; 0 when absent.
int32_t Reference(const std::string& pdf, const std::string& key) {
    std::smatch m;
    // Only the first match counts. The optional bracket also finds the first reference inside an
    // array, as in /OutputIntents [5 0 R]. The key goes into the pattern unescaped, which works
    // for the slash-and-letter keys used here.
    if (!std::regex_search(pdf, m, std::regex(key + " \\[?(\\d+) 0 R")))
        return 0;
    return std::stoi(m[1]);
}

// A stream's data as qpdf reads it (filters undone with "filtered", else the raw bytes).
std::string QpdfStream(const fs::path& file, int32_t number, const char* mode) {
    // mode is either filtered or raw, which selects qpdf's --filtered-stream-data or
    // --raw-stream-data option.
    const TToolResult result = RunTool("qpdf --show-object=" + std::to_string(number) + " --" +
                                       mode + "-stream-data " + Quoted(file.string()));
    // This uses EXPECT, since ASSERT cannot be used in a function that returns a value. On failure
    // the function still returns whatever qpdf printed.
    EXPECT_EQ(result.Status, 0) << result.Output;
    return result.Output;
}

// The string value of an XPath expression over an XML text, by xmllint.
std::string XPath(const fs::path& xmlFile, const std::string& expression) {
    const TToolResult result =
        RunTool("xmllint --xpath \"string(" + expression + ")\" " + Quoted(xmlFile.string()));
    EXPECT_EQ(result.Status, 0) << result.Output;
    std::string value = result.Output;
    // Drops one trailing newline so results compare equal to plain strings.
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

std::string Element(const std::string& localName) {
    // Matches an element by its local name whatever its namespace prefix, so Element("part") finds
    // pdfaid:part.
    return "//*[local-name()='" + localName + "']";
}

struct TPdfACase {
    const char* Name;
    const char* Device;
    // The value expected in the XMP part element for this device.
    const char* Part;
};
void PrintTo(const TPdfACase& c, std::ostream* out) {
    *out << c.Name;
}

const TPdfACase kFormats[] = {
    {"PdfA1", "PDFA", "1"},
    {"PdfA2", "PDFA2", "2"},
    {"PdfA3", "PDFA3", "3"},
};

class PdfADeviceTest : public ::testing::TestWithParam<TPdfACase> {};

TEST_P(PdfADeviceTest, ArchiveFileCarriesMetadataIntentAndEmbeddedFonts) {
    const TPdfACase& c = GetParam();
    const fs::path dir = Folder();
    const fs::path file = dir / "zeugnis.pdf";
    WriteSample(
        "schulzeugnis.raf", file,
        [](TppPDFSettings& settings) {
            settings.SetTitle("Zeugnis & Noten <2024>");
            settings.SetAuthor("Schulleitung");
            settings.SetSubject("Halbjahr");
            settings.SetCreator("Sekretariat");
            // Asked for, but PDF/A forbids it.
            settings.EncryptSettings().SetUserPassword("geheim");
            settings.EncryptSettings().SetEnabled(true);
        },
        c.Device);
    ExpectQpdfClean(file);
    const std::string pdf = ReadFile(file);
    // Encryption was requested in configure, yet the archive file must carry no /Encrypt entry.
    EXPECT_THAT(pdf, Not(HasSubstr("/Encrypt")));
    EXPECT_THAT(pdf, HasSubstr("/MarkInfo << /Marked true >>\r\n"));
    EXPECT_THAT(pdf, HasSubstr("/ID[  <"));

    // Information dictionary, procedure set, graphics state, then metadata, output intent and
    // its profile.
    const int32_t metadata = Reference(pdf, "/Metadata");
    const int32_t intent = Reference(pdf, "/OutputIntents");
    // The object numbers follow the order in the comment above: metadata 4, output intent 5,
    // profile 6. The profile test below reads object 6 directly.
    EXPECT_EQ(metadata, 4);
    EXPECT_EQ(intent, 5);
    EXPECT_EQ(Reference(pdf, "/DestOutputProfile"), 6);
    // The same GTS_PDFA1 intent subtype is expected for all three parts.
    EXPECT_THAT(pdf, HasSubstr("/S /GTS_PDFA1\r\n/DestOutputProfile 6 0 R\r\n"
                               "/OutputConditionIdentifier (sRGB IEC61966-2.1)\r\n"));

    // Every font embedded.
    const TToolResult fonts = RunTool("pdffonts " + Quoted(file.string()));
    ASSERT_EQ(fonts.Status, 0) << fonts.Output;
    std::istringstream lines(fonts.Output);
    std::string line;
    int fontCount = 0;
    // pdffonts prints a column heading and a dashed rule first, so counting starts at the third
    // line.
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i < 2)
            continue;
        ++fontCount;
        // Each font must be TrueType, plain or CID, with yes in the embedded column after the
        // encoding.
        EXPECT_THAT(line, ::testing::ContainsRegex("(CID )?TrueType( \\(CID\\))? +[A-Za-z-]+ +yes"))
            << line;
    }
    // Guards against output with no font lines, which would let the loop pass without checking
    // anything.
    EXPECT_GT(fontCount, 0);

    // The XMP packet is XML with the identification and Dublin Core fields.
    const fs::path xmp = dir / "xmp.xml";
    {
        // The stream closes at the end of the block, so the data is flushed before xmllint reads
        // the file.
        std::ofstream out(xmp, std::ios::binary);
        out << QpdfStream(file, metadata, "filtered");
    }
    EXPECT_EQ(XPath(xmp, Element("part")), c.Part);
    EXPECT_EQ(XPath(xmp, Element("conformance")), "B");
    // The title's ampersand and angle brackets must come back as plain text through an XML parser,
    // so the writer has to have escaped them in the packet.
    EXPECT_EQ(XPath(xmp, Element("title") + "//*[local-name()='li']"), "Zeugnis & Noten <2024>");
    EXPECT_EQ(XPath(xmp, Element("creator") + "//*[local-name()='li']"), "Schulleitung");
    EXPECT_EQ(XPath(xmp, Element("description") + "//*[local-name()='li']"), "Halbjahr");
    EXPECT_EQ(XPath(xmp, Element("CreatorTool")), "Sekretariat");
    EXPECT_EQ(XPath(xmp, Element("CreateDate")), "2024-01-15T14:30:05+01:00");
    EXPECT_EQ(XPath(xmp, Element("format")), "application/pdf");
    // The namespace checks make sure the matched local names sit in the PDF/A identification and
    // Dublin Core namespaces, not just in any namespace.
    EXPECT_EQ(XPath(xmp, "namespace-uri(" + Element("part") + ")"),
              "http://www.aiim.org/pdfa/ns/id/");
    EXPECT_EQ(XPath(xmp, "namespace-uri(" + Element("title") + ")"),
              "http://purl.org/dc/elements/1.1/");
}

INSTANTIATE_TEST_SUITE_P(Formats, PdfADeviceTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.Name); });

// The profile as an independent colour engine reads it out of the file: an RGB display
// profile of version 2 (PDF/A-1 accepts no later one) that maps sRGB colours onto themselves.
TEST(PdfAProfileTest, OutputIntentProfileIsAnSRGBProfile) {
    const fs::path dir = Folder();
    const fs::path file = dir / "brief.pdf";
    WriteSample("brief.raf", file, nullptr, "PDFA");
    // Object 6 holds the profile, as the device test above expects. Its raw bytes are handed
    // straight to Little CMS.
    const std::string profile = QpdfStream(file, 6, "raw");
    // An ICC profile's header alone takes 128 bytes.
    ASSERT_GT(profile.size(), 128u);
    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(cmsGetColorSpace(opened), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(opened), cmsSigDisplayClass);
    EXPECT_LT(cmsGetProfileVersion(opened), 3.0);
    char description[64] = {};
    cmsGetProfileInfoASCII(opened, cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_STREQ(description, "sRGB IEC61966-2.1");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Converting from Little CMS's built-in sRGB into the file's profile must leave colours almost
    // unchanged. For example, red 255,0,0 must come out with each channel within 2 of its input.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_8, opened, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    const uint8_t in[4][3] = {{255, 0, 0}, {0, 128, 0}, {30, 60, 200}, {250, 250, 250}};
    uint8_t out[4][3] = {};
    cmsDoTransform(transform, in, out, 4);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[i][k], in[i][k], 2) << "colour " << i << " channel " << k;
    // Handles are released transform first, then both profiles.
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(opened);
}

TEST(PdfADeviceRegistryTest, FourArchiveDevicesAreRegistered) {
    InitializeKorvex();
    // The description suffix comes from the message table, and each expected description is built
    // around it.
    const std::string file = ppLoadStr(1074);
    const struct {
        const char* Name;
        std::string Description;
    } devices[] = {{"PDFA", "PDF/A " + file},
                   {"PDFA2", "PDF/A " + file},
                   {"PDFA3", "PDF/A " + file},
                   {"PDFA3ZUGFeRD", "PDF/A-3 ZUGFeRD " + file}};
    // Each archive device, including the ZUGFeRD one, must be a file device with the same PDF/A
    // file filter and the pdf extension.
    for (const auto& d : devices) {
        const TppDeviceClass* device = TppDeviceRegistry::Instance().Find(d.Name);
        ASSERT_NE(device, nullptr) << d.Name;
        EXPECT_TRUE(device->IsFileDevice) << d.Name;
        EXPECT_EQ(device->Description, d.Description);
        EXPECT_EQ(device->DefaultExtFilter, "PDF/A files|*.pdf");
        EXPECT_EQ(device->DefaultExt, "pdf");
    }
}

// Links are annotations, which the archive formats leave out; the metadata hook may add lines.
TEST(PdfAContentTest, NoLinksAndTheMetadataHookIsHeard) {
    const fs::path dir = Folder();
    UseBerlinTime();
    InitializeKorvex();
    const fs::path file = dir / "links.pdf";
    // Both runs write the same file name, first as plain PDF and then through the PDF/A-2 device,
    // with the same settings and hook.
    for (const bool archive : {false, true}) {
        std::unique_ptr<TppPDFDevice> device;
        if (archive)
            device = std::make_unique<TppPDFA2Device>();
        else
            device = std::make_unique<TppPDFDevice>();
        device->SetFileName(file.string());
        // Fixed file identifier and clock, as WriteSample sets them for devices the registry
        // creates.
        device->SetFileID(kFileID);
        device->Clock = [] { return kJobStart; };
        TppPDFSettings settings;
        settings.MetaData().Add("<!-- eigene Zeile -->");
        device->SetPDFSettings(settings);
        device->OnGetPDFMetaData = [](TppPDFMetaData&, std::vector<std::string>& lines) {
            // Inserts before the last three lines. The check below expects the event's line after
            // the settings' own line and directly before </rdf:RDF>. The list must hold at least
            // three lines for end() - 3 to be valid.
            lines.insert(lines.end() - 3, "<!-- vom Ereignis -->");
        };
        std::vector<std::unique_ptr<TppPage>> pages;
        pages.push_back(NewPage(1));
        // Gives the text a hyperlink, which must become a /Link annotation only without the
        // archive format.
        AddText(*pages[0], "Zur Schule", 20000, 20000).FHyperlink = "https://schule.example";
        WritePages(*device, pages);
        const std::string pdf = ReadFile(file);
        EXPECT_EQ(pdf.find("/Subtype /Link") != std::string::npos, !archive);
        // The extra lines make a metadata stream even without PDF/A; the output intent only
        // comes with PDF/A.
        const int32_t metadata = Reference(pdf, "/Metadata");
        ASSERT_GT(metadata, 0);
        EXPECT_EQ(Reference(pdf, "/OutputIntents") != 0, archive);
        const std::string xmp = QpdfStream(file, metadata, "filtered");
        EXPECT_THAT(xmp, HasSubstr("<!-- eigene Zeile -->\r\n<!-- vom Ereignis -->\r\n</rdf:RDF>"));
        // The PDF/A identification must appear only in the archive file's packet.
        EXPECT_EQ(xmp.find("pdfaid:part") != std::string::npos, archive);
        ExpectQpdfClean(file);
    }
}

} // namespace
} // namespace korvex
