// The readers' share of the engine object (see model/state.h): what the SMF
// reader keeps between the notation steps that call it.
#pragma once

#include "model/state.h"

#include <cstdint>
#include <string>
#include <vector>

struct SvxReadState : SvxModelState {
    // What the SMF reader has told about `image`: every layout reads the
    // image again, and each thing is told once (until another image comes).
    struct {
        const uint8_t* image = nullptr;
        std::vector<std::string> texts;
    } toldAboutImage;
    std::string readerMessage;                // "unexpected data found :" report
    int syncTimeCount = 0;                    // "SyncTime:" marks seen by the SMF reader
    int32_t syncTimes[100][2] = {};           // the marks: (tick, seconds); entry syncTimeCount is open
};
