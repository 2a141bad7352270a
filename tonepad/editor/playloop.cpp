#include "tonepad/editor/playloop.h"

#include <algorithm>
#include <cstdlib>

#include "common/ndx_if.h"
#include "platform/cp932.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/trackcommands.h"
#include "tonepad/editor/trackscreen.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;

namespace {

// Where the cursor's event is shown: a same-measure reference that is being
// played shows as its own event.
int32_t ShownIndex(const TrackRecord& t)
{
    const TrackCursor& c = t.cursor;
    const int32_t i = c.returnIndex >= 0 ? c.returnIndex : c.index;
    return std::clamp(i, 0, std::max(0, t.eventCount - 1));
}

} // namespace

PlayScreen::PlayScreen(EditorScreens& screens) : s_(screens), walk_(screens.model()), monitor_(screens, walk_)
{
    walk_.keyIn = [this](uint16_t key) { songKey_ = key; };
}

PlayScreen::~PlayScreen()
{
    if (running_)
        finish();
}

namespace {

// The notice of a player that cannot be opened, with the player's reason.
void SayCannotPlay(RcpEditor& ed)
{
    std::string text = kNdxCannotPlayText;
    const std::string why = ed.player().LastError();
    if (!why.empty())
        text += "\n" + why;
    ed.ShowNotice(platform::Utf8ToCp932(text));
}

constexpr const char* kMutePendingTitle[2] = {"  STOP MUTE PENDING", "  PLAY MUTE PENDING"};
constexpr const char* kMutePendingHelp[2] = {"[HOME] TO HEAR THE MUTE/SOLO      ",
                                             "[HOME][HOME] TO HEAR THE MUTE/SOLO"};
constexpr int kMuteNoteColumn = 35, kMuteNoteRow = 8;

// While it lives, the song reads as it sounds in the middle of a play: each
// track muted as the monitor shows it, at the song's own tempo (a tempo
// change of the song comes from the file itself). Writing the play file
// walks the tracks with the cursors, the note-off table and the tempo clock
// that the play walk is using; all of them are put back afterwards.
class SongAsItSoundsNow {
public:
    explicit SongAsItSoundsNow(Model& m)
        : m_(m), noteOffs_(m.song.noteOffs), pendingCount_(m.song.pendingCount), tempoClock_(m.tempoClock),
          currentTempo_(m.song.currentTempo)
    {
        for (const auto& t : m.song.tracks) {
            cursors_.push_back(t->cursor);
            mutes_.push_back(t->mute);
            t->mute = t->cursor.mute;
        }
        m.song.currentTempo =
            static_cast<uint16_t>(std::clamp<int32_t>(m.FactorToTempo(m.song.tempoFactor), 1, 65535));
    }
    ~SongAsItSoundsNow()
    {
        for (size_t i = 0; i < m_.song.tracks.size() && i < cursors_.size(); ++i) {
            m_.song.tracks[i]->cursor = cursors_[i];
            m_.song.tracks[i]->mute = mutes_[i];
        }
        m_.song.noteOffs = noteOffs_;
        m_.song.pendingCount = pendingCount_;
        m_.tempoClock = tempoClock_;
        m_.song.currentTempo = currentTempo_;
    }
    SongAsItSoundsNow(const SongAsItSoundsNow&) = delete;
    SongAsItSoundsNow& operator=(const SongAsItSoundsNow&) = delete;

private:
    Model& m_;
    std::vector<TrackCursor> cursors_;
    std::vector<uint16_t> mutes_;
    std::vector<PendingNoteOff> noteOffs_;
    uint16_t pendingCount_;
    TempoClock tempoClock_;
    uint16_t currentTempo_;
};

} // namespace

bool PlayScreen::startPlayer()
{
    RcpEditor& ed = s_.editor;
    if (ed.PlayerHandle() == 0) {
        SayCannotPlay(ed);
        return false;
    }
    ed.PlayStart();
    return true;
}

void PlayScreen::pause()
{
    RcpEditor& ed = s_.editor;
    s_.ui().SetPlayingFlag(0);
    ed.PlayPause();
    // The walk stands where the sound stopped: it has done the ticks before
    // its tick counter.
    ed.SetPlayClock(std::max<int32_t>(0, walk_.playTick - 1));
}

