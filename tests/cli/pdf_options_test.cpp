/*
 * Checks how the options of "korvex-cli pdf" change stored PDF settings. Apply builds a CLI::App,
 * registers the options on it, parses a list of arguments and applies the result to a copy of the
 * stored settings. A table of cases, each paired with its own check, runs as parameterised tests.
 * Separate tests cover three further things: passwords taken from the environment, a password file
 * and the command line; stored encryption that keeps its method; and values that are refused.
 */
#include "cli/pdf_options.h"

#include "output/pdf_settings.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Parses the options as "korvex-cli pdf" would and applies them to stored settings.
std::unique_ptr<TppPDFSettings> Apply(std::vector<std::string> arguments,
                                      const TppPDFSettings& stored = {}) {
    CLI::App app;
    TPdfOutputOptions options;
    AddPdfOutputOptions(app, options);
    // The vector form of CLI::App::parse expects the arguments in reverse order; without this the
    // options would pair with the wrong values.
    std::reverse(arguments.begin(), arguments.end());
    app.parse(arguments);
    auto settings = std::make_unique<TppPDFSettings>();
    // The stored settings are copied first, so options override only what they name and everything
    // else stays as stored.
    settings->Assign(stored);
    ApplyPdfOutputOptions(options, *settings);
    return settings;
}

struct TOptionCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::function<void(const TppPDFSettings&)> Check;
};
// Lets gtest print a case by its name instead of the bytes of its check function.
void PrintTo(const TOptionCase& c, std::ostream* out) {
    *out << c.Name;
}

// Each case is applied to default settings, with nothing stored beforehand.
const TOptionCase kOptionCases[] = {
    {"Rc4With40Bits",
     {"--encrypt", "rc4-40", "--password-user", "lesen"},
     [](const TppPDFSettings& s) {
         EXPECT_TRUE(s.EncryptSettings().Enabled());
         EXPECT_EQ(s.EncryptSettings().KeyLength(), TppPDFKeyLength::kl40Bit);
         EXPECT_EQ(s.EncryptSettings().EncryptionType(), TppPDFEncryptionType::etRC4);
         EXPECT_EQ(s.EncryptSettings().UserPassword(), "lesen");
         EXPECT_EQ(s.EncryptSettings().OwnerPassword(), "");
     }},
    {"Rc4With128Bits",
     {"--encrypt", "rc4-128"},
     [](const TppPDFSettings& s) {
         EXPECT_EQ(s.EncryptSettings().KeyLength(), TppPDFKeyLength::kl128Bit);
         EXPECT_EQ(s.EncryptSettings().EncryptionType(), TppPDFEncryptionType::etRC4);
     }},
    {"Aes128",
     {"--encrypt", "aes-128", "--password-owner", "chef"},
     [](const TppPDFSettings& s) {
         EXPECT_EQ(s.EncryptSettings().KeyLength(), TppPDFKeyLength::kl128Bit);
         EXPECT_EQ(s.EncryptSettings().EncryptionType(), TppPDFEncryptionType::etAES);
         EXPECT_EQ(s.EncryptSettings().OwnerPassword(), "chef");
     }},
    {"PasswordAloneMeansAes256",
     {"--password-user", "lesen"},
     [](const TppPDFSettings& s) {
         // A password given without --encrypt turns encryption on with AES at 256 bits.
         EXPECT_TRUE(s.EncryptSettings().Enabled());
         EXPECT_EQ(s.EncryptSettings().KeyLength(), TppPDFKeyLength::kl256Bit);
         EXPECT_EQ(s.EncryptSettings().EncryptionType(), TppPDFEncryptionType::etAES);
     }},
    {"PdfAForbidsEncryption",
     {"--pdfa", "1", "--encrypt", "aes-256"},
     [](const TppPDFSettings& s) {
         EXPECT_EQ(s.PDFAFormat(), TppPDFAFormatType::pafPDFA1);
         // PDF/A 1 wins over the requested encryption, which ends up disabled.
         EXPECT_FALSE(s.EncryptSettings().Enabled());
     }},
    {"InvoiceComesFirstAmongAttachments",
     {"--attach", "noten.csv", "--invoice", "rechnung.xml", "--attach", "brief.odt"},
     [](const TppPDFSettings& s) {
         // --invoice selects the ZUGFeRD PDF/A-3 format and puts the invoice ahead of the other
         // attachments, which keep their order.
         EXPECT_EQ(s.PDFAFormat(), TppPDFAFormatType::pafPDFA3_ZUGFeRD);
         EXPECT_EQ(s.Attachments().Lines(),
                   (std::vector<std::string>{"rechnung.xml", "noten.csv", "brief.odt"}));
         EXPECT_EQ(s.AFRelationship(), TppAFRelationship::afrAlternative);
     }},
    {"Signature",
     {"--sign", "schule.p12", "--sign-password", "geheim"},
     [](const TppPDFSettings& s) {
         EXPECT_TRUE(s.DigitalSignatureSettings().SignPDF());
         EXPECT_EQ(s.DigitalSignatureSettings().SignatureFile(), "schule.p12");
         EXPECT_EQ(s.DigitalSignatureSettings().SignaturePassword(), "geheim");
     }},
    {"NothingGivenKeepsTheStoredSettings",
     {},
     [](const TppPDFSettings& s) {
         EXPECT_FALSE(s.EncryptSettings().Enabled());
         EXPECT_EQ(s.PDFAFormat(), TppPDFAFormatType::pafNone);
         EXPECT_TRUE(s.Attachments().Empty());
         EXPECT_FALSE(s.DigitalSignatureSettings().SignPDF());
     }},
};

