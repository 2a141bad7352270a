/*
 * Tests reading a song's settings text into the engine, one line kind at a time. Each test builds
 * a fresh ReaderEngine, gives it text through read or readBytes, and then checks the song through
 * the engine's getters. Row, measure and track numbers in the text count from 1, while the getters
 * count from 0. The tests also cover repeat and coda bits, verse joining for a layout, the row
 * mask, and notices of names cut to fit their fields.
 */
#include "engine/read/textread.h"

#include "engine/model/leftout.h"

#include "textfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using texttest::J;
using texttest::ReaderEngine;
using texttest::SongShape;

namespace {

// The three text helpers look up a row and a measure, both from 0, and give "(none)" for a null
// pointer so that a missing text can be compared as a string.
std::string lyricOf(ReaderEngine& r, int row, int m)
{
    const char* t = GetLyricText(&r.engine, row, m);
    return t ? t : "(none)";
}

std::string chordOf(ReaderEngine& r, int row, int m)
{
    const char* t = GetChordText(&r.engine, row, m);
    return t ? t : "(none)";
}

std::string markerOf(ReaderEngine& r, int row, int m)
{
    const char* t = GetMarkerText(&r.engine, row, m);
    return t ? t : "(none)";
}

// Copies exactly the 12 code bytes, so the codes need no terminator; a null sign from FindSign
// gives "(none)".
std::string codesOf(const Sign* s)
{
    return s ? std::string(s->codes, 12) : "(none)";
}

} // namespace

