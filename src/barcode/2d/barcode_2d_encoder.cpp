/*
 * Turns each 2D barcode class's settings into a module matrix or symbol through the format
 * encoders, sizes the result in microns (symbol, quiet zone and caption), and paints it on a
 * canvas at that canvas' resolution. QR Code, Data Matrix and Aztec share TppMatrix2DEncode's
 * CalcSize and PaintToCanvas, which merge dark modules into rectangles. PDF417 and MaxiCode go
 * through TppStCustom2DBarcode::PaintToCanvas, which places the caption and quiet zone and leaves
 * the symbol's size and drawing to each subclass's SymbolSize and PaintSymbol. Sizing and painting
 * read what the last Encode stored, so Encode must run after data or settings change; SetData does
 * this.
 */
#include "barcode/2d/barcode_2d_encoder.h"
#include "platform/core/units.h"

#include "barcode/2d/ansi_text.h"
#include "barcode/2d/aztec_code.h"
#include "barcode/2d/data_matrix.h"
#include "barcode/2d/maxi_code.h"
#include "barcode/2d/qr_code.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/text.h"
#include "stream/idents.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvex {

namespace {

// Converts the point size to a negative logical height, the GDI convention for a character height
// without internal leading. Example: 10 pt at 96 ppi gives -RoundToInt32(10 * 96 / 72) =
// -RoundToInt32(13.33) = -13.
TLogFont CaptionFont(const TppFont& font, int32_t ppi) {
    TLogFont result;
    result.Height = -RoundToInt32(double(font.FSize) * ppi / 72.0);
    result.Weight = (font.FStyle & fsBold) ? kFwBold : kFwNormal;
    result.Italic = (font.FStyle & fsItalic) != 0;
    result.Underline = (font.FStyle & fsUnderline) != 0;
    result.StrikeOut = (font.FStyle & fsStrikeOut) != 0;
    result.CharSet = uint8_t(font.FCharset);
    result.FaceName = font.FName;
    return result;
}

// Keeps only the low 24 bits, the red, green and blue bytes of the resolved colour.
TColorRef ToColorRef(TColor color) {
    return TColorRef(ColorToRGB(color)) & 0xFFFFFF;
}

// A full inch of pixels, e.g. 96 pixels at 96 ppi, comes out as exactly kMicronsPerInch.
int32_t PixelsToMicrons(int32_t pixels, int32_t ppi) {
    return RoundToInt32(double(pixels) * kMicronsPerInch / ppi);
}

void FillRect(Canvas& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
              TColorRef color) {
    TLogBrush brush;
    brush.Color = color;
    canvas.FillRect(TRect{left, top, right, bottom}, brush);
}

} // namespace

// Re-encodes at once, so the matrix and the stored size always follow the latest data.
void TppBarCode2DEncode::SetData(std::string data) {
    FData = std::move(data);
    Encode();
}

// Measures on a private 1x1 canvas at 96 ppi, so the caption size in microns does not depend on
// the device that will print. An empty caption gives 0 x 0 and creates no canvas.
void TppBarCode2DEncode::CaptionSize(int32_t& width, int32_t& height) const {
    width = 0;
    height = 0;
    if (FCaption.empty())
        return;
    RasterCanvas screen(1, 1, 96, 96);
    screen.SetFont(CaptionFont(FFont, 96));
    const TSize extent = screen.GetTextExtent(FCaption);
    width = PixelsToMicrons(extent.cx, 96);
    height = PixelsToMicrons(extent.cy, 96);
}

// Total size in microns: modules times module size, plus the quiet zone on both sides when there
// is one. Example: 21 x 21 modules of 500 microns with a 2000 micron quiet zone give 21 * 500 +
// 4000 = 14500. A centred caption is drawn over the symbol and adds no height. A caption wider
// than the symbol widens the whole barcode.
void TppMatrix2DEncode::CalcSize() {
    const int32_t quiet = HasQuietZone() ? FQuietZone : 0;
    FWidth = FMatrix.Width() * FModuleSize + 2 * quiet;
    FHeight = FMatrix.Height() * FModuleSize + 2 * quiet;
    int32_t captionWidth = 0, captionHeight = 0;
    CaptionSize(captionWidth, captionHeight);
    if (FCaptionLayout != TTextLayout::tlCenter)
        FHeight += captionHeight;
    FWidth = std::max(FWidth, captionWidth);
}

