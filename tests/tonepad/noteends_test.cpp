// Where notes and the song end through a conversion: the end of the song
// after its last note, the release velocity of a note-off, note ends between
// two steps of an RCP file, strikes of a key merged on one step, and a key
// struck again while it sounds. Each is kept, or said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "filefixture.h"
#include "smfbuild.h"
#include "testutil.h"
#include "tonepad/formats/dispatch.h"

using namespace tonepad;
using namespace tonepadtest;
using smfbuild::Track;
using testutil::TempDir;

namespace {

struct Said {
    ConvertOutcome outcome;
    std::vector<std::string> notices; // what was left out
    std::vector<std::string> summary; // what was kept approximately
};

Said Convert(const std::string& in, const std::string& out)
{
    Said s;
    s.outcome = ConvertSongFile(
        in, out, [&](const std::string& line) { s.notices.push_back(line); },
        [&](const std::string& line) { s.summary.push_back(line); });
    return s;
}

bool Holds(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&part](const std::string& s) { return s.find(part) != std::string::npos; });
}

// The tick of the latest end of track of the file.
uint32_t FileEnd(const MidiFile& f)
{
    uint32_t end = 0;
    for (const auto& track : f.tracks)
        if (!track.empty())
            end = std::max(end, track.back().tick);
    return end;
}

} // namespace