// One row per line kind: the text, and what it must have done to the song.
TEST(SettingsTextReader, LineKinds)
{
    struct Case {
        const char* name;
        std::string text;  // UTF-8
        std::function<void(ReaderEngine&)> check;
        // Most cases use the default shape; a few pass their own, as the track-numbering and
        // scaled-sign cases do.
        SongShape shape = {};
    } cases[] = {
        {"Rhythm in lower case", "rhythm 3小節目 6/8拍子\n",
         [](ReaderEngine& r) {
             ASSERT_EQ(GetMeterCount(&r.engine), 2);
             const Meter* m = GetMeter(&r.engine, 1);
             // "3小節目" is measure 2 from 0, and it starts after two 4/4 measures of 1920 ticks
             // each.
             EXPECT_EQ(m->measure, 2);
             EXPECT_EQ(m->tick, 2 * 1920);
             EXPECT_EQ(m->numerator, 6);
             EXPECT_EQ(m->denominator, 8);
         }},
        {"Rhythm lines are read before anything counts in ticks",
         "Key 3小節目 G\nRhythm 2小節目 3/4拍子\n",
         [](ReaderEngine& r) {
             ASSERT_EQ(GetKeyCount(&r.engine), 2);
             // The key line comes first in the text but is placed after the later 3/4 line.
             // Measure 1 has 1920 ticks and measure 2 has 1440, so the key starts at tick 3360.
             EXPECT_EQ(GetKey(&r.engine, 1)->tick, 1920 + 1440);
         }},
        {"Rhythm without 拍子", "Rhythm 3小節目 6/8\n",
         [](ReaderEngine& r) { EXPECT_EQ(GetMeterCount(&r.engine), 1); }},
        {"Key F#m: three sharps", "Key 5小節目 F#m\n",
         [](ReaderEngine& r) {
             ASSERT_EQ(GetKeyCount(&r.engine), 2);
             const Key* k = GetKey(&r.engine, 1);
             // Measure 5 starts after four 1920-tick measures.
             EXPECT_EQ(k->tick, 4 * 1920);
             EXPECT_EQ(k->keyIndex, 10);
             EXPECT_EQ(k->minor, 3);
             EXPECT_EQ(k->sharps, 3);
         }},
        {"Key Bbm and Cm", "Key 2小節目 Bbm\nKey 3小節目 Cm\n",
         [](ReaderEngine& r) {
             ASSERT_EQ(GetKeyCount(&r.engine), 3);
             // Bbm has five flats.
             EXPECT_EQ(GetKey(&r.engine, 1)->flats, 5);
             EXPECT_EQ(GetKey(&r.engine, 2)->keyIndex, 4);
         }},
        {"Key names outside the circle or unknown", "Key 2小節目 A#\nKey 3小節目 Cbm\nKey 4小節目 H\n",
         [](ReaderEngine& r) { EXPECT_EQ(GetKeyCount(&r.engine), 1); }},
        {"Track: every word",
         "Track 1 2段目の下 1stName[ソー] 2ndName[表示] ギター CAPO 3 RGB[1,2,3] MARK PIANO スラーあり 休符なし -15 va\n",
         [](ReaderEngine& r) {
             const Track* t = r.track(1);
             // "2段目の下" gives row 1 from 0, with no tail.
             EXPECT_EQ(t->dan_no, 1);
             EXPECT_EQ(t->tail, -1);
             EXPECT_STREQ(t->name, J("ソー").c_str());
             EXPECT_STREQ(t->name2, J("表示").c_str());
             EXPECT_EQ(t->skip_proc, kTrackGuitar | kTrackSlur | kTrackNoRests);
             EXPECT_EQ(t->GFCT, 'G');
             EXPECT_EQ(t->capo, 3);
             // RGB[1,2,3] packs red in the low byte: 1 + 2*256 + 3*65536.
             EXPECT_EQ(t->color, 1u + 2u * 256 + 3u * 65536);
             EXPECT_EQ(t->fSameMark, 1);
             EXPECT_EQ(t->pianoMode, 1);
             // The text "-15 va" is stored as -16, in the same way that "15 va" is stored as 16
             // below.
             EXPECT_EQ(t->va, -16);
         }},
        {"Track: TAB with a tuning list shown",
         "Track 2 3段目 TAB6/1/E5,B4,G4,D4,A3,E3,表示 16 va\n",
         [](ReaderEngine& r) {
             const Track* t = r.track(2);
             EXPECT_EQ(t->tab, 6);
             EXPECT_EQ(t->base_channel, 1);
             // The listed names E5 down to E3 are the MIDI note numbers 76, 71, 67, 62, 57 and 52.
             const int8_t tuning[6] = {76, 71, 67, 62, 57, 52};
             EXPECT_EQ(std::memcmp(t->tuning, tuning, 6), 0);
             EXPECT_EQ(t->dispTuning, 1);
             EXPECT_EQ(t->va, 16); // the word after the list is still read
         }},
        {"Track: default tuning of a bass", "Track 1 1段目 BASS TAB4\n",
         [](ReaderEngine& r) {
             const Track* t = r.track(1);
             EXPECT_EQ(t->GFCT, 'F');
             // With no list, the four strings of the bass get 55, 50, 45 and 40, and no tuning is
             // shown.
             const int8_t tuning[4] = {55, 50, 45, 40};
             EXPECT_EQ(std::memcmp(t->tuning, tuning, 4), 0);
             EXPECT_EQ(t->dispTuning, 0);
         }},
        {"Track: TAB with a channel out of range is off", "Track 1 1段目 TAB5/17/\n",
         [](ReaderEngine& r) { EXPECT_EQ(r.track(1)->tab, 0); }},
        {"Track: 15 va, and rows grow the staff table", "Track 0 9段目 15 va\n",
         [](ReaderEngine& r) {
             EXPECT_EQ(r.track(0)->va, 16);
             // "9段目" is row 8, and the staff table grows to nine rows to hold it.
             EXPECT_EQ(r.track(0)->dan_no, 8);
             EXPECT_EQ(GetDanCount(&r.engine), 9);
         }},
        {"Track numbers count from the first track with notes", "Track 1 5段目\nTrack 0 7段目\n",
         [](ReaderEngine& r) {
             // With this shape the text's "Track 1" lands on track 0 and the "Track 0" line is
             // dropped, so track 1 keeps row 1.
             EXPECT_EQ(r.track(0)->dan_no, 4); // Track 0 is ignored
             EXPECT_EQ(r.track(1)->dan_no, 1);
         },
         SongShape{3, true}},
        {"Title and credits", "Title [曲名]\nCredit2 [A]B]\r\nCredit3 no bracket\n",
         [](ReaderEngine& r) {
             EXPECT_STREQ(r.song()->title, J("曲名").c_str());
             // A title or credit runs to the last "]" before the line end, so "A]B" is kept whole.
             // A credit with no bracket stays empty.
             EXPECT_STREQ(r.song()->credit2, "A]B");
             EXPECT_STREQ(r.song()->credit3, "");
         }},
        {"COUNT needs 小節", "COUNT 2小節\nカウント 3\n",
         [](ReaderEngine& r) { EXPECT_EQ(r.song()->settings.countIn, 2); }},
        {"Minimum note", "最小音符 24\n", [](ReaderEngine& r) { EXPECT_EQ(r.song()->settings.minNote, 24); }},
        {"Minimum note not a note value", "minimum 7\n",
         [](ReaderEngine& r) { EXPECT_EQ(r.song()->settings.minNote, 48); }},
        {"Wheel, BendRange, Drums", "Wheel 2\nBendRange 7\nDrums 9\n",
         [](ReaderEngine& r) {
             // Wheel and BendRange both set the wheel range, and the later line, 7, wins.
             EXPECT_EQ(r.song()->settings.wheelRange, 7);
             EXPECT_EQ(r.song()->settings.drumChannel, 9);
         }},
        {"Print end extends the measure list", "印刷終了小節番号 20\n",
         [](ReaderEngine& r) {
             EXPECT_EQ(r.song()->settings.printEnd, 20);
             // A print end beyond the song adds measures up to it.
             EXPECT_EQ(GetMeasureCount(&r.engine), 20);
         }},
        {"Options, 小節番号 included",
         "小節番号 7\n半音進行 0\n半音 1\nSHUKUSHO 80\nrenpu 3\nトラック名表示位置 2\n最終行の比率 50\n上余白 11\n"
         "スタッカート位置 325\n",
         [](ReaderEngine& r) {
             const PrintSettings& s = r.song()->settings;
             EXPECT_EQ(s.measureNumbers, 7);
             EXPECT_EQ(s.chromatic, 0);
             EXPECT_EQ(s.semitone, 1);
             EXPECT_EQ(s.reduction, 80);
             EXPECT_EQ(s.tuplets, 3);
             EXPECT_EQ(s.trackNamePos, 2);
             EXPECT_EQ(s.lastRowRatio, 50);
             EXPECT_EQ(s.topMargin, 11);
             EXPECT_EQ(s.staccatoPos, 325);
         }},
        {"Sign at the file's division", "Sign 2:3:120 ##bb__##bb__\nSign 1:1:0\n",
         [](ReaderEngine& r) {
             // 120 ticks of division 480 are 6 96ths.
             EXPECT_EQ(codesOf(FindSign(&r.engine, 1920 + 2 * 480 + 120)), "##bb__##bb__");
             // 1920 for measure 1, plus 2 * 480 for two beats, plus 120 gives tick 3000. One tick
             // earlier finds nothing.
             EXPECT_EQ(FindSign(&r.engine, 1920 + 2 * 480 + 119), nullptr);
         }},
        {"Sign at a division the engine scales", "Sign 1:1:40 bbbbbbbbbbbb\n",
         [](ReaderEngine& r) {
             // File division 100, song division 300: 40 / 4 = 10 96ths of 12 ticks.
             EXPECT_EQ(codesOf(FindSign(&r.engine, 120)), "bbbbbbbbbbbb");
             EXPECT_EQ(FindSign(&r.engine, 119), nullptr);
         },
         SongShape{3, false, 100}},
        {"Sign without its colons", "Sign 2 3:120 ############\nSign 2:3 ############\n",
         [](ReaderEngine& r) { EXPECT_EQ(r.song()->signs, nullptr); }},
        {"Part", "Part 1010" + std::string(60, '0') + "\n",
         [](ReaderEngine& r) {
             // Digit i of the part line is row i, so "1010" sets rows 0 and 2.
             const RowMask* m = GetSongPart(&r.engine, 0);
             ASSERT_NE(m, nullptr);
             EXPECT_TRUE(m->test(0));
             EXPECT_FALSE(m->test(1));
             EXPECT_TRUE(m->test(2));
             EXPECT_FALSE(m->test(3));
         }},
        {"ChordName with trail bytes, a comment and continuations",
         "コードネーム 2段目 1[ソ] 2[ー] \\ continued\n\t\t3[表示ゾ] \\\n\\ a comment line\n\t\t5[C] \nKey 2小節目 G\n",
         [](ReaderEngine& r) {
             // Measure numbers count from 0, so 5[C] is measure 4. A trailing "\" continues the
             // list on the next line, and a comment line between the continuations is skipped.
             EXPECT_EQ(chordOf(r, 1, 0), J("ソ"));
             EXPECT_EQ(chordOf(r, 1, 1), J("ー"));
             EXPECT_EQ(chordOf(r, 1, 2), J("表示ゾ"));
             EXPECT_EQ(chordOf(r, 1, 4), "C");
             // Reading the Key line shows the reader stopped at the end of the chord list and did
             // not swallow the following line.
             EXPECT_EQ(GetKeyCount(&r.engine), 2); // the next line is read again
         }},
        {"Words keep balanced brackets", "Words\t1段目\t3[la [x] la] 4[a]b] \n",
         [](ReaderEngine& r) {
             // Words read as lyrics, where balanced brackets stay inside. The first "]" that
             // leaves the brackets balanced and is followed by a blank ends the text, so 4[a]b]
             // gives "a]b".
             EXPECT_EQ(lyricOf(r, 0, 2), "la [x] la");
             EXPECT_EQ(lyricOf(r, 0, 3), "a]b");
         }},
        {"Markers stop at 0, and a row without 段目 is ignored", "Marker 1段目 2[Intro] 0 3[x]\nMarker 2 1[y]\n",
         [](ReaderEngine& r) {
             EXPECT_EQ(markerOf(r, 0, 1), "Intro");
             // The 0 ends the marker list, so 3[x] is never read.
             EXPECT_EQ(markerOf(r, 0, 2), "(none)");
             // "Marker 2" has no 段目, so row 1 gets nothing.
             EXPECT_EQ(markerOf(r, 1, 0), "(none)");
         }},
        {"Texts of a measure and row are appended", "ChordName 1段目 1[C] 1[D]\n",
         [](ReaderEngine& r) {
             const Measure* m = r.measure(0);
             ASSERT_NE(m, nullptr);
             ASSERT_NE(m->chords, nullptr);
             ASSERT_NE(m->chords->next, nullptr);
             // A second text for the same measure and row is chained after the first rather than
             // replacing it.
             EXPECT_STREQ(m->chords->next->text, "D");
         }},
        {"Section and Linefeed", "Section\t2,5\nLINEFEED 3\n",
         [](ReaderEngine& r) {
             // Section numbers count from 1, so 2 and 5 mark measures 1 and 4, and LINEFEED 3
             // marks measure 2.
             EXPECT_TRUE(r.measure(1)->flags & kMeasureSection);
             EXPECT_TRUE(r.measure(4)->flags & kMeasureSection);
             EXPECT_FALSE(r.measure(2)->flags & kMeasureSection);
             EXPECT_TRUE(r.measure(2)->flags & kMeasureLineFeed);
         }},
        {"A list that ends with LF only does not read the next line", "Section\t2\nCoda 2,3,6\n",
         [](ReaderEngine& r) {
             // "C" of the next line would read as a note number.
             EXPECT_EQ(GetMeasureCount(&r.engine), 8);
             EXPECT_FALSE(r.measure(11));
         }},
    };
    // A fresh engine per case keeps one case's song from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderEngine r(c.shape);
        // read returns a set of flags, so only the was-read bit is compared here.
        EXPECT_EQ(r.read(c.text) & kTextWasRead, kTextWasRead);
        c.check(r);
    }
}

