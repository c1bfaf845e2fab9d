/*
 * Checks EmfWriter output three ways: reading it back with EmfReader must return each added record
 * with matching header totals and frame, records the format cannot hold must throw EWriteError,
 * and emf2svg-conv must draw the written shapes at the same places and in the same colours. Le32
 * reads raw fields from the output, and RunEmf2Svg passes bytes through temporary files. Calls run
 * in one order: construct with the device's pixels and millimetres, Add records, IncludeBounds
 * where wanted, then Finish, after which Add throws.
 */
#include "platform/emf/emf_writer.h"

#include "platform/core/errors.h"
#include "platform/emf/emf_reader.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace korvex {
namespace {

// Assembles four bytes, least significant first; the caller keeps at + 3 inside the data.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
           (uint32_t(d[at + 3]) << 24);
}

// A little of everything the writer can write, in the order a drawing would.
std::vector<EmfRecord> SampleRecords() {
    EmfLogFont font;
    font.Height = -16;
    font.Weight = 700;
    font.FaceName = u"Liberation Sans";
    EmfTextRecord text;
    text.Bounds = {10, 10, 60, 30};
    text.Reference = {10, 10};
    text.Options = emr::ETO_OPAQUE;
    text.Rect = {10, 10, 60, 30};
    text.Text = u"K\u00F6x";
    text.Dx = {9, 8, 7};
    EmfStretchDIBitsRecord dib;
    dib.Dest = {5, 6};
    dib.SrcSize = {1, 1};
    dib.DestSize = {10, 10};
    // A 40-byte header for a 1 x 1 image with one plane, 24 bits and image size 4: one 3-byte
    // pixel padded to a 4-byte row, matching Bits.
    dib.Dib.Info = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                    4,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
    dib.Dib.Bits = {1, 2, 3, 0};
    return {
        {emr::SETMAPMODE, EmfValueRecord{8}},
        {emr::SETWINDOWEXTEX, EmfPointRecord{{1000, 500}}},
        {emr::CREATEPEN, EmfCreatePenRecord{1, 0, 2, 0x0000FF}},
        {emr::EXTCREATEPEN, EmfExtCreatePenRecord{3, 0x00010107, 4, 0, 0xFF, 0, {5, 2}, {}}},
        {emr::CREATEBRUSHINDIRECT, EmfCreateBrushRecord{2, 2, 0x00FF00, 4}},
        {emr::EXTCREATEFONTINDIRECTW, EmfCreateFontRecord{4, font}},
        {emr::SELECTOBJECT, EmfValueRecord{1}},
        {emr::SAVEDC, EmfBareRecord{}},
        {emr::SCALEVIEWPORTEXTEX, EmfScaleRecord{2, 3, 4, 5}},
        {emr::SETPIXELV, EmfPixelRecord{{7, 8}, 0xABCDEF}},
        {emr::MODIFYWORLDTRANSFORM, EmfXFormRecord{{1, 0.5f, 0, 1, 3, 4}, 2}},
        {emr::RESTOREDC, EmfValueRecord{uint32_t(-1)}},
        {emr::POLYGON16, EmfPolyRecord{{}, {{1, 2}, {30, 4}, {5, 60}}}},
        {emr::POLYPOLYLINE, EmfPolyPolyRecord{{}, {2, 2}, {{0, 0}, {9, 9}, {9, 0}, {0, 9}}}},
        {emr::RECTANGLE, EmfRectRecord{{10, 20, 110, 70}}},
        {emr::ROUNDRECT, EmfRoundRectRecord{{0, 0, 50, 50}, {8, 8}}},
        {emr::PIE, EmfArcRecord{{0, 0, 40, 40}, {40, 20}, {20, 0}}},
        {emr::ANGLEARC, EmfAngleArcRecord{{20, 20}, 10, 0.f, 90.f}},
        {emr::BEGINPATH, EmfBareRecord{}},
        {emr::ENDPATH, EmfBareRecord{}},
        {emr::STROKEANDFILLPATH, EmfRectRecord{{0, 0, 9, 9}}},
        {emr::EXTSELECTCLIPRGN, EmfClipRegionRecord{1, {{0, 0, 50, 50}, {60, 0, 70, 10}}}},
        {emr::EXTSELECTCLIPRGN, EmfClipRegionRecord{5, {}}},
        {emr::EXTTEXTOUTW, text},
        {emr::STRETCHDIBITS, dib},
        {emr::BITBLT, EmfBltRecord{{}, {0, 0, 10, 10}, 0x00F00021, {}, {10, 10}, {}, 0, 0, {}}},
        {emr::DELETEOBJECT, EmfValueRecord{1}},
        {emr::GDICOMMENT, EmfUnknownRecord{{4, 0, 0, 0, 'a', 'b', 'c', 'd'}}},
    };
}

