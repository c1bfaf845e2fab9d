#pragma once

// Hand-written enhanced metafiles for the PDF replay tests: each record is built from the
// published record layouts, not by our metafile writer, so writer and replay cannot share a
// mistake.

#include "support/byte_builder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvex::test {

// Record numbers used by the fixtures.
namespace rec {
constexpr uint32_t SETWINDOWEXTEX = 9, SETWINDOWORGEX = 10, SETVIEWPORTEXTEX = 11,
                   SETVIEWPORTORGEX = 12, EOF_ = 14, SETMAPMODE = 17, SETBKMODE = 18,
                   SETPOLYFILLMODE = 19, SETTEXTALIGN = 22, SETTEXTCOLOR = 24, SAVEDC = 33,
                   RESTOREDC = 34, SETWORLDTRANSFORM = 35, SELECTOBJECT = 37, CREATEPEN = 38,
                   CREATEBRUSHINDIRECT = 39, ELLIPSE = 42, RECTANGLE = 43, PIE = 47, POLYGON = 3,
                   STRETCHDIBITS = 81, EXTCREATEFONTINDIRECTW = 82, EXTTEXTOUTW = 84,
                   GRADIENTFILL = 118;
constexpr uint32_t NULL_BRUSH = 0x80000005, NULL_PEN = 0x80000008;
} // namespace rec

struct TEmfBuilder {
    // Reference device of 10 pixels per millimetre; the frame is 100 mm square, so the picture
    // is 1000 x 1000 device pixels.
    int32_t FrameRight = 10000, FrameBottom = 10000; // hundredths of a millimetre
    int32_t DeviceCx = 1000, DeviceCy = 1000, MillimetersCx = 100, MillimetersCy = 100;
    uint16_t Handles = 8;
    Bytes Body;
    uint32_t Count = 0;

    TEmfBuilder& Add(uint32_t type, const Bytes& params) {
        Body.u32(type).u32(uint32_t(8 + params.size())).append(params);
        ++Count;
        return *this;
    }
    TEmfBuilder& Value(uint32_t type, uint32_t value) { return Add(type, Bytes().u32(value)); }
    TEmfBuilder& Pair(uint32_t type, int32_t x, int32_t y) {
        return Add(type, Bytes().i32(x).i32(y));
    }
    TEmfBuilder& Rect(uint32_t type, int32_t l, int32_t t, int32_t r, int32_t b) {
        return Add(type, Bytes().i32(l).i32(t).i32(r).i32(b));
    }
    // Colours as COLORREF: 0x00BBGGRR.
    TEmfBuilder& Pen(uint32_t slot, uint32_t style, int32_t width, uint32_t color) {
        return Add(rec::CREATEPEN, Bytes().u32(slot).u32(style).i32(width).i32(0).u32(color));
    }
    TEmfBuilder& Brush(uint32_t slot, uint32_t color) {
        return Add(rec::CREATEBRUSHINDIRECT, Bytes().u32(slot).u32(0).u32(color).u32(0));
    }
    TEmfBuilder& Select(uint32_t slot) { return Value(rec::SELECTOBJECT, slot); }
    TEmfBuilder& XForm(float m11, float m12, float m21, float m22, float dx, float dy) {
        Bytes b;
        for (float f : {m11, m12, m21, m22, dx, dy}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            b.u32(bits);
        }
        return Add(rec::SETWORLDTRANSFORM, b);
    }
    TEmfBuilder& Font(uint32_t slot, int32_t height, int32_t escapement, bool underline,
                      bool strikeOut, const std::u16string& face) {
        Bytes b;
        b.u32(slot).i32(height).i32(0).i32(escapement).i32(escapement).i32(400);
        b.raw({0, underline ? 1 : 0, strikeOut ? 1 : 0, 0, 0, 0, 0, 0});
        for (size_t i = 0; i < 32; ++i) {
            const char16_t c = i < face.size() ? face[i] : 0;
            b.raw({int(c & 0xFF), int(c >> 8)});
        }
        return Add(rec::EXTCREATEFONTINDIRECTW, b);
    }
    // EXTTEXTOUTW with no options and no spacing array.
    TEmfBuilder& Text(int32_t x, int32_t y, const std::u16string& text) {
        Bytes b;
        b.i32(0).i32(0).i32(-1).i32(-1); // bounds
        b.u32(2).u32(0).u32(0);          // advanced graphics mode, scales
        b.i32(x).i32(y).u32(uint32_t(text.size())).u32(76).u32(0);
        b.i32(0).i32(0).i32(0).i32(0).u32(0); // rectangle, no spacing array
        for (char16_t c : text)
            b.raw({int(c & 0xFF), int(c >> 8)});
        if (text.size() % 2)
            b.raw({0, 0});
        return Add(rec::EXTTEXTOUTW, b);
    }
    // One GRADIENTFILL record: vertices (x, y, COLORREF) and shapes given as index lists.
    struct TVertex {
        int32_t X, Y;
        uint32_t Color;
    };
    TEmfBuilder& Gradient(uint32_t mode, const std::vector<TVertex>& vertices,
                          const std::vector<std::vector<uint32_t>>& shapes) {
        Bytes b;
        b.i32(0).i32(0).i32(0).i32(0);
        b.u32(uint32_t(vertices.size())).u32(uint32_t(shapes.size())).u32(mode);
        for (const TVertex& v : vertices) {
            b.i32(v.X).i32(v.Y);
            for (int shift : {0, 8, 16}) {
                const int c = int((v.Color >> shift) & 0xFF);
                b.raw({0, c}); // 16-bit channel, the colour in its high byte
            }
            b.raw({0, 0});
        }
        for (const auto& shape : shapes)
            for (uint32_t index : shape)
                b.u32(index);
        return Add(rec::GRADIENTFILL, b);
    }

    std::vector<uint8_t> Build(bool withEof = true) const {
        Bytes body = Body;
        uint32_t count = Count;
        if (withEof) {
            body.u32(rec::EOF_).u32(20).u32(0).u32(16).u32(20);
            ++count;
        }
        Bytes h;
        h.u32(1).u32(88);
        h.i32(0).i32(0).i32(DeviceCx - 1).i32(DeviceCy - 1); // bounds, device pixels
        h.i32(0).i32(0).i32(FrameRight).i32(FrameBottom);    // frame
        h.u32(0x464D4520).u32(0x10000);
        h.u32(uint32_t(88 + body.size())).u32(count + 1);
        h.raw({Handles & 0xFF, Handles >> 8, 0, 0});
        h.u32(0).u32(0).u32(0);
        h.i32(DeviceCx).i32(DeviceCy).i32(MillimetersCx).i32(MillimetersCy);
        h.append(body);
        return h.v;
    }
};

} // namespace korvex::test
