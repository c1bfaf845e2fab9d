#pragma once

// Helpers for tests that put draw commands on a page and stream it.

#include "model/page.h"

#include "stream/object_reader.h"
#include "stream/object_stream.h"
#include "stream/object_writer.h"

#include "platform/core/streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

// Stream bytes written by hand from the format's tag table.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            v.push_back(uint8_t(b));
        return *this;
    }
    Bytes& str(std::string_view s) { // short string
        v.push_back(uint8_t(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& tag(TValueType t) { return raw({int(t)}); }
    Bytes& u32(uint32_t x) {
        return raw({int(x & 0xFF), int((x >> 8) & 0xFF), int((x >> 16) & 0xFF), int(x >> 24)});
    }
    Bytes& text(std::string_view s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& ident(std::string_view name, std::string_view value) {
        return str(name).tag(TValueType::vaIdent).str(value);
    }
    Bytes& int8(std::string_view name, int value) {
        return str(name).tag(TValueType::vaInt8).raw({value & 0xFF});
    }
    Bytes& int16(std::string_view name, int value) {
        return str(name).tag(TValueType::vaInt16).raw({value & 0xFF, (value >> 8) & 0xFF});
    }
    // The start of a stream holding a page without properties whose first child has className.
    static Bytes PageWithChild(std::string_view className) {
        Bytes b;
        b.raw({'T', 'P', 'F', '0'}).str("TppPage").str("").tag(TValueType::vaNull);
        b.str(className).str("");
        return b;
    }
    // Ends the child's properties, its children, and the page's children.
    Bytes& EndChildAndPage() {
        return tag(TValueType::vaNull).tag(TValueType::vaNull).tag(TValueType::vaNull);
    }
};

inline std::vector<uint8_t> WritePage(TppPage& page) {
    TMemoryStream s;
    WriteComponentToStream(s, page);
    return s.Bytes();
}

inline std::unique_ptr<TppPage> ReadPage(const std::vector<uint8_t>& bytes) {
    auto page = std::make_unique<TppPage>();
    TMemoryStream s(bytes);
    ReadComponentFromStream(s, *page);
    return page;
}

// Puts a copy of command on a page, writes and reads the page, and returns the command read.
template <typename T> std::unique_ptr<TppPage> RoundTrip(const T& command, T*& readBack) {
    TppPage page;
    page.AddDrawCommand(command.Clone());
    auto read = ReadPage(WritePage(page));
    readBack = read->GetDrawCommandCount() == 1 ? dynamic_cast<T*>(read->GetDrawCommandForIndex(0))
                                                : nullptr;
    return read;
}

// The bytes a command writes as the only child of an otherwise empty page: from its class
// name to the end of its children.
inline std::vector<uint8_t> CommandBytes(std::unique_ptr<TppDrawCommand> command) {
    TppPage empty;
    const std::vector<uint8_t> head = WritePage(empty);
    TppPage page;
    page.AddDrawCommand(std::move(command));
    const std::vector<uint8_t> all = WritePage(page);
    // The empty page ends with the end of its children; the command is written there.
    return {all.begin() + std::ptrdiff_t(head.size()) - 1, all.end() - 1};
}

// Points at the first differing byte, which a plain vector comparison does not show.
inline void ExpectSameBytes(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
    const size_t n = std::min(actual.size(), expected.size());
    size_t i = 0;
    while (i < n && actual[i] == expected[i])
        ++i;
    if (i == n && actual.size() == expected.size())
        return;
    std::string context;
    for (size_t k = i >= 12 ? i - 12 : 0; k < std::min(actual.size(), i + 12); ++k) {
        const int c = actual[k];
        context += (c >= 32 && c < 127 ? std::string(1, char(c)) : std::to_string(c)) +
                   (k == i ? "* " : " ");
    }
    ADD_FAILURE() << "first difference at byte " << i << " (actual size " << actual.size()
                  << ", expected " << expected.size() << "): " << context;
}

} // namespace korvex::test
