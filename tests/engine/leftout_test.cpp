// What the engine's limits leave out of a song is told to the sink the
// engine's caller picked, once for each image, with where it was met: songs
// built in code that pass each limit the programs cannot cheaply be run
// past (the engravers' own tests run the others).
#include "stepfixture.h"

#include "engine/model/leftout.h"
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <vector>

using smfbuild::Bytes;
using steptest::Shaped;

namespace {

smfbuild::Track Conductor()
{
    smfbuild::Track t;
    t.meter(0, 4, 4).key(0, 0, false);
    return t;
}

// An engine whose sink keeps what it hears.
struct Heard {
    explicit Heard(SVX_ENGN& engine)
    {
        engine.leftOutSink = [this](const LeftOut& n) { notices.push_back(n); };
    }
    std::vector<LeftOut> notices;
};

} // namespace

TEST(LeftOut, EachLimitIsToldOnceForAnImageToTheSinkTheCallerPicked)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    Heard heard(engine);
    engine.image = {'M', 'T', 'h', 'd'};
    engine.imageSerial = 1;
    LeftOut chord;
    chord.kind = ScoreLimit::ChordNotes;
    chord.track = 1;
    chord.measure = 3;
    LeftOut measures;
    measures.kind = ScoreLimit::Measures;
    measures.track = 2;
    EXPECT_FALSE(LimitLeftOut(&engine));
    // Every layout meets the limits again: each kind is heard once, where it
    // was first met.
    for (int layout = 0; layout < 3; ++layout) {
        TellLeftOut(&engine, chord);
        chord.measure = 7;
        TellLeftOut(&engine, measures);
    }
    ASSERT_EQ(heard.notices.size(), 2u);
    EXPECT_EQ(heard.notices[0].kind, ScoreLimit::ChordNotes);
    EXPECT_EQ(heard.notices[0].measure, 3);
    EXPECT_EQ(heard.notices[1].kind, ScoreLimit::Measures);
    EXPECT_TRUE(LimitLeftOut(&engine));
    EXPECT_TRUE(boxes.shown().empty()) << "the sink says it, not the engine";
    // Another image starts afresh.
    engine.imageSerial = 2;
    EXPECT_FALSE(LimitLeftOut(&engine));
    TellLeftOut(&engine, chord);
    ASSERT_EQ(heard.notices.size(), 3u);
    EXPECT_EQ(heard.notices[2].measure, 7);
    EXPECT_TRUE(LimitLeftOut(&engine));
}

TEST(LeftOut, WithoutASinkTheEngineSaysItInEnglishInItsBox)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    LeftOut tracks;
    tracks.kind = ScoreLimit::Tracks;
    tracks.count = 70;
    tracks.limit = 64;
    TellLeftOut(&engine, tracks);
    TellLeftOut(&engine, tracks);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "This MIDI file has 70 tracks; only the first 64 are read.");
    EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].caption), "中断処理");
    EXPECT_TRUE(LimitLeftOut(&engine));
}

