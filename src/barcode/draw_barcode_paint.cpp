// Drawing of the linear barcode command: pixel rows, geometry, painting and the metafile.
#include "barcode/draw_barcode.h"

#include "barcode/linear/encoders.h"
#include "barcode/linear/portrait_map.h"
#include "barcode/linear/validation.h"
#include "platform/canvas/border_strokes.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/text.h"
#include "platform/core/units.h"
#include "platform/emf/metafile_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex {

namespace {

// The resolution AsMetaFile uses on both axes.
constexpr int32_t kPrinterPpi = 600;
// Font sizes beyond this many points are not tried when sizing the text automatically.
constexpr int32_t kMaxAutoFontSize = 500;

// Round half to even into the int32 range (non-finite values give 0).
int32_t RoundI(double v) {
    // NaN and the infinities would make the conversion below undefined, so they give 0.
    if (!std::isfinite(v))
        return 0;
    v = Round(v);
    // Out-of-range values saturate: 3e9 becomes 2147483647.
    if (v > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v < double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Limits values to a quarter of the int32 range (-536870912 to 536870911), so a sum of a few such
// values, like width plus two quiet zones plus add-on, still fits in 32 bits.
int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min() / 4,
                                       std::numeric_limits<int32_t>::max() / 4));
}

// Microns as inches in single precision.
double InchesOf(int32_t microns) {
    // 0.03937 inches per millimetre: 530 microns gives 0.53 × 0.03937 ≈ 0.020866 inches.
    return double(float(microns) / 1000.0f * 0.03937f);
}

// These four share the nine-module quiet zone, the font sizing rules and the digits split between
// guard bars.
bool IsUpcEan(TppBarCodeType t) {
    return t == TppBarCodeType::bcUPC_A || t == TppBarCodeType::bcUPC_E ||
           t == TppBarCodeType::bcEAN_13 || t == TppBarCodeType::bcEAN_8;
}

TColorRef ToColorRef(TColor color) {
    // Keeps the low 24 bits (the RGB part) and drops the high byte.
    return TColorRef(ColorToRGB(color)) & 0xFFFFFF;
}

TLogBrush SolidBrush(TColor color) {
    return TLogBrush{BS_SOLID, ToColorRef(color)};
}

int32_t FontHeight(int32_t size, int32_t ppi) {
    // Points to pixels, made negative so the font is chosen by character height: size 10 at 600
    // ppi gives MulDiv 83 and a height of -83.
    return -std::clamp(MulDiv(size, ppi, 72), -100000, 100000);
}

TLogFont MakeFont(const TppFont& font, int32_t size, int32_t ppi, int32_t angle) {
    TLogFont lf;
    lf.Height = FontHeight(size, ppi);
    // Escapement and orientation both take the angle in tenths of a degree, so each glyph turns
    // with the line.
    lf.Escapement = angle;
    lf.Orientation = angle;
    lf.Weight = (font.FStyle & fsBold) ? kFwBold : kFwNormal;
    lf.Italic = (font.FStyle & fsItalic) != 0;
    lf.Underline = (font.FStyle & fsUnderline) != 0;
    lf.StrikeOut = (font.FStyle & fsStrikeOut) != 0;
    lf.CharSet = kDefaultCharset;
    lf.FaceName = font.FName;
    return lf;
}

// Tenths of a degree counterclockwise: right to left reads upside down (180°), top to bottom at
// 270°.
int32_t TextAngle(TppBarCodeOrientation o) {
    switch (o) {
    case TppBarCodeOrientation::orLeftToRight:
        return 0;
    case TppBarCodeOrientation::orRightToLeft:
        return 1800;
    case TppBarCodeOrientation::orTopToBottom:
        return 2700;
    case TppBarCodeOrientation::orBottomToTop:
        return 900;
    }
    // Reached only for a value outside the enum.
    return 0;
}

