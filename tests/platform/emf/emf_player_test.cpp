/*
 * Plays hand-built metafiles through EmfReader and EmfPlayer onto a white RasterCanvas and samples
 * pixels. Each PlayCase lists the records, the destination rectangle, and probe pixels with their
 * expected colours. The parameterised test builds a file with Emf(), requires the reader to report
 * no problems and the player to list no unhandled records, then checks the probes. The remaining
 * tests cover the caller's canvas state before and after playback, an opaque text background, and
 * a placeable Windows metafile. Probe values follow from mapping the 100 x 50 reference picture
 * onto the destination.
 */
#include "platform/emf/emf_player.h"

#include "emf_fixture.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/emf/emf_reader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korvex {
namespace {

using test::Bytes;
using test::Emf;
using test::Record;

// Colours use the 0x00BBGGRR layout, so red is in the low byte.
constexpr TColorRef kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kGreen = 0x00FF00,
                    kBlue = 0xFF0000;

// A solid brush record for the given object-table index; the player keeps it in that slot until it
// is selected.
std::vector<uint8_t> Brush(uint32_t index, TColorRef color) {
    return Record(39, Bytes().U32s({index, 0, color, 0}));
}
std::vector<uint8_t> Select(uint32_t index) {
    return Record(37, Bytes().U32(index));
}
std::vector<uint8_t> Rect(uint32_t type, int l, int t, int r, int b) {
    return Record(type, Bytes().U32s({l, t, r, b}));
}
// Stock objects are selected with an index that has the high bit set, not a table slot.
const auto kNullPen = Select(0x80000008);
const auto kRedBrush = Brush(1, kRed);

struct Probe {
    int X, Y;
    TColorRef Color;
};

struct PlayCase {
    const char* Name;
    std::vector<std::vector<uint8_t>> Records;
    TRect Dest;
    std::vector<Probe> Probes;
};

// The fixture picture is 100 x 50 pixels of its reference device (see emf_fixture.h).
std::vector<PlayCase> PlayCases() {
    std::vector<PlayCase> cases;
    std::vector<std::vector<uint8_t>> redRect = {kRedBrush, Select(1), kNullPen,
                                                 Rect(43, 10, 10, 30, 20)};
    cases.push_back({"ObjectTableBrush",
                     redRect,
                     {0, 0, 100, 50},
                     {{11, 11, kRed}, {27, 17, kRed}, {33, 15, kWhite}, {8, 15, kWhite}}});
    cases.push_back({"DestinationScalesFrame",
                     redRect,
                     {0, 0, 200, 100},
                     {{22, 22, kRed}, {57, 37, kRed}, {63, 30, kWhite}, {17, 30, kWhite}}});
    cases.push_back({"DestinationOffset",
                     redRect,
                     {50, 20, 150, 70},
                     {{61, 31, kRed}, {77, 37, kRed}, {57, 35, kWhite}, {83, 35, kWhite}}});
    cases.push_back({"StockNullBrushAndBlackPen",
                     {Select(0x80000005), Select(0x80000007), Rect(43, 10, 10, 30, 20)},
                     {0, 0, 100, 50},
                     {{10, 15, kBlack}, {20, 10, kBlack}, {20, 15, kWhite}}});
    cases.push_back(
        {"SaveRestoreUndoesMapping",
         {kRedBrush, Select(1), kNullPen, Record(33, Bytes()), Record(17, Bytes().U32(8)),
          Record(9, Bytes().U32s({1, 1})), Record(11, Bytes().U32s({2, 2})), Rect(43, 5, 5, 10, 10),
          Record(34, Bytes().I32(-1)), Rect(43, 40, 5, 45, 10)},
         {0, 0, 100, 50},
         {{11, 11, kRed}, {18, 18, kRed}, {8, 8, kWhite}, {41, 6, kRed}, {48, 8, kWhite}}});
    {
        Bytes xform;
        // The float bits are copied unchanged into 32-bit words: an identity matrix moved by (30,
        // 5).
        for (float f : {1.f, 0.f, 0.f, 1.f, 30.f, 5.f}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            xform.U32(bits);
        }
        xform.U32(2); // MWT_LEFTMULTIPLY
        cases.push_back(
            {"WorldTransformMoves",
             {kRedBrush, Select(1), kNullPen, Record(36, xform), Rect(43, 10, 10, 30, 20)},
             {0, 0, 100, 50},
             {{41, 16, kRed}, {57, 23, kRed}, {15, 15, kWhite}}});
    }
    cases.push_back(
        {"ClipRegionCopyAndReset",
         {kRedBrush, Select(1), kNullPen,
          Record(75, Bytes().U32s({48, 5, 32, 1, 1, 16, 0, 0, 20, 50, 0, 0, 20, 50})),
          Rect(43, 10, 5, 40, 15), Record(75, Bytes().U32s({0, 5})), Rect(43, 10, 30, 40, 40)},
         {0, 0, 100, 50},
         {{15, 10, kRed}, {25, 10, kWhite}, {15, 35, kRed}, {35, 35, kRed}}});
    cases.push_back(
        {"PatternBlitWithCurrentBrush",
         {Brush(1, kGreen), Select(1),
          Record(76, Bytes()
                         .U32s({0, 0, 9, 9, 60, 10, 10, 10, 0x00F00021, 0, 0})
                         .U32s({0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0}))},
         {0, 0, 100, 50},
         {{60, 10, kGreen}, {69, 19, kGreen}, {70, 19, kWhite}}});
    {
        // 1 x 2 pixels, 24 bits, bottom-up: the first row stored is the bottom one.
        Bytes p;
        // The 1 x 2 source is stretched to 10 x 20 at (10,10), so each source pixel covers ten
        // rows.
        p.U32s({0, 0, 9, 19, 10, 10, 0, 0, 1, 2, 80, 40, 120, 8, 0, 0x00CC0020, 10, 20});
        p.U32(40).I32(1).I32(2).U16(1).U16(24).U32s({0, 8, 0, 0, 0, 0});
        p.U8(0xFF).U8(0).U8(0).U8(0); // bottom row: blue
        p.U8(0).U8(0).U8(0xFF).U8(0); // top row: red
        cases.push_back(
            {"StretchDIBitsBottomUp",
             {Record(81, p)},
             {0, 0, 100, 50},
             {{10, 10, kRed}, {19, 19, kRed}, {10, 20, kBlue}, {19, 29, kBlue}, {20, 15, kWhite}}});
    }
    cases.push_back(
        {"PolyPolygonAndPolygon16",
         {kRedBrush, Select(1), kNullPen,
          Record(8, Bytes().U32s({0,  0,  0, 0,  2,  8, 4,  4, 0,  0,  10, 0,
                                  10, 10, 0, 10, 20, 0, 30, 0, 30, 10, 20, 10})),
          Record(86, Bytes().U32s({0, 0, 0, 0, 3}).I16(50).I16(0).I16(90).I16(0).I16(50).I16(40))},
         {0, 0, 100, 50},
         {{5, 5, kRed}, {25, 5, kRed}, {15, 5, kWhite}, {55, 5, kRed}, {85, 30, kWhite}}});
    {
        // A 2 x 2 checker, white at its top left; bottom-up rows padded to 8 bytes.
        Bytes p;
        p.U32s({1, 0, 32, 40, 72, 16});
        // Rows are 2 pixels x 3 bytes = 6 bytes, padded to 8 as DIB rows require.
        p.U32(40).I32(2).I32(2).U16(1).U16(24).U32s({0, 16, 0, 0, 0, 0});
        p.U8(0).U8(0).U8(0).U8(0xFF).U8(0xFF).U8(0xFF).U8(0).U8(0);
        p.U8(0xFF).U8(0xFF).U8(0xFF).U8(0).U8(0).U8(0).U8(0).U8(0);
        cases.push_back({"DibPatternBrush",
                         {Record(94, p), Select(1), kNullPen, Rect(43, 10, 10, 30, 20)},
                         {0, 0, 100, 50},
                         {{12, 12, kWhite},
                          {13, 12, kBlack},
                          {12, 13, kBlack},
                          {13, 13, kWhite},
                          {27, 17, kWhite},
                          {26, 17, kBlack}}});
    }
    // Prepends the red brush and null pen, so each mapping case only lists its own records.
    auto mapped = [&](std::vector<std::vector<uint8_t>> mapping) {
        std::vector<std::vector<uint8_t>> r = {kRedBrush, Select(1), kNullPen};
        r.insert(r.end(), mapping.begin(), mapping.end());
        return r;
    };
    // 0.1 mm units with y upwards: at 1920 px / 508 mm, 53 units are 20 pixels.
    cases.push_back({"LowMetricFlipsY",
                     mapped({Record(17, Bytes().U32(2)), Rect(43, 53, -53, 132, -106)}),
                     {0, 0, 100, 50},
                     {{22, 22, kRed}, {47, 38, kRed}, {52, 30, kWhite}, {30, 17, kWhite}}});
    // The window of 100,100 against a viewport of 50,20 uses the smaller factor, 0.2, on both
    // axes. The rectangle 50..150 therefore becomes 10..30 on both axes rather than being squashed
    // vertically.
    cases.push_back({"IsotropicKeepsAspect",
                     mapped({Record(17, Bytes().U32(7)), Record(9, Bytes().U32s({100, 100})),
                             Record(11, Bytes().U32s({50, 20})), Rect(43, 50, 50, 150, 150)}),
                     {0, 0, 100, 50},
                     {{12, 12, kRed}, {28, 28, kRed}, {40, 20, kWhite}, {20, 32, kWhite}}});
    // Scaling the window extent by 1/2 turns 10,10 into 5,5 against a 10,10 viewport, so the
    // rectangle 5..10 is drawn at 10..20.
    cases.push_back({"ScaleWindowExtent",
                     mapped({Record(17, Bytes().U32(8)), Record(9, Bytes().U32s({10, 10})),
                             Record(11, Bytes().U32s({10, 10})),
                             Record(32, Bytes().U32s({1, 2, 1, 2})), Rect(43, 5, 5, 10, 10)}),
                     {0, 0, 100, 50},
                     {{11, 11, kRed}, {18, 18, kRed}, {22, 22, kWhite}, {8, 8, kWhite}}});
    cases.push_back({"SetPixel",
                     {Record(15, Bytes().U32s({70, 30, kGreen}))},
                     {0, 0, 100, 50},
                     {{70, 30, kGreen}, {71, 30, kWhite}, {70, 31, kWhite}}});
    return cases;
}

class EmfPlayerPixels : public testing::TestWithParam<PlayCase> {};

TEST_P(EmfPlayerPixels, DrawsAsPlayback) {
    const auto& c = GetParam();
    EmfReader reader(Emf(c.Records));
    // Problems() is indexed only for the failure message; the stream is built only when the
    // assertion fails, so the index is not reached on success.
    ASSERT_TRUE(reader.Problems().empty()) << reader.Problems()[0].Reason;
    // The canvas is 200 x 100 so the largest destination above fits on it.
    RasterCanvas canvas(200, 100);
    canvas.Clear(kWhite);
    EmfPlayer player(reader);
    player.Play(canvas, c.Dest);
    EXPECT_TRUE(player.Unhandled().empty()) << player.Unhandled()[0];
    for (const auto& p : c.Probes)
        EXPECT_EQ(canvas.PixelColor(p.X, p.Y), p.Color) << "at " << p.X << "," << p.Y;
}

INSTANTIATE_TEST_SUITE_P(Records, EmfPlayerPixels, testing::ValuesIn(PlayCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The caller's state comes back; the caller's clip confines even a region copy of the picture;
// records that cannot be played are listed and skipped.
TEST(EmfPlayer, KeepsCallerStateAndReportsSkippedRecords) {
    // The brush in slot 1 is deleted after being selected, then selected again, which fails. A
    // rectangle covering the picture follows, and then a restore by -3 beyond the saved states. A
    // clip path over the picture comes next, and a green brush fills the lower part.
    EmfReader reader(
        Emf({kRedBrush, Select(1), kNullPen,
             Record(75, Bytes().U32s({48, 5, 32, 1, 1, 16, 0, 0, 100, 50, 0, 0, 100, 50})),
             Record(40, Bytes().U32(1)), Select(1), Record(23, Bytes().U32(0)),
             Rect(43, 0, 0, 100, 50), Record(34, Bytes().I32(-3)),
             // A clip path covering the picture, then a green fill.
             Record(59, Bytes()), Rect(43, 0, 0, 100, 50), Record(60, Bytes()),
             Record(67, Bytes().U32(5)), Brush(2, kGreen), Select(2), Rect(43, 0, 20, 100, 50)}));
    RasterCanvas canvas(100, 50);
    canvas.Clear(kWhite);
    TLogBrush blue;
    blue.Color = kBlue;
    canvas.SetBrush(blue);
    // The caller's clip keeps everything to x < 50, even the picture's own region copy that covers
    // all 100 pixels.
    canvas.IntersectClipRect(0, 0, 50, 50);
    EmfPlayer player(reader);
    player.Play(canvas, TRect{0, 0, 100, 50});

    EXPECT_EQ(canvas.PixelColor(10, 10), kRed); // the brush deleted after selection still paints
    EXPECT_EQ(canvas.PixelColor(60, 10), kWhite);
    EXPECT_EQ(canvas.PixelColor(10, 30), kGreen);
    EXPECT_EQ(canvas.PixelColor(60, 30), kWhite); // the clip path did not widen the caller's clip
    // After playback the canvas has the caller's blue brush and clip back, not the picture's.
    EXPECT_EQ(canvas.Brush(), blue);
    TRegion clip;
    ASSERT_TRUE(canvas.ClipRegion(clip));
    EXPECT_EQ(clip.Bounds(), (TRect{0, 0, 50, 50}));
    // Three records are skipped, each listed by its record name and a reason, and the rest are
    // still played.
    ASSERT_EQ(player.Unhandled().size(), 3u);
    EXPECT_NE(player.Unhandled()[0].find("EMR_SELECTOBJECT: object slot 1 is empty"),
              std::string::npos);
    EXPECT_NE(player.Unhandled()[1].find("EMR_SETCOLORADJUSTMENT"), std::string::npos);
    EXPECT_NE(player.Unhandled()[2].find("EMR_RESTOREDC: no saved state -3"), std::string::npos);
}

TEST(EmfPlayer, OpaqueTextPaintsItsBackgroundRectangle) {
    Bytes font;
    // A logical font record with height -12, weight 400, and a face name padded to 32 UTF-16
    // characters.
    font.U32(1).I32(-12).U32s({0, 0, 0, 400}).U32s({0, 0});
    font.Utf16(u"Liberation Sans").Zeros(64 - 30);
    Bytes text;
    // The text record's bounds and its opaque rectangle are both 50,5-90,45.
    text.U32s({50, 5, 90, 45, 1, 0, 0, 55, 10, 1, 76, 2, 50, 5, 90, 45, 0});
    text.Utf16(u".").Zeros(2);
    EmfReader reader(
        Emf({Record(82, font), Select(1), Record(25, Bytes().U32(kGreen)), Record(84, text)}));
    RasterCanvas canvas(100, 50);
    canvas.Clear(kWhite);
    EmfPlayer player(reader);
    player.Play(canvas, TRect{0, 0, 100, 50});
    EXPECT_TRUE(player.Unhandled().empty());
    // The background colour set just before the text fills the whole rectangle, not only the glyph
    // cell.
    EXPECT_EQ(canvas.PixelColor(88, 42), kGreen);
    EXPECT_EQ(canvas.PixelColor(51, 6), kGreen);
    EXPECT_EQ(canvas.PixelColor(48, 6), kWhite);
}

// A placeable Windows metafile plays through the same path: its bounding box (2 x 1 inches at
// 1000 units per inch) maps onto the destination.
TEST(EmfPlayer, PlaysPlaceableWindowsMetafile) {
    Bytes body;
    // Windows metafile records give their size in 16-bit words: 3 words of header plus the
    // parameters.
    auto wmf = [&](uint16_t function, Bytes params) {
        body.U32(uint32_t(3 + params.Size() / 2)).U16(function).Append(params.Data());
    };
    wmf(0x02FC, Bytes().U16(0).U32(kRed).U16(0));             // CREATEBRUSHINDIRECT
    wmf(0x012D, Bytes().U16(0));                              // SELECTOBJECT
    wmf(0x041B, Bytes().I16(1000).I16(1000).I16(500).I16(0)); // RECTANGLE 0,500-1000,1000
    // A three-word record with function 0 ends the record list.
    body.U32(3).U16(0);
    Bytes file;
    // The placeable header gives a bounding box of 0,0-2000,1000 at 1000 units per inch. On the
    // 100 x 50 destination that is a factor of 0.05.
    file.U32(0x9AC6CDD7).U16(0).I16(0).I16(0).I16(2000).I16(1000).U16(1000).U32(0).U16(0);
    // The standard header gives the header size as 9 words and the file size in words, counting
    // the records after it.
    file.U16(1).U16(9).U16(0x0300).U32(uint32_t(9 + body.Size() / 2)).U16(1).U32(0).U16(0);
    file.Append(body.Data());
    EmfReader reader(file.Data());
    RasterCanvas canvas(100, 50);
    canvas.Clear(kWhite);
    EmfPlayer player(reader);
    player.Play(canvas, TRect{0, 0, 100, 50});
    EXPECT_TRUE(player.Unhandled().empty());
    // The rectangle 0,500-1000,1000 maps to x 0..50 and y 25..50, so (5,30) and (45,45) are red
    // while (5,20) and (55,30) stay white.
    EXPECT_EQ(canvas.PixelColor(5, 30), kRed);
    EXPECT_EQ(canvas.PixelColor(45, 45), kRed);
    EXPECT_EQ(canvas.PixelColor(5, 20), kWhite);
    EXPECT_EQ(canvas.PixelColor(55, 30), kWhite);
}

} // namespace
} // namespace korvex
