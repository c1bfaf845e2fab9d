#pragma once

#include "platform/canvas/cairo_canvas.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvex {

enum class TVectorFormat { vfPDF, vfPostScript };

// A canvas that draws vector pages (PDF or PostScript) for the spooler. One canvas unit is one
// pixel of the stated device resolution, so the drawing code sees a printer-like device.
//
// Usage: create, then for each page StartPage(...), draw, EndPage(); finally EndDoc(), which
// completes the file (the destructor does so too, ignoring errors). Raster operations that need
// the destination's pixels (XOR pens, SRCAND blits) are drawn as plain copies here.
class VectorCanvas : public CairoCanvas {
public:
    // Page size in device pixels. Throws EWriteError when the file cannot be created.
    VectorCanvas(const std::string& fileName, TVectorFormat format, int32_t pixelsPerInchX,
                 int32_t pixelsPerInchY, int32_t pageWidth, int32_t pageHeight);
    // The same, handing the document's bytes to sink as they are produced (a spool job, say);
    // a sink that returns false fails the document. name stands for the document in messages.
    using TVectorSink = std::function<bool(const uint8_t* data, size_t size)>;
    VectorCanvas(TVectorSink sink, const std::string& name, TVectorFormat format,
                 int32_t pixelsPerInchX, int32_t pixelsPerInchY, int32_t pageWidth,
                 int32_t pageHeight);
    ~VectorCanvas() override;

    // Begins a page of the given size in device pixels; the drawing state starts afresh.
    void StartPage(int32_t pageWidth, int32_t pageHeight);
    void EndPage();
    // Completes the file. Throws EWriteError when it could not be written.
    void EndDoc();
    int32_t PageCount() const { return FPageCount; }

private:
    struct TSink;
    VectorCanvas(std::unique_ptr<TSink> sink, const std::string& name, TVectorFormat format,
                 int32_t pixelsPerInchX, int32_t pixelsPerInchY, int32_t pageWidth,
                 int32_t pageHeight);

    std::unique_ptr<TSink> FSink;
    TVectorFormat FFormat;
    std::string FFileName;
    bool FInPage = false;
    bool FFinished = false;
    int32_t FPageCount = 0;
};

} // namespace korvex
