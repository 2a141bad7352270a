// The Standard MIDI File writer: the conductor track, notes and their
// note-offs, repeats played out, commands, exclusives and tempos.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "filefixture.h"
#include "trackbuild.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

// A song of `tracks` tracks on channel 0 upward, the first filled.
struct Song : FileFixture {
    explicit Song(const std::string& events = "", int tracks = 1)
    {
        m.ClearSong(tracks);
        if (!events.empty())
            Fill(0, events);
    }
    MidiFile Out() { return ParseMidi(WriteSmf()); }
    void Exclusive(int track, Bytes attached, uint8_t kind = kKindTrackExclusive)
    {
        SeqEvent* e = m.EventAt(Track(track), Track(track)->eventCount);
        e->setKind(kind);
        ASSERT_TRUE(m.AttachBytes(*e, std::move(attached)));
    }
};

} // namespace

TEST(TonepadSmfWrite, AConductorTrackThenOneChunkPerTrack)
{
    Song s("", 36);
    std::memcpy(s.m.song.title, "Title", 5);
    std::memcpy(s.m.song.memo[2], "third line", 10);
    s.m.song.smpte[0] = 1;
    s.m.song.smpte[1] = 2;
    s.m.SetMetre(1920, 3, 4);
    s.m.AddKeyChange(1920, 0x02);
    s.Track(5)->port = 2;
    ASSERT_GT(std::strlen(s.m.song.headerText), 0u) << "a header text, which no text of the file holds";
    MidiFile f = s.Out();
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.tracksDeclared, 37);
    ASSERT_EQ(f.tracks.size(), 37u);
    EXPECT_EQ(f.division, 480);

    const auto& c = f.tracks[0];
    std::vector<std::string> types;
    for (const MidiEvent& e : c)
        types.push_back(Format("%02X@%u", e.bytes[1], e.tick));
    // The memo's lines up to the last that holds words; no copyright, as
    // the song has none (the header text is its file's signature).
    const std::vector<std::string> want = {"01@0",    "06@0",    "06@0",    "06@0",    "51@0",   "54@0",
                                           "59@0",    "58@0",    "59@1920", "58@1920", "2F@1920"};
    EXPECT_EQ(types, want) << "key before metre where both fall together";
    EXPECT_EQ(c[0].text(), "Title") << "the field's pad blanks are no part of the title";
    EXPECT_EQ(c[1].text(), "");
    EXPECT_EQ(c[3].text(), "third line");
    EXPECT_EQ(c[4].bytes, (Bytes{0xFF, 0x51, 0x07, 0xA1, 0x20})) << "500000 microseconds";
    EXPECT_EQ(c[5].bytes, (Bytes{0xFF, 0x54, 0x22, 0, 0, 0, 0}));
    // Metas as type and data.
    EXPECT_EQ(c[6].bytes, (Bytes{0xFF, 0x59, 0, 0}));
    EXPECT_EQ(c[7].bytes, (Bytes{0xFF, 0x58, 4, 2, 24, 8}));
    EXPECT_EQ(c[8].bytes, (Bytes{0xFF, 0x59, 2, 0}));
    EXPECT_EQ(c[9].bytes, (Bytes{0xFF, 0x58, 3, 2, 24, 8}));

    EXPECT_TRUE(f.tracks[6][0].isMeta(0x03));
    EXPECT_EQ(f.tracks[6][1].bytes, (Bytes{0xFF, 0x21, 2}));
    EXPECT_TRUE(f.tracks[6][2].isMeta(0x2F));
}

TEST(TonepadSmfWrite, NotesRestsAndNotesStruckAgainWhileTheySound)
{
    // A rest writes nothing; a rest of a sounding note's number does not
    // end that note; a note struck again while it sounds ends it there and
    // is struck anew, said.
    Song s("N60:480:400 N0:480:0:0 N62:240:960 N62:240:100 N64:0:0:90 N66:1000:2000 N66:480:0:0 N67:480:10");
    EXPECT_EQ(NotesOf(s.Out().tracks[1]), (std::vector<Note>{{0, 60, 100, 0, 400},
                                                             {0, 62, 100, 960, 240},
                                                             {0, 62, 100, 1200, 100},
                                                             {0, 66, 100, 1440, 2000},
                                                             {0, 67, 100, 2920, 10}}));
    EXPECT_EQ(s.m.approximations, std::vector<std::string>{"1 note ends where its key is struck again while it sounds."});
}

