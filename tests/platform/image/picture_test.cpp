/*
 * Tests reading and writing picture payloads: a class name as a count byte plus characters, then
 * for bitmaps, JPEGs and metafiles a four-byte length, then the graphic bytes. Each case reads a
 * payload through FromPictureData and checks the kind, emptiness, data size and pixel size, and
 * that PictureData gives back the same bytes, also from a copy. Further tests cover refused
 * payloads, AsBitmap per graphic kind, the JPEG pixel budget and the static metafile renderer. The
 * budget and the renderer are process-wide, so tests put them back before asserting.
 */
#include "platform/image/picture.h"

#include "platform/image/dib.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

#include "image_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::Add;
using test::BmpFile;
using test::Bytes;
using test::Concat;
using test::InfoHeader;
using test::Le16;
using test::Le32;
using test::Text;

// One count byte, then the characters: Name("TBitmap") is 8 bytes, which is why the FromBitmap
// test compares the first 8 bytes of the payload.
Bytes Name(const std::string& name) {
    Bytes out{uint8_t(name.size())};
    Text(out, name);
    return out;
}

// Four-byte little-endian length that follows the name for bitmaps, JPEGs and metafiles; the PNG
// and GIF cases have none and are read by their own structure.
Bytes Length(uint32_t value) {
    Bytes out;
    Le32(out, value);
    return out;
}

// A 1 × 1, 24-bit BMP: the pixel is stored blue, green, red (0x30, 0x20, 0x10) plus one pad byte
// to make a 4-byte row, so it reads back as 0xFF102030. With no palette the bits follow the
// 40-byte header, giving 14 + 40 + 4 = 58 bytes.
Bytes TinyBmp() {
    return BmpFile(Concat({InfoHeader(1, 1, 24), Bytes{0x30, 0x20, 0x10, 0}}), 40);
}

// The first record of an enhanced metafile: EMR_HEADER, with rclFrame 0..2540 × 0..1270
// (0.01 mm, one inch by half an inch).
Bytes EmfHeader() {
    Bytes out;
    Le32(out, 1);  // EMR_HEADER
    Le32(out, 88); // record size
    for (uint32_t v : {0u, 0u, 95u, 47u})
        Le32(out, v); // rclBounds
    for (uint32_t v : {0u, 0u, 2540u, 1270u})
        Le32(out, v);      // rclFrame
    Le32(out, 0x464D4520); // " EMF"
    // Pads to the 88 bytes the record claims; every field after the signature stays zero.
    out.resize(88, 0);
    return out;
}

// Placeable Windows metafile header: key, handle, bounding box 0..1440 × 0..720 at 1440 units
// per inch, reserved, checksum; then a few bytes standing in for the records.
Bytes PlaceableWmf() {
    Bytes out;
    Le32(out, 0x9AC6CDD7);
    Le16(out, 0);
    for (uint16_t v : {0, 0, 1440, 720})
        Le16(out, v);
    Le16(out, 1440);
    Le32(out, 0);
    Le16(out, 0);
    // The header so far is 22 bytes; 18 filler bytes follow. 1440 × 720 units at 1440 per inch is
    // one inch by half an inch, the same 96 × 48 pixels as the enhanced header.
    out.resize(40, 0x11);
    return out;
}

// Signature, IHDR of 3 × 2 and IEND; the chunk CRCs are not looked at when reading payloads.
Bytes PngShell() {
    Bytes out(std::begin(kPNGSignature), std::end(kPNGSignature));
    Add(out, {0, 0, 0, 13});
    Text(out, "IHDR");
    // IHDR data: width 3, height 2, depth 8, colour type 2, three zero method bytes; 1, 2, 3, 4
    // stand where its CRC goes. With IEND the file is 45 bytes, and its last 12 bytes are the
    // whole IEND chunk.
    Add(out, {0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0, 1, 2, 3, 4});
    Add(out, {0, 0, 0, 0});
    Text(out, "IEND");
    Add(out, {0xAE, 0x42, 0x60, 0x82});
    return out;
}

