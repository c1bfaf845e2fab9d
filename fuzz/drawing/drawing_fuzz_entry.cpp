/*
 * Reads a fuzz archive from memory and requests at most its first three pages, one at a time. Each
 * page goes to a 96 ppi raster device and then to a PDF device writing a per-process temporary
 * file, which is removed at the end. Pages with more than 400 commands are skipped. Raster errors
 * are swallowed per page, while an EKorvexError from the reader or the PDF device cancels the PDF
 * job.
 */
#include "drawing_fuzz_entry.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "model/page.h"
#include "pdf/pdf_device.h"
#include "render/graphics_device.h"
#include "render/registration.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace korvex {

namespace {

// Enough to reach every kind of command without letting one input run for long.
constexpr int32_t kMaxPages = 3;
constexpr int32_t kMaxCommandsPerPage = 400;

// The static's initializer runs once per process, so the framework and renderers are set up only
// on the first input.
void InitializeOnce() {
    static const bool done = [] {
        InitializeKorvex();
        RegisterRenderers();
        return true;
    }();
    (void)done;
}

std::string PdfFileName() {
    return (std::filesystem::temp_directory_path() /
            ("korvex-fuzz-drawing-" + std::to_string(getpid()) + ".pdf"))
        .string();
}

} // namespace

void FuzzDrawing(const uint8_t* data, size_t size) {
    InitializeOnce();
    TReadOnlyMemoryStream stream(data, size);
    TppArchiveReader reader;
    reader.SetArchiveStream(&stream);

    TppGraphicsDevice raster;
    raster.SetFinalPagesOnly(false);
    raster.SetPixelsPerInch(TPoint{96, 96});
    TppPDFDevice pdf;
    pdf.SetFileName(PdfFileName());
    // A fixed clock and a fixed file ID make the PDF bytes depend only on the input.
    pdf.Clock = [] { return std::time_t(0); };
    pdf.SetFileID("00000000-0000-0000-0000-000000000000");

    try {
        const int32_t pages = std::min(reader.ArchivePageCount(), kMaxPages);
        pdf.StartJob();
        reader.OnReceivePage = [&](TppPage& page) {
            if (page.GetDrawCommandCount() > kMaxCommandsPerPage)
                return;
            page.FFinal = true;
            // Catching raster errors here means the PDF device still receives a page the raster
            // device rejected.
            try {
                raster.ReceivePage(page);
            } catch (const EKorvexError&) {
            }
            pdf.ReceivePage(page);
        };
        TppPageRequest request;
        request.FPageSetting = TppPageSettingType::psPageList;
        // One single-page list per request; for example, with 3 pages the requests are "1", "2"
        // and "3".
        for (int32_t n = 1; n <= pages; ++n) {
            request.FPageList.Clear();
            request.FPageList.Add(std::to_string(n));
            reader.RequestPage(request);
        }
        pdf.EndJob();
    } catch (const EKorvexError&) {
        pdf.CancelJob();
    }
    std::error_code ignored;
    // The error_code overload keeps the removal from throwing when no file was written.
    std::filesystem::remove(PdfFileName(), ignored);
}

} // namespace korvex
