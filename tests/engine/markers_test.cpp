// Markers of a MIDI file: every one of a measure is kept, in the settings
// text the program writes, and stands on the note of the first staff at its
// tick; markers written into the text by hand or in the score window read
// back and show alike; what a measure's text cannot hold is said.
#include "drawntexts.h"
#include "enginefixture.h"

#include "engine/draw/pagedraw.h"
#include "engine/model/leftout.h"
#include "engine/model/miditext.h"
#include "engine/read/smfread.h"
#include "platform/recdc.h"
#include "smfbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using smfbuild::Bytes;

namespace {

using Markers = std::vector<std::pair<uint32_t, std::string>>;

// A conductor track with the markers, then a melody in quarter notes over
// `measures` bars of 4/4, except that the second measure starts with an
// eighth rest and goes on in eighths; each note of the melody has the lyric
// "la".
Bytes SongWithMarkers(const Markers& markers, int measures = 2)
{
    smfbuild::Track conductor, melody;
    conductor.meter(0, 4, 4);
    for (const auto& [tick, text] : markers)
        conductor.marker(tick, text);
    melody.name("Melody");
    for (int m = 0; m < measures; ++m) {
        const uint32_t bar = static_cast<uint32_t>(m) * 1920;
        if (m == 1) {
            for (uint32_t t = 240; t < 1920; t += 240)
                melody.note(bar + t, 0, 62, 100, 240).lyric(bar + t, "la");
            continue;
        }
        for (uint32_t t = 0; t < 1920; t += 480)
            melody.note(bar + t, 0, 60 + static_cast<int>(t / 480), 100, 480).lyric(bar + t, "la");
    }
    return smfbuild::File(1, 480, {conductor, melody});
}

// Line k (from 0) of a memo of 28 bytes a line.
std::string MemoLine(int k)
{
    char line[32];
    std::snprintf(line, sizeof line, "Memo line %02d of this song...", k);
    return line;
}

// The twelve lines of a memo at the song's start, as a sequence song's memo
// comes into a MIDI file, then the other markers.
Markers Memo(const Markers& others = {})
{
    Markers out;
    for (int k = 0; k < 12; ++k)
        out.emplace_back(0, MemoLine(k));
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

// The text of the memo's measure: its lines, the last with `beats` (the
// other markers of the measure) after it.
std::string MemoText(const std::string& beats)
{
    std::string text;
    for (int k = 0; k < 12; ++k)
        text += (k ? "\\n" : "") + MemoLine(k);
    return text + beats;
}

struct Engine : enginetest::A4Engine {
    // Reads the text's lists, as a score window does when it opens a song.
    void readLists() { engine.CalcPage(nullptr, &settings, nullptr); }
    // Lays the song out with the text the engine holds and draws page 1.
    void engrave()
    {
        const std::string text = engine.GetMidiText()->GetText();
        ASSERT_EQ(engine.CalcPage(&dc, &settings, text.c_str()), 1);
        dc.clear();
        engine.PrintPage(&dc, 1, 0, 0);
    }
    // The texts of the page drawn, each checked to stand on the page, within
    // the staves and apart; the page drawn said nothing and left nothing out.
    std::vector<enginetest::TextBox> textsOnThePage(const std::vector<enginetest::StaffLine>& staffLines)
    {
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_FALSE(LimitLeftOut(&engine));
        const PrintSettings& st = engine.system->song->settings;
        const int pageLeft = st.leftMargin, pageRight = pageLeft + static_cast<int>(engine.system->pageWidth);
        std::vector<enginetest::TextBox> texts = enginetest::TextBoxes(dc);
        enginetest::ExpectTextsOnThePageAndApart(texts, staffLines, pageLeft, pageRight);
        return texts;
    }
    // The marker of the first staff in the text's lists.
    std::string marker(int measure) { return engine.GetMidiText()->GetMarker(1, measure); }
    // The middle of a text drawn (left-aligned, of one-byte letters).
    static int centre(const platform::DcRecord& r)
    {
        return r.args[0] + platform::RecordingDC::SingleWidth(r.state.font) * static_cast<int>(r.text.size()) / 2;
    }
    // The texts drawn with that text, left to right.
    std::vector<platform::DcRecord> drawn(const std::string& text) const
    {
        std::vector<platform::DcRecord> out;
        for (const platform::DcRecord& r : dc.recordsOf("text"))
            if (r.text == text)
                out.push_back(r);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.args[0] < b.args[0]; });
        return out;
    }
};

} // namespace

TEST(FileMarkers, EveryMarkerOfAMeasureIsKeptOnTheNoteAtItsTick)
{
    // Measure 1 has quarter notes on the beats; measure 2 an eighth rest,
    // then eighths. A marker after the first takes a ";" for the measure's
    // first note and one for each note start before its own; markers at one
    // tick go on lines of their own ("\n"), on the same note, the last of
    // them on the last line with the markers of the other ticks; a marker's
    // own separator is a character of it; the blanks a marker ends with are
    // not kept.
    struct Case {
        const char* what;
        Markers markers;
        std::string first;  // the text of measure 1
        std::string second; // of measure 2
    } cases[] = {
        {"one on each beat", {{0, "A"}, {480, "B"}, {960, "C"}, {1440, "D"}}, "A;;B;C;D", ""},
        {"one on the third beat alone", {{960, "Fine"}}, ";;;Fine", ""},
        {"two at one tick", {{0, "Intro"}, {0, "A"}, {480, "B"}}, "Intro\\nA;;B", ""},
        {"three at one tick after the first note",
         {{0, "A"}, {480, "B1"}, {480, "B2"}, {480, "B3"}, {960, "C"}},
         ";;B1\\n;;B2\\nA;;B3;C",
         ""},
        {"two at one tick after a rest", {{1920 + 720, "Y1"}, {1920 + 720, "Y2"}}, "", ";;;Y1\\n;;;Y2"},
        {"between two notes: on the next one", {{0, "A"}, {240, "B"}}, "A;;B", ""},
        {"over the rest a measure starts with, then on the third eighth",
         {{1920, "X"}, {1920 + 720, "Y"}},
         "",
         "X;;;Y"},
        {"after the last note: past it", {{1920 + 1800, "Z"}}, "", ";;;;;;;;Z"},
        {"one holding a separator, a character of its own", {{0, "A|B"}, {960, "C"}, {960, "D"}},
         ";;;C\\nA\\|B;;;D", ""},
        {"padded with blanks, or blank throughout (memo lines of a converted file)",
         {{0, "Intro     "}, {0, "          "}, {480, "B  "}},
         "Intro;;B",
         ""},
        {"in the order of their ticks across the measures", {{1920, "2"}, {0, "1"}}, "1", "2"},
        {"a memo of twelve lines at the song's start, and a marker on the second beat",
         Memo(Markers{{480, "Verse"}}), MemoText(";;Verse"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        e.load(SongWithMarkers(c.markers));
        e.readLists();
        EXPECT_EQ(e.marker(0), c.first);
        EXPECT_EQ(e.marker(1), c.second);
        EXPECT_TRUE(e.boxes.shown().empty());
    }
}

TEST(FileMarkers, EveryMarkerIsDrawnOverItsNoteAndInItsMeasuresHitRectangle)
{
    // Four markers a measure, each on a beat of the quarter notes of
    // measures 1 and 3 (and 2, whose eighths start after a rest).
    Markers markers;
    for (int m = 0; m < 3; ++m)
        for (int beat = 0; beat < 4; ++beat)
            markers.emplace_back(m * 1920 + beat * 480, std::to_string(m + 1) + std::string(1, 'a' + beat));
    Engine e;
    e.load(SongWithMarkers(markers, 3));
    e.engrave();
    std::vector<int> lyrics; // the middles of the lyrics, one on each note
    for (const platform::DcRecord& r : e.drawn("la"))
        lyrics.push_back(Engine::centre(r));
    ASSERT_EQ(lyrics.size(), 4u + 7u + 4u);
    // The lyric of each beat's note, by measure (the second measure's notes
    // are eighths after an eighth rest).
    const size_t beatLyric[3][4] = {{0, 1, 2, 3}, {4, 5, 7, 9}, {11, 12, 13, 14}};
    for (int m = 0; m < 3; ++m) {
        int left = -1;
        for (int beat = 0; beat < 4; ++beat) {
            SCOPED_TRACE("measure " + std::to_string(m + 1) + " beat " + std::to_string(beat + 1));
            const std::vector<platform::DcRecord> at = e.drawn(std::to_string(m + 1) + std::string(1, 'a' + beat));
            ASSERT_EQ(at.size(), 1u) << "drawn once";
            const int x = at[0].args[0];
            EXPECT_GT(x, left) << "left to right";
            left = x;
            // A marker of one or two letters stands centred on its note, as
            // the lyric does; the first stays at the measure's start.
            if (beat > 0) {
                EXPECT_NEAR(Engine::centre(at[0]), lyrics[beatLyric[m][beat]], 2);
            }
            // A click on it finds the marker of its measure.
            int row = -1, measure = -1;
            EXPECT_EQ(HitTestWordsRect(&e.engine, x + 5, at[0].args[1] + 5, &row, &measure), kWordsRectMarker);
            EXPECT_EQ(measure, m);
            EXPECT_EQ(row, 0);
        }
    }
}

TEST(FileMarkers, MarkersWrittenIntoTheTextReadBackAndStandOnTheirNotes)
{
    // What the score window's marker entry stores (a TAB shown as ">" is
    // stored as a TAB) and a line of the settings text written by hand.
    struct Case {
        const char* what;
        const char* stored;  // SetMarker's text; null: the line instead
        const char* line;
    } cases[] = {
        {"entered in the score window", "p;;q;r\ts", nullptr},
        {"written in the settings text", nullptr, "Marker 1段目 1[p;;q;r\ts]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        e.load(SongWithMarkers({}), c.line ? c.line : "");
        e.readLists();
        if (c.stored) {
            e.engine.GetMidiText()->SetMarker(1, 0, c.stored);
            e.engine.GetMidiText()->WriteMidiText(0);
        }
        e.engrave();
        EXPECT_EQ(e.marker(0), "p;;q;r\ts");
        std::vector<platform::DcRecord> pieces;
        for (const char* text : {"p", "q", "r", "s"}) {
            const std::vector<platform::DcRecord> at = e.drawn(text);
            ASSERT_EQ(at.size(), 1u) << text;
            pieces.push_back(at[0]);
        }
        const std::vector<platform::DcRecord> lyrics = e.drawn("la");
        ASSERT_GE(lyrics.size(), 4u);
        EXPECT_LT(pieces[0].args[0], pieces[1].args[0]);
        for (size_t k = 1; k < 4; ++k)
            EXPECT_NEAR(Engine::centre(pieces[k]), Engine::centre(lyrics[k]), 2) << pieces[k].text;
    }
}

TEST(FileMarkers, AMemoAndMarkersOfAnyLengthTheTextHoldsReadBackFromTheSettingsTextWhole)
{
    // A song's memo, read from the MIDI file when the program first opens
    // the song, goes into the settings text written for it; the next opening
    // reads it from there, line by line. So does a marker of more than 255
    // bytes stored in the score window.
    const std::string memo = MemoText(";;Verse");
    std::string stored;
    for (int k = 0; stored.size() < 600; ++k)
        stored += (k ? ";" : "") + std::string("stored-") + std::to_string(k);
    Engine first;
    first.image = SongWithMarkers(Memo({{480, "Verse"}}));
    const char* written = first.engine.LoadFile(first.home.file("song.mid").c_str(), &first.settings, nullptr,
                                                first.image.data(), static_cast<long>(first.image.size()));
    ASSERT_NE(written, nullptr);
    EXPECT_NE(std::string(written).find("Marker\t1" + enginetest::J("段目") + "\t1[" + memo + "] "),
              std::string::npos)
        << written;
    EXPECT_FALSE(LimitLeftOut(&first.engine));
    first.readLists();
    first.engine.GetMidiText()->SetMarker(1, 1, stored.c_str());
    first.engine.GetMidiText()->WriteMidiText(0);
    const std::string text = first.engine.GetMidiText()->GetText();

    Engine next;
    next.image = first.image;
    ASSERT_NE(next.engine.LoadFile(next.home.file("song.mid").c_str(), &next.settings, text.c_str(),
                                   next.image.data(), static_cast<long>(next.image.size())),
              nullptr);
    next.readLists();
    EXPECT_EQ(next.marker(0), memo);
    EXPECT_EQ(next.marker(1), stored);
    EXPECT_FALSE(LimitLeftOut(&next.engine));
    EXPECT_TRUE(first.boxes.shown().empty());
    EXPECT_TRUE(next.boxes.shown().empty());
}

TEST(FileMarkers, MarkersBeyondWhatTheirMeasuresTextHoldsAreSaidToBeLeftOut)
{
    // Eight markers of 200 letters on the first beat, more than any song's
    // memo and markers need: as many as fit in the measure's text, each on
    // a line of its own, are kept, whole.
    Markers markers;
    for (int k = 0; k < 8; ++k)
        markers.emplace_back(0, std::string(200, static_cast<char>('a' + k)));
    Engine e;
    // Loaded once, as the program opens a song: its text is made from it.
    e.image = SongWithMarkers(markers);
    ASSERT_NE(e.engine.LoadFile(e.home.file("song.mid").c_str(), &e.settings, nullptr, e.image.data(),
                                static_cast<long>(e.image.size())),
              nullptr);
    EXPECT_TRUE(LimitLeftOut(&e.engine)) << "the song's reading left them out";
    e.readLists();
    std::string kept;
    for (int k = 0; k < 5; ++k)
        kept += (k ? "\\n" : "") + std::string(200, static_cast<char>('a' + k));
    EXPECT_EQ(e.marker(0), kept);
    ASSERT_EQ(e.boxes.shown().size(), 1u);
    EXPECT_NE(e.boxes.shown()[0].text.find("3 markers are left out, the first in measure 1"), std::string::npos)
        << e.boxes.shown()[0].text;
    EXPECT_TRUE(LimitLeftOut(&e.engine)) << "nor does a reading of the text bring them back";
}

TEST(FileMarkers, AMarkerOfARepeatedMeasureIsFoundUnderItsRepeatsOfTheLayoutDrawn)
{
    // Measure 3 shows measure 1 again: the marker's hit rectangle is stacked
    // for it, one text height lower. Another repeat in the text, laid out
    // again, is found there instead.
    Engine e;
    e.load(SongWithMarkers({{0, "Intro"}}, 6), "Repeat 1,1,3,3\r\n");
    e.engrave();
    int left = 0, bottom = 0;
    ASSERT_TRUE(GetWordsRect(&e.engine, kWordsRectMarker, 0, 0, &left, nullptr, nullptr, &bottom));
    int row = -1, measure = -1;
    EXPECT_EQ(HitTestWordsRect(&e.engine, left + 1, bottom + 1, &row, &measure), kWordsRectMarker);
    EXPECT_EQ(measure, 2);

    std::string text = e.engine.GetMidiText()->GetText();
    const size_t at = text.find("Repeat 1,1,3,3");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 14, "Repeat 1,1,5,5");
    ASSERT_EQ(e.engine.CalcPage(&e.dc, &e.settings, text.c_str()), 1);
    e.engine.PrintPage(&e.dc, 1, 0, 0);
    EXPECT_EQ(HitTestWordsRect(&e.engine, left + 1, bottom + 1, &row, &measure), kWordsRectMarker);
    EXPECT_EQ(measure, 4);
}

TEST(FileMarkers, MarkersStayOnThePageApartFromTheTempoTheMeasureNumbersAndEachOther)
{
    // A sequence song's memo (twelve lines at its start), markers on the
    // beats, a marker wider than the staves, and more markers than eighth
    // notes have room for, under a tempo mark (word and number) and measure
    // numbers. On the drawn page every text lies within the page and the
    // staves' width, crosses no staff line and keeps at least a space (of
    // the font of the one on the left) from every text beside it that shares
    // its height; every word of the markers is drawn, each memo line whole
    // and on a line of its own, and nothing is said to be left out.
    const char* const names[4] = {"Intro", "Verse", "Bridge", "Chorus"};
    Markers beats;
    for (int m = 0; m < 4; ++m)
        for (int b = 0; b < 4; ++b)
            beats.emplace_back(m * 1920 + b * 480, names[b]);
    Markers eighths;
    for (int e = 0; e < 16; ++e)
        eighths.emplace_back(e * 240, names[e % 4]);
    std::string wide;
    for (int k = 0; wide.size() < 400; ++k)
        wide += (k ? " word" : "word") + std::to_string(k);
    struct Case {
        const char* what;
        Markers markers;
        const char* lines; // of the settings text
        bool memoWhole;    // each memo line a text of its own
    } cases[] = {
        {"a memo under a tempo word", Memo(), "", true},
        {"a memo and a marker on every beat under the tempo word and number, every measure numbered",
         Memo(beats), "テンポ\t3\n小節番号\t1\n", true},
        {"a marker wider than the staves", {{0, wide}}, "テンポ\t3\n小節番号\t1\n", false},
        {"a marker on every eighth note", eighths, "テンポ\t2\n小節番号\t1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        e.load(SongWithMarkers(c.markers, 8), c.lines);
        e.engrave();
        const std::vector<enginetest::StaffLine> staffLines = enginetest::StaffLines(e.dc);
        ASSERT_FALSE(staffLines.empty());
        const std::vector<enginetest::TextBox> texts = e.textsOnThePage(staffLines);
        std::multiset<std::string> words;
        for (const enginetest::TextBox& t : texts) {
            std::string word;
            for (const char ch : t.text + " ") {
                if (ch != ' ') {
                    word += ch;
                } else if (!word.empty()) {
                    words.insert(word);
                    word.clear();
                }
            }
        }
        std::multiset<std::string> markerWords;
        for (const auto& [tick, text] : c.markers) {
            std::string word;
            for (const char ch : text + " ") {
                if (ch != ' ') {
                    word += ch;
                } else if (!word.empty()) {
                    markerWords.insert(word);
                    word.clear();
                }
            }
        }
        for (const std::string& word : std::set<std::string>(markerWords.begin(), markerWords.end()))
            EXPECT_GE(words.count(word), markerWords.count(word)) << "'" << word << "' drawn";
        if (c.memoWhole) {
            std::set<int> tops;
            for (int k = 0; k < 12; ++k) {
                const std::vector<platform::DcRecord> at = e.drawn(MemoLine(k));
                ASSERT_EQ(at.size(), 1u) << MemoLine(k);
                tops.insert(at[0].args[1]);
                // A click on the memo finds the marker of measure 1.
                if (k == 0) {
                    int row = -1, measure = -1;
                    EXPECT_EQ(HitTestWordsRect(&e.engine, at[0].args[0] + 5, at[0].args[1] + 5, &row, &measure),
                              kWordsRectMarker);
                    EXPECT_EQ(measure, 0);
                }
            }
            EXPECT_EQ(tops.size(), 12u) << "a line each";
        }
    }
}

namespace {

// A melody of quarter notes, each with the lyric "la", over `measures` bars
// of 4/4, and a marker on every beat named by its measure and beat ("10b2"),
// but that the marker on `beat` (from 0) of `measure` (from 0) is `text`;
// with `alongside`, `text` comes at that tick besides the beat's own marker.
Bytes SongWithALongMarker(const std::string& text, int measure, int beat, bool alongside = false, int measures = 16)
{
    smfbuild::Track conductor, melody;
    conductor.meter(0, 4, 4);
    for (int m = 0; m < measures; ++m) {
        for (int b = 0; b < 4; ++b) {
            const auto tick = static_cast<uint32_t>(m * 1920 + b * 480);
            if (m == measure && b == beat)
                conductor.marker(tick, text);
            if (m != measure || b != beat || alongside)
                conductor.marker(tick, std::to_string(m + 1) + "b" + std::to_string(b + 1));
        }
    }
    melody.name("Melody");
    for (int m = 0; m < measures; ++m)
        for (int b = 0; b < 4; ++b) {
            const auto tick = static_cast<uint32_t>(m * 1920 + b * 480);
            melody.note(tick, 0, 60 + b, 100, 480).lyric(tick, "la");
        }
    return smfbuild::File(1, 480, {conductor, melody});
}

// The text without its blanks.
std::string Unblanked(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

TEST(FileMarkers, ALongMarkerStartsAtItsBeatFoldsWithinTheStavesAndItsMeasuresMarkersStayWithTheRow)
{
    // A marker of 200 characters among markers on every beat: of words or
    // of one run of letters, on a measure's first beat or its third, alone
    // at its tick or besides the beat's own marker. It starts where a
    // marker of its beat starts in the other measures (by its note, not
    // over the clef), folds within the staves and keeps off their lines;
    // every character of it is drawn; the markers of its measure stand as
    // close to their row as those of the other measures.
    std::string words, letters;
    for (int k = 0; words.size() < 200; ++k)
        words += (k ? " w" : "w") + std::to_string(k);
    words.resize(200);
    if (words.back() == ' ')
        words.back() = 'x';
    for (int k = 0; k < 200; ++k)
        letters += static_cast<char>('a' + k % 26);
    struct Case {
        const char* what;
        const std::string& text;
        int beat;
        bool alongside;
    } cases[] = {
        {"of words on the first beat", words, 0, false},
        {"of letters on the first beat", letters, 0, false},
        {"of words on the third beat", words, 2, false},
        {"of letters on the first beat besides its beat's marker", letters, 0, true},
    };
    const int measure = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        e.load(SongWithALongMarker(c.text, measure, c.beat, c.alongside));
        e.engrave();
        const std::vector<enginetest::StaffLine> staffLines = enginetest::StaffLines(e.dc);
        ASSERT_FALSE(staffLines.empty());
        const std::vector<enginetest::TextBox> texts = e.textsOnThePage(staffLines);

        // The lyrics, one on each note, in the order of the notes (rows top
        // to bottom, each left to right).
        std::vector<platform::DcRecord> lyrics = e.drawn("la");
        ASSERT_EQ(lyrics.size(), 64u);
        std::sort(lyrics.begin(), lyrics.end(), [](const auto& a, const auto& b) {
            return std::tie(a.args[1], a.args[0]) < std::tie(b.args[1], b.args[0]);
        });
        // The top of the staff under a text: the first staff line below it.
        auto staffUnder = [&](int y) {
            int under = INT_MAX;
            for (const enginetest::StaffLine& l : staffLines)
                if (l.y > y)
                    under = std::min(under, l.y);
            return under;
        };
        // Where each beat's marker starts from its note's lyric's middle
        // (within a unit or two, as halves round), and how far over the
        // staff it stands, in the other measures.
        std::set<int> offsets[4], heights;
        for (int m = 0; m < 16; ++m) {
            for (int b = 0; b < 4; ++b) {
                const std::string name = std::to_string(m + 1) + "b" + std::to_string(b + 1);
                const std::vector<platform::DcRecord> at = e.drawn(name);
                if (m == measure && b == c.beat && !c.alongside) {
                    EXPECT_TRUE(at.empty()) << name;
                    continue;
                }
                ASSERT_EQ(at.size(), 1u) << name;
                const platform::DcRecord& lyric = lyrics[static_cast<size_t>(m * 4 + b)];
                const int height = staffUnder(at[0].args[1]) - at[0].args[1];
                if (m == measure) {
                    EXPECT_LE(height, *heights.rbegin()) << name << " stands as close to its row as the others";
                    continue;
                }
                offsets[b].insert(at[0].args[0] - Engine::centre(lyric));
                heights.insert(height);
            }
            if (m == measure - 1) {
                for (const std::set<int>& o : offsets) {
                    ASSERT_LE(*o.rbegin() - *o.begin(), 3) << "one place for a beat's marker";
                }
            }
        }

        // The long marker's lines, top to bottom: the texts drawn of parts
        // of it.
        std::vector<enginetest::TextBox> parts;
        for (const enginetest::TextBox& t : texts)
            if (t.text.size() > 4 && c.text.find(t.text) != std::string::npos)
                parts.push_back(t);
        ASSERT_FALSE(parts.empty());
        std::sort(parts.begin(), parts.end(),
                  [](const auto& a, const auto& b) { return std::tie(a.top, a.left) < std::tie(b.top, b.left); });
        std::string drawn;
        for (const enginetest::TextBox& t : parts)
            drawn += t.text;
        EXPECT_EQ(Unblanked(drawn), Unblanked(c.text)) << "every character drawn, in order";
        EXPECT_GT(parts.size(), 1u) << "folded";
        const int first = parts[0].left;
        const int offset = first - Engine::centre(lyrics[static_cast<size_t>(measure * 4 + c.beat)]);
        EXPECT_GE(offset, *offsets[c.beat].begin() - 2) << "it starts where its beat's markers start";
        EXPECT_LE(offset, *offsets[c.beat].rbegin() + 2) << "it starts where its beat's markers start";
        for (const enginetest::TextBox& t : parts)
            EXPECT_EQ(t.left, first) << "'" << t.text << "': each line starts where the first does";
    }
}

TEST(FileMarkers, ALongLyricOrChordNameAmongTheBeatsStartsAtItsNoteAndFoldsWithinTheStaves)
{
    // Lyrics and chord names (text events) on every beat of a melody, and
    // one of them 200 characters long on a beat of measure 10: like a long
    // marker, it starts at its note, folds within the staves and keeps off
    // their lines, and every character of it is drawn; the lyrics of the
    // other notes stay on the row's line.
    std::string letters;
    for (int k = 0; k < 200; ++k)
        letters += static_cast<char>('a' + k % 26);
    struct Case {
        const char* what;
        bool lyric; // else a chord name
        int beat;
    } cases[] = {
        {"a lyric on the third beat", true, 2},
        {"a lyric on the first beat", true, 0},
        {"a chord name on the second beat", false, 1},
    };
    const int measure = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track conductor, melody;
        conductor.meter(0, 4, 4);
        melody.name("Melody");
        for (int m = 0; m < 16; ++m)
            for (int b = 0; b < 4; ++b) {
                const auto tick = static_cast<uint32_t>(m * 1920 + b * 480);
                const bool long_ = m == measure && b == c.beat;
                melody.note(tick, 0, 60 + b, 100, 480);
                melody.lyric(tick, c.lyric && long_ ? letters : "la");
                melody.text(tick, !c.lyric && long_ ? letters : "C");
            }
        Engine e;
        e.load(smfbuild::File(1, 480, {conductor, melody}));
        e.engrave();
        const std::vector<enginetest::StaffLine> staffLines = enginetest::StaffLines(e.dc);
        ASSERT_FALSE(staffLines.empty());
        const std::vector<enginetest::TextBox> texts = e.textsOnThePage(staffLines);

        // The short texts of the long one's kind, in the order of their
        // notes (rows top to bottom, each left to right): each row's on one
        // line.
        std::vector<platform::DcRecord> shorts = e.drawn(c.lyric ? "la" : "C");
        ASSERT_EQ(shorts.size(), 63u);
        std::sort(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) {
            return std::tie(a.args[1], a.args[0]) < std::tie(b.args[1], b.args[0]);
        });
        std::set<int> staffYs, tops;
        for (const enginetest::StaffLine& l : staffLines)
            staffYs.insert(l.y);
        for (const platform::DcRecord& r : shorts)
            tops.insert(r.args[1]);
        EXPECT_EQ(tops.size(), staffYs.size() / 5) << "one line a row, measure 10's too";

        std::vector<enginetest::TextBox> parts;
        for (const enginetest::TextBox& t : texts)
            if (t.text.size() > 4 && letters.find(t.text) != std::string::npos)
                parts.push_back(t);
        ASSERT_GT(parts.size(), 1u) << "folded";
        std::sort(parts.begin(), parts.end(),
                  [](const auto& a, const auto& b) { return std::tie(a.top, a.left) < std::tie(b.top, b.left); });
        std::string drawn;
        for (const enginetest::TextBox& t : parts)
            drawn += t.text;
        EXPECT_EQ(drawn, letters) << "every character drawn, in order";
        for (const enginetest::TextBox& t : parts)
            EXPECT_EQ(t.left, parts[0].left) << "'" << t.text << "': each line starts where the first does";
        // At its note: after the short text of the note before (in measure
        // 9 for the first beat, on the same row), before that of the next.
        const size_t k = static_cast<size_t>(measure * 4 + c.beat);
        ASSERT_EQ(shorts[k - 1].args[1], shorts[k].args[1]) << "measures 9 and 10 on one row";
        EXPECT_GT(parts[0].left, shorts[k - 1].args[0]) << "after the note before's";
        EXPECT_LT(parts[0].left, shorts[k].args[0]) << "before the next beat's";
    }
}

// What the settings text takes for its own (the separators ";" and "|", a
// backslash, a line end) is a character of a file's lyric, chord name or
// marker like any other: each reaches the page, through the settings text
// the engine writes from the file and reads back, and that text, read and
// written again, stays as it was.
TEST(FileMarkers, EveryCharacterOfAFilesLyricChordNameOrMarkerReachesThePage)
{
    enum Kind { Lyric, Chord, Marker };
    struct Case {
        const char* what;
        Kind kind;
        std::string given; // the file's text, on the first beat and on the second
        std::string shown; // the text drawn there
    } cases[] = {
        {"a lyric ending in a semicolon", Lyric, "star;", "star;"},
        {"a lyric of a bar and a semicolon", Lyric, "a|b;c", "a|b;c"},
        {"a lyric starting with a backslash and n", Lyric, "\\night", "\\night"},
        {"a lyric ending in a backslash", Lyric, "yen\\", "yen\\"},
        {"a lyric ending in a line end", Lyric, "end\r\n", "end  "},
        {"a chord name of a bar", Chord, "C|G", "C|G"},
        {"a chord name ending in a semicolon", Chord, "Am;", "Am;"},
        {"a marker of a semicolon", Marker, "Verse;2", "Verse;2"},
        {"a marker of a backslash and n", Marker, "A\\nB", "A\\nB"},
        // A caret starting a piece is the text language's mark for a text
        // centred on its note; a file's caret is a character.
        {"a chord name starting with a caret", Chord, "^add9", "^add9"},
        {"a marker starting with a caret", Marker, "^Coda", "^Coda"},
        {"a lyric starting with a caret", Lyric, "^ahh", "^ahh"},
        {"a lyric of a backslash and a caret", Lyric, "\\^x", "\\^x"},
    };
    for (const Case& c : cases) {
        for (const uint32_t at : {0u, 480u}) {
            SCOPED_TRACE(std::string(c.what) + (at ? ", on the second beat" : ", on the first beat"));
            smfbuild::Track conductor, melody;
            conductor.meter(0, 4, 4);
            if (c.kind == Marker)
                conductor.marker(at, c.given);
            melody.name("Melody");
            for (uint32_t t = 0; t < 1920; t += 480) {
                melody.note(t, 0, 60, 100, 480);
                if (c.kind == Lyric)
                    melody.lyric(t, t == at ? c.given : "la");
            }
            if (c.kind == Chord)
                melody.text(at, c.given);
            Engine e;
            e.settings.printMode &= ~PrintModeChord; // chord names drawn whole, not in raised parts
            e.load(smfbuild::File(1, 480, {conductor, melody}));
            e.engrave();
            // The texts of each line of the page, left to right, run together
            // (a piece may be drawn in runs).
            std::map<int, std::vector<platform::DcRecord>> lines;
            for (const platform::DcRecord& r : e.dc.recordsOf("text"))
                lines[r.args[1]].push_back(r);
            int found = 0;
            for (auto& [y, records] : lines) {
                std::sort(records.begin(), records.end(),
                          [](const auto& a, const auto& b) { return a.args[0] < b.args[0]; });
                std::string line;
                for (const platform::DcRecord& r : records)
                    line += r.text;
                found += line.find(c.shown) != std::string::npos;
            }
            EXPECT_EQ(found, 1) << "one line shows the text whole";
            EXPECT_EQ(e.drawn("la").size(), c.kind == Lyric ? 3u : 0u) << "the syllables after it on their notes";

            const std::string written = e.engine.GetMidiText()->GetText();
            e.readLists();
            e.engine.GetMidiText()->WriteMidiText(0);
            EXPECT_EQ(e.engine.GetMidiText()->GetText(), written);
        }
    }
}

// A long lyric folds in measure 8, near the row's end, where the wide
// syllables of measure 7 went down a line that its parts, pulled left,
// would run into. Its parts stay together: each on the line right under
// the one before, from the first line under its own (no empty line among
// the row's lyric lines, no other measure's words between them), within
// the staves and apart from every other text, every character drawn;
// placed again as the layout settles the row, they stay so.
TEST(FileMarkers, ALongLyricFoldedBesideWordsThatWentDownStaysTogether)
{
    const std::string words = "Once upon a midnight dreary while I pondered weak and weary over many a quaint and "
                              "curious volume of forgotten lore";
    for (const int beat : {0, 1}) {
        SCOPED_TRACE(beat);
        smfbuild::Track conductor, melody;
        conductor.meter(0, 4, 4);
        melody.name("Voice");
        for (int m = 0; m < 8; ++m)
            for (int b = 0; b < 4; ++b) {
                const auto tick = static_cast<uint32_t>(m * 1920 + b * 480);
                melody.note(tick, 0, 60 + b, 100, 480);
                melody.lyric(tick, m == 7 && b == beat ? words : m >= 6 ? "wonderful" : "la");
            }
        Engine e;
        e.load(smfbuild::File(1, 480, {conductor, melody}));
        e.engrave();
        const std::vector<enginetest::StaffLine> staffLines = enginetest::StaffLines(e.dc);
        ASSERT_FALSE(staffLines.empty());
        const std::vector<enginetest::TextBox> texts = e.textsOnThePage(staffLines);

        std::vector<enginetest::TextBox> parts, wide;
        for (const enginetest::TextBox& t : texts) {
            if (t.text.size() > 2 && t.text != "wonderful" && words.find(t.text) != std::string::npos)
                parts.push_back(t);
            if (t.text == "wonderful")
                wide.push_back(t);
        }
        ASSERT_GT(parts.size(), 1u) << "folded";
        std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
        std::string drawn;
        for (const enginetest::TextBox& t : parts)
            drawn += (drawn.empty() ? "" : " ") + t.text;
        EXPECT_EQ(drawn, words) << "every character drawn, in order";
        // The row's lyric lines: those of the syllables of measures 7 and 8.
        std::set<int> lines;
        for (const enginetest::TextBox& t : wide)
            lines.insert(t.top);
        ASSERT_GE(lines.size(), 2u) << "measure 7's syllables went down a line";
        const int first = *lines.begin();
        const int step = *std::next(lines.begin()) - first;
        for (size_t k = 0; k < parts.size(); ++k)
            EXPECT_EQ(parts[k].top, first + static_cast<int>(k + 1) * step) << "'" << parts[k].text << "'";
        // No line of the row's lyrics down to the last part is left empty.
        std::set<int> tops;
        for (const enginetest::TextBox& t : texts)
            tops.insert(t.top);
        for (int y = first; y <= parts.back().top; y += step)
            EXPECT_EQ(tops.count(y), 1u) << "a text on the lyric line at " << y;
    }
}
