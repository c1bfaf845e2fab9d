/*
 * Lays out a text command in device pixels. ComputeTextFrame turns the command's micron box and
 * border into a border rectangle and a drawing rectangle inside it; TppDrawInfoText then picks one
 * of four layouts from the angle and whether there are wrapped lines. Wrapped lines get tab stops,
 * a leading, a font shrunk until they fit and a rectangle each on a fixed pitch; a single line
 * gets a starting point and text alignment; turned texts take their origins from TppRotatedText. A
 * justified line is split into word rectangles only when it is first asked for, and the canvas
 * font is set again before each measurement because all layouts share the target canvas.
 */
#include "render/text/text_layout.h"

#include "platform/canvas/canvas.h"
#include "platform/core/text.h"
#include "platform/core/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvex {

namespace {

// Tab stop positions after the hundredth are ignored.
constexpr size_t kMaxTabStops = 100;
// A tab counts as eight spaces when justified words are measured, and a tab at the start of a
// justified line indents it by eight average character widths.
constexpr int32_t kJustifyTabSpaces = 8;

int32_t RoundInt(double value) {
    return static_cast<int32_t>(Round(value));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string ReplaceTabs(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\t')
            result.append(kJustifyTabSpaces, ' ');
        else
            result.push_back(c);
    }
    return result;
}

// One pixel of font height toward zero.
void ShrinkFontHeight(TLogFont& font) {
    // Either sign of height loses one pixel of magnitude, so -12 becomes -11 and 12 becomes 11; a
    // height of 0 stays 0.
    if (font.Height < 0)
        ++font.Height;
    else if (font.Height > 0)
        --font.Height;
}

} // namespace

// --- TppPlainText ---------------------------------------------------------------------------

int32_t TppPlainText::GetTabbedTextWidth(Canvas& canvas, std::string_view text,
                                         std::span<const int32_t> tabStops) {
    // Only the low 16 bits of the width are kept: widths up to 65535 come back as they are, and
    // 70000 comes back as 4464.
    return canvas.GetTabbedTextExtent(text, tabStops).cx & 0xFFFF;
}

// Removes every non-overlapping occurrence, scanning from the left: stripping "ab" from "xabyab"
// gives "xy". An empty pattern returns the text as it is.
std::string TppPlainText::StringStrip(std::string_view text, std::string_view strip) {
    std::string result;
    if (strip.empty())
        return std::string(text);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t found = text.find(strip, pos);
        if (found == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, found - pos));
        pos = found + strip.size();
    }
    return result;
}

void TppPlainText::JustifyText(Canvas& canvas, std::string_view line, std::vector<TRect>& wordRects,
                               std::vector<std::string>& words, const TRect& lineRect) {
    wordRects.clear();
    words.clear();
    TRect rect = lineRect;
    const int32_t tabShift = kJustifyTabSpaces * canvas.GetTextMetrics().tmAveCharWidth;
    size_t start = 0;
    // Leading spaces are skipped without moving the line; each leading tab moves its left edge by
    // the tab shift.
    while (start < line.size() && IsBlank(line[start])) {
        if (line[start] == '\t')
            rect.Left += tabShift;
        ++start;
    }
    const std::string rest = StringStrip(line.substr(start), TppTextMarkups::EOP);

    // Words at runs of spaces; a tab inside a word stays part of it.
    size_t pos = 0;
    // Words are cut only at runs of spaces, so several spaces between words count as one gap.
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == ' ')
            ++pos;
        const size_t end = std::min(rest.find(' ', pos), rest.size());
        if (end > pos)
            words.emplace_back(rest.substr(pos, end - pos));
        pos = end;
    }
    if (words.empty())
        return;

    // The width of all words together: the line without any TppTextMarkups::Space and with tabs as
    // eight spaces.
    const int32_t textWidth =
        canvas.GetTextExtent(ReplaceTabs(StringStrip(rest, TppTextMarkups::Space))).cx;
    // A line of several words far shorter than its box (words and one "#" per word under 80 %
    // of it) is not spread over the box: its words keep gaps of one "#", as on paper.
    const int32_t hashWidth = canvas.GetTextExtent("#").cx;
    // Example: a line box 1000 wide, three words 500 wide in all and "#" 20 wide gives 560, under
    // 800, so the words are set one "#" apart from the left. The product is taken in 64 bits.
    if (words.size() > 1 &&
        textWidth + hashWidth * int64_t(words.size()) < 0.8 * (rect.Right - rect.Left)) {
        int32_t x = rect.Left;
        for (const std::string& word : words) {
            const int32_t width = canvas.GetTextExtent(ReplaceTabs(word)).cx;
            wordRects.push_back(TRect{x, rect.Top, x + width, rect.Bottom});
            x += width + hashWidth;
        }
        return;
    }
    const int32_t gaps = words.size() > 1 ? static_cast<int32_t>(words.size()) - 1 : 1;
    // The room left is shared evenly between the gaps: words 700 wide in all, four of them, in a
    // box 1000 wide give gaps of 100.
    const int32_t gap = RoundInt(double(rect.Right - rect.Left - textWidth) / gaps);
    int32_t x = rect.Left;
    for (const std::string& word : words) {
        const int32_t width = canvas.GetTextExtent(ReplaceTabs(word)).cx;
        wordRects.push_back(TRect{x, rect.Top, x + width, rect.Bottom});
        x += width + gap;
    }
    // A rounded gap can leave the last word a few pixels off the right edge, so it is moved to end
    // exactly there; a line of a single word therefore ends flush right.
    TRect& last = wordRects.back();
    if (last.Right != lineRect.Right) {
        const int32_t width = last.Width();
        last.Right = lineRect.Right;
        last.Left = last.Right - width;
    }
}

