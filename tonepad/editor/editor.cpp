/*
 * Hooks the editor's screens into the form. The constructor makes the form's main loop and staff
 * redraw call back into this object, so the object must outlive the form's loop. It also sets
 * PlayLoop as the default play loop.
 */
#include "tonepad/editor/editor.h"

#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/playloop.h"
#include "tonepad/editor/rhythmgrid.h"

namespace tonepad {

EditorScreens::EditorScreens(RcpEditor& e)
    : editor(e), staff(e.screen(), e.model()), edits(e.model()), rhythmGrid(DrawRhythmGrid)
{
    editor.mainLoop = [this](RcpEditor&) {
        edits.TakeFiltersFromSetup(); // the setup file is read by now
        return EditorMainLoop(*this);
    };
    editor.staffRedraw = [this](RcpEditor& ed, int flags) { staff.Redraw(flags, ed.ui().GetPlayingFlag() != 0); };
    playLoop = [](EditorScreens& s) { return PlayLoop(s); };
}

} // namespace tonepad
