/*
 * The main command screen: DrawMainScreen paints the parts chosen by a bit mask, EditField edits
 * one field of the song or the settings in place, and RunCommand maps a key to a command.
 * EditorMainLoop ties them together: it redraws the whole screen, then edits the field in
 * s.main.field. The key that ended the edit moves the field along the FieldPlace links, and the
 * same key is then offered to RunCommand; a command that ran causes a full redraw, and a confirmed
 * EXIT returns 0. s.main.shown tells DrawMainScreen whether it may draw the tempo, and it is false
 * while another screen runs. s.main.lastMeasure and lastStep carry the track editor's cursor back
 * to the next measure prompt.
 */
#include "tonepad/editor/mainscreen.h"

#include <algorithm>
#include <cstring>

#include "platform/cp932.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/eventlines.h"
#include "tonepad/editor/filecommands.h"
#include "tonepad/editor/prompts.h"
#include "tonepad/editor/recordscreen.h"
#include "tonepad/editor/subcommand.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;

// Each label is 4 characters: a tens digit or a space, the units digit, '/', and a one-digit
// denominator. BeatEntry and the BEAT field parse the labels by these positions.
const char* const kBeatLabels[21] = {" 6/4", " 5/4", " 4/4", " 3/4", " 2/4", " 1/4", "12/8",
                                     "11/8", "10/8", " 9/8", " 8/8", " 7/8", " 6/8", " 5/8",
                                     " 4/8", " 3/8", " 2/8", " 1/8", " 3/2", " 2/2", " 1/2"};
// Matched with std::atoi, which skips the leading space.
const char* const kTimeBaseLabels[9] = {" 48", " 60", " 80", " 96", "120", "160", "240", "480", "960"};

