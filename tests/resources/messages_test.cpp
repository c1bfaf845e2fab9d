/*
 * Checks message lookup and language modules. ppLoadStr answers a message number from the
 * compiled-in German table, and LoadStr takes the same texts at an offset of 43000.
 * ppConvertPlaceholders turns the listed angle-bracket words into %s, and ppFormatMessage fills
 * those slots in order. The Language fixture drives the process-wide TppResourceManager: it writes
 * module files into a folder of its own, switches languages, registers extra modules and checks
 * which text wins. The manager is shared by all tests, so TearDown must restore the path and the
 * Default language, or later tests would read module texts instead of the own table.
 */
#include "resources/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The program's own table

struct TLookupCase {
    // Becomes the generated test name, so it must be a valid identifier and unique within the
    // suite.
    const char* Name;
    // Number as ppLoadStr takes it, without the 43000 offset; a number with no entry (3) or a
    // negative one is expected to give an empty string.
    int MessageNo;
    const char* Text;
};

class OwnTable : public testing::TestWithParam<TLookupCase> {};

TEST_P(OwnTable, GivesTheTextByteForByte) {
    // Compared as raw bytes, so a trailing blank or quote characters inside the text must come
    // back exactly.
    EXPECT_EQ(ppLoadStr(GetParam().MessageNo), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OwnTable,
    testing::Values(
        TLookupCase{"FileCannotBeOpened", 67,
                    "Datei : <filename> ist nicht zu \xC3\xB6"
                    "ffnen."},
        TLookupCase{"TrailingBlankKept", 1054, "Zeige Suchttext "},
        TLookupCase{"QuotesArePartOfTheText", 1096,
                    "\"Drucker = 'Bildschirm' kann als Vorschau gew\xC3\xA4hlt werden, aber nicht "
                    "als Drucker\""},
        TLookupCase{"NotAPlaceholder", 1069, "<Suchtext>"},
        TLookupCase{"HighNumber", 2044, "DropBox"}, TLookupCase{"MissingIsEmpty", 3, ""},
        TLookupCase{"NegativeIsEmpty", -43000 - 1, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// LoadStr works on identifiers: 43067 gives message 67 and 44020 gives 1020, while a bare 67 lies
// below the offset and gives an empty string.
TEST(OwnTable, IdentifierIsMessageNumberPlus43000) {
    EXPECT_EQ(LoadStr(43067), ppLoadStr(67));
    EXPECT_EQ(LoadStr(44020), ppLoadStr(1020));
    EXPECT_EQ(LoadStr(67), "");
}

// Every line of the data file must come out of the compiled-in table unchanged.
TEST(OwnTable, HoldsEveryLineOfTheDataFile) {
    // The data file is read from the source tree. Binary mode keeps any carriage return in the
    // line, so a stray one would show up as a mismatch instead of being hidden.
    std::ifstream in(fs::path(KORVEX_SOURCE_DIR) / "src/resources/messages.de.txt",
                     std::ios::binary);
    ASSERT_TRUE(in);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        // A line is a number, a tab and the text; the text is everything after the first tab, so
        // any later tab stays part of it.
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(ppLoadStr(std::stoi(line.substr(0, tab))), line.substr(tab + 1));
        ++count;
    }
    // Keeps the loop from passing when the file opens but is empty or cut short.
    EXPECT_GE(count, 60);
}

// ---------------------------------------------------------------------------------------------
// Placeholders and formatting

TEST(Placeholders, EveryWordOfTheListBecomesPercentS) {
    // Each of the sixteen words of the list becomes one %s, in order.
    EXPECT_EQ(ppConvertPlaceholders("<page><pagecount><documentname><printername><columnno>"
                                    "<filename><minbarwidth><maxbarwidth><character><identifier>"
                                    "<name><count><message><length><no><paramname>"),
              "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s");
    // Only exact lower-case words in complete brackets are replaced, and a repeated word is
    // replaced each time; <Page> with a capital, an unknown word and an unclosed <page stay as
    // they are.
    EXPECT_EQ(ppConvertPlaceholders("Seite <page> / <page>, <Page> <Suchtext> <page"),
              "Seite %s / %s, <Page> <Suchtext> <page");
}

struct TFormatCase {
    const char* Name;
    int MessageNo;
    // Filled into the %s slots from left to right: too few leave the remaining slots empty, and
    // extra ones are dropped.
    std::vector<std::string> Params;
    const char* Expected;
};

class Format : public testing::TestWithParam<TFormatCase> {};

TEST_P(Format, FillsParametersInTextOrder) {
    EXPECT_EQ(ppFormatMessage(GetParam().MessageNo, GetParam().Params), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Format,
    testing::Values(TFormatCase{"FileName",
                                67,
                                {"C:\\Daten\\x.raf"},
                                "Datei : C:\\Daten\\x.raf ist nicht zu \xC3\xB6"
                                "ffnen."},
                    TFormatCase{"FourParameters",
                                28,
                                {"3", "10", "Zeugnis", "HP LaserJet"},
                                "Drucke Seite 3 von 10 f\xC3\xBCr Bericht Zeugnis auf HP LaserJet"},
                    TFormatCase{"MissingParametersAreEmpty",
                                28,
                                {"3", "10"},
                                "Drucke Seite 3 von 10 f\xC3\xBCr Bericht  auf "},
                    TFormatCase{"SurplusIgnored",
                                4,
                                {"7", "Zeugnis", "extra"},
                                "Berechne Seite 7 f\xC3\xBCr Bericht Zeugnis"},
                    TFormatCase{"ParameterTextIsNotRescanned",
                                4,
                                {"%s", "<page>"},
                                "Berechne Seite %s f\xC3\xBCr Bericht <page>"},
                    TFormatCase{"LiteralPercentStays", 1, {"x"}, "100 %"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Language state and modules

class Language : public testing::Test {
protected:
    // The process id and the test name make the folder distinct for parallel runs and for each
    // test; it is removed first in case an earlier run left it behind.
    void SetUp() override {
        FFolder = fs::temp_directory_path() /
                  ("korvex-resources-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        RegisterResourceModules();
        // Given with a trailing slash, but ModulePath is expected back without it (see
        // ModuleOverridesAndFallsBackToTheOwnTable).
        Manager().SetModulePath(FFolder.string() + "/");
    }
    void TearDown() override {
        // Undoes everything a test may have changed on the shared manager: the extra module, the
        // path and the language. Default must succeed, so that ppLoadStr uses the own table again.
        Manager().UnregisterFileName("kxTest");
        Manager().SetModulePath("");
        EXPECT_TRUE(Manager().SetLanguage("Default", "dft"));
        fs::remove_all(FFolder);
    }

    static TppResourceManager& Manager() { return TppResourceManager::Instance(); }

    void WriteModule(const std::string& fileName, const std::string& content) const {
        // Binary mode writes the content unchanged, so a test can put a byte order mark, CR LF
        // endings or invalid UTF-8 into a module.
        std::ofstream(FFolder / fileName, std::ios::binary) << content;
    }

    fs::path FFolder;
};

TEST_F(Language, DefaultUsesTheOwnTable) {
    // After switching to English and back, Default must leave no module loaded, and message 18 is
    // the own table's text again.
    WriteModule("kxPrint.eng", "43018\tPage\n");
    ASSERT_TRUE(Manager().SetLanguage("English", "eng"));
    ASSERT_TRUE(Manager().SetLanguage("Default", "dft"));
    EXPECT_EQ(Manager().LanguageName(), "Default");
    EXPECT_EQ(Manager().LoadedModuleCount(), 0);
    EXPECT_EQ(ppLoadStr(18), "Seite");
}

TEST_F(Language, ExtensionWithoutModuleFailsAndKeepsTheLanguage) {
    WriteModule("kxPrint.eng", "43018\tPage\n");
    ASSERT_TRUE(Manager().SetLanguage("English", "eng"));

    // A failed switch leaves name, extension, loaded modules and texts as they were, whether the
    // current language is English or Default.
    EXPECT_FALSE(Manager().SetLanguage("Klingon", "tlh"));
    EXPECT_EQ(Manager().LanguageName(), "English");
    EXPECT_EQ(Manager().LanguageExtension(), "eng");
    EXPECT_EQ(Manager().LoadedModuleCount(), 1);
    EXPECT_EQ(ppLoadStr(18), "Page");

    ASSERT_TRUE(Manager().SetLanguage("Default", "dft"));
    EXPECT_FALSE(Manager().SetLanguage("Klingon", "tlh"));
    EXPECT_EQ(Manager().LanguageName(), "Default");
    EXPECT_EQ(Manager().LanguageExtension(), "dft");
}

TEST_F(Language, ModuleOverridesAndFallsBackToTheOwnTable) {
    // The module overrides 18 and 4 and gives 22 an empty text, which falls through to the own
    // table, as does 23, which is absent. The module's text for 4 repeats <page>; slots are filled
    // by position, so the second <page> takes the third parameter.
    WriteModule("kxPrint.eng", "43018\tPage\n"
                               "43004\tPage <page> of <pagecount>, again <page>\n"
                               "43022\t\n");
    ASSERT_TRUE(Manager().SetLanguage("English", "eng"));
    EXPECT_EQ(Manager().ModulePath(), FFolder.string());
    EXPECT_EQ(Manager().LoadedModuleCount(), 1);
    EXPECT_EQ(ppLoadStr(18), "Page");
    EXPECT_EQ(ppLoadStr(22), "Drucken"); // empty module text counts as no answer
    EXPECT_EQ(ppLoadStr(23), "Druckvorschau");
    EXPECT_EQ(ppFormatMessage(4, {"1", "2", "3"}), "Page 1 of 2, again 3");

    // A module registered later is loaded at once and asked after the earlier ones.
    WriteModule("kxTest.eng", "43018\tSheet\n43022\tPrint\n");
    Manager().RegisterFileName("kxTest");
    // A second registration of the same name is not loaded again, as the module count of 2 shows.
    Manager().RegisterFileName("kxTest");
    EXPECT_EQ(Manager().LoadedModuleCount(), 2);
    // kxPrint is asked first, so its Page for 18 beats kxTest's Sheet; its text for 22 is empty,
    // so kxTest's Print answers.
    EXPECT_EQ(ppLoadStr(18), "Page");
    EXPECT_EQ(ppLoadStr(22), "Print");

    // Unregistering unloads the module at once, and 22 falls back to the own table.
    Manager().UnregisterFileName("kxTest");
    EXPECT_EQ(Manager().LoadedModuleCount(), 1);
    EXPECT_EQ(ppLoadStr(22), "Drucken");
}

TEST_F(Language, MalformedLinesAreSkipped) {
    // 1023 plain characters, then a four-byte character that is a surrogate pair in UTF-16: the
    // 1024-character limit falls inside the pair, so the whole character is dropped.
    const std::string longText = std::string(1023, 'a') + "\xF0\x9F\x98\x80"; // pair at 1024
    // A leading byte order mark is skipped. Lines without a tab or a number, with a negative,
    // over-long or over-16-bit number, with invalid UTF-8, or starting with # are ignored. A CR
    // before the LF is removed, and for a duplicate number the first line wins. Texts over 1024
    // characters are cut, and a last line without a newline is still read.
    WriteModule("kxPrint.eng", "\xEF\xBB\xBF"
                               "garbage\n"
                               "43023\n"
                               "\tno number\n"
                               "-43022\tnegative\n"
                               "99999999999\ttoo many digits\n"
                               "70000\tbeyond 16 bits\n"
                               "43022\tbad \xFF\xFE utf-8\n"
                               "# 43029\tcomment\n"
                               "43018\tPage\r\n"
                               "43018\tduplicate\n"
                               "43030\t" +
                                   longText +
                                   "\n"
                                   "43031\t" +
                                   std::string(2000, 'b'));
    ASSERT_TRUE(Manager().SetLanguage("English", "eng"));
    EXPECT_EQ(ppLoadStr(18), "Page");
    EXPECT_EQ(ppLoadStr(22), "Drucken");
    EXPECT_EQ(ppLoadStr(23), "Druckvorschau");
    EXPECT_EQ(ppLoadStr(29), "Vorherige");
    EXPECT_EQ(ppLoadStr(30), std::string(1023, 'a')); // never half a surrogate pair
    EXPECT_EQ(ppLoadStr(31), std::string(1024, 'b'));
}

TEST_F(Language, UnusableModuleFilesAreNotLoaded) {
    // Each file is unusable in its own way: raw binary bytes, a text of four megabytes, a comment
    // and blank line with no entry, a directory, and a named pipe, which would block a plain open
    // for reading.
    WriteModule("kxPrint.bin", std::string("\x00\x01\x02\xFF\n\x7F", 6));
    WriteModule("kxPrint.big", "43018\t" + std::string(4 * 1024 * 1024, 'x') + "\n");
    WriteModule("kxPrint.cmt", "# only a comment\n\n");
    fs::create_directory(FFolder / "kxPrint.dir");
    ASSERT_EQ(::mkfifo((FFolder / "kxPrint.fifo").c_str(), 0600), 0);

    for (const char* extension : {"bin", "big", "cmt", "dir", "fifo"}) {
        // Each refusal must leave the language at dft with no modules, so one failure cannot carry
        // state into the next extension.
        EXPECT_FALSE(Manager().SetLanguage("Other", extension)) << extension;
        EXPECT_EQ(Manager().LanguageExtension(), "dft") << extension;
        EXPECT_EQ(Manager().LoadedModuleCount(), 0) << extension;
    }
    EXPECT_EQ(ppLoadStr(18), "Seite");
}

} // namespace
} // namespace korvex