// Notes of one key struck at one tick each sound and each end. A note of the
// key that comes while they sound ends one of them there and is struck anew
// (or carries it on across a bar line): the other still ends at its own
// gate, so that every note-on written is ended (a note-on left without its
// note-off sounds on in every synthesizer).
TEST(TonepadSmfWrite, EveryNoteOfAKeyStruckTwiceAtOneTickIsEnded)
{
    struct Case {
        const char* what;
        const char* events;
        std::vector<Note> expected;
    } cases[] = {
        // As a song read from a MIDI file holds two strikes before a bar
        // line whose notes last over it: each goes on in a note after it.
        {"carried over a bar line", "N0:470:0:0 N60:0:11 N60:10:11:90 FD N60:0:5 N60:10:15:90 FD",
         {{0, 60, 100, 470, 15}, {0, 60, 90, 470, 25}}},
        {"a third strike while both sound", "N60:0:100 N60:20:60:90 N60:80:50:80",
         {{0, 60, 100, 0, 20}, {0, 60, 90, 0, 60}, {0, 60, 80, 20, 50}}},
    };
    for (const Case& c : cases) {
        for (int format : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (format == 0 ? ", format 0" : ", format 1"));
            Song s(c.events);
            MidiFile f = ParseMidi(s.WriteSmf(format));
            ASSERT_FALSE(f.tracks.empty());
            EXPECT_EQ(NotesOf(f.tracks.back()), c.expected);
        }
    }
}

TEST(TonepadSmfWrite, PlayBiasAndKeyShiftTransposeWhereTheSwitchIsOn)
{
    Song s("N60:480:400 N120:480:400", 2);
    s.Fill(1, "N60:480:400 N120:480:400");
    s.m.song.playBias = 12;
    s.Track(0)->keyShift = -1;
    s.Track(1)->keyShiftOn = 0; // a rhythm track
    MidiFile f = s.Out();
    EXPECT_EQ(NotesOf(f.tracks[1]), (std::vector<Note>{{0, 71, 100, 0, 400}})) << "131 is not sounded";
    EXPECT_EQ(NotesOf(f.tracks[2]), (std::vector<Note>{{1, 60, 100, 0, 400}, {1, 120, 100, 480, 400}}));
}

TEST(TonepadSmfWrite, RepeatsAndSameMeasuresArePlayedOut)
{
    Song s("N60:480:400 FD F9 N62:480:400 FD F8*3 FC1 N64:480:400 FD");
    std::vector<uint32_t> starts;
    std::vector<int> numbers;
    for (const Note& n : NotesOf(s.Out().tracks[1])) {
        starts.push_back(n.start);
        numbers.push_back(n.note);
    }
    EXPECT_EQ(numbers, (std::vector<int>{60, 62, 62, 62, 60, 64}));
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 480, 960, 1440, 1920, 2400}));
}

TEST(TonepadSmfWrite, ExclusivesWithPlaceholdersAndChecksums)
{
    Song s;
    s.Track(0)->channel = 3;
    s.Exclusive(0, {0, 0, 0x83, 0x41, 0x10, 0x84, 0xF7});
    s.Exclusive(0, {0, 0, 0x83, 0x40, 0x40, 0x84, 0xF7});
    s.Exclusive(0, {5, 6, 0x80, 0x81, 0x82, 0xF7});
    s.Exclusive(0, {0, 0, 0x41, 0x42, 0xF8}, kKindExclusiveCont);
    Bytes big{0, 0};
    big.insert(big.end(), 199, 0x11);
    big.push_back(0xF7);
    s.Exclusive(0, big);
    auto m = Messages(s.Out().tracks[1]);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0], (Bytes{0xF0, 0x41, 0x10, 0x2F, 0xF7})) << "128 - 81";
    EXPECT_EQ(m[1], (Bytes{0xF0, 0x40, 0x40, 0x00, 0xF7})) << "a sum of 128";
    EXPECT_EQ(m[2], (Bytes{0xF0, 0x05, 0x06, 0x03, 0xF7}));
    EXPECT_EQ(m[3], (Bytes{0xF7, 0x41, 0x42})) << "F8 ends without being written";
    ASSERT_EQ(m[4].size(), 201u);
    // The raw chunk holds the length of 200 in two bytes.
    Bytes raw = s.WriteSmf();
    const Bytes lengthOf200{0xF0, 0x81, 0x48, 0x11};
    EXPECT_NE(std::search(raw.begin(), raw.end(), lengthOf200.begin(), lengthOf200.end()), raw.end());
}