namespace {

// Indexed by settings.midiThru, which is clamped to 2 before each use.
constexpr const char* kThruLabels[3] = {"OFF", " ON", "REC"};

// One field of the main screen: its cell, width, attribute, end keys and the
// fields reached with Up, Down, Right and Left.
struct MainFieldPlace {
    int column, row, width;
    Attribute attr;
    uint16_t endKeys;
    int up, down, right, left;
};

// These end-key sets decide which keys leave a field's editor; a key left out stays inside it. So
// the title has no Up, the choice fields no Right, and the last memo line no Down.
constexpr uint16_t kEndsTrack = kEndEscape | kEndEnter | kEndDown | kEndRight | kEndOther | kEndFunction;
constexpr uint16_t kEndsTitle = kEndEscape | kEndEnter | kEndDown | kEndFunction;
constexpr uint16_t kEndsTempo = kEndEscape | kEndEnter | kEndUp | kEndDown | kEndRight | kEndFunction;
constexpr uint16_t kEndsChoice = kEndEscape | kEndEnter | kEndUp | kEndDown | kEndLeft | kEndFunction;
constexpr uint16_t kEndsMemo = kEndEscape | kEndEnter | kEndUp | kEndDown | kEndFunction;
constexpr uint16_t kEndsLastMemo = kEndEscape | kEndEnter | kEndUp | kEndFunction;

MainFieldPlace FieldPlace(int f)
{
    // The up/down/right/left values are indices into this same table. Entries 2-5 (rows 4-7 of the
    // left box) link Right to entries 6-9 at column 28 on the same row, and those link Left back.
    // The row-7 entries go Down to field 10.
    static const MainFieldPlace kFixed[10] = {
        {4, 0, 2, 0x10F, kEndsTrack, 0, 2, 1, 0},
        {14, 0, 64, 0xF0, kEndsTitle, 1, 0, 1, 1},
        {11, 4, 3, 15, kEndsTempo, 0, 3, 6, 2},
        {11, 5, 3, 15, kEndsTempo, 2, 4, 7, 3},
        {7, 6, 7, 15, kEndFirstKey, 3, 5, 8, 4},
        {10, 7, 4, 15, kEndsTempo, 4, 10, 9, 5},
        {28, 4, 3, 15, kEndsChoice, 0, 7, 6, 2},
        {28, 5, 3, 15, kEndsChoice, 6, 8, 7, 3},
        {28, 6, 3, 15, kEndsChoice, 7, 9, 8, 4},
        {28, 7, 3, 15, kEndsChoice, 8, 10, 9, 5},
    };
    // Memo fields are computed rather than stored: line n sits at row 11+n and is 30 wide. Right
    // and Left stay on the line, the first line goes Up to BEAT, and the last line's Down stays on
    // itself.
    if (f < kFieldMemo)
        return kFixed[f];
    const int line = f - kFieldMemo;
    if (f == kMainFieldCount - 1)
        return {1, 11 + line, 30, 15, kEndsLastMemo, f - 1, f, f, f};
    return {1, 11 + line, 30, 15, kEndsMemo, f == kFieldMemo ? kFieldBeat : f - 1, f + 1, f, f};
}

// The ports in use (input flag set), as the REC INPUT list shows them.
struct PortsInUse {
    std::vector<std::string> labels;
    std::vector<int> ports;
};
PortsInUse RecInputPorts(const Model& m)
{
    PortsInUse p;
    // Only the first four ports are looked at, and a port counts when its input flag is non-zero.
    // labels[i] and ports[i] describe the same port.
    for (int i = 0; i < 4; ++i)
        if (m.song.ports[static_cast<size_t>(i)].inputFlag != 0) {
            p.labels.emplace_back(m.song.ports[static_cast<size_t>(i)].longLabel);
            p.ports.push_back(i);
        }
    return p;
}

// REC INPUT is kept on a port in use, or -1 when there is none.
std::string RecInputLabel(Model& m)
{
    // Besides giving the label, this writes settings.recInput: -1 when no port is in use, or the
    // first port in use when the stored one is not among them. Example: with ports 1 and 3 in use
    // and recInput 0, recInput becomes 1 and port 1's label is returned.
    const PortsInUse p = RecInputPorts(m);
    if (p.ports.empty()) {
        m.settings.recInput = -1;
        return "---";
    }
    auto at = std::find(p.ports.begin(), p.ports.end(), m.settings.recInput);
    if (at == p.ports.end()) {
        m.settings.recInput = static_cast<int16_t>(p.ports.front());
        return p.labels.front();
    }
    return p.labels[static_cast<size_t>(at - p.ports.begin())];
}

KeyChange& SongKey(Model& m)
{
    // The model fills the list first; if it is still empty, a default KeyChange is added, so the
    // reference returned always exists.
    if (m.song.keys.empty())
        m.InitKeyList();
    if (m.song.keys.empty())
        m.song.keys.push_back(KeyChange{});
    return m.song.keys.front();
}

MetreChange& SongMetre(Model& m)
{
    // The model's SetMetre(0, 4, 4) is tried first, and a default MetreChange is added only if the
    // list stays empty.
    if (m.song.metres.empty())
        m.SetMetre(0, 4, 4);
    if (m.song.metres.empty())
        m.song.metres.push_back(MetreChange{});
    return m.song.metres.front();
}

// The song's text fields are fixed arrays that need not end in a NUL; strnlen stops at width.
std::string FieldText(const char* field, int width) { return std::string(field, strnlen(field, width)); }

void RedrawStaff(EditorScreens& s)
{
    // The staff goes back to its default view, is redrawn in main-screen mode, then is copied to
    // the screen.
    s.staff.SetView(s.staff.DefaultView());
    s.staff.Redraw(s.staff.MainScreenMode());
    s.staff.ToScreen();
}

} // namespace

int BeatEntry(int numerator, int denominator)
{
    for (int i = 0; i < 21; ++i) {
        const char* l = kBeatLabels[i];
        // Example: "12/8" gives 10 + 2 = 12 over 8, which is index 6; " 6/4" gives 6 over 4, index
        // 0. A metre that is not listed gives -1.
        const int n = (l[1] - '0') + (l[0] == '1' ? 10 : 0);
        if (n == numerator && l[3] - '0' == denominator)
            return i;
    }
    return -1;
}

int TimeBaseEntry(int timeBase)
{
    for (int i = 0; i < 9; ++i)
        if (std::atoi(kTimeBaseLabels[i]) == timeBase)
            return i;
    return -1;
}

