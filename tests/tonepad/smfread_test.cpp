// The Standard MIDI File reader: time bases, bar lines, note pairing,
// channels, the conductor track, and what it refuses.
#include <gtest/gtest.h>

#include "filefixture.h"
#include "smfbuild.h"
#include "smfdamage.h"

using namespace tonepad;
using namespace tonepadtest;
using smfbuild::Track;

namespace {

// The sounding notes of a song track in its own order: start (from the
// steps before), gate, number, velocity and source channel.
std::vector<Note> ModelNotes(Model& m, int track)
{
    std::vector<Note> out;
    TrackRecord* t = m.TrackByIndex(track);
    uint32_t time = 0;
    for (int32_t i = 0; t && i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        if (IsNote(e.kind()) && e.gate() > 0 && e.velocity() > 0)
            out.push_back({e.tag() & 0x0F, e.kind(), e.velocity(), time, e.gate()});
        if (IsTimed(e.kind()))
            time += e.step();
    }
    return out;
}

// The kinds of a track's events, as a compact text ("N" note, "R" rest,
// "|" measure end, otherwise the kind in hex).
std::string Kinds(Model& m, int track)
{
    std::string s;
    TrackRecord* t = m.TrackByIndex(track);
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        if (!s.empty())
            s += ' ';
        if (IsNote(e.kind()))
            s += e.velocity() ? "N" : "R";
        else if (e.kind() == kKindMeasureEnd)
            s += "|";
        else
            s += Format("%02X", e.kind());
    }
    return s;
}

Bytes Smf(int format, int division, const std::vector<Track>& tracks)
{
    return smfbuild::File(format, division, tracks);
}

} // namespace

// The song counts in the file's own ticks: its time base is the division
// wherever each metre of the file (and the default one) makes measures of
// whole beats of whole steps that a gate can reach; a division of a few
// ticks takes the smallest multiple that does; one so fine that a measure
// would pass 65534 steps takes a divisor, or the finest time base, that
// holds the measures, and the notes between its steps move, said.
TEST(TonepadSmfRead, TheSongKeepsTheDivisionWhereverItsMeasuresCanBeCounted)
{
    struct Case {
        uint32_t division;
        std::vector<std::pair<int, int>> metres; // stated at tick 0
        uint16_t timeBase;
        const char* moved; // what is said of the notes that moved, or ""
    } cases[] = {
        {48, {}, 48, ""},
        {96, {}, 96, ""},
        {192, {}, 192, ""},
        {384, {}, 384, ""},
        {480, {}, 480, ""},
        {1000, {}, 1000, ""},
        {1920, {{6, 8}}, 1920, ""},
        {16383, {}, 16383, ""},
        {1, {}, 1, ""},
        {5, {{3, 8}}, 10, ""},   // a beat of 2.5 ticks
        {100, {{7, 64}}, 400, ""}, // a beat of 6.25 ticks
        // A measure of 4/4 at 24000 would be 96000 steps: half the ticks,
        // and the note on an odd one moves.
        {24000, {}, 12000, "1 note moved to the step before, of the song's time base 12000 (the file's is 24000)."},
        {24000, {{3, 4}, {2, 4}}, 12000, "1 note moved"},
        // No divisor near: the finest time base that holds 4/4.
        {32749, {}, 16383, "1 note moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        const uint32_t d = c.division;
        Track t;
        for (size_t i = 0; i < c.metres.size(); ++i)
            t.meter(static_cast<uint32_t>(i) * 8 * d, c.metres[i].first, c.metres[i].second);
        t.note(0, 0, 60, 100, d).note(3 * d, 0, 62, 90, d / 2 + 1).note(2 * d + 1, 0, 64, 80, 2);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, static_cast<int>(d), {t})), 1);
        EXPECT_EQ(f.m.song.timeBase, c.timeBase);
        const std::string said = ::testing::PrintToString(f.m.approximations);
        if (*c.moved)
            EXPECT_NE(said.find(c.moved), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("moved"), std::string::npos) << said;
        EXPECT_EQ(f.m.leftOut, 0) << ::testing::PrintToString(f.notices);
        // Written out again, at the song's time base, each note is at its
        // tick counted in the song's steps (truncated: exact but where said).
        const MidiFile out = ParseMidi(f.WriteSmf());
        EXPECT_EQ(out.division, c.timeBase);
        const uint64_t tb = c.timeBase;
        auto at = [&](uint64_t tick) { return static_cast<uint32_t>(tick * tb / d); };
        std::vector<Note> expected{{0, 60, 100, 0, at(d)},
                                   {0, 64, 80, at(2 * d + 1), at(2 * d + 3) - at(2 * d + 1)},
                                   {0, 62, 90, at(3 * d), at(3 * d + d / 2 + 1) - at(3 * d)}};
        ASSERT_GE(out.tracks.size(), 2u);
        std::vector<Note> written = NotesOf(out.tracks[1]);
        auto order = [](const Note& a, const Note& b) { return std::tie(a.start, a.note) < std::tie(b.start, b.note); };
        std::sort(written.begin(), written.end(), order);
        std::sort(expected.begin(), expected.end(), order);
        EXPECT_EQ(written, expected);
    }
}

TEST(TonepadSmfRead, ANoteHeldAcrossBarLinesIsSplitThereAndSoundsWhole)
{
    Track t;
    t.note(0, 0, 60, 100, 4000); // 4/4 at 480: past two bar lines
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
    EXPECT_EQ(ModelNotes(f.m, 0), (std::vector<Note>{{0, 60, 100, 0, 1921}, {0, 60, 100, 1920, 1921},
                                                     {0, 60, 100, 3840, 160}}));
    EXPECT_EQ(Kinds(f.m, 0), "N | N | N |");
    // Written out again, the three parts sound as the one note they were.
    MidiFile out = ParseMidi(f.WriteSmf());
    EXPECT_EQ(NotesOf(out.tracks[1]), (std::vector<Note>{{0, 60, 100, 0, 4000}}));
}

TEST(TonepadSmfRead, ANoteStruckAgainAtABarLineStaysANoteOfItsOwn)
{
    // A whole note repeated three times, the note-off at each bar line put
    // before and after the next note-on: three notes, each ending at its bar
    // line, not one note sounding three bars.
    for (bool offFirst : {true, false}) {
        SCOPED_TRACE(offFirst ? "note-off first" : "note-on first");
        Track t;
        for (uint32_t bar = 0; bar < 3; ++bar) {
            const uint32_t at = bar * 1920;
            if (offFirst && bar > 0)
                t.raw(at, {0x80, 60, 0});
            t.raw(at, {0x90, 60, 100});
            if (!offFirst && bar > 0)
                t.raw(at, {0x80, 60, 0});
        }
        t.raw(5760, {0x80, 60, 0});
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
        const std::vector<Note> three{{0, 60, 100, 0, 1920}, {0, 60, 100, 1920, 1920}, {0, 60, 100, 3840, 1920}};
        EXPECT_EQ(ModelNotes(f.m, 0), three);
        EXPECT_EQ(Kinds(f.m, 0), "N | N | N | R |") << "(the end of the track on a bar line adds a measure)";
        MidiFile out = ParseMidi(f.WriteSmf());
        EXPECT_EQ(NotesOf(out.tracks[1]), three) << "written out, each is struck";
    }
}

