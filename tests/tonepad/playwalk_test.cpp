// The sequencer walk of playback: what it plays, tick by tick, against the
// MIDI file the same song converts to; the note-off table, mute, tempo, the
// play filter, the level meter and the channel-state changes of the play
// monitor.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "filefixture.h"
#include "smfbuild.h"
#include "trackbuild.h"
#include "tonepad/model/playwalk.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

std::string NoteText(uint32_t tick, int status, int note, int velocity)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u:%02X:%d:%d", tick, status, note, velocity);
    return buf;
}

std::string Hex(int kind)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", kind);
    return buf;
}

struct WalkSong : FileFixture {
    explicit WalkSong(int tracks) { m.ClearSong(tracks); }

    int IndexOf(const TrackRecord* t)
    {
        for (int i = 0; i < m.TrackCount(); ++i)
            if (Track(i) == t)
                return i;
        return -1;
    }

    // The notes of every track as the file has them (note-offs are note-ons
    // of velocity 0).
    std::vector<std::vector<std::string>> FileNotes()
    {
        MidiFile f = ParseMidi(WriteSmf());
        std::vector<std::vector<std::string>> out;
        for (size_t t = 1; t < f.tracks.size(); ++t) {
            out.emplace_back();
            for (const MidiEvent& e : f.tracks[t])
                if ((e.status() & 0xF0) == 0x90)
                    out.back().push_back(NoteText(e.tick, e.status(), e.bytes[1], e.bytes[2]));
        }
        return out;
    }

    // Walks the whole song with the clock far ahead; the notes each track
    // hands to its device, and the number of steps the walk took.
    std::vector<std::vector<std::string>> WalkNotes(int64_t* steps = nullptr)
    {
        SequencerWalk w(m);
        std::vector<std::vector<std::string>> out(static_cast<size_t>(m.TrackCount()));
        w.deviceTap = [&](const DeviceEvent& e) {
            if (IsNote(e.event.kind()))
                out[static_cast<size_t>(IndexOf(e.track))].push_back(
                    NoteText(static_cast<uint32_t>(e.tick), 0x90 | e.channel, e.event.kind(), e.event.velocity()));
        };
        w.Start();
        w.playClock = std::numeric_limits<int32_t>::max() - 1;
        int64_t n = 0;
        while (w.PlayStep() != 27) {
            if (++n > 1000000) {
                ADD_FAILURE() << "the walk does not end";
                break;
            }
        }
        if (steps)
            *steps = n;
        EXPECT_TRUE(m.song.noteOffs.empty()) << "no note is left waiting";
        for (int i = 0; i < m.TrackCount(); ++i)
            EXPECT_EQ(Track(i)->cursor.sounding, 0) << "track " << i + 1 << " still sounds";
        return out;
    }
};

} // namespace

TEST(PlayWalk, PlaysWhatTheMidiFileOfTheSongHoldsTickForTick)
{
    WalkSong s(4);
    // Track 1: a measure, a repeated measure with a note struck again while
    // it sounds, a reference to measure 1, nested repeats, a long last note.
    s.Fill(0, "N60:480:450 N62:480:450 N64:480:450 N65:480:480 FD "
              "F9 N67:240:600 N67:720:400 N69:960:1000 FD F8*3 "
              "FC1 "
              "F9 N72:240:100 F9 N74:120:60 F8*2 F8*2 N76:960:900 FD "
              "N48:1920:1900 FD");
    // Track 2: key shift and play bias, a note they push past 127, a
    // channel change to port B channel 3 in the middle, a chord.
    s.m.song.playBias = 1;
    s.Track(1)->keyShift = 12;
    s.Fill(1, "N50:480:400 N120:480:400 C:E6:0:18 N52:0:960:90 N55:0:960:80 N59:960:960:70 FD "
              "F9 N40:240:200 F8*4 FD");
    // Track 3: starts a beat late (ST+), rests among its notes.
    s.Track(2)->stepShift = 240;
    s.Fill(2, "N70:240:0 N71:480:470 N72:480:470:0 N73:960:2000 FD FC2 FD");
    // Track 4 (channel 4): a tempo change that doubles the tempo, then notes.
    s.Tempo(3, 0, 128, 0);
    s.Fill(3, "N80:480:480 N80:480:480 FD");

    const auto file = s.FileNotes();
    const auto walked = s.WalkNotes();
    ASSERT_EQ(file.size(), walked.size());
    for (size_t t = 0; t < file.size(); ++t)
        EXPECT_EQ(walked[t], file[t]) << "track " << t + 1;
    // What the song plays out, so that the comparison is not empty.
    // 4 notes, 3 passes of 3 (the note struck again while it sounds is
    // struck again), measure 1 again, 2 passes of 1 + 2, and 2 more: 25
    // notes, each on and off.
    EXPECT_EQ(walked[0].size(), 50u);
    EXPECT_EQ(walked[1].front(), NoteText(0, 0x91, 63, 100)) << "key shift 12 and bias 1";
    EXPECT_EQ(walked[1][2], NoteText(960, 0x92, 65, 90)) << "after the channel change";
    EXPECT_EQ(walked[2].front(), NoteText(480, 0x92, 72, 100)) << "a beat late, after a rest; bias 1";
}

