#include "../../../fuzz/bmp/image_fuzz_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex {
namespace {

// Every file of the fuzz corpus (seeds and every input that ever crashed) goes through the
// same entry as the fuzzer. The entry lets only the project's own exceptions pass silently;
// anything else, or a crash, fails here.
TEST(ImageFuzzCorpus, EveryFileIsDecodedOrRefusedCleanly) {
    const std::filesystem::path folder =
        std::filesystem::path(KORVEX_SOURCE_DIR) / "fuzz/bmp/corpus";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(KorvexImageFuzzEntry(data.data(), data.size())) << entry.path();
        ++count;
    }
    EXPECT_GE(count, 8u) << "the seed corpus is missing";
}

} // namespace
} // namespace korvex
