#pragma once

#include "platform/emf/emf_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// Builds an enhanced metafile from typed records. The header and the EOF record are written by
// Finish(): the header's byte and record counts, its handle count (highest object index + 1) and,
// unless set, its bounds (union of the device rectangles passed to IncludeBounds, or failing that
// of the records' own coordinates) and frame (the bounds in 0.01 mm of the reference device).
//
// Add() writes each record exactly in the layout of its type; a record whose data does not suit
// its type, or whose points do not fit the 16-bit form it asks for, throws EWriteError.
class EmfWriter {
public:
    EmfWriter(EmfSize devicePixels, EmfSize deviceMillimeters, std::u16string description = {});
    EmfWriter(const EmfWriter&) = delete;
    EmfWriter& operator=(const EmfWriter&) = delete;

    void Add(const EmfRecord& record);
    template <typename T> void Add(uint32_t type, T data) { Add(EmfRecord{type, std::move(data)}); }

    // A rectangle in device pixels (inclusive) that the drawing touches.
    void IncludeBounds(const EmfRect& deviceRect);
    void SetBounds(const EmfRect& deviceRect);
    void SetFrame(const EmfRect& frame);

    uint32_t RecordCount() const { return FRecordCount + 2; }

    // The finished metafile; the writer can take no more records afterwards.
    std::vector<uint8_t> Finish();

private:
    class RecordWriter;

    void IncludeLogical(const EmfRect& rect);

    EmfSize FDevice;
    EmfSize FMillimeters;
    std::u16string FDescription;
    std::vector<uint8_t> FBody;
    uint32_t FRecordCount = 0;
    uint32_t FMaxIndex = 0;
    bool FHasBounds = false;
    EmfRect FBounds{0, 0, -1, -1};
    bool FHasLogical = false;
    EmfRect FLogical{0, 0, -1, -1};
    bool FBoundsSet = false;
    bool FFrameSet = false;
    EmfRect FFrame;
    bool FFinished = false;
};

} // namespace korvex
