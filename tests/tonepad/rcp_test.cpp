// RCP and R36 files: reading every field and event kind, writing them back
// byte for byte, the time-base scaling, and what the format cannot hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "editcheck.h"
#include "filefixture.h"
#include "smfbuild.h"
#include "trackbuild.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

// One track with every kind of event record, at time base 48.
RcpSong EveryKind()
{
    RcpSong s;
    s.key = 0x1B; // three flats, minor
    s.numerator = 6;
    s.denominator = 8;
    s.tempo = 96;
    s.playBias = 0xFD; // -3
    RcpTrack t;
    t.rhythm = 0x85;
    t.portChannel = 0x23; // port C, channel 4
    t.keyShift = 0x7D;    // -3
    t.stepShift = 0xF6;   // -10
    t.mode = 1;
    t.memo = "Piano";
    t.records = {
        {0xF9, 0, 0, 0},                                     // repeat start
        {60, 24, 20, 100},                                   // note
        {0x98, 0, 10, 20}, {0xF7, 0, 0x41, 0x10}, {0xF7, 0, 0x42, 0xF7}, // exclusive
        {0x99, 2, 'a', 'b'}, {0xF7, 0, 'c', 'd'},            // external command
        {0xF6, 0, 'x', 'y'}, {0xF7, 0, 'z', 0xF7},           // comment of three characters
        {0xE6, 0, 0, 0},                                     // channel OFF
        {0xE6, 0, 3, 0},                                     // channel value 2
        {0xE7, 0, 96, 10},                                   // tempo, factor 96, graduation 10
        {0xEE, 0, 0x00, 0x00},                               // bend -8192
        {0xEE, 0, 0x7F, 0x7F},                               // bend 8191
        {0xEB, 12, 7, 100},                                  // control change
        {0xF5, 5, 0x1B, 0},                                  // key: three flats, minor; its step is not a time
        {0xF8, 3, 0, 0},                                     // repeat end, three times
        {0xFD, 0, 0, 0},                                     // measure end
        {0xFC, 0, 44, 0},                                    // same measure as measure 1, whose first event is at 44
        {62, 12, 255, 64},                                   // a note of the longest gate
    };
    s.tracks = {t, RcpTrack()};
    s.tracks[1].portChannel = 0xFF;
    s.tracks[1].records = {{64, 48, 40, 90}, {0xFD, 0, 0, 0}};
    return s;
}

} // namespace

TEST(TonepadRcp, ReadsTheHeaderTheTrackHeadersAndEveryEventKind)
{
    FileFixture f;
    ASSERT_EQ(f.ReadRcp(RcpFile(EveryKind())), 1);
    const SongData& s = f.m.song;
    EXPECT_EQ(s.timeBase, 480) << "a file at 48 is read at the song's time base";
    EXPECT_EQ(std::string(s.title, 9), "Test Song");
    EXPECT_EQ(std::string(s.memo[0]), "first memo line               ") << "28 bytes and two blanks";
    EXPECT_EQ(s.songTempo, 96);
    EXPECT_EQ(s.currentTempo, 96);
    EXPECT_EQ(s.playBias, -3);
    ASSERT_EQ(s.keys.size(), 1u);
    EXPECT_EQ(s.keys[0].sharps, -3);
    EXPECT_EQ(s.keys[0].minor, 1);
    ASSERT_EQ(s.metres.size(), 1u);
    EXPECT_EQ(s.metres[0].numerator, 6);
    EXPECT_EQ(s.metres[0].denominator, 8);
    EXPECT_EQ(s.busBlock[15], 0x4F);
    EXPECT_EQ(std::string(s.controlFileNames[1], 8), "CONTROL2");
    EXPECT_EQ(s.rhythmNames[31].note, 66);
    EXPECT_EQ(std::string(s.userExclusives[2].name, 5), "User2");
    EXPECT_EQ(s.userExclusives[2].data[0], 0x43);
    EXPECT_EQ(s.userExclusives[2].end, 0xF7);
    EXPECT_EQ(std::memcmp(s.headerText, kRcpIdentification, 30), 0);

    ASSERT_EQ(f.m.TrackCount(), 2);
    TrackRecord* t = f.Track(0);
    EXPECT_EQ(t->rhythmFlag, 0x80);
    EXPECT_EQ(t->rhythmRest, 5);
    EXPECT_EQ(t->port, 2);
    EXPECT_EQ(t->channel, 3);
    EXPECT_EQ(t->keyShift, -3);
    EXPECT_EQ(t->keyShiftOn, 1u);
    EXPECT_EQ(t->stepShift, -100) << "the step shift is scaled as every step is";
    EXPECT_EQ(t->mute, 1);
    EXPECT_EQ(std::string(t->memo, 5), "Piano");
    EXPECT_EQ(f.Track(1)->channel, 255);

    ASSERT_EQ(t->eventCount, 16);
    const SeqEvent& note = f.Event(0, 1);
    EXPECT_EQ(note.kind(), 60);
    EXPECT_EQ(note.step(), 240u);
    EXPECT_EQ(note.gate(), 200);
    EXPECT_EQ(note.velocity(), 100);
    EXPECT_EQ(f.Attached(0, 2), (Bytes{10, 20, 0x41, 0x10, 0x42, 0xF7, 0xF7}));
    EXPECT_EQ(f.Event(0, 3).step(), 20u);
    EXPECT_EQ(f.Text(0, 3), "abcd");
    EXPECT_EQ(f.Text(0, 4), "xyz") << "the padding of the last record is not part of the text";
    EXPECT_EQ(f.Event(0, 5).value1(), 255);
    EXPECT_EQ(f.Event(0, 6).value1(), 2);
    const SeqEvent& tempo = f.Event(0, 7);
    EXPECT_EQ(tempo.factor(), 96);
    EXPECT_EQ(tempo.graduation(), 10);
    EXPECT_EQ(tempo.tempo(), 144) << "96 x 96 / 64";
    EXPECT_EQ(f.Event(0, 8).bend(), -8192);
    EXPECT_EQ(f.Event(0, 9).bend(), 8191);
    EXPECT_EQ(f.Event(0, 10).step(), 120u);
    EXPECT_EQ(f.Event(0, 10).value1(), 7);
    EXPECT_EQ(f.Event(0, 11).keySharps(), -3);
    EXPECT_EQ(f.Event(0, 11).keyMinor(), 1);
    EXPECT_EQ(f.Event(0, 11).step(), 5u) << "a key event's step is not scaled";
    EXPECT_EQ(f.Event(0, 12).step(), 3u) << "repeat counts are not scaled";
    EXPECT_EQ(f.Event(0, 14).refMeasure(), 1) << "measure references are not scaled";
    EXPECT_EQ(f.Event(0, 15).gate(), 2550);
}

