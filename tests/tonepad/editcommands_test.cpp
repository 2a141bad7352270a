// The screen side of the edit commands, with scripted keys: the filter
// window, the prompts before the operations, the value-set and chord loops
// and the undo window.
#include <gtest/gtest.h>

#include "editcheck.h"
#include "screenharness.h"
#include "tonepad/editor/editcommands.h"
#include "tonepad/editor/editfilterdialog.h"

using namespace tonepad;
using namespace tonepad::edit;
using namespace tonepad::screen;
using namespace tonepadtest;

namespace {

// The editor form with one track built from the notation and a session.
struct CommandFixture : EditorHarness {
    // The session works on the harness's model; as a member it is built before the constructor
    // body, so the track it edits exists only after Fill below.
    EditSession s{model};
    TrackRecord* t = nullptr;
    // Every flag word passed to hooks.refresh, in call order, so the checks can see how often and
    // with which flags the commands ask for a redraw.
    std::vector<int> refreshes;
    EditScreenHooks hooks;
    // Each fixture starts from a cleared song with a single track filled from the notation and
    // recalculated, so every command sees the same track; the refresh hook only records the flags
    // it is given.
    explicit CommandFixture(const std::string& events)
    {
        model.ClearSong(0);
        model.AddTracks(1);
        t = Fill(model, model.TrackByIndex(0), Events(events));
        model.RecalcTrack(t);
        hooks.refresh = [this](int flags) { refreshes.push_back(flags); };
    }
    std::string dump() { return Dump(model, t); }
    std::string row(int r) { return editor.screen().cells().RowText(r); }
    Attribute attr(int c, int r) { return editor.screen().cells().Attr(c, r); }
};

} // namespace

TEST(EditFilterDialog, ShowsEveryRowAndEditsSwitchesAndTheKeyRange)
{
    ScreenHarness h;
    // The erase defaults with the pitch-bend switch turned on, which is why the first row reads ON
    // before any key.
    EditFilter f = EraseFilterDefaults();
    f[kFilterPitch] = 1;
    // The window is 22 x 16, centred: columns 29-50, rows 7-22.
    h.pump.Then([&] {
        EXPECT_EQ(h.Text(29, 7, 9), "    ERASE");
        EXPECT_EQ(h.Attr(29, 7), 160);
        EXPECT_EQ(h.Text(29, 8, 21), "PITCH BEND       : ON");
        EXPECT_EQ(h.Attr(29, 8), 176);
        EXPECT_EQ(h.Text(29, 9, 21), "PROGRAM CHANGE   :OFF");
        EXPECT_EQ(h.Text(29, 17, 21), "KEY# Lo   0Hi 127:OFF");
        EXPECT_EQ(h.Text(29, 22, 21), "TRACK MEMO       :OFF");
    });
    // Pitch off (moves down), program on (moves down), to the key row: Hi,
    // Lo, back to Hi and the switch, on; then down to the last row.
    h.pump.Type("{PgDn}{PgUp}{Down}{Down}{Down}{Down}{Down}{Down}{Down}"
                "{Left}60{Left}72{Right}{Right}{PgUp}{Down}{Down}{Down}{Down}{Down}{Down}{PgUp}");
    // Lo 72 above Hi 60 is kept as typed; FilterMatch reads that order as selecting the keys
    // strictly between them, as the N66 check below shows.
    h.pump.Then([&] { EXPECT_EQ(h.Text(29, 17, 21), "KEY# Lo  72Hi  60: ON"); });
    h.pump.Type("{Enter}");
    // Enter ends the dialog with kKeyEnter, and the switches and the key range typed above are now
    // in f.
    EXPECT_EQ(EditFilterDialog(h.ui, kEraseFilterTitle, f, kEraseFilterRows), kKeyEnter);
    EXPECT_EQ(f[kFilterPitch], 0);
    EXPECT_EQ(f[kFilterProgram], 1);
    EXPECT_EQ(f[kFilterNotes], 1);
    EXPECT_EQ(f[kFilterKeyLow], 72);
    EXPECT_EQ(f[kFilterKeyHigh], 60);
    EXPECT_EQ(f[kFilterMemo], 1);
    // 66 lies between 60 and 72, so the reversed range selects it.
    EXPECT_EQ(FilterMatch(Events("N66:0:1").at(0), f), 1);

    // The quantize option: nine rows, no key row; Escape keeps what changed.
    ScreenHarness q;
    EditFilter o = QuantizeFilterDefaults();
    q.pump.Then([&] {
        EXPECT_EQ(q.Text(29, 10, 19), "    QUANTIZE OPTION");
        EXPECT_EQ(q.Text(29, 19, 21), "AFTER TOUCH(KEY) :OFF");
        // The nine rows end at row 19, so row 20 of the window is blank.
        EXPECT_EQ(q.Text(29, 20, 21), std::string(21, ' '));
    });
    // Up on the first row stays put, Down and PgUp switch program on, Left is typed where there is
    // no key row, eight Downs reach the last row and PgUp switches it on before Escape.
    q.pump.Type("{Up}{Down}{PgUp}{Left}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{PgUp}{Esc}");
    // Escape returns kKeyEscape but the switches changed before it stay in o; nothing is rolled
    // back.
    EXPECT_EQ(EditFilterDialog(q.ui, kQuantizeOptionTitle, o, kQuantizeOptionRows), kKeyEscape);
    EXPECT_EQ(o[kFilterPitch], 0) << "Up on the first row stays there";
    EXPECT_EQ(o[kFilterProgram], 1);
    EXPECT_EQ(o[kFilterAfterKey], 1);
    EXPECT_EQ(o[kFilterKeyLow], 128) << "the key range stays as set up";
}

