/*
 * Checks how the font catalog resolves requested face names to installed files, and how the faces
 * built from them report metrics and map characters. A table of common Windows face names drives
 * one parameterised test through `FontCatalog::Instance().Locate`, which returns a
 * `TFontLocation`. Other tests build faces with `FontFace::Get` from a `TLogFont` and inspect the
 * text metric, the glyph outlines and `MapChar`. Together they cover unknown names falling back by
 * kind, styles a family lacks being synthesised, symbol-font codes, and unreadable files raising
 * `EKorvexError`.
 */
#include "platform/font/font_catalog.h"

#include "font_test_util.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// One substitution case: the name asked for, the requested weight and italic flag, and the family
// and file the catalog is expected to choose; `Name` becomes the test's name.
struct TSubstitutionCase {
    const char* Name;
    const char* Requested;
    int32_t Weight;
    bool Italic;
    const char* Family;
    const char* FileName; // file name inside its folder
};

// Carries no state: every case brings all its data through `GetParam`.
class FontSubstitution : public testing::TestWithParam<TSubstitutionCase> {};

TEST_P(FontSubstitution, ResolvesToTheInstalledFace) {
    const TSubstitutionCase& c = GetParam();
    // Each listed face has a real file for the requested style, so none of the synthetic flags may
    // be set.
    TFontLocation location = FontCatalog::Instance().Locate(c.Requested, c.Weight, c.Italic);
    EXPECT_EQ(location.FamilyName, c.Family);
    EXPECT_EQ(location.RequestedName, c.Requested);
    // The leading slash keeps a path whose file name merely ends in the expected text, such as a
    // prefixed copy, from matching; the actual path is printed on failure.
    EXPECT_TRUE(location.FilePath.ends_with(std::string("/") + c.FileName)) << location.FilePath;
    EXPECT_FALSE(location.SyntheticBold);
    EXPECT_FALSE(location.SyntheticItalic);
    EXPECT_EQ(location.SymbolFont, TSymbolFont::sfNone);
}

// The lambda names each instance after its `Name` field, which holds no spaces for that reason.
// "ArialLowerCase" expects a lowercase name and weight 0 to give the regular file.
// "InstalledFaceKept" expects a face that is installed to be returned under its own family.
INSTANTIATE_TEST_SUITE_P(
    WindowsFaces, FontSubstitution,
    testing::Values(
        TSubstitutionCase{"Arial", "Arial", 400, false, "Liberation Sans",
                          "LiberationSans-Regular.ttf"},
        TSubstitutionCase{"ArialLowerCase", "arial", 0, false, "Liberation Sans",
                          "LiberationSans-Regular.ttf"},
        TSubstitutionCase{"ArialBoldItalic", "Arial", 700, true, "Liberation Sans",
                          "LiberationSans-BoldItalic.ttf"},
        TSubstitutionCase{"Helvetica", "Helvetica", 400, false, "Liberation Sans",
                          "LiberationSans-Regular.ttf"},
        TSubstitutionCase{"MSSansSerif", "MS Sans Serif", 400, false, "Liberation Sans",
                          "LiberationSans-Regular.ttf"},
        TSubstitutionCase{"MicrosoftSansSerif", "Microsoft Sans Serif", 700, false,
                          "Liberation Sans", "LiberationSans-Bold.ttf"},
        TSubstitutionCase{"TimesNewRoman", "Times New Roman", 400, false, "Liberation Serif",
                          "LiberationSerif-Regular.ttf"},
        TSubstitutionCase{"Times", "Times", 400, true, "Liberation Serif",
                          "LiberationSerif-Italic.ttf"},
        TSubstitutionCase{"MSSerif", "MS Serif", 400, false, "Liberation Serif",
                          "LiberationSerif-Regular.ttf"},
        TSubstitutionCase{"CourierNew", "Courier New", 400, false, "Liberation Mono",
                          "LiberationMono-Regular.ttf"},
        TSubstitutionCase{"Courier", "Courier", 700, false, "Liberation Mono",
                          "LiberationMono-Bold.ttf"},
        TSubstitutionCase{"Calibri", "Calibri", 400, false, "Carlito", "Carlito-Regular.ttf"},
        TSubstitutionCase{"Cambria", "Cambria", 700, false, "Caladea", "Caladea-Bold.ttf"},
        TSubstitutionCase{"Tahoma", "Tahoma", 400, false, "DejaVu Sans", "DejaVuSans.ttf"},
        TSubstitutionCase{"Verdana", "Verdana", 400, false, "DejaVu Sans", "DejaVuSans.ttf"},
        TSubstitutionCase{"SegoeUI", "Segoe UI", 700, false, "DejaVu Sans", "DejaVuSans-Bold.ttf"},
        TSubstitutionCase{"InstalledFaceKept", "DejaVu Serif", 400, false, "DejaVu Serif",
                          "DejaVuSerif.ttf"}),
    [](const testing::TestParamInfo<TSubstitutionCase>& info) { return info.param.Name; });

