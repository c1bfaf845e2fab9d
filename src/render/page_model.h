#pragma once

// The page model as the renderers see it: pages, page setup and every draw command class.

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/own_commands.h"
#include "model/page.h"

#include "platform/core/geometry.h"
