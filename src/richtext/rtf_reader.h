#pragma once

#include "richtext/rich_document.h"

#include "platform/core/errors.h"

#include <string_view>

namespace korvex {

// RTF data that cannot be read; the message says why, in German, for the user.
class ERichTextError : public EKorvexError {
public:
    using EKorvexError::EKorvexError;
};

// Limits that keep outside RTF data from costing unbounded memory or time.
struct TRtfLimits {
    int32_t MaxDepth = 200;             // nested groups
    int32_t MaxTableEntries = 4096;     // fonts, colours
    int32_t MaxTabStops = 64;           // per paragraph
    int32_t MaxCells = 63;              // per table row
    size_t MaxPictureBytes = 32u << 20; // one picture's data
    size_t MaxTextLength = 8u << 20;    // characters of the document
};

// Reads RTF (version 1.9 as word processors and rich edit controls write it) into a
// document. Control words it does not know are skipped, and so are destinations marked
// with \* that it does not know. An unterminated group is closed at the end of the data.
// Throws ERichTextError when the data is no RTF or passes a limit.
TRichDocument ReadRtf(std::string_view data, const TRtfLimits& limits = {});

} // namespace korvex
