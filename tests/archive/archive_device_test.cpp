/*
 * Tests the device that writes pages into a RAF64 archive. The file starts with "RAF64" and a
 * 32-bit header length. Next comes a 16-byte index entry per page, with a 64-bit offset into the
 * page region, then the 32-bit page number. The pages follow as streamed components beginning with
 * "TPF0". Pages from MakePage are saved between StartJob and EndJob, then read back with the
 * archive reader and compared. Other tests check that a job without pages writes nothing, that a
 * cancelled job keeps the old file and that a path that cannot be created raises EPrintError
 * naming the file.
 */
#include "archive/archive_device.h"
#include "archive/archive_reader.h"

#include "model/draw_text.h"
#include "model/registration.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("korvex-archive-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<TppPage> MakePage(int number, int count, bool withOutline) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = number;
    page->FAbsolutePageCount = count;
    // Only the page whose number equals the count is marked last.
    page->FLastPage = number == count;
    auto text = std::make_unique<TppDrawText>();
    text->FText = "Seite " + std::to_string(number);
    // The text's position depends on the page number, so the pages differ and a mix-up in reading
    // them back would show.
    text->SetBounds(1000, 2000 * number, 50000, 5000);
    page->AddDrawCommand(std::move(text));
    if (withOutline) {
        auto outline = std::make_unique<TppOutlineDrawCommand>();
        auto root = std::make_unique<TppOutlineNode>();
        root->FNodeType = TppOutlineNodeType::ntRoot;
        root->FCaption = "Bericht";
        outline->SetRootNode(std::move(root));
        page->AddDrawCommand(std::move(outline));
    }
    return page;
}

class ArchiveDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }
};

TEST_F(ArchiveDeviceTest, WritesHeaderIndexAndPagesThatReadBackEqual) {
    const fs::path dir = FreshFolder("write");
    const fs::path file = dir / "out.raf";
    std::vector<std::unique_ptr<TppPage>> pages;
    for (int i = 1; i <= 3; ++i)
        pages.push_back(MakePage(i, 3, true));

    TppArchiveDevice device;
    device.SetFileName(file.string());
    device.StartJob();
    for (auto& p : pages)
        device.SavePageToFile(*p);
    device.EndJob();

    // The caller's pages are left as they were.
    EXPECT_NE(pages[0]->GetOutlineDrawCommand(), nullptr);
    EXPECT_EQ(pages[0]->GetDrawCommandCount(), 2);

    const std::vector<uint8_t> bytes = ReadFile(file);
    // 57 = 9 + 16 × 3: the header with three index entries, where the page region starts.
    ASSERT_GE(bytes.size(), 57u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "RAF64");
    const auto le32 = [&](size_t at) {
        return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // The header length field, right after the five magic bytes.
    EXPECT_EQ(le32(5), 9 + 16 * 3);
    // Offsets count from the start of the page region, not from the start of the file.
    EXPECT_EQ(le32(9), 0);     // first page at the start of the page region
    EXPECT_EQ(le32(9 + 8), 1); // its page number
    // The second entry's page number, 16 bytes after the first.
    EXPECT_EQ(le32(9 + 16 + 8), 2);
    EXPECT_EQ(std::string(bytes.begin() + 57, bytes.begin() + 61), "TPF0");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary files are left behind";

    TppArchiveReader reader;
    reader.SetArchiveFileName(file.string());
    ASSERT_EQ(reader.ArchivePageCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(reader.ReadPage(i));
        // Only the last page carries the outline in the file.
        EXPECT_EQ(reader.Page()->GetOutlineDrawCommand() != nullptr, i == 3) << i;
        TppPage expected;
        expected.Assign(*pages[size_t(i - 1)]);
        // Pages 1 and 2 are written without their outline, so the expected page drops it too.
        if (i < 3)
            expected.RemoveDrawCommand(expected.GetOutlineDrawCommand());
        std::string message;
        EXPECT_TRUE(reader.Page()->EqualTo(expected, &message)) << message;
    }
}

TEST_F(ArchiveDeviceTest, AJobWithoutPagesLeavesNoArchiveAndKeepsAnOldOne) {
    const fs::path dir = FreshFolder("empty");
    TppArchiveDevice device;
    device.SetFileName((dir / "new.raf").string());
    device.StartJob();
    device.EndJob();
    // EndJob with no page saved creates no file.
    EXPECT_FALSE(fs::exists(dir / "new.raf"));

    std::ofstream(dir / "old.raf") << "old archive";
    device.SetFileName((dir / "old.raf").string());
    device.StartJob();
    auto page = MakePage(1, 1, false);
    device.SavePageToFile(*page);
    // Cancelled after one page: old.raf keeps its 11 bytes of "old archive", and the folder holds
    // nothing but old.raf.
    device.CancelJob();
    EXPECT_EQ(ReadFile(dir / "old.raf").size(), 11u) << "a cancelled job keeps the old file";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ArchiveDeviceTest, AnArchiveThatCannotBeCreatedNamesTheFile) {
    TppArchiveDevice device;
    // The folder does not exist, so StartJob cannot create the file and must throw.
    device.SetFileName("/nicht/da/out.raf");
    try {
        device.StartJob();
        FAIL();
    } catch (const EPrintError& e) {
        EXPECT_STREQ(e.what(), "Datei : /nicht/da/out.raf ist nicht zu öffnen.");
    }
}

} // namespace
} // namespace korvex