void StoreTextField(char* field, int width, const std::string& text)
{
    // The text is cut to at most width bytes by the CP932 cut, then padded with spaces to exactly
    // width. field must hold width + 1 chars, because field[width] gets the NUL.
    std::string cut = platform::Cp932Cut(text, static_cast<size_t>(width));
    cut.resize(static_cast<size_t>(width), ' ');
    std::memcpy(field, cut.data(), static_cast<size_t>(width));
    field[width] = 0;
}

KeyCode EditKeySignature(EditorScreens& s, int column, int row, int& sharps, int& minor)
{
    const std::vector<std::string> labels(std::begin(kKeyLabels), std::end(kKeyLabels));
    // Entries below 15 are minor labels and 15 and up are major ones, as the minor tests below
    // read them.
    int32_t entry = KeyLabelIndex(sharps, minor);
    const KeyCode key = s.ui().EditChoice(true, column, row, 7, entry, labels, 15, 15, kEndFirstKey);
    // Insert switches the mode, a major entry to minor and the reverse, and keeps the count of
    // sharps.
    if (key == kKeyInsert) {
        minor = entry >= 15 ? 1 : 0;
        // The signature stays: the label shown is the other mode's.
        entry = KeyLabelIndex(sharps, minor);
    } else {
        minor = entry < 15 ? 1 : 0;
        sharps = KeySharpsOfLabel(entry);
        // Delete negates the count, turning sharps into as many flats and back.
        if (key == kKeyDelete)
            sharps = -sharps;
        entry = KeyLabelIndex(sharps, minor);
    }
    // The label is redrawn from the recomputed entry, so it always matches the signature now
    // stored.
    s.ui().TextInWindow(nullptr, labels[static_cast<size_t>(entry)], 15, column, row);
    return key;
}

