#pragma once

#include "richtext/rich_document.h"

#include "platform/canvas/canvas.h"

namespace korvex {

// Draws a picture of a rich text stretched into `dest` (target pixels): PNG, JPEG and device
// independent bitmaps as bitmaps, enhanced and Windows metafiles through the metafile player.
// A picture that does not decode is left out.
void DrawRichPicture(const TRichPicture& picture, const TRect& dest, Canvas& canvas);

} // namespace korvex
