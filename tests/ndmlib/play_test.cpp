// The real playback library through the binding, on SDL's dummy driver (which
// plays in real time into nothing) and its disk driver (which writes what is
// played to a file). Times are measured with wide margins: the point is the
// tempo, not the machine.
#include "common/ndx_if.h"
#include "platform/cp932.h"

#include "diskaudio.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Run by hand, the tests stay silent too (an explicit driver wins).
const bool kSilentByDefault = (::setenv("SDL_AUDIODRIVER", "dummy", 0), true);

const std::string kLibrary = std::string(NDMLIB_DIR) + "/libndmlib.so";

bool LibraryLoaded()
{
    void* h = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

// The moment the MIDI position first reads `quarter` or more.
std::optional<Clock::time_point> WhenReaching(int32_t player, int32_t quarter)
{
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        bool isMidi = false;
        if (ndxGetPos(player, &isMidi) >= quarter)
            return Clock::now();
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A 16-bit mono wave file of a sine tone.
std::string WaveFile(int rate, double seconds)
{
    const auto frames = static_cast<uint32_t>(rate * seconds);
    std::string out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) out += static_cast<char>(v >> (8 * i)); };
    out += "RIFF";
    u32(36 + frames * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return out;
}

TEST(NdmlibPlay, MidiFromQuarterFourAtTheSongsTempoThenTwiceAsFast)
{
    // 80 BPM at division 96: 750 ms a quarter.
    const int32_t player = ndxInit(0, testutil::SourcePath("sample/03-amazing-grace.mid"), NDMLIB_DIR);
    ASSERT_NE(player, 0) << ndxLastError();
    bool isMidi = false;
    EXPECT_EQ(ndxGetPos(player, &isMidi), 0);
    EXPECT_TRUE(isMidi);

    ndxPlay(player, 4);
    EXPECT_EQ(ndxGetPos(player, &isMidi), 4);
    const auto at5 = WhenReaching(player, 5);
    const auto at6 = WhenReaching(player, 6);
    ndxTempoChange(player, 2.0f);
    const auto at7 = WhenReaching(player, 7);
    const auto at8 = WhenReaching(player, 8);
    ndxTerm(player);
    ASSERT_TRUE(at5 && at6 && at7 && at8) << "the position stopped moving";

    const double asWritten = Ms(*at6 - *at5);
    const double doubled = Ms(*at8 - *at7);
    std::printf("a quarter took %.0f ms as written, %.0f ms at ratio 2\n", asWritten, doubled);
    EXPECT_GT(asWritten, 600);
    EXPECT_LT(asWritten, 1100);
    EXPECT_GT(doubled, 280);
    EXPECT_LT(doubled, 600);
    EXPECT_GT(asWritten / doubled, 1.5);
    EXPECT_LT(asWritten / doubled, 2.7);
}

TEST(NdmlibPlay, PlaysAgainAfterTermUnloadedTheLibrary)
{
    // Every play command ends the last player first: the library goes and
    // comes back, and must play as well the third time as the first.
    for (int round = 0; round < 3; ++round) {
        const int32_t player = ndxInit(0, testutil::SourcePath("sample/01-twinkle.mid"), NDMLIB_DIR);
        ASSERT_NE(player, 0) << "round " << round << ": " << ndxLastError();
        ndxPlay(player, 2);
        bool isMidi = false;
        EXPECT_EQ(ndxGetPos(player, &isMidi), 2) << "round " << round;
        EXPECT_TRUE(isMidi);
        ndxTerm(player);
        EXPECT_FALSE(LibraryLoaded()) << "round " << round;
    }
}

TEST(NdmlibPlay, WaveFileReportsMilliseconds)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("tone.wav"), WaveFile(22050, 2.0));
    const int32_t player = ndxInit(0, dir.file("tone.wav"), NDMLIB_DIR);
    ASSERT_NE(player, 0) << ndxLastError();
    bool isMidi = true;
    EXPECT_EQ(ndxGetPos(player, &isMidi), 0);
    EXPECT_FALSE(isMidi);

    const auto start = Clock::now();
    ndxPlay(player, 8); // a wave file always starts at its beginning
    std::this_thread::sleep_for(300ms);
    const int32_t first = ndxGetPos(player, &isMidi);
    const double firstElapsed = Ms(Clock::now() - start);
    std::this_thread::sleep_for(300ms);
    const int32_t second = ndxGetPos(player, &isMidi);
    const double secondElapsed = Ms(Clock::now() - start);
    ndxTerm(player);

    EXPECT_FALSE(isMidi);
    // Ahead of the clock by at most the device's buffer, behind it by a loaded machine.
    EXPECT_GT(first, firstElapsed * 0.5);
    EXPECT_LT(first, firstElapsed + 150);
    EXPECT_GT(second - first, 120);
    EXPECT_LT(second, secondElapsed + 150);
}

