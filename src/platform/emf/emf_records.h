#pragma once

// Typed records of an enhanced metafile, shared by EmfReader (which produces them from bytes),
// EmfWriter (which turns them back into bytes) and EmfPlayer (which draws them). Field names
// follow the published EMF record layouts; coordinates are logical units of the record.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// The record types of the EMF format, one line each: X(name, type number, payload struct). This
// list is the one place that knows them: the emr:: constants, the record names, and the dispatch
// of records to the handlers of the reader, writer, player and PDF replay are built from it. A
// type that the system does not interpret carries its parameter bytes as EmfUnknownRecord.
// EOF_ keeps its underscore only to stay clear of the <cstdio> macro.
#define KORVEX_EMF_RECORDS(X)                                                                      \
    X(HEADER, 1, EmfHeaderRecord)                                                                  \
    X(POLYBEZIER, 2, EmfPolyRecord)                                                                \
    X(POLYGON, 3, EmfPolyRecord)                                                                   \
    X(POLYLINE, 4, EmfPolyRecord)                                                                  \
    X(POLYBEZIERTO, 5, EmfPolyRecord)                                                              \
    X(POLYLINETO, 6, EmfPolyRecord)                                                                \
    X(POLYPOLYLINE, 7, EmfPolyPolyRecord)                                                          \
    X(POLYPOLYGON, 8, EmfPolyPolyRecord)                                                           \
    X(SETWINDOWEXTEX, 9, EmfPointRecord)                                                           \
    X(SETWINDOWORGEX, 10, EmfPointRecord)                                                          \
    X(SETVIEWPORTEXTEX, 11, EmfPointRecord)                                                        \
    X(SETVIEWPORTORGEX, 12, EmfPointRecord)                                                        \
    X(SETBRUSHORGEX, 13, EmfPointRecord)                                                           \
    X(EOF_, 14, EmfBareRecord)                                                                     \
    X(SETPIXELV, 15, EmfPixelRecord)                                                               \
    X(SETMAPPERFLAGS, 16, EmfValueRecord)                                                          \
    X(SETMAPMODE, 17, EmfValueRecord)                                                              \
    X(SETBKMODE, 18, EmfValueRecord)                                                               \
    X(SETPOLYFILLMODE, 19, EmfValueRecord)                                                         \
    X(SETROP2, 20, EmfValueRecord)                                                                 \
    X(SETSTRETCHBLTMODE, 21, EmfValueRecord)                                                       \
    X(SETTEXTALIGN, 22, EmfValueRecord)                                                            \
    X(SETCOLORADJUSTMENT, 23, EmfUnknownRecord)                                                    \
    X(SETTEXTCOLOR, 24, EmfValueRecord)                                                            \
    X(SETBKCOLOR, 25, EmfValueRecord)                                                              \
    X(OFFSETCLIPRGN, 26, EmfPointRecord)                                                           \
    X(MOVETOEX, 27, EmfPointRecord)                                                                \
    X(SETMETARGN, 28, EmfBareRecord)                                                               \
    X(EXCLUDECLIPRECT, 29, EmfRectRecord)                                                          \
    X(INTERSECTCLIPRECT, 30, EmfRectRecord)                                                        \
    X(SCALEVIEWPORTEXTEX, 31, EmfScaleRecord)                                                      \
    X(SCALEWINDOWEXTEX, 32, EmfScaleRecord)                                                        \
    X(SAVEDC, 33, EmfBareRecord)                                                                   \
    X(RESTOREDC, 34, EmfValueRecord)                                                               \
    X(SETWORLDTRANSFORM, 35, EmfXFormRecord)                                                       \
    X(MODIFYWORLDTRANSFORM, 36, EmfXFormRecord)                                                    \
    X(SELECTOBJECT, 37, EmfValueRecord)                                                            \
    X(CREATEPEN, 38, EmfCreatePenRecord)                                                           \
    X(CREATEBRUSHINDIRECT, 39, EmfCreateBrushRecord)                                               \
    X(DELETEOBJECT, 40, EmfValueRecord)                                                            \
    X(ANGLEARC, 41, EmfAngleArcRecord)                                                             \
    X(ELLIPSE, 42, EmfRectRecord)                                                                  \
    X(RECTANGLE, 43, EmfRectRecord)                                                                \
    X(ROUNDRECT, 44, EmfRoundRectRecord)                                                           \
    X(ARC, 45, EmfArcRecord)                                                                       \
    X(CHORD, 46, EmfArcRecord)                                                                     \
    X(PIE, 47, EmfArcRecord)                                                                       \
    X(SELECTPALETTE, 48, EmfUnknownRecord)                                                         \
    X(CREATEPALETTE, 49, EmfUnknownRecord)                                                         \
    X(SETPALETTEENTRIES, 50, EmfUnknownRecord)                                                     \
    X(RESIZEPALETTE, 51, EmfUnknownRecord)                                                         \
    X(REALIZEPALETTE, 52, EmfUnknownRecord)                                                        \
    X(EXTFLOODFILL, 53, EmfUnknownRecord)                                                          \
    X(LINETO, 54, EmfPointRecord)                                                                  \
    X(ARCTO, 55, EmfArcRecord)                                                                     \
    X(POLYDRAW, 56, EmfUnknownRecord)                                                              \
    X(SETARCDIRECTION, 57, EmfValueRecord)                                                         \
    X(SETMITERLIMIT, 58, EmfUnknownRecord)                                                         \
    X(BEGINPATH, 59, EmfBareRecord)                                                                \
    X(ENDPATH, 60, EmfBareRecord)                                                                  \
    X(CLOSEFIGURE, 61, EmfBareRecord)                                                              \
    X(FILLPATH, 62, EmfRectRecord)                                                                 \
    X(STROKEANDFILLPATH, 63, EmfRectRecord)                                                        \
    X(STROKEPATH, 64, EmfRectRecord)                                                               \
    X(FLATTENPATH, 65, EmfUnknownRecord)                                                           \
    X(WIDENPATH, 66, EmfUnknownRecord)                                                             \
    X(SELECTCLIPPATH, 67, EmfValueRecord)                                                          \
    X(ABORTPATH, 68, EmfBareRecord)                                                                \
    X(GDICOMMENT, 70, EmfUnknownRecord)                                                            \
    X(FILLRGN, 71, EmfUnknownRecord)                                                               \
    X(FRAMERGN, 72, EmfUnknownRecord)                                                              \
    X(INVERTRGN, 73, EmfUnknownRecord)                                                             \
    X(PAINTRGN, 74, EmfUnknownRecord)                                                              \
    X(EXTSELECTCLIPRGN, 75, EmfClipRegionRecord)                                                   \
    X(BITBLT, 76, EmfBltRecord)                                                                    \
    X(STRETCHBLT, 77, EmfBltRecord)                                                                \
    X(MASKBLT, 78, EmfBltRecord)                                                                   \
    X(PLGBLT, 79, EmfUnknownRecord)                                                                \
    X(SETDIBITSTODEVICE, 80, EmfStretchDIBitsRecord)                                               \
    X(STRETCHDIBITS, 81, EmfStretchDIBitsRecord)                                                   \
    X(EXTCREATEFONTINDIRECTW, 82, EmfCreateFontRecord)                                             \
    X(EXTTEXTOUTA, 83, EmfTextRecord)                                                              \
    X(EXTTEXTOUTW, 84, EmfTextRecord)                                                              \
    X(POLYBEZIER16, 85, EmfPolyRecord)                                                             \
    X(POLYGON16, 86, EmfPolyRecord)                                                                \
    X(POLYLINE16, 87, EmfPolyRecord)                                                               \
    X(POLYBEZIERTO16, 88, EmfPolyRecord)                                                           \
    X(POLYLINETO16, 89, EmfPolyRecord)                                                             \
    X(POLYPOLYLINE16, 90, EmfPolyPolyRecord)                                                       \
    X(POLYPOLYGON16, 91, EmfPolyPolyRecord)                                                        \
    X(POLYDRAW16, 92, EmfUnknownRecord)                                                            \
    X(CREATEMONOBRUSH, 93, EmfUnknownRecord)                                                       \
    X(CREATEDIBPATTERNBRUSHPT, 94, EmfCreateDibPatternBrushRecord)                                 \
    X(EXTCREATEPEN, 95, EmfExtCreatePenRecord)                                                     \
    X(POLYTEXTOUTA, 96, EmfUnknownRecord)                                                          \
    X(POLYTEXTOUTW, 97, EmfUnknownRecord)                                                          \
    X(SETICMMODE, 98, EmfUnknownRecord)                                                            \
    X(CREATECOLORSPACE, 99, EmfUnknownRecord)                                                      \
    X(SETCOLORSPACE, 100, EmfUnknownRecord)                                                        \
    X(DELETECOLORSPACE, 101, EmfUnknownRecord)                                                     \
    X(GLSRECORD, 102, EmfUnknownRecord)                                                            \
    X(GLSBOUNDEDRECORD, 103, EmfUnknownRecord)                                                     \
    X(PIXELFORMAT, 104, EmfUnknownRecord)                                                          \
    X(DRAWESCAPE, 105, EmfUnknownRecord)                                                           \
    X(EXTESCAPE, 106, EmfUnknownRecord)                                                            \
    X(SMALLTEXTOUT, 108, EmfTextRecord)                                                            \
    X(FORCEUFIMAPPING, 109, EmfUnknownRecord)                                                      \
    X(NAMEDESCAPE, 110, EmfUnknownRecord)                                                          \
    X(COLORCORRECTPALETTE, 111, EmfUnknownRecord)                                                  \
    X(SETICMPROFILEA, 112, EmfUnknownRecord)                                                       \
    X(SETICMPROFILEW, 113, EmfUnknownRecord)                                                       \
    X(ALPHABLEND, 114, EmfUnknownRecord)                                                           \
    X(SETLAYOUT, 115, EmfUnknownRecord)                                                            \
    X(TRANSPARENTBLT, 116, EmfUnknownRecord)                                                       \
    X(GRADIENTFILL, 118, EmfUnknownRecord)                                                         \
    X(SETLINKEDUFIS, 119, EmfUnknownRecord)                                                        \
    X(SETTEXTJUSTIFICATION, 120, EmfUnknownRecord)                                                 \
    X(COLORMATCHTOTARGETW, 121, EmfUnknownRecord)                                                  \
    X(CREATECOLORSPACEW, 122, EmfUnknownRecord)