TEST(SettingsTextReader, PrintStartIsReported)
{
    ReaderEngine r;
    EXPECT_EQ(r.read("COUNT 1小節\n"), kTextWasRead);
    ReaderEngine s;
    // The print-start line alone adds kTextSetPrintStart to the result.
    EXPECT_EQ(s.read("印刷開始小節番号 5\n"), kTextWasRead | kTextSetPrintStart);
    EXPECT_EQ(s.song()->settings.printStart, 5);
    // Without a text nothing is read.
    ReaderEngine t;
    t.model->ReplaceMidiText(nullptr);
    // With no text in the model, read_miditext reports 0.
    EXPECT_EQ(read_miditext(&t.engine, 1), 0);
}

// Repeats and codas: the source of each measure (from 0, -1 none) and its bits.
TEST(SettingsTextReader, RepeatsAndCodas)
{
    constexpr uint32_t S = kMeasureRepeatStart, E = kMeasureRepeatEnd, N = kMeasureEndingStart,
                       C = kMeasureRepeatCopy, A = kMeasureCodaRangeStart, B = kMeasureCodaRangeEnd,
                       J1 = kMeasureCodaJump, K = kMeasureCoda;
    // Only these bits are compared, so any pass bits in the same flags word are ignored.
    constexpr uint32_t kShown = S | E | N | C | A | B | J1 | K;
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> sources;
        std::vector<uint32_t> bits;
    } cases[] = {
        {"from the first measure", "Repeat 1,2,3,4",
         {-1, -1, 0, 1, -1}, {0, E, C, C, 0}},
        {"from a later measure", "REPEAT\t3,4,5,6",
         {-1, -1, -1, -1, 2, 3, -1}, {0, 0, S, E, C, C, 0}},
        {"several targets", "Repeat 2,2,3,3,5,5",
         {-1, -1, 1, -1, 1, -1}, {0, S | E, C | N, E, C, N}},
        {"endings after a repeated measure", "Repeat 1,2,3,4\nRepeat 1,2,6,7",
         {-1, -1, 0, 1, -1, 0, 1, -1}, {0, E, C | N, C, E, C, C, N}},
        {"chains lead to the first measure", "Repeat 1,2,3,4\nRepeat 3,4,5,6",
         {-1, -1, 0, 1, 0, 1, -1}, {0, E, S | C, E | C, C, C, 0}},
        {"a pair that does not fit stops the line", "Repeat 1,2,4,5,5,7",
         {-1, -1, -1, 0, 1, -1}, {0, 0, E, C, C, 0}},
        {"ignored: a above b", "Repeat 3,2,5,6", {}, {}},
        {"ignored: source not before target", "Repeat 1,2,2,3", {}, {}},
        {"ignored: lengths differ", "Repeat 1,2,5,7", {}, {}},
        {"coda", "Coda 2,3,6,7",
         {-1, -1, -1, -1, -1, 1, 2, -1}, {0, A, B, 0, J1, C, C, K}},
        {"coda over one measure", "Coda\t2,2,5,5",
         {-1, -1, -1, -1, 1, -1}, {0, A | B, 0, J1, C, K}},
        {"ignored coda: b not before c - 1", "Coda 2,3,4,5", {}, {}},
        {"ignored coda: a above b", "Coda 3,2,6,5", {}, {}},
    };
    // Each case gives the source of each measure (-1 for none) and the bits expected on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderEngine r;
        r.read(c.text);
        // The count doubles as a check: a line that is ignored leaves no measures at all, so its
        // lists are empty.
        ASSERT_EQ(GetMeasureCount(&r.engine), static_cast<int>(c.sources.size()));
        for (size_t i = 0; i < c.sources.size(); ++i) {
            const Measure* m = r.measure(static_cast<int>(i));
            EXPECT_EQ(m->alias, c.sources[i]) << "measure " << i;
            EXPECT_EQ(m->flags & kShown, c.bits[i]) << "measure " << i;
        }
    }
}

