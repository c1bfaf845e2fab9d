#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvex {

// String identifier -> UTF-8 text.
using TMessageMap = std::unordered_map<int, std::string>;

// Identifier of message 1 minus one: message n is string 43000 + n.
inline constexpr int kMessageIdentifierBase = 43000;
// Longest text a lookup hands out, in UTF-16 code units.
inline constexpr size_t kMaxMessageLength = 1024;

struct TMessageParseResult {
    TMessageMap Entries;
    size_t RejectedLines = 0;
};

// Reads lines "<number><TAB><text>" (the format described in messages.h) and stores each text
// under number + identifierOffset. Lines that break the format, give an identifier outside
// 0..65535, carry invalid UTF-8 or repeat an identifier are counted as rejected and skipped.
TMessageParseResult ParseMessageLines(std::string_view data, int identifierOffset);

// The program's own table (German), parsed once from the compiled-in data.
const TMessageMap& OwnMessageTable();

// The bytes of messages.de.txt, generated at build time.
std::string_view EmbeddedMessagesDe();

} // namespace korvex