TEST(TonepadSmfWrite, CommandsBecomeChannelMessagesAndMetas)
{
    Song s("C:EA:0:50 C:EB:0:7:100 C:EC:0:12 C:ED:0:60:30 W:EE:0:-8192 W:EE:0:8191 C:E1:0:5:2 C:E2:0:6:3 "
           "C:DD:0:64:0 C:DF:0:16:66 C:DE:0:127:0 C:C2:0:9:10 C:90:0:1:2");
    std::memcpy(s.m.song.userExclusives[0].data, "\x80\x81\x82\xF7", 4);
    s.Track(0)->channel = 2;
    auto m = Messages(s.Out().tracks[1]);
    std::vector<Bytes> want = {
        {0xD2, 50},
        {0xB2, 7, 100},
        {0xC2, 12},
        {0xA2, 60, 30},
        {0xE2, 0, 0},
        {0xE2, 0x7F, 0x7F},
        {0xB2, 32, 2}, {0xC2, 5},
        {0xB2, 0, 3}, {0xC2, 6},
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, // 128 - (0x40 + 0x7F) mod 128
        {0xF0, 0x43, 0x12, 0x04, 9, 10, 0xF7},                              // a device command, channel in
        {0xF0, 1, 2, 2, 0xF7},                                        // user exclusive 1
    };
    EXPECT_EQ(m, want);
    EXPECT_EQ(std::memcmp(s.Track(0)->exclusiveTemplate, kExclusiveTemplate, 11), 0)
        << "writing leaves the track's template as it was";
}

TEST(TonepadSmfWrite, TempoChangesAtOnceAndGradually)
{
    Song s("N60:960:10");
    s.Tempo(0, 0, 96, 0);
    s.Fill(0, "N62:960:10");
    s.Tempo(0, 0, 128, 20);
    s.Fill(0, "N64:2000:10 N65:10:10");
    auto tempos = TemposOf(s.Out().tracks[0]);
    ASSERT_GE(tempos.size(), 4u);
    EXPECT_EQ(tempos[0], (std::pair<uint32_t, uint32_t>{0, 120}));
    tempos.erase(tempos.begin());
    EXPECT_EQ(tempos[0], (std::pair<uint32_t, uint32_t>{960, 180})) << "96 / 64 of 120 at once";
    // The gradual change starts from the song tempo at the second change,
    // then one tempo a tick while it changes, up to 240.
    EXPECT_EQ(tempos[1].first, 1920u);
    for (size_t i = 2; i < tempos.size(); ++i)
        EXPECT_GT(tempos[i].first, tempos[i - 1].first);
    EXPECT_EQ(tempos.back().second, 240u);
    EXPECT_GT(tempos.size(), 10u) << "gradually, not at once";
}

