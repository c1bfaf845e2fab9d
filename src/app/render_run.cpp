/*
 * Renders chosen pages of one archive to PNG files. An archive reader sends each requested page to
 * a graphics device through the reader's page callback. The callback then encodes the device's
 * page image and writes it under a name built from the archive's base name and page number. Pages
 * are requested one at a time, each as a one-entry page list, so the shared page counter always
 * names the page being received.
 */
#include "app/render_run.h"

#include "render/graphics_device.h"
#include "render/page_model.h"
#include "render/registration.h"

#include "archive/archive_reader.h"
#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/image/png_page_encoder.h"

#include <algorithm>

namespace korvex {

namespace {

// The preview's device resolution.
constexpr int32_t kPreviewPixelsPerInch = 96;

// `dpi` is the resolution the file's pixels stand for, written into its pHYs chunk.
void WritePng(TPngPageEncoder& encoder, RasterCanvas& image, int32_t dpi,
              const std::string& fileName) {
    const TPixelView pixels = image.Pixels();
    // The pHYs chunk counts pixels per metre, so the dpi is divided by 0.0254 and rounded: 96 dpi
    // gives 3779.5 + 0.5, written as 3780.
    const std::span<const uint8_t> png = encoder.Encode(pixels.Pixels, pixels.Width, pixels.Height,
                                                        pixels.Stride, int32_t(dpi / 0.0254 + 0.5));
    TAtomicFile file(fileName);
    file.Stream().Write(png.data(), png.size());
    file.Commit();
}

std::string BaseName(const std::string& fileName) {
    const std::string name = ExtractFileName(fileName);
    const size_t dot = name.rfind('.');
    // The last dot ends the base name: "report.raf" gives "report" and "a.b.raf" gives "a.b". A
    // name without a dot, or with its only dot in front such as ".hidden", stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

std::string RenderedPageFileName(const std::string& outDir, const std::string& archiveFileName,
                                 int32_t pageNo) {
    // An empty folder means the working directory. For example, outDir "out", archive
    // "/data/report.raf" and page 3 give "out/report-3.png".
    std::string folder = outDir.empty() ? "." : outDir;
    if (folder.back() != '/')
        folder += '/';
    return folder + BaseName(archiveFileName) + "-" + std::to_string(pageNo) + ".png";
}

int32_t
RenderArchiveToPng(const std::string& archiveFileName, const TRenderOptions& options,
                   const std::function<bool(int32_t pageNo, int32_t pageCount)>& beforePage) {
    RegisterRenderers();
    TppArchiveReader reader;
    reader.SetArchiveFileName(archiveFileName);
    reader.InitializePrinterSetup();
    const int32_t pageCount = reader.ArchivePageCount();

    TppGraphicsDevice device;
    device.SetFinalPagesOnly(false);
    // Example with Dpi 300 and Zoom 150: when on, the device gets 300 pixels per inch and scale
    // 1.5; when off, it gets 96 and scale 300 / 96 * 1.5 = 4.6875.
    if (options.DeviceResolution) {
        device.SetPixelsPerInch(TPoint{options.Dpi, options.Dpi});
        device.SetScale(options.Zoom / 100.0);
    } else {
        device.SetPixelsPerInch(TPoint{kPreviewPixelsPerInch, kPreviewPixelsPerInch});
        device.SetScale(options.Dpi / double(kPreviewPixelsPerInch) * (options.Zoom / 100.0));
    }
    int32_t written = 0;
    int32_t currentPage = 0;
    // The page image and the encoder's buffers serve every page of the archive.
    TPngPageEncoder encoder;
    // Runs inside RequestPage for each page sent. Pages for which the device has no image produce
    // no file and are not counted.
    reader.OnReceivePage = [&](TppPage& page) {
        device.ReceivePage(page);
        if (RasterCanvas* image = device.PageImage()) {
            WritePng(encoder, *image, options.Dpi,
                     RenderedPageFileName(options.OutDir, archiveFileName, currentPage));
            ++written;
        }
    };

    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psPageList;
    auto renderPage = [&](int32_t pageNo) {
        // A false answer returns the count of files written so far; later pages are not requested.
        if (beforePage && !beforePage(pageNo, pageCount))
            return false;
        // Set before the request, because the callback reads it to name the file.
        currentPage = pageNo;
        request.FPageList.Clear();
        request.FPageList.Add(std::to_string(pageNo));
        reader.RequestPage(request);
        return true;
    };
    if (options.Pages.empty()) {
        for (int32_t n = 1; n <= pageCount; ++n)
            if (!renderPage(n))
                return written;
    } else {
        // Each range is clipped to the archive's last page; a range starting beyond it yields no
        // page.
        for (const TPageRange& range : options.Pages)
            for (int32_t n = range.First; n <= std::min(range.Last, pageCount); ++n)
                if (!renderPage(n))
                    return written;
    }
    return written;
}

} // namespace korvex
