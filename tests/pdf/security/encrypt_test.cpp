/*
 * Tests the PDF encryption of the exported report by writing the brief.raf sample and checking
 * both the raw file bytes and what the qpdf and poppler tools report about it. The method cases
 * cover key lengths and ciphers, the permission cases cover the /P value, and the password cases
 * cover PDFDocEncoding and SASLprep. Another test shows RC4 failing clearly when OpenSSL lacks its
 * legacy provider. A fork test shows that a child process draws different initialisation vectors
 * from its parent.
 */
#include "security_support.h"

#include "pdf/pdf_encrypt.h"

#include "platform/core/errors.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test a folder of its own, made fresh in SetUp, so the files one test writes never
// meet those of another.
class PdfSecurityTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = FreshFolder(std::string("sec-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path FDir;
};

// ---- The four methods, checked by qpdf and poppler -------------------------------------------

struct TMethodCase {
    const char* Name;
    TppPDFKeyLength KeyLength;
    TppPDFEncryptionType Type;
    const char* DictionaryLines; // V, Length and R as the encryption dictionary writes them
    const char* Revision;        // qpdf --show-encryption
    const char* Algorithm;       // pdfinfo's algorithm name
    const char* CryptFilter;     // /CFM, or "" for RC4
};
// Prints only the name, so gtest reports a failing case by it rather than by the raw bytes of the
// struct.
void PrintTo(const TMethodCase& c, std::ostream* out) {
    *out << c.Name;
}

// The expected dictionary text keeps the CR LF line ends of the written file, so each match is
// exact.
const TMethodCase kMethods[] = {
    {"Rc4With40Bits", TppPDFKeyLength::kl40Bit, TppPDFEncryptionType::etRC4,
     "/V 1\r\n/Length 40\r\n/R 2\r\n", "R = 2", "algorithm:RC4)", ""},
    {"Rc4With128Bits", TppPDFKeyLength::kl128Bit, TppPDFEncryptionType::etRC4,
     "/V 2\r\n/Length 128\r\n/R 3\r\n", "R = 3", "algorithm:RC4)", ""},
    {"Aes128", TppPDFKeyLength::kl128Bit, TppPDFEncryptionType::etAES,
     "/V 4\r\n/Length 128\r\n/R 4\r\n", "R = 4", "algorithm:AES)", "/CFM /AESV2 >>"},
    // A 256-bit key means AES even when RC4 was stored.
    {"Aes256", TppPDFKeyLength::kl256Bit, TppPDFEncryptionType::etRC4,
     "/V 5\r\n/Length 256\r\n/R 6\r\n", "R = 6", "algorithm:AES-256)", "/CFM /AESV3 >>"},
};

// Combines the per-test folder with one method case per instance.
class EncryptionMethodTest : public PdfSecurityTest,
                             public ::testing::WithParamInterface<TMethodCase> {};

// The demo letter holds text in embedded fonts, lines and a picture: all of its streams and
// strings must come back whole through a reader that decrypts them.
TEST_P(EncryptionMethodTest, IndependentReadersOpenTheFileWithEitherPasswordOnly) {
    const TMethodCase& c = GetParam();
    const fs::path plain = FDir / "plain.pdf";
    const fs::path locked = FDir / "locked.pdf";
    // The plain file is the reference for text and pixels; only the locked file gets the title and
    // the encryption.
    WriteSample("brief.raf", plain, nullptr);
    WriteSample("brief.raf", locked, [&](TppPDFSettings& settings) {
        settings.SetTitle("Elternbrief");
        TppPDFEncryptSettings& e = settings.EncryptSettings();
        e.SetKeyLength(c.KeyLength);
        e.SetEncryptionType(c.Type);
        e.SetUserPassword("lesen");
        e.SetOwnerPassword("verwalten");
        e.SetEnabled(true);
    });
    const std::string pdf = ReadFile(locked);
    // The encryption dictionary is object 1 and the trailer names it beside the identifier.
    EXPECT_THAT(
        pdf, HasSubstr("\r\n1 0 obj\r\n<< /Filter /Standard\r\n" + std::string(c.DictionaryLines)));
    // Two spaces sit between the bracket and the first hex string of the identifier.
    EXPECT_THAT(pdf, HasSubstr("/Encrypt 1 0 R\r\n/ID[  <"));
    // For the RC4 cases CryptFilter is empty and HasSubstr of an empty string always matches, so
    // only the AES cases check a /CFM entry.
    EXPECT_THAT(pdf, HasSubstr(c.CryptFilter));
    // The title is not readable in the file.
    EXPECT_THAT(pdf, Not(HasSubstr(TppPDFUtils::BytesToHex("Elternbrief"))));

    // With the owner password qpdf reports which password matched; no permission was changed, so P
    // stays -4, every bit set except the two lowest, on the line right after the revision.
    const TToolResult shown =
        RunTool("qpdf --show-encryption --password=verwalten " + Quoted(locked.string()));
    EXPECT_EQ(shown.Status, 0) << shown.Output;
    EXPECT_THAT(shown.Output, HasSubstr(std::string(c.Revision) + "\nP = -4\n"));
    EXPECT_THAT(shown.Output, HasSubstr("Supplied password is owner password"));

    const TToolResult user = RunTool("qpdf --check --password=lesen " + Quoted(locked.string()));
    EXPECT_EQ(user.Status, 0) << user.Output;
    // A password that is neither the user nor the owner password must be rejected.
    const TToolResult wrong = RunTool("qpdf --check --password=falsch " + Quoted(locked.string()));
    EXPECT_NE(wrong.Status, 0);
    EXPECT_THAT(wrong.Output, HasSubstr("invalid password"));
    // Without a password poppler must fail, which holds because the user password is not empty.
    const TToolResult none = RunTool("pdftotext " + Quoted(locked.string()) + " -");
    EXPECT_NE(none.Status, 0) << none.Output;

    // Decrypting with qpdf gives an independent copy whose extracted text must equal the plain
    // file's.
    const fs::path decrypted = FDir / "decrypted.pdf";
    const TToolResult decrypt = RunTool("qpdf --password=verwalten --decrypt " +
                                        Quoted(locked.string()) + " " + Quoted(decrypted.string()));
    ASSERT_EQ(decrypt.Status, 0) << decrypt.Output;
    const std::string text = PdfToText(plain);
    EXPECT_THAT(text, HasSubstr("Elternbrief"));
    EXPECT_EQ(PdfToText(decrypted), text);
    // pdfinfo with the user password decrypts the Info strings, so the title shows in the clear
    // here although its hex form was absent from the file.
    const TToolResult info = RunTool("pdfinfo -upw lesen -isodates " + Quoted(locked.string()));
    EXPECT_EQ(info.Status, 0) << info.Output;
    EXPECT_THAT(info.Output, HasSubstr("Title:           Elternbrief\n"));
    EXPECT_THAT(info.Output, HasSubstr(c.Algorithm));
    // The pages look the same: pictures and fonts decrypt to what the plain file holds.
    const std::string plainPixels = test::ToolOutput({"pdftoppm", "-r", "20", "-gray", plain});
    // At 20 ppi in gray the page images must be byte-equal; a font or picture stream that decrypts
    // wrongly would change pixels.
    const std::string lockedPixels =
        test::ToolOutput({"pdftoppm", "-r", "20", "-gray", "-upw", "lesen", locked});
    // Guards against two empty outputs comparing equal when pdftoppm fails.
    EXPECT_FALSE(plainPixels.empty());
    EXPECT_TRUE(lockedPixels == plainPixels);
}

// The lambda names each instance after its case, so a run shows for example
// Methods/EncryptionMethodTest.IndependentReadersOpenTheFileWithEitherPasswordOnly/Aes256.
INSTANTIATE_TEST_SUITE_P(Methods, EncryptionMethodTest, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.Name); });