// Header and a 5 × 4 logical screen, zero flags, background and aspect, then the 0x3B trailer;
// with no length prefix the reader takes the rest of the payload.
Bytes GifShell() {
    Bytes out;
    Text(out, "GIF89a");
    Le16(out, 5);
    Le16(out, 4);
    Add(out, {0, 0, 0, 0x3B});
    return out;
}

struct TPayloadCase {
    const char* Name;
    Bytes Payload;
    TGraphicKind Kind;
    bool Empty;
    // Size of the graphic bytes alone, without the name or the length field.
    size_t DataSize;
    int32_t Width, Height;
};

std::vector<TPayloadCase> PayloadCases() {
    const Bytes bmp = TinyBmp();
    Bitmap quadrant(16, 8, 0xFF336699);
    const Bytes jpeg = EncodeJPEG(quadrant, 80);
    const Bytes emf = EmfHeader();
    const Bytes wmf = PlaceableWmf();
    const Bytes png = PngShell();
    const Bytes gif = GifShell();
    // A metafile's length counts its own four bytes, so 4 means no data and the 88-byte EMF is
    // written as 92. The PNG data ends at IEND (45 bytes) while PictureData must still return the
    // trailing 'X', 'Y'. The lower-case class name shows names are matched regardless of case.
    return {
        {"NoPicture", Bytes{0}, TGraphicKind::gkNone, true, 0, 0, 0},
        {"Bitmap", Concat({Name("TBitmap"), Length(uint32_t(bmp.size())), bmp}),
         TGraphicKind::gkBitmap, false, bmp.size(), 1, 1},
        {"JpegEmpty", Concat({Name("TJPEGImage"), Length(0)}), TGraphicKind::gkJPEG, true, 0, 0, 0},
        {"Jpeg", Concat({Name("TJPEGImage"), Length(uint32_t(jpeg.size())), jpeg}),
         TGraphicKind::gkJPEG, false, jpeg.size(), 16, 8},
        {"MetafileLengthZero", Concat({Name("TMetafile"), Length(0)}), TGraphicKind::gkMetafile,
         true, 0, 0, 0},
        {"MetafileLengthFour", Concat({Name("TMetafile"), Length(4)}), TGraphicKind::gkMetafile,
         true, 0, 0, 0},
        {"MetafileEnhanced", Concat({Name("TMetafile"), Length(uint32_t(emf.size() + 4)), emf}),
         TGraphicKind::gkMetafile, false, emf.size(), 96, 48},
        {"MetafilePlaceable", Concat({Name("TMetafile"), Length(uint32_t(wmf.size() + 4)), wmf}),
         TGraphicKind::gkMetafile, false, wmf.size(), 96, 48},
        {"PngWithBytesAfterIEND", Concat({Name("TPngImage"), png, Bytes{'X', 'Y'}}),
         TGraphicKind::gkPNG, false, png.size(), 3, 2},
        {"GifToTheEnd", Concat({Name("TGIFImage"), gif}), TGraphicKind::gkGIF, false, gif.size(), 5,
         4},
        {"ClassNameInOtherCase", Concat({Name("tjpegimage"), Length(0)}), TGraphicKind::gkJPEG,
         true, 0, 0, 0},
    };
}

class PictureData : public testing::TestWithParam<TPayloadCase> {};

TEST_P(PictureData, ReadsTheGraphicAndWritesTheSameBytes) {
    const TPayloadCase& c = GetParam();
    const Picture picture = Picture::FromPictureData(c.Payload);
    EXPECT_EQ(picture.Kind(), c.Kind);
    EXPECT_EQ(picture.Empty(), c.Empty);
    EXPECT_EQ(picture.GraphicData().size(), c.DataSize);
    EXPECT_EQ(picture.Width(), c.Width);
    EXPECT_EQ(picture.Height(), c.Height);
    EXPECT_EQ(picture.PictureData(), c.Payload);
    // A copy writes the same bytes too.
    const Picture copy = picture;
    EXPECT_EQ(copy.PictureData(), c.Payload);
}

