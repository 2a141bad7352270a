// Chord names, lyrics and markers stay with the staff of their track when the
// steps add staff rows above it (a tablature under a guitar staff, the lower
// staff of a split piano): engraved end to end on the recording device, in
// the shaped model, through a print mask, and through the settings text,
// whose rows keep the song's own numbering. And the segno and "to Coda"
// marks over the first staff get their room above it.
#include "enginefixture.h"
#include "stepfixture.h"

#include "engine/model/miditext.h"
#include "engine/draw/glyphs.h"
#include "engine/draw/pagedraw.h"
#include "platform/cp932.h"
#include "platform/recdc.h"
#include "smfbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using smfbuild::Bytes;
using steptest::J;
using steptest::Shaped;

namespace {

enum class Inst { Guitar, GuitarTab, FirstTrackTab, Piano };

// A guitar or a piano, then a voice with a chord name "G" and the lyrics
// "la", "lu" in measures 1 and 2. Guitar: the guitar on track 1 after a
// conductor track (GuitarTab: with "TAB6" in the file); FirstTrackTab: the
// guitar with "TAB6" is the first track itself; Piano: the piano on track 1,
// split at middle C.
Bytes InstrumentAndVoice(Inst kind)
{
    smfbuild::Track conductor, inst, voice;
    conductor.meter(0, 4, 4);
    if (kind == Inst::Piano) {
        inst.name("Piano").text(0, "Piano").text(0, "Split60");
        for (int i = 0; i < 8; ++i)
            inst.note(static_cast<uint32_t>(i * 480), 0, i % 2 ? 48 : 72, 100, 480);
    } else {
        // On the first track the name is the song's title.
        inst.name("Guitar").text(0, "Guitar");
        if (kind != Inst::Guitar)
            inst.text(0, "TAB6");
        for (int i = 0; i < 8; ++i)
            inst.note(static_cast<uint32_t>(i * 480), 0, 52 + i, 100, 480);
    }
    voice.name("Voice").text(0, "G");
    voice.note(0, 1, 67, 100, 1920).lyric(0, "la");
    voice.note(1920, 1, 69, 100, 1920).lyric(1920, "lu");
    if (kind == Inst::FirstTrackTab) {
        inst.meter(0, 4, 4);
        return smfbuild::File(1, 480, {inst, voice});
    }
    return smfbuild::File(1, 480, {conductor, inst, voice});
}

// The A4 engine, engraving page 1.
struct Bench : enginetest::A4Engine {
    // Lays the text out as a score window does and draws page 1.
    void engrave()
    {
        const std::string text = engine.GetMidiText()->GetText();
        ASSERT_EQ(engine.CalcPage(&dc, &settings, text.c_str()), 1);
        dc.clear();
        engine.PrintPage(&dc, 1, 0, 0);
    }