// Unknown faces go to the nearest kind; the kind shows in the pitch and family bits that the
// chosen face's own tables give.
TEST(FontCatalog, UnknownFacesGoToTheNearestKind) {
    // Each case gives a face name, the pitch and family bits put into the request, and the family
    // bits the chosen face must report.
    struct {
        const char* Face;
        uint8_t PitchAndFamily;
        uint8_t ExpectedFamily;
    } cases[] = {
        {"Frobnitz Grotesk", 0, kFfSwiss},     {"Frobnitz", kVariablePitch | kFfRoman, kFfRoman},
        {"Frobnitz Typewriter", 0, kFfModern}, {"Frobnitz", kFixedPitch, kFfModern},
        {"Old Times Book", 0, kFfRoman},
    };
    for (const auto& c : cases) {
        // A negative height asks for the em size in pixels, as the metrics tests check with
        // `EmPixels`.
        TLogFont font = LogFont(-1000, c.Face);
        font.PitchAndFamily = c.PitchAndFamily;
        auto face = FontFace::Get(font);
        // The mask keeps the family nibble and drops the pitch bits below it. The cases expect a
        // name word to decide when no bits are given, so "Typewriter" leads to modern. With no
        // family, a fixed pitch alone also leads to modern.
        EXPECT_EQ(face->TextMetric().tmPitchAndFamily & 0xF0, c.ExpectedFamily)
            << c.Face << " -> " << face->Location().FamilyName;
        // The requested name is kept even though the chosen family differs from it.
        EXPECT_EQ(face->Location().RequestedName, c.Face);
    }
}

TEST(FontCatalog, InstalledStyles) {
    // Arial is answered through its substitute family, which has all four styles; Symbola has only
    // a regular file.
    TFontStyles arial = FontCatalog::Instance().InstalledStyles("Arial");
    EXPECT_TRUE(arial.Regular && arial.Bold && arial.Italic && arial.BoldItalic);
    TFontStyles symbola = FontCatalog::Instance().InstalledStyles("Symbola");
    EXPECT_TRUE(symbola.Regular);
    EXPECT_FALSE(symbola.Bold || symbola.Italic || symbola.BoldItalic);
}

TEST(FontCatalog, StylesMissingFromTheFamilyAreSynthesised) {
    // Symbola has no bold or italic file, so `Locate` must flag both styles for synthesis.
    TFontLocation location = FontCatalog::Instance().Locate("Symbola", kFwBold, true);
    EXPECT_TRUE(location.SyntheticBold);
    EXPECT_TRUE(location.SyntheticItalic);
    auto bold = FontFace::Get(LogFont(-40, "Symbola", kFwBold, true));
    auto plain = FontFace::Get(LogFont(-40, "Symbola"));
    // The metric reports the requested weight and slant even though the file is regular.
    EXPECT_EQ(bold->TextMetric().tmWeight, kFwBold);
    EXPECT_NE(bold->TextMetric().tmItalic, 0);
    TBoundsSink boldBox, plainBox;
    bold->GlyphOutline(bold->GlyphIndex(U'I'), boldBox);
    plain->GlyphOutline(plain->GlyphIndex(U'I'), plainBox);
    // The extra pixel of margin at 40 px keeps rounding noise from passing for emboldening.
    EXPECT_GT(boldBox.Width(), plainBox.Width() + 1.0);
}

