#pragma once

#include "platform/canvas/canvas.h"
#include "platform/emf/emf_records.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvex {

class EmfReader;

// Plays the records of an enhanced metafile onto any Canvas, as the Windows playback does: the
// picture frame is mapped onto a destination rectangle, the metafile's own object table, state
// stack, mapping mode, window/viewport and world transform are kept here and handed to the canvas
// as one world transform, clip regions are confined to the clip the canvas had before.
//
// The canvas' state is saved before and restored after a play, so the caller's pen, brush, font,
// transform and clip come back unchanged. A record that cannot be played (an unsupported type,
// an empty object slot, a bitmap the decoder refuses, a call the canvas rejects) is skipped and
// listed in Unhandled(); the play goes on.
class EmfPlayer {
public:
    // Keeps a reference to the records: the reader must outlive the player.
    explicit EmfPlayer(const EmfReader& reader);
    EmfPlayer(const EmfHeaderRecord& header, const std::vector<EmfRecord>& records);
    EmfPlayer(const EmfPlayer&) = delete;
    EmfPlayer& operator=(const EmfPlayer&) = delete;

    // `dest` is in the canvas' logical units; the frame's right and bottom edges map onto its
    // right and bottom edges.
    void Play(Canvas& canvas, const TRect& dest);

    // One entry per record not played: its name and why.
    const std::vector<std::string>& Unhandled() const { return FUnhandled; }

private:
    using GdiObject = std::variant<TLogPen, TLogBrush, TLogFont>;
    class RecordPlayer;

    struct PageState {
        int32_t MapMode = MM_TEXT;
        TPoint WindowOrg;
        TSize WindowExt{1, 1};
        TPoint ViewportOrg;
        TSize ViewportExt{1, 1};
        TXForm World;
    };

    void PlayRecord(const EmfRecord& record);
    void CheckRange(std::initializer_list<EmfPoint> points) const;
    void CheckRange(const std::vector<EmfPoint>& points) const;
    void ApplyTransform();
    TXForm PageTransform() const;
    void SelectObject(uint32_t index);
    void SelectRegion(const EmfClipRegionRecord& record);
    void PlayBitmap(const EmfDib& dib, const TRect& dest, const EmfPoint& src,
                    const EmfSize& srcSize, uint32_t rop, bool dibSourceCoordinates);
    void PlayText(uint32_t type, const EmfTextRecord& text);

    const EmfHeaderRecord& FHeader;
    const std::vector<EmfRecord>& FRecords;
    std::vector<std::string> FUnhandled;

    // Valid during Play() only.
    Canvas* FCanvas = nullptr;
    TXForm FDeviceToDest; // metafile device pixels -> caller's logical units
    TXForm FCallerWorld;  // the canvas' world transform before the play
    TXForm FToCanvas;     // metafile logical units -> the canvas' page space
    std::optional<TRegion> FCallerClip;
    std::vector<std::optional<GdiObject>> FObjects;
    PageState FPage;
    std::vector<PageState> FSaved;
};

// Combines two transforms: the result applies `first`, then `second` (GDI's CombineTransform).
TXForm CombineTransform(const TXForm& first, const TXForm& second);

TLogFont ToLogFont(const EmfLogFont& font);

} // namespace korvex
