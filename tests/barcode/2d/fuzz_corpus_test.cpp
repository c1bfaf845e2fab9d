// Every input of the two-dimensional barcode fuzzer's corpus (seeds and inputs that once failed)
// is encoded and drawn again without a fault.
#include "entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(Barcode2DFuzzCorpus, EveryInputEncodesOrIsRefused) {
    const fs::path dir = fs::path(KORVEX_SOURCE_DIR) / "fuzz" / "barcode_2d" / "corpus";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(FuzzBarcode2D(bytes.data(), bytes.size()));
        ++files;
    }
    EXPECT_GT(files, 0) << "the corpus is empty";
}

} // namespace
} // namespace korvex