INSTANTIATE_TEST_SUITE_P(Payloads, PictureData, testing::ValuesIn(PayloadCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PictureData, MetafileSizeFollowsTheScreenResolution) {
    const Bytes emf = EmfHeader();
    const Picture picture = Picture::FromGraphic("TMetafile", emf);
    EXPECT_TRUE(picture.IsEnhancedMetafile());
    // rclFrame is 2540 × 1270 hundredths of a millimetre, one inch by half an inch, so at 120 dpi
    // the size is 120 × 60.
    EXPECT_EQ(picture.Width(120), 120);
    EXPECT_EQ(picture.Height(120), 60);
    EXPECT_EQ(picture.PictureData(),
              Concat({Name("TMetafile"), Length(uint32_t(emf.size() + 4)), emf}));
}

TEST(PictureData, BrokenPayloadsAreRefused) {
    const Bytes bmp = TinyBmp();
    const Bytes png = PngShell();
    const struct {
        const char* Name;
        Bytes Payload;
        bool ReadError; // else EInvalidGraphic
        const char* Message;
    } cases[] = {
        {"Empty", Bytes{}, true, "Stream-Lesefehler"},
        {"NameCut", Concat({Bytes{10}, Bytes{'T', 'B', 'i'}}), true, "Stream-Lesefehler"},
        {"BitmapSizePastEnd", Concat({Name("TBitmap"), Length(100), Bytes(10, 0)}), true,
         "Stream-Lesefehler"},
        {"BitmapSizeNegative", Concat({Name("TBitmap"), Length(0xFFFFFFFF), bmp}), true,
         "Stream-Lesefehler"},
        {"MetafileLengthPastEnd", Concat({Name("TMetafile"), Length(1000), Bytes(10, 0)}), true,
         "Stream-Lesefehler"},
        {"UnknownClass", Concat({Name("TFooImage"), bmp}), false,
         "Unbekanntes Grafikformat: TFooImage"},
        {"PngWithoutIEND", Concat({Name("TPngImage"), Bytes(png.begin(), png.end() - 12)}), false,
         "Datei endet vor dem IEND-Block"},
    };
    // A payload that does not throw is reported by name. Read errors are compared whole;
    // invalid-graphic messages only need to contain the text, since they may carry more detail.
    for (const auto& c : cases) {
        try {
            Picture::FromPictureData(c.Payload);
            ADD_FAILURE() << c.Name << " accepted";
        } catch (const EReadError& error) {
            EXPECT_TRUE(c.ReadError) << c.Name;
            EXPECT_EQ(error.Message(), c.Message) << c.Name;
        } catch (const EInvalidGraphic& error) {
            EXPECT_FALSE(c.ReadError) << c.Name;
            EXPECT_THAT(error.Message(), testing::HasSubstr(c.Message)) << c.Name;
        }
    }
}

TEST(PictureAsBitmap, ByGraphicKind) {
    const Picture bitmapPicture = Picture::FromGraphic("TBitmap", TinyBmp());
    ASSERT_NE(bitmapPicture.AsBitmap(), nullptr);
    EXPECT_EQ(bitmapPicture.AsBitmap()->Pixel(0, 0), 0xFF102030u);
    // The bitmap is decoded once and kept; later calls return the same pointer.
    EXPECT_EQ(bitmapPicture.AsBitmap(), bitmapPicture.AsBitmap()) << "made once";

    // A PNG is drawn over white onto a 24-bit bitmap.
    Bitmap translucent(1, 1, 0x80604020);
    const Picture pngPicture = Picture::FromGraphic("TPngImage", EncodePNG(translucent));
    const Bitmap* drawn = pngPicture.AsBitmap();
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(drawn->HasAlpha());
    EXPECT_EQ(drawn->BitsPerPixel(), 24);
    // The source pixel is premultiplied, so drawing it over white adds 255 − 0x80 = 0x7F to each
    // channel: 0x60 + 0x7F = 0xDF, 0x40 + 0x7F = 0xBF, 0x20 + 0x7F = 0x9F.
    EXPECT_EQ(drawn->Pixel(0, 0), 0xFFDFBF9Fu);

    const Picture metafile = Picture::FromGraphic("TMetafile", EmfHeader());
    EXPECT_EQ(metafile.AsBitmap(), nullptr);

    Bytes broken = TinyBmp();
    // Byte 14 is the first byte of the info header's size field, right after the 14-byte file
    // header; 20 is not a size the reader accepts.
    broken[14] = 20; // header size nobody writes
    const Picture brokenPicture = Picture::FromGraphic("TBitmap", broken);
    EXPECT_EQ(brokenPicture.AsBitmap(), nullptr);
    EXPECT_THAT(brokenPicture.LastError(), testing::StartsWith("Ungültiges Bitmap-Format: "));
    EXPECT_THROW(brokenPicture.DecodeBitmap(), EInvalidGraphic);
}

TEST(PictureAsBitmap, JpegBeyondTheBudgetIsMadeAtAQuarterOfItsSize) {
    const Picture picture = Picture::FromGraphic("TJPEGImage", EncodeJPEG(Bitmap(64, 32), 75));
    // 64 × 32 = 2048 pixels exceeds 1000, while a quarter of each side, 16 × 8 = 128, fits.
    SetBitmapPixelBudget(1000); // 64 × 32 is over it, 16 × 8 is not
    const Bitmap* bitmap = picture.AsBitmap();
    // The budget is restored before any ASSERT can return early, so later tests see the default.
    SetBitmapPixelBudget(kMaxBitmapPixels);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 16);
    EXPECT_EQ(bitmap->Height(), 8);
    EXPECT_THAT(picture.LastError(), testing::HasSubstr("Bild zu groß"));
}

