/*
 * Tests the settings text model NMidiText: filling it through its setters, writing it to bytes,
 * reading those bytes back, and saving them to a file. FillModel sets one entry of every kind, and
 * WriteMidiText(0) must then produce exactly the bytes of ExpectedText. The read tests hand a text
 * to ReplaceMidiText and then call ReadMidiText with the caller's PrintSettings; seeding steps
 * installed on the engine build a song shape for the read, and the test expects that song to be
 * gone afterwards. The save tests use temporary folders and scripted message boxes to check the
 * file written, the modified mark and what the user is told or asked.
 */
#include "engine/model/miditext.h"

#include "engine/draw/logfont.h"
#include "engine/read/textlex.h"
#include "platform/msgbox.h"
#include "textfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using platform::MsgAnswer;
using texttest::J;
using texttest::SongShape;

namespace {

// An engine holding a fresh text model.
struct ModelEngine {
    // The model is built on the engine and then handed to it with SetMidiText, so that the
    // engine's own work, such as a read's stages, reaches this model; the struct never deletes it.
    ModelEngine()
    {
        model = new NMidiText(&engine);
        engine.SetMidiText(model);
    }
    NScorvexFilenames engine;
    NMidiText* model;
};

// Follows the next links from the given node and collects each node's measure in list order, so
// tests can check both which entries exist and their order; a null head gives an empty vector.
std::vector<int> measuresOf(const TextNode* n)
{
    std::vector<int> v;
    for (; n; n = n->next)
        v.push_back(n->measure);
    return v;
}

// A small model that uses every kind of line, and the bytes it is written as.
void FillModel(NMidiText& m)
{
    // saveOptions on and saveFonts off make the writer emit the option lines but no FONT lines,
    // which is what ExpectedText holds.
    PrintSettings& s = *m.GetPrintSettings();
    s = DefaultPrintSettings();
    s.countIn = 1;
    s.printStart = 2;
    s.printEnd = 0;
    s.minNote = 16;
    s.wheelRange = 12;
    s.drumChannel = 10;
    s.saveOptions = 1;
    s.saveFonts = 0;
    // The twenty option fields get 101 to 120 in the order of this array; ExpectedText lists the
    // same values in the same order, so a field written under the wrong label shows up as a number
    // out of place.
    int32_t PrintSettings::*const options[] = {
        &PrintSettings::measureNumbers, &PrintSettings::topMargin,   &PrintSettings::bottomMargin,
        &PrintSettings::leftMargin,     &PrintSettings::rightMargin, &PrintSettings::lengthCorrection,
        &PrintSettings::tieSplit,       &PrintSettings::reduction,   &PrintSettings::printMode,
        &PrintSettings::rowSpacing,     &PrintSettings::crescendo,   &PrintSettings::accent,
        &PrintSettings::maxSlant,       &PrintSettings::semitone,    &PrintSettings::tuplets,
        &PrintSettings::upbeat,         &PrintSettings::staccatoPos, &PrintSettings::chromatic,
        &PrintSettings::trackNamePos,   &PrintSettings::lastRowRatio};
    int value = 101;
    for (auto field : options)
        s.*field = value++;

    std::strcpy(m.GetTitle(), J("テスト曲").c_str());
    std::strcpy(m.GetCredit1(), "A]B");

    // Measures here count from 0 and are written from 1: measure 4 becomes the 5th measure.
    // Measure 8 repeats 3/4, which is already in force, so no Rhythm line is written for it.
    m.SetRhythm(0, 4, 4);
    m.SetRhythm(4, 3, 4);
    m.SetRhythm(8, 3, 4);  // the same again: no line
    m.SetRhythm(12, 6, 8);
    m.SetKey(0, 7, 0);
    m.SetKey(4, 4, 1);     // three flats minor: "Cm"
    // Measure and beat are written one higher and the tick as given, so (2, 1, 300) becomes "Sign
    // 3:2:300"; 300 checks that a tick does not wrap at 255.
    m.SetSign(2, 1, 300, "#b_#b_#b_#b_");  // a tick beyond 8 bits

    // Asking for record 0 creates it with nothing set, and ExpectedText has no "Track 0" line.
    m.GetTrackSettings(0);  // the first track has notes: record 0 stays blank
    TextTrack* t = m.GetTrackSettings(1);
    std::strcpy(t->name, "Piano");
    t->row = 1;
    t->part = 'U';
    t->noRests = 1;
    t->slur = 1;
    t->clef = 'g';
    t->octave = 8;
    t->piano = 1;
    t->mark = 1;
    // 0x030201 is written as RGB[1,2,3], lowest byte first.
    t->color = 0x030201;
    t = m.GetTrackSettings(2);
    std::strcpy(t->name, J("ギター").c_str());
    // The "]" inside the second name stays in the written text, since the writer does not escape
    // it: "2ndName[Gt]2]".
    std::strcpy(t->name2, "Gt]2");
    t->row = 2;
    t->part = 'N';
    t->clef = 'G';
    t->capo = 2;
    t->tab = 1;
    t->strings = '6';
    t->baseChannel = 0;
    const int8_t tuning[6] = {76, 71, 67, 62, 57, 52};
    std::memcpy(t->tuning, tuning, 6);
    t->showTuning = 1;
    t = m.GetTrackSettings(3);
    t->row = 0;
    t->part = 'D';
    t->clef = 'e';

    // Both chord names in row 1 go on one ChordName line: the first entry ends with a backslash
    // before the CRLF, and the next entry starts with two TABs. Measures 0 and 3 are written as 1
    // and 4.
    m.SetChordName(1, 0, "C");
    m.SetChordName(1, 3, "G7");
    m.SetWords(1, 0, J("ラ [x] ソー").c_str());
    m.SetMarker(2, 5, J("表示ゾ").c_str());

    // Row 0 is written first in the 64-digit Part line, so rows 0 and 2 give "1010" followed by
    // zeros.
    RowMask part{};
    part.set(0);
    part.set(2);
    m.SetPart(-1, &part);

    // Asking for measure 13 first makes measures 0 to 13 exist. With 0-based measures written from
    // 1: the sections at 3 and 7 become "4,8"; measures 8 and 9 showing 4 and 5 become "Repeat
    // 5,6,9,10"; the coda from 1 to 2, repeated at 11 and 12, becomes "Coda 2,3,12,13".
    m.GetMeasure(13);
    m.GetMeasure(3)->flags |= kRepeatSection;
    m.GetMeasure(7)->flags |= kRepeatSection;
    m.GetMeasure(5)->flags |= kRepeatLineFeed;
    m.GetMeasure(8)->source = 4;  // measures 9-10 show 5-6
    m.GetMeasure(9)->source = 5;
    m.GetMeasure(1)->flags |= kRepeatCodaStart;  // coda: 2-3 again after 11, then 14
    m.GetMeasure(2)->flags |= kRepeatCodaEnd;
    m.GetMeasure(10)->flags |= kRepeatCodaJump;
    m.GetMeasure(11)->source = 1;
    m.GetMeasure(12)->source = 2;
    m.GetMeasure(13)->flags |= kRepeatCoda;
}

std::string ExpectedText()
{
    // These are the exact bytes the writer gives for FillModel: CRLF line ends, the option lines
    // before the title, and a final 0x1A with nothing after it.
    return J("COUNT 1小節\r\n"
             "印刷開始小節番号 2\r\n"
             "印刷終了小節番号 0\r\n"
             "最小音符 16\r\n"
             "Wheel 12\r\n"
             "Drums 10\r\n"
             "小節番号 101\r\n"
             "上余白 102\r\n"
             "下余白 103\r\n"
             "左余白 104\r\n"
             "右余白 105\r\n"
             "長さ補正 106\r\n"
             "タイ分割 107\r\n"
             "縮小倍率 108\r\n"
             "テンポ 109\r\n"
             "段と段の間隔 110\r\n"
             "クレッシェンド 111\r\n"
             "アクセント 112\r\n"
             "最大角度 113\r\n"
             "半音 114\r\n"
             "連符 115\r\n"
             "弱起 116\r\n"
             "スタッカート位置 117\r\n"
             "半音進行 118\r\n"
             "トラック名表示位置 119\r\n"
             "最終行の比率 120\r\n"
             "Title [テスト曲]\r\n"
             "Credit1 [A]B]\r\n"
             "Rhythm 1小節目 4/4拍子\r\n"
             "Rhythm 5小節目 3/4拍子\r\n"
             "Rhythm 13小節目 6/8拍子\r\n"
             "Key 1小節目 C\r\n"
             "Key 5小節目 Cm\r\n"
             "Sign 3:2:300 #b_#b_#b_#b_\r\n"
             "Track 1 1段目の上 1stName[Piano] 2ndName[ ] 休符なし SlurOn ト音記号 8va PIANO MARK RGB[1,2,3]\r\n"
             "Track 2 2段目 1stName[ギター] 2ndName[Gt]2] Guitar Capo2 TAB6/1/76,71,67,62,57,52,表示\r\n"
             "Track 3 0段目の下 1stName[ ] 2ndName[ ]\r\n"
             "ChordName\t1段目\t1[C] \\\r\n"
             "\t\t4[G7] \r\n"
             "Words\t1段目\t1[ラ [x] ソー] \r\n"
             "Marker\t2段目\t6[表示ゾ] \r\n"
             "Part 1010000000000000000000000000000000000000000000000000000000000000\r\n"
             "Section\t4,8\r\n"
             "Linefeed\t6\r\n"
             "Repeat\t5,6,9,10\r\n"
             "Coda\t2,3,12,13\r\n"
             "\x1A");
}

// The caller's settings for a read: the text's option lines fill them.
PrintSettings CallerSettings()
{
    // These switches match the ones FillModel sets, so after a read the caller's struct can be
    // compared byte for byte with the model's settings.
    PrintSettings ps = DefaultPrintSettings();
    ps.saveOptions = 1;
    ps.saveFonts = 0;
    return ps;
}

} // namespace

