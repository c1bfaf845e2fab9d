/*
 * Tests the grep command end to end, running the CLI on a two-page archive built for each case and
 * comparing exit code and stdout. Each hit prints as "path:page:line: text", where line counts the
 * page's text lines in reading order, top first. Plain texts, wrapped memo lines and rich-text
 * paragraphs all count as lines. Exit code 0 means hits, 1 means none, and 2 means an error such
 * as an empty pattern or an archive that cannot be opened. The last test checks grep against the
 * `text` command's listing of the sample archives.
 */
#include "run_cli.h"
#include "test_archive.h"

#include "app/startup.h"
#include "model/draw_text.h"
#include "richtext/draw_rich_text.h"
#include "support/archive_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;

// Page 1: two texts, a wrapped memo and a rich text; page 2: one text holding a name twice.
fs::path WriteGrepArchive(const fs::path& folder) {
    InitializeKorvex();
    const fs::path file = folder / "zeugnis.raf";
    test::TArchiveBuilder archive;
    TppPage& first = archive.AddPage();
    // Left, width and height are fixed, so only `top` decides where a text falls in reading order.
    auto add = [](TppPage& page, int32_t top, const std::string& text) {
        test::TArchiveBuilder::AddText(page, text, 10000, top, 90000, 5000);
    };
    add(first, 30000, "Name: Lena Müller");
    add(first, 10000, "Schule am Lindenhof");
    auto memo = std::make_unique<TppDrawText>();
    memo->SetBounds(10000, 50000, 90000, 15000);
    memo->FWrappedText.Add("Lena arbeitet gern");
    // The characters after the full stop do not appear in the printed line, as SecondLineOfAMemo
    // expects "mit anderen zusammen." alone.
    memo->FWrappedText.Add("mit anderen zusammen.$\xC2\xB6");
    first.AddDrawCommand(std::move(memo));
    auto rich = std::make_unique<TppDrawRichText>();
    rich->SetBounds(10000, 70000, 90000, 15000);
    rich->SetRTFText("{\\rtf1\\ansi Bemerkung:\\par {\\b Lenas} Note in Sport\\par}");
    rich->FStartCharPos = 0;
    rich->FEndCharPos = 32;
    first.AddDrawCommand(std::move(rich));
    // Page 2 holds the name twice in different case. UmlautAnyCaseOneLineOnce expects this line
    // once, even though both occurrences match.
    add(archive.AddPage(), 10000, "MÜLLER-Lüdenscheidt und Müller");
    archive.Write(file);
    return file;
}

struct TGrepCase {
    const char* Name;
    std::vector<std::string> Options;
    const char* Pattern;
    int Exit;
    const char* Out; // "@" stands for the archive's path
};

class GrepCommand : public ::testing::TestWithParam<TGrepCase> {};