// With the settings left at their defaults the file has no encryption dictionary, yet the trailer
// still carries an /ID built from kFileID.
TEST_F(PdfSecurityTest, StoredSettingsWriteNoEncryptionButAnIdentifier) {
    const fs::path file = FDir / "plain.pdf";
    WriteSample("brief.raf", file, nullptr);
    const std::string pdf = ReadFile(file);
    EXPECT_THAT(pdf, Not(HasSubstr("/Encrypt")));
    EXPECT_THAT(pdf, Not(HasSubstr("/Filter /Standard")));
    EXPECT_THAT(pdf, HasSubstr("/ID[  <" + TppPDFUtils::BytesToHex(kFileID) + ">"));
}

// ---- Permissions ------------------------------------------------------------------------------

struct TPermissionCase {
    const char* Name;
    // Change runs on the encrypt settings before encryption is enabled; the empty lambda keeps
    // every permission.
    std::function<void(TppPDFEncryptSettings&)> Change;
    // The signed 32-bit permission value expected both in the dictionary and from qpdf.
    int32_t P;
    const char* Shown; // a line of qpdf --show-encryption
};
void PrintTo(const TPermissionCase& c, std::ostream* out) {
    *out << c.Name;
}

// -4 has every bit set from the third upward; NoPrinting subtracts the print bit 4 and the
// high-quality print bit 2048, giving -2056, and NothingAllowed subtracts
// 4+8+16+32+256+512+1024+2048 = 3900, giving -3904.
const TPermissionCase kPermissions[] = {
    {"EverythingAllowed", [](TppPDFEncryptSettings&) {}, -4, "modify anything: allowed"},
    {"NoPrinting",
     [](TppPDFEncryptSettings& e) {
         e.SetAllowPrint(false);
         e.SetAllowQualityPrint(false);
     },
     -4 - 4 - 2048, "print low resolution: not allowed"},
    {"NoCopying", [](TppPDFEncryptSettings& e) { e.SetAllowCopy(false); }, -4 - 16,
     "extract for any purpose: not allowed"},
    {"NothingAllowed",
     [](TppPDFEncryptSettings& e) {
         e.SetAllowPrint(false);
         e.SetAllowModify(false);
         e.SetAllowCopy(false);
         e.SetAllowInteract(false);
         e.SetAllowExtract(false);
         e.SetAllowAssemble(false);
         e.SetAllowQualityPrint(false);
     },
     -3904, "modify forms: not allowed"},
};

