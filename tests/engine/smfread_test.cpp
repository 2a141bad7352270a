// The engine's SMF reader: header and tracks, note pairing, pitch bends,
// the text conventions, format 0, XF files, and hostile files.
#include "notefixture.h"

#include "engine/model/leftout.h"
#include "engine/model/miditext.h"
#include "engine/read/smfread.h"
#include "smfbuild.h"
#include "smfdamage.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using enginetest::DumpNotes;
using smfbuild::Bytes;

namespace {

// An engine with an empty model, reading an image.
class Reader {
public:
    explicit Reader(const Bytes& file, const std::function<void(PrintSettings&)>& tweak = {})
    {
        engine.image = file;
        AllocSystem(&engine);
        engine.system->song->settings = DefaultPrintSettings();
        if (tweak)
            tweak(engine.system->song->settings);
    }

    // Reads track 0, then every other track, and puts the file's markers
    // into their measures; the result of track 0.
    int read()
    {
        const int r = read_midifile(&engine, 0);
        if (r < 0)
            return r;
        for (int i = 1; i < GetSmfTrackCount(&engine); ++i)
            read_midifile(&engine, i);
        PlaceFileMarkers(&engine);
        return r;
    }

    Song* song() { return engine.system->song; }
    Track* track(int i) { return GetTrack(&engine, i); }
    std::string notes(int i, bool withPitch = false) { return DumpNotes(track(i), withPitch); }
    bool shown(const std::string& part) const
    {
        for (const auto& box : boxes.shown())
            if (box.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
};

Bytes On(int channel, int key, int velocity)
{
    return {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)};
}

Bytes Off(int channel, int key)
{
    return {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x40};
}

Bytes Bend(int channel, int value)
{
    return {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 127), static_cast<uint8_t>(value >> 7)};
}

// A chunk of a track with another tag.
Bytes Retagged(const smfbuild::Track& t, const char* tag)
{
    Bytes c = t.chunk();
    std::memcpy(c.data(), tag, 4);
    return c;
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A track that names itself first, so that its texts are read as texts.
smfbuild::Track Named(const char* name = "Lead")
{
    smfbuild::Track t;
    t.name(name);
    return t;
}

} // namespace

TEST(SmfRead, AFormat1SongGivesItsTracksTitleMetreKeyAndTempo)
{
    smfbuild::Track conductor;
    conductor.name("  My Song    ").tempoBpm(0, 100).meter(0, 3, 4).key(0, 1, false).meter(2880, 6, 8);
    conductor.raw(0, {0xFF, 0x02, 0x03, 'B', 'o', 'b'});
    smfbuild::Track piano = Named("Right");
    piano.note(0, 0, 60, 100, 480).note(480, 0, 64, 100, 960);
    smfbuild::Track bass = Named("Left");
    bass.program(0, 1, 33).note(0, 1, 36, 90, 1440);
    Reader r(smfbuild::File(1, 480, {conductor, piano, bass}));
    ASSERT_EQ(r.read(), 0);

    EXPECT_EQ(r.song()->format, 1);
    EXPECT_EQ(r.song()->division, 480);
    EXPECT_EQ(GetDivisionFactor(&r.engine), 1);
    EXPECT_EQ(r.song()->trackCount, 3);
    EXPECT_STREQ(r.song()->title, "  My Song  "); // as many trailing blanks as leading
    EXPECT_STREQ(r.song()->credit1, "Bob");
    EXPECT_EQ(r.song()->tempo, 100);
    ASSERT_EQ(GetMeterCount(&r.engine), 2);
    EXPECT_EQ(GetMeter(&r.engine, 1)->measure, 2);
    EXPECT_EQ(GetMeter(&r.engine, 1)->numerator, 6);
    ASSERT_EQ(GetKeyCount(&r.engine), 1);
    EXPECT_EQ(GetKey(&r.engine, 0)->keyIndex, 8);

    // The empty conductor track is not printed; the rows move up.
    EXPECT_EQ(r.track(0)->dan_no, -1);
    EXPECT_TRUE(r.track(0)->skip_proc & kTrackNoRests);
    EXPECT_EQ(r.track(1)->dan_no, 0);
    EXPECT_EQ(r.track(2)->dan_no, 1);
    EXPECT_STREQ(r.track(1)->name, "Right");
    EXPECT_STREQ(r.track(2)->name, "Left");
    EXPECT_STREQ(r.track(2)->name2, "Fingered Bass");
    EXPECT_EQ(r.notes(1, true), "0:480p60 480:960p64");
    EXPECT_EQ(r.notes(2, true), "0:1440p36");
    EXPECT_EQ(GetTrackNoteCount(&r.engine, 1), 2);
    EXPECT_FALSE(Track0HasNotes(&r.engine));
    const Note* n = r.track(1)->notes;
    EXPECT_EQ(n->volume, 100);
    EXPECT_EQ(n->velocity, 100);
    EXPECT_EQ(n->channel, 1);
    EXPECT_EQ(n->tail, 70);
    EXPECT_EQ(n->step, -1); // no position
    EXPECT_TRUE(r.boxes.shown().empty());
}

// Every whole tempo a sequencer writes (the whole microseconds nearest to
// it) reads back as that tempo: 66 a minute is 909091 microseconds, 65.99999.
// (Below 4 a minute a quarter note lasts longer than the 24 bits of a tempo
// event hold.)
TEST(SmfRead, EveryWholeTempoReadsBackAsTheSequencerWroteIt)
{
    std::vector<int> wrong;
    for (int bpm = 4; bpm <= 400; ++bpm) {
        smfbuild::Track conductor;
        conductor.tempoBpm(0, bpm);
        smfbuild::Track part;
        part.note(0, 0, 60, 100, 480);
        Reader r(smfbuild::File(1, 480, {conductor, part}));
        ASSERT_EQ(r.read(), 0);
        if (r.song()->tempo != bpm)
            wrong.push_back(bpm);
    }
    EXPECT_EQ(wrong, std::vector<int>{});
}

TEST(SmfRead, TheDivisionFactorMakesEveryGridValueWholeTicks)
{
    // The song's division is the smallest multiple of the file's that 24
    // divides: a 96th of a whole note is then a whole number of ticks.
    struct Case {
        int division, factor;
    } cases[] = {{480, 1}, {96, 1}, {120, 1}, {48, 1}, {384, 1}, {960, 1}, {100, 6}, {1000, 3}, {60, 2},
                 {90, 4},  {500, 6}, {8, 3},   {25, 24}, {1, 24}};
    for (const Case& c : cases) {
        smfbuild::Track t;
        t.note(static_cast<uint32_t>(c.division), 0, 60, 100, static_cast<uint32_t>(c.division));
        Reader r(smfbuild::File(1, c.division, {t}));
        ASSERT_EQ(r.read(), 0) << c.division;
        EXPECT_EQ(GetDivisionFactor(&r.engine), c.factor) << c.division;
        EXPECT_EQ(r.song()->division, c.division * c.factor) << c.division;
        const int q = c.division * c.factor;
        EXPECT_EQ(r.notes(0), std::to_string(q) + ":" + std::to_string(q)) << c.division;
    }
}

TEST(SmfRead, NoteOnsAndOffsArePaired)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, Bytes>> events;
        const char* expected;
    } cases[] = {
        {"a note", {{0, On(0, 60, 100)}, {480, Off(0, 60)}}, "0:480"},
        {"a note-on with velocity 0 ends it", {{0, On(0, 60, 100)}, {480, On(0, 60, 0)}}, "0:480"},
        {"running status", {{0, On(0, 60, 100)}, {480, {60, 0}}, {0 + 480, {62, 90}}, {960, {62, 0}}},
         "0:480 480:480"},
        {"two note-ons of a key, then two note-offs",
         {{0, On(0, 60, 100)}, {120, On(0, 60, 100)}, {480, Off(0, 60)}, {600, Off(0, 60)}}, "0:120 120:480"},
        {"a note-off without a note", {{0, Off(0, 60)}, {200, On(0, 60, 100)}, {300, Off(0, 60)}}, "200:100"},
        {"a second note-off ends the note later", {{0, On(0, 60, 100)}, {100, Off(0, 60)}, {200, Off(0, 60)}},
         "0:200"},
        {"an earlier note that had ended keeps its length",
         {{0, On(0, 60, 100)}, {100, Off(0, 60)}, {400, On(0, 60, 100)}, {500, Off(0, 60)}, {500, Off(0, 60)}},
         "0:100 400:100"},
        {"a note of no length stays as a grace note", {{0, On(0, 60, 100)}, {0, Off(0, 60)}}, "0:0"},
        {"a note-off at the tick of a new strike ends the note still sounding under the ended one",
         {{0, On(0, 60, 100)},
          {240, On(0, 60, 100)},
          {250, Off(0, 60)},
          {480, On(0, 60, 100)},
          {480, Off(0, 60)},
          {960, Off(0, 60)}},
         "0:240 240:10 480:480"},
        {"a note-off at the tick of a new strike with no note under the ended one",
         {{0, On(0, 60, 100)}, {100, Off(0, 60)}, {480, On(0, 60, 100)}, {480, Off(0, 60)}, {960, Off(0, 60)}},
         "0:100 480:480"},
        {"channels are kept apart", {{0, On(0, 60, 100)}, {0, On(1, 60, 100)}, {240, Off(1, 60)}, {480, Off(0, 60)}},
         "0:480 0:240"},
    };
    for (const Case& c : cases) {
        smfbuild::Track t;
        for (const auto& [tick, bytes] : c.events)
            t.raw(tick, bytes);
        Reader r(smfbuild::File(1, 480, {t}));
        ASSERT_EQ(r.read(), 0) << c.what;
        EXPECT_EQ(r.notes(0), c.expected) << c.what;
        EXPECT_TRUE(r.boxes.shown().empty()) << c.what; // warnings only with error checking on
    }
}

