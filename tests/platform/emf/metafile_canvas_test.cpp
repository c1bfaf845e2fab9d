#include "platform/emf/metafile_canvas.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvex {
namespace {

constexpr int32_t kWidth = 240, kHeight = 160;
constexpr TColorRef kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

TLogPen Pen(uint32_t style, int32_t width, TColorRef color) {
    TLogPen pen;
    pen.Style = style;
    pen.Width = width;
    pen.Color = color;
    return pen;
}

TLogBrush Brush(uint32_t style, TColorRef color, uint32_t hatch = 0) {
    TLogBrush brush;
    brush.Style = style;
    brush.Color = color;
    brush.Hatch = hatch;
    return brush;
}

// A drawing that touches each kind of call a report page makes on a canvas.
void DrawScene(Canvas& c) {
    c.SetPen(Pen(PS_SOLID, 1, 0));
    c.SetBrush(Brush(BS_SOLID, kRed));
    c.Rectangle(10, 10, 60, 40);
    c.SetPen(Pen(PS_DASH, 1, kBlue));
    c.MoveTo(10, 50);
    c.LineTo(120, 50);
    c.SetPen(Pen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 5, kGreen));
    c.MoveTo(10, 60);
    c.LineTo(120, 60);
    c.SetPen(Pen(PS_NULL, 0, 0));
    c.SetBrush(Brush(BS_HATCHED, kBlue, HS_CROSS));
    c.Ellipse(130, 10, 200, 60);
    const TPoint triangle[] = {{70, 70}, {110, 70}, {90, 100}};
    c.SetBrush(Brush(BS_SOLID, kGreen));
    c.Polygon(triangle);
    c.FillRect(TRect{200, 70, 230, 90}, Brush(BS_SOLID, kBlue));

    c.SaveDC();
    c.IntersectClipRect(10, 110, 40, 150);
    c.SetBrush(Brush(BS_SOLID, kRed));
    c.FillRect(TRect{0, 100, 80, 160});
    c.RestoreDC(-1);

    c.SaveDC();
    c.SetGraphicsMode(GM_ADVANCED);
    TXForm shift;
    shift.eDx = 100;
    shift.eDy = 100;
    c.ModifyWorldTransform(shift, MWT_LEFTMULTIPLY);
    c.SetPen(Pen(PS_SOLID, 1, kRed));
    c.SetBrush(Brush(BS_NULL, 0));
    c.Rectangle(0, 0, 30, 20);
    c.RestoreDC(-1);

    // A 2 x 2 bitmap stretched, and a transparent blit whose white pixels let the page through.
    const uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    TPixelView view{pixels, 2, 2, 2};
    c.StretchBlt(TRect{150, 100, 170, 120}, view, TRect{0, 0, 2, 2}, SRCCOPY);
    c.SetBrush(Brush(BS_SOLID, kGreen));
    c.FillRect(TRect{180, 100, 200, 120});
    c.TransparentBlt(TRect{180, 100, 200, 120}, view, TRect{0, 0, 2, 2}, kWhite);
    c.GradientFill(TRect{140, 130, 230, 150}, kRed, kBlue, GRADIENT_FILL_RECT_H);

    // A pattern brush: a 2 x 2 checker repeated from the brush origin.
    auto checker = std::make_shared<Bitmap>(2, 2, 0xFFFFFFFF);
    checker->MutablePixels()[0] = 0xFF000000;
    checker->MutablePixels()[3] = 0xFF000000;
    TLogBrush patterned = Brush(BS_DIBPATTERNPT, 0);
    patterned.Pattern = checker;
    c.SetBrush(patterned);
    c.SetPen(Pen(PS_NULL, 0, 0));
    c.Rectangle(205, 20, 235, 50);

    TLogFont font;
    font.Height = -14;
    font.FaceName = "Liberation Sans";
    c.SetFont(font);
    c.SetTextColor(kBlue);
    c.SetBkMode(TRANSPARENT);
    c.TextOut(70, 110, "Korvex");
}

std::unique_ptr<RasterCanvas> Direct() {
    auto canvas = std::make_unique<RasterCanvas>(kWidth, kHeight);
    canvas->Clear(kWhite);
    DrawScene(*canvas);
    return canvas;
}

std::unique_ptr<RasterCanvas> Replayed(std::vector<std::string>* unhandled = nullptr) {
    MetafileCanvas recorder(kWidth, kHeight);
    DrawScene(recorder);
    std::vector<uint8_t> emf = recorder.Finish();
    EmfReader reader(emf);
    EXPECT_TRUE(reader.Problems().empty()) << reader.Problems()[0].Reason;
    auto canvas = std::make_unique<RasterCanvas>(kWidth, kHeight);
    canvas->Clear(kWhite);
    EmfPlayer player(reader);
    player.Play(*canvas, TRect{0, 0, kWidth, kHeight});
    if (unhandled)
        *unhandled = player.Unhandled();
    return canvas;
}