TEST(EmfWriter, OurReaderReadsBackWhatWasWritten) {
    // 1920 x 1080 pixels on 508 x 286 mm; the description is written with a terminating NUL.
    EmfWriter writer({1920, 1080}, {508, 286}, u"Korvex");
    auto records = SampleRecords();
    for (const auto& r : records)
        writer.Add(r);
    // The bounds are given here rather than derived from the records, and the frame is computed
    // from them.
    writer.IncludeBounds({0, 0, 199, 99});
    auto bytes = writer.Finish();

    EmfReader reader(bytes);
    ASSERT_TRUE(reader.Problems().empty()) << reader.Problems()[0].Reason;
    const auto& header = reader.Header();
    EXPECT_EQ(header.Bytes, bytes.size());
    // The header and EOF records come on top of the added ones.
    EXPECT_EQ(header.Records, records.size() + 2);
    EXPECT_EQ(header.Handles, 5); // highest index 4, plus slot 0
    EXPECT_EQ(header.Bounds, (EmfRect{0, 0, 199, 99}));
    // 200 x 100 pixels at 1920 x 1080 px / 508 x 286 mm: 5291 x 2648 hundredths of a mm.
    EXPECT_EQ(header.Frame, (EmfRect{0, 0, 5290, 2647}));
    // The terminating NUL is counted in the description's length.
    EXPECT_EQ(header.Description, std::u16string(u"Korvex\0", 7));

    ASSERT_EQ(reader.Records().size(), records.size() + 2);
    for (size_t i = 0; i < records.size(); ++i) {
        EmfRecord expected = records[i];
        // Poly records carry the bounds of their points, computed by the writer.
        if (auto* poly = std::get_if<EmfPolyRecord>(&expected.Data))
            poly->Bounds = {1, 2, 30, 60};
        if (auto* poly = std::get_if<EmfPolyPolyRecord>(&expected.Data))
            poly->Bounds = {0, 0, 9, 9};
        EXPECT_EQ(reader.Records()[i + 1], expected) << EmfRecordName(records[i].Type);
    }
    EXPECT_EQ(reader.Records().back().Type, emr::EOF_);

    // The EOF record: 20 bytes, no palette, its size repeated last; records are 4-aligned.
    size_t eof = bytes.size() - 20;
    EXPECT_EQ(Le32(bytes, eof), emr::EOF_);
    EXPECT_EQ(Le32(bytes, eof + 8), 0u);
    EXPECT_EQ(Le32(bytes, eof + 16), 20u);
    EXPECT_EQ(bytes.size() % 4, 0u);
}

TEST(EmfWriter, RefusesRecordsItCannotWriteFaithfully) {
    EmfWriter writer({1920, 1080}, {508, 286});
    // 40000 does not fit the 16-bit points POLYLINE16 stores.
    EXPECT_THROW(writer.Add(emr::POLYLINE16, EmfPolyRecord{{}, {{0, 0}, {40000, 0}}}), EWriteError);
    // The data must be the kind the record type takes.
    EXPECT_THROW(writer.Add(emr::POLYGON, EmfValueRecord{3}), EWriteError);
    // One point cannot satisfy a count of 3.
    EXPECT_THROW(writer.Add(emr::POLYPOLYGON, EmfPolyPolyRecord{{}, {3}, {{0, 0}}}), EWriteError);
    // Object index 0 is refused, as the reader refuses it in CreateIndexZero.
    EXPECT_THROW(writer.Add(emr::CREATEPEN, EmfCreatePenRecord{0, 0, 1, 0}), EWriteError);
    writer.Finish();
    // Once Finish has run, the writer takes no more records.
    EXPECT_THROW(writer.Add(emr::SAVEDC, EmfBareRecord{}), EWriteError);
}