TEST(SmfRead, NoteOffsPassTheRunsOfTheirKeyAtOnceAsTheyWouldNoteByNote)
{
    // A key struck again and again at one tick leaves, at its note-offs, all
    // but its last note of no length; every later note-off walks back over
    // them. Passing such a run at once must leave every note, every message
    // and the work counted as the walk note by note does: keys in turn, note-
    // offs at several ticks, notes struck again after some were let go (the
    // run grows), a bend that cuts the sounding notes in the middle of it,
    // warnings shown for the first notes passed, and songs cut by the bound
    // on the work before, inside and after a run.
    auto chord = [](int members, int keys, std::vector<uint32_t> offTicks) {
        smfbuild::Track t;
        for (int i = 0; i < members; ++i)
            t.raw(0, On(0, 60 + i % keys, 100));
        for (int i = 0; i < members; ++i)
            t.raw(offTicks[static_cast<size_t>(i) % offTicks.size()], Off(0, 60 + i % keys));
        return t;
    };
    smfbuild::Track again;
    for (int i = 0; i < 100; ++i)
        again.raw(0, On(0, 60, 100));
    for (int i = 0; i < 50; ++i)
        again.raw(480, Off(0, 60));
    for (int i = 0; i < 100; ++i)
        again.raw(480, On(0, 60, 100));
    for (int i = 0; i < 150; ++i)
        again.raw(960, Off(0, 60));
    smfbuild::Track bent;
    bent.raw(0, {0xB0, 101, 0}).raw(0, {0xB0, 100, 0}).raw(0, {0xB0, 6, 2});
    for (int i = 0; i < 100; ++i)
        bent.raw(0, On(0, 60, 100));
    for (int i = 0; i < 50; ++i)
        bent.raw(480, Off(0, 60));
    bent.raw(600, Bend(0, 12288));
    for (int i = 0; i < 50; ++i)
        bent.raw(960, Off(0, 60));
    // Under the run, a note that ended and, under it, one still sounding: a
    // note-off at the run's tick goes on past the ended note to end it.
    smfbuild::Track under;
    under.raw(0, On(0, 60, 100)).raw(5, On(0, 60, 100)).raw(10, Off(0, 60));
    for (int i = 0; i < 50; ++i)
        under.raw(100, On(0, 60, 100));
    for (int i = 0; i < 5; ++i)
        under.raw(480, Off(0, 60));
    struct Case {
        const char* what;
        smfbuild::Track track;
        bool errorCheck = false;
        std::vector<long long> budgets = {200000000};
    } cases[] = {
        {"a sounding note under an ended one under the run", under},
        {"one key struck 300 times", chord(300, 1, {480})},
        {"keys in turn", chord(470, 47, {1440})},
        {"note-offs at several ticks", chord(400, 3, {480, 960, 961})},
        {"struck again after some were let go", again},
        {"a bend in the middle", bent},
        {"warnings for the first notes", chord(12, 2, {480}), true},
        {"cut by the bound on the work", chord(300, 1, {480}), false, {500, 1000, 5000, 20000, 30000, 44000}},
    };
    for (const Case& c : cases) {
        for (long long budget : c.budgets) {
            std::string read[2];
            for (bool atOnce : {false, true}) {
                Reader r(smfbuild::File(1, 480, {c.track}), [&](PrintSettings& s) { s.errorCheck = c.errorCheck; });
                r.engine.readerWorkBudget = budget;
                r.engine.readerPassesRunsAtOnce = atOnce;
                r.read();
                std::string& out = read[atOnce];
                out = r.notes(0, true) + "\nwork " + std::to_string(r.engine.reader.work);
                for (const auto& box : r.boxes.shown())
                    out += "\n" + box.text;
            }
            EXPECT_EQ(read[1], read[0]) << c.what << ", bound " << budget;
        }
    }
}

TEST(SmfRead, RepeatedNoteOnsAndVolumeChangesMarkCrescendo)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, Bytes>> events;
        const char* expected;
    } cases[] = {
        {"louder repeated note-on", {{0, On(0, 60, 60)}, {120, On(0, 60, 100)}, {480, Off(0, 60)}}, "0:480f100"},
        {"softer repeated note-on", {{0, On(0, 60, 100)}, {120, On(0, 60, 40)}, {480, Off(0, 60)}}, "0:480f200"},
        {"volume up under a note", {{0, On(0, 60, 100)}, {240, {0xB0, 7, 127}}, {480, Off(0, 60)}}, "0:480f100"},
        {"expression down under a note", {{0, On(0, 60, 100)}, {240, {0xB0, 11, 60}}, {480, Off(0, 60)}},
         "0:480f200"},
        {"a change at the note's start sets its volume", {{0, On(0, 60, 100)}, {0, {0xB0, 7, 50}}, {480, Off(0, 60)}},
         "0:480"},
    };
    for (const Case& c : cases) {
        smfbuild::Track t;
        for (const auto& [tick, bytes] : c.events)
            t.raw(tick, bytes);
        Reader r(smfbuild::File(1, 480, {t}), [](PrintSettings& s) { s.crescendo = 10; });
        ASSERT_EQ(r.read(), 0) << c.what;
        EXPECT_EQ(r.notes(0), c.expected) << c.what;
    }
    smfbuild::Track t;
    t.raw(0, On(0, 60, 100)).raw(0, {0xB0, 7, 50}).raw(480, Off(0, 60));
    Reader r(smfbuild::File(1, 480, {t}), [](PrintSettings& s) { s.crescendo = 10; });
    r.read();
    EXPECT_EQ(r.track(0)->notes->volume, 50);
}

TEST(SmfRead, InvalidNoteOffsAreReportedOnlyWithErrorChecking)
{
    smfbuild::Track t;
    t.raw(0, On(0, 60, 100)).raw(0, Off(0, 60)).raw(100, Off(0, 62));
    Reader r(smfbuild::File(1, 480, {t}), [](PrintSettings& s) { s.errorCheck = 1; });
    ASSERT_EQ(r.read(), 0);
    ASSERT_EQ(r.boxes.shown().size(), 1u);
    const std::string expected = "\x96\xb3\x8c\xf8\x82\xc8\x83\x6d\x81\x5b\x83\x67\x82\x6e\x82\x65\x82\x65"
                                 "\x8f\xee\x95\xf1\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"
                                 "\nTrk.0 Ch.1 T(0) N(60) L(0)";
    EXPECT_EQ(r.boxes.shown()[0].text, expected);
    EXPECT_EQ(r.boxes.shown()[0].caption, kCaptionAbort);
}

TEST(SmfRead, PitchBendsCutNotesIntoTiedPiecesOrMarkThem)
{
    const Bytes range2[] = {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 2}};
    struct Case {
        const char* what;
        int channel;
        std::vector<std::pair<uint32_t, Bytes>> events;
        const char* expected;
    } cases[] = {
        {"a semitone up during the note", 0, {{0, On(0, 60, 100)}, {240, Bend(0, 12288)}, {480, Off(0, 60)}},
         "0:240p60 240:240p61~-1"},
        {"up and back down", 0,
         {{0, On(0, 60, 100)}, {120, Bend(0, 12288)}, {240, Bend(0, 8192)}, {480, Off(0, 60)}},
         "0:120p60 120:120p61~-1 240:240p60~-1"},
        {"a bend before the note sounds in its pitch", 0, {{0, Bend(0, 16383)}, {0, On(0, 60, 100)}, {480, Off(0, 60)}},
         "0:480p62"},
        {"a bend at the note's start", 0, {{0, On(0, 60, 100)}, {0, Bend(0, 4096)}, {480, Off(0, 60)}}, "0:480p59"},
        {"an eighth of a semitone is vibrato", 0, {{0, On(0, 60, 100)}, {240, Bend(0, 17 * 512)}, {480, Off(0, 60)}},
         "0:480p60f1000"},
        {"three eighths are choking", 0, {{0, On(0, 60, 100)}, {240, Bend(0, 19 * 512)}, {480, Off(0, 60)}},
         "0:480p60f2000"},
        {"a bent piece ended at once goes away", 0,
         {{0, On(0, 60, 100)}, {480, Bend(0, 12288)}, {480, Off(0, 60)}}, "0:480p60"},
        {"drums are never bent", 9, {{0, On(9, 38, 100)}, {240, Bend(9, 12288)}, {480, Off(9, 38)}}, "0:480p38"},
    };
    for (const Case& c : cases) {
        smfbuild::Track t;
        for (const Bytes& b : range2) {
            Bytes m = b;
            m[0] = static_cast<uint8_t>(0xB0 | c.channel);
            t.raw(0, m);
        }
        for (const auto& [tick, bytes] : c.events)
            t.raw(tick, bytes);
        Reader r(smfbuild::File(1, 480, {t}));
        ASSERT_EQ(r.read(), 0) << c.what;
        EXPECT_EQ(r.notes(0, true), c.expected) << c.what;
    }
}

TEST(SmfRead, TheWheelRangeSettingAppliesUntilTheFileSetsItsOwn)
{
    // Default range 12: a full bend up is 12 semitones.
    smfbuild::Track t;
    t.raw(0, Bend(0, 16383)).raw(0, On(0, 48, 100)).raw(480, Off(0, 48));
    Reader r(smfbuild::File(1, 480, {t}));
    r.read();
    EXPECT_EQ(r.notes(0, true), "0:480p60");
    // No range: no bend; a range the arithmetic cannot divide is bounded.
    struct Case {
        int range;
        const char* expected;
    } cases[] = {{0, "0:480p48"}, {5000, "0:480p127"}};
    for (const Case& c : cases) {
        Reader z(smfbuild::File(1, 480, {t}), [&c](PrintSettings& s) { s.wheelRange = c.range; });
        z.read();
        EXPECT_EQ(z.notes(0, true), c.expected) << c.range;
    }
}