// A tempo change takes the factor nearest to the file's tempo, and keeps
// the file's tempo to the microsecond beside it, for a MIDI file written
// from the song; the tempo at the start too. The reader says nothing of the
// factor: a file that holds the song's tempos as factors says what they
// make of the file's (SayTemposHeldAsFactors).
TEST(TonepadSmfRead, ATempoChangeTakesTheNearestFactorAndKeepsTheFilesMicroseconds)
{
    struct Case {
        double bpm;     // the file's tempo change; the song tempo is 120
        uint8_t factor; // x 120 / 64
    } cases[] = {{112, 60}, {112.5, 60}, {150, 80}, {119, 63}, {60.2, 32}, {478, 255},
                 // Beyond what a factor holds: the nearest it holds.
                 {1000, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        Track t;
        t.tempo(0, 499999).tempoBpm(1920, c.bpm).note(0, 0, 60, 100, 480).note(1920, 0, 62, 100, 1920);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
        const SeqEvent* tempo = nullptr;
        for (int32_t i = 0; i < f.Track(0)->eventCount; ++i)
            if (f.Event(0, i).kind() == kKindTempo)
                tempo = &f.Event(0, i);
        ASSERT_NE(tempo, nullptr);
        EXPECT_EQ(tempo->factor(), c.factor);
        const uint32_t us = static_cast<uint32_t>(60000000.0 / c.bpm + 0.5);
        EXPECT_EQ(tempo->fileMicroseconds(), us);
        EXPECT_EQ(f.m.FileChangeMicroseconds(*tempo), us);
        EXPECT_EQ(f.m.song.songTempo, 120);
        EXPECT_EQ(f.m.FileStartMicroseconds(), 499999u);
        EXPECT_EQ(f.m.approximations, std::vector<std::string>{});
    }
}

// A time signature's clicks and a text's zero bytes are kept where the
// song has a place for them: the clicks with the metre, every byte of a
// comment. The song's fields (title, copyright text, track name) end at
// their first zero byte: what that cuts off is said.
TEST(TonepadSmfRead, TheClicksOfATimeSignatureAndTheZeroBytesOfATextAreKeptOrSaid)
{
    using std::string_view;
    Track a;
    a.meta(0, 0x58, string_view("\x06\x03\x24\x08", 4)).meta(1440, 0x58, string_view("\x02\x02\x30\x10", 4));
    a.text(0, string_view("Ti\0tle", 6)).meta(0, 0x02, string_view("(C)\0\0", 5)).name(string_view("Pi\0ano", 6));
    a.lyric(480, string_view("x\0y", 3)).marker(960, string_view("\0", 1)).note(0, 0, 60, 100, 480);
    // Another track's time signature at the same time is the same mark.
    Track b;
    b.meta(1440, 0x58, string_view("\x02\x02\x18\x08", 4)).note(0, 1, 62, 100, 480);
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(1, 480, {a, b})), 1);
    const std::vector<MetreChange>& metres = f.m.song.metres;
    ASSERT_EQ(metres.size(), 2u);
    EXPECT_EQ(std::vector<int>({metres[0].numerator, metres[0].denominator, metres[0].clocksPerClick,
                                metres[0].thirtySecondsPerQuarter}),
              (std::vector<int>{6, 8, 36, 8}));
    EXPECT_EQ(std::vector<int>({metres[1].numerator, metres[1].denominator, metres[1].clocksPerClick,
                                metres[1].thirtySecondsPerQuarter}),
              (std::vector<int>{2, 4, 48, 16}));

    EXPECT_EQ(std::string(f.m.song.title, 3), "Ti ");
    EXPECT_EQ(std::string(f.m.song.secondText, 4), "(C) ");
    EXPECT_EQ(std::string(f.Track(0)->memo, 3), "Pi ");
    EXPECT_EQ(f.notices, (std::vector<std::string>{"2 texts are cut at a zero byte they hold : a song's title, "
                                                   "copyright text and track names end at their first zero byte."}));
    EXPECT_EQ(f.m.leftOut, 1);
    ASSERT_FALSE(f.m.approximations.empty());
    EXPECT_EQ(f.m.approximations[0], "1 text comes back without the zero bytes it ends with : a song's title, "
                                     "copyright text and track names end at their first zero byte.");
    std::vector<Bytes> comments;
    for (int32_t i = 0; i < f.Track(0)->eventCount; ++i)
        if (f.Event(0, i).kind() == kKindComment)
            comments.push_back(f.Attached(0, i));
    EXPECT_EQ(comments, (std::vector<Bytes>{{'x', 0, 'y', 0}, {0, 0}})) << "every byte, and the NUL that ends it";
}

TEST(TonepadSmfRead, NoteOnsAndOffsArePairedOnTheirOwnChannel)
{
    Track t;
    // A note struck and released at the same time has no length.
    t.raw(0, {0x90, 40, 100}).raw(0, {0x80, 40, 0});
    // Two notes of one number on two channels, released in the other order.
    t.raw(0, {0x90, 60, 100}).raw(0, {0x91, 60, 90});
    t.raw(240, {0x81, 60, 0}).raw(480, {0x80, 60, 0});
    // A note struck again where the file puts the new note-on before the
    // old note's note-off: both notes sound.
    t.raw(480, {0x92, 64, 80}).raw(960, {0x92, 64, 81}).raw(960, {0x82, 64, 0}).raw(1440, {0x82, 64, 0});
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
    EXPECT_EQ(ModelNotes(f.m, 0), (std::vector<Note>{{0, 60, 100, 0, 480},
                                                     {1, 60, 90, 0, 240},
                                                     {2, 64, 80, 480, 480},
                                                     {2, 64, 81, 960, 480}}));
    for (int32_t i = 0; i < f.Track(0)->eventCount; ++i)
        EXPECT_NE(f.Event(0, i).kind(), 40) << "the note without length is gone";
    EXPECT_EQ(f.m.leftOut, 1) << "and said to be left out";
}

// A key struck again on the same channel while it still sounds: the
// sounding note ends there and the new one is struck, in the song and in the
// MIDI file written from it. Held on, the second attack would be lost (the
// writer takes a note struck while its key sounds for a tie).
TEST(TonepadSmfRead, AKeyStruckAgainWhileItSoundsEndsTheNoteThereAndKeepsEveryAttack)
{
    struct Case {
        const char* what;
        Track track;
        std::vector<Note> written; // ch, key, velocity, start, length at division 480
    } cases[] = {
        {"second note-on before the first note-off", Track().note(0, 0, 60, 100, 960).note(480, 0, 60, 90, 960),
         {{0, 60, 100, 0, 480}, {0, 60, 90, 480, 480}}},
        {"three attacks on a key held down", Track().note(0, 0, 62, 100, 1200).note(240, 0, 62, 90, 720).note(480, 0, 62, 80, 240),
         {{0, 62, 100, 0, 240}, {0, 62, 90, 240, 240}, {0, 62, 80, 480, 240}}},
        {"struck again after a bar line the note was carried across",
         Track().note(1440, 0, 64, 100, 960).note(2400, 0, 64, 90, 240),
         {{0, 64, 100, 1440, 960}, {0, 64, 90, 2400, 240}}},
        {"struck again right at the bar line it is carried across",
         Track().note(1440, 0, 65, 100, 960).note(1920, 0, 65, 90, 240),
         {{0, 65, 100, 1440, 480}, {0, 65, 90, 1920, 240}}},
        {"the same key on another channel is another note", Track().note(0, 0, 67, 100, 960).note(480, 1, 67, 90, 960),
         {{0, 67, 100, 0, 960}, {1, 67, 90, 480, 960}}},
        {"two note-ons at the very same tick are two notes, each ended by a note-off",
         Track().raw(0, {0x90, 69, 100}).raw(0, {0x90, 69, 90}).raw(480, {0x80, 69, 0}).raw(960, {0x80, 69, 0}),
         {{0, 69, 100, 0, 480}, {0, 69, 90, 0, 960}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {c.track})), 1);
        MidiFile out = ParseMidi(f.WriteSmf());
        ASSERT_GE(out.tracks.size(), 2u);
        std::vector<Note> written = NotesOf(out.tracks[1]);
        std::sort(written.begin(), written.end(),
                  [](const Note& a, const Note& b) { return std::tie(a.start, a.channel) < std::tie(b.start, b.channel); });
        EXPECT_EQ(written, c.written);
    }
}