void DrawMainScreen(EditorScreens& s, int parts, int offsetColumn, int offsetRow)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TextScreen& screen = s.screen();
    const int columns = screen.Columns(), rows = screen.Rows();
    const int cw = screen.CellWidth(), ch = screen.CellHeight();

    // parts is a bit mask, and each block below draws only when its bit is set.
    if (parts & kMainTrackHeader) {
        ui.TextInWindow(nullptr, " TR.", 0x20, offsetColumn, offsetRow);
        ui.TextInWindow(nullptr, Format("%2d ", m.currentTrack + 1), 0x10F, offsetColumn + 4, offsetRow);
    }
    if (parts & kMainTitle) {
        ui.TextInWindow(nullptr, " TITLE ", 0xB0, 7, 0);
        std::string title = FieldText(m.song.title, 64);
        // The title is padded to the screen's width past column 14, so a shorter title overwrites
        // the old one.
        title.resize(static_cast<size_t>(std::max(0, columns - 14)), ' ');
        ui.TextInWindow(nullptr, title, 0xF0, 14, 0);
        screen.FillCells(2, 19, 1, 52, 1);
        screen.ScreenGlyph(19 * cw, ch, 1, 0x20);
        screen.ScreenGlyph(19 * cw + 100, ch, 0, 0x20);
    }
    if (parts & kMainCaption)
        ui.TextInWindow(nullptr, "    MAIN COMMAND   ", 0xE0, 0, 1);
    if (parts & kMainCounters) {
        ui.TextInWindow(nullptr, " FREE ", 0xB0, 53, 1);
        // FREE counts the events that fit in the pool's free blocks; USED sums the event counts of
        // every track.
        ui.TextInWindow(nullptr, Format("%6ld ", static_cast<long>(m.pool.FreeBlockCount()) * kEventsPerBlock), 0x10F,
                        59, 1);
        ui.TextInWindow(nullptr, " USED ", 0xB0, 66, 1);
        int64_t used = 0;
        for (const auto& t : m.song.tracks)
            used += t->eventCount;
        ui.TextInWindow(nullptr, Format("%6ld ", static_cast<long>(used)), 0x10F, 72, 1);
        ui.TextInWindow(nullptr, " ", 0xBF, 79, 1);
        // Row 2 is kStatusRow, where file commands show their progress.
        ui.ClearCells(0, 2, columns);
    }
    if (parts & kMainValues) {
        screen.FillCells(0, 0, 3, 31, 9);
        const ScreenWindow left{0, 3, 15, 5};
        ui.DrawFramedWindow(left, nullptr, 0xE0, 11, kFrameLine | 11);
        ui.TextInWindow(&left, "TEMPO    :", 0xB0, 0, 1);
        ui.TextInWindow(&left, "PLAY BIAS:", 0xB0, 0, 2);
        ui.TextInWindow(&left, "KEY  :", 0xB0, 0, 3);
        ui.TextInWindow(&left, "BEAT    :", 0xB0, 0, 4);
        ui.TextInWindow(nullptr, Format("%3d", m.song.playBias), 15, 11, 5);
        const KeyChange& key = SongKey(m);
        ui.TextInWindow(nullptr, KeyName(key.sharps, key.minor), 15, 7, 6);
        const MetreChange& metre = SongMetre(m);
        ui.TextInWindow(nullptr, Format("%2d/%d", metre.numerator, metre.denominator), 15, 10, 7);

        const ScreenWindow right{16, 3, 16, 5};
        ui.DrawFramedWindow(right, nullptr, 0x90, 11, kFrameLine | 11);
        ui.TextInWindow(&right, "MIDI THRU:", 0xB0, 0, 1);
        ui.TextInWindow(&right, "SYNC MODE:", 0xB0, 0, 2);
        ui.TextInWindow(&right, "REC INPUT:", 0xB0, 0, 3);
        ui.TextInWindow(&right, "TIME BASE:", 0xB0, 0, 4);
        ui.TextInWindow(nullptr, kThruLabels[std::min<int>(m.settings.midiThru, 2)], 15, 28, 4);
        ui.TextInWindow(nullptr, "INT", 15, 28, 5);
        ui.TextInWindow(nullptr, RecInputLabel(m), 15, 28, 6);
        ui.TextInWindow(nullptr, Format("%3d", m.song.timeBase), 15, 28, 7);
        // Drawing the value boxes also redraws the tempo, which the boxes cover.
        parts |= kMainTempo;
    }
    // The tempo is drawn only while the main screen is the one on display.
    if ((parts & kMainTempo) && s.main.shown)
        ui.TextInWindow(nullptr, Format("%3d", m.song.currentTempo), 15, 11, 4);
    if (parts & kMainStaff) {
        // The staff fills the area right of column 32 from row 3 down. Example: with 80 columns of
        // 8-pixel cells it starts at x 256 and is 384 pixels wide.
        s.staff.SetView(StaffView::Rect{32 * cw, 3 * ch, (columns - 32) * cw, (rows - 4) * ch - 1});
        s.staff.Redraw(s.staff.MainScreenMode());
        s.staff.ToScreen();
    }
    if (parts & kMainMemo) {
        // Twelve memo lines, each padded to 30 characters so that a longer old line is
        // overwritten.
        screen.FillCells(0, 0, 10, 31, rows - 2);
        const ScreenWindow memo{0, 10, 32, 13};
        ui.DrawFramedWindow(memo, " MEMO", 0xE0, 11, kFrameLine | 11);
        for (int i = 0; i < 12; ++i) {
            std::string line = FieldText(m.song.memo[i], 30);
            line.resize(30, ' ');
            ui.TextInWindow(nullptr, line, 15, 1, 11 + i);
        }
    }
    if (parts & kMainKeyBar)
        ui.DrawFunctionKeyBar(0);
}

