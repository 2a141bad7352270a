// The playback library's own parts, without any audio device: the MIDI file
// reader, the sequencer's clock against the tempo map, and the SoundFont
// lookup.
#include "common/smfjudge.h"
#include "ndmlib/limiter.h"
#include "ndmlib/sequencer.h"
#include "ndmlib/smfsong.h"
#include "ndmlib/soundfont.h"

#include "smfbuild.h"
#include "smfdamage.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using smfbuild::Bytes;
using smfbuild::Track;

ndm::Song Read(const Bytes& file)
{
    ndm::Song song;
    std::string error;
    EXPECT_TRUE(ndm::ReadSmf(file.data(), file.size(), song, error)) << error;
    return song;
}

Bytes TrackChunk(const Bytes& body)
{
    Bytes c(8 + body.size());
    const uint8_t head[8] = {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(body.size() >> 8),
                             static_cast<uint8_t>(body.size())};
    std::copy(head, head + 8, c.begin());
    std::copy(body.begin(), body.end(), c.begin() + 8);
    return c;
}

Bytes Header(int format, int tracks, uint16_t division)
{
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(tracks),
                 static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- the reader ----

TEST(SmfReader, MergesTracksInTimeOrderWithTempoAndExclusives)
{
    Track conductor;
    conductor.tempo(0, 0).tempoBpm(960, 60); // a tempo of 0 counts as 500000
    conductor.sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    Track melody;
    melody.program(0, 0, 5).note(480, 0, 60, 100, 240);
    ndm::Song song = Read(smfbuild::File(1, 480, {conductor, melody}));

    EXPECT_EQ(song.division, 480);
    std::vector<uint32_t> ticks;
    for (const auto& e : song.events)
        ticks.push_back(e.tick);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 0, 0, 480, 720, 960}));
    // At tick 0: the conductor track's events before the melody's.
    EXPECT_EQ(song.events[0].kind, ndm::SongEvent::Tempo);
    EXPECT_EQ(song.events[0].value, ndm::kDefaultTempo);
    ASSERT_EQ(song.events[1].kind, ndm::SongEvent::Sysex);
    EXPECT_EQ(song.events[1].length, 9u); // without the closing F7
    EXPECT_EQ(song.sysexData[song.events[1].value], 0x41);
    EXPECT_EQ(song.events[2].status, 0xC0);
    EXPECT_EQ(song.events[3].status, 0x90);
    EXPECT_EQ(song.events[5].kind, ndm::SongEvent::Tempo);
    EXPECT_EQ(song.events[5].value, 1000000u);
    EXPECT_EQ(song.endTick, 960u);
}

// An exclusive sent in packets (an F0 event without its F7, then F7 events
// that carry the rest) reaches the synthesizer whole, at the time of its
// first packet; an escape (an F7 event outside a message) sends nothing.
TEST(SmfReader, AnExclusiveSentInPacketsReachesTheSynthesizerWhole)
{
    Track t;
    t.raw(0, {0xF0, 0x03, 0x43, 0x10, 0x4C}).raw(0, {0xF7, 0x02, 0x00, 0x00});
    t.note(60, 0, 60, 100, 60).raw(120, {0xF7, 0x02, 0x7E, 0xF7}); // the last packet, later
    t.raw(240, {0xF7, 0x01, 0xF8});                                 // an escape: a clock
    t.raw(480, {0xF0, 0x01, 0xF7});                                 // a message of no byte
    ndm::Song song = Read(smfbuild::File(1, 480, {t}));
    std::vector<std::pair<uint32_t, Bytes>> sent;
    for (const auto& e : song.events)
        if (e.kind == ndm::SongEvent::Sysex)
            sent.emplace_back(e.tick, Bytes(song.sysexData.begin() + e.value,
                                            song.sysexData.begin() + e.value + e.length));
    EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, Bytes>>{{0, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E}}}));
}

TEST(SmfReader, FollowsRunningStatusSkipsForeignChunksAndTakesMacBinary)
{
    // Note on, then two more notes in running status; the track ends later.
    const Bytes body{0x00, 0x90, 60, 100, 0x10, 62, 100, 0x10, 60, 0, 0x83, 0x60, 0xFF, 0x2F, 0x00};
    Bytes file = Cat(Header(0, 1, 96), Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2});
    file = Cat(file, TrackChunk(body));
    file.insert(file.begin(), 128, 0); // MacBinary header

    ndm::Song song = Read(file);
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(song.events[1].status, 0x90);
    EXPECT_EQ(song.events[1].data1, 62);
    EXPECT_EQ(song.events[2].tick, 32u);
    EXPECT_EQ(song.events[2].data2, 0);
    EXPECT_EQ(song.endTick, 32u + 480u);
}