// --- frame ----------------------------------------------------------------------------------

TPoint TTextContext::ScaledPixelsPerInch() const {
    // Zoom scales the resolution: 96 pixels per inch at scale 1.5 become 144.
    return TPoint{RoundInt(PixelsPerInch.X * Scale), RoundInt(PixelsPerInch.Y * Scale)};
}

TTextFrame ComputeTextFrame(const TTextSource& text, const TTextContext& context) {
    const TPoint s = context.ScaledPixelsPerInch();
    // Microns to pixels: microns / 1000 give millimetres, then inches, then pixels; 25400 microns
    // at 96 pixels per inch are 96 pixels.
    auto fx = [&](double v) { return s.X * (v / 1000 * kInchesPerMillimetre); };
    auto fy = [&](double v) { return s.Y * (v / 1000 * kInchesPerMillimetre); };
    TTextFrame frame;
    TRect r;
    r.Left = RoundInt(fx(text.Left));
    r.Top = RoundInt(fy(text.Top));
    // The right edge is rounded from left plus width, while the bottom adds the rounded height to
    // the rounded top, so the height in pixels does not depend on where the box starts.
    r.Right = RoundInt(fx(double(text.Left) + text.Width));
    r.Bottom = r.Top + RoundInt(fy(text.Height));
    r.Left += context.Offset.X;
    r.Right += context.Offset.X;
    r.Top += context.Offset.Y;
    r.Bottom += context.Offset.Y;
    frame.BorderRect = r;
    frame.DrawRect = r;
    if (text.Border.Visible) {
        const double weight = UnitToMicrons(text.Border.Weight / 72.0, TppUnitType::utInches);
        // Border widths are truncated but at least 1 pixel: a 1-point border (about 353 microns)
        // at 96 pixels per inch is 1.33, so 1 pixel.
        frame.BorderWidth.X = std::max(static_cast<int32_t>(Trunc(fx(weight))), 1);
        frame.BorderWidth.Y = std::max(static_cast<int32_t>(Trunc(fy(weight))), 1);
        // The padding is converted with the horizontal resolution for all four sides.
        int32_t padding = static_cast<int32_t>(Trunc(fx(text.Border.Padding)));
        // Padding of half the box's width or height or more is dropped entirely.
        if (!(padding < r.Width() / 2 && padding < r.Height() / 2))
            padding = 0;
        frame.BorderPadding = padding;
        // Each bordered side moves the drawing rectangle inward by the border width plus the
        // padding; SetDrawRect reverses this.
        const int32_t px = frame.BorderWidth.X + padding, py = frame.BorderWidth.Y + padding;
        if (text.Border.Left)
            frame.DrawRect.Left += px;
        if (text.Border.Right)
            frame.DrawRect.Right -= px;
        if (text.Border.Top)
            frame.DrawRect.Top += py;
        if (text.Border.Bottom)
            frame.DrawRect.Bottom -= py;
    }
    return frame;
}

// --- TppDrawInfoText ------------------------------------------------------------------------

