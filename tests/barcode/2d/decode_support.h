#pragma once

// Rendering a two-dimensional barcode command as a device would and reading it back with an
// independent decoder.
#include "barcode/draw_2d_barcode.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace korvex::test2d {

// Runs a shell command and returns what it printed on standard output.
inline std::string RunTool(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

inline bool HaveTool(const std::string& tool) {
    return !RunTool("command -v " + tool + " 2>/dev/null").empty();
}

// Plays the command's metafile at `ppi` onto a white page with a margin and writes it as a PNG.
inline std::string RenderToPng(const TppDraw2DBarCode& command, int32_t ppi,
                               const std::string& name) {
    const std::vector<uint8_t> emf = command.AsMetaFile();
    const int32_t w = int32_t(std::lround(command.Width() * ppi / 25400.0));
    const int32_t h = int32_t(std::lround(command.Height() * ppi / 25400.0));
    const int32_t margin = ppi / 4;
    RasterCanvas canvas(w + 2 * margin, h + 2 * margin, ppi, ppi);
    EmfReader reader(emf);
    EmfPlayer(reader).Play(canvas, TRect{margin, margin, margin + w, margin + h});
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("korvex_2d_" + std::to_string(getpid()) + "_" + name + ".png"))
                                 .string();
    canvas.SaveToPng(file);
    return file;
}

} // namespace korvex::test2d
