#include "richtext_fuzz_entry.h"

#include "richtext/rich_layout.h"
#include "richtext/rtf_engine.h"
#include "richtext/rtf_reader.h"

#include "platform/canvas/raster_canvas.h"

#include <string_view>

namespace korvex {

void FuzzRichTextInput(const uint8_t* data, size_t size) {
    TRichDocument document;
    try {
        document = ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ERichTextError&) {
        return;
    }
    // Pages of two by three inches at 300 pixels per inch, as many as the text needs (each
    // must make progress; a line taller than the page ends the run).
    const TFormatDevice device{300, 300};
    RasterCanvas canvas(600, 900, 300, 300);
    int32_t start = 0;
    for (int page = 0; page < 64 && start < document.TextLength(); ++page) {
        const int32_t next = TppRTFEngine::FormatRange(document, canvas, TRenderMode::rmRender,
                                                       {start, -1}, TRect{0, 0, 600, 900}, device);
        if (next <= start)
            break;
        start = next;
    }
    int32_t height = 0, last = 0;
    TppRTFEngine::CheckRangeFit(document, device, height, last, TRect{0, 0, 600, 900}, {0, -1});

    // What text search does with the document.
    (void)document.PlainText(0, -1);
    const int32_t hit = document.FindText(u"a", 0, -1, 0);
    if (hit >= 0) {
        bool useResult = true;
        TppRTFEngine::ChangeBackgroundColor(document, {hit, hit + 1}, 0x6A240A, useResult);
        document.SetTextColor(hit, hit + 1, 0xF0FBFF);
    }
    document.RemoveEmptyParagraphs();
    (void)LayoutRange(document, {0, -1}, TRect{0, 0, 2880, 4320}, device);
}

} // namespace korvex
