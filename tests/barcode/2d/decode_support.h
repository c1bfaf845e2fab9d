#pragma once

// Rendering a two-dimensional barcode command as a device would and reading it back with an
// independent decoder.
#include "barcode/draw_2d_barcode.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"
#include "support/tool_runner.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace korvex::test2d {

// What an independent reader printed for a picture: the decoded bytes, empty when it found no
// symbol. A reader that is not installed fails the test.
inline std::string Decoded(const std::vector<std::string>& argv) {
    return test::RunTool(argv).Out;
}

// ZXing's reading of the picture, as bytes; format limits it to one symbology.
inline std::string ZXing(const std::string& png, const std::string& format = {}) {
    std::vector<std::string> argv{"ZXingReader"};
    if (!format.empty())
        argv.insert(argv.end(), {"-format", format});
    argv.insert(argv.end(), {"-bytes", png});
    return Decoded(argv);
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
