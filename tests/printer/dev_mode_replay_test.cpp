#include "dev_mode_fuzz_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex {
namespace {

// The settings-block fuzzer's corpus (seeds and every input that once failed) replayed.
TEST(DevModeFuzzCorpus, Replays) {
    const std::filesystem::path dir =
        std::filesystem::path(KORVEX_SOURCE_DIR) / "fuzz/dev_mode/corpus";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_NO_THROW(FuzzDevMode(bytes.data(), bytes.size()));
        ++files;
    }
    EXPECT_GT(files, 0) << "the corpus is empty";
}

} // namespace
} // namespace korvex
