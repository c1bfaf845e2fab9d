/*
 * Tests the INI settings store against real files, each test in a fresh temporary folder that
 * SetUp creates with mkdtemp and TearDown removes with all it holds. Put and Get write and read
 * the file's raw bytes, so expectations see exact line ends, and EntriesInFolder counts what the
 * folder holds, so a test can check that a write leaves no extra file behind. The tests cover
 * several cases: a rewrite that keeps unrelated lines, creation on the first write, a table of
 * integer lookups, the size limit, refused entries, and writes that fail part way.
 */
#include "platform/core/ini_file.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace korvex {
namespace {

using namespace std::string_view_literals;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TempFolder() + "/initestXXXXXX";
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created folder's
        // name; on a null return the ASSERT ends the test before FFolder is set or used.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FFolder = pattern;
        FFile = FFolder + "/Einstellungen.ini";
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    // Binary mode keeps line ends as given; the temporary stream is flushed and closed at the end
    // of the statement, before any later Get reads the file.
    void Put(const std::string& text) const { std::ofstream(FFile, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(FFile, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts every entry except "." and ".."; the result of opendir is not checked, so the folder
    // must still exist when this is called.
    int EntriesInFolder() const {
        int n = 0;
        DIR* d = ::opendir(FFolder.c_str());
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                ++n;
        ::closedir(d);
        return n;
    }

    std::string FFolder, FFile;
};

TEST_F(IniFileTest, WritingKeepsEverythingElseAndEndsLinesWithCrLf) {
    Put("; Einstellungen\n"
        "Lose=1\n"
        "[Andere]\n"
        "A=1\n"
        "kein Eintrag\n"
        "\n"
        "[Druckvorschau]\r\n"
        "Zoom=0\r\n"
        "[Letzte]\n"
        "X=y\n");
    TIniFile ini(FFile);
    ini.WriteInteger("druckvorschau", "ZOOM", 1); // existing key, found in any case
    ini.WriteString("Andere", "B", "zwei");       // new key in an existing section
    ini.WriteInteger("Neu", "N", -7);             // new section
    // Every line comes back ending in CR LF, even those that had LF only. The new key B goes after
    // the section's last non-blank line ("kein Eintrag"), ahead of its blank line. The new section
    // is appended after one blank separator line. Zoom keeps its stored spelling although it was
    // written as ZOOM.
    EXPECT_EQ(Get(), "; Einstellungen\r\n"
                     "Lose=1\r\n"
                     "[Andere]\r\n"
                     "A=1\r\n"
                     "kein Eintrag\r\n"
                     "B=zwei\r\n"
                     "\r\n"
                     "[Druckvorschau]\r\n"
                     "Zoom=1\r\n"
                     "[Letzte]\r\n"
                     "X=y\r\n"
                     "\r\n"
                     "[Neu]\r\n"
                     "N=-7\r\n");
    // Reads through the same object with the names in other cases, so the lookup ignores case in
    // both section and key.
    EXPECT_EQ(ini.ReadInteger("Druckvorschau", "Zoom", 2), 1);
    EXPECT_EQ(ini.ReadString("andere", "b", ""), "zwei");
    EXPECT_EQ(ini.ReadInteger("Neu", "N", 0), -7);
    EXPECT_EQ(EntriesInFolder(), 1); // no temporary file left behind
}

TEST_F(IniFileTest, FirstWriteCreatesTheFile) {
    TIniFile ini(FFile);
    EXPECT_EQ(ini.ReadInteger("Druckvorschau", "Zoom", 2), 2);
    EXPECT_FALSE(FileExists(FFile)); // reading creates nothing
    ini.WriteInteger("Druckvorschau", "Zoom", 3);
    // A file created by the first write holds only the new section, with no leading blank line.
    EXPECT_EQ(Get(), "[Druckvorschau]\r\nZoom=3\r\n");
}

struct LookupCase {
    const char* Name;
    std::string_view Text; // file contents; none: no file
    // Each row reads with default 2, so an Expected of 2 means the key was missing or its value
    // was refused.
    int32_t Expected;      // ReadInteger("Druckvorschau", "Zoom", 2)
};

class IniLookup : public IniFileTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(IniLookup, ReadsZoom) {
    // A default-constructed string_view has a null data pointer and means "no file", while "" in
    // EmptyFile is not null and writes a file of zero bytes.
    if (GetParam().Text.data())
        Put(std::string(GetParam().Text));
    EXPECT_EQ(TIniFile(FFile).ReadInteger("Druckvorschau", "Zoom", 2), GetParam().Expected);
}

// Among the rows: blanks around brackets, names, '=' and value are skipped; 4294967296 is 2^32,
// too large for int32, so the default comes back; only the first of two matching sections is read;
// the sv literal keeps the embedded NUL byte in GarbageAround instead of ending the text there.
INSTANTIATE_TEST_SUITE_P(
    IniFile, IniLookup,
    ::testing::Values(
        LookupCase{"NoFile", {}, 2}, LookupCase{"EmptyFile", "", 2},
        LookupCase{"OtherSectionOnly", "[Andere]\nZoom=1\n", 2},
        LookupCase{"SectionWithoutKey", "[Druckvorschau]\nSeite=1\n", 2},
        LookupCase{"Plain", "[Druckvorschau]\nZoom=1\n", 1},
        LookupCase{"AnyCaseAndBlanks", " [ DRUCKVORSCHAU ] \r\n  zoom =  3 \r\n", 3},
        LookupCase{"Quoted", "[Druckvorschau]\nZoom=\"0\"\n", 0},
        LookupCase{"Hexadecimal", "[Druckvorschau]\nZoom=$10\n", 16},
        LookupCase{"HexadecimalC", "[Druckvorschau]\nZoom=0x1F\n", 31},
        LookupCase{"Negative", "[Druckvorschau]\nZoom=-4\n", -4},
        LookupCase{"NotANumber", "[Druckvorschau]\nZoom=breit\n", 2},
        LookupCase{"EmptyValue", "[Druckvorschau]\nZoom=\n", 2},
        LookupCase{"Beyond32Bits", "[Druckvorschau]\nZoom=4294967296\n", 2},
        LookupCase{"CommentedOut", "[Druckvorschau]\n;Zoom=1\n", 2},
        LookupCase{"BeforeAnySection", "Zoom=1\n[Druckvorschau]\n", 2},
        LookupCase{"FirstSectionCounts", "[Druckvorschau]\nZoom=1\n[Druckvorschau]\nZoom=3\n", 1},
        LookupCase{"HeaderWithoutBracket", "[Druckvorschau\nZoom=1\n", 2},
        LookupCase{"GarbageAround",
                   "\x01\xff\xfe garbage\n=\n[\n]\n[Druckvorschau]\n\0\nZoom=1\nnoise"sv, 1},
        LookupCase{"NoFinalLineEnd", "[Druckvorschau]\nZoom=1", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(IniFileTest, OversizedFileIsNeitherReadNorRewritten) {
    std::string text = "[Druckvorschau]\nZoom=1\n";
    // Putting kMaxIniFileSize semicolons after the section puts the file over the limit by the
    // length of its first two lines.
    text += std::string(size_t(kMaxIniFileSize), ';');
    Put(text);
    TIniFile ini(FFile);
    EXPECT_EQ(ini.ReadInteger("Druckvorschau", "Zoom", 2), 2);
    EXPECT_THROW(ini.WriteInteger("Druckvorschau", "Zoom", 0), EKorvexError);
    // Zoom=1 is in the file, yet the read gives the default, and the refused write leaves every
    // byte as it was.
    EXPECT_EQ(Get(), text);
}

TEST_F(IniFileTest, EntriesThatWouldBreakTheLinesAreRefused) {
    TIniFile ini(FFile);
    // Each call fails for a different reason: a line break in the value, '=' in the key, ']' in
    // the section name, and a key of blanks only.
    EXPECT_THROW(ini.WriteString("A", "Key", "one\ntwo"), EKorvexError);
    EXPECT_THROW(ini.WriteString("A", "K=ey", "1"), EKorvexError);
    EXPECT_THROW(ini.WriteString("A]", "Key", "1"), EKorvexError);
    EXPECT_THROW(ini.WriteString("A", " ", "1"), EKorvexError);
    EXPECT_FALSE(FileExists(FFile));
}

// A write that fails half-way (here: the file-size limit stops it) leaves the old file whole.
TEST_F(IniFileTest, FailedWriteLeavesTheOldFile) {
    const std::string old = "[Druckvorschau]\r\nZoom=1\r\n";
    Put(old);
    TIniFile ini(FFile);
    // Past RLIMIT_FSIZE the process is sent SIGXFSZ, which ends it by default; with the signal
    // ignored, the write call fails instead, and the test expects EKorvexError from that failure.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The limit equals the old file's size, so the 200-digit value cannot be written in full; the
    // limit holds for every file the process writes.
    small.rlim_cur = old.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        ini.WriteString("Druckvorschau", "Zoom", std::string(200, '7'));
    } catch (const EKorvexError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(Get(), old);
    // The old bytes are intact and the folder still holds only the settings file, so no
    // half-written file survives.
    EXPECT_EQ(EntriesInFolder(), 1);

    // A folder that has gone away: the write fails and creates nothing.
    TIniFile gone(FFolder + "/weg/Einstellungen.ini");
    // The parent folder "weg" does not exist; the count stays 1, so the write does not create it.
    EXPECT_THROW(gone.WriteInteger("Druckvorschau", "Zoom", 1), EKorvexError);
    EXPECT_EQ(EntriesInFolder(), 1);
}

} // namespace
} // namespace korvex
