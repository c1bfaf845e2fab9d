#include "security_support.h"

#include "model/own_commands.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <sstream>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;
using ::testing::Not;

// One field of every kind on an A4 page, each in its own 50 x 12 mm box one below the other.
// filled: the text field holds a value and the check boxes are checked; otherwise the text
// field is empty and the check boxes are not.
struct TFieldRow {
    const char* Name;
    TppPDFFormFieldType Type;
    const char* FilledText;
};
const TFieldRow kFieldRows[] = {
    {"Vorname", TppPDFFormFieldType::fftText, "Wilhelmina"},
    {"Unterschrift", TppPDFFormFieldType::fftSignature, ""},
    {"Absenden", TppPDFFormFieldType::fftSubmit, "Senden"},
    {"Leeren", TppPDFFormFieldType::fftReset, "Leeren"},
    {"Haken", TppPDFFormFieldType::fftCheck, "True"},
    {"Kreuz", TppPDFFormFieldType::fftX, "True"},
    {"HakenImKasten", TppPDFFormFieldType::fftCheckInBox, "True"},
    {"KreuzImKasten", TppPDFFormFieldType::fftXInBox, "True"},
};
constexpr int32_t kFieldLeft = 20000, kFieldTop = 20000, kFieldWidth = 50000, kFieldHeight = 12000,
                  kFieldStep = 20000;

std::unique_ptr<TppPage> FieldPage(bool filled) {
    auto page = NewPage(1);
    int32_t top = kFieldTop;
    for (const TFieldRow& row : kFieldRows) {
        TppDrawText& text = AddText(*page, filled ? row.FilledText : "", kFieldLeft, top,
                                    kFieldWidth, kFieldHeight);
        text.FFont.FSize = 16;
        text.FFormFieldSettings.FFormFieldType = row.Type;
        text.FFormFieldSettings.FFieldTitle = row.Name;
        if (row.Type == TppPDFFormFieldType::fftSubmit)
            text.FFormFieldSettings.FFormSubmitInfo.FURL = "https://schule.example/anmeldung";
        top += kFieldStep;
    }
    return page;
}

fs::path WriteFieldPdf(const fs::path& file, bool filled,
                       const std::function<void(TppPDFSettings&)>& configure = nullptr) {
    auto device = NewDevice(file);
    TppPDFSettings settings;
    if (configure)
        configure(settings);
    device->SetPDFSettings(settings);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(FieldPage(filled));
    WritePages(*device, pages);
    return file;
}

// qpdf's view of the interactive form: field name -> field.
std::map<std::string, nlohmann::json> QpdfFields(const fs::path& file,
                                                 const std::string& password = "") {
    const TToolResult json =
        RunTool("qpdf --json --json-key=acroform" +
                (password.empty() ? "" : " --password=" + password) + " " + Quoted(file.string()));
    EXPECT_EQ(json.Status, 0) << json.Output;
    std::map<std::string, nlohmann::json> fields;
    if (json.Status != 0)
        return fields;
    const auto parsed = nlohmann::json::parse(json.Output);
    EXPECT_TRUE(parsed["acroform"]["hasacroform"].get<bool>());
    for (const auto& field : parsed["acroform"]["fields"])
        fields[field["fullname"].get<std::string>()] = field;
    return fields;
}

class FormFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = FreshFolder(std::string("forms-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path FDir;
};

// ---- Kinds as an independent reader sees them ------------------------------------------------

struct TKindCase {
    const char* Name;
    const char* FieldType; // /FT
    bool PushButton, CheckBox, Text;
    const char* Value;           // qpdf's "value" of the filled form
    const char* AppearanceState; // qpdf's annotation "appearancestate" ("" for none)
};
void PrintTo(const TKindCase& c, std::ostream* out) {
    *out << c.Name;
}
const TKindCase kKinds[] = {
    {"Vorname", "/Tx", false, false, true, "u:Wilhelmina", ""},
    {"Unterschrift", "/Sig", false, false, false, "null", ""},
    {"Absenden", "/Btn", true, false, false, "null", ""},
    {"Leeren", "/Btn", true, false, false, "null", ""},
    {"Haken", "/Btn", false, true, false, "/Yes", "/Yes"},
    {"Kreuz", "/Btn", false, true, false, "/Yes", "/Yes"},
    {"HakenImKasten", "/Btn", false, true, false, "/Yes", "/Yes"},
    {"KreuzImKasten", "/Btn", false, true, false, "/Yes", "/Yes"},
};

class FormFieldKindTest : public FormFieldTest, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(FormFieldKindTest, QpdfListsTheFieldWithItsKindNameAndValue) {
    const TKindCase& c = GetParam();
    const fs::path pdf = WriteFieldPdf(FDir / "felder.pdf", true);
    ExpectQpdfClean(pdf);
    const auto fields = QpdfFields(pdf);
    EXPECT_EQ(fields.size(), std::size(kFieldRows));
    ASSERT_TRUE(fields.count(c.Name)) << c.Name;
    const nlohmann::json& field = fields.at(c.Name);
    EXPECT_EQ(field["fieldtype"], c.FieldType);
    // Bit 17 of the field flags makes a button a push button.
    EXPECT_EQ((field["fieldflags"].get<int>() & (1 << 16)) != 0, c.PushButton);
    EXPECT_EQ(field["ischeckbox"], c.CheckBox);
    EXPECT_EQ(field["istext"], c.Text);
    EXPECT_EQ(field["value"].dump(),
              std::string(c.Value) == "null" ? "null" : "\"" + std::string(c.Value) + "\"");
    if (*c.AppearanceState) {
        EXPECT_EQ(field["annotation"]["appearancestate"], c.AppearanceState);
    }
    EXPECT_EQ(field["pageposfrom1"], 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormFieldKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

// Unchecked boxes say Off; the form has appearances of its own, so readers need not make them
// unless the settings ask for it.
TEST_F(FormFieldTest, UncheckedBoxesAreOffAndTheFormNamesItsFonts) {
    const fs::path pdf = WriteFieldPdf(FDir / "leer.pdf", false, [](TppPDFSettings& settings) {
        settings.SetNeedAppearances(false);
    });
    const auto fields = QpdfFields(pdf);
    for (const char* name : {"Haken", "Kreuz", "HakenImKasten", "KreuzImKasten"}) {
        ASSERT_TRUE(fields.count(name)) << name;
        EXPECT_EQ(fields.at(name)["value"], "/Off") << name;
        EXPECT_EQ(fields.at(name)["annotation"]["appearancestate"], "/Off") << name;
    }
    EXPECT_EQ(fields.at("Vorname")["value"].dump(), "null");
    // The form dictionary as qpdf reads it: the resource names of its fonts lead to the
    // standard fonts of those names.
    const TToolResult json = RunTool("qpdf --json --json-key=qpdf " + Quoted(pdf.string()));
    ASSERT_EQ(json.Status, 0) << json.Output;
    const auto objects = nlohmann::json::parse(json.Output)["qpdf"][1];
    int forms = 0;
    for (const auto& [key, object] : objects.items()) {
        // Streams come as "stream", every other object as "value".
        if (!object.contains("value"))
            continue;
        const nlohmann::json& value = object["value"];
        if (!value.is_object() || !value.contains("/Fields"))
            continue;
        ++forms;
        EXPECT_EQ(value["/Fields"].size(), std::size(kFieldRows));
        EXPECT_FALSE(value.contains("/NeedAppearances"));
        const nlohmann::json& fonts = value["/DR"]["/Font"];
        ASSERT_EQ(fonts.size(), 2u) << fonts.dump();
        for (const char* name : {"Helvetica", "ZapfDingbats"}) {
            const std::string reference = fonts["/" + std::string(name)].get<std::string>();
            EXPECT_EQ(objects["obj:" + reference]["value"]["/BaseFont"], "/" + std::string(name));
        }
    }
    EXPECT_EQ(forms, 1);
}

// A check box from the report keeps its own state whatever its text says; a plain text marked
// as a check field is checked unless its text says no.
TEST_F(FormFieldTest, CheckStateComesFromTheCheckBoxOrTheText) {
    auto page = NewPage(1);
    auto box = std::make_unique<TmyDrawCheckBox>();
    box->FText = "True";
    box->FChecked = false;
    box->SetBounds(20000, 20000, 10000, 10000);
    box->FFormFieldSettings.FFormFieldType = TppPDFFormFieldType::fftCheckInBox;
    box->FFormFieldSettings.FFieldTitle = "Kasten";
    page->AddDrawCommand(std::move(box));
    const std::pair<const char*, const char*> texts[] = {
        {"True", "/Yes"}, {"x", "/Yes"}, {"False", "/Off"},   {"false ", "/Off"},
        {" 0 ", "/Off"},  {"", "/Off"},  {"\xC2\xA8", "/Off"}};
    int32_t top = 40000;
    for (const auto& [value, state] : texts) {
        TppDrawText& text = AddText(*page, value, 20000, top, 10000, 8000);
        text.FFormFieldSettings.FFormFieldType = TppPDFFormFieldType::fftX;
        text.FFormFieldSettings.FFieldTitle = std::string("Text ") + state;
        top += 10000;
    }
    const fs::path pdf = FDir / "zustand.pdf";
    auto device = NewDevice(pdf);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(std::move(page));
    WritePages(*device, pages);
    const auto fields = QpdfFields(pdf);
    ASSERT_TRUE(fields.count("Kasten"));
    EXPECT_EQ(fields.at("Kasten")["value"], "/Off");
    // Names repeat, so the fields are "Text /Yes", "Text /Yes_2", ...: the name says the state.
    int checked = 0, unchecked = 0;
    for (const auto& [name, field] : fields) {
        if (name.rfind("Text ", 0) != 0)
            continue;
        const std::string expected = name.find("/Yes") != std::string::npos ? "/Yes" : "/Off";
        EXPECT_EQ(field["value"], expected) << name;
        ++(expected == "/Yes" ? checked : unchecked);
    }
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(unchecked, 5);
}

// ---- What a reader shows ---------------------------------------------------------------------

// Dark pixels inside each field's box (a margin of 2 pixels kept off the edges), rendered at
// 144 ppi by poppler.
std::vector<int> InkPerField(const fs::path& pdf, const fs::path& dir,
                             const std::string& password = "") {
    const fs::path base = dir / (pdf.stem().string() + "-bild");
    const TToolResult render = RunTool("pdftoppm -r 144 -gray -singlefile " +
                                       (password.empty() ? "" : "-upw " + password + " ") +
                                       Quoted(pdf.string()) + " " + Quoted(base.string()));
    EXPECT_EQ(render.Status, 0) << render.Output;
    const std::string pgm = ReadFile(base.string() + ".pgm");
    // P5, width, height, maximum, then the pixels.
    std::istringstream header(pgm);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    header >> magic >> width >> height >> maximum;
    const size_t data = size_t(header.tellg()) + 1;
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(pgm.size(), data + size_t(width) * size_t(height));
    std::vector<int> ink;
    const auto px = [](int32_t microns) { return int(microns / 25400.0 * 144.0); };
    for (size_t i = 0; i < std::size(kFieldRows); ++i) {
        const int left = px(kFieldLeft) + 2, right = px(kFieldLeft + kFieldWidth) - 2;
        const int top = px(kFieldTop + int32_t(i) * kFieldStep) + 2;
        const int bottom = px(kFieldTop + int32_t(i) * kFieldStep + kFieldHeight) - 2;
        int count = 0;
        for (int y = top; y < bottom && y < height; ++y)
            for (int x = left; x < right && x < width; ++x)
                count += uint8_t(pgm[data + size_t(y) * size_t(width) + size_t(x)]) < 128;
        ink.push_back(count);
    }
    return ink;
}

struct TInkCase {
    const char* Name;
    bool NeedAppearances;
};
void PrintTo(const TInkCase& c, std::ostream* out) {
    *out << c.Name;
}
const TInkCase kInkCases[] = {{"OwnAppearances", false}, {"ReaderMayRebuild", true}};

class FormFieldInkTest : public FormFieldTest, public ::testing::WithParamInterface<TInkCase> {};

// The value of the text field, the marks of the check boxes and the captions of the buttons
// appear in their boxes; an empty text field, unchecked boxes and the signature field stay
// (nearly) blank.
TEST_P(FormFieldInkTest, TheValuesAndMarksAppearInTheirBoxes) {
    const auto configure = [&](TppPDFSettings& settings) {
        settings.SetNeedAppearances(GetParam().NeedAppearances);
    };
    const std::vector<int> filled =
        InkPerField(WriteFieldPdf(FDir / "voll.pdf", true, configure), FDir);
    const std::vector<int> empty =
        InkPerField(WriteFieldPdf(FDir / "leer.pdf", false, configure), FDir);
    ASSERT_EQ(filled.size(), std::size(kFieldRows));
    ASSERT_EQ(empty.size(), std::size(kFieldRows));
    for (size_t i = 0; i < std::size(kFieldRows); ++i) {
        const TFieldRow& row = kFieldRows[i];
        SCOPED_TRACE(row.Name);
        if (row.Type == TppPDFFormFieldType::fftSignature) {
            EXPECT_EQ(filled[i], 0);
            continue;
        }
        // A 16-point word or a mark of some 12 points covers well over 40 pixels at 144 ppi.
        EXPECT_GT(filled[i], 40);
        const bool sameLook =
            row.Type == TppPDFFormFieldType::fftSubmit || row.Type == TppPDFFormFieldType::fftReset;
        if (!sameLook) {
            EXPECT_GT(filled[i], empty[i] + 40) << "filled " << filled[i] << " empty " << empty[i];
        }
    }
    EXPECT_EQ(empty[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Appearances, FormFieldInkTest, ::testing::ValuesIn(kInkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Names, encryption, PDF/A, signature -----------------------------------------------------

TEST_F(FormFieldTest, EveryFieldGetsANameOfItsOwn) {
    auto page = NewPage(1);
    const char* const titles[] = {"Name", "Name", "Name_2", "", "Klasse.Zug", ""};
    int32_t top = 10000;
    for (const char* title : titles) {
        TppDrawText& text = AddText(*page, "x", 20000, top, 40000, 8000);
        text.FFormFieldSettings.FFormFieldType = TppPDFFormFieldType::fftText;
        text.FFormFieldSettings.FFieldTitle = title;
        top += 10000;
    }
    const fs::path pdf = FDir / "namen.pdf";
    auto device = NewDevice(pdf);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(std::move(page));
    WritePages(*device, pages);
    ExpectQpdfClean(pdf);
    std::vector<std::string> names;
    for (const auto& [name, field] : QpdfFields(pdf))
        names.push_back(name);
    EXPECT_THAT(names, testing::UnorderedElementsAre("Name", "Name_2", "Name_2_2", "Feld", "Feld_2",
                                                     "Klasse_Zug"));
}

struct TEncryptedCase {
    const char* Name;
    TppPDFKeyLength KeyLength;
    TppPDFEncryptionType Type;
};
void PrintTo(const TEncryptedCase& c, std::ostream* out) {
    *out << c.Name;
}
const TEncryptedCase kEncryptedCases[] = {
    {"Rc4With128Bits", TppPDFKeyLength::kl128Bit, TppPDFEncryptionType::etRC4},
    {"Aes256", TppPDFKeyLength::kl256Bit, TppPDFEncryptionType::etAES},
};

class EncryptedFormTest : public FormFieldTest,
                          public ::testing::WithParamInterface<TEncryptedCase> {};

// Names, values and appearance streams are encrypted like every other string and stream: a
// reader with the password gets them back, the file shows none of them in the clear.
TEST_P(EncryptedFormTest, DecryptedFileHoldsTheSameFields) {
    const fs::path pdf = WriteFieldPdf(FDir / "geschuetzt.pdf", true, [](TppPDFSettings& settings) {
        TppPDFEncryptSettings& e = settings.EncryptSettings();
        e.SetKeyLength(GetParam().KeyLength);
        e.SetEncryptionType(GetParam().Type);
        e.SetUserPassword("lesen");
        e.SetOwnerPassword("verwalten");
        e.SetEnabled(true);
    });
    const std::string bytes = ReadFile(pdf);
    EXPECT_THAT(bytes, Not(HasSubstr("Wilhelmina")));
    EXPECT_THAT(bytes, Not(HasSubstr(TppPDFUtils::BytesToHex("Wilhelmina"))));
    EXPECT_THAT(bytes, Not(HasSubstr(TppPDFUtils::BytesToHex("Vorname"))));
    const TToolResult check = RunTool("qpdf --check --password=lesen " + Quoted(pdf.string()));
    EXPECT_EQ(check.Status, 0) << check.Output;
    const fs::path plain = FDir / "entschluesselt.pdf";
    const TToolResult decrypt = RunTool("qpdf --password=lesen --decrypt " + Quoted(pdf.string()) +
                                        " " + Quoted(plain.string()));
    ASSERT_EQ(decrypt.Status, 0) << decrypt.Output;
    ExpectQpdfClean(plain);
    const auto fields = QpdfFields(plain);
    ASSERT_EQ(fields.size(), std::size(kFieldRows));
    EXPECT_EQ(fields.at("Vorname")["value"], "u:Wilhelmina");
    EXPECT_EQ(fields.at("Haken")["value"], "/Yes");
    // The appearance streams decrypt: the value and the marks show as in a plain file.
    const std::vector<int> ink = InkPerField(pdf, FDir, "lesen");
    ASSERT_EQ(ink.size(), std::size(kFieldRows));
    EXPECT_GT(ink[0], 40);
    EXPECT_GT(ink[4], 40);
}

INSTANTIATE_TEST_SUITE_P(Methods, EncryptedFormTest, ::testing::ValuesIn(kEncryptedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A signed file has one interactive form: the fields of the page and the signature field,
// and the signature still covers the whole file.
TEST_F(FormFieldTest, SignatureAndFieldsShareOneForm) {
    const fs::path p12 = MakeCertificate(FDir, "geheim");
    const fs::path pdf = WriteFieldPdf(FDir / "signiert.pdf", true, [&](TppPDFSettings& settings) {
        TppPDFDigitalSignatureSettings& s = settings.DigitalSignatureSettings();
        s.SetSignPDF(true);
        s.SetSignatureFile(p12.string());
        s.SetSignaturePassword("geheim");
    });
    ExpectQpdfClean(pdf);
    const auto fields = QpdfFields(pdf);
    EXPECT_EQ(fields.size(), std::size(kFieldRows) + 1);
    EXPECT_TRUE(fields.count("DigitalSignature_KxDefault"));
    EXPECT_TRUE(fields.count("Vorname"));
    const std::string bytes = ReadFile(pdf);
    EXPECT_EQ(bytes.find("/AcroForm"), bytes.rfind("/AcroForm"));
    const TToolResult sig = RunTool("pdfsig " + Quoted(pdf.string()));
    EXPECT_EQ(sig.Status, 0) << sig.Output;
    EXPECT_THAT(sig.Output, HasSubstr("Total document signed"));
    EXPECT_THAT(sig.Output, HasSubstr("Signature Validation: Signature is Valid."));
}

// ---- Text field options ----------------------------------------------------------------------

struct TTextOptionCase {
    const char* Name;
    std::function<void(TppFormFieldTextSettings&)> Configure;
    int FieldFlags;   // ISO 32000-1, table 228 and 229
    int MaxLength;    // 0: none
    bool ValueStored; // "Wilhelmina" as the field's value
};
void PrintTo(const TTextOptionCase& c, std::ostream* out) {
    *out << c.Name;
}
const TTextOptionCase kTextOptions[] = {
    {"Plain", [](TppFormFieldTextSettings&) {}, 0, 0, true},
    {"ReadOnlyAndRequired",
     [](TppFormFieldTextSettings& s) {
         s.FFieldReadOnly = true;
         s.FFieldRequired = true;
     },
     3, 0, true},
    {"MultiLine", [](TppFormFieldTextSettings& s) { s.SetFieldMultiLine(true); }, 4096, 0, true},
    {"MaxLength", [](TppFormFieldTextSettings& s) { s.FFieldMaxLength = 12; }, 0, 12, true},
    {"CharacterCells",
     [](TppFormFieldTextSettings& s) {
         s.FFieldMaxLength = 12;
         s.SetFieldCharacterSeparator(true);
     },
     1 << 24, 12, true},
    // A password is never written into the file.
    {"Password", [](TppFormFieldTextSettings& s) { s.FFieldPassword = true; }, 8192, 0, false},
};

class TextFieldOptionTest : public FormFieldTest,
                            public ::testing::WithParamInterface<TTextOptionCase> {};

TEST_P(TextFieldOptionTest, FlagsLengthAndValueReachTheReader) {
    const TTextOptionCase& c = GetParam();
    auto page = NewPage(1);
    TppDrawText& text = AddText(*page, "Wilhelmina", 20000, 20000, 80000, 10000);
    text.FFormFieldSettings.FFormFieldType = TppPDFFormFieldType::fftText;
    text.FFormFieldSettings.FFieldTitle = "Feld";
    c.Configure(text.FFormFieldSettings);
    const fs::path pdf = FDir / "feld.pdf";
    auto device = NewDevice(pdf);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(std::move(page));
    WritePages(*device, pages);
    ExpectQpdfClean(pdf);
    const auto fields = QpdfFields(pdf);
    ASSERT_TRUE(fields.count("Feld"));
    EXPECT_EQ(fields.at("Feld")["fieldflags"], c.FieldFlags);
    if (c.ValueStored) {
        EXPECT_EQ(fields.at("Feld")["value"], "u:Wilhelmina");
    } else {
        EXPECT_EQ(fields.at("Feld")["value"].dump(), "null");
    }
    const std::string bytes = ReadFile(pdf);
    EXPECT_EQ(bytes.find("/MaxLen 12\r\n") != std::string::npos, c.MaxLength == 12);
    if (!c.ValueStored) {
        EXPECT_THAT(bytes, Not(HasSubstr(TppPDFUtils::BytesToHex("Wilhelmina"))));
        EXPECT_THAT(bytes, Not(HasSubstr("Wilhelmina")));
    }
}

INSTANTIATE_TEST_SUITE_P(Options, TextFieldOptionTest, ::testing::ValuesIn(kTextOptions),
                         [](const auto& info) { return std::string(info.param.Name); });

// PDF/A files carry no annotations: the field's value is drawn as page text instead, and there
// is no interactive form.
TEST_F(FormFieldTest, PdfAHasNoFieldsButShowsTheValues) {
    const fs::path pdf = WriteFieldPdf(FDir / "archiv.pdf", true, [](TppPDFSettings& settings) {
        settings.SetPDFAFormat(TppPDFAFormatType::pafPDFA2);
    });
    ExpectQpdfClean(pdf);
    const std::string bytes = ReadFile(pdf);
    EXPECT_THAT(bytes, Not(HasSubstr("/AcroForm")));
    EXPECT_THAT(bytes, Not(HasSubstr("/Widget")));
    EXPECT_THAT(PdfToText(pdf), HasSubstr("Wilhelmina"));
}

} // namespace
} // namespace korvex
