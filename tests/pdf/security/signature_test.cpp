/*
 * Signs sample PDFs with a self-signed certificate made by openssl for each test and checks the
 * result with qpdf and poppler's pdfsig. The parameterized signing test covers a plain, an
 * owner-encrypted and a PDF/A-2 file, then changes one byte to show that the signature no longer
 * validates. A second table supplies broken certificates, each of which must abort writing with
 * the certificate error and leave no PDF behind. The last test supplies the password from the
 * device's signature-password event instead of the settings.
 */
#include "security_support.h"

#include "platform/core/errors.h"

#include <gmock/gmock.h>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

fs::path Folder() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterized names put a slash before the case name; replacing it keeps the folder one
    // level deep.
    std::replace(name.begin(), name.end(), '/', '-');
    return FreshFolder("sig-" + name);
}

struct TSignCase {
    const char* Name;
    const char* Device;
    bool Encrypt;
    // An empty title leaves the writer's default field name, which the test then expects in
    // pdfsig's output.
    const char* FieldTitle;
};
void PrintTo(const TSignCase& c, std::ostream* out) {
    *out << c.Name;
}

const TSignCase kSignCases[] = {
    {"Plain", "PDF", false, ""},
    {"Encrypted", "PDF", true, ""},
    {"PdfA2", "PDFA2", false, "Unterschrift Schulleitung"},
};

class SignatureTest : public ::testing::TestWithParam<TSignCase> {};