TppDrawInfoText::TppDrawInfoText(const TTextSource& text, const TTextContext& context,
                                 const TTextFrame& frame)
    : FDrawText(text), FContext(context), FCanvas(*context.TargetCanvas), FFrame(frame) {
    // The device font is made for the context's vertical resolution and zoom.
    FFont = MakeDeviceFont(text.Font, context.PixelsPerInch.Y, context.Scale);
    FTextAlign = text.RTLReading ? uint32_t(TA_RTLREADING) : 0u;
    FTextRect = FFrame.DrawRect;
    // The layout is chosen in this order: turned with wrapped lines, turned single, wrapped lines,
    // single line. FLayout is set before each layout runs, as LayoutLines and LayoutRotatedSingle
    // read it.
    const bool lines = !text.WrappedText.empty();
    if (text.Angle != 0 && lines) {
        FLayout = TTextLayout::tlRotatedLines;
        LayoutRotatedLines();
    } else if (text.Angle != 0) {
        FLayout = TTextLayout::tlRotatedSingle;
        LayoutRotatedSingle(text.Alignment, true);
    } else if (lines) {
        FLayout = TTextLayout::tlLines;
        LayoutLines();
    } else {
        FLayout = TTextLayout::tlSingleLine;
        LayoutSingleLine();
    }
}

// Rounds to the nearest pixel, unlike the truncating conversions of the frame's border and the
// rotated origin.
int32_t TppDrawInfoText::ConvertX(double microns) const {
    return RoundInt(FContext.ScaledPixelsPerInch().X * (microns / 1000 * kInchesPerMillimetre));
}

int32_t TppDrawInfoText::ConvertY(double microns) const {
    return RoundInt(FContext.ScaledPixelsPerInch().Y * (microns / 1000 * kInchesPerMillimetre));
}

// Metrics are read with the current device font set, so each change of the font height is followed
// by this call.
void TppDrawInfoText::ReadMetrics() {
    FCanvas.SetFont(FFont.LogFont);
    FFontMetrics = FCanvas.GetTextMetrics();
}

int32_t TppDrawInfoText::LineWidth(std::string_view line) {
    // A blank or whitespace-only line measures 0 without touching the canvas.
    if (Trim(line).empty())
        return 0;
    FCanvas.SetFont(FFont.LogFont);
    return TppPlainText::GetTabbedTextWidth(
        FCanvas, TppPlainText::StringStrip(line, TppTextMarkups::EOP), FTabStops);
}

// Turned wrapped lines are laid out at 90, 180 or 270 degrees only: 1 to 90 gives 90, 91 to 180
// gives 180, and any other angle gives 270.
int32_t TppDrawInfoText::LinesAngle() const {
    const int32_t angle = FDrawText.Angle;
    if (angle >= 1 && angle <= 90)
        return 90;
    if (angle >= 91 && angle <= 180)
        return 180;
    return 270;
}

// Takes the new drawing rectangle and rebuilds the border rectangle around it by adding the border
// width and padding back on each bordered side.
void TppDrawInfoText::SetDrawRect(const TRect& rect) {
    FFrame.DrawRect = rect;
    TRect border = rect;
    if (FDrawText.Border.Visible) {
        const int32_t px = FFrame.BorderWidth.X + FFrame.BorderPadding;
        const int32_t py = FFrame.BorderWidth.Y + FFrame.BorderPadding;
        if (FDrawText.Border.Left)
            border.Left -= px;
        if (FDrawText.Border.Right)
            border.Right += px;
        if (FDrawText.Border.Top)
            border.Top -= py;
        if (FDrawText.Border.Bottom)
            border.Bottom += py;
    }
    FFrame.BorderRect = border;
}

