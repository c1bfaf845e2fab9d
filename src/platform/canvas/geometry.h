#pragma once

// Points, sizes, rectangles, colours and transforms are shared by every layer.
#include "platform/core/geometry.h"
