/*
 * Builds small but complete PDF files in memory to test the font manager. FontDocument asks the
 * manager for fonts the way text drawing would, records the used text and appends text operators
 * to a content stream. Finish then registers content, page tree, page and catalog objects, and
 * lets the manager write its fonts before the cross-reference table and trailer. The tests read
 * single objects back through their recorded offsets, inflate compressed streams with zlib and
 * compare widths with FreeType's unscaled advances. They also run qpdf, pdffonts and pdftotext on
 * temporary copies of the file.
 */
#include "pdf/fonts/pdf_font_manager.h"

#include "pdf/fonts/pdf_font_utils.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace korvex {
namespace {

// An object whose whole text is given up front and written at registration.
class TFixedObject final : public TppPDFObject {
public:
    // An empty body makes Write emit nothing after the base call, so the text can be supplied
    // later through WriteLater once the references it needs exist.
    explicit TFixedObject(std::string body) : FBody(std::move(body)) {}
    // The base Write always runs; only a non-empty body is emitted between WriteObjectStart and
    // WriteObjectEnd.
    void Write(TStream& stream, int32_t number) override {
        TppPDFObject::Write(stream, number);
        if (FBody.empty())
            return;
        WriteObjectStart(stream);
        TppPDFUtils::WriteMem(stream, FBody);
        WriteObjectEnd(stream);
    }
    // Writes through FOutputStream, so it may only be called after the object has been added to
    // the xref and written once.
    void WriteLater(std::string body) {
        FBody = std::move(body);
        TStream& stream = *FOutputStream;
        WriteObjectStart(stream);
        TppPDFUtils::WriteMem(stream, FBody);
        WriteObjectEnd(stream);
    }

private:
    std::string FBody;
};

// One document: fonts are created as the text operators would create them, then saved.
class FontDocument {
public:
    // Defaults to subset embedding with ANSI encoding. The seed makes the manager's subset tags
    // repeat from run to run, and the header line is written first so every object offset follows
    // it.
    explicit FontDocument(int32_t embed = efUseSubset,
                          TppFontEncoding encoding = TppFontEncoding::feAnsi) {
        FSettings.SetEmbedFontOptions(embed);
        FSettings.SetFontEncoding(encoding);
        FXref.SetOutputStream(&FStream);
        FManager.SetRandomSeed(42);
        TppPDFUtils::WriteLine(FStream, "%PDF-1.7");
    }

    // Each call moves the text 20 units down from y 760: FLines 0, 1 and 2 give 760, 740 and 720.
    TppPDFFontSelection Text(const char* face, int32_t style, std::string_view text) {
        TppFont font;
        font.FName = face;
        font.FStyle = style;
        font.FSize = 12;
        // CreateFont returns the existing font when face and style repeat, so several calls can
        // share one font object.
        TppPDFFontSelection selection = FManager.CreateFont(font, text, FSettings, FXref);
        // The characters must be recorded before Finish, because SaveFonts writes widths, subsets
        // and ToUnicode maps from what each font has been told it draws.
        selection.Font->AddUsedText(text);
        FContent += "BT /" + selection.FontName + " 12 Tf 1 0 0 1 40 " +
                    std::to_string(760 - 20 * FLines++) + " Tm " +
                    selection.Font->EncodeText(text) + " Tj ET\r\n";
        return selection;
    }