// Chooses the module size that fits the given area: caption height is taken off the height, the
// smaller side is kept, one quiet zone is subtracted, and the result is divided by the column
// count, at least 1. Example: 30000 x 32000 with a 2000 caption, no quiet zone and 25 columns give
// 30000 / 25 = 1200. An empty matrix keeps the current module size.
int32_t TppMatrix2DEncode::AutoScaleModuleSize(int32_t width, int32_t height) const {
    if (FMatrix.Empty())
        return FModuleSize;
    int32_t captionWidth = 0, captionHeight = 0;
    CaptionSize(captionWidth, captionHeight);
    const int32_t side =
        std::min(width, height - captionHeight) - (HasQuietZone() ? FQuietZone : 0);
    return std::max(1, side / FMatrix.Width());
}

// Draws relative to the canvas origin. Sizes are in microns and are converted with each axis' own
// resolution.
void TppMatrix2DEncode::PaintToCanvas(Canvas& canvas, int32_t, int32_t) {
    const TDeviceCaps caps = canvas.DeviceCaps();
    const int32_t rx = caps.PixelsPerInchX, ry = caps.PixelsPerInchY;
    const int32_t widthPx = int32_t(MicronsToBarcodePixels(FWidth, rx));
    const int32_t heightPx = int32_t(MicronsToBarcodePixels(FHeight, ry));

    // The symbol moves down only for a caption on top, by the text height plus 4 pixels; other
    // layouts leave it at the top.
    int32_t symbolTop = 0;
    const std::string caption = PrintedCaption();
    if (!caption.empty()) {
        canvas.SetFont(CaptionFont(FFont, ry));
        const TSize text = canvas.GetTextExtent(caption);
        int32_t cx = 0, cy = 0;
        if (FAlignment == TAlignment::taRightJustify)
            cx = widthPx - text.cx;
        else if (FAlignment == TAlignment::taCenter)
            cx = (widthPx - text.cx) / 2;
        // Vertically the caption goes to the top, the middle of the whole height, or the bottom
        // edge. Horizontally it stays at 0 unless right-justified or centred.
        if (FCaptionLayout == TTextLayout::tlTop)
            symbolTop = text.cy + 4;
        else if (FCaptionLayout == TTextLayout::tlCenter)
            cy = (heightPx - text.cy) / 2;
        else
            cy = heightPx - text.cy;
        // TA_LEFT | TA_TOP makes (cx, cy) the text's top-left corner, and a transparent background
        // leaves the symbol visible under a centred caption.
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(ToColorRef(FFont.FColor));
        canvas.SetTextAlign(TA_LEFT | TA_TOP);
        canvas.TextOut(cx, cy, caption);
    }
    // Without a matrix only the caption is painted.
    if (FMatrix.Empty())
        return;

    // Unless fractional modules are allowed, the module size is floored to whole pixels so every
    // module is the same number of pixels wide. Example: 500 microns at 300 ppi is about 5.9
    // pixels, drawn as 5.
    const bool fractional = FractionalModules();
    double mx = MicronsToBarcodePixels(FModuleSize, rx),
           my = MicronsToBarcodePixels(FModuleSize, ry);
    if (!fractional) {
        mx = std::floor(mx);
        my = std::floor(my);
    }
    const int32_t columns = FMatrix.Width(), rows = FMatrix.Height();
    // One extra pixel is reserved because rectangle edges are rounded and can reach one pixel past
    // columns * mx.
    const int32_t symbolWidth = RoundToInt32(columns * mx) + 1;
    const int32_t quietX = HasQuietZone() ? int32_t(MicronsToBarcodePixels(FQuietZone, rx)) : 0;
    const int32_t quietY = HasQuietZone() ? int32_t(MicronsToBarcodePixels(FQuietZone, ry)) : 0;
    // Left and right alignment keep the quiet zone from the edge; centring splits the free width
    // evenly and ignores it.
    int32_t left = 0;
    switch (FAlignBarcode) {
    case TppAlignHorizontalType::ahLeft:
        left = quietX;
        break;
    case TppAlignHorizontalType::ahCenter:
        left = (widthPx - symbolWidth) / 2;
        break;
    case TppAlignHorizontalType::ahRight:
        left = widthPx - symbolWidth - quietX;
        break;
    }
    const int32_t top = symbolTop + quietY;

    if (!FTransparent)
        FillRect(canvas, 0, 0, RoundToInt32(columns * mx) + 1, RoundToInt32(rows * my) + 1,
                 ToColorRef(FBackgroundColor));
    // Dark modules are filled as rectangles: runs of a row, each carried down over the rows below
    // that have the same run. Adjacent rectangles share their rounded edges, so a rectangle
    // covers exactly the pixels of its modules.
    TLogBrush brush;
    // Whole-pixel modules are filled in colour 0; only fractional modules use FColor.
    brush.Color = fractional ? ToColorRef(FColor) : TColorRef(0);
    canvas.SetBrush(brush);
    // A rectangle being built: the half-open column range [Begin, End) of a run, and the row where
    // that run first appeared.
    struct Block {
        int32_t Begin, End, FirstRow;
    };
    // Each edge is rounded on its own from the exact module position, so two neighbouring
    // rectangles get the same pixel for their shared edge, with no gap or overlap. The right edge
    // equals End * mx + left and the bottom edge (lastRow + 1) * my + top.
    auto fill = [&](const Block& b, int32_t lastRow) {
        const double l = b.Begin * mx + left, t = b.FirstRow * my + top;
        const double r = (b.End - 1) * mx + left + mx, bottom = lastRow * my + top + my;
        canvas.FillRect(
            TRect{RoundToInt32(l), RoundToInt32(t), RoundToInt32(r), RoundToInt32(bottom)});
    };
    // Blocks still growing from the previous row, in column order because each row is scanned left
    // to right. The current row's blocks collect in next.
    std::vector<Block> open, next; // by Begin
    for (int32_t j = 0; j < rows; ++j) {
        next.clear();
        size_t k = 0;
        for (int32_t i = 0; i < columns;) {
            if (!FMatrix.Get(i, j)) {
                ++i;
                continue;
            }
            int32_t end = i + 1;
            while (end < columns && FMatrix.Get(end, j))
                ++end;
            // Open blocks starting left of this run cannot be continued by this run or by any
            // later run in the row, so they end on the previous row.
            for (; k < open.size() && open[k].Begin < i; ++k)
                fill(open[k], j - 1);
            // A block grows down only when the new run has exactly the same Begin and End.
            // Example: runs [2,5) in rows 0 and 1 form one block; a run [2,4) in row 2 starts a
            // new block, and the unconsumed [2,5) block is closed at row 1 by the next run or the
            // loop below.
            if (k < open.size() && open[k].Begin == i && open[k].End == end) {
                next.push_back(open[k++]);
            } else {
                next.push_back(Block{i, end, j});
            }
            i = end;
        }
        // Open blocks that no run of this row matched end on the previous row.
        for (; k < open.size(); ++k)
            fill(open[k], j - 1);
        std::swap(open, next);
    }
    // Blocks still open after the last row run to the bottom of the matrix.
    for (const Block& b : open)
        fill(b, rows - 1);
}

