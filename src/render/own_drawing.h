#pragma once

#include "render/page_model.h"

namespace korvex {

class TppGraphicsDevice;

// The program's own commands that paint themselves (the rotated text and the simple grid) on a
// graphics device, with its canvas, scale and vertex scaling. True when the command is one of
// them: it has then been drawn, or deliberately left out (a rotated text in a font without
// outlines), and no renderer is asked.
bool DrawOwnCommand(TppGraphicsDevice& device, TppDrawCommand& drawCommand);

void DrawRotatedText(TppGraphicsDevice& device, TDrawRotatedText& text);
void DrawSimpleGrid(TppGraphicsDevice& device, TDrawSimpleGrid& grid);

} // namespace korvex