TEST_P(GrepCommand, PrintsEachHitLineOnceInReadingOrder) {
    const TGrepCase& c = GetParam();
    const fs::path folder = testing::FreshFolder(std::string("grep-") + c.Name);
    const fs::path file = WriteGrepArchive(folder);
    std::vector<std::string> arguments = {"grep"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.push_back(c.Pattern);
    arguments.push_back(file.string());
    const testing::TRunResult result = RunCli(arguments, folder);
    std::string expected = c.Out;
    // Replaces each '@' with the archive path, so "@:1:2: ..." becomes "<path>:1:2: ...".
    for (size_t at; (at = expected.find('@')) != std::string::npos;)
        expected.replace(at, 1, file.string());
    // Shows stderr on a wrong exit code, which is where grep reports errors.
    EXPECT_EQ(result.ExitCode, c.Exit) << result.Err;
    EXPECT_EQ(result.Out, expected);
}

// WholeWord drops "Lenas", whose match runs on into a letter. HyphenIsAMark shows that "-" ends a
// word, so "MÜLLER-" is a whole-word hit. The lower-case pattern "müller" also finds the
// upper-case umlaut.
INSTANTIATE_TEST_SUITE_P(
    Cli, GrepCommand,
    ::testing::Values(
        // Page 1 lists: Schule am Lindenhof / Name: Lena Müller / Lena arbeitet gern / mit
        // anderen zusammen. / Bemerkung: / Lenas Note in Sport.
        TGrepCase{
            "AnyCase",
            {},
            "lena",
            0,
            "@:1:2: Name: Lena Müller\n@:1:3: Lena arbeitet gern\n@:1:6: Lenas Note in Sport\n"},
        TGrepCase{"WholeWord",
                  {"--word"},
                  "Lena",
                  0,
                  "@:1:2: Name: Lena Müller\n@:1:3: Lena arbeitet gern\n"},
        TGrepCase{
            "CaseSensitive", {"--case"}, "MÜLLER", 0, "@:2:1: MÜLLER-Lüdenscheidt und Müller\n"},
        TGrepCase{"UmlautAnyCaseOneLineOnce",
                  {},
                  "müller",
                  0,
                  "@:1:2: Name: Lena Müller\n@:2:1: MÜLLER-Lüdenscheidt und Müller\n"},
        TGrepCase{"HyphenIsAMark",
                  {"--word"},
                  "MÜLLER",
                  0,
                  "@:1:2: Name: Lena Müller\n@:2:1: MÜLLER-Lüdenscheidt und Müller\n"},
        TGrepCase{"SecondLineOfAMemo", {}, "zusammen", 0, "@:1:4: mit anderen zusammen.\n"},
        TGrepCase{"NotFound", {}, "Schmidt", 1, ""}, TGrepCase{"EmptyPattern", {}, "", 2, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GrepCommandFiles, UnreadableArchiveIsAnErrorAndTheOthersAreStillSearched) {
    const fs::path folder = testing::FreshFolder("grep-files");
    const fs::path file = WriteGrepArchive(folder);
    const fs::path missing = folder / "fehlt.raf";
    // The missing archive comes first, so the test also shows grep carrying on after it.
    const testing::TRunResult result =
        RunCli({"grep", "Lindenhof", missing.string(), file.string()}, folder);
    // One unreadable archive makes the exit code 2 even though the other archive had a hit, which
    // is printed.
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, file.string() + ":1:1: Schule am Lindenhof\n");
    EXPECT_NE(result.Err.find("fehlt.raf"), std::string::npos);
    EXPECT_NE(result.Err.find("ist nicht zu öffnen"), std::string::npos);
}

// Against `text`: every line grep prints is the line of that number in the page's `text`
// listing, and every listed line holding the word is printed.
TEST(GrepCommandFiles, AgreesWithTheTextListingOfTheDemoArchives) {
    const fs::path folder = testing::FreshFolder("grep-demos");
    struct TCase {
        const char* Sample;
        const char* Word; // lower-case ASCII, so that the listing can be searched plainly
    };
    for (const TCase c : {TCase{"schulzeugnis.raf", "lena"}, TCase{"klassenliste.raf", "klasse"},
                          TCase{"brief.raf", "ihre"}, TCase{"international.raf", "klasse"}}) {
        SCOPED_TRACE(c.Sample);
        const std::string sample = std::string(KORVEX_SOURCE_DIR) + "/samples/" + c.Sample;
        const testing::TRunResult text = RunCli({"text", sample}, folder);
        ASSERT_EQ(text.ExitCode, 0);
        // Starts with one page. A line beginning with a form feed opens the next page, and the
        // form feed is stripped so the line keeps its text. Line numbers restart at 1 on every
        // page.
        std::vector<std::vector<std::string>> pages(1);
        std::istringstream in(text.Out);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '\f') {
                pages.emplace_back();
                line.erase(0, 1);
            }
            pages.back().push_back(line);
        }
        std::vector<std::string> expected;
        for (size_t p = 0; p < pages.size(); ++p)
            for (size_t n = 0; n < pages[p].size(); ++n) {
                std::string lower = pages[p][n];
                // std::tolower lowers single bytes only, which is why each Word is plain
                // lower-case ASCII.
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char ch) { return char(std::tolower(ch)); });
                // Builds the line exactly as grep should print it. Page and line indices are
                // 0-based here, so each gets 1 added.
                if (lower.find(c.Word) != std::string::npos)
                    expected.push_back(sample + ":" + std::to_string(p + 1) + ":" +
                                       std::to_string(n + 1) + ": " + pages[p][n]);
            }
        // Makes sure every sample really contains its word, so an empty grep result cannot pass.
        ASSERT_FALSE(expected.empty());
        const testing::TRunResult grep = RunCli({"grep", c.Word, sample}, folder);
        EXPECT_EQ(grep.ExitCode, 0);
        std::vector<std::string> printed;
        std::istringstream out(grep.Out);
        while (std::getline(out, line))
            printed.push_back(line);
        // Compares whole vectors, so order, duplicates and missing lines all count.
        EXPECT_EQ(printed, expected);
    }
}

} // namespace
} // namespace korvex
