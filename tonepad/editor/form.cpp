/*
 * RcpEditor's methods run the editor's session and its playback on top of a host window, a player
 * and the model. FormCreate connects the model's notice and status sinks to the host and the
 * toolkit, then arms the start timer. OnStartTimer runs the command loop once, tears playback down
 * and closes the window, whose OnClose reaches ShutdownEditor. Playback state is the pair
 * playerHandle_ and playFile_. PlaySong creates and writes the file, playFrom starts the player
 * and the clock timer, OnClockTimer turns the player's position into playClock_, and PlayEnd
 * closes the player and deletes the file. Each way out (loop end, shutdown, a new PlaySong) checks
 * that pair and calls PlayEnd.
 */
#include "tonepad/editor/form.h"

#include <cstdio>
#include <new>
#include <utility>
#include <unistd.h>

#include "platform/folders.h"
#include "tonepad/formats/dispatch.h"

namespace tonepad {

const char* const kEditorCaption = "RCP Editor β2版（MIDI入力不可＆操作性は期待しないでね）";

std::string DefaultPlayFolder() { return platform::JoinPath(platform::ConfigHome(), "SVX"); }

namespace {

// A new, empty file of our own in `folder` ("svx_temp-XXXXXX.mid"), created
// exclusively so that no other file or link is ever written through; empty
// when it cannot be made.
std::string MakePlayFile(const std::string& folder)
{
    // The folder is made first, since mkstemps cannot create a file in a missing folder; when it
    // cannot be made, the empty answer is what the caller reports as an open error.
    if (!platform::MakeFolders(folder))
        return {};
    std::string pattern = platform::JoinPath(folder, "svx_temp-XXXXXX.mid");
    // mkstemps keeps the last 4 characters (".mid"), replaces the six X's, creates the file
    // exclusively and writes the chosen name back into pattern.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    // Only the name is returned: the descriptor is closed here, and SavePlayFile later opens the
    // file by its path.
    return pattern;
}

} // namespace

RcpEditor::RcpEditor(Model& model, screen::ScreenSurface& surface, screen::KeyInput& keys, screen::ScreenHost& host,
                     Player& player, std::string playFolder)
    : model_(model), screen_(surface), keys_(keys), ui_(screen_, keys), host_(host), player_(player),
      playFolder_(std::move(playFolder))
{
}

RcpEditor::~RcpEditor()
{
    // The shutdown runs only after FormCreate has set the sinks and started the model; a form that
    // was never created has nothing to stop.
    if (created_)
        ShutdownEditor();
}

void RcpEditor::FormCreate(bool interactive)
{
    created_ = true;
    screen_.Setup();
    // Both sinks capture this; ShutdownEditor resets them, so the model does not call into a form
    // that is gone.
    model_.noticeSink = [this](const std::string& text) { ShowNotice(text); };
    model_.statusSink = [this](const std::string& text) { ui_.TextInWindow(nullptr, text, 15, 0, kStatusRow); };
    if (staffRedraw)
        staffRedraw(*this, 0);
    else
        screen_.ClearStaffImage();
    model_.Start();
    if (model_.song.workFileName.empty())
        model_.ClearSong(36);
    ui_.SetShiftRestSwitch(model_.setup.playOptions[2]);
    ui_.SetPlayingFlag(0);
    if (interactive)
        host_.EnableStartTimer(true);
}

void RcpEditor::OnStartTimer()
{
    host_.EnableStartTimer(false);
    // The flags let the loop run at most once, and never after shutdown, even if the timer fires
    // again.
    if (loopRunning_ || shutDown_)
        return;
    loopRunning_ = true;
    try {
        if (mainLoop)
            mainLoop(*this);
    } catch (const std::bad_alloc&) {
        // The loop counts as ended before the notice, so a close request made while the notice is
        // shown is not refused.
        loopRunning_ = false;
        ShowNotice("Memory empty!");
    } catch (...) {
        // Nothing may leave a timer event; the editor closes.
    }
    loopRunning_ = false;
    // However the loop ended, the clock stops and any player or play file is released before the
    // window closes; closing leads to OnClose and ShutdownEditor.
    StopMidiClock();
    if (playerHandle_ != 0 || !playFile_.empty())
        PlayEnd();
    host_.CloseWindow();
}

void RcpEditor::OnClockTimer()
{
    if (!clockRunning_)
        return;
    ++clockTicks_;
    bool isMidi = true;
    const int32_t position = player_.GetPos(playerHandle_, &isMidi);
    // The position is in whole quarter notes, and the product is formed in 64 bits before
    // narrowing. Example: position 3 at time base 48 gives a play clock of 144.
    playClock_ = static_cast<int32_t>(static_cast<int64_t>(position) * model_.song.timeBase);
    // An Enter goes only into an empty queue, so a waiting play loop wakes once per tick without
    // keys piling up ahead of the user's.
    if (clockWakes_ && keys_.KeyCount() == 0)
        keys_.PutKey(screen::kKeyEnter);
}

bool RcpEditor::OnCloseRequest() { return !loopRunning_; }

void RcpEditor::OnClose() { ShutdownEditor(); }

int RcpEditor::SelectFileDialog(const std::string& title, const std::string& filter, std::string& name,
                                screen::FileDialogPurpose purpose)
{
    // Before the form exists or after shutdown every dialog counts as cancelled (27); any host
    // answer other than 13 is turned into 27.
    if (!created_ || shutDown_)
        return 27;
    return host_.SelectFile(title, filter, name, purpose) == 13 ? 13 : 27;
}

int RcpEditor::ShowNotice(const std::string& text)
{
    host_.Notice(text);
    return 13;
}

int RcpEditor::PumpMessages()
{
    if (screen::EventPump* pump = keys_.pump())
        pump->ProcessPending();
    return 1;
}

bool RcpEditor::PlaySong()
{
    // One player at a time.
    if (playerHandle_ != 0 || !playFile_.empty())
        PlayEnd();
    const std::string path = MakePlayFile(playFolder_);
    if (path.empty()) {
        ShowNotice("Open Error : " + platform::JoinPath(playFolder_, "svx_temp.mid"));
        return false;
    }
    // The work file name stays the user's, so that a later save still
    // offers the song's own file.
    const bool written = SavePlayFile(model_, path);
    // playFile_ is set before the write result is checked, so PlayEnd also deletes a partly
    // written file.
    playFile_ = path;
    if (!written) {
        PlayEnd();
        return false;
    }
    playerHandle_ = player_.Init(host_.WindowHandle(), path);
    return true;
}

void RcpEditor::PlayStart() { playFrom(0); }

void RcpEditor::playFrom(int32_t startQuarter)
{
    // The player starts before the clock timer, so the first tick reads a player that is already
    // playing.
    player_.Play(playerHandle_, startQuarter);
    clockRunning_ = true;
    host_.EnableClockTimer(true);
}

void RcpEditor::PlayPause()
{
    StopMidiClock();
    // Closing the player stops the sound; playFile_ stays so that PlayResume can write and play it
    // again.
    player_.Term(playerHandle_);
    playerHandle_ = 0;
}

bool RcpEditor::PlayResume(int32_t startQuarter)
{
    // With no play file there is nothing to resume; PlaySong has to run first.
    if (playFile_.empty())
        return false;
    if (playerHandle_ != 0)
        PlayPause();
    {
        // The play screen stays as it is: no progress of the writer on it.
        struct Quiet {
            Model& m;
            std::function<void(const std::string&)> kept;
            ~Quiet() { m.statusSink = std::move(kept); }
        } quiet{model_, std::exchange(model_.statusSink, nullptr)};
        SavePlayFile(model_, playFile_);
    }
    playerHandle_ = player_.Init(host_.WindowHandle(), playFile_);
    // When no player opens, the clock stays stopped and false is returned.
    if (playerHandle_ == 0)
        return false;
    playFrom(startQuarter);
    return true;
}

void RcpEditor::StopMidiClock()
{
    clockRunning_ = false;
    host_.EnableClockTimer(false);
}

void RcpEditor::PlayEnd()
{
    player_.Term(playerHandle_);
    playerHandle_ = 0;
    if (!playFile_.empty()) {
        // The result of std::remove is not checked; the name is cleared either way, so the next
        // PlaySong starts afresh.
        std::remove(playFile_.c_str());
        playFile_.clear();
    }
}

void RcpEditor::ShutdownEditor()
{
    // The destructor and OnClose can both reach this point; the flag makes the second call do
    // nothing.
    if (shutDown_)
        return;
    shutDown_ = true;
    StopMidiClock();
    if (playerHandle_ != 0 || !playFile_.empty())
        PlayEnd();
    ui_.SetPlayingFlag(0);
    model_.Shutdown();
    model_.noticeSink = nullptr;
    model_.statusSink = nullptr;
}

} // namespace tonepad