// The matrix is cleared first, so empty data, or an encoder that throws, leaves an empty matrix. A
// throw also skips CalcSize, keeping the previous size.
void TppQRCode::Encode() {
    FMatrix = TModuleMatrix();
    if (!FData.empty()) {
        TQROptions options;
        options.Mode = FEncodeType == TppQREncodeType::etqrNumeric        ? TQRMode::Numeric
                       : FEncodeType == TppQREncodeType::etqrAlphaNumeric ? TQRMode::Alphanumeric
                                                                          : TQRMode::Byte;
        // The error-correction setting and TQRLevel must list their levels in the same order,
        // since the value is converted by its ordinal.
        options.Level = TQRLevel(int(FErrorCorrection));
        options.Version = FCodeVersion;
        std::string bytes;
        // With UTF-8 the data passes through unchanged, with a byte-order mark in front only in
        // byte mode when asked for. Otherwise it is converted to ANSI, and the ECI code is sent
        // only in byte mode.
        if (FCharEncoding == TppBarCodeCharEncodingType::bceUTF8) {
            if (options.Mode == TQRMode::Byte && FIncludeBOM)
                bytes = "\xEF\xBB\xBF";
            bytes += FData;
        } else {
            bytes = Utf8ToAnsi(FData);
            if (options.Mode == TQRMode::Byte)
                options.ECI = FECICode;
        }
        FMatrix = EncodeQRCode(bytes, options);
    }
    CalcSize();
}