TEST(SmfRead, TextConventionsSetTheTrack)
{
    const std::string dan2 = "2\x92\x69\x96\xda";       // 2段目
    const std::string hidden = "\x94\xf1\x95\x5c\x8e\xa6"; // 非表示
    struct Case {
        std::vector<std::string> texts;
        std::function<void(Reader&, Track*)> check;
    } cases[] = {
        {{"Guitar"}, [](Reader&, Track* t) { EXPECT_EQ(t->skip_proc & kTrackGuitar, kTrackGuitar); EXPECT_EQ(t->GFCT, 'G'); }},
        {{"Bass"}, [](Reader&, Track* t) { EXPECT_EQ(t->skip_proc & kTrackGuitar, kTrackGuitar); EXPECT_EQ(t->GFCT, 'F'); }},
        {{"Viola"}, [](Reader&, Track* t) { EXPECT_EQ(t->skip_proc & kTrackViola, kTrackViola); EXPECT_EQ(t->GFCT, 'C'); }},
        {{"Piano"}, [](Reader&, Track* t) { EXPECT_EQ(t->pianoMode, 1); }},
        {{"SignF"}, [](Reader&, Track* t) { EXPECT_EQ(t->GFCT, 'F'); }},
        {{"SignX"}, [](Reader& r, Track* t) { EXPECT_EQ(t->GFCT, 0); EXPECT_STREQ(GetChordText(&r.engine, 0, 0), "SignX"); }},
        {{"/"}, [](Reader&, Track* t) { EXPECT_EQ(t->fSameMark, 1); }},
        {{"Capo3"}, [](Reader&, Track* t) { EXPECT_EQ(t->capo, 3); }},
        {{"TAB6"}, [](Reader&, Track* t) {
             EXPECT_EQ(t->tab, 6);
             EXPECT_EQ(t->tuning[0], 76);
             EXPECT_EQ(t->tuning[5], 52);
             EXPECT_EQ(t->dispTuning, 0);
         }},
        {{"Bass", "TAB4"}, [](Reader&, Track* t) { EXPECT_EQ(t->tuning[0], 55); EXPECT_EQ(t->tuning[3], 40); }},
        {{"TAB6/2/E4/B3/G3/D3/A2/E2"}, [](Reader&, Track* t) {
             EXPECT_EQ(t->base_channel, 2);
             EXPECT_EQ(t->tuning[0], 64);
             EXPECT_EQ(t->tuning[5], 40);
             EXPECT_EQ(t->dispTuning, 1);
         }},
        {{"TAB5/20"}, [](Reader&, Track* t) { EXPECT_EQ(t->tab, 5); EXPECT_EQ(t->base_channel, 0); }},
        {{dan2}, [](Reader&, Track* t) { EXPECT_EQ(t->dan_no, 1); }},
        {{hidden}, [](Reader&, Track* t) { EXPECT_EQ(t->dan_no, -1); EXPECT_EQ(t->note_count, 0); }},
        {{"Hide"}, [](Reader&, Track* t) { EXPECT_EQ(t->dan_no, -1); }},
        {{"RGB[255,128,1]"}, [](Reader&, Track* t) {
             EXPECT_EQ(t->color, 255u + 128u * 256u + 65536u);
             EXPECT_EQ(t->notes->red, 255);
             EXPECT_EQ(t->notes->blue, 1);
         }},
        {{"Quantize16"}, [](Reader& r, Track*) { EXPECT_EQ(r.song()->settings.minNote, 16); }},
        {{"Quantize7"}, [](Reader& r, Track*) { EXPECT_EQ(r.song()->settings.minNote, 48); }},
        {{"SplitC4"}, [](Reader& r, Track*) { EXPECT_EQ(GetSplitPoint(&r.engine), 60); }},
        {{"Split 55"}, [](Reader& r, Track*) { EXPECT_EQ(GetSplitPoint(&r.engine), 55); }},
        {{"Position5"}, [](Reader&, Track* t) { EXPECT_EQ(t->notes->step, 5); }},
        {{"SyncWave:song.wav"}, [](Reader& r, Track*) { EXPECT_EQ(GetChordText(&r.engine, 0, 0), nullptr); }},
        // Texts of one tick are kept apart, as words of their own.
        {{"Am7", "/9"}, [](Reader& r, Track*) { EXPECT_STREQ(GetChordText(&r.engine, 0, 0), "Am7 /9"); }},
    };
    for (const Case& c : cases) {
        smfbuild::Track t = Named();
        for (const std::string& s : c.texts)
            t.text(0, s);
        t.note(0, 0, 60, 100, 480);
        Reader r(smfbuild::File(1, 480, {smfbuild::Track(), t}));
        ASSERT_EQ(r.read(), 0) << c.texts[0];
        SCOPED_TRACE(c.texts[0]);
        c.check(r, r.track(1));
    }
}

TEST(SmfRead, ChordNamesOfAMeasureGoOnTheNotesAtTheirTicks)
{
    // Sixteenth notes in two measures of 4/4 (the second starting with a
    // rest); chord names as texts of the part at the ticks given. A name
    // after the first takes a ";" for the measure's first note and one for
    // each note start before its own; texts at one tick are kept apart by a
    // blank; a name's own separator is a character of it.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> texts;
        const char* first;   // the text of measure 1 (null: none)
        const char* second;  // of measure 2 (null: none)
    } cases[] = {
        {"one on each beat", {{0, "C"}, {480, "F"}, {960, "G7"}, {1440, "C"}}, "C;;;;;F;;;;G7;;;;C", nullptr},
        {"the first on the third beat", {{960, "Dm"}, {1440, "G"}}, ";;;;;;;;;Dm;;;;G", nullptr},
        {"two texts at one tick, apart", {{0, "Am7"}, {0, "/9"}, {480, "D"}}, "Am7 /9;;;;;D", nullptr},
        {"a memo of texts at one tick",
         {{0, "Made by a converter. Input file: song.txt"}, {0, "DURATION: 89"}, {960, "G"}},
         "Made by a converter. Input file: song.txt DURATION: 89;;;;;;;;;G", nullptr},
        {"three at a later tick", {{0, "C"}, {480, "F"}, {480, "add9"}, {480, "(omit3)"}}, "C;;;;;F add9 (omit3)",
         nullptr},
        {"between two notes: on the next one", {{0, "C"}, {60, "G"}}, "C;;G", nullptr},
        {"after a rest", {{1920, "C"}, {1920 + 960, "G"}}, nullptr, "C;;;;;;;G"},
        {"one holding a separator, a character of its own", {{0, "C|G"}, {960, "F"}}, "C\\|G;;;;;;;;;F", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track t = Named();
        for (int i = 0; i < 32; ++i)
            if (i < 16 || i >= 18) // the second measure starts with an eighth rest
                t.note(static_cast<uint32_t>(i * 120), 0, 60 + i % 4, 100, 120);
        for (const auto& [tick, text] : c.texts)
            t.text(tick, text);
        Reader r(smfbuild::File(1, 480, {smfbuild::Track(), t}));
        ASSERT_EQ(r.read(), 0);
        EXPECT_STREQ(GetChordText(&r.engine, 0, 0), c.first);
        EXPECT_STREQ(GetChordText(&r.engine, 0, 1), c.second);
    }
}

// A converter's memo written into the first track and again into the part:
// the part's row holds both tracks' texts (the empty first track gives its
// row to the part), each text a word of its own.
TEST(SmfRead, TextsOfOneTickFromTwoTracksOnARowStayApart)
{
    auto memo = [](smfbuild::Track t) {
        t.text(0, "Input file: song.txt").text(0, "DURATION: 89");
        return t;
    };
    smfbuild::Track part = memo(Named("Soprano"));
    part.note(0, 0, 60, 100, 480).note(480, 0, 62, 100, 480).text(480, "F");
    Reader r(smfbuild::File(1, 480, {memo(smfbuild::Track().name("Song")), part}));
    ASSERT_EQ(r.read(), 0);
    EXPECT_STREQ(GetChordText(&r.engine, 0, 0),
                 "Input file: song.txt DURATION: 89 Input file: song.txt DURATION: 89 F");
}