// The limits a song meets only at great cost (a thousand signatures, a
// million pieces of notes) or that the engravers' test does not meet are
// met here in the engine alone, with its budget made small where it has
// one; and a chord on a staff the steps made names the song's track it came
// from.
TEST(LeftOut, EveryLimitIsToldWithWhereItWasMet)
{
    // 1001 metres and keys, one a measure: the 1001st of each is past the
    // limit, in measure 1001.
    smfbuild::Track signatures;
    signatures.note(0, 0, 60, 100, 480);
    for (uint32_t m = 0; m <= 1000; ++m)
        signatures.meter(m * 1920, 4, 4).key(m * 1920, static_cast<int>(m % 3), false);
    // A note held over four measures is cut at each beat: the third piece
    // is one too many.
    smfbuild::Track melody;
    melody.note(0, 0, 60, 100, 1920 * 4).note(1920 * 4, 0, 62, 100, 480);
    // A chord of 240 notes below the split point of a piano: its lower staff
    // is a track the steps make, after the flute, but the chord is the
    // piano's.
    smfbuild::Track piano, flute;
    piano.name("Piano").text(0, "Piano").text(0, "Split120");
    for (int channel = 0; channel < 2; ++channel)
        for (int key = 0; key < 120; ++key)
            piano.note(1920, channel, key, 100, 480);
    flute.name("Flute").note(0, 2, 72, 100, 480);
    // 300 lyrics of four letters in measure 2, six bytes each with their
    // marks: past the 255 a measure keeps for a staff (as much as the
    // settings text made from the song holds).
    smfbuild::Track words;
    words.note(0, 0, 60, 100, 480).note(1920, 0, 62, 100, 1920);
    for (uint32_t k = 0; k < 300; ++k)
        words.lyric(1920 + k * 6, "word");
    // One chord name of 300 bytes: no more fits one measure's text, read
    // whole or not.
    smfbuild::Track longName;
    longName.name("Chords").note(0, 0, 60, 100, 480).text(0, std::string(300, 'A'));
    // An XF lyric of 5000 marks and a syllable: what is read of the event
    // leaves no room for the syllable.
    smfbuild::Track xfWords;
    xfWords.meta(0, 0x07, "$Lyrc:1:270:L1").note(0, 0, 60, 100, 480).lyric(0, std::string(5000, '%') + "la");
    // A chord name far past measure 65535 (a long rest, no more notes).
    smfbuild::Track lateName;
    lateName.name("Chords").note(0, 0, 60, 100, 480).text(0, "C").text(70000u * 1920, "G7");
    // A track whose end alone stands past the latest tick a score holds
    // (at 3000 ticks a quarter in the engine) loses nothing.
    Bytes lateEnd = smfbuild::File(1, 1000, {Conductor()});
    lateEnd[11] = 2;
    const Bytes lateChunk = smfbuild::Track().note(0, 0, 60, 100, 1000).chunk(100000000);
    lateEnd.insert(lateEnd.end(), lateChunk.begin(), lateChunk.end());
    struct Case {
        const char* what;
        Bytes file;
        std::function<void(SVX_ENGN&)> budgets;
        bool layOut; // the measures are laid out (the stems meet the chord limit)
        std::vector<LeftOut> expected;
    } cases[] = {
        {"1001 time and key signatures", smfbuild::File(1, 480, {signatures}), {}, false,
         {{ScoreLimit::TimeSignatures, -1, 1001, 0, 1000}, {ScoreLimit::KeySignatures, -1, 1001, 0, 1000}}},
        {"more pieces than a layout may cut", smfbuild::File(1, 480, {Conductor(), melody}),
         [](SVX_ENGN& e) { e.beatPieceBudget = 2; }, false, {{ScoreLimit::BeatPieces, 1, 1, 0, 2}}},
        {"an end of track past the latest tick", lateEnd, {}, false, {}},
        {"lyrics past the bytes of a measure", smfbuild::File(1, 480, {Conductor(), words}), {}, false,
         {{ScoreLimit::MeasureText, 1, 2, 0, 255}}},
        {"a chord name longer than a measure's text", smfbuild::File(1, 480, {Conductor(), longName}), {}, false,
         {{ScoreLimit::MeasureText, 1, 1, 0, 255}}},
        {"an XF lyric longer than is read of a text", smfbuild::File(1, 480, {Conductor(), xfWords}), {}, false,
         {{ScoreLimit::MeasureText, 1, 1, 0, 255}}},
        {"a chord name past measure 65535", smfbuild::File(1, 480, {Conductor(), lateName}), {}, false,
         {{ScoreLimit::TextsPastLastMeasure, 1, 0, 0, 65535}}},
        {"a chord of 240 notes on a piano's lower staff", smfbuild::File(1, 480, {Conductor(), piano, flute}), {},
         true, {{ScoreLimit::ChordNotes, 1, 2, 240, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shaped s(c.file);
        Heard heard(s.engine);
        if (c.budgets)
            c.budgets(s.engine);
        ASSERT_EQ(s.run(), 0);
        if (c.layOut)
            steptest::LayOutMeasures(&s.engine);
        ASSERT_EQ(heard.notices.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const LeftOut& got = heard.notices[i];
            const LeftOut& want = c.expected[i];
            EXPECT_EQ(got.kind, want.kind) << i;
            EXPECT_EQ(got.track, want.track) << i;
            EXPECT_EQ(got.measure, want.measure) << i;
            EXPECT_EQ(got.count, want.count) << i;
            EXPECT_EQ(got.limit, want.limit) << i;
        }
        EXPECT_TRUE(s.boxes.shown().empty());
        steptest::ExpectSound(&s.engine);
    }
}

// A metre the common rule takes (a numerator of 1 to 255 over 2 to 64) but
// the engine's arithmetic cannot lay out is left out and told, whether the
// file or the settings text gives it; the song goes on in the metre before.
// Those it can lay out are kept as they are.
TEST(LeftOut, AMetreTheEngineCannotLayOutIsToldWhereverItIsGiven)
{
    struct Case {
        const char* what;
        int division;
        int numerator, denominator; // of the file
        const char* text;           // a settings text (UTF-8), or none
        bool told;
        int keptNumerator, keptDenominator; // the song's first metre
    } cases[] = {
        // 120 ticks a quarter: a 64th is seven ticks and a half.
        {"3/64 at 120 ticks a quarter", 120, 3, 64, "", true, 4, 4},
        {"3/64 at 480", 480, 3, 64, "", false, 3, 64},
        {"255/64 at 480", 480, 255, 64, "", false, 255, 64},
        {"99/2, counted in quarters", 480, 99, 2, "", false, 198, 4},
        {"128/2, past 255 quarters", 480, 128, 2, "", true, 4, 4},
        {"3/64 at 120 in the settings text", 120, 4, 4, "Rhythm 1小節目 3/64拍子\r\n", true, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track conductor, melody;
        conductor.meter(0, c.numerator, c.denominator);
        melody.note(0, 0, 60, 100, static_cast<uint32_t>(c.division));
        Shaped s(smfbuild::File(1, c.division, {conductor, melody}), c.text);
        Heard heard(s.engine);
        ASSERT_GE(s.read(), 0);
        if (c.told) {
            ASSERT_EQ(heard.notices.size(), 1u);
            EXPECT_EQ(heard.notices[0].kind, ScoreLimit::Metre);
            EXPECT_EQ(heard.notices[0].measure, 1);
            EXPECT_EQ(heard.notices[0].numerator, *c.text ? 3 : c.numerator);
            EXPECT_EQ(heard.notices[0].denominator, *c.text ? 64 : c.denominator);
        } else {
            EXPECT_TRUE(heard.notices.empty());
        }
        ASSERT_GE(GetMeterCount(&s.engine), 1);
        EXPECT_EQ(GetMeter(&s.engine, 0)->numerator, c.keptNumerator);
        EXPECT_EQ(GetMeter(&s.engine, 0)->denominator, c.keptDenominator);
        EXPECT_TRUE(s.boxes.shown().empty());
    }
}

// A block the engine's pool cannot give leaves out whatever needed it: the
// pool's box says so, and the caller's sink hears it once, so that a print
// made without it does not pass for a whole one.
TEST(LeftOut, ABlockThePoolCannotGiveIsHeardAsSomethingLeftOut)
{
    for (const bool sink : {true, false}) {
        SCOPED_TRACE(sink ? "with a sink" : "without one");
        platform::ScriptedMessages boxes;
        NScorvexFilenames engine;
        std::vector<LeftOut> heard;
        if (sink)
            engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
        engine.pool.failAllocationsForTest(true);
        EXPECT_EQ(nalloc(&engine, 16), nullptr);
        EXPECT_EQ(nallocUncleared(&engine, 16), nullptr);
        engine.pool.failAllocationsForTest(false);
        ASSERT_EQ(heard.size(), sink ? 1u : 0u);
        if (sink) {
            EXPECT_EQ(heard[0].kind, ScoreLimit::Memory);
        }
        EXPECT_TRUE(LimitLeftOut(&engine));
        // The pool's own words, once for each block; nothing more.
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[1].text, "Too many allocations");
    }
}
