/*
 * Tests the JSON description of an archive (DescribeArchive and its streamed form
 * WriteArchiveDescription) and the page list parser ParsePageList. A three-page archive is written
 * once for the suite, and each test describes it afresh. The checks cover key order, page
 * numbering, printer setup, draw commands, outline, page selection, the older RAF32 header form
 * and the German error messages. Keys and PageNumbers turn parts of the JSON into vectors, so
 * whole results can be compared at once.
 */
#include "cli/info.h"

#include "test_archive.h"

#include "app/startup.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Keys come back in the order items() yields them, so comparisons against a vector check both
// names and their order.
std::vector<std::string> Keys(const TJson& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Reads absolutePageNo of each entry under "pages", in the order the description lists them, which
// follows the selection.
std::vector<int> PageNumbers(const TJson& document) {
    std::vector<int> numbers;
    for (const TJson& page : document.at("pages"))
        numbers.push_back(page.at("absolutePageNo"));
    return numbers;
}

class DescribeArchiveTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. Every test only reads FFile, so they can share one
    // archive.
    static void SetUpTestSuite() {
        InitializeKorvex();
        FFile = testing::FreshFolder("describe") / "probe.raf";
        testing::WriteThreePageArchive(FFile);
    }
    static fs::path FFile;
};
fs::path DescribeArchiveTest::FFile;

TEST_F(DescribeArchiveTest, DocumentPageAndSetupCarryTheirKeysInOrder) {
    const TJson doc = DescribeArchive(FFile.string());
    // The document carries exactly these four keys, in this order.
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"file", "format", "pageCount", "pages"}));
    EXPECT_EQ(doc["file"], FFile.string());
    EXPECT_EQ(doc["format"], "RAF64");
    EXPECT_EQ(doc["pageCount"], 3);
    ASSERT_EQ(doc["pages"].size(), 3u);

    const TJson& page = doc["pages"][0];
    EXPECT_EQ(Keys(page),
              (std::vector<std::string>{"absolutePageNo", "absolutePageCount", "pageNo",
                                        "pageCount", "firstPage", "lastPage", "documentName",
                                        "hasOutline", "printerSetup", "drawCommands"}));
    EXPECT_EQ(
        Keys(page["printerSetup"]),
        (std::vector<std::string>{"printerName", "paperName", "binName", "orientation", "copies",
                                  "duplex", "mmPaperWidth", "mmPaperHeight", "mmMarginLeft",
                                  "mmMarginTop", "mmMarginRight", "mmMarginBottom"}));
    const std::vector<std::string> commandKeys = Keys(page["drawCommands"][0]);
    // Only the first five keys are fixed for every draw command. The rest depend on the class, as
    // the text fields below show.
    ASSERT_GE(commandKeys.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(commandKeys.begin(), commandKeys.begin() + 5),
              (std::vector<std::string>{"class", "left", "top", "width", "height"}));
}

TEST_F(DescribeArchiveTest, PagesShowNumberingSetupAndEnumerationNames) {
    const TJson doc = DescribeArchive(FFile.string());
    const TJson& first = doc["pages"][0];
    const TJson& second = doc["pages"][1];
    const TJson& last = doc["pages"][2];
    EXPECT_EQ(first["absolutePageNo"], 1);
    EXPECT_EQ(first["absolutePageCount"], 3);
    EXPECT_TRUE(first["firstPage"]);
    EXPECT_FALSE(first["lastPage"]);
    EXPECT_TRUE(last["lastPage"]);
    EXPECT_EQ(first["documentName"], "Probe");

    const TJson& setup = first["printerSetup"];
    EXPECT_EQ(setup["paperName"], "A4");
    EXPECT_EQ(setup["orientation"], "poPortrait");
    EXPECT_EQ(setup["duplex"], "dpDefault");
    EXPECT_EQ(setup["copies"], 1);
    // The "mm" values are thousandths of a millimetre: 210000 is the 210 mm width of the A4 paper
    // named above.
    EXPECT_EQ(setup["mmPaperWidth"], 210000);
    EXPECT_EQ(setup["mmPaperHeight"], 297000);
    EXPECT_EQ(setup["mmMarginLeft"], 10000);
    EXPECT_EQ(setup["mmMarginTop"], 11000);
    EXPECT_EQ(setup["mmMarginRight"], 12000);
    EXPECT_EQ(setup["mmMarginBottom"], 13000);
    // The second page is landscape, so its width takes the 297000 that is the first page's height.
    EXPECT_EQ(second["printerSetup"]["orientation"], "poLandscape");
    EXPECT_EQ(second["printerSetup"]["mmPaperWidth"], 297000);
}