bool PlayScreen::resume()
{
    Model& m = s_.model();
    RcpEditor& ed = s_.editor;
    const int32_t quarter = walk_.playTick / std::max<int32_t>(1, m.song.timeBase);
    bool started;
    {
        // The player's file is written again: the mutes and the tempo set
        // while playing are heard from here on.
        const SongAsItSoundsNow now(m);
        started = ed.PlayResume(quarter);
    }
    if (!started) {
        SayCannotPlay(ed);
        return false;
    }
    startSongTempo_ = m.song.songTempo;
    for (size_t i = 0; i < m.song.tracks.size() && i < silentInPlayer_.size(); ++i)
        silentInPlayer_[i] = m.song.tracks[i]->cursor.mute == 1;
    // The player starts at the beginning of the walk's quarter note; the
    // walk waits for it where it stands.
    ed.SetPlayClock(walk_.playTick);
    lastKeyClock_ = quarter * m.song.timeBase;
    lastClock_ = ed.PlayClock();
    clockChangedAt_ = ed.ClockTicks();
    s_.ui().SetPlayingFlag(1);
    return true;
}

bool PlayScreen::mutesPending() const
{
    const auto& tracks = s_.model().song.tracks;
    for (size_t i = 0; i < tracks.size() && i < silentInPlayer_.size(); ++i)
        if ((tracks[i]->cursor.mute == 1) != silentInPlayer_[i])
            return true;
    return false;
}

void PlayScreen::drawMuteNote()
{
    Toolkit& ui = s_.ui();
    const int playing = ui.GetPlayingFlag() != 0 ? 1 : 0;
    if (!mutesPending()) {
        monitor_.Draw(PlayMonitor::kPartTitle);
        if (mode_ == 0)
            ui.ClearCells(kMuteNoteColumn, kMuteNoteRow, s_.screen().Columns() - kMuteNoteColumn);
        return;
    }
    ui.TextInWindow(nullptr, kMutePendingTitle[playing], playing ? 0xE0 : 0xD0, 0, 1);
    if (mode_ == 0)
        ui.TextInWindow(nullptr, kMutePendingHelp[playing], 14, kMuteNoteColumn, kMuteNoteRow);
}

screen::KeyCode PlayScreen::Run()
{
    Model& m = s_.model();
    Toolkit& ui = s_.ui();
    RcpEditor& ed = s_.editor;

    ui.SetPlayingFlag(0);
    for (const auto& t : m.song.tracks) {
        t->displayTop = -1;
        t->editCursor = -1;
        t->cachedTop = -1;
    }
    walk_.Start();
    ed.SetPlayClock(0);
    startSongTempo_ = m.song.songTempo;
    // The play file leaves out the notes of the tracks muted when it was written.
    silentInPlayer_.clear();
    for (const auto& t : m.song.tracks)
        silentInPlayer_.push_back(t->mute == 1);
    // The track views never add an event while the song plays: in RANGE
    // mode their refresh keeps the cursor on the track's last event.
    savedEditMode_ = s_.track.editMode;
    s_.track.editMode = kModeRange;
    s_.track.rangeStart = s_.track.rangeEnd = -1;
    running_ = true;

    s_.staff.Redraw(StaffView::kGeometry);
    mode_ = 0;
    s_.main.shown = true;
    monitor_.Draw(PlayMonitor::kPartsAll);
    monitor_.SelectParam(m.currentTrack, 0);

    if (!startPlayer()) {
        finish();
        return kPlayFailed;
    }
    if (m.settings.syncMode == 0) {
        ui.SetPlayingFlag(1);
        monitor_.Draw(PlayMonitor::kPartTitle);
    }
    lastKeyClock_ = 0;
    lastClock_ = ed.PlayClock();
    clockChangedAt_ = ed.ClockTicks();
    longestStretch_ = 0;

    const int32_t sixteenth = std::max<int32_t>(1, m.song.timeBase / 4);
    bool songEnded = false;
    for (;;) {
        ed.PumpMessages();
        TrackRecord* current = m.TrackByIndex(m.currentTrack);
        const int32_t measureBefore = current ? current->cursor.measure : 0;
        walk_.playClock = ed.PlayClock();
        if (walk_.PlayStep() == 27) {
            songEnded = true;
            break;
        }
        if (current && current->cursor.measure != measureBefore)
            current->cursor.flags |= kFlagNewMeasure;
        const bool caughtUp = walk_.playTick > walk_.playClock;
        const bool paused = ui.GetPlayingFlag() == 0;
        if (!paused && playerAtEnd(caughtUp)) {
            songEnded = true;
            break;
        }
        if (paused || songKey_ != 0 || ed.PlayClock() - lastKeyClock_ >= sixteenth ||
            (caughtUp && s_.editor.keys().KeyCount() > 0)) {
            KeyCode key = songKey_;
            songKey_ = 0;
            if (key == 0)
                key = ui.NextKey();
            lastKeyClock_ = ed.PlayClock();
            lastKey_ = key;
            if (HandleKey(key))
                break;
            drawMuteNote();
        } else {
            RefreshDisplay();
            if (caughtUp)
                if (EventPump* pump = s_.editor.keys().pump())
                    pump->WaitForEvents(KeyInput::kWaitSliceMs);
        }
    }
    finish();
    // The clock's last wake-up Enter is no key for the screen that follows.
    if (songEnded)
        ed.keys().Clear();
    return lastKey_;
}