// A format-1 file keeps its tempo map in its first track, where players
// that read tempos only there find it: every tempo change of every track
// goes there, none into a track's own chunk. A first track of the song
// that holds nothing but what the conductor holds (tempos, keys, texts; no
// note, no message) is the conductor: written as the first chunk, not as a
// chunk of its own after it.
TEST(TonepadSmfWrite, EveryTempoChangeGoesIntoTheConductorTrack)
{
    struct Case {
        const char* what;
        std::vector<std::string> tracks; // each track's events; "T<factor>" a tempo change at once
        std::vector<KeyChange> listed;   // the song's keys
        size_t chunks;
        std::vector<std::pair<uint32_t, uint32_t>> tempos; // of the first chunk
        std::vector<std::string> keys;                     // "chunk@tick:sharps"
    } cases[] = {
        {"tempo changes in two tracks", {"N60:960:10 T96 N62:960:10", "N48:1920:10 T128 N50:480:10"}, {{0, 0, 0}}, 3,
         {{0, 120}, {960, 180}, {1920, 240}}, {"0@0:0"}},
        {"a first track of tempos and keys", {"N0:1920:0:0 T96 N0:1920:0:0 F5+2", "N60:3840:10"},
         {{0, 0, 0}, {2, 0, 3840}}, 2, {{0, 120}, {1920, 180}}, {"0@0:0", "0@3840:2"}},
        {"a first track that holds a note", {"N60:1920:10 T96 F5+2", "N48:1920:10"}, {{0, 0, 0}, {2, 0, 1920}}, 3,
         {{0, 120}, {1920, 180}}, {"0@0:0", "0@1920:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song s("", static_cast<int>(c.tracks.size()));
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            std::istringstream in(c.tracks[i]);
            std::string token;
            while (in >> token) {
                if (token[0] == 'T')
                    s.Tempo(static_cast<int>(i), 0, static_cast<uint8_t>(std::stoi(token.substr(1))), 0);
                else
                    s.Fill(static_cast<int>(i), token);
            }
        }
        s.m.song.keys = c.listed;
        const MidiFile f = s.Out();
        ASSERT_EQ(f.tracks.size(), c.chunks);
        EXPECT_EQ(TemposOf(f.tracks[0]), c.tempos);
        std::vector<std::string> keys;
        for (size_t chunk = 0; chunk < f.tracks.size(); ++chunk) {
            if (chunk > 0) {
                EXPECT_TRUE(TemposOf(f.tracks[chunk]).empty()) << "chunk " << chunk;
            }
            for (const MidiEvent& e : f.tracks[chunk])
                if (e.isMeta(0x59))
                    keys.push_back(Format("%zu@%u:%d", chunk, e.tick, static_cast<int8_t>(e.bytes[2])));
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(TonepadSmfWrite, TempoMetasHoldTheExactTempoTheSongPlays)
{
    // Factor 60 of 120 is 112.5 quarter notes a minute: 533333.3
    // microseconds, not the 535714 of a whole 112 (which would make every
    // later note late, about a second over four minutes).
    Song s("N60:960:10");
    s.Tempo(0, 0, 60, 0);
    s.Fill(0, "N62:960:10");
    s.Tempo(0, 0, 64, 0); // back to the song tempo, exactly
    s.Fill(0, "N64:960:10");
    s.Tempo(0, 0, 96, 30); // gradually to 180 (in 42 ticks): it ends exactly there
    s.Fill(0, "N65:960:10 N67:10:10");
    MidiFile f = s.Out();
    auto microseconds = [](const std::vector<MidiEvent>& track) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const MidiEvent& e : track)
            if (e.isMeta(0x51))
                out.push_back({e.tick, Be(&e.bytes[2], 3)});
        return out;
    };
    auto track = microseconds(f.tracks[0]);
    ASSERT_GE(track.size(), 5u);
    EXPECT_EQ(track[0], (std::pair<uint32_t, uint32_t>{0, 500000}));
    track.erase(track.begin());
    EXPECT_EQ(track[0], (std::pair<uint32_t, uint32_t>{960, 533333}));
    EXPECT_EQ(track[1], (std::pair<uint32_t, uint32_t>{1920, 500000}));
    EXPECT_EQ(track[2].first, 2880u);
    EXPECT_EQ(track.back().second, 333333u) << "the gradual change ends at 180 exactly";
    for (size_t i = 3; i < track.size(); ++i)
        EXPECT_LT(track[i].second, track[i - 1].second) << "faster step by step";
}

TEST(TonepadSmfWrite, ASongTempoThatDoesNotDivideAMinuteIsRoundedAndWrittenOnce)
{
    // 60000000 / 90 = 666666.7 microseconds: rounded, not cut. A change back
    // to the song tempo on the track gives the same value and so no second
    // tempo, in either format.
    for (int format : {1, 0}) {
        SCOPED_TRACE(format == 1 ? "format 1" : "format 0");
        Song s("N60:960:10");
        ASSERT_TRUE(s.m.SetSongTempo(90));
        s.m.SetCurrentTempo(90);
        s.Tempo(0, 0, 64, 0);
        s.Fill(0, "N62:960:10");
        const MidiFile f = ParseMidi(s.WriteSmf(format));
        std::vector<std::pair<uint32_t, uint32_t>> tempos; // tick, microseconds
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if (e.isMeta(0x51) && e.bytes.size() == 5)
                    tempos.push_back({e.tick, Be(&e.bytes[2], 3)});
        EXPECT_EQ(tempos, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 666667}}));
    }
}