TEST_F(DescribeArchiveTest, TextsShowTextWrappedLinesFontAndAlignment) {
    const TJson doc = DescribeArchive(FFile.string());
    const TJson& memo = doc["pages"][0]["drawCommands"][0];
    EXPECT_EQ(memo["class"], "TppDrawText");
    EXPECT_EQ(memo["left"], 1000);
    EXPECT_EQ(memo["top"], 2000);
    EXPECT_EQ(memo["width"], 30000);
    EXPECT_EQ(memo["height"], 12000);
    EXPECT_EQ(memo["text"], "Ein kurzer Text über zwei Zeilen");
    EXPECT_EQ(memo["wrappedText"], TJson({"Ein kurzer Text", "über zwei Zeilen"}));
    EXPECT_EQ(memo["textAlignment"], "taFullJustified");
    EXPECT_EQ(memo["font"], (TJson{{"name", "Times New Roman"},
                                   {"size", 12},
                                   {"style", {"fsBold", "fsItalic"}},
                                   {"color", "clNavy"}}));

    // A colour without an identifier is written as #RRGGBB from the stored 0x00BBGGRR.
    const TJson& coloured = doc["pages"][0]["drawCommands"][1];
    // The stored value 0x00563412 reads as RR = 12, GG = 34, BB = 56 and gives "#123456".
    EXPECT_EQ(coloured["font"]["color"], "#123456");
    EXPECT_EQ(coloured["font"]["style"], TJson::array());
    // A text with no style or no wrapped lines still has the key, holding an empty array.
    EXPECT_EQ(coloured["wrappedText"], TJson::array());
}

TEST_F(DescribeArchiveTest, OutlineFromTheLastPageIsOnEveryPageAsATree) {
    const TJson doc = DescribeArchive(FFile.string());
    for (const TJson& page : doc["pages"]) {
        EXPECT_TRUE(page["hasOutline"]);
        const TJson& commands = page["drawCommands"];
        // The outline is the last draw command on each page. Every page gets the same tree, root
        // then report then one node per page.
        const TJson& outline = commands.back();
        ASSERT_EQ(outline["class"], "TppOutlineDrawCommand");
        const TJson& root = outline["outline"];
        EXPECT_EQ(root["caption"], "Probe");
        EXPECT_EQ(root["nodeType"], "ntRoot");
        ASSERT_EQ(root["children"].size(), 1u);
        const TJson& report = root["children"][0];
        EXPECT_EQ(report["nodeType"], "ntReport");
        ASSERT_EQ(report["children"].size(), 3u);
        // The third page node points at absolute page 3 and has no children.
        EXPECT_EQ(report["children"][2], (TJson{{"caption", "Seite 3"},
                                                {"nodeType", "ntPage"},
                                                {"pageReference", 3},
                                                {"children", TJson::array()}}));
    }
}

TEST_F(DescribeArchiveTest, PageSelectionSendsPagesInTheOrderAsked) {
    const struct {
        const char* List;
        std::vector<int> Pages;
    } cases[] = {
        {"3,1", {3, 1}}, {"2-3", {2, 3}}, {"2-2000000000", {2, 3}}, // cut at the last page
        {"1,1", {1, 1}}, {"4", {}},       {"5-9,2", {2}},
    };
    // Out-of-range parts are dropped: "4" gives no pages, and "5-9,2" gives only page 2. Repeats
    // are kept, and pages follow the order asked. pageCount stays 3 whatever the selection is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.List);
        const TJson doc = DescribeArchive(FFile.string(), ParsePageList(c.List));
        EXPECT_EQ(doc["pageCount"], 3);
        EXPECT_EQ(PageNumbers(doc), c.Pages);
    }
}

