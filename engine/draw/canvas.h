// The display list of the page being drawn (NCanvas, declared in the
// drawing's record, draw/state.h): page drawing adds lines, arcs, glyphs,
// slurs and texts in page coordinates; FlushCanvas renders them onto the
// canvas in a fixed order and empties the list.
#pragma once

#include "draw/state.h"

#include <cstdint>

// The colour stamped on glyphs added from now on (COLORREF).
void SetDrawColor(SvxDrawState* engine, uint32_t color);
