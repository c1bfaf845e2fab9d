/*
 * Tests file attachments in written PDFs. Each test writes the sample "brief.raf" through
 * WriteSample, with a settings callback that adds files, then checks the result with pdfdetach,
 * qpdf, md5sum and xmllint, and by searching the raw PDF bytes. TNotices must be created before
 * the job so it catches the notices the writer gives, and Folder gives each test its own empty
 * directory. The cases cover plain and encrypted output, PDF/A-1 against PDF/A-3, a file too large
 * to hold in memory, e-invoice profiles and the escaping of MIME type names.
 */
#include "security_support.h"

#include "pdf/pdf_attachments.h"

#include "output/notices.h"

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <regex>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

fs::path Folder() {
    // For a parameterised test the name holds a '/', as in "Name/Plain", so it is replaced to give
    // one directory name per case.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return FreshFolder("att-" + name);
}

// Collects the notices a job gives while it lives.
class TNotices {
public:
    // The handler captures this, so the object must stay in scope and in place until its
    // destructor puts the previous handler back.
    TNotices() {
        FPrevious = SetOutputNoticeHandler(
            [this](const std::string& message) { Messages.push_back(message); });
    }
    ~TNotices() { SetOutputNoticeHandler(FPrevious); }
    std::vector<std::string> Messages;

private:
    TOutputNoticeHandler FPrevious;
};

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// pdfdetach's list: the names after "n: ".
std::vector<std::string> ListedNames(const fs::path& pdf, const std::string& password) {
    // pdfdetach gets -upw only for a non-empty password, so the plain cases call it without one.
    const TToolResult list =
        RunTool("pdfdetach -list " + (password.empty() ? "" : "-upw " + password + " ") +
                Quoted(pdf.string()));
    EXPECT_EQ(list.Status, 0) << list.Output;
    std::vector<std::string> names;
    std::smatch m;
    std::string text = list.Output;
    // Each match needs a newline before the digits, so pdfdetach's first line, the count header,
    // is skipped; the loop then searches the text after each match.
    static const std::regex kLine("\\n\\d+: ([^\\n]*)");
    while (std::regex_search(text, m, kLine)) {
        names.push_back(m[1]);
        text = m.suffix();
    }
    return names;
}

std::string Md5Hex(const fs::path& file) {
    const TToolResult sum = RunTool("md5sum " + Quoted(file.string()));
    EXPECT_EQ(sum.Status, 0) << sum.Output;
    // md5sum's output starts with the 32 hex digits of the digest.
    return sum.Output.substr(0, 32);
}

// Encrypt is passed to the tools and the writer as the user password, and an empty string turns
// encryption off; KeyLength and Aes are read only when it is not empty.
struct TAttachCase {
    const char* Name;
    const char* Encrypt; // "" or a key length
    bool Aes;
    TppPDFKeyLength KeyLength;
};
void PrintTo(const TAttachCase& c, std::ostream* out) {
    *out << c.Name;
}

const TAttachCase kAttachCases[] = {
    {"Plain", "", false, TppPDFKeyLength::kl40Bit},
    {"Rc4", "u", false, TppPDFKeyLength::kl128Bit},
    {"Aes256", "u", true, TppPDFKeyLength::kl256Bit},
};

class AttachmentTest : public ::testing::TestWithParam<TAttachCase> {};