bool PlayScreen::playerAtEnd(bool caughtUp)
{
    // The player's position comes in whole quarter notes and stands still
    // at the end of its file, which may end before the walk does (the last
    // notes end before the last measure does). When it has stood still for
    // longer than the player ever took for a quarter note (twice that, and
    // at least two quarter notes at the tempo shown), the player has played
    // the whole file. The margin leaves the audio device time to start.
    RcpEditor& ed = s_.editor;
    const int32_t clock = ed.PlayClock();
    const int64_t ticks = ed.ClockTicks();
    if (clock != lastClock_) {
        longestStretch_ = std::max(longestStretch_, ticks - clockChangedAt_);
        lastClock_ = clock;
        clockChangedAt_ = ticks;
        return false;
    }
    if (!caughtUp)
        return false;
    const int64_t tempo = std::max<int64_t>(1, s_.model().song.currentTempo);
    const int64_t quarter = (600 + tempo - 1) / tempo; // clock ticks of 100 ms
    return ticks - clockChangedAt_ > std::max(longestStretch_, quarter) * 2 + 5;
}

void PlayScreen::finish()
{
    Model& m = s_.model();
    Toolkit& ui = s_.ui();
    running_ = false;
    s_.editor.StopMidiClock();
    walk_.EndAllNotes();
    ui.SetPlayingFlag(0);
    ui.SetCursorB(0, 0, 0, nullptr);
    s_.editor.SetPlayClock(0);
    s_.editor.SetClockWakes(true);
    walk_.playTick = 0;
    songKey_ = 0;
    // The tempo the walk reached is no tempo of the song: the song keeps
    // its own (with the changes of the tempo keys), which a save writes.
    m.song.currentTempo = static_cast<uint16_t>(std::clamp<int32_t>(m.FactorToTempo(m.song.tempoFactor), 1, 65535));
    s_.track.editMode = savedEditMode_;
    s_.staff.SetView(s_.staff.DefaultView());
    s_.main.shown = true;
}

void PlayScreen::mute(TrackRecord* t, uint16_t value)
{
    if (!t)
        return;
    t->cursor.mute = value;
    t->cursor.flags |= kFlagsAll;
}

