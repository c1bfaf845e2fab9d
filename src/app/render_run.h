#pragma once

#include "app/inspection_runs.h"

#include <cstdint>
#include <functional>
#include <string>

// The run behind pictures of pages: an archive's pages drawn through the graphics device, as
// the preview draws them, and written as PNG files.

namespace korvex {

// How the pages are drawn and where they go.
struct TRenderOptions {
    int32_t Dpi = 96;   // pixels per inch of the PNG files
    int32_t Zoom = 100; // percent
    // Off: the pages are drawn as the preview draws them, at 96 pixels per inch enlarged by
    // Dpi / 96, so that everything sized from the device's resolution looks as on screen. On:
    // Dpi is the device's own resolution, as a printer of that resolution would draw.
    bool DeviceResolution = false;
    TPageSelection Pages; // empty: every page
    std::string OutDir;
};

// The file name of one rendered page: "<archive base name>-<page>.png" in the folder.
std::string RenderedPageFileName(const std::string& outDir, const std::string& archiveFileName,
                                 int32_t pageNo);

// Renders the selected pages of one archive through a graphics device and writes each as a PNG
// file (written under a temporary name and renamed into place when complete). Pages beyond the
// archive's last are left out. Returns the number of files written. Raises the reader's errors
// and EWriteError when a file cannot be written; files already written stay.
// `beforePage`, when given, hears of each page (its number and the archive's page count) before
// it is drawn; false stops the rendering there.
int32_t RenderArchiveToPng(
    const std::string& archiveFileName, const TRenderOptions& options,
    const std::function<bool(int32_t pageNo, int32_t pageCount)>& beforePage = nullptr);

} // namespace korvex
