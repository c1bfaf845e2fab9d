/*
 * Writes a small two-page archive into a fresh folder and checks WriteArchiveTexts. Each text of a
 * page is printed on its own line in reading order, and a form feed comes before each later page.
 * A parsed page list limits the output to the chosen pages. Position decides the order, not the
 * order in which texts were added. For example, "oben links" at top 1000, left 1000 comes before
 * "oben rechts" at top 1000, left 90000, and both come before "unten links" at top 50000. Memo
 * lines, the check box, and the chosen range of the rich text come out as separate lines.
 */
#include "cli/text_command.h"

#include "test_archive.h"

#include "app/startup.h"
#include "model/draw_text.h"
#include "model/own_commands.h"
#include "richtext/draw_rich_text.h"
#include "support/archive_builder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Every text gets the same 30000 by 4000 box, so only its position and its text vary.
void AddText(TppPage& page, int32_t left, int32_t top, const std::string& text) {
    auto t = std::make_unique<TppDrawText>();
    t->SetBounds(left, top, 30000, 4000);
    t->FText = text;
    page.AddDrawCommand(std::move(t));
}

// Page 1 holds its texts out of reading order, a wrapped memo whose paragraph mark must not
// show, a check box and a rich text whose range ends before its last paragraph; page 2 one
// text.
fs::path WriteTextArchive() {
    const fs::path file = testing::FreshFolder("text") / "texte.raf";
    test::TArchiveBuilder archive;
    TppPage& first = archive.AddPage();
    AddText(first, 1000, 50000, "unten links");
    AddText(first, 90000, 1000, "oben rechts");
    AddText(first, 1000, 1000, "oben links");
    auto memo = std::make_unique<TppDrawText>();
    memo->SetBounds(1000, 20000, 80000, 8000);
    memo->FWrappedText.Add("erste Zeile");
    // The expected output shows this line as plain "letzte Zeile", without the suffix that follows
    // it here.
    memo->FWrappedText.Add("letzte Zeile$\xC2\xB6");
    first.AddDrawCommand(std::move(memo));
    auto box = std::make_unique<TmyDrawCheckBox>();
    box->SetBounds(1000, 30000, 4000, 4000);
    box->FText = "\xC3\xBE";
    // The expected output shows the check box's FBooleanText, "Ja", rather than its FText.
    box->FBooleanText = "Ja";
    first.AddDrawCommand(std::move(box));
    auto rich = std::make_unique<TppDrawRichText>();
    rich->SetBounds(1000, 40000, 80000, 8000);
    rich->SetRTFText("{\\rtf1\\ansi erste {\\b fette}\\par zw\\'f6lf\\par dritte\\par}");
    // Positions count into the plain text "erste fette", then a paragraph mark, "zwölf", another
    // mark, "dritte". Position 6 is just after "erste " and so starts "fette". The end is 6 + 5 +
    // 1 + 5 + 1 = 18: "fette", its mark, "zwölf" and its mark. That is why "dritte" does not
    // appear in the output.
    rich->FStartCharPos = 6; // "fette"
    rich->FEndCharPos = 6 + 5 + 1 + 5 + 1;
    first.AddDrawCommand(std::move(rich));
    AddText(archive.AddPage(), 1000, 1000, "Seite zwei");
    archive.Write(file);
    return file;
}

TEST(TextCommand, TextsComeInReadingOrderWithAFormFeedBetweenPages) {
    InitializeKorvex();
    const fs::path file = WriteTextArchive();
    std::ostringstream all;
    WriteArchiveTexts(all, file.string(), {});
    EXPECT_EQ(all.str(),
              "oben links\noben rechts\nerste Zeile\nletzte Zeile\nJa\nfette\nzw\xC3\xB6lf\nunten "
              "links\n\fSeite zwei\n");
    std::ostringstream second;
    // With page 2 alone, the output has no leading form feed.
    WriteArchiveTexts(second, file.string(), ParsePageList("2"));
    EXPECT_EQ(second.str(), "Seite zwei\n");
}

} // namespace
} // namespace korvex
