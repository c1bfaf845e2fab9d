// The demo archives in samples/: they read completely, hold what the demo is meant to show,
// and are exactly what the generator writes today.

#include "cli/info.h"

#include "support/tool_runner.h"
#include "test_archive.h"

#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// KORVEX_SOURCE_DIR is set at build time, so the samples are read straight from the source tree.
const fs::path kSamples = fs::path(KORVEX_SOURCE_DIR) / "samples";

// Reads the whole file as raw bytes, with no newline translation.
std::vector<uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Every .raf in samples/ is read, not only the ones listed. The listed ones also have their page
// counts pinned and must all be present.
TEST(SamplesTest, EverySampleReadsAllItsPages) {
    InitializeKorvex();
    const std::map<std::string, int> expectedPages{
        {"schulzeugnis.raf", 2},  {"klassenliste.raf", 500}, {"querformat.raf", 1},
        {"a4-und-letter.raf", 2}, {"brief.raf", 1},          {"formen.raf", 1},
        {"international.raf", 2}};
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.path().extension() != ".raf")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        seen.insert(name);
        // pageCount starts at -1, so the EXPECT_GT below fails if the head callback never ran.
        int pageCount = -1, pagesRead = 0;
        std::vector<int> numbers;
        // The first callback receives the archive head with its page count, and the second is
        // called once for each page read.
        DescribeArchive(
            entry.path().string(), {}, [&](const TJson& head) { pageCount = head["pageCount"]; },
            [&](const TJson& page) {
                ++pagesRead;
                numbers.push_back(page["absolutePageNo"]);
                EXPECT_FALSE(page["drawCommands"].empty());
            });
        EXPECT_GT(pageCount, 0);
        // All pages must be read, and the last one must carry the highest absolute number. For
        // example, the 500-page class list must end at page 500.
        EXPECT_EQ(pagesRead, pageCount);
        EXPECT_EQ(numbers.back(), pageCount);
        if (expectedPages.count(name)) {
            EXPECT_EQ(pageCount, expectedPages.at(name));
        }
        // Each sample must stay below 2 MiB, that is 2 * 1024 * 1024 = 2097152 bytes.
        EXPECT_LT(fs::file_size(entry.path()), 2u * 1024 * 1024);
    }
    // Catches a listed sample that was deleted or renamed, which the directory walk alone would
    // not notice.
    for (const auto& [name, pages] : expectedPages)
        EXPECT_TRUE(seen.count(name)) << name;
}

