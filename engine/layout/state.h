// The pagination's share of the engine object (see model/state.h).
#pragma once

#include "notation/state.h"

struct SvxLayoutState : SvxNotationState {
};