TEST(PlayWalk, EndlessEmptyAndSelfReferringStructuresEndAsTheFileEndsThem)
{
    WalkSong s(1);
    // An endless repeat with notes (played once, as in the file), an empty
    // endless repeat, a measure that refers to itself, a repeat of no time
    // taken a thousand times.
    s.Fill(0, "N60:480:400 F9 N62:480:400 F8*0 F9 FD F8*0 FD FC3 F9 C:EB:0:7:100 F8*1000 N64:480:400 FD");
    int64_t steps = 0;
    const auto walked = s.WalkNotes(&steps);
    EXPECT_EQ(walked, s.FileNotes());
    EXPECT_EQ(walked[0].size(), 6u);
    EXPECT_LE(steps, 3 * 480 + 1) << "one tick a step, up to the song's end";
}

// A key struck again while it sounds ends the sounding note there and is
// struck anew, as the MIDI file of the song has it; a strike that only
// carries the note on (it sounds at most a step of time base 48 past it: a
// tie) goes on to the later end, struck once.
TEST(PlayWalk, AKeyStruckAgainWhileItSoundsIsStruckAgainUnlessItIsTied)
{
    struct Case {
        const char* events;
        std::vector<std::string> sent;
    } cases[] = {
        {"N60:240:600 N60:720:400 FD",
         {NoteText(0, 0x90, 60, 100), NoteText(240, 0x90, 60, 0), NoteText(240, 0x90, 60, 100),
          NoteText(640, 0x90, 60, 0)}},
        {"N60:240:250 N60:720:400 FD", {NoteText(0, 0x90, 60, 100), NoteText(640, 0x90, 60, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        WalkSong s(1);
        s.Fill(0, c.events);
        SequencerWalk w(s.m);
        std::vector<std::string> sent;
        w.deviceTap = [&](const DeviceEvent& e) {
            sent.push_back(
                NoteText(static_cast<uint32_t>(e.tick), 0x90 | e.channel, e.event.kind(), e.event.velocity()));
        };
        w.Start();
        w.playClock = 300;
        while (w.PlayStep() != 0) {
        }
        EXPECT_EQ(w.playTick, 301) << "never ahead of the clock";
        ASSERT_EQ(s.m.song.noteOffs.size(), 1u);
        EXPECT_EQ(s.m.song.noteOffs[0].offTime, 640);
        w.playClock = 2000;
        while (w.PlayStep() == -1) {
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(s.FileNotes()[0], c.sent) << "as the MIDI file of the song has it";
    }
}

// Two notes of one key struck at one tick are two notes of the song (a
// conversion keeps both): each is struck and each ends at its own gate, as
// the MIDI file has them. A strike at a later tick still goes on.
TEST(PlayWalk, TwoNotesOfOneKeyStruckAtOneTickAreEachPlayedAndEachEnded)
{
    WalkSong s(1);
    s.Fill(0, "N60:0:480:100 N60:960:240:90 N60:0:960:70 N60:240:240:60 FD");
    const auto walked = s.WalkNotes();
    EXPECT_EQ(walked[0], (std::vector<std::string>{NoteText(0, 0x90, 60, 100), NoteText(0, 0x90, 60, 90),
                                                   NoteText(240, 0x90, 60, 0), NoteText(480, 0x90, 60, 0),
                                                   NoteText(960, 0x90, 60, 70), NoteText(960, 0x90, 60, 60),
                                                   NoteText(1200, 0x90, 60, 0), NoteText(1920, 0x90, 60, 0)}));
    EXPECT_EQ(walked, s.FileNotes());
}

// A note that goes on from two of one key struck at one tick (each carried
// over a bar line) goes on from one of them, and a third strike while both
// sound ends one of them: the other still ends, and nothing is left
// sounding.
TEST(PlayWalk, ANoteThatGoesOnFromTwoOfOneKeyLeavesNeitherSounding)
{
    struct Case {
        const char* events;
        size_t sent; // note-ons and note-offs, as many of each
    } cases[] = {
        {"N0:470:0:0 N60:0:11 N60:10:11:90 FD N60:0:5 N60:10:15:90 FD", 4},
        {"N60:0:100 N60:20:60:90 N60:80:50:80", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        WalkSong s(1);
        s.Fill(0, c.events);
        const auto walked = s.WalkNotes();
        EXPECT_EQ(walked, s.FileNotes());
        ASSERT_EQ(walked[0].size(), c.sent);
    }
}

// A MIDI file whose keys are struck again while they sound, loaded into the
// editor and played: each attack is heard, where it falls.
TEST(PlayWalk, AMidiFileWithKeysStruckAgainWhileTheySoundPlaysEveryAttack)
{
    smfbuild::Track t;
    t.note(0, 0, 60, 100, 960).note(480, 0, 60, 90, 960).note(1440, 0, 62, 100, 960).note(2160, 0, 62, 80, 240);
    WalkSong s(0);
    ASSERT_EQ(s.ReadSmf(smfbuild::File(1, 480, {t})), 1);
    const auto played = s.WalkNotes();
    std::vector<std::string> struck;
    for (const std::string& n : played[0])
        if (n.substr(n.rfind(':')) != ":0")
            struck.push_back(n);
    EXPECT_EQ(struck, (std::vector<std::string>{NoteText(0, 0x90, 60, 100), NoteText(480, 0x90, 60, 90),
                                                NoteText(1440, 0x90, 62, 100), NoteText(2160, 0x90, 62, 80)}));
}

// Three tracks strike chords of a dozen notes together, each ending exactly
// where the next begins, with programs and controllers among them: at each
// tick every note that ends there ends first, in the order the notes began,
// then each track in turn hands over its events in its own order.
TEST(PlayWalk, AtOneTickEndingNotesGoFirstThenEachTrackInItsOrder)
{
    WalkSong s(3);
    // The keys of each chord in a mixed order, so that any sorting shows.
    auto chord = [](int base, int velocity) {
        std::string text;
        for (int k = 0; k < 12; ++k)
            text += 'N' + std::to_string(base + (k * 5) % 12) + (k == 11 ? ":480:480:" : ":0:480:") +
                    std::to_string(velocity) + " ";
        return text;
    };
    s.Fill(0, chord(60, 100) + chord(60, 90) + "FD");
    s.Fill(1, "C:EC:0:5 " + chord(40, 80) + "C:EC:0:6 C:EB:0:7:90 " + chord(40, 70) + "FD");
    s.Fill(2, chord(72, 60) + "C:EB:0:10:20 " + chord(84, 50) + "FD");

    SequencerWalk w(s.m);
    std::vector<std::string> sent;
    w.deviceTap = [&](const DeviceEvent& e) {
        const int track = s.IndexOf(e.track) + 1;
        if (IsNote(e.event.kind()))
            sent.push_back(NoteText(static_cast<uint32_t>(e.tick), 0x90 | e.channel, e.event.kind(),
                                    e.event.velocity()) + " track " + std::to_string(track));
        else
            sent.push_back(std::to_string(e.tick) + ":C:" + Hex(e.event.kind()) + ":" + std::to_string(e.event.step()) +
                           ":" + std::to_string(e.event.value1()) + ":" + std::to_string(e.event.value2()) +
                           " track " + std::to_string(track));
    };
    w.Start();
    w.playClock = 2000;
    while (w.PlayStep() == -1) {
    }

    std::vector<std::string> expected;
    auto notes = [&](uint32_t tick, int track, int base, int velocity) {
        for (int k = 0; k < 12; ++k)
            expected.push_back(NoteText(tick, 0x90 | (track - 1), base + (k * 5) % 12, velocity) + " track " +
                               std::to_string(track));
    };
    notes(0, 1, 60, 100);
    expected.push_back("0:C:EC:0:5:0 track 2");
    notes(0, 2, 40, 80);
    notes(0, 3, 72, 60);
    // 480: the three chords end, as they began; then track 1 strikes its
    // chord again, track 2 changes its program and volume before its
    // chord, track 3 its pan.
    notes(480, 1, 60, 0);
    notes(480, 2, 40, 0);
    notes(480, 3, 72, 0);
    notes(480, 1, 60, 90);
    expected.push_back("480:C:EC:0:6:0 track 2");
    expected.push_back("480:C:EB:0:7:90 track 2");
    notes(480, 2, 40, 70);
    expected.push_back("480:C:EB:0:10:20 track 3");
    notes(480, 3, 84, 50);
    notes(960, 1, 60, 0);
    notes(960, 2, 40, 0);
    notes(960, 3, 84, 0);
    size_t same = 0;
    while (same < sent.size() && same < expected.size() && sent[same] == expected[same])
        ++same;
    EXPECT_TRUE(same == sent.size() && same == expected.size())
        << "the first difference is at event " << same << " of " << sent.size() << ": sent "
        << (same < sent.size() ? sent[same] : "nothing") << ", expected "
        << (same < expected.size() ? expected[same] : "nothing");
    EXPECT_EQ(expected.size(), 4u + 3 * 2 * 12 * 2) << "dozens of notes at each tick";
}

TEST(PlayWalk, MutedTracksSoundNothingUnlessTheOptionSaysSo)
{
    struct Case {
        const char* what;
        uint16_t mute;
        int32_t option6;
        size_t notesSent;
    };
    const Case cases[] = {
        {"Play", 0, 0, 2}, {"Mute", 1, 0, 0}, {"Mute, option 6", 1, 1, 2}, {" Mix", 2, 0, 2}, {" REC", 3, 0, 2},
    };
    for (const Case& c : cases) {
        WalkSong s(1);
        s.Fill(0, "N60:480:400 FD");
        s.Track(0)->mute = c.mute;
        s.m.setup.playOptions[6] = c.option6;
        SequencerWalk w(s.m);
        size_t sent = 0;
        int32_t loudest = 0;
        w.deviceTap = [&](const DeviceEvent&) { ++sent; };
        w.Start();
        w.playClock = 10;
        while (w.PlayStep() == -1)
            loudest = std::max(loudest, s.Track(0)->cursor.level);
        EXPECT_EQ(sent, c.notesSent == 0 ? 0u : 1u) << c.what;
        EXPECT_EQ(loudest > 0, c.notesSent != 0) << c.what << ": the level meter";
    }
}

TEST(PlayWalk, ATempoChangeShowsItsTempoAtOnce)
{
    WalkSong s(1);
    s.Tempo(0, 480, 128, 0);
    s.Fill(0, "N60:480:400 FD");
    SequencerWalk w(s.m);
    w.Start();
    w.playFlags = 0;
    w.PlayStep();
    EXPECT_EQ(s.m.song.currentTempo, 240);
    EXPECT_TRUE(w.playFlags & kPlayTempo);
}

TEST(PlayWalk, KeyInTypesItsValueOnlyOnATrackWithAChannel)
{
    for (uint16_t channel : {uint16_t{3}, uint16_t{255}}) {
        WalkSong s(1);
        s.Track(0)->channel = channel;
        s.Fill(0, "C:E5:0:126 N60:480:400 FD");
        SequencerWalk w(s.m);
        std::vector<uint16_t> typed;
        w.keyIn = [&](uint16_t k) { typed.push_back(k); };
        w.Start();
        w.PlayStep();
        EXPECT_EQ(typed, channel == 255 ? std::vector<uint16_t>{} : std::vector<uint16_t>{126}) << channel;
    }
}

TEST(PlayWalk, ThePlayFilterKeepsItsKindsFromTheDevices)
{
    WalkSong s(1);
    s.Fill(0, "C:EB:0:7:100 C:EC:0:5 C:ED:0:60:20 C:EA:0:30 W:EE:0:-200 N60:480:400 FD");
    s.m.settings.playFilter[1] = 1; // control change
    s.m.settings.playFilter[0] = 1; // poly (key) after touch
    SequencerWalk w(s.m);
    std::vector<int> kinds;
    w.deviceTap = [&](const DeviceEvent& e) { kinds.push_back(e.event.kind()); };
    w.Start();
    w.PlayStep();
    EXPECT_EQ(kinds, (std::vector<int>{0xEC, 0xEA, 0xEE, 60}));
    EXPECT_EQ(s.Track(0)->cursor.volume, 100) << "the monitor still shows the track's state";
}

TEST(PlayWalk, TheLevelFallsEveryFortyEighthOfAQuarterNote)
{
    WalkSong s(1);
    s.Fill(0, "N60:1920:1900:100 FD");
    SequencerWalk w(s.m);
    w.Start();
    w.playClock = 100;
    while (w.PlayStep() != 0) {
    }
    EXPECT_EQ(s.Track(0)->cursor.level, 90) << "ticks 10, 20, ... 100 at time base 480";
}

TEST(PlayWalk, EndingEveryNoteLeavesNothingSounding)
{
    WalkSong s(2);
    s.Fill(0, "N60:0:1900 N64:1920:1900 FD");
    s.Fill(1, "N40:1920:1900 FD");
    SequencerWalk w(s.m);
    int offs = 0;
    w.deviceTap = [&](const DeviceEvent& e) { offs += IsNote(e.event.kind()) && e.event.velocity() == 0; };
    w.Start();
    w.playClock = 500;
    while (w.PlayStep() != 0) {
    }
    EXPECT_EQ(w.PortSum(0), 3);
    w.EndAllNotes();
    EXPECT_EQ(offs, 3);
    EXPECT_EQ(w.PortSum(0), 0);
    EXPECT_TRUE(s.m.song.noteOffs.empty());
}

TEST(PlayWalk, ChannelStateChangesOfTheMonitorKeepToTheirRanges)
{
    struct Case {
        const char* what;
        int param;
        int d;
        std::function<void(TrackCursor&)> before;
        std::function<bool(const TrackCursor&)> after;
        int sent; // events handed to the device
    };
    const Case cases[] = {
        {"OFF + 1 is A 1", kParamChannel, 1, [](TrackCursor& c) { c.channel = 255; },
         [](const TrackCursor& c) { return c.port == 0 && c.channel == 0; }, 0},
        {"OFF - 1 is D16", kParamChannel, -1, [](TrackCursor& c) { c.channel = 255; },
         [](const TrackCursor& c) { return c.port == 3 && c.channel == 15; }, 0},
        {"D16 + 1 is OFF", kParamChannel, 1, [](TrackCursor& c) { c.port = 3; c.channel = 15; },
         [](const TrackCursor& c) { return c.channel == 255 && c.port == 0; }, 0},
        {"A16 + 1 is B 1", kParamChannel, 1, [](TrackCursor& c) { c.channel = 15; },
         [](const TrackCursor& c) { return c.port == 1 && c.channel == 0; }, 0},
        {"bank 127 + 1 is 0", kParamBank, 1, [](TrackCursor& c) { c.bank = 127; },
         [](const TrackCursor& c) { return c.bank == 0; }, 1},
        {"program 0 - 1 is 127", kParamProgram, -1, [](TrackCursor& c) { c.program = 0; },
         [](const TrackCursor& c) { return c.program == 127; }, 1},
        {"bend -8192 - 1 stays", kParamBend, -1, [](TrackCursor& c) { c.bend = -8192; },
         [](const TrackCursor& c) { return c.bend == -8192; }, 1},
        {"bend + 1 is 128 more", kParamBend, 1, [](TrackCursor& c) { c.bend = 100; },
         [](const TrackCursor& c) { return c.bend == 228; }, 1},
        {"volume 127 + 1 stays", kParamVolume, 1, [](TrackCursor& c) { c.volume = 127; },
         [](const TrackCursor& c) { return c.volume == 127; }, 1},
        {"pan 0 - 1 stays", kParamPan, -1, [](TrackCursor& c) { c.pan = 0; },
         [](const TrackCursor& c) { return c.pan == 0; }, 1},
        {"pedal + 1", kParamPedal, 1, [](TrackCursor& c) { c.pedal = 0; },
         [](const TrackCursor& c) { return c.pedal == 1; }, 1},
        {"a track without a channel keeps its state", kParamVolume, 1,
         [](TrackCursor& c) { c.channel = 255; c.volume = 50; }, [](const TrackCursor& c) { return c.volume == 50; }, 0},
    };
    for (const Case& c : cases) {
        WalkSong s(1);
        SequencerWalk w(s.m);
        int sent = 0;
        w.deviceTap = [&](const DeviceEvent&) { ++sent; };
        w.Start();
        TrackCursor& cur = s.Track(0)->cursor;
        c.before(cur);
        cur.flags = 0;
        w.ChangeParam(s.Track(0), c.param, c.d);
        EXPECT_TRUE(c.after(cur)) << c.what;
        EXPECT_EQ(sent, c.sent) << c.what;
        if (c.sent != 0 || c.param == kParamChannel) {
            EXPECT_TRUE(cur.flags & ParamFlag(c.param)) << c.what << ": its monitor cell is redrawn";
        }
    }
}
