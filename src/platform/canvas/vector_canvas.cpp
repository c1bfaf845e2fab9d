/*
 * Creates PDF or PostScript surfaces with cairo, writing either to a named file or to a caller's
 * byte sink, and drives their pages. The constructors convert page sizes and resolutions given in
 * device pixels into points for cairo, and scale the surface so that one canvas unit is one device
 * pixel. Caps gives CairoCanvas the matching device description. StartPage, EndPage and EndDoc
 * must come in that order: StartPage closes an open page first, EndDoc closes the last page and
 * finishes the surface, and no page may start after that. Each cairo write failure becomes an
 * EWriteError naming the file or sink.
 */
#include "platform/canvas/vector_canvas.h"

#include "platform/core/errors.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

// After the headers: calls to the functions they declare go through the library
// opened on first use.
#include "platform/canvas/cairo_library.h"

namespace korvex {

namespace {

// Replaces zero or negative inputs with a default, so no size or resolution reaching the
// conversions below can be zero, and no division by zero can occur.
int32_t Positive(int32_t v, int32_t fallback) {
    return v > 0 ? v : fallback;
}

cairo_surface_t* CreateSurface(const std::string& fileName, cairo_write_func_t write, void* closure,
                               TVectorFormat format, int32_t ppiX, int32_t ppiY, int32_t width,
                               int32_t height) {
    // Points are 1/72 inch: a page 2480 pixels wide at 300 ppi gives 2480 * 72 / 300 = 595.2
    // points. A missing resolution counts as 72, where one pixel equals one point.
    const double widthPt = Positive(width, 1) * 72.0 / Positive(ppiX, 72);
    const double heightPt = Positive(height, 1) * 72.0 / Positive(ppiY, 72);
    cairo_surface_t* surface = nullptr;
    // With a write callback, the document's bytes stream to the sink and fileName only names it in
    // the message. Otherwise cairo writes the named file itself.
    if (write)
        surface = format == TVectorFormat::vfPDF
                      ? cairo_pdf_surface_create_for_stream(write, closure, widthPt, heightPt)
                      : cairo_ps_surface_create_for_stream(write, closure, widthPt, heightPt);
    else
        surface = format == TVectorFormat::vfPDF
                      ? cairo_pdf_surface_create(fileName.c_str(), widthPt, heightPt)
                      : cairo_ps_surface_create(fileName.c_str(), widthPt, heightPt);
    // cairo reports a failure through the status of the returned surface, which still has to be
    // destroyed before throwing.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw EWriteError("Datei : " + fileName + " ist nicht zu schreiben.");
    }
    // One unit of the canvas is one device pixel.
    cairo_surface_set_device_scale(surface, 72.0 / Positive(ppiX, 72), 72.0 / Positive(ppiY, 72));
    return surface;
}

// Applies the same fallbacks as CreateSurface, so the device description and the surface agree on
// page size and resolution. Colour depth and raster capabilities are fixed.
TDeviceCaps Caps(int32_t ppiX, int32_t ppiY, int32_t width, int32_t height) {
    TDeviceCaps caps;
    caps.PixelsPerInchX = Positive(ppiX, 72);
    caps.PixelsPerInchY = Positive(ppiY, 72);
    caps.Width = Positive(width, 1);
    caps.Height = Positive(height, 1);
    caps.BitsPerPixel = 24;
    caps.RasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    return caps;
}

} // namespace

// Keeps the caller's sink at a stable heap address, so cairo's C callback can reach it through the
// closure pointer.
struct VectorCanvas::TSink {
    TVectorSink Write;
    // Turns the sink's bool into a cairo status. A false marks the surface as failed, which the
    // status checks in EndPage and EndDoc then raise as EWriteError.
    static cairo_status_t Forward(void* closure, const unsigned char* data, unsigned int length) {
        return static_cast<TSink*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                 : CAIRO_STATUS_WRITE_ERROR;
    }
};

// The file variant keeps no sink; fileName is both the target and the name used in messages.
VectorCanvas::VectorCanvas(const std::string& fileName, TVectorFormat format,
                           int32_t pixelsPerInchX, int32_t pixelsPerInchY, int32_t pageWidth,
                           int32_t pageHeight)
    : CairoCanvas(CreateSurface(fileName, nullptr, nullptr, format, pixelsPerInchX, pixelsPerInchY,
                                pageWidth, pageHeight),
                  Caps(pixelsPerInchX, pixelsPerInchY, pageWidth, pageHeight)),
      FFormat(format), FFileName(fileName) {}

// Delegates to the private constructor so that the sink is allocated first and its pointer can be
// handed to CreateSurface as the closure.
VectorCanvas::VectorCanvas(TVectorSink sink, const std::string& name, TVectorFormat format,
                           int32_t pixelsPerInchX, int32_t pixelsPerInchY, int32_t pageWidth,
                           int32_t pageHeight)
    : VectorCanvas(std::make_unique<TSink>(TSink{std::move(sink)}), name, format, pixelsPerInchX,
                   pixelsPerInchY, pageWidth, pageHeight) {}

// The sink is made before the surface that writes into it and kept by the canvas; the surface
// is finished in the destructor's body, while the sink still exists.
VectorCanvas::VectorCanvas(std::unique_ptr<TSink> sink, const std::string& name,
                           TVectorFormat format, int32_t pixelsPerInchX, int32_t pixelsPerInchY,
                           int32_t pageWidth, int32_t pageHeight)
    : CairoCanvas(CreateSurface(name, &TSink::Forward, sink.get(), format, pixelsPerInchX,
                                pixelsPerInchY, pageWidth, pageHeight),
                  Caps(pixelsPerInchX, pixelsPerInchY, pageWidth, pageHeight)),
      FSink(std::move(sink)), FFormat(format), FFileName(name) {}

// EndDoc returns at once when the document is already finished, so an explicit EndDoc followed by
// destruction does nothing twice. An exception leaving a destructor would end the program, hence
// the catch.
VectorCanvas::~VectorCanvas() {
    try {
        EndDoc();
    } catch (const EKorvexError&) {
        // already reported to callers that call EndDoc themselves
    }
}

// A finished document refuses new pages. An open page is closed first, so two StartPage calls in a
// row produce two pages.
void VectorCanvas::StartPage(int32_t pageWidth, int32_t pageHeight) {
    if (FFinished)
        throw EWriteError("Datei : " + FFileName + " ist bereits abgeschlossen.");
    if (FInPage)
        EndPage();
    // Starts from the current capabilities, so the resolution is kept and only the page size
    // changes. The point conversion matches CreateSurface's.
    TDeviceCaps caps = DeviceCaps();
    caps.Width = Positive(pageWidth, 1);
    caps.Height = Positive(pageHeight, 1);
    const double widthPt = caps.Width * 72.0 / caps.PixelsPerInchX;
    const double heightPt = caps.Height * 72.0 / caps.PixelsPerInchY;
    // The size is set after the previous page was shown and before anything is drawn on the new
    // one.
    if (FFormat == TVectorFormat::vfPDF)
        cairo_pdf_surface_set_size(Surface(), widthPt, heightPt);
    else
        cairo_ps_surface_set_size(Surface(), widthPt, heightPt);
    // The drawing code sees the new page size, and ResetState gives every page the same starting
    // drawing state.
    SetPageCaps(caps);
    ResetState();
    FInPage = true;
}

// Does nothing outside a page, so EndDoc can call it unconditionally.
void VectorCanvas::EndPage() {
    if (!FInPage)
        return;
    cairo_show_page(Cairo());
    FInPage = false;
    // The page is counted even when the status check below then throws.
    ++FPageCount;
    if (cairo_surface_status(Surface()) != CAIRO_STATUS_SUCCESS)
        throw EWriteError("Datei : " + FFileName + " ist nicht zu schreiben.");
}

// FFinished is set before the surface is finished, so a failed finish is reported once and any
// later call, such as the destructor's, returns at once.
void VectorCanvas::EndDoc() {
    if (FFinished)
        return;
    EndPage();
    FFinished = true;
    cairo_surface_finish(Surface());
    if (cairo_surface_status(Surface()) != CAIRO_STATUS_SUCCESS)
        throw EWriteError("Datei : " + FFileName + " ist nicht zu schreiben.");
}

} // namespace korvex
