/*
 * Turns the track editor's edit keys into edit-session operations: each command asks for its
 * values on row 2, runs the matching EditSession method and returns its EditResult. Value set and
 * the chord keep the session's operation open across their own key loops, previewing after each
 * change through the refresh hook, and end with Enter to keep or Escape to cancel. The chord loop
 * switches staff option 12 off and installs a key-idle callback for its duration, undoing both
 * before it returns. Undo asks for confirmation in a centred window first.
 */
#include "tonepad/editor/editcommands.h"

#include <algorithm>

#include "tonepad/editor/editfilterdialog.h"
#include "tonepad/editor/spelling.h"

namespace tonepad {

using namespace screen;
using edit::EditResult;

namespace {

constexpr int kPromptRow = 2;
constexpr Attribute kChordLabelAttr = 176;
constexpr Attribute kNameAttr = 15;

// Every refresh goes through here because the hook may be unset, in which case nothing is redrawn.
void Refresh(const EditScreenHooks& hooks, int flags)
{
    if (hooks.refresh)
        hooks.refresh(flags);
}


int32_t AskBias(Toolkit& ui, int column)
{
    int32_t bias = 0;
    // Any key but Enter yields 0, so cancelling the prompt and entering 0 look the same to
    // callers, which treat 0 as nothing to do.
    return BiasPrompt(ui, column, kPromptRow, bias) == kKeyEnter ? bias : 0;
}

} // namespace

int EraseFilterCommand(RcpEditor& editor, edit::EditSession& session)
{
    return EditFilterDialog(editor.ui(), kEraseFilterTitle, session.filters.erase, kEraseFilterRows);
}

EditResult TransposeCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, int32_t first,
                            int32_t last)
{
    const int32_t bias = AskBias(editor.ui(), 11);
    return bias == 0 ? EditResult::kNothing : session.Transpose(track, first, last, bias);
}

EditResult VelocityShiftCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, int32_t first,
                                int32_t last)
{
    const int32_t bias = AskBias(editor.ui(), 11);
    return bias == 0 ? EditResult::kNothing : session.VelocityShift(track, first, last, bias);
}

EditResult ExpCompCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, char letter,
                          int32_t first, int32_t last)
{
    const int32_t bias = AskBias(editor.ui(), 26);
    return bias == 0 ? EditResult::kNothing : session.ExpComp(track, letter, first, last, bias);
}

EditResult QuantizeCommand(RcpEditor& editor, edit::EditSession& session, TrackRecord* track, int32_t first,
                           int32_t last)
{
    // Without an event at first there is no step to seed the resolution from, so nothing runs.
    if (!editor.model().EventIfAny(track, first))
        return EditResult::kNothing;
    Toolkit& ui = editor.ui();
    int32_t resolution = session.QuantizeResolution(track, first);
    int32_t rate = 100;
    // The lambda lets the prompt open the quantize option window on the session's quantize filter,
    // changing it in place.
    const int key = QuantizePrompt(ui, 10, kPromptRow, resolution, rate, editor.model().song.timeBase, [&] {
        EditFilterDialog(ui, kQuantizeOptionTitle, session.filters.quantize, kQuantizeOptionRows);
    });
    if (key != kKeyEnter)
        return EditResult::kNothing;
    return session.Quantize(track, first, last, resolution, rate);
}

EditResult ValueSetCommand(RcpEditor& editor, edit::EditSession& session, ParameterDialogState& dialog,
                           const EditScreenHooks& hooks, TrackRecord* track, char letter, int32_t first,
                           int32_t last)
{
    constexpr int kColumn = 24;
    Toolkit& ui = editor.ui();
    edit::ValueSetParams p;
    // ValueSetBegin saves the undo and applies the first preview itself, so its failure returns
    // before any dialog shows.
    EditResult result = session.ValueSetBegin(track, letter, first, last, p);
    if (result != EditResult::kDone)
        return result;
    Refresh(hooks, 0x401C);
    for (;;) {
        const KeyCode k =
            ParameterDialog(ui, dialog, p.letter, kColumn, kPromptRow, p.top, p.end, p.delay, p.width, p.step, p.limit);
        bool apply = false;
        // Enter keeps the current preview, and result stays kDone.
        if (k == kKeyEnter) {
            break;
        } else if (k == kKeyEscape) {
            session.ValueSetCancel();
            result = EditResult::kNothing;
            Refresh(hooks, 0x401C);
            break;
        } else if (k >= '1' && k <= '5') {
            // Keys '1' to '5' select curves 0 to 4, so '5' is CurveValue's random curve.
            p.curve = k - '1';
            apply = true;
        } else if (k >= FunctionKey(1) && k <= FunctionKey(10)) {
            // F1 gives one period and F10 ten, matching CurveValue's 1..10 clamp.
            p.periods = k - FunctionKey(1) + 1;
            apply = true;
        } else if (k == 'M' || k == 'm') {
            if (hooks.staffView)
                hooks.staffView();
        } else if (k == kKeyPageUp || k == kKeyPageDown || k == kKeyShiftPageUp || k == kKeyShiftPageDown) {
            // Page keys apply the params again as the dialog left them.
            apply = true;
        }
        if (apply) {
            session.ValueSetApply(p); // a curve that does not fit leaves the range as it was
            Refresh(hooks, 0x401C);
        }
    }
    // The prompt area from column 24 to the screen's right edge is cleared on both exits.
    ui.ClearCells(kColumn, kPromptRow, std::max(0, ui.screen().Columns() - kColumn));
    return result;
}

