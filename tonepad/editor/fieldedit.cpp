/*
 * Edits one field of the event under the track editor's cursor, in place. EditEventField waits for
 * a key, showing the Shift labels of the function-key bar while Shift is held. It maps the
 * requested field to one that the event's kind has, through NormaliseField, and returns navigation
 * and command keys to its caller. Any other key is pushed back and read by the matching editor:
 * note-name entry, number entry, key signature, or port and channel. After each edit the track is
 * recalculated, and a change is reported through TrackEdited with a redraw of the lines and staff.
 */
#include "tonepad/editor/fieldedit.h"

#include <algorithm>
#include <string>

#include "tonepad/edit/editvalues.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/recordscreen.h"
#include "tonepad/editor/trackcommands.h"

namespace tonepad {

using namespace screen;

namespace {

// Screen columns of fields 0 to 4. The number editors use them as the last column of the value,
// which they right-align there.
constexpr int kFieldColumns[5] = {10, 16, 21, 26, 30};
constexpr uint16_t kFieldEnds = kEndEscape | kEndEnter | kEndArrows | kEndFunction | kEndOther;
constexpr Attribute kFieldAttr = 15;

bool IsPageKey(KeyCode k)
{
    return k == kKeyPageUp || k == kKeyPageDown || k == kKeyShiftPageUp || k == kKeyShiftPageDown;
}

bool IsDigit(KeyCode k) { return k >= '0' && k <= '9'; }

int CursorRow(EditorScreens& s, const TrackRecord* track)
{
    // Screen row of the cursor's event: its offset from the first shown event, held to the visible
    // event rows, plus 4 because event rows start at screen row 4.
    return std::clamp(track->editCursor - track->displayTop, 0, EventRows(s.screen()) - 1) + 4;
}

char CellAt(EditorScreens& s, int column, int row)
{
    // The character under the cursor, so KeyWait can redraw it; a blank is used when nothing is
    // read.
    const std::string c = s.screen().cells().Text(column, row, 1);
    return c.empty() ? ' ' : c[0];
}

// A number edited in place: Page keys step it (when `small` is not 0),
// anything else goes to the decimal editor as its first key. The value is
// written back held to its range.
KeyCode EditNumber(Toolkit& ui, int32_t& value, int32_t minimum, int32_t maximum, int lastColumn, int row,
                   int width, int32_t small, int32_t large)
{
    // Page keys step the value directly when a step size is given. Any other key is pushed back,
    // so EditDecimal receives it as its first keystroke.
    KeyCode key = ui.NextKey();
    if (small != 0 && IsPageKey(key)) {
        StepValue(value, key, minimum, maximum, small, large);
        return key;
    }
    ui.UngetKey(key);
    // EditDecimal starts from the clamped value, and value is written only if the entry changed
    // it. An out-of-range value the user leaves alone therefore stays as it was.
    int32_t v = std::clamp(value, minimum, maximum);
    key = ui.EditDecimal(minimum, maximum, lastColumn - width + 1, row, width, v, kFieldAttr, kLineCursor, kFieldEnds);
    if (v != std::clamp(value, minimum, maximum))
        value = v;
    return key;
}

// The note-name entry on the NOTE column. `changed` tells whether a note
// was written.
KeyCode NoteNameEntry(EditorScreens& s, TrackRecord* track, int row, bool& changed)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    // The 4 characters at column 10 give the current letter, sign and octave. They seed the entry
    // and restore the line when the entry is abandoned.
    const std::string shown = s.screen().cells().Text(10, row, 4);
    // The values shown on the line are where the entry starts.
    char letter = shown.size() > 0 ? shown[0] : ' ';
    int accidental = shown.size() > 1 ? (shown[1] == '#' ? 1 : shown[1] == 'b' ? -1 : 0) : 0;
    char octave = shown.size() > 2 ? shown[2] : ' ';
    std::string typed;
    // The entry goes letter, then an optional sign, then an octave digit. A digit right after the
    // letter skips the sign.
    enum { kLetter, kSign, kOctave, kDone } stage = kLetter;
    KeyCode key = 0;
    ui.TextInWindow(nullptr, "    ", kFieldAttr, 10, row);
    for (;;) {
        // The cursor follows the typed text, at most 3 columns in.
        key = ui.KeyWait(10 + std::min<int>(static_cast<int>(typed.size()), 3), row, kFieldAttr, ' ');
        if (key == kKeyDown)
            key = kKeyEnter;
        // A field function key with nothing typed ends the entry with no change. After typing, the
        // key is pushed back and the entry ends as with Right, so the key acts on the new note.
        if (IsFieldFunctionKey(key)) {
            if (typed.empty())
                break; // a note length for the note as it is
            ui.UngetKey(key); // it runs once the note is in
            key = kKeyRight;
        }
        if (key == kKeyEnter || key == kKeyEscape || key == kKeyRight)
            break;
        if (stage != kLetter) {
            // The sign is the character typed, on whatever key the layout
            // has it: "#" is Shift+3, a quick track key by its place.
            const KeyCode c = ui.TypedCharacter(key);
            bool taken = true;
            if (stage == kSign && (c == '#' || c == '+')) {
                accidental = 1;
                stage = kOctave;
            } else if (stage == kSign && (c == '-' || c == 'B' || c == 'b')) {
                accidental = -1;
                stage = kOctave;
            } else if ((stage == kSign || stage == kOctave) && IsDigit(c)) {
                octave = static_cast<char>(c);
                stage = kDone;
            } else {
                taken = false; // any other key starts the entry again
            }
            if (taken) {
                typed += static_cast<char>(c);
                ui.TextInWindow(nullptr, typed, kFieldAttr, 10, row);
                continue;
            }
            typed.clear();
            ui.TextInWindow(nullptr, "    ", kFieldAttr, 10, row);
        }
        // Only a to g or A to G start a note; key < 128 keeps out special key codes. A new letter
        // resets the sign.
        const char upper = key >= 'a' && key <= 'g' ? static_cast<char>(key - 'a' + 'A') : static_cast<char>(key);
        if (key < 128 && upper >= 'A' && upper <= 'G') {
            letter = upper;
            accidental = 0;
            typed.assign(1, upper);
            ui.TextInWindow(nullptr, typed, kFieldAttr, 10, row);
            stage = kSign;
            continue;
        }
        // Not a note name: the line is as it was, and the key is the loop's.
        ui.TextInWindow(nullptr, shown, kLineCursor, 10, row);
        return key;
    }
    // Escape or an empty entry restores the line and writes nothing. Enter becomes Down, so the
    // cursor moves to the next event.
    if (key == kKeyEscape || typed.empty()) {
        ui.TextInWindow(nullptr, shown, kLineCursor, 10, row);
        return key == kKeyEnter ? kKeyDown : key;
    }
    bool filled = false;
    SeqEvent* e = m.EventIfAny(track, track->editCursor);
    // Typing on a free event first fills it from the last note. That counts as a change even if
    // the pitch ends up the same.
    if (e && e->kind() == kKindFree) {
        FillFromLastNote(s, track);
        filled = true;
    }
    e = m.EventIfAny(track, track->editCursor);
    changed = changed || filled;
    if (e && IsNote(e->kind())) {
        static constexpr int kOffsets[7] = {9, 11, 0, 2, 4, 5, 7}; // A .. G
        // Octave n starts at 12*(n+1), and without a typed digit the event's own octave is kept.
        // For example, C#4 gives 60 + 0 + 1 = 61. The result is clamped to 0 to 127.
        const int base = IsDigit(octave) ? 12 * (octave - '0' + 1) : e->kind() / 12 * 12;
        const int note = std::clamp(base + kOffsets[letter - 'A'] + accidental, 0, 127);
        if (note != e->kind()) {
            e->setKind(static_cast<uint8_t>(note));
            changed = true;
        }
    }
    return key == kKeyEnter ? kKeyDown : key;
}

// A track exclusive's GT and VEL are the first two bytes of its attached
// bytes (null for any other kind).
std::vector<uint8_t>* ExclusiveBytes(Model& m, SeqEvent& e)
{
    return e.kind() == kKindTrackExclusive ? m.AttachedBytes(e) : nullptr;
}

} // namespace

