/*
 * Tests the stream and file helpers. TAtomicFile leaves the target untouched and removes its
 * temporary unless Commit is called. TMemoryStream::ReadBuffer throws EReadError rather than
 * returning a short read. TReadWindowStream serves reads at any position through a fixed-size
 * buffer over another stream, counted here by a wrapping stream. The last test checks the path
 * string helpers.
 */
#include "platform/core/streams.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Deletes anything left from earlier runs, so the directory entry counts in the tests are exact.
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
    // The temporary ofstream writes and closes at the end of this statement, before TAtomicFile
    // opens the target.
    std::ofstream(target) << "old";
    {
        // The scope ends without Commit, so the destructor must drop the written bytes.
        TAtomicFile file(target.string());
        file.Stream().Write("new", 3);
    }
    EXPECT_EQ(ReadAll(target), "old");
    // Exactly one entry means the temporary file was removed as well.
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
        // Only three bytes exist, so asking for four must throw instead of returning a short
        // count.
        s.ReadBuffer(buf, 4);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream-Lesefehler");
    }
}

// Counts the reads that reach the stream below the window.
class TCountingStream final : public TStream {
public:
    // Forwards every call to an owned TMemoryStream and counts only Read calls, so a test can see
    // how often the window fills its buffer.
    explicit TCountingStream(std::vector<uint8_t> bytes) : FInner(std::move(bytes)) {}
    size_t Read(void* buffer, size_t count) override {
        ++Reads;
        return FInner.Read(buffer, count);
    }
    void Write(const void* buffer, size_t count) override { FInner.Write(buffer, count); }
    int64_t Size() const override { return FInner.Size(); }
    int64_t Position() const override { return FInner.Position(); }
    void SetPosition(int64_t position) override { FInner.SetPosition(position); }
    int Reads = 0;

private:
    TMemoryStream FInner;
};

TEST(Streams, ReadWindowGivesTheBytesOfTheStreamBelowWhereverAReadFalls) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    TCountingStream source(bytes);
    TReadWindowStream window(source, 64);
    struct TCase {
        int64_t Position;
        size_t Count;
        // For example, {990, 20, 10} asks for 20 bytes but only 10 lie before the end at 1000.
        size_t Expected; // bytes that exist there
    };
    const TCase cases[] = {
        {0, 10, 10},     {10, 54, 54}, {60, 10, 10},  // inside, to the edge, across it
        {500, 200, 200}, {5, 3, 3},    {990, 20, 10}, // larger than the window, back, at the end
        {1000, 5, 0},    {2000, 5, 0},                // at and past the end
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Position);
        std::vector<uint8_t> out(c.Count, 0xEE);
        window.SetPosition(c.Position);
        ASSERT_EQ(window.Read(out.data(), c.Count), c.Expected);
        // The position moves by the bytes actually read, not by the count asked for.
        EXPECT_EQ(window.Position(), c.Position + int64_t(c.Expected));
        for (size_t i = 0; i < c.Expected; ++i)
            ASSERT_EQ(out[i], bytes[size_t(c.Position) + i]) << i;
    }
    // The window is read-only, so writing through it throws.
    EXPECT_THROW(window.Write("x", 1), EKorvexError);

    // Small reads one after the other cost one read below per window.
    TCountingStream sequential(bytes);
    TReadWindowStream ahead(sequential, 100);
    uint8_t b[4];
    for (int i = 0; i < 50; ++i)
        ahead.ReadBuffer(b, 4);
    EXPECT_EQ(sequential.Reads, 2);
}

TEST(Streams, FileNames) {
    // The dot in the directory "a.b" is not taken as the start of an extension.
    EXPECT_EQ(ChangeFileExt("/a.b/c", ".pdf"), "/a.b/c.pdf");
    EXPECT_EQ(ChangeFileExt("/a/c.raf", ".pdf"), "/a/c.pdf");
    EXPECT_EQ(ExtractFileDir("/a/c.raf"), "/a");
    EXPECT_EQ(ExtractFileName("/a/c.raf"), "c.raf");
}

} // namespace
} // namespace korvex