namespace korvex {

namespace emr {
#define KORVEX_EMF_TYPE_NUMBER(name, number, payload) constexpr uint32_t name = number;
KORVEX_EMF_RECORDS(KORVEX_EMF_TYPE_NUMBER)
#undef KORVEX_EMF_TYPE_NUMBER
} // namespace emr

// Stock object indices have the high bit set (WHITE_BRUSH = 0x80000000 ... DC_PEN = 0x80000013).
constexpr uint32_t kStockObjectFlag = 0x80000000u;
constexpr uint32_t kLastStockObject = 0x80000013u;

// Untranslated records of a Windows metafile keep their function number with this bit added,
// so they never collide with an EMF record type.
constexpr uint32_t kWmfRecordFlag = 0x10000u;

constexpr uint32_t kEmfSignature = 0x464D4520u; // " EMF"
constexpr uint32_t kPlaceableWmfKey = 0x9AC6CDD7u;

// ExtTextOut options the reader itself needs (the same values as the canvas' ETO_ flags).
namespace emr {
constexpr uint32_t ETO_OPAQUE = 0x0002;
constexpr uint32_t ETO_CLIPPED = 0x0004;
constexpr uint32_t ETO_NO_RECT = 0x0100;
constexpr uint32_t ETO_SMALL_CHARS = 0x0200;
constexpr uint32_t ETO_PDY = 0x2000;
} // namespace emr

struct EmfPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const EmfPoint&) const = default;
};