void TppDrawInfoText::LayoutLines() {
    const TPoint s = FContext.ScaledPixelsPerInch();
    for (const std::string& entry : FDrawText.TabStopPositions) {
        if (FTabStops.size() == kMaxTabStops)
            break;
        constexpr int64_t kNotANumber = INT64_MIN;
        // An entry that is not a whole number, or is outside the 32-bit range, is skipped; a stop
        // of 12700 microns at 96 pixels per inch becomes 48 pixels, truncated.
        const int64_t microns = StrToIntDef(entry, kNotANumber);
        if (microns == kNotANumber || microns < INT32_MIN || microns > INT32_MAX)
            continue; // not a stop the page could have stored
        FTabStops.push_back(
            static_cast<int32_t>(Trunc(s.X * (double(microns) / 1000 * kInchesPerMillimetre))));
    }
    ReadMetrics();
    // A memo uses its own leading in microns; other texts use the font's external leading.
    if (FDrawText.IsMemo)
        FLeading = static_cast<int32_t>(
            Trunc(s.Y * (double(FDrawText.Leading) / 1000 * kInchesPerMillimetre)));
    else
        FLeading = FFontMetrics.tmExternalLeading;
    // Justified lines keep their end-of-paragraph mark so that TextLines can tell a paragraph's
    // closing line.
    for (const std::string& line : FDrawText.WrappedText)
        FTextLines.push_back(FDrawText.TextAlignment == TTextHorizontal::thFull
                                 ? line
                                 : TppPlainText::StringStrip(line, TppTextMarkups::EOP));
    FAlignInfos.resize(FTextLines.size());
    // Turned lines stop here: they are neither fitted to the box nor given line rectangles.
    if (FLayout == TTextLayout::tlRotatedLines)
        return;

    // Kept so that a fitted font or leading can be detected afterwards.
    const int32_t heightBefore = FFont.LogFont.Height;
    const int32_t leadingBefore = FLeading;
    FitFontToBox();

    const int32_t n = LineCount();
    const int32_t lineHeight = LineHeight();
    // Lines follow each other at the pitch the printer and the PDF use, taken from the font's
    // metrics at 600 dpi: a line height rounded to whole pixels of a screen would let a long
    // memo drift by several lines' worth of pixels from its printed picture. A font or leading
    // that had to be fitted to the box keeps the whole-pixel pitch it was fitted with.
    double pitch = lineHeight;
    // Example: a font 97 pixels high at 600 pixels per inch is 15.52 pixels at 96; ten lines then
    // span 155 pixels rather than the 160 a 16-pixel pitch would give.
    if (FFont.LogFont.Height == heightBefore && FLeading == leadingBefore && n > 1) {
        constexpr int32_t kReferencePpi = 600;
        const TTextMetric reference =
            FontFace::Get(LogFontOf(FDrawText.Font, kReferencePpi), kReferencePpi)->TextMetric();
        const double perPixel = double(s.Y) / kReferencePpi;
        const double leading = FDrawText.IsMemo
                                   ? s.Y * (double(FDrawText.Leading) / 1000 * kInchesPerMillimetre)
                                   : reference.tmExternalLeading * perPixel;
        pitch = reference.tmHeight * perPixel + leading;
    }
    // Every offset is rounded from a multiple of the pitch, so rounding never builds up from line
    // to line.
    const int32_t blockHeight = RoundInt(n * pitch);
    const TRect& d = FFrame.DrawRect;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t offset = RoundInt(i * pitch);
        int32_t top = d.Top + offset;
        // Centred and bottom aligned blocks are placed by the block height of all lines, which may
        // exceed the drawing height and then start above the rectangle.
        if (FDrawText.VerticalAlignment == TTextVertical::tvCenter)
            top = d.Top + (DrawHeight() - blockHeight) / 2 + offset;
        else if (FDrawText.VerticalAlignment == TTextVertical::tvBottom)
            top = d.Bottom + offset - blockHeight;
        TRect rect{d.Left, top, d.Right, top + lineHeight};
        // A line wider than the drawing rectangle counts as exactly as wide, so it starts at the
        // left edge whatever its alignment.
        const int32_t c = std::min(LineWidth(FTextLines[i]), DrawWidth());
        if (FDrawText.TextAlignment == TTextHorizontal::thRight)
            rect.Left += DrawWidth() - c;
        else if (FDrawText.TextAlignment == TTextHorizontal::thCenter)
            rect.Left += RoundInt((DrawWidth() - c) / 2.0 - 0.5);
        FTextRects.push_back(rect);
    }
}

