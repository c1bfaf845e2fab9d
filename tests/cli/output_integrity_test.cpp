// What the runs promise their users, checked through the built program: merging never loses
// pages or sources, a run reports only files it wrote, page numbers are those of the page, and
// every character of a text reaches the PDF as it reaches our own rendering.

#include "run_cli.h"
#include "test_archive.h"

#include "pdf/writer/pdf_test_support.h"
#include "support/archive_builder.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "model/draw_text.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using pdftest::RunTool;
using testing::ReadText;
using testing::RunCli;
using testing::TRunResult;

// An archive of `pages` A4 pages; fill adds the draw commands of page n.
void WriteArchive(const fs::path& file, int pages,
                  const std::function<void(TppPage&, int)>& fill = nullptr) {
    // Each page gets a text naming the file's stem and its page number at (20000, 20000), such as
    // "quelle0 Seite 2", so later output shows which source and page it came from; fill then adds
    // its commands after that text.
    test::TArchiveBuilder::WritePages(
        file, pages,
        [&](TppPage& page, int32_t n) {
            test::TArchiveBuilder::AddText(
                page, file.stem().string() + " Seite " + std::to_string(n), 20000, 20000);
            // fill defaults to null, so a plain archive carries only the label text.
            if (fill)
                fill(page, n);
        },
        "Probe");
}

// An archive that holds no page: the 9-byte header alone ("RAF64", index end 9).
void WriteEmptyArchive(const fs::path& file) {
    // The temporary stream writes exactly these nine bytes, keeping the zero bytes because the
    // count is given, and closes the file at the end of the statement.
    std::ofstream(file, std::ios::binary).write("RAF64\x09\x00\x00\x00", 9);
}

// Counts pages by reading the archive back through the program's own reader, not from what the
// command printed.
int32_t PageCount(const fs::path& file) {
    TppArchiveReader reader;
    reader.SetArchiveFileName(file.string());
    return reader.ArchivePageCount();
}

// The extra options go in front of the file, and "-" sends the text to standard output; a nonzero
// status is recorded as a failure, but the output is still returned.
std::string PdfText(const fs::path& pdf, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{"pdftotext"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {pdf.string(), "-"});
    const pdftest::TToolResult run = RunTool(argv);
    EXPECT_EQ(run.Status, 0) << run.Output;
    return run.Output;
}

