/*
 * Tests the process-wide startup values: folder paths derived from the running executable and the
 * documents folder, two shared string lists, the settings store, and the lookup of XDG user
 * folders. Each fixture test points XDG_DOCUMENTS_DIR at a fresh temporary folder and calls
 * ShutdownStartupGlobals before and after, so it starts and ends with uninitialised globals. The
 * tests rely on initialisation running once until shutdown, on shutdown emptying the values and
 * dropping the lists, and on the next use initialising again.
 */
#include "platform/core/startup_globals.h"

#include "platform/core/streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits.h>
#include <unistd.h>

namespace korvex {
namespace {

// Finds the running program through the /proc/self/exe link. readlink adds no NUL, so only n bytes
// are taken, and a failure (-1) gives an empty string. The result keeps the trailing slash:
// "/opt/t/bin/test" gives "/opt/t/bin/". A path without a slash also gives an empty string,
// because npos + 1 is 0.
std::string ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, size_t(n > 0 ? n : 0));
    return path.substr(0, path.rfind('/') + 1);
}

class StartupGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TempFolder() + "/docsXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDocuments = pattern;
        ::setenv("XDG_DOCUMENTS_DIR", FDocuments.c_str(), 1);
        // Clears any values left by an earlier test, so the next initialisation reads this test's
        // environment.
        ShutdownStartupGlobals();
    }
    void TearDown() override {
        ShutdownStartupGlobals();
        ::unsetenv("XDG_DOCUMENTS_DIR");
        std::filesystem::remove_all(FDocuments);
    }
    std::string FDocuments;
};

TEST_F(StartupGlobalsTest, PathsFollowTheProgramAndDocumentsFolders) {
    InitializeStartupGlobals();
    const TStartupGlobals g = StartupGlobals();
    const std::string program = ExecutableFolder();
    // The sibling program's file must be absent, or the false SiblingProgramPresent below would
    // prove nothing.
    ASSERT_FALSE(FileExists(program + "Tarvoshub.exe"));
    EXPECT_EQ(g.ProgramFolder, program);
    EXPECT_EQ(g.ProgramFolderCopy, program);
    // The documents folder gains a trailing slash, and the settings file lies directly inside it.
    EXPECT_EQ(g.DocumentsFolder, FDocuments + "/");
    EXPECT_EQ(g.SettingsFileName, FDocuments + "/Einstellungen.ini");
    EXPECT_EQ(g.StylesFolder, program + "Styles/");
    EXPECT_EQ(g.KeyTablesFolder, program + "Keytabs/");
    EXPECT_FALSE(g.SiblingProgramPresent);

    // A second call changes nothing, even when the environment did.
    ::setenv("XDG_DOCUMENTS_DIR", "/elsewhere", 1);
    InitializeStartupGlobals();
    // Still the first folder: a second call is a no-op until shutdown.
    EXPECT_EQ(StartupGlobals().SettingsFileName, FDocuments + "/Einstellungen.ini");

    ASSERT_NE(StartupStringList(), nullptr);
    ASSERT_NE(StartupUniqueStringList(), nullptr);
    StartupStringList()->Add("a");
    StartupStringList()->Add("A");
    StartupUniqueStringList()->Add("a");
    StartupUniqueStringList()->Add("A");
    // The plain list keeps both "a" and "A", while the unique list drops "A" as a duplicate of
    // "a", so its check ignores case.
    EXPECT_EQ(StartupStringList()->Lines().size(), 2u);
    EXPECT_EQ(StartupUniqueStringList()->Lines(), std::vector<std::string>{"a"});

    ShutdownStartupGlobals();
    // After shutdown the list pointer is null and the paths are empty until the next
    // initialisation.
    EXPECT_EQ(StartupStringList(), nullptr);
    EXPECT_EQ(StartupGlobals().ProgramFolder, "");

    // The sibling program is looked for in the program folder. Checked in this same test so
    // that no other test of this program sees the file.
    const std::string sibling = program + "Tarvoshub.exe";
    std::ofstream(sibling) << "";
    InitializeStartupGlobals();
    const bool present = StartupGlobals().SiblingProgramPresent;
    // The file is deleted before the check, so a failing EXPECT cannot leave it behind.
    DeleteFile(sibling);
    EXPECT_TRUE(present);
}

TEST_F(StartupGlobalsTest, SettingsStoreKeepsTheZoomInTheDocumentsFolder) {
    const std::string file = FDocuments + "/Einstellungen.ini";
    TIniFile& store = SettingsStore(); // initialises the globals on first use
    EXPECT_EQ(store.FileName(), file);
    EXPECT_EQ(store.ReadInteger("Druckvorschau", "Zoom", 2), 2);
    // Reading a missing key creates no file; only the write below does.
    EXPECT_FALSE(FileExists(file));
    store.WriteInteger("Druckvorschau", "Zoom", 1);
    EXPECT_TRUE(FileExists(file));
    // Later calls return the same store object.
    EXPECT_EQ(&SettingsStore(), &store);
    // A later start reads what the earlier one stored.
    ShutdownStartupGlobals();
    // After shutdown this call initialises again and builds a new store, which reads the value
    // from the same file.
    EXPECT_EQ(SettingsStore().ReadInteger("Druckvorschau", "Zoom", 2), 1);
}

// The documents folder comes from XDG_DOCUMENTS_DIR first, then from the entry in
// $XDG_CONFIG_HOME/user-dirs.dirs, and the home folder is used when neither names the folder asked
// for.
TEST(XdgUserFolder, FallsBackToTheUserDirsFileAndThenHome) {
    std::string pattern = TempFolder() + "/cfgXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string config = pattern;
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", "/home/tester", 1);
    // The file's "$HOME/Dokumente" is expanded with the HOME set just above.
    EXPECT_EQ(XdgUserFolder("DOCUMENTS"), "/home/tester/Dokumente");
    // user-dirs.dirs has no TEMPLATES entry, so HOME itself comes back.
    EXPECT_EQ(XdgUserFolder("TEMPLATES"), "/home/tester");
    ::setenv("XDG_DOCUMENTS_DIR", "/data/docs", 1);
    // The environment variable wins over the file's entry.
    EXPECT_EQ(XdgUserFolder("DOCUMENTS"), "/data/docs");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(config);
}

} // namespace
} // namespace korvex