// Picks the field the cursor lands on for this kind, or kNoField when the kind has none. Free and
// comment events have only field 0, and notes have all five. Kinds 128 to 239 start at field 2.
// Pitch bend skips field 3: moving right goes to 4, and left or staying goes to 2. Key-in, MIDI
// channel, aftertouch and program stop at field 3. Music key, repeat end and same-measure have
// only field 2.
int NormaliseField(const SeqEvent& e, int field, int direction)
{
    const uint8_t k = e.kind();
    field = std::clamp(field, 0, 4);
    if (k == kKindFree || k == kKindComment)
        return 0;
    if (IsNote(k))
        return field;
    if (k >= 128 && k <= 239) {
        field = std::max(field, 2);
        if (k == kKindPitchBend && field == 3)
            return direction >= 0 ? 4 : 2;
        if ((k == kKindKeyIn || k == kKindMidiChannel || k == kKindAfterTouch || k == kKindProgram) && field == 4)
            return 3;
        return field;
    }
    if (k == kKindMusicKey || k == kKindRepeatEnd || k == kKindSameMeasure)
        return 2;
    return kNoField;
}

int FieldColumn(int field) { return kFieldColumns[std::clamp(field, 0, 4)]; }

int ShiftLabelWatch(EditorScreens& s)
{
    TrackEditorState& st = s.track;
    // Runs while a key is awaited. It redraws the key bar only when the Shift state changes, then
    // puts the screen cursor at 0,0.
    const bool shift = (s.editor.keys().ModifierState() & kHeldShift) != 0;
    if (shift != st.shiftLabelsShown) {
        st.shiftLabelsShown = shift;
        s.ui().DrawFunctionKeyBar(shift ? 10 : 6); // labels 100-109 or 60-69
        s.screen().SetCursorCell(0, 0);
    }
    return 0;
}

