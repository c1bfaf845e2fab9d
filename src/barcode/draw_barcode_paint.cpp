// Drawing of the linear barcode command: pixel rows, geometry, painting and the metafile.
#include "barcode/draw_barcode.h"

#include "barcode/linear/encoders.h"
#include "barcode/linear/portrait_map.h"
#include "barcode/linear/validation.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/text.h"
#include "platform/core/units.h"
#include "platform/emf/metafile_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex {

namespace {

constexpr int32_t kPrinterPpi = 600;
// Font sizes beyond this many points are not tried when sizing the text automatically.
constexpr int32_t kMaxAutoFontSize = 500;

// Round half to even into the int32 range (non-finite values give 0).
int32_t RoundI(double v) {
    if (!std::isfinite(v))
        return 0;
    v = Round(v);
    if (v > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v < double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min() / 4,
                                       std::numeric_limits<int32_t>::max() / 4));
}

// Microns as inches in single precision.
double InchesOf(int32_t microns) {
    return double(float(microns) / 1000.0f * 0.03937f);
}

bool IsUpcEan(TppBarCodeType t) {
    return t == TppBarCodeType::bcUPC_A || t == TppBarCodeType::bcUPC_E ||
           t == TppBarCodeType::bcEAN_13 || t == TppBarCodeType::bcEAN_8;
}

TColorRef ToColorRef(TColor color) {
    return TColorRef(ColorToRGB(color)) & 0xFFFFFF;
}

TLogBrush SolidBrush(TColor color) {
    return TLogBrush{BS_SOLID, ToColorRef(color)};
}

int32_t FontHeight(int32_t size, int32_t ppi) {
    return -std::clamp(MulDiv(size, ppi, 72), -100000, 100000);
}

TLogFont MakeFont(const TppFont& font, int32_t size, int32_t ppi, int32_t angle) {
    TLogFont lf;
    lf.Height = FontHeight(size, ppi);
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
    return 0;
}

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
    if (from >= data.size())
        return {};
    return Utf16ToUtf8(std::u16string_view(data).substr(from, count));
}

int32_t TextWidth(Canvas& canvas, std::string_view text) {
    return text.empty() ? 0 : canvas.GetTextExtent(text).cx;
}

// Draws the border lines of `rect` as the border drawer of metafile pictures does.
void DrawBorderLines(Canvas& canvas, const TRect& rect, const TppBorder& border, int32_t ppiX,
                     int32_t ppiY) {
    const double width = Round(border.FWeight);
    const int32_t xCount = std::clamp(RoundI(ppiX * width / 72), 1, 10000);
    const int32_t yCount = std::clamp(RoundI(ppiY * width / 72), 1, 10000);
    canvas.SetPen(TLogPen{PenStyleOf(border.FStyle), 1, ToColorRef(border.FColor)});
    const int32_t sides = border.BorderPositions();
    for (int32_t i = 0; i < xCount; ++i) {
        if (sides & bpLeft) {
            canvas.MoveTo(rect.Left + i, rect.Top);
            canvas.LineTo(rect.Left + i, rect.Bottom);
        }
        if (sides & bpRight) {
            canvas.MoveTo(rect.Right - i, rect.Top);
            canvas.LineTo(rect.Right - i, rect.Bottom);
        }
    }
    for (int32_t i = 0; i < yCount; ++i) {
        if (sides & bpTop) {
            canvas.MoveTo(rect.Left, rect.Top + i);
            canvas.LineTo(rect.Right, rect.Top + i);
        }
        if (sides & bpBottom) {
            canvas.MoveTo(rect.Left, rect.Bottom - i);
            canvas.LineTo(rect.Right, rect.Bottom - i);
        }
    }
}

} // namespace

double TppDrawBarCode::BarWidthInches() const {
    return Round(InchesOf(FBarWidth) * 10000.0) / 10000.0;
}

void TppDrawBarCode::CreateDataBits(int32_t resolution) {
    FDataBits.clear();
    if (Trim(FData).empty() || !FCodeOK)
        return;
    const double b = BarWidthInches();
    TRowWriter out(FDataBits, RoundI(b * resolution), RoundI(b * resolution * FWideBarRatio));
    std::u16string data = Utf8ToUtf16(FData);
    const TEncodeResult result = EncodeLinear(FBarCodeType, data, FCalcCheckDigit, FAutoEncode, out,
                                              RoundI(b * 2 * resolution));
    std::string written = Utf16ToUtf8(data);
    if (written != FData)
        FData = std::move(written);
    if (!result.Ok) {
        FCodeOK = false;
        NotifyBarCodeMessage(result.Message);
    }
    if (!FCodeOK || out.Overflow())
        FDataBits.clear();
}

