// Text metrics and widths against values computed independently from the fonts' own tables
// (data/gdi_metrics.txt, written by make_gdi_metrics.py).

#include "platform/font/font_face.h"

#include "font_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace korvex {
namespace {

// One "metric" line of the fixture: the font path, the requested height and the full expected text
// metric.
struct TMetricRow {
    std::string Path;
    int32_t Height = 0;
    TTextMetric Expected;
};

// One "width" line: the font path, the requested height, a code point and its expected advance in
// pixels.
struct TWidthRow {
    std::string Path;
    int32_t Height = 0;
    char32_t Char = 0;
    int32_t Advance = 0;
};

struct TFixture {
    std::vector<TMetricRow> Metrics;
    std::vector<TWidthRow> Widths;
    // Maps a font path to the glyph count given by its "glyphs" line.
    std::map<std::string, uint32_t> Glyphs;
};

const TFixture& Fixture() {
    // The fixture is parsed once, on first use. A missing file yields empty vectors, which the
    // tests' size assertions then catch instead of passing with nothing to check.
    static const TFixture fixture = [] {
        TFixture f;
        std::ifstream in(std::string(KORVEX_TEST_DATA) + "/gdi_metrics.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string kind;
            // The first word picks the kind of line; lines of any other kind are skipped.
            row >> kind;
            if (kind == "metric") {
                TMetricRow r;
                TTextMetric& m = r.Expected;
                // The char fields are read as ints first, because streaming into a `uint8_t` reads
                // one character instead of a number.
                int first = 0, last = 0, pitch = 0;
                row >> r.Path >> r.Height >> m.tmHeight >> m.tmAscent >> m.tmDescent >>
                    m.tmInternalLeading >> m.tmExternalLeading >> m.tmAveCharWidth >>
                    m.tmMaxCharWidth >> m.tmWeight >> first >> last >> pitch;
                m.tmFirstChar = static_cast<char16_t>(first);
                m.tmLastChar = static_cast<char16_t>(last);
                m.tmPitchAndFamily = static_cast<uint8_t>(pitch);
                f.Metrics.push_back(r);
            } else if (kind == "width") {
                TWidthRow r;
                uint32_t ch = 0;
                row >> r.Path >> r.Height >> ch >> r.Advance;
                r.Char = ch;
                f.Widths.push_back(r);
            } else if (kind == "glyphs") {
                std::string path;
                uint32_t count = 0;
                row >> path >> count;
                f.Glyphs[path] = count;
            }
        }
        return f;
    }();
    return fixture;
}

TEST(FontMetrics, MatchGdiValuesComputedFromTheFontTables) {
    // Twenty rows at least, so a truncated fixture cannot pass for lack of rows to check.
    ASSERT_GE(Fixture().Metrics.size(), 20u) << "fixture data/gdi_metrics.txt missing or short";
    for (const TMetricRow& row : Fixture().Metrics) {
        SCOPED_TRACE(row.Path + " height " + std::to_string(row.Height));
        auto face = FontFace::FromFile(row.Path, 0, LogFont(row.Height));
        const TTextMetric& m = face->TextMetric();
        const TTextMetric& e = row.Expected;
        EXPECT_EQ(m.tmHeight, e.tmHeight);
        EXPECT_EQ(m.tmAscent, e.tmAscent);
        EXPECT_EQ(m.tmDescent, e.tmDescent);
        EXPECT_EQ(m.tmInternalLeading, e.tmInternalLeading);
        EXPECT_EQ(m.tmExternalLeading, e.tmExternalLeading);
        EXPECT_EQ(m.tmAveCharWidth, e.tmAveCharWidth);
        EXPECT_EQ(m.tmMaxCharWidth, e.tmMaxCharWidth);
        EXPECT_EQ(m.tmWeight, e.tmWeight);
        EXPECT_EQ(int(m.tmFirstChar), int(e.tmFirstChar));
        EXPECT_EQ(int(m.tmLastChar), int(e.tmLastChar));
        EXPECT_EQ(int(m.tmPitchAndFamily), int(e.tmPitchAndFamily));
        // Only a negative height fixes the em size, so a positive height is not compared.
        if (row.Height < 0) {
            EXPECT_EQ(face->EmPixels(), -row.Height);
        }
    }
}

TEST(FontMetrics, AdvanceWidthsAreRoundedPerGlyphWithoutKerning) {
    ASSERT_GE(Fixture().Widths.size(), 20u);
    // Keyed by font and height, this collects each face's characters and the sum of their expected
    // advances to test whole strings afterwards.
    std::map<std::pair<std::string, int32_t>, std::pair<std::u32string, int32_t>> strings;
    for (const TWidthRow& row : Fixture().Widths) {
        SCOPED_TRACE(row.Path + " height " + std::to_string(row.Height) + " char " +
                     std::to_string(uint32_t(row.Char)));
        auto face = FontFace::FromFile(row.Path, 0, LogFont(row.Height));
        EXPECT_EQ(face->CharWidth(row.Char), row.Advance);
        // Simple PDF fonts index widths by code page 1252 bytes: 0x80 is the euro sign.
        if (row.Char == U'\u20AC') {
            // `AnsiCharWidth` takes a code page 1252 byte; 0xE4 is the same character in 1252 and
            // Unicode.
            EXPECT_EQ(face->AnsiCharWidth(0x80), row.Advance);
        } else if (row.Char == U'\u00E4') {
            EXPECT_EQ(face->AnsiCharWidth(0xE4), row.Advance);
        }
        auto& [text, sum] = strings[{row.Path, row.Height}];
        text.push_back(row.Char);
        sum += row.Advance;
    }
    // "AW" is a kerned pair in these faces; GDI's extents ignore kerning, and round each glyph
    // before adding (so a string is not the rounded sum of unrounded advances).
    for (const auto& [key, value] : strings) {
        auto face = FontFace::FromFile(key.first, 0, LogFont(key.second));
        // The string's width must equal the sum of the individually rounded advances.
        EXPECT_EQ(face->TextWidth(value.first), value.second) << key.first << " " << key.second;
    }
}

TEST(FontMetrics, GlyphCountAndCoverage) {
    ASSERT_FALSE(Fixture().Glyphs.empty());
    for (const auto& [path, count] : Fixture().Glyphs) {
        auto face = FontFace::FromFile(path, 0, LogFont(-1000));
        EXPECT_EQ(face->GlyphCount(), count) << path;
        // Latin faces with Greek and Cyrillic: more than 255 characters, fewer than glyphs + a
        // few (several characters may share one glyph, never many).
        EXPECT_GT(face->UnicodeCoverageCount(), 255u) << path;
        // The bound of twice the glyph count allows shared glyphs but not a coverage count far
        // beyond the glyphs.
        EXPECT_LT(face->UnicodeCoverageCount(), count * 2) << path;
    }
}

TEST(FontMetrics, MissingGlyphsAreMarked) {
    auto face = FontFace::FromFile(LiberationFile("LiberationSans-Regular.ttf"), 0, LogFont(-13));
    // U+4E00 (CJK) is not in Liberation Sans.
    std::u32string text = U"A\u4E00b";
    // The two modes differ only in how a missing glyph is reported.
    auto marked = face->GlyphIndices(text, TMissingGlyph::mgAsFFFF);
    auto zeroed = face->GlyphIndices(text, TMissingGlyph::mgAsZero);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_NE(marked[0], 0);
    EXPECT_NE(marked[0], FontFace::kMissingGlyph);
    EXPECT_EQ(marked[1], FontFace::kMissingGlyph);
    EXPECT_EQ(zeroed[1], 0);
    // A present glyph gets the same index in either mode.
    EXPECT_EQ(marked[2], zeroed[2]);
    // `HasAllGlyphs` takes UTF-8 text. The second call shows that the control characters CR, LF
    // and tab do not count as missing.
    EXPECT_FALSE(face->HasAllGlyphs("A\xE4\xB8\x80"));
    EXPECT_TRUE(face->HasAllGlyphs("Gr\xC3\xBC\xC3\x9F"
                                   "e\r\n\t"));
}

TEST(FontMetrics, WidthScalesTheAverageCharacter) {
    TLogFont font = LogFont(-20);
    font.Width = 15;
    auto wide = FontFace::FromFile(LiberationFile("LiberationSans-Regular.ttf"), 0, font);
    auto normal = FontFace::FromFile(LiberationFile("LiberationSans-Regular.ttf"), 0, LogFont(-20));
    // A width of 15 sets the average character width exactly, leaves the height alone and widens
    // each glyph.
    EXPECT_EQ(wide->TextMetric().tmAveCharWidth, 15);
    EXPECT_EQ(wide->TextMetric().tmHeight, normal->TextMetric().tmHeight);
    EXPECT_GT(wide->CharWidth(U'W'), normal->CharWidth(U'W'));
}

TEST(FontMetrics, OutlineIsScaledToPixelsWithYDown) {
    auto face = FontFace::FromFile(LiberationFile("LiberationSans-Regular.ttf"), 0, LogFont(-100));
    TBoundsSink sink;
    face->GlyphOutline(face->GlyphIndex(U'H'), sink);
    // A capital stands on the baseline and rises about 0.69 em above it.
    EXPECT_NEAR(sink.Bottom, 0.0, 0.01);
    // With y pointing down, a height above the baseline is negative: 0.688 em at 100 px gives
    // -68.8.
    EXPECT_NEAR(sink.Top, -68.8, 1.0);
    // A capital H is drawn as one closed contour.
    EXPECT_EQ(sink.Contours, 1);
    TBoundsSink space;
    face->GlyphOutline(face->GlyphIndex(U' '), space);
    EXPECT_EQ(space.Segments, 0);
    // `GlyphCount` is one past the last valid index, so outlining it must throw.
    EXPECT_THROW(face->GlyphOutline(face->GlyphCount(), sink), EKorvexError);
}

TEST(FontMetrics, FacesAreSharedAndSafeAcrossThreads) {
    TLogFont font = LogFont(-13, "Arial");
    auto face = FontFace::Get(font);
    // Equal log fonts yield one shared face object.
    EXPECT_EQ(face.get(), FontFace::Get(font).get());
    const std::string text = "Umsatz 2026: 1.234,56 \xE2\x82\xAC";
    const int32_t expected = face->TextWidth(text);
    std::vector<std::thread> threads;
    std::vector<int32_t> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd threads ask for a 14 px face, so two different faces are used at the same time.
            // Their width exceeds the 13 px result checked below.
            TLogFont other = LogFont(-13 - t % 2, "Arial");
            for (int i = 0; i < 200; ++i)
                results[t] = FontFace::Get(t % 2 ? other : font)->TextWidth(text);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[2], expected);
    EXPECT_GT(results[1], expected);
}

} // namespace
} // namespace korvex
