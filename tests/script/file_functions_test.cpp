/*
 * Tests the file functions available to scripts against real files in a temporary folder of each
 * test's own. The fixture creates that folder, and Write and Read move raw bytes in and out of it.
 * Each test then calls a function by name through Call or CallText and checks both the returned
 * value and what is left on disk. Where a function reports through a dialog, a local TFakeDialogs
 * captures the message.
 */
#include "script/file_functions.h"
#include "script/script_objects.h"

#include "fake_dialogs.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::Call;
using testing::CallText;
using testing::TFakeDialogs;

class FileFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the process id and the test name go into the folder name, so parameterized cases
        // and parallel processes never share a folder; remove_all clears whatever an aborted
        // earlier run left behind.
        FDir = fs::temp_directory_path() /
               ("script-files-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = FDir / name;
        // Binary mode writes the bytes exactly as given, which the encoding cases depend on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes, with no decoding, so the byte order mark and line
        // ends can be compared exactly.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path FDir;
};

struct TLoadCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
};
void PrintTo(const TLoadCase& c, std::ostream* os) {
    *os << c.Name;
}

class LoadFromFile : public FileFunctions, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(LoadFromFile, DecodesByByteOrderMarkElseWindows1252AndEndsLinesWithCrLf) {
    const fs::path file = Write("input.txt", GetParam().Bytes);
    EXPECT_EQ(CallText("LoadFromFile", {file.string()}), GetParam().Expected);
}

// A byte order mark chooses UTF-8 or UTF-16 in either byte order; without one the bytes are read
// as Windows-1252. CR LF, a lone CR and a lone LF each become CR LF, and a final line without a
// break gets one, while an empty file stays empty. The UTF-16 strings pass their length explicitly
// because they contain NUL bytes, which would otherwise end the string early.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadFromFile,
    ::testing::Values(TLoadCase{"Windows1252",
                                "Gr\xFC\xDF"
                                "e\n\x80",
                                "Grüße\r\n€\r\n"},
                      TLoadCase{"Utf8WithMark",
                                "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                "e",
                                "Grüße\r\n"},
                      TLoadCase{"Utf16LittleEndian",
                                std::string("\xFF\xFE"
                                            "a\0\xFC\0\n\0b\0",
                                            10),
                                "aü\r\nb\r\n"},
                      TLoadCase{"Utf16BigEndian", std::string("\xFE\xFF\0a\x20\xAC", 6), "a€\r\n"},
                      TLoadCase{"MixedLineEnds", "a\r\nb\rc\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n"},
                      TLoadCase{"EndsWithLineBreak", "a\r\n", "a\r\n"},
                      TLoadCase{"EmptyFile", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// A missing file is not an error for the script: the message goes to the dialog's ShowError and
// the result is empty.
TEST_F(FileFunctions, LoadFromFileOfAMissingFileShowsTheMessageAndGivesNothing) {
    TFakeDialogs dialogs;
    const std::string name = (FDir / "fehlt.txt").string();
    EXPECT_EQ(CallText("LoadFromFile", {name}), "");
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0], "Error:Datei " + name + " nicht gefunden");
}

TEST_F(FileFunctions, LoadFromFileRefusesWhatIsNoFileOrTooLarge) {
    const fs::path huge = FDir / "huge.bin";
    std::ofstream(huge).close();
    // resize_file makes a sparse file of zero bytes, one byte over the limit, which must be
    // refused.
    fs::resize_file(huge, kMaxLoadFromFileSize + 1); // sparse: no disk used
    EXPECT_THROW(Call("LoadFromFile", {huge.string()}), EScriptError);
    fs::resize_file(huge, kMaxLoadFromFileSize);
    // At exactly the limit the file loads. Its zero bytes contain no line break, so they form a
    // single line and gain one CR LF: kMaxLoadFromFileSize + 2.
    EXPECT_EQ(CallText("LoadFromFile", {huge.string()}).size(), kMaxLoadFromFileSize + 2);

    EXPECT_THROW(Call("LoadFromFile", {FDir.string()}), EScriptError);
    const fs::path fifo = FDir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, so it can be refused without
    // waiting only by checking the file kind before opening it.
    EXPECT_THROW(Call("LoadFromFile", {fifo.string()}), EScriptError); // returns, never waits
    // /dev/zero never ends, so reading it to the end would not finish; it is refused as something
    // other than a regular file.
    EXPECT_THROW(Call("LoadFromFile", {std::string("/dev/zero")}), EScriptError);
}

