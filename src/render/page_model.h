#pragma once

// The page model and the canvas both name a rectangle TRect in this namespace: the model's is
// the plain record it keeps a command's last device rectangle in, the canvas' is the one
// drawing works with. Code that draws pages needs both, so the model is included here with its
// rectangle seen as TppModelRect. Every file of the renderers includes this header before any
// other header that brings in the model.

#define TRect TppModelRect
#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/own_commands.h"
#include "model/page.h"
#undef TRect

#include "platform/canvas/geometry.h"