TEST(SettingsTextReader, PassesAreBitsOfTheMeasures)
{
    // Measures 2-3 are played twice; measure 6 jumps to the coda and its
    // repeated range is not another pass.
    ReaderEngine r;
    r.read("Repeat 2,3,4,5\nCoda 2,3,7,8\n");
    // The low 16 bits are passes: bit n means the measure is played on pass n + 1.
    auto passes = [&](int m) { return r.measure(m)->flags & 0xFFFF; };
    // Measure 0 is played once, on pass 1.
    EXPECT_EQ(passes(0), 1u);
    EXPECT_EQ(passes(1), 3u);  // first and second pass
    EXPECT_EQ(passes(2), 3u);
    EXPECT_EQ(passes(3), 0u);  // the repeats themselves
    EXPECT_EQ(passes(5), 2u);  // played after the repeat
    EXPECT_EQ(passes(8), 2u);  // the coda

    // Many repeats of one measure stop at the sixteenth pass.
    ReaderEngine many;
    // The repeats 2,2 through 39,39 ask for 38 passes of measure 2, more than 16 bits can hold.
    std::string text = "Repeat 2,2";
    for (int c = 3; c < 40; ++c)
        text += ',' + std::to_string(c) + ',' + std::to_string(c);
    many.read(text);
    EXPECT_EQ(many.measure(1)->flags & 0xFFFF, 0xFFFFu);
    // Bits 16 to 21 are checked to show that the passes beyond sixteen spill nowhere.
    EXPECT_EQ(many.measure(1)->flags & 0x003F0000u, 0u); // nothing beyond bit 15
}