namespace {
// etdmAuto, and any value not listed, map to automatic encodation.
TDataMatrixEncodation ToEncodation(TppDMEncodeType type) {
    switch (type) {
    case TppDMEncodeType::etdmASCII:
        return TDataMatrixEncodation::ASCII;
    case TppDMEncodeType::etdmC40:
        return TDataMatrixEncodation::C40;
    case TppDMEncodeType::etdmText:
        return TDataMatrixEncodation::Text;
    case TppDMEncodeType::etdmX12:
        return TDataMatrixEncodation::X12;
    case TppDMEncodeType::etdmEDIFACT:
        return TDataMatrixEncodation::EDIFACT;
    case TppDMEncodeType::etdmBinary:
        return TDataMatrixEncodation::Base256;
    case TppDMEncodeType::etdmASCIIManual:
        return TDataMatrixEncodation::ASCIIManual;
    case TppDMEncodeType::etdmAuto:
        break;
    }
    return TDataMatrixEncodation::Auto;
}

// Columns x rows of a dimension value, (0, 0) for dmdAuto.
void DimensionSize(TppDataMatrixDimensions dimensions, int32_t& columns, int32_t& rows) {
    // Indexed by the dimension's ordinal, one columns-by-rows pair per value. Any index past the
    // table also gives (0, 0), which lets the encoder choose the size.
    static constexpr int32_t kSizes[][2] = {
        {0, 0},   {10, 10}, {12, 12}, {14, 14},   {18, 8},    {32, 8},    {16, 16},  {26, 12},
        {18, 18}, {20, 20}, {36, 12}, {22, 22},   {36, 16},   {24, 24},   {26, 26},  {48, 16},
        {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},  {72, 72},
        {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144}};
    const size_t index = size_t(dimensions);
    columns = index < std::size(kSizes) ? kSizes[index][0] : 0;
    rows = index < std::size(kSizes) ? kSizes[index][1] : 0;
}
} // namespace

// Same pattern as the QR encoder: cleared first, the data converted to ANSI, and the size
// recalculated only after a successful encode.
void TppDataMatrix::Encode() {
    FMatrix = TModuleMatrix();
    if (!FData.empty()) {
        TDataMatrixOptions options;
        options.Encodation = ToEncodation(FEncodeType);
        options.Square = FSquare;
        DimensionSize(FDimensions, options.Columns, options.Rows);
        FMatrix = EncodeDataMatrix(Utf8ToAnsi(FData), options);
    }
    CalcSize();
}

// Uses the height left under the caption only for a matrix at least as tall as wide in an area at
// least as wide as that height; otherwise the width. Example: a 20 x 20 matrix in 30000 x 25000
// gives 25000 / 20 = 1250. A rectangular 32 x 8 matrix is always scaled by the width. No quiet
// zone is subtracted.
int32_t TppDataMatrix::AutoScaleModuleSize(int32_t width, int32_t height) const {
    if (FMatrix.Empty())
        return FModuleSize;
    int32_t captionWidth = 0, captionHeight = 0;
    CaptionSize(captionWidth, captionHeight);
    const int32_t usable = height - captionHeight;
    const int32_t side = FMatrix.Height() >= FMatrix.Width() && width >= usable ? usable : width;
    return std::max(1, side / FMatrix.Width());
}

// Only the manual ASCII encodation prints a different caption from the one set.
std::string TppDataMatrix::PrintedCaption() const {
    if (FEncodeType != TppDMEncodeType::etdmASCIIManual)
        return FCaption;
    // Codewords given by hand are not printed, only the character after an upper shift.
    const std::string ansi = Utf8ToAnsi(FCaption);
    std::string printed;
    for (size_t i = 0; i < ansi.size(); ++i) {
        const uint8_t c = uint8_t(ansi[i]);
        // Code 235 is the Data Matrix ASCII upper shift. The byte after it is printed as it
        // stands, and a 235 in the last position is dropped. Other bytes of 128 and above are
        // dropped, so "A", 235, "B" prints as "AB".
        if (c == 235 && i + 1 < ansi.size()) {
            printed.push_back(ansi[++i]);
        } else if (c < 128) {
            printed.push_back(char(c));
        }
    }
    return Cp1252ToUtf8(printed);
}

// There is no empty check here because the Aztec encoder returns an empty matrix for empty data.
// If it throws, the previous matrix and size stay.
void TppAztecCodeEncode::Encode() {
    TAztecOptions options;
    options.ErrorCorrection = FErrorCorrection;
    options.Layers = FLayers;
    FMatrix = EncodeAztecCode(Utf8ToAnsi(FData), options);
    CalcSize();
}

// Like the shared version, but without subtracting a quiet zone: the smaller of width and
// caption-reduced height divided by the column count, at least 1.
int32_t TppAztecCodeEncode::AutoScaleModuleSize(int32_t width, int32_t height) const {
    if (FMatrix.Empty())
        return FModuleSize;
    int32_t captionWidth = 0, captionHeight = 0;
    CaptionSize(captionWidth, captionHeight);
    return std::max(1, std::min(width, height - captionHeight) / FMatrix.Width());
}

// zeroWidth permits a bar width of 0, which MaxiCode reads as the nominal size. The checks run in
// order, and the first one that fails throws.
void TppStCustom2DBarcode::CheckBarSizes(bool zeroWidth) const {
    // Beyond these a symbol would not fit any page; they also keep every size computed from
    // them within 32 bits.
    constexpr int32_t kMaxBarWidth = 100000;   // 10 cm
    constexpr int32_t kMaxBarHeight = 1000000; // 1 m
    constexpr int32_t kMaxQuietZone = 1000000; // 1 m
    if (FBarWidth < (zeroWidth ? 0 : 1))
        throw E2DBarcodeError(zeroWidth ? "Bar width must not be negative"
                                        : "Bar width must be at least 1 micron");
    if (FBarHeight < 0)
        throw E2DBarcodeError("Bar height must not be negative");
    if (FBarWidth > kMaxBarWidth)
        throw E2DBarcodeError("Bar width must not exceed 100 mm");
    if (FBarHeight > kMaxBarHeight)
        throw E2DBarcodeError("Bar height must not exceed 1000 mm");
    if (FQuietZone < 0 || FQuietZone > kMaxQuietZone)
        throw E2DBarcodeError("Quiet zone must be between 0 and 1000 mm");
}

// Sizes the barcode in microns from the symbol size chosen by the subclass, with the quiet zone on
// both sides.
void TppStCustom2DBarcode::CalcSize(int32_t symbolWidth, int32_t symbolHeight) {
    FWidth = symbolWidth + 2 * FQuietZone;
    FHeight = symbolHeight + 2 * FQuietZone;
    if (!FCaption.empty()) {
        int32_t captionWidth = 0, captionHeight = 0;
        CaptionSize(captionWidth, captionHeight);
        if (FCaptionLayout != TTextLayout::tlCenter) {
            RasterCanvas screen(1, 1, 96, 96);
            screen.SetFont(CaptionFont(FFont, 96));
            // The caption band is the height of "Yg0" plus 4 pixels, so it depends on the font,
            // not on the caption's own text, and matches the band PaintToCanvas reserves.
            FHeight += PixelsToMicrons(screen.GetTextExtent("Yg0").cy + 4, 96);
        }
        FWidth = std::max(FWidth, captionWidth);
    }
}