TEST(TonepadRcp, WritesBackWhatItReadByteForByte)
{
    for (uint8_t tb : {48, 96}) {
        SCOPED_TRACE(tb);
        RcpSong song = EveryKind();
        song.timeBase = tb;
        const Bytes file = RcpFile(song);
        FileFixture f;
        ASSERT_EQ(f.ReadRcp(file), 1);
        // Written at 48: a file at 48 comes back as it was.
        const Bytes written = f.WriteRcp();
        if (tb == 48) {
            EXPECT_EQ(written, file);
        } else {
            ASSERT_GT(written.size(), kRcpHeaderSize + kRcpTrackHeaderSize);
            EXPECT_EQ(written[448], 48);
            // The key event keeps its step at any time base.
            const size_t body = kRcpHeaderSize + kRcpTrackHeaderSize;
            int keys = 0;
            for (size_t at = body; at + 4 <= written.size(); at += 4)
                if (written[at] == 0xF5) {
                    ++keys;
                    EXPECT_EQ(written[at + 1], 5) << "the key event's step";
                    EXPECT_EQ(written[at + 2], 0x1B);
                }
            EXPECT_EQ(keys, 1);
        }
    }
}

// What an RCP file holds otherwise than the MIDI file the song was read
// from is said by the writer: the tempos as the song plays them (its whole
// tempo, 64ths of it), metres without their clicks, and texts that end at
// their first zero byte. A song of its own tempos and texts says nothing.
TEST(TonepadRcp, WhatTheFileHoldsOtherwiseThanTheMidiFileReadIsSaid)
{
    using std::string_view;
    smfbuild::Track t;
    t.tempo(0, 560000).tempo(1920, 300000).meta(0, 0x58, string_view("\x04\x02\x30\x08", 4));
    t.lyric(480, string_view("x\0y", 3)).marker(960, string_view("m\0", 2));
    t.note(0, 0, 60, 90, 480).note(1920, 0, 62, 90, 480);
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(smfbuild::File(1, 480, {t})), 1);
    f.notices.clear();
    f.m.approximations.clear();
    const Bytes rcp = f.WriteRcp();
    ASSERT_FALSE(rcp.empty());
    EXPECT_EQ(f.notices,
              (std::vector<std::string>{"1 text is cut at a zero byte it holds : an RCP file ends a text at its first "
                                        "zero byte."}));
    EXPECT_EQ(f.m.approximations,
              (std::vector<std::string>{
                  "1 metre mark comes back with 24 MIDI clocks a click and 8 32nd notes a quarter note for its own : "
                  "an RCP file holds a metre's numerator and denominator only.",
                  "2 tempos are held a little off, by at most 935 microseconds a quarter note (0.31 %) : an RCP file "
                  "holds its tempo in whole quarter notes a minute (107) and later tempos in 64ths of it.",
                  "1 text comes back without the zero bytes it ends with : an RCP file ends a text at its first zero "
                  "byte."}));

    FileFixture g;
    ASSERT_EQ(g.ReadRcp(rcp), 1);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < g.Track(0)->eventCount; ++i)
        if (g.Event(0, i).kind() == kKindComment)
            texts.push_back(g.Text(0, i));
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "m"}));
    ASSERT_FALSE(g.WriteRcp().empty());
    EXPECT_EQ(g.notices, std::vector<std::string>{});
    EXPECT_EQ(g.m.approximations, std::vector<std::string>{});
}