    // The file: fonts first registered while the page was drawn, written at the end.
    std::string Finish() {
        // The stream is uncompressed, so /Length is simply the byte count of FContent; the CRLF
        // added before endstream is not counted.
        auto& content = FXref.Add(
            std::make_unique<TFixedObject>("<< /Length " + std::to_string(FContent.size()) +
                                           " >>\r\nstream\r\n" + FContent + "\r\nendstream\r\n"));
        // The page tree and the page each need the other's reference, so the tree is registered
        // empty here and filled in by WriteLater once the page exists.
        auto& pages = FXref.Add(std::make_unique<TFixedObject>(""));
        std::string fonts;
        // The page's /Font resources name every font of the manager with its reference, so each
        // name used by a Tf operator resolves.
        for (int32_t i = 0; i < FManager.GetPDFFontCount(); ++i) {
            const TppPDFFont& font = FManager.GetPDFFontForIndex(i);
            fonts += "/" + font.FontName() + " " + font.Reference() + " ";
        }
        auto& page = FXref.Add(std::make_unique<TFixedObject>(
            "<< /Type /Page /Parent " + pages.Reference() +
            " /MediaBox [0 0 612 792] /Resources << /Font << " + fonts + ">> >> /Contents " +
            content.Reference() + " >>\r\n"));
        pages.WriteLater("<< /Type /Pages /Kids [" + page.Reference() + "] /Count 1 >>\r\n");
        auto& catalog = FXref.Add(std::make_unique<TFixedObject>("<< /Type /Catalog /Pages " +
                                                                 pages.Reference() + " >>\r\n"));
        // Fonts got their numbers while the text was drawn but are written only here, so their
        // offsets follow those of the page objects.
        FManager.SaveFonts();
        // The offset is taken before WriteXref because startxref must point at the start of the
        // table.
        const int64_t xrefPosition = FStream.Position();
        FXref.WriteXref(FStream);
        TppPDFUtils::WriteLine(FStream, "trailer");
        // /Size counts one more than the registered objects, for object 0 of the xref table.
        TppPDFUtils::WriteLine(FStream, "<< /Size " + std::to_string(FXref.PDFObjectCount() + 1) +
                                            " /Root " + catalog.Reference() + " >>");
        TppPDFUtils::WriteLine(FStream, "startxref");
        TppPDFUtils::WriteLine(FStream, std::to_string(xrefPosition));
        TppPDFUtils::WriteLine(FStream, "%%EOF");
        const auto& bytes = FStream.Bytes();
        return std::string(bytes.begin(), bytes.end());
    }

    // The text of object n (from "n 0 obj" to "endobj").
    std::string Object(const std::string& file, int32_t number) const {
        // Objects are numbered from 1, so object n sits at index n - 1. The text stops before
        // "endobj", which is why expected bodies end with their last CRLF; without an "endobj" the
        // rest of the file is taken.
        const int64_t offset = FXref.GetPDFObjectForIndex(number - 1).Offset();
        const size_t end = file.find("endobj", size_t(offset));
        return file.substr(size_t(offset), end - size_t(offset));
    }

    // Public so that tests can change settings, call the manager directly and append their own
    // operators to FContent.
    TppPDFSettings FSettings;
    TMemoryStream FStream;
    TppPDFXref FXref;
    TppPDFFontManager FManager;
    std::string FContent;
    // Lines drawn so far; it sets the vertical position of the next line.
    int FLines = 0;
};

// Takes the bytes between "stream\r\n" (8 characters, hence + 8) and the last "\r\nendstream" and
// decompresses them with zlib.
std::string Inflate(std::string_view object) {
    const size_t start = object.find("stream\r\n") + 8;
    const size_t end = object.rfind("\r\nendstream");
    // The 4 MiB buffer caps the inflated size; anything larger makes uncompress fail and the
    // EXPECT reports it.
    std::string out(1 << 22, '\0');
    uLongf outLength = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                         reinterpret_cast<const Bytef*>(object.data() + start), end - start),
              Z_OK);
    out.resize(outLength);
    return out;
}

// What a checking tool printed (both streams), with its exit status when it failed.
std::string RunTool(const std::vector<std::string>& argv) {
    // The exit status is appended only on failure, so a failing check shows it next to the tool's
    // messages.
    const test::TToolRun run = test::RunTool(argv);
    std::string output = run.Output();
    if (run.ExitCode != 0)
        output += "\nexit status " + std::to_string(run.ExitCode);
    return output;
}