TEST(TonepadSmfRead, TheFilesOwnTimeSignatureAndKeyAtTheStartHold)
{
    Track t;
    t.meter(0, 3, 4).key(0, 2, true).note(0, 0, 60, 100, 480).note(1440, 0, 62, 100, 480);
    FileFixture f;
    f.m.setup.metreNumerator = 4; // the defaults say 4/4, C major
    ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
    ASSERT_EQ(f.m.song.metres.size(), 1u);
    EXPECT_EQ(f.m.song.metres[0].numerator, 3);
    ASSERT_EQ(f.m.song.keys.size(), 1u);
    EXPECT_EQ(f.m.song.keys[0].sharps, 2);
    EXPECT_EQ(f.m.song.keys[0].minor, 1);
    EXPECT_EQ(Kinds(f.m, 0), "F5 N | N |") << "measures of 3/4";
    EXPECT_EQ(f.Track(0)->length, 2880);
    MidiFile out = ParseMidi(f.WriteSmf());
    int metres = 0;
    for (const MidiEvent& e : out.tracks[0])
        if (e.isMeta(0x58)) {
            ++metres;
            EXPECT_EQ(e.bytes[2], 3);
        }
    EXPECT_EQ(metres, 1);
}

TEST(TonepadSmfRead, MetasBecomeSongValuesEventsAndComments)
{
    Track first;
    first.text(0, "Song Title").text(0, "second title text").meta(0, 0x02, "(c) someone").name("Lead")
        .tempoBpm(0, 100).marker(0, "Intro").tempoBpm(1920, 150).note(0, 0, 60, 100, 480);
    first.raw(0, {0xFF, 0x54, 0x05, 0x61, 2, 3, 4, 5});
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(1, 480, {first})), 1);
    const SongData& s = f.m.song;
    EXPECT_EQ(std::string(s.title, 12), "Song Title  ");
    EXPECT_EQ(std::string(s.secondText, 11), "(c) someone");
    EXPECT_EQ(std::string(f.Track(0)->memo, 6), "Lead  ");
    EXPECT_EQ(s.songTempo, 100);
    EXPECT_EQ(s.smpte[0], 3);
    EXPECT_EQ(s.smpte[1], 1);
    EXPECT_EQ(s.smpte[5], 5);
    // The later title text and the marker are kept as comments; the tempo
    // change is an event relative to the song tempo.
    std::vector<std::string> comments;
    const SeqEvent* tempo = nullptr;
    for (int32_t i = 0; i < f.Track(0)->eventCount; ++i) {
        if (f.Event(0, i).kind() == kKindComment)
            comments.push_back(f.Text(0, i));
        if (f.Event(0, i).kind() == kKindTempo)
            tempo = &f.Event(0, i);
    }
    EXPECT_EQ(comments, (std::vector<std::string>{"second title text", "Intro"}));
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->tempo(), 150);
    EXPECT_EQ(tempo->factor(), 96);
}

// Each meta event of a file comes back where it falls in the MIDI file
// written from the song (a text at the start fills the song's or the
// track's field, any later one is a comment there; a key is said once), or
// what the song has no place for is said to be left out.
TEST(TonepadSmfRead, EachMetaComesBackWhereItFallsOrIsSaidToBeLeftOut)
{
    using Metas = std::vector<std::pair<uint32_t, std::string>>;
    auto metas = [](const MidiFile& f, uint8_t type) {
        Metas out;
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if (e.isMeta(type) && e.text().find_first_not_of(' ') != std::string::npos)
                    out.emplace_back(e.tick, e.text());
        return out;
    };
    const std::string longTitle(70, 'T');
    const std::string longName(40, 'N');
    struct Case {
        const char* what;
        int format;
        std::vector<Track> tracks;
        std::vector<std::string> leftOut; // the notices, in order
        const char* approximately;        // a line of the summary, or ""
        uint8_t type;                     // the metas of this type come back as `back`
        Metas back;
    } cases[] = {
        {"a text later in a note track is a comment there, not the title", 1,
         {Track().note(0, 0, 60, 90, 480).text(960, "later")}, {}, "1 text kept as comment", 0x06,
         {{960, "later"}}},
        {"a copyright text later in the song", 1, {Track().note(0, 0, 60, 90, 480).meta(960, 0x02, "(c) later")}, {},
         "1 copyright text kept as comment", 0x06, {{960, "(c) later"}}},
        {"a track name later in a track that has none at its start", 1,
         {Track().note(0, 0, 60, 90, 480).meta(960, 0x03, "Verse")}, {}, "1 track name kept as comment", 0x06,
         {{960, "Verse"}}},
        {"a title longer than the song's 64 bytes", 1, {Track().text(0, longTitle).note(0, 0, 60, 90, 480)},
         {"The title text is cut to the 64 bytes of the song title."}, "", 0x01, {{0, longTitle.substr(0, 64)}}},
        {"a track name longer than a track's 36 bytes", 1, {Track().name(longName).note(0, 0, 60, 90, 480)},
         {"1 track name is cut to the 36 bytes of a track name."}, "", 0x03, {{0, longName.substr(0, 36)}}},
        {"an SMPTE offset after the start", 1,
         {Track().note(0, 0, 60, 90, 480).raw(960, {0xFF, 0x54, 0x05, 0x61, 2, 3, 4, 5})},
         {"1 SMPTE offset after the start of the song is left out : a song has one, at its start."}, "", 0x54,
         {{0, std::string(5, '\0')}}},
        {"sequencer-specific data", 1,
         {Track().meta(0, 0x7F, std::string_view("\x43\x7B\x00", 3)).meta(960, 0x7F, "x").note(0, 0, 60, 90, 480)},
         {"2 sequencer-specific events (FF 7F) are left out : a song has no place for them."}, "", 0x7F, {}},
        {"a sequence number", 1, {Track().meta(0, 0x00, std::string_view("\x00\x07", 2)).note(0, 0, 60, 90, 480)},
         {"1 meta event of no kind a song holds (FF 00) is left out."}, "", 0x00, {}},
        {"a key in a format-0 file", 0, {Track().key(0, 2, false).note(0, 0, 60, 90, 480)}, {}, "", 0x59,
         {{0, std::string("\x02\x00", 2)}}},
        {"the same key at the start of two tracks", 1,
         {Track().key(0, -3, true).note(0, 0, 60, 90, 480), Track().key(0, -3, true).note(0, 1, 62, 90, 480)}, {}, "",
         0x59, {{0, "\xFD\x01"}}},
        {"a key change later in a note track", 1, {Track().note(0, 0, 60, 90, 480).key(1920, 1, false)}, {}, "", 0x59,
         {{0, std::string(2, '\0')}, {1920, std::string("\x01\x00", 2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(c.format, 480, c.tracks)), 1);
        EXPECT_EQ(f.notices, c.leftOut);
        EXPECT_EQ(f.m.leftOut, static_cast<int>(c.leftOut.size()));
        const std::string said = ::testing::PrintToString(f.m.approximations);
        if (*c.approximately) {
            EXPECT_NE(said.find(c.approximately), std::string::npos) << said;
        }
        EXPECT_EQ(metas(ParseMidi(f.WriteSmf()), c.type), c.back);
    }
}

// A channel prefix names the channel of the metas after it; a track of a
// format-0 file separated by channel keeps its own channel whatever a
// prefix names (it took the prefix's channel and played its notes there).
TEST(TonepadSmfRead, AChannelPrefixNamesNoChannelForTheTracksOfOtherChannels)
{
    Track t;
    t.meta(0, 0x20, std::string_view("\x00", 1)).text(0, "Title").note(0, 5, 60, 90, 480).note(0, 0, 64, 90, 480);
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(0, 480, {t})), 1);
    EXPECT_EQ(f.Track(0)->channel, 0);
    EXPECT_EQ(f.Track(5)->channel, 5);
    const MidiFile out = ParseMidi(f.WriteSmf());
    std::vector<Note> written;
    for (size_t i = 1; i < out.tracks.size(); ++i)
        for (const Note& n : NotesOf(out.tracks[i]))
            written.push_back(n);
    std::sort(written.begin(), written.end(), [](const Note& a, const Note& b) { return a.channel < b.channel; });
    EXPECT_EQ(written, (std::vector<Note>{{0, 64, 90, 0, 480}, {5, 60, 90, 0, 480}}));
    EXPECT_EQ(f.m.approximations,
              std::vector<std::string>{"1 channel prefix (FF 20) is not kept : a track's events carry its channel."});
}