// Any style not listed here, solid included, maps to PS_SOLID.
uint32_t PenStyleOf(TPenStyle style) {
    switch (style) {
    case TPenStyle::psDash:
        return PS_DASH;
    case TPenStyle::psDot:
        return PS_DOT;
    case TPenStyle::psDashDot:
        return PS_DASHDOT;
    case TPenStyle::psDashDotDot:
        return PS_DASHDOTDOT;
    case TPenStyle::psClear:
        return PS_NULL;
    case TPenStyle::psInsideFrame:
        return PS_INSIDEFRAME;
    default:
        return PS_SOLID;
    }
}

// Characters [from, from + count) of the data, as far as it has them.
std::string Part(const std::u16string& data, size_t from, size_t count) {
    // A start beyond the end gives an empty string; substr cuts the count to what is left.
    // Positions are UTF-16 code units.
    if (from >= data.size())
        return {};
    return Utf16ToUtf8(std::u16string_view(data).substr(from, count));
}

int32_t TextWidth(Canvas& canvas, std::string_view text) {
    // Empty text measures 0 without asking the canvas.
    return text.empty() ? 0 : canvas.GetTextExtent(text).cx;
}

// Draws the border lines of `rect` as the border drawer of metafile pictures does.
void DrawBorderLines(Canvas& canvas, const TRect& rect, const TppBorder& border, int32_t ppiX,
                     int32_t ppiY) {
    const double width = Round(border.FWeight);
    // The pen is one pixel wide; the rounded weight reaches the drawing only as stroke counts per
    // axis, each derived at that axis' resolution.
    canvas.SetPen(TLogPen{PenStyleOf(border.FStyle), 1, ToColorRef(border.FColor)});
    // A bit set of bpLeft, bpTop, bpRight and bpBottom.
    const int32_t sides = border.BorderPositions();
    DrawBorderStrokes(canvas, rect,
                      TBorderSides{(sides & bpLeft) != 0, (sides & bpTop) != 0,
                                   (sides & bpRight) != 0, (sides & bpBottom) != 0},
                      BorderStrokeCount(width, ppiX), BorderStrokeCount(width, ppiY));
}

// A module wider than 65,536 pixels is no barcode any reader sees; the bound keeps every
// position computed from it (quiet zones, blanked text spans) inside 32 bits.
constexpr int32_t kMaxModulePixels = 65536;

// The quiet zone left and right of the bars, in pixels; `b` is the narrow module in inches.
int32_t QuietZone(TppBarCodeType type, double b, int32_t ppiX, int32_t count) {
    // Nine narrow modules: b = 0.013 inch at 600 ppi gives RoundI(70.2) = 70 pixels on each side.
    if (IsUpcEan(type))
        return std::clamp(RoundI(b * 9 * ppiX), 0, 9 * kMaxModulePixels);
    // Three percent of the column count: 1000 columns give 30 pixels. Every other symbology has no
    // quiet zone.
    if (type == TppBarCodeType::bcInt2of5)
        return RoundI(count * 0.03);
    return 0;
}

// The bar height of an automatically sized barcode: `pw` is its portrait width, `r` the
// resolution along its bars, `n` the narrow module in pixels.
int32_t AutoBarHeight(TppBarCodeType type, int32_t barWidth, int32_t count, int32_t pw, int32_t r,
                      int32_t n, int32_t ppiX, int32_t ppiY) {
    using T = TppBarCodeType;
    int32_t height = 0;
    switch (type) {
    case T::bcUPC_A:
    case T::bcUPC_E:
        // The bar width in microns times 73.85, taken as a length in microns and converted at
        // ppiX: 330 microns give 24370 microns, about 0.9594 inch, 576 pixels at 600 ppi.
        height = RoundI(InchesOf(RoundI(barWidth * 73.85)) * ppiX);
        break;
    case T::bcEAN_13:
    case T::bcEAN_8:
        // 0.85 pixels per data column, so the height follows the symbol's pixel width.
        height = RoundI(count * 0.85);
        break;
    case T::bcInt2of5:
        height = RoundI(pw * 0.6);
        break;
    case T::bcCode128:
        // The larger of 15% of the width and a quarter inch at the resolution along the bars.
        height = std::max(RoundI(pw * 0.15), RoundI(r * 0.25));
        break;
    case T::bcCode39:
    case T::bcCodabar:
        height = RoundI(pw * 0.25);
        break;
    case T::bcIntelligentMail:
        // Fixed heights: 0.15 inch here, 0.125 inch for Postnet, independent of the data.
        height = RoundI(ppiY * 0.15);
        break;
    case T::bcPostnet:
        height = RoundI(ppiY * 0.125);
        break;
    case T::bcFIM:
        // Twenty narrow modules.
        height = RoundI(n * 20.0);
        break;
    case T::bcMSI:
        height = RoundI(pw * 0.2);
        break;
    }
    // Never less than 5 pixels, and within the quarter range.
    return std::max(Clamp32(height), 5);
}

