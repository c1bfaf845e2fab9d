/*
 * Turns folder macros at the head of file names into folders of this system, each macro paired
 * with a function that computes its folder when asked, so environment variables, the working
 * folder and the user-dirs file are read on every call. Resolve tries the macros in table order
 * and replaces the first hit; XdgUserDir looks first at the environment, then at the
 * user-dirs.dirs file, then falls back to the home folder.
 */
#include "output/file_path_variables.h"

#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <unistd.h>

namespace korvex {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so the length n builds the string and one byte of
    // the buffer stays unused.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    return ExtractFileDir(std::string(buf, size_t(n))) + "/";
}

std::string CurrentFolder() {
    char buf[PATH_MAX];
    // A failing getcwd yields "." instead of an empty folder.
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

std::string FromUserDirsFile(const std::string& kind) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file =
        (config && *config ? std::string(config) : HomeFolder() + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_" + kind + "_DIR=";
    // Each line starting with the key is tried until one gives an absolute path; none gives "".
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // For example XDG_DOCUMENTS_DIR="$HOME/Documents" becomes the home folder plus
        // "/Documents".
        if (value.rfind("$HOME", 0) == 0)
            value = HomeFolder() + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

struct Macro {
    const char* Name;
    std::string (*Folder)();
};

const Macro kMacros[] = {
    {"($Application)", ProgramFolder},
    {"($MainApplication)", ProgramFolder},
    {"($LocalAppData)",
     [] {
         const char* d = std::getenv("XDG_DATA_HOME");
         return d && *d ? std::string(d) : HomeFolder() + "/.local/share";
     }},
    {"($CommonAppData)", [] { return std::string("/usr/local/share"); }},
    {"($CurrentDir)", CurrentFolder},
    {"($Desktop)", [] { return XdgUserDir("DESKTOP"); }},
    {"($Temp)", [] { return TempFolder() + "/"; }},
    {"($System)", [] { return std::string("/usr/lib"); }},
    {"($WinSys)", [] { return std::string("/usr/lib"); }},
    {"($MyDocuments)", [] { return XdgUserDir("DOCUMENTS"); }},
    {"($PublicDocuments)", [] { return XdgUserDir("PUBLICSHARE"); }},
};

// Returns the first case-insensitive match position; a needle longer than the text can never
// match.
size_t FindNoCase(const std::string& haystack, std::string_view needle) {
    if (needle.size() > haystack.size())
        return std::string::npos;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (SameText(std::string_view(haystack).substr(i, needle.size()), needle))
            return i;
    return std::string::npos;
}

} // namespace

std::string XdgUserDir(const std::string& kind) {
    if (const char* env = std::getenv(("XDG_" + kind + "_DIR").c_str()); env && *env)
        return env;
    std::string fromFile = FromUserDirsFile(kind);
    if (!fromFile.empty())
        return fromFile;
    if (kind == "DESKTOP")
        return HomeFolder() + "/Desktop";
    return HomeFolder();
}

std::string TppFilePathVariables::FolderFor(const std::string& macro) {
    for (const Macro& m : kMacros)
        if (SameText(m.Name, macro))
            return m.Folder();
    return {};
}

std::string TppFilePathVariables::Resolve(const std::string& fileName) {
    for (const Macro& m : kMacros) {
        const size_t at = FindNoCase(fileName, m.Name);
        if (at == std::string::npos)
            continue;
        const std::string folder = m.Folder();
        std::string rest = fileName.substr(at + std::string_view(m.Name).size());
        // Only the part after the macro is converted; text before it keeps its backslashes.
        for (char& c : rest)
            if (c == '\\')
                c = '/';
        std::string result = fileName.substr(0, at) + folder;
        // Join without doubling or dropping the separator.
        if (!result.empty() && result.back() == '/' && !rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        return result + rest;
    }
    return fileName;
}

} // namespace korvex