// A note whose note-off never comes sounds to the end of its track, as a
// player lets it sound, instead of becoming an open note that plays nothing;
// a notice says so once per track chunk, and nothing counts as left out.
TEST(TonepadSmfRead, ANoteWithoutNoteOffSoundsToTheEndOfItsTrack)
{
    const std::string said = "Track 0 ends with notes that have no note-off : they sound to the end of the track.";
    struct Case {
        const char* what;
        int format;
        Track track;
        std::vector<Note> written; // ch, key, velocity, start, length at division 480
    } cases[] = {
        {"one note never ended", 1, Track().raw(0, {0x90, 60, 100}).control(1440, 0, 7, 100),
         {{0, 60, 100, 0, 1440}}},
        {"a key struck again and never released", 1,
         Track().raw(0, {0x90, 62, 100}).raw(480, {0x90, 62, 90}).control(960, 0, 7, 100),
         {{0, 62, 100, 0, 480}, {0, 62, 90, 480, 480}}},
        {"carried across a bar line to the end", 1, Track().raw(1440, {0x90, 64, 100}).control(2880, 0, 7, 100),
         {{0, 64, 100, 1440, 1440}}},
        {"beside notes that end", 1,
         Track().note(0, 0, 67, 100, 240).raw(0, {0x90, 71, 80}).note(480, 0, 67, 90, 240).control(960, 0, 7, 100),
         {{0, 67, 100, 0, 240}, {0, 71, 80, 0, 960}, {0, 67, 90, 480, 240}}},
        {"struck at the very end", 1, Track().note(0, 0, 69, 100, 480).raw(480, {0x90, 72, 100}),
         {{0, 69, 100, 0, 480}, {0, 72, 100, 480, 1}}},
        {"on a channel of a format-0 file", 0,
         Track().note(0, 0, 60, 100, 480).raw(0, {0x93, 50, 70}).raw(0, {0x95, 52, 70}).control(960, 0, 7, 100),
         {{0, 60, 100, 0, 480}, {3, 50, 70, 0, 960}, {5, 52, 70, 0, 960}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(c.format, 480, {c.track})), 1);
        EXPECT_EQ(f.notices, std::vector<std::string>{said});
        EXPECT_EQ(f.m.leftOut, 0);
        MidiFile out = ParseMidi(f.WriteSmf());
        std::vector<Note> written;
        for (size_t i = 1; i < out.tracks.size(); ++i)
            for (const Note& n : NotesOf(out.tracks[i]))
                written.push_back(n);
        std::sort(written.begin(), written.end(), [](const Note& a, const Note& b) {
            return std::tie(a.start, a.channel, a.note) < std::tie(b.start, b.channel, b.note);
        });
        EXPECT_EQ(written, c.written);
    }
}

TEST(TonepadSmfRead, AFormat0FileIsSeparatedByChannel)
{
    Track t;
    t.text(0, "Zero").sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).program(0, 9, 5);
    t.note(0, 0, 60, 100, 480).note(0, 9, 36, 120, 120).note(480, 9, 38, 110, 120).note(480, 3, 50, 70, 960);
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(0, 480, {t})), 1);
    EXPECT_EQ(f.m.TrackCount(), 18);
    EXPECT_EQ(ModelNotes(f.m, 0), (std::vector<Note>{{0, 60, 100, 0, 480}}));
    EXPECT_EQ(ModelNotes(f.m, 3), (std::vector<Note>{{3, 50, 70, 480, 960}}));
    EXPECT_EQ(ModelNotes(f.m, 9), (std::vector<Note>{{9, 36, 120, 0, 120}, {9, 38, 110, 480, 120}}));
    EXPECT_EQ(f.Track(9)->channel, 9);
    EXPECT_EQ(f.Track(3)->channel, 3);
    // The exclusive goes to channel 1's track only.
    auto count = [&](int track, uint8_t kind) {
        int n = 0;
        for (int32_t i = 0; i < f.Track(track)->eventCount; ++i)
            n += f.Event(track, i).kind() == kind;
        return n;
    };
    EXPECT_EQ(count(0, kKindTrackExclusive), 1);
    EXPECT_EQ(count(9, kKindTrackExclusive), 0);
    EXPECT_EQ(count(9, kKindProgram), 1);
    EXPECT_EQ(count(9, kKindMeasureEnd), 1) << "each track has its own measure ends";
    EXPECT_EQ(f.m.song.busBlock[7], 64);
}

// An exclusive sent in packets (an F0 event without its F7, then F7 events
// that carry the rest) is one message of the bytes the synthesizer gets:
// each packet taken for a message of its own would send an F0 and an F7
// more. What the song holds only so, or not at all, is said.
TEST(TonepadSmfRead, AnExclusiveSentInPacketsIsOneMessageOfItsBytes)
{
    struct Sent {
        uint32_t time; // song steps (time base 480)
        Bytes bytes;   // after F0
        bool operator==(const Sent&) const = default;
    };
    struct Case {
        const char* what;
        Track track;
        std::vector<Sent> song;
        std::vector<std::string> approximations;
        std::vector<std::string> leftOut;
    } cases[] = {
        {"a whole message", Track().raw(0, {0xF0, 0x04, 0x43, 0x10, 0x4C, 0xF7}), {{0, {0x43, 0x10, 0x4C, 0xF7}}}, {},
         {}},
        {"two packets at one tick", Track().raw(0, {0xF0, 0x03, 0x43, 0x10, 0x4C}).raw(0, {0xF7, 0x02, 0x00, 0xF7}),
         {{0, {0x43, 0x10, 0x4C, 0x00, 0xF7}}}, {}, {}},
        {"three packets at three times, a note between them",
         Track().raw(0, {0xF0, 0x02, 0x43, 0x10}).note(60, 0, 60, 100, 60).raw(120, {0xF7, 0x02, 0x4C, 0x00})
             .raw(240, {0xF7, 0x02, 0x7E, 0xF7}),
         {{0, {0x43, 0x10, 0x4C, 0x00, 0x7E, 0xF7}}},
         {"1 system exclusive message sent in packets at different times is sent whole at the time of its first "
          "packet."},
         {}},
        {"a message whose end never comes before the next",
         Track().raw(0, {0xF0, 0x03, 0x43, 0x10, 0x4C}).raw(10, {0xF0, 0x03, 0x41, 0x10, 0xF7})
             .raw(20, {0xF0, 0x01, 0x7E}),
         {{0, {0x43, 0x10, 0x4C, 0xF7}}, {10, {0x41, 0x10, 0xF7}}, {20, {0x7E, 0xF7}}},
         {"2 system exclusive messages without their end (F7) are closed with one."}, {}},
        {"escapes: a whole exclusive, and a clock",
         Track().raw(0, {0xF7, 0x05, 0xF0, 0x41, 0x10, 0x42, 0xF7}).raw(0, {0xF7, 0x01, 0xF8}),
         {{0, {0x41, 0x10, 0x42, 0xF7}}}, {},
         {"1 escaped event (F7) outside a system exclusive is left out : a song sends only whole exclusives."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {c.track})), 1);
        std::vector<Sent> song;
        uint32_t time = 0;
        for (int32_t i = 0; i < f.Track(0)->eventCount; ++i) {
            const SeqEvent& e = f.Event(0, i);
            if (e.kind() == kKindTrackExclusive) {
                const Bytes a = f.Attached(0, i);
                ASSERT_GE(a.size(), 2u);
                song.push_back({time, Bytes(a.begin() + 2, a.end())});
            }
            if (IsTimed(e.kind()))
                time += e.step();
        }
        EXPECT_EQ(song.size(), c.song.size());
        for (size_t i = 0; i < std::min(song.size(), c.song.size()); ++i) {
            EXPECT_EQ(song[i].time, c.song[i].time) << "message " << i;
            EXPECT_EQ(song[i].bytes, c.song[i].bytes) << "message " << i;
        }
        EXPECT_EQ(f.m.approximations, c.approximations);
        EXPECT_EQ(f.m.leftOut, static_cast<int>(c.leftOut.size()));
        EXPECT_EQ(f.notices, c.leftOut);

        // The MIDI file written from the song sends each message whole.
        MidiFile out = ParseMidi(f.WriteSmf());
        std::vector<Sent> written;
        for (const MidiEvent& e : out.tracks.at(1)) {
            if (e.status() != 0xF0 && e.status() != 0xF7)
                continue;
            EXPECT_EQ(e.status(), 0xF0) << "no packet";
            written.push_back({e.tick, Bytes(e.bytes.begin() + 1, e.bytes.end())});
        }
        EXPECT_EQ(written.size(), c.song.size());
        for (size_t i = 0; i < std::min(written.size(), c.song.size()); ++i) {
            EXPECT_EQ(written[i].time, c.song[i].time) << "message " << i;
            EXPECT_EQ(written[i].bytes, c.song[i].bytes) << "message " << i;
        }
    }
}