TEST(PictureAsBitmap, MetafilesGoThroughTheRegisteredRenderer) {
    const Picture metafile = Picture::FromGraphic("TMetafile", EmfHeader());
    EXPECT_EQ(metafile.RenderMetafile(10, 5), nullptr) << "no renderer registered yet";

    bool sawEnhanced = false;
    Picture::SetMetafileRenderer(
        [&](std::span<const uint8_t> data, bool enhanced, int32_t width, int32_t height) {
            // The renderer receives the raw 88-byte EMF record and the enhanced flag, not the
            // payload with its name and length.
            sawEnhanced = enhanced && data.size() == 88;
            return std::make_unique<Bitmap>(width, height);
        });
    const std::unique_ptr<Bitmap> rendered = metafile.RenderMetafile(10, 5);
    // Cleared before asserting so no later test finds a renderer that captures this test's local
    // variable.
    Picture::SetMetafileRenderer(nullptr);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->Width(), 10);
    EXPECT_TRUE(sawEnhanced);
    // A picture that is not a metafile yields nullptr even while a renderer is registered.
    EXPECT_EQ(Picture::FromGraphic("TBitmap", TinyBmp()).RenderMetafile(10, 5), nullptr);
}

TEST(PictureFromBitmap, StoresABmpFileThatReadsBack) {
    Bitmap bitmap(2, 1, 0xFF123456);
    const Picture picture = Picture::FromBitmap(bitmap);
    const Bytes payload = picture.PictureData();
    ASSERT_GE(payload.size(), 8 + 4 + 2u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 8), Name("TBitmap"));
    // Bytes 0–7 are the name and 8–11 the length, so the BMP file's "BM" starts at byte 12.
    EXPECT_EQ(payload[12], 'B');
    EXPECT_EQ(payload[13], 'M');
    const Picture back = Picture::FromPictureData(payload);
    ASSERT_NE(back.AsBitmap(), nullptr);
    EXPECT_EQ(back.AsBitmap()->Pixel(1, 0), 0xFF123456u);
}

} // namespace
} // namespace korvex
