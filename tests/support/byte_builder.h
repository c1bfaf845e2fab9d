#pragma once

#include "stream/object_stream.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace korvex::test {

// Builds stream and archive bytes by hand, from the formats' tables, so that tests do not
// depend on our own writer.
struct Bytes {
    std::vector<uint8_t> v;

    Bytes& raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            v.push_back(uint8_t(b));
        return *this;
    }
    Bytes& text(std::string_view s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& str(std::string_view s) { // short string
        v.push_back(uint8_t(s.size()));
        return text(s);
    }
    Bytes& tag(TValueType t) { return raw({int(t)}); }
    Bytes& i32(int32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
        return *this;
    }
    Bytes& i64(int64_t x) {
        for (int i = 0; i < 8; ++i)
            v.push_back(uint8_t(uint64_t(x) >> (8 * i)));
        return *this;
    }
    Bytes& u32(uint32_t x) { return i32(int32_t(x)); }
    Bytes& prop(std::string_view name) { return str(name); }
    Bytes& append(const Bytes& other) {
        v.insert(v.end(), other.v.begin(), other.v.end());
        return *this;
    }
    size_t size() const { return v.size(); }
};

} // namespace korvex::test
