#include "../writer/pdf_test_support.h"

#include "model/draw_shapes.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

#include <gmock/gmock.h>

#include <ostream>

namespace korvex {
namespace {

using namespace pdftest;

Bitmap Squares() {
    Bitmap bitmap(64, 48);
    uint32_t* pixels = bitmap.MutablePixels();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            pixels[y * 64 + x] = ((x / 8 + y / 8) % 2) ? 0xFF2040C0u : 0xFFF0E020u;
    bitmap.SetBitsPerPixel(24);
    return bitmap;
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// "TBitmap" and "TJPEGImage" keep their file behind a 4-byte size.
std::vector<uint8_t> Sized(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> data;
    PutLE32(data, uint32_t(file.size()));
    data.insert(data.end(), file.begin(), file.end());
    return data;
}

std::vector<uint8_t> TruncatedJpeg() {
    std::vector<uint8_t> jpeg = EncodeJPEG(Squares(), 90);
    jpeg.resize(jpeg.size() * 2 / 3);
    return Sized(jpeg);
}

// One byte of the IDAT data changed: its CRC no longer matches.
std::vector<uint8_t> PngWithBadCrc() {
    std::vector<uint8_t> png = EncodePNG(Squares());
    const std::string text(png.begin(), png.end());
    const size_t idat = text.find("IDAT");
    png.at(idat + 6) ^= 0x55;
    return png;
}

// Cut inside IDAT, so that IEND is missing.
std::vector<uint8_t> TruncatedPng() {
    std::vector<uint8_t> png = EncodePNG(Squares());
    const std::string text(png.begin(), png.end());
    png.resize(text.find("IDAT") + 20);
    return png;
}

// A BITMAPINFOHEADER claiming 100,000 x 100,000 pixels of 24 bits over a few bytes of data.
std::vector<uint8_t> HugeBmp() {
    std::vector<uint8_t> bmp = {'B', 'M'};
    PutLE32(bmp, 54 + 16); // file size
    PutLE32(bmp, 0);       // reserved
    PutLE32(bmp, 54);      // pixel data offset
    PutLE32(bmp, 40);      // header size
    PutLE32(bmp, 100000);  // width
    PutLE32(bmp, 100000);  // height
    bmp.push_back(1);      // planes
    bmp.push_back(0);
    bmp.push_back(24); // bits per pixel
    bmp.push_back(0);
    for (int i = 0; i < 6; ++i)
        PutLE32(bmp, 0); // compression, image size, resolution, colours
    bmp.resize(bmp.size() + 16, 0x7F);
    return Sized(bmp);
}

struct TBadPicture {
    const char* Name;
    const char* GraphicClass;
    std::vector<uint8_t> (*Data)();
    // Drawn as far as the data goes (true) or skipped with a notice (false).
    bool Drawn;
};

// Test names instead of a byte dump of the case (which would read its padding).
void PrintTo(const TBadPicture& c, std::ostream* os) {
    *os << c.Name;
}

class PdfBadPicture : public ::testing::TestWithParam<TBadPicture> {};

TEST_P(PdfBadPicture, PageIsWrittenAndTheReasonLogged) {
    const TBadPicture& c = GetParam();
    const fs::path file = FreshFolder(std::string("bad-picture-") + c.Name) / "bad.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    for (const bool stretch : {false, true}) {
        auto image = std::make_unique<TppDrawImage>();
        image->FPicture.SetGraphic(c.GraphicClass, c.Data());
        image->FImageName = std::string("Bad") + (stretch ? "Stretched" : "");
        image->FStretch = stretch;
        image->SetBounds(20000, stretch ? 60000 : 20000, 40000, 30000);
        pages.back()->AddDrawCommand(std::move(image));
    }
    AddText(*pages.back(), "Nach dem Bild", 20000, 120000);
    ASSERT_NO_THROW(WritePages(*device, pages));
    ExpectQpdfClean(file);
    EXPECT_THAT(PdfToText(file), ::testing::HasSubstr("Nach dem Bild"));

    const TToolResult list = RunTool({"pdfimages", "-list", file.string()});
    ASSERT_EQ(list.Status, 0) << list.Output;
    const auto lines = std::count(list.Output.begin(), list.Output.end(), '\n');
    if (c.Drawn) {
        EXPECT_EQ(lines, 2 + 2) << list.Output;
        EXPECT_TRUE(device->Notices().empty());
    } else {
        EXPECT_EQ(lines, 2) << list.Output;
        ASSERT_EQ(device->Notices().size(), 2u);
        for (const TppPDFNotice& notice : device->Notices()) {
            EXPECT_EQ(notice.PageNo, 1);
            EXPECT_THAT(notice.Source, ::testing::StartsWith("TppDrawImage Bad"));
            EXPECT_FALSE(notice.Reason.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfBadPicture,
    ::testing::Values(TBadPicture{"TruncatedJpeg", "TJPEGImage", TruncatedJpeg, true},
                      TBadPicture{"PngBadCrc", "TPngImage", PngWithBadCrc, false},
                      TBadPicture{"TruncatedPng", "TPngImage", TruncatedPng, false},
                      TBadPicture{"HugeBmp", "TBitmap", HugeBmp, false},
                      TBadPicture{"UnknownClass", "TFancyGraphic",
                                  [] { return std::vector<uint8_t>{1, 2, 3, 4, 5, 6}; }, false},
                      TBadPicture{"UnreadableIcon", "TIcon",
                                  [] { return std::vector<uint8_t>{0, 0, 1, 0, 9, 9}; }, false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex
