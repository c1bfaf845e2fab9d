/*
 * Builds a subset of one face of a font file with HarfBuzz, keeping the given glyphs and glyph 0
 * under their original ids, and returns a copy of the subset's bytes; each failure throws
 * EKorvexError.
 */
#include "platform/font/font_subsetter.h"

#include "platform/core/errors.h"

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace korvex {

namespace {

// Lets unique_ptr free each HarfBuzz object with its matching destroy call, so the throws below
// leak nothing.
struct THbDeleter {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
    void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};
template <typename T> using THbPointer = std::unique_ptr<T, THbDeleter>;

} // namespace

std::vector<uint8_t> FontSubsetter::Subset(std::span<const uint8_t> fontData, unsigned faceIndex,
                                           std::span<const uint32_t> glyphs) {
    // hb_blob_create takes an unsigned length, so sizes above 0x7FFFFFFF are refused along with
    // empty data.
    if (fontData.empty() || fontData.size() > 0x7FFFFFFF)
        throw EKorvexError("Schriftauszug: Schrift leer oder nicht gefunden");
    // Read-only mode with no destroy callback: the blob refers to fontData's bytes, which stay
    // valid for the whole call.
    THbPointer<hb_blob_t> blob(hb_blob_create(reinterpret_cast<const char*>(fontData.data()),
                                              static_cast<unsigned>(fontData.size()),
                                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    if (faceIndex >= hb_face_count(blob.get()))
        throw EKorvexError("Schriftauszug: die Schriftdaten enthalten keine Schrift Nummer " +
                           std::to_string(faceIndex));
    THbPointer<hb_face_t> face(hb_face_create(blob.get(), faceIndex));
    const unsigned glyphCount = hb_face_get_glyph_count(face.get());
    if (glyphCount == 0)
        throw EKorvexError("Schriftauszug: Schrift leer oder nicht gefunden");

    THbPointer<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input)
        throw EKorvexError("Schriftauszug: nicht genug Speicher");
    hb_set_t* keep = hb_subset_input_glyph_set(input.get());
    hb_set_add(keep, 0);
    for (uint32_t glyph : glyphs)
        if (glyph < glyphCount)
            hb_set_add(keep, glyph);
    // Retaining ids keeps glyph 5 as glyph 5 in the subset; glyphs not kept are left empty.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);

    THbPointer<hb_face_t> subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset)
        throw EKorvexError("Schriftauszug: der Auszug ist nicht zu erstellen");
    THbPointer<hb_blob_t> result(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(result.get(), &length);
    if (!bytes || length == 0)
        throw EKorvexError("Schriftauszug: der Auszug ist leer");
    // The bytes are copied out before result and the other handles are destroyed on return.
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes),
                                reinterpret_cast<const uint8_t*>(bytes) + length);
}

} // namespace korvex