struct EmfSize {
    int32_t Cx = 0;
    int32_t Cy = 0;
    bool operator==(const EmfSize&) const = default;
};

// RECTL; for bounds fields both corners are inclusive.
struct EmfRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const EmfRect&) const = default;
};

struct EmfXForm {
    float M11 = 1;
    float M12 = 0;
    float M21 = 0;
    float M22 = 1;
    float Dx = 0;
    float Dy = 0;
    bool operator==(const EmfXForm&) const = default;
};

// A device-independent bitmap carried by a record: the BITMAPINFO (header and colour table) and
// the bits, copied out of the record. Their content is checked by the DIB decoder, not here.
struct EmfDib {
    std::vector<uint8_t> Info;
    std::vector<uint8_t> Bits;
    bool Empty() const { return Info.empty(); }
    bool operator==(const EmfDib&) const = default;
};

struct EmfLogFont {
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t Escapement = 0;
    int32_t Orientation = 0;
    int32_t Weight = 0;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = 0;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    std::u16string FaceName; // at most 31 characters
    bool operator==(const EmfLogFont&) const = default;
};

struct EmfHeaderRecord {
    EmfRect Bounds; // device pixels, inclusive
    EmfRect Frame;  // 0.01 mm, inclusive
    uint32_t Version = 0x10000;
    uint32_t Bytes = 0;   // as stored
    uint32_t Records = 0; // as stored
    uint16_t Handles = 1; // object table size; index 0 is the metafile itself
    uint32_t PalEntries = 0;
    EmfSize Device;      // reference device in pixels
    EmfSize Millimeters; // reference device in millimetres
    std::u16string Description;
    bool operator==(const EmfHeaderRecord&) const = default;
};

// POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO and their 16-bit forms.
struct EmfPolyRecord {
    EmfRect Bounds;
    std::vector<EmfPoint> Points;
    bool operator==(const EmfPolyRecord&) const = default;
};

// POLYPOLYLINE, POLYPOLYGON and their 16-bit forms. The counts add up to Points.size().
struct EmfPolyPolyRecord {
    EmfRect Bounds;
    std::vector<uint32_t> Counts;
    std::vector<EmfPoint> Points;
    bool operator==(const EmfPolyPolyRecord&) const = default;
};

// One point or size: SETWINDOWEXTEX, SETWINDOWORGEX, SETVIEWPORTEXTEX, SETVIEWPORTORGEX,
// SETBRUSHORGEX, MOVETOEX, LINETO, OFFSETCLIPRGN (sizes are kept in X/Y).
struct EmfPointRecord {
    EmfPoint Point;
    bool operator==(const EmfPointRecord&) const = default;
};

// One 32-bit value: the mode setters, colours, SELECTOBJECT/DELETEOBJECT (object index),
// RESTOREDC (relative state, negative), SELECTCLIPPATH (region mode), SETARCDIRECTION.
struct EmfValueRecord {
    uint32_t Value = 0;
    bool operator==(const EmfValueRecord&) const = default;
};

// Records without parameters: SAVEDC, BEGINPATH, ENDPATH, CLOSEFIGURE, ABORTPATH, SETMETARGN, EOF.
struct EmfBareRecord {
    bool operator==(const EmfBareRecord&) const = default;
};

// One rectangle: RECTANGLE, ELLIPSE (box), INTERSECTCLIPRECT, EXCLUDECLIPRECT (clip),
// FILLPATH, STROKEPATH, STROKEANDFILLPATH (bounds).
struct EmfRectRecord {
    EmfRect Rect;
    bool operator==(const EmfRectRecord&) const = default;
};

struct EmfRoundRectRecord {
    EmfRect Box;
    EmfSize Corner;
    bool operator==(const EmfRoundRectRecord&) const = default;
};

// ARC, CHORD, PIE, ARCTO.
struct EmfArcRecord {
    EmfRect Box;
    EmfPoint Start;
    EmfPoint End;
    bool operator==(const EmfArcRecord&) const = default;
};

struct EmfAngleArcRecord {
    EmfPoint Center;
    uint32_t Radius = 0;
    float StartAngle = 0;
    float SweepAngle = 0;
    bool operator==(const EmfAngleArcRecord&) const = default;
};

struct EmfPixelRecord {
    EmfPoint Point;
    uint32_t Color = 0;
    bool operator==(const EmfPixelRecord&) const = default;
};

// SCALEWINDOWEXTEX, SCALEVIEWPORTEXTEX: each extent becomes extent * Num / Denom.
struct EmfScaleRecord {
    int32_t XNum = 1;
    int32_t XDenom = 1;
    int32_t YNum = 1;
    int32_t YDenom = 1;
    bool operator==(const EmfScaleRecord&) const = default;
};