TEST(TonepadSmfRead, AConductorTrackOfTextsBecomesTheMemoOtherwiseItStays)
{
    Track notes;
    notes.note(0, 0, 60, 100, 480);
    {
        Track conductor;
        conductor.tempoBpm(0, 90).meter(0, 4, 4).key(0, -1, false).marker(0, "Verse one").meta(0, 0x05, "la");
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {conductor, notes})), 1);
        EXPECT_EQ(f.m.TrackCount(), 17) << "the conductor is gone";
        EXPECT_EQ(ModelNotes(f.m, 0).size(), 1u);
        EXPECT_EQ(std::string(f.m.song.memo[0]), "Verse one                     ");
        EXPECT_EQ(std::string(f.m.song.memo[1], 2), "la");
        EXPECT_EQ(f.m.song.songTempo, 90);
    }
    {
        Track conductor; // a tempo change later in the song is an event
        conductor.tempoBpm(0, 90).tempoBpm(1920, 120);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {conductor, notes})), 1);
        EXPECT_EQ(f.m.TrackCount(), 18);
    }
    {
        Track conductor; // an exclusive (a reset of the sound module) is kept
        conductor.tempoBpm(0, 90).sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {conductor, notes})), 1);
        EXPECT_EQ(f.m.TrackCount(), 18);
        EXPECT_EQ(f.Event(0, 0).kind(), kKindTrackExclusive);
    }
}

// A conductor track whose texts or keys the song's fields cannot hold
// where they fall stays a track, so that each comes back at its time and
// whole; one whose texts all fit the memo at the start becomes the memo.
TEST(TonepadSmfRead, AConductorTrackStaysWhereTheMemoCannotHoldItsTextsOrKeys)
{
    Track notes;
    notes.note(0, 0, 60, 100, 480);
    Track thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.marker(0, "Line " + std::to_string(i + 1));
    struct Case {
        const char* what;
        Track conductor;
        bool stays;
    } cases[] = {
        {"a marker later in the song", Track().tempoBpm(0, 90).marker(1440, "Chorus"), true},
        {"a key change later in the song", Track().key(0, 0, false).key(2880, 2, false), true},
        {"thirteen texts: one more than the memo's lines", thirteen, true},
        {"a text longer than a memo line", Track().marker(0, std::string(31, 'x')), true},
        {"texts, a key and a metre at the start", Track().marker(0, "Intro").key(0, 1, false).meter(0, 3, 4), false},
        {"a metre change later in the song (the song's metre list holds it)", Track().meter(0, 4, 4).meter(1920, 3, 4),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {c.conductor, notes})), 1);
        EXPECT_EQ(f.m.TrackCount(), c.stays ? 18 : 17);
        EXPECT_EQ(f.m.leftOut, 0) << ::testing::PrintToString(f.notices);
    }
}

// A metre change starts a measure wherever the file puts it: the measure
// it falls in ends there, a measure of its own length, in every track read
// after it (a conductor's metre cuts the note tracks' measures too, a
// format-0 file's every channel's), and a note sounding there goes on
// across the new bar line, sounding whole.
TEST(TonepadSmfRead, AMetreChangeInsideAMeasureEndsTheMeasureThere)
{
    // Where each measure of a track ends, in steps.
    auto measureEnds = [](Model& m, int track) {
        std::vector<uint32_t> out;
        TrackRecord* t = m.TrackByIndex(track);
        uint32_t time = 0;
        for (int32_t i = 0; i < t->eventCount; ++i) {
            const SeqEvent& e = *m.EventIfAny(t, i);
            if (IsTimed(e.kind()))
                time += e.step();
            else if (e.kind() == kKindMeasureEnd)
                out.push_back(time);
        }
        return out;
    };
    Track quarters; // a held note across quarter 2, then a note each quarter
    quarters.note(480, 0, 60, 100, 960);
    for (uint32_t q = 3; q < 8; ++q)
        quarters.note(q * 480, 0, 62, 90, 480);
    Track eighths; // at division 96: a note each dotted quarter from tick 48
    for (uint32_t n = 0; n < 6; ++n)
        eighths.note(48 + n * 144, 0, 64, 90, 144);
    struct Case {
        const char* what;
        int format;
        int division;
        std::vector<Track> tracks;
        int notes;                      // the track that holds the notes
        std::vector<uint32_t> ends;     // its measure ends
    } cases[] = {
        {"3/4 at quarter 2 of a 4/4 measure, in the note track", 1, 480,
         {Track(quarters).meter(0, 4, 4).meter(960, 3, 4)}, 0, {960, 2400, 3840, 5280}},
        // (the conductor becomes the memo: the notes are the first track)
        {"3/4 at quarter 2, in a conductor track", 1, 480,
         {Track().meter(0, 4, 4).meter(960, 3, 4).tempoBpm(0, 100), quarters}, 0, {960, 2400, 3840, 5280}},
        {"3/4 at quarter 2 of a format-0 file", 0, 480, {Track(quarters).meter(0, 4, 4).meter(960, 3, 4)}, 0,
         {960, 2400, 3840, 5280}},
        {"6/8 at tick 192 of a 4/4 song at division 96", 1, 96, {Track().meter(0, 4, 4).meter(192, 6, 8), eighths}, 0,
         {192, 480, 768, 1056}},
        {"two changes in one measure", 1, 480, {Track(quarters).meter(0, 4, 4).meter(480, 3, 4).meter(960, 2, 4)}, 0,
         {480, 960, 1920, 2880, 3840, 4800}},
        {"a change on a bar line cuts nothing", 1, 480, {Track(quarters).meter(0, 4, 4).meter(1920, 3, 4)}, 0,
         {1920, 3360, 4800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes in = Smf(c.format, c.division, c.tracks);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(in), 1);
        EXPECT_EQ(f.m.leftOut, 0) << ::testing::PrintToString(f.notices);
        EXPECT_EQ(measureEnds(f.m, c.notes), c.ends);
        // Written out again, every note sounds as the file sounds it, not
        // struck again at the new bar line.
        const MidiFile before = ParseMidi(in);
        const MidiFile after = ParseMidi(f.WriteSmf());
        std::vector<Note> was, is;
        for (const auto& track : before.tracks)
            for (const Note& n : NotesOf(track))
                was.push_back(n);
        for (const auto& track : after.tracks)
            for (const Note& n : NotesOf(track))
                is.push_back(n);
        auto order = [](const Note& a, const Note& b) { return std::tie(a.start, a.note) < std::tie(b.start, b.note); };
        std::sort(was.begin(), was.end(), order);
        std::sort(is.begin(), is.end(), order);
        EXPECT_EQ(is, was);
    }
}

TEST(TonepadSmfRead, AnEndOfTrackOnABarLineCompletesAnEmptyMeasure)
{
    Track t;
    t.note(0, 0, 60, 100, 1920);
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
    EXPECT_EQ(Kinds(f.m, 0), "N | R |");
    EXPECT_EQ(f.Track(0)->length, 3840);
}

TEST(TonepadSmfRead, LoadingIntoTracks19OnKeepsTheSongsTimeBase)
{
    Track t;
    t.note(0, 0, 60, 100, 96).note(96, 0, 62, 100, 48);
    FileFixture f;
    f.m.ClearSong(36);
    f.m.SetSongTempo(100);
    ASSERT_EQ(f.ReadSmf(Smf(1, 96, {t}), kReadTracks19), 1);
    EXPECT_EQ(f.m.song.timeBase, 480);
    EXPECT_EQ(f.m.TrackCount(), 36);
    EXPECT_EQ(ModelNotes(f.m, 18), (std::vector<Note>{{0, 60, 100, 0, 480}, {0, 62, 100, 480, 240}}));
    EXPECT_EQ(f.m.song.songTempo, 100);
}

TEST(TonepadSmfRead, AtMost99TracksAndTheRestIsSaidToBeLeftOut)
{
    std::vector<Track> tracks(120);
    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i].note(0, 0, 60, 100, 10);
    // Read as a song, and into tracks 19 on.
    struct Case {
        int type;
        int read;
    } cases[] = {{kReadSong, 99}, {kReadTracks19, 81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FileFixture f;
        if (c.type == kReadTracks19)
            f.m.ClearSong(36);
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, tracks), c.type), 1);
        EXPECT_EQ(f.m.TrackCount(), 99);
        EXPECT_EQ(ModelNotes(f.m, 98).size(), 1u);
        EXPECT_EQ(f.m.leftOut, 1);
        EXPECT_EQ(f.notices, (std::vector<std::string>{
                                 Format("This MIDI file has 120 tracks; only the first %d are read.", c.read)}));
    }
}