class OutputIntegrityTest : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, so tests do not see each other's files; the test
    // stops early if the program under test was not built.
    void SetUp() override {
        InitializeKorvex();
        ASSERT_TRUE(fs::exists(KORVEX_CLI_PROGRAM)) << "korvex-cli is not built";
        FFolder =
            testing::FreshFolder(std::string("integrity-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path F(const std::string& name) const { return FFolder / name; }
    fs::path FFolder;
};

// --- merge --------------------------------------------------------------------------------

struct TMergeCase {
    const char* Name;
    std::vector<int> Sources; // page count of each source; 0 = an archive without pages
    // When true, the first source is also the output, so the merge must keep it and delete only
    // the others.
    bool TargetIsFirstSource;
    int ExitCode;
    int Pages; // pages of the target afterwards (-1: no target file)
};

class MergeTest : public OutputIntegrityTest, public ::testing::WithParamInterface<TMergeCase> {};

// Builds the sources, runs one merge with --delete-sources, then checks the exit code, the page
// count of the target, which sources remain and the order of the page labels.
TEST_P(MergeTest, EmptySourcesAddNothingAndSourcesGoOnlyAfterSuccess) {
    const TMergeCase& c = GetParam();
    // --delete-sources makes the program remove the sources, so the test can check they vanish
    // only when a target was written.
    std::vector<std::string> arguments{"merge", "--delete-sources", "--out"};
    std::vector<fs::path> sources;
    for (size_t i = 0; i < c.Sources.size(); ++i) {
        sources.push_back(F("quelle" + std::to_string(i) + ".raf"));
        if (c.Sources[i] == 0)
            WriteEmptyArchive(sources.back());
        else
            WriteArchive(sources.back(), c.Sources[i]);
    }
    const fs::path target = c.TargetIsFirstSource ? sources.front() : F("ziel.raf");
    // A separate target starts with plain text, so a failed merge that leaves it alone can be
    // recognised by its content.
    if (!c.TargetIsFirstSource)
        std::ofstream(target) << "alter Inhalt";
    arguments.push_back(target.string());
    for (const fs::path& source : sources)
        arguments.push_back(source.string());

    const TRunResult run = RunCli(arguments, FFolder);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    // Pages -1 marks the case where no source has pages: the target keeps its old text, the error
    // says no archive holds pages, and every source stays.
    if (c.Pages < 0) {
        EXPECT_EQ(ReadText(target), "alter Inhalt")
            << "a merge that writes nothing keeps the old file";
        EXPECT_NE(run.Err.find("Keines der Archive enthält Seiten"), std::string::npos) << run.Err;
        for (const fs::path& source : sources)
            EXPECT_TRUE(fs::exists(source)) << source;
        return;
    }
    EXPECT_EQ(PageCount(target), c.Pages);
    // After success every source is gone except the one that is also the target.
    for (const fs::path& source : sources)
        if (source != target) {
            EXPECT_FALSE(fs::exists(source)) << source;
        }
    // The pages arrive in source order, numbered anew.
    const TRunResult text = RunCli({"text", target.string()}, FFolder);
    // expected counts all source pages, and at only moves forward, so a label found before an
    // earlier one fails the order check. For sources {2, 0, 3} the search is quelle0 Seite 1 and
    // 2, then quelle2 Seite 1 to 3, totalling 5.
    int expected = 0;
    size_t at = 0;
    for (size_t i = 0; i < c.Sources.size(); ++i)
        for (int n = 1; n <= c.Sources[i]; ++n) {
            ++expected;
            const std::string line = "quelle" + std::to_string(i) + " Seite " + std::to_string(n);
            at = text.Out.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << " missing or out of order in\n" << text.Out;
        }
    EXPECT_EQ(expected, c.Pages);
}

// AllEmpty is the only case that fails, with exit code 1 and no target written; TargetIsASource
// merges 2 + 1 pages into the first source.
INSTANTIATE_TEST_SUITE_P(Cases, MergeTest,
                         ::testing::Values(TMergeCase{"EmptyInTheMiddle", {2, 0, 3}, false, 0, 5},
                                           TMergeCase{"EmptyFirst", {0, 2}, false, 0, 2},
                                           TMergeCase{"EmptyLast", {3, 0}, false, 0, 3},
                                           TMergeCase{"AllEmpty", {0, 0}, false, 1, -1},
                                           TMergeCase{"TargetIsASource", {2, 1}, true, 0, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- runs ---------------------------------------------------------------------------------

TEST_F(OutputIntegrityTest, APdfRunReportsOnlyTheFilesItWrote) {
    // x.raf holds no pages and an old x.pdf already sits in the output folder; after the run that
    // old file must be gone and must not be reported.
    fs::create_directories(F("a"));
    fs::create_directories(F("b"));
    fs::create_directories(F("aus"));
    WriteEmptyArchive(F("a/x.raf"));
    WriteArchive(F("b/y.raf"), 2);
    std::ofstream(F("aus/x.pdf")) << "alt";

    const TRunResult run = RunCli({"pdf", "--quiet", "--out-dir", F("aus").string(),
                                   F("a/x.raf").string(), F("b/y.raf").string()},
                                  FFolder);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // With --quiet only the per-file results remain: the empty archive is reported as writing
    // nothing, and y.raf maps to y.pdf.
    EXPECT_EQ(run.Out, "x.raf: enthält keine Seiten – keine Datei geschrieben\ny.raf -> y.pdf\n");
    EXPECT_FALSE(fs::exists(F("aus/x.pdf"))) << "an older file must not pass for the output";
    // The pages of y.raf carry the label "y Seite n" from WriteArchive.
    EXPECT_NE(PdfText(F("aus/y.pdf")).find("y Seite 2"), std::string::npos);
}

// --- calculated page numbers --------------------------------------------------------------

TEST_F(OutputIntegrityTest, CalculatedPageNumbersAreThoseOfThePage) {
    struct TCalc {
        TppCalcType Type;
        const char* Expected; // on page 2 of 3
    };
    const TCalc calcs[] = {{TppCalcType::ctPageSetDesc, "Seite 2 von 3"},
                           {TppCalcType::ctPageSet, "2 von 3"},
                           {TppCalcType::ctPageCount, "Anzahl 3"},
                           {TppCalcType::ctPageNoDesc, "Nummer Seite 2"}};
    // All three pages get the same four calculated fields, stacked 10000 units apart from 40000,
    // so only their evaluated values differ from page to page.
    WriteArchive(F("zahlen.raf"), 3, [&](TppPage& page, int) {
        int32_t top = 40000;
        for (const TCalc& calc : calcs) {
            if (calc.Type == TppCalcType::ctPageCount || calc.Type == TppCalcType::ctPageNoDesc) {
                // A label in front, so that the bare number is found on its own line.
                auto label = std::make_unique<TppDrawText>();
                label->SetBounds(20000, top, 30000, 6000);
                label->FText = calc.Type == TppCalcType::ctPageCount ? "Anzahl" : "Nummer";
                page.AddDrawCommand(std::move(label));
            }
            auto text = std::make_unique<TppDrawCalc>();
            text->SetBounds(60000, top, 60000, 6000);
            text->FCalcType = calc.Type;
            text->FText = "CALCSET"; // what a producer stores before the page count is known
            page.AddDrawCommand(std::move(text));
            top += 10000;
        }
    });
    // Only page 2 is rendered, so an expected value such as "2 von 3" shows the number comes from
    // the page itself and the total from the archive.
    const TRunResult text = RunCli({"text", "--pages", "2", F("zahlen.raf").string()}, FFolder);
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_EQ(text.Out.find("CALCSET"), std::string::npos) << text.Out;
    ASSERT_EQ(RunCli({"pdf", "--quiet", F("zahlen.raf").string()}, FFolder).ExitCode, 0);
    // -layout keeps each label and its number on one line, so the same pattern can match both
    // renderings.
    const std::string pdf = PdfText(F("zahlen.pdf"), {"-f", "2", "-l", "2", "-layout"});
    for (const TCalc& calc : calcs) {
        SCOPED_TRACE(calc.Expected);
        // Each blank of the expected text becomes \s+, so "Seite 2 von 3" matches however many
        // spaces either rendering puts between the words.
        const std::regex line(
            std::regex_replace(std::string(calc.Expected), std::regex(" "), "\\s+"));
        EXPECT_TRUE(std::regex_search(text.Out, line)) << text.Out;
        EXPECT_TRUE(std::regex_search(pdf, line)) << pdf;
    }
    EXPECT_EQ(pdf.find("CALCSET"), std::string::npos) << pdf;
}

// --- every script our fonts cover ---------------------------------------------------------

struct TScriptCase {
    const char* Name;
    const char* Face;
    // Only the rows with 162 and 204 hold non-Latin-1 text yet expect a simple TrueType font; the
    // other non-Latin-1 rows leave 0 and expect a CID font.
    int32_t Charset;
    const char* Text;
    // Right-to-left texts are compared as sorted characters, since pdftotext returns them in a
    // different order.
    bool RightToLeft;
    const char* PdfFontType; // what pdffonts reports for the font of this text
};

// Case n is drawn on page n of the archive, in this order.
const TScriptCase kScripts[] = {
    {"Latin1", "Arial", 0, "Müller Größe Façade", false, "TrueType"},
    {"Polish", "Arial", 0, "Zażółć gęślą jaźń", false, "CID TrueType"},
    {"Czech", "Times New Roman", 0, "Łukasz Dvořák", false, "CID TrueType"},
    {"Turkish", "Arial", 0, "Çığır açan Şükrü Ğüneş", false, "CID TrueType"},
    {"TurkishCharset", "Arial", 162, "Ağaç ılık şişe İstanbul", false, "TrueType"},
    {"Cyrillic", "Arial", 0, "Привет, Наталья Сергеевна", false, "CID TrueType"},
    {"CyrillicCharset", "Arial", 204, "Ёлка и щука", false, "TrueType"},
    {"Greek", "Courier", 0, "Καλημέρα Γιώργο", false, "CID TrueType"},
    {"Hebrew", "Arial", 0, "שלום עולם", true, "CID TrueType"},
    {"Arabic", "Tahoma", 0, "مرحبا بالعالم", true, "CID TrueType"},
    {"Chinese", "SimSun", 0, "学生名单", false, "CID TrueType"},
};

// Decodes the UTF-8, drops blanks, line breaks, page breaks, tabs and bidi marks, then sorts the
// code points, so two texts compare equal when they hold the same characters in any order; "ab a"
// becomes "aab".
std::u32string SortedWithoutBlanks(const std::string& utf8) {
    std::u32string chars;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t ch = DecodeUtf8(utf8, i);
        // poppler marks right-to-left runs with embedding controls; they are not text.
        const bool bidiControl = (ch >= 0x202A && ch <= 0x202E) || ch == 0x200E || ch == 0x200F;
        if (ch != U' ' && ch != U'\n' && ch != U'\f' && ch != U'\t' && !bidiControl)
            chars += ch;
    }
    std::sort(chars.begin(), chars.end());
    return chars;
}

TEST_F(OutputIntegrityTest, EveryScriptReachesThePdfAsTheTextCommandShowsIt) {
    // There is one page per script case, eleven in all.
    const int pages = int(std::size(kScripts));
    WriteArchive(F("schriften.raf"), pages, [](TppPage& page, int n) {
        const TScriptCase& c = kScripts[n - 1];
        auto text = std::make_unique<TppDrawText>();
        text->SetBounds(20000, 60000, 150000, 8000);
        text->FText = c.Text;
        text->FFont.FName = c.Face;
        text->FFont.FSize = 12;
        text->FFont.FCharset = c.Charset;
        page.AddDrawCommand(std::move(text));
    });
    // The stored settings of the runs: ANSI encoding, fonts not embedded.
    const TRunResult run = RunCli({"pdf", "--quiet", F("schriften.raf").string()}, FFolder);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const fs::path pdf = F("schriften.pdf");
    pdftest::ExpectQpdfClean(pdf);
    for (int n = 1; n <= pages; ++n) {
        const TScriptCase& c = kScripts[n - 1];
        SCOPED_TRACE(c.Name);
        const std::string page = std::to_string(n);
        const std::string ours =
            RunCli({"text", "--pages", page, F("schriften.raf").string()}, FFolder).Out;
        const std::string theirs = PdfText(pdf, {"-raw", "-f", page, "-l", page});
        // Each page starts with WriteArchive's label "schriften Seite n", and our own text output
        // must be exactly that label followed by the script text.
        const std::string label = F("schriften").stem().string() + " Seite " + page + "\n";
        ASSERT_EQ(ours.substr(0, label.size()), label);
        EXPECT_EQ(ours.substr(label.size()), std::string(c.Text) + "\n");
        if (c.RightToLeft) {
            // Shaped in visual order: poppler gives back the same characters.
            EXPECT_EQ(SortedWithoutBlanks(theirs), SortedWithoutBlanks(label + c.Text)) << theirs;
        } else {
            EXPECT_NE(theirs.find(c.Text), std::string::npos) << theirs;
        }
        // pdffonts for that single page shows the font type chosen for its text.
        const pdftest::TToolResult fonts =
            RunTool({"pdffonts", "-f", page, "-l", page, pdf.string()});
        EXPECT_NE(fonts.Output.find(c.PdfFontType), std::string::npos) << fonts.Output;
    }
    // A text that fits the ANSI code page keeps the simple, unembedded font.
    const pdftest::TToolResult first = RunTool({"pdffonts", "-f", "1", "-l", "1", pdf.string()});
    // Page 1 holds only Latin-1 text, so no CID font may appear there.
    EXPECT_EQ(first.Output.find("CID"), std::string::npos) << first.Output;
}

TEST_F(OutputIntegrityTest, AFontOfATurkishCharacterSetHasTheWidthsOfTheGlyphsItNames) {
    // Ten dotless i and a blank before the X: 11 x 569 units of 2048 at 12 points (Liberation
    // Sans, as Arial). Widths taken from Windows-1252 would give 10 x 1024 (ý) + 569.
    WriteArchive(F("breiten.raf"), 1, [](TppPage& page, int) {
        auto text = std::make_unique<TppDrawText>();
        text->SetBounds(20000, 60000, 150000, 8000);
        text->FText = "ıııııııııı X";
        text->FFont.FName = "Arial";
        text->FFont.FSize = 12;
        text->FFont.FCharset = 162;
        page.AddDrawCommand(std::move(text));
    });
    ASSERT_EQ(RunCli({"pdf", "--quiet", F("breiten.raf").string()}, FFolder).ExitCode, 0);
    // -bbox gives each word with its xMin, so the distance from the start of the first word to the
    // X is the advance of ten dotless i and one blank.
    const std::string boxes = PdfText(F("breiten.pdf"), {"-bbox"});
    std::smatch first, x;
    ASSERT_TRUE(
        std::regex_search(boxes, first, std::regex(R"re(xMin="([0-9.]+)"[^>]*>ıııııııııı<)re")))
        << boxes;
    ASSERT_TRUE(std::regex_search(boxes, x, std::regex(R"re(xMin="([0-9.]+)"[^>]*>X<)re")))
        << boxes;
    // 11 x 569 / 2048 x 12 comes to about 36.67 pt, and 0.3 pt is allowed for rounding in the
    // boxes.
    EXPECT_NEAR(std::stod(x[1]) - std::stod(first[1]), 11 * 569.0 / 2048 * 12, 0.3);
}

// --- full-justified memos -----------------------------------------------------------------

TEST_F(OutputIntegrityTest, JustifiedMemoSpreadsOnlyLinesInsideAParagraph) {
    // A line ending in this marker closes a paragraph, and the marker itself must never reach the
    // PDF.
    const std::string eop = "$\xC2\xB6";
    // Lines long enough to be spread (short ones keep gaps of one "#").
    const std::vector<std::string> lines = {"Erste Zeile des ersten Absatzes mit mehr Text darin",
                                            "schließt den Absatz" + eop,
                                            "Zweiter Absatz mit einer langen Zeile voller Wörter",
                                            "und dem Ende" + eop, "Schluss ohne Marke"};
    WriteArchive(F("memo.raf"), 1, [&](TppPage& page, int) {
        auto memo = std::make_unique<TppDrawText>();
        memo->SetBounds(20000, 60000, 100000, 40000);
        // The memo's lines are given already wrapped, so each entry below becomes one drawn line.
        memo->FIsMemo = true;
        memo->FFont.FName = "Arial";
        memo->FFont.FSize = 10;
        memo->SetTextAlignment(TppTextAlignment::taFullJustified);
        for (const std::string& line : lines)
            memo->FWrappedText.Add(line);
        page.AddDrawCommand(std::move(memo));
    });
    ASSERT_EQ(RunCli({"pdf", "--quiet", F("memo.raf").string()}, FFolder).ExitCode, 0);
    const std::string text = PdfText(F("memo.pdf"));
    EXPECT_EQ(text.find("\xC2\xB6"), std::string::npos) << "the mark is never drawn:\n" << text;
    // Right edge of the box: 20 mm + 100 mm = 120 mm = 340.16 pt.
    const double right = 120.0 / 25.4 * 72;
    const std::string boxes = PdfText(F("memo.pdf"), {"-bbox"});
    struct TLineEnd {
        const char* LastWord;
        bool Spread;
    };
    // Lines inside a paragraph must end within 1 pt of the right edge. Lines that close a
    // paragraph, and the last line without a marker, must stay at least 20 pt short of it.
    for (const TLineEnd& end :
         {TLineEnd{"darin", true}, TLineEnd{"Absatz", false}, TLineEnd{"Wörter", true},
          TLineEnd{"Ende", false}, TLineEnd{"Marke", false}}) {
        SCOPED_TRACE(end.LastWord);
        std::smatch box;
        ASSERT_TRUE(std::regex_search(
            boxes, box,
            std::regex(std::string(R"re(xMax="([0-9.]+)"[^>]*>)re") + end.LastWord + "<")))
            << boxes;
        if (end.Spread) {
            EXPECT_NEAR(std::stod(box[1]), right, 1.0);
        } else {
            EXPECT_LT(std::stod(box[1]), right - 20);
        }
    }
}

} // namespace
} // namespace korvex