TEST(EditCommands, PromptsComeFirstAndEscapeChangesNothing)
{
    // A rest carries the first 110 steps, so the notes start at 110, 250 and 470 and the track
    // lasts 960.
    const char* track = "N0:110:0:0 N60:140:100 N62:220:100 N64:490:100 FD";
    {
        // Quantize 120 at rate 50, through the option window (nothing changed
        // there): 110, 250, 470 go to 115, 245, 475.
        CommandFixture f(track);
        // The resolution prompt starts at 110, the step of the range's first event.
        f.pump.Then([&] { EXPECT_EQ(f.Text(10, 2, 13), "RESOLUTION110"); });
        // 120 and Enter set the resolution; Right opens the option window, Escape closes it
        // unchanged, and 50 and Enter give the rate.
        f.pump.Type("120{Enter}{Right}{Esc}50{Enter}");
        EXPECT_EQ(QuantizeCommand(f.editor, f.s, f.t, 0, 3), EditResult::kDone);
        // The steps follow from the new times 115, 245 and 475: 130 = 245 - 115, 230 = 475 - 245,
        // and 485 brings the end back to 960.
        EXPECT_EQ(f.dump(), "N0:115:0:0 N60:130:100:100 N62:230:100:100 N64:485:100:100 FD");
    }
    // Each case types keys, runs one command over a range and expects its result and the dump
    // after; null means the track stays as built.
    struct Case {
        const char* keys;
        std::function<EditResult(CommandFixture&)> command;
        EditResult result;
        const char* after;
    } cases[] = {
        {"12{Enter}", [](CommandFixture& f) { return TransposeCommand(f.editor, f.s, f.t, 1, 2); }, EditResult::kDone,
         "N0:110:0:0 N72:140:100:100 N74:220:100:100 N64:490:100:100 FD"},
        {"-20{Enter}", [](CommandFixture& f) { return VelocityShiftCommand(f.editor, f.s, f.t, 0, 4); },
         EditResult::kDone, "N0:110:0:0 N60:140:100:80 N62:220:100:80 N64:490:100:80 FD"},
        {"50{Enter}", [](CommandFixture& f) { return ExpCompCommand(f.editor, f.s, f.t, 'G', 0, 4); },
         EditResult::kDone, "N0:110:0:0 N60:140:150:100 N62:220:150:100 N64:490:150:100 FD"},
        {"0{Enter}", [](CommandFixture& f) { return TransposeCommand(f.editor, f.s, f.t, 0, 4); },
         EditResult::kNothing, nullptr},
        {"7{Esc}", [](CommandFixture& f) { return ExpCompCommand(f.editor, f.s, f.t, 'V', 0, 4); },
         EditResult::kNothing, nullptr},
        {"{Esc}", [](CommandFixture& f) { return QuantizeCommand(f.editor, f.s, f.t, 0, 4); }, EditResult::kNothing,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        CommandFixture f(track);
        // A one-event copy buffer is made first: commands that finish empty it and cancelled
        // prompts leave it, which the CopyBufferCount check tells apart.
        ASSERT_EQ(f.s.CopyToBuffer(f.t, 1, 1, false), EditResult::kDone);
        f.pump.Type(c.keys);
        EXPECT_EQ(c.command(f), c.result);
        // The unchanged dump spells out every velocity, since Dump always prints it.
        EXPECT_EQ(f.dump(), c.after ? c.after : "N0:110:0:0 N60:140:100:100 N62:220:100:100 N64:490:100:100 FD");
        EXPECT_EQ(f.s.CopyBufferCount(), c.result == EditResult::kDone ? 0 : 1)
            << "a cancelled prompt keeps the copy buffer";
        EXPECT_EQ(f.Text(0, 2, 40), std::string(40, ' ')) << "the prompt row is cleared";
    }
}

TEST(ValueSetCommand, AppliesEachChangeAndKeepsOrGivesBackTheRange)
{
    // A volume controller at time 0, then four notes of 480 steps, so the notes span 1920; the
    // range 0..5 runs through the measure end.
    const char* track = "C:EB:0:7:100 N60:480:450 N62:480:450 N64:480:450 N65:480:450 FD";
    {
        CommandFixture f(track);
        ParameterDialogState dialog;
        f.pump.Then([&] {
            // Before the first key the dialog line shows its five fields and a single refresh with
            // flags 0x401C has been asked for.
            EXPECT_EQ(f.Text(24, 2, 44), "top    0end    0delay    0width 1920step  10");
            EXPECT_EQ(f.refreshes, std::vector<int>{0x401C});
        });
        // Top stays 0; end up by 8 sixteen times (128, held to 127); a
        // rising curve, fast then slow.
        f.pump.Type("{Right}");
        for (int i = 0; i < 16; ++i)
            f.pump.Type("{S-PgUp}");
        // 2 and Enter choose the curve and apply the set.
        f.pump.Type("2{Enter}");
        EXPECT_EQ(ValueSetCommand(f.editor, f.s, dialog, f.hooks, f.t, 'O', 0, 5), EditResult::kDone);
        EXPECT_EQ(f.refreshes.size(), 18u);
        EXPECT_EQ(dialog.field, 1) << "the dialog keeps its field for the next time";
        // The volume values in time order: the first lies at time 0 with the top value 0, the
        // second at time 20 with 11, and the last has the end value 127.
        std::vector<std::pair<int64_t, int>> volume;
        for (const auto& [time, kind, controller, value] : Timeline(f.model, f.t))
            if (kind == kKindControl)
                volume.emplace_back(time, value);
        ASSERT_GE(volume.size(), 2u);
        EXPECT_EQ(volume[0], (std::pair<int64_t, int>{0, 0}));
        EXPECT_EQ(volume[1], (std::pair<int64_t, int>{20, 11})) << "curve 1 rises fast: point 1 of 128 is 11";
        EXPECT_EQ(volume.back().second, 127);
        EXPECT_EQ(f.s.UndoName(), kUndoValueSet);
        EXPECT_EQ(f.Text(24, 2, 48), std::string(48, ' '));
    }
    // The second run cancels: F3 calls the staff-view hook once, and Escape leaves the track byte
    // for byte as it was, with nothing to undo.
    CommandFixture f(track);
    const Snapshot original = Snap(f.model, f.t);
    ParameterDialogState dialog;
    int staffViews = 0;
    f.hooks.staffView = [&] { ++staffViews; };
    f.pump.Type("{PgUp}5{F3}M{Esc}");
    EXPECT_EQ(ValueSetCommand(f.editor, f.s, dialog, f.hooks, f.t, 'P', 1, 4), EditResult::kNothing);
    EXPECT_EQ(staffViews, 1);
    EXPECT_TRUE(Snap(f.model, f.t) == original);
    EXPECT_FALSE(f.s.CanUndo());
}

TEST(ChordCommand, ChoosesTypesInversionsAndRootsWithKeys)
{
    // A note of velocity 90 to build the chord on, and a second note that must come through as it
    // was.
    CommandFixture f("N60:480:450:90 N40:480:450 FD");
    // staffOptions[12] switches the LOCATION line; the command turns it off while its own line is
    // shown and sets it back to 1 at the end.
    int32_t& location = f.model.settings.staffOptions[12];
    ASSERT_EQ(location, 1);
    f.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 2, 16), " CHORD  C       ");
        EXPECT_EQ(f.attr(0, 2), 176);
        EXPECT_EQ(location, 0) << "the LOCATION line is off";
        EXPECT_EQ(f.Text(11, 29, 6), "7     ");
    });
    // F2 picks the type labelled 7, which is added to the chord name and highlighted on row 29.
    f.pump.Type("{F2}");
    f.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 2, 16), " CHORD  C 7     ");
        EXPECT_EQ(f.attr(11, 29), 0xE0) << "the chosen type's label is highlighted";
        f.keys.KeyDown(kVkShift, kModShift);
    });
    f.pump.Then([&] {
        EXPECT_EQ(f.Text(4, 29, 6), "7(b5) ") << "Shift shows the second ten";
        f.keys.KeyUp(kVkShift, 0);
    });
    f.pump.Then([&] { EXPECT_EQ(f.Text(11, 29, 6), "7     "); });
    // These keys change inversion and root before x and Enter; the result below is C7 with E
    // lowest.
    f.pump.Type("{Up}{PgUp}{PgDn}{Right}{Left}x{Enter}");
    int32_t added = -1;
    EXPECT_EQ(ChordCommand(f.editor, f.s, f.hooks, f.t, 0, &added), EditResult::kDone);
    // The chord replaces the note: members 72, 70 and 67 get step 0, the last one, 64, takes the
    // note's step 480, and all keep gate 450 and velocity 90.
    EXPECT_EQ(f.dump(), "N72:0:450:90 N70:0:450:90 N67:0:450:90 N64:480:450:90 N40:480:450:100 FD");
    // Three events were added: four members from one note.
    EXPECT_EQ(added, 3);
    EXPECT_EQ(location, 1);
    EXPECT_EQ(f.Text(0, 2, 44), std::string(44, ' '));
    EXPECT_EQ(f.refreshes.back(), 0x8000) << "the track editor's bar comes back";

    // Shift+F10 is type 19; Escape gives the note back.
    CommandFixture g("N60:480:450:90 FD");
    const Snapshot original = Snap(g.model, g.t);
    g.model.AddKeyChange(0, 0x0B); // three flats: the root is named in the song's key
    // Shift+F10 gives type 19, shown as m, and PgUp raises the root to Db, a semitone above the
    // note's C.
    g.pump.Type("{S-F10}{PgUp}");
    g.pump.Then([&] { EXPECT_EQ(g.Text(0, 2, 16), " CHORD  Dbm     "); });
    g.pump.Type("{Esc}");
    EXPECT_EQ(ChordCommand(g.editor, g.s, g.hooks, g.t, 0, &added), EditResult::kNothing);
    // Escape puts 0 in added and leaves the track as it was.
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(Snap(g.model, g.t) == original);
}

TEST(UndoCommand, AsksWithTheCommandsNameAndUndoesOnYes)
{
    CommandFixture f("N60:480:450 FD N62:480:450 FD");
    // With nothing to undo no window opens and no key is read.
    EXPECT_EQ(UndoCommand(f.editor, f.s), EditResult::kNothing) << "nothing to undo: no window";
    // Deleting N60 and its measure end gives the undo window a command to name.
    ASSERT_EQ(f.s.Delete(f.t, 0, 1, false), EditResult::kDone);
    f.pump.Then([&] {
        EXPECT_EQ(f.Text(26, 12, 23), "     #####  Undo  #####");
        EXPECT_EQ(f.Text(27, 14, 16), "command : Delete");
        EXPECT_EQ(f.Text(27, 17, 18), "Are you sure(Y/N)?");
    });
    // n declines and leaves the deletion in place; y below brings both events back.
    f.pump.Type("n");
    EXPECT_EQ(UndoCommand(f.editor, f.s), EditResult::kNothing);
    EXPECT_EQ(f.dump(), "N62:480:450:100 FD");
    f.pump.Type("y");
    EXPECT_EQ(UndoCommand(f.editor, f.s), EditResult::kDone);
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD N62:480:450:100 FD");
}