// A header that counts fewer track chunks than the file holds, or none,
// hides none of them (a format-0 file's chunk after its first is a track of
// its own); a header that counts more fails as before; a track chunk too
// short for any event is said.
TEST(TonepadSmfRead, EveryTrackChunkOfTheFileIsReadWhateverItsHeaderCounts)
{
    auto dump = [](const Bytes& file) {
        FileFixture f;
        const int result = f.ReadSmf(file);
        std::string out = "result " + std::to_string(result);
        for (int i = 0; i < f.m.TrackCount(); ++i)
            for (const Note& n : ModelNotes(f.m, i))
                out += Format(" track %d: ch%d %d@%u+%u", i + 1, n.channel + 1, n.note, n.start, n.length);
        out += Format(" left out %d", f.m.leftOut);
        for (const std::string& n : f.notices)
            out += "\nnotice: " + n;
        return out;
    };
    const std::vector<std::string> expected = {
        /* a header counting 2 with tracks A and B */
        "result 1 track 1: ch1 60@0+480 track 2: ch2 62@0+480 left out 0",
        /* a header counting 1 with tracks A and B */
        "result 1 track 1: ch1 60@0+480 track 2: ch2 62@0+480 left out 0",
        /* a header counting 0 with tracks A and B */
        "result 1 track 1: ch1 60@0+480 track 2: ch2 62@0+480 left out 0",
        /* a format-0 header counting 1 with tracks A and B */
        "result 1 track 1: ch1 60@0+480 track 17: ch2 62@0+480 left out 0\nnotice: This format-0 MIDI file holds 2 track chunks: the first is split by channel, each of the others is read as a track of its own.",
        /* a header counting 3 with tracks A and B */
        "result 1 track 1: ch1 60@0+480 track 2: ch2 62@0+480 left out 1\nnotice: This MIDI file is damaged : its header counts 3 tracks and it holds 2; what comes before is read.",
        /* a header counting 1 with track A, then bytes that are no chunk */
        "result 1 track 1: ch1 60@0+480 left out 1\nnotice: This MIDI file is damaged : from byte 40 on it holds no MIDI data; what comes before is read.",
        /* a track chunk of 0 bytes between A and B */
        "result 1 track 1: ch1 60@0+480 track 3: ch2 62@0+480 left out 0\nnotice: Track 1 holds no event : its chunk is 0 bytes long.",
        /* a track chunk of 1 byte between A and B */
        "result 1 track 1: ch1 60@0+480 track 3: ch2 62@0+480 left out 0\nnotice: Track 1 holds no event : its chunk is 1 byte long.",
    };
    smfdamage::ExpectResults(dump, expected, smfdamage::CountedFiles());
}

TEST(TonepadSmfRead, WhatCannotBeReadFailsWithANotice)
{
    auto header = [](int format, int division) {
        Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, 1,
                static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
        return b;
    };
    auto withTrack = [](Bytes b, const Bytes& body) {
        Bytes c{'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
        b.insert(b.end(), c.begin(), c.end());
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    const Bytes end{0x00, 0xFF, 0x2F, 0x00};
    // The file with its header's track count set and bytes added at the end.
    auto counting = [](uint8_t tracks, Bytes b, const Bytes& tail) {
        b[11] = tracks;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* notice; // the first notice
    } cases[] = {
        {"format 2", withTrack(header(2, 480), end), "Not Supported Format."},
        {"SMPTE time", withTrack(header(1, 0xE728), end),
         "This MIDI file counts its time in SMPTE frames (25 frames a second, 40 ticks a frame); only files that count "
         "ticks per quarter note can be read."},
        {"division 0", withTrack(header(1, 0), end),
         "This MIDI file has a time division of 0 ticks per quarter note; it cannot be read."},
        {"header length 5", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 1, 0, 1, 1},
         "The header of this MIDI file is 5 bytes long; a header holds at least 6."},
        {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0},
         "This is NOT standard MIDI file. It does not begin with \"MThd\"."},
        {"empty file", Bytes{}, "The file is empty."},
        {"header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0},
         "The header of this MIDI file is cut short: the file holds 9 of its 14 bytes."},
        {"chunk past the end", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 1, 0, 0},
         "This MIDI file is damaged : track 0 runs past the end of the file (its chunk gives 256 bytes, the file holds 1)."},
        {"chunk header cut short", counting(2, withTrack(header(1, 480), end), {'M', 'T', 'r'}),
         "This MIDI file is damaged : it ends inside a chunk header at byte 26."},
        {"more tracks counted than there are", counting(3, withTrack(header(1, 480), end), {}),
         "This MIDI file is damaged : its header counts 3 tracks and it holds 1."},
        {"data byte without a status", withTrack(header(1, 480), {0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}),
         "This MIDI file is damaged : track 0 cannot be read on from byte 23 (tick 0): a data byte 3C with no status before "
         "it."},
        {"data byte with bit 7", withTrack(header(1, 480), {0x00, 0x90, 0x3C, 0x90, 0x00, 0xFF, 0x2F, 0x00}),
         "This MIDI file is damaged : track 0 cannot be read on from byte 23 (tick 0): a message 90 whose data holds a "
         "status byte."},
        {"system message", withTrack(header(1, 480), {0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00}),
         "This MIDI file is damaged : track 0 cannot be read on from byte 23 (tick 0): status F2, whose length no MIDI "
         "file gives."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture f;
        EXPECT_EQ(f.ReadSmf(c.file), 0);
        ASSERT_FALSE(f.notices.empty());
        EXPECT_EQ(f.notices.front(), c.notice);
    }
}