TEST_P(AttachmentTest, ReadersGetTheExactBytesBackAndMissingFilesAreDropped) {
    const TAttachCase& c = GetParam();
    const fs::path dir = Folder();
    // Every byte value, several compressible runs and a few incompressible ones, more than one
    // read block long.
    std::string binary;
    // % binds tighter than ^, so the low byte steps by 7919 mod 256, an odd number, and cycles
    // through all 256 values every 256 bytes, while i >> 9 changes the pattern every 512 bytes: i
    // = 1 gives 239, and i = 512 gives 0 ^ 1 = 1. The largest product, 200000 * 7919, still fits
    // in an int.
    for (int i = 0; i < 200000; ++i)
        binary += char((i * 7919) % 256 ^ (i >> 9));
    const fs::path data = dir / "messwerte.bin";
    const fs::path note = dir / "Notiz für Eltern.txt";
    WriteBytes(data, binary);
    WriteBytes(note, "Elternabend am Dienstag\n");
    const fs::path pdf = dir / "brief.pdf";
    TNotices notices;
    WriteSample("brief.raf", pdf, [&](TppPDFSettings& settings) {
        settings.Attachments().Add(data.string());
        // This file does not exist; the test expects it to be left out with exactly one notice
        // that names it.
        settings.Attachments().Add((dir / "fehlt.txt").string());
        settings.Attachments().Add(note.string());
        if (*c.Encrypt) {
            settings.EncryptSettings().SetKeyLength(c.KeyLength);
            settings.EncryptSettings().SetEncryptionType(c.Aes ? TppPDFEncryptionType::etAES
                                                               : TppPDFEncryptionType::etRC4);
            settings.EncryptSettings().SetUserPassword(c.Encrypt);
            settings.EncryptSettings().SetEnabled(true);
        }
    });
    ASSERT_EQ(notices.Messages.size(), 1u);
    EXPECT_THAT(notices.Messages[0], HasSubstr("fehlt.txt"));
    const TToolResult check =
        RunTool("qpdf --check --password=" + std::string(c.Encrypt) + " " + Quoted(pdf.string()));
    EXPECT_EQ(check.Status, 0) << check.Output;

    // The two files that exist are listed in the order they were added, and the missing one
    // between them is gone.
    EXPECT_THAT(ListedNames(pdf, c.Encrypt), ElementsAre("messwerte.bin", "Notiz für Eltern.txt"));
    const fs::path out = dir / "ausgepackt";
    fs::create_directories(out);
    const TToolResult saved =
        RunTool("pdfdetach -saveall -o " + Quoted(out.string()) +
                (*c.Encrypt ? " -upw " + std::string(c.Encrypt) : std::string()) + " " +
                Quoted(pdf.string()));
    ASSERT_EQ(saved.Status, 0) << saved.Output;
    EXPECT_EQ(ReadFile(out / "messwerte.bin"), binary);
    EXPECT_EQ(ReadFile(out / "Notiz für Eltern.txt"), "Elternabend am Dienstag\n");

    const std::string text = ReadFile(pdf);
    // The writer ends lines with CR LF, and the '/' of a MIME type is written as #2F inside a
    // name.
    EXPECT_THAT(text, HasSubstr("/PageMode /UseAttachments\r\n"));
    EXPECT_THAT(text, HasSubstr("/Subtype /text#2Fplain\r\n"));
    EXPECT_THAT(text, HasSubstr("/Subtype /application#2Foctet-stream\r\n"));
    EXPECT_THAT(text, HasSubstr("/DL " + std::to_string(binary.size())));
    EXPECT_THAT(text, HasSubstr("/Size " + std::to_string(binary.size())));
    // Only PDF/A-3 output links attachments through an /AF array.
    EXPECT_THAT(text, Not(HasSubstr("/AF [")));
    // Strings in an encrypted PDF are encrypted, so the hex digest can be found in the raw bytes
    // only in the plain case.
    if (!*c.Encrypt) {
        EXPECT_THAT(text, HasSubstr("/CheckSum <" + Md5Hex(data) + ">"));
    }
}