// Sizes the human-readable text to the bars: starts from a share of `base` (the bar height in
// points) and shrinks until the digits fit under their bars. Leaves the font selected on the
// canvas and returns its size.
int32_t AutoFontSize(Canvas& canvas, TppBarCodeType type, const TppFont& font, int32_t base,
                     int32_t fontPpi, int32_t pw, int32_t n, size_t dataLength) {
    using T = TppBarCodeType;
    int32_t size = font.FSize;
    auto apply = [&] { canvas.SetFont(MakeFont(font, size, fontPpi, 0)); };
    auto width0 = [&] { return int64_t(TextWidth(canvas, "0")); };
    // Selects the font, then lowers the size one point at a time while the condition holds, never
    // below 1. The last size tried is left selected.
    auto shrinkWhile = [&](auto condition) {
        apply();
        while (size > 1 && condition()) {
            --size;
            apply();
        }
    };
    // True while the width of "0" times the character count exceeds the portrait width.
    auto tooWideForData = [&] { return int64_t(pw) < width0() * int64_t(dataLength); };
    auto start = [&](double factor) {
        // A share of the base, kept within 1 to kMaxAutoFontSize points.
        size = std::clamp(RoundI(base * factor), 1, kMaxAutoFontSize);
    };
    switch (type) {
    case T::bcUPC_A:
        start(0.2);
        // Five digits must fit in 36 modules: with n = 8 the width of "0" must drop to 57 pixels
        // or less.
        shrinkWhile([&] { return 5 * width0() > 36 * int64_t(n); });
        break;
    case T::bcUPC_E:
        start(0.2);
        shrinkWhile([&] { return 6 * width0() > 42 * int64_t(n); });
        break;
    case T::bcEAN_13:
        start(0.2);
        // Each half of six digits must fit in 42 modules; EAN-8's four digits in 28.
        shrinkWhile([&] { return TextWidth(canvas, "000000") > 42 * int64_t(n); });
        break;
    case T::bcEAN_8:
        start(0.2);
        shrinkWhile([&] { return TextWidth(canvas, "0000") > 28 * int64_t(n); });
        break;
    case T::bcInt2of5:
        start(0.15);
        shrinkWhile(tooWideForData);
        break;
    case T::bcCode128:
    case T::bcCode39:
    case T::bcCodabar:
    case T::bcMSI:
        start(0.25);
        shrinkWhile(tooWideForData);
        break;
    case T::bcIntelligentMail:
    case T::bcPostnet:
        // Half the base with no shrinking, since these print one line with no guard-bar gaps to
        // fit.
        size = std::clamp(base / 2, 1, kMaxAutoFontSize);
        apply();
        break;
    case T::bcFIM:
        // FIM keeps the font's own size.
        apply();
        break;
    }
    return size;
}

// The geometry of one painted barcode, in portrait pixels.
struct TBarCodeGeometry {
    int32_t Narrow = 0;     // n
    int32_t HOffset = 0;    // quiet zone
    int32_t Width = 0;      // pw
    int32_t Height = 0;     // ph
    int32_t BarsBottom = 0; // s
    int32_t TextHeight = 0; // t
    int32_t AddOnWidth = 0;
};