// The song's keys are those its notes sound in: a conductor track's where
// it holds them; else a notation program wrote them into the parts, and a
// transposing part holds the key of its written notes. Where the parts
// disagree, the keys most of them hold are the song's, then the keys most
// notes fit. Each printed part whose own keys differ where both give one is
// written in the song's keys, and that is said of each.
TEST(SmfRead, KeysAreThoseTheSongsNotesSoundIn)
{
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4).tempoBpm(0, 90);
    auto part = [](std::vector<std::pair<uint32_t, int>> keys, bool notes = true, int pitch = 70) {
        smfbuild::Track t = Named("Part");
        for (const auto& [tick, sharps] : keys)
            t.key(tick, sharps, false);
        if (notes)
            t.note(0, 0, pitch, 100, 480).note(3840, 0, pitch, 100, 480);
        return t;
    };
    auto withKey = [&conductor](int sharps) { return smfbuild::Track(conductor).key(0, sharps, false); };
    auto differs = [](int track, int song, int measure) {
        return "Track " + std::to_string(track) + " has key signatures that differ from those of track " +
               std::to_string(song) + ", in which the score is written (the first in measure " +
               std::to_string(measure) + "): they are left out.";
    };
    // A brass score: a trumpet's written key holds two flats, the sounding
    // key of the others four (A flat major, whose A flat and D flat are
    // pitches 68 and 61).
    auto trumpet = [&part](int pitch = 70) { return part({{0, -2}}, true, pitch); };
    auto brass = [&part](int pitch = 70) { return part({{0, -4}}, true, pitch); };
    struct Case {
        const char* what;
        std::vector<smfbuild::Track> tracks;
        std::vector<std::pair<int, int>> keys; // tick, key index
        std::vector<std::string> said;         // the English words, one notice each
    } cases[] = {
        {"in the first track alone", {withKey(-1), part({})}, {{0, 6}}, {}},
        {"in the first track and the parts", {withKey(-1), part({{0, -1}}), part({{0, -1}})}, {{0, 6}}, {}},
        {"in the parts alone", {conductor, part({{0, -1}}), part({{0, -1}})}, {{0, 6}}, {}},
        {"in the second part alone", {conductor, part({}), part({{0, -1}})}, {{0, 6}}, {}},
        {"a modulation in every part",
         {conductor, part({{0, -1}, {3840, 0}}), part({{0, -1}, {3840, 0}})},
         {{0, 6}, {3840, 7}},
         {}},
        {"a part that gives its key later", {conductor, part({{0, -1}}), part({{1920, -1}})}, {{0, 6}}, {}},
        {"a part without notes in another key", {conductor, part({{0, -1}}), part({{0, 2}}, false)}, {{0, 6}}, {}},
        {"a transposing part", {conductor, part({{0, -1}}), part({{0, 1}})}, {{0, 6}}, {differs(2, 1, 1)}},
        {"a transposing part beside a conductor's key",
         {withKey(0), part({{0, 0}}), part({{0, 2}})},
         {{0, 7}},
         {differs(2, 0, 1)}},
        {"a part that modulates on its own",
         {conductor, part({{0, -1}}), part({{0, -1}, {3840, -2}})},
         {{0, 6}},
         {differs(2, 1, 3)}},
        {"a brass score whose trumpet comes first",
         {conductor, trumpet(), brass(), brass(), brass()},
         {{0, 3}},
         {differs(1, 2, 1)}},
        {"two trumpets among three other parts: each is said",
         {conductor, trumpet(), brass(), trumpet(), brass(), brass()},
         {{0, 3}},
         {differs(1, 2, 1), differs(3, 2, 1)}},
        {"a conductor's keys beside a part in its own that comes first",
         {withKey(-4), trumpet(), brass(), part({})},
         {{0, 3}},
         {differs(1, 0, 1)}},
        {"as many parts in each key: the key most notes fit (A flat, D flat)",
         {conductor, trumpet(68), trumpet(61), brass(68), brass(61)},
         {{0, 3}},
         {differs(1, 3, 1), differs(2, 3, 1)}},
        {"as many parts in each key and as many notes fit each: the first",
         {conductor, trumpet(70), brass(70)},
         {{0, 5}},
         {differs(2, 1, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(smfbuild::File(1, 480, c.tracks));
        std::vector<std::string> heard;
        r.engine.leftOutSink = [&heard](const LeftOut& n) {
            EXPECT_EQ(n.kind, ScoreLimit::TrackKeys);
            heard.push_back(LeftOutEnglish(n));
        };
        ASSERT_EQ(r.read(), 0);
        std::vector<std::pair<int, int>> keys;
        for (int k = 0; k < GetKeyCount(&r.engine); ++k)
            keys.emplace_back(GetKey(&r.engine, k)->tick, GetKey(&r.engine, k)->keyIndex);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(heard, c.said);
    }

    // A format-0 file's tracks share its chunk: its keys are read once.
    smfbuild::Track single;
    single.meter(0, 4, 4).key(0, -1, false).note(0, 0, 70, 100, 480).note(0, 1, 58, 100, 480);
    Reader r(smfbuild::File(0, 480, {single}));
    std::vector<LeftOut> heard;
    r.engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
    ASSERT_EQ(r.read(), 0);
    ASSERT_EQ(GetKeyCount(&r.engine), 1);
    EXPECT_EQ(GetKey(&r.engine, 0)->keyIndex, 6);
    EXPECT_TRUE(heard.empty());
}

// A name longer than its field is cut at a character boundary, and what it
// loses is said: the staff shows "Cymbals & Drum R", never silently.
TEST(SmfRead, ANameLongerThanItsFieldIsSaidWithWhatItLoses)
{
    const std::string longTitle(300, 'T');
    const std::string kana = "\x83\x4e\x83\x89\x83\x8a\x83\x6c\x83\x62\x83\x67\x83\x5c\x83\x8d\x81\x5b"; // 18 bytes
    struct Case {
        const char* what;
        smfbuild::Track first, part;
        std::function<std::string(Reader&)> field;
        std::string kept;
        std::string said; // how the words begin (empty: nothing is said)
    } cases[] = {
        {"a track name of 20 bytes", smfbuild::Track(), smfbuild::Track().name("Cymbals & Drum Rolls"),
         [](Reader& r) { return std::string(r.track(1)->name); }, "Cymbals & Drum R",
         "Track 1's name is longer than the 16 bytes its field holds: the page shows \"Cymbals & Drum R\", without "
         "\"olls\"."},
        {"an instrument name of 30 bytes", smfbuild::Track(),
         smfbuild::Track().name("Piano").meta(0, 0x04, "Acoustic Grand Piano Left Hand"),
         [](Reader& r) { return std::string(r.track(1)->name2); }, "Acoustic Grand P",
         "Track 1's second name is longer than the 16 bytes its field holds: the page shows \"Acoustic Grand P\", "
         "without \"iano Left Hand\"."},
        {"a track name that fills its field", smfbuild::Track(), smfbuild::Track().name("Acoustic Grand P"),
         [](Reader& r) { return std::string(r.track(1)->name); }, "Acoustic Grand P", ""},
        {"a double-byte name that fills its field", smfbuild::Track(), smfbuild::Track().name(kana.substr(0, 16)),
         [](Reader& r) { return std::string(r.track(1)->name); }, kana.substr(0, 16), ""},
        {"a double-byte name of 17 bytes loses a whole character", smfbuild::Track(),
         smfbuild::Track().name("a" + kana.substr(0, 16)), [](Reader& r) { return std::string(r.track(1)->name); },
         "a" + kana.substr(0, 14), "Track 1's name is longer than the 16 bytes its field holds"},
        {"a title of 300 bytes", smfbuild::Track().name(longTitle), smfbuild::Track(),
         [](Reader& r) { return std::string(r.song()->title); }, longTitle.substr(0, 255),
         // The words quote the first 60 bytes of a longer text.
         "The song's title is longer than the 255 bytes its field holds: the page shows \"" + std::string(60, 'T') +
             "...\", without \"" + std::string(45, 'T') + "\"."},
        {"a credit of 300 bytes", smfbuild::Track().name("Song").meta(0, 0x02, longTitle), smfbuild::Track(),
         [](Reader& r) { return std::string(r.song()->credit1); }, longTitle.substr(0, 255),
         "A credit of the song is longer than the 255 bytes its field holds"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.part.note(0, 0, 60, 100, 480);
        Reader r(smfbuild::File(1, 480, {c.first, c.part}));
        std::vector<LeftOut> heard;
        r.engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
        ASSERT_EQ(r.read(), 0);
        EXPECT_EQ(c.field(r), c.kept);
        if (c.said.empty()) {
            EXPECT_TRUE(heard.empty()) << LeftOutEnglish(heard.front());
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, ScoreLimit::NameCut);
        EXPECT_EQ(LeftOutEnglish(heard[0]).rfind(c.said, 0), 0u) << LeftOutEnglish(heard[0]);
    }
}

// A zero byte inside a text ends it on the page: what the file holds after
// it is said, for every text the page shows. A text that ends with its zero
// bytes loses nothing.
TEST(SmfRead, AZeroByteInATextIsSaidWithWhatThePageLosesAfterIt)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        smfbuild::Track first, part;
        std::function<std::string(Reader&)> shown;
        const char* kept;
        const char* said; // null: nothing
    } cases[] = {
        {"a title", smfbuild::Track().name("Text\0 Stress"s), smfbuild::Track(),
         [](Reader& r) { return std::string(r.song()->title); }, "Text",
         "The song's title holds a zero byte: the page shows \"Text\", without the \" Stress\" after it."},
        {"a track name", smfbuild::Track(), smfbuild::Track().name("Horn\0\0 in F"s),
         [](Reader& r) { return std::string(r.track(1)->name); }, "Horn",
         "Track 1's name holds a zero byte: the page shows \"Horn\", without the \" in F\" after it."},
        {"an instrument name", smfbuild::Track(), smfbuild::Track().name("Horn").meta(0, 0x04, "F\0Horn"s),
         [](Reader& r) { return std::string(r.track(1)->name2); }, "F",
         "Track 1's second name holds a zero byte: the page shows \"F\", without the \"Horn\" after it."},
        {"a credit", smfbuild::Track().name("Song").meta(0, 0x02, "Words\0 and Music"s), smfbuild::Track(),
         [](Reader& r) { return std::string(r.song()->credit1); }, "Words",
         "A credit of the song holds a zero byte: the page shows \"Words\", without the \" and Music\" after it."},
        {"a chord name", smfbuild::Track(), smfbuild::Track().name("Horn").text(1920, "C\0m7"s),
         [](Reader& r) { return std::string(GetChordText(&r.engine, 0, 1)); }, "C",
         "A text of track 1 in measure 2 holds a zero byte: the page shows \"C\", without the \"m7\" after it."},
        {"a lyric", smfbuild::Track(), smfbuild::Track().name("Horn").lyric(0, "la\0la"s),
         [](Reader& r) { return std::string(GetLyricText(&r.engine, 0, 0)); }, ";la",
         "A lyric of track 1 in measure 1 holds a zero byte: the page shows \"la\", without the \"la\" after it."},
        {"a marker", smfbuild::Track().name("Song").marker(1920, "Coda\0 2"s), smfbuild::Track(),
         [](Reader& r) { return std::string(GetMarkerText(&r.engine, 0, 1)); }, "Coda",
         "A marker in measure 2 holds a zero byte: the page shows \"Coda\", without the \" 2\" after it."},
        {"a name that ends with its zero bytes", smfbuild::Track(), smfbuild::Track().name("Horn\0\0"s),
         [](Reader& r) { return std::string(r.track(1)->name); }, "Horn", nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.first.meter(0, 4, 4);
        c.part.note(0, 0, 60, 100, 480).note(1920, 0, 62, 100, 480);
        Reader r(smfbuild::File(1, 480, {c.first, c.part}));
        std::vector<LeftOut> heard;
        r.engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
        ASSERT_EQ(r.read(), 0);
        EXPECT_EQ(c.shown(r), c.kept);
        if (!c.said) {
            EXPECT_TRUE(heard.empty()) << LeftOutEnglish(heard.front());
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, ScoreLimit::TextAtZero);
        EXPECT_EQ(LeftOutEnglish(heard[0]), c.said);
    }
}

// What a measure keeps of its lyrics and chord names for a staff is counted
// as kept: a lead byte that ends a text is no character and takes nothing
// of the text after it; the limit is said only where it cuts.
TEST(SmfRead, AMeasureTextIsSaidCutOnlyWhereItsBytesPassWhatAMeasureKeeps)
{
    std::vector<std::string> kana(20, "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86"); // あいう in UTF-8, 180 bytes
    std::string kanaKept;
    for (size_t k = 0; k < kana.size(); ++k)
        kanaKept += ";^\xe3\x81\x82\xe3\x81\x84\xe3\x81"; // the last byte is a lone lead byte in CP932
    const std::string chord255(255, 'C');
    struct Case {
        const char* what;
        bool lyrics;                     // at ticks 0, 8, 16, ...; else chord names at 0
        std::vector<std::string> texts;
        std::string kept;
        bool cut;
    } cases[] = {
        {"a lone lead byte ending a syllable", true, {"ab\x83", "cd", "ef", "gh"}, ";^ab;cd;ef;gh", false},
        {"a lone lead byte before a separator", true, {"\x83", "cd"}, ";;cd", false},
        {"180 bytes of UTF-8", true, kana, kanaKept, false},
        {"a chord name ending in a lone lead byte", false, {"Am\x83", "7"}, "Am 7", false},
        {"255 bytes", false, {chord255}, chord255, false},
        {"256 bytes", false, {chord255 + "7"}, chord255, true},
        {"a double-byte character across the end", false, {std::string(254, 'C') + "\x82\xa0"}, std::string(254, 'C'),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track t = Named();
        for (size_t k = 0; k < c.texts.size(); ++k) {
            if (c.lyrics)
                t.lyric(static_cast<uint32_t>(k * 8), c.texts[k]);
            else
                t.text(0, c.texts[k]);
        }
        for (uint32_t k = 0; k < 32; ++k)
            t.note(k * 8, 0, 60, 100, 8);
        Reader r(smfbuild::File(1, 480, {smfbuild::Track().meter(0, 4, 4), t}));
        std::vector<LeftOut> heard;
        r.engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
        ASSERT_EQ(r.read(), 0);
        const char* kept = c.lyrics ? GetLyricText(&r.engine, 0, 0) : GetChordText(&r.engine, 0, 0);
        EXPECT_EQ(std::string(kept ? kept : ""), c.kept);
        if (!c.cut) {
            EXPECT_TRUE(heard.empty()) << LeftOutEnglish(heard.front());
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, ScoreLimit::MeasureText);
        EXPECT_EQ(heard[0].measure, 1);
    }
}

TEST(SmfRead, WithASettingsTextOnlyTheFileOwnConventionsApply)
{
    smfbuild::Track conductor;
    conductor.meter(0, 3, 4).marker(0, "Intro");
    smfbuild::Track t = Named();
    t.text(0, "Guitar").text(0, "SplitC4").text(0, "Am7").lyric(0, "la").note(0, 0, 60, 100, 480);
    Reader r(smfbuild::File(1, 480, {conductor, t}));
    r.engine.SetMidiText(new NMidiText(&r.engine));
    r.engine.GetMidiText()->ReplaceMidiText("text");
    ASSERT_EQ(r.read(), 0);
    EXPECT_EQ(r.track(1)->GFCT, 0);
    EXPECT_EQ(GetSplitPoint(&r.engine), 60);
    EXPECT_EQ(GetMeasureCount(&r.engine), 0); // no chord, lyric or marker
    EXPECT_EQ(GetMeterCount(&r.engine), 0);   // the text's metres count
}

TEST(SmfRead, APianoTrackSplitsAtTheSplitPointUnlessItPlaysDrums)
{
    smfbuild::Track t = Named();
    t.text(0, "Piano").text(0, "SplitC4").note(0, 0, 55, 100, 480).note(0, 0, 64, 100, 480);
    Reader r(smfbuild::File(1, 480, {smfbuild::Track(), t}));
    ASSERT_EQ(r.read(), 0);
    EXPECT_EQ(r.track(1)->pianoMode, 1);
    EXPECT_EQ(r.track(1)->notes->channel, 255);
    EXPECT_EQ(r.track(1)->notes->next->channel, 1);

    smfbuild::Track d = Named();
    d.text(0, "Piano").note(0, 9, 36, 100, 480).note(480, 0, 60, 100, 480);
    Reader dr(smfbuild::File(1, 480, {smfbuild::Track(), d}));
    ASSERT_EQ(dr.read(), 0);
    EXPECT_EQ(dr.track(1)->pianoMode, 0);
    EXPECT_EQ(dr.track(1)->GFCT, 'F'); // its first note is a drum

    // The split point belongs to its song.
    smfbuild::Track plain;
    plain.note(0, 0, 60, 100, 480);
    Reader next(smfbuild::File(1, 480, {plain}));
    ASSERT_EQ(next.read(), 0);
    EXPECT_EQ(GetSplitPoint(&next.engine), 0);
}

TEST(SmfRead, OctaveAndGuitarOffsetsAndStringsByPosition)
{
    smfbuild::Track guitar = Named();
    guitar.text(0, "Guitar").text(0, "TAB6").text(0, "Position5").note(0, 0, 57, 100, 480);
    guitar.note(0, 0, 52, 100, 480); // a chord: two strings at the fifth fret
    guitar.text(480, "Position0").note(480, 0, 52, 100, 480);
    Reader r(smfbuild::File(1, 480, {smfbuild::Track(), guitar}));
    ASSERT_EQ(r.read(), 0);
    Track* t = r.track(1);
    EXPECT_EQ(t->base_channel, 1);
    // Written an octave above sounding: from the fifth fret on, 69 and 64
    // lie on strings 4 and 5 of E B G D A E (76 down to 52); from the nut
    // 64 is first reached on string 4.
    EXPECT_EQ(r.notes(1, true), "0:480p69 0:480p64 480:480p64");
    EXPECT_EQ(GetNoteAt(t, 0)->channel, 4);
    EXPECT_EQ(GetNoteAt(t, 1)->channel, 5);
    EXPECT_EQ(GetNoteAt(t, 2)->channel, 4);
    EXPECT_EQ(GetNoteAt(t, 0)->step, 0);
}

TEST(SmfRead, Format0GivesSeventeenTracksSplitByChannel)
{
    smfbuild::Track t;
    t.name("Song").program(0, 0, 0).program(0, 1, 40).program(0, 9, 25);
    t.marker(0, "A").lyric(0, "la").text(0, "C7");
    t.note(0, 0, 60, 100, 480).note(0, 1, 67, 100, 960).note(0, 9, 36, 100, 120);
    Reader r(smfbuild::File(0, 480, {t}));
    ASSERT_EQ(r.read(), 0);
    EXPECT_EQ(r.song()->trackCount, 17);
    EXPECT_EQ(GetSmfTrackCount(&r.engine), 17);
    EXPECT_STREQ(r.song()->title, "Song");
    EXPECT_EQ(r.notes(0, true), "0:480p60");
    EXPECT_EQ(r.notes(1, true), "0:960p67");
    EXPECT_EQ(r.notes(9, true), "0:120p36");
    EXPECT_EQ(r.track(16)->note_count, 0);
    EXPECT_STREQ(r.track(0)->name, "Piano 1");
    EXPECT_STREQ(r.track(1)->name, "Violin");
    EXPECT_STREQ(r.track(9)->name, "TR-808 Set");
    EXPECT_EQ(r.track(2)->name[0], 0);
    // Empty tracks are left out; the rows close up.
    EXPECT_EQ(r.track(1)->dan_no, 1);
    EXPECT_EQ(r.track(9)->dan_no, 2);
    EXPECT_EQ(r.track(16)->dan_no, -1);
    // What the chunk holds once is taken once.
    Measure* m = GetMeasure(&r.engine, 0);
    ASSERT_NE(m, nullptr);
    auto count = [](const MeasureText* x) {
        int n = 0;
        for (; x; x = x->next)
            ++n;
        return n;
    };
    EXPECT_EQ(count(m->markers), 1);
    EXPECT_EQ(count(m->lyrics), 1);
    EXPECT_EQ(count(m->chords), 1);
    EXPECT_STREQ(GetChordText(&r.engine, 0, 0), "C7");
}

TEST(SmfRead, MeasuresBeforeTheFirstMetreAreCountedIn44)
{
    // Without any metre the texts fall into 4/4 measures; a first metre
    // after the start keeps the measures before it.
    smfbuild::Track t;
    t.marker(1920, "B").meter(3840, 3, 4).marker(3840 + 1440, "C").note(0, 0, 60, 100, 480);
    Reader r(smfbuild::File(1, 480, {t}));
    ASSERT_EQ(r.read(), 0);
    ASSERT_EQ(GetMeterCount(&r.engine), 2);
    EXPECT_EQ(GetMeter(&r.engine, 0)->numerator, 4);
    EXPECT_EQ(GetMeter(&r.engine, 1)->measure, 2);
    EXPECT_EQ(GetMeter(&r.engine, 1)->tick, 3840);
    EXPECT_STREQ(GetMarkerText(&r.engine, 0, 1), "B");
    EXPECT_STREQ(GetMarkerText(&r.engine, 0, 3), "C");
}

TEST(SmfRead, LyricsMarkersAndGsRhythmParts)
{
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4).marker(1920, "Verse");
    // A GS data set making part 1 (channel 1) a rhythm part.
    conductor.sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7});
    smfbuild::Track t = Named();
    t.lyric(0, "Hel").lyric(240, "lo").lyric(1920, "\x82\xa0"); // あ
    t.note(0, 0, 60, 100, 480);
    Reader r(smfbuild::File(1, 480, {conductor, t}));
    ASSERT_EQ(r.read(), 0);
    EXPECT_STREQ(GetLyricText(&r.engine, 0, 0), ";^Hel;lo");
    EXPECT_STREQ(GetLyricText(&r.engine, 0, 1), ";\x82\xa0");
    EXPECT_STREQ(GetMarkerText(&r.engine, 0, 1), "Verse");
    EXPECT_TRUE(IsRhythmChannel(&r.engine, 1));
    EXPECT_TRUE(IsRhythmChannel(&r.engine, 10));
    // Its notes are drums: bass clef, no bends, no octave.
    EXPECT_EQ(r.track(1)->GFCT, 'F');
}