// A text of the file ends at its first NUL: what the records hold after it
// is no part of it (a MIDI file written from the song does not get it).
TEST(TonepadRcp, ACommentEndsAtItsFirstNul)
{
    RcpSong s;
    RcpTrack t;
    t.records = {{0xF6, 0, 'x', 0}, {0xF7, 0, 'g', 'h'}, {0xF6, 0, 0, 'y'}, {60, 48, 40, 90}};
    s.tracks = {t};
    FileFixture f;
    ASSERT_EQ(f.ReadRcp(RcpFile(s)), 1);
    EXPECT_EQ(f.Attached(0, 0), (Bytes{'x', 0}));
    EXPECT_EQ(f.Attached(0, 1), (Bytes{0}));
    std::vector<std::string> markers;
    const MidiFile back = ParseMidi(f.WriteSmf());
    ASSERT_GE(back.tracks.size(), 2u);
    for (const MidiEvent& e : back.tracks[1])
        if (e.isMeta(0x06))
            markers.push_back(e.text());
    EXPECT_EQ(markers, (std::vector<std::string>{"x", ""}));
}

TEST(TonepadRcp, TimeBaseOfTheFileAndOfTheSong)
{
    RcpSong s;
    RcpTrack t;
    t.records = {{60, 12, 10, 80}, {0xF8, 7, 0, 0}};
    s.tracks = {t};
    {
        s.timeBase = 120; // a file at another time base gives the song its own
        FileFixture f;
        ASSERT_EQ(f.ReadRcp(RcpFile(s)), 1);
        EXPECT_EQ(f.m.song.timeBase, 120);
        EXPECT_EQ(f.Event(0, 0).step(), 12u);
    }
    // A file at 48 is read at the setup's time base (480), whatever the
    // song before had: no step is rounded (at 120 a step of 12 would be 30,
    // a gate of 10 would be 25 and a step of 5 12.5).
    for (uint16_t before : {96, 120, 480}) {
        SCOPED_TRACE(before);
        s.timeBase = 48;
        FileFixture f;
        f.m.song.timeBase = before;
        ASSERT_EQ(f.ReadRcp(RcpFile(s)), 1);
        EXPECT_EQ(f.m.song.timeBase, 480);
        EXPECT_EQ(f.Event(0, 0).step(), 120u);
        EXPECT_EQ(f.Event(0, 0).gate(), 100);
        EXPECT_EQ(f.Event(0, 1).step(), 7u) << "a repeat count is no time";
    }
    {
        s.timeBase = 0;
        FileFixture f;
        EXPECT_EQ(f.ReadRcp(RcpFile(s)), 0);
    }
}

// A header tempo of 0 would stop every clock: the song plays at 120, and
// tempo changes are factors of that. A song that had another tempo before
// does not keep it.
TEST(TonepadRcp, ATempoByteOf0ReadsAs120)
{
    RcpSong s;
    s.tempo = 0;
    RcpTrack t;
    t.records = {{0xE7, 0, 96, 0}, {60, 48, 40, 100}};
    s.tracks = {t};
    FileFixture f;
    ASSERT_TRUE(f.m.SetSongTempo(90));
    ASSERT_EQ(f.ReadRcp(RcpFile(s)), 1);
    EXPECT_EQ(f.m.song.songTempo, 120);
    EXPECT_EQ(f.m.song.currentTempo, 120);
    EXPECT_EQ(f.Event(0, 0).tempo(), 180) << "96 x 120 / 64";
    const Bytes written = f.WriteRcp();
    ASSERT_GT(written.size(), 449u);
    EXPECT_EQ(written[449], 120);
}