// Paints at (x, y): background, caption, then a symbol that the subclass sizes for the space left
// and draws. a and c are the total width and height in device pixels.
void TppStCustom2DBarcode::PaintToCanvas(Canvas& canvas, int32_t x, int32_t y) {
    const TDeviceCaps caps = canvas.DeviceCaps();
    const int32_t rx = caps.PixelsPerInchX, ry = caps.PixelsPerInchY;
    const int32_t a = int32_t(MicronsToBarcodePixels(FWidth, rx));
    const int32_t c = int32_t(MicronsToBarcodePixels(FHeight, ry));
    const int32_t barWidth = int32_t(MicronsToBarcodePixels(FBarWidth, rx));
    const int32_t barHeight = int32_t(MicronsToBarcodePixels(FBarHeight, ry));
    const int32_t quietX = int32_t(MicronsToBarcodePixels(FQuietZone, rx));
    const int32_t quietY = int32_t(MicronsToBarcodePixels(FQuietZone, ry));
    if (!FTransparent)
        FillRect(canvas, x, y, x + a, y + c, ToColorRef(FBackgroundColor));

    int32_t areaTop = y, areaBottom = y + c;
    if (!FCaption.empty()) {
        canvas.SetFont(CaptionFont(FFont, ry));
        const int32_t bandText = canvas.GetTextExtent("Yg0").cy;
        const TSize text = canvas.GetTextExtent(FCaption);
        int32_t cy = 0;
        switch (FCaptionLayout) {
        case TTextLayout::tlTop:
            areaTop += bandText + 4;
            break;
        case TTextLayout::tlBottom:
            // A bottom caption sits 2 pixels above the lower edge. Example: c = 200 and a 16 pixel
            // text give cy = 182; if that would be under 3, the caption goes to the top instead.
            cy = c - text.cy - 2;
            if (cy < 3)
                cy = 0;
            // Top and bottom captions take the same "Yg0" band that CalcSize reserved; a centred
            // caption takes no space from the symbol.
            areaBottom -= bandText + 4;
            break;
        case TTextLayout::tlCenter:
            cy = text.cy > c ? 0 : c / 2 - text.cy / 2;
            break;
        }
        int32_t cx = 0;
        // Right and centre alignment apply only when the caption is narrower than the barcode. A
        // wider one starts at the left edge.
        const int32_t free = a - text.cx;
        if (FAlignment == TAlignment::taRightJustify && free > 0)
            cx = free;
        else if (FAlignment == TAlignment::taCenter && free > 0)
            cx = a / 2 - text.cx / 2;
        if (FTransparent) {
            canvas.SetBkMode(TRANSPARENT);
        } else {
            canvas.SetBkMode(OPAQUE);
            canvas.SetBkColor(ToColorRef(FBackgroundColor));
        }
        canvas.SetTextColor(ToColorRef(FFont.FColor));
        canvas.SetTextAlign(TA_LEFT | TA_TOP);
        canvas.TextOut(x + cx, y + cy, FCaption);
    }
    areaTop += quietY;
    areaBottom -= quietY;

    int32_t width = 0, height = 0;
    // The area passed on is the width without both quiet zones and the height between the caption
    // band and the quiet zones, each clamped at 0. A zero result size means nothing to draw.
    SymbolSize(barWidth, barHeight, std::max(0, a - 2 * quietX), std::max(0, areaBottom - areaTop),
               rx, ry, width, height);
    if (width <= 0 || height <= 0)
        return;
    // The symbol is centred vertically in its area. It is aligned horizontally only when narrower
    // than the space between the quiet zones.
    const int32_t top = areaTop + (areaBottom - areaTop - height) / 2;
    int32_t left = x + quietX;
    if (width < a - 2 * quietX) {
        if (FAlignBarcode == TppAlignHorizontalType::ahRight)
            left = x + a - quietX - width;
        else if (FAlignBarcode == TppAlignHorizontalType::ahCenter)
            left = x + (a - width) / 2;
    }
    PaintSymbol(canvas, left, top, width, height, barWidth);
}

// Defaults in microns: a row about four module widths high (2118 / 530 ≈ 4.0).
TppStPDF417Barcode::TppStPDF417Barcode() {
    FBarHeight = 2118;
    FBarWidth = 530;
}

