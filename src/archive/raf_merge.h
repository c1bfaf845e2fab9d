#pragma once

#include <string>
#include <vector>

namespace korvex {

// Joins several archives into one, in the order of the source list. With RenumberPages each
// page gets the running number and the total page count, and its page-number texts are
// refreshed.
class TppRAFMerge {
public:
    std::vector<std::string> SourceFiles;
    std::string DestinationFile;
    bool DeleteSourceFiles = false;
    bool RenumberPages = true;

    // Raises the reader's and the archive device's errors; on an error no destination file
    // is left and no source file is deleted.
    void Execute();
};

} // namespace korvex
