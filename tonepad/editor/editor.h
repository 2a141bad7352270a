// The editor's screens and how they are reached: EditorMainLoop runs from the
// start timer and returns when the user leaves the editor.
//
// The main command screen is not here yet: the editor opens on an empty text
// screen, and F10 or Shift+F10 asks the EXIT question, which leaves the
// editor when confirmed.
#pragma once

#include "tonepad/editor/form.h"

namespace tonepad {

int EditorMainLoop(RcpEditor& editor);

// The EXIT window ("#####  EXIT TO MS-DOS  #####", QUIT, the yes/no
// question): 13 when the user confirmed, 27 otherwise.
int ExitWindow(RcpEditor& editor);

} // namespace tonepad