    std::string text() { return platform::Cp932ToUtf8(engine.GetMidiText()->GetText()); }
};

struct Staff {
    int top, bottom, lines;
};

// The staves drawn on the device, from the top: runs of long horizontal
// lines at most 30 units apart.
std::vector<Staff> Staves(const platform::RecordingDC& dc)
{
    std::vector<int> ys;
    for (const auto& r : dc.recordsOf("line")) {
        const int x1 = r.args[0], y1 = r.args[1], x2 = r.args[2], y2 = r.args[3];
        if (y1 == y2 && std::abs(x2 - x1) > 1000)
            ys.push_back(y1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Staff> staves;
    for (int y : ys) {
        if (staves.empty() || y - staves.back().bottom > 30)
            staves.push_back({y, y, 1});
        else {
            staves.back().bottom = y;
            ++staves.back().lines;
        }
    }
    return staves;
}

// The staff a text belongs to: for a lyric the nearest staff above it, for a
// chord name the nearest below it; -1 when there is none.
int StaffOfLyric(const std::vector<Staff>& staves, int y)
{
    int found = -1;
    for (size_t i = 0; i < staves.size(); ++i)
        if (staves[i].bottom < y)
            found = static_cast<int>(i);
    return found;
}

int StaffOfChord(const std::vector<Staff>& staves, int y)
{
    for (size_t i = 0; i < staves.size(); ++i)
        if (staves[i].top > y)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> TextYs(const platform::RecordingDC& dc, const std::string& text)
{
    std::vector<int> ys;
    for (const auto& r : dc.recordsOf("text"))
        if (r.text == text)
            ys.push_back(r.args[1]);
    return ys;
}

} // namespace

// ---------------------------------------------------------------------------
// End to end on the recording device

TEST(TextRowsEngrave, TextsOfATrackStayOnItsStaffUnderAddedRows)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* lines;
        std::vector<int> staffLines;  // the staves expected, from the top
    } cases[] = {
        {"tablature from the settings text", InstrumentAndVoice(Inst::Guitar), "Track 1 1段目 TAB6\r\n", {5, 6, 5}},
        {"tablature from the file", InstrumentAndVoice(Inst::GuitarTab), "", {5, 6, 5}},
        {"tablature of the first track, from the file", InstrumentAndVoice(Inst::FirstTrackTab), "", {5, 6, 5}},
        {"piano split", InstrumentAndVoice(Inst::Piano), "", {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.load(c.song, c.lines);
        b.engrave();
        const std::vector<Staff> staves = Staves(b.dc);
        std::vector<int> lines;
        for (const Staff& s : staves)
            lines.push_back(s.lines);
        ASSERT_EQ(lines, c.staffLines);
        // The voice is the third staff: its lyrics under it, its chord name
        // over it.
        for (const char* syllable : {"la", "lu"}) {
            const std::vector<int> ys = TextYs(b.dc, syllable);
            ASSERT_EQ(ys.size(), 1u) << syllable;
            EXPECT_EQ(StaffOfLyric(staves, ys[0]), 2) << syllable;
        }
        const std::vector<int> chord = TextYs(b.dc, "G");
        ASSERT_EQ(chord.size(), 1u);
        EXPECT_EQ(StaffOfChord(staves, chord[0]), 2);
        // The hit rectangles give the text's row in the settings text: the
        // voice's own row 2 (1 from 0), whatever was added above it.
        int left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(GetWordsRect(&b.engine, 1, 1, 1, &left, &top, &right, &bottom));
        EXPECT_GT(top, staves[2].bottom);
        int row = -1, measure = -1;
        EXPECT_EQ(HitTestWordsRect(&b.engine, (left + right) / 2, (top + bottom) / 2, &row, &measure), 1);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(measure, 1);
        // The text keeps the song's rows: the voice and its words on row 2.
        const std::string text = b.text();
        EXPECT_NE(text.find("Track 2 2段目"), std::string::npos) << text;
        EXPECT_NE(text.find("Words\t2段目\t1[;la]"), std::string::npos) << text;
        EXPECT_NE(text.find("ChordName\t2段目\t1[G]"), std::string::npos) << text;
    }
}

// ---------------------------------------------------------------------------
// The shaped model

namespace {

// Conductor; guitar; piano split at middle C; voice; one note each.
Bytes GuitarPianoVoice()
{
    smfbuild::Track conductor, guitar, piano, voice;
    conductor.meter(0, 4, 4);
    guitar.name("Guitar").note(0, 0, 52, 100, 480);
    piano.name("Piano").text(0, "Split60").note(0, 1, 72, 100, 480).note(0, 1, 48, 100, 480);
    voice.name("Voice").note(0, 2, 67, 100, 480);
    return smfbuild::File(1, 480, {conductor, guitar, piano, voice});
}

// "kind:text" of every text of measure 0 on a row, in list order.
std::string TextsOn(SVX_ENGN* e, int row)
{
    std::string out;
    const Measure* m = GetMeasure(e, 0);
    const std::pair<char, MeasureText*> lists[] = {{'m', m->markers}, {'c', m->chords}, {'w', m->lyrics}};
    for (const auto& [kind, head] : lists)
        for (const MeasureText* t = head; t; t = t->next)
            if (t->row == row)
                out += std::string(out.empty() ? "" : " ") + kind + ':' + (t->text ? t->text : "");
    return out;
}

} // namespace

TEST(TextRowsSteps, EveryAddedRowMovesTheTextsBelowIt)
{
    // Song rows: guitar 1 (with its tablature), piano 2 (split in two
    // staves), voice 3. Laid out: guitar 0, tablature 1, piano 2 and 3,
    // voice 4.
    Shaped s(GuitarPianoVoice(), "Track 1 1段目 TAB6\r\nTrack 2 2段目 PIANO\r\nTrack 3 3段目\r\n"
                                 "Words 1段目 1[g]\r\nChordName 1段目 1[G7]\r\n"
                                 "Words 2段目 1[p]\r\nMarker 2段目 1[Intro]\r\n"
                                 "Words 3段目 1[v]\r\nChordName 3段目 1[C]\r\nMarker 3段目 1[Verse]\r\n");
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(GetDanCount(&s.engine), 5);
    EXPECT_EQ(s.track(1)->dan_no, 0);
    EXPECT_EQ(s.track(2)->dan_no, 2);
    EXPECT_EQ(s.track(3)->dan_no, 4);
    EXPECT_EQ(s.row(1)->GFCT, 'T');
    EXPECT_EQ(s.row(3)->GFCT, 'F');
    const std::string expected[] = {"c:G7 w:g", "", "m:Intro w:p", "", "m:Verse c:C w:v"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(TextsOn(&s.engine, row), expected[row]) << "row " << row;
    // Each row laid out in the song's own numbering; an added row gives the
    // row it was added under.
    const int own[] = {0, 0, 1, 1, 2};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(RowWithoutAddedRows(&s.engine, row), own[row]) << "row " << row;
    steptest::ExpectSound(&s.engine);
}

TEST(TextRowsSteps, WithoutAddedRowsTheTextsKeepTheirRows)
{
    // The same song, the piano not split and no tablature: nothing moves.
    Shaped s(GuitarPianoVoice(), "Track 1 1段目\r\nTrack 2 2段目\r\nTrack 3 3段目\r\n"
                                 "Words 1段目 1[g]\r\nWords 2段目 1[p]\r\nWords 3段目 1[v]\r\n");
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(GetDanCount(&s.engine), 3);
    const std::string expected[] = {"w:g", "w:p", "w:v"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(TextsOn(&s.engine, row), expected[row]) << "row " << row;
        EXPECT_EQ(RowWithoutAddedRows(&s.engine, row), row);
    }
}

TEST(TextRowsSteps, APrintMaskSelectsTextsByTheSongsRows)
{
    // Song rows: guitar 1 with a tablature, piano 2 (not printed), voice 3.
    // Printed: guitar 0, tablature 1, voice 2; the voice's words with it.
    Shaped s(GuitarPianoVoice(), "Track 1 1段目 TAB6\r\nTrack 2 2段目\r\nTrack 3 3段目\r\n"
                                 "Words 1段目 1[g]\r\nWords 2段目 1[p]\r\nWords 3段目 1[v]\r\n");
    RowMask mask{};
    mask.set(0);
    mask.set(2);
    SetRowMask(&s.engine, &mask);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.track(1)->dan_no, 0);
    EXPECT_EQ(s.track(2)->dan_no, -1);
    EXPECT_EQ(s.track(3)->dan_no, 2);
    const std::string expected[] = {"w:g", "", "w:v"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(TextsOn(&s.engine, row), expected[row]) << "row " << row;
    EXPECT_EQ(GetLyricText(&s.engine, 3, 0), nullptr);  // the piano's words are not printed
    // A hit rectangle names the song's own row: the voice is row 3 (2 from 0),
    // the tablature belongs to the guitar's row.
    AddWordsRect(&s.engine, 1, 2, 0, 0, 100, 50, 10);
    AddWordsRect(&s.engine, 1, 1, 1, 0, 100, 50, 10);
    std::vector<int> rows;
    for (const NWordsRect* r = s.engine.wordsRects[0]; r; r = r->next)
        rows.push_back(r->row);
    EXPECT_EQ(rows, (std::vector<int>{2, 0}));
}

TEST(TextRowsMask, TheLayoutKeepsTheRowEachTrackHasBeforeTheMask)
{
    // Song rows by the text: A on 1段目, B on 3段目 (2段目 left empty), C
    // (controllers only) on none; the conductor has no notes. A track's
    // window selects the row the layout gave its track, whatever the mask
    // of that layout showed.
    Bench b;
    smfbuild::Track conductor, a, bb, c;
    conductor.meter(0, 4, 4);
    a.name("A").note(0, 0, 67, 100, 1920);
    bb.name("B").note(0, 1, 60, 100, 1920);
    c.name("C").control(0, 2, 7, 100);
    b.load(smfbuild::File(1, 480, {conductor, a, bb, c}), "Track 2 3段目\r\nTrack 3 0段目\r\n");
    int row = 99;
    EXPECT_FALSE(GetTrackSongRow(&b.engine, 1, &row)) << "no layout yet";
    struct Case {
        const char* name;
        int maskRow; // -1: no mask
        size_t staves;
    } cases[] = {{"every row", -1, 0}, {"B's row", 2, 1}, {"A's row", 0, 1}, {"a row no track is on", 63, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RowMask mask{};
        mask.set(k.maskRow);
        SetRowMask(&b.engine, &mask);
        b.engrave();
        const int expected[] = {-1, 0, 2, -1, -1}; // conductor, A, B, C, no such track
        for (int track = 0; track < 5; ++track) {
            ASSERT_TRUE(GetTrackSongRow(&b.engine, track, &row));
            EXPECT_EQ(row, expected[track]) << "track " << track;
        }
        if (k.maskRow >= 0) {
            EXPECT_EQ(Staves(b.dc).size(), k.staves);
        }
    }
}

// ---------------------------------------------------------------------------
// The settings text

TEST(TextRowsText, TheTextKeepsTheSongsRowsThroughEveryRead)
{
    Bench b;
    smfbuild::Track conductor, guitar, voice;
    conductor.meter(0, 4, 4);
    guitar.name("Guitar").note(0, 0, 52, 100, 480);
    voice.name("Voice").note(0, 1, 67, 100, 480);
    b.load(smfbuild::File(1, 480, {conductor, guitar, voice}),
           "Track 1 1段目 TAB6\r\nWords 1段目 1[g]\r\nWords 2段目 1[v]\r\nChordName 2段目 1[C]\r\nMarker 2段目 1[m]\r\n");
    NMidiText* model = b.engine.GetMidiText();
    std::string texts[2];
    for (std::string& text : texts) {
        PrintSettings ps = b.settings;
        model->ReadMidiText(&ps);
        model->WriteMidiText(0);
        text = b.text();
    }
    EXPECT_EQ(texts[0], texts[1]);
    for (const char* line : {"Track 1 1段目", "Track 2 2段目", "ChordName\t2段目\t1[C]", "Words\t1段目\t1[g]",
                             "Words\t2段目\t1[v]", "Marker\t2段目\t1[m]"})
        EXPECT_NE(texts[0].find(line), std::string::npos) << line << "\n" << texts[0];
    EXPECT_EQ(texts[0].find("3段目"), std::string::npos) << texts[0];
    // And a layout of that text still shows the voice's texts on its staff.
    b.engrave();
    const std::vector<Staff> staves = Staves(b.dc);
    ASSERT_EQ(staves.size(), 3u);
    const std::vector<int> v = TextYs(b.dc, "v");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(StaffOfLyric(staves, v[0]), 2);
}

// ---------------------------------------------------------------------------
// Segno and "to Coda"

TEST(TextRowsMarks, TheSegnoAndToCodaMarksStandUnderTheMeasureNumbers)
{
    // Measures 2 and 3 are played again after measure 4; measure 2 carries
    // the segno, measure 3 ends with "to Coda". The notes stay in the staff,
    // so only the marks need room above it.
    smfbuild::Track conductor, flute;
    conductor.meter(0, 4, 4);
    flute.name("Flute");
    for (int i = 0; i < 32; ++i)
        flute.note(static_cast<uint32_t>(i * 480), 0, 64 + i % 4, 100, 480);
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "with the marks" : "without them");
        Bench b;
        b.load(smfbuild::File(1, 480, {conductor, flute}), marks ? "Coda 2,3,5,7\r\n" : "");
        b.settings.measureNumbers = 1;
        b.engrave();
        const std::vector<Staff> staves = Staves(b.dc);
        ASSERT_FALSE(staves.empty());
        const int top = staves[0].top;
        // The measure numbers of the first row: "2" over the segno, "4"
        // next to "to Coda".
        for (const char* number : {"2", "4"}) {
            const auto texts = b.dc.recordsOf("text");
            auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& r) { return r.text == number; });
            ASSERT_NE(it, texts.end()) << number;
            const int bottom = it->args[1] + platform::RecordingDC::EmHeight(it->state.font);
            if (marks)
                EXPECT_LE(bottom, top - 20 - std::max(GlyphHeight(&b.engine, GLYPH_SEGNO),
                                                      GlyphHeight(&b.engine, GLYPH_TO_CODA)))
                    << number;
            else
                EXPECT_EQ(bottom, top - 40) << number;  // two intervals above the staff, as always
        }
    }
}
