// The pagination's share of the engine object (see model/state.h).
#pragma once

#include "notation/state.h"

#include <cstdint>
#include <vector>

struct SvxLayoutState : SvxNotationState {
    // The measures that the settings text shows as repeats of each measure
    // (by the measure they repeat, in order), found in the text model once
    // for a layout: every page drawn asks for them (layout::TextRepeatsOf).
    struct {
        std::vector<std::vector<int32_t>> of;
        bool found = false;
    } textRepeats;
};