// The tempos of a MIDI file the song was read from go back to the
// microsecond while the song plays them still: at the start while the song
// tempo (and the tempo it plays at) is the one it was read as, at a change
// while its factor (at once) is the one it was read as, of that song tempo.
// Otherwise the tempo the song plays, as ever.
TEST(TonepadSmfWrite, TheTemposOfTheMidiFileReadGoBackToTheMicrosecondWhileTheSongPlaysThem)
{
    using Tempos = std::vector<std::pair<uint32_t, uint32_t>>; // tick, microseconds
    struct Case {
        const char* what;
        std::function<void(Song&)> change;
        Tempos back;
    } cases[] = {
        {"as read", [](Song&) {}, {{0, 560000}, {960, 300000}}},
        {"the change's factor edited", [](Song& s) { s.m.EventIfAny(s.Track(0), 1)->setU8(10, 121); },
         {{0, 560000}, {960, 296594}}}, // 107 x 121 / 64
        {"the song tempo set anew",
         [](Song& s) {
             ASSERT_TRUE(s.m.SetSongTempo(108));
             s.m.SetCurrentTempo(108);
         },
         {{0, 555556}, {960, 296296}}}, // 108, and 108 x 120 / 64
        {"played to another tempo", [](Song& s) { s.m.SetCurrentTempo(110); }, {{0, 545455}, {960, 300000}}},
    };
    for (int format : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (format == 1 ? ", format 1" : ", format 0"));
            Song s("N60:960:10");
            ASSERT_TRUE(s.m.SetSongTempo(107));
            s.m.SetCurrentTempo(107);
            s.m.song.fileStartMicroseconds = 560000;
            s.m.song.fileTemposAt = 107;
            s.Tempo(0, 0, 120, 0);
            s.m.EventIfAny(s.Track(0), 1)->setFileMicroseconds(300000);
            s.Fill(0, "N62:960:10");
            c.change(s);
            const MidiFile f = ParseMidi(s.WriteSmf(format));
            Tempos tempos;
            for (const auto& track : f.tracks)
                for (const MidiEvent& e : track)
                    if (e.isMeta(0x51) && e.bytes.size() == 5)
                        tempos.push_back({e.tick, Be(&e.bytes[2], 3)});
            EXPECT_EQ(tempos, c.back);
        }
    }
}

// A gradual change plays from the song tempo to its target: no tempo of a
// file stands for it.
TEST(TonepadSmfWrite, AGradualChangeIsWrittenAsTheSongPlaysIt)
{
    Song s("N60:960:10");
    s.m.song.fileTemposAt = 120;
    s.Tempo(0, 0, 107, 20); // the factor nearest to 300000 microseconds
    s.m.EventIfAny(s.Track(0), 1)->setFileMicroseconds(300000);
    s.Fill(0, "N62:960:10 N64:10:10");
    auto tempos = TemposOf(s.Out().tracks[0]);
    ASSERT_GT(tempos.size(), 3u) << "step by step";
    tempos.erase(tempos.begin()); // the song tempo at the start
    EXPECT_LT(tempos.front().second, 150u) << "from near the song tempo, not from the 200 of the microseconds";
    EXPECT_EQ(tempos.back().second, 201u) << "to 107 64ths of it (200.6), not to the 200 of the microseconds";
}

// A time signature says its clicks (24 and 8 unless the song read others),
// a comment every byte of its text, zero bytes too; in both formats.
TEST(TonepadSmfWrite, ATimeSignatureSaysItsClicksAndACommentEveryByte)
{
    for (int format : {1, 0}) {
        SCOPED_TRACE(format == 1 ? "format 1" : "format 0");
        Song s("N60:960:10");
        MetreChange sixEight{6, 8, 0}, twoFour{2, 4, 1440};
        sixEight.clocksPerClick = 36;
        twoFour.thirtySecondsPerQuarter = 16;
        s.m.song.metres = {sixEight, twoFour};
        SeqEvent* e = s.m.EventAt(s.Track(0), s.Track(0)->eventCount);
        e->setKind(kKindComment);
        ASSERT_TRUE(s.m.AttachBytes(*e, {'x', 0, 'y', 0}));
        s.Fill(0, "N62:960:10");
        const MidiFile f = ParseMidi(s.WriteSmf(format));
        std::vector<std::pair<uint32_t, std::string>> metres, texts;
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track) {
                if (e.isMeta(0x58))
                    metres.emplace_back(e.tick, e.text());
                if (e.isMeta(0x06) && e.tick > 0)
                    texts.emplace_back(e.tick, e.text());
            }
        EXPECT_EQ(metres, (std::vector<std::pair<uint32_t, std::string>>{{0, std::string("\x06\x03\x24\x08", 4)},
                                                                         {1440, std::string("\x02\x02\x18\x10", 4)}}));
        EXPECT_EQ(texts, (std::vector<std::pair<uint32_t, std::string>>{{960, std::string("x\0y", 3)}}));
    }
}

