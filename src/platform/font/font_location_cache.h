#pragma once

#include "platform/font/font_catalog.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace korvex {

// What fontconfig answered in earlier runs, kept in a file so that a run asking only for faces
// asked for before does not load fontconfig's configuration (some fifty XML files, about 10 ms
// of every run otherwise).
//
// The answers hold while everything fontconfig read to give them is as it was: the stamp lists
// the configuration files and their folders, the font folders, the places of a user's own
// configuration (also while they are missing), the environment that fontconfig reads and its
// version. One changed, added or removed entry and the whole file is dropped.
class TFontLocationCache {
public:
    using TLocationKey = std::tuple<std::string, int32_t, bool, uint8_t>;

    struct TStampEntry {
        std::string Path;
        bool Exists = false;
        int64_t Modified = 0; // nanoseconds
        int64_t Changed = 0;  // nanoseconds
        int64_t Size = 0;
        uint64_t Device = 0;
        uint64_t Inode = 0;

        bool operator==(const TStampEntry&) const = default;
    };

    // The file for this process's environment: in KORVEX_FONT_CACHE when set (a folder; "off"
    // turns the cache off), else in $XDG_CACHE_HOME/korvex or ~/.cache/korvex. Empty when off
    // or when there is no such folder to use.
    static std::string FileForEnvironment();

    // The stamp of the configuration that fontconfig loaded (an FcConfig*).
    static std::vector<TStampEntry> StampOf(void* fcConfig);
    static TStampEntry StampEntryOf(const std::string& path);

    // Reads the file; false, and nothing taken, when it is missing, unreadable, of another
    // version or environment, or out of date.
    bool Load(const std::string& fileName);
    // Writes the file whole under a temporary name and renames it into place, so that runs side
    // by side never read half a file. Failures are not errors: the next run asks fontconfig.
    void Save(const std::string& fileName) const;

    std::vector<TStampEntry> Stamp;
    std::map<TLocationKey, TFontLocation> Locations;
    std::map<std::string, bool> Installed;
};

} // namespace korvex