KeyCode WaitKeyWithShiftLabels(EditorScreens& s, int column, int row)
{
    Toolkit& ui = s.ui();
    // The idle hook refers to s and is removed right after the wait, so it never runs after this
    // call.
    ui.SetKeyIdle([&s] { return ShiftLabelWatch(s); });
    const KeyCode key = ui.KeyWait(column, row, kLineCursor, CellAt(s, column, row));
    ui.SetKeyIdle(nullptr);
    // If the Shift labels were left showing, the normal key bar is drawn again.
    if (s.track.shiftLabelsShown) {
        s.track.shiftLabelsShown = false;
        DrawTrackEditScreen(s, kRefreshKeyBar);
    }
    return key;
}

KeyCode EditEventField(EditorScreens& s, TrackRecord* track, int field)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TrackEditorState& st = s.track;
    const int row = CursorRow(s, track);
    // In range mode no field is edited. Keys are swallowed until Enter, Escape, Space, comma,
    // period, Up or Down, which are returned.
    if (st.editMode == kModeRange) {
        for (;;) {
            const KeyCode k = WaitKeyWithShiftLabels(s, 10, row);
            if (k == kKeyEnter || k == kKeyEscape || k == kKeySpace || k == ',' || k == '.' || k == kKeyUp ||
                k == kKeyDown)
                return k;
        }
    }
    SeqEvent* e = m.EventIfAny(track, track->editCursor);
    // With no event at the cursor, the key is only waited for at the NOTE column.
    if (!e)
        return WaitKeyWithShiftLabels(s, 10, row);
    int l = NormaliseField(*e, field, 0);
    // A free event always resets the remembered field to NOTE.
    if (e->kind() == kKindFree)
        st.editField = 0;
    const bool hasField = l >= 0 && l <= 4;
    KeyCode key = WaitKeyWithShiftLabels(s, hasField ? FieldColumn(l) : 10, row);
    // On the fields after NOTE, Enter acts as Down and Space acts as Right.
    if (l > 0) {
        if (key == kKeyEnter)
            key = kKeyDown;
        else if (key == kKeySpace)
            key = kKeyRight;
    }
    if (!hasField)
        return key;
    const int firstField = NormaliseField(*e, 0, 1);
    const int lastField = NormaliseField(*e, 4, 1);
    // Left on the first field wraps to the last field of the line above, and Right on the last
    // field wraps to the first field of the next line. Free events never wrap right.
    if (key == kKeyLeft && l == firstField) {
        st.editField = 4;
        return kKeyUp;
    }
    if (key == kKeyRight && l == lastField && e->kind() != kKindFree) {
        st.editField = 0;
        return kKeyDown;
    }
    // A quick track key is the loop's on every field: no field editor takes
    // it for the character the layout prints on its key.
    if (key == ',' || key == '.' || StandInCommand(key) == '@' || key == '|' || IsQuickTrackKey(key) ||
        key == kKeyLeft || key == kKeyUp || key == kKeyDown || (key == kKeyRight && l > 0))
        return key;

    const uint8_t kind = e->kind();
    const bool noteLike = IsNote(kind) || kind == kKindFree;
    // A digit or Page key on the NOTE column of a note or free event switches to the number field,
    // so typing a number edits the note number.
    if (l == 0 && noteLike && (IsDigit(key) || IsPageKey(key))) {
        l = 1;
        st.editField = 1;
    }
    // The key is pushed back, so whichever editor runs reads it as its first input.
    ui.UngetKey(key);
    bool changed = false;
    switch (l) {
    case 0:
        if (!noteLike) {
            key = ui.NextKey(); // a comment's NOTE column: the key is the loop's
            break;
        }
        key = NoteNameEntry(s, track, row, changed);
        break;
    case 1: {
        if (kind == kKindFree) {
            FillFromLastNote(s, track);
            changed = true;
        }
        // Fetched again after a possible fill, so e reads the event now at the cursor.
        e = m.EventIfAny(track, track->editCursor);
        int32_t v = e->kind();
        // Note number from 0 to 127, stepped by 1 or 12 with the Page keys.
        key = EditNumber(ui, v, 0, 127, FieldColumn(1), row, 3, 1, 12);
        if (v != e->kind()) {
            e->setKind(static_cast<uint8_t>(v));
            changed = true;
        }
        break;
    }
    case 2: {
        if (kind == kKindMusicKey) {
            int sharps = e->keySharps(), minor = e->keyMinor() != 0 ? 1 : 0;
            key = EditKeySignature(s, 20, row, sharps, minor);
            // The sharps and minor flag are written back only when one of them changed.
            if (sharps != e->keySharps() || minor != (e->keyMinor() != 0 ? 1 : 0)) {
                e->setU8(7, static_cast<uint8_t>(static_cast<int8_t>(sharps)));
                e->setU16(8, static_cast<uint16_t>(minor));
                changed = true;
            }
            break;
        }
        // A same-measure event names a measure from 1 on.
        const bool same = kind == kKindSameMeasure;
        const int32_t lowest = same ? 1 : 0;
        const int64_t old = same ? e->refMeasure() : static_cast<int64_t>(e->step());
        // Clamped to 0 (1 for same-measure) up to kMaxStep, so a large unsigned step fits in
        // int32.
        int32_t v = static_cast<int32_t>(std::clamp<int64_t>(old, lowest, edit::kMaxStep));
        const bool timeless = kind >= kKindTimeless;
        // Kinds from kKindTimeless on get no Page stepping.
        key = EditNumber(ui, v, lowest, edit::kMaxStep, FieldColumn(2), row, 4, timeless ? 0 : 1, 10);
        if (v != std::clamp<int64_t>(old, lowest, edit::kMaxStep)) {
            e->setStep(static_cast<uint32_t>(v));
            // A same-measure event also stores the new measure as its wide value and sets its link
            // to -1.
            if (same) {
                e->setWide(v);
                e->setLink(-1);
            }
            changed = true;
        }
        break;
    }
    case 3: {
        if (kind == kKindMidiChannel) {
            const uint16_t before = e->value1();
            // 255 (off) splits into port 0 and channel 255. Any other value splits into port
            // value/16 and channel value%16, and rejoins as port*16+channel. For example, 35 gives
            // port 2, channel 3.
            uint16_t port = before == 255 ? 0 : static_cast<uint16_t>(before / 16);
            uint16_t channel = before == 255 ? 255 : static_cast<uint16_t>(before % 16);
            key = EditPortChannel(s, port, channel, 24, row);
            const uint16_t after = channel == 255 ? 255 : static_cast<uint16_t>(port * 16 + channel);
            if (after != before) {
                e->setValue1(after);
                changed = true;
            }
            break;
        }
        std::vector<uint8_t>* bytes = ExclusiveBytes(m, *e);
        // A track exclusive without both gate and velocity bytes has nothing to edit here, so the
        // key is just consumed.
        if (kind == kKindTrackExclusive && (!bytes || bytes->size() < 2)) {
            key = ui.NextKey(); // no data byte to edit
            break;
        }
        // Field 3 is the exclusive's first attached byte, the tempo factor, or value1.
        int32_t old = bytes ? (*bytes)[0] : kind == kKindTempo ? e->factor() : e->value1();
        int32_t v = old;
        if (IsNote(kind))
            key = EditNumber(ui, v, 0, edit::kMaxGate, FieldColumn(3), row, 4, 1, 10);
        else
            key = EditNumber(ui, v, 0, 127, FieldColumn(3), row, 3, 0, 0);
        // When writing back, the exclusive byte is capped at 127. The tempo factor is capped at
        // kMaxTempoFactor and the wide tempo is recomputed from it. Otherwise value1 is capped at
        // kMaxGate.
        if (v != old) {
            if (bytes) {
                (*bytes)[0] = static_cast<uint8_t>(std::min(v, 127));
            } else if (kind == kKindTempo) {
                e->setU8(10, static_cast<uint8_t>(std::min(v, edit::kMaxTempoFactor)));
                e->setWide(m.FactorToTempo(e->factor()));
            } else {
                e->setValue1(static_cast<uint16_t>(std::min(v, edit::kMaxGate)));
            }
            changed = true;
        }
        break;
    }
    case 4: {
        if (kind == kKindPitchBend) {
            // The bend is edited within kMinBend to kMaxBend, 5 columns wide, with no Page
            // stepping.
            int32_t v = std::clamp(e->bend(), edit::kMinBend, edit::kMaxBend);
            const int32_t old = e->bend();
            key = EditNumber(ui, v, edit::kMinBend, edit::kMaxBend, FieldColumn(4), row, 5, 0, 0);
            if (v != old) {
                e->setWide(v);
                changed = true;
            }
            break;
        }
        std::vector<uint8_t>* bytes = ExclusiveBytes(m, *e);
        if (kind == kKindTrackExclusive && (!bytes || bytes->size() < 2)) {
            key = ui.NextKey();
            break;
        }
        // Field 4 is the exclusive's second attached byte, the tempo graduation, or value2.
        const int32_t old = bytes ? (*bytes)[1] : kind == kKindTempo ? e->graduation() : e->value2();
        int32_t v = old;
        key = EditNumber(ui, v, 0, 127, FieldColumn(4), row, 3, 0, 0);
        if (v != old) {
            if (bytes)
                (*bytes)[1] = static_cast<uint8_t>(v);
            else if (kind == kKindTempo)
                e->setU8(11, static_cast<uint8_t>(v));
            else
                e->setValue2(static_cast<uint8_t>(v));
            changed = true;
        }
        break;
    }
    default: key = ui.NextKey(); break;
    }
    // The track is recalculated after every field edit, changed or not. Only a change marks the
    // track edited and redraws the lines and staff.
    m.RecalcTrack(track);
    if (changed) {
        TrackEdited(s, track, track->editCursor);
        DrawTrackEditScreen(s, kRefreshLines | kRefreshStaff);
    }
    return key;
}

} // namespace tonepad