// The check-box signs of the Wingdings fonts, as plain codes and in the private-use form.
TEST(FontCatalog, SymbolFontCodesShowTheirSigns) {
    // Each case gives a face, a code as written in symbol-charset text, and the Unicode sign
    // `MapChar` should return for it.
    struct {
        const char* Face;
        char32_t Code;
        char32_t Unicode;
    } cases[] = {
        {"Wingdings", 254, U'\u2611'},    {"Wingdings", 253, U'\u2612'},
        {"Wingdings", 252, U'\u2714'},    {"Wingdings", 251, U'\u2718'},
        {"Wingdings", 168, U'\u2610'},    {"Wingdings", 110, U'\u25A0'},
        {"Wingdings 2", 0xA9, U'\u25A3'}, {"Symbol", U'a', U'\u03B1'},
        {"Symbol", U'W', U'\u03A9'},
    };
    for (const auto& c : cases) {
        TLogFont font = LogFont(-20, c.Face);
        // Requesting the symbol charset asks for the face's symbol encoding, and the metric must
        // echo that charset.
        font.CharSet = kSymbolCharset;
        auto face = FontFace::Get(font);
        SCOPED_TRACE(std::string(c.Face) + " " + std::to_string(uint32_t(c.Code)) + " in " +
                     face->Location().FamilyName);
        EXPECT_EQ(face->TextMetric().tmCharSet, kSymbolCharset);
        // Symbol fonts place their codes at 0xF000 plus the byte, so both forms are tried; for
        // example, 254 and 0xF0FE must both give U+2611.
        for (char32_t code : {c.Code, char32_t(0xF000 + c.Code)}) {
            EXPECT_EQ(face->MapChar(code), c.Unicode);
            uint32_t glyph = face->GlyphIndex(code);
            // Glyph 0 is the missing-glyph box, so the outline checks below would prove nothing.
            ASSERT_NE(glyph, 0u);
            TBoundsSink box;
            face->GlyphOutline(glyph, box);
            // More than 3 px in each direction at 20 px shows that a drawn sign was found rather
            // than an empty glyph.
            EXPECT_GT(box.Width(), 3.0);
            EXPECT_GT(box.Height(), 3.0);
        }
    }
    // Text converted from code page 1252: "Œ" is byte 0x8C, the first negative circled digit.
    auto wingdings = FontFace::Get(LogFont(-20, "Wingdings"));
    EXPECT_EQ(wingdings->MapChar(U'\u0152'), U'\u2776');
    // A character beyond the symbol range passes through unchanged.
    EXPECT_EQ(wingdings->MapChar(U'\u4E00'), U'\u4E00');
    // Outside the symbol fonts nothing is mapped.
    auto arial = FontFace::Get(LogFont(-20, "Arial"));
    EXPECT_EQ(arial->MapChar(254), char32_t(254));
}

TEST(FontCatalog, UnreadableFontFileIsRefused) {
    EXPECT_THROW(FontCatalog::Instance().AddFontFile("/nonexistent/font.ttf"), EKorvexError);
    EXPECT_THROW(FontFace::FromFile("/nonexistent/font.ttf", 0, LogFont(-10)), EKorvexError);
    // Index 3 names a face this file does not hold, so the load must fail as well.
    EXPECT_THROW(FontFace::FromFile(LiberationFile("LiberationSans-Regular.ttf"), 3, LogFont(-10)),
                 EKorvexError);
}

} // namespace
} // namespace korvex