bool PlayScreen::HandleKey(KeyCode key)
{
    Model& m = s_.model();
    Toolkit& ui = s_.ui();
    RcpEditor& ed = s_.editor;
    TrackRecord* current = m.TrackByIndex(m.currentTrack);
    const bool trackView = mode_ != 0;
    const bool rhythm = current && (current->rhythmFlag & 0x80);

    // "`" stands in for "@" (the wide view) as in the track editor; "~" is
    // this screen's own key (solo).
    if (StandInCommand(key) == '@')
        key = '@';
    switch (key) {
    case 0:
        RefreshDisplay();
        return false;
    case kKeyEscape:
    case kKeyShiftHome:
        return true;
    case kKeyHome:
        if (ui.GetPlayingFlag() != 0)
            pause();
        else
            resume();
        monitor_.Draw(PlayMonitor::kPartTitle);
        return false;
    case '+':
    case '-': {
        const int tempo = std::clamp(m.song.songTempo + (key == '+' ? 1 : -1), 10, 300);
        m.SetSongTempo(static_cast<uint16_t>(tempo));
        m.song.currentTempo = static_cast<uint16_t>(std::clamp<int32_t>(m.FactorToTempo(m.song.tempoFactor), 1, 65535));
        walk_.playFlags |= kPlayTempo;
        if (startSongTempo_ != 0)
            ed.player().TempoChange(ed.PlayerHandle(), static_cast<float>(tempo) / startSongTempo_);
        return false;
    }
    case kKeyInsert:
    case kKeyDelete:
        m.song.playBias = static_cast<int16_t>(std::clamp(m.song.playBias + (key == kKeyInsert ? 1 : -1), -36, 36));
        if (s_.main.shown)
            ui.TextInWindow(nullptr, Format("%3d", m.song.playBias), 15, 11, 5);
        return false;
    case '=':
        if (current && !current->cursor.end)
            mute(current, current->cursor.mute == 1 ? 0 : 1);
        return false;
    case '|':
        for (const auto& t : m.song.tracks)
            if (!t->cursor.end)
                mute(t.get(), 0);
        return false;
    case '~':
        for (const auto& t : m.song.tracks) {
            if (t.get() == current)
                mute(t.get(), 0);
            else if (!t->cursor.end)
                mute(t.get(), 1);
        }
        return false;
    case kKeySpace:
        SetMonitorMode(0);
        return false;
    case '@':
        if (trackView && !rhythm)
            SetMonitorMode(-mode_);
        return false;
    case 'N':
    case 'n':
        if (mode_ > 0 && current) {
            current->rhythmFlag ^= 0x80;
            current->cachedTop = -1;
            DrawTrackEditScreen(s_, kRefreshEverything);
            monitor_.TrackMonitorLine(m.currentTrack);
        }
        return false;
    case kKeyUp:
    case kKeyDown: {
        const int d = key == kKeyUp ? -1 : 1;
        if (mode_ == 0) {
            monitor_.SelectParam(m.currentTrack, monitor_.SelectedParam() + d);
        } else if (mode_ > 0 && rhythm) {
            current->rhythmRest = static_cast<uint8_t>((current->rhythmRest + d + 128) % 128);
            DrawTrackEditScreen(s_, kRefreshEverything);
            monitor_.TrackMonitorLine(m.currentTrack);
        }
        return false;
    }
    case kKeyPageUp:
    case kKeyPageDown:
        if (mode_ == 0)
            walk_.ChangeParam(m.TrackByIndex(monitor_.SelectedTrack()), monitor_.SelectedParam(),
                              key == kKeyPageUp ? 1 : -1);
        return false;
    case kKeyLeft:
    case kKeyRight:
    case kKeyLeft + kKeyShift:
    case kKeyRight + kKeyShift: {
        const int d = (key & 0xFF) == (kKeyLeft & 0xFF) ? -1 : 1;
        if (mode_ == 0)
            changeTrack((key & kKeyShift) ? 10 * d : d);
        else
            monitor_.SelectParam(m.currentTrack, monitor_.SelectedParam() + d);
        return false;
    }
    case FunctionKey(1):
    case FunctionKey(2):
    case FunctionKey(3):
    case FunctionKey(4):
        // The sound-module commands send nothing (no device is enabled).
        s_.main.shown = true;
        DrawMainScreen(s_, kMainTitle | kMainCounters);
        SetMonitorMode(0);
        return false;
    case 'W':
    case 'w':
        if (trackView)
            return false;
        break;
    default:
        break;
    }
    // Any other key: a quick track key opens that track's view.
    const int n = quickTrackChange(key);
    if (n >= 1)
        SetMonitorMode(mode_ < 0 ? -n : n);
    if (mode_ != 0 && (current = m.TrackByIndex(m.currentTrack)) != nullptr) {
        if (mode_ > 0)
            DrawTrackEditScreen(s_, kRefreshLines | kRefreshAllLines);
        current->cursor.flags |= kFlagsAll;
        monitor_.TrackMonitorLine(m.currentTrack);
    }
    return false;
}

