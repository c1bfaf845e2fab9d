/*
 * Draws a text command in three steps that must run in order: CreateDrawInfo, then DrawToCanvas,
 * then FreeDrawInfo. CreateDrawInfo copies the command into a text source and builds a context
 * from the graphics context. It lays the text out against the frame the base draw-info computed,
 * then copies the rectangles the layout may have moved back into that draw-info. DrawToCanvas
 * dereferences both layout objects, paints the background, text and border, and on screen writes
 * device metrics back into the command. FreeDrawInfo drops both objects and restores the canvas'
 * saved alignment.
 */
#include "render/text/text_renderer.h"

#include "platform/core/units.h"

namespace korvex {

// The base draw-info supplies the command's device rectangles, border widths and border
// drawing; the text layout may move the rectangles afterwards.
class TppGraphicsRendererText::TFrameInfo final : public TppDrawInfoBase {
public:
    TFrameInfo(TppDrawCommand& command, TppGraphicsContext& context)
        : TppDrawInfoBase(command, context, TppBorderUse::buApply) {}

    // Packs the base's rectangles, border width and padding into the plain struct the layout
    // takes.
    TTextFrame Frame() const {
        return TTextFrame{FBorderRect, FDrawRect, FBorderWidth, FBorderPadding};
    }
    // Only the two rectangles come back; the border width and padding stay as the base computed
    // them.
    void SetFrame(const TTextFrame& frame) {
        FBorderRect = frame.BorderRect;
        FDrawRect = frame.DrawRect;
    }
};

TppGraphicsRendererText::TppGraphicsRendererText() = default;
TppGraphicsRendererText::~TppGraphicsRendererText() = default;

// Built once on first call; it ties this renderer to TppDrawText's class info, and its factory
// makes a fresh renderer each time.
const TppGraphicsRendererClass& TppGraphicsRendererText::StaticRendererClass() {
    static const TppGraphicsRendererClass rendererClass{
        "TppGraphicsRendererText", &TppDrawText::StaticClassInfo(),
        [] { return std::unique_ptr<TppGraphicsRendererBase>(new TppGraphicsRendererText()); }};
    return rendererClass;
}

void TppGraphicsRendererText::CreateDrawInfo() {
    // Unchecked cast: the command must be a TppDrawText or a subclass of it.
    FDrawText = static_cast<TppDrawText*>(FDrawCommand);
    // Saved before anything touches the canvas, so that FreeDrawInfo can put it back after
    // DrawToCanvas overwrites it.
    FSaveTextAlign = FCanvas->TextAlign();
    FFrameInfo = std::make_unique<TFrameInfo>(*FDrawCommand, *FGraphicsContext);
    TTextContext context;
    context.TargetCanvas = FCanvas;
    context.PixelsPerInch = FGraphicsContext->PixelsPerInch();
    context.Scale = FGraphicsContext->Scale();
    context.Offset = FGraphicsContext->Offset();
    context.IsScreen = dynamic_cast<TppGraphicsContextScreen*>(FGraphicsContext) != nullptr;
    // The frame info must exist first, because its Frame() seeds the layout.
    FDrawInfoText =
        std::make_unique<TppDrawInfoText>(TextSourceOf(*FDrawText), context, FFrameInfo->Frame());
    // Without this write-back, DrawBorderLines would use the rectangles from before the layout
    // moved them.
    FFrameInfo->SetFrame(FDrawInfoText->Frame());
}

void TppGraphicsRendererText::FreeDrawInfo() {
    FDrawInfoText.reset();
    FFrameInfo.reset();
    if (FCanvas)
        FCanvas->SetTextAlign(FSaveTextAlign);
}

void TppGraphicsRendererText::DrawToCanvas() {
    Canvas& canvas = *FCanvas;
    TppDrawInfoText& info = *FDrawInfoText;
    const TTextSource& text = info.DrawText();
    const TTextFrame& frame = info.Frame();

    // The fill covers the border rectangle and uses the text's Color, not the font color.
    if (!text.Transparent)
        canvas.FillRect(frame.BorderRect, TLogBrush{BS_SOLID, static_cast<TColorRef>(text.Color)});
    // A null brush and transparent background mode stop glyph cells from painting over the fill.
    TLogBrush clear = canvas.Brush();
    clear.Style = BS_NULL;
    canvas.SetBrush(clear);
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetFont(info.Font().LogFont);
    canvas.SetTextColor(info.Font().Color);
    canvas.SetTextAlign(info.TextAlign());

    switch (info.Layout()) {
    case TTextLayout::tlLines:
        // This replaces the whole alignment set just above rather than adding a flag to it.
        if (text.RTLReading)
            canvas.SetTextAlign(TA_RTLREADING);
        for (int32_t i = 0; i < info.LineCount(); ++i) {
            const std::string line = info.TextLines(i);
            // Set again for every line because TextLines may justify the line, and measuring
            // changes the canvas' font.
            canvas.SetFont(info.Font().LogFont);
            const TRect& rect = info.TextRects(i);
            // Justified lines are drawn word by word at their own rectangles; tabbed lines use the
            // line's left edge as the tab origin.
            if (const TppTextAlignInfo* words = info.TextAlignObjects(i)) {
                for (size_t w = 0; w < words->FWordList.size(); ++w)
                    canvas.TextOut(words->FRectArray[w].Left, words->FRectArray[w].Top,
                                   words->FWordList[w]);
            } else if (line.find('\t') == std::string::npos) {
                canvas.TextOut(rect.Left, rect.Top, line);
            } else {
                canvas.TabbedTextOut(rect.Left, rect.Top, line, info.TabStops(), rect.Left);
            }
        }
        break;
    case TTextLayout::tlSingleLine:
        // An auto-sized text is drawn at the text rectangle's top without clipping.
        if (text.AutoSize) {
            canvas.TextOut(info.StartingHPos(), info.TextRect().Top, text.Text);
        } else if (FScaleFactor >= 0.15) {
            // Clipped to the command's box, as in print and PDF; a border's padding may take
            // more of the box than the text needs, and its descenders must not be cut there.
            canvas.ExtTextOut(info.StartingHPos(), info.StartingVPos(), ETO_CLIPPED,
                              &info.Frame().BorderRect, text.Text, {});
        } else {
            // Too small to clip without losing the text altogether.
            canvas.TextOut(info.StartingHPos(), info.StartingVPos(), text.Text);
        }
        break;
    case TTextLayout::tlRotatedSingle:
        TppRotatedText::TextOutRotate(canvas, info.Font(), info.RotatedOrigin().X,
                                      info.RotatedOrigin().Y, text.Angle, text.Text,
                                      info.TextRect(), text.AutoSize);
        break;
    case TTextLayout::tlRotatedLines:
        // Every line has its own origin and is drawn at LinesAngle, always with auto-size on.
        for (int32_t i = 0; i < info.LineCount(); ++i) {
            const TPoint origin = info.MultiLineRotatedOrigin()[size_t(i)];
            TppRotatedText::TextOutRotate(canvas, info.Font(), origin.X, origin.Y,
                                          info.LinesAngle(), info.TextLines(i), info.TextRect(),
                                          true);
        }
        break;
    }

    // Drawn after the text so the border lies on top of it.
    if (text.Border.Visible)
        FFrameInfo->DrawBorderLines(canvas);

    // Only screen draws store metrics. Multi-line layouts report one line's height, while other
    // layouts report the whole draw height; both are converted at the command's PPI and clamped to
    // 32 bits.
    if (dynamic_cast<TppGraphicsContextScreen*>(FGraphicsContext)) {
        const double ppi = FDrawText->CurrentPPI();
        const int32_t lineHeight =
            info.Layout() == TTextLayout::tlLines || info.Layout() == TTextLayout::tlRotatedLines
                ? info.LineHeight()
                : info.DrawHeight();
        StoreDeviceMetrics(*FDrawText, info.Font().LogFont.Height,
                           ClampToInt32(PixelsToMicrons(lineHeight, ppi)),
                           ClampToInt32(PixelsToMicrons(info.DrawWidth(), ppi)));
    }
}

} // namespace korvex