// A meta event of a length or value no reader takes is left out where it
// stands, as every program leaves it out: the song is read, and what is
// left out said.
TEST(TonepadSmfRead, AMetaEventNoReaderTakesIsLeftOutAndTheSongRead)
{
    struct Case {
        const char* what;
        Bytes meta; // FF, type, length, data
        const char* said; // null: nothing is left out
        size_t notes = 1;
    } cases[] = {
        {"a tempo of 2 bytes", {0xFF, 0x51, 0x02, 0x07, 0xA1}, "a tempo of 2 bytes instead of 3"},
        {"a tempo of 1 microsecond", {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01},
         "a tempo of 60000000 quarter notes a minute, faster than 32767"},
        {"a metre 4/2^40", {0xFF, 0x58, 0x04, 4, 40, 24, 8}, "a time signature 4/2^40, which no score holds"},
        {"a metre 0/4", {0xFF, 0x58, 0x04, 0, 2, 24, 8}, "a time signature 0/4, which no score holds"},
        {"a metre of 5 bytes", {0xFF, 0x58, 0x05, 3, 2, 24, 8, 0}, "a time signature of 5 bytes instead of 4"},
        {"a key of 9 sharps", {0xFF, 0x59, 0x02, 9, 0}, "a key signature of 9 sharps, which names no key"},
        {"a key in mode 255", {0xFF, 0x59, 0x02, 0xFF, 0xFF}, "a key signature of mode 255, neither major nor minor"},
        // The end of the track, whatever it holds: the note after it is no
        // event of the track.
        {"an end of track with a byte", {0xFF, 0x2F, 0x01, 0x00}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t;
        t.raw(0, c.meta).note(0, 0, 60, 100, 480);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {t})), 1);
        EXPECT_EQ(ModelNotes(f.m, 0).size(), c.notes);
        if (!c.said) {
            EXPECT_EQ(f.m.leftOut, 0);
            continue;
        }
        EXPECT_EQ(f.m.leftOut, 1);
        ASSERT_FALSE(f.notices.empty());
        EXPECT_EQ(f.notices[0], "This MIDI file is damaged : at tick 0 (byte 23) track 0 has " + std::string(c.said) +
                                    ": it is left out.");
        // Neither the song's metre nor its key takes the value.
        EXPECT_EQ(f.m.song.metres.front().numerator, 4);
        EXPECT_EQ(f.m.song.keys.empty() ? 0 : f.m.song.keys.front().sharps, 0);
    }
}

TEST(TonepadSmfRead, CutAndOddInputReadsWhatIsThere)
{
    struct Case {
        const char* name;
        Bytes body;
        int notes;
        bool leftOut; // the track is cut inside an event: a notice says what is left out
    } cases[] = {
        // The chunk ends inside a delta time, an exclusive or a message.
        {"cut delta", {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x81}, 1, true},
        {"exclusive longer than its chunk", {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xF0, 0x40, 1, 2}, 1, true},
        // The note-off is lost: the note sounds up to where the track ends.
        {"message cut", {0x00, 0x90, 60, 100, 0x60, 0x80, 60}, 1, true},
        // A delta time with no event after it loses nothing.
        {"delta at the end", {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x10}, 1, false},
        // A tempo of 0 counts as 500000 microseconds.
        {"tempo 0", {0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, 1, false},
        {"running status", {0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96};
        b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(c.body.size())});
        b.insert(b.end(), c.body.begin(), c.body.end());
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(b), 1);
        EXPECT_EQ(ModelNotes(f.m, 0).size(), static_cast<size_t>(c.notes));
        EXPECT_EQ(f.m.song.songTempo, 120);
        EXPECT_EQ(f.m.leftOut, c.leftOut ? 1 : 0);
        EXPECT_EQ(f.notices.size(), c.leftOut ? 1u : 0u);
        if (c.leftOut && !f.notices.empty()) {
            EXPECT_EQ(f.notices[0].rfind("This MIDI file is damaged : track 0 cannot be read on from byte ", 0), 0u)
                << f.notices[0];
            EXPECT_NE(f.notices[0].find(" (tick 96): "), std::string::npos) << f.notices[0];
        }
    }
    // An unknown chunk before the track is passed over.
    Track t;
    t.note(0, 0, 60, 100, 96);
    Bytes b = Smf(1, 96, {t});
    b.insert(b.begin() + 14, {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2});
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(b), 1);
    EXPECT_EQ(ModelNotes(f.m, 0).size(), 1u);
}

