#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The Intelligent Mail barcode of the United States Postal Service.
class TppOneCode {
public:
    // The 65 bars of the data ("F" full, "A" ascender, "D" descender, "T" tracker), or "" for
    // data that is not a 20-digit tracking code followed by a routing code of 0, 5, 9 or 11
    // digits. Spaces, hyphens and full stops are ignored.
    static std::string Bars(std::string_view data);
};

} // namespace korvex