// Paints the parts of a barcode through the mapping of its orientation.
class TBarCodePainter {
public:
    // Holds references only: the canvas, map, geometry and font must outlive the painter.
    TBarCodePainter(Canvas& canvas, const TPortraitMap& map, const TBarCodeGeometry& geometry,
                    const TppFont& font, int32_t fontPpi, TColor color, TColor barColor,
                    int32_t angle)
        : FCanvas(canvas), FMap(map), FGeometry(geometry), FFont(font), FFontPpi(fontPpi),
          FColor(color), FBarColor(barColor), FAngle(angle) {}

    // Runs of equal data bits as bars; Postnet and Intelligent Mail have bars of several heights.
    void Bars(TppBarCodeType type, const std::string& dataBits) {
        using T = TppBarCodeType;
        const int32_t n = FGeometry.Narrow, s = FGeometry.BarsBottom, ph = FGeometry.Height;
        const bool upcEan = IsUpcEan(type);
        // UPC and EAN bars run past the bar bottom halfway into the text band; Blank later clears
        // the spans under the digits, so only the guard bars stay long. Example: s 576, n 8, ph
        // 701 give 630.
        const int32_t barHeight = upcEan ? s - n + (ph - s) / 2 : s;
        // Intelligent Mail ascender and descender parts each trim 32% of the bar height from one
        // end.
        const int32_t imTrack = RoundI(s * 0.32);
        // Postnet short bars cover the lower 40% of the bar height.
        const int32_t shortTop = s - RoundI(s * 0.4);
        // j scans to the end of a run of equal characters, so each run becomes one rectangle.
        for (size_t i = 0; i < dataBits.size();) {
            size_t j = i;
            while (j < dataBits.size() && dataBits[j] == dataBits[i])
                ++j;
            const int32_t x = FGeometry.HOffset + int32_t(i);
            const int32_t x2 = FGeometry.HOffset + int32_t(j);
            const char c = dataBits[i];
            i = j;
            // Runs starting past the portrait width are not painted.
            if (x > FGeometry.Width)
                continue;
            switch (type) {
            case T::bcPostnet:
                if (c == '2')
                    Fill(x, 0, x2, s);
                else if (c == '1')
                    Fill(x, shortTop, x2, s);
                break;
            case T::bcIntelligentMail:
                if (c == 'F')
                    Fill(x, 0, x2, s);
                else if (c == 'A')
                    Fill(x, 0, x2, s - imTrack);
                else if (c == 'D')
                    Fill(x, imTrack, x2, s);
                else if (c == 'T')
                    Fill(x, imTrack, x2, s - imTrack);
                break;
            default:
                // '0' columns stay background.
                if (c == '1')
                    Fill(x, 0, x2, barHeight);
                break;
            }
        }
    }

    // Bars three modules thick along the top and bottom of the bar area, across the full width
    // including quiet zones. The brush returns to the background colour afterwards.
    void BearerBars() {
        const int32_t n = FGeometry.Narrow, s = FGeometry.BarsBottom;
        FCanvas.SetBrush(SolidBrush(FBarColor));
        Fill(0, 0, FGeometry.Width, 3 * n);
        Fill(0, s - 3 * n, FGeometry.Width, s);
        FCanvas.SetBrush(SolidBrush(FColor));
    }