void TppDrawBarCode::CreateAddOnDatabits(int32_t resolution) {
    FAddOnDataBits.clear();
    if (!IsUpcEan(FBarCodeType) || (FAddOnCode.size() != 2 && FAddOnCode.size() != 5))
        return;
    TRowWriter out(FAddOnDataBits, RoundI(BarWidthInches() * resolution), 0);
    EncodeAddOn(FAddOnCode, out);
    if (out.Overflow())
        FAddOnDataBits.clear();
}

void TppDrawBarCode::CalcBarCodeSize(Canvas& canvas) {
    const TDeviceCaps caps = canvas.DeviceCaps();
    CreateDataBits(caps.PixelsPerInchX);
    CreateAddOnDatabits(caps.PixelsPerInchX);
    DrawBarCode(canvas, 0, 0, caps.PixelsPerInchX, caps.PixelsPerInchY, false);
}

void TppDrawBarCode::CalcDrawCommandSize(int32_t ppiX, int32_t ppiY) {
    const int32_t r = IsVertical() ? ppiY : ppiX;
    CreateDataBits(r);
    CreateAddOnDatabits(r);
    RasterCanvas canvas(1, 1, ppiX, ppiY);
    DrawBarCode(canvas, 0, 0, ppiX, ppiY, false);
    const int32_t w = int32_t(PixelsToMicrons(FPortraitWidth, IsVertical() ? ppiY : ppiX));
    const int32_t h = int32_t(PixelsToMicrons(FPortraitHeight, IsVertical() ? ppiX : ppiY));
    if (IsVertical())
        SetBounds(FLeft, FTop, h, w);
    else
        SetBounds(FLeft, FTop, w, h);
}