void TppDrawInfoText::FitFontToBox() {
    TLogFont& font = FFont.LogFont;
    // The font loses one pixel of height at a time while a line is too wide, down to a height of
    // magnitude 1; later lines continue from the height earlier lines left.
    for (const std::string& line : FTextLines) {
        while (std::abs(font.Height) >= 2 && LineWidth(line) > DrawWidth())
            ShrinkFontHeight(font);
        if (std::abs(font.Height) <= 1)
            break;
    }

    ReadMetrics();
    const int32_t n = LineCount();
    const int32_t height = DrawHeight();
    const int32_t originalLeading = FLeading;
    if (n >= 1 && LineHeight() != 0) {
        // Lines that nearly fill the box are spread to fill it exactly.
        const int32_t pitch = RoundInt(double(height + FLeading) / n);
        if (std::abs(double(pitch - LineHeight()) / LineHeight()) <= 0.1)
            FLeading = pitch - FFontMetrics.tmHeight;
    }
    // Lines fit when the box height plus the leading from before spreading, shared among the
    // lines, reaches the line height.
    auto fits = [&] { return n < 1 || (height + originalLeading) / n >= LineHeight(); };
    while (!fits() && std::abs(font.Height) > 1) {
        // The leading shrinks first, down to -2; only then does the font shrink, one pixel at a
        // time, with its metrics read again after each step.
        if (FLeading > -2) {
            --FLeading;
        } else {
            ShrinkFontHeight(font);
            ReadMetrics();
            // A font whose line height falls below 1 is set to height -1, where the loop then
            // stops.
            if (LineHeight() < 1) {
                font.Height = -1;
                ReadMetrics();
            }
        }
    }
}

std::string TppDrawInfoText::TextLines(int32_t index) {
    const std::string& line = FTextLines.at(index);
    // Justification needs a line rectangle, so turned lines are never justified; each line is
    // justified at most once, and its result is kept for TextAlignObjects.
    if (FDrawText.TextAlignment == TTextHorizontal::thFull && !FAlignInfos[index] &&
        index < static_cast<int32_t>(FTextRects.size())) {
        // A paragraph's closing line stays at the left: it carries the end-of-paragraph
        // mark, and the memo's last line closes its paragraph even when stored without one.
        const bool endsParagraph = line.find(TppTextMarkups::EOP) != std::string::npos ||
                                   index + 1 == static_cast<int32_t>(FTextLines.size());
        if (!endsParagraph || FDrawText.ForceJustifyLastLine) {
            auto info = std::make_unique<TppTextAlignInfo>();
            FCanvas.SetFont(FFont.LogFont);
            TppPlainText::JustifyText(FCanvas, line, info->FRectArray, info->FWordList,
                                      FTextRects[index]);
            FAlignInfos[index] = std::move(info);
        }
    }
    // The returned line never carries the end-of-paragraph mark, justified or not.
    return TppPlainText::StringStrip(line, TppTextMarkups::EOP);
}

const TppTextAlignInfo* TppDrawInfoText::TextAlignObjects(int32_t index) const {
    // Null while the line has not been justified, including lines that are not justified at all.
    return FAlignInfos.at(index).get();
}

void TppDrawInfoText::LayoutSingleLine() {
    const TRect d = FFrame.DrawRect;
    FTextRect = d;
    ReadMetrics();
    const TSize extent = FCanvas.GetTextExtent(FDrawText.Text);
    TRect rect = d;
    // With auto size the rectangle takes the text's measured extent at its left, right or centre;
    // justified text keeps the drawing rectangle.
    if (FDrawText.AutoSize) {
        switch (FDrawText.TextAlignment) {
        case TTextHorizontal::thLeft:
            rect = TRect{d.Left, d.Top, d.Left + extent.cx, d.Top + extent.cy};
            break;
        case TTextHorizontal::thRight:
            rect = TRect{d.Right - extent.cx, d.Top, d.Right, d.Top + extent.cy};
            break;
        case TTextHorizontal::thCenter: {
            const int32_t left = d.Left + RoundInt((d.Width() - extent.cx) / 2.0);
            rect = TRect{left, d.Top, left + extent.cx, d.Top + extent.cy};
            break;
        }
        case TTextHorizontal::thFull:
            break;
        }
    } else if (FContext.Scale < 1.0 && d.Height() < extent.cy) {
        rect.Bottom = rect.Top + extent.cy;
    }
    FTextRect = rect;

    FStartingHPos = d.Left;
    // Right and centred texts are drawn from the right edge or the middle with TA_RIGHT or
    // TA_CENTER, so the canvas aligns them on that point.
    if (FDrawText.TextAlignment == TTextHorizontal::thRight) {
        FTextAlign |= TA_RIGHT;
        FStartingHPos = d.Right;
    } else if (FDrawText.TextAlignment == TTextHorizontal::thCenter) {
        FTextAlign |= TA_CENTER;
        FStartingHPos = d.Left + (d.Right - d.Left) / 2;
    }
    // An auto size text always starts at the top, whatever its vertical alignment.
    if (FDrawText.AutoSize || FDrawText.VerticalAlignment == TTextVertical::tvTop)
        FStartingVPos = d.Top;
    else if (FDrawText.VerticalAlignment == TTextVertical::tvCenter)
        FStartingVPos = d.Top + (d.Height() - LineHeight()) / 2;
    else
        FStartingVPos = d.Bottom - LineHeight();

    // A changed rectangle becomes the new drawing rectangle, and the border rectangle follows it.
    if (rect != d)
        SetDrawRect(rect);
}