    // The text under the bars: UPC and EAN split their digits into the gaps between the guard
    // bars, the others print one line aligned as asked.
    void HumanReadable(TppBarCodeType type, const std::string& utf8Data, TAlignment alignment) {
        using T = TppBarCodeType;
        const int32_t n = FGeometry.Narrow, s = FGeometry.BarsBottom, pw = FGeometry.Width;
        const int32_t fontSize = FFont.FSize;
        // UTF-16, so Part counts characters the way the encoder sees them.
        const std::u16string data = Utf8ToUtf16(utf8Data);
        // The first and last digits print two points smaller, outside the bars: the first at x 1,
        // the last flush against the add-on's left edge, half a digit height below the bar bottom.
        // The last is printed only for data of two or more characters. The full size is selected
        // again afterwards.
        auto smallEnds = [&](const std::string& first) {
            const int32_t small = std::max(fontSize - 2, 1);
            FCanvas.SetFont(MakeFont(FFont, small, FFontPpi, 0));
            const int32_t y = s + FCanvas.GetTextExtent("0").cy / 2;
            Text(1, y, first, small);
            const std::string last = data.size() >= 2 ? Part(data, data.size() - 1, 1) : "";
            Text(pw - FGeometry.AddOnWidth - 1 - TextWidth(FCanvas, last), y, last, small);
            FCanvas.SetFont(MakeFont(FFont, fontSize, FFontPpi, 0));
        };
        switch (type) {
        case T::bcUPC_A:
            // Digits 2 to 6 and 7 to 11 go into modules 10 to 45 and 50 to 85; digit 1 and the
            // last one become the small ends.
            Blank(10, 45);
            Text(FGeometry.HOffset + 10 * n, s + n, Part(data, 1, 5), fontSize);
            Blank(50, 85);
            Text(FGeometry.HOffset + 50 * n, s + n, Part(data, 6, 5), fontSize);
            smallEnds(Part(data, 0, 1));
            break;
        case T::bcUPC_E:
            // Six digits from the first one; a fixed "0" is printed as the leading small digit.
            Blank(3, 45);
            Text(FGeometry.HOffset + 3 * n, s + n, Part(data, 0, 6), fontSize);
            smallEnds("0");
            break;
        case T::bcEAN_13:
            Blank(3, 45);
            // EAN prints at the bar bottom with no module of gap, and its first digit at full size
            // left of the bars.
            Text(FGeometry.HOffset + 3 * n, s, Part(data, 1, 6), fontSize);
            Blank(50, 92);
            Text(FGeometry.HOffset + 50 * n, s, Part(data, 7, 6), fontSize);
            Text(1, s, Part(data, 0, 1), fontSize);
            break;
        case T::bcEAN_8:
            Blank(3, 31);
            Text(FGeometry.HOffset + 3 * n, s, Part(data, 0, 4), fontSize);
            Blank(36, 64);
            Text(FGeometry.HOffset + 36 * n, s, Part(data, 4, 4), fontSize);
            break;
        case T::bcFIM:
            break;
        default: {
            // Code 128 prints its own text form of the data; the others print the data as stored.
            const std::string line = type == T::bcCode128 ? Code128HumanReadable(data) : utf8Data;
            const int32_t w = TextWidth(FCanvas, line);
            // Placement within the portrait width: pw 1019 and text width 300 centred give x 359.
            const int32_t x = alignment == TAlignment::taRightJustify ? pw - w
                              : alignment == TAlignment::taCenter     ? (pw - w) / 2
                                                                      : 0;
            Text(x, s, line, fontSize);
            break;
        }
        }
    }