// Writes into the system temporary directory under a fixed name and returns the full path for the
// tools.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// With ANSI encoding and no embedding, each style of a face becomes its own simple TrueType font.
// A repeated face and style reuses the first font, and bold is named with a ",Bold" suffix instead
// of being synthesized.
TEST(PdfFontManagerTest, AnsiArialRegularAndBoldAreTwoSimpleTrueTypeFontsWithoutProgram) {
    FontDocument doc;
    const auto regular = doc.Text("Arial", 0, "Hello");
    const auto bold = doc.Text("Arial", fsBold, "World");
    const auto again = doc.Text("Arial", 0, "Hello again");
    EXPECT_EQ(regular.FontName, "Arial");
    EXPECT_EQ(bold.FontName, "Arial,Bold");
    EXPECT_EQ(again.Font, regular.Font);
    EXPECT_FALSE(bold.SyntheticBold);
    ASSERT_EQ(doc.FManager.GetPDFFontCount(), 2);
    EXPECT_EQ(regular.Font->FontType(), TppPDFFontType::pfTrueType);
    // Font, encoding, descriptor, widths, numbered consecutively.
    EXPECT_EQ(regular.Font->ReferenceNumber(), 1);
    EXPECT_EQ(bold.Font->ReferenceNumber(), 5);
    EXPECT_EQ(doc.FXref.PDFObjectCount(), 8);
    // EncodeText writes a literal string, so parentheses and the backslash are escaped.
    EXPECT_EQ(regular.Font->EncodeText("a(b)\\"), "(a\\(b\\)\\\\)");

    const std::string file = doc.Finish();
    EXPECT_EQ(doc.Object(file, 1), "1 0 obj\r\n<< /Type /Font\r\n/Subtype /TrueType\r\n"
                                   "/Name /Arial\r\n/BaseFont /Arial\r\n/FirstChar 32\r\n"
                                   "/LastChar 255\r\n/FontDescriptor 3 0 R\r\n/Widths 4 0 R\r\n"
                                   "/Encoding 2 0 R\r\n>>\r\n");
    EXPECT_EQ(doc.Object(file, 2), "2 0 obj\r\n<< /Type /Encoding\r\n"
                                   "/BaseEncoding /WinAnsiEncoding\r\n>>\r\n");
    const std::string descriptor = doc.Object(file, 3);
    EXPECT_NE(descriptor.find("/FontName /Arial\r\n/Ascent 905.0\r\n/CapHeight 905.0\r\n"
                              "/Descent -212.0\r\n/Flags 32\r\n/FontBBox [ -250.0 -212.0 "),
              std::string::npos)
        << descriptor;
    // With only efUseSubset set, no TrueType program is embedded.
    EXPECT_EQ(file.find("/FontFile2"), std::string::npos);
    // Written at the end: font, descriptor, widths, encoding.
    EXPECT_LT(doc.FXref.GetPDFObjectForIndex(0).Offset(),
              doc.FXref.GetPDFObjectForIndex(2).Offset());
    EXPECT_LT(doc.FXref.GetPDFObjectForIndex(3).Offset(),
              doc.FXref.GetPDFObjectForIndex(1).Offset());
}

// The widths array of object 4 sits on its third line, with one value per code from 32 to 255.
TEST(PdfFontManagerTest, TrueTypeWidthsAreTheAdvancesOfTheFontTablesAtThousandthsOfAnEm) {
    FontDocument doc;
    const auto selection = doc.Text("Arial", 0, "W");
    const std::string file = doc.Finish();
    std::istringstream widths(doc.Object(file, 4));
    std::string line;
    std::getline(widths, line); // "4 0 obj"
    std::getline(widths, line); // "["
    std::getline(widths, line);
    std::vector<double> values;
    std::istringstream numbers(line);
    for (double value; numbers >> value;)
        values.push_back(value);
    ASSERT_EQ(values.size(), 224u); // codes 32 to 255

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, selection.Face->File().Path().c_str(),
                          selection.Face->FaceIndex(), &face),
              0);
    auto expected = [&](char32_t ch) {
        FT_Fixed advance = 0;
        // FT_LOAD_NO_SCALE yields the advance in font units, which are then scaled to 1000 per em.
        // For example, 1139 units in a 2048-unit em give 556.15, rounded to 556.
        FT_Get_Advance(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_SCALE, &advance);
        return std::round(double(advance) * 1000.0 / face->units_per_EM);
    };
    // Byte codes paired with the character WinAnsi gives them; the value sits at index code - 32,
    // so 0x80 is values[96].
    const std::pair<int, char32_t> codes[] = {{32, U' '},        {'W', U'W'},
                                              {'i', U'i'},       {0x80, U'\u20AC'},
                                              {0x97, U'\u2014'}, {0xE9, U'\u00E9'}};
    for (const auto& [code, ch] : codes)
        EXPECT_EQ(values[size_t(code - 32)], expected(ch)) << code;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A non-TrueType face resolves to a standard Type1 name and is not embedded even with efAllFonts,