namespace {

// Runs the editor of field `f`; returns the key that ended it.
KeyCode EditField(EditorScreens& s, int f)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    const MainFieldPlace place = FieldPlace(f);
    switch (f) {
    case kFieldTrack: {
        // The track number is shown 1-based, and the editor's range is at least 1 even with no
        // tracks. The result is clamped back to a 0-based index within the track count.
        int32_t track = m.currentTrack + 1;
        const KeyCode key = ui.EditDecimal(1, std::max(1, m.TrackCount()), place.column, place.row, place.width, track,
                                           place.attr, place.attr, place.endKeys);
        m.currentTrack = std::clamp(track - 1, 0, std::max(0, m.TrackCount() - 1));
        if (key == kKeyEnter) {
            int32_t measure = s.main.lastMeasure, step = s.main.lastStep;
            // The prompt starts at the last position. Only Enter there opens the track editor, and
            // the cursor it leaves with becomes the next default.
            if (MeasStepPrompt(ui, 0, 2, measure, &step) == kKeyEnter) {
                s.main.lastMeasure = measure;
                s.main.lastStep = step;
                // shown is false while the track editor runs, which keeps DrawMainScreen from
                // drawing the tempo; it is set back before the full redraw.
                s.main.shown = false;
                TrackEditLoop(s, measure, step);
                s.main.lastMeasure = s.track.cursorMeasure;
                s.main.lastStep = s.track.cursorStep;
                s.main.shown = true;
                DrawMainScreen(s, kMainEverything);
            }
        }
        return key;
    }
    case kFieldTitle: {
        std::string title = FieldText(m.song.title, 64);
        const KeyCode key = ui.EditText(false, place.column, place.row, place.width, title, place.attr, place.attr,
                                        place.endKeys);
        StoreTextField(m.song.title, 64, title);
        return key;
    }
    case kFieldTempo: {
        int32_t tempo = m.song.currentTempo;
        const KeyCode key =
            ui.EditDecimal(10, 300, place.column, place.row, place.width, tempo, place.attr, place.attr, place.endKeys);
        // Only a changed tempo is written, both as the song tempo and as the current tempo.
        if (tempo != m.song.currentTempo) {
            m.SetSongTempo(static_cast<uint16_t>(tempo));
            m.SetCurrentTempo(static_cast<uint16_t>(tempo));
        }
        return key;
    }
    case kFieldPlayBias: {
        int32_t bias = m.song.playBias;
        const KeyCode key =
            ui.EditDecimal(-36, 36, place.column, place.row, place.width, bias, place.attr, place.attr, place.endKeys);
        // The bias, within -36..36, is stored whatever key ended the edit.
        m.song.playBias = static_cast<int16_t>(bias);
        return key;
    }
    case kFieldKey: {
        // Page Up/Down, Insert and Delete change the key and stay in the field, redrawing the
        // staff each time; any other end key leaves the field.
        for (;;) {
            KeyChange& key = SongKey(m);
            int sharps = key.sharps, minor = key.minor;
            const KeyCode k = EditKeySignature(s, place.column, place.row, sharps, minor);
            key.sharps = static_cast<int16_t>(sharps);
            key.minor = static_cast<uint16_t>(minor);
            RedrawStaff(s);
            if (k != kKeyPageUp && k != kKeyPageDown && k != kKeyInsert && k != kKeyDelete)
                return k;
        }
    }
    case kFieldBeat: {
        MetreChange& metre = SongMetre(m);
        std::vector<std::string> labels(std::begin(kBeatLabels), std::end(kBeatLabels));
        int32_t entry = BeatEntry(metre.numerator, metre.denominator);
        // own remembers the starting entry, so leaving the choice unchanged leaves the metre
        // alone.
        const int32_t own = entry;
        if (entry < 0) {
            // A metre outside the list shows as it is until another is chosen.
            labels.push_back(Format("%2d/%d", metre.numerator, metre.denominator));
            entry = static_cast<int32_t>(labels.size()) - 1;
        }
        const KeyCode key =
            ui.EditChoice(true, place.column, place.row, place.width, entry, labels, place.attr, place.attr, place.endKeys);
        // Only a listed entry that differs from the start is written. Example: a 7/4 metre is not
        // listed, so it shows as an added entry 21 and stays 7/4 unless another entry is picked.
        if (entry < 21 && entry != own) {
            const std::string& l = labels[static_cast<size_t>(entry)];
            metre.numerator = static_cast<uint16_t>((l[1] - '0') + (l[0] == '1' ? 10 : 0));
            metre.denominator = static_cast<uint16_t>(l[3] - '0');
        }
        return key;
    }
    case kFieldMidiThru:
    case kFieldSyncMode: {
        const std::vector<std::string> labels = f == kFieldMidiThru
            ? std::vector<std::string>(std::begin(kThruLabels), std::end(kThruLabels))
            : std::vector<std::string>{"INT"};
        // Sync mode offers only INT, and the field always stores 0.
        int32_t entry = f == kFieldMidiThru ? std::min<int>(m.settings.midiThru, 2) : 0;
        const KeyCode key =
            ui.EditChoice(false, place.column, place.row, place.width, entry, labels, place.attr, place.attr, place.endKeys);
        if (f == kFieldMidiThru)
            m.settings.midiThru = static_cast<uint16_t>(entry);
        else
            m.settings.syncMode = 0;
        return key;
    }
    case kFieldRecInput: {
        // Called for its side effect: recInput is corrected to a port in use, or to -1, before its
        // place in the list is searched.
        RecInputLabel(m);
        PortsInUse p = RecInputPorts(m);
        // With no port in use, the list holds one "---" entry for port -1. That matches the
        // corrected recInput, so entry is 0.
        if (p.ports.empty()) {
            p.labels.push_back("---");
            p.ports.push_back(-1);
        }
        int32_t entry = static_cast<int32_t>(
            std::find(p.ports.begin(), p.ports.end(), m.settings.recInput) - p.ports.begin());
        const KeyCode key = ui.EditChoice(false, place.column, place.row, place.width, entry, p.labels, place.attr,
                                          place.attr, place.endKeys);
        // The port itself is kept, not its place in the list.
        m.settings.recInput = static_cast<int16_t>(p.ports[static_cast<size_t>(entry)]);
        return key;
    }
    case kFieldTimeBase: {
        std::vector<std::string> labels(std::begin(kTimeBaseLabels), std::end(kTimeBaseLabels));
        int32_t entry = TimeBaseEntry(m.song.timeBase);
        const int32_t own = entry;
        if (entry < 0) {
            labels.push_back(Format("%3d", m.song.timeBase));
            entry = static_cast<int32_t>(labels.size()) - 1;
        }
        const KeyCode key =
            ui.EditChoice(true, place.column, place.row, place.width, entry, labels, place.attr, place.attr, place.endKeys);
        // The new time base is set first; then the current tempo is set again from the song tempo.
        if (entry < 9 && entry != own) {
            m.SetTimeBase(static_cast<uint32_t>(std::atoi(labels[static_cast<size_t>(entry)].c_str())));
            m.SetCurrentTempo(m.song.songTempo);
        }
        return key;
    }
    default: {
        // Every field past the fixed ones is a memo line, numbered from kFieldMemo.
        const int line = f - kFieldMemo;
        std::string text = FieldText(m.song.memo[line], 30);
        const KeyCode key =
            ui.EditText(true, place.column, place.row, place.width, text, place.attr, place.attr, place.endKeys);
        StoreTextField(m.song.memo[line], 30, text);
        return key;
    }
    }
}

