// The notation steps' share of the engine object (see model/state.h).
#pragma once

#include "read/state.h"

struct SvxNotationState : SvxReadState {
};