// SETWORLDTRANSFORM (Mode unused) and MODIFYWORLDTRANSFORM.
struct EmfXFormRecord {
    EmfXForm XForm;
    uint32_t Mode = 0; // MWT_IDENTITY 1, MWT_LEFTMULTIPLY 2, MWT_RIGHTMULTIPLY 3, MWT_SET 4
    bool operator==(const EmfXFormRecord&) const = default;
};

// EXTSELECTCLIPRGN: the region as its rectangles (device units); no rectangles and RGN_COPY
// resets the clip.
struct EmfClipRegionRecord {
    uint32_t Mode = 0; // RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5
    std::vector<EmfRect> Rects;
    bool operator==(const EmfClipRegionRecord&) const = default;
};

struct EmfCreatePenRecord {
    uint32_t Index = 0;
    uint32_t Style = 0;
    int32_t Width = 0;
    uint32_t Color = 0;
    bool operator==(const EmfCreatePenRecord&) const = default;
};

struct EmfExtCreatePenRecord {
    uint32_t Index = 0;
    uint32_t PenStyle = 0;
    uint32_t Width = 0;
    uint32_t BrushStyle = 0;
    uint32_t Color = 0;
    uint32_t BrushHatch = 0;
    std::vector<uint32_t> StyleEntries;
    EmfDib Pattern;
    bool operator==(const EmfExtCreatePenRecord&) const = default;
};

struct EmfCreateBrushRecord {
    uint32_t Index = 0;
    uint32_t Style = 0;
    uint32_t Color = 0;
    uint32_t Hatch = 0;
    bool operator==(const EmfCreateBrushRecord&) const = default;
};

struct EmfCreateDibPatternBrushRecord {
    uint32_t Index = 0;
    uint32_t Usage = 0;
    EmfDib Dib;
    bool operator==(const EmfCreateDibPatternBrushRecord&) const = default;
};

struct EmfCreateFontRecord {
    uint32_t Index = 0;
    EmfLogFont Font;
    bool operator==(const EmfCreateFontRecord&) const = default;
};

// EXTTEXTOUTW, EXTTEXTOUTA (text converted from Windows-1252) and SMALLTEXTOUT.
struct EmfTextRecord {
    EmfRect Bounds;
    uint32_t GraphicsMode = 1;
    float ExScale = 0;
    float EyScale = 0;
    EmfPoint Reference;
    uint32_t Options = 0;
    EmfRect Rect; // clip or opaque rectangle, when the options ask for one
    std::u16string Text;
    std::vector<int32_t> Dx; // per character; pairs (dx, dy) with ETO_PDY
    bool operator==(const EmfTextRecord&) const = default;
};

// BITBLT, STRETCHBLT, MASKBLT (mask ignored). Source is empty for a pattern-only blit.
struct EmfBltRecord {
    EmfRect Bounds;
    EmfRect Dest; // Left/Top = x/y, Right/Bottom = cx/cy as stored
    uint32_t Rop = 0;
    EmfPoint Src;
    EmfSize SrcSize; // STRETCHBLT only; otherwise the destination size
    EmfXForm XFormSrc;
    uint32_t BkColorSrc = 0;
    uint32_t UsageSrc = 0;
    EmfDib Source;
    bool operator==(const EmfBltRecord&) const = default;
};

// STRETCHDIBITS, and SETDIBITSTODEVICE as a stretch with the source size and SRCCOPY.
struct EmfStretchDIBitsRecord {
    EmfRect Bounds;
    EmfPoint Dest;
    EmfPoint Src;
    EmfSize SrcSize;
    uint32_t Usage = 0;
    uint32_t Rop = 0x00CC0020; // SRCCOPY
    EmfSize DestSize;
    EmfDib Dib;
    bool operator==(const EmfStretchDIBitsRecord&) const = default;
};

// A record the system does not interpret (GDICOMMENT among them): its parameter bytes.
struct EmfUnknownRecord {
    std::vector<uint8_t> Data;
    bool operator==(const EmfUnknownRecord&) const = default;
};

using EmfRecordData =
    std::variant<EmfHeaderRecord, EmfPolyRecord, EmfPolyPolyRecord, EmfPointRecord, EmfValueRecord,
                 EmfBareRecord, EmfRectRecord, EmfRoundRectRecord, EmfArcRecord, EmfAngleArcRecord,
                 EmfXFormRecord, EmfClipRegionRecord, EmfCreatePenRecord, EmfExtCreatePenRecord,
                 EmfCreateBrushRecord, EmfCreateDibPatternBrushRecord, EmfCreateFontRecord,
                 EmfTextRecord, EmfBltRecord, EmfStretchDIBitsRecord, EmfPixelRecord,
                 EmfScaleRecord, EmfUnknownRecord>;

