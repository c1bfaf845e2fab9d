#include "../writer/pdf_test_support.h"

#include "model/draw_shapes.h"
#include "platform/image/picture.h"

#include <gmock/gmock.h>

namespace korvex {
namespace {

using namespace pdftest;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A 40 x 30 picture with a different colour in every pixel, so that any mix-up of image data
// shows in the bytes.
void SetColourful(TPictureData& data) {
    Bitmap bitmap(40, 30);
    uint32_t* pixels = bitmap.MutablePixels();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pixels[y * 40 + x] = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 99;
    bitmap.SetBitsPerPixel(24);
    const std::vector<uint8_t> payload = Picture::FromBitmap(bitmap).PictureData();
    data.SetGraphic(std::string(payload.begin() + 1, payload.begin() + 1 + payload[0]),
                    std::vector<uint8_t>(payload.begin() + 1 + payload[0], payload.end()));
}

void AddPicture(TppPage& page, const std::string& name, bool transparent, int32_t top) {
    auto image = std::make_unique<TppDrawImage>();
    SetColourful(image->FPicture);
    image->FImageName = name;
    image->FTransparent = transparent;
    image->SetBounds(20000, top, 40000, 30000);
    page.AddDrawCommand(std::move(image));
}

// Temporary files go to TMPDIR; each test gets an empty one and restores the old value.
class PdfCacheImages : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR"))
            FOldTmp = old;
        // One folder per test: the tests of this program may run side by side.
        FTmp = FreshFolder(std::string("cache-tmpdir-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("TMPDIR", FTmp.c_str(), 1);
    }
    void TearDown() override {
        if (FOldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", FOldTmp.c_str(), 1);
    }
    size_t TempFiles() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(FTmp))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    std::unique_ptr<TppPDFDevice> Device(const fs::path& file, bool cache) {
        auto device = NewDevice(file);
        TppPDFSettings settings;
        settings.Assign(device->PDFSettings());
        settings.SetCacheImages(cache);
        device->SetPDFSettings(settings);
        return device;
    }
    // Two pages: a named picture on both (written once), a transparent one with its mask, a
    // command drawn as a picture of itself; then the finished file's bytes. `during` is the
    // number of temporary files while the job is still open.
    std::string Export(bool cache, size_t& during) {
        const fs::path file = FreshFolder(cache ? "cache-on" : "cache-off") / "images.pdf";
        auto device = Device(file, cache);
        device->StartJob();
        for (int n = 1; n <= 2; ++n) {
            auto page = NewPage(n);
            AddPicture(*page, "Logo", false, 20000);
            AddPicture(*page, "Clear" + std::to_string(n), true, 60000);
            // A command without a renderer of its own becomes a picture of itself.
            auto border = std::make_unique<TppDrawBorder>();
            border->SetBounds(20000, 100000, 20000, 20000);
            page->AddDrawCommand(std::move(border));
            device->ReceivePage(*page);
        }
        during = TempFiles();
        device->EndJob();
        ExpectQpdfClean(file);
        return ReadFile(file);
    }

    fs::path FTmp;
    std::string FOldTmp;
};

TEST_F(PdfCacheImages, FilesInsteadOfMemoryGiveTheSameDocumentAndAreRemovedAfterwards) {
    size_t duringCached = 0, duringUncached = 0;
    const std::string cached = Export(true, duringCached);
    const std::string uncached = Export(false, duringUncached);
    EXPECT_EQ(duringCached, 0u);
    // Logo, Clear1 and its mask, Clear2 and its mask, the two border pictures: one file each
    // until the end.
    EXPECT_EQ(duringUncached, 7u);
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_EQ(Count(uncached, "/Subtype /Image"), 7u);
    EXPECT_TRUE(cached == uncached) << "the two documents differ";
}

// The second placement of a named image is placed from the stored picture's header alone; it
// must land exactly where and as large as the first.
TEST_F(PdfCacheImages, ReusedImageIsPlacedLikeTheFirst) {
    size_t during = 0;
    const std::string pdf = Export(true, during);
    std::vector<std::string> placements;
    for (const auto& object : ObjectsInFileOrder(pdf)) {
        if (object.Text.find("/Length") == std::string::npos ||
            object.Text.find("/Subtype") != std::string::npos)
            continue;
        const std::string content = StreamData(pdf, object.Number);
        const size_t at = content.find("/Logo Do");
        if (at == std::string::npos)
            continue;
        const size_t start = content.rfind("\r\n", content.rfind("\r\n", at) - 1);
        placements.push_back(content.substr(start, at - start));
    }
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_THAT(placements[0], ::testing::HasSubstr(" cm"));
    EXPECT_EQ(placements[0], placements[1]);
}

// A job that fails is cancelled by its producer, or its device is freed while the job is open;
// either way the temporary files of the pictures already placed go.
TEST_F(PdfCacheImages, AbandonedExportLeavesNoTemporaryFile) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "device freed");
        const fs::path folder = FreshFolder("cache-failed");
        auto device = Device(folder / "failed.pdf", false);
        device->StartJob();
        auto first = NewPage(1);
        AddPicture(*first, "Logo", true, 20000);
        device->ReceivePage(*first);
        EXPECT_EQ(TempFiles(), 2u);
        if (cancel)
            device->CancelJob();
        else
            device.reset();
        EXPECT_EQ(TempFiles(), 0u);
        EXPECT_FALSE(fs::exists(folder / "failed.pdf"));
    }
}

} // namespace
} // namespace korvex
