/*
 * Holds the process-wide startup values behind one mutex: the program, documents and data folders,
 * two string lists and the settings file object. InitializeLocked fills them once, from the
 * executable's location and the XDG documents folder. SettingsStore initialises on demand, whereas
 * StartupGlobals returns empty values and the list getters return null until
 * InitializeStartupGlobals has run. ShutdownStartupGlobals clears everything, and a later
 * initialisation builds new objects.
 */
#include "platform/core/startup_globals.h"

#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace korvex {

namespace {

struct GlobalState {
    std::mutex Lock;
    bool Initialized = false;
    TStartupGlobals Paths;
    std::unique_ptr<TStartupStringList> List;
    std::unique_ptr<TStartupStringList> UniqueList;
    std::unique_ptr<TIniFile> Store;
};

GlobalState& State() {
    // A function-local static is created on first use, so the state exists whichever caller
    // arrives first.
    static GlobalState state;
    return state;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string();
}

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from exactly n bytes. When the link
    // cannot be read, the current folder is used instead.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    return ExtractFileDir(std::string(buf, size_t(n))) + "/";
}

std::string WithDelimiter(std::string folder) {
    // An empty folder stays empty, so a missing folder never turns into the root folder "/".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// user-dirs.dirs holds shell assignments such as XDG_DOCUMENTS_DIR="$HOME/Dokumente".
std::string FromUserDirsFile(const std::string& kind) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME, when set and non-empty, replaces the .config folder in the home folder.
    const std::string base = config && *config ? std::string(config) : HomeFolder() + "/.config";
    std::ifstream in(base + "/user-dirs.dirs");
    const std::string key = "XDG_" + kind + "_DIR=";
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 tests for a prefix. The example line above yields $HOME/Dokumente,
        // and then the home path replaces $HOME.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = HomeFolder() + value.substr(5);
        // Only absolute results count; anything else lets a later matching line, or the caller's
        // fallback, decide.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

void InitializeLocked(GlobalState& s) {
    if (s.Initialized)
        return;
    TStartupGlobals& g = s.Paths;
    g.ProgramFolder = ExecutableFolder();
    g.SiblingProgramPresent = FileExists(g.ProgramFolder + "Tarvoshub.exe");
    g.DocumentsFolder = WithDelimiter(XdgUserFolder("DOCUMENTS"));
    g.ProgramFolderCopy = g.ProgramFolder;
    // This list keeps duplicates; the one created with true drops lines equal to one it already
    // holds.
    s.List = std::make_unique<TStartupStringList>(false);
    g.StylesFolder = g.ProgramFolder + "Styles/";
    // When no documents folder is found at all, DocumentsFolder is empty and the settings file
    // name becomes a bare name, relative to the working folder.
    g.SettingsFileName = g.DocumentsFolder + "Einstellungen.ini";
    g.KeyTablesFolder = g.ProgramFolder + "Keytabs/";
    s.UniqueList = std::make_unique<TStartupStringList>(true);
    s.Store = std::make_unique<TIniFile>(g.SettingsFileName);
    s.Initialized = true;
}

} // namespace

void TStartupStringList::Add(const std::string& text) {
    if (FIgnoreDuplicates)
        for (const std::string& line : FLines)
            if (SameText(line, text))
                return;
    FLines.push_back(text);
}

std::string XdgUserFolder(const std::string& kind) {
    // An environment variable such as XDG_DOCUMENTS_DIR takes precedence over user-dirs.dirs,
    // which in turn takes precedence over the home folder.
    if (const char* env = std::getenv(("XDG_" + kind + "_DIR").c_str()); env && *env)
        return env;
    std::string fromFile = FromUserDirsFile(kind);
    if (!fromFile.empty())
        return fromFile;
    return HomeFolder();
}

void InitializeStartupGlobals() {
    GlobalState& s = State();
    std::lock_guard lock(s.Lock);
    InitializeLocked(s);
}

void ShutdownStartupGlobals() {
    GlobalState& s = State();
    std::lock_guard lock(s.Lock);
    // Initialized is cleared last, so the next InitializeStartupGlobals or SettingsStore call
    // rebuilds every value.
    s.Paths = TStartupGlobals{};
    s.List.reset();
    s.UniqueList.reset();
    s.Store.reset();
    s.Initialized = false;
}

TStartupGlobals StartupGlobals() {
    GlobalState& s = State();
    std::lock_guard lock(s.Lock);
    // Returns a copy, so a later shutdown does not change what the caller holds.
    return s.Paths;
}

TStartupStringList* StartupStringList() {
    GlobalState& s = State();
    std::lock_guard lock(s.Lock);
    return s.List.get();
}

TStartupStringList* StartupUniqueStringList() {
    GlobalState& s = State();
    std::lock_guard lock(s.Lock);
    return s.UniqueList.get();
}

TIniFile& SettingsStore() {
    GlobalState& s = State();
    std::lock_guard lock(s.Lock);
    // Initialises on first use, so settings can be read before InitializeStartupGlobals has been
    // called.
    InitializeLocked(s);
    return *s.Store;
}

} // namespace korvex