// The target starts out longer than the new content, so a leftover tail would show if the old file
// were overwritten in place instead of replaced.
TEST_F(FileFunctions, SaveToFileWritesUtf8WithMarkAndCrLfAndReplacesTheOldFile) {
    TScriptStrings list;
    list.Items = {"Grüße", "", "x"};
    const fs::path target = Write("out.txt", "old content that is longer");
    Call("SaveToFile", {&list, target.string()});
    EXPECT_EQ(Read(target), "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                            "e\r\n\r\nx\r\n");
    // Exactly one entry in the folder means any temporary file used for the write has been removed
    // or renamed onto the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
    // And back, as a report would read it.
    EXPECT_EQ(CallText("LoadFromFile", {target.string()}), "Grüße\r\n\r\nx\r\n");
}

TEST_F(FileFunctions, SaveToFileIntoAMissingFolderFailsAndLeavesNothing) {
    TScriptStrings list;
    list.Items = {"a"};
    EXPECT_THROW(Call("SaveToFile", {&list, (FDir / "no" / "out.txt").string()}), EScriptError);
    // Saving neither creates missing parent folders nor leaves a partial one behind.
    EXPECT_FALSE(fs::exists(FDir / "no"));
}

// The link to an existing file counts as that file, while a link to a missing target, a folder and
// an empty name all give false.
TEST_F(FileFunctions, FileExistsFollowsLinksAndIsFalseForFolders) {
    const fs::path file = Write("a.txt", "x");
    fs::create_symlink(file, FDir / "link");
    fs::create_symlink(FDir / "gone", FDir / "dangling");
    EXPECT_TRUE(std::get<bool>(Call("FileExists", {file.string()})));
    EXPECT_TRUE(std::get<bool>(Call("FileExists", {(FDir / "link").string()})));
    EXPECT_FALSE(std::get<bool>(Call("FileExists", {(FDir / "dangling").string()})));
    EXPECT_FALSE(std::get<bool>(Call("FileExists", {FDir.string()})));
    EXPECT_FALSE(std::get<bool>(Call("FileExists", {std::string()})));
}

TEST_F(FileFunctions, FileAgeIsThePackedDosTimeInLocalTime) {
    // With TZ set to UTC the "local time" FileAge packs equals the UTC time set through timegm and
    // utimes.
    setenv("TZ", "UTC", 1);
    tzset();
    const fs::path file = Write("a.txt", "x");
    // 2026-03-14 15:09:27 UTC; DOS keeps seconds in steps of two.
    struct tm when {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 14;
    when.tm_hour = 15;
    when.tm_min = 9;
    when.tm_sec = 27;
    const timeval times[2] = {{timegm(&when), 0}, {timegm(&when), 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);
    // Packed DOS time: the year minus 1980 (46) from bit 25, the month (3, since tm_mon counts
    // from 0) from bit 21, the day 14 from bit 16, the hour 15 from bit 11, the minute 9 from bit
    // 5, and the seconds halved in the low bits, 27 / 2 = 13.
    const double expected =
        double((46 << 25) | (3 << 21) | (14 << 16) | (15 << 11) | (9 << 5) | 13);
    EXPECT_EQ(std::get<double>(Call("FileAge", {file.string()})), expected);
    EXPECT_EQ(std::get<double>(Call("FileAge", {(FDir / "none").string()})), -1.0);

    // A 1975 time cannot be packed because the year field starts at 1980, so FileAge gives the
    // same -1 as for a missing file.
    when.tm_year = 1975 - 1900; // before DOS times begin
    const timeval early[2] = {{timegm(&when), 0}, {timegm(&when), 0}};
    ASSERT_EQ(utimes(file.c_str(), early), 0);
    EXPECT_EQ(std::get<double>(Call("FileAge", {file.string()})), -1.0);
}

TEST_F(FileFunctions, VerzeichnisseErzeugenCreatesAllParents) {
    const fs::path deep = FDir / "a" / "b" / "c";
    EXPECT_TRUE(std::get<bool>(Call("VerzeichnisseErzeugen", {deep.string()})));
    EXPECT_TRUE(fs::is_directory(deep));
    // A folder that already exists also gives true; only a path through a plain file gives false,
    // and an empty path throws.
    EXPECT_TRUE(std::get<bool>(Call("VerzeichnisseErzeugen", {deep.string()})));
    const fs::path file = Write("plain", "x");
    EXPECT_FALSE(std::get<bool>(Call("VerzeichnisseErzeugen", {(file / "sub").string()})));
    EXPECT_THROW(Call("VerzeichnisseErzeugen", {std::string()}), EScriptError);
}

struct TTempDirCase {
    const char* Name;
    const char* TmpDir; // nullptr: unset
    const char* Expected;
};
void PrintTo(const TTempDirCase& c, std::ostream* os) {
    *os << c.Name;
}

class WindowsTempDir : public ::testing::TestWithParam<TTempDirCase> {};

// The TMPDIR value is copied before any setenv call, because the pointer getenv returned may not
// stay valid afterwards; the old value is put back before the check, so a mismatch does not leak
// into later tests.
TEST_P(WindowsTempDir, IsTheTemporaryFolderWithOneTrailingSlash) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    if (GetParam().TmpDir)
        setenv("TMPDIR", GetParam().TmpDir, 1);
    else
        unsetenv("TMPDIR");
    const std::string result = CallText("WindowsTempDir", {});
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(result, GetParam().Expected);
}

// An unset or empty TMPDIR falls back to /tmp/, a run of trailing slashes shrinks to one, and the
// root stays a single "/".
INSTANTIATE_TEST_SUITE_P(
    Environments, WindowsTempDir,
    ::testing::Values(TTempDirCase{"Unset", nullptr, "/tmp/"}, TTempDirCase{"Empty", "", "/tmp/"},
                      TTempDirCase{"Plain", "/var/tmp", "/var/tmp/"},
                      TTempDirCase{"TrailingSlashes", "/var/tmp//", "/var/tmp/"},
                      TTempDirCase{"Root", "/", "/"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex
