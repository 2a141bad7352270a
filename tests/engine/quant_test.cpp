// Quantization (starts, lengths, grace and staccato notes, triplets) and
// accidental spelling.
#include "notefixture.h"

#include "engine/notation/quant.h"
#include "engine/model/keyspelling.h"
#include "engine/notation/spell.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using enginetest::SongFixture;

namespace {

struct N {
    int tick, len, pitch;
    int channel = 1;
};

void Fill(SongFixture& f, const std::vector<N>& notes)
{
    for (const N& n : notes)
        f.add(n.tick, n.len, n.pitch, n.channel);
}

void Quantize(SongFixture& f)
{
    int i = 0;
    for (Note* n = f.track->notes; n; n = n->next, ++i)
        QuantizeNote(&f.engine, i, n);
}

// Staff step of each note, with "#", "b" or "n" for its sign.
std::string Spell(SongFixture& f)
{
    std::ostringstream out;
    for (Note* n = f.track->notes; n; n = n->next) {
        SpellNote(&f.engine, n);
        if (n != f.track->notes)
            out << ' ';
        out << int(n->step);
        if (n->flags & kNoteSharp)
            out << '#';
        if (n->flags & kNoteFlat)
            out << 'b';
        if (n->flags & kNoteNatural)
            out << 'n';
    }
    return out.str();
}

} // namespace

TEST(Quantize, NotesOfAPerformanceFindTheirPlaces)
{
    // Division 480, minimum note 48 (the default).
    struct Case {
        const char* what;
        std::vector<N> notes;
        const char* expected;
    } cases[] = {
        {"a note 5 ticks late moves onto the beat", {{0, 480, 60}, {485, 475, 62}, {960, 480, 64}},
         "0:480 480:480 960:480"},
        {"a short note 20 ticks before a long one becomes its grace note", {{940, 15, 62}, {960, 480, 64}},
         "959:0 960:480~-1"},
        {"an isolated short note keeps its start, staccato with the grid length", {{0, 10, 60}}, "0:20f10"},
        {"a short note before a distant one is a staccato note reaching it", {{0, 10, 60}, {1920, 480, 62}},
         "0:1920f10 1920:480"},
        {"a rolled chord starts together", {{0, 960, 60}, {30, 930, 64}, {60, 900, 67}}, "0:960 0:940 0:900"},
        {"a chord stays a chord", {{0, 480, 60}, {0, 480, 64}, {480, 480, 62}}, "0:480 0:480 480:480"},
    };
    for (const Case& c : cases) {
        SongFixture f;
        Fill(f, c.notes);
        Quantize(f);
        EXPECT_EQ(f.dump(), c.expected) << c.what;
    }
}

TEST(Quantize, TheGridFollowsTheMinimumNote)
{
    // A note some ticks after the third beat (960).
    struct Case {
        int minNote;
        int offset;
        int expected;
    } cases[] = {
        {8, 30, 0},     // rounded to 24ths (80 ticks): back onto the beat
        {16, 90, 80},   // 48ths (40 ticks) give unit 4, which outranks the 32nd grid's target: it stays
        {96, 30, 60},   // rounded to 100; the 32nd grid (T(96 / 3)) lies closer than the triplet grid
        {12, 150, 160}, // the triplet grid wins: 160 is closer than the quarter grid
    };
    for (const Case& c : cases) {
        SongFixture f;
        f.settings().minNote = c.minNote;
        Fill(f, {{0, 480, 55}, {c.offset + 960, 480, 60}});
        Quantize(f);
        EXPECT_EQ(f.at(1)->tick, c.expected + 960) << "minimum note " << c.minNote;
    }
}

TEST(Quantize, BeatsOfThreeGetTripletsAndLengthsFillTheirBeat)
{
    struct Case {
        const char* what;
        std::vector<N> notes;
        int lengthCorrection;
        const char* expected;
    } cases[] = {
        {"three eighths at units 0, 8, 16 are triplets", {{0, 160, 60}, {160, 160, 62}, {320, 160, 64}}, 1,
         "0:160f400 160:160f400 320:160f400"},
        {"two eighths at units 0 and 12 are not", {{0, 240, 60}, {240, 240, 62}}, 1, "0:240 240:240"},
        {"a short note fills its beat as a staccato note", {{0, 100, 60}, {480, 480, 62}}, 1,
         "0:480f10 480:480"},
        {"without length correction it keeps its rounded length", {{0, 100, 60}, {480, 480, 62}}, 0,
         "0:120 480:480"},
        {"a note never sounds into the next onset", {{0, 600, 60}, {480, 480, 62}}, 1, "0:480 480:480"},
    };
    for (const Case& c : cases) {
        SongFixture f;
        f.settings().lengthCorrection = c.lengthCorrection;
        Fill(f, c.notes);
        FitBeatLengths(&f.engine, f.track);
        EXPECT_EQ(f.dump(), c.expected) << c.what;
    }
}

TEST(Spelling, NotesAreSpelledByKeyChordAndWhatTheMeasureHolds)
{
    struct Case {
        const char* what;
        int keyIndex;
        int chromatic;
        std::vector<N> notes;
        const char* expected;
    } cases[] = {
        {"C major rising chromatic", 7, 1, {{0, 480, 60}, {480, 480, 61}, {960, 480, 62}}, "0 0# 1"},
        {"C major falling chromatic", 7, 1, {{0, 480, 62}, {480, 480, 61}, {960, 480, 60}}, "1 1b 0"},
        {"a sharp stays in force in its measure", 7, 0, {{0, 480, 66}, {480, 480, 66}, {960, 480, 65}},
         "3# 3 3n"},
        {"a new measure starts from the key", 7, 0, {{0, 480, 66}, {1920, 480, 66}}, "3# 3#"},
        {"after a gap of measures the key again", 7, 0, {{0, 480, 66}, {3840, 480, 66}}, "3# 3#"},
        {"a note tied over the bar line carries its sharp", 7, 0, {{1440, 960, 66}, {2400, 480, 66}},
         "3# 3"},
        {"F major: B flat needs no sign", 6, 0, {{0, 480, 70}}, "6"},
        {"F major: B natural does", 6, 0, {{0, 480, 71}}, "6n"},
        {"F major: C sharp alone is D flat", 6, 0, {{0, 480, 61}}, "1b"},
        {"F major: in an A7 chord it is C sharp", 6, 0, {{0, 480, 61}, {0, 480, 64}, {0, 480, 67}, {0, 480, 69}},
         "0# 2 4 5"},
        {"D major: F sharp and C sharp from the key", 9, 0, {{0, 480, 66}, {480, 480, 73}}, "3 7"},
        {"the lowest and the highest note", 7, 0, {{0, 480, 0}, {480, 480, 127}}, "-35 39"},
    };
    for (const Case& c : cases) {
        SongFixture f(480, 8, c.keyIndex);
        f.settings().chromatic = c.chromatic;
        Fill(f, c.notes);
        EXPECT_EQ(Spell(f), c.expected) << c.what;
    }
}

TEST(Spelling, ASpellingSetForAPositionWinsAndNeverLeavesTheNoteRange)
{
    SongFixture f;
    const char codes[13] = "#_____bb____"; // C sharp, F sharp and G flat
    AddSign(&f.engine, 0, codes);
    Fill(f, {{0, 480, 66}, {480, 480, 127}, {960, 480, 0}, {1440, 480, 59}, {1920, 480, 66}});
    // F sharp as G flat; G9 as A flat and C-1 as B sharp would leave the
    // note range: they are written as they sound; B keeps its own name.
    EXPECT_EQ(Spell(f), "4b 39 -35 -1 4b");

    // Before the key's tick a spelling does not count.
    SongFixture g;
    GetKey(&g.engine, 0)->tick = 960;
    AddSign(&g.engine, 0, codes);
    Fill(g, {{0, 480, 66}});
    g.settings().chromatic = 0;
    EXPECT_EQ(Spell(g), "3#");
}

TEST(Spelling, RhythmChannelsAreLeftAlone)
{
    SongFixture f;
    Note* n = f.add(0, 480, 61, 10);
    n->step = -9;
    SpellNote(&f.engine, n);
    EXPECT_EQ(n->step, -9);
    EXPECT_EQ(n->flags, 0);
}

TEST(Spelling, ChordSpellingNamesTheTableEntry)
{
    SongFixture f;
    // {D F# A B}: F sharp; {C E G A#} in F: B flat; one pitch class: nothing.
    Fill(f, {{0, 480, 62}, {0, 480, 66}, {0, 480, 69}, {0, 480, 71}});
    EXPECT_EQ(ChordSpelling(&f.engine, f.at(1), 7), 4);
    EXPECT_EQ(ChordSpelling(&f.engine, f.at(0), 7), 1);
    SongFixture g;
    Fill(g, {{0, 480, 60}, {0, 480, 64}, {0, 480, 67}, {0, 480, 70}, {480, 480, 60}, {480, 480, 72}});
    EXPECT_EQ(ChordSpelling(&g.engine, g.at(3), 6), 2);
    EXPECT_EQ(ChordSpelling(&g.engine, g.at(4), 6), 0);
    // D sharp in {D# F# A B}: the sharp set for keys above 5, the flat set up to it.
    SongFixture h;
    Fill(h, {{0, 480, 63}, {0, 480, 66}, {0, 480, 69}, {0, 480, 71}});
    EXPECT_EQ(ChordSpelling(&h.engine, h.at(0), 9), 4);
    EXPECT_EQ(ChordSpelling(&h.engine, h.at(0), 4), 2);
    EXPECT_EQ(ChordSpelling(&h.engine, h.at(2), 4), 1); // A is in neither set
}

TEST(Spelling, KeyTablesAndChromaticSteps)
{
    // Sharps grow with the key from G (8) on, flats below.
    EXPECT_EQ(GetKeySpelling(8, 0)[8], 4);
    EXPECT_EQ(GetKeySpelling(7, 0)[8], 2);
    EXPECT_EQ(GetKeySpelling(7, 3)[6], 4);
    EXPECT_EQ(GetKeySpelling(3, 3)[6], 2);
    EXPECT_EQ(GetKeySpelling(-4, 0), GetKeySpelling(0, 0));
    EXPECT_EQ(GetKeySpelling(40, 0), GetKeySpelling(17, 0));

    SongFixture f;
    Fill(f, {{0, 480, 61}, {480, 480, 61}, {960, 480, 60}, {1440, 480, 64}});
    EXPECT_EQ(ChromaticStep(f.at(0)), 2); // the same pitch is passed over
    EXPECT_EQ(ChromaticStep(f.at(2)), 0);
    EXPECT_EQ(ChromaticStep(f.at(3)), 0);
    EXPECT_EQ(MetricRank(0), 0);
    EXPECT_EQ(MetricRank(12), 1);
    EXPECT_EQ(MetricRank(35), 7);
    EXPECT_EQ(MetricRank(47), 7);
}

TEST(Spelling, TheChromaticStepPassesTheChordAtOnceWithTheSameResult)
{
    // Chords about the walk's reach of 4096 notes (one pitch, or black and
    // white keys mixed), then notes a semitone off and repeated pitches;
    // each note's step with the chord window as the spelling keeps it
    // against the plain walk.
    struct Case {
        int chord;    // notes at tick 0
        int pattern;  // 0: all C sharp; 1: C sharp, D, F sharp in turn
        std::vector<int> after; // pitches of the notes that follow, 480 apart
    } cases[] = {
        {1, 0, {60, 62}},         {3, 1, {61, 61, 60}}, {4095, 0, {60}},      {4096, 0, {62}},
        {4097, 0, {60}},          {4100, 1, {61, 63}},  {5000, 0, {61, 60}},  {2, 1, {}},
    };
    int found = 0;
    for (const Case& c : cases) {
        SongFixture f(480, 20);
        for (int i = 0; i < c.chord; ++i)
            f.add(0, 480, c.pattern == 0 ? 61 : (i % 3 == 0 ? 61 : i % 3 == 1 ? 62 : 66));
        int tick = 480;
        for (int pitch : c.after) {
            f.add(tick, 480, pitch);
            tick += 480;
        }
        ChordWindow window;
        for (Note* n = f.track->notes; n; n = n->next) {
            if (n->prev && n->prev == window.cursor && n->prev->tick == n->tick)
                window.advance();
            else
                window.start(n);
            const int step = ChromaticStep(n, &window);
            EXPECT_EQ(step, ChromaticStep(n)) << c.chord << " notes, note at " << n->tick;
            found += step != 0;
        }
    }
    EXPECT_GT(found, 0); // the cases reach a semitone step
}

namespace {

// Notes a tick apart that all come to share one start (note-ons never let
// go), runs about the neighbour search's reach of 4096 notes, with and
// without an onset of its own after them.
struct RunCase {
    int count;   // notes one tick apart
    int len;     // their length
    bool onset;  // a note of its own well after them
};

void FillRun(SongFixture& f, const RunCase& c)
{
    for (int i = 0; i < c.count; ++i)
        f.add(i, c.len, 36 + i % 48);
    if (c.onset)
        f.add(c.count + 1920, 480, 60);
}

// FNV-1a of the dump: the whole result in a line.
unsigned long long Digest(SongFixture& f)
{
    unsigned long long h = 1469598103934665603ULL;
    for (char ch : f.dump(true))
        h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    return h;
}

} // namespace

namespace {

// A song of every kind of cluster the quantizing meets, drawn from `seed`:
// chords, note-ons never let go (notes a tick apart), grace notes before a
// note, short notes that turn staccato, drum notes, notes tied back, and
// now and then a chord or a run about the neighbour search's reach of 4096
// notes. The first piece is a single note.
struct Piece {
    int tick, len, pitch, channel, tie;
};

std::vector<std::vector<Piece>> RandomSong(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](std::initializer_list<int> values) {
        return values.begin()[rng() % values.size()];
    };
    std::vector<std::vector<Piece>> pieces{{{0, 470, 60, 1, 0}}, {}};
    std::vector<Piece>& out = pieces[1];
    int tick = pick({0, 5, 485});
    for (int cluster = 0; cluster < 220; ++cluster) {
        const int kind = static_cast<int>(rng() % 100);
        const int pitch = 36 + static_cast<int>(rng() % 48);
        if (kind < 25) { // a chord
            const int k = cluster % 70 == 17 ? 4094 + static_cast<int>(rng() % 5) : 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < k; ++i)
                out.push_back({tick, pick({480, 470, 240, 100, 30, 10, 5, 1, 0}), pitch + i % 12, 1, 0});
        } else if (kind < 40) { // note-ons never let go, a tick apart
            const int k = cluster % 70 == 40 ? 4090 + static_cast<int>(rng() % 10) : 2 + static_cast<int>(rng() % 30);
            const int len = pick({0, 0, 1, 5, 30});
            for (int i = 0; i < k; ++i)
                out.push_back({tick + i, len, pitch + i % 7, 1, 0});
            tick += k;
        } else if (kind < 55) { // grace notes just before a note
            const int k = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < k; ++i)
                out.push_back({tick + i * 5, pick({0, 5, 15}), pitch + i, 1, 0});
            out.push_back({tick + 20, pick({480, 240, 25}), pitch + 2, 1, 0});
        } else if (kind < 70) { // short notes, some with a note close after
            out.push_back({tick, pick({10, 20, 30, 45}), pitch, 1, 0});
            if (rng() % 2)
                out.push_back({tick + pick({1, 20, 40, 60}), pick({480, 10, 0}), pitch + 1, 1, 0});
        } else if (kind < 82) { // drums
            const int k = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < k; ++i)
                out.push_back({tick + pick({0, 0, 1, 30}), pick({0, 10, 60, 480}), 35 + i * 7, 10, 0});
        } else if (kind < 92) { // a note and the note tied back to it
            out.push_back({tick, pick({240, 10, 0}), pitch, 1, 0});
            out.push_back({tick + pick({1, 10, 240}), pick({240, 20}), pitch + pick({0, 2}), 1, -1});
        } else { // a plain note off the grid
            out.push_back({tick + static_cast<int>(rng() % 60), pick({480, 455, 505}), pitch, 1, 0});
        }
        tick += pick({1, 3, 10, 20, 40, 60, 120, 240, 480, 485, 960});
    }
    return pieces;
}

// The song built piece by piece, the track quantized after each piece as
// the notation steps do it (a drum's length first); with `remember` off
// every note searches the list for its neighbouring onsets itself; with
// `byTrack` the steps' own QuantizeTrack does it, else a plain loop asks
// each drum note for its next onset afresh.
std::string QuantizedPieces(const std::vector<std::vector<Piece>>& pieces, bool remember, bool byTrack = false)
{
    SongFixture f(480, 600);
    f.engine.rhythmMask = 1u << 9;
    f.engine.sameStartRun.remember = remember;
    for (const std::vector<Piece>& piece : pieces) {
        for (const Piece& p : piece)
            f.add(p.tick, p.len, p.pitch, p.channel, 0, p.tie);
        if (byTrack) {
            QuantizeTrack(&f.engine, f.track);
            continue;
        }
        int i = 0;
        for (Note* n = f.track->notes; n; n = n->next, ++i) {
            AdjustDrumLength(&f.engine, n);
            QuantizeNote(&f.engine, i, n);
        }
    }
    return f.dump(true);
}

} // namespace

TEST(Quantize, RememberingTheRunOfOneStartChangesNoResult)
{
    // Runs about the reach, alone (one tick apart, all rounded to one start).
    const RunCase runs[] = {{3, 0, true},     {40, 0, false},   {4095, 0, true}, {4096, 0, true},
                            {4097, 0, true},  {4098, 0, false}, {9000, 0, true}, {300, 5, true},
                            {5000, 1, true}};
    for (const RunCase& c : runs) {
        std::vector<std::vector<Piece>> song(1);
        for (int i = 0; i < c.count; ++i)
            song[0].push_back({i, c.len, 36 + i % 48, 1, 0});
        if (c.onset)
            song[0].push_back({c.count + 1920, 480, 60, 1, 0});
        EXPECT_EQ(QuantizedPieces(song, true), QuantizedPieces(song, false))
            << c.count << " notes of length " << c.len;
    }
    // Songs of every kind of cluster.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::vector<std::vector<Piece>> song = RandomSong(seed);
        EXPECT_EQ(QuantizedPieces(song, true), QuantizedPieces(song, false)) << "seed " << seed;
    }
}

TEST(Quantize, LongRunsOfOneStartKeepTheirResults)
{
    // Results of these runs as the plain neighbour search gave them, up to
    // and past its reach.
    struct Case {
        RunCase run;
        unsigned long long digest;
    } cases[] = {
        {{4095, 0, true}, 0xc7ae2855a4a874c3ULL},  {{4096, 0, true}, 0xedc0cb870fcba767ULL},
        {{4097, 0, true}, 0x4a219b92c63ac6ecULL},  {{4098, 0, false}, 0xb8270fdc61e30e3bULL},
        {{9000, 0, true}, 0x67b52c753e9dd4c7ULL},  {{5000, 1, true}, 0x85d5303af38a2639ULL},
    };
    for (const Case& c : cases) {
        SongFixture f;
        FillRun(f, c.run);
        Quantize(f);
        EXPECT_EQ(Digest(f), c.digest) << c.run.count << " notes of length " << c.run.len;
    }
}

TEST(Quantize, ATrackQuantizedWholeAgreesWithTheNoteByNoteLoop)
{
    // The next onset of a chord's drum notes is kept from member to member
    // while no start moves. Chords of drum notes, some off the grid (the
    // quantizing moves them, and the notes ahead), some short (their
    // length runs to the next onset), some of thousands of members; and
    // songs of every kind of cluster.
    struct Chord {
        int tick, len, members;
    };
    const std::vector<std::vector<Chord>> chords = {
        {{0, 10, 5}, {480, 480, 3}, {961, 10, 4}, {990, 60, 2}, {1440, 0, 3}},
        {{0, 10, 5000}, {480, 10, 2}},
        {{1, 30, 300}, {30, 10, 300}, {481, 480, 4200}, {1000, 10, 1}},
        {{0, 0, 4100}, {15, 10, 3}, {960, 10, 4100}},
    };
    for (const std::vector<Chord>& song : chords) {
        std::vector<std::vector<Piece>> pieces(1);
        int key = 0;
        for (const Chord& c : song)
            for (int i = 0; i < c.members; ++i, ++key)
                pieces[0].push_back({c.tick, c.len, 35 + key % 47, 10, 0});
        EXPECT_EQ(QuantizedPieces(pieces, true, true), QuantizedPieces(pieces, true)) << song.size() << " chords";
    }
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::vector<std::vector<Piece>> song = RandomSong(seed);
        EXPECT_EQ(QuantizedPieces(song, true, true), QuantizedPieces(song, true)) << "seed " << seed;
    }
}

TEST(Quantize, TheNoteThatContinuesEachShortNoteOfABigChordIsTheSearchsOwn)
{
    // The short members of a chord each look for the note that continues
    // them (the note tied back, else the next untied note of their channel
    // with another start); what the quantizing keeps from member to member
    // must be what each member's own search finds: about the reach of 4096
    // notes, with members of two channels in turn, when the note found is
    // moved to the chord's start (the next member must look past it), when
    // members of two lengths in turn move the whole chord's lengths, and
    // with a note tied back into the chord.
    struct Group {
        int tick, len, members;
        int channels = 1; // members take channels 1 to this in turn
        int tie = 0;      // each member tied back this many positions
        int len2 = -1;    // every other member's length (-1: len)
        int channel = 1;  // the first member's channel
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
    } cases[] = {
        {"grace notes just within the reach", {{0, 0, 4095}, {480, 480, 1}}},
        {"grace notes past the reach", {{0, 0, 4097}, {480, 480, 1}}},
        {"short notes to the list's end", {{0, 10, 5000}}},
        {"two channels in turn, the next note on the second", {{0, 10, 300, 2}, {480, 480, 1, 1, 0, -1, 2}}},
        {"the next note is moved to the chord's start", {{0, 10, 10}, {20, 480, 1}, {30, 480, 1}, {480, 480, 1}}},
        {"a big chord, the next note moved to it", {{0, 10, 4200}, {20, 480, 1}, {480, 480, 1}}},
        {"members of two lengths in turn", {{0, 0, 500, 1, 0, 5}, {480, 480, 1}}},
        {"a note tied back into the chord", {{0, 0, 3000}, {480, 480, 1, 1, -100}, {960, 480, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<Piece>> song(1);
        int key = 0;
        for (const Group& g : c.groups)
            for (int i = 0; i < g.members; ++i, ++key)
                song[0].push_back({g.tick, i % 2 && g.len2 >= 0 ? g.len2 : g.len, 35 + key % 47,
                                   g.channel + i % g.channels, g.tie});
        EXPECT_EQ(QuantizedPieces(song, true), QuantizedPieces(song, false)) << c.name;
    }
}