TEST(SettingsTextWriter, GoldenText)
{
    ModelEngine e;
    FillModel(*e.model);
    // With 0 the text is only rebuilt in memory; the save tests pass 1, which also writes it to
    // engine.textPath.
    e.model->WriteMidiText(0);
    ASSERT_NE(e.model->GetText(), nullptr);
    EXPECT_EQ(std::string(e.model->GetText()), ExpectedText());
    // Empty names became a single space in the records too.
    EXPECT_STREQ(e.model->GetTrackSettings(1)->name2, " ");

    // Both switches off: no option and no font lines.
    e.model->GetPrintSettings()->saveOptions = 0;
    // saveFonts is already 0. Only the option block goes, so the lines from COUNT to Drums are
    // still written and Title follows Drums directly.
    e.model->WriteMidiText(0);
    const std::string text = e.model->GetText();
    EXPECT_EQ(text.find(J("小節番号 101")), std::string::npos);
    EXPECT_EQ(text.find("FONT"), std::string::npos);
    EXPECT_NE(text.find("Drums 10\r\nTitle ["), std::string::npos);
}

TEST(SettingsTextWriter, WriteReadWriteGivesTheSameBytes)
{
    for (bool firstHasNotes : {true, false}) {
        SCOPED_TRACE(firstHasNotes ? "first track with notes" : "first track without notes");
        ModelEngine e;
        FillModel(*e.model);
        e.model->WriteMidiText(0);
        const std::string first = e.model->GetText();

        ModelEngine again;
        SongShape shape;
        shape.firstHasNotes = firstHasNotes;
        // The song gets one more track when its first track has no notes.
        shape.tracks = firstHasNotes ? 3 : 4;
        int steps = 0;
        // The steps count how often they run; exactly one run shows that the read built the song
        // once.
        texttest::InstallSeedingSteps(again.engine, shape, &steps);
        again.model->ReplaceMidiText(first.c_str());
        PrintSettings ps = CallerSettings();
        EXPECT_EQ(again.model->ReadMidiText(&ps), 1);
        EXPECT_EQ(steps, 1);
        EXPECT_FALSE(again.model->IsReadingLists());
        again.model->WriteMidiText(0);
        // Byte equality after write, read and write again shows the reader keeps everything the
        // writer emits, in either track numbering.
        EXPECT_EQ(std::string(again.model->GetText()), first);

        // The caller's settings came back with the text's options, and the
        // song the steps built is gone.
        EXPECT_EQ(ps.measureNumbers, 101);
        EXPECT_EQ(ps.lastRowRatio, 120);
        EXPECT_EQ(ps.printStart, 2);
        // The whole struct is compared, so every field the caller gets back equals the model's own
        // settings, not only the three option values checked above.
        EXPECT_EQ(std::memcmp(&ps, again.model->GetPrintSettings(), sizeof ps), 0);
        EXPECT_EQ(again.engine.system, nullptr);
    }
}

