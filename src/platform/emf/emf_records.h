#pragma once

// Typed records of an enhanced metafile, shared by EmfReader (which produces them from bytes),
// EmfWriter (which turns them back into bytes) and EmfPlayer (which draws them). Field names
// follow the published EMF record layouts; coordinates are logical units of the record.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvex {

// Record type numbers of the EMF format.
namespace emr {
constexpr uint32_t HEADER = 1;
constexpr uint32_t POLYBEZIER = 2;
constexpr uint32_t POLYGON = 3;
constexpr uint32_t POLYLINE = 4;
constexpr uint32_t POLYBEZIERTO = 5;
constexpr uint32_t POLYLINETO = 6;
constexpr uint32_t POLYPOLYLINE = 7;
constexpr uint32_t POLYPOLYGON = 8;
constexpr uint32_t SETWINDOWEXTEX = 9;
constexpr uint32_t SETWINDOWORGEX = 10;
constexpr uint32_t SETVIEWPORTEXTEX = 11;
constexpr uint32_t SETVIEWPORTORGEX = 12;
constexpr uint32_t SETBRUSHORGEX = 13;
constexpr uint32_t EOF_ = 14;
constexpr uint32_t SETPIXELV = 15;
constexpr uint32_t SETMAPPERFLAGS = 16;
constexpr uint32_t SETMAPMODE = 17;
constexpr uint32_t SETBKMODE = 18;
constexpr uint32_t SETPOLYFILLMODE = 19;
constexpr uint32_t SETROP2 = 20;
constexpr uint32_t SETSTRETCHBLTMODE = 21;
constexpr uint32_t SETTEXTALIGN = 22;
constexpr uint32_t SETTEXTCOLOR = 24;
constexpr uint32_t SETBKCOLOR = 25;
constexpr uint32_t OFFSETCLIPRGN = 26;
constexpr uint32_t MOVETOEX = 27;
constexpr uint32_t SETMETARGN = 28;
constexpr uint32_t EXCLUDECLIPRECT = 29;
constexpr uint32_t INTERSECTCLIPRECT = 30;
constexpr uint32_t SCALEVIEWPORTEXTEX = 31;
constexpr uint32_t SCALEWINDOWEXTEX = 32;
constexpr uint32_t SAVEDC = 33;
constexpr uint32_t RESTOREDC = 34;
constexpr uint32_t SETWORLDTRANSFORM = 35;
constexpr uint32_t MODIFYWORLDTRANSFORM = 36;
constexpr uint32_t SELECTOBJECT = 37;
constexpr uint32_t CREATEPEN = 38;
constexpr uint32_t CREATEBRUSHINDIRECT = 39;
constexpr uint32_t DELETEOBJECT = 40;
constexpr uint32_t ANGLEARC = 41;
constexpr uint32_t ELLIPSE = 42;
constexpr uint32_t RECTANGLE = 43;
constexpr uint32_t ROUNDRECT = 44;
constexpr uint32_t ARC = 45;
constexpr uint32_t CHORD = 46;
constexpr uint32_t PIE = 47;
constexpr uint32_t LINETO = 54;
constexpr uint32_t ARCTO = 55;
constexpr uint32_t SETARCDIRECTION = 57;
constexpr uint32_t BEGINPATH = 59;
constexpr uint32_t ENDPATH = 60;
constexpr uint32_t CLOSEFIGURE = 61;
constexpr uint32_t FILLPATH = 62;
constexpr uint32_t STROKEANDFILLPATH = 63;
constexpr uint32_t STROKEPATH = 64;
constexpr uint32_t SELECTCLIPPATH = 67;
constexpr uint32_t ABORTPATH = 68;
constexpr uint32_t GDICOMMENT = 70;
constexpr uint32_t EXTSELECTCLIPRGN = 75;
constexpr uint32_t BITBLT = 76;
constexpr uint32_t STRETCHBLT = 77;
constexpr uint32_t MASKBLT = 78;
constexpr uint32_t SETDIBITSTODEVICE = 80;
constexpr uint32_t STRETCHDIBITS = 81;
constexpr uint32_t EXTCREATEFONTINDIRECTW = 82;
constexpr uint32_t EXTTEXTOUTA = 83;
constexpr uint32_t EXTTEXTOUTW = 84;
constexpr uint32_t POLYBEZIER16 = 85;
constexpr uint32_t POLYGON16 = 86;
constexpr uint32_t POLYLINE16 = 87;
constexpr uint32_t POLYBEZIERTO16 = 88;
constexpr uint32_t POLYLINETO16 = 89;
constexpr uint32_t POLYPOLYLINE16 = 90;
constexpr uint32_t POLYPOLYGON16 = 91;
constexpr uint32_t CREATEDIBPATTERNBRUSHPT = 94;
constexpr uint32_t EXTCREATEPEN = 95;
constexpr uint32_t SMALLTEXTOUT = 108;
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

// Name of a record type as in the format documents ("EMR_POLYGON16"), "EMR_<number>" for others.
std::string EmfRecordName(uint32_t type);

} // namespace korvex
