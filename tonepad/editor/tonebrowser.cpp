/*
 * Edits the program number of one PROGRAM event. It shows 64 tone names per page from a
 * sound-module list section, using the rhythm section for channel 9. Before the loop it scans back
 * for the bank select already in force. Bank and module changes reload names through load, which
 * falls back to a wrap bank or module when the list has none in that direction. Each audition
 * sends bank select, program and a note through a SequencerWalk, and the note is ended at the next
 * key. On Enter the bank select in front of the event is inserted or updated before the program
 * number is written and the track recalculated.
 */
#include "tonepad/editor/tonebrowser.h"

#include <algorithm>
#include <cctype>

#include "tonepad/editor/editor.h"
#include "tonepad/formats/songfile.h"
#include "tonepad/model/playwalk.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr Attribute kWindowAttr = 160;
constexpr Attribute kEntryAttr = 15;
constexpr Attribute kChosenAttr = 192;
constexpr Attribute kBorderAttr = 10;
constexpr Attribute kModuleAttr = 176;
// The row above the window (its top border): the module line, the MIDI
// channel, the key shift and the velocity. The window's own top row holds
// the column headings.
constexpr int kBorderRow = 3;

// The audition keys, a keyboard on the letter rows: notes 56 to 76.
constexpr char kAuditionKeys[] = "QAWSDRFTGHUJIKOL;@:[]";

// The note is 56 plus the key's place in kAuditionKeys: 'Q' gives 56, 'A' gives 57 and ']', the
// 21st key, gives 76. Lower-case letters match after toupper. Key 0 and codes above 0x7F give -1.
int AuditionNote(KeyCode key)
{
    if (key == 0 || key > 0x7F)
        return -1;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (int i = 0; kAuditionKeys[i]; ++i)
        if (kAuditionKeys[i] == c)
            return 56 + i;
    return -1;
}

// Padded only ever grows the text: "PIANO" at width 8 becomes "PIANO   ", and a longer text is
// returned whole.
std::string Padded(std::string text, size_t width)
{
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

} // namespace

