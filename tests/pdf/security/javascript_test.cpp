/*
 * Writes a sample letter as PDF with two document scripts, optionally encrypted or as PDF/A-2, and
 * reads the catalog's opening action back from qpdf's JSON output. The parameterized test runs
 * each row of the table. The written cases expect the scripts as one JavaScript action, and the
 * PDF/A case expects no script and no opening action at all. Every file must also pass qpdf's
 * structure check.
 */
#include "security_support.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;
using ::testing::Not;

// One row per output: the device to write with, the user password, and whether the scripts should
// reach the file.
struct TScriptCase {
    const char* Name;
    const char* Device;
    const char* UserPassword; // "": not encrypted
    bool Written;
};
void PrintTo(const TScriptCase& c, std::ostream* out) {
    *out << c.Name;
}

const TScriptCase kScripts[] = {
    {"Plain", "PDF", "", true},
    {"Encrypted", "PDF", "lesen", true},
    // PDF/A forbids JavaScript.
    {"PdfA2", "PDFA2", "", false},
};

class DocumentScriptTest : public ::testing::TestWithParam<TScriptCase> {};

TEST_P(DocumentScriptTest, ReaderSeesTheOpeningScript) {
    const TScriptCase& c = GetParam();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterized test names put a slash before the case name, which would otherwise make a
    // nested folder.
    std::replace(name.begin(), name.end(), '/', '-');
    const fs::path pdf = FreshFolder("js-" + name) / "brief.pdf";
    WriteSample(
        "brief.raf", pdf,
        [&](TppPDFSettings& settings) {
            settings.JavaScript().Add("app.alert(\"Willkommen (Elternbrief)\");");
            // The literal is split so the hex escape ends before the following e, which a hex
            // escape would otherwise absorb as one more digit.
            settings.JavaScript().Add("var gr\xC3\xBC\xC3\x9F"
                                      "e = 1;");
            // A non-empty user password switches on 128-bit AES encryption.
            if (*c.UserPassword) {
                settings.EncryptSettings().SetKeyLength(TppPDFKeyLength::kl128Bit);
                settings.EncryptSettings().SetEncryptionType(TppPDFEncryptionType::etAES);
                settings.EncryptSettings().SetUserPassword(c.UserPassword);
                settings.EncryptSettings().SetEnabled(true);
            }
        },
        c.Device);
    // qpdf decrypts and decodes the catalog's opening action (poppler's pdfinfo -js lists
    // only named and additional-action scripts, not the opening action).
    const TToolResult json =
        RunTool("qpdf --json=2 --json-key=qpdf --password=" + std::string(c.UserPassword) + " " +
                Quoted(pdf.string()));
    ASSERT_EQ(json.Status, 0) << json.Output;
    std::string found;
    const nlohmann::json document = nlohmann::json::parse(json.Output);
    // In qpdf's version 2 JSON, the second element under the qpdf key maps each object to its
    // value. If several objects carried an /OpenAction, the last one found would win.
    for (const auto& [key, object] : document["qpdf"][1].items()) {
        if (object.contains("value") && object["value"].is_object() &&
            object["value"].contains("/OpenAction")) {
            const auto& action = object["value"]["/OpenAction"];
            EXPECT_EQ(action.value("/S", ""), "/JavaScript");
            found = action.value("/JS", "");
        }
    }
    if (c.Written) {
        // qpdf marks text strings with the u: prefix. The expected value also shows the two added
        // scripts kept in order and joined by CR LF.
        EXPECT_EQ(found, "u:app.alert(\"Willkommen (Elternbrief)\");\r\nvar gr\xC3\xBC\xC3\x9F"
                         "e = 1;");
    } else {
        EXPECT_EQ(found, "");
        EXPECT_THAT(ReadFile(pdf), Not(HasSubstr("/OpenAction")));
    }
    const TToolResult check = RunTool("qpdf --check --password=" + std::string(c.UserPassword) +
                                      " " + Quoted(pdf.string()));
    EXPECT_EQ(check.Status, 0) << check.Output;
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex
