// The display list of the page being drawn (NCanvas, declared with the
// engine object in engine/svx.h): page drawing adds lines, arcs, glyphs,
// slurs and texts in page coordinates; FlushCanvas renders them onto the
// canvas in a fixed order and empties the list.
#pragma once

#include "engine/svx.h"

#include <cstdint>

// The colour stamped on glyphs added from now on (COLORREF).
void SetDrawColor(SVX_ENGN* engine, uint32_t color);