// so only the font and its encoding are written.
TEST(PdfFontManagerTest, CourierItalicIsTheStandardObliqueFontWithOnlyAnEncoding) {
    FontDocument doc(efAllFonts | efUseSubset);
    const auto selection = doc.Text("Courier", fsItalic, "code");
    EXPECT_EQ(selection.FontName, "Courier-Oblique");
    EXPECT_EQ(selection.Font->FontType(), TppPDFFontType::pfType1);
    EXPECT_FALSE(selection.Font->IsEmbedded());
    EXPECT_EQ(doc.FXref.PDFObjectCount(), 2);
    const std::string file = doc.Finish();
    EXPECT_EQ(doc.Object(file, 1), "1 0 obj\r\n<< /Type /Font\r\n/Subtype /Type1\r\n"
                                   "/Name /Courier-Oblique\r\n/BaseFont /Courier-Oblique\r\n"
                                   "/Encoding 2 0 R\r\n>>\r\n");
}

// An embedded subset gets a six-letter tag before the face name. Later text in the same face
// reuses the font and keeps its tag, and five objects exist, with the program as object 5.
TEST(PdfFontManagerTest, EmbeddedSubsetIsTaggedKeepsItsTagAndCarriesTheProgram) {
    FontDocument doc(efAllFonts | efUseSubset);
    const auto first = doc.Text("Arial", 0, "Page one");
    const auto later = doc.Text("Arial", 0, "Page two, more letters");
    EXPECT_TRUE(std::regex_match(first.FontName, std::regex("[A-Y]{6}\\+Arial"))) << first.FontName;
    EXPECT_EQ(later.FontName, first.FontName);
    EXPECT_EQ(doc.FManager.GetPDFFontCount(), 1);
    EXPECT_EQ(doc.FXref.PDFObjectCount(), 5);
    const std::string file = doc.Finish();
    EXPECT_NE(doc.Object(file, 3).find("/FontFile2 5 0 R\r\n"), std::string::npos);
    const std::string program = doc.Object(file, 5);
    std::smatch match;
    // /Length is the compressed size, which may be padded with blanks; /Length1 must equal the
    // size after inflating.
    ASSERT_TRUE(
        std::regex_search(program, match, std::regex("/Length (\\d+) *\r\n/Length1 (\\d+)\r\n")))
        << program.substr(0, 80);
    const std::string bytes = Inflate(program);
    EXPECT_EQ(std::to_string(bytes.size()), match[2].str());
    // The subset is smaller than the face and keeps the glyph ids of the used letters.
    EXPECT_LT(bytes.size(), first.Face->FontData().size());
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    // A glyph count above the id of a used letter shows that the subset did not renumber glyphs
    // down to a compact range.
    EXPECT_GT(TppPDFFontUtils::MaxpGlyphCount(data), first.Face->GlyphIndex(U't'));
}