void TppDrawInfoText::LayoutRotatedSingle(TTextLegacyAlign alignment, bool adjustAutoSize) {
    FTextRect = FFrame.DrawRect;
    const int32_t angle = FLayout == TTextLayout::tlRotatedLines ? LinesAngle() : FDrawText.Angle;
    // A turned text of fixed size is laid out inside its border and padding, from the top-left
    // of the rectangle inside them.
    TTextSource geometrySource = TppRotatedText::InsideBorder(FDrawText);
    geometrySource.Angle = angle;
    // Auto size applies only when the caller allows it; rotated lines pass false, so their box
    // never changes here.
    geometrySource.AutoSize = FDrawText.AutoSize && adjustAutoSize;
    const TppRotatedText::TTextSize size =
        TppRotatedText::MeasureText(FDrawText.Font, FDrawText.Text, alignment, angle);
    const TppRotatedGeometry geometry = TppRotatedText::RotatedGeometry(geometrySource, size);

    TPoint origin;
    // An auto size text takes the origin stored with the command; otherwise the origin is computed
    // in the box inside the border.
    if (geometrySource.AutoSize)
        origin = TPoint{FDrawText.RotatedOriginLeft, FDrawText.RotatedOriginTop};
    else
        origin = TppRotatedText::CalcRotatedOrigin(
            angle, alignment, size, geometry, geometrySource.Width, geometrySource.Height, false);
    const TPoint s = FContext.ScaledPixelsPerInch();
    // The micron origin becomes pixels, truncated, relative to the drawing rectangle's top-left,
    // which is the inside of the border.
    FRotatedOrigin.X =
        static_cast<int32_t>(Trunc(s.X * (origin.X / 1000.0 * kInchesPerMillimetre))) +
        FTextRect.Left;
    FRotatedOrigin.Y =
        static_cast<int32_t>(Trunc(s.Y * (origin.Y / 1000.0 * kInchesPerMillimetre))) +
        FTextRect.Top;

    if (!geometrySource.AutoSize)
        return;
    const int32_t newWidth = ConvertX(geometry.BoxWidth);
    const int32_t newHeight = ConvertY(geometry.BoxHeight);
    // An auto size box the same size in pixels as the drawing rectangle leaves both rectangle and
    // origin as they are.
    if (newWidth == DrawWidth() && newHeight == DrawHeight())
        return;
    const int32_t dw = newWidth - FTextRect.Width(), dh = newHeight - FTextRect.Height();
    FTextRect = TppRotatedText::AdjustAutoRect(FTextRect, newWidth, newHeight, angle, alignment);
    // A left aligned origin stays where it is; other alignments move it with the box's change in
    // size.
    if (alignment != TTextLegacyAlign::tlLeft)
        FRotatedOrigin =
            TppRotatedText::AdjustRotatedText(FRotatedOrigin, dw, dh, angle, alignment);
    SetDrawRect(FTextRect);
}

void TppDrawInfoText::LayoutRotatedLines() {
    // FLayout already holds tlRotatedLines here, which makes LayoutLines return before fitting the
    // font.
    LayoutLines(); // tab stops, metrics, leading and lines; no fitting for rotated lines
    // The first line's origin is laid out left aligned with no auto size; the command's alignment
    // is applied per line below.
    LayoutRotatedSingle(TTextLegacyAlign::tlLeft, false);
    const int32_t angle = LinesAngle();
    // Each line's origin is stacked across the baseline from the first one and moved along it by
    // the room that line leaves in the text rectangle.
    for (int32_t i = 0; i < LineCount(); ++i)
        FMultiLineRotatedOrigin.push_back(
            TppRotatedText::MultiLineOrigin(FRotatedOrigin, angle, i, LineWidth(FTextLines[i]),
                                            LineHeight(), FTextRect, FDrawText.Alignment));
}

} // namespace korvex