// Writes the picture to a per-process temporary directory, runs emf2svg-conv on it and returns the
// SVG text; the directory is removed before returning.
std::string RunEmf2Svg(const std::vector<uint8_t>& emf) {
    auto dir =
        std::filesystem::temp_directory_path() / ("korvex-emf2svg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto in = dir / "in.emf", out = dir / "out.svg";
    // The temporary ofstream flushes and closes at the end of this statement, before the converter
    // reads the file.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(emf.data()), std::streamsize(emf.size()));
    const test::TToolRun run = test::RunTool({"emf2svg-conv", "-i", in, "-o", out});
    EXPECT_EQ(run.ExitCode, 0) << "emf2svg-conv failed: " << run.Output();
    std::ifstream svgFile(out);
    std::stringstream svg;
    svg << svgFile.rdbuf();
    std::filesystem::remove_all(dir);
    return svg.str();
}

// An independent reader: emf2svg converts our file and draws the same shapes, in the same
// colours and at the same places.
TEST(EmfWriter, IndependentConverterDrawsOurShapes) {
    EmfWriter writer({1920, 1080}, {508, 286});
    writer.Add(emr::CREATEPEN, EmfCreatePenRecord{1, 0, 1, 0x0000FF});             // red
    writer.Add(emr::CREATEBRUSHINDIRECT, EmfCreateBrushRecord{2, 0, 0xFF0000, 0}); // blue
    // Selecting both makes the pen the stroke and the brush the fill of the shapes below, which
    // the SVG pattern expects.
    writer.Add(emr::SELECTOBJECT, EmfValueRecord{1});
    writer.Add(emr::SELECTOBJECT, EmfValueRecord{2});
    writer.Add(emr::RECTANGLE, EmfRectRecord{{10, 20, 110, 70}});
    writer.Add(emr::ELLIPSE, EmfRectRecord{{120, 20, 180, 80}});
    writer.Add(emr::POLYGON16, EmfPolyRecord{{}, {{5, 90}, {50, 95}, {20, 99}}});
    writer.Add(emr::SETTEXTCOLOR, EmfValueRecord{0x00FF00});
    EmfTextRecord text;
    text.Reference = {15, 30};
    text.Text = u"Korvex";
    writer.Add(emr::EXTTEXTOUTW, text);
    // The bounds cover the 200 x 100 pixel area every shape lies in.
    writer.IncludeBounds({0, 0, 199, 99});
    std::string svg = RunEmf2Svg(writer.Finish());
    ASSERT_FALSE(svg.empty());

    // The rectangle's corner and size, the ellipse's centre and radii, the polygon's points and
    // the text's reference point, with the fill and pen of the selected objects.
    auto has = [&](const std::string& pattern) {
        return std::regex_search(svg, std::regex(pattern));
    };
    // Lets a number carry an optional run of zero decimals, so both 10 and 10.000 match.
    const std::string n = "(\\.0+)?";
    EXPECT_TRUE(has("<rect x=\"10" + n + "\" y=\"20" + n + "\" width=\"100" + n + "\" height=\"50" +
                    n + "\" +fill=\"#0000FF\" stroke=\"#FF0000\""))
        << svg;
    // The box 120,20-180,80 gives centre 150,50 and radii of 30.
    EXPECT_TRUE(has("<ellipse cx=\"150" + n + "\" cy=\"50" + n + "\" rx=\"30" + n + "\" ry=\"30" +
                    n + "\""));
    EXPECT_TRUE(has("d=\"M 5" + n + ",90" + n + " L 50" + n + ",95" + n + " L 20" + n + ",99" + n +
                    " Z\""));
    EXPECT_TRUE(has("<text fill=\"#00FF00\"[^>]* x=\"15" + n + "\" y=\"30" + n +
                    "\"[^>]*><!\\[CDATA\\[Korvex\\]\\]>"));
}

} // namespace
} // namespace korvex