// A file at 48 whose measure would be too long at the song's time base (40
// whole notes: 76800 steps at 480) is read at 48, as it was written, and
// writes back the same; a metre too long even at 48 is refused.
TEST(TonepadRcp, AMetreTooLongForTheSongsTimeBaseIsReadAt48)
{
    RcpSong s;
    s.numerator = 40;
    s.denominator = 1;
    RcpTrack t;
    t.records = {{60, 48, 40, 100}, {0xFD, 0, 0, 0}};
    s.tracks = {t};
    const Bytes file = RcpFile(s);
    FileFixture f;
    ASSERT_EQ(f.m.song.timeBase, 480);
    ASSERT_EQ(f.ReadRcp(file), 1) << (f.notices.empty() ? "" : f.notices.back());
    EXPECT_EQ(f.m.song.timeBase, 48);
    ASSERT_EQ(f.m.song.metres.size(), 1u);
    EXPECT_EQ(f.m.song.metres[0].numerator, 40);
    EXPECT_EQ(f.Event(0, 0).step(), 48u);
    EXPECT_EQ(f.WriteRcp(), file);

    s.numerator = 255; // 48960 steps at 48 still fit; 255 whole notes at 96 do not
    s.timeBase = 96;
    FileFixture g;
    EXPECT_EQ(g.ReadRcp(RcpFile(s)), 0);
    ASSERT_FALSE(g.notices.empty());
    EXPECT_NE(g.notices.back().find("Metre"), std::string::npos) << g.notices.back();
}

TEST(TonepadRcp, AStepShiftIsScaledBetweenTimeBasesLikeEveryStep)
{
    // Read: the file's shift at its time base becomes the song's.
    struct ReadCase {
        uint8_t fileTimeBase;
        uint16_t songTimeBase; // before the read (it has no say)
        uint8_t fileShift;
        int32_t songShift;
    } reads[] = {
        {48, 480, 1, 10},
        {48, 480, 6, 60},
        {48, 480, 0xF6, -100}, // -10
        {48, 96, 0x81, -1270}, // -127, read at 480 like every file at 48
        {120, 480, 7, 7},      // a file at 120 makes the song's time base 120
    };
    for (const ReadCase& c : reads) {
        SCOPED_TRACE(testing::Message() << int(c.fileTimeBase) << " " << int(c.fileShift));
        RcpSong s;
        s.timeBase = c.fileTimeBase;
        RcpTrack t;
        t.stepShift = c.fileShift;
        t.records = {{60, 12, 10, 80}};
        s.tracks = {t};
        FileFixture f;
        f.m.song.timeBase = c.songTimeBase;
        ASSERT_EQ(f.ReadRcp(RcpFile(s)), 1);
        EXPECT_EQ(f.Track(0)->stepShift, c.songShift);
    }
    // Written at 48: the size rounded up like a step, the sign kept.
    struct WriteCase {
        int32_t songShift;
        uint8_t fileShift;
    } writes[] = {{60, 6}, {-100, 0xF6}, {5, 1}, {-5, 0xFF}, {0, 0}, {1270, 127}};
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.songShift);
        FileFixture f;
        f.m.ClearSong(1);
        f.m.song.timeBase = 480;
        Fill(f.m, f.Track(0), Events("N60:480:400"));
        f.Track(0)->stepShift = c.songShift;
        Bytes b = f.WriteRcp();
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b[kRcpHeaderSize + 6], c.fileShift);
    }
}

TEST(TonepadRcp, StepsAreRoundedUpFromTheSongTimeSoThatMeasuresKeepTheirLength)
{
    FileFixture f;
    f.m.ClearSong(4);
    Fill(f.m, f.Track(0), Events("N60:1:1"));
    Fill(f.m, f.Track(1), Events("N60:11:11"));
    // Five quintuplet notes of 96 at 480 fill their two quarter notes (48
    // steps at 48) exactly, not 50.
    Fill(f.m, f.Track(2), Events("N62:96:90 N63:96:90 N64:96:90 N65:96:90 N66:96:90 FD"));
    f.m.song.timeBase = 480;
    Bytes b = f.WriteRcp();
    ASSERT_FALSE(b.empty());
    // The records of each track.
    std::vector<const uint8_t*> tracks;
    for (size_t at = kRcpHeaderSize; at + kRcpTrackHeaderSize <= b.size(); at += Le16(&b[at]))
        tracks.push_back(&b[at + kRcpTrackHeaderSize]);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0][1], 1) << "a step of 1 stays 1";
    EXPECT_EQ(tracks[1][1], 2) << "a step of 11 rounds up to 2";
    int sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += tracks[2][4 * i + 1];
    EXPECT_EQ(sum, 48) << "the quintuplets fill two quarter notes";
    EXPECT_EQ(tracks[2][2], 9) << "a gate of 90 at 480 rounds up to 9";

    // A song at 48 is written unchanged.
    FileFixture g;
    g.m.ClearSong(1);
    g.m.song.timeBase = 48;
    Fill(g.m, g.Track(0), Events("N60:7:5 N61:13:200"));
    Bytes c = g.WriteRcp();
    ASSERT_FALSE(c.empty());
    const uint8_t* ev = &c[kRcpHeaderSize + kRcpTrackHeaderSize];
    EXPECT_EQ((Bytes{ev, ev + 8}), (Bytes{60, 7, 5, 100, 61, 13, 200, 100}));
}

