// The script text fuzzer's corpus replayed as a test.
#include "script_text_fuzz_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(ScriptTextFuzzCorpus, EveryInputIsConvertedFormattedAndParsedWithoutFailure) {
    const fs::path dir = fs::path(KORVEX_SOURCE_DIR) / "fuzz" / "script_text" / "corpus";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NO_THROW(FuzzScriptText(bytes.data(), bytes.size()));
        ++files;
    }
    EXPECT_GE(files, 12) << "the corpus is missing its seeds";
}

} // namespace
} // namespace korvex
