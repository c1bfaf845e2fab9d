#include "platform/canvas/vector_canvas.h"
#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

// The spool document is handed out as it is made: a sink sees a whole PDF by the end.
TEST(VectorCanvasSink, StreamsTheWholeDocument) {
    std::string bytes;
    size_t calls = 0;
    {
        VectorCanvas canvas(
            [&](const uint8_t* data, size_t size) {
                bytes.append(reinterpret_cast<const char*>(data), size);
                ++calls;
                return true;
            },
            "Auftrag", TVectorFormat::vfPDF, 600, 600, 4961, 7016);
        canvas.StartPage(4961, 7016);
        canvas.MoveTo(100, 100);
        canvas.LineTo(4000, 100);
        canvas.EndPage();
        canvas.StartPage(7016, 4961);
        canvas.EndPage();
        canvas.EndDoc();
        EXPECT_EQ(canvas.PageCount(), 2);
    }
    EXPECT_GT(calls, 1u);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 8), std::string::npos);
}

// A sink that fails (the spooler went away) fails the document instead of losing pages quietly.
TEST(VectorCanvasSink, FailingSinkFailsTheDocument) {
    size_t accepted = 0;
    VectorCanvas canvas([&](const uint8_t*, size_t size) { return (accepted += size) < 200; },
                        "Auftrag", TVectorFormat::vfPDF, 600, 600, 4961, 7016);
    bool failed = false;
    try {
        for (int page = 0; page < 3; ++page) {
            canvas.StartPage(4961, 7016);
            canvas.MoveTo(100, 100);
            canvas.LineTo(4000, 4000);
            canvas.EndPage();
        }
        canvas.EndDoc();
    } catch (const EWriteError& e) {
        failed = true;
        EXPECT_NE(std::string(e.what()).find("Auftrag"), std::string::npos);
    }
    EXPECT_TRUE(failed);
}

} // namespace
} // namespace korvex
