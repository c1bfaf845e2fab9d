#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace korvex {

struct TGrepOptions {
    bool CaseSensitive = false;
    bool WholeWord = false;
};

// Searches every page of one archive with the preview's text search and writes each line that
// holds a hit once, in reading order, as "file:page:line: text" (line: the line's number among
// the page's texts as `text` lists them). Returns the number of lines written. Raises the
// archive reader's errors.
int GrepArchive(std::ostream& out, const std::string& fileName, const std::string& pattern,
                const TGrepOptions& options);

// Adds "grep [--case] [--word] MUSTER DATEI..." to the program. The returned run gives -1 when
// another command was given, else 0 (found), 1 (nothing found) or 2 (an archive could not be
// read).
std::function<int()> AddGrepCommand(CLI::App& app);

} // namespace korvex
