#pragma once

#include "render/page_model.h"

namespace korvex {

class TppGraphicsDevice;

// The program's own commands that paint themselves (the simple grid) on a graphics device,
// with its canvas, scale and vertex scaling. True when the command has been drawn and no
// renderer is to be asked; a rotated label only takes its own angle and is then drawn by the
// text renderer.
bool DrawOwnCommand(TppGraphicsDevice& device, TppDrawCommand& drawCommand);

// A rotated label's own angle as the text command's angle, unless the command has one.
void ApplyOwnAngle(TDrawRotatedText& text);
void DrawSimpleGrid(TppGraphicsDevice& device, TDrawSimpleGrid& grid);

} // namespace korvex