TEST(NdmlibPlay, InitGivesZeroWithAReasonWhenItCannotPlay)
{
    testutil::TempDir dir;
    const std::string song = testutil::SourcePath("sample/01-twinkle.mid");
    testutil::WriteFile(dir.file("text.mid"), "this is not a song");
    testutil::WriteFile(dir.file("notes.sf2"), "this is not a SoundFont");
    testutil::WriteFile(dir.file("broken.wav"), WaveFile(22050, 0.1).substr(0, 30));
    smfbuild::Track t;
    t.note(0, 0, 60, 100, 100);
    const smfbuild::Bytes smpte = smfbuild::File(1, 0xE728, {t});
    testutil::WriteFile(dir.file("smpte.mid"), std::string(smpte.begin(), smpte.end()));

    const struct {
        const char* name;
        std::string path;
        const char* envName;
        std::string envValue;
        const char* reason;
    } cases[] = {
        {"missing file", dir.file("gone.mid"), nullptr, "", "no such file"},
        {"not a song", dir.file("text.mid"), nullptr, "", "not a Standard MIDI File"},
        {"time code", dir.file("smpte.mid"), nullptr, "", "SMPTE"},
        {"broken wave", dir.file("broken.wav"), nullptr, "", "wave"},
        {"SoundFont missing", song, "SVX_SOUNDFONT", dir.file("gone.sf2"), "SVX_SOUNDFONT"},
        {"SoundFont broken", song, "SVX_SOUNDFONT", dir.file("notes.sf2"), "cannot load the SoundFont"},
        {"no audio device", song, "SDL_AUDIODRIVER", "no-such-driver", "no audio output"},
    };
    for (const auto& c : cases) {
        std::optional<testutil::ScopedEnv> env;
        if (c.envName)
            env.emplace(c.envName, c.envValue);
        // The library from the program's own folder, where the build puts it.
        EXPECT_EQ(ndxInit(0, c.path), 0) << c.name;
        EXPECT_NE(ndxLastError().find(c.reason), std::string::npos) << c.name << ": " << ndxLastError();
        ndxTerm(0);
        EXPECT_FALSE(LibraryLoaded()) << c.name;
    }
}

TEST(NdmlibPlay, NdmplayRefusesAFifoUnread)
{
    testutil::TempDir dir;
    testutil::Fifo fifo(dir.file("pipe.mid"));
    ASSERT_TRUE(fifo.made());
    const testutil::ProgramRun run =
        testutil::RunProgram("'" + std::string(NDMLIB_DIR) + "/ndmplay' '" + fifo.path() + "' --seconds 1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pipe.mid is a FIFO, not a regular file"), std::string::npos) << run.output;
    EXPECT_FALSE(fifo.opened());
}

TEST(NdmlibPlay, TakesAPathInCodePage932)
{
    testutil::TempDir dir;
    const std::string path = dir.file("波の音.wav");
    testutil::WriteFile(path, WaveFile(22050, 0.2));
    const int32_t player = ndxInit(0, platform::Utf8ToCp932(path), NDMLIB_DIR);
    EXPECT_NE(player, 0) << ndxLastError();
    ndxTerm(player);
    // Converting the name leaves nothing behind that would keep the library in memory.
    EXPECT_FALSE(LibraryLoaded());
}