TEST(TonepadSmfWrite, ATrackWithoutChannelWritesOnlyTempoUntilItGetsOne)
{
    Song s("N60:480:400");
    s.Tempo(0, 0, 128, 0);
    s.Fill(0, "C:EB:0:7:100 C:E6:0:2 N62:480:400 C:E6:0:255 N64:480:400");
    s.Track(0)->channel = 255;
    MidiFile f = s.Out();
    EXPECT_EQ(Messages(f.tracks[1]), (std::vector<Bytes>{{0x92, 62, 100}, {0x92, 62, 0}}));
    EXPECT_EQ(TemposOf(f.tracks[0]).size(), 2u) << "the song's and the track's, in the conductor";
}

TEST(TonepadSmfWrite, ManyNotesAtOnceAllEnd)
{
    // 128 notes on one channel and 40 on another, all sounding together.
    std::string events;
    for (int n = 0; n < 128; ++n)
        events += Format("N%d:0:960 ", n);
    events += "C:E6:0:1 ";
    for (int n = 0; n < 40; ++n)
        events += Format("N%d:0:480 ", n);
    events += "N0:960:0:0";
    Song s(events);
    auto notes = NotesOf(s.Out().tracks[1]);
    ASSERT_EQ(notes.size(), 168u);
    EXPECT_EQ(notes[127], (Note{0, 127, 100, 0, 960}));
    EXPECT_EQ(notes[167], (Note{1, 39, 100, 0, 480}));
}

TEST(TonepadSmfWrite, AnEarlyTrackStartsAtTheBeginning)
{
    Song s("N60:480:400 N62:480:400");
    s.Track(0)->stepShift = -100;
    EXPECT_EQ(NotesOf(s.Out().tracks[1]), (std::vector<Note>{{0, 60, 100, 0, 300}, {0, 62, 100, 380, 400}}));
}

TEST(TonepadSmfWrite, Format0MergesTheTracksOfOnePort)
{
    Song s("N60:480:400 N62:480:400", 3);
    s.Fill(1, "N70:240:100 N71:480:100");
    s.Fill(2, "N80:240:100");
    s.Track(0)->port = 1;
    s.Track(1)->port = 1;
    s.m.SetMetre(960, 3, 4);
    MidiFile f = ParseMidi(s.WriteSmf(0, 1));
    EXPECT_EQ(f.format, 0);
    ASSERT_EQ(f.tracks.size(), 1u);
    EXPECT_EQ(NotesOf(f.tracks[0]), (std::vector<Note>{{0, 60, 100, 0, 400},
                                                       {1, 70, 100, 0, 100},
                                                       {1, 71, 100, 240, 100},
                                                       {0, 62, 100, 480, 400}}));
    bool metreAt960 = false;
    for (const MidiEvent& e : f.tracks[0])
        metreAt960 = metreAt960 || (e.isMeta(0x58) && e.tick == 960);
    EXPECT_TRUE(metreAt960);
}

TEST(TonepadSmfWrite, AFileToPlayLeavesOutTheNotesOfMutedTracksAndKeepsTheirCommands)
{
    Song s("C:EB:0:7:100 N60:480:400", 2);
    s.Fill(1, "C:EB:0:7:90 N64:480:400");
    s.Track(1)->mute = 1;
    auto statuses = [](const std::vector<MidiEvent>& track) {
        std::vector<std::string> out;
        for (const MidiEvent& e : track)
            if (e.status() != 0xFF)
                out.push_back(Format("%02X %d", e.status(), e.bytes.size() > 1 ? e.bytes[1] : -1));
        return out;
    };
    MidiFile kept = s.Out();
    ASSERT_EQ(kept.tracks.size(), 3u);
    EXPECT_EQ(statuses(kept.tracks[2]), (std::vector<std::string>{"B1 7", "91 64", "91 64"}))
        << "a file to keep holds the muted track's notes";

    SongFileWriter w;
    w.OpenMemory();
    std::string why;
    ASSERT_EQ(WriteSmfFormat1(s.m, w, &why, SmfPurpose::kPlay), 1) << why;
    ASSERT_TRUE(w.Commit());
    MidiFile played = ParseMidi(w.Bytes());
    ASSERT_EQ(played.tracks.size(), 3u);
    EXPECT_EQ(statuses(played.tracks[1]), (std::vector<std::string>{"B0 7", "90 60", "90 60"}));
    EXPECT_EQ(statuses(played.tracks[2]), (std::vector<std::string>{"B1 7"}))
        << "the muted track plays its commands without its notes";
}

