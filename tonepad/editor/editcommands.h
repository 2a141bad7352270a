// The screen side of the edit commands of the track editor: each asks for
// its parameters on row 2 (the prompts of prompts.h), runs the operation of
// the edit session and, for value set and the chord, runs its own key loop
// with a preview after every change. The command loop marks the range and
// saves nothing itself: the session saves the undo when an operation runs,
// so a prompt left with Escape changes nothing, buffers included.
//
// What these need of the track editor's screen comes through the hooks.
#pragma once

#include <functional>
#include <string>

#include "tonepad/edit/editsession.h"
#include "tonepad/editor/form.h"
#include "tonepad/editor/prompts.h"

namespace tonepad {

struct EditScreenHooks {
    // The track editor's refresh with its flag bits (0x401C after every
    // preview, 0x8000 for the function-key bar).
    std::function<void(int flags)> refresh;
    // M: the passage in the staff view (value set: with the value-set name
    // on the mode line); returns when the user is done looking.
    std::function<void()> staffView;
    // The two-character name of a note ("C ", "C#", "Db"); unset: the
    // spelling of the song's first key.
    std::function<std::string(int note)> noteName;
};

// H: the ERASE filter window on the session's erase filter; 13 when left
// with Enter.
int EraseFilterCommand(RcpEditor& editor, edit::EditSession& session);

// T and V: the BIAS prompt at column 11 of row 2; nothing unless confirmed
// with a value other than 0.
edit::EditResult TransposeCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, int32_t first,
                                  int32_t last);
edit::EditResult VelocityShiftCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track,
                                      int32_t first, int32_t last);
// X + letter: the BIAS prompt at column 26 of row 2.
edit::EditResult ExpCompCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, char letter,
                                int32_t first, int32_t last);
// Q: RESOLUTION (from the range's first step) and RATE (100) at column 10
// of row 2; Right at the rate opens the QUANTIZE OPTION window.
edit::EditResult QuantizeCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, int32_t first,
                                 int32_t last);
// Z + letter: value set with the parameter dialog at column 24 of row 2.
// Page keys change the dialog's field, 1-5 choose the curve, F1-F10 the
// periods; each applies the curve again and refreshes. M shows the staff
// view. Enter keeps the last curve; Escape gives the range back and empties
// both buffers.
edit::EditResult ValueSetCommand(RcpEditor& editor, edit::EditSession& session, ParameterDialogState& dialog,
                                 const EditScreenHooks& hooks, TrackRecord* track, char letter, int32_t first,
                                 int32_t last);
// Tab: the one-touch chord on the note at `cursor`. F1-F10 (Shift: the
// second ten) choose the type, Left and Right the previous or next type,
// Up and Down add or take an inversion, Page Up and Page Down move the root;
// Enter keeps the chord, Escape gives the note back. The LOCATION line
// (staff option 12) is off while the chord runs. `added` receives the number
// of events the chord added (0 when none).
edit::EditResult ChordCommand(RcpEditor& editor, edit::EditSession& session, const EditScreenHooks& hooks,
                              TrackRecord* track, int32_t cursor, int32_t* added);
// U: the Undo window with the command's name and "Are you sure(Y/N)?"; Y
// undoes. kNothing when there is nothing to undo or the user says no.
edit::EditResult UndoCommand(RcpEditor& editor, edit::EditSession& session);

} // namespace tonepad
