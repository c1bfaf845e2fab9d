#include "entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Replay(const char* folder, void (*entry)(const uint8_t*, size_t)) {
    const fs::path dir = fs::path(KORVEX_SOURCE_DIR) / "fuzz" / folder / "corpus";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        const std::vector<uint8_t> bytes = ReadFile(e.path());
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_NO_THROW(entry(bytes.data(), bytes.size()));
        ++files;
    }
    EXPECT_GT(files, 0) << "the corpus is empty";
}

TEST(FuzzCorpus, ObjectStream) {
    Replay("object_stream", FuzzObjectStream);
}
TEST(FuzzCorpus, Archive) {
    Replay("archive", FuzzArchive);
}

} // namespace
} // namespace korvex
