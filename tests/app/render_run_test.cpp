#include "app/render_run.h"

#include "model/registration.h"
#include "support/archive_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(RenderRunTest, PagesAreAnnouncedInTheOrderAskedAndARefusedPageEndsTheRun) {
    // A desktop progress dialog and the command line's Ctrl-C both stop the run through the
    // announcement of the next page: nothing of that page or the ones after it is written.
    RegisterModelClasses();
    const fs::path dir = fs::temp_directory_path() / "korvex-render-run";
    fs::remove_all(dir);
    fs::create_directories(dir);
    test::TArchiveBuilder archive("Probe");
    for (int n = 1; n <= 3; ++n)
        archive.AddText(archive.AddPage(), "Seite " + std::to_string(n), 20000, 20000);
    archive.Write(dir / "probe.raf");

    struct TCase {
        const char* Name;
        int Refused; // the announcement answered with false, from 1; 0: none
        std::vector<std::pair<int32_t, int32_t>> Announced;
        std::vector<std::string> Written; // sorted
    };
    const TCase cases[] = {
        {"every page", 0, {{3, 3}, {1, 3}, {2, 3}}, {"probe-1.png", "probe-2.png", "probe-3.png"}},
        {"stopped before the second page", 2, {{3, 3}, {1, 3}}, {"probe-3.png"}},
        {"stopped before the first page", 1, {{3, 3}}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path out = dir / "png";
        fs::remove_all(out);
        fs::create_directories(out);
        TRenderOptions options;
        options.Dpi = 20;
        options.OutDir = out.string();
        // Past the last page and back to the start: the ranges are cut, not reordered.
        options.Pages = {TPageRange{3, 9}, TPageRange{1, 2}};
        std::vector<std::pair<int32_t, int32_t>> announced;
        const int32_t written = RenderArchiveToPng((dir / "probe.raf").string(), options,
                                                   [&](int32_t pageNo, int32_t pageCount) {
                                                       announced.emplace_back(pageNo, pageCount);
                                                       return int(announced.size()) != c.Refused;
                                                   });
        EXPECT_EQ(announced, c.Announced);
        EXPECT_EQ(written, int32_t(c.Written.size()));
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(out))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.Written);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace korvex
