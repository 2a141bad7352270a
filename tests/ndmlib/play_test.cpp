// The real playback library through the binding, on SDL's dummy driver (which
// plays in real time into nothing) and its disk driver (which writes what is
// played to a file). Time is that of the sound the device played, read from
// the recording, never the clock's: the point is the tempo, not the machine.
#include "common/ndx_if.h"
#include "platform/cp932.h"

#include "diskaudio.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

namespace {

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

// The library's device buffer: 1024 frames.
constexpr size_t kBufferFrames = 1024;

// A player's position looked at while the disk driver records it. The
// driver writes each buffer the device rendered before it renders the next,
// so when a look read the position, the device had rendered at least the
// bytes the file held before it and at most those it held after it, the
// buffer in hand and what the file's stream may still keep back. However
// late a busy machine lets the looks come, the true moments lie within.
class PositionLooks {
public:
    PositionLooks(int32_t player, std::string raw, size_t frameBytes)
        : player_(player), raw_(std::move(raw)), lag_(kBufferFrames * frameBytes + BUFSIZ)
    {
    }

    struct Look {
        size_t least = 0;
        size_t most = 0;
        int32_t position = 0;
    };
    const Look& look()
    {
        Look l;
        l.least = testutil::SizeOfFile(raw_);
        bool isMidi = false;
        l.position = ndxGetPos(player_, &isMidi);
        l.most = testutil::SizeOfFile(raw_) + lag_;
        looks_.push_back(l);
        return looks_.back();
    }
    // Looks until the position reads `position` or more; false when it
    // never does within the limit.
    bool until(int32_t position)
    {
        return testutil::WaitUntil([&] { return look().position >= position; });
    }

    // The bytes the device had rendered when the position first read
    // `position`: more than `after`, at most `by`.
    struct Moment {
        size_t after = 0;
        size_t by = SIZE_MAX;
    };
    Moment firstRead(int32_t position) const
    {
        Moment m;
        for (const Look& l : looks_) {
            if (l.position < position)
                m.after = std::max(m.after, l.least);
            else
                m.by = std::min(m.by, l.most);
        }
        return m;
    }
    const std::vector<Look>& looks() const { return looks_; }

private:
    int32_t player_;
    std::string raw_;
    size_t lag_;
    std::vector<Look> looks_;
};

// How long the sound played from one moment to the next took, in
// milliseconds: at least `shortest`, at most `longest`.
struct Span {
    double shortest = 0;
    double longest = 0;
};
Span Between(const PositionLooks::Moment& from, const PositionLooks::Moment& to)
{
    const double msPerByte = 1000.0 / testutil::kSecondOfDiskAudio;
    Span s;
    s.shortest = (to.after > from.by ? to.after - from.by : 0) * msPerByte;
    s.longest = to.by == SIZE_MAX ? 1e9 : (to.by - from.after) * msPerByte;
    return s;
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
    testutil::TempDir dir;
    const std::string raw = dir.file("played.raw");
    const testutil::DiskAudioRecording recording(raw);
    const int32_t player = ndxInit(0, testutil::SourcePath("sample/03-amazing-grace.mid"), NDMLIB_DIR);
    ASSERT_NE(player, 0) << ndxLastError();
    bool isMidi = false;
    EXPECT_EQ(ndxGetPos(player, &isMidi), 0);
    EXPECT_TRUE(isMidi);

    PositionLooks looks(player, raw, 2 * sizeof(float));
    ndxPlay(player, 4);
    EXPECT_EQ(looks.look().position, 4);
    const bool reachedSix = looks.until(6);
    ndxTempoChange(player, 2.0f);
    // The quarter after the one playing at the change is played wholly at
    // the new tempo, and so is the next.
    const int32_t fast = looks.look().position + 1;
    const bool reachedFast = looks.until(fast + 1);
    ndxTerm(player);
    ASSERT_TRUE(reachedSix && reachedFast) << "the position stopped moving";

    const Span asWritten = Between(looks.firstRead(5), looks.firstRead(6));
    const Span doubled = Between(looks.firstRead(fast), looks.firstRead(fast + 1));
    std::printf("a quarter took %.0f to %.0f ms as written, %.0f to %.0f ms at ratio 2 (%zu looks)\n",
                asWritten.shortest, asWritten.longest, doubled.shortest, doubled.longest, looks.looks().size());
    // Each span holds the true length; late looks widen it, never move it.
    EXPECT_LE(asWritten.shortest, 750 * 1.1);
    EXPECT_GE(asWritten.longest, 750 * 0.9);
    EXPECT_LE(doubled.shortest, 375 * 1.1);
    EXPECT_GE(doubled.longest, 375 * 0.9);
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
    // A 16-bit mono file at 22.05 kHz: the device plays (and the driver
    // records) 44.1 bytes of it a millisecond.
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("tone.wav"), WaveFile(22050, 2.0));
    const std::string raw = dir.file("played.raw");
    const testutil::DiskAudioRecording recording(raw);
    const int32_t player = ndxInit(0, dir.file("tone.wav"), NDMLIB_DIR);
    ASSERT_NE(player, 0) << ndxLastError();
    bool isMidi = true;
    EXPECT_EQ(ndxGetPos(player, &isMidi), 0);
    EXPECT_FALSE(isMidi);

