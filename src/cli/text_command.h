#pragma once

#include "cli/info.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace korvex {

class TppPage;

// One line of a page's texts: the command it comes from (its index on the page), the line's
// number within that command's text (from 1) and the text.
struct TPageTextLine {
    int DrawCommandIndex = 0;
    int LineInCommand = 1;
    std::string Text;
};
std::vector<TPageTextLine> PageTextLines(const TppPage& page);

// The texts of a page in reading order: text commands sorted by top, then left; a command with
// wrapped lines gives one line per wrapped line (without end-of-paragraph marks), any other its
// text split at its line breaks; a check box gives its Boolean text.
std::vector<std::string> PageTexts(const TppPage& page);

// Writes the texts of the selected pages of one archive, one line each, with a form feed
// between pages. Raises the archive reader's errors.
void WriteArchiveTexts(std::ostream& out, const std::string& fileName,
                       const TPageSelection& selection);

// Adds "text [--pages LISTE] DATEI..." to the program: the texts of each archive to standard
// output. The returned run gives -1 when another command was given, else the exit status.
std::function<int()> AddTextCommand(CLI::App& app);

} // namespace korvex
