/*
 * Two three-page archives are built, with each page holding a text command and a page-set calc
 * command. They are merged through the merge utility of a reader, and the merged archive is
 * checked for six renumbered pages, texts kept in source order, and page-set texts resolved
 * against the merged total. A merge whose second source is missing is then expected to throw
 * EPrintError and leave no destination file.
 */
#include "archive/archive_reader.h"
#include "archive/raf_merge.h"
#include "support/archive_builder.h"

#include "model/draw_text.h"
#include "model/registration.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Each page gets the text "name n", where n comes from the builder, followed by a ctPageSetDesc
// calc command that the test later reads back as resolved text.
void WriteArchive(const fs::path& file, const std::string& name, int pages) {
    test::TArchiveBuilder::WritePages(file, pages, [&](TppPage& page, int32_t n) {
        auto text = std::make_unique<TppDrawText>();
        text->FText = name + " " + std::to_string(n);
        page.AddDrawCommand(std::move(text));
        auto calc = std::make_unique<TppDrawCalc>();
        calc->FCalcType = TppCalcType::ctPageSetDesc;
        page.AddDrawCommand(std::move(calc));
    });
}

TEST(RAFMerge, TwoArchivesBecomeOneRenumberedArchive) {
    RegisterModelClasses();
    const fs::path dir = fs::temp_directory_path() / "korvex-merge";
    // Clearing the folder first keeps files from an earlier run from satisfying the existence
    // checks.
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteArchive(dir / "a.raf", "A", 3);
    WriteArchive(dir / "b.raf", "B", 3);

    TppArchiveReader owner;
    // The merge object belongs to owner and is used again for the failing merge, so owner must
    // outlive both Execute calls.
    TppRAFMerge& merge = owner.MergeUtility();
    merge.SourceFiles = {(dir / "a.raf").string(), (dir / "b.raf").string()};
    merge.DestinationFile = (dir / "ab.raf").string();
    merge.Execute();

    TppArchiveReader reader;
    reader.SetArchiveFileName((dir / "ab.raf").string());
    ASSERT_EQ(reader.ArchivePageCount(), 6);
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(reader.ReadPage(i));
        const TppPage& page = *reader.Page();
        EXPECT_EQ(page.FPageNo, i);
        EXPECT_EQ(page.FPageCount, 6);
        // Pages 4 to 6 come from b.raf, so for i = 4 the expected text is "B 1".
        const auto* text = static_cast<const TppDrawText*>(page.GetDrawCommandForIndex(0));
        EXPECT_EQ(text->FText,
                  std::string(i <= 3 ? "A " : "B ") + std::to_string(i <= 3 ? i : i - 3));
        // The calc command is read back as text with the merged count, so i = 2 gives "Seite 2 von
        // 6" rather than "von 3".
        const auto* calc = static_cast<const TppDrawText*>(page.GetDrawCommandForIndex(1));
        EXPECT_EQ(calc->FText, "Seite " + std::to_string(i) + " von 6");
    }
    EXPECT_TRUE(fs::exists(dir / "a.raf"));

    // A source that cannot be opened leaves no destination.
    merge.SourceFiles = {(dir / "a.raf").string(), (dir / "fehlt.raf").string()};
    merge.DestinationFile = (dir / "kaputt.raf").string();
    EXPECT_THROW(merge.Execute(), EPrintError);
    EXPECT_FALSE(fs::exists(dir / "kaputt.raf"));
}

} // namespace
} // namespace korvex