// Recording and playing back gives the pixels of drawing directly. Whole-image comparison,
// because the whole image is the behaviour here; the tolerance covers antialiased glyph edges
// and the rounding of the frame (its 0.01 mm units are not whole pixels at 96 dpi).
TEST(MetafileCanvas, PlaybackMatchesDirectDrawing) {
    auto direct = Direct();
    std::vector<std::string> unhandled;
    auto replayed = Replayed(&unhandled);
    EXPECT_TRUE(unhandled.empty()) << unhandled[0];
    int differing = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (direct->PixelColor(x, y) != replayed->PixelColor(x, y))
                ++differing;
    EXPECT_LE(differing, kWidth * kHeight / 1000) << "pixels differing: " << differing;

    // The pixels that prove the rules, on the replayed image.
    struct Probe {
        int X, Y;
        TColorRef Color;
    } probes[] = {
        {10, 10, 0},          {59, 39, 0},        {60, 40, kWhite},
        {30, 25, kRed},                                         // outline inside
        {119, 60, kGreen},    {90, 80, kGreen},                 // geometric pen, polygon
        {20, 130, kRed},      {50, 130, kWhite},                // clipped fill
        {100, 100, kRed},     {115, 110, kWhite},               // transformed outline
        {150, 100, 0x0000FF}, {169, 119, kWhite},               // stretched bitmap
        {181, 101, 0x0000FF}, {198, 118, kGreen},               // transparent blit
        {215, 80, kBlue},                                       // FillRect with a given brush
        {210, 30, 0},         {211, 30, kWhite},  {211, 31, 0}, // pattern brush
    };
    for (const auto& p : probes)
        EXPECT_EQ(replayed->PixelColor(p.X, p.Y), direct->PixelColor(p.X, p.Y))
            << "at " << p.X << "," << p.Y;
    for (const auto& p : probes)
        EXPECT_EQ(replayed->PixelColor(p.X, p.Y), p.Color) << "at " << p.X << "," << p.Y;
    // The gradient runs from red on the left to blue on the right.
    EXPECT_GT(GetRValue(replayed->PixelColor(141, 140)), 240);
    EXPECT_GT(GetBValue(replayed->PixelColor(228, 140)), 240);
}

// Text laid out by the canvas itself (DrawText, tabbed text) comes out of the metafile where the
// canvas puts it.
TEST(MetafileCanvas, FormattedTextPlaysBackInPlace) {
    auto scene = [](Canvas& c) {
        TLogFont font;
        font.Height = -13;
        font.FaceName = "Liberation Sans";
        c.SetFont(font);
        c.SetTextColor(0);
        c.SetBkMode(TRANSPARENT);
        TRect box{10, 10, 120, 80};
        c.DrawText("Right aligned words wrap inside the box", box,
                   DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX);
        TRect single{130, 10, 230, 60};
        c.DrawText("&Centre", single, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        const int32_t stops[] = {60};
        c.TabbedTextOut(10, 100, "a\tb\tc", stops, 10);
    };
    RasterCanvas direct(kWidth, kHeight);
    direct.Clear(kWhite);
    scene(direct);
    MetafileCanvas recorder(kWidth, kHeight);
    scene(recorder);
    EmfReader reader(recorder.Finish());
    RasterCanvas replayed(kWidth, kHeight);
    replayed.Clear(kWhite);
    EmfPlayer player(reader);
    player.Play(replayed, TRect{0, 0, kWidth, kHeight});
    int differing = 0, inked = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            differing += direct.PixelColor(x, y) != replayed.PixelColor(x, y);
            inked += direct.PixelColor(x, y) != kWhite;
        }
    EXPECT_GT(inked, 200);
    EXPECT_LE(differing, inked / 50) << "pixels differing: " << differing;
}

