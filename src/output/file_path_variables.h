#pragma once

#include <string>

namespace korvex {

// File names may begin with a folder macro such as "($MyDocuments)". On this system:
//   ($Application), ($MainApplication)  the program's folder, with a trailing "/"
//   ($LocalAppData)                     $XDG_DATA_HOME, else ~/.local/share
//   ($CommonAppData)                    /usr/local/share
//   ($CurrentDir)                       the current working folder
//   ($Desktop)                          the XDG desktop folder
//   ($Temp)                             the temporary folder ($TMPDIR, else /tmp), with a trailing
//   "/"
//   ($System), ($WinSys)                /usr/lib, where shared system libraries live
//   ($MyDocuments)                      the XDG documents folder
//   ($PublicDocuments)                  the XDG public-share folder
// Macros are matched without regard to case and tested in this order; only the first
// occurrence of the first macro found is replaced. Names written for Windows use "\" between
// folders; in a name that held a macro these become "/". A name without a macro is returned
// unchanged.
class TppFilePathVariables {
public:
    static std::string Resolve(const std::string& fileName);
    // The folder a macro stands for, or "" when the name is not a macro.
    static std::string FolderFor(const std::string& macro);
};

// The XDG user folder of the given kind ("DOCUMENTS", "DESKTOP", "PUBLICSHARE", ...): the
// environment variable XDG_<kind>_DIR, else the user-dirs.dirs file, else the home folder
// (for DESKTOP: ~/Desktop).
std::string XdgUserDir(const std::string& kind);

} // namespace korvex
