// The help pages of the track editor and of the rhythm grid: a window of
// pages, each a list of commands with their keys. Up and Down choose a
// line, End shows the next page, Enter on a group line opens its page and
// Enter on a command line leaves the help and hands its key to the editor
// (an exp/comp or value-set line hands both letters); Escape leaves.
#pragma once

#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;

// The track editor's five pages (" TRACK EDIT HELP"). Returns 27 when left
// with Escape, else the key handed over, which the editor reads next.
screen::KeyCode TrackEditHelp(EditorScreens& s);
// The rhythm grid's four pages (" RHYTHM TRACK EDIT HELP"), the same way.
screen::KeyCode RhythmEditHelp(EditorScreens& s);

} // namespace tonepad