KeyCode ToneBrowser(EditorScreens& s, TrackRecord* t, int32_t index, SequencerWalk* audition)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TextScreen& screen = s.screen();
    // Any event other than PROGRAM returns Escape before anything is drawn.
    const SeqEvent* at = m.EventIfAny(t, index);
    if (!t || !at || at->kind() != kKindProgram)
        return kKeyEscape;
    SequencerWalk own(m);
    // own is used only when the caller passes no walk.
    SequencerWalk& sound = audition ? *audition : own;
    ToneBrowserState& st = s.tone;
    const std::string section = t->channel == 9 ? kRhythmModuleSection : kSoundModuleSection;
    const SoundModuleList list(st.moduleFile);
    const int columns = screen.Columns(), rows = screen.Rows();
    const int cw = screen.CellWidth(), ch = screen.CellHeight();

    // The window.
    for (int r = 21; r <= rows - 2; ++r)
        ui.ClearCells(0, r, columns);
    const ScreenWindow window{0, 4, 80, 17};
    ui.DrawFramedWindow(window, nullptr, kWindowAttr, kFrameLine | 11, kFrameLine | 11);
    for (int k = 0; k < 4; ++k)
        ui.TextInWindow(&window, "No.: TONE", kWindowAttr, 1 + 20 * k, 0);
    // Vertical lines at the middle of columns 20, 40 and 60 split the four 16-entry columns. They
    // run in pixels from row 5 to just above row 21.
    for (int col : {20, 40, 60})
        screen.DrawLine(col * cw + cw / 2, 5 * ch, col * cw + cw / 2, 21 * ch - 1, 11);
    // The help lines are drawn only when the screen has rows below row 20 to spare.
    if (rows - 3 > 20) {
        ui.TextInWindow(nullptr, "[PAGE UP]/[PAGE DOWN]:BANK CHANGE", 15, 0, rows - 3);
        ui.TextInWindow(nullptr, "[SHIFT]+[PAGE UP]/[SHIFT]+[PAGE DOWN]:MODULE CHANGE", 15, 0, rows - 2);
    }
    auto drawShift = [&] {
        ui.TextInWindow(nullptr, Format("KEY SHIFT:%3d VELOCITY:%3d ", st.keyShift, st.velocity), kBorderAttr, 53,
                        kBorderRow);
    };
    // Channel 255 shows OFF in place of the port label and channel. Otherwise the port index is
    // masked to 0-3 before the lookup.
    if (t->channel == 255)
        ui.TextInWindow(nullptr, Format("    MIDI CH.:OFF KEY SHIFT:%3d VELOCITY:%3d ", st.keyShift, st.velocity),
                        kBorderAttr, 36, kBorderRow);
    else
        ui.TextInWindow(nullptr,
                        Format("    MIDI CH.:%s%2d KEY SHIFT:%3d VELOCITY:%3d ",
                               m.song.ports[static_cast<size_t>(t->port & 3)].shortLabel, t->channel + 1, st.keyShift,
                               st.velocity),
                        kBorderAttr, 36, kBorderRow);

    // The bank select in force: the nearest CONTROL 0 and CONTROL 32 before
    // the event, and whether a PROGRAM event lies between them and it.
    int msbFound = -1, lsbFound = -1;
    int32_t msbAt = -1, lsbAt = -1;
    bool programMet = false;
    // Each control number is taken the first time it is met, so the nearest one counts. The scan
    // ends once both are found or index 0 is passed.
    for (int32_t j = index - 1; j >= 0 && (msbAt < 0 || lsbAt < 0); --j) {
        const SeqEvent* e = m.EventIfAny(t, j);
        if (e->kind() == kKindControl && e->value1() == 0 && msbAt < 0) {
            msbFound = e->value2();
            msbAt = j;
        } else if (e->kind() == kKindControl && e->value1() == 32 && lsbAt < 0) {
            lsbFound = e->value2();
            lsbAt = j;
        } else if (e->kind() == kKindProgram) {
            programMet = true;
        }
    }

    // The module last used is read from the setup and clamped to 0-127.
    int module = std::clamp<int>(m.setup.toneBrowser, 0, 127);
    int bank = 0;
    {
        int msb = msbFound, lsb = lsbFound;
        // The list derives the starting bank from the found MSB and LSB, which are -1 when absent.
        // The copies passed to it are then dropped.
        bank = list.ReadModuleBankSelect(section, module, msb, lsb);
    }
    BankNames names;
    list.LoadBankNames(section, module, bank, +1, names);
    bool bankChosen = false;
    // The bank select of the chosen bank: the bank in both, unless the
    // module has values of its own.
    auto bankSelect = [&](int& msb, int& lsb) {
        msb = bank;
        lsb = bank;
        list.ReadModuleBankSelect(section, module, msb, lsb);
    };

    // The event's program number, clamped to 0-127, is the starting selection. page = -1 forces
    // the full draw on the first pass.
    int n = std::clamp<int>(at->value1(), 0, 127);
    int page = -1;
    int sounding = -1;
    auto entry = [&](int number, Attribute attr) {
        // Gives the place within the page: program 37 has k = 37, column (37 / 16) * 20 + 1 = 41
        // and row 5 + 37 % 16 = 10.
        const int k = number % 64;
        ui.TextInWindow(nullptr, Format("%3d:", number) + Padded(names.tones[static_cast<size_t>(number)], kToneNameBytes),
                        attr, (k / 16) * 20 + 1, 5 + k % 16);
    };
    // If no bank is found in the given direction, falls back to fallbackBank, and to
    // fallbackModule when that is not negative, then loads again. Either way it stores the module
    // in the setup, sets bankChosen and resets page so the next pass redraws the module line and
    // all 64 entries.
    auto load = [&](int direction, int fallbackBank, int fallbackModule) {
        if (!list.LoadBankNames(section, module, bank, direction, names)) {
            if (fallbackModule >= 0)
                module = fallbackModule;
            bank = fallbackBank;
            list.LoadBankNames(section, module, bank, direction, names);
        }
        m.setup.toneBrowser = module;
        bankChosen = true;
        page = -1;
    };

    for (;;) {
        // The whole page is redrawn only when the selection crosses a 64 boundary; otherwise only
        // the changed entries are.
        if (n / 64 != page) {
            page = n / 64;
            ui.TextInWindow(nullptr, Padded(names.moduleLine, 36), kModuleAttr, 0, kBorderRow);
            for (int k = 0; k < 64; ++k)
                entry(page * 64 + k, kEntryAttr);
        }
        entry(n, kChosenAttr);
        // Every key here is the character it types: "@" plays a note from
        // whatever key the layout puts it on.
        const KeyCode key = ui.TypedCharacter(ui.NextKey());
        // Any key first ends the previous audition by sending its note again with zero values,
        // before Enter or Escape are handled.
        if (sounding >= 0) {
            SeqEvent off = MakeCommand(static_cast<uint8_t>(sounding), 0, 0);
            sound.SendToTrackPort(t, off);
            sounding = -1;
        }
        // Enter leaves with n still highlighted.
        if (key == kKeyEnter)
            break;
        entry(n, kEntryAttr);
        if (key == kKeyEscape)
            return kKeyEscape;
        switch (key) {
        // Left and Right move a whole column of 16 and are clamped, so 120 + 16 stays at 127.
        case kKeyUp: n = std::clamp(n - 1, 0, 127); break;
        case kKeyDown: n = std::clamp(n + 1, 0, 127); break;
        case kKeyLeft: n = std::clamp(n - 16, 0, 127); break;
        case kKeyRight: n = std::clamp(n + 16, 0, 127); break;
        case '<':
            if (st.keyShift >= -23)
                st.keyShift -= 12;
            drawShift();
            break;
        case '>':
            if (st.keyShift < 24)
                st.keyShift += 12;
            drawShift();
            break;
        case ',':
            // Starting from the default 64 the velocity runs 4, 14, and so on up to 124; the tests
            // stop it at both ends.
            if (st.velocity > 4)
                st.velocity -= 10;
            drawShift();
            break;
        case '.':
            if (st.velocity < 124)
                st.velocity += 10;
            drawShift();
            break;
        case kKeyPageUp:
            // A failed Page Up falls back to bank 0 of the same module, and a failed Page Down to
            // bank 127.
            ++bank;
            load(+1, 0, -1);
            break;
        case kKeyPageDown:
            --bank;
            load(-1, 127, -1);
            break;
        case kKeyShiftPageUp:
            // The module wraps, 127 to 0 and 0 to 127, starting at bank 0. A failed load falls
            // back to module 0 going up or module 127 going down.
            module = module >= 127 ? 0 : module + 1;
            bank = 0;
            load(+1, 0, 0);
            break;
        case kKeyShiftPageDown:
            module = module <= 0 ? 127 : module - 1;
            bank = 0;
            load(-1, 0, 127);
            break;
        default: {
            int note = AuditionNote(key);
            if (note < 0)
                break;
            // The key shift is applied before the range test, so 'Q' (56) with shift -24 plays 32,
            // while notes pushed outside 0-127 are dropped.
            note += st.keyShift;
            if (note < 0 || note > 127)
                break;
            int msb = 0, lsb = 0;
            // The bank select and the selected program go out before every note, so each audition
            // plays the tone highlighted now.
            bankSelect(msb, lsb);
            sound.SendToTrackPort(t, MakeCommand(kKindControl, 0, static_cast<uint8_t>(msb)));
            sound.SendToTrackPort(t, MakeCommand(kKindControl, 32, static_cast<uint8_t>(lsb)));
            sound.SendToTrackPort(t, MakeCommand(kKindProgram, static_cast<uint16_t>(n), 0));
            // The note event carries the note number as its kind, gate 127 and a velocity of at
            // least 1.
            SeqEvent on;
            on.setKind(static_cast<uint8_t>(note));
            on.setGate(127);
            on.setVelocity(static_cast<uint8_t>(std::clamp(st.velocity, 1, 127)));
            sound.SendToTrackPort(t, on);
            // The note is remembered so the next key ends it.
            sounding = note;
            break;
        }
        }
    }

    // Enter: the bank select the PROGRAM event plays with.
    int msb = msbFound < 0 ? 0 : msbFound, lsb = lsbFound < 0 ? 0 : lsbFound;
    if (bankChosen)
        bankSelect(msb, lsb);
    // New controls are inserted when a PROGRAM lies between the event and them, or when either is
    // missing. A failed insert returns before anything is written.
    if (programMet || msbAt < 0 || lsbAt < 0) {
        if (m.InsertEvents(t, index, 2) != 0)
            return kKeyEnter;
        SeqEvent* c0 = m.EventIfAny(t, index);
        SeqEvent* c32 = m.EventIfAny(t, index + 1);
        *c0 = MakeCommand(kKindControl, 0, static_cast<uint8_t>(msb));
        *c32 = MakeCommand(kKindControl, 32, static_cast<uint8_t>(lsb));
        msbAt = index;
        lsbAt = index + 1;
        // A cursor at or behind the event moves 2 on so it stays on the same event.
        if (t->editCursor >= index)
            t->editCursor += 2;
        index += 2;
    } else if (bankChosen) {
        m.EventIfAny(t, msbAt)->setValue2(static_cast<uint8_t>(msb));
        m.EventIfAny(t, lsbAt)->setValue2(static_cast<uint8_t>(lsb));
    }
    // index now points at the PROGRAM event, after the insert if there was one.
    m.EventIfAny(t, index)->setValue1(static_cast<uint16_t>(n));
    m.RecalcTrack(t);
    return kKeyEnter;
}

} // namespace tonepad