// Unicode encoding yields a Type0 font that encodes text as glyph ids. The ToUnicode map lists
// each distinct character once, however often it occurs.
TEST(PdfFontManagerTest, UnicodeGreekIsAType0FontWhoseToUnicodeListsEachCharacterOnce) {
    FontDocument doc(efUseSubset, TppFontEncoding::feUnicode);
    const char* greek = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCE\xB1\xCE\xB8"; // Αθήνα αθ
    const auto selection = doc.Text("Arial", 0, greek);
    EXPECT_EQ(selection.Font->FontType(), TppPDFFontType::pfType0);
    EXPECT_TRUE(std::regex_match(selection.FontName, std::regex("[A-Y]{6}\\+Arial")));
    // Glyph ids, four hex digits per character.
    const std::string encoded = selection.Font->EncodeText(greek);
    // The text has eight characters, counting the blank, so it yields eight 4-digit groups.
    EXPECT_TRUE(std::regex_match(encoded, std::regex("<([0-9A-F]{4}){8}>"))) << encoded;
    // Font, ToUnicode, descendant, descriptor, widths, program, CIDSet.
    EXPECT_EQ(doc.FXref.PDFObjectCount(), 7);

    const std::string file = doc.Finish();
    // The base name of the Type0 font carries the -WinCharSetFFFF suffix and uses the Identity-H
    // encoding with one descendant font.
    EXPECT_NE(doc.Object(file, 1).find("/BaseFont /" + selection.FontName +
                                       "-WinCharSetFFFF\r\n/Encoding /Identity-H\r\n"
                                       "/DescendantFonts [3 0 R]\r\n/ToUnicode 2 0 R\r\n"),
              std::string::npos);
    const std::string cmap = Inflate(doc.Object(file, 2));
    // Α θ ή ν α blank: six distinct characters.
    EXPECT_NE(cmap.find("\r\n6 beginbfrange\r\n"), std::string::npos) << cmap;
    const uint32_t alpha = selection.Face->GlyphIndex(U'\u03B1');
    char entry[32];
    // Each entry maps a one-glyph range, written as the same id twice, to the character's UTF-16
    // value.
    std::snprintf(entry, sizeof entry, "<%04X><%04X><03B1>", alpha, alpha);
    EXPECT_NE(cmap.find(entry), std::string::npos) << cmap;
    EXPECT_NE(doc.Object(file, 4).find("/FontFile2 6 0 R\r\n/CIDSet 7 0 R\r\n"), std::string::npos);
    // The CIDSet holds exactly the used glyphs.
    const std::string cidSet = Inflate(doc.Object(file, 7));
    std::set<uint32_t> bits;
    // Bit i stands for glyph id i, most significant bit first; for instance 0x40 in byte 1 marks
    // glyph 9.
    for (size_t i = 0; i < cidSet.size() * 8; ++i)
        if (uint8_t(cidSet[i / 8]) & (0x80 >> (i % 8)))
            bits.insert(uint32_t(i));
    EXPECT_EQ(bits.size(), 6u);
    EXPECT_TRUE(bits.contains(alpha));
}

// When embedding is on and a face lacks the style, the plain face is used with flags for synthetic
// bold and italic, and the name keeps no style suffix. Without embedding, the style only appears
// as a name suffix, and a face that has the style needs no synthesis.
TEST(PdfFontManagerTest, StylesWithoutAnInstalledFaceAreSyntheticOnlyWhenEmbedded) {
    // Symbola is installed in the regular style only.
    FontDocument embedded(efAllFonts);
    const auto synthetic = embedded.Text("Symbola", fsBold | fsItalic, "abc");
    EXPECT_TRUE(synthetic.SyntheticBold);
    EXPECT_TRUE(synthetic.SyntheticItalic);
    EXPECT_EQ(synthetic.FontName, "Symbola");
    const auto real = embedded.Text("Arial", fsBold | fsItalic, "abc");
    EXPECT_FALSE(real.SyntheticBold || real.SyntheticItalic);
    EXPECT_EQ(real.FontName, "Arial,BoldItalic");

    FontDocument notEmbedded;
    const auto named = notEmbedded.Text("Symbola", fsBold, "abc");
    EXPECT_FALSE(named.SyntheticBold);
    EXPECT_EQ(named.FontName, "Symbola,Bold");
}

// Hebrew text is recorded in logical order but encoded in visual order; the expected ids are built
// from the characters reversed.
TEST(PdfFontManagerTest, RightToLeftTextIsWrittenInVisualOrder) {
    FontDocument doc(efUseSubset, TppFontEncoding::feUnicode);
    const char* hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // שלום
    const auto selection = doc.Text("Arial", 0, hebrew);
    ASSERT_EQ(selection.Font->FontType(), TppPDFFontType::pfType0);
    std::string reversed = "<";
    for (char32_t ch : std::u32string(U"\u05DD\u05D5\u05DC\u05E9")) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", selection.Face->GlyphIndex(ch));
        reversed += hex;
    }
    EXPECT_EQ(selection.Font->EncodeText(hebrew), reversed + ">");
    // Stored whole with a trailing blank.
    ASSERT_EQ(selection.Font->CharList().size(), 1u);
    EXPECT_EQ(selection.Font->CharList()[0], std::u32string(U"\u05E9\u05DC\u05D5\u05DD "));
}