TEST(SmfReader, KeepsWhatPrecedesABreakInATrack)
{
    // A note, then a status whose length no MIDI file gives (a running
    // status goes on over the meta event between), and a second track cut
    // off in the middle of an event.
    const Bytes broken{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 0xF2, 62, 100};
    Bytes cut = TrackChunk(Bytes{0x00, 0xC0, 3, 0x20, 0x90, 64});
    cut[7] += 20; // the chunk claims more than the file holds
    ndm::Song song = Read(Cat(Cat(Header(1, 2, 480), TrackChunk(broken)), cut));
    ASSERT_EQ(song.events.size(), 2u);
    // Both at tick 0: the program change before the note.
    EXPECT_EQ(song.events[0].status, 0xC0);
    EXPECT_EQ(song.events[1].status, 0x90);
}

TEST(SmfReader, RefusesWhatItCannotPlayInTheWordsOfEveryReader)
{
    const Bytes good = TrackChunk(Bytes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    Bytes shortHeader = Cat(Header(0, 1, 480), good);
    shortHeader[7] = 4;
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'},
         "This is NOT standard MIDI file. It does not begin with \"MThd\"."},
        {"empty", Bytes{}, "The file is empty."},
        {"short header", shortHeader, "The header of this MIDI file is 4 bytes long; a header holds at least 6."},
        // A format-2 file holds songs of their own, one after the other: no
        // reader of the suite takes it, nor does the player.
        {"format 2", Cat(Header(2, 1, 480), good), "This MIDI file is of format 2; only formats 0 and 1 can be read."},
        {"format 3", Cat(Header(3, 1, 480), good), "This MIDI file is of format 3; only formats 0 and 1 can be read."},
        {"SMPTE", Cat(Header(1, 1, 0xE728), good),
         "This MIDI file counts its time in SMPTE frames (25 frames a second, 40 ticks a frame); only files that "
         "count ticks per quarter note can be read."},
        {"division 0", Cat(Header(1, 1, 0), good),
         "This MIDI file has a time division of 0 ticks per quarter note; it cannot be read."},
        {"a counted track missing", Header(1, 1, 480), "This MIDI file is damaged and no note of it can be read."},
        {"no track", Header(1, 0, 480), "This MIDI file holds no track: there is nothing to play."},
    };
    for (const auto& c : cases) {
        ndm::Song song;
        std::string error;
        EXPECT_FALSE(ndm::ReadSmf(c.file.data(), c.file.size(), song, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

// Every damaged file is refused where the suite's one judgement refuses it,
// in its words, and otherwise sounds the notes that the judgement counts,
// no more and no fewer.
TEST(SmfReader, RefusesAndPlaysEachDamagedFileAsTheJudgementSays)
{
    std::vector<smfdamage::DamagedFile> files = smfdamage::DamagedFiles();
    for (smfdamage::DamagedFile& f : smfdamage::CountedFiles())
        files.push_back(std::move(f));
    for (const smfdamage::DamagedFile& f : files) {
        const common::SmfJudgement judged = common::JudgeSmf(f.file.data(), f.file.size());
        ndm::Song song;
        std::string error;
        const bool read = ndm::ReadSmf(f.file.data(), f.file.size(), song, error);
        EXPECT_EQ(read, judged.refusal == common::SmfRefusal::None) << f.what << ": " << error;
        if (!read) {
            EXPECT_EQ(error, common::SmfRefusalText(judged)) << f.what;
            continue;
        }
        const auto sounding = std::count_if(song.events.begin(), song.events.end(), [](const ndm::SongEvent& e) {
            return e.kind == ndm::SongEvent::Channel && (e.status & 0xF0) == 0x90 && e.data2 > 0;
        });
        EXPECT_EQ(static_cast<uint64_t>(sounding), judged.notes()) << f.what;
    }
}

// XF chunks hold texts: wherever they stand among the track chunks, the
// tracks around them are played whole and nothing of the XF chunks sounds.
TEST(SmfReader, PlaysTheTracksAroundXfChunksWhereverTheyStand)
{
    const Bytes xf = smfdamage::Chunk("XFKM", Bytes{0x00, 0xFF, 0x05, 0x02, 'l', 'a', 0x00, 0x90, 70, 100, 0x00,
                                                    0xFF, 0x2F, 0x00});
    const Bytes note = TrackChunk(Bytes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    for (const Bytes& file : {Cat(Cat(Cat(Header(1, 2, 480), xf), note), note),
                              Cat(Cat(Cat(Header(1, 2, 480), note), xf), note),
                              Cat(Cat(Cat(Header(1, 2, 480), note), note), xf)}) {
        const ndm::Song song = Read(file);
        ASSERT_EQ(song.events.size(), 4u);
        for (const ndm::SongEvent& e : song.events)
            EXPECT_EQ(e.data1, 60);
        EXPECT_EQ(song.endTick, 96u);
    }
}

// ---- the sequencer ----

// Records what the sequencer sends, stamped with the frame it was sent at.
class RecordingSink : public ndm::MidiSink {
public:
    struct Message {
        long frame;
        uint8_t status, data1, data2;
    };
    void channelMessage(uint8_t status, uint8_t d1, uint8_t d2) override
    {
        messages.push_back({frames, status, d1, d2});
    }
    void sysex(const uint8_t*, size_t length) override { sysexLengths.push_back(length); }
    void reset() override
    {
        ++resets;
        messages.clear();
    }
    void render(float* stereo, int n) override
    {
        for (int i = 0; i < 2 * n; ++i)
            stereo[i] = 0.5f;
        frames += n;
    }
    std::vector<long> noteOnFrames() const
    {
        std::vector<long> out;
        for (const auto& m : messages)
            if ((m.status & 0xF0) == 0x90 && m.data2)
                out.push_back(m.frame);
        return out;
    }

    long frames = 0;
    int resets = 0;
    std::vector<Message> messages;
    std::vector<size_t> sysexLengths;
};

// A sample rate of 1000 makes a frame a millisecond.
constexpr int kRate = 1000;
constexpr int kDiv = 480;

// 120 BPM for quarters 0-3, 60 BPM from quarter 4; a note on every quarter
// up to 11, a program and a controller before the first note, and an
// exclusive at quarter 2.
ndm::Song TempoChangeSong()
{
    Track t;
    t.tempoBpm(0, 120).tempoBpm(4 * kDiv, 60).program(0, 0, 19).control(100, 0, 7, 90);
    t.sysex(2 * kDiv, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
    for (int q = 0; q < 12; ++q)
        t.note(static_cast<uint32_t>(q * kDiv), 0, 60 + q, 100, kDiv / 2);
    return Read(smfbuild::File(0, kDiv, {t}));
}

void Render(ndm::Sequencer& seq, long frames, int block = 256)
{
    std::vector<float> buf(2 * static_cast<size_t>(block));
    while (frames > 0) {
        const int n = static_cast<int>(std::min<long>(block, frames));
        seq.render(buf.data(), n);
        frames -= n;
    }
}

TEST(Sequencer, NotesFallOnTheTempoMap)
{
    ndm::Song song = TempoChangeSong();
    RecordingSink sink;
    ndm::Sequencer seq(song, sink, kRate);
    seq.start(0);
    Render(seq, 10000, 333);

    // 500 ms a quarter up to quarter 4, then 1000 ms.
    const std::vector<long> got = sink.noteOnFrames();
    ASSERT_EQ(got.size(), 12u);
    for (int q = 0; q < 12; ++q) {
        const long want = q < 4 ? 500L * q : 2000L + 1000L * (q - 4);
        EXPECT_NEAR(got[static_cast<size_t>(q)], want, 1) << "quarter " << q;
    }
    EXPECT_EQ(sink.sysexLengths, (std::vector<size_t>{4}));
}

TEST(Sequencer, PositionFollowsTempoChangesAndTheRatio)
{
    ndm::Song song = TempoChangeSong();
    RecordingSink sink;
    ndm::Sequencer seq(song, sink, kRate);
    seq.start(0);
    EXPECT_EQ(seq.tick(), 0);

    Render(seq, 1500); // 3 quarters at 120 BPM
    EXPECT_NEAR(static_cast<double>(seq.tick()), 3 * kDiv, 1);
    EXPECT_EQ(seq.quarter(), 3);

    ASSERT_TRUE(seq.setRatio(2.0));
    Render(seq, 250); // one quarter at 240 BPM: quarter 4, where 60 BPM begins
    EXPECT_NEAR(static_cast<double>(seq.tick()), 4 * kDiv, 1);
    Render(seq, 1000); // two quarters at 2 x 60 BPM
    EXPECT_NEAR(static_cast<double>(seq.tick()), 6 * kDiv, 2);
    EXPECT_EQ(seq.quarter(), 6);

    ASSERT_TRUE(seq.setRatio(0.5));
    Render(seq, 2000); // one quarter at 30 BPM
    EXPECT_NEAR(static_cast<double>(seq.tick()), 7 * kDiv, 2);
}

TEST(Sequencer, StartsFromAQuarterWithTheStateInForceThere)
{
    ndm::Song song = TempoChangeSong();
    RecordingSink sink;
    ndm::Sequencer seq(song, sink, kRate);
    seq.start(6);
    EXPECT_EQ(sink.resets, 1);
    EXPECT_EQ(seq.quarter(), 6);
    EXPECT_EQ(seq.tick(), 6 * kDiv);
    // The program and the controller come again; none of the earlier notes do.
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[0].status, 0xC0);
    EXPECT_EQ(sink.messages[0].data1, 19);
    EXPECT_EQ(sink.messages[1].status, 0xB0);
    EXPECT_EQ(sink.sysexLengths.size(), 1u); // the exclusive at quarter 2 as well

    // The tempo in force at quarter 6 is 60 BPM: a second per quarter.
    Render(seq, 1001);
    EXPECT_NEAR(static_cast<double>(seq.tick()), 7 * kDiv, 1);
    const std::vector<long> got = sink.noteOnFrames();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], 0);            // the note at quarter 6 sounds at once
    EXPECT_NEAR(got[1], 1000, 1);    // quarter 7

    // Restarting goes back; a negative quarter is the start, one past the end the end.
    seq.start(-3);
    EXPECT_EQ(seq.tick(), 0);
    seq.start(1000);
    EXPECT_EQ(seq.tick(), song.endTick);
}

TEST(Sequencer, StopsAtTheEndAndIsSilentBeforeTheStart)
{
    ndm::Song song = TempoChangeSong();
    RecordingSink sink;
    ndm::Sequencer seq(song, sink, kRate);
    std::vector<float> buf(2 * 64, 1.0f);
    seq.render(buf.data(), 64);
    EXPECT_EQ(seq.tick(), 0);
    EXPECT_EQ(sink.frames, 0);
    for (float f : buf)
        ASSERT_EQ(f, 0.0f);

    seq.start(11);
    Render(seq, 5000);
    EXPECT_EQ(seq.tick(), song.endTick);
    Render(seq, 1000);
    EXPECT_EQ(seq.tick(), song.endTick);
    EXPECT_EQ(seq.quarter(), static_cast<int32_t>(song.endTick / kDiv));
}

TEST(Sequencer, DoesNotDriftOverManyEvents)
{
    // 3000 controller events 10 ticks apart at 120 BPM: 10.4 frames between
    // events, so rounding to whole frames at each one would add up.
    Track t;
    for (uint32_t i = 0; i < 3000; ++i)
        t.control(i * 10, 0, 11, static_cast<int>(i % 128));
    ndm::Song song = Read(smfbuild::File(0, kDiv, {t}));
    RecordingSink sink;
    ndm::Sequencer seq(song, sink, kRate);
    seq.start(0);
    Render(seq, 25000, 1000);
    EXPECT_NEAR(static_cast<double>(seq.tick()), 25000 * 0.96, 1.0);
    // Event n at tick 10n is sent at frame ceil(10n / 0.96) at the latest.
    for (size_t i = 0; i < sink.messages.size(); i += 250)
        EXPECT_NEAR(sink.messages[i].frame, std::ceil(10.0 * static_cast<double>(i) / 0.96), 1.0) << i;
}

TEST(Sequencer, RefusesUnusableRatios)
{
    ndm::Song song = TempoChangeSong();
    RecordingSink sink;
    ndm::Sequencer seq(song, sink, kRate);
    for (double r : {0.0, -1.0, 0.001, 1000.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(seq.setRatio(r)) << r;
    EXPECT_EQ(seq.ratio(), 1.0);
    EXPECT_TRUE(seq.setRatio(2.5));
    EXPECT_EQ(seq.ratio(), 2.5);
}

// ---- the output limiter ----

constexpr int kAudioRate = 44100;

// Interleaved stereo of a sine: `left` and `right` amplitudes, `hz`, from
// frame `from` for `frames` frames.
std::vector<float> Sine(double left, double right, double hz, long frames, long from = 0)
{
    std::vector<float> out(2 * static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * hz * static_cast<double>(i + from) / kAudioRate);
        out[2 * static_cast<size_t>(i)] = static_cast<float>(left * v);
        out[2 * static_cast<size_t>(i) + 1] = static_cast<float>(right * v);
    }
    return out;
}

float PeakOf(const std::vector<float>& v, size_t from = 0)
{
    float p = 0;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

TEST(Limiter, LoudSoundStaysWithinFullScaleAndQuietSoundPassesUnchanged)
{
    const float ceiling = ndm::Limiter::kCeiling;
    const struct {
        const char* what;
        double left, right, hz;
        float wantPeak; // of the second half
    } cases[] = {
        {"four times full scale, low", 4.0, 4.0, 55, ceiling},
        {"just over full scale, high", 1.3, 1.3, 3000, ceiling},
        {"one loud channel", 3.0, 0.5, 440, ceiling},
        {"under the ceiling", 0.9, 0.6, 440, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ndm::Limiter limiter(kAudioRate);
        std::vector<float> in = Sine(c.left, c.right, c.hz, kAudioRate / 2);
        std::vector<float> out = in;
        // In the device's blocks, as the audio thread hands them over.
        for (size_t at = 0; at < out.size(); at += 2 * 1024)
            limiter.process(out.data() + at, static_cast<int>(std::min<size_t>(1024, (out.size() - at) / 2)));
        EXPECT_LE(PeakOf(out), ceiling * 1.000001f);
        EXPECT_NEAR(PeakOf(out, out.size() / 2), c.wantPeak, 0.01f) << "loud stays loud";
        // One gain for both channels: their ratio stays.
        for (size_t i = out.size() / 2; i < out.size(); i += 2)
            if (std::fabs(in[i]) > 0.1f) {
                ASSERT_NEAR(out[i + 1] / out[i], in[i + 1] / in[i], 1e-4) << "frame " << i / 2;
            }
        if (c.left <= ceiling && c.right <= ceiling) {
            EXPECT_EQ(out, in) << "quiet sound is not touched";
        }
    }
}

TEST(Limiter, TheGainComesBackAfterABurstAndNoNumberGetsThrough)
{
    ndm::Limiter limiter(kAudioRate);
    std::vector<float> burst = Sine(3.0, 3.0, 440, kAudioRate / 10);
    limiter.process(burst.data(), kAudioRate / 10);
    EXPECT_NEAR(limiter.gain(), ndm::Limiter::kCeiling / 3.0f, 0.01f);

    // A soft passage right after the burst is held back a little while...
    std::vector<float> soft = Sine(0.3, 0.3, 440, kAudioRate / 100, kAudioRate / 10);
    limiter.process(soft.data(), kAudioRate / 100);
    EXPECT_LT(PeakOf(soft), 0.15f);
    // ...and is heard as it is a second and a half later.
    for (int i = 0; i < 15; ++i) {
        std::vector<float> more = Sine(0.3, 0.3, 440, kAudioRate / 10);
        limiter.process(more.data(), kAudioRate / 10);
    }
    EXPECT_GT(limiter.gain(), 0.99f);

    std::vector<float> broken = {std::nanf(""), 0.5f, std::numeric_limits<float>::infinity(), -0.25f,
                                 -std::numeric_limits<float>::infinity(), 0.1f};
    limiter.process(broken.data(), 3);
    for (float f : broken)
        ASSERT_TRUE(std::isfinite(f));
    EXPECT_EQ(broken[0], 0.0f);
    EXPECT_EQ(broken[2], 0.0f);
    EXPECT_GT(limiter.gain(), 0.99f) << "what was no number does not pull the gain down";
}

// ---- the SoundFont ----

TEST(SoundFont, NamedThenStandardThenAnyInTheFolder)
{
    testutil::TempDir dir;
    std::string error;
    EXPECT_EQ(ndm::FindSoundFont(nullptr, dir.path(), error), "");
    EXPECT_NE(error.find("no SoundFont found"), std::string::npos) << error;

    testutil::WriteFile(dir.file("notes.txt"), "x");
    testutil::WriteFile(dir.file("b.SF2"), "x");
    testutil::WriteFile(dir.file("a.sf2"), "x");
    EXPECT_EQ(ndm::FindSoundFont("", dir.path(), error), dir.file("a.sf2"));

    testutil::WriteFile(dir.file("default-GM.sf2"), "x");
    EXPECT_EQ(ndm::FindSoundFont(nullptr, dir.path(), error), dir.file("default-GM.sf2"));

    const std::string own = dir.file("own.sf2");
    testutil::WriteFile(own, "x");
    EXPECT_EQ(ndm::FindSoundFont(own.c_str(), dir.path(), error), own);

    // A named file that is not there is an error, not a reason to take another.
    error.clear();
    EXPECT_EQ(ndm::FindSoundFont(dir.file("gone.sf2").c_str(), dir.path(), error), "");
    EXPECT_NE(error.find("SVX_SOUNDFONT"), std::string::npos) << error;
}

} // namespace

// What the player makes of each fault of the chunk and event layer: the
// events it keeps (tick, status, data) and the tick the song ends at, or why
// it refuses the file.
TEST(SmfReader, EachDamagedFileKeepsWhatPrecedesItsFault)
{
    auto dump = [](const smfdamage::Bytes& file) {
        ndm::Song song;
        std::string error;
        if (!ndm::ReadSmf(file.data(), file.size(), song, error))
            return "refused: " + error;
        std::string out;
        for (const auto& e : song.events)
            out += std::to_string(e.tick) + ":" + std::to_string(e.kind) + ":" + std::to_string(e.status) + ":" +
                   std::to_string(e.data1) + ":" + std::to_string(e.data2) + " ";
        return out + "end " + std::to_string(song.endTick);
    };
    const std::vector<std::string> expected = {
        /* an intact file */
        "0:0:144:60:64 480:0:128:60:0 end 480",
        /* a track chunk cut inside an event */
        "0:0:144:60:64 end 480",
        /* a track chunk whose length runs past the end, its events whole */
        "0:0:144:60:64 480:0:128:60:0 end 480",
        /* a track chunk of length 0xFFFFFFFF */
        "0:0:144:60:64 480:0:128:60:0 end 480",
        /* a delta time of five bytes */
        "0:0:144:60:64 end 0",
        /* an endless delta time */
        "0:0:144:60:64 end 0",
        /* a meta length of five bytes */
        "0:0:144:60:64 end 0",
        /* a sysex length of five bytes */
        "0:0:144:60:64 end 0",
        /* a delta time cut by the end of the chunk */
        "0:0:144:60:64 end 0",
        /* a delta time and nothing after it */
        "0:0:144:60:64 end 480",
        /* a meta event cut after its status */
        "0:0:144:60:64 end 0",
        /* a meta event longer than its chunk */
        "0:0:144:60:64 end 0",
        /* a sysex longer than its chunk */
        "0:0:144:60:64 end 0",
        /* running status after a meta: it goes on over the meta event */
        "0:0:144:60:64 480:0:144:60:0 end 480",
        /* running status after a sysex (the exclusive goes before the note of its tick) */
        "0:1:0:0:0 0:0:144:60:64 480:0:144:60:0 end 480",
        /* a meta in running status after a meta */
        "refused: This MIDI file is damaged and no note of it can be read.",
        /* a data byte before any status */
        "refused: This MIDI file is damaged and no note of it can be read.",
        /* a system common status */
        "0:0:144:60:64 end 0",
        /* no track chunk: the events follow the header bare */
        "refused: This MIDI file is damaged and no note of it can be read.",
        /* an unknown chunk before the track */
        "0:0:144:60:64 480:0:128:60:0 end 480",
        /* an unknown chunk running past the end after the track */
        "0:0:144:60:64 480:0:128:60:0 end 480",
        /* a track chunk header cut short */
        "0:0:144:60:64 480:0:128:60:0 end 480",
    };
    smfdamage::ExpectResults(dump, expected);
}