    // The add-on symbol right of the main bars (starting at portrait x0), with its digits above.
    void AddOn(const std::string& bits, int32_t x0, const std::string& code,
               bool printHumanReadable) {
        const int32_t addOnCount = int32_t(bits.size());
        // Each '1' column is a one-pixel line from the text height down to the bar bottom, leaving
        // the top band free for the add-on's digits.
        for (int32_t i = 0; i < addOnCount; ++i) {
            if (bits[size_t(i)] != '1')
                continue;
            const TPoint from = FMap.Line(x0 + i, FGeometry.TextHeight);
            const TPoint to = FMap.Line(x0 + i, FGeometry.BarsBottom);
            FCanvas.MoveTo(from.X, from.Y);
            FCanvas.LineTo(to.X, to.Y);
        }
        if (printHumanReadable)
            Text(x0 + addOnCount - TextWidth(FCanvas, code), 0, code, FFont.FSize);
    }

private:
    // Portrait coordinates become canvas ones through the orientation map.
    void Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        FCanvas.FillRect(FMap.Rect(x1, y1, x2, y2));
    }

    void Text(int32_t x, int32_t y, const std::string& value, int32_t size) {
        if (value.empty())
            return;
        const TPoint p = FMap.Text(x, y);
        // The text is drawn rotated, then the same size is selected unrotated, so later width
        // measurements stay horizontal.
        FCanvas.SetFont(MakeFont(FFont, size, FFontPpi, FAngle));
        FCanvas.SetBkMode(TRANSPARENT);
        FCanvas.TextOut(p.X, p.Y, value);
        FCanvas.SetFont(MakeFont(FFont, size, FFontPpi, 0));
    }

    // Clears the bars between modules `from` and `to` below the bar bottom for the digits.
    void Blank(int32_t from, int32_t to) {
        // The blanked band is as tall as a "5" in the current font and is painted with the
        // background colour under the bar bottom.
        const int32_t h5 = FCanvas.GetTextExtent("5").cy;
        FCanvas.FillRect(FMap.Rect(FGeometry.HOffset + from * FGeometry.Narrow,
                                   FGeometry.BarsBottom, FGeometry.HOffset + to * FGeometry.Narrow,
                                   FGeometry.BarsBottom + h5),
                         SolidBrush(FColor));
    }

    Canvas& FCanvas;
    const TPortraitMap& FMap;
    const TBarCodeGeometry& FGeometry;
    const TppFont& FFont;
    int32_t FFontPpi;
    TColor FColor;
    TColor FBarColor;
    int32_t FAngle;
};

} // namespace

double TppDrawBarCode::BarWidthInches() const {
    // Four decimals: 330 microns give float 0.0129921, stored as 0.0130.
    return Round(InchesOf(FBarWidth) * 10000.0) / 10000.0;
}

void TppDrawBarCode::CreateDataBits(int32_t resolution) {
    // Cleared first, so any early return leaves no bars.
    FDataBits.clear();
    // Blank data or an earlier failure gives no bars; nothing in this file sets CodeOK back to
    // true, so the message below appears once.
    if (Trim(FData).empty() || !FCodeOK)
        return;
    const double b = BarWidthInches();
    // Narrow and wide element widths in pixels: b 0.013 at 600 ppi gives 8, and with a ratio of
    // 2.5 the wide one is RoundI(19.5) = 20.
    TRowWriter out(FDataBits, RoundI(b * resolution), RoundI(b * resolution * FWideBarRatio));
    std::u16string data = Utf8ToUtf16(FData);
    // The encoder may change the data through its reference, adding check digits or the automatic
    // Code 128 encoding.
    const TEncodeResult result = EncodeLinear(FBarCodeType, data, FCalcCheckDigit, FAutoEncode, out,
                                              RoundI(b * 2 * resolution));
    std::string written = Utf16ToUtf8(data);
    // Stored back only when the encoder changed it.
    if (written != FData)
        FData = std::move(written);
    if (!result.Ok) {
        FCodeOK = false;
        NotifyBarCodeMessage(result.Message);
    }
    // A failed or overflowing row is dropped whole, so no partial symbol is painted.
    if (!FCodeOK || out.Overflow())
        FDataBits.clear();
}

void TppDrawBarCode::CreateAddOnDatabits(int32_t resolution) {
    FAddOnDataBits.clear();
    // Add-ons exist only for UPC and EAN, and only with exactly 2 or 5 characters; the row has no
    // wide element.
    if (!IsUpcEan(FBarCodeType) || (FAddOnCode.size() != 2 && FAddOnCode.size() != 5))
        return;
    TRowWriter out(FAddOnDataBits, RoundI(BarWidthInches() * resolution), 0);
    EncodeAddOn(FAddOnCode, out);
    if (out.Overflow())
        FAddOnDataBits.clear();
}

void TppDrawBarCode::CalcBarCodeSize(Canvas& canvas) {
    const TDeviceCaps caps = canvas.DeviceCaps();
    // The rows are built at the horizontal resolution for every orientation, unlike
    // CalcDrawCommandSize.
    CreateDataBits(caps.PixelsPerInchX);
    CreateAddOnDatabits(caps.PixelsPerInchX);
    DrawBarCode(canvas, 0, 0, caps.PixelsPerInchX, caps.PixelsPerInchY, false);
}