TEST(SamplesTest, SchoolReportShowsEveryKindOfDrawCommand) {
    InitializeKorvex();
    const TJson doc = DescribeArchive((kSamples / "schulzeugnis.raf").string());
    // One bag holds class names, font names and enum values. Only their presence is checked below,
    // so duplicates do no harm.
    std::multiset<std::string> features;
    for (const TJson& page : doc["pages"]) {
        EXPECT_EQ(page["printerSetup"]["paperName"], "A4");
        for (const TJson& c : page["drawCommands"]) {
            const std::string cls = c["class"];
            features.insert(cls);
            if (c.contains("font"))
                features.insert("font " + c["font"]["name"].get<std::string>());
            // For each of these keys, the enum name stored as its value is itself recorded as a
            // feature.
            for (const char* key : {"textAlignment", "lineStyle", "linePosition", "shapeType",
                                    "graphicClass", "barCodeType", "varType"})
                if (c.contains(key))
                    features.insert(c[key].get<std::string>());
            // A text wrapped onto more than one line counts as a memo.
            if (c.contains("wrappedText") && c["wrappedText"].size() > 1)
                features.insert("memo");
            if (cls == "TmyDrawCheckBox") {
                EXPECT_EQ(c["text"], "\xC3\xBE");
                EXPECT_EQ(c["font"]["name"], "Wingdings");
            }
            if (cls == "TppDrawVar") {
                // The page number comes from the page itself. For example, page 2 must read "Seite
                // 2 von 2".
                EXPECT_EQ(c["text"], "Seite " + std::to_string(int(page["pageNo"])) + " von 2");
            }
        }
    }
    for (const char* feature : {"font Arial",
                                "font Times New Roman",
                                "font Courier New",
                                "taLeftJustified",
                                "taCentered",
                                "taRightJustified",
                                "taFullJustified",
                                "memo",
                                "lsSingle",
                                "lsDouble",
                                "lpDiagLeft",
                                "stRectangle",
                                "stRoundRect",
                                "stEllipse",
                                "TppDrawTableGridCell",
                                "TPngImage",
                                "TmyDrawCheckBox",
                                "TDrawSimpleGrid",
                                "vtPageSetDesc",
                                "TppOutlineDrawCommand"})
        EXPECT_TRUE(features.count(feature)) << feature;
#if KORVEX_HAVE_BARCODE
    // Barcode kinds are checked only when the build has barcode support.
    EXPECT_TRUE(features.count("bcCode128"));
    EXPECT_TRUE(features.count("bcQRCode"));
    EXPECT_TRUE(features.count("bcPDF417"));
#endif
#if KORVEX_HAVE_RICHTEXT
    EXPECT_TRUE(features.count("TppDrawRichText"));
#endif
    // The outline is the last command on page 2, the sample's last page. It is a root with one
    // report node, which has two children.
    const TJson& outline = doc["pages"][1]["drawCommands"].back()["outline"];
    EXPECT_EQ(outline["nodeType"], "ntRoot");
    EXPECT_EQ(outline["children"][0]["nodeType"], "ntReport");
    EXPECT_EQ(outline["children"][0]["children"].size(), 2u);
}

TEST(SamplesTest, OrientationAndPaperOfTheSmallSamples) {
    InitializeKorvex();
    const TJson landscape = DescribeArchive((kSamples / "querformat.raf").string());
    const TJson& setup = landscape["pages"][0]["printerSetup"];
    EXPECT_EQ(setup["orientation"], "poLandscape");
    // Sizes are in thousandths of a millimetre. Landscape A4 is 297000 wide (297 mm) and 210000
    // high (210 mm).
    EXPECT_EQ(setup["mmPaperWidth"], 297000);
    EXPECT_EQ(setup["mmPaperHeight"], 210000);

    const TJson papers = DescribeArchive((kSamples / "a4-und-letter.raf").string());
    EXPECT_EQ(papers["pages"][0]["printerSetup"]["paperName"], "A4");
    EXPECT_EQ(papers["pages"][1]["printerSetup"]["paperName"], "Letter");
    // Letter paper is 215900 by 279400, that is 215.9 mm by 279.4 mm.
    EXPECT_EQ(papers["pages"][1]["printerSetup"]["mmPaperWidth"], 215900);
    EXPECT_EQ(papers["pages"][1]["printerSetup"]["mmPaperHeight"], 279400);
}

// The generator runs into a fresh folder, and each output must equal the committed sample byte for
// byte. Any change in what the writer produces therefore shows up here.
TEST(SamplesTest, GeneratorWritesTheCommittedSamplesByteForByte) {
    ASSERT_TRUE(fs::exists(KORVEX_MAKE_DEMOS_PROGRAM)) << "korvex-make-demos is not built";
    const fs::path folder = testing::FreshFolder("demos");
    const test::TToolRun made = test::RunTool({KORVEX_MAKE_DEMOS_PROGRAM, folder});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    for (const char* name : {"schulzeugnis.raf", "klassenliste.raf", "querformat.raf",
                             "a4-und-letter.raf", "brief.raf", "formen.raf", "international.raf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadBytes(folder / name) == ReadBytes(kSamples / name))
            << "samples/ is out of date: run korvex-make-demos samples";
    }
}

} // namespace
} // namespace korvex