INSTANTIATE_TEST_SUITE_P(Encryption, AttachmentTest, ::testing::ValuesIn(kAttachCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PdfAAttachmentTest, PdfA1TakesNoAttachmentsAndPdfA3ListsThemAsAssociatedFiles) {
    const fs::path dir = Folder();
    const fs::path note = dir / "notiz.txt";
    WriteBytes(note, "Anhang");
    // TNotices sits inside the loop, so each pass counts only the notices of its own job.
    for (const bool part3 : {false, true}) {
        const fs::path pdf = dir / (part3 ? "a3.pdf" : "a1.pdf");
        TNotices notices;
        WriteSample(
            "brief.raf", pdf,
            [&](TppPDFSettings& settings) {
                settings.Attachments().Add(note.string());
                settings.SetAFRelationship(TppAFRelationship::afrSupplement);
            },
            part3 ? "PDFA3" : "PDFA");
        const std::string text = ReadFile(pdf);
        ExpectQpdfClean(pdf);
        // PDF/A-1 drops the attachment and gives one notice that names the part.
        if (!part3) {
            EXPECT_THAT(text, Not(HasSubstr("/EmbeddedFiles")));
            ASSERT_EQ(notices.Messages.size(), 1u);
            EXPECT_THAT(notices.Messages[0], HasSubstr("PDF/A-1"));
            continue;
        }
        EXPECT_TRUE(notices.Messages.empty());
        EXPECT_THAT(ListedNames(pdf, ""), ElementsAre("notiz.txt"));
        EXPECT_THAT(text, HasSubstr("/AFRelationship /Supplement\r\n"));
        std::smatch m;
        // The /AF array must hold exactly one reference; its object number is captured so the next
        // check can find that object and see that it is a file specification.
        ASSERT_TRUE(std::regex_search(text, m, std::regex("/AF \\[\r\n(\\d+) 0 R\r\n\\]\r\n")));
        EXPECT_THAT(text, HasSubstr("\r\n" + std::string(m[1]) + " 0 obj\r\n<< /Type /Filespec"));
    }
}

// A file far larger than the writer's buffers goes through without being held in memory.
TEST(LargeAttachmentTest, HugeFileIsStreamed) {
    const fs::path dir = Folder();
    const fs::path big = dir / "gross.bin";
    // 128 MiB, which is 134217728 bytes.
    constexpr int64_t kSize = int64_t(128) << 20;
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to the last byte and writing one character gives a file of exactly kSize bytes
        // that is zeros except for its end.
        out.seekp(kSize - 1);
        out.put('!');
    }
    const fs::path pdf = dir / "gross.pdf";
    // ru_maxrss is the peak size so far, so the difference shows how far the job raised the peak.
    // The limit of 64 * 1024 kilobytes is half the file's size.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    WriteSample("brief.raf", pdf,
                [&](TppPDFSettings& settings) { settings.Attachments().Add(big.string()); });
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in kilobytes; the file is 128 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
    EXPECT_THAT(ReadFile(pdf), HasSubstr("/DL " + std::to_string(kSize)));
    EXPECT_THAT(ListedNames(pdf, ""), ElementsAre("gross.bin"));
    const fs::path saved = dir / "gross-gelesen.bin";
    const TToolResult save =
        RunTool({"pdfdetach", "-save", "1", "-o", saved.string(), pdf.string()});
    EXPECT_EQ(save.Status, 0) << save.Output;
    EXPECT_EQ(Md5Hex(saved), Md5Hex(big));
    // The large files are deleted at once so they do not stay in the test folder.
    fs::remove(saved);
    fs::remove(big);
    fs::remove(pdf);
}

// ---- E-invoices ----------------------------------------------------------------------------

struct TInvoiceCase {
    const char* Name;
    const char* Fixture;
    bool AutoParse;
    const char* FileName;
    const char* Prefix;
    const char* Version;
    const char* Conformance;
    // Whether the job is expected to give any notice at all.
    bool Warning;
};
void PrintTo(const TInvoiceCase& c, std::ostream* out) {
    *out << c.Name;
}

// NotParsed embeds the ZUGFeRD 1 fixture with parsing off, so it expects the default factur-x
// name, prefix and conformance, not the ones in the file.
const TInvoiceCase kInvoices[] = {
    {"FacturX", "facturx-en16931.xml", true, "factur-x.xml", "fx", "1.0", "EN 16931", false},
    {"XRechnung", "xrechnung.xml", true, "xrechnung.xml", "fx", "1.0", "XRECHNUNG", false},
    {"Zugferd1", "zugferd1-comfort.xml", true, "ZUGFeRD-invoice.xml", "ferd", "1.0", "COMFORT",
     false},
    // Not well-formed: the identifier it holds is not trusted, the file is embedded anyway.
    {"NotWellFormed", "kaputt.xml", true, "factur-x.xml", "fx", "1.0", "EN 16931", true},
    // External entities are never loaded.
    {"ExternalEntity", "entity.xml", true, "factur-x.xml", "fx", "1.0", "EN 16931", true},
    {"NotParsed", "zugferd1-comfort.xml", false, "factur-x.xml", "fx", "1.0", "EN 16931", false},
};

class InvoiceTest : public ::testing::TestWithParam<TInvoiceCase> {};