    // The device records silence until the play starts; the file's sound
    // starts between these two sizes.
    PositionLooks looks(player, raw, sizeof(int16_t));
    const size_t beforePlay = looks.look().least;
    ndxPlay(player, 8); // a wave file always starts at its beginning
    const size_t afterPlay = looks.look().most;
    const bool reached = looks.until(1500);
    ndxTerm(player);
    ASSERT_TRUE(reached) << "the position stopped moving";

    // Every position read lies within the sound played by then (the file's
    // two seconds at most).
    constexpr double kBytesPerMs = 44.1;
    for (const PositionLooks::Look& l : looks.looks()) {
        const double least = std::min((l.least > afterPlay ? l.least - afterPlay : 0) / kBytesPerMs, 2000.0);
        const double most = (l.most - beforePlay) / kBytesPerMs;
        if (l.position + 1 < least || l.position > most) {
            ADD_FAILURE() << "the position read " << l.position << " ms when " << least << " to " << most
                          << " ms had been played";
            break;
        }
    }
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
    const smfbuild::Bytes format2 = smfbuild::File(2, 480, {t});
    testutil::WriteFile(dir.file("format2.mid"), std::string(format2.begin(), format2.end()));

    const struct {
        const char* name;
        std::string path;
        const char* envName;
        std::string envValue;
        const char* reason;
    } cases[] = {
        {"missing file", dir.file("gone.mid"), nullptr, "", "no such file"},
        // A MIDI file is refused in the words every reader of the suite
        // refuses it with.
        {"not a song", dir.file("text.mid"), nullptr, "", "It does not begin with \"MThd\"."},
        {"time code", dir.file("smpte.mid"), nullptr, "", "counts its time in SMPTE frames"},
        {"format 2", dir.file("format2.mid"), nullptr, "", "of format 2; only formats 0 and 1 can be read."},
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

    const bool heard = testutil::WaitForSound(raw, 0.5);
    EXPECT_TRUE(testutil::HeldOpen(raw)) << "the driver records into the file";
    ndxTerm(player);
    EXPECT_FALSE(LibraryLoaded());
    // Nothing this process runs can write to the recording any more.
    EXPECT_FALSE(testutil::HeldOpen(raw)) << "still playing after Term";

    ASSERT_TRUE(heard) << "no half second of sound was recorded";
    const std::string sound = testutil::SoundIn(testutil::ReadFile(raw));
    const testutil::DiskAudioLevel level = testutil::LevelOf(sound);
    ASSERT_FALSE(level.nonFiniteAt) << "at byte " << *level.nonFiniteAt;
    EXPECT_GT(level.peak, 0.01f);
    EXPECT_LE(level.peak, 1.5f);
}

// What the disk driver records of a song built here, played from its start
// for `seconds` of sound or more.
testutil::DiskAudioLevel LevelOfPlaying(const smfbuild::Bytes& song, double seconds)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("song.mid"), std::string(song.begin(), song.end()));
    const std::string raw = dir.file("played.raw");
    const testutil::DiskAudioRecording recording(raw);
    const int32_t player = ndxInit(0, dir.file("song.mid"), NDMLIB_DIR);
    EXPECT_NE(player, 0) << ndxLastError();
    ndxPlay(player, 0);
    EXPECT_TRUE(testutil::WaitForSound(raw, seconds)) << "no " << seconds << " s of sound was recorded";
    ndxTerm(player);
    const testutil::DiskAudioLevel level = testutil::LevelOf(testutil::SoundIn(testutil::ReadFile(raw)));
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
