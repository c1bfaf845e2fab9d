#pragma once

#include "stream/idents.h"
#include "stream/persistent.h"

#include <cstdint>
#include <string>

namespace korvex {

enum class TFontPitch { fpDefault, fpVariable, fpFixed };
enum class TFontQuality {
    fqDefault,
    fqDraft,
    fqProof,
    fqNonAntialiased,
    fqAntialiased,
    fqClearType,
    fqClearTypeNatural
};
// Members of a font style set, as bits.
enum TFontStyle : int32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

enum class TPenStyle {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
    psUserStyle,
    psAlternate
};
enum class TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum class TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum class TppGradientStyle { gsNone, gsHorizontal, gsVertical };
enum TppBorderPosition : int32_t { bpLeft = 1, bpTop = 2, bpRight = 4, bpBottom = 8 };

extern const TEnumNames kFontPitchNames;
extern const TEnumNames kFontQualityNames;
extern const TEnumNames kFontStyleNames;
extern const TEnumNames kPenStyleNames;
extern const TEnumNames kPenModeNames;
extern const TEnumNames kBrushStyleNames;
extern const TEnumNames kGradientStyleNames;
extern const TEnumNames kBorderPositionNames;

// A font as stored with text: name, size in points, style, colour and character set. The
// height in pixels is derived by whoever draws it and is not stored.
class TppFont final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Assign(const TppFont& source);
    // Name, size and style, as draw commands compare fonts.
    bool SameFace(const TppFont& other) const {
        return FName == other.FName && FSize == other.FSize && FStyle == other.FStyle;
    }

    std::string FName = "Arial";
    int32_t FSize = 10;
    int32_t FStyle = 0; // TFontStyle bits
    TColor FColor = clBlack;
    int32_t FCharset = DEFAULT_CHARSET;
    int32_t FOrientation = 0;
    TFontPitch FPitch = TFontPitch::fpDefault;
    TFontQuality FQuality = TFontQuality::fqDefault;
};

class TppPen : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Assign(const TppPen& source);
    bool SameLook(const TppPen& other) const {
        return FColor == other.FColor && FStyle == other.FStyle && FWidth == other.FWidth;
    }

    TColor FColor = clBlack;
    TPenMode FMode = TPenMode::pmCopy;
    TPenStyle FStyle = TPenStyle::psSolid;
    int32_t FWidth = 1;
};

// A pen that stores its width whatever it is: for owners whose pen starts wider than a pen's
// declared default, a width of 1 would otherwise not come back.
class TppStoredWidthPen final : public TppPen {
public:
    TppStoredWidthPen() { FWidth = 2; }
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TppBrush final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Assign(const TppBrush& source);
    bool operator==(const TppBrush& o) const { return FColor == o.FColor && FStyle == o.FStyle; }

    TColor FColor = clWhite;
    TBrushStyle FStyle = TBrushStyle::bsSolid;
};

class TppGradient final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Assign(const TppGradient& source);
    bool operator==(const TppGradient& o) const {
        return FStartColor == o.FStartColor && FEndColor == o.FEndColor && FStyle == o.FStyle;
    }

    TColor FEndColor = clWhite;
    TColor FStartColor = clWhite;
    TppGradientStyle FStyle = TppGradientStyle::gsNone;
};

// The frame around a draw command. Weight is in points; the padding is kept in microns.
class TppBorder final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void DefineProperties(TFiler& filer) override;

    void Assign(const TppBorder& source);
    // Positions, colour, style, visibility and weight; the padding does not count.
    bool operator==(const TppBorder& o) const;

    int32_t BorderPositions() const { return FBorderPositions; }
    // Outside stream reading this also makes the border visible exactly when a side is set.
    void SetBorderPositions(int32_t positions);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible) { FVisible = visible; }
    // Weight in device pixels: Trunc(ppi x weight / 72), at least 1.
    int32_t WeightInPixels(int32_t ppi) const;

    int32_t FBorderPositions = 0;
    TColor FColor = clBlack;
    TPenStyle FStyle = TPenStyle::psSolid;
    bool FVisible = false;
    float FWeight = 0; // points
    int32_t FmmPadding = 0;
};

} // namespace korvex