// One file holds a standard Type1 font, a Unicode CID subset and a face forced to ASCII. Forcing
// makes that face a simple TrueType subset even under Unicode encoding. pdftotext must recover
// both texts, which checks the encodings and the ToUnicode map.
TEST(PdfFontManagerTest, DocumentWithEveryKindPassesQpdfAndPdffontsListsTheFonts) {
    FontDocument doc(efAllFonts | efUseSubset, TppFontEncoding::feUnicode);
    doc.FSettings.ForceAsciiFonts().Add("Times New Roman");
    doc.Text("Courier", fsBold, "Courier text");
    const auto greek = doc.Text("Arial", 0, "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1");
    const auto times = doc.Text("Times New Roman", fsItalic, "Roman (ASCII) text");
    const std::string path = WriteTemp("korvex_pdf_fonts_test.pdf", doc.Finish());
    const std::string check = RunTool({"qpdf", "--check", path});
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    const std::string fonts = RunTool({"pdffonts", path});
    EXPECT_NE(fonts.find("Courier-Bold"), std::string::npos) << fonts;
    EXPECT_TRUE(std::regex_search(
        fonts, std::regex(greek.FontName.substr(0, 6) + "\\+Arial-WinCharSetFFFF +CID TrueType")))
        << fonts;
    EXPECT_TRUE(std::regex_search(
        fonts, std::regex(times.FontName.substr(0, 6) + "\\+TimesNewRoman,Italic +TrueType")))
        << fonts;
    const std::string text = RunTool({"pdftotext", path, "-"});
    EXPECT_NE(text.find("\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"), std::string::npos) << text;
    EXPECT_NE(text.find("Roman (ASCII) text"), std::string::npos) << text;
    std::filesystem::remove(path);
}