void TppDrawBarCode::CalcDrawCommandSize(int32_t ppiX, int32_t ppiY) {
    // The resolution along the row: for vertical symbols the columns run down the page.
    const int32_t r = IsVertical() ? ppiY : ppiX;
    CreateDataBits(r);
    CreateAddOnDatabits(r);
    // A one-pixel canvas, used only to measure text at the target resolution.
    RasterCanvas canvas(1, 1, ppiX, ppiY);
    DrawBarCode(canvas, 0, 0, ppiX, ppiY, false);
    // The portrait width converts at the row's resolution and the height at the other one;
    // vertical symbols swap them into Height and Width.
    const int32_t w = int32_t(PixelsToMicrons(FPortraitWidth, IsVertical() ? ppiY : ppiX));
    const int32_t h = int32_t(PixelsToMicrons(FPortraitHeight, IsVertical() ? ppiX : ppiY));
    if (IsVertical())
        SetBounds(FLeft, FTop, h, w);
    else
        SetBounds(FLeft, FTop, w, h);
}

void TppDrawBarCode::DrawBarCode(Canvas& canvas, int32_t aX, int32_t aY, int32_t ppiX, int32_t ppiY,
                                 bool render) {
    const bool vertical = IsVertical();
    // At least 1, since ppiY divides the font base below.
    ppiX = std::max(ppiX, 1);
    ppiY = std::max(ppiY, 1);
    const int32_t r = vertical ? ppiY : ppiX;
    const double b = BarWidthInches();
    // The narrow module in pixels, 0 to kMaxModulePixels.
    const int32_t n = std::clamp(RoundI(b * r), 0, kMaxModulePixels);
    FNarrow = n;
    const int32_t count = int32_t(FDataBits.size());
    const int32_t addOnCount = int32_t(FAddOnDataBits.size());

    // Quiet zone, width and height.
    FHOffset = QuietZone(FBarCodeType, b, ppiX, count);
    // The add-on's columns plus a nine-module gap: 47 columns with n 8 give 119.
    const int32_t addOnWidth = addOnCount > 0 ? Clamp32(int64_t(addOnCount) + 9 * int64_t(n)) : 0;
    // Columns plus both quiet zones plus the add-on: 760 + 140 + 119 = 1019.
    FPortraitWidth = Clamp32(int64_t(count) + 2 * int64_t(FHOffset) + addOnWidth);
    const int32_t pw = FPortraitWidth;
    if (FAutoSize)
        FPortraitHeight = AutoBarHeight(FBarCodeType, FBarWidth, count, pw, r, n, ppiX, ppiY);
    else
        FPortraitHeight = Clamp32(RoundI(InchesOf(vertical ? FWidth : FHeight) * ppiY));

    // Font.
    const int32_t fontPpi = vertical ? ppiX : ppiY;
    // The automatic size is written into the font, so it persists after drawing; a failed code
    // keeps its size.
    if (FAutoSizeFont && FCodeOK) {
        // The bar height rescaled from ppiY to CurrentPPI(): 576 pixels at 600 ppi give 92 if that
        // returns 96, and UPC-A starts at 18 points.
        const int32_t base = RoundI(double(FPortraitHeight) * CurrentPPI() / ppiY);
        FFont.FSize =
            AutoFontSize(canvas, FBarCodeType, FFont, base, fontPpi, pw, n, Utf16Length(FData));
    } else {
        canvas.SetFont(MakeFont(FFont, FFont.FSize, fontPpi, 0));
    }

    // Text band.
    FTextHeight = canvas.GetTextExtent("0").cy;
    const int32_t t = FTextHeight;
    // AutoSize adds the text band under the bars; a fixed size takes it from the bars. Both add a
    // quarter band of margin: bars 576 and text 100 give s 576 and height 701.
    if (FPrintHumanReadable) {
        if (FAutoSize) {
            FBarsBottom = FPortraitHeight;
            FPortraitHeight = Clamp32(int64_t(FPortraitHeight) + t);
        } else {
            FBarsBottom = FPortraitHeight - t;
        }
        FPortraitHeight = Clamp32(int64_t(FPortraitHeight) + t / 4);
    } else {
        FBarsBottom = FPortraitHeight;
    }
    // A measuring pass ends here with the geometry fields updated.
    if (!render)
        return;

    // Painting.
    const int32_t ph = FPortraitHeight;
    // For vertical symbols the canvas extents are the portrait ones swapped.
    const TPortraitMap map{FOrientation, aX, aY, vertical ? ph : pw, vertical ? pw : ph};
    if (!FTransparent)
        canvas.FillRect(TRect{aX, aY, aX + map.W, aY + map.H}, SolidBrush(FColor));
    // A failed code shows only its background.
    if (!FCodeOK)
        return;
    const TColorRef barColor = ToColorRef(FBarColor);
    // The pen draws the add-on lines, the text colour the digits, the brush the bars.
    canvas.SetPen(TLogPen{PS_SOLID, 1, barColor});
    canvas.SetTextColor(barColor);
    canvas.SetBrush(SolidBrush(FBarColor));
    const TBarCodeGeometry geometry{n, FHOffset, pw, ph, FBarsBottom, t, addOnWidth};
    TBarCodePainter painter(canvas, map, geometry, FFont, fontPpi, FColor, FBarColor,
                            TextAngle(FOrientation));
    painter.Bars(FBarCodeType, FDataBits);
    canvas.SetBrush(SolidBrush(FColor));
    if (FBearerBars)
        painter.BearerBars();
    if (FPrintHumanReadable)
        painter.HumanReadable(FBarCodeType, FData, FAlignment);
    if (addOnCount > 0)
        painter.AddOn(FAddOnDataBits, FHOffset + count + 9 * n, FAddOnCode, FPrintHumanReadable);
}