TEST(NdmlibPlay, DiskDriverRecordsSoundAndTermStopsAndUnloads)
{
    testutil::TempDir dir;
    const std::string raw = dir.file("played.raw");
    const testutil::DiskAudioRecording recording(raw);

    EXPECT_FALSE(LibraryLoaded());
    const int32_t player = ndxInit(0, testutil::SourcePath("sample/02-ode-to-joy.mid"), NDMLIB_DIR);
    ASSERT_NE(player, 0) << ndxLastError();
    EXPECT_TRUE(LibraryLoaded());
    ndxPlay(player, 0);

    testutil::WaitForDiskAudio(raw, testutil::kHalfSecondOfDiskAudio);
    ndxTerm(player);
    EXPECT_FALSE(LibraryLoaded());

    const std::string played = testutil::ReadFile(raw);
    ASSERT_GE(played.size(), testutil::kHalfSecondOfDiskAudio);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(testutil::ReadFile(raw).size(), played.size()) << "still playing after Term";

    const testutil::DiskAudioLevel level = testutil::LevelOf(played);
    ASSERT_FALSE(level.nonFiniteAt) << "at byte " << *level.nonFiniteAt;
    EXPECT_GT(level.peak, 0.01f);
    EXPECT_LE(level.peak, 1.5f);
}


// What the disk driver records of a song built here, played from its start
// for about `seconds`.
testutil::DiskAudioLevel LevelOfPlaying(const smfbuild::Bytes& song, double seconds)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("song.mid"), std::string(song.begin(), song.end()));
    const std::string raw = dir.file("played.raw");
    const testutil::DiskAudioRecording recording(raw);
    const int32_t player = ndxInit(0, dir.file("song.mid"), NDMLIB_DIR);
    EXPECT_NE(player, 0) << ndxLastError();
    ndxPlay(player, 0);
    testutil::WaitForDiskAudio(raw, static_cast<size_t>(seconds * 2 * testutil::kHalfSecondOfDiskAudio));
    ndxTerm(player);
    const std::string played = testutil::ReadFile(raw);
    EXPECT_GE(played.size(), testutil::kHalfSecondOfDiskAudio);
    const testutil::DiskAudioLevel level = testutil::LevelOf(played);
    EXPECT_FALSE(level.nonFiniteAt);
    return level;
}

TEST(NdmlibPlay, ADenseSongStaysWithinFullScaleAndAQuietNoteStaysAudible)
{
    // Sixteen channels, each striking a four-note chord at velocity 127 on
    // every beat (division 96 at 120 BPM: a beat is 0.5 s), with loud
    // instruments and the channel's volume and expression at their top.
    smfbuild::Track dense;
    const int programs[16] = {0, 16, 19, 29, 30, 48, 49, 56, 57, 61, 62, 80, 81, 87, 90, 91};
    for (int ch = 0; ch < 16; ++ch) {
        if (ch != 9)
            dense.program(0, ch, programs[ch]);
        dense.control(0, ch, 7, 127);
        dense.control(0, ch, 11, 127);
        for (int beat = 0; beat < 3; ++beat)
            for (int key : {48, 55, 60, 64})
                dense.note(static_cast<uint32_t>(beat * 96), ch, ch == 9 ? 35 + key % 12 : key + ch % 4, 127, 90);
    }
    const testutil::DiskAudioLevel loud = LevelOfPlaying(smfbuild::File(0, 96, {dense}), 1.5);
    std::printf("dense song: peak %.3f, rms %.3f\n", loud.peak, loud.rms);
    EXPECT_LE(loud.peak, 1.0f) << "the output clips";
    EXPECT_GT(loud.rms, 0.05) << "the dense song is still loud";

    smfbuild::Track quiet;
    quiet.program(0, 0, 0);
    quiet.note(0, 0, 60, 100, 96);
    const testutil::DiskAudioLevel soft = LevelOfPlaying(smfbuild::File(0, 96, {quiet}), 0.75);
    std::printf("one piano note at velocity 100: peak %.3f\n", soft.peak);
    EXPECT_GT(soft.peak, 0.05f) << "a quiet song is still heard";
    EXPECT_LE(soft.peak, 1.0f);
}

} // namespace