TEST(SettingsTextReader, LyricsOfRepeatsBecomeVersesOnlyForALayout)
{
    const char* text = "Repeat 1,1,2,2\nWords 1段目 1[a] 2[b]\nWords 3段目 2[z]\n";
    ReaderEngine layout;
    layout.read(text, 1);
    // With a layout, measure 1 repeats measure 0, so its words become the second verse there,
    // joined by " \\n".
    EXPECT_EQ(lyricOf(layout, 0, 0), "a \\nb");
    EXPECT_EQ(lyricOf(layout, 0, 1), "(none)");
    EXPECT_EQ(lyricOf(layout, 1, 0), " \\n");  // a line for every pass, even empty
    // Row 2's words for measure 1 become the second verse of measure 0, after an empty first
    // verse.
    EXPECT_EQ(lyricOf(layout, 2, 0), " \\nz");

    ReaderEngine model;
    model.read(text, 0);
    // Without a layout, each word stays on its own measure.
    EXPECT_EQ(lyricOf(model, 0, 0), "a");
    EXPECT_EQ(lyricOf(model, 0, 1), "b");
    EXPECT_EQ(lyricOf(model, 1, 0), "(none)");
}

TEST(SettingsTextReader, RowTextsFollowTheRowMask)
{
    ReaderEngine r;
    RowMask mask{};
    // Only row 1 of the song is selected.
    mask.set(1);
    SetRowMask(&r.engine, &mask);
    r.read("ChordName 1段目 1[x]\nChordName 2段目 1[y]\n");
    // Row 1's chord is kept and moved to row 0, and row 0's chord is dropped.
    EXPECT_EQ(chordOf(r, 0, 0), "y");
    const Measure* m = r.measure(0);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->chords, nullptr);
    EXPECT_EQ(m->chords->next, nullptr);
    // Only the selected row is printed, as row 0.
    EXPECT_EQ(r.track(0)->dan_no, -1);
    EXPECT_EQ(r.track(1)->dan_no, 0);
    EXPECT_EQ(r.track(2)->dan_no, -1);
}