int PlayScreen::quickTrackChange(KeyCode key)
{
    // The clock's Enter would end the prompt before the user typed.
    return QuickTrackChange(s_, key, [this](bool waiting) { s_.editor.SetClockWakes(!waiting); });
}

void PlayScreen::changeTrack(int delta)
{
    Model& m = s_.model();
    if (m.TrackCount() == 0)
        return;
    const int from = m.currentTrack;
    const int to = std::clamp(from + delta, 0, m.TrackCount() - 1);
    m.currentTrack = to;
    if (to / PlayMonitor::kColumns != from / PlayMonitor::kColumns)
        monitor_.Draw(PlayMonitor::kPartGrid | PlayMonitor::kPartEmptyColumns);
    monitor_.SelectParam(to, monitor_.SelectedParam());
    DrawMainScreen(s_, kMainTrackHeader);
}

void PlayScreen::SetMonitorMode(int mode)
{
    Model& m = s_.model();
    if (mode == 0) {
        mode_ = 0;
        s_.main.shown = true;
        s_.staff.SetView(s_.staff.DefaultView());
        DrawMainScreen(s_, kMainTrackHeader | kMainValues);
        monitor_.Draw(PlayMonitor::kPartsAll);
        monitor_.SelectParam(m.currentTrack, monitor_.SelectedParam());
        return;
    }
    const int track = std::abs(mode) - 1;
    TrackRecord* t = m.TrackByIndex(track);
    if (!t)
        return;
    mode_ = mode;
    s_.main.shown = false;
    m.currentTrack = track;
    DrawMainScreen(s_, kMainTrackHeader);
    t->cursor.flags |= kFlagFollow | kFlagNewMeasure;
    t->editCursor = ShownIndex(*t);
    t->displayTop = -1;
    t->cachedTop = -1;
    s_.staff.SetView(s_.staff.DefaultView());
    if (mode > 0) {
        DrawTrackEditScreen(s_, kRefreshEverything);
    } else {
        DrawTrackEditScreen(s_, kRefreshModeLine | kRefreshHeader | kRefreshChannels | kRefreshCounters |
                                    kRefreshKeyBar);
        drawStaff();
    }
    monitor_.TrackMonitorLine(track);
}

void PlayScreen::RefreshDisplay()
{
    if (mode_ == 0)
        monitor_.Draw(PlayMonitor::kPartValues);
    else
        refreshTrackView();
}

void PlayScreen::refreshTrackView()
{
    Model& m = s_.model();
    TrackRecord* t = m.TrackByIndex(m.currentTrack);
    if (!t)
        return;
    TrackCursor& c = t->cursor;
    const int32_t shown = ShownIndex(*t);
    bool moved = false;
    if ((c.flags & kFlagFollow) || t->editCursor != shown) {
        t->editCursor = shown;
        c.flags &= ~kFlagFollow;
        moved = true;
    }
    if (moved && mode_ > 0)
        DrawTrackEditScreen(s_, kRefreshLines);
    if ((c.flags & kFlagNewMeasure) || (moved && !c.end)) {
        c.flags &= ~kFlagNewMeasure;
        drawStaff();
    }
    if (c.flags & kMonitorCellFlags)
        monitor_.TrackMonitorLine(m.currentTrack);
}

void PlayScreen::drawStaff()
{
    TextScreen& screen = s_.screen();
    StaffView::Rect view = s_.staff.DefaultView();
    if (mode_ < 0)
        view = StaffView::Rect{0, 3 * screen.CellHeight(), screen.Columns() * screen.CellWidth(),
                               (screen.Rows() - 4) * screen.CellHeight() - 1};
    s_.staff.SetView(view);
    s_.staff.Redraw(StaffView::kPassage, true);
    s_.staff.ToScreen();
    // The playing position: a line through the staves at the cursor's event.
    const int x = s_.staff.CursorX();
    if (x >= 0 && x < view.width)
        screen.DrawXorLine(view.left + x, view.top + 1, view.left + x, view.top + view.height - 1, 12);
}

screen::KeyCode PlayLoop(EditorScreens& s)
{
    PlayScreen play(s);
    return play.Run();
}

} // namespace tonepad