void TppDrawBarCode::DrawBarCode(Canvas& canvas, int32_t aX, int32_t aY, int32_t ppiX, int32_t ppiY,
                                 bool render) {
    using T = TppBarCodeType;
    const bool vertical = IsVertical();
    ppiX = std::max(ppiX, 1);
    ppiY = std::max(ppiY, 1);
    const int32_t r = vertical ? ppiY : ppiX;
    const double b = BarWidthInches();
    // A module wider than 65,536 pixels is no barcode any reader sees; the bound keeps every
    // position computed from it (quiet zones, blanked text spans) inside 32 bits.
    constexpr int32_t kMaxModulePixels = 65536;
    const int32_t n = std::clamp(RoundI(b * r), 0, kMaxModulePixels);
    FNarrow = n;
    const int32_t count = int32_t(FDataBits.size());
    const int32_t addOnCount = int32_t(FAddOnDataBits.size());

    // Quiet zone, width and height.
    if (IsUpcEan(FBarCodeType))
        FHOffset = std::clamp(RoundI(b * 9 * ppiX), 0, 9 * kMaxModulePixels);
    else if (FBarCodeType == T::bcInt2of5)
        FHOffset = RoundI(count * 0.03);
    else
        FHOffset = 0;
    const int32_t addOnWidth = addOnCount > 0 ? Clamp32(int64_t(addOnCount) + 9 * int64_t(n)) : 0;
    FPortraitWidth = Clamp32(int64_t(count) + 2 * int64_t(FHOffset) + addOnWidth);
    const int32_t pw = FPortraitWidth;
    if (FAutoSize) {
        int32_t height = 0;
        switch (FBarCodeType) {
        case T::bcUPC_A:
        case T::bcUPC_E:
            height = RoundI(InchesOf(RoundI(FBarWidth * 73.85)) * ppiX);
            break;
        case T::bcEAN_13:
        case T::bcEAN_8:
            height = RoundI(count * 0.85);
            break;
        case T::bcInt2of5:
            height = RoundI(pw * 0.6);
            break;
        case T::bcCode128:
            height = std::max(RoundI(pw * 0.15), RoundI(r * 0.25));
            break;
        case T::bcCode39:
        case T::bcCodabar:
            height = RoundI(pw * 0.25);
            break;
        case T::bcIntelligentMail:
            height = RoundI(ppiY * 0.15);
            break;
        case T::bcPostnet:
            height = RoundI(ppiY * 0.125);
            break;
        case T::bcFIM:
            height = RoundI(n * 20.0);
            break;
        case T::bcMSI:
            height = RoundI(pw * 0.2);
            break;
        }
        FPortraitHeight = std::max(Clamp32(height), 5);
    } else {
        FPortraitHeight = Clamp32(RoundI(InchesOf(vertical ? FWidth : FHeight) * ppiY));
    }

    // Font.
    const int32_t fontPpi = vertical ? ppiX : ppiY;
    const size_t dataLength = Utf16Length(FData);
    if (FAutoSizeFont && FCodeOK) {
        const int32_t base = RoundI(double(FPortraitHeight) * CurrentPPI() / ppiY);
        int32_t size = FFont.FSize;
        auto apply = [&] { canvas.SetFont(MakeFont(FFont, size, fontPpi, 0)); };
        auto width0 = [&] { return int64_t(TextWidth(canvas, "0")); };
        auto shrinkWhile = [&](auto condition) {
            apply();
            while (size > 1 && condition()) {
                --size;
                apply();
            }
        };
        auto tooWideForData = [&] { return int64_t(pw) < width0() * int64_t(dataLength); };
        auto start = [&](double factor) {
            size = std::clamp(RoundI(base * factor), 1, kMaxAutoFontSize);
        };
        switch (FBarCodeType) {
        case T::bcUPC_A:
            start(0.2);
            shrinkWhile([&] { return 5 * width0() > 36 * int64_t(n); });
            break;
        case T::bcUPC_E:
            start(0.2);
            shrinkWhile([&] { return 6 * width0() > 42 * int64_t(n); });
            break;
        case T::bcEAN_13:
            start(0.2);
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
            size = std::clamp(base / 2, 1, kMaxAutoFontSize);
            apply();
            break;
        case T::bcFIM:
            apply();
            break;
        }
        FFont.FSize = size;
    } else {
        canvas.SetFont(MakeFont(FFont, FFont.FSize, fontPpi, 0));
    }

    // Text band.
    FTextHeight = canvas.GetTextExtent("0").cy;
    const int32_t t = FTextHeight;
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
    if (!render)
        return;

    // Painting.
    const int32_t s = FBarsBottom;
    const int32_t ph = FPortraitHeight;
    const TPortraitMap map{FOrientation, aX, aY, vertical ? ph : pw, vertical ? pw : ph};
    if (!FTransparent)
        canvas.FillRect(TRect{aX, aY, aX + map.W, aY + map.H}, SolidBrush(FColor));
    if (!FCodeOK)
        return;
    const TColorRef barColor = ToColorRef(FBarColor);
    canvas.SetPen(TLogPen{PS_SOLID, 1, barColor});
    canvas.SetTextColor(barColor);
    canvas.SetBrush(SolidBrush(FBarColor));
    auto fill = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        canvas.FillRect(map.Rect(x1, y1, x2, y2));
    };

    const bool upcEan = IsUpcEan(FBarCodeType);
    const int32_t barHeight = upcEan ? s - n + (ph - s) / 2 : s;
    const int32_t imTrack = RoundI(s * 0.32);
    const int32_t shortTop = s - RoundI(s * 0.4);
    for (size_t i = 0; i < FDataBits.size();) {
        size_t j = i;
        while (j < FDataBits.size() && FDataBits[j] == FDataBits[i])
            ++j;
        const int32_t x = FHOffset + int32_t(i);
        const int32_t x2 = FHOffset + int32_t(j);
        const char c = FDataBits[i];
        i = j;
        if (x > pw)
            continue;
        switch (FBarCodeType) {
        case T::bcPostnet:
            if (c == '2')
                fill(x, 0, x2, s);
            else if (c == '1')
                fill(x, shortTop, x2, s);
            break;
        case T::bcIntelligentMail:
            if (c == 'F')
                fill(x, 0, x2, s);
            else if (c == 'A')
                fill(x, 0, x2, s - imTrack);
            else if (c == 'D')
                fill(x, imTrack, x2, s);
            else if (c == 'T')
                fill(x, imTrack, x2, s - imTrack);
            break;
        default:
            if (c == '1')
                fill(x, 0, x2, barHeight);
            break;
        }
    }

    canvas.SetBrush(SolidBrush(FColor));
    if (FBearerBars) {
        canvas.SetBrush(SolidBrush(FBarColor));
        fill(0, 0, pw, 3 * n);
        fill(0, s - 3 * n, pw, s);
        canvas.SetBrush(SolidBrush(FColor));
    }

    const int32_t angle = TextAngle(FOrientation);
    const int32_t fontSize = FFont.FSize;
    auto text = [&](int32_t x, int32_t y, const std::string& value, int32_t size) {
        if (value.empty())
            return;
        const TPoint p = map.Text(x, y);
        canvas.SetFont(MakeFont(FFont, size, fontPpi, angle));
        canvas.SetBkMode(TRANSPARENT);
        canvas.TextOut(p.X, p.Y, value);
        canvas.SetFont(MakeFont(FFont, size, fontPpi, 0));
    };
    auto blank = [&](int32_t from, int32_t to) {
        const int32_t h5 = canvas.GetTextExtent("5").cy;
        canvas.FillRect(map.Rect(FHOffset + from * n, s, FHOffset + to * n, s + h5),
                        SolidBrush(FColor));
    };

    const std::u16string data = Utf8ToUtf16(FData);
    if (FPrintHumanReadable) {
        auto smallEnds = [&](const std::string& first) {
            const int32_t small = std::max(fontSize - 2, 1);
            canvas.SetFont(MakeFont(FFont, small, fontPpi, 0));
            const int32_t y = s + canvas.GetTextExtent("0").cy / 2;
            text(1, y, first, small);
            const std::string last = data.size() >= 2 ? Part(data, data.size() - 1, 1) : "";
            text(pw - addOnWidth - 1 - TextWidth(canvas, last), y, last, small);
            canvas.SetFont(MakeFont(FFont, fontSize, fontPpi, 0));
        };
        switch (FBarCodeType) {
        case T::bcUPC_A:
            blank(10, 45);
            text(FHOffset + 10 * n, s + n, Part(data, 1, 5), fontSize);
            blank(50, 85);
            text(FHOffset + 50 * n, s + n, Part(data, 6, 5), fontSize);
            smallEnds(Part(data, 0, 1));
            break;
        case T::bcUPC_E:
            blank(3, 45);
            text(FHOffset + 3 * n, s + n, Part(data, 0, 6), fontSize);
            smallEnds("0");
            break;
        case T::bcEAN_13:
            blank(3, 45);
            text(FHOffset + 3 * n, s, Part(data, 1, 6), fontSize);
            blank(50, 92);
            text(FHOffset + 50 * n, s, Part(data, 7, 6), fontSize);
            text(1, s, Part(data, 0, 1), fontSize);
            break;
        case T::bcEAN_8:
            blank(3, 31);
            text(FHOffset + 3 * n, s, Part(data, 0, 4), fontSize);
            blank(36, 64);
            text(FHOffset + 36 * n, s, Part(data, 4, 4), fontSize);
            break;
        case T::bcFIM:
            break;
        default: {
            const std::string line =
                FBarCodeType == T::bcCode128 ? Code128HumanReadable(data) : FData;
            const int32_t w = TextWidth(canvas, line);
            const int32_t x = FAlignment == TAlignment::taRightJustify ? pw - w
                              : FAlignment == TAlignment::taCenter     ? (pw - w) / 2
                                                                       : 0;
            text(x, s, line, fontSize);
            break;
        }
        }
    }

    if (addOnCount > 0) {
        const int32_t x0 = FHOffset + count + 9 * n;
        for (int32_t i = 0; i < addOnCount; ++i) {
            if (FAddOnDataBits[size_t(i)] != '1')
                continue;
            const TPoint from = map.Line(x0 + i, t);
            const TPoint to = map.Line(x0 + i, s);
            canvas.MoveTo(from.X, from.Y);
            canvas.LineTo(to.X, to.Y);
        }
        if (FPrintHumanReadable)
            text(x0 + addOnCount - TextWidth(canvas, FAddOnCode), 0, FAddOnCode, fontSize);
    }
}