// CR and LF are not recorded. Characters up to U+00FF and the euro sign are listed once each,
// while kana is appended on every occurrence, even twice within one text. A right-to-left run is
// stored once, whole, with a trailing blank.
TEST(PdfFontManagerTest, UsedCharactersAreListedOnceInOrderOfFirstUse) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Texts;
        std::vector<std::u32string> Expected;
    };
    const TCase cases[] = {
        {"ascii with repeats and line breaks", {"abba\r\n", "cab", "\n"}, {U"a", U"b", U"c"}},
        {"latin-1 and beyond, mixed with ascii",
         {"\xC3\xA4"
          "a\xE2\x82\xAC",
          "a\xC3\xA4\xE2\x82\xAC\xC3\xBF"},
         {U"\u00E4", U"a", U"\u20AC", U"\u00FF"}},
        {"kana every time", {"\xE3\x81\x82x\xE3\x81\x82", "x"}, {U"\u3042", U"x", U"\u3042"}},
        {"a right-to-left run once, whole",
         {"\xD7\xA9\xD7\x9C", "a", "\xD7\xA9\xD7\x9C"},
         {U"\u05E9\u05DC ", U"a"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TppPDFFont::TParams params;
        TppPDFFont font(params);
        for (const std::string& text : c.Texts)
            font.AddUsedText(text);
        EXPECT_EQ(font.CharList(), c.Expected);
    }
    TppPDFFont::TParams params;
    TppPDFFont font(params);
    // Glyph ids are kept once each in order of first use, including 0 and 65535.
    const uint16_t glyphs[] = {7, 300, 7, 0, 300, 65535};
    font.AddUsedGlyphs(glyphs);
    EXPECT_EQ(font.GlyphList(), (std::vector<uint16_t>{7, 300, 0, 65535}));
}

TEST(PdfFontManagerTest, SymbolFontCheckBoxesAreEmbeddedSignsThatReadAsTheirCharacters) {
    // The check-box characters as a check box writes them (code page 1252 in UTF-8), whatever
    // the embedding options; the signs come from the installed stand-in face.
    struct TCase {
        const char* Face;
        const char* Text;
        const char* Sign; // UTF-8
    };
    const TCase cases[] = {
        {"Wingdings", "\xC3\xBE", "\xE2\x98\x91"},   // 254: box with check
        {"Wingdings", "\xC3\xBD", "\xE2\x98\x92"},   // 253: box with x
        {"Wingdings", "\xC3\xBC", "\xE2\x9C\x94"},   // 252: check mark
        {"Wingdings", "\xC3\xBB", "\xE2\x9C\x98"},   // 251: x mark
        {"Wingdings", "\xC2\xA8", "\xE2\x98\x90"},   // 168: empty box
        {"Wingdings", "n", "\xE2\x96\xA0"},          // 110: grayed
        {"Wingdings 2", "\xC2\xA9", "\xE2\x96\xA3"}, // grayed with Wingdings 2
    };
    // No embedding options are set, yet symbol-charset faces still come out as embedded Type0
    // subsets.
    FontDocument doc(0, TppFontEncoding::feAnsi);
    std::string signs;
    TppPDFFontSelection wingdings;
    for (const TCase& c : cases) {
        TppFont font;
        font.FName = c.Face;
        // SYMBOL_CHARSET is what selects the symbol handling; no style is set.
        font.FCharset = SYMBOL_CHARSET;
        font.FSize = 24;
        const TppPDFFontSelection selection =
            doc.FManager.CreateFont(font, c.Text, doc.FSettings, doc.FXref);
        selection.Font->AddUsedText(c.Text);
        const std::string encoded = selection.Font->EncodeText(c.Text);
        // Each text is a single character, so it encodes to exactly one 4-digit glyph id.
        EXPECT_TRUE(std::regex_match(encoded, std::regex("<[0-9A-F]{4}>"))) << c.Text << encoded;
        doc.FContent += "BT /" + selection.FontName + " 24 Tf 1 0 0 1 40 " +
                        std::to_string(760 - 30 * doc.FLines++) + " Tm " + encoded + " Tj ET\r\n";
        signs += std::string(c.Sign) + "\n";
        if (std::string_view(c.Face) == "Wingdings")
            wingdings = selection;
    }
    // All cases of one face share a font, so two faces give two fonts.
    ASSERT_EQ(doc.FManager.GetPDFFontCount(), 2);
    EXPECT_EQ(wingdings.Font->FontType(), TppPDFFontType::pfType0);
    EXPECT_TRUE(wingdings.Font->GetUseSubset());
    EXPECT_TRUE(std::regex_match(wingdings.FontName, std::regex("[A-Y]{6}\\+Wingdings")));

    const std::string path = WriteTemp("korvex_pdf_symbol_fonts_test.pdf", doc.Finish());
    const std::string check = RunTool({"qpdf", "--check", path});
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    const std::string fonts = RunTool({"pdffonts", path});
    for (const char* face : {"Wingdings", "Wingdings2"})
        EXPECT_TRUE(std::regex_search(fonts, std::regex(std::string("[A-Y]{6}\\+") + face +
                                                        "-WinCharSetFFFF +CID TrueType +"
                                                        "Identity-H +yes +yes +yes")))
            << face << "\n"
            << fonts;
    std::string text = RunTool({"pdftotext", "-nopgbrk", path, "-"});
    // Blanks are removed and the loop leaves one final newline, so the text compares line by line
    // with the signs, which end in "\n".
    std::erase(text, ' ');
    while (text.ends_with("\n\n"))
        text.pop_back();
    EXPECT_EQ(text, signs);
    std::filesystem::remove(path);
}

// CreateFont is called without AddUsedText, so the font has no used characters. Objects 1 to 5 are
// the font, ToUnicode, descendant, descriptor and widths, and the widths object is an empty array.
TEST(PdfFontManagerTest, AType0FontWithoutUsedCharactersStillWritesItsWidths) {
    // A font registered for a text whose glyphs all went missing: the descendant's /W must
    // still name an object of the file.
    FontDocument doc(efUseSubset, TppFontEncoding::feUnicode);
    TppFont font;
    font.FName = "Arial";
    font.FSize = 12;
    const auto selection = doc.FManager.CreateFont(font, "\xCE\xB1", doc.FSettings, doc.FXref);
    ASSERT_EQ(selection.Font->FontType(), TppPDFFontType::pfType0);
    const std::string file = doc.Finish();
    EXPECT_NE(doc.Object(file, 3).find("/W 5 0 R"), std::string::npos);
    EXPECT_EQ(doc.Object(file, 5), "5 0 obj\r\n[ ]\r\n");
    const std::string check = RunTool({"qpdf", "--check", WriteTemp("leere-breiten.pdf", file)});
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

} // namespace
} // namespace korvex
