#include "platform/font/font_catalog.h"
#include "platform/font/font_location_cache.h"

#include "font_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

// fontconfig 2.14 keeps a few hundred bytes of each configuration it parsed when the
// configuration is destroyed. The catalogs here are destroyed, unlike the program's one, so the
// leak check of the sanitizer build would report that as ours: allocations made while
// fontconfig parses its XML are left out of it; a configuration or pattern that we fail to
// destroy is still reported. fontconfig keeps no frame pointers, so the parser shows in the
// allocation's stack only when the sanitizer unwinds it the slow way.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:XML_ParseBuffer\n";
}

namespace korvex {
namespace {

namespace fs = std::filesystem;

// fontconfig puts this family first for a face that falls back to sans-serif (the rule comes
// before the rules that put the usual faces in front of the generic family).
std::string ConfigPreferring(const std::string& family) {
    return R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test name="family" qual="first"><string>sans-serif</string></test>
    <edit name="family" mode="prepend_first" binding="strong"><string>)" +
           family + R"(</string></edit>
  </match>
  <include ignore_missing="no">)" KORVEX_BINARY_DIR R"(/test-fonts/fonts.conf</include>
</fontconfig>
)";
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each case gets a folder, its own fontconfig configuration (the test fonts, and sans-serif
// resolving to DejaVu Serif) and its own user configuration folder; the environment is put
// back afterwards.
class FontLocationCacheTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        FDir = fs::temp_directory_path() /
               (std::string("korvex-font-cache-") + info->name() + "-" + std::to_string(getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        for (const char* name : {"FONTCONFIG_FILE", "XDG_CONFIG_HOME", "FC_LANG"}) {
            const char* value = std::getenv(name);
            FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        WriteFile(ConfigFile(), ConfigPreferring("DejaVu Serif"));
        ::setenv("FONTCONFIG_FILE", ConfigFile().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (FDir / "config").c_str(), 1);
        ::unsetenv("FC_LANG");
    }
    void TearDown() override {
        for (const auto& [name, value] : FSaved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        fs::remove_all(FDir);
    }

    // Not beside the cache: the folders of the configuration are part of the stamp.
    fs::path ConfigFile() const { return FDir / "conf/fonts.conf"; }
    fs::path UserConfigFile() const { return FDir / "config/fontconfig/fonts.conf"; }
    std::string CacheFile() const { return (FDir / "cache/fonts.cache").string(); }

    // A face that no rule names: it falls back to sans-serif.
    static TFontLocation Probe(FontCatalog& catalog) {
        return catalog.Locate("Korvex Probe", 400, false);
    }

    fs::path FDir;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(FontLocationCacheTest, AnswersOfAnEarlierRunComeWithoutLoadingFontconfig) {
    TFontLocation arial, probe;
    {
        FontCatalog first(CacheFile());
        arial = first.Locate("Arial", 700, true);
        probe = Probe(first);
        EXPECT_TRUE(first.HasStandIn("Calibri"));
        EXPECT_TRUE(first.ConfigLoaded());
    }
    EXPECT_EQ(arial.FamilyName, "Liberation Sans");
    EXPECT_EQ(probe.FamilyName, "DejaVu Serif");

    FontCatalog second(CacheFile());
    EXPECT_EQ(second.Locate("Arial", 700, true), arial);
    EXPECT_EQ(Probe(second), probe);
    EXPECT_TRUE(second.HasStandIn("Calibri"));
    EXPECT_TRUE(second.IsInstalled("Liberation Sans"));
    EXPECT_FALSE(second.ConfigLoaded());

    // A face new to the file is asked of fontconfig and joins the earlier answers.
    const TFontLocation courier = second.Locate("Courier New", 400, false);
    EXPECT_EQ(courier.FamilyName, "Liberation Mono");
    EXPECT_TRUE(second.ConfigLoaded());
    FontCatalog third(CacheFile());
    EXPECT_EQ(third.Locate("Courier New", 400, false), courier);
    EXPECT_EQ(third.Locate("Arial", 700, true), arial);
    EXPECT_FALSE(third.ConfigLoaded());
}

// The user's configuration is read before the test's own rule, which would win over a
// preference; it takes the test's face away instead.
const char* const kRejectDejaVuSerif = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont><rejectfont><glob>*/DejaVuSerif*</glob></rejectfont></selectfont>
</fontconfig>
)";

class FontLocationCacheChange : public FontLocationCacheTest,
                                public testing::WithParamInterface<const char*> {
public:
    // What each case changes after the first run; each makes sans-serif resolve otherwise.
    void Apply(std::string_view name) {
        if (name == "ConfigurationRewritten") {
            WriteFile(ConfigFile(), ConfigPreferring("Liberation Mono"));
        } else if (name == "UserConfigurationCreated") {
            WriteFile(UserConfigFile(), kRejectDejaVuSerif);
        } else if (name == "ConfigurationFileNamedOtherwise") {
            WriteFile(FDir / "conf/other.conf", ConfigPreferring("Liberation Mono"));
            ::setenv("FONTCONFIG_FILE", (FDir / "conf/other.conf").c_str(), 1);
        } else {
            FAIL() << name;
        }
    }
};

TEST_P(FontLocationCacheChange, DropsTheAnswersOfTheEarlierConfiguration) {
    {
        FontCatalog first(CacheFile());
        ASSERT_EQ(Probe(first).FamilyName, "DejaVu Serif");
    }
    Apply(GetParam());
    FontCatalog second(CacheFile());
    const std::string family = Probe(second).FamilyName;
    EXPECT_NE(family, "DejaVu Serif");
    if (std::string_view(GetParam()) != "UserConfigurationCreated") {
        EXPECT_EQ(family, "Liberation Mono");
    }
    EXPECT_TRUE(second.ConfigLoaded());
    // The new answers are kept in turn.
    FontCatalog third(CacheFile());
    EXPECT_EQ(Probe(third).FamilyName, family);
    EXPECT_FALSE(third.ConfigLoaded());
}

INSTANTIATE_TEST_SUITE_P(Changes, FontLocationCacheChange,
                         testing::Values("ConfigurationRewritten", "UserConfigurationCreated",
                                         "ConfigurationFileNamedOtherwise"));

TEST_F(FontLocationCacheTest, DamagedFilesAreIgnored) {
    {
        FontCatalog first(CacheFile());
        Probe(first);
        first.Locate("Arial", 400, false);
    }
    const std::string good = ReadFile(CacheFile());
    ASSERT_FALSE(good.empty());
    // A record of fields written as "<length>:<bytes>".
    const auto record = [](char kind, std::initializer_list<std::string> fields) {
        std::string text(1, kind);
        for (const std::string& field : fields)
            text += std::to_string(field.size()) + ":" + field;
        return text + "\n";
    };
    const size_t stamp = good.find("\nS") + 1;
    const struct {
        const char* Name;
        std::string Text;
    } damaged[] = {
        {"empty", ""},
        {"half", good.substr(0, good.size() / 2)},
        {"last line end missing", good.substr(0, good.size() - 1)},
        {"length beyond the end", good.substr(0, stamp) + "S999999:x\n"},
        {"length not a number", good.substr(0, stamp) + "Sx:\n"},
        {"stamp of a file that is not there",
         good.substr(0, stamp) + record('S', {"/korvex/none", "1", "1", "1", "1", "1", "1"}) +
             good.substr(stamp)},
        {"unknown record", good + record('Z', {"a"})},
        {"location without a file",
         good + record('L', {"a", "400", "0", "0", "a", "a", "", "0", "0", "0", "0"})},
        {"symbol font out of range",
         good + record('L', {"a", "400", "0", "0", "a", "a", "/f", "0", "9", "0", "0"})},
        {"bytes only", std::string(5000, '\xff')},
    };
    // The records above are well formed where they are meant to be: the same records with
    // sound values are taken.
    WriteFile(CacheFile(),
              good + record('L', {"a", "400", "0", "0", "a", "a", "/f", "0", "0", "0", "0"}));
    {
        FontCatalog sound(CacheFile());
        EXPECT_EQ(sound.Locate("a", 400, false).FilePath, "/f");
        EXPECT_FALSE(sound.ConfigLoaded());
    }
    for (const auto& damage : damaged) {
        SCOPED_TRACE(damage.Name);
        WriteFile(CacheFile(), damage.Text);
        FontCatalog second(CacheFile());
        EXPECT_EQ(Probe(second).FamilyName, "DejaVu Serif");
        EXPECT_EQ(second.Locate("Arial", 400, false).FamilyName, "Liberation Sans");
        EXPECT_TRUE(second.ConfigLoaded());
    }
    // Another environment: the languages decide between faces of a generic family.
    ::setenv("FC_LANG", "ja", 1);
    FontCatalog japanese(CacheFile());
    Probe(japanese);
    EXPECT_TRUE(japanese.ConfigLoaded());
}

TEST_F(FontLocationCacheTest, AnswersWithTheProcesssOwnFontsAreNotKept) {
    const fs::path own = FDir / "own.ttf";
    fs::copy_file(LiberationFile("LiberationSans-Regular.ttf"), own);
    {
        FontCatalog first(CacheFile());
        first.AddFontFile(own.string());
        Probe(first);
    }
    EXPECT_FALSE(fs::exists(CacheFile()));
}

TEST(FontLocationCacheFile, FollowsTheEnvironment) {
    const char* saved = std::getenv("KORVEX_FONT_CACHE");
    const std::string before = saved ? saved : "";
    ::setenv("KORVEX_FONT_CACHE", "/somewhere", 1);
    const std::string first = TFontLocationCache::FileForEnvironment();
    EXPECT_TRUE(first.starts_with("/somewhere/fonts-")) << first;
    ::setenv("FC_LANG", "tr", 1);
    EXPECT_NE(TFontLocationCache::FileForEnvironment(), first);
    ::unsetenv("FC_LANG");
    ::setenv("KORVEX_FONT_CACHE", "off", 1);
    EXPECT_EQ(TFontLocationCache::FileForEnvironment(), "");
    saved ? ::setenv("KORVEX_FONT_CACHE", before.c_str(), 1) : ::unsetenv("KORVEX_FONT_CACHE");
}

} // namespace
} // namespace korvex