std::vector<uint8_t> TppDrawBarCode::AsMetaFile() const {
    // Drawing writes back into the command's data (check digits, font size, CodeOK).
    auto& self = const_cast<TppDrawBarCode&>(*this);
    const int32_t rx = kPrinterPpi, ry = kPrinterPpi;
    const int32_t ex = RoundI(rx * double(FBorder.FWeight) / 72);
    const int32_t ey = RoundI(ry * double(FBorder.FWeight) / 72);
    const int32_t width = std::max(int32_t(MicronsToPixels(FWidth, rx)), 1);
    const int32_t height = std::max(int32_t(MicronsToPixels(FHeight, ry)), 1);
    MetafileCanvas canvas(width, height, rx, ry);
    self.CalcBarCodeSize(canvas);
    if (!FTransparent)
        canvas.FillRect(TRect{0, 0, width, height}, SolidBrush(FColor));
    int32_t x = 0, y = 0;
    const int32_t extent = IsVertical() ? height : width;
    const int32_t offset =
        FAlignBarCode == TppAlignHorizontalType::ahCenter  ? extent / 2 - FPortraitWidth / 2
        : FAlignBarCode == TppAlignHorizontalType::ahRight ? extent - FPortraitWidth
                                                           : 0;
    (IsVertical() ? y : x) = offset;
    if (FBorder.Visible()) {
        if (FBorder.BorderPositions() & bpTop)
            y += ey;
        if (FBorder.BorderPositions() & bpLeft)
            x += ex;
    }
    self.DrawBarCode(canvas, x, y, rx, ry, true);
    if (FBorder.Visible())
        DrawBorderLines(canvas, TRect{0, 0, width, height}, FBorder, rx, ry);
    return canvas.Finish();
}

} // namespace korvex
