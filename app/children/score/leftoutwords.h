// The program's words for what a limit of the score engine left out of a
// song (engine/model/leftout.h): the score windows say it in Japanese, as
// the program says everything, in a box of the message service (on
// standard error when no window can be shown, as in the command line's
// "/P").
#pragma once

#include "engine/model/leftout.h"

#include <string>

namespace scorewords {

// The notice as the program says it (UTF-8): "この MIDI ファイルには 70
// トラックあります。読むのは最初の 64 トラックだけです。"
std::string LeftOutJapanese(const LeftOut& notice);

// The caption of the box that says it: "中断処理", as the engine's own
// failure reports are captioned (UTF-8).
extern const char* const kLeftOutCaption;

// Says the notice in the program's words through the message service.
void SayLeftOut(const LeftOut& notice);

} // namespace scorewords
