// PLAY in the editor through the real playback library, on SDL's disk
// driver (which writes what is played to a file): an RCP file loaded through
// the file menu plays to its end by itself and is heard, and the play leaves
// nothing behind. Runs in real time, with the 100 ms clock of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "diskaudio.h"
#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/player.h"
#include "tonepad/editor/playloop.h"
#include "tonepad/formats/dispatch.h"

using namespace tonepad;
using tonepad::screen::KeyCode;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The window's event loop in real time: the clock ticks every 100 ms while
// it is enabled; a step of the script is taken when the key queue is empty
// and its condition holds.
class RealTimePump : public tonepad::screen::EventPump {
public:
    RealTimePump(tonepad::screen::KeyInput& keys, tonepadtest::RecordingHost& host) : keys_(keys), host_(host) {}

    std::function<void()> onClock;
    void Type(const std::string& script, std::function<bool()> when = {})
    {
        for (KeyCode k : tonepadtest::Keys(script)) {
            steps_.push_back({k, when});
            when = {};
        }
    }

    void ProcessPending() override
    {
        const auto now = Clock::now();
        if (now > deadline_) {
            ADD_FAILURE() << "the editor did not finish in time";
            throw tonepadtest::ScriptExhausted{};
        }
        if (host_.clockTimer && now >= nextTick_) {
            nextTick_ = now + 100ms;
            if (onClock)
                onClock();
        }
        if (keys_.KeyCount() != 0 || steps_.empty() || (steps_.front().when && !steps_.front().when()))
            return;
        keys_.PutKey(steps_.front().key);
        steps_.pop_front();
    }
    void WaitForEvents(int maxMs) override
    {
        if (keys_.KeyCount() == 0 && steps_.empty()) {
            ADD_FAILURE() << "the key script ran out while a screen waited for a key";
            throw tonepadtest::ScriptExhausted{};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(maxMs, 10)));
    }

private:
    struct Step {
        KeyCode key;
        std::function<bool()> when;
    };
    tonepad::screen::KeyInput& keys_;
    tonepadtest::RecordingHost& host_;
    std::deque<Step> steps_;
    Clock::time_point nextTick_ = Clock::now();
    Clock::time_point deadline_ = Clock::now() + testutil::kGenerousWait;
};

} // namespace

TEST(PlaySound, ALoadedRcpFilePlaysToItsEndAndIsHeard)
{
    testutil::TempDir dir;
    const testutil::DiskAudioRecording recording(dir.file("played.raw"));

    // A song of two seconds in an RCP file: a C major arpeggio and a chord.
    const std::string song = dir.file("arpeggio.RCP");
    {
        Model m;
        m.ClearSong(36);
        TrackRecord* t = m.TrackByIndex(0);
        tonepadtest::Fill(m, t, tonepadtest::Events("N60:240:220:110 N64:240:220:110 N67:240:220:110 "
                                                    "N72:240:220:110 N60:0:900:100 N64:0:900:100 N67:960:900:100 FD"));
        m.RecalcTrack(t);
        m.song.workFileName = song;
        ASSERT_TRUE(SaveSongFile(m, kSaveSequencer, 0));
    }

    tonepad::screen::RecordingSurface surface;
    tonepad::screen::KeyInput keys;
    tonepadtest::RecordingHost host;
    RealTimePump pump(keys, host);
    keys.SetPump(&pump);
    Model model;
    NdxPlayer player(NDMLIB_DIR);
    RcpEditor editor(model, surface, keys, host, player, dir.file("play"));
    EditorScreens screens(editor);
    // What the play loop saw, counted in ticks of its clock: the player's
    // position at each tick, and the ticks at which the loop began and ended.
    int64_t ticks = 0;
    std::vector<std::pair<int64_t, int32_t>> positions;
    pump.onClock = [&] {
        ++ticks;
        if (editor.PlayerHandle() != 0) {
            bool isMidi = false;
            positions.emplace_back(ticks, player.GetPos(editor.PlayerHandle(), &isMidi));
        }
        editor.OnClockTimer();
    };
    std::vector<KeyCode> results;
    int64_t started = 0, ended = 0;
    screens.playLoop = [&](EditorScreens& s) {
        started = ticks;
        const KeyCode key = PlayLoop(s);
        ended = ticks;
        results.push_back(key);
        return key;
    };
    editor.FormCreate(false);
    host.fileAnswers.push_back(song);

    pump.Type("L");
    pump.Type("P", [&] { return model.TrackByIndex(0)->eventCount > 0; });
    pump.Type("{S-F10}y", [&] { return !results.empty(); });
    editor.OnStartTimer();

    EXPECT_EQ(host.closes, 1);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_NE(results[0], kPlayFailed) << "the playback library or its SoundFont is missing";
    EXPECT_NE(results[0], 27) << "the song ended by itself";
    // It played the song through: the player got to the end of its file,
    // the end of the last chord in the fourth quarter note (position 3). And
    // it stopped soon after: within twice the ticks the song took, and a
    // second more for the player to be seen standing.
    ASSERT_FALSE(positions.empty());
    const auto end = std::find_if(positions.begin(), positions.end(), [&](const auto& p) {
        return p.second == positions.back().second;
    });
    EXPECT_EQ(end->second, 3) << "it played the song through";
    EXPECT_LE(ended - end->first, 2 * (end->first - started) + 10)
        << "and stopped soon after its end (" << started << ", " << end->first << ", " << ended << ")";
    EXPECT_TRUE(host.notices.empty());
    EXPECT_FALSE(editor.ClockRunning());
    EXPECT_EQ(editor.PlayerHandle(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("play"))) << "the play file is gone";

    // The whole song was heard: its two seconds, less the last chord's rest.
    const std::string played = testutil::SoundIn(testutil::ReadFile(recording.path()));
    EXPECT_GT(played.size(), 1.9 * testutil::kSecondOfDiskAudio) << "the song was heard through";
    const testutil::DiskAudioLevel level = testutil::LevelOf(played);
    ASSERT_FALSE(level.nonFiniteAt) << "at byte " << *level.nonFiniteAt;
    EXPECT_GT(level.peak, 0.01f) << "not silent";
    EXPECT_GT(level.rms, 0.001);
    std::printf("played %.2f s of sound in %lld ticks of play: peak %.3f, rms %.4f\n",
                static_cast<double>(played.size()) / testutil::kSecondOfDiskAudio,
                static_cast<long long>(ended - started), static_cast<double>(level.peak), level.rms);
}