std::vector<uint8_t> TppDrawBarCode::AsMetaFile() const {
    // Drawing writes back into the command's data (check digits, font size, CodeOK).
    auto& self = const_cast<TppDrawBarCode&>(*this);
    const int32_t rx = kPrinterPpi, ry = kPrinterPpi;
    // The border weight in points as pixels: weight 1 at 600 ppi gives 8.
    const int32_t ex = RoundI(rx * double(FBorder.FWeight) / 72);
    const int32_t ey = RoundI(ry * double(FBorder.FWeight) / 72);
    // At least one pixel per axis, even for an empty command.
    const int32_t width = std::max(int32_t(MicronsToPixels(FWidth, rx)), 1);
    const int32_t height = std::max(int32_t(MicronsToPixels(FHeight, ry)), 1);
    MetafileCanvas canvas(width, height, rx, ry);
    // Measures first, so the portrait width is known for the alignment below.
    self.CalcBarCodeSize(canvas);
    if (!FTransparent)
        canvas.FillRect(TRect{0, 0, width, height}, SolidBrush(FColor));
    int32_t x = 0, y = 0;
    const int32_t extent = IsVertical() ? height : width;
    // Alignment along the reading direction: width 1200 and portrait width 1019 centred give 600 -
    // 509 = 91.
    const int32_t offset =
        FAlignBarCode == TppAlignHorizontalType::ahCenter  ? extent / 2 - FPortraitWidth / 2
        : FAlignBarCode == TppAlignHorizontalType::ahRight ? extent - FPortraitWidth
                                                           : 0;
    (IsVertical() ? y : x) = offset;
    // Visible top and left borders push the symbol inward by their thickness.
    if (FBorder.Visible()) {
        if (FBorder.BorderPositions() & bpTop)
            y += ey;
        if (FBorder.BorderPositions() & bpLeft)
            x += ex;
    }
    // Paints with the rows CalcBarCodeSize built at the horizontal resolution.
    self.DrawBarCode(canvas, x, y, rx, ry, true);
    if (FBorder.Visible())
        DrawBorderLines(canvas, TRect{0, 0, width, height}, FBorder, rx, ry);
    return canvas.Finish();
}

} // namespace korvex