// An event whose length runs past the end of its track: the events before
// it are kept (a note sounding there ends there), the other tracks are read
// whole, and a notice says what was left out.
TEST(TonepadSmfRead, AnEventRunningPastTheEndOfItsTrackKeepsWhatCameBeforeAndSaysWhatIsLeftOut)
{
    struct Case {
        const char* what;
        Bytes event;
        const char* notice;
    } cases[] = {
        {"an exclusive of 2^28 bytes", {0xF0, 0x81, 0x80, 0x80, 0x80, 0x00, 0x41, 0xF7},
         "a length of more than four bytes"},
        {"a meta event with a length of five bytes", {0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 'a'},
         "a length of more than four bytes"},
        {"a text of 200 bytes with 3 there", {0xFF, 0x01, 0x81, 0x48, 'a', 'b', 'c'},
         "an event runs past the end of the track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sixteen notes, the event in the middle of the ninth.
        Track one;
        for (uint32_t i = 0; i < 16; ++i)
            one.note(i * 480, 0, 60 + static_cast<int>(i), 100, 360);
        one.raw(3960, c.event);
        Track two;
        for (uint32_t i = 0; i < 4; ++i)
            two.note(i * 960, 1, 48, 90, 480);
        FileFixture f;
        ASSERT_EQ(f.ReadSmf(Smf(1, 480, {one, two})), 1);
        ASSERT_EQ(f.notices.size(), 1u);
        EXPECT_EQ(f.notices[0], "This MIDI file is damaged : track 0 cannot be read on from byte 99 (tick 3960): " +
                                    std::string(c.notice) + "; what comes before is read.");
        EXPECT_EQ(f.m.leftOut, 1);

        const auto sounded = f.SoundedNotes();
        ASSERT_GE(sounded.size(), 2u);
        std::vector<Note> kept;
        for (uint32_t i = 0; i < 8; ++i)
            kept.push_back({0, 60 + static_cast<int>(i), 100, i * 480, 360});
        kept.push_back({0, 68, 100, 3840, 120});
        EXPECT_EQ(sounded[0], kept);
        EXPECT_EQ(sounded[1].size(), 4u) << "the next track is read whole";
    }
}

// A track keeps the events a track holds and the rest is left out, said
// with how far the track runs and where it stops; the tracks after it are
// read whole.
TEST(TonepadSmfRead, ATrackLongerThanATrackCanHoldIsNotCutSilently)
{
    struct Case {
        const char* what;
        Track track;
        std::string said;
        size_t notes; // kept
    } cases[] = {
        // 25000 quarter notes and their 6250 measure ends pass 29250 events.
        {"many notes",
         [] {
             Track t;
             for (uint32_t i = 0; i < 25000; ++i)
                 t.note(i * 96, 0, 60 + static_cast<int>(i % 12), 100, 90);
             return t;
         }(),
         "Track 1 runs to measure 6250 (tick 2399994), past the 29250 events a track holds : it is read up to "
         "measure 5851, step 0 and left out from there.",
         23400},
        // Two notes 125 million ticks apart: the silence between them takes a
        // rest and a measure end a measure.
        {"a long silence", Track().note(0, 0, 60, 100, 96).note(125000000, 0, 62, 100, 96),
         "Track 1 runs to measure 325522 (tick 125000096), past the 29250 events a track holds : it is read up to "
         "measure 14626, step 0 and left out from there.",
         1},
        // A note held on through it sounds up to where the track stops.
        {"a note held on", Track().note(0, 0, 60, 100, 20000000),
         "Track 1 runs to measure 52084 (tick 20000000), past the 29250 events a track holds : it is read up to "
         "measure 14626, step 0 and left out from there.",
         SIZE_MAX},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track first;
        first.note(0, 0, 48, 100, 96);
        FileFixture f;
        EXPECT_EQ(f.ReadSmf(Smf(1, 96, {first, c.track})), 1);
        EXPECT_EQ(f.notices, std::vector<std::string>{c.said});
        EXPECT_EQ(f.m.leftOut, 1);
        EXPECT_LE(f.m.TrackByIndex(1)->eventCount, kMaxTrackEvents);
        const std::vector<std::vector<Note>> sounded = f.SoundedNotes(); // every note kept ends
        ASSERT_GE(sounded.size(), 2u);
        EXPECT_EQ(sounded[0].size(), 1u) << "the track before it is read whole";
        if (c.notes != SIZE_MAX) {
            EXPECT_EQ(sounded[1].size(), c.notes);
        }
    }
}

// What the sequencer makes of each fault of the chunk and event layer: the
// result, the first track's events and every notice, word for word.
TEST(TonepadSmfRead, EachDamagedFileGivesItsResultAndNotices)
{
    auto dump = [](const Bytes& file) {
        FileFixture f;
        const int result = f.ReadSmf(file);
        std::string out = "result " + std::to_string(result);
        // The first events and notes tell what was kept; a song that runs
        // into the model's limits is told by its counts.
        if (f.m.TrackCount() > 0)
            out += Format(" events %d kinds ", f.m.TrackByIndex(0)->eventCount) + Kinds(f.m, 0).substr(0, 24);
        const std::vector<Note> notes = ModelNotes(f.m, 0);
        out += Format(" notes %zu", notes.size());
        for (size_t i = 0; i < notes.size() && i < 2; ++i)
            out += Format(" %d@%u+%u", notes[i].note, notes[i].start, notes[i].length);
        out += Format(" left out %d", f.m.leftOut);
        for (const std::string& n : f.notices)
            out += "\nnotice: " + n;
        return out;
    };
    const std::vector<std::string> expected = {
        /* an intact file */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 0",
        /* a track chunk cut inside an event */
        "result 1 events 1 kinds N notes 1 60@0+480 left out 1\nnotice: This MIDI file is damaged : track 0 runs past the end of the file (its chunk gives 13 bytes, the file holds 8); what comes before is read.",
        /* a track chunk whose length runs past the end, its events whole */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 1\nnotice: This MIDI file is damaged : track 0 runs past the end of the file (its chunk gives 256 bytes, the file holds 13); what comes before is read.",
        /* a track chunk of length 0xFFFFFFFF */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 1\nnotice: This MIDI file is damaged : track 0 runs past the end of the file (its chunk gives 4294967295 bytes, the file holds 13); what comes before is read.",
        /* a delta time of five bytes */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 26 (tick 0): a delta time of more than four bytes; what comes before is read.",
        /* an endless delta time */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 26 (tick 0): a delta time of more than four bytes; what comes before is read.",
        /* a meta length of five bytes */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 27 (tick 0): a length of more than four bytes; what comes before is read.",
        /* a sysex length of five bytes */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 27 (tick 0): a length of more than four bytes; what comes before is read.",
        /* a delta time cut by the end of the chunk */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 26 (tick 0): an event runs past the end of the track; what comes before is read.",
        /* a delta time and nothing after it */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 0\nnotice: Track 0 ends with notes that have no note-off : they sound to the end of the track.",
        /* a meta event cut after its status */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track; what comes before is read.",
        /* a meta event longer than its chunk */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track; what comes before is read.",
        /* a sysex longer than its chunk */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track; what comes before is read.",
        /* running status after a meta */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 0",
        /* running status after a sysex */
        "result 1 events 3 kinds N 98 | notes 1 60@0+480 left out 0",
        /* a meta in running status after a meta */
        "result 0 notes 0 left out 0\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 28 (tick 0): a data byte 51 with no status before it.\nnotice: This MIDI file is damaged and no note of it can be read.",
        /* a data byte before any status */
        "result 0 notes 0 left out 0\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 23 (tick 0): a data byte 3C with no status before it.\nnotice: This MIDI file is damaged and no note of it can be read.",
        /* a system common status */
        "result 1 events 1 kinds N notes 1 60@0+1 left out 1\nnotice: This MIDI file is damaged : track 0 cannot be read on from byte 27 (tick 0): status F2, whose length no MIDI file gives; what comes before is read.",
        /* no track chunk: the events follow the header bare */
        "result 0 notes 0 left out 0\nnotice: This MIDI file is damaged : from byte 14 on it holds no MIDI data.\nnotice: This MIDI file is damaged and no note of it can be read.",
        /* an unknown chunk before the track */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 0",
        /* an unknown chunk running past the end after the track */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 2\nnotice: This MIDI file is damaged : its chunk \"JUNK\" at byte 35 runs past the end of the file; what comes before is read.\nnotice: This MIDI file is damaged : its header counts 2 tracks and it holds 1; what comes before is read.",
        /* a track chunk header cut short */
        "result 1 events 2 kinds N | notes 1 60@0+480 left out 1\nnotice: This MIDI file is damaged : it ends inside a chunk header at byte 35; what comes before is read.",
    };
    smfdamage::ExpectResults(dump, expected);
}

// An XF chunk is read into a track of its own, wherever it stands: its
// texts are comments where they fall, its notes and exclusives are passed
// over (the file's judgement says so) and sound nowhere. A chunk's id is no
// track name: the track has none.
TEST(SmfRead, AnXfChunkBecomesATrackOfItsTextsAlone)
{
    Track xf;
    xf.note(0, 0, 72, 100, 480).lyric(0, "la").sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).lyric(480, "li");
    Bytes xfkm = xf.chunk();
    std::copy_n("XFKM", 4, xfkm.begin());
    Bytes file = Smf(1, 480, {Track().note(0, 0, 60, 100, 480)});
    file.insert(file.begin() + 14, xfkm.begin(), xfkm.end()); // before the track
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(file), 1);
    EXPECT_EQ(ModelNotes(f.m, 0).size(), 1u);
    TrackRecord* t = f.m.TrackByIndex(1);
    EXPECT_TRUE(TrimmedField(t->memo, sizeof t->memo).empty()) << std::string(t->memo, sizeof t->memo);
    EXPECT_TRUE(ModelNotes(f.m, 1).empty());
    std::vector<std::string> texts;
    for (int32_t i = 0; i < t->eventCount; ++i)
        if (const SeqEvent& e = *f.m.EventIfAny(t, i); e.kind() == kKindComment) {
            const std::vector<uint8_t> text = AttachedText(f.m, e);
            texts.emplace_back(text.begin(), std::find(text.begin(), text.end(), 0));
        }
    EXPECT_EQ(texts, (std::vector<std::string>{"la", "li"}));
    const auto said = [](const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&part](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(said(f.m.approximations, "2 lyrics kept as comments")) << ::testing::PrintToString(f.m.approximations);
    EXPECT_TRUE(said(f.notices, "its chunk \"XFKM\" at byte 14 holds notes or other events that such a chunk does "
                                "not hold"))
        << ::testing::PrintToString(f.notices);
}

// The song's key, which the sequence files keep in their header and the
// editor shows, is the key the song's notes sound in, as every reader of
// the suite takes it: where the parts of a transposing score begin in
// other keys at once (a trumpet part in two flats, the others in four),
// the key most parts hold. Each part keeps its own key all the same.
TEST(TonepadSmfRead, TheSongsKeyIsTheOneItsNotesSoundIn)
{
    const Bytes brass = Smf(
        1, 480,
        {Track().meter(0, 4, 4).tempoBpm(0, 100),
         Track().name("Trumpet in Bb").key(0, -2, false).note(0, 0, 62, 90, 960).note(960, 0, 65, 90, 960),
         Track().name("Horn in F").key(0, -4, false).note(0, 1, 55, 90, 960).note(960, 1, 58, 90, 960),
         Track().name("Trombone").key(0, -4, false).note(0, 2, 48, 90, 1920)});
    FileFixture f;
    ASSERT_EQ(f.ReadSmf(brass), 1);
    ASSERT_FALSE(f.m.song.keys.empty());
    EXPECT_EQ(f.m.song.keys.front().sharps, -4);
    EXPECT_EQ(f.m.song.keys.front().time, 0u);
    const Bytes rcp = f.WriteRcp();
    ASSERT_GT(rcp.size(), 452u);
    EXPECT_EQ(rcp[452], KeyByte(-4, false)) << "the header's key";
    // A song whose parts agree keeps the key they hold.
    FileFixture one;
    ASSERT_EQ(one.ReadSmf(Smf(1, 480, {Track().key(0, 2, false).note(0, 0, 62, 90, 480)})), 1);
    EXPECT_EQ(one.m.song.keys.front().sharps, 2);
}