EditResult ChordCommand(RcpEditor& editor, edit::EditSession& session, const EditScreenHooks& hooks,
                        TrackRecord* track, int32_t cursor, int32_t* added)
{
    // added is zeroed first so it reads 0 after an early return or Escape.
    if (added)
        *added = 0;
    Toolkit& ui = editor.ui();
    edit::ChordState chord;
    EditResult result = session.ChordBegin(track, cursor, chord);
    if (result != EditResult::kDone)
        return result;
    // The LOCATION line stays off while the chord shows on row 2.
    int32_t& location = editor.model().settings.staffOptions[12];
    // The old value is kept so it is restored after the loop, whichever key ends it.
    const int32_t locationWas = location;
    location = 0;

    bool shiftShown = (editor.keys().ModifierState() & kHeldShift) != 0;
    auto drawBar = [&] {
        const int group = shiftShown ? 9 : 8;
        ui.DrawFunctionKeyBar(group);
        // A chosen type's key is highlighted only when its group of ten is the one shown: type 13
        // gives 13 / 10 + 8 = 9, so it lights only on the Shift bar.
        if (chord.type / 10 + 8 == group)
            ui.DrawFunctionKey(80 + chord.type, 1);
    };
    auto drawLine = [&] {
        ui.ClearCells(0, kPromptRow, 44);
        ui.TextInWindow(nullptr, " CHORD ", kChordLabelAttr, 0, kPromptRow);
        const std::vector<KeyChange>& keys = editor.model().song.keys;
        const std::string name =
            hooks.noteName ? hooks.noteName(chord.root) : NoteName(keys.empty() ? 0 : keys.front().sharps, chord.root);
        ui.TextInWindow(nullptr, name, kNameAttr, 8, kPromptRow);
        ui.TextInWindow(nullptr, edit::ChordLabel(chord.type), kNameAttr, 10, kPromptRow);
    };
    Refresh(hooks, 0x401C);
    drawLine();
    drawBar();
    // While the chord waits, holding Shift shows the second ten types.
    ui.SetKeyIdle([&] {
        const bool shift = (editor.keys().ModifierState() & kHeldShift) != 0;
        // The bar is redrawn only when the Shift state changes, not on every idle call.
        if (shift != shiftShown) {
            shiftShown = shift;
            drawBar();
        }
        return 0;
    });
    for (;;) {
        const KeyCode k = ui.NextKey();
        bool rebuild = true;
        if (k == kKeyEnter) {
            break;
        } else if (k == kKeyEscape) {
            session.ChordCancel();
            result = EditResult::kNothing;
            break;
        } else if (k >= FunctionKey(1) && k <= FunctionKey(10)) {
            // Choosing a type by function key starts again with no inversion; Left and Right keep
            // the inversions.
            chord.type = k - FunctionKey(1);
            chord.inversions = 0;
        } else if (k >= ShiftFunctionKey(1) && k <= ShiftFunctionKey(10)) {
            chord.type = 10 + (k - ShiftFunctionKey(1));
            chord.inversions = 0;
        } else if (k == kKeyLeft) {
            chord.type = std::max(0, chord.type - 1);
        } else if (k == kKeyRight) {
            // Types stay within 0..kChordTypes - 1 and the root within 0..127; inversions have no
            // bound here.
            chord.type = std::min(edit::kChordTypes - 1, chord.type + 1);
        } else if (k == kKeyUp) {
            ++chord.inversions;
        } else if (k == kKeyDown) {
            --chord.inversions;
        } else if (k == kKeyPageUp) {
            chord.root = std::min(127, chord.root + 1);
        } else if (k == kKeyPageDown) {
            chord.root = std::max(0, chord.root - 1);
        } else if (k == 'M' || k == 'm') {
            if (hooks.staffView)
                hooks.staffView();
            rebuild = false;
        } else {
            rebuild = false;
        }
        if (rebuild) {
            // Each change rebuilds the chord in the session before the redraw, so the screen shows
            // the chord as it now stands.
            session.ChordBuild(chord);
            Refresh(hooks, 0x401C);
            drawLine();
            drawBar();
        }
    }
    // The idle callback captures this function's locals, so it is removed before returning.
    ui.SetKeyIdle(nullptr);
    ui.ClearCells(0, kPromptRow, 44);
    location = locationWas;
    Refresh(hooks, 0x8000);
    if (result == EditResult::kDone && added)
        *added = std::max(0, session.ChordSize() - 1);
    return result;
}

EditResult UndoCommand(RcpEditor& editor, edit::EditSession& session)
{
    if (!session.CanUndo())
        return EditResult::kNothing;
    Toolkit& ui = editor.ui();
    const TextScreen& screen = ui.screen();
    // A 28 by 6 window centred on the screen; the confirmation sits on its bottom row.
    const ScreenWindow window{(screen.Columns() - 28) / 2, (screen.Rows() - 6) / 2, 28, 6};
    ui.DrawFramedWindow(window, "     #####  Undo  #####", 192, kFrameLine | 12, kFrameLine | 12);
    ui.TextInWindow(&window, session.UndoName(), 224, 1, 2);
    if (ui.Confirm(window.left + 1, window.top + window.height - 1, 15) != kKeyEnter)
        return EditResult::kNothing;
    return session.Undo();
}

} // namespace tonepad
