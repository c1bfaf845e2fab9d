#pragma once

// Byte builders for hand-written metafile fixtures, written from the published record layouts
// (not from our writer), so reader and writer cannot share a mistake.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace korvex::test {

class Bytes {
public:
    Bytes& U8(uint8_t v) {
        FData.push_back(v);
        return *this;
    }
    Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Bytes& I16(int16_t v) { return U16(uint16_t(v)); }
    Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
    Bytes& U32s(std::initializer_list<int64_t> values) {
        for (int64_t v : values)
            U32(uint32_t(v));
        return *this;
    }
    Bytes& Utf16(const std::u16string& s) {
        for (char16_t c : s)
            U16(uint16_t(c));
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& other) {
        FData.insert(FData.end(), other.begin(), other.end());
        return *this;
    }
    Bytes& Zeros(size_t n) {
        FData.insert(FData.end(), n, 0);
        return *this;
    }
    size_t Size() const { return FData.size(); }
    const std::vector<uint8_t>& Data() const { return FData; }

private:
    std::vector<uint8_t> FData;
};

// One EMF record: type, size (computed unless given), parameters.
inline std::vector<uint8_t> Record(uint32_t type, const Bytes& params, int64_t size = -1) {
    Bytes b;
    b.U32(type).U32(size >= 0 ? uint32_t(size) : uint32_t(8 + params.Size()));
    b.Append(params.Data());
    return b.Data();
}

// The 88-byte EMF header (no description) with the given handle count, followed by the
// records and, unless withEof is false, an EOF record. Bounds (0,0)-(99,49) pixels, frame
// (0,0)-(2645,1322) hundredths of a millimetre, device 1920x1080 px / 508x286 mm.
inline std::vector<uint8_t> Emf(const std::vector<std::vector<uint8_t>>& records,
                                uint16_t handles = 4, bool withEof = true) {
    std::vector<uint8_t> body;
    for (const auto& r : records)
        body.insert(body.end(), r.begin(), r.end());
    if (withEof) {
        auto eof = Record(14, Bytes().U32s({0, 16, 20}));
        body.insert(body.end(), eof.begin(), eof.end());
    }
    Bytes h;
    h.U32(1).U32(88);
    h.U32s({0, 0, 99, 49});         // bounds
    h.U32s({0, 0, 2645, 1322});     // frame
    h.U32(0x464D4520).U32(0x10000); // signature, version
    h.U32(uint32_t(88 + body.size()));
    h.U32(uint32_t(records.size() + (withEof ? 2 : 1)));
    h.U16(handles).U16(0);
    h.U32s({0, 0, 0});              // description chars, offset, palette entries
    h.U32s({1920, 1080, 508, 286}); // device px, mm
    h.Append(body);
    return h.Data();
}

} // namespace korvex::test
