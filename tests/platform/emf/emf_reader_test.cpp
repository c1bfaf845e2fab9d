/*
 * Feeds hand-built byte streams to EmfReader and checks what it parses: the header's fields, one
 * record per type in the good table, refusals with a located reason in the bad table, input that
 * is no metafile at all, the stop at the stored byte count, and a placeable Windows metafile
 * translated into enhanced records. Record wraps a payload in a record header, and Emf puts
 * records between an 88-byte header and an EOF record. Each parsed picture therefore has the
 * header as record 0 and EOF last. Recoverable faults land in Problems with their offset, and
 * unreadable input throws EReadError.
 */
#include "platform/emf/emf_reader.h"

#include "emf_fixture.h"
#include "platform/core/errors.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::Bytes;
using test::Emf;
using test::Record;

// A 2x1 24-bit DIB: 40-byte header, then 8 bytes of bits (one row padded to 4 bytes).
std::vector<uint8_t> TinyDibInfo() {
    // Header size 40, width 2, height 1, one plane, 24 bits per pixel, then six u32s whose second,
    // the image size, is 8: two 3-byte pixels padded to one 4-byte row.
    Bytes b;
    b.U32(40).I32(2).I32(1).U16(1).U16(24).U32s({0, 8, 0, 0, 0, 0});
    return b.Data();
}
// Two 3-byte pixels plus 2 padding bytes fill the single 8-byte row the header promises.
const std::vector<uint8_t> kTinyBits = {0, 0, 255, 255, 255, 255, 0, 0};

TEST(EmfReader, ReadsHeaderFields) {
    Bytes h;
    // Record type 1 is the header; its size is 108 bytes of fixed fields plus 12 bytes of
    // description (5 UTF-16 units and 2 padding bytes).
    h.U32(1).U32(108 + 12);
    // Bounds, then frame, each as left, top, right, bottom; the negative values are written
    // through unsigned fields and must read back signed.
    h.U32s({-5, -6, 200, 100, 10, 20, 5000, 2500});
    // The total byte count is the 120-byte header plus the 20-byte EOF record appended below, and
    // the record count 2 is header plus EOF; the test expects no problems, so these totals must
    // agree with the data.
    h.U32(0x464D4520).U32(0x10000).U32(108 + 12 + 20).U32(2).U16(7).U16(0);
    // Description count 5 at offset 108, right after the fixed fields, then the palette count, the
    // device size in pixels and millimetres, and the trailing fields ending in the size in
    // micrometres.
    h.U32s({5, 108, 0, 1024, 768, 320, 240, 0, 0, 0, 320000, 240000});
    // The description contains embedded NULs, so it is built with an explicit length of 5; the
    // reader must keep all five units rather than stop at the first NUL.
    h.Utf16(std::u16string(u"Kx\0y\0", 5)).Zeros(2); // description, padded to 4 bytes
    // Type 14 is the EOF record later found as records[1]: no palette entries, offset 16, and its
    // own size 20 (8 header bytes plus these 12) repeated last.
    h.Append(Record(14, Bytes().U32s({0, 16, 20})));

    EmfReader reader(h.Data());
    const auto& hd = reader.Header();
    EXPECT_EQ(reader.SourceFormat(), EmfSourceFormat::Enhanced);
    EXPECT_EQ(hd.Bounds, (EmfRect{-5, -6, 200, 100}));
    EXPECT_EQ(hd.Frame, (EmfRect{10, 20, 5000, 2500}));
    EXPECT_EQ(hd.Handles, 7);
    EXPECT_EQ(hd.Device, (EmfSize{1024, 768}));
    EXPECT_EQ(hd.Millimeters, (EmfSize{320, 240}));
    EXPECT_EQ(hd.Description, std::u16string(u"Kx\0y\0", 5));
    // Record 0 is the header itself, so header plus EOF make two records.
    ASSERT_EQ(reader.Records().size(), 2u);
    EXPECT_EQ(reader.Records()[1].Type, emr::EOF_);
    EXPECT_TRUE(reader.Problems().empty());
}

// One table row: the payload built by Record, and the single record the reader must produce from
// it; Name becomes the test's name.
struct GoodCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    EmfRecord Expected;
};