// A song whose tracks end well after its last note ends there again when it
// is written as a MIDI file; a sequence file ends with its tracks' last
// measure, and the silence it cannot hold is said.
TEST(TonepadNoteEnds, TheSilenceAfterTheLastNoteIsKeptOrSaid)
{
    const Bytes file = smfbuild::FileOfChunks(
        1, 480, {Track().tempoBpm(0, 100).chunk(4320), Track().note(0, 0, 60, 100, 1440).chunk(1500)});
    struct Case {
        const char* out;
        ConvertOutcome outcome;
        const char* said; // left out, or nothing
    } cases[] = {
        {"out.mid", ConvertOutcome::kWhole, nullptr},
        {"out.rcp", ConvertOutcome::kIncomplete, "The end of the song, 2400 steps of silence after its last measure (time base 480), is left out"},
        {"out.g36", ConvertOutcome::kIncomplete, "The end of the song, 2400 steps of silence after its last measure (time base 480), is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        TempDir dir;
        WriteFileBytes(dir.file("in.mid"), file);
        const Said s = Convert(dir.file("in.mid"), dir.file(c.out));
        EXPECT_EQ(s.outcome, c.outcome) << ::testing::PrintToString(s.notices);
        if (c.said) {
            EXPECT_EQ(s.notices.size(), 1u) << ::testing::PrintToString(s.notices);
            EXPECT_TRUE(Holds(s.notices, c.said)) << ::testing::PrintToString(s.notices);
        } else {
            EXPECT_EQ(FileEnd(ParseMidi(ReadFileBytes(dir.file(c.out)))), 4320u);
            EXPECT_TRUE(s.notices.empty()) << ::testing::PrintToString(s.notices);
        }
    }
}

// A note-off's release velocity goes back into the MIDI file written (a
// note-on of velocity 0 where the file had one); a sequence file holds none:
// one other than 0 (which asks for none) and 64 is said to be left out, 64
// (what a note-on of velocity 0 stands for) said to come back as such.
TEST(TonepadNoteEnds, ReleaseVelocitiesAreKeptOrSaid)
{
    Track a;
    a.raw(0, {0x90, 60, 100}).raw(400, {0x80, 60, 64}).raw(480, {0x90, 62, 100}).raw(900, {0x80, 62, 20});
    a.raw(960, {0x90, 64, 100}).raw(1400, {0x90, 64, 0}).raw(1440, {0x91, 65, 100}).raw(1900, {0x81, 65, 0});
    const Bytes in = smfbuild::File(1, 480, {a});
    TempDir dir;
    WriteFileBytes(dir.file("in.mid"), in);

    const Said mid = Convert(dir.file("in.mid"), dir.file("out.mid"));
    EXPECT_EQ(mid.outcome, ConvertOutcome::kWhole);
    std::vector<Bytes> offs;
    const MidiFile out = ParseMidi(ReadFileBytes(dir.file("out.mid")));
    for (const MidiEvent& e : out.tracks[1])
        if ((e.status() & 0xF0) == 0x80 || ((e.status() & 0xF0) == 0x90 && e.bytes[2] == 0))
            offs.push_back(e.bytes);
    EXPECT_EQ(offs, (std::vector<Bytes>{{0x80, 60, 64}, {0x80, 62, 20}, {0x90, 64, 0}, {0x81, 65, 0}}));

    for (const char* out : {"out.rcp", "out.g36"}) {
        SCOPED_TRACE(out);
        const Said s = Convert(dir.file("in.mid"), dir.file(out));
        EXPECT_EQ(s.outcome, ConvertOutcome::kIncomplete);
        EXPECT_EQ(s.notices.size(), 1u) << ::testing::PrintToString(s.notices);
        EXPECT_TRUE(Holds(s.notices, "1 release velocity of note-offs other than 0 and 64 is left out")) <<
            ::testing::PrintToString(s.notices);
        EXPECT_TRUE(Holds(s.summary, "1 note-off of release velocity 64 comes back as a note-on of velocity 0"))
            << ::testing::PrintToString(s.summary);
    }
}

// At division 100 a note's end may fall between two steps of time base 48:
// it moves to the next, said with the notes whose start moves.
TEST(TonepadNoteEnds, NoteEndsBetweenTheStepsOfAnRcpFileMoveAndAreSaid)
{
    Track a;
    a.note(0, 0, 60, 100, 25).note(100, 0, 62, 100, 33).note(200, 0, 64, 100, 50);
    TempDir dir;
    WriteFileBytes(dir.file("in.mid"), smfbuild::File(1, 100, {a}));
    const Said s = Convert(dir.file("in.mid"), dir.file("out.rcp"));
    EXPECT_EQ(s.outcome, ConvertOutcome::kWhole);
    EXPECT_TRUE(Holds(s.summary, "1 note end moved to the next step of time base 48 (the song's time base is 100)."))
        << ::testing::PrintToString(s.summary);
}

// Strikes of one key that land on one step of an RCP file are one note
// there, as said: four strikes within a step give two notes, the second of
// the three that share a step, as long as the longest of them.
TEST(TonepadNoteEnds, StrikesMergedOnOneStepOfAnRcpFileComeBackAsOneNote)
{
    Track a;
    for (uint32_t k = 0; k < 4; ++k)
        a.note(1920 + 2 * k, 0, 65, 100 - 10 * static_cast<int>(k), k == 3 ? 30 : 1);
    TempDir dir;
    WriteFileBytes(dir.file("in.mid"), smfbuild::File(1, 480, {a}));
    const Said there = Convert(dir.file("in.mid"), dir.file("mid.rcp"));
    EXPECT_TRUE(Holds(there.notices, "2 notes closer than a step of time base 48 to a strike of their key are merged "
                                     "with it"))
        << ::testing::PrintToString(there.notices);
    ASSERT_NE(Convert(dir.file("mid.rcp"), dir.file("out.mid")).outcome, ConvertOutcome::kNotWritten);
    const MidiFile f = ParseMidi(ReadFileBytes(dir.file("out.mid")));
    ASSERT_GE(f.tracks.size(), 2u);
    EXPECT_EQ(NotesOf(f.tracks[1]), (std::vector<Note>{{0, 65, 100, 1920, 10}, {0, 65, 90, 1930, 30}}));
}

// An RCP track whose notes of one key are struck while the one before still
// sounds (its gate longer than its step): each strike is struck in the MIDI
// file, the sounding note ended there; a note carried on across a bar line
// (its gate one step past it) goes on as one note.
TEST(TonepadNoteEnds, AKeyStruckAgainWhileItSoundsIsStruckAgainInTheMidiFile)
{
    RcpSong song;
    RcpTrack t;
    t.records = {{60, 12, 30, 100}, {60, 12, 30, 90}, {60, 12, 8, 80}, {62, 156, 157, 70}, {0xFD, 0, 0, 0},
                 {62, 192, 20, 70}, {0xFD, 0, 0, 0}};
    song.tracks = {t};
    TempDir dir;
    WriteFileBytes(dir.file("in.rcp"), RcpFile(song));
    const Said s = Convert(dir.file("in.rcp"), dir.file("out.mid"));
    EXPECT_EQ(s.outcome, ConvertOutcome::kWhole);
    EXPECT_TRUE(Holds(s.summary, "2 notes end where their key is struck again while they sound")) <<
        ::testing::PrintToString(s.summary);
    const MidiFile f = ParseMidi(ReadFileBytes(dir.file("out.mid")));
    ASSERT_EQ(f.tracks.size(), 2u);
    // At time base 480: steps and gates times ten.
    EXPECT_EQ(NotesOf(f.tracks[1]), (std::vector<Note>{{0, 60, 100, 0, 120},
                                                       {0, 60, 90, 120, 120},
                                                       {0, 60, 80, 240, 80},
                                                       {0, 62, 70, 360, 1760}}));
}

// The silence a MIDI file had after its last note belongs to the song as it
// was read: once the user's edits move where the tracks end, a MIDI file
// written from the song ends with its tracks, not where the old file did.
TEST(TonepadNoteEnds, AnEditThatMovesTheSongsEndLetsTheFileEndWithItsTracks)
{
    const Bytes file = smfbuild::FileOfChunks(
        1, 480, {Track().tempoBpm(0, 100).chunk(4320), Track().note(0, 0, 60, 100, 1440).chunk(1500)});
    struct Case {
        const char* what;
        std::function<void(FileFixture&, tonepad::TrackRecord*)> edit;
        uint32_t end; // of the MIDI file written, in its ticks
    } cases[] = {
        {"no edit", [](FileFixture&, tonepad::TrackRecord*) {}, 4320},
        {"the track's last events deleted",
         [](FileFixture& f, tonepad::TrackRecord* t) {
             f.m.DeleteEvents(t, 0, t->eventCount);
             f.m.RecalcTrack(t);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(file), 1);
        tonepad::TrackRecord* notes = nullptr;
        for (int i = 0; i < f.m.TrackCount() && !notes; ++i)
            if (f.Track(i)->eventCount > 0)
                notes = f.Track(i);
        ASSERT_NE(notes, nullptr);
        c.edit(f, notes);
        const MidiFile out = ParseMidi(f.WriteSmf());
        EXPECT_EQ(FileEnd(out), c.end);
    }
}