TEST(SettingsTextReader, APianoOfAFormat0SongGetsTwoStaves)
{
    SongShape shape;
    shape.format = 0;
    ReaderEngine r(shape);
    // In a format 0 song a PIANO track takes the next track as its lower staff, on the row below
    // with an F clef.
    r.read("Track 0 1段目 PIANO\nTrack 1 0段目\nTrack 2 0段目\n");
    EXPECT_EQ(r.track(0)->dan_no, 0);
    EXPECT_EQ(r.track(1)->dan_no, 1);
    EXPECT_EQ(r.track(1)->GFCT, 'F');
    EXPECT_GE(GetDanCount(&r.engine), 2);

    ReaderEngine format1;
    format1.read("Track 0 1段目 PIANO\nTrack 1 0段目\nTrack 2 0段目\n");
    // In a format 1 song, track 1's "0段目" leaves it without a row.
    EXPECT_EQ(format1.track(1)->dan_no, -1);
}

// Malformed lines are skipped without harm: the line after each is still read.
TEST(SettingsTextReader, MalformedLinesAreSkipped)
{
    const std::string cases[] = {
        J("Title テスト"),
        J("Key 1小節目 H"),
        J("Key 小節目"),
        J("Track 1 1段目 TAB 9/1/1,2,3,4,5,6,7,8,9,"),
        J("Track 1 1段目 TAB"),
        J("Track 99999 1段目"),
        J("Track -1 1段目"),
        J("Track 1 99段目 1stName[abcdefghijklmnopqrstuvwxyz] 2ndName["),
        J("Track 1 1段目 RGB[1,"),
        "Sign 1:1:5 ab",
        J("Rhythm 1小節目 3/0拍子"),
        J("Rhythm 1小節目 3/3拍子"),
        J("Rhythm 1小節目 0/4拍子"),
        J("Rhythm 99999小節目 3/4拍子"),
        "Repeat 1,2,99999,100000",
        "Repeat 1,65534,65535,131068",
        "Coda 1,2,65534",
        "Section 99999999,-3",
        J("ChordName 99999段目 1[x]"),
        J("ChordName 1段目 99999[x] 1[y"),
        J("Words 1段目 1[") + "\x83",
        "FONT01 face;1,2,3",
        "Part 1",
        "\x83",
        "\\",
        "",
    };
    // Each bad line is followed by a good key line. Reading that key, G, shows the bad line did
    // not derail the reader, and the two bounds show it did not grow the song without limit.
    for (const std::string& bad : cases) {
        SCOPED_TRACE(platform::Cp932ToUtf8(bad));
        ReaderEngine r;
        r.readBytes(bad + "\r\n" + J("Key 2小節目 G\r\n"));
        ASSERT_EQ(GetKeyCount(&r.engine), 2);
        EXPECT_EQ(GetKey(&r.engine, 1)->keyIndex, 8);
        EXPECT_LE(GetMeasureCount(&r.engine), 0xFFFF);
        EXPECT_LE(GetDanCount(&r.engine), 64);
    }
    // At the very end of the text, without a line end.
    for (const std::string& bad : cases) {
        SCOPED_TRACE(platform::Cp932ToUtf8(bad));
        ReaderEngine r;
        r.readBytes(bad);
    }
}