// A positive height-to-width ratio makes the row height that many bar widths; otherwise the bar
// height is used as it is. The units are whatever the caller passes: microns in Encode, pixels in
// SymbolSize.
int32_t TppStPDF417Barcode::RowHeight(int32_t barWidth, int32_t barHeight) const {
    return FBarHeightToWidth > 0 ? FBarHeightToWidth * barWidth : barHeight;
}

void TppStPDF417Barcode::Encode() {
    CheckBarSizes(false);
    if (FBarHeight == 0 && FBarHeightToWidth <= 0 && !FRelativeBarHeight)
        throw E2DBarcodeError("Either BarHeight or BarHeightToWidth is required");
    if (FBarHeightToWidth < 0 || FBarHeightToWidth > 100)
        throw E2DBarcodeError("BarHeightToWidth must be between 0 and 100");
    TPdf417Options options;
    options.Columns = FNumColumns;
    options.Rows = FNumRows;
    options.ECCLevel = FECCLevel;
    options.Truncated = FTruncated;
    options.ExtendedSyntax = FExtendedSyntax;
    const int32_t rowHeight = RowHeight(FBarWidth, FBarHeight);
    // Only an absolute row height is passed on, as modules. Example: the default 2118 / 530 ≈
    // 3.996 modules.
    if (!FRelativeBarHeight && rowHeight > 0)
        options.RowHeightInModules = double(rowHeight) / FBarWidth;
    FSymbol = EncodePdf417(Utf8ToAnsi(FData), options);
    // A relative row height has no size of its own: three modules, the least a reader accepts.
    const int32_t sizeRowHeight = FRelativeBarHeight ? 3 * FBarWidth : rowHeight;
    CalcSize(FSymbol.Modules.Width() * FBarWidth, FSymbol.Rows * sizeRowHeight);
}

void TppStPDF417Barcode::SymbolSize(int32_t barWidth, int32_t barHeight, int32_t,
                                    int32_t areaHeight, int32_t rx, int32_t, int32_t& width,
                                    int32_t& height) const {
    // Throws when the bar width becomes less than one device pixel, because no whole-pixel module
    // could be drawn. A relative bar height fills the whole area given.
    width = height = 0;
    if (FSymbol.Rows == 0)
        return;
    if (barWidth < 1)
        throw E2DBarcodeError("Bar width must be at least one pixel at " + std::to_string(rx) +
                              " dpi");
    width = FSymbol.Modules.Width() * barWidth;
    height = FRelativeBarHeight ? areaHeight : FSymbol.Rows * RowHeight(barWidth, barHeight);
}

void TppStPDF417Barcode::PaintSymbol(Canvas& canvas, int32_t left, int32_t top, int32_t,
                                     int32_t height, int32_t barWidth) const {
    TLogBrush brush;
    brush.Color = ToColorRef(FColor);
    canvas.SetBrush(brush);
    const TModuleMatrix& m = FSymbol.Modules;
    const int32_t rows = m.Height();
    for (int32_t r = 0; r < rows; ++r) {
        // Rows split the height with integer division in 64 bits, so they differ by at most one
        // pixel and end exactly at top + height. Example: 10 pixels over 3 rows give edges 0, 3,
        // 6, 10. A row that rounds to zero pixels is skipped.
        const int32_t rowTop = top + int32_t(int64_t(height) * r / rows);
        const int32_t rowBottom = top + int32_t(int64_t(height) * (r + 1) / rows);
        if (rowBottom <= rowTop)
            continue;
        for (int32_t i = 0; i < m.Width();) {
            if (!m.Get(i, r)) {
                ++i;
                continue;
            }
            int32_t end = i + 1;
            while (end < m.Width() && m.Get(end, r))
                ++end;
            // Adjacent dark modules of a row are filled as one rectangle of whole bar widths.
            canvas.FillRect(TRect{left + i * barWidth, rowTop, left + end * barWidth, rowBottom});
            i = end;
        }
    }
}

namespace {
// The nominal symbol's height over its width.
constexpr double kMaxiCodeAspect = kMaxiCodeNominalHeightMm / kMaxiCodeNominalWidthMm;
} // namespace