// A key is a part's own: each track's key event is written in its track,
// so that a part in another key (a transposing instrument) keeps it. A key
// every track that states one states alike is the song's, written once in
// the conductor track, as is a key of the song's list no track states.
TEST(TonepadSmfWrite, EachTrackKeepsItsOwnKeyAndAKeyAllTracksShareIsWrittenOnce)
{
    struct Case {
        const char* what;
        std::vector<KeyChange> listed;          // the song's key list
        std::vector<std::string> tracks;        // each track's events
        std::vector<std::string> keys;          // "chunk@tick:sharps" of the file
    } cases[] = {
        {"two flats in one part, four in the others", {{-2, 0, 0}, {-4, 0, 0}},
         {"F5-2 N62:480:400", "F5-4 N55:480:400", "F5-4 N48:480:400"}, {"1@0:-2", "2@0:-4", "3@0:-4"}},
        {"the song's key in one part, another in the others (an RCP file holds the first)", {{-2, 0, 0}},
         {"F5-2 N62:480:400", "F5-4 N55:480:400"}, {"1@0:-2", "2@0:-4"}},
        {"one key in every part", {{2, 0, 0}}, {"F5+2 N62:480:400", "F5+2 N66:480:400"}, {"0@0:2"}},
        {"a key of the song no part states, then one every part states", {{0, 0, 0}, {-3, 0, 0}},
         {"F5-3 N62:480:400", "F5-3 N66:480:400"}, {"0@0:0", "0@0:-3"}},
        {"a key change later in one part", {{0, 0, 0}, {1, 0, 1920}}, {"N60:1920:400 F5+1 N62:480:400", "N64:480:400"},
         {"0@0:0", "0@1920:1"}},
        // A conductor's key (no track holds it), the first part's own a
        // step later, the others' at the start: none is every part's.
        {"a key that not every part states", {{-2, 0, 0}, {-2, 0, 1}, {-4, 0, 0}},
         {"N0:1:0:0 F5-2 N62:480:400", "F5-4 N55:480:400", "F5-4 N48:480:400", "N36:480:400"},
         {"0@0:-2", "1@1:-2", "2@0:-4", "3@0:-4"}},
        {"a part with two keys at one step", {{0, 0, 0}, {-1, 0, 0}}, {"F5+0 F5-1 N62:480:400", "F5-1 N50:480:400"},
         {"1@0:0", "1@0:-1", "2@0:-1"}},
        {"parts that part ways later", {{0, 0, 0}, {1, 0, 1920}, {3, 0, 1920}},
         {"N60:1920:400 F5+1 N62:480:400", "N64:1920:400 F5+3 N66:480:400"}, {"0@0:0", "1@1920:1", "2@1920:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song s("", static_cast<int>(c.tracks.size()));
        for (size_t i = 0; i < c.tracks.size(); ++i)
            s.Fill(static_cast<int>(i), c.tracks[i]);
        s.m.song.keys = c.listed;
        const MidiFile f = s.Out();
        std::vector<std::string> keys;
        for (size_t chunk = 0; chunk < f.tracks.size(); ++chunk)
            for (const MidiEvent& e : f.tracks[chunk])
                if (e.isMeta(0x59))
                    keys.push_back(Format("%zu@%u:%d", chunk, e.tick, static_cast<int8_t>(e.bytes[2])));
        EXPECT_EQ(keys, c.keys);
    }
}

// A measure that a metre change cuts short is a measure of its own length:
// a file that counts measures from metre marks says it with a metre of that
// length, and the change stays at its tick. Whether the measure starts with
// a metre mark of its own or not, the metre that so comes back as another
// is said, whichever file holds the song.
TEST(TonepadSmfWrite, AMeasureAMetreChangeCutsShortComesBackAsAMetreOfItsLength)
{
    struct Case {
        const char* what;
        const char* events;
        std::vector<MetreChange> metres;
        std::vector<std::pair<uint32_t, std::string>> back;
        const char* said;
    } cases[] = {
        {"the measure starts with its mark", "N60:480:400 N60:480:400 FD N62:1440:1400 FD N64:1440:1400 FD",
         {{4, 4, 0}, {3, 4, 960}},
         {{0, "2/4"}, {960, "3/4"}},
         "1 measure that a metre change cuts short comes back with the metre of its length : 4/4 at measure 1 as "
         "2/4."},
        {"the measure starts without a mark", "N60:1920:400 FD N60:480:400 N60:480:400 FD N62:1440:1400 FD",
         {{4, 4, 0}, {3, 4, 2880}},
         {{0, "4/4"}, {1920, "2/4"}, {2880, "3/4"}},
         "1 measure that a metre change cuts short comes back with the metre of its length : 4/4 at measure 2 as "
         "2/4."},
    };
    for (const Case& c : cases) {
        for (const char* format : {"mid", "rcp", "g36"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + format);
            Song s(c.events);
            s.m.song.metres = c.metres;
            Bytes written;
            if (std::string(format) == "mid")
                written = s.WriteSmf();
            else if (std::string(format) == "rcp")
                written = s.WriteRcp();
            else
                written = s.WriteG36();
            EXPECT_EQ(s.m.approximations, std::vector<std::string>{c.said});
            EXPECT_EQ(s.m.leftOut, 0);
            // Read back and written as a MIDI file, the metres are at their ticks.
            FileFixture back;
            ASSERT_EQ(std::string(format) == "mid"   ? back.ReadSmf(written)
                      : std::string(format) == "rcp" ? back.ReadRcp(written)
                                                     : back.ReadG36(written),
                      1);
            std::vector<std::pair<uint32_t, std::string>> metres;
            const MidiFile f = ParseMidi(back.WriteSmf());
            for (const MidiEvent& e : f.tracks[0])
                if (e.isMeta(0x58))
                    metres.emplace_back(e.tick, Format("%d/%d", e.bytes[2], 1 << e.bytes[3]));
            EXPECT_EQ(metres, c.back);
            EXPECT_EQ(back.m.approximations, std::vector<std::string>{}) << "the file read says the metres it holds";
        }
    }
}

// An RCP or G36 file holds the song's first key and the key events of its
// tracks: a key of the song's list that no track holds where it falls (a
// second key of a conductor track that became the memo) is said to be left
// out; keys the tracks hold, each in its own, are kept.
TEST(TonepadSmfWrite, AKeyOfTheSongNoTrackHoldsIsSaidToBeLeftOutOfASequencerFile)
{
    struct Case {
        const char* what;
        std::vector<KeyChange> listed;
        std::vector<std::string> tracks;
        int leftOut;
    } cases[] = {
        {"C major, then D minor at the start, in no track", {{0, 0, 0}, {-1, 1, 0}}, {"N60:480:400"}, 1},
        {"keys of their own in each part", {{-2, 0, 0}, {-4, 0, 0}}, {"F5-2 N62:480:400", "F5-4 N55:480:400"}, 0},
        {"a key change in a part", {{0, 0, 0}, {1, 0, 480}}, {"N62:480:400 F5+1 N64:480:400"}, 0},
        {"a key change in no part", {{0, 0, 0}, {1, 0, 480}, {2, 0, 960}}, {"N62:480:400 F5+1 N64:480:400"}, 1},
    };
    for (const Case& c : cases)
        for (const char* kind : {"an RCP", "a G36"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + kind);
            Song s("", static_cast<int>(c.tracks.size()));
            for (size_t i = 0; i < c.tracks.size(); ++i)
                s.Fill(static_cast<int>(i), c.tracks[i]);
            s.m.song.keys = c.listed;
            const bool rcp = std::string(kind) == "an RCP";
            ASSERT_FALSE((rcp ? s.WriteRcp() : s.WriteG36()).empty());
            EXPECT_EQ(s.m.leftOut, c.leftOut);
            const std::string said = Format("1 key signature of the song is left out : %s file holds the song's first "
                                            "key and the keys in its tracks.",
                                            kind);
            EXPECT_EQ(s.notices, c.leftOut ? std::vector<std::string>{said} : std::vector<std::string>{});
        }
}
