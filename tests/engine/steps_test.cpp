// The notation steps: songs built in the tests (and the sample songs) read
// and shaped by nmain, checked on the staff rows, tracks and notes they give.
#include "stepfixture.h"

#include "engine/read/smfread.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>

using smfbuild::Bytes;
using steptest::J;
using steptest::Shaped;
using steptest::Values;

namespace {

// Track 0 holds the metre and key (when given); the other tracks follow.
Bytes Song(std::vector<smfbuild::Track> tracks, int division = 480)
{
    return smfbuild::File(1, division, tracks);
}

smfbuild::Track Conductor(bool meter = true)
{
    smfbuild::Track t;
    if (meter)
        t.meter(0, 4, 4).key(0, 0, false);
    return t;
}

TEST(Steps, SampleSongsLayOutEndToEnd)
{
    for (const char* name : {"01-twinkle.mid", "02-ode-to-joy.mid", "03-amazing-grace.mid"}) {
        SCOPED_TRACE(name);
        platform::ScriptedMessages boxes;
        NScorvexFilenames engine;
        int laidOut = 0;
        engine.stages.MIDI_step4 = [&laidOut](SVX_ENGN* e, int, int) {
            steptest::LayOutMeasures(e);
            steptest::ExpectSound(e);
            int notes = 0;
            for (Track* t = e->system->tracks; t; t = t->next)
                if (t->dan_no >= 0)
                    notes += t->note_count;
            EXPECT_GT(notes, 0);
            EXPECT_GT(GetMeasureCount(e), 0);
            ++laidOut;
            return 1;
        };
        PrintSettings settings = DefaultPrintSettings();
        const std::string path = testutil::SourcePath(std::string("sample/") + name);
        ASSERT_NE(engine.LoadFile(path.c_str(), &settings, nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(engine.ReadyToGo(2977, 4209, &settings), 1);
        EXPECT_EQ(laidOut, 1);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    }
}

// Preparing a track's measures in one walk gives what preparing them one by
// one gives.
TEST(Steps, MeasuresPreparedInOneWalkOrOneByOne)
{
    smfbuild::Track gaps, chords;
    gaps.meter(0, 3, 4);
    for (uint32_t t : {0u, 300u, 1000u, 2200u, 2300u, 4000u, 4100u, 7000u})
        gaps.note(t, 0, 60 + static_cast<int>(t % 13), 100, 700);
    chords.note(480, 1, 48, 100, 3000).note(480, 1, 52, 100, 3000).note(5000, 1, 55, 100, 100);
    std::vector<Bytes> songs{Song({gaps, chords})};
    for (const char* name : {"01-twinkle.mid", "02-ode-to-joy.mid", "03-amazing-grace.mid"}) {
        const std::string file = testutil::ReadFile(testutil::SourcePath(std::string("sample/") + name));
        songs.emplace_back(file.begin(), file.end());
    }
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(i);
        std::string dumps[2];
        for (int oneByOne : {0, 1}) {
            Shaped s(songs[i], {}, [](PrintSettings& p) { p.countIn = 1; });
            ASSERT_EQ(s.run(), 0);
            steptest::LayOutMeasures(&s.engine, oneByOne != 0);
            steptest::ExpectSound(&s.engine);
            for (int t = 0; t < s.tracks(); ++t)
                dumps[oneByOne] += Values(&s.engine, s.track(t), true) + "\n";
        }
        EXPECT_EQ(dumps[0], dumps[1]);
        if (i == 0) {
            EXPECT_NE(dumps[0].find('r'), std::string::npos) << dumps[0];
        }
    }
}

// The written notes of a song laid out for print: per track, each note's
// place and length in 96ths (Values), its glyph, a dot, a triplet mark.
std::string Engraved(const Bytes& song)
{
    Shaped s(song);
    EXPECT_EQ(s.run(), 0);
    steptest::LayOutMeasures(&s.engine);
    std::string out;
    for (int t = 0; t < s.tracks(); ++t) {
        if (s.track(t)->dan_no < 0)
            continue;
        out += Values(&s.engine, s.track(t), true) + "\n ";
        for (const Note* n = s.track(t)->notes; n; n = n->next)
            out += std::to_string(n->type) + ((n->flags & kNoteDotted) ? "." : "") +
                   ((n->flags & kNoteTriplet) ? "3" : "") + " ";
        out += "\n";
    }
    return out;
}

TEST(Steps, TheSameSongEngravesAlikeAtEveryDivision)
{
    // Notes on the grid of 96ths of a whole note (a quarter note is 24):
    // quarters, eighths, a dotted eighth and a sixteenth, sixteenths, a
    // triplet of eighths, a half note, a dotted quarter, a whole note. At a
    // division that cannot hold a grid value exactly (a triplet eighth at
    // 100 is 33 1/3 ticks) the file holds the nearest tick.
    struct Placed {
        int start, length, pitch; // in 96ths
    };
    std::vector<Placed> melody;
    int at = 0;
    auto add = [&](int length, int pitch) {
        melody.push_back({at, length, pitch});
        at += length;
    };
    add(24, 60), add(12, 62), add(12, 64), add(18, 65), add(6, 67), add(24, 69);          // bar 1
    add(6, 71), add(6, 72), add(6, 71), add(6, 69), add(8, 67), add(8, 65), add(8, 64), add(48, 62); // bar 2
    add(36, 60), add(12, 64), add(48, 67);                                                 // bar 3
    add(96, 72);                                                                           // bar 4
    ASSERT_EQ(at, 4 * 96);
    auto song = [&](int division) {
        auto tick = [division](int units) { return static_cast<uint32_t>((units * division * 2 + 24) / 48); };
        smfbuild::Track notes;
        for (const Placed& p : melody)
            notes.note(tick(p.start), 0, p.pitch, 100, tick(p.start + p.length) - tick(p.start));
        return Song({Conductor(), notes}, division);
    };
    const std::string expected = Engraved(song(480));
    EXPECT_NE(expected.find("p60 "), std::string::npos) << expected;
    for (int division : {48, 96, 100, 120, 192, 240, 384, 960, 1000, 60, 90, 500, 25}) {
        SCOPED_TRACE(division);
        EXPECT_EQ(Engraved(song(division)), expected);
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// STEP0

TEST(Steps, ASongWithoutMetreOrKeyIsInFourFourAndCMajor)
{
    struct Case {
        const char* name;
        bool signatures;
        int numerator, denominator, keyIndex;
    } cases[] = {
        {"no metre, no key", false, 4, 4, 7},
        {"3/4 in G", true, 3, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track conductor;
        if (c.signatures)
            conductor.meter(0, 3, 4).key(0, 1, false);
        smfbuild::Track melody;
        melody.note(0, 0, 60, 100, 480);
        Shaped s(Song({conductor, melody}));
        ASSERT_EQ(s.run(), 0);
        ASSERT_EQ(GetMeterCount(&s.engine), 1);
        EXPECT_EQ(GetMeter(&s.engine, 0)->numerator, c.numerator);
        EXPECT_EQ(GetMeter(&s.engine, 0)->denominator, c.denominator);
        EXPECT_EQ(GetMeter(&s.engine, 0)->tick, 0);
        ASSERT_EQ(GetKeyCount(&s.engine), 1);
        EXPECT_EQ(GetKey(&s.engine, 0)->keyIndex, c.keyIndex);
        // Every measure has its metre and key.
        ASSERT_GE(GetMeasureCount(&s.engine), 1);
        EXPECT_EQ(GetMeasure(&s.engine, 0)->meter, GetMeter(&s.engine, 0));
        EXPECT_EQ(GetMeasure(&s.engine, 0)->key, GetKey(&s.engine, 0));
    }
}

// A fugue in one flat as a notation program writes it: the key in the
// part's track, none in the first. The staff is written in F: its B flats
// carry no sign, its B natural carries one.
TEST(Steps, ASongWithItsKeyInItsPartIsWrittenInThatKey)
{
    smfbuild::Track fugue;
    fugue.name("Fugue").key(0, -1, false);
    const int subject[8] = {65, 70, 69, 70, 72, 70, 71, 72}; // F Bb A Bb C Bb B C
    for (uint32_t k = 0; k < 8; ++k)
        fugue.note(k * 480, 0, subject[k], 100, 480);
    Shaped s(Song({Conductor(false).meter(0, 4, 4), fugue}));
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(GetKeyCount(&s.engine), 1);
    EXPECT_EQ(GetKey(&s.engine, 0)->keyIndex, 6);
    ASSERT_GE(GetMeasureCount(&s.engine), 2);
    EXPECT_EQ(GetMeasure(&s.engine, 1)->key, GetKey(&s.engine, 0));
    std::string signs;
    for (const Note* n = s.track(1)->notes; n; n = n->next) {
        if (n->flags & kNoteRest)
            continue;
        signs += n->flags & kNoteFlat ? "b" : n->flags & kNoteSharp ? "#" : n->flags & kNoteNatural ? "n" : "-";
    }
    EXPECT_EQ(signs, "------n-");
    EXPECT_TRUE(s.boxes.shown().empty());
}

TEST(Steps, AnUnreadableHeaderStopsTheStepsWithoutTracks)
{
    Bytes file = Song({Conductor()});
    file[0] = 'X';
    Shaped s(file);
    EXPECT_LT(s.run(), 0);
    EXPECT_EQ(s.engine.system->tracks, nullptr);
    EXPECT_EQ(s.boxes.shown().size(), 1u);
}

TEST(Steps, FirstMeasureToPrint)
{
    struct Case {
        const char* name;
        const char* text;
        int settingsStart, countIn;
        int expected;
    } cases[] = {
        {"set to 5 by the text", "印刷開始小節番号 5\r\n", 0, 0, 4},
        {"set to 0 by the text: the count-in", "印刷開始小節番号 0\r\n", 3, 2, 2},
        {"no line: the layout's value stays", "Title [x]\r\n", 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track melody;
        melody.note(0, 0, 60, 100, 480 * 40);
        Shaped s(Song({Conductor(), melody}), c.text, [&c](PrintSettings& p) {
            p.printStart = c.settingsStart;
            p.countIn = c.countIn;
        });
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(s.song()->settings.printStart, c.expected);
    }
}

TEST(Steps, TablatureTakesTheRowUnderItsStaff)
{
    for (int strings : {4, 5, 6}) {
        SCOPED_TRACE(strings);
        smfbuild::Track guitar, bass, flute;
        guitar.note(0, 0, 64, 100, 480);
        bass.note(0, 1, 40, 100, 480);
        flute.note(0, 2, 72, 100, 480);
        const std::string text = "Track 1 1段目 TAB" + std::to_string(strings) +
                                 "\r\nTrack 2 2段目\r\nTrack 3 3段目\r\n";
        Shaped s(Song({Conductor(), guitar, bass, flute}), text);
        ASSERT_EQ(s.run(), 0);
        // Guitar staff, its tablature, then the rows that were below it.
        ASSERT_EQ(GetDanCount(&s.engine), 4);
        EXPECT_EQ(s.track(1)->dan_no, 0);
        EXPECT_EQ(s.track(1)->tab, 0);  // the staff is written as notes
        EXPECT_EQ(s.track(2)->dan_no, 2);
        EXPECT_EQ(s.track(3)->dan_no, 3);
        ASSERT_EQ(s.tracks(), 5);
        Track* tab = s.track(4);
        EXPECT_EQ(tab->dan_no, 1);
        EXPECT_EQ(tab->GFCT, 'T');
        EXPECT_EQ(tab->tab, strings);
        EXPECT_EQ(tab->note_count, 1);
        EXPECT_EQ(s.row(0)->lines, 5);
        EXPECT_EQ(s.row(1)->lines, strings);
        EXPECT_EQ(s.row(1)->GFCT, 'T');
        EXPECT_EQ(s.row(2)->lines, 5);
        steptest::ExpectSound(&s.engine);
    }
}

TEST(Steps, RowsNeverPassTheLastThatAMaskCanHold)
{
    // 64 tracks on 64 rows: no row is left for a tablature or a piano's
    // lower staff, and the tracks keep their rows.
    std::vector<smfbuild::Track> tracks(64);
    for (int i = 0; i < 64; ++i)
        tracks[i].note(0, i % 9, 60 + i % 12, 100, 480);
    tracks[3].name("Piano").text(0, "Piano").text(0, "Split60").note(0, 3, 40, 100, 480);
    Shaped s(Song(tracks), "Track 1 2段目 TAB6\r\n");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(GetDanCount(&s.engine), 64);
    EXPECT_EQ(s.track(1)->tab, 0);
    for (int i = 0; i < s.tracks(); ++i)
        EXPECT_LT(s.track(i)->dan_no, 64) << i;
    steptest::ExpectSound(&s.engine);
    steptest::LayOutMeasures(&s.engine);
}

TEST(Steps, SeedingATextStopsAfterReadingTheTracks)
{
    struct Case {
        const char* name;
        const char* text;  // null: no text yet
        bool tracksRead;
    } cases[] = {
        {"no text: every track is read", nullptr, true},
        {"a text: only the first track", "印刷開始小節番号 5\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track a, b;
        a.note(0, 0, 60, 100, 480 * 9);
        b.note(0, 1, 64, 100, 480);
        platform::ScriptedMessages boxes;
        NScorvexFilenames engine;
        engine.image = Song({Conductor(), a, b});
        auto* model = new NMidiText(&engine);
        engine.SetMidiText(model);
        if (c.text)
            model->ReplaceMidiText(J(c.text).c_str());
        bool ran = false;
        engine.stages.nmain = [&](SVX_ENGN* e) {
            const int r = nmain(e);
            ran = true;
            EXPECT_EQ(r, 0);
            EXPECT_EQ(GetMeasureCount(e), 0);  // no measure table
            EXPECT_EQ(e->system->tracks->stepMarks & kStep2Done, 0u);
            EXPECT_EQ((GetTrack(e, 1)->stepMarks & kStep1Done) != 0, c.tracksRead);
            EXPECT_EQ(GetTrack(e, 1)->note_count, c.tracksRead ? 1 : 0);
            if (c.text) {
                EXPECT_EQ(e->system->song->settings.printStart, 5);  // as the text gives it
            }
            return r;
        };
        PrintSettings settings = DefaultPrintSettings();
        model->ReadMidiText(&settings);
        EXPECT_TRUE(ran);
        EXPECT_EQ(model->GetTrackCount(), 3);
    }
}

// ---------------------------------------------------------------------------
// Voices

TEST(Steps, DrumVoices)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        int tracks;
        int tail;      // of the drum track
        int copyTail;  // of the upper voice's track, when there is one
    } cases[] = {
        {"hi-hats and cymbals: stems up, one voice", {42, 49, 46}, 2, 1, 0},
        {"kick and snare: stems down, one voice", {36, 38}, 2, -1, 0},
        {"kick and hi-hat: two voices on one row", {36, 42}, 3, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track drums;
        for (size_t i = 0; i < c.keys.size(); ++i)
            drums.note(static_cast<uint32_t>(i * 480), 9, c.keys[i], 100, 480);
        Shaped s(Song({Conductor(), drums}));
        ASSERT_EQ(s.run(), 0);
        ASSERT_EQ(s.tracks(), c.tracks);
        EXPECT_EQ(s.track(1)->tail, c.tail);
        EXPECT_EQ(s.track(1)->GFCT, 'F');
        if (c.tracks == 3) {
            Track* upper = s.track(2);
            EXPECT_EQ(upper->tail, c.copyTail);
            EXPECT_EQ(upper->dan_no, s.track(1)->dan_no);
            EXPECT_EQ(Values(&s.engine, upper, true), "0:1:0/24p42");
            EXPECT_EQ(Values(&s.engine, s.track(1), true), "0:0:0/24p36");
        }
        // The staff step comes from the drum map (F clef: 12 higher).
        const DrumEntry* entry = GetDrumEntry(&s.engine, c.keys[0]);
        EXPECT_EQ(s.track(1)->notes->step, entry->step + 12);
    }
}

TEST(Steps, PianoSplitGivesAGrandStaff)
{
    smfbuild::Track piano, flute;
    piano.name("Piano").text(0, "Piano").text(0, "Split60");
    piano.note(0, 0, 60, 100, 480).note(0, 0, 64, 100, 480).note(0, 0, 48, 100, 480).note(480, 0, 43, 100, 480);
    flute.name("Flute").note(0, 1, 72, 100, 960);
    Shaped s(Song({Conductor(), piano, flute}));
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(s.tracks(), 4);
    Track* upper = s.track(1);
    Track* lower = s.track(3);
    EXPECT_EQ(upper->dan_no, 0);
    EXPECT_EQ(lower->dan_no, 1);
    EXPECT_EQ(s.track(2)->dan_no, 2);  // the flute moved down
    EXPECT_EQ(upper->GFCT, 'G');
    EXPECT_EQ(lower->GFCT, 'F');
    EXPECT_EQ(upper->tail, 1);
    EXPECT_EQ(lower->tail, -1);
    EXPECT_EQ(Values(&s.engine, upper, true), "0:0:0/24p60 0:0:0/24p64");
    EXPECT_EQ(Values(&s.engine, lower, true), "0:0:0/24p48 0:1:0/24p43");
    for (Note* n = lower->notes; n; n = n->next)
        EXPECT_EQ(n->channel, 1);
    ASSERT_EQ(GetDanCount(&s.engine), 3);
    EXPECT_STREQ(s.row(0)->name, "Piano");
    EXPECT_STREQ(s.row(1)->name, "Piano");
    EXPECT_STREQ(s.row(2)->name, "Flute");
    EXPECT_TRUE(s.row(0)->pianoMode && s.row(1)->pianoMode);
    EXPECT_FALSE(s.row(2)->pianoMode);
    EXPECT_EQ(s.row(0)->link, kDanGroupFirst);
    EXPECT_EQ(s.row(1)->link, kDanGroupLast);
    EXPECT_EQ(s.row(2)->link, kDanGroupFirst | kDanGroupLast);
    EXPECT_EQ(s.row(0)->GFCT, 'G');
    EXPECT_EQ(s.row(1)->GFCT, 'F');
}

TEST(Steps, TracksOnOneRowJoinKeepingTheirTies)
{
    steptest::HandModel h(3);
    Track* a = h.track(0);
    Track* b = h.track(1);
    Track* c = h.track(2);
    b->dan_no = 0;       // joins a
    c->dan_no = 0;
    c->tail = 1;         // another voice: stays
    h.add(0, 0, 480, 60);
    h.add(0, 960, 480, 62);
    h.add(0, 1440, 480, 62, 0, 0, -1);  // tied to the 62 before it
    h.add(1, 480, 480, 67);
    h.add(1, 960, 480, 69, 0, 0, -1);   // tied to the 67
    h.add(1, 1440, 480, 69, 0, 0, -1);  // tied to the 69
    h.add(2, 0, 1920, 72);
    JoinTracks(&h.engine);
    EXPECT_EQ(b->dan_no, -1);
    EXPECT_EQ(c->dan_no, 0);
    EXPECT_EQ(b->notes, nullptr);
    EXPECT_EQ(a->note_count, 6);
    EXPECT_EQ(Values(&h.engine, a, true), "0:0:0/24p60 0:1:0/24p67 0:2:0/24p62 0:2:0/24p69~-2 0:3:0/24p62~-2 "
                                          "0:3:0/24p69~-2");
    EXPECT_EQ(Values(&h.engine, c, true), "0:0:0/96p72");
    EXPECT_TRUE(a->stepMarks & kStep2Done);
}

// ---------------------------------------------------------------------------
// Shaping

TEST(Steps, ANoteCrossingTheBeat)
{
    struct Case {
        const char* name;
        bool tieSplit;
        bool secondNote;  // a note starting an eighth after the first
        const char* notes;
    } cases[] = {
        {"alone: cut at the beat and tied", false, false, "0:0:0/24p60 0:1:0/12p60~-1"},
        {"alone, tie split on: the same", true, false, "0:0:0/24p60 0:1:0/12p60~-1"},
        {"the next note comes first: cut short", false, true, "0:0:0/12p60 0:0:12/12p64"},
        {"the next note comes first, tie split on: cut there and at the beat, tied", true, true,
         "0:0:0/12p60 0:0:12/12p64 0:0:12/12p60~-2 0:1:0/12p60~-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track melody;
        melody.note(0, 0, 60, 100, 720);
        if (c.secondNote)
            melody.note(240, 0, 64, 100, 240);
        // Without length correction, which would fill each beat's last note up.
        Shaped s(Song({Conductor(), melody}), {}, [&c](PrintSettings& p) {
            p.tieSplit = c.tieSplit;
            p.lengthCorrection = 0;
        });
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(Values(&s.engine, s.track(1), true), c.notes);
    }
}

TEST(Steps, ANoteCutShortIsSlurredToTheNextWithItsDynamics)
{
    struct Case {
        const char* name;
        int secondVelocity;
        uint16_t mark;
    } cases[] = {
        {"louder", 120, kNoteCrescendo},
        {"softer", 40, kNoteDecrescendo},
        {"about the same", 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track melody;
        melody.note(0, 0, 60, 80, 720).note(240, 0, 64, c.secondVelocity, 240);
        Shaped s(Song({Conductor(), melody}), "Track 1 1段目 SlurOn\r\n",
                 [](PrintSettings& p) { p.crescendo = 20; });
        ASSERT_EQ(s.run(), 0);
        Track* t = s.track(1);
        EXPECT_EQ(Values(&s.engine, t, true), "0:0:0/12p60 0:0:12/12p64~-1");
        EXPECT_EQ(t->notes->flags & (kNoteCrescendo | kNoteDecrescendo), c.mark);
        EXPECT_EQ(t->notes->next->flags & (kNoteCrescendo | kNoteDecrescendo), c.mark);
    }
}

TEST(Steps, RepeatedChordsBecomeSlashMarks)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int>> chords;  // one a quarter, from beat 1
        const char* notes;
        int slashes;
    } cases[] = {
        {"three alike: the second and third", {{60, 64, 67}, {60, 64, 67}, {60, 64, 67}},
         "0:0:0/24p60 0:0:0/24p64 0:0:0/24p67 0:1:0/24p60 0:2:0/24p60", 2},
        {"a different chord between", {{60, 64, 67}, {60, 65, 69}, {60, 65, 69}},
         "0:0:0/24p60 0:0:0/24p64 0:0:0/24p67 0:1:0/24p60 0:1:0/24p65 0:1:0/24p69 0:2:0/24p60", 1},
        {"two-note chords stay", {{60, 64}, {60, 64}}, "0:0:0/24p60 0:0:0/24p64 0:1:0/24p60 0:1:0/24p64", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track guitar;
        guitar.name("Guitar").text(0, "/");
        for (size_t i = 0; i < c.chords.size(); ++i)
            for (int key : c.chords[i])
                guitar.note(static_cast<uint32_t>(i * 480), 0, key, 100, 480);
        Shaped s(Song({Conductor(), guitar}));
        ASSERT_EQ(s.run(), 0);
        Track* t = s.track(1);
        EXPECT_EQ(Values(&s.engine, t, true), c.notes);
        int slashes = 0;
        for (Note* n = t->notes; n; n = n->next) {
            if (n->flags & kNoteSlash) {
                ++slashes;
                EXPECT_EQ(n->step, 6);
            }
        }
        EXPECT_EQ(slashes, c.slashes);
    }
}

TEST(Steps, TheClefFollowsTheMeanPitch)
{
    struct Case {
        std::vector<int> keys;
        char clef;
        int firstStep;
    } cases[] = {
        {{58, 60}, 'F', -1 + 12},  // mean 59: B-flat (B3, step -1) on the F clef
        {{59, 61}, 'G', -1},       // mean 60
        {{48}, 'F', -7 + 12},
        {{72}, 'G', 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clef);
        smfbuild::Track melody;
        for (size_t i = 0; i < c.keys.size(); ++i)
            melody.note(static_cast<uint32_t>(i * 480), 0, c.keys[i], 100, 480);
        Shaped s(Song({Conductor(), melody}));
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(s.track(1)->GFCT, c.clef);
        EXPECT_EQ(s.row(0)->GFCT, c.clef);
        EXPECT_EQ(s.track(1)->notes->step, c.firstStep);
    }
}

TEST(Steps, BendPiecesMergeIntoOneNoteTiedToTheLast)
{
    struct Case {
        const char* name;
        std::vector<int> bends;  // values at ticks 100, 200 (12 semitones of range: 8840 = +1, 9520 = +2)
        const char* notes;
    } cases[] = {
        {"upwards: one long note, then the last piece", {8840, 9520}, "0:0:0/10p60 0:0:10/14p62~-1"},
        {"up, then back down: the pieces stay", {9520, 8840}, "0:0:0/5p60 0:0:5/5p62~-1 0:0:10/14p61~-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track melody;
        melody.note(0, 0, 60, 100, 480);
        for (size_t i = 0; i < c.bends.size(); ++i) {
            const int v = c.bends[i];
            melody.raw(static_cast<uint32_t>(100 * (i + 1)),
                       {0xE0, static_cast<uint8_t>(v & 127), static_cast<uint8_t>(v >> 7)});
        }
        melody.raw(480, {0xE0, 0, 64});
        Shaped s(Song({Conductor(), melody}));
        ASSERT_GE(s.read(), 0);
        Track* t = s.track(1);
        EXPECT_EQ(Values(&s.engine, t, true), c.notes);
        Note* last = t->notes;
        while (last->next)
            last = last->next;
        EXPECT_EQ((last->flags & kNoteSlide) != 0, c.bends[0] < c.bends[1]);
        EXPECT_TRUE(t->stepMarks & kStep1Done);
    }
}

TEST(Steps, CrossingTiesSwapPartners)
{
    steptest::HandModel h;
    h.add(0, 0, 480, 60);
    h.add(0, 0, 480, 64);
    h.add(0, 480, 480, 60, 0, 0, -1);  // the lower note tied to the higher
    h.add(0, 480, 480, 64, 0, 0, -3);  // the higher to the lower
    h.measures(960);
    AdjustNotes(&h.engine);
    EXPECT_EQ(Values(&h.engine, h.track(0), true), "0:0:0/24p60 0:0:0/24p64 0:1:0/24p60~-2 0:1:0/24p64~-2");
}

TEST(Steps, TablatureStringsBelowTheCapo)
{
    steptest::HandModel h;
    Track* t = h.track(0);
    t->tab = 6;
    t->capo = 2;
    const int8_t tuning[6] = {64, 59, 55, 50, 45, 40};
    std::memcpy(t->tuning, tuning, sizeof tuning);
    // E minor of open strings sounding two frets higher, then a bend down
    // from the lowest note that needs the next string.
    h.add(0, 0, 480, 47);
    h.add(0, 0, 480, 52);
    h.add(0, 0, 480, 57);
    h.add(0, 480, 480, 45, 0, 0, -3);
    h.measures(960);
    AdjustNotes(&h.engine);
    ASSERT_EQ(GetTrack(&h.engine, 1) != nullptr, true);
    Track* tab = h.track(1);
    EXPECT_EQ(tab->GFCT, 'T');
    EXPECT_EQ(tab->dan_no, 1);
    EXPECT_EQ(t->tab, 0);
    std::string strings;
    for (Note* n = tab->notes; n; n = n->next)
        strings += std::to_string(n->pitch) + "@" + std::to_string(n->channel) + ":" + std::to_string(n->step) + " ";
    // Sounding pitches less the capo; strings 2, 3, 4 (steps 6, 4, 2); the
    // tied 43 lies below string 4's open 45 and moves to string 5.
    EXPECT_EQ(strings, "45@4:2 50@3:4 55@2:6 43@5:0 ");
    for (Note* n = tab->notes; n; n = n->next)
        EXPECT_EQ(n->tail, 70 * h.settings().tabLineRatio / 100);
    // The staff above is written below the capo too.
    EXPECT_EQ(Values(&h.engine, t, true), "0:0:0/24p45 0:0:0/24p50 0:0:0/24p55 0:1:0/24p43~-3");
}

TEST(Steps, APianoRowWithoutSplitTakesTheNextRowAsItsLowerStaff)
{
    smfbuild::Track right, left, flute;
    right.name("Piano").text(0, "Piano").note(0, 0, 72, 100, 480);
    left.name("Left").note(0, 1, 48, 100, 480);
    flute.name("Flute").note(0, 2, 79, 100, 480);
    Shaped s(Song({Conductor(), right, left, flute}));
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(GetDanCount(&s.engine), 3);
    EXPECT_TRUE(s.row(0)->pianoMode && s.row(1)->pianoMode);
    EXPECT_STREQ(s.row(1)->name, "Piano");
    EXPECT_EQ(s.track(2)->pianoMode, 1);
    EXPECT_EQ(s.track(1)->tail, 1);
    EXPECT_EQ(s.row(0)->link, kDanGroupFirst);
    EXPECT_EQ(s.row(1)->link, kDanGroupLast);
    EXPECT_EQ(s.row(2)->link, kDanGroupFirst | kDanGroupLast);
    EXPECT_FALSE(s.row(2)->pianoMode);
}

TEST(Steps, TheUpbeatOptionKeepsTheEarliestNote)
{
    for (int upbeat : {0, 1}) {
        SCOPED_TRACE(upbeat);
        smfbuild::Track a, b;
        a.note(1440, 0, 60, 100, 480);
        b.note(960, 1, 64, 100, 480);
        Shaped s(Song({Conductor(), a, b}), {}, [upbeat](PrintSettings& p) { p.upbeat = upbeat; });
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(s.engine.earliestNote, upbeat ? 960 : -1);
    }
}

TEST(Steps, TheMeasureTable)
{
    struct Case {
        const char* name;
        int numerator, denominator;
        uint32_t end;    // of the only note
        int printEnd;
        int measures;
        int width;       // of measure 0 with the default spacing of 96
    } cases[] = {
        {"ending on a bar line", 4, 4, 1920 * 3, 0, 3, 96 * 4 + 60},
        {"ending inside a measure", 4, 4, 1920 * 3 + 1, 0, 4, 96 * 4 + 60},
        {"cut at the print end", 4, 4, 1920 * 3, 2, 2, 96 * 4 + 60},
        {"a print end past the song changes nothing", 4, 4, 1920 * 3, 9, 3, 96 * 4 + 60},
        {"6/8", 6, 8, 1440 * 2, 0, 2, 96 / 2 * 6 + 60},
        {"2/2 counts as 4/4", 2, 2, 1920, 0, 1, 96 * 4 + 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track conductor, melody;
        conductor.meter(0, c.numerator, c.denominator);
        melody.note(0, 0, 60, 100, c.end);
        Shaped s(Song({conductor, melody}), {}, [&c](PrintSettings& p) { p.printEnd = c.printEnd; });
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(GetMeasureCount(&s.engine), c.measures);
        Measure* m = GetMeasure(&s.engine, 0);
        EXPECT_EQ(m->width, c.width);
        EXPECT_EQ(m->leftMargin, 40);
        const int last = GetMeasureCount(&s.engine) - 1;
        EXPECT_EQ(GetMeasure(&s.engine, last)->tick, MeasureToTick(&s.engine, last));
    }
}

// ---------------------------------------------------------------------------
// Hostile songs

TEST(Steps, NotesHeldForAgesAreCutWithinBounds)
{
    // Four notes held for 70000 measures: the measure table stops at the
    // most measures a song has, and the cutting at beats stops at its
    // bound with one message.
    std::vector<smfbuild::Track> tracks{Conductor()};
    for (int i = 0; i < 4; ++i) {
        smfbuild::Track t;
        t.note(0, i, 60 + i, 100, 1920u * 70000u);
        tracks.push_back(t);
    }
    Shaped s(Song(tracks));
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(GetMeasureCount(&s.engine), 0xFFFF);
    ASSERT_EQ(s.boxes.shown().size(), 1u);
    long long notes = 0;
    for (int i = 1; i < s.tracks(); ++i)
        notes += s.track(i)->note_count;
    EXPECT_LE(notes, 1000000 + 4);
    EXPECT_GT(notes, 900000);
    steptest::ExpectSound(&s.engine);
}

TEST(Steps, NotesPastTheLastMeasureAreLeftOutAndSaid)
{
    // The measure table holds 65535 measures: notes that start after them
    // are never laid out. They are left out (once said), and the song ends
    // with the last note kept, not with 65535 empty measures.
    const std::string said = "This MIDI file holds notes after measure 65535, the last a score can hold: they are left out "
                             "(first met in track 1).";
    struct Case {
        const char* name;
        std::vector<uint32_t> starts; // of quarter notes, in measures of 4/4 from 0
        int measures;
        int notes;
        bool told;
    } cases[] = {
        {"a stray note far past the last measure", {0, 1, 70000}, 2, 2, true},
        {"every note past it", {135777, 135778}, 1, 0, true},
        {"the first measure past it", {0, 65535}, 1, 1, true},
        {"a note in the last measure", {0, 65534}, 65535, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smfbuild::Track melody;
        for (uint32_t m : c.starts)
            melody.note(m * 1920u, 0, 60, 100, 480);
        Shaped s(Song({Conductor(), melody}));
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(GetMeasureCount(&s.engine), c.measures);
        int notes = 0;
        for (Note* n = s.track(1)->notes; n; n = n->next)
            notes += !(n->flags & kNoteRest);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(s.track(1)->note_count, notes);
        ASSERT_EQ(s.boxes.shown().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(s.boxes.shown()[0].text, said);
        }
        steptest::ExpectSound(&s.engine);
    }
}

TEST(Steps, MetresTheArithmeticCannotCarryAreLeftOut)
{
    smfbuild::Track melody;
    melody.note(0, 0, 60, 100, 1920 * 5);
    Shaped s(Song({Conductor(false), melody}),
             "Rhythm 1小節目 3/3拍子\r\nRhythm 2小節目 0/4拍子\r\nRhythm 3小節目 4/1拍子\r\nRhythm 4小節目 5/8拍子\r\n");
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(GetMeterCount(&s.engine), 2);
    EXPECT_EQ(GetMeter(&s.engine, 0)->numerator, 4);
    EXPECT_EQ(GetMeter(&s.engine, 1)->numerator, 5);
    EXPECT_EQ(GetMeter(&s.engine, 1)->measure, 3);
    steptest::LayOutMeasures(&s.engine);
    steptest::ExpectSound(&s.engine);
}

TEST(Steps, AChordOfHundredsOfNotes)
{
    smfbuild::Track big, tab;
    for (int ch = 0; ch < 2; ++ch)
        for (int key = 0; key < 128; ++key)
            big.note(0, ch, key, 100, 480);
    for (int key = 20; key < 120; ++key)
        tab.note(0, 2, key, 100, 480);
    Shaped s(Song({Conductor(), big, tab}), "Track 2 2段目 TAB6\r\n");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.track(1)->note_count, 256);
    steptest::LayOutMeasures(&s.engine);
    steptest::ExpectSound(&s.engine);
    bool offLimit = false;
    for (const auto& box : s.boxes.shown())
        offLimit = offLimit || box.text.rfind("Off Limit: the chord of 256 notes in track 1, measure 1 ", 0) == 0;
    EXPECT_TRUE(offLimit);
    // Every note of the tablature is on one of its six strings.
    Track* strings = s.track(s.tracks() - 1);
    ASSERT_EQ(strings->GFCT, 'T');
    for (Note* n = strings->notes; n; n = n->next)
        EXPECT_LE(n->channel, 5);
}

TEST(Steps, TiesLeadingOutOfTheListAreNotFollowed)
{
    steptest::HandModel h(2);
    h.track(1)->dan_no = 0;
    h.track(1)->tail = 1;
    h.add(0, 0, 720, 60, 0, 0, -5);      // before the head
    h.add(0, 720, 1200, 62, 0, 0, -1);
    h.add(0, 1920, 30, 64, 0, 0, -100);  // a piece shorter than a 32nd, tied nowhere
    h.add(0, 1950, 480, 65, 0, 0, -1);
    h.add(1, 0, 240, 72, 0, 0, -1);
    h.add(1, 240, 240, 72, 0, 0, -2);
    h.measures(3840);
    AdjustNotes(&h.engine);
    steptest::LayOutMeasures(&h.engine);
    EXPECT_EQ(h.track(0)->note_count, 8);

    // Each note as start:length:pitch (r a rest), then ">start" of the note
    // its tie leads back to, or "^out" for a tie that leads out of the list.
    auto ties = [&h](int track) {
        std::string out;
        for (Note* n = h.track(track)->notes; n; n = n->next) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(n->tick) + ":" + std::to_string(n->len) + ":" +
                   ((n->flags & kNoteRest) ? std::string("r") : std::to_string(n->pitch));
            if (const Note* p = TiedBack(n))
                out += '>' + std::to_string(p->tick);
            else if (n->tie != 0)
                out += "^out";
        }
        return out;
    };
    // The ties within the list survive the splits at the beats and lead to
    // the notes they led to; the ones leading out still lead nowhere, and
    // the notes they hang on keep their own start and length.
    EXPECT_EQ(ties(0), "0:720:60^out 720:240:62>0 960:960:62>720 1920:40:64^out 1960:440:65>1920 2400:480:65>1960 "
                       "2880:960:r 3840:1920:r");
    EXPECT_EQ(ties(1), "0:240:72^out 240:240:72^out 480:1440:r 1920:1920:r 3840:1920:r");
}

TEST(Steps, PiecesOfABigChordCutAtTheBeatsTieBackToTheirOwnNotes)
{
    // Every member of the chord is cut at beats 2 and 3; the place of each
    // piece is searched from the piece cut before it, and each piece must
    // still be tied to its own note, one beat before it, at its pitch. (The
    // keys differ: notes of one key at one tick are one note.) The measures
    // are then prepared: pieces are joined back into their notes, and what
    // stays tied must still lead back to a note of its own key ending where
    // it starts. The drum chords of one voice (bass drums) hold thousands of
    // members on one staff, so a piece lies further from its note, and from
    // the piece that continues it, than any neighbour search reaches.
    struct Case {
        int channel;
        int firstKey;
        int keys;
        int notes;
        int pieces; // after the steps; -1: not counted
    };
    for (const Case& c : {Case{0, 30, 90, 1, 2}, Case{0, 30, 90, 3, 6}, Case{0, 30, 90, 90, 180},
                          Case{0, 30, 90, 4200, 180}, Case{9, 35, 2, 300, -1}, Case{9, 35, 2, 4200, -1}}) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", " << c.notes << " notes");
        smfbuild::Track melody;
        for (int i = 0; i < c.notes; ++i)
            melody.note(0, c.channel, c.firstKey + i % c.keys, 100, 1200);
        Shaped s(Song({Conductor(), melody}));
        ASSERT_EQ(s.run(), 0);
        auto tiedPieces = [&s](const char* when) {
            SCOPED_TRACE(when);
            int pieces = 0;
            for (Track* t = s.engine.system->tracks; t; t = t->next) {
                for (Note* n = t->notes; n; n = n->next) {
                    if (n->tie >= 0)
                        continue;
                    ++pieces;
                    Note* from = TiedBack(n);
                    if (!from) {
                        ADD_FAILURE() << "a tie leads nowhere at tick " << n->tick;
                        return pieces;
                    }
                    if (from->pitch != n->pitch ||
                        static_cast<long long>(from->tick) + from->len != n->tick) {
                        ADD_FAILURE() << "the piece at tick " << n->tick << ", pitch " << int(n->pitch)
                                      << " is tied to pitch " << int(from->pitch) << " at tick " << from->tick
                                      << ", length " << from->len;
                        return pieces;
                    }
                }
            }
            return pieces;
        };
        const int pieces = tiedPieces("after the steps");
        if (c.pieces >= 0)
            EXPECT_EQ(pieces, c.pieces);
        else
            EXPECT_GT(pieces, 2 * c.notes);
        steptest::LayOutMeasures(&s.engine);
        tiedPieces("after the measures are prepared");
        steptest::ExpectSound(&s.engine);
    }
}

} // namespace