void Play(EditorScreens& s)
{
    // The mode is set before the checks, so it holds even when nothing plays.
    s.main.screenMode = FunctionKey(2);
    if (!s.playLoop)
        return;
    // PlaySong shows its own notice when the play file cannot be opened.
    if (!s.editor.PlaySong())
        return;
    KeyCode key = 0;
    try {
        key = s.playLoop(s);
    } catch (...) {
        // If the play loop throws, the player is still closed and the play file deleted before the
        // exception goes on.
        s.editor.PlayEnd();
        throw;
    }
    // The player stops before anything else runs.
    s.editor.PlayEnd();
    // Shift+Home in the play loop opens the track editor at the event the play reached.
    if (key == kKeyShiftHome) {
        const StaffView::Rect wide = s.staff.DefaultView();
        s.staff.SetView(wide);
        const TrackRecord* t = s.model().TrackByIndex(s.model().currentTrack);
        // The editor opens on the event the play reached, in the editor's
        // own measures and steps: the play cursor's counter also counts
        // chord notes and commands, which take no step of the editor's.
        // Inside a measure played through a same-measure event, that event.
        const int32_t reached = !t ? 0 : t->cursor.returnIndex >= 0 ? t->cursor.returnIndex : t->cursor.index;
        // With no current track the position is that of event 0. The event's position is turned
        // into measure and step as the track editor shows them.
        const EventPosition at = EventPosition::At(s.model(), t, reached).Shown(s.model(), t);
        s.main.shown = false;
        TrackEditLoop(s, at.measure, at.step);
        s.main.lastMeasure = s.track.cursorMeasure;
        s.main.lastStep = s.track.cursorStep;
        s.main.shown = true;
    }
}

