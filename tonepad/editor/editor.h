// The editor's screens and what they share while the editor is open: the
// staff view, the main screen's state, the track editor's state and the
// tags. `EditorScreens` plugs itself into the form (its command loop and the
// staff view's redraw) when it is made, and must outlive the form's loop:
//
//   RcpEditor editor(...);
//   EditorScreens screens(editor);   // editor.mainLoop = the main screen
//   editor.FormCreate(true);
//
// Screens are free functions over `EditorScreens&`, one file per screen:
// mainscreen (EditorMainLoop, DrawMainScreen, the KEY and port fields),
// subcommand (SUB COMMAND and its windows), recordscreen (RECORD, TRACK
// SETTING and the track list), trackscreen (the track editor's screen and
// selection screen), trackedit (its command loop), tags, staffview.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "tonepad/edit/editsession.h"
#include "tonepad/editor/form.h"
#include "tonepad/editor/prompts.h"
#include "tonepad/editor/staffview.h"
#include "tonepad/editor/tonebrowser.h"
#include "tonepad/editor/trackscreen.h"

namespace tonepad {

// A remembered place of the song: tags "A" to "R".
struct Tag {
    int32_t track = -1; // -1: unset
    int32_t measure = 0;
    int32_t step = 0;
};
inline constexpr int kTagCount = 18;

// State of the main command screen.
struct MainScreenState {
    bool shown = false;         // the main screen is the visible screen
    int field = 0;              // the field being edited
    int32_t lastMeasure = 1;    // last position used for the track editor
    int32_t lastStep = 1;
    screen::KeyCode screenMode = 0; // the key of the command that opened the screen (F2 PLAY, 0 RECORD)
    int32_t recordFrom = 1;
    int32_t recordTo = 9999;
};

struct EditorScreens {
    explicit EditorScreens(RcpEditor& editor);
    EditorScreens(const EditorScreens&) = delete;
    EditorScreens& operator=(const EditorScreens&) = delete;

    RcpEditor& editor;
    Model& model() { return editor.model(); }
    screen::Toolkit& ui() { return editor.ui(); }
    screen::TextScreen& screen() { return editor.screen(); }
    bool Playing() { return editor.ui().GetPlayingFlag() != 0; }

    StaffView staff;
    MainScreenState main;
    TrackEditorState track;
    std::array<Tag, kTagCount> tags{};
    ToneBrowserState tone;
    // The edit operations with their buffers, undo and filters (taken from
    // the setup when the main loop starts), and the field the value-set
    // dialog stands on between its uses.
    edit::EditSession edits;
    ParameterDialogState parameterDialog;

    // Seams of the screens: PLAY's play loop (PlayLoop of playloop.h by
    // default; returns the key that ended it, and Shift+Home opens the track
    // editor at the play cursor), and the rhythm-track grid of the track
    // editor (given the refresh flags, already translated; DrawRhythmGrid of
    // rhythmgrid.h by default). Unset: PLAY does nothing and rhythm tracks
    // show event lines.
    std::function<screen::KeyCode(EditorScreens&)> playLoop;
    std::function<void(EditorScreens&, int flags)> rhythmGrid;
};

} // namespace tonepad
