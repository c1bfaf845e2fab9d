// Rich text in PDF files arrives through the metafile replay as text in embedded fonts, so
// that an independent reader (poppler) extracts it.
#include "pdf/writer/pdf_test_support.h"

#include "richtext/draw_rich_text.h"
#include "richtext/registration.h"

#include "output/notices.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace korvex {
namespace {

using namespace pdftest;

// Adds a rich text command 150000 wide and 30000 high at x 20000 and the given top, covering the
// whole text (start 0, end -1 for "to the end"). The reference is taken before ownership moves to
// the page, so callers can still set fields such as the colour afterwards.
TppDrawRichText& AddRichText(TppPage& page, const std::string& rtf, int32_t top) {
    auto command = std::make_unique<TppDrawRichText>();
    command->SetBounds(20000, top, 150000, 30000);
    command->SetRTFText(rtf);
    command->FStartCharPos = 0;
    command->FEndCharPos = -1;
    auto& ref = *command;
    page.AddDrawCommand(std::move(command));
    return ref;
}

TEST(RichTextPdf, RemarksAreTextInEmbeddedFonts) {
    RegisterRichTextClasses();
    const fs::path file = FreshFolder("richtext") / "bemerkungen.pdf";
    auto device = NewDevice(file);
    TppPDFSettings settings;
    // Every font is embedded as a subset, which is what the later check of the embedded column in
    // the pdffonts output depends on.
    settings.SetEmbedFontOptions(efAllFonts | efUseSubset);
    device->SetPDFSettings(settings);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddRichText(*pages.back(),
                "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
                "Roman;}}\\f0\\fs22 Teilnahme an der {\\b Theater-AG} und am {\\i "
                "Sch\\'fclerrat}.\\par\\f1 Zweite Zeile mit \\u8364? Beitrag.\\par}",
                20000);
    WritePages(*device, pages);
    ExpectQpdfClean(file);
    const std::string text = PdfToText(file);
    EXPECT_NE(text.find("Teilnahme an der Theater-AG und am Schülerrat."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Zweite Zeile mit € Beitrag."), std::string::npos) << text;
    // Paragraph order survives the replay: the first paragraph's text comes before the second's.
    EXPECT_LT(text.find("Teilnahme"), text.find("Zweite"));
    // Text, not a picture of it; every font embedded.
    EXPECT_EQ(ReadFile(file).find("/Subtype /Image"), std::string::npos);
    const TToolResult fonts = RunTool({"pdffonts", file.string()});
    ASSERT_EQ(fonts.Status, 0) << fonts.Output;
    EXPECT_NE(fonts.Output.find("Arial"), std::string::npos) << fonts.Output;
    EXPECT_NE(fonts.Output.find("Times"), std::string::npos) << fonts.Output;
    // Rows after the header: name, type, encoding, then "yes" in the embedded column.
    std::istringstream rows(fonts.Output);
    std::string row;
    int fontRows = 0;
    // The first two lines are the pdffonts column header and its rule, so counting starts at the
    // third line; blank lines are ignored.
    for (int i = 0; std::getline(rows, row); ++i) {
        if (i < 2 || row.empty())
            continue;
        ++fontRows;
        EXPECT_TRUE(std::regex_search(row, std::regex("TrueType +\\S+ +yes "))) << row;
    }
    // Four rows match the four font and style combinations the RTF uses: Arial plain, bold and
    // italic, and Times New Roman plain.
    EXPECT_EQ(fontRows, 4) << fonts.Output;
}

// A command whose RTF cannot be read fails on its own: the text drawn before and after it on the
// same page is still written, and exactly one notice gives the reason together with the page
// number.
TEST(RichTextPdf, UnreadableRtfIsReportedAndTheRestOfThePageWritten) {
    RegisterRichTextClasses();
    const fs::path file = FreshFolder("richtext-bad") / "kaputt.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddText(*pages.back(), "Vor der Bemerkung", 20000, 10000);
    // "{\rtf1" followed by 300 open braces nests deeper than the 200-level limit; the colour is
    // set on the failing command itself.
    AddRichText(*pages.back(), "{\\rtf1" + std::string(300, '{') + "x", 20000).FColor = clYellow;
    AddText(*pages.back(), "Nach der Bemerkung", 20000, 60000);
    std::vector<std::string> notices;
    // Notices are collected through a temporary handler, and the previous handler is restored
    // straight after writing so that later tests get it back.
    const TOutputNoticeHandler previous =
        SetOutputNoticeHandler([&](const std::string& message) { notices.push_back(message); });
    WritePages(*device, pages);
    SetOutputNoticeHandler(previous);
    // Even with the failed command, the written file must still pass the qpdf check.
    ExpectQpdfClean(file);
    const std::string text = PdfToText(file);
    EXPECT_NE(text.find("Vor der Bemerkung"), std::string::npos) << text;
    EXPECT_NE(text.find("Nach der Bemerkung"), std::string::npos) << text;
    ASSERT_EQ(notices.size(), 1u);
    // The notice is the reader's own message prefixed with the page as "Seite 1: " and then the
    // command's class name.
    EXPECT_EQ(notices[0], "Seite 1: TppDrawRichText: Die RTF-Gruppen sind tiefer als 200 Ebenen "
                          "verschachtelt.");
}

} // namespace
} // namespace korvex