class PermissionTest : public PdfSecurityTest,
                       public ::testing::WithParamInterface<TPermissionCase> {};

TEST_P(PermissionTest, PermissionsReachTheReader) {
    const TPermissionCase& c = GetParam();
    const fs::path file = FDir / "rights.pdf";
    WriteSample("brief.raf", file, [&](TppPDFSettings& settings) {
        TppPDFEncryptSettings& e = settings.EncryptSettings();
        e.SetKeyLength(TppPDFKeyLength::kl128Bit);
        e.SetEncryptionType(TppPDFEncryptionType::etAES);
        // Only an owner password is set, so the user password is empty and qpdf below opens the
        // file without one.
        e.SetOwnerPassword("chef");
        c.Change(e);
        e.SetEnabled(true);
    });
    // /P is expected as the last entry of the encryption dictionary, directly before its closing
    // brackets.
    EXPECT_THAT(ReadFile(file), HasSubstr("/P " + std::to_string(c.P) + " >>\r\nendobj"));
    // Opened with the empty user password, the reader sees the restrictions.
    const TToolResult shown = RunTool("qpdf --show-encryption " + Quoted(file.string()));
    EXPECT_EQ(shown.Status, 0) << shown.Output;
    EXPECT_THAT(shown.Output, HasSubstr("P = " + std::to_string(c.P) + "\n"));
    // Shown is one line that qpdf derives from P, such as the low-resolution print line once the
    // print bit is cleared.
    EXPECT_THAT(shown.Output, HasSubstr(std::string(c.Shown) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Rights, PermissionTest, ::testing::ValuesIn(kPermissions),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Passwords --------------------------------------------------------------------------------

struct TDocEncodingCase {
    const char* Name;
    const char* Utf8;
    // nullptr marks input that the conversion must refuse by throwing.
    const char* Bytes; // nullptr: refused
};
void PrintTo(const TDocEncodingCase& c, std::ostream* out) {
    *out << c.Name;
}

// Literals are split where a hex escape would otherwise swallow the following letter; an escape
// takes every hex digit after it, and e is one.
const TDocEncodingCase kDocEncoding[] = {
    {"Ascii", "Zeugnis-2024", "Zeugnis-2024"},
    {"Latin1Umlauts",
     "Gr\xC3\xBC\xC3\x9F"
     "e",
     "Gr\xFC\xDF"
     "e"},
    {"EuroSign",
     "\xE2\x82\xAC"
     "5",
     "\xA0"
     "5"},
    {"EnDashAndBullet",
     "a\xE2\x80\x93"
     "b\xE2\x80\xA2",
     "a\x85"
     "b\x80"},
    {"LigatureFi", "\xEF\xAC\x81", "\x93"},
    {"GreekIsRefused", "\xCE\xA9mega", nullptr},
    {"SoftHyphenIsRefused",
     "a\xC2\xAD"
     "b",
     nullptr},
    {"ControlCharacterIsRefused", "a\x07", nullptr},
};

// Needs no folder, so it derives from TestWithParam directly rather than from PdfSecurityTest.
class DocEncodingTest : public ::testing::TestWithParam<TDocEncodingCase> {};

TEST_P(DocEncodingTest, PasswordsOfOlderRevisionsArePDFDocEncoded) {
    const TDocEncodingCase& c = GetParam();
    if (!c.Bytes) {
        try {
            TppPDFPassword::ToPDFDocEncoding(c.Utf8);
            // FAIL() records a fatal failure and returns from the test if the conversion accepts
            // the input.
            FAIL() << "accepted";
        } catch (const EPrintError& e) {
            // The message must name the PDF password, so the user learns which setting was
            // refused.
            EXPECT_THAT(e.what(), HasSubstr("PDF-Kennwort"));
        }
        return;
    }
    EXPECT_EQ(TppPDFPassword::ToPDFDocEncoding(c.Utf8), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Passwords, DocEncodingTest, ::testing::ValuesIn(kDocEncoding),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TSaslCase {
    const char* Name;
    const char* Utf8;
    // nullptr marks input that SASLprep must refuse with EPrintError.
    const char* Prepared; // nullptr: refused
};
void PrintTo(const TSaslCase& c, std::ostream* out) {
    *out << c.Name;
}

// RFC 4013, section 3, and the mappings of its tables.
const TSaslCase kSasl[] = {
    {"AsciiUnchanged", "Passwort 1", "Passwort 1"},
    {"SoftHyphenMappedToNothing",
     "I\xC2\xAD"
     "X",
     "IX"},
    {"NoBreakSpaceBecomesSpace",
     "a\xC2\xA0"
     "b",
     "a b"},
    {"IdeographicSpaceBecomesSpace",
     "a\xE3\x80\x80"
     "b",
     "a b"},
    {"FeminineOrdinalNormalised", "\xC2\xAA", "a"},
    {"RomanNumeralNormalised", "\xE2\x85\xA8", "IX"},
    {"FullwidthNormalised", "\xEF\xBD\x86\xEF\xBD\x95", "fu"},
    {"DecomposedUmlautComposed", "u\xCC\x88", "\xC3\xBC"},
    {"ControlCharacterRefused", "a\x07", nullptr},
    {"PrivateUseRefused", "\xEE\x80\x80", nullptr},
};

class SaslPrepTest : public ::testing::TestWithParam<TSaslCase> {};

TEST_P(SaslPrepTest, Aes256PasswordsArePrepared) {
    const TSaslCase& c = GetParam();
    if (!c.Prepared) {
        EXPECT_THROW(TppPDFPassword::SASLprep(c.Utf8), EPrintError);
        return;
    }
    EXPECT_EQ(TppPDFPassword::SASLprep(c.Utf8), c.Prepared);
}

INSTANTIATE_TEST_SUITE_P(Passwords, SaslPrepTest, ::testing::ValuesIn(kSasl),
                         [](const auto& info) { return std::string(info.param.Name); });

// 64 two-byte umlauts make 128 bytes; the prepared password is held to 127, and a cut there would
// split the last umlaut, so 63 whole characters, 126 bytes, remain.
TEST(PdfPasswordTest, LongAes256PasswordsAreCutAtACharacterBoundary) {
    std::string password;
    for (int i = 0; i < 64; ++i)
        password += "\xC3\xA4"; // 128 bytes of a-umlaut
    const std::string prepared = TppPDFPassword::SASLprep(password);
    EXPECT_EQ(prepared.size(), 126u);
    // The last two bytes form a complete umlaut, not a lone lead byte.
    EXPECT_EQ(prepared.substr(124), "\xC3\xA4");
}

// A reader types the password with an ordinary space and its own normalisation; the file
// written with the user's exotic spelling must open with it.
TEST_F(PdfSecurityTest, Aes256FileOpensWithThePreparedPassword) {
    const fs::path file = FDir / "sasl.pdf";
    WriteSample("brief.raf", file, [](TppPDFSettings& settings) {
        TppPDFEncryptSettings& e = settings.EncryptSettings();
        // No encryption type is set; the 256-bit key alone selects AES, as in the Aes256 method
        // case.
        e.SetKeyLength(TppPDFKeyLength::kl256Bit);
        // Umlauts, a no-break space and a soft hyphen; SASLprep turns the no-break space into an
        // ordinary space and drops the soft hyphen.
        e.SetUserPassword("Gr\xC3\xBC\xC3\x9F"
                          "e\xC2\xA0"
                          "aus\xC2\xAD"
                          "Berlin");
        e.SetEnabled(true);
    });
    // Single quotes keep the shell from splitting the password at its space.
    const TToolResult open = RunTool("qpdf --check '--password=Gr\xC3\xBC\xC3\x9F"
                                     "e ausBerlin' " +
                                     Quoted(file.string()));
    EXPECT_EQ(open.Status, 0) << open.Output;
    // Treating the soft hyphen as a space gives a different password, which must fail.
    const TToolResult wrong = RunTool("qpdf --check '--password=Gr\xC3\xBC\xC3\x9F"
                                      "e aus Berlin' " +
                                      Quoted(file.string()));
    EXPECT_NE(wrong.Status, 0) << wrong.Output;
}

TEST_F(PdfSecurityTest, RefusedPasswordLeavesNoFile) {
    const fs::path file = FDir / "refused.pdf";
    EXPECT_THROW(WriteSample("brief.raf", file,
                             [](TppPDFSettings& settings) {
                                 TppPDFEncryptSettings& e = settings.EncryptSettings();
                                 e.SetKeyLength(TppPDFKeyLength::kl128Bit);
                                 // Omega has no PDFDocEncoding byte, and a 128-bit key uses an
                                 // older revision whose passwords must be PDFDocEncoded, so
                                 // writing fails.
                                 e.SetUserPassword("\xCE\xA9");
                                 e.SetEnabled(true);
                             }),
                 EKorvexError);
    // The failed export must leave no partial file behind.
    EXPECT_FALSE(fs::exists(file));
}

// ---- RC4 without OpenSSL's legacy provider ----------------------------------------------------

TEST_F(PdfSecurityTest, Rc4WithoutTheLegacyProviderFailsClearly) {
    // An empty folder as OPENSSL_MODULES leaves OpenSSL without a loadable legacy provider, which
    // is where OpenSSL 3 keeps RC4.
    const fs::path empty = FDir / "no-modules";
    fs::create_directories(empty);
    const std::string sample = std::string(KORVEX_SOURCE_DIR) + "/samples/brief.raf";
    // Export runs the command-line program as a separate process, so the changed environment
    // reaches only that process and not this test.
    const auto Export = [&](const std::string& method) {
        test::TToolSetup setup;
        setup.Env = {{"OPENSSL_MODULES", empty}};
        const test::TToolRun run = test::RunTool(
            {KORVEX_CLI_PROGRAM, "pdf", "--quiet", "--encrypt", method, "--out-dir", FDir, sample},
            setup);
        return TToolResult{run.ExitCode, run.Output()};
    };
    const TToolResult rc4 = Export("rc4-128");
    EXPECT_EQ(rc4.Status, 1) << rc4.Output;
    EXPECT_THAT(rc4.Output, HasSubstr("Provider \"legacy\" ist nicht installiert"));
    // All three exports write brief.pdf into the same folder, so this check means something only
    // before the AES-256 run.
    EXPECT_FALSE(fs::exists(FDir / "brief.pdf"));
    // AES-128 hashes its passwords with RC4 too; AES-256 does not need it.
    const TToolResult aes128 = Export("aes-128");
    EXPECT_EQ(aes128.Status, 1) << aes128.Output;
    const TToolResult written = Export("aes-256");
    EXPECT_EQ(written.Status, 0) << written.Output;
    EXPECT_TRUE(fs::exists(FDir / "brief.pdf"));
}

// ---- Initialisation vectors -------------------------------------------------------------------

// The vectors come from a pool that is filled a kilobyte at a time. A worker forked for -j
// must not repeat the vectors that its parent draws next.
TEST(PdfVectorTest, AForkedChildDrawsOtherVectorsThanItsParent) {
    // With AESV3 and a 32-byte key, each Encrypt result begins with its 16-byte initialisation
    // vector, which substr extracts.
    const TppPDFSecurity security(TppPDFCipher::pcAESV3, std::string(32, 'k'));
    // Drawing once before the fork fills the pool, so the child inherits a copy of the bytes the
    // parent would use next.
    const std::string before = security.Encrypt(5, "Text").substr(0, 16);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sends its vector through the pipe and leaves by _exit, which skips atexit handlers
    // and stdio flushing, so gtest's teardown does not run in the child.
    if (child == 0) {
        const std::string vector = security.Encrypt(5, "Text").substr(0, 16);
        const bool sent = ::write(pipeFds[1], vector.data(), vector.size()) == 16;
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // The parent draws after the fork; the read blocks until the child has written its vector or
    // its end of the pipe has closed.
    const std::string parent = security.Encrypt(5, "Text").substr(0, 16);
    std::string fromChild(16, '\0');
    const ssize_t got = ::read(pipeFds[0], fromChild.data(), fromChild.size());
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // got is checked only after waitpid, so the child is reaped even when the read came up short.
    ASSERT_EQ(got, 16);
    EXPECT_NE(fromChild, parent);
    // Successive draws in one process must differ as well.
    EXPECT_NE(before, parent);
}

} // namespace
} // namespace korvex
