/*
 * Splits text into runs of one bidirectional level with FriBidi, puts the runs into visual order,
 * and shapes each with HarfBuzz into glyphs scaled by the face. Characters first pass through
 * face.MapChar; levels come from FriBidi's paragraph algorithm with bracket pairs, then rule L2
 * reorders the runs. Each run is shaped with the whole text as context and kerning off, and keeps
 * its logical Start and Length.
 */
#include "platform/font/shaper.h"

#include "platform/core/text.h"

#include "platform/core/errors.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <memory>

namespace korvex {

namespace {

struct TLevelRun {
    uint32_t Start = 0;
    uint32_t Length = 0;
    FriBidiLevel Level = 0;
};

} // namespace

bool Shaper::HasRightToLeft(std::u32string_view text) {
    for (char32_t ch : text) {
        FriBidiCharType type = fribidi_get_bidi_type(ch);
        if (type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || type == FRIBIDI_TYPE_RLE ||
            type == FRIBIDI_TYPE_RLO)
            return true;
    }
    return false;
}

std::vector<TShapedRun> Shaper::Shape(const FontFace& face, std::string_view utf8,
                                      TReadingOrder order) {
    return Shape(face, Utf8ToUtf32(utf8), order);
}

std::vector<TShapedRun> Shaper::Shape(const FontFace& face, std::u32string_view text,
                                      TReadingOrder order) {
    std::vector<TShapedRun> runs;
    if (text.empty())
        return runs;
    // The cap keeps the length inside the int that FriBidi and HarfBuzz take.
    if (text.size() > 0x3FFFFFFF)
        throw EKorvexError("Der Text ist zu lang für den Satz");
    const auto length = static_cast<FriBidiStrIndex>(text.size());

    // Symbol-font codes become the characters that the stand-in face really has.
    std::vector<FriBidiChar> chars(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        chars[i] = face.MapChar(text[i]);

    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    // Automatic order maps to FRIBIDI_PAR_ON, which lets FriBidi take the direction from the first
    // strong character.
    FriBidiParType direction = order == TReadingOrder::roLeftToRight   ? FRIBIDI_PAR_LTR
                               : order == TReadingOrder::roRightToLeft ? FRIBIDI_PAR_RTL
                                                                       : FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0)
        throw EKorvexError("Der Satz eines Textes in beiden Schreibrichtungen ist fehlgeschlagen");

    // Runs of one level in logical order, then reordered (rule L2 of the bidirectional
    // algorithm): from the highest level down to the lowest odd level, reverse every sequence
    // of runs at that level or above.
    std::vector<TLevelRun> levelRuns;
    // Levels 0 0 1 1 2 1 0 give runs A(0) B(1) C(2) D(1) E(0).
    for (uint32_t i = 0; i < text.size(); ++i) {
        if (levelRuns.empty() || levelRuns.back().Level != levels[i])
            levelRuns.push_back({i, 0, levels[i]});
        ++levelRuns.back().Length;
    }
    // lowestOdd starts above any level, so text without an odd level skips the reordering and
    // keeps logical order.
    int highest = 0, lowestOdd = 1000;
    for (const TLevelRun& run : levelRuns) {
        highest = std::max<int>(highest, run.Level);
        if (run.Level % 2 == 1)
            lowestOdd = std::min<int>(lowestOdd, run.Level);
    }
    // For the runs above, level 2 reverses C alone, then level 1 reverses B C D into D C B, giving
    // A D C B E.
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < levelRuns.size();) {
            if (levelRuns[i].Level < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < levelRuns.size() && levelRuns[end].Level >= level)
                ++end;
            std::reverse(levelRuns.begin() + i, levelRuns.begin() + end);
            i = end;
        }
    }

    auto* font = static_cast<hb_font_t*>(face.File().HarfBuzzFont());
    // Kerning is turned off over the whole buffer; other features stay as the font defines them.
    hb_feature_t noKerning{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START,
                           HB_FEATURE_GLOBAL_END};
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                      hb_buffer_destroy);
    for (const TLevelRun& levelRun : levelRuns) {
        TShapedRun run;
        run.RightToLeft = levelRun.Level % 2 == 1;
        run.Start = levelRun.Start;
        run.Length = levelRun.Length;
        // One buffer serves every run; clearing its contents drops the previous run's text and
        // properties.
        hb_buffer_clear_contents(buffer.get());
        // The whole text goes in as context so that joining at run edges is right.
        hb_buffer_add_codepoints(buffer.get(), chars.data(), length, levelRun.Start,
                                 static_cast<int>(levelRun.Length));
        hb_buffer_set_direction(buffer.get(),
                                run.RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        // Guessing fills script and language from the run's characters; the direction set just
        // before is kept.
        hb_buffer_guess_segment_properties(buffer.get());
        hb_shape(font, buffer.get(), &noKerning, 1);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
        run.Glyphs.reserve(count);
        for (unsigned g = 0; g < count; ++g) {
            TShapedGlyph glyph;
            glyph.GlyphId = infos[g].codepoint;
            // Because the whole text went in, clusters are indexes into text, not offsets within
            // the run.
            glyph.Cluster = infos[g].cluster;
            glyph.Advance = face.ScaleX(positions[g].x_advance);
            glyph.XOffset = face.ScaleX(positions[g].x_offset);
            // HarfBuzz y offsets grow upward, so the sign is flipped.
            glyph.YOffset = -face.ScaleY(positions[g].y_offset);
            run.Glyphs.push_back(glyph);
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

} // namespace korvex
