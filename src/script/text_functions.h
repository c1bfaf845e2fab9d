#pragma once

// Text helpers the script functions share.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex {

// Replaces every occurrence of search in source; with ignoreCase, letters are compared by
// simple case folding (Latin, Greek, Cyrillic). An empty search text changes nothing.
std::string ReplaceAll(std::string_view source, std::string_view search,
                       std::string_view replacement, bool ignoreCase);

// Whether text contains search, letters compared as ReplaceAll with ignoreCase does.
bool ContainsIgnoringCase(std::string_view text, std::string_view search);

// The process-wide grade list ("1" = "sehr gut" ... "6" = "ungenügend"), in its order.
const std::vector<std::pair<std::string, std::string>>& ZensurListe();

} // namespace korvex
