// The play screen: PLAY has written the song to its play file and opened the
// player (RcpEditor::PlaySong); the play loop starts the player and the
// clock, walks the song in step with the player's position (playwalk.h)
// and shows it in the play monitor (monitor mode 0) or in the track
// editor's view of one track that follows the music (track monitor n: the
// track n - 1 with its event lines and the staff view right of them; -n:
// the staff view over the whole width).
//
// Each pass of the loop lets the window's events run, walks at most one
// tick, and then either reads a key or refreshes the display. A key is read
// while paused, after every sixteenth note the clock moved on, and whenever
// the walk has caught up with the clock and a key waits; otherwise the loop
// refreshes and, once caught up, sleeps until the next event.
//
// Keys:
//   Escape, Shift+Home  leave (Shift+Home: the caller opens the track
//                       editor on the current track where its cursor got to)
//   Home                pause (the player stops, the walk stands still) or
//                       resume from the quarter note the walk stands in
//   "+", "-"            song tempo +-1 (10-300); the player follows
//   Insert, Delete      PLAY BIAS +-1 (-36..36)
//   "=", "|", "~"       mute or unmute the current track, unmute all, solo
//   Space, F1-F4        the play monitor
//   "@"                 track monitor: normal or wide view
//   "N"                 track monitor: rhythm track on or off
//   Up, Down            monitor: the parameter row; rhythm track view: the
//                       rhythm set
//   Page Up, Page Down  monitor: change the selected parameter
//   Left, Right (Shift) monitor: the track -1, +1 (-10, +10); track view:
//                       the parameter
//   Shift+1..0, Alt+1..0 (then a digit)  the track monitor of that track
//
// The loop ends by itself when the song has ended: every track has ended
// and every note has been ended, or the player stands at the end of its
// file. However it ends (keys, the song's end, a failed start, a failure
// inside it), the clock is stopped and no note is left sounding; the caller
// then closes the player and deletes the play file (RcpEditor::PlayEnd).
// Changes made while playing (mute, solo, parameters) stay with the play;
// the tempo and bias keys change the song.
//
// The player plays a file written before it starts, so a mute or solo made
// while it plays is heard from its next start: resuming after a pause
// writes the file again with the mutes as they are then. Until then row 2
// says that the change is not heard yet.
#pragma once

#include <cstdint>
#include <vector>

#include "tonepad/editor/playmonitor.h"
#include "tonepad/model/playwalk.h"
#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;

// What the play loop returns when the player could not start.
inline constexpr screen::KeyCode kPlayFailed = 0xFFFF;

class PlayScreen {
public:
    explicit PlayScreen(EditorScreens& screens);
    // Leaving by an exception still stops the clock and ends every note.
    ~PlayScreen();
    PlayScreen(const PlayScreen&) = delete;
    PlayScreen& operator=(const PlayScreen&) = delete;

    // Runs the play loop; the last key read (Shift+Home asks for the track
    // editor), or kPlayFailed when no player was open.
    screen::KeyCode Run();

    SequencerWalk& walk() { return walk_; }
    PlayMonitor& monitor() { return monitor_; }
    // 0 the play monitor, n > 0 the track view of track n - 1, -n its wide view.
    int MonitorMode() const { return mode_; }
    void SetMonitorMode(int mode);
    // Handles a key as the loop does; true when it ends the loop.
    bool HandleKey(screen::KeyCode key);
    // What a pass without a key draws.
    void RefreshDisplay();

private:
    bool startPlayer();
    void pause();
    bool resume();
    // Whether the mutes shown differ from those the player plays.
    bool mutesPending() const;
    void drawMuteNote();
    void finish();
    void refreshTrackView();
    void drawStaff();
    bool playerAtEnd(bool caughtUp);
    int quickTrackChange(screen::KeyCode key);
    void changeTrack(int delta);
    void mute(TrackRecord* t, uint16_t value);

    EditorScreens& s_;
    SequencerWalk walk_;
    PlayMonitor monitor_;
    int mode_ = 0;
    bool running_ = false;
    int32_t savedEditMode_ = 0;
    uint16_t startSongTempo_ = 120;
    int32_t lastKeyClock_ = 0;
    screen::KeyCode lastKey_ = 0;
    // A key typed by the song (0xE5), read before the keyboard's.
    screen::KeyCode songKey_ = 0;
    // For each track, whether the file the player plays leaves its notes out.
    std::vector<bool> silentInPlayer_;
    // How the player's position moves: the last one seen, the clock tick at
    // which it changed, the longest stretch between two changes.
    int32_t lastClock_ = 0;
    int64_t clockChangedAt_ = 0;
    int64_t longestStretch_ = 0;
};

// PLAY's play loop (the EditorScreens::playLoop seam).
screen::KeyCode PlayLoop(EditorScreens& s);

} // namespace tonepad