TEST(SettingsTextWriter, RepeatRunsAndCodas)
{
    struct Case {
        const char* name;
        std::vector<int> sources;  // per measure, from 0
        std::vector<uint32_t> flags;
        std::string lines;
        std::string reread = {};  // written again after reading, when it differs
    } cases[] = {
        {"measures 20-23 show 5-8", [] {
             // Measures 19 to 22 (0-based) show 4 to 7, one run, which is written from 1 as
             // "5,8,20,23".
             std::vector<int> s(24, -1);
             for (int k = 0; k < 4; ++k)
                 s[static_cast<size_t>(19 + k)] = 4 + k;
             return s;
         }(), {}, "Repeat\t5,8,20,23\r\n"},
        {"two runs side by side", {-1, -1, 0, 1, 0, 1}, {}, "Repeat\t1,2,3,4\r\nRepeat\t1,2,5,6\r\n"},
        // A run whose sources would reach its own first target is split,
        // so that the reader takes every part of it.
        // The reader then leads the chain back to measure 2.
        {"a run that would overlap itself", {-1, -1, 1, 2}, {}, "Repeat\t2,2,3,3\r\nRepeat\t3,3,4,4\r\n",
         "Repeat\t2,2,3,3\r\nRepeat\t2,2,4,4\r\n"},
        {"a coda over one measure", {-1, -1, -1, -1, 1, -1},
         {0, kRepeatCodaStart | kRepeatCodaEnd, 0, kRepeatCodaJump, 0, kRepeatCoda}, "Coda\t2,2,5,5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelEngine e;
        // With the option lines off, the repeat lines end the text; each search below pins them
        // between a CRLF and the final 0x1A.
        e.model->GetPrintSettings()->saveOptions = 0;
        for (size_t i = 0; i < c.sources.size(); ++i) {
            TextRepeat* r = e.model->GetMeasure(static_cast<int>(i));
            r->source = c.sources[i];
            if (i < c.flags.size())
                r->flags = c.flags[i];
        }
        e.model->WriteMidiText(0);
        const std::string text = e.model->GetText();
        EXPECT_NE(text.find("\r\n" + c.lines + "\x1A"), std::string::npos) << text;

        // And the reader takes them as written.
        ModelEngine again;
        // Default seeding steps are enough here, since only the measure lists are read back.
        texttest::InstallSeedingSteps(again.engine, SongShape{});
        again.model->ReplaceMidiText(text.c_str());
        PrintSettings ps = DefaultPrintSettings();
        again.model->ReadMidiText(&ps);
        again.model->WriteMidiText(0);
        const std::string reread = again.model->GetText();
        EXPECT_NE(reread.find("\r\n" + (c.reread.empty() ? c.lines : c.reread) + "\x1A"), std::string::npos)
            << reread;
    }
}

TEST(SettingsTextWriter, FontLinesAreWrittenForTheFirstTwelveFontsAndReadForAll)
{
    enginetest::TestHome home;
    texttest::ReaderEngine r;
    // Every score font is made, not only twelve, so the check that FONT13 is missing tests the
    // writer's limit and not a missing font. Each font reads its own settings entry, two apart
    // from the last.
    for (int k = 1; k <= kScoreFonts; ++k)
        r.engine.fonts[k] = new NLogFont(INI_FONT_FACE + 2 * (k - 1), home.settings());
    r.model->GetPrintSettings()->saveFonts = 1;
    r.model->GetPrintSettings()->saveOptions = 0;
    r.model->WriteMidiText(0);
    const std::string text = r.model->GetText();
    EXPECT_NE(text.find("\r\nFONT01 " + r.engine.fonts[1]->LogFontText() + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nFONT12 " + r.engine.fonts[12]->LogFontText() + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find("FONT13"), std::string::npos);

    const std::string line = "Arial;0,20,0,0,700,0,0,0,0,0,0,0,0,0,0,0,";
    // Font 13 is beyond the written range but is still read. FONT03 is separated from its face by
    // a TAB instead of a space and is taken as well; GetPoint gives the second number of each line
    // (20 and 14).
    r.read("FONT13 " + line + "\r\nFONT03\t" + J("ＭＳ 明朝") + ";0,14,0,0,400,0,0,0,0,0,0,0,0,0,0,0,\r\n");
    EXPECT_EQ(r.engine.fonts[13]->LogFontText(), line);
    EXPECT_EQ(r.engine.fonts[13]->GetPoint(), 20);
    EXPECT_EQ(r.engine.fonts[3]->GetPoint(), 14);
    for (NLogFont*& f : r.engine.fonts) {
        delete f;
        f = nullptr;
    }
}

TEST(SettingsTextModel, TextsPerRowAndMeasure)
{
    ModelEngine e;
    NMidiText& m = *e.model;
    m.SetChordName(1, 3, "G");
    m.SetChordName(1, 1, "C");
    m.SetChordName(1, 7, "F");
    // The chords were set for measures 3, 1 and 7, in that order; the list keeps them sorted by
    // measure.
    EXPECT_EQ(measuresOf(m.GetRow(1)->chords), (std::vector<int>{1, 3, 7}));
    EXPECT_STREQ(m.GetChordName(1, 3), "G");
    m.SetChordName(1, 3, "Gm");
    EXPECT_STREQ(m.GetChordName(1, 3), "Gm");
    m.SetChordName(1, 3, "");  // an empty text removes the entry
    EXPECT_EQ(measuresOf(m.GetRow(1)->chords), (std::vector<int>{1, 7}));
    m.SetChordName(1, 5, "");  // and changes nothing where there is none
    EXPECT_EQ(measuresOf(m.GetRow(1)->chords), (std::vector<int>{1, 7}));
    EXPECT_STREQ(m.GetChordName(1, 3), "");

    // Long texts keep 255 bytes (a marker 1023, as a song's memo needs
    // more), never half a character.
    m.SetWords(2, 0, std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(m.GetWords(2, 0)), std::string(255, 'x'));
    // The character after the 254 bytes would end beyond byte 255, so the text stops before it,
    // and the "z" after it is gone too.
    m.SetChordName(2, 0, (std::string(254, 'w') + J("ア") + "z").c_str());
    EXPECT_EQ(std::string(m.GetChordName(2, 0)), std::string(254, 'w'));
    m.SetMarker(2, 0, (std::string(1022, 'y') + J("ア") + "z").c_str());
    EXPECT_EQ(std::string(m.GetMarker(2, 0)), std::string(1022, 'y'));
    m.SetMarker(2, 1, std::string(1100, 'v').c_str());
    EXPECT_EQ(std::string(m.GetMarker(2, 1)), std::string(1023, 'v'));
    // The kinds are separate lists; reading an absent row makes it.
    EXPECT_STREQ(m.GetWords(2, 1), "");
    EXPECT_STREQ(m.GetWords(4, 0), "");
    // Only rows 1, 2 and 4 were used, yet five rows are counted, so the list also holds the rows
    // between them.
    int rows = 0;
    for (TextRow* r = m.pTTD; r; r = r->next)
        ++rows;
    EXPECT_EQ(rows, 5);
}

TEST(SettingsTextModel, RhythmsKeysAndParts)
{
    ModelEngine e;
    NMidiText& m = *e.model;
    m.SetRhythm(0, 4, 4);
    m.SetRhythm(4, 3, 4);
    m.SetRhythm(4, 6, 8);  // the entry at that measure is changed
    m.SetRhythm(2, 2, 4);  // a new one after the one in force
    std::vector<int> at;
    for (TextRhythm* r = m.pTTR; r; r = r->next)
        at.push_back(r->measure);
    // The 2/4 set last at measure 2 goes between the entries for 0 and 4. FindRhythm gives the
    // entry in force: measure 3 is under 2/4, and measure 9 is under the 6/8 that replaced 3/4 at
    // measure 4.
    EXPECT_EQ(at, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(m.FindRhythm(3)->numerator, 2);
    EXPECT_EQ(m.FindRhythm(9)->denominator, 8);
    m.SetKey(0, 7, 0);
    m.SetKey(0, 9, 0);
    m.SetKey(3, 15, 0);  // refused
    EXPECT_EQ(m.FindKey(5)->keyIndex, 9);
    // Setting a key at measure 0 again changed the one entry there, and the refused key 15 added
    // none.
    EXPECT_EQ(m.pTTK->next, nullptr);

    RowMask a{}, b{}, c{};
    a.set(0);
    b.set(1);
    c.set(2);
    m.SetPart(-1, &a);
    m.SetPart(-1, &b);
    // Index -1 appends and an existing index replaces, so after this part 0 holds c and part 1
    // holds b.
    m.SetPart(0, &c);
    EXPECT_TRUE(m.GetPart(0)->test(2));
    // A null mask removes part 0; b moves down to index 0 and index 1 is empty.
    m.SetPart(0, nullptr);
    EXPECT_TRUE(m.GetPart(0)->test(1));
    EXPECT_EQ(m.GetPart(1), nullptr);
    m.SetPart(5, &a);  // no such part: nothing
    EXPECT_EQ(m.GetPart(1), nullptr);
}

TEST(SettingsTextModel, SpellingInForce)
{
    ModelEngine e;
    NMidiText& m = *e.model;
    m.SetKey(0, 7, 0);    // C major
    m.SetKey(4, 9, 0);    // D major
    m.SetKey(6, 4, 1);    // C minor
    m.SetSign(1, 0, 0, "bbbbbbbbbbbb");
    m.SetSign(1, 2, 100, "############");
    m.SetSign(3, 0, 0, "#b#b#b#b#b#b");
    m.SetSign(5, 0, 0, "____________");
    struct Case {
        int measure, beat, tick;
        const char* codes;
    } cases[] = {
        {0, 0, 0, "_#_b__#_b_b_"},   // the key's own
        {1, 0, 0, "bbbbbbbbbbbb"},   // a sign at the very position
        {1, 2, 99, "bbbbbbbbbbbb"},  // a later tick of the same beat is not taken
        {1, 2, 100, "############"},
        {3, 1, 0, "#b#b#b#b#b#b"},
        {4, 0, 0, "_#_#__#_#_b_"},   // a sign before the key's measure is not taken
        {5, 3, 0, "____________"},
        {6, 0, 0, "_b_b__#_b_b_"},
    };
    // A sign applies from its measure, beat and tick on, until a later key. At 1:2:99 the sign at
    // 1:2:100 is not yet in force, so the one at 1:0:0 holds. At measure 4 the key of D replaces
    // the sign set at measure 3. At 5:3:0 the sign set at measure 5 holds, since it comes after
    // the key at 4.
    for (const Case& c : cases) {
        // GetSign fills exactly twelve codes with no terminating NUL, so the comparison takes a
        // length of 12.
        char codes[12];
        m.GetSign(c.measure, c.beat, c.tick, codes);
        EXPECT_EQ(std::string(codes, 12), c.codes) << c.measure << ":" << c.beat << ":" << c.tick;
    }
    m.SetSign(1, 2, 100, "bb##bb##bb##");  // replaced, not added
    int n = 0;
    for (TextSign* s = m.pTTUA; s; s = s->next)
        ++n;
    EXPECT_EQ(n, 4);
}

TEST(SettingsTextModel, PackRowsLeavesNoRowOut)
{
    ModelEngine e;
    const int rows[] = {0, 3, 3, 5, 0};
    for (int i = 0; i < 5; ++i)
        e.model->GetTrackSettings(i)->row = rows[i];
    EXPECT_EQ(e.model->GetTrackCount(), 5);
    // Rows in use are renumbered from 1 in their order, tracks sharing a row keep sharing it, and
    // row 0 stays 0: {0, 3, 3, 5, 0} gives {0, 1, 1, 2, 0}.
    e.model->PackRows();
    std::vector<int> packed;
    for (TextTrack* t = e.model->pTTT; t; t = t->next)
        packed.push_back(t->row);
    EXPECT_EQ(packed, (std::vector<int>{0, 1, 1, 2, 0}));
}

TEST(SettingsTextModel, ReadMidiTextNumbersTracksFromTheFirstWithNotes)
{
    for (bool firstHasNotes : {true, false}) {
        SCOPED_TRACE(firstHasNotes ? "first track with notes" : "first track without notes");
        ModelEngine e;
        SongShape shape;
        shape.firstHasNotes = firstHasNotes;
        e.engine.image = texttest::HeaderImage(shape);
        // This stage stands in for the engine's main stage: it shapes the song, names its three
        // tracks and then calls read_miditext, which fills the model from the text that was
        // replaced.
        e.engine.stages.nmain = [shape](SVX_ENGN* engine) {
            texttest::ShapeSong(engine, shape);
            const char* names[] = {"T0", "T1", " "};
            for (int i = 0; i < 3; ++i)
                std::strcpy(GetTrack(engine, i)->name, names[i]);
            read_miditext(engine, 0);
            return 0;
        };
        e.model->ReplaceMidiText(J("最小音符 24\r\n").c_str());
        PrintSettings ps = DefaultPrintSettings();
        e.model->ReadMidiText(&ps);
        EXPECT_EQ(ps.minNote, 24);
        // When the first track has notes, the song's tracks 0 to 2 go to records 1 to 3 after a
        // blank record 0, giving four records, and "Track 1" names T0. Otherwise they go to
        // records 0 to 2, and "Track 1" names T1 in row 2.
        EXPECT_EQ(e.model->GetTrackCount(), firstHasNotes ? 4 : 3);
        EXPECT_EQ(e.model->GetRowCount(), 3);
        // A single-space name is an empty one.
        EXPECT_STREQ(e.model->GetTrackSettings(firstHasNotes ? 3 : 2)->name, "");
        e.model->WriteMidiText(0);
        const std::string text = e.model->GetText();
        const std::string track1 = firstHasNotes ? J("Track 1 1段目 1stName[T0]") : J("Track 1 2段目 1stName[T1]");
        // On failure the text is shown through Cp932ToUtf8, so the message is readable.
        EXPECT_NE(text.find(track1), std::string::npos) << platform::Cp932ToUtf8(text);
        // Rhythm and key lists start at measure 1 with 4/4 and C.
        EXPECT_NE(text.find(J("Rhythm 1小節目 4/4拍子\r\nKey 1小節目 C\r\n")), std::string::npos);
    }
}

TEST(SettingsTextModel, ReadMidiTextWithoutTheStepsStillStartsItsLists)
{
    platform::ScriptedMessages boxes;
    ModelEngine e;  // the engine's own stages: this build cannot lay out
    e.model->ReplaceMidiText("Wheel 3\r\n");
    PrintSettings ps = DefaultPrintSettings();
    // Even when the engine's own stages cannot build a song, the read reports success and still
    // starts the rhythm and key lists with 4/4 and key 7 at measure 0.
    EXPECT_EQ(e.model->ReadMidiText(&ps), 1);
    ASSERT_NE(e.model->FindRhythm(0), nullptr);
    EXPECT_EQ(e.model->FindRhythm(0)->numerator, 4);
    ASSERT_NE(e.model->FindKey(0), nullptr);
    EXPECT_EQ(e.model->FindKey(0)->keyIndex, 7);
    EXPECT_EQ(e.engine.system, nullptr);
}

TEST(SettingsTextSave, ASaveReplacesTheFileAndClearsTheMark)
{
    testutil::TempDir dir;
    ModelEngine e;
    e.engine.textPath = dir.file("song.txt");
    // The file exists before the save, so the test shows that it is replaced and no second file is
    // left.
    testutil::WriteFile(e.engine.textPath, "old");
    FillModel(*e.model);
    e.model->SetModified(1);
    e.model->WriteMidiText(1);
    EXPECT_EQ(e.model->IsModified(), 0);
    EXPECT_EQ(testutil::ReadFile(e.engine.textPath), ExpectedText());  // up to the 0x1A, no NUL
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);  // no temporary file is left
}

TEST(SettingsTextSave, AFailedSaveTellsTheUserAndKeepsTheMark)
{
    testutil::TempDir dir;
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"a folder in the way", dir.file("folder.txt")},
        {"a missing folder", dir.file("missing/song.txt")},
        {"no file name", ""},
    };
    // The folder is made before the loop, so the first case meets a directory where the file
    // should go.
    std::filesystem::create_directory(dir.file("folder.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMessages boxes;
        ModelEngine e;
        e.engine.textPath = c.path;
        FillModel(*e.model);
        e.model->SetModified(1);
        e.model->WriteMidiText(1);
        EXPECT_EQ(e.model->IsModified(), 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        // The message starts with kSaveTextFailed and names the path, so each failing case can be
        // told apart.
        EXPECT_EQ(boxes.shown()[0].text.rfind(kSaveTextFailed, 0), 0u);
        EXPECT_NE(boxes.shown()[0].text.find(c.path), std::string::npos);
        EXPECT_EQ(boxes.shown()[0].caption, "FILE ERROR");
        // The text is regenerated in memory all the same.
        EXPECT_EQ(std::string(e.model->GetText()), ExpectedText());
        // A model still marked as changed asks to be saved when it is let go (see the next test),
        // so the mark is cleared before the case ends.
        e.model->SetModified(0);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.txt")));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(SettingsTextSave, AChangedModelAsksBeforeItGoes)
{
    testutil::TempDir dir;
    for (MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        const std::string path = dir.file(answer == MsgAnswer::Yes ? "yes.txt" : "no.txt");
        platform::ScriptedMessages boxes;
        boxes.answer(answer);
        NScorvexFilenames engine;
        engine.textPath = path;
        auto* model = new NMidiText(&engine);
        engine.SetMidiText(model);
        FillModel(*model);
        model->SetModified(1);
        // Detaching and deleting the changed model shows one question. With Yes the text is
        // written to its path; with No no file is made.
        engine.SetMidiText(nullptr);
        delete model;
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, kAskSaveText + std::string("\n\n") + path); // names its file
        EXPECT_EQ(boxes.shown()[0].caption, path);
        EXPECT_EQ(std::filesystem::exists(path), answer == MsgAnswer::Yes);
        if (answer == MsgAnswer::Yes) {
            EXPECT_EQ(testutil::ReadFile(path), ExpectedText());
        }
    }
}

TEST(SettingsTextModel, TheListsHoldEveryRowWhateverRowsAreShown)
{
    // A track's score window shows one row; its text model must still hold
    // the whole text, or saving it would lose the other rows.
    ModelEngine e;
    texttest::InstallSeedingSteps(e.engine, SongShape{});
    RowMask one{};
    one.set(1);
    // Both the shown-row mask and the working mask are set before the read, so the test can show
    // that a read ignores them and leaves them as they were.
    SetRowMask(&e.engine, &one);
    e.engine.workRowMask.set(7);
    e.model->ReplaceMidiText(J("Track 0 1段目\r\nTrack 1 2段目\r\nWords 1段目 1[a]\r\nWords 2段目 1[b]\r\n").c_str());
    PrintSettings ps = DefaultPrintSettings();
    e.model->ReadMidiText(&ps);
    EXPECT_STREQ(e.model->GetWords(1, 0), "a");
    EXPECT_STREQ(e.model->GetWords(2, 0), "b");
    EXPECT_EQ(e.model->GetTrackSettings(0)->row, 1);
    EXPECT_EQ(e.model->GetTrackSettings(1)->row, 2);
    // The engine's masks are as they were.
    EXPECT_TRUE(GetRowMask(&e.engine)->test(1));
    EXPECT_FALSE(GetRowMask(&e.engine)->test(0));
    EXPECT_TRUE(e.engine.workRowMask.test(7));
}

TEST(SettingsTextWriter, ALineEndInsideATextDoesNotEndTheSettings)
{
    // A lyric taken from a karaoke file may hold a line end: it is written
    // as the engine's line break, and nothing after it is lost.
    ModelEngine e;
    e.model->GetPrintSettings()->saveOptions = 0;
    // The literal is split after "\x1A" because a hex escape takes every hex digit that follows,
    // and "f" would join it. CRLF and a lone LF are each written as "\n", and 0x1A as a space.
    e.model->SetWords(1, 0, "one\r\ntwo\nthree\x1A" "four");
    e.model->SetWords(1, 1, "next");
    e.model->SetMarker(1, 0, "M");
    e.model->WriteMidiText(0);
    const std::string text = e.model->GetText();
    EXPECT_NE(text.find("Words\t" + J("1段目") + "\t1[one\\ntwo\\nthree four] \\\r\n\t\t2[next] \r\n"),
              std::string::npos);

    ModelEngine again;
    texttest::InstallSeedingSteps(again.engine, SongShape{});
    again.model->ReplaceMidiText(text.c_str());
    PrintSettings ps = DefaultPrintSettings();
    again.model->ReadMidiText(&ps);
    // After the read the model holds the escaped line breaks as two characters each; the line end
    // did not cut off the second entry or the Marker line.
    EXPECT_STREQ(again.model->GetWords(1, 0), "one\\ntwo\\nthree four");
    EXPECT_STREQ(again.model->GetWords(1, 1), "next");
    EXPECT_STREQ(again.model->GetMarker(1, 0), "M");
}
