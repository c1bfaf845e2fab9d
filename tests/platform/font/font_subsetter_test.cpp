/*
 * Checks the font subsetter against installed Liberation fonts. Each subset is written to a
 * temporary file and loaded again as a FontFace, so the result is judged by what the face loader
 * reads back. Be32 and PutBe32 read and write big-endian words for BuildCollection, which packs
 * whole fonts into an in-memory TrueType collection. HasOutline feeds a glyph into a TBoundsSink
 * and treats any drawn segment as a present outline.
 */
#include "platform/font/font_subsetter.h"

#include "font_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace korvex {
namespace {

// Reads the whole file as bytes; a missing file gives an empty vector, which the collection test
// checks for before building.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes starting at at as one big-endian word, so at + 3 must lie inside d.
uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

void PutBe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A TrueType collection of whole fonts: the 'ttcf' header, then each font at a 4-byte aligned
// offset with its table offsets moved to count from the start of the collection.
std::vector<uint8_t> BuildCollection(const std::vector<std::vector<uint8_t>>& fonts) {
    // A 12-byte header ('ttcf', version, font count) plus one 4-byte offset per font; for two
    // fonts the first font starts at 20.
    std::vector<uint8_t> ttc(12 + 4 * fonts.size(), 0);
    ttc[0] = 't', ttc[1] = 't', ttc[2] = 'c', ttc[3] = 'f';
    PutBe32(ttc, 4, 0x00010000);
    PutBe32(ttc, 8, static_cast<uint32_t>(fonts.size()));
    for (size_t k = 0; k < fonts.size(); ++k) {
        // Padding goes only before each font, so the last font ends the data unpadded; the
        // collection test's expected size counts padding after the first font only.
        while (ttc.size() % 4)
            ttc.push_back(0);
        const uint32_t base = static_cast<uint32_t>(ttc.size());
        PutBe32(ttc, 12 + 4 * k, base);
        ttc.insert(ttc.end(), fonts[k].begin(), fonts[k].end());
        // numTables is the big-endian 16-bit value at bytes 4 and 5 of the font; the table records
        // follow its 12-byte header, 16 bytes each, with the offset field 8 bytes in.
        const uint32_t tables = uint32_t(fonts[k][4]) << 8 | fonts[k][5];
        for (uint32_t t = 0; t < tables; ++t) {
            size_t record = base + 12 + 16 * t + 8;
            // A table offset counted from its own font's start becomes base + offset, counted from
            // the start of the collection.
            PutBe32(ttc, record, Be32(ttc, record) + base);
        }
    }
    return ttc;
}

class TempFile {
public:
    // mkstemp creates a file with a unique name; the descriptor is closed at once and the data is
    // written through a stream opened on that name. Throws std::runtime_error when no file can be
    // made.
    explicit TempFile(const std::vector<uint8_t>& data) {
        char name[] = "/tmp/korvex-font-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            throw std::runtime_error("no temporary file");
        close(fd);
        FPath = name;
        std::ofstream(FPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    // Removes the file when the test scope ends, also when a fatal assertion returns early.
    ~TempFile() { std::remove(FPath.c_str()); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

bool HasOutline(const FontFace& face, uint32_t glyph) {
    TBoundsSink box;
    face.GlyphOutline(glyph, box);
    return box.Segments > 0;
}

TEST(FontSubsetter, KeepsRequestedGlyphsAtTheirIds) {
    auto full = FontFace::FromFile(LiberationFile("LiberationSans-Regular.ttf"), 0, LogFont(-1000));
    const uint32_t h = full->GlyphIndex(U'H'), i = full->GlyphIndex(U'i'),
                   w = full->GlyphIndex(U'W');
    // 0xFFFFFF lies past every glyph of the font; the expected glyph count below shows it does not
    // extend the subset.
    std::vector<uint32_t> keep = {h, i, 0xFFFFFF};
    std::vector<uint8_t> subset = FontSubsetter::Subset(full->FontData(), 0, keep);
    ASSERT_LT(subset.size(), full->FontData().size() / 4);

    TempFile file(subset);
    auto small = FontFace::FromFile(file.Path(), 0, LogFont(-1000));
    // Ids keep their places, so the subset holds every glyph up to the highest kept id.
    EXPECT_EQ(small->GlyphCount(), std::max(h, i) + 1);
    EXPECT_EQ(small->GlyphIndex(U'H'), h);
    EXPECT_TRUE(HasOutline(*small, h));
    EXPECT_TRUE(HasOutline(*small, i));
    ASSERT_LT(w, small->GlyphCount()); // 'W' lies between glyphs kept, so it must be emptied
    EXPECT_FALSE(HasOutline(*small, w));
    EXPECT_EQ(small->GlyphWidth(h), full->GlyphWidth(h));
    EXPECT_EQ(small->FamilyName(), "Liberation Sans");
}

TEST(FontSubsetter, CollectionFaceIsChosenByIndex) {
    auto sans = ReadFile(LiberationFile("LiberationSans-Regular.ttf"));
    auto serif = ReadFile(LiberationFile("LiberationSerif-Regular.ttf"));
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(serif.empty());
    TempFile collection(BuildCollection({sans, serif}));

    // Face index 1 is the second font packed into the collection, the serif.
    auto second = FontFace::FromFile(collection.Path(), 1, LogFont(-16));
    auto direct =
        FontFace::FromFile(LiberationFile("LiberationSerif-Regular.ttf"), 0, LogFont(-16));
    EXPECT_TRUE(second->IsCollection());
    EXPECT_FALSE(direct->IsCollection());
    EXPECT_EQ(second->FaceIndex(), 1);
    EXPECT_EQ(second->FamilyName(), "Liberation Serif");
    EXPECT_EQ(second->TextMetric(), direct->TextMetric());
    // FontData keeps the whole collection: 12 header bytes, two 4-byte offsets, both fonts, and
    // the padding that aligns the second font to 4 bytes.
    EXPECT_EQ(second->FontData().size(),
              sans.size() + serif.size() + 12 + 8 + (sans.size() % 4 ? 4 - sans.size() % 4 : 0));

    std::vector<uint32_t> keep = {second->GlyphIndex(U'R')};
    auto subset = FontSubsetter::Subset(second->FontData(), 1, keep);
    TempFile file(subset);
    // A subset of one collection face is a single font, so it is opened at index 0.
    auto small = FontFace::FromFile(file.Path(), 0, LogFont(-16));
    EXPECT_EQ(small->FamilyName(), "Liberation Serif");
    EXPECT_FALSE(small->IsCollection());
    EXPECT_TRUE(HasOutline(*small, keep[0]));

    // Index 2 names no face in a collection of two.
    EXPECT_THROW(FontSubsetter::Subset(second->FontData(), 2, keep), EKorvexError);
}

TEST(FontSubsetter, RefusesDataThatIsNoFont) {
    std::vector<uint8_t> junk(64, 0x41);
    std::vector<uint32_t> keep = {1, 2};
    EXPECT_THROW(FontSubsetter::Subset(junk, 0, keep), EKorvexError);
    // An empty vector is refused the same way as bytes that form no font header.
    EXPECT_THROW(FontSubsetter::Subset({}, 0, keep), EKorvexError);
}

} // namespace
} // namespace korvex