TEST_F(DescribeArchiveTest, StreamedTextEqualsTheWholeDocument) {
    for (const char* list : {"", "2", "9"}) {
        SCOPED_TRACE(list);
        // An empty list means no selection, because ParsePageList("") throws, as
        // RejectsMalformedListsInGerman shows.
        const TPageSelection selection = *list ? ParsePageList(list) : TPageSelection{};
        std::ostringstream out;
        WriteArchiveDescription(out, FFile.string(), selection);
        // The streamed text must equal the whole document dumped with a 4-space indent, plus a
        // final newline.
        EXPECT_EQ(out.str(), DumpJson(DescribeArchive(FFile.string(), selection), 4) + "\n");
    }
}

TEST_F(DescribeArchiveTest, OlderArchiveFormIsNamedRaf32) {
    // The same pages behind an older header: 4-byte header size, 8-byte index records.
    std::ifstream in(FFile, std::ios::binary);
    const std::vector<uint8_t> raf64((std::istreambuf_iterator<char>(in)), {});
    auto int32At = [&](size_t at) {
        return int32_t(raf64[at] | raf64[at + 1] << 8 | raf64[at + 2] << 16 | raf64[at + 3] << 24);
    };
    // The little-endian int32 at byte 5 is the header size. The 64-bit index runs from byte 9 in
    // 16-byte records, so three pages give 9 + 48 = 57.
    const int32_t header64 = int32At(5);
    const int32_t pages = (header64 - 9) / 16;
    std::vector<uint8_t> raf32;
    auto put32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            raf32.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    // The older form starts straight with its header size: 4 bytes for the size plus 8 per page,
    // so 28 for three pages.
    put32(4 + 8 * pages);
    for (int i = 0; i < pages; ++i) {
        put32(int32At(size_t(9 + 16 * i))); // offsets are small: the low half suffices
        put32(0);
    }
    // Everything after the 64-bit header, the pages themselves, is copied unchanged.
    raf32.insert(raf32.end(), raf64.begin() + header64, raf64.end());
    const fs::path older = FFile.parent_path() / "older.raf";
    std::ofstream(older, std::ios::binary)
        .write(reinterpret_cast<const char*>(raf32.data()), std::streamsize(raf32.size()));

    TJson oldDoc = DescribeArchive(older.string());
    TJson newDoc = DescribeArchive(FFile.string());
    EXPECT_EQ(oldDoc["format"], "RAF32");
    // Only the format name may differ between the two forms; the pages must come out identical.
    EXPECT_EQ(oldDoc["pages"], newDoc["pages"]);
}

TEST_F(DescribeArchiveTest, MissingFileRaisesTheSystemMessage) {
    try {
        DescribeArchive("/nicht/vorhanden.raf");
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        // The message is compared whole, so any change to its wording breaks this test.
        EXPECT_STREQ(e.what(), "Datei : /nicht/vorhanden.raf ist nicht zu öffnen.");
    }
}

TEST(ParsePageListTest, AcceptsNumbersAndRanges) {
    EXPECT_EQ(ParsePageList("1,3,5-7"), (TPageSelection{{1, 1}, {3, 3}, {5, 7}}));
    // Blanks around numbers and around commas are allowed, and "4-4" is a one-page range.
    EXPECT_EQ(ParsePageList(" 2 , 4-4 "), (TPageSelection{{2, 2}, {4, 4}}));
    // The largest int32 is accepted as a page number.
    EXPECT_EQ(ParsePageList("2147483647"), (TPageSelection{{2147483647, 2147483647}}));
}

TEST(ParsePageListTest, RejectsMalformedListsInGerman) {
    // Covers empty entries, page 0, a reversed range, open ends, signs, other separators, decimals
    // and values just above or far beyond int32. Every one must throw an EKorvexError whose text
    // names "Seitenliste".
    for (const char* list : {"", " ", "1,,2", "1,", "0", "3-1", "a", "1-", "-2", "1-2-3", "1;2",
                             "+1", "2147483648", "99999999999", "1.5"}) {
        SCOPED_TRACE(list);
        try {
            ParsePageList(list);
            ADD_FAILURE() << "accepted";
        } catch (const EKorvexError& e) {
            EXPECT_NE(std::string(e.what()).find("Seitenliste"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace korvex
