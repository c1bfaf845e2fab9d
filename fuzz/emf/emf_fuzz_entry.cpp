#include "emf_fuzz_entry.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/core/errors.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"
#include "platform/emf/emf_writer.h"

#include <span>

namespace korvex {

void FuzzEmfInput(const uint8_t* data, size_t size) {
    EmfReader reader(std::span<const uint8_t>(data, size));

    // Played onto a small canvas: whatever the records say, the player stays inside it.
    RasterCanvas canvas(64, 48);
    EmfPlayer player(reader);
    player.Play(canvas, TRect{0, 0, 64, 48});

    // Written back and read again.
    const auto& header = reader.Header();
    EmfWriter writer(header.Device, header.Millimeters, header.Description);
    for (const auto& record : reader.Records()) {
        try {
            writer.Add(record);
        } catch (const EWriteError&) {
            // Records the writer does not write (a Windows metafile's untranslated ones).
        }
    }
    auto bytes = writer.Finish();
    EmfReader again(bytes);
    (void)again;
}

} // namespace korvex