TEST_P(InvoiceTest, InvoiceIsNamedAfterItsGuideline) {
    const TInvoiceCase& c = GetParam();
    const fs::path dir = Folder();
    const fs::path fixture = fs::path(KORVEX_TEST_DATA) / c.Fixture;
    const fs::path pdf = dir / "rechnung.pdf";
    TNotices notices;
    WriteSample(
        "brief.raf", pdf,
        [&](TppPDFSettings& settings) {
            settings.Attachments().Add(fixture.string());
            settings.SetAutoParseZFXML(c.AutoParse);
        },
        "PDFA3ZUGFeRD");
    ExpectQpdfClean(pdf);
    // Any notice at all counts as the warning; the cases without Warning must give none.
    EXPECT_EQ(!notices.Messages.empty(), c.Warning);
    for (const std::string& message : notices.Messages)
        EXPECT_THAT(message, Not(HasSubstr(ReadFile("/etc/hostname").substr(0, 6))));
    EXPECT_THAT(ListedNames(pdf, ""), ElementsAre(c.FileName));
    const fs::path out = dir / "ausgepackt";
    fs::create_directories(out);
    ASSERT_EQ(RunTool("pdfdetach -saveall -o " + Quoted(out.string()) + " " + Quoted(pdf.string()))
                  .Status,
              0);
    EXPECT_EQ(ReadFile(out / c.FileName), ReadFile(fixture));

    const std::string text = ReadFile(pdf);
    EXPECT_THAT(text, HasSubstr("/Subtype /text#2Fxml\r\n"));
    EXPECT_THAT(text, HasSubstr("/AFRelationship /Alternative\r\n"));
    std::smatch m;
    // The catalog's /Metadata object number is captured, and qpdf dumps that stream, decompressed,
    // into xmp.xml for xmllint.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("/Metadata (\\d+) 0 R")));
    const fs::path xmp = dir / "xmp.xml";
    WriteBytes(xmp, RunTool("qpdf --show-object=" + std::string(m[1]) + " --filtered-stream-data " +
                            Quoted(pdf.string()))
                        .Output);
    // xmllint ends its output with a newline, which is removed before the value is compared.
    const auto xpath = [&](const std::string& expression) {
        std::string value =
            RunTool("xmllint --xpath \"string(" + expression + ")\" " + Quoted(xmp.string()))
                .Output;
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    };
    // The namespace is chosen from the prefix: "fx" gives factur-x, "zf" gives zugferd and any
    // other prefix gives ferd. For Zugferd1 this gives
    // "urn:ferd:pdfa:CrossIndustryDocument:invoice:".
    const std::string ns = std::string("urn:") +
                           (std::string(c.Prefix) == "fx"   ? "factur-x"
                            : std::string(c.Prefix) == "zf" ? "zugferd"
                                                            : "ferd") +
                           ":pdfa:CrossIndustryDocument:invoice:";
    const auto element = [&](const char* name) {
        // Elements are matched by local name and by namespace prefix only, so any version suffix
        // after "invoice:" still matches.
        return "//*[local-name()='" + std::string(name) + "' and starts-with(namespace-uri(), '" +
               ns + "')]";
    };
    EXPECT_EQ(xpath(element("DocumentFileName")), c.FileName);
    EXPECT_EQ(xpath(element("DocumentType")), "INVOICE");
    EXPECT_EQ(xpath(element("Version")), c.Version);
    EXPECT_EQ(xpath(element("ConformanceLevel")), c.Conformance);
    EXPECT_EQ(xpath("//*[local-name()='part']"), "3");
    EXPECT_EQ(xpath("//*[local-name()='schema']"), "ZUGFeRD PDFA Extension Schema");
    EXPECT_EQ(xpath("//*[local-name()='prefix']"), c.Prefix);
    // The extension schema must declare exactly four properties.
    EXPECT_EQ(xpath("count(//*[local-name()='property']//*[local-name()='name'])"), "4");
}

INSTANTIATE_TEST_SUITE_P(Profiles, InvoiceTest, ::testing::ValuesIn(kInvoices),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MimeTypeTest, NamesEscapeTheSlash) {
    // The type is picked from the extension, here with an upper-case ".XML", and a name without an
    // extension gets octet-stream.
    EXPECT_EQ(MimeTypeName(MimeTypeForFile("a/b/Rechnung.XML")), "/text#2Fxml");
    EXPECT_EQ(MimeTypeName(MimeTypeForFile("bild.jpeg")), "/image#2Fjpeg");
    EXPECT_EQ(MimeTypeName(MimeTypeForFile("ohne-endung")), "/application#2Foctet-stream");
    // Besides the slash, a blank becomes #20 and '#' becomes #23, so the result is still a single
    // PDF name.
    EXPECT_EQ(MimeTypeName("a b#c"), "/a#20b#23c");
}

} // namespace
} // namespace korvex
