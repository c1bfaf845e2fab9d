// The RTF fuzzer's corpus (its seeds and every input that once failed) replayed as a test.
#include "richtext_fuzz_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(RichTextFuzzCorpus, EveryInputIsReadLaidOutAndDrawnWithoutFailure) {
    const fs::path dir = fs::path(KORVEX_SOURCE_DIR) / "fuzz" / "richtext" / "corpus";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NO_THROW(FuzzRichTextInput(bytes.data(), bytes.size()));
        ++files;
    }
    EXPECT_GT(files, 10) << "the corpus is missing its seeds";
}

} // namespace
} // namespace korvex
