#pragma once

#include "platform/core/ini_file.h"

#include <string>
#include <vector>

namespace korvex {

// A list of texts that can be told to ignore an entry it already holds (compared without regard
// to ASCII case).
class TStartupStringList {
public:
    explicit TStartupStringList(bool ignoreDuplicates) : FIgnoreDuplicates(ignoreDuplicates) {}
    void Add(const std::string& text);
    const std::vector<std::string>& Lines() const { return FLines; }
    bool IgnoresDuplicates() const { return FIgnoreDuplicates; }

private:
    bool FIgnoreDuplicates;
    std::vector<std::string> FLines;
};

// Paths shared by the maker's programs, computed once at start-up. Folders end in "/".
struct TStartupGlobals {
    std::string ProgramFolder;          // the folder of the running executable
    std::string ProgramFolderCopy;      // the same text, kept apart for the programs that use it
    std::string DocumentsFolder;        // the XDG documents folder; empty when none is known
    std::string SettingsFileName;       // DocumentsFolder + "Einstellungen.ini"
    std::string StylesFolder;           // ProgramFolder + "Styles/"
    std::string KeyTablesFolder;        // ProgramFolder + "Keytabs/"
    bool SiblingProgramPresent = false; // ProgramFolder + "Tarvoshub.exe" exists
};

// Computes the globals, creates the two string lists and the settings store. Runs once; later
// calls do nothing until ShutdownStartupGlobals. Thread-safe.
void InitializeStartupGlobals();
// Clears the paths and frees the lists and the settings store.
void ShutdownStartupGlobals();

// The globals as computed (all empty before InitializeStartupGlobals).
TStartupGlobals StartupGlobals();
// The two lists; the second ignores duplicates. Null before initialisation and after shutdown.
TStartupStringList* StartupStringList();
TStartupStringList* StartupUniqueStringList();

// The process-wide settings store, an INI file at SettingsFileName. Initialises the globals
// first if that has not happened. Nothing is created on disk until a value is written. The
// reference stays valid until ShutdownStartupGlobals.
TIniFile& SettingsStore();

// The XDG user folder of a kind ("DOCUMENTS", "DESKTOP", ...), without a trailing "/":
// $XDG_<kind>_DIR, else the entry of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset),
// else the home folder; empty when not even $HOME is set.
std::string XdgUserFolder(const std::string& kind);

} // namespace korvex