// A note rounded onto the step of a strike of its key while that key still
// sounds goes on from the sounding note (a rest takes its place): written
// as two strikes, the key would be struck twice at once. Its own strike is
// merged with the other, and said, unless it only carried the sounding
// note on (CarriesOn: a tie). Only a note of the same channel sounds the
// key; the same key on another channel is another instrument's note,
// struck on its own.
TEST(TonepadRcp, ANoteRoundedOntoASoundingKeyGoesOnFromItOnItsOwnChannelOnly)
{
    struct Case {
        const char* what;
        const char* events; // at time base 480, on channel 1
        int64_t merged;     // strikes merged with another
        std::vector<Note> back;
    } cases[] = {
        // Steps 1 and 5 both round up to step 1 of 48 (tick 10).
        {"the same key on channel 1, then on channel 2", "N0:1:0:0 N60:4:100 C:E6:0:1 N60:475:100:90", 0,
         {{0, 60, 100, 10, 100}, {1, 60, 90, 10, 100}}},
        {"the same key twice on channel 1", "N0:1:0:0 N60:4:100 N60:475:100:90", 1, {{0, 60, 100, 10, 100}}},
        {"the same key tied on channel 1", "N0:1:0:0 N60:4:8 N60:475:100:90", 0, {{0, 60, 100, 10, 100}}},
        {"the same key on channel 2, then back on channel 1",
         "C:E6:0:1 N0:1:0:0 N60:4:100 C:E6:0:0 N60:475:100:90", 0,
         {{1, 60, 100, 10, 100}, {0, 60, 90, 10, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        f.m.ClearSong(1);
        f.m.song.timeBase = 480;
        f.Track(0)->channel = 0;
        f.Track(0)->port = 0;
        f.Fill(0, c.events);
        StepRounding rounding;
        bool ok = false;
        EncodeRcpBody(f.m, f.Track(0), 1, true, nullptr, &ok, &rounding);
        ASSERT_TRUE(ok);
        EXPECT_EQ(rounding.merged, c.merged);
        const Bytes b = f.WriteRcp();
        ASSERT_FALSE(b.empty());
        FileFixture g;
        ASSERT_EQ(g.ReadRcp(b), 1);
        ASSERT_FALSE(g.SoundedNotes().empty());
        EXPECT_EQ(g.SoundedNotes()[0], c.back);
    }
}

TEST(TonepadRcp, LongStepsAndGatesAreCarriedOnSoundingTheSame)
{
    // 12/8 at 480: a measure is 2880 steps, 288 at 48, past a byte.
    FileFixture f;
    f.m.ClearSong(2);
    f.m.song.metres[0] = {12, 8, 0};
    Fill(f.m, f.Track(0), Events("N60:2880:2890 FD N0:100:0:0 N62:2780:2700 FD"));
    Fill(f.m, f.Track(1), Events("N48:0:6000 N52:2880:2890 FD N55:2880:2000 FD"));
    f.m.RecalcTrack(f.Track(0));
    f.m.RecalcTrack(f.Track(1));
    const auto sounded = f.SoundedNotes();
    Bytes b = f.WriteRcp();
    ASSERT_FALSE(b.empty());

    FileFixture g;
    ASSERT_EQ(g.ReadRcp(b), 1);
    EXPECT_EQ(g.SoundedNotes(), sounded);
    EXPECT_GT(g.Track(0)->eventCount, f.Track(0)->eventCount) << "rests and held notes were added";
}

TEST(TonepadRcp, WhatTheFormatCannotHoldIsRefusedWithTheReason)
{
    struct Case {
        const char* name;
        const char* events;
        void (*tweak)(Model&);
        const char* reason;
    } cases[] = {
        {"repeat count", "F9 N60:480:400 F8*300", nullptr, "repeat count above 255"},
        {"measure reference", "N60:480:400 FD FC1025", nullptr, "measure outside 1..1024"},
        {"note held into a repeat", "F9 N60:480:4800 F8*2", nullptr, "across a repeat"},
        {"note held past the end", "N60:480:4800", nullptr, "past the end of the track"},
        {"value", "C:EB:0:300:1", nullptr, "value above 255"},
        {"tempo", "N60:480:400", [](Model& m) { m.SetSongTempo(300); }, "tempo 300"},
        {"key shift", "N60:480:400", [](Model& m) { m.TrackByIndex(0)->keyShift = 70; }, "key shift"},
        {"step shift", "N60:480:400", [](Model& m) { m.TrackByIndex(0)->stepShift = 1290; }, "step shift"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture f;
        f.m.ClearSong(1);
        Fill(f.m, f.Track(0), Events(c.events));
        if (c.tweak)
            c.tweak(f.m);
        std::string refusal;
        EXPECT_TRUE(f.WriteRcp(&refusal).empty());
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    }
}

// A track's size field holds 16 bits; past 65535 bytes its two low bits
// (always 0 for a size, which is a multiple of 4) carry bits 16-17.
TEST(TonepadRcp, ATrackPast64KbKeepsBits16And17InTheLowBitsOfItsSize)
{
    FileFixture f;
    f.m.ClearSong(2);
    f.m.song.timeBase = 48;
    // 16373 notes and the header and end record make 65540 bytes.
    std::string many;
    for (int i = 0; i < 16373; ++i)
        many += 'N' + std::to_string(40 + i % 40) + ':' + std::to_string(1 + i % 7) + ":1 ";
    Fill(f.m, f.Track(0), Events(many + "FD"));
    Fill(f.m, f.Track(1), Events("N60:48:40 FD"));
    f.m.RecalcTrack(f.Track(0));
    const auto sounded = f.SoundedNotes();
    Bytes b = f.WriteRcp();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(Le16(&b[kRcpHeaderSize]), (65544 & 0xFFFC) | 1) << "65544 = 0x10008";
    EXPECT_EQ(RcpTrackSize(&b[kRcpHeaderSize]), 65544u);
    ASSERT_EQ(b.size(), kRcpHeaderSize + 65544 + kRcpTrackHeaderSize + 12) << "the second track follows it";

    FileFixture g;
    g.m.setup.timeBase = 48;
    ASSERT_EQ(g.ReadRcp(b), 1) << (g.notices.empty() ? "" : g.notices.back());
    EXPECT_EQ(g.Track(0)->eventCount, 16374);
    EXPECT_EQ(g.Track(1)->eventCount, 2) << "the second track is found behind the first";
    EXPECT_EQ(g.SoundedNotes(), sounded);
    EXPECT_EQ(g.WriteRcp(), b);

    // Past 262140 bytes even that cannot state the size: refused. Exclusives
    // of 200 bytes take 101 records each.
    FileFixture h;
    h.m.ClearSong(1);
    std::vector<uint8_t> message{0, 0, 0x41};
    message.resize(201, 0x10);
    message.push_back(0xF7);
    for (int i = 0; i < 650; ++i) {
        SeqEvent* e = h.m.EventAt(h.Track(0), i);
        e->clear();
        e->setKind(kKindTrackExclusive);
        ASSERT_TRUE(h.m.AttachBytes(*e, message));
    }
    std::string refusal;
    EXPECT_TRUE(h.WriteRcp(&refusal).empty());
    EXPECT_NE(refusal.find("262140 bytes"), std::string::npos) << refusal;
}

namespace {

// The same-measure records of the first track of an RCP file: the measure
// each names (from 0) and the offset it gives, with the offset at which each
// measure of the track really starts, counted over the records as a reader
// walks them (MeasureWalk).
struct SameMeasureRecords {
    struct Record {
        size_t at; // offset of the record from the start of the track
        int measure;
        size_t offset;
    };
    std::vector<Record> records;
    std::vector<size_t> measureStarts;
};

SameMeasureRecords SameMeasuresOf(const Bytes& file)
{
    SameMeasureRecords out;
    const uint8_t* t = &file[kRcpHeaderSize];
    const size_t size = Le16(t);
    MeasureWalk walk(kRcpTrackHeaderSize);
    for (size_t at = kRcpTrackHeaderSize; at + 4 < size; at += 4) {
        const uint8_t* r = t + at;
        if (walk.take(r[0], at, at + 4))
            out.records.push_back({at, r[1] | (r[2] & 3) << 8, static_cast<size_t>((r[2] & 0xFC) | r[3] << 8)});
    }
    out.measureStarts = walk.starts;
    return out;
}

} // namespace

// A same-measure record names its measure by a 10-bit number and by the
// offset of the measure's first event, which is what other readers jump to.
TEST(TonepadRcp, SameMeasureRecordsNameTheirMeasureByNumberAndByOffset)
{
    FileFixture f;
    f.m.ClearSong(1);
    f.m.song.timeBase = 48;
    // 310 measures of a note; measure 3 with a step too long for a byte
    // (carried on by rests) and measure 100 closed by a reference of its own.
    std::string events;
    for (int m = 1; m <= 310; ++m) {
        const std::string note = 'N' + std::to_string(40 + m % 50);
        if (m == 3)
            events += note + ":600:40 FD ";
        else if (m == 100)
            events += note + ":48:40 FC2 ";
        else
            events += note + ":48:40 FD ";
    }
    events += "FC1 FC255 FC300 FC700";
    Fill(f.m, f.Track(0), Events(events));
    f.m.RecalcTrack(f.Track(0));
    const auto sounded = f.SoundedNotes();
    const Bytes file = f.WriteRcp();
    ASSERT_FALSE(file.empty());

    const SameMeasureRecords same = SameMeasuresOf(file);
    ASSERT_EQ(same.records.size(), 5u);
    const int named[] = {1, 0, 254, 299, 699};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(named[i] + 1);
        const auto& r = same.records[i];
        EXPECT_EQ(r.measure, named[i]);
        ASSERT_LT(static_cast<size_t>(r.measure), same.measureStarts.size());
        EXPECT_EQ(r.offset, same.measureStarts[static_cast<size_t>(r.measure)]) << "its first event";
    }
    EXPECT_EQ(same.records[1].offset, kRcpTrackHeaderSize);
    // Measure 700 is not there: the reference plays from the track's first
    // event, and that is where it points. Its number is kept.
    EXPECT_EQ(same.records[4].measure, 699);
    EXPECT_EQ(same.records[4].offset, kRcpTrackHeaderSize);
    EXPECT_GT(same.records[3].offset, 4u * 300) << "past the records of the rests";

    // Read back, the references play the measures they name.
    FileFixture g;
    g.m.setup.timeBase = 48;
    ASSERT_EQ(g.ReadRcp(file), 1);
    EXPECT_EQ(g.SoundedNotes(), sounded);
    EXPECT_EQ(g.WriteRcp(), file);

    // A reader goes where the offset says, when it lands on a measure's
    // first event: a record naming measure 6 by number and measure 255 by
    // offset plays measure 255. An offset of 0 (as older files of ours
    // hold) leaves the number to say it: all ten bits of it.
    Bytes other = file;
    uint8_t* byOffset = &other[kRcpHeaderSize + same.records[2].at];
    byOffset[1] = 5;
    byOffset[2] &= 0xFC;
    uint8_t* byNumber = &other[kRcpHeaderSize + same.records[3].at];
    byNumber[2] &= 3;
    byNumber[3] = 0;
    FileFixture h;
    h.m.setup.timeBase = 48;
    ASSERT_EQ(h.ReadRcp(other), 1);
    EXPECT_EQ(h.SoundedNotes(), sounded);
    const int32_t count = h.Track(0)->eventCount;
    EXPECT_EQ(h.Event(0, count - 3).refMeasure(), 255);
    EXPECT_EQ(h.Event(0, count - 2).refMeasure(), 300);
    EXPECT_EQ(h.Event(0, count - 1).refMeasure(), 700);
}

TEST(TonepadRcp, MemoLinesAreCutAtACharacterBoundary)
{
    FileFixture f;
    f.m.ClearSong(1);
    // 27 letters and a double-byte character that would be cut in half.
    std::memcpy(f.m.song.memo[3], "ABCDEFGHIJKLMNOPQRSTUVWXYZa\x82\xA0 ", 30);
    Bytes b = f.WriteRcp();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[96 + 28 * 3]), 28), "ABCDEFGHIJKLMNOPQRSTUVWXYZa ");
}