std::vector<GoodCase> GoodCases() {
    std::vector<GoodCase> cases;
    // Bounds 1,2,30,40, count 3, then three 16-bit points; the reader widens them to 32-bit points
    // and keeps the signs of -30 and -6.
    cases.push_back(
        {"Polygon16WidensPoints",
         Record(86, Bytes().U32s({1, 2, 30, 40, 3}).I16(1).I16(2).I16(-30).I16(40).I16(5).I16(-6)),
         {86, EmfPolyRecord{{1, 2, 30, 40}, {{1, 2}, {-30, 40}, {5, -6}}}}});
    // Bounds, 2 polylines, 3 points in all, per-polyline counts 2 and 1, then the 3 points; the
    // counts add up to the total, so the record is accepted.
    cases.push_back({"PolyPolyline",
                     Record(7, Bytes().U32s({0, 0, 9, 9, 2, 3, 2, 1, 0, 0, 9, 9, 5, 5})),
                     {7, EmfPolyPolyRecord{{0, 0, 9, 9}, {2, 1}, {{0, 0}, {9, 9}, {5, 5}}}}});
    // The high bit marks a stock object; 0x80000005 passes the stock check that refuses 0x80000020
    // in the bad table, and the raw value is kept.
    cases.push_back({"SelectStockObject",
                     Record(37, Bytes().U32(0x80000005)),
                     {37, EmfValueRecord{0x80000005}}});
    // Object index 3, style 2, width 7, a second width 0, then the colour; the expected record has
    // no member for the second width, so it is dropped.
    cases.push_back({"CreatePenTakesWidthX",
                     Record(38, Bytes().U32s({3, 2, 7, 0, 0x0000FF})),
                     {38, EmfCreatePenRecord{3, 2, 7, 0x0000FF}}});
    // Index 2, four zero bitmap offsets and sizes, pen style, width 5, brush style, colour and
    // hatch, then 2 style entries, 6 and 3; with no bitmap the last member stays empty.
    cases.push_back(
        {"ExtCreatePenWithStyleEntries",
         Record(95, Bytes().U32s({2, 0, 0, 0, 0, 0x00010007, 5, 0, 0x00FF00, 0, 2, 6, 3})),
         {95, EmfExtCreatePenRecord{2, 0x00010007, 5, 0, 0x00FF00, 0, {6, 3}, {}}}});
    {
        // Only the fields the payload below sets are filled; the expected face name is just
        // "Arial", although NULs follow it in the file.
        EmfLogFont font;
        font.Height = -13;
        font.Weight = 700;
        font.Italic = 1;
        font.CharSet = 0;
        font.FaceName = u"Arial";
        Bytes p;
        // Object index 1, height -13, width, escapement and orientation 0, weight 700, then the
        // italic, underline, strike-out and charset bytes, and four more zero bytes.
        p.U32(1).I32(-13).U32s({0, 0, 0, 700}).U8(1).U8(0).U8(0).U8(0).U32(0);
        // Five UTF-16 units take 10 bytes; 54 zero bytes fill the 64-byte face name field.
        p.Utf16(u"Arial").Zeros(64 - 10);
        // 92 is the size of the logical font written above (28 bytes of fixed fields plus the
        // 64-byte face), not counting the object index.
        p.Zeros(320 - 92); // the rest of an extended logical font, ignored
        cases.push_back(
            {"ExtCreateFontFaceStopsAtNul", Record(82, p), {82, EmfCreateFontRecord{1, font}}});
    }
    {
        EmfTextRecord text;
        text.Bounds = {1, 2, 3, 4};
        text.GraphicsMode = 1;
        text.Reference = {10, 20};
        text.Options = emr::ETO_OPAQUE;
        text.Rect = {10, 20, 50, 35};
        text.Text = u"Ab\u20AC";
        text.Dx = {7, 8, 9};
        Bytes p;
        // Bounds, graphics mode 1, two zero scale fields, reference 10,20, 3 characters at offset
        // 76, options, the opaque rectangle, and spacing at offset 84. Offsets count from the
        // record start: 8 header bytes plus these 17 fields make 76, and 3 UTF-16 units plus 2
        // padding bytes bring the spacing to 84.
        p.U32s({1, 2, 3, 4, 1, 0, 0, 10, 20, 3, 76, emr::ETO_OPAQUE, 10, 20, 50, 35, 84});
        p.Utf16(u"Ab\u20AC").Zeros(2).U32s({7, 8, 9});
        cases.push_back({"ExtTextOutWithSpacing", Record(84, p), {84, text}});
        // The same record is reused for the one-byte case: no options, so the rectangle is
        // expected empty, and a spacing offset of 0 means no spacing.
        text.Text = u"\u20AC!";
        text.Dx = {};
        text.Options = 0;
        text.Rect = {};
        Bytes a;
        // Type 83 holds one byte per character: 2 characters at offset 76, zero options, rectangle
        // and spacing offset.
        a.U32s({1, 2, 3, 4, 1, 0, 0, 10, 20, 2, 76, 0, 0, 0, 0, 0, 0});
        // Byte 0x80 must come back as the euro sign of Windows-1252; 2 zero bytes pad the text to
        // 4 bytes.
        a.U8(0x80).U8('!').Zeros(2);
        cases.push_back({"ExtTextOutAnsiIsWindows1252", Record(83, a), {83, text}});
    }
    {
        EmfStretchDIBitsRecord r;
        r.Bounds = {0, 0, 19, 9};
        r.Dest = {0, 0};
        r.Src = {0, 0};
        r.SrcSize = {2, 1};
        r.Usage = 0;
        r.Rop = 0x00CC0020;
        r.DestSize = {20, 10};
        r.Dib = EmfDib{TinyDibInfo(), kTinyBits};
        Bytes p;
        // 8 header bytes plus 18 fields give 80, so the 40-byte bitmap header sits at 80 and the 8
        // bits at 120; source size 2x1, usage 0, then the raster operation and the destination
        // size 20x10.
        p.U32s({0, 0, 19, 9, 0, 0, 0, 0, 2, 1, 80, 40, 120, 8, 0, 0x00CC0020, 20, 10});
        p.Append(TinyDibInfo()).Append(kTinyBits);
        cases.push_back({"StretchDIBitsCopiesBitmap", Record(81, p), {81, r}});
    }
    // Region data of 64 bytes: a 32-byte region header (size 32, type 1, count 2, 32 rectangle
    // bytes, bound 0,0,20,20) and two 16-byte rectangles. Only the mode and the rectangles are
    // kept.
    cases.push_back({"ExtSelectClipRegionRects",
                     Record(75, Bytes().U32s({64, 5, 32, 1, 2, 32, 0, 0, 20, 20, 0, 0, 10, 10, 10,
                                              10, 20, 20})),
                     {75, EmfClipRegionRecord{5, {{0, 0, 10, 10}, {10, 10, 20, 20}}}}});
    // A data size of 0 gives an empty rectangle list, which is accepted rather than reported.
    cases.push_back({"ExtSelectClipRegionReset",
                     Record(75, Bytes().U32s({0, 5})),
                     {75, EmfClipRegionRecord{5, {}}}});
    // A negative x goes through an unsigned field and must read back as signed.
    cases.push_back({"SetPixel",
                     Record(15, Bytes().U32s({-3, 4, 0x123456})),
                     {15, EmfPixelRecord{{-3, 4}, 0x123456}}});
    cases.push_back({"ScaleWindowExtent",
                     Record(32, Bytes().U32s({1, 2, -3, 4})),
                     {32, EmfScaleRecord{1, 2, -3, 4}}});
    // Type 119 is not decoded, so its payload is kept byte for byte; the little-endian layout puts
    // 0xEF first.
    cases.push_back({"UnknownKeepsItsBytes",
                     Record(119, Bytes().U32s({0xDEADBEEF})),
                     {119, EmfUnknownRecord{{0xEF, 0xBE, 0xAD, 0xDE}}}});
    return cases;
}

