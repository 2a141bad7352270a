// The editor form: what every screen of the sequence editor draws on and asks
// of the window. It owns the toolkit on the text screen, runs the command loop
// from the start timer, turns the player's position into the play clock and
// plays the song through a temporary MIDI file.
//
// Life of an interactive session:
//   FormCreate(true) -> start timer -> OnStartTimer runs the command loop
//   (pumping events while it waits for keys) -> the loop returns -> the window
//   closes -> OnClose -> ShutdownEditor.
// While the loop runs, a request to close the window is refused (the loop
// still works on the song that closing would free). Leaving by any way stops
// the clock and closes the player.
//
// Playing: PlaySong writes the song to a new file of its own in the
// per-user temporary folder and opens the player on it; PlayStart plays it
// from the start and starts the 100 ms clock, whose ticks set PlayClock
// (whole quarter notes x time base) and put an Enter into an empty key queue
// so that a waiting play loop wakes up; PlayEnd closes the player and deletes
// the file. PlayPause closes the player (the sound stops) and keeps the file;
// PlayResume writes the song to that file again, as it is then, opens a
// player on it and plays from a quarter note.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tonepad/editor/player.h"
#include "tonepad/model/model.h"
#include "tonepad/screen/host.h"
#include "tonepad/screen/keyinput.h"
#include "tonepad/screen/textscreen.h"
#include "tonepad/screen/toolkit.h"

namespace tonepad {

// The row where the file readers and writers show their progress.
inline constexpr int kStatusRow = 2;

// The caption of the editor's window (UTF-8).
extern const char* const kEditorCaption;

// The folder of the play file: SVX/ under the user's configuration folder.
std::string DefaultPlayFolder();

class RcpEditor : public screen::ScreenProgram {
public:
    RcpEditor(Model& model, screen::ScreenSurface& surface, screen::KeyInput& keys, screen::ScreenHost& host,
              Player& player, std::string playFolder = DefaultPlayFolder());
    ~RcpEditor() override;
    RcpEditor(const RcpEditor&) = delete;
    RcpEditor& operator=(const RcpEditor&) = delete;

    // Sets up the screen, the song and the toolkit; in the interactive mode
    // also arms the start timer.
    void FormCreate(bool interactive);

    // The command loop the start timer runs; it returns when the user leaves
    // the editor. Until it is set, the editor opens on an empty screen.
    std::function<int(RcpEditor&)> mainLoop;
    // The staff view's redraw (until the staff view exists: the staff image
    // is cleared).
    std::function<void(RcpEditor&, int)> staffRedraw;

    // ScreenProgram.
    void OnStartTimer() override;
    void OnClockTimer() override;
    bool OnCloseRequest() override;
    void OnClose() override;

    bool LoopRunning() const { return loopRunning_; }

    // Services of the form.
    int SelectFileDialog(const std::string& title, const std::string& filter, std::string& name,
                         screen::FileDialogPurpose purpose = screen::FileDialogPurpose::kOpen);
    int ShowNotice(const std::string& text);
    int PumpMessages();

    // Play glue. PlaySong returns false (no player opened) when the song
    // could not be written.
    bool PlaySong();
    void PlayStart();
    void StopMidiClock();
    void PlayEnd();
    // Stops the clock and closes the player; the play file stays.
    void PlayPause();
    // Writes the song to the play file again (when that fails, the player
    // plays what the file held), opens a player on it and plays from
    // `startQuarter` with the clock running. False, with no player open,
    // when no player can be opened.
    bool PlayResume(int32_t startQuarter);
    int32_t PlayClock() const { return playClock_; }
    void SetPlayClock(int32_t clock) { playClock_ = clock; }
    int32_t PlayerHandle() const { return playerHandle_; }
    bool ClockRunning() const { return clockRunning_; }
    // The clock's ticks (100 ms each) since the editor started: how long
    // the player's position has stood still.
    int64_t ClockTicks() const { return clockTicks_; }
    // Whether a clock tick puts an Enter into an empty key queue (on by
    // default); a prompt inside the play loop turns it off, so that the
    // Enter it reads is the user's.
    void SetClockWakes(bool on) { clockWakes_ = on; }
    Player& player() { return player_; }
    // The file being played, empty when none.
    const std::string& PlayFile() const { return playFile_; }

    // Frees the song and the pool after stopping the clock and the player.
    // Runs once; later calls do nothing.
    void ShutdownEditor();

    Model& model() { return model_; }
    screen::Toolkit& ui() { return ui_; }
    screen::TextScreen& screen() { return screen_; }
    const screen::TextScreen& screen() const { return screen_; }
    screen::KeyInput& keys() { return keys_; }
    screen::ScreenHost& host() { return host_; }

private:
    void playFrom(int32_t startQuarter);

    Model& model_;
    screen::TextScreen screen_;
    screen::KeyInput& keys_;
    screen::Toolkit ui_;
    screen::ScreenHost& host_;
    Player& player_;
    std::string playFolder_;
    std::string playFile_;
    int32_t playerHandle_ = 0;
    int32_t playClock_ = 0;
    int64_t clockTicks_ = 0;
    bool clockWakes_ = true;
    bool clockRunning_ = false;
    bool loopRunning_ = false;
    bool created_ = false;
    bool shutDown_ = false;
};

} // namespace tonepad