TEST(TonepadRcp, LoadIntoTracks19OnAndAppend)
{
    RcpSong s;
    RcpTrack t;
    t.portChannel = 0x05;
    t.memo = "File";
    t.records = {{60, 48, 40, 90}};
    s.tracks = {t, t};

    FileFixture f;
    f.m.ClearSong(36);
    ASSERT_EQ(f.ReadRcp(RcpFile(s), kReadTracks19), 1);
    EXPECT_EQ(f.m.TrackCount(), 36) << "tracks 19 and 20 take the file's tracks";
    EXPECT_EQ(f.Track(18)->eventCount, 1);
    EXPECT_EQ(f.Track(18)->channel, 5);
    EXPECT_EQ(f.Track(19)->eventCount, 1);
    EXPECT_EQ(f.Track(0)->eventCount, 0);

    FileFixture g;
    g.m.ClearSong(1);
    Fill(g.m, g.Track(0), Events("N50:480:400"));
    g.Track(0)->channel = 9;
    ASSERT_EQ(g.ReadRcp(RcpFile(s), kReadAppend), 1);
    EXPECT_EQ(g.m.TrackCount(), 2) << "the song is made as long as the file";
    ASSERT_EQ(g.Track(0)->eventCount, 2);
    EXPECT_EQ(g.Event(0, 0).kind(), 50);
    EXPECT_EQ(g.Event(0, 1).kind(), 60);
    EXPECT_EQ(g.Track(0)->channel, 9) << "an append keeps the track's header values";
}

