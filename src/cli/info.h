#pragma once

#include "app/inspection_runs.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace korvex {

class TPersistent;
class TppDrawCommand;
class TppPage;

// Keys keep the order in which they are added, so documents read like the page they describe.
using TJson = nlohmann::ordered_json;

// Parses a page list such as "1,3,5-7". Raises EKorvexError with a German message naming the
// faulty entry for anything else (empty entries, zero, reversed ranges, numbers out of range).
TPageSelection ParsePageList(const std::string& text);

// One published property of an object: enumerations and sets by their value names, colours
// as identifiers ("clBlack") or "#RRGGBB", the rest as plain JSON values. Null when the class
// has no such property.
TJson DescribeProperty(const TPersistent& object, const char* name);
TJson DescribeDrawCommand(const TppDrawCommand& drawCommand);
TJson DescribePage(const TppPage& page);

// Reads one archive (ReadArchivePages) and reports the document head ("file", "format",
// "pageCount", no "pages") and then each selected page as it is served, so that only one page
// is ever held. Raises the reader's errors.
void DescribeArchive(const std::string& fileName, const TPageSelection& selection,
                     const std::function<void(const TJson& head)>& onHead,
                     const std::function<void(const TJson& page)>& onPage);

// The whole document of one archive.
TJson DescribeArchive(const std::string& fileName, const TPageSelection& selection = {});

// Writes the document of one archive as DescribeArchive(...).dump(4) would, followed by a line
// break, but page by page as they are read. On an error the document stays unfinished and the
// error is passed on.
void WriteArchiveDescription(std::ostream& out, const std::string& fileName,
                             const TPageSelection& selection);

// JSON text with the given indentation; invalid UTF-8 in strings is replaced, never fatal.
std::string DumpJson(const TJson& json, int indent);

} // namespace korvex