// The recorder paints nothing itself, yet its state follows every call as a canvas that draws:
// the current position after the calls that move it, paths built from shapes and text, a path
// kept across drawing between EndPath and its use, and clips made from rectangles and paths.
TEST(MetafileCanvas, StateFollowsTheCallsWithoutPainting) {
    TLogFont font;
    font.Height = -14;
    font.FaceName = "Liberation Sans";
    const TPoint curve[] = {{30, 10}, {60, 40}, {90, 20}};
    const TPoint zigzag[] = {{100, 30}, {120, 10}, {140, 30}};
    const TPoint two[] = {{5, 5}, {6, 6}};
    struct Step {
        const char* Name;
        std::function<void(Canvas&)> Call;
    } steps[] = {
        {"LineTo", [](Canvas& c) { c.MoveTo(3, 4), c.LineTo(50, 60); }},
        {"PolylineTo", [&](Canvas& c) { c.PolylineTo(zigzag); }},
        {"PolyBezierTo", [&](Canvas& c) { c.PolyBezierTo(curve); }},
        {"PolyBezierTo, incomplete", [&](Canvas& c) { c.PolyBezierTo(two); }},
        {"ArcTo", [](Canvas& c) { c.ArcTo(20, 20, 120, 100, 120, 60, 70, 20); }},
        {"AngleArc", [](Canvas& c) { c.AngleArc(100, 80, 30, 10.0f, 200.0f); }},
        {"text moving the position",
         [&](Canvas& c) {
             c.SetFont(font);
             c.SetTextAlign(TA_UPDATECP);
             c.TextOut(0, 0, "Korvex");
             c.SetTextAlign(TA_RIGHT | TA_UPDATECP);
             c.TextOut(0, 0, "ab");
             c.SetTextAlign(TA_LEFT | TA_TOP);
             c.TextOut(200, 150, "stays");
         }},
        {"clip rectangles in a transformed space",
         [](Canvas& c) {
             c.SetMapMode(MM_ANISOTROPIC);
             c.SetWindowExt(100, 100);
             c.SetViewportExt(200, -150);
             c.SetViewportOrg(0, 150);
             c.IntersectClipRect(5, 5, 110, 90);
             c.ExcludeClipRect(20, 20, 40, 60);
             c.SetViewportOrg(0, 0);
             c.SetMapMode(MM_TEXT);
         }},
        {"path from lines and shapes, drawn over before it clips",
         [](Canvas& c) {
             c.BeginPath();
             c.MoveTo(10, 10);
             c.LineTo(200, 30);
             c.LineTo(60, 140);
             c.CloseFigure();
             c.Ellipse(150, 60, 230, 150);
             c.EndPath();
             c.LineTo(5, 150);
             c.AngleArc(40, 40, 20, 0.0f, 90.0f);
             c.SelectClipPath(RGN_AND);
         }},
        {"stroked path is used up",
         [](Canvas& c) {
             c.BeginPath();
             c.Rectangle(0, 0, 20, 20);
             c.EndPath();
             c.StrokePath();
             c.SelectClipPath(RGN_COPY);
         }},
        {"path from text",
         [&](Canvas& c) {
             c.SetFont(font);
             c.BeginPath();
             c.TextOut(20, 40, "Kv");
             c.EndPath();
             c.SelectClipPath(RGN_COPY);
         }},
    };
    RasterCanvas direct(kWidth, kHeight);
    MetafileCanvas recorder(kWidth, kHeight);
    TRegion expected, actual;
    for (const Step& step : steps) {
        step.Call(direct);
        step.Call(recorder);
        EXPECT_EQ(recorder.CurrentPosition(), direct.CurrentPosition()) << step.Name;
        const bool clipped = direct.ClipRegion(expected);
        ASSERT_EQ(recorder.ClipRegion(actual), clipped) << step.Name;
        if (clipped) {
            EXPECT_EQ(actual, expected) << step.Name;
        }
    }
    // The path clips the picture: the last clip is the text's outline, neither empty nor all.
    ASSERT_TRUE(direct.ClipRegion(expected));
    EXPECT_FALSE(expected.IsEmpty());
    EXPECT_LT(expected.Bounds().Width(), 60);
}

// The metafile's header describes the reference device and the picture's size; the canvas
// answers state queries like the device it records for; objects no longer used are deleted.
TEST(MetafileCanvas, HeaderAndObjectsFollowTheReferenceDevice) {
    MetafileCanvas recorder(300, 150, 300, 300);
    EXPECT_EQ(recorder.DeviceCaps().PixelsPerInchX, 300);
    EXPECT_EQ(recorder.DeviceCaps().Width, 300);
    recorder.SetMapMode(MM_LOMETRIC);
    EXPECT_EQ(recorder.LogicalToDevice(TPoint{254, -254}), (TPoint{300, 300}));
    for (TColorRef c : {kRed, kGreen, kBlue}) {
        recorder.SetBrush(Brush(BS_SOLID, c));
        recorder.Rectangle(0, 0, 100, -100);
    }
    EmfReader reader(recorder.Finish());
    const auto& h = reader.Header();
    EXPECT_EQ(h.Bounds, (EmfRect{0, 0, 299, 149}));
    EXPECT_EQ(h.Frame, (EmfRect{0, 0, 2540, 1270}));       // 1 x 0.5 inch
    EXPECT_EQ(h.Device.Cx * 254, h.Millimeters.Cx * 3000); // 300 pixels per inch
    int creates = 0, deletes = 0;
    for (const auto& r : reader.Records()) {
        creates += r.Type == emr::CREATEBRUSHINDIRECT;
        deletes += r.Type == emr::DELETEOBJECT;
    }
    EXPECT_EQ(creates, 3);
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(h.Handles, 5); // pen, font and at most two brushes alive at once, plus slot 0
    EXPECT_THROW(recorder.Rectangle(0, 0, 1, 1), EKorvexError);
}

} // namespace
} // namespace korvex