TEST_P(SignatureTest, PopplerFindsAValidSignatureOverTheWholeFile) {
    const TSignCase& c = GetParam();
    const fs::path dir = Folder();
    const fs::path p12 = MakeCertificate(dir, "geheim");
    const fs::path pdf = dir / "zeugnis.pdf";
    WriteSample(
        "schulzeugnis.raf", pdf,
        [&](TppPDFSettings& settings) {
            TppPDFDigitalSignatureSettings& s = settings.DigitalSignatureSettings();
            s.SetSignPDF(true);
            s.SetSignatureFile(p12.string());
            s.SetSignaturePassword("geheim");
            s.SetReason("Zeugnis");
            s.SetLocation("Berlin");
            s.SetFieldTitle(c.FieldTitle);
            // Only an owner password is set, so qpdf and pdfsig below open the file without being
            // given a password.
            if (c.Encrypt) {
                settings.EncryptSettings().SetKeyLength(TppPDFKeyLength::kl256Bit);
                settings.EncryptSettings().SetOwnerPassword("chef");
                settings.EncryptSettings().SetEnabled(true);
            }
        },
        c.Device);
    const TToolResult check = RunTool("qpdf --check " + Quoted(pdf.string()));
    EXPECT_EQ(check.Status, 0) << check.Output;
    const TToolResult sig = RunTool("pdfsig " + Quoted(pdf.string()));
    EXPECT_EQ(sig.Status, 0) << sig.Output;
    EXPECT_THAT(sig.Output, HasSubstr("Signature Field Name: " +
                                      std::string(*c.FieldTitle ? c.FieldTitle
                                                                : "DigitalSignature_KxDefault")));
    EXPECT_THAT(sig.Output, HasSubstr("Signer Certificate Common Name: Korvex Test"));
    EXPECT_THAT(sig.Output, HasSubstr("Signature Type: adbe.pkcs7.detached"));
    EXPECT_THAT(sig.Output, HasSubstr("Total document signed"));
    EXPECT_THAT(sig.Output, HasSubstr("Signature Validation: Signature is Valid."));
    const std::string text = ReadFile(pdf);
    // SigFlags 3 sets both the SignaturesExist and the AppendOnly bit.
    EXPECT_THAT(text, HasSubstr("/SigFlags 3\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("/NeedAppearances")));

    // One changed byte inside the signed range breaks the signature.
    std::string damaged = text;
    const size_t producer = damaged.find("/Type /Catalog");
    ASSERT_NE(producer, std::string::npos);
    // Offset 7 past the match is the C of Catalog. Lower-casing it keeps the file length and every
    // byte offset the same, so only the digest over the signed range differs.
    damaged[producer + 7] = 'c';
    const fs::path changed = dir / "geaendert.pdf";
    std::ofstream(changed, std::ios::binary) << damaged;
    const TToolResult broken = RunTool("pdfsig " + Quoted(changed.string()));
    // Only the absence of a valid verdict is checked, not pdfsig's exit status.
    EXPECT_THAT(broken.Output, Not(HasSubstr("Signature is Valid.")));
}

INSTANTIATE_TEST_SUITE_P(Outputs, SignatureTest, ::testing::ValuesIn(kSignCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TBadCertificateCase {
    const char* Name;
    std::function<fs::path(const fs::path& dir)> Certificate;
    const char* Password;
    const char* Reason; // a part of OpenSSL's reason
};
void PrintTo(const TBadCertificateCase& c, std::ostream* out) {
    *out << c.Name;
}

const TBadCertificateCase kBadCertificates[] = {
    {"WrongPassword", [](const fs::path& dir) { return MakeCertificate(dir, "geheim"); }, "falsch",
     "mac verify failure"},
    {"DamagedFile",
     [](const fs::path& dir) {
         const fs::path p12 = MakeCertificate(dir, "geheim");
         std::string bytes = ReadFile(p12);
         // Keeps the first half of the file, giving a truncated PKCS#12 file that OpenSSL reports
         // as an error.
         bytes.resize(bytes.size() / 2);
         std::ofstream(p12, std::ios::binary | std::ios::trunc) << bytes;
         return p12;
     },
     "geheim", "error:"},
    {"MissingFile", [](const fs::path& dir) { return dir / "gibt-es-nicht.p12"; }, "geheim",
     "no such file"},
};

class BadCertificateTest : public ::testing::TestWithParam<TBadCertificateCase> {};

TEST_P(BadCertificateTest, NoFileAndTheCertificateMessage) {
    const TBadCertificateCase& c = GetParam();
    const fs::path dir = Folder();
    const fs::path p12 = c.Certificate(dir);
    const fs::path pdf = dir / "brief.pdf";
    // WriteSample must throw EKorvexError; returning normally reaches FAIL.
    try {
        WriteSample("brief.raf", pdf, [&](TppPDFSettings& settings) {
            settings.DigitalSignatureSettings().SetSignPDF(true);
            settings.DigitalSignatureSettings().SetSignatureFile(p12.string());
            settings.DigitalSignatureSettings().SetSignaturePassword(c.Password);
        });
        FAIL() << "written without a signature";
    } catch (const EKorvexError& e) {
        EXPECT_THAT(e.what(), StartsWith("Error: Could not process .pfx/.p12 certificate file: "));
        EXPECT_THAT(e.what(), HasSubstr(c.Reason));
    }
    // After the failure no PDF may exist, and the folder may hold only the certificate file and
    // openssl's .pem files, so nothing partial or temporary is left behind.
    EXPECT_FALSE(fs::exists(pdf));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), entry.path() == p12 ? ".p12" : ".pem") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Certificates, BadCertificateTest, ::testing::ValuesIn(kBadCertificates),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SignaturePasswordTest, TheEventSuppliesThePassword) {
    const fs::path dir = Folder();
    const fs::path p12 = MakeCertificate(dir, "richtig");
    const fs::path pdf = dir / "brief.pdf";
    // Records the password the event receives, which must be the one stored in the settings.
    std::string offered;
    InitializeKorvex();
    // The reader is set up by hand, like WriteSample but without a fixed clock and file
    // identifier, so the handler can be attached to the device it creates.
    TppArchiveReader reader;
    reader.SetArchiveFileName(std::string(KORVEX_SOURCE_DIR) + "/samples/brief.raf");
    reader.SetDeviceType("PDF");
    reader.SetTextFileName(pdf.string());
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    reader.PDFSettings().DigitalSignatureSettings().SetSignPDF(true);
    reader.PDFSettings().DigitalSignatureSettings().SetSignatureFile(p12.string());
    reader.PDFSettings().DigitalSignatureSettings().SetSignaturePassword("gespeichert");
    // Runs for the device the reader creates. The inner handler receives the stored password and
    // replaces it with the one that opens the certificate.
    reader.OnFileDeviceCreate = [&](TppDevice& device) {
        dynamic_cast<TppPDFDevice&>(device).OnGetPDFSignaturePassword = [&](TppPDFDevice&,
                                                                            std::string& password) {
            offered = password;
            password = "richtig";
        };
    };
    reader.Print();
    EXPECT_EQ(offered, "gespeichert");
    // A valid signature shows that the event's password, not the stored one, opened the
    // certificate.
    EXPECT_THAT(RunTool("pdfsig " + Quoted(pdf.string())).Output, HasSubstr("Signature is Valid."));
}

} // namespace
} // namespace korvex