class EmfReaderGood : public testing::TestWithParam<GoodCase> {};

// Emf places the single record between header and EOF, so the decoded record is at index 1.
TEST_P(EmfReaderGood, ParsesRecord) {
    const auto& c = GetParam();
    EmfReader reader(Emf({c.Bytes}));
    // gtest evaluates the streamed message only when the expectation fails, so Problems()[0] is
    // read only when at least one problem exists.
    EXPECT_TRUE(reader.Problems().empty()) << reader.Problems()[0].Reason;
    ASSERT_EQ(reader.Records().size(), 3u);
    EXPECT_EQ(reader.Records()[1], c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Records, EmfReaderGood, testing::ValuesIn(GoodCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// WalkContinues separates faults in the record framing (the first three cases), which end the
// walk, from faults in a record's contents, after which the next record is still read.
struct BadCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Reason; // part of the problem's text
    bool WalkContinues; // the EOF after the bad record is still read
};

std::vector<BadCase> BadCases() {
    // A size other than -1 replaces the record's size field, as the first three cases' reasons
    // show; -1 keeps the size that matches the payload.
    auto rec = [](uint32_t type, Bytes p, int64_t size = -1) { return Record(type, p, size); };
    // Worked numbers: PolyPolyCountsDisagree declares 3 points but its counts are 2 and 2;
    // TextOffsetIntoFixedFields puts the text at offset 8, inside the 76 bytes of fixed fields;
    // SpacingPastRecord's record is 80 bytes, so spacing at offset 80 cannot fit;
    // RegionCountTooLarge claims 9 rectangles (144 bytes) in 48 bytes of data;
    // BitmapSizeOverflow's offset 0xFFFFFFF0 plus size 0x20 passes 32 bits.
    std::vector<BadCase> cases = {
        {"SizeZero", rec(27, Bytes().U32s({1, 2}), 0), "smaller than a record header", false},
        {"SizeNotMultipleOf4", rec(27, Bytes().U32s({1, 2}), 14), "not a multiple of 4", false},
        {"SizePastEnd", rec(27, Bytes().U32s({1, 2}), 4000), "past the end", false},
        {"PointCountTooLarge", rec(3, Bytes().U32s({0, 0, 1, 1, 1000, 0, 0, 1, 1})),
         "point count 1000 disagrees with the record size", true},
        {"PolyPolyCountsDisagree", rec(8, Bytes().U32s({0, 0, 1, 1, 2, 3, 2, 2, 0, 0, 1, 1, 2, 2})),
         "add up to 4, not 3", true},
        {"PolyCountHuge", rec(86, Bytes().U32s({0, 0, 1, 1, 0xFFFFFFFF})), "disagrees", true},
        {"FieldsShorterThanLayout", rec(43, Bytes().U32s({0, 0})), "too short", true},
        {"TextOffsetOutside",
         rec(84, Bytes().U32s({0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 5000, 0, 0, 0, 0, 0, 0})),
         "text lies outside the record", true},
        {"TextOffsetIntoFixedFields",
         rec(84, Bytes().U32s({0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0})), "fixed fields",
         true},
        {"SpacingPastRecord",
         rec(84, Bytes().U32s({0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 76, 0, 0, 0, 0, 0, 80}).U32(0x410041)),
         "character spacing lies outside", true},
        {"BitmapBitsOutside",
         rec(81,
             Bytes()
                 .U32s({0, 0, 1, 1, 0, 0, 0, 0, 2, 1, 80, 40, 120, 0x7FFFFFF0, 0, 0xCC0020, 2, 1})
                 .Append(TinyDibInfo())),
         "bitmap bits lies outside", true},
        {"BitmapSizeOverflow",
         rec(81, Bytes().U32s(
                     {0, 0, 1, 1, 0, 0, 0, 0, 2, 1, 0xFFFFFFF0, 0x20, 0, 0, 0, 0xCC0020, 2, 1})),
         "bitmap header lies outside", true},
        {"CreateIndexOutOfTable", rec(39, Bytes().U32s({4, 0, 0, 0})),
         "object index 4 outside the object table of 4 slots", true},
        {"CreateIndexZero", rec(38, Bytes().U32s({0, 0, 1, 0, 0})), "object index 0", true},
        {"SelectIndexOutOfTable", rec(37, Bytes().U32(9)), "object index 9", true},
        {"UnknownStockObject", rec(37, Bytes().U32(0x80000020)), "unknown stock object", true},
        {"RegionCountTooLarge",
         rec(75, Bytes().U32s({48, 5, 32, 1, 9, 144, 0, 0, 1, 1, 0, 0, 1, 1})),
         "region rectangle count 9", true},
        {"RegionDataPastRecord", rec(75, Bytes().U32s({4096, 5, 32, 1, 0, 0})),
         "region data lies outside", true},
        {"SecondHeader", rec(1, Bytes().Zeros(80)), "second header", true},
        {"PatternBrushWithoutBitmap", rec(94, Bytes().U32s({1, 0, 0, 0, 0, 0})), "without a bitmap",
         true},
    };
    return cases;
}

class EmfReaderBad : public testing::TestWithParam<BadCase> {};

// A good record before and after the bad one: the first always survives, the last only when the
// walk can go on, and the problem names the reason.
TEST_P(EmfReaderBad, RefusesWithReason) {
    const auto& c = GetParam();
    // MOVETOEX (type 27) before and LINETO (type 54) after, the types the checks below look for.
    auto before = Record(27, Bytes().U32s({1, 2}));
    auto after = Record(54, Bytes().U32s({3, 4}));
    EmfReader reader(Emf({before, c.Bytes, after}));
    // Exactly one problem, even when the walk stops, so a walk cut short adds no second report for
    // the missing EOF.
    ASSERT_EQ(reader.Problems().size(), 1u);
    EXPECT_NE(reader.Problems()[0].Reason.find(c.Reason), std::string::npos)
        << reader.Problems()[0].Reason;
    // 88 is the header Emf writes, so the offset is the bad record's first byte, right after the
    // MOVETOEX record.
    EXPECT_EQ(reader.Problems()[0].Offset, 88u + before.size());
    const auto& records = reader.Records();
    // records[0] is the header; the record before the bad one must survive in every case.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1].Type, emr::MOVETOEX);
    if (c.WalkContinues) {
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[2], (EmfRecord{emr::LINETO, EmfPointRecord{{3, 4}}}));
        EXPECT_EQ(records[3].Type, emr::EOF_);
    } else {
        // A framing fault ends the walk, leaving only the header and the first record and no EOF.
        EXPECT_EQ(records.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, EmfReaderBad, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EmfReader, RefusesWhatIsNoMetafile) {
    // Empty input, 200 zero bytes, and a placeable key with nothing after it; none is a readable
    // picture.
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        std::vector<uint8_t>(200, 0),
        Bytes().U32s({0x9AC6CDD7, 0}).Data(), // placeable key, cut off
    };
    auto hugeHeader = Emf({});
    // Byte 4 is the low byte of the header's size field; 0xF0 claims 240 bytes, more than the
    // picture holds.
    hugeHeader[4] = 0xF0; // header size beyond the data
    inputs.push_back(hugeHeader);
    auto descOutside = Emf({});
    descOutside[60] = 4; // 4 description characters at offset 0 → into the fixed fields
    inputs.push_back(descOutside);
    // Each input must throw EReadError from the constructor; the streamed size tells which input
    // failed.
    for (const auto& in : inputs)
        EXPECT_THROW(EmfReader{in}, EReadError) << in.size();
}

TEST(EmfReader, StopsAtStoredByteCountAndEof) {
    auto data = Emf({Record(27, Bytes().U32s({1, 2}))});
    auto withTrailer = data;
    // Eight bytes after the EOF record must yield neither a record nor a problem, because the walk
    // ends at the stored byte count and at EOF.
    withTrailer.insert(withTrailer.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    EmfReader reader(withTrailer);
    EXPECT_TRUE(reader.Problems().empty());
    EXPECT_EQ(reader.Records().back().Type, emr::EOF_);

    // A picture cut inside its last record: what is there is read, the cut is reported.
    auto cut = data;
    // Dropping 12 bytes cuts into the 20-byte EOF record, so the header and MOVETOEX are still
    // read and the cut gives one problem.
    cut.resize(cut.size() - 12);
    EmfReader cutReader(cut);
    EXPECT_EQ(cutReader.Records().size(), 2u);
    ASSERT_EQ(cutReader.Problems().size(), 1u);
}

// A placeable Windows metafile as a report would carry it: 1000 units per inch, box 0,0-2000,1000.
std::vector<uint8_t> PlaceableWmf(const std::vector<std::vector<uint8_t>>& records,
                                  uint16_t objects) {
    // Placeable header: key, a 16-bit handle 0, box 0,0-2000,1000, 1000 units per inch, a reserved
    // u32 and a final 16-bit field, all left 0.
    Bytes b;
    b.U32(0x9AC6CDD7).U16(0).I16(0).I16(0).I16(2000).I16(1000).U16(1000).U32(0).U16(0);
    Bytes body;
    for (const auto& r : records)
        body.Append(r);
    // The closing record is 3 words long with function 0.
    body.U32(3).U16(0); // EOF
    // Type 1 and a 9-word header, then the total size in 16-bit words: 9 for the header plus half
    // the body's byte count. Then the object count, a zero maximum record size and no parameters.
    b.U16(1).U16(9).U16(0x0300).U32(uint32_t(9 + body.Size() / 2)).U16(objects).U32(0).U16(0);
    b.Append(body.Data());
    return b.Data();
}

std::vector<uint8_t> WmfRecord(uint16_t function, const Bytes& params) {
    Bytes b;
    // Size in 16-bit words: 2 for the size field, 1 for the function, plus the parameters; two I16
    // parameters give 5.
    b.U32(uint32_t(3 + params.Size() / 2)).U16(function).Append(params.Data());
    return b.Data();
}

TEST(EmfReader, TranslatesPlaceableWindowsMetafile) {
    // Parameters are stored in the order shown in the trailing comments, often y before x, so the
    // expected points swap them: TEXTOUT's 50, 60 becomes reference 60,50. The last argument, 2,
    // is the object slot count.
    auto data = PlaceableWmf(
        {
            WmfRecord(0x020B, Bytes().I16(0).I16(0)),                        // SETWINDOWORG y, x
            WmfRecord(0x020C, Bytes().I16(1000).I16(2000)),                  // SETWINDOWEXT y, x
            WmfRecord(0x02FA, Bytes().U16(0).I16(3).I16(0).U32(0x0000FF)),   // CREATEPENINDIRECT
            WmfRecord(0x02FC, Bytes().U16(0).U32(0x00FF00).U16(0)),          // CREATEBRUSHINDIRECT
            WmfRecord(0x012D, Bytes().U16(1)),                               // SELECTOBJECT brush
            WmfRecord(0x041B, Bytes().I16(900).I16(1800).I16(100).I16(200)), // RECTANGLE b,r,t,l
            WmfRecord(0x01F0, Bytes().U16(0)),                               // DELETEOBJECT pen
            WmfRecord(0x02FC, Bytes().U16(1).U32(0).U16(0)), // new brush takes freed slot 0
            WmfRecord(0x0521, Bytes().U16(3).U8('T').U8(0xE4).U8('x').U8(0).I16(50).I16(60)),
            WmfRecord(0x0324, Bytes().U16(2).I16(1).I16(2).I16(3).I16(4)), // POLYGON
            WmfRecord(0x012D, Bytes().U16(5)), // SELECTOBJECT of an empty slot: refused
            // EXTTEXTOUT y, x, length, options, opaque rectangle, text (padded), spacing
            WmfRecord(0x0A32, Bytes()
                                  .I16(7)
                                  .I16(8)
                                  .U16(3)
                                  .U16(2)
                                  .I16(1)
                                  .I16(2)
                                  .I16(30)
                                  .I16(20)
                                  .U8('a')
                                  .U8('b')
                                  .U8('c')
                                  .U8(0)
                                  .I16(5)
                                  .I16(6)
                                  .I16(7)),
            // STRETCHDIB rop, usage, source h, w, y, x, destination h, w, y, x, then a
            // 1-bit DIB: 40-byte header, two colours, one row of 4 bytes.
            WmfRecord(0x0F43, Bytes()
                                  .U32(0x00CC0020)
                                  .U16(0)
                                  .I16(1)
                                  .I16(2)
                                  .I16(0)
                                  .I16(0)
                                  .I16(10)
                                  .I16(20)
                                  .I16(3)
                                  .I16(4)
                                  .U32(40)
                                  .I32(2)
                                  .I32(1)
                                  .U16(1)
                                  .U16(1)
                                  .U32s({0, 4, 0, 0, 0, 0, 0x000000, 0xFFFFFF, 0x40000000})),
        },
        2);
    EmfReader reader(data);
    EXPECT_EQ(reader.SourceFormat(), EmfSourceFormat::PlaceableWindows);
    // 2000 x 1000 units at 1000 per inch = 2 x 1 inches = 192 x 96 pixels, 5080 x 2540 0.01 mm.
    EXPECT_EQ(reader.Header().Bounds, (EmfRect{0, 0, 191, 95}));
    EXPECT_EQ(reader.Header().Frame, (EmfRect{0, 0, 5079, 2539}));
    // Two object slots plus the reserved slot 0 give 3 handles.
    EXPECT_EQ(reader.Header().Handles, 3);
    // The only problem is the SELECTOBJECT of empty slot 5, which produces no record while the
    // walk goes on.
    ASSERT_EQ(reader.Problems().size(), 1u);
    EXPECT_NE(reader.Problems()[0].Reason.find("slot 5"), std::string::npos);

    // A prologue comes first: map mode 8, the window from the placeable box and a 192 x 96 pixel
    // viewport, then the file's own window records. Object slots become indices one higher: pen
    // slot 0 gives 1, brush slot 1 gives 2, and the brush that reuses freed slot 0 gives 1 again.
    // RECTANGLE's 900,1800,100,200 is reordered to 200,100,1800,900.
    std::vector<EmfRecord> expected = {
        {emr::SETMAPMODE, EmfValueRecord{8}},
        {emr::SETWINDOWORGEX, EmfPointRecord{{0, 0}}},
        {emr::SETWINDOWEXTEX, EmfPointRecord{{2000, 1000}}},
        {emr::SETVIEWPORTORGEX, EmfPointRecord{{0, 0}}},
        {emr::SETVIEWPORTEXTEX, EmfPointRecord{{192, 96}}},
        {emr::SETWINDOWORGEX, EmfPointRecord{{0, 0}}},
        {emr::SETWINDOWEXTEX, EmfPointRecord{{2000, 1000}}},
        {emr::CREATEPEN, EmfCreatePenRecord{1, 0, 3, 0x0000FF}},
        {emr::CREATEBRUSHINDIRECT, EmfCreateBrushRecord{2, 0, 0x00FF00, 0}},
        {emr::SELECTOBJECT, EmfValueRecord{2}},
        {emr::RECTANGLE, EmfRectRecord{{200, 100, 1800, 900}}},
        {emr::DELETEOBJECT, EmfValueRecord{1}},
        {emr::CREATEBRUSHINDIRECT, EmfCreateBrushRecord{1, 1, 0, 0}},
    };
    const auto& records = reader.Records();
    // The header, the 13 expected records, then text, polygon, extended text, bitmap and EOF; the
    // refused SELECTOBJECT adds nothing.
    ASSERT_EQ(records.size(), 1 + expected.size() + 5);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(records[i + 1], expected[i]) << "record " << i + 1;
    const auto& text = std::get<EmfTextRecord>(records[expected.size() + 1].Data);
    EXPECT_EQ(text.Text, u"T\u00E4x");
    EXPECT_EQ(text.Reference, (EmfPoint{60, 50}));
    EXPECT_EQ(records[expected.size() + 2],
              (EmfRecord{emr::POLYGON, EmfPolyRecord{{1, 2, 3, 4}, {{1, 2}, {3, 4}}}}));
    const auto& ext = std::get<EmfTextRecord>(records[expected.size() + 3].Data);
    EXPECT_EQ(ext.Reference, (EmfPoint{8, 7}));
    EXPECT_EQ(ext.Options, emr::ETO_OPAQUE);
    EXPECT_EQ(ext.Rect, (EmfRect{1, 2, 30, 20}));
    EXPECT_EQ(ext.Text, u"abc");
    EXPECT_EQ(ext.Dx, (std::vector<int32_t>{5, 6, 7}));
    const auto& dib = std::get<EmfStretchDIBitsRecord>(records[expected.size() + 4].Data);
    // Destination parameters stored as y 3, x 4 become point 4,3.
    EXPECT_EQ(dib.Dest, (EmfPoint{4, 3}));
    EXPECT_EQ(dib.DestSize, (EmfSize{20, 10}));
    EXPECT_EQ(dib.SrcSize, (EmfSize{2, 1}));
    // 48 bytes: the 40-byte header plus two 4-byte colours; the one 4-byte row follows as the
    // bits.
    EXPECT_EQ(dib.Dib.Info.size(), 48u); // header and colour table
    EXPECT_EQ(dib.Dib.Bits, (std::vector<uint8_t>{0, 0, 0, 0x40}));
    EXPECT_EQ(records.back().Type, emr::EOF_);
}

TEST(EmfReader, PlaceableWindowsMetafileBadRecords) {
    // A zero-length record ends the walk; a polygon claiming more points than it has is skipped.
    auto badPolygon = WmfRecord(0x0324, Bytes().U16(50).I16(1).I16(2));
    Bytes zero;
    zero.U32(0).U16(0x0213);
    EmfReader reader(PlaceableWmf({badPolygon, zero.Data()}, 0));
    // The polygon claims 50 points but carries two, and is skipped; the record of size 0 is then
    // reported and stops the walk, so the EOF that PlaceableWmf appends is never reached.
    ASSERT_EQ(reader.Problems().size(), 2u);
    EXPECT_NE(reader.Problems()[0].Reason.find("point count 50"), std::string::npos);
    EXPECT_NE(reader.Problems()[1].Reason.find("invalid"), std::string::npos);
    EXPECT_NE(reader.Records().back().Type, emr::EOF_);
}

} // namespace
} // namespace korvex
