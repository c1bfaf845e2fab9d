#pragma once

#include "platform/emf/emf_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex {

enum class EmfSourceFormat { Enhanced, PlaceableWindows };

// A record that was refused: where it starts, its type and why.
struct EmfProblem {
    size_t Offset = 0;
    uint32_t Type = 0;
    std::string Reason;
};

// Parses an enhanced metafile, or a placeable Windows metafile, from a byte buffer into typed
// records. All records are parsed by the constructor; the buffer is not kept.
//
// The buffer is outside data. Every size, count, offset and object index is checked against what
// is really there: a record whose framing is broken (size 0, not a multiple of 4, past the end)
// ends the walk; a record whose contents disagree with its size, or that names an object slot
// outside the table, is skipped. Either way an EmfProblem says why, and nothing outside the
// buffer is read. Only a buffer that is no metafile at all, or whose header is unusable, throws
// EReadError.
//
// A placeable Windows metafile comes out as the equivalent enhanced metafile: a synthesised
// header at 96 pixels per inch, the mapping of its bounding box (MM_ANISOTROPIC window and
// viewport), then its records translated where an EMF record corresponds; object slots are
// assigned the way Windows assigns them (lowest free slot, counted from 1).
class EmfReader {
public:
    explicit EmfReader(std::span<const uint8_t> data);

    EmfSourceFormat SourceFormat() const { return FSourceFormat; }
    const EmfHeaderRecord& Header() const { return FHeader; }
    // Every accepted record in file order; the header first, EOF last when the file had one.
    const std::vector<EmfRecord>& Records() const { return FRecords; }
    const std::vector<EmfProblem>& Problems() const { return FProblems; }

    static bool IsEnhancedMetafile(std::span<const uint8_t> data);
    static bool IsPlaceableWindowsMetafile(std::span<const uint8_t> data);

private:
    void ReadEnhanced(std::span<const uint8_t> data);
    void ReadPlaceable(std::span<const uint8_t> data);

    EmfSourceFormat FSourceFormat = EmfSourceFormat::Enhanced;
    EmfHeaderRecord FHeader;
    std::vector<EmfRecord> FRecords;
    std::vector<EmfProblem> FProblems;
};

} // namespace korvex
