#pragma once

#include "barcode/draw_barcode.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/units.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"

#include <algorithm>
#include <memory>
#include <string>

namespace korvex::test {

// A barcode command with the settings most tests share: 10 mil modules, wide elements three
// times narrow, automatic sizes.
inline std::unique_ptr<TppDrawBarCode>
MakeBarCode(TppBarCodeType type, const std::string& data,
            TppBarCodeOrientation orientation = TppBarCodeOrientation::orLeftToRight) {
    auto bc = std::make_unique<TppDrawBarCode>();
    bc->FBarCodeType = type;
    bc->FData = data;
    bc->FBarWidth = 254;
    bc->FWideBarRatio = 3;
    bc->FOrientation = orientation;
    bc->FColor = clWhite;
    bc->FBarColor = clBlack;
    return bc;
}

// Draws the command on a white raster canvas with a margin on every side: at 600 pixels per
// inch through its metafile (sized with CalcDrawCommandSize), at other resolutions directly.
inline std::unique_ptr<RasterCanvas> Render(TppDrawBarCode& bc, int32_t ppi, int32_t margin = 100) {
    if (ppi == 600) {
        bc.CalcDrawCommandSize(600, 600);
        const std::vector<uint8_t> emf = bc.AsMetaFile();
        const EmfReader reader(emf);
        const int32_t width = int32_t(MicronsToPixels(bc.Width(), 600));
        const int32_t height = int32_t(MicronsToPixels(bc.Height(), 600));
        auto canvas = std::make_unique<RasterCanvas>(std::max(width, 1) + 2 * margin,
                                                     std::max(height, 1) + 2 * margin, 600, 600);
        EmfPlayer player(reader);
        player.Play(*canvas, TRect{margin, margin, margin + width, margin + height});
        return canvas;
    }
    RasterCanvas probe(1, 1, ppi, ppi);
    bc.CalcBarCodeSize(probe);
    const int32_t w = bc.IsVertical() ? bc.PortraitHeight() : bc.PortraitWidth();
    const int32_t h = bc.IsVertical() ? bc.PortraitWidth() : bc.PortraitHeight();
    auto canvas = std::make_unique<RasterCanvas>(w + 2 * margin, h + 2 * margin, ppi, ppi);
    bc.CalcBarCodeSize(*canvas);
    bc.DrawBarCode(*canvas, margin, margin, ppi, ppi, true);
    return canvas;
}

} // namespace korvex::test