struct EmfRecord {
    uint32_t Type = 0;
    EmfRecordData Data;
    bool operator==(const EmfRecord&) const = default;
};

// One record type of the list as a type of its own, so that a consumer can have one overload
// per record type: `void On(EmfKind<emr::POLYGON>, const EmfPolyRecord&)`.
template <uint32_t Number> struct EmfKind;

// A handler for several record types at once: `void On(EmfKindOf<emr::ARC, emr::PIE> auto kind,
// const EmfArcRecord&)`; kind.Type tells them apart.
template <typename Kind, uint32_t... Types>
concept EmfKindOf = ((Kind::Type == Types) || ...);

namespace detail {
// "EOF_" is named "EOF".
constexpr std::string_view EmfKindName(std::string_view name) {
    return name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
}

// Whether the handler has an On for this kind that takes a payload other than the list's: such
// a handler would never be called.
template <typename Handler, typename Kind, typename Payload>
constexpr bool kEmfHandles = requires(Handler& handler, const Payload& payload) {
    handler.On(Kind{}, payload);
};
template <typename Handler, typename Kind, typename Data> struct EmfTakesOtherPayload;
template <typename Handler, typename Kind, typename... Payloads>
struct EmfTakesOtherPayload<Handler, Kind, std::variant<Payloads...>> {
    static constexpr bool value = ((!std::is_same_v<Payloads, typename Kind::Payload> &&
                                    kEmfHandles<Handler, Kind, Payloads>) ||
                                   ...);
};
} // namespace detail

#define KORVEX_EMF_KIND(name, number, payload)                                                     \
    template <> struct EmfKind<number> {                                                           \
        static constexpr uint32_t Type = number;                                                   \
        static constexpr std::string_view Name = detail::EmfKindName(#name);                       \
        using Payload = payload;                                                                   \
    };
KORVEX_EMF_RECORDS(KORVEX_EMF_KIND)
#undef KORVEX_EMF_KIND

// Calls onKind(EmfKind<type>{}) for a type of the list and onOther() for any other number; the
// result is onOther's type.
template <typename OnKind, typename OnOther>
std::invoke_result_t<OnOther> VisitEmfKind(uint32_t type, OnKind&& onKind, OnOther&& onOther) {
    switch (type) {
#define KORVEX_EMF_KIND_CASE(name, number, payload)                                                \
    case number:                                                                                   \
        return onKind(EmfKind<number>{});
        KORVEX_EMF_RECORDS(KORVEX_EMF_KIND_CASE)
#undef KORVEX_EMF_KIND_CASE
    default:
        return onOther();
    }
}

// Hands a record to the consumer's handler for its type: handler.On(kind) when that handler
// takes no parameters, handler.On(kind, payload) when it takes them, and handler.Other(record)
// when the handler has nothing for the type or the type is not in the list. The payload is taken
// with std::get: data of another kind than the list gives for the type throws
// std::bad_variant_access. The result is Other's type.
template <typename Handler>
decltype(auto) DispatchEmfRecord(const EmfRecord& record, Handler& handler) {
    return VisitEmfKind(
        record.Type,
        [&](auto kind) -> decltype(handler.Other(record)) {
            using Payload = typename decltype(kind)::Payload;
            static_assert(
                !detail::EmfTakesOtherPayload<Handler, decltype(kind), EmfRecordData>::value,
                "a record handler takes another payload than the record list gives its type");
            if constexpr (requires { handler.On(kind); })
                return handler.On(kind);
            else if constexpr (requires(const Payload& payload) { handler.On(kind, payload); })
                return handler.On(kind, std::get<Payload>(record.Data));
            else
                return handler.Other(record);
        },
        [&]() -> decltype(handler.Other(record)) { return handler.Other(record); });
}

// Name of a record type as in the format documents ("EMR_POLYGON16"), "EMR_<number>" for others.
std::string EmfRecordName(uint32_t type);

} // namespace korvex