// Tracks read into a song ("LOAD(19-36)", "APPEND") take the song's time
// base: only one that holds the file's steps exactly, else nothing is read.
TEST(TonepadRcp, TracksReadIntoASongNeedATimeBaseThatHoldsTheirStepsExactly)
{
    RcpSong s;
    RcpTrack t;
    t.records = {{60, 5, 3, 90}, {62, 48, 40, 90}};
    s.tracks = {t};
    struct Case {
        uint16_t songTimeBase;
        int read;
        uint32_t step; // of the first note
    } cases[] = {{480, 1, 50}, {96, 1, 10}, {48, 1, 5}, {120, 0, 0}, {60, 0, 0}};
    for (const Case& c : cases) {
        for (int type : {kReadTracks19, kReadAppend}) {
            SCOPED_TRACE(testing::Message() << c.songTimeBase << (type == kReadAppend ? " append" : " tracks 19 on"));
            FileFixture f;
            f.m.ClearSong(18);
            f.m.song.timeBase = c.songTimeBase;
            ASSERT_EQ(f.ReadRcp(RcpFile(s), type), c.read);
            EXPECT_EQ(f.m.song.timeBase, c.songTimeBase);
            const int target = type == kReadAppend ? 0 : 18;
            if (c.read) {
                EXPECT_EQ(f.Event(target, 0).step(), c.step);
                EXPECT_TRUE(f.notices.empty());
            } else {
                ASSERT_EQ(f.notices.size(), 1u);
                EXPECT_EQ(f.notices[0], Format("Not Supported Time Base 48 : the song's time base %u cannot hold its "
                                               "steps exactly.", c.songTimeBase));
                EXPECT_EQ(f.Track(0)->eventCount, 0) << "nothing is read";
                EXPECT_EQ(f.m.TrackCount(), 18);
            }
        }
    }
}

