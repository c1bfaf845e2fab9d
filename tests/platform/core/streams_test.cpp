#include "platform/core/streams.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const char* name) {
    const fs::path dir = fs::temp_directory_path() / ("korvex-streams-" + std::string(name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AtomicFile, AbandonedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path dir = FreshFolder("abandon");
    const fs::path target = dir / "out.raf";
    std::ofstream(target) << "old";
    {
        TAtomicFile file(target.string());
        file.Stream().Write("new", 3);
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(AtomicFile, CommitReplacesTheFile) {
    const fs::path dir = FreshFolder("commit");
    const fs::path target = dir / "out.raf";
    std::ofstream(target) << "old";
    TAtomicFile file(target.string());
    file.Stream().Write("new!", 4);
    file.Commit();
    EXPECT_EQ(ReadAll(target), "new!");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(Streams, ReadBufferPastTheEndIsAReadError) {
    TMemoryStream s({1, 2, 3});
    uint8_t buf[4];
    try {
        s.ReadBuffer(buf, 4);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream-Lesefehler");
    }
}

TEST(Streams, FileNames) {
    EXPECT_EQ(ChangeFileExt("/a.b/c", ".pdf"), "/a.b/c.pdf");
    EXPECT_EQ(ChangeFileExt("/a/c.raf", ".pdf"), "/a/c.pdf");
    EXPECT_EQ(ExtractFileDir("/a/c.raf"), "/a");
    EXPECT_EQ(ExtractFileName("/a/c.raf"), "c.raf");
}

} // namespace
} // namespace korvex
