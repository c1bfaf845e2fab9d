/*
 * Renders a rich-text draw command at 600 pixels per inch, either as a metafile picture or as
 * lines of text commands. Both paths share PreparedDocument, which reads the RTF, drops empty
 * paragraphs when asked and shortens FEndCharPos to match. They also share Geometry, which sizes
 * the picture from the box and its visible border sides. AsMetaFile paints the background and
 * hands the range to the RTF engine; Lines lays the range out, turns each laid line into
 * positioned text commands and merges touching neighbours. Read and font failures become output
 * notices instead of exceptions.
 */
#include "richtext/draw_rich_text.h"

#include "richtext/rtf_engine.h"
#include "richtext/rtf_reader.h"

#include "model/draw_text.h"
#include "model/page.h"
#include "output/notices.h"
#include "platform/core/text.h"
#include "platform/core/units.h"
#include "platform/emf/metafile_canvas.h"
#include "stream/idents.h"

#include <algorithm>
#include <cmath>

namespace korvex {

namespace {

// The resolution pictures are made at: that of the printers reports are made for.
constexpr int32_t kPrinterPpi = 600;

// Boxes of stored pages are kept within 100 inches either way, so that no conversion of a
// damaged size overflows.
constexpr double kMaxPixels = 100.0 * kPrinterPpi;

int32_t TruncPixels(int32_t microns, int32_t ppi) {
    // Truncates toward zero, then clamps to ±60,000 pixels, so a damaged size stays within int32
    // range.
    return int32_t(
        std::clamp(Trunc(microns / 1000.0 * kInchesPerMillimetre * ppi), -kMaxPixels, kMaxPixels));
}

// Size of the picture and the text rectangle inside it, in printer pixels.
struct TPictureGeometry {
    int32_t Width = 0;
    int32_t Height = 0;
    TRect TextRect;
};

TPictureGeometry Geometry(const TppDrawRichText& command) {
    TPictureGeometry g;
    const int32_t rx = kPrinterPpi, ry = kPrinterPpi;
    const TppBorder& border = command.Border();
    // The weight is stored data: a damaged one counts as no border width.
    const double weight =
        std::isfinite(border.FWeight) ? std::clamp(double(border.FWeight), 0.0, 1000.0) : 0.0;
    // Half of the border's pixel width is added for each visible side. Example: a 1-point border
    // gives Round(600 / 72) = 8, so 4 pixels.
    const int32_t bx = int32_t(Round(rx * weight / 72)) / 2;
    const int32_t by = int32_t(Round(ry * weight / 72)) / 2;
    // Negative sizes become 0; the canvas later takes at least 1 by 1 pixel.
    g.Width = std::max(0, TruncPixels(command.Width(), rx));
    g.Height = std::max(0, TruncPixels(command.Height(), ry));
    g.TextRect = TRect{0, 0, g.Width, g.Height};
    // Example: a 600 by 300 pixel box with all four sides and 4-pixel halves becomes a 608 by 308
    // picture with the text rectangle {4, 4, 604, 304}.
    if (border.Visible()) {
        const int32_t sides = border.BorderPositions();
        if (sides & bpTop) {
            g.Height += by;
            g.TextRect.Top += by;
        }
        if (sides & bpLeft) {
            g.TextRect.Left += bx;
            g.Width += bx;
        }
        if (sides & bpRight) {
            g.TextRect.Right += bx;
            g.Width += bx;
        }
        if (sides & bpBottom) {
            g.Height += by;
            g.TextRect.Bottom += by;
        }
    }
    return g;
}

TCharRange CommandRange(const TppDrawRichText& command) {
    return {command.FStartCharPos, command.FEndCharPos};
}

void Notify(const TppDrawRichText& command, const std::string& reason) {
    // A command that is not on a page reports page number 0.
    const TppPage* page = command.Page();
    NotifyOutputNotice(page ? page->FAbsolutePageNo : 0, "TppDrawRichText", reason);
}

// The document as the command draws it: read, and with RemoveEmptyLines without its empty
// lines. Returns false (with a notice) when the RTF cannot be read.
bool PreparedDocument(const TppDrawRichText& command, TRichDocument& document) {
    try {
        document = command.LoadDocument();
    } catch (const ERichTextError& error) {
        Notify(command, error.what());
        return false;
    }
    if (command.FRemoveEmptyLines) {
        document.RemoveEmptyParagraphs();
        const TCharRange selection =
            document.ClampRange(command.FStartCharPos, command.FEndCharPos);
        // Writes through const_cast into the command being drawn: FEndCharPos becomes the start
        // plus the length of the clamped range in the shortened document. Example: start 10 and a
        // clamped range of 10 to 70 give 70, whatever the end was before.
        const_cast<TppDrawRichText&>(command).FEndCharPos =
            command.FStartCharPos + (selection.Max - selection.Min);
    }
    return true;
}

TRect TextRectWithMargin(const TppDrawRichText& command, const TPictureGeometry& geometry) {
    TRect rect = geometry.TextRect;
    // Only a positive margin moves the left edge, converted by the same truncation as the box.
    if (command.FLeftMargin > 0)
        rect.Left += TruncPixels(command.FLeftMargin, kPrinterPpi);
    return rect;
}

void SetFont(TppFont& font, const TRichCharFormat& format) {
    font.FName = format.FontName;
    // The size is kept in whole points, truncated: 21 half-points give 10.
    font.FSize = format.HalfPoints / 2;
    font.FStyle = (format.Bold ? fsBold : 0) | (format.Italic ? fsItalic : 0) |
                  (format.Underline != TUnderlineKind::ulNone ? fsUnderline : 0) |
                  (format.StrikeOut ? fsStrikeOut : 0);
    // The automatic colour becomes black; any other colour keeps only its low 24 bits.
    font.FColor = format.Color == kAutoColor ? clBlack : TColor(format.Color & 0xFFFFFF);
    font.FCharset = format.CharSet;
}

} // namespace

std::vector<uint8_t> TppDrawRichText::AsMetaFile() const {
    TRichDocument document;
    const bool readable = PreparedDocument(*this, document);
    const TPictureGeometry geometry = Geometry(*this);
    // At least one pixel each way, so a zero-size box still gets a canvas.
    MetafileCanvas canvas(std::max(1, geometry.Width), std::max(1, geometry.Height), kPrinterPpi,
                          kPrinterPpi);
    // The background covers only the text rectangle and is skipped for a transparent command or
    // the colour clNone.
    if (!FTransparent && FColor != clNone)
        canvas.FillRect(geometry.TextRect, TLogBrush{BS_SOLID, TColorRef(ColorToRGB(FColor))});
    // Unreadable RTF has already given a notice; the picture then keeps only its background, as it
    // does for an empty document.
    if (readable && document.TextLength() > 0) {
        try {
            TppRTFEngine::DrawRichText(document, canvas, CommandRange(*this),
                                       TextRectWithMargin(*this, geometry),
                                       TFormatDevice{kPrinterPpi, kPrinterPpi});
        } catch (const EKorvexError& error) {
            // A font that cannot be loaded: the background stands, the notice says why.
            Notify(*this, error.what());
        }
    }
    return canvas.Finish();
}

std::vector<TppDrawRichTextLine> TppDrawRichText::Lines() const {
    std::vector<TppDrawRichTextLine> lines;
    TRichDocument document;
    if (!PreparedDocument(*this, document) || document.TextLength() == 0)
        return lines;
    const TPictureGeometry geometry = Geometry(*this);
    const TRect rect = TextRectWithMargin(*this, geometry);
    MetafileCanvas canvas(std::max(1, geometry.Width), std::max(1, geometry.Height), kPrinterPpi,
                          kPrinterPpi);
    TFormatResult layout;
    try {
        // The range is laid out into layout with the same rectangle and device that AsMetaFile
        // passes, so the lines match the picture.
        TppRTFEngine::FormatRange(document, canvas, TRenderMode::rmMeasure, CommandRange(*this),
                                  rect, TFormatDevice{kPrinterPpi, kPrinterPpi}, &layout);
    } catch (const EKorvexError& error) {
        Notify(*this, error.what());
        return lines;
    }
    auto microns = [](int32_t pixels) { return int32_t(PixelsToMicrons(pixels, kPrinterPpi)); };
    // Pixel positions become page microns by adding the command's own origin to the text
    // rectangle's corner.
    const int32_t left = FLeft + microns(rect.Left);
    const int32_t top = FTop + microns(rect.Top);
    for (const TLaidLine& laid : layout.Lines) {
        // Fragments as a metafile's text records give them: one per piece of text.
        struct TFragment {
            std::u16string Text;
            TRichCharFormat Format;
            int32_t Left, Width;
        };
        std::vector<TFragment> fragments;
        for (const TLaidPiece& piece : laid.Pieces) {
            if (piece.Kind != TLaidPiece::TKind::pkText && piece.Kind != TLaidPiece::TKind::pkLabel)
                continue;
            // A label piece carries its own format; a text piece indexes the document's format
            // table.
            const TRichCharFormat& f = piece.Kind == TLaidPiece::TKind::pkLabel
                                           ? piece.LabelFormat
                                           : document.Formats()[size_t(piece.Format)];
            if (f.Hidden)
                continue;
            fragments.push_back({piece.Text, f, left + microns(piece.X), microns(piece.Width)});
        }
        TppDrawRichTextLine line;
        line.Left = FLeft;
        // Each line spans the command's full left and width; only the fragments carry their own
        // horizontal positions.
        line.Width = FWidth;
        line.Top = top + microns(laid.Top);
        line.Height = microns(laid.Height);
        // previous points into fragments, which does not change while the pointer is in use.
        const TFragment* previous = nullptr;
        for (const TFragment& fragment : fragments) {
            auto text = std::make_unique<TppDrawText>();
            text->SetBounds(fragment.Left, line.Top, fragment.Width, line.Height);
            SetFont(text->FFont, fragment.Format);
            text->FTransparent = FTransparent || FColor == clNone;
            text->FColor = FColor;
            std::u16string value = fragment.Text;
            // A space goes in front of a fragment only when the fragment starts without one, the
            // previous fragment ends without one, their formats differ and a gap lies between
            // them. This keeps differently formatted words from running together.
            if (previous && !previous->Text.empty() && previous->Text.back() != u' ' &&
                !(previous->Format == fragment.Format) && !value.empty() && value.front() != u' ' &&
                fragment.Left > previous->Left + previous->Width)
                value.insert(value.begin(), u' ');
            text->SetText(Utf16ToUtf8(value));
            line.Items.push_back(std::move(text));
            previous = &fragment;
        }
        // Neighbours that touch (within 5 microns) in the same font become one fragment.
        for (size_t i = 1; i < line.Items.size();) {
            TppDrawText& a = *line.Items[i - 1];
            TppDrawText& b = *line.Items[i];
            const int32_t gap = b.Left() - (a.Left() + a.Width());
            // Example: a at 1,000 microns, width 500, and b at 1,503, width 200, are 3 apart and
            // merge into one fragment 700 wide; the scan then restarts at the first pair.
            if (std::abs(gap) <= 5 && a.FFont.SameFace(b.FFont) &&
                a.FFont.FColor == b.FFont.FColor) {
                a.SetText(a.GetText() + b.GetText());
                a.SetBounds(a.Left(), a.Top(), a.Width() + b.Width(), a.Height());
                line.Items.erase(line.Items.begin() + ptrdiff_t(i));
                i = 1;
            } else {
                ++i;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace korvex