// Default module size in microns for both axes.
TppStMaxiCodeBarcode::TppStMaxiCodeBarcode() {
    FBarHeight = 1059;
    FBarWidth = 1059;
}

void TppStMaxiCodeBarcode::Encode() {
    CheckBarSizes(true);
    // Without auto-scaling, each axis needs a module size or a pixels-per-millimetre value; a zero
    // module size with a positive value is allowed.
    if (!FAutoScale) {
        if (FBarWidth == 0 && FHorPixelsPerMM <= 0)
            throw E2DBarcodeError("Horizontal size needs to be specified");
        if (FBarHeight == 0 && FVerPixelsPerMM <= 0)
            throw E2DBarcodeError("Vertical size needs to be specified");
    }
    FMatrix = TModuleMatrix();
    if (!FData.empty()) {
        TMaxiCodeOptions options;
        options.Mode = FMode;
        options.CarrierPostalCode = FCarrierPostalCode;
        options.CarrierCountryCode = FCarrierCountryCode;
        options.CarrierServiceClass = FCarrierServiceClass;
        FMatrix = EncodeMaxiCode(Utf8ToAnsi(FData), options);
    }
    // The module size gives the grid's size; without one, the nominal size.
    const int32_t width =
        FBarWidth > 0 ? kMaxiCodeColumns * FBarWidth : RoundToInt32(kMaxiCodeNominalWidthMm * 1000);
    // The height is kMaxiCodeColumns module heights times the nominal aspect, so equal module
    // width and height keep the nominal proportions.
    const int32_t height = FBarHeight > 0
                               ? RoundToInt32(kMaxiCodeColumns * FBarHeight * kMaxiCodeAspect)
                               : RoundToInt32(kMaxiCodeNominalHeightMm * 1000);
    CalcSize(width, height);
}

void TppStMaxiCodeBarcode::SymbolSize(int32_t barWidth, int32_t barHeight, int32_t areaWidth,
                                      int32_t areaHeight, int32_t rx, int32_t ry, int32_t& width,
                                      int32_t& height) const {
    width = height = 0;
    if (FMatrix.Empty())
        return;
    if (FAutoScale) {
        // The largest symbol of the nominal proportions that the area holds.
        width = std::min(areaWidth, int32_t(areaHeight / kMaxiCodeAspect));
        height = RoundToInt32(width * kMaxiCodeAspect);
        return;
    }
    // Pixels per millimetre describe the nominal symbol on a device; on this canvas it is the
    // nominal size at the canvas' resolution.
    width = barWidth > 0 ? kMaxiCodeColumns * barWidth
                         : RoundToInt32(kMaxiCodeNominalWidthMm * rx / kMillimetresPerInch);
    height = barHeight > 0 ? RoundToInt32(kMaxiCodeColumns * barHeight * kMaxiCodeAspect)
                           : RoundToInt32(kMaxiCodeNominalHeightMm * ry / kMillimetresPerInch);
}

void TppStMaxiCodeBarcode::PaintSymbol(Canvas& canvas, int32_t left, int32_t top, int32_t width,
                                       int32_t height, int32_t) const {
    // The symbol is drawn stretched to the width and height chosen by SymbolSize; the bar width is
    // not needed.
    PaintMaxiCode(canvas, FMatrix, left, top, width, height, FColor);
}

std::unique_ptr<TppBarCode2DEncode>
TppBarCode2DEncoderFactory::CreateInstance(Tpp2DBarCodeType type) {
    // Each call returns a new object owned by the caller. Any type without a case, QR Code
    // included, gets a QR Code encoder.
    switch (type) {
    case Tpp2DBarCodeType::bcDataMatrix:
        return std::make_unique<TppDataMatrix>();
    case Tpp2DBarCodeType::bcAztecCode:
        return std::make_unique<TppAztecCodeEncode>();
    case Tpp2DBarCodeType::bcPDF417:
        return std::make_unique<TppStPDF417Barcode>();
    case Tpp2DBarCodeType::bcMaxicode:
        return std::make_unique<TppStMaxiCodeBarcode>();
    default:
        break;
    }
    return std::make_unique<TppQRCode>();
}

} // namespace korvex