// A track's names longer than their fields are cut at a character boundary
// and said with what they lose, as the song's reader says it of the file's.
TEST(SettingsTextReader, ANameLongerThanItsFieldIsSaidWithWhatItLoses)
{
    ReaderEngine r;
    std::vector<LeftOut> heard;
    r.engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
    r.read("Track 1 1stName[Cymbals & Drum Rolls] 2ndName[ソプラノ・サクソフォーン]\nTrack 2 1stName[Snare Drum]\n");
    // A first name holds 16 bytes, so "Cymbals & Drum Rolls" loses "olls".
    EXPECT_STREQ(r.track(1)->name, "Cymbals & Drum R");
    // The second name is cut after eight double-byte characters, 16 bytes, without splitting a
    // character.
    EXPECT_STREQ(r.track(1)->name2, J("ソプラノ・サクソ").c_str());
    EXPECT_STREQ(r.track(2)->name, "Snare Drum");
    // Exactly one notice per cut name; the short name on track 2 gives none.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, ScoreLimit::NameCut);
    EXPECT_EQ(LeftOutEnglish(heard[0]), "Track 1's name is longer than the 16 bytes its field holds: the page shows "
                                        "\"Cymbals & Drum R\", without \"olls\".");
    EXPECT_EQ(heard[1].what, SongText::SecondName);
    EXPECT_EQ(heard[1].shown, J("ソプラノ・サクソ"));
    EXPECT_EQ(heard[1].lost, J("フォーン"));
}

// A title and a credit hold 255 bytes: what they cannot hold is said too,
// and a name's loss is said whole, however long the name.
TEST(SettingsTextReader, ATitleOrCreditLongerThanItsFieldIsSaidWithWhatItLoses)
{
    ReaderEngine r;
    std::vector<LeftOut> heard;
    r.engine.leftOutSink = [&heard](const LeftOut& n) { heard.push_back(n); };
    // The title is 250 bytes plus four double-byte characters, 258 bytes in all.
    const std::string title = std::string(250, 'T') + "ソプラノ"; // 258 bytes as the page holds them
    const std::string credit(300, 'c');
    const std::string name(300, 'n');
    r.read("Title[" + title + "]\nCredit2[" + credit + "]\nCredit1[Short]\nTrack 1 1stName[" + name + "]\n");
    // 250 bytes plus "ソプ" make 254; "ラ" would need 256 of 255, so the title is cut before it.
    EXPECT_EQ(std::string(r.song()->title), J(std::string(250, 'T') + "ソプ"));
    EXPECT_EQ(std::string(r.song()->credit2), credit.substr(0, 255));
    EXPECT_STREQ(r.song()->credit1, "Short");
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].kind, ScoreLimit::NameCut);
    EXPECT_EQ(heard[0].what, SongText::Title);
    EXPECT_EQ(heard[0].lost, J("ラノ"));
    EXPECT_EQ(heard[1].what, SongText::Credit);
    // A 300-byte credit keeps 255 bytes and loses 45.
    EXPECT_EQ(heard[1].lost, std::string(45, 'c'));
    EXPECT_EQ(heard[2].what, SongText::Name);
    // The name keeps 16 bytes, and all 284 lost bytes are reported.
    EXPECT_EQ(heard[2].lost, std::string(300 - 16, 'n'));
}