class PdfOptionTest : public ::testing::TestWithParam<TOptionCase> {};

TEST_P(PdfOptionTest, OptionsReplaceTheStoredSettings) {
    // The password variables are cleared first, so a value from the environment cannot fill a
    // password a case expects empty, such as the owner password of Rc4With40Bits.
    unsetenv("KORVEX_PDF_USER_PASSWORD");
    unsetenv("KORVEX_PDF_OWNER_PASSWORD");
    unsetenv("KORVEX_PDF_SIGN_PASSWORD");
    GetParam().Check(*Apply(GetParam().Arguments));
}

INSTANTIATE_TEST_SUITE_P(Options, PdfOptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PdfOptionSourcesTest, PasswordsComeFromEnvironmentFileAndCommandLine) {
    const fs::path file = fs::temp_directory_path() / "korvex-kennwoerter.txt";
    // Line one of the file is the user password and line two the owner password; the carriage
    // return before the first line break must not end up in the password.
    std::ofstream(file) << "aus-datei\r\nchef-aus-datei\n";
    setenv("KORVEX_PDF_USER_PASSWORD", "aus-umgebung", 1);
    setenv("KORVEX_PDF_SIGN_PASSWORD", "zertifikat", 1);
    // The environment fills what the command line leaves out; the file what both leave out.
    auto s = Apply({"--password-file", file.string(), "--sign", "a.p12"});
    EXPECT_EQ(s->EncryptSettings().UserPassword(), "aus-umgebung");
    EXPECT_EQ(s->EncryptSettings().OwnerPassword(), "chef-aus-datei");
    EXPECT_EQ(s->DigitalSignatureSettings().SignaturePassword(), "zertifikat");
    // The command line wins over the environment variable, which is still set at this point.
    s = Apply({"--password-user", "befehl", "--password-file", file.string()});
    EXPECT_EQ(s->EncryptSettings().UserPassword(), "befehl");
    unsetenv("KORVEX_PDF_USER_PASSWORD");
    unsetenv("KORVEX_PDF_SIGN_PASSWORD");
    // With both variables cleared, the file alone supplies the user password, and having one turns
    // encryption on.
    s = Apply({"--password-file", file.string()});
    EXPECT_EQ(s->EncryptSettings().UserPassword(), "aus-datei");
    EXPECT_TRUE(s->EncryptSettings().Enabled());
    fs::remove(file);
}

TEST(PdfOptionSourcesTest, StoredEncryptionKeepsItsMethodWhenOnlyAPasswordIsGiven) {
    TppPDFSettings stored;
    stored.EncryptSettings().SetKeyLength(TppPDFKeyLength::kl128Bit);
    stored.EncryptSettings().SetEncryptionType(TppPDFEncryptionType::etAES);
    stored.EncryptSettings().SetEnabled(true);
    // The stored AES at 128 bits stays and only the password changes, unlike
    // PasswordAloneMeansAes256, where nothing was stored.
    const auto s = Apply({"--password-user", "neu"}, stored);
    EXPECT_EQ(s->EncryptSettings().KeyLength(), TppPDFKeyLength::kl128Bit);
    EXPECT_EQ(s->EncryptSettings().UserPassword(), "neu");
}

TEST(PdfOptionSourcesTest, UnknownValuesAreRefused) {
    // An unknown PDF/A level, an unknown encryption name and a password file that does not exist
    // each make Apply throw CLI::ValidationError.
    EXPECT_THROW(Apply({"--pdfa", "4"}), CLI::ValidationError);
    EXPECT_THROW(Apply({"--encrypt", "des"}), CLI::ValidationError);
    EXPECT_THROW(Apply({"--password-file", "/gibt/es/nicht"}), CLI::ValidationError);
}

} // namespace
} // namespace korvex