TEST(TonepadRcp, AParkedSameMeasureReferenceIsSavedAsTheEmptyMeasureItPlays)
{
    // P: a reference whose measure the editor deleted (parked at 9998 with
    // the old number 2 in its step). It plays as an empty measure; the files
    // hold it as one, so that the song saves, plays the same when read back,
    // and the reference behind it still names its measure.
    struct Case {
        const char* what;
        const char* track;
        const char* back;
    } cases[] = {
        {"after a measure end", "N60:48:40 FD N62:48:40 FD P N64:48:40 FD FC4 N65:48:40 FD",
         "N60:48:40:100 FD N62:48:40:100 FD FD N64:48:40:100 FD FC4 N65:48:40:100 FD"},
        {"closing the open measure", "N60:48:40 P N62:48:40 FD FC3",
         "N60:48:40:100 FD FD N62:48:40:100 FD FC3"},
        {"first in the track", "P N62:48:40 FD FC2", "FD N62:48:40:100 FD FC2"},
    };
    for (const Case& c : cases) {
        for (bool rcp : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (rcp ? " RCP" : " G36"));
            FileFixture f;
            f.m.song.timeBase = 48;
            f.m.AddTracks(1);
            std::string events = c.track;
            const size_t at = events.find('P');
            const int32_t parked = static_cast<int32_t>(std::count(events.begin(), events.begin() + at, ' '));
            events.replace(at, 1, "FC2");
            TrackRecord* t = Fill(f.m, f.Track(0), Events(events));
            f.m.EventIfAny(t, parked)->setWide(kParkedMeasure); // the step keeps the old number
            f.m.RecalcTrack(t);
            const auto sounded = f.SoundedNotes();
            const int32_t measures = f.m.MeasureCount(t);

            std::string why;
            const Bytes file = rcp ? f.WriteRcp(&why) : f.WriteG36(&why);
            ASSERT_FALSE(file.empty()) << why;
            FileFixture g;
            g.m.setup.timeBase = 48; // an RCP file at 48 is read at it
            ASSERT_EQ(rcp ? g.ReadRcp(file) : g.ReadG36(file), 1);
            EXPECT_EQ(Dump(g.m, g.Track(0)), c.back);
            EXPECT_EQ(g.m.MeasureCount(g.Track(0)), measures);
            EXPECT_EQ(g.SoundedNotes(), sounded);
        }
    }
}