// Runs the command of a key; true when EXIT was confirmed.
bool RunCommand(EditorScreens& s, KeyCode key, bool& ran)
{
    // ran starts true; keys that are not commands set it false, so the loop keeps editing fields
    // without a redraw.
    ran = true;
    auto sub = [&] {
        s.main.shown = false;
        const int r = SubCommandMenu(s);
        s.main.shown = true;
        // The sub-command menu's -1 is the confirmed EXIT.
        return r == -1;
    };
    switch (key) {
    case 'A':
    case 'a':
        RunFileCommand(s, kFileAppend);
        return false;
    case 'C':
    case 'c':
    case 'T':
    case FunctionKey(5):
        s.main.shown = false;
        TrackSettingCommand(s);
        s.main.shown = true;
        return false;
    case 'E':
    case 'e':
    case FunctionKey(3):
        s.main.shown = false;
        TrackEditorMenu(s);
        // The track editor's cursor becomes the default of the next measure prompt.
        s.main.lastMeasure = s.track.cursorMeasure;
        s.main.lastStep = s.track.cursorStep;
        s.main.shown = true;
        return false;
    case 'L':
    case 'l':
    case FunctionKey(6):
        RunFileCommand(s, kFileLoadSong);
        return false;
    case ShiftFunctionKey(6):
        RunFileCommand(s, kFileLoadTracks19);
        return false;
    case 'P':
    case 'p':
    case FunctionKey(2):
        Play(s);
        return false;
    case 'R':
    case 'r':
    case FunctionKey(1):
        // Recording needs a REC INPUT port; when recInput is below 0, R is treated as no command.
        if (s.model().settings.recInput < 0) {
            ran = false;
            return false;
        }
        RecordCommand(s);
        return false;
    case 'S':
    case FunctionKey(7):
    case ShiftFunctionKey(7):
        RunFileCommand(s, kFileSaveSong);
        return false;
    case kKeySpace:
    case FunctionKey(4):
        return sub();
    case ShiftFunctionKey(10):
        // F10 is put back into the key queue, so the sub-command menu reads it as its first key.
        s.ui().UngetKey(FunctionKey(10));
        return sub();
    default:
        ran = false;
        return false;
    }
}

} // namespace

int EditorMainLoop(EditorScreens& s)
{
    s.main.shown = true;
    // The staff is reset to its default view once, on entry.
    RedrawStaff(s);
    s.main.field = kFieldTrack;
    for (;;) {
        DrawMainScreen(s, kMainEverything);
        for (;;) {
            const int f = s.main.field;
            // The key that ends a field is used twice: first to move to the linked field, then as
            // a possible command.
            const KeyCode key = EditField(s, f);
            const MainFieldPlace place = FieldPlace(f);
            // Escape returns to the track number field.
            if (key == kKeyEscape)
                s.main.field = kFieldTrack;
            else if (key == kKeyUp)
                s.main.field = place.up;
            else if (key == kKeyDown)
                s.main.field = place.down;
            else if (key == kKeyRight)
                s.main.field = place.right;
            else if (key == kKeyLeft)
                s.main.field = place.left;
            bool ran = false;
            if (RunCommand(s, key, ran))
                return 0;
            // A command that ran may have changed anything on screen, so the outer loop redraws
            // all of it before the next field.
            if (ran)
                break; // the whole screen again
        }
    }
}

} // namespace tonepad