// A GS data set is taken as the synthesizer gets it: sent in packets (an F0
// event without its F7, then F7 events carrying the rest) it is one message;
// an escape (an F7 event outside a message) sends its bytes without an F0,
// which no synthesizer takes for a data set.
TEST(SmfRead, AGsDataSetSentInPacketsCountsWhole)
{
    const struct {
        const char* what;
        std::vector<smfbuild::Bytes> events; // status, length, bytes
        bool rhythm;                          // part 1 plays drums
    } cases[] = {
        {"in two packets", {{0xF0, 0x04, 0x41, 0x10, 0x42, 0x12}, {0xF7, 0x06, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7}}, true},
        {"in three packets",
         {{0xF0, 0x02, 0x41, 0x10}, {0xF7, 0x04, 0x42, 0x12, 0x40, 0x11}, {0xF7, 0x04, 0x15, 0x02, 0x18, 0xF7}},
         true},
        {"as an escape", {{0xF7, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7}}, false},
        {"a first packet that another message ends",
         {{0xF0, 0x04, 0x41, 0x10, 0x42, 0x12}, {0xF0, 0x06, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track conductor;
        for (const smfbuild::Bytes& e : c.events)
            conductor.raw(0, e);
        smfbuild::Track t = Named();
        t.note(0, 0, 60, 100, 480);
        Reader r(smfbuild::File(1, 480, {conductor, t}));
        ASSERT_EQ(r.read(), 0);
        EXPECT_EQ(IsRhythmChannel(&r.engine, 1), c.rhythm);
        EXPECT_TRUE(IsRhythmChannel(&r.engine, 10));
    }
}

TEST(SmfRead, XfFilesGiveTheirTitleLyricsAndChunks)
{
    smfbuild::Track t;
    t.meta(0, 0x07, "$Lyrc1:1:L1");
    t.text(0, "XFln:JP:Title:Artist");
    t.lyric(0, "%Ha/ppy<>").lyric(240, "a^b\\%c").note(0, 0, 60, 100, 480);
    Bytes file = smfbuild::File(0, 480, {t});
    smfbuild::Track xf;
    xf.lyric(960, "end").text(960, "G7");
    Append(file, Retagged(xf, "XFKM"));
    Reader r(file);
    ASSERT_EQ(r.read(), 0);
    EXPECT_TRUE(GetXFFlag(&r.engine));
    EXPECT_STREQ(r.song()->title, "Title");
    EXPECT_STREQ(GetLyricText(&r.engine, 0, 0), ";^Happy;^a b%c;^end");
    EXPECT_STREQ(GetChordText(&r.engine, 0, 0), "G7");
    EXPECT_EQ(r.notes(0), "0:480");

    // The header text an XF information chunk leads with is no title: the
    // song text after it names the song.
    smfbuild::Track plain;
    plain.meta(0, 0x07, "$Lyrc1:1:L1").note(0, 0, 60, 100, 480);
    Bytes headed = smfbuild::File(0, 480, {plain});
    smfbuild::Track information;
    information.text(0, "XFhd:2026:JP:Pop:::::").text(0, "XFln:JP:Headed:Artist");
    const Bytes ih = Retagged(information, "XFIH");
    headed.insert(headed.begin() + 14, ih.begin(), ih.end());
    Reader hr(headed);
    ASSERT_EQ(hr.read(), 0);
    EXPECT_STREQ(hr.song()->title, "Headed");

    // A short XF title text gives an empty title.
    smfbuild::Track s;
    s.meta(0, 0x07, "$Lyrc1").text(0, "XFln:").note(0, 0, 60, 100, 480);
    Reader sr(smfbuild::File(0, 480, {s}));
    ASSERT_EQ(sr.read(), 0);
    EXPECT_STREQ(sr.song()->title, "");
}

// An XF chunk holds texts: a note or an exclusive in it is left out (said),
// its lyrics read into track 0 as ever.
TEST(SmfRead, AnXfChunkGivesItsTextsAndLeavesItsNotesOut)
{
    smfbuild::Track t;
    t.meta(0, 0x07, "$Lyrc1:1:L1").note(0, 0, 60, 100, 480);
    Bytes file = smfbuild::File(0, 480, {t});
    smfbuild::Track xf;
    xf.note(0, 0, 72, 100, 480).lyric(0, "la").sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
    Append(file, Retagged(xf, "XFKM"));
    Reader r(file);
    ASSERT_EQ(r.read(), 0);
    EXPECT_EQ(r.notes(0, true), "0:480p60");
    EXPECT_STREQ(GetLyricText(&r.engine, 0, 0), ";la");
    EXPECT_TRUE(r.shown("its chunk \"XFKM\" at byte 50 holds notes or other events that such a chunk does not hold "
                        "(3 of them, the first at byte 65): they are left out"))
        << (r.boxes.shown().empty() ? "" : r.boxes.shown()[0].text);
    EXPECT_TRUE(ReadLeftOut(&r.engine));
}

// XF chunks give their texts to track 0 wherever they stand among the track
// chunks: before the first, between two, after the last (where the
// program's own writer puts a song's XF tracks back).
TEST(SmfRead, XfChunksGiveTheirLyricsWhereverTheyStand)
{
    smfbuild::Track conductor, melody = Named();
    conductor.tempo(0, 500000);
    melody.note(0, 0, 60, 100, 480).note(1920, 0, 62, 100, 480);
    smfbuild::Track words, head;
    words.lyric(0, "la").lyric(1920, "li");
    head.text(0, "XFhd:2000");
    const Bytes xfkm = Retagged(words, "XFKM");
    const Bytes xfih = Retagged(head, "XFIH");
    Bytes header = smfbuild::File(1, 480, {});
    header.resize(14);
    const struct {
        const char* what;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"after the last track", {conductor.chunk(), melody.chunk(), xfih, xfkm}},
        {"before the first track", {xfih, xfkm, conductor.chunk(), melody.chunk()}},
        {"between the tracks", {conductor.chunk(), xfih, melody.chunk(), xfkm}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = header;
        file[11] = 2; // the track chunks
        for (const Bytes& chunk : c.chunks)
            Append(file, chunk);
        Reader r(file);
        ASSERT_EQ(r.read(), 0);
        EXPECT_TRUE(GetXFFlag(&r.engine));
        EXPECT_STREQ(GetLyricText(&r.engine, 0, 0), ";la");
        EXPECT_STREQ(GetLyricText(&r.engine, 0, 1), ";li");
        EXPECT_EQ(r.notes(1), "0:480 1920:480");
        EXPECT_FALSE(ReadLeftOut(&r.engine));
    }
}

// Whether a song is an XF song is judged of the whole file before it is
// read: its song text "XFln:" names it wherever the "$Lyrc" cue stands (after
// the text in its first track, in another track), and the XF information
// texts ("XFhd:", "XFln:") are never chord names, in a track or in an XF
// chunk. A file of neither cue nor XF chunk takes such a text as it stands.
TEST(SmfRead, AnXfSongIsNamedByItsSongTextAndItsInformationTextsAreNoChordNames)
{
    const char* const kHeader = "XFhd:2024:JP:Pop::4/4:Piano::::";
    const char* const kSong = "XFln:L1:Morning Song:Composer:Lyricist";
    smfbuild::Track melody = Named("Melody");
    melody.note(0, 0, 60, 100, 480).note(480, 0, 62, 100, 480);
    smfbuild::Track cued = melody;
    cued.meta(0, 0x07, "$Lyrc1:1:L1");
    smfbuild::Track information;
    information.text(0, kHeader).text(0, kSong);
    Bytes header = smfbuild::File(1, 480, {});
    header.resize(14);
    header[11] = 2; // the track chunks
    auto file = [&](std::vector<Bytes> chunks) {
        Bytes f = header;
        for (const Bytes& c : chunks)
            Append(f, c);
        return f;
    };
    smfbuild::Track textsThenCue;
    textsThenCue.text(0, kHeader).text(0, kSong).meta(0, 0x07, "$Lyrc1:1:L1");
    smfbuild::Track texts;
    texts.text(0, kHeader).text(0, kSong);
    smfbuild::Track named;
    named.name("Evening Song");
    struct Case {
        const char* what;
        Bytes file;
        const char* title;
        const char* chords; // the first row's texts of measure 1 (null: none)
    } cases[] = {
        {"the song text before the cue in the first track", file({textsThenCue.chunk(), melody.chunk()}),
         "Morning Song", nullptr},
        {"the cue in the melody's track", file({texts.chunk(), cued.chunk()}), "Morning Song", nullptr},
        {"an information chunk after a first track that names the song",
         file({named.chunk(), melody.chunk(), Retagged(information, "XFIH")}), "Evening Song", nullptr},
        {"neither cue nor XF chunk", file({texts.chunk(), melody.chunk()}), "XFln:L1:Morning Song:Composer:Lyricist",
         "XFhd:2024:JP:Pop::4/4:Piano::::"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(c.file);
        ASSERT_EQ(r.read(), 0);
        EXPECT_STREQ(r.song()->title, c.title);
        EXPECT_STREQ(GetChordText(&r.engine, 0, 0), c.chords);
        EXPECT_EQ(r.notes(1), "0:480 480:480");
    }
}

// A track chunk whose length runs past its end event into the next chunk
// loses none of the tracks after it: they are read from where that chunk
// begins, and the damage is said.
TEST(SmfRead, ATrackLengthThatRunsIntoTheNextChunkLosesNoTrack)
{
    smfbuild::Track conductor, a, b;
    conductor.tempo(0, 500000);
    a.note(0, 0, 60, 100, 480);
    b.note(0, 1, 64, 100, 960);
    for (const uint32_t longer : {3u, 0x10000u}) {
        SCOPED_TRACE(longer);
        Bytes file = smfbuild::File(1, 480, {conductor, a, b});
        const uint32_t length = static_cast<uint32_t>(conductor.chunk().size() - 8) + longer;
        file[18] = static_cast<uint8_t>(length >> 24);
        file[19] = static_cast<uint8_t>(length >> 16);
        file[20] = static_cast<uint8_t>(length >> 8);
        file[21] = static_cast<uint8_t>(length);
        Reader r(file);
        ASSERT_EQ(r.read(), 0);
        EXPECT_EQ(r.song()->trackCount, 3);
        EXPECT_EQ(r.notes(1), "0:480");
        EXPECT_EQ(r.notes(2), "0:960");
        EXPECT_TRUE(r.shown("the chunk of track 0 gives " + std::to_string(length) +
                            " bytes, which run past the track's end into the next chunk at byte 33"));
        EXPECT_TRUE(ReadLeftOut(&r.engine));
    }
}

TEST(SmfRead, SyncTimeMarksStopAtTheLastEntry)
{
    smfbuild::Track t = Named();
    for (int i = 0; i < 102; ++i)
        t.text(static_cast<uint32_t>(i * 480),
               "SyncTime:" + std::to_string(i / 60) + "'" + std::to_string(i % 60) + "\"");
    t.note(0, 0, 60, 100, 480);
    Reader r(smfbuild::File(1, 480, {smfbuild::Track(), t}));
    ASSERT_EQ(r.read(), 0);
    EXPECT_EQ(r.engine.syncTimeCount, 99);
    EXPECT_EQ(GetSyncPoint(&r.engine, 0).seconds, 0);
    EXPECT_EQ(GetSyncPoint(&r.engine, 1).seconds, 1);
    EXPECT_EQ(GetSyncPoint(&r.engine, 61).seconds, 61);
    EXPECT_EQ(GetSyncPoint(&r.engine, 99).seconds, 101); // overwritten by every mark from the 100th on
    EXPECT_EQ(GetSyncPoint(&r.engine, 5).tick, 5 * 480);
    EXPECT_EQ(GetSyncPoint(&r.engine, 100).seconds, 0);
}

TEST(SmfRead, ProgramNamesComeFromTheTables)
{
    EXPECT_STREQ(GetProgramName(0, 0), "Piano 1");
    EXPECT_STREQ(GetProgramName(0, 23), "Bandneon");
    EXPECT_STREQ(GetProgramName(0, 127), "Gun Shot");
    EXPECT_STREQ(GetProgramName(9, 48), "Orchestra Set");
    EXPECT_STREQ(GetProgramName(9, 127), "CM-64/32L Set");
    EXPECT_STREQ(GetProgramName(9, 1), "Drums");
    EXPECT_STREQ(GetProgramName(9, 200), "Drums");
    EXPECT_STREQ(GetProgramName(0, 128), "Piano 1");
    EXPECT_STREQ(GetProgramName(0, -1), "Piano 1");
}

TEST(SmfRead, AMacBinaryHeaderIsSkippedWhenTheFileIsLoaded)
{
    testutil::TempDir dir;
    smfbuild::Track t;
    t.note(0, 0, 60, 100, 480);
    Bytes file(128, 0);
    Append(file, smfbuild::File(1, 480, {t}));
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    PrintSettings ps = DefaultPrintSettings();
    const std::string path = dir.file("song.mid");
    ASSERT_NE(engine.LoadFile(path.c_str(), &ps, "x", file.data(), static_cast<long>(file.size())), nullptr);
    AllocSystem(&engine);
    engine.system->song->settings = ps;
    ASSERT_EQ(read_midifile(&engine, 0), 0);
    EXPECT_EQ(DumpNotes(GetTrack(&engine, 0)), "0:480");
}

TEST(SmfRead, HostileFilesAreBoundedAndReported)
{
    smfbuild::Track plain;
    plain.note(0, 0, 60, 100, 480).note(480, 0, 62, 100, 480);
    const Bytes good = smfbuild::File(1, 480, {plain});
    auto header = [](int format, int tracks, int division) {
        return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), static_cast<uint8_t>(tracks >> 8),
                     static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
    };
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        int result;
        const char* message; // part of the message shown (null: none)
        std::function<void(Reader&)> check;
    } cases[] = {
        {"not a MIDI file", [] { return Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0, 0, 0}; }, -1,
         "This is NOT standard MIDI file.", {}},
        {"a header of another length", [&] { Bytes b = good; b[7] = 8; return b; }, -1, "damaged", {}},
        {"a header cut short", [] { return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}; }, -1,
         "The header of this MIDI file is cut short: the file holds 10 of its 14 bytes.", {}},
        {"division 0", [&] { return header(1, 1, 0); }, -1, "a time division of 0", {}},
        {"a negative (SMPTE) division", [&] { Bytes b = good; b[12] = 0xE7; b[13] = 0x28; return b; }, -1, "SMPTE",
         {}},
        {"division 1", [&] { Bytes b = good; b[12] = 0; b[13] = 1; return b; }, 0, nullptr,
         [](Reader& r) { EXPECT_EQ(r.notes(0), "0:11520 11520:11520"); }},
        {"no tracks", [&] { return header(1, 0, 480); }, -1, "no tracks", {}},
        {"a chunk longer than the file", [&] { Bytes b = good; b[18] = 0x10; return b; }, 0, "runs past",
         [](Reader& r) { EXPECT_EQ(r.notes(0), "0:480 480:480"); }},
        {"a file cut inside its chunk", [&] { return Bytes(good.begin(), good.end() - 6); }, 0, "runs past",
         [](Reader& r) { EXPECT_EQ(r.notes(0), "0:480 480:0"); }},
        {"an XF chunk of length 0xFFFFFFF8", [&] {
             smfbuild::Track t;
             t.note(0, 0, 60, 100, 480);
             Bytes b = smfbuild::File(0, 480, {t});
             Append(b, {'X', 'F', 'I', 'H', 0xFF, 0xFF, 0xFF, 0xF8, 0x00, 0xFF, 0x05, 0x02, 'l', 'a'});
             return b;
         }, 0, "runs past", [](Reader& r) { EXPECT_EQ(r.notes(0), "0:480"); }},
        {"an X right at the end", [&] { Bytes b = good; b.push_back('X'); return b; }, 0,
         "it ends inside a chunk header at byte 44",
         [](Reader& r) { EXPECT_EQ(r.notes(0), "0:480 480:480"); }},
        {"tempo 0", [] {
             smfbuild::Track t;
             t.tempo(0, 0).note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, nullptr, [](Reader& r) { EXPECT_EQ(r.song()->tempo, 120); }},
        // Values no reader holds are left out where they stand (and said).
        {"tempo 1 microsecond", [] {
             smfbuild::Track t;
             t.tempo(0, 1).note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "a tempo of 60000000 quarter notes a minute", [](Reader& r) { EXPECT_EQ(r.song()->tempo, 0); }},
        {"a metre of x/1", [] {
             smfbuild::Track t;
             t.raw(0, {0xFF, 0x58, 0x04, 3, 0, 24, 8}).note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "time signature 3/1", [](Reader& r) { EXPECT_EQ(GetMeterCount(&r.engine), 0); }},
        {"a denominator of 2^40 and numerator 0", [] {
             smfbuild::Track t;
             t.raw(0, {0xFF, 0x58, 0x04, 4, 40, 24, 8}).raw(0, {0xFF, 0x58, 0x04, 0, 2, 24, 8});
             t.note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "2^40", [](Reader& r) { EXPECT_EQ(GetMeterCount(&r.engine), 0); }},
        {"a key in mode 255", [] {
             smfbuild::Track t;
             t.raw(0, {0xFF, 0x59, 0x02, 0xFF, 0xFF}).note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "a key signature of mode 255", [](Reader& r) { EXPECT_EQ(GetKeyCount(&r.engine), 0); }},
        // A meta event of another length is passed over by its length: its
        // bytes are never read as events.
        {"a metre of 5 bytes and a tempo of 2", [] {
             smfbuild::Track t;
             t.raw(0, {0xFF, 0x58, 0x05, 3, 2, 0x90, 0x40, 0x7F}).raw(0, {0xFF, 0x51, 0x02, 0x90, 0x41});
             t.note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "a time signature of 5 bytes instead of 4", [](Reader& r) {
             EXPECT_EQ(GetMeterCount(&r.engine), 0);
             EXPECT_EQ(r.song()->tempo, 0);
             EXPECT_EQ(r.notes(0), "0:480");
         }},
        {"a key of 9 sharps", [] {
             smfbuild::Track t;
             t.raw(0, {0xFF, 0x59, 0x02, 9, 0}).note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "key signature", [](Reader& r) { EXPECT_EQ(GetKeyCount(&r.engine), 0); }},
        {"200 tracks", [] {
             std::vector<smfbuild::Track> tracks(200);
             for (auto& t : tracks)
                 t.note(0, 0, 60, 100, 480);
             return smfbuild::File(1, 480, tracks);
         }, 0, "200 tracks", [](Reader& r) {
             EXPECT_EQ(r.song()->trackCount, kMaxSmfTracks);
             EXPECT_EQ(r.notes(63), "0:480");
             EXPECT_EQ(GetDanCount(&r.engine), kMaxSmfTracks);
         }},
        {"a chunk of another kind before each track", [] {
             smfbuild::Track a, b;
             a.note(0, 0, 60, 100, 480);
             b.note(0, 1, 64, 100, 960);
             Bytes file = smfbuild::File(1, 480, {a});
             const Bytes second = b.chunk();
             file.insert(file.begin() + 14, {'J', 'U', 'N', 'K', 0, 0, 0, 3, 1, 2, 3});
             Append(file, {'a', 'b', 'c', 'd', 0, 0, 0, 0});
             Append(file, second);
             file[11] = 2;
             return file;
         }, 0, nullptr, [](Reader& r) {
             EXPECT_EQ(r.song()->trackCount, 2);
             EXPECT_EQ(r.notes(0), "0:480");
             EXPECT_EQ(r.notes(1), "0:960");
         }},
        {"a valid header, then megabytes of random bytes", [&] {
             Bytes b = header(1, 3, 480);
             uint32_t x = 12345;
             for (int i = 0; i < 3 << 20; ++i) {
                 x = x * 1103515245 + 12345;
                 b.push_back(static_cast<uint8_t>(x >> 24));
             }
             b[14] = 0x9C; // no chunk id
             return b;
         }, -1, "from byte 14 on it holds no MIDI data", {}},
        {"a track, then bytes that are no chunk", [&] {
             Bytes b = good;
             b[11] = 2;
             Append(b, {0x00, 0xFF, 0x90, 0x3C, 0x40, 0x01, 0x02, 0x03, 0x04});
             return b;
         }, 0, "holds no MIDI data", [](Reader& r) {
             EXPECT_EQ(r.song()->trackCount, 1);
             EXPECT_EQ(r.notes(0), "0:480 480:480");
         }},
        {"a header asking for more tracks than there are", [&] { Bytes b = good; b[10] = 0xFF; b[11] = 0xFF; return b; },
         0, "its header counts 65535 tracks and it holds 1", [](Reader& r) { EXPECT_EQ(r.song()->trackCount, 1); }},
        // A byte of 128 or above is a status: a message with one among its
        // data is cut there, and the track with it; the notes before stay.
        {"programs 128 and above", [] {
             smfbuild::Track t;
             t.note(0, 0, 60, 100, 480).raw(960, {0xC0, 0x85}).raw(960, {0xC9, 0xFF}).note(960, 9, 36, 100, 480);
             return smfbuild::File(1, 480, {t});
         }, 0, "track 0 cannot be read on from byte 33 (tick 960): a message C0 whose data holds a status byte",
         [](Reader& r) {
             EXPECT_EQ(r.notes(0), "0:480");
             EXPECT_STREQ(r.track(0)->name, "");
         }},
        {"keys and velocities above 127", [] {
             smfbuild::Track t;
             t.raw(0, {0x90, 0xC8, 0xFF}).raw(480, {0x80, 0xC8, 0});
             return smfbuild::File(1, 480, {t});
         }, -1, "a message 90 whose data holds a status byte", {}},
        {"huge delta times", [] {
             smfbuild::Track t;
             t.raw(0, {0x90, 60, 100}).raw(0x0FFFFFFF, {0x80, 60, 0}).raw(0x0FFFFFFF, {0x90, 62, 100});
             return smfbuild::File(1, 480, {t});
         }, 0, nullptr, [](Reader& r) { EXPECT_EQ(r.notes(0), "0:268435455 268435455:0"); }},
        {"a system message longer than the chunk", [] {
             smfbuild::Track t;
             t.note(0, 0, 60, 100, 480).raw(480, {0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2});
             return smfbuild::File(1, 480, {t});
         }, 0, "from byte 32 (tick 480): an event runs past the end of the track",
         [](Reader& r) { EXPECT_EQ(r.notes(0), "0:480"); }},
        {"an endless variable-length number", [] {
             smfbuild::Track t;
             t.note(0, 0, 60, 100, 480).raw(480, Bytes(64, 0xFF));
             return smfbuild::File(1, 480, {t});
         }, 0, "from byte 32 (tick 480): a length of more than four bytes",
         [](Reader& r) { EXPECT_EQ(r.notes(0), "0:480"); }},
    };
    for (const Case& c : cases) {
        Reader r(c.file());
        EXPECT_EQ(r.read(), c.result) << c.what;
        const std::string first = r.boxes.shown().empty() ? "no message" : r.boxes.shown()[0].text;
        if (c.message) {
            EXPECT_TRUE(r.shown(c.message)) << c.what << ": " << first;
        } else {
            EXPECT_TRUE(r.boxes.shown().empty()) << c.what << ": " << first;
        }
        if (c.result < 0) {
            EXPECT_EQ(r.song()->trackCount, 0) << c.what;
        }
        if (c.check) {
            SCOPED_TRACE(c.what);
            c.check(r);
        }
    }
}

TEST(SmfRead, WhatTheReaderTellsOfAnImageIsToldOnce)
{
    std::vector<smfbuild::Track> tracks(70);
    for (auto& t : tracks)
        t.note(0, 0, 60, 100, 480);
    Bytes file = smfbuild::File(1, 480, tracks);
    file[10] = 0xFF; // the header promises 65535
    file[11] = 0xFF;
    Reader r(file);
    auto told = [&r] {
        int n = 0;
        for (const auto& box : r.boxes.shown())
            n += box.text.find("only the first 64 are read") != std::string::npos ? 1 : 0;
        return n;
    };
    // Every layout reads the image again: the user hears it once, with the
    // tracks the file holds.
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(r.read(), 0);
        EXPECT_EQ(r.song()->trackCount, kMaxSmfTracks);
    }
    EXPECT_EQ(told(), 1);
    // The tracks the header promises and the file lacks are said too, once.
    ASSERT_EQ(r.boxes.shown().size(), 2u);
    EXPECT_EQ(r.boxes.shown()[0].text, "This MIDI file is damaged: its header counts 65535 tracks and it holds 70. "
                                       "What comes before is read.");
    EXPECT_NE(r.boxes.shown()[1].text.find("names 65535 tracks and the file holds 70"), std::string::npos)
        << r.boxes.shown()[1].text;
    // Another image is told of again.
    r.engine.image = smfbuild::File(1, 480, tracks);
    ASSERT_EQ(r.read(), 0);
    EXPECT_EQ(told(), 2);
    EXPECT_NE(r.boxes.shown()[2].text.find("has 70 tracks"), std::string::npos) << r.boxes.shown()[2].text;
}

TEST(SmfRead, ASongPastTheNoteLimitIsCutAndToldOnceWithWhere)
{
    // A conductor in 4/4, then a track of notes two ticks apart: the limit
    // of 1,000,000 notes is reached at note 1,000,000, tick 2,000,000, which
    // is in measure 1042 at 1920 ticks a measure. The notes' chunk is
    // written byte by byte, already in order: a million notes handed to the
    // file builder cost far more than reading them.
    constexpr uint32_t kNotes = 1000010;
    Bytes file = smfbuild::File(1, 480, {smfbuild::Track().meter(0, 4, 4)});
    file[11] = 2; // two tracks
    Bytes body;
    body.reserve(kNotes * 8 + 4);
    for (uint32_t k = 0; k < kNotes; ++k) {
        const auto key = static_cast<uint8_t>(60 + k % 12);
        // On at tick 2k, off (velocity 0) at 2k + 1.
        body.insert(body.end(), {static_cast<uint8_t>(k == 0 ? 0 : 1), 0x90, key, 100, 1, 0x90, key, 0});
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(body.size() >> shift));
    file.insert(file.end(), body.begin(), body.end());
    Reader r(file);
    // Every layout reads the image again: the user hears it once.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(r.read(), 0);
        EXPECT_EQ(r.track(1)->note_count, 1000000);
    }
    ASSERT_EQ(r.boxes.shown().size(), 1u);
    EXPECT_EQ(r.boxes.shown()[0].text, "This MIDI file holds more than can be laid out; the rest of it is left out "
                                       "(from track 1, measure 1042 on).");
}

TEST(SmfRead, UnexpectedEventsAreReportedInABoundedBuffer)
{
    smfbuild::Track t;
    t.meta(0, 0x7F, std::string(300, 'x')).note(0, 0, 60, 100, 480);
    Reader r(smfbuild::File(1, 480, {t}), [](PrintSettings& s) { s.errorCheck = 1; });
    ASSERT_EQ(r.read(), 0);
    ASSERT_EQ(r.boxes.shown().size(), 1u);
    const std::string& text = r.boxes.shown()[0].text;
    EXPECT_EQ(text.rfind("unexpected data found :\nff 7f 12c 78 78 ", 0), 0u) << text;
    EXPECT_LT(text.size(), 256u);
    EXPECT_EQ(r.boxes.shown()[0].caption, "CheckTrackBlock");
    EXPECT_EQ(r.notes(0), "0:480"); // the reading goes on after it

    Reader quiet(smfbuild::File(1, 480, {t}));
    ASSERT_EQ(quiet.read(), 0);
    EXPECT_TRUE(quiet.boxes.shown().empty());
}

TEST(SmfRead, StreamsNeverReadPastTheirEnd)
{
    SmfStream s;
    const uint8_t bytes[] = {0x81, 0x00, 0x12, 0x34, 'a', 'b', 'c'};
    s.Assign(bytes, sizeof bytes);
    EXPECT_EQ(s.ReadVarLen(), 128u);
    EXPECT_EQ(s.Get(0), 0x12);
    EXPECT_EQ(s.ReadBigEndian(2), 0x1234u);
    char text[3];
    s.ReadText(3, text, sizeof text);
    EXPECT_STREQ(text, "ab");
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.Get(1), 0);
    EXPECT_EQ(s.ReadBigEndian(4), 0u);
    s.Rewind();
    EXPECT_EQ(s.Get(5), 0x81);
    EXPECT_EQ(s.Get(1), 'b');
    s.Skip(100);
    EXPECT_TRUE(s.AtEnd());
    s.Alloc(4);
    EXPECT_EQ(s.Size(), 4u);
    EXPECT_EQ(s.Get(1), 0);
}

// What the engraver makes of each fault of the chunk and event layer: the
// result, the notes of every track, the title, tempo and every message, word
// for word.
// A header that counts fewer track chunks than the file holds, or none,
// hides none of them: a format-0 file's chunk after its first is a track of
// its own, after the 17 of the first.
TEST(SmfRead, EveryTrackChunkOfTheFileIsReadWhateverItsHeaderCounts)
{
    auto dump = [](const Bytes& file) {
        Reader r(file);
        const int result = r.read();
        std::string out = "result " + std::to_string(result) + " tracks " + std::to_string(r.song()->trackCount);
        for (int i = 0; i < r.song()->trackCount; ++i)
            if (r.track(i)->note_count > 0)
                out += ' ' + std::to_string(i) + " '" + r.track(i)->name + "' [" + r.notes(i, true) + "]";
        for (const auto& box : r.boxes.shown())
            out += "\ntold: " + box.text;
        return out;
    };
    const std::vector<std::string> expected = {
        /* a header counting 2 with tracks A and B */
        "result 0 tracks 2 0 '' [0:480p60] 1 'B' [0:480p62]",
        /* a header counting 1 with tracks A and B */
        "result 0 tracks 2 0 '' [0:480p60] 1 'B' [0:480p62]",
        /* a header counting 0 with tracks A and B */
        "result 0 tracks 2 0 '' [0:480p60] 1 'B' [0:480p62]",
        /* a format-0 header counting 1 with tracks A and B */
        "result 0 tracks 18 0 '' [0:480p60] 17 'B' [0:480p62]\ntold: This format-0 MIDI file holds 2 track chunks: the first is split by channel, each of the others is read as a track of its own.",
        /* a header counting 3 with tracks A and B */
        "result 0 tracks 2 0 '' [0:480p60] 1 'B' [0:480p62]\ntold: This MIDI file is damaged: its header counts 3 tracks and it holds 2. What comes before is read.",
        /* a header counting 1 with track A, then bytes that are no chunk */
        "result 0 tracks 1 0 '' [0:480p60]\ntold: This MIDI file is damaged: from byte 40 on it holds no MIDI data. What comes before is read.",
        /* a track chunk of 0 bytes between A and B */
        "result 0 tracks 3 0 '' [0:480p60] 2 'B' [0:480p62]",
        /* a track chunk of 1 byte between A and B */
        "result 0 tracks 3 0 '' [0:480p60] 2 'B' [0:480p62]",
    };
    smfdamage::ExpectResults(dump, expected, smfdamage::CountedFiles());
}

TEST(SmfRead, EachDamagedFileGivesItsNotesAndMessages)
{
    auto dump = [](const Bytes& file) {
        Reader r(file);
        const int result = r.read();
        std::string out = "result ";
        out += std::to_string(result) + " tracks " + std::to_string(r.song()->trackCount);
        for (int i = 0; i < r.song()->trackCount; ++i)
            out += " [" + r.notes(i, true) + "]";
        out += std::string(" title '") + r.song()->title + "' tempo " + std::to_string(r.song()->tempo);
        for (const auto& box : r.boxes.shown())
            out += "\ntold: " + box.text;
        return out;
    };
    const std::vector<std::string> expected = {
        /* an intact file */
        "result 0 tracks 1 [0:480p60] title '' tempo 0",
        /* a track chunk cut inside an event */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 13 bytes, the file holds 8). What comes before is read.",
        /* a track chunk whose length runs past the end, its events whole */
        "result 0 tracks 1 [0:480p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 256 bytes, the file holds 13). What comes before is read.",
        /* a track chunk of length 0xFFFFFFFF */
        "result 0 tracks 1 [0:480p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 4294967295 bytes, the file holds 13). What comes before is read.",
        /* a delta time of five bytes */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 26 (tick 0): a delta time of more than four bytes. What comes before is read.",
        /* an endless delta time */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 26 (tick 0): a delta time of more than four bytes. What comes before is read.",
        /* a meta length of five bytes */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): a length of more than four bytes. What comes before is read.",
        /* a sysex length of five bytes */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): a length of more than four bytes. What comes before is read.",
        /* a delta time cut by the end of the chunk */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 26 (tick 0): an event runs past the end of the track. What comes before is read.",
        /* a delta time and nothing after it */
        "result 0 tracks 1 [0:0p60] title '' tempo 0",
        /* a meta event cut after its status */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track. What comes before is read.",
        /* a meta event longer than its chunk */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track. What comes before is read.",
        /* a sysex longer than its chunk */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track. What comes before is read.",
        /* running status after a meta */
        "result 0 tracks 1 [0:480p60] title 'a' tempo 0",
        /* running status after a sysex */
        "result 0 tracks 1 [0:480p60] title '' tempo 0",
        /* a meta in running status after a meta */
        "result -1 tracks 0 title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 28 (tick 0): a data byte 51 with no status before it.\ntold: This MIDI file is damaged and no note of it can be read.",
        /* a data byte before any status */
        "result -1 tracks 0 title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 23 (tick 0): a data byte 3C with no status before it.\ntold: This MIDI file is damaged and no note of it can be read.",
        /* a system common status */
        "result 0 tracks 1 [0:0p60] title '' tempo 0\ntold: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): status F2, whose length no MIDI file gives. What comes before is read.",
        /* no track chunk: the events follow the header bare */
        "result -1 tracks 0 title '' tempo 0\ntold: This MIDI file is damaged: from byte 14 on it holds no MIDI data.\ntold: This MIDI file is damaged and no note of it can be read.",
        /* an unknown chunk before the track */
        "result 0 tracks 1 [0:480p60] title '' tempo 0",
        /* an unknown chunk running past the end after the track */
        "result 0 tracks 1 [0:480p60] title '' tempo 0\ntold: This MIDI file is damaged: its chunk \"JUNK\" at byte 35 runs past the end of the file. What comes before is read.\ntold: This MIDI file is damaged: its header counts 2 tracks and it holds 1. What comes before is read.",
        /* a track chunk header cut short */
        "result 0 tracks 1 [0:480p60] title '' tempo 0\ntold: This MIDI file is damaged: it ends inside a chunk header at byte 35. What comes before is read.",
    };
    smfdamage::ExpectResults(dump, expected);
}
