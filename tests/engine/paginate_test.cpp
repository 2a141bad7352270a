// The pagination: rows per page, the row limit, forced line feeds, the
// last-row ratio, results for songs that do not fit, spacing and rest
// placement, page look-ups; and a song engraved end to end on the recording
// device.
#include "drawfixture.h"
#include "drawntexts.h"

#include "engine/model/miditext.h"
#include "engine/layout/paginate.h"
#include "platform/cp932.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using enginetest::DrawFixture;
using enginetest::TextBox;
using enginetest::TextBoxes;

namespace {

// The A4 engine with the pagination's results at hand.
struct PageBench : enginetest::A4Engine {
    // One layout for an area of w x h inside the margins (100 each).
    int layout(int w, int h)
    {
        engine.ResetReadyToPrint();
        engine.stages.SetDCAll(&engine, &dc, 360);
        return engine.ReadyToGo(w + 200, h + 200, &settings);
    }

    // Lays the loaded song out as a score window does after loading a text:
    // the text goes to CalcPage, measuring on `canvas` (the bench's device
    // when null). The pages it reports.
    int calcPages(platform::DeviceContext* canvas = nullptr)
    {
        const std::string text = engine.GetMidiText()->GetText();
        return engine.CalcPage(canvas ? canvas : &dc, &settings, text.c_str());
    }

    std::vector<PageState> rows() const
    {
        std::vector<PageState> out;
        for (const PageState* s = engine.pageStates; s; s = s->next)
            if (s->page > 0)
                out.push_back(*s);
        return out;
    }
};

// `measures` measures of the metre, one note of `len` ticks (or `perMeasure`
// notes) in each, at division 480.
smfbuild::Bytes SmfSong(int measures, int numerator, int denominator, int perMeasure = 1, int pitch = 72,
                     const std::vector<int>& pitches = {})
{
    smfbuild::Track t;
    t.meter(0, numerator, denominator);
    const int measureTicks = 1920 * numerator / denominator;
    const int len = measureTicks / perMeasure;
    for (int m = 0; m < measures; ++m) {
        const int p = m < static_cast<int>(pitches.size()) ? pitches[static_cast<size_t>(m)] : pitch;
        for (int i = 0; i < perMeasure; ++i)
            t.note(static_cast<uint32_t>(m * measureTicks + i * len), 0, p, 100, static_cast<uint32_t>(len));
    }
    return smfbuild::File(0, 480, {t});
}

std::vector<std::pair<int, int>> firstAndCount(const std::vector<PageState>& rows)
{
    std::vector<std::pair<int, int>> out;
    for (const PageState& r : rows)
        out.emplace_back(r.firstMeasure, r.measures);
    return out;
}

} // namespace

TEST(Paginate, RowsHoldAtMostTheLimitAndRepeatedCopiesDoNotCount)
{
    PageBench b;
    // Two-four measures are narrow: 4000 / (4 * 96) = 10 measures a row.
    b.load(SmfSong(24, 2, 4));
    ASSERT_EQ(b.layout(4000, 4000), 1);
    EXPECT_EQ(firstAndCount(b.rows()), (std::vector<std::pair<int, int>>{{0, 10}, {10, 10}, {20, 4}}));

    // Measures 11 and 12 repeat 1 and 2: the second row passes them.
    b.load(SmfSong(24, 2, 4), "REPEAT 1,2,11,12\r\n");
    ASSERT_EQ(b.layout(4000, 4000), 1);
    EXPECT_EQ(firstAndCount(b.rows()), (std::vector<std::pair<int, int>>{{0, 10}, {10, 12}, {22, 2}}));
}

TEST(Paginate, ALineFeedEndsTheRowBeforeItsMeasure)
{
    PageBench b;
    b.load(SmfSong(24, 2, 4), "LINEFEED 9\r\n");
    ASSERT_EQ(b.layout(4000, 4000), 1);
    const auto rows = b.rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].measures, 8);      // measures 1 to 8
    EXPECT_EQ(rows[1].firstMeasure, 8);  // measure 9 begins the next row
}

TEST(Paginate, AFirstMeasureWiderThanThePageReportsTheSizeAtWhichItFits)
{
    PageBench b;
    b.load(SmfSong(1, 4, 4, 32)); // thirty-two 32nd notes
    const int result = b.layout(1000, 4000);
    ASSERT_LT(result, 0);
    const int p = -result;
    EXPECT_GT(p, 10);
    // At that size (the page grows as the score shrinks) it fits.
    EXPECT_GT(b.layout(1000 * 100 / p + 1, 4000 * 100 / p + 1), 0);
}

TEST(Paginate, RowsThatDoNotFitStartNewPagesAndAPageTooLowFails)
{
    PageBench b;
    b.load(SmfSong(24, 2, 4));
    ASSERT_EQ(b.layout(4000, 4000), 1);
    const auto rows = b.rows();
    ASSERT_EQ(rows.size(), 3u);
    // The height above the first row: the room of the tempo word.
    const int title = TextHeight(&b.engine, 8, " ");
    const int spacing = b.engine.system->song->settings.rowSpacing;
    const int twoRows = title + rows[0].rowHeight + spacing + rows[1].rowHeight;
    ASSERT_EQ(b.layout(4000, twoRows), 2);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 1, 0), 1);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 1, 1), 20);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 2, 0), 21);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 2, 1), 24);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 3, 0), 0);
    // A page lower by one unit: the second row goes to page 2, where the
    // last row still fits under it.
    ASSERT_EQ(b.layout(4000, twoRows - 1), 2);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 2, 0), 11);

    // The title and the first row taller than the page.
    const int low = (title + rows[0].rowHeight) / 2;
    const int result = b.layout(4000, low);
    EXPECT_EQ(result, -(low * 100 / (rows[0].rowHeight + title)));
}

TEST(Paginate, ALaterRowTallerThanAPageIsNeverReportedAsFitting)
{
    PageBench b;
    // Measures 3 and 4 climb far above the staff and begin a row of their own.
    b.load(SmfSong(4, 2, 4, 1, 72, {72, 72, 120, 120}), "LINEFEED 3\r\n");
    ASSERT_EQ(b.layout(4000, 8000), 1);
    const auto rows = b.rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_GT(rows[1].rowHeight, rows[0].rowHeight + 100);
    const int h = rows[1].rowHeight - 1; // the first row fits, the second fits no page
    ASSERT_GT(h, TextHeight(&b.engine, 8, " ") + rows[0].rowHeight);
    EXPECT_LT(b.layout(4000, h), 0);
    EXPECT_EQ(b.layout(4000, rows[1].rowHeight + 50), 2);
}

TEST(Paginate, TheLastRowIsStretchedOnlyToTheLastRowRatio)
{
    struct Case {
        int perMeasure;  // 2: a narrow row; 32: wider than half the page
        int ratio;
        bool toRatio;    // the row ends at the ratio (else at its natural width)
    } cases[] = {{2, 100, true}, {2, 50, true}, {32, 50, false}, {32, 100, true}};
    for (const Case& c : cases) {
        PageBench b;
        b.load(SmfSong(1, 4, 4, c.perMeasure), "最終行の比率 0\r\n");
        ASSERT_EQ(b.layout(2000, 4000), 1);
        const int natural = b.rows().at(0).rowWidth;
        b.load(SmfSong(1, 4, 4, c.perMeasure), "最終行の比率 " + std::to_string(c.ratio) + "\r\n");
        ASSERT_EQ(b.layout(2000, 4000), 1);
        const PageState row = b.rows().at(0);
        const int available = 2000 - 15 - row.nameWidth;
        if (c.toRatio)
            EXPECT_EQ(row.rowWidth, available * c.ratio / 100) << c.perMeasure << "/" << c.ratio;
        else
            EXPECT_EQ(row.rowWidth, natural) << c.perMeasure << "/" << c.ratio;
        EXPECT_EQ(natural < available / 2, c.perMeasure == 2);
    }
}

// ---------------------------------------------------------------------------
// Spacing, on hand-built measures

TEST(PaginateSpacing, AWholeRestSitsMidwayOverTheColumnsItSpans)
{
    DrawFixture f(1, 2, 2);
    for (int i = 0; i < 4; ++i)
        f.note(0, i * 480, 480, 4);
    Note* rest = f.note(1, 0, 1920, 6, 7, 1, 0);
    rest->flags |= kNoteRest;
    f.settings().minQuarterSpacing = 96;
    SpaceMeasure(&f.engine, 0);
    const int width = f.measure(0)->width;
    // Four columns: a quarter is 96 units apart beyond the head's half.
    EXPECT_EQ(width, 4 * (96 + 18));
    EXPECT_EQ(rest->x, width / 2);
    std::vector<int> xs;
    for (const Note* n = f.track(0)->notes; n; n = n->next)
        xs.push_back(n->x);
    EXPECT_EQ(xs, (std::vector<int>{18, 132, 246, 360}));
}

TEST(PaginateSpacing, AccidentalsWidenTheirColumnOnce)
{
    DrawFixture f(1);
    Note* a = f.note(0, 0, 960, 4);
    Note* b = f.note(0, 0, 960, 8);
    a->flags |= kNoteSharp;
    b->flags |= kNoteFlat | 0x08; // the second accidental column
    f.note(0, 960, 960, 4);
    SpaceMeasure(&f.engine, 0);
    EXPECT_EQ(a->x, 18 + 2 * 24); // centre moved by two natural widths
    EXPECT_EQ(b->x, a->x);
}

TEST(PaginateSpacing, AMeasureOfManyStartsKeepsEveryColumnInOrder)
{
    DrawFixture f(1);
    // 150 distinct starts: more than a fixed table of 100 columns holds.
    for (int i = 0; i < 150; ++i)
        f.note(0, i * 12, 12, 4);
    SpaceMeasure(&f.engine, 0);
    int previous = -1;
    for (const Note* n = f.track()->notes; n; n = n->next) {
        EXPECT_GT(n->x, previous);
        previous = n->x;
    }
    EXPECT_TRUE(f.boxes.shown().empty());
    EXPECT_GE(f.measure(0)->width, 150 * 37);
}

// ---------------------------------------------------------------------------
// Page look-ups and the end of the song

TEST(PaginateLookups, ATickFindsThePageOfItsMeasureOrOfTheMeasureItRepeats)
{
    DrawFixture f(8);
    f.measure(6)->flags |= kMeasureRepeatCopy;
    f.measure(6)->alias = 1;
    StartPageStates(&f.engine);
    PageState v{};
    v.page = 1;
    v.firstMeasure = 0;
    v.measures = 4;
    SavePageState(&f.engine, f.engine.pageStates, v);
    v.page = 2;
    v.firstMeasure = 4;
    SavePageState(&f.engine, f.engine.pageStates, v);
    EXPECT_EQ(GetPageOfTick(&f.engine, 5 * 1920 + 10), 2);
    EXPECT_EQ(GetPageOfTick(&f.engine, 6 * 1920), 1);   // a copy of measure 2
    EXPECT_EQ(GetPageOfTick(&f.engine, 3 * 1920), 1);
    EXPECT_EQ(GetPageOfTick(&f.engine, 40 * 1920), 1);  // past the song
    EXPECT_EQ(GetPageFirstMeasure(&f.engine, 2, 1), 8);

    f.settings().countIn = 2;
    f.engine.earliestNote = 700;
    EXPECT_EQ(GetPrintStartTick(&f.engine, 1), 700);
    EXPECT_EQ(GetPrintStartTick(&f.engine, 2), -1);
}

TEST(PaginateLookups, ARowStillOpenWhenTheSongEndsInCopiesIsKept)
{
    DrawFixture f(4);
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 4; ++i)
            f.note(0, m * 1920 + i * 480, 480, 4);
    f.measure(3)->flags |= kMeasureRepeatCopy;
    f.measure(3)->alias = 1;
    StartPageStates(&f.engine);
    ASSERT_EQ(MIDI_step4(&f.engine, 4000, 4000), 1);
    int covered = 0;
    for (const PageState* s = f.engine.pageStates; s; s = s->next)
        if (s->page > 0)
            covered = s->firstMeasure + s->measures;
    EXPECT_EQ(covered, 4);
}

// ---------------------------------------------------------------------------
// End to end on the recording device

TEST(PaginateEngrave, ASongWithLyricsLaysOutDrawsAndFindsItsWords)
{
    PageBench b;
    smfbuild::Track conductor, t;
    conductor.meter(0, 3, 4).key(0, 1, false);
    t.name("Voice");
    const char* words[] = {"A-", "maz-", "ing", "grace"};
    for (int i = 0; i < 4; ++i)
        t.note(static_cast<uint32_t>(i * 1440), 0, 67 + i, 100, 1440).lyric(static_cast<uint32_t>(i * 1440), words[i]);
    b.load(smfbuild::File(1, 480, {conductor, t}));
    // As a score window does after loading a text: the text goes to CalcPage.
    const std::string text = b.engine.GetMidiText()->GetText();
    ASSERT_EQ(b.engine.CalcPage(&b.dc, &b.settings, text.c_str()), 1);
    b.dc.clear();
    b.engine.PrintPage(&b.dc, 1, 0, 0);
    std::vector<std::string> texts;
    for (const auto& r : b.dc.recordsOf("text"))
        texts.push_back(r.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "grace"), texts.end());
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(GetWordsRect(&b.engine, 1, 0, 3, &left, &top, &right, &bottom));
    int row = -1, measure = -1;
    EXPECT_EQ(HitTestWordsRect(&b.engine, (left + right) / 2, (top + bottom) / 2, &row, &measure), 1);
    EXPECT_EQ(measure, 3);
    EXPECT_EQ(row, 0);
    ASSERT_TRUE(GetWordsRect(&b.engine, 2, 0, 3, &left, &top, &right, &bottom));
    EXPECT_EQ(HitTestWordsRect(&b.engine, left + 1, bottom + 2, &row, &measure), 4);
}

TEST(PaginateEngrave, ARepeatThatEndsTheSongShowsNoMeasureTheSongLacks)
{
    // Sixteen measures; 13 to 16 are the same as 5 to 8. The reader extends
    // the measure list to 17 (the measure after the repeat), which the song
    // does not have.
    PageBench b;
    b.load(SmfSong(16, 4, 4), "Repeat\t5,8,13,16\r\n小節番号\t1\r\n");
    const std::string text = b.engine.GetMidiText()->GetText();
    ASSERT_EQ(b.engine.CalcPage(&b.dc, &b.settings, text.c_str()), 1);
    EXPECT_EQ(GetMeasureCount(&b.engine), 17);
    int covered = 0;
    for (const PageState* s = b.engine.pageStates; s; s = s->next)
        if (s->page > 0)
            covered = s->firstMeasure + s->measures;
    EXPECT_EQ(covered, 16);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 1, 1), 16);

    b.dc.clear();
    b.engine.PrintPage(&b.dc, 1, 0, 0);
    std::vector<int> numbers;
    for (const auto& r : b.dc.recordsOf("text"))
        if (!r.text.empty() && std::all_of(r.text.begin(), r.text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            numbers.push_back(std::stoi(r.text));
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(PaginateEngrave, AMeasureOnlyTheSettingsTextNamesIsNotShownOneTheSongsTextsReachIs)
{
    // Notes in four measures and a marker of the file in the sixth; the
    // settings text has a chord name for the ninth.
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4).marker(5 * 1920, "Fine");
    smfbuild::Track part;
    for (int m = 0; m < 4; ++m)
        part.note(static_cast<uint32_t>(m * 1920), 0, 72, 100, 1920);
    PageBench b;
    b.load(smfbuild::File(1, 480, {conductor, part}), "ChordName\t1段目 9[C]\r\n小節番号\t1\r\n");
    const std::string text = b.engine.GetMidiText()->GetText();
    ASSERT_EQ(b.engine.CalcPage(&b.dc, &b.settings, text.c_str()), 1);
    EXPECT_EQ(GetMeasureCount(&b.engine), 9);
    EXPECT_EQ(GetPageFirstMeasure(&b.engine, 1, 1), 6);
    b.dc.clear();
    b.engine.PrintPage(&b.dc, 1, 0, 0);
    bool fine = false, chord = false;
    int highest = 0;
    for (const auto& r : b.dc.recordsOf("text")) {
        fine = fine || r.text == "Fine";
        chord = chord || r.text == "C";
        if (!r.text.empty() && std::all_of(r.text.begin(), r.text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            highest = std::max(highest, std::stoi(r.text));
    }
    EXPECT_TRUE(fine);
    EXPECT_FALSE(chord);
    EXPECT_EQ(highest, 6);
}

TEST(PaginateEngrave, LongTextEventsWrapBeforeTheNextTextAndThePagesEdge)
{
    // Texts of the file over narrow measures: each longer than its measure,
    // the last one far longer than what is left of its row.
    const std::vector<std::pair<int, std::string>> texts = {
        {0, "This arrangement is for a small band with a lot of long words"},
        {1, "Multi-channel setup for every instrument of the whole band"},
        {7, "Fine, and thank you for listening to the very end of this song"},
    };
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4);
    smfbuild::Track part;
    part.name("Part");
    for (int m = 0; m < 8; ++m)
        part.note(static_cast<uint32_t>(m * 1920), 0, 72, 100, 1920);
    for (const auto& [m, t] : texts)
        part.text(static_cast<uint32_t>(m * 1920), t);
    PageBench b;
    b.load(smfbuild::File(1, 480, {conductor, part}));
    const std::string text = b.engine.GetMidiText()->GetText();
    ASSERT_GE(b.engine.CalcPage(&b.dc, &b.settings, text.c_str()), 1);
    b.dc.clear();
    b.engine.PrintPage(&b.dc, 1, 0, 0);

    // The characters of each text line, left to right (the recording
    // device gives every one of them the same width), and the right end of
    // the staves.
    struct Char {
        int x, right;
        char c;
    };
    std::map<int, std::vector<Char>> lines;
    int staffEnd = 0;
    for (const auto& r : b.dc.records()) {
        if (r.op == "line" && r.args[1] == r.args[3])
            staffEnd = std::max(staffEnd, std::max(r.args[0], r.args[2]));
        if (r.op != "text")
            continue;
        const int width = platform::RecordingDC::SingleWidth(r.state.font);
        for (size_t i = 0; i < r.text.size(); ++i) {
            const int x = r.args[0] + static_cast<int>(i) * width;
            lines[r.args[1]].push_back({x, x + width, r.text[i]});
        }
    }
    std::string all;
    int textLines = 0;
    for (auto& [y, chars] : lines) {
        std::sort(chars.begin(), chars.end(), [](const Char& a, const Char& b) { return a.x < b.x; });
        for (size_t i = 0; i < chars.size(); ++i) {
            // Inside the page, and into no other character on the line.
            EXPECT_LE(chars[i].right, staffEnd) << "'" << chars[i].c << "' at " << chars[i].x << "," << y;
            if (i > 0) {
                EXPECT_GE(chars[i].x, chars[i - 1].right) << "'" << chars[i].c << "' at " << chars[i].x << "," << y;
            }
            all += chars[i].c;
        }
        all += "|";
        textLines += chars.size() > 8 ? 1 : 0;
    }
    // Every word of every text is there, and the texts took more lines than
    // there are texts.
    for (const char* word : {"arrangement", "Multi-channel", "instrument", "whole", "listening", "song"})
        EXPECT_NE(all.find(word), std::string::npos) << word << " in " << all;
    EXPECT_GT(textLines, 3);
}

namespace {

// A text drawn on the device: where it spans, and the width of a space in
// its font.
struct Span {
    int left, right, space;
    std::string text;
};

// The texts on the device line by line (by their top), left to right. The
// records of one text made of a single small letter and blanks (a text
// drawn in parts, a wrapped line) make one span; every other record is a
// span of its own.
std::map<int, std::vector<Span>> TextSpans(const platform::RecordingDC& dc)
{
    std::map<int, std::vector<Span>> lines;
    std::map<std::pair<int, char>, Span> lettered;
    for (const auto& r : dc.recordsOf("text")) {
        const int single = platform::RecordingDC::SingleWidth(r.state.font);
        int width = 0;
        for (size_t i = 0; i < r.text.size(); ++i) {
            const bool wide = platform::IsCp932Lead(static_cast<unsigned char>(r.text[i])) && i + 1 < r.text.size();
            width += wide ? 2 * single : single;
            i += wide ? 1 : 0;
        }
        const Span span{r.args[0], r.args[0] + width, single, r.text};
        const size_t letter = r.text.find_first_not_of(' ');
        const char c = letter == std::string::npos ? ' ' : r.text[letter];
        if (c >= 'a' && c <= 'z' && r.text.find_first_not_of(std::string(" ") + c) == std::string::npos) {
            auto [it, added] = lettered.try_emplace({r.args[1], c}, span);
            it->second.left = std::min(it->second.left, span.left);
            it->second.right = std::max(it->second.right, span.right);
            if (!added)
                it->second.text += "+" + r.text;
        } else {
            lines[r.args[1]].push_back(span);
        }
    }
    for (const auto& [key, span] : lettered)
        lines[key.first].push_back(span);
    for (auto& [y, spans] : lines)
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    return lines;
}

} // namespace

TEST(PaginateEngrave, NeighbouringTextsOfARowKeepASpaceBetweenThem)
{
    // Texts that would touch the next text on their line: page texts (two,
    // three in a row, one longer than the page, two side texts without a
    // centre text), lyrics on notes closer than the syllables are wide,
    // chord names whose pieces go on such notes, plain lyrics and markers
    // longer than their measures (the measure numbers on their line), markers
    // beside an ending's numbers, a tempo word too wide for its place. On the
    // drawn page every text keeps at least a space (of its font) from the
    // next one on its line, and none runs past the page's edges. Each text is
    // made of one letter of its own.
    auto words = [](char letter, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::string(i ? " " : "") + std::string(4, letter);
        return out;
    };
    auto pageTexts = [](std::vector<std::pair<int, std::string>> texts) {
        return [texts](PrintSettings& s) {
            s.pageTextSwitch = 0;
            for (const auto& [k, text] : texts) {
                s.pageTextSwitch |= 1 << k;
                std::snprintf(s.pageText[k], sizeof s.pageText[k], "%s", text.c_str());
            }
        };
    };
    struct Case {
        const char* what;
        int measures, notesPerMeasure; // 4/4 measures of the part
        std::function<void(smfbuild::Track& conductor, smfbuild::Track& part)> texts; // meta events
        std::function<void(PrintSettings&)> settings;
        std::string lines = ""; // of the settings text
    } cases[] = {
        {"a page text running into the centre one", 6, 1, {},
         pageTexts({{0, words('a', 14)}, {1, words('b', 2)}})},
        {"three page texts in a row", 6, 1, {},
         pageTexts({{0, words('a', 12)}, {1, words('b', 9)}, {2, words('c', 12)}})},
        {"a page text longer than the page", 6, 1, {}, pageTexts({{2, words('c', 40)}})},
        {"two side texts under the page", 6, 1, {}, pageTexts({{3, words('d', 16)}, {5, words('e', 16)}})},
        {"lyrics on eighth notes", 6, 8,
         [](smfbuild::Track&, smfbuild::Track& t) {
             for (int i = 0; i < 16; ++i)
                 t.lyric(static_cast<uint32_t>(i * 240), std::string(4, static_cast<char>('a' + i)));
         },
         {}},
        // ("b" would be drawn raised, as a flat.)
        {"chord names with their pieces on eighth notes", 6, 8, {}, {},
         "ChordName\t1段目\t1[aaaa|cccc|dddd|eeee] 2[ffff|gggg|hhhh|iiii] 3[jjjj|kkkk]\n"},
        {"plain lyrics longer than their measures", 6, 1, {}, {},
         "Words\t1段目\t1[" + words('a', 8) + "] 2[" + words('c', 8) + "] 3[" + words('d', 8) + "]\n"},
        {"markers longer than their measures", 6, 1,
         [](smfbuild::Track& t, smfbuild::Track&) {
             for (int m = 0; m < 3; ++m)
                 t.marker(static_cast<uint32_t>(m * 1920), std::string(24, static_cast<char>('a' + m)));
         },
         {}},
        {"markers beside the numbers of an ending", 18, 1,
         [](smfbuild::Track& t, smfbuild::Track&) {
             for (int m = 0; m < 18; ++m)
                 t.marker(static_cast<uint32_t>(m * 1920), std::string(3, static_cast<char>('a' + m)));
         },
         {}, "Repeat\t1,4,5,8\nRepeat\t9,10,11,12\nRepeat\t9,10,14,15\n"},
        {"a tempo word wider than the room before the first measure", 6, 1, {},
         [](PrintSettings& s) { s.measureNumbers = 1; }, "FONT08 ＭＳ 明朝;0,14,0,0,400,0,0,0,128,3,2,1,17,0,0,0,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track conductor;
        conductor.meter(0, 4, 4);
        smfbuild::Track part;
        part.name("Part");
        for (int m = 0; m < c.measures; ++m)
            for (int i = 0; i < c.notesPerMeasure; ++i)
                part.note(static_cast<uint32_t>(m * 1920 + i * 1920 / c.notesPerMeasure), 0, 72 + i % 5, 100,
                          static_cast<uint32_t>(1920 / c.notesPerMeasure));
        if (c.texts)
            c.texts(conductor, part);
        PageBench b;
        if (c.settings)
            c.settings(b.settings);
        b.load(smfbuild::File(1, 480, {conductor, part}), c.lines);
        const std::string text = b.engine.GetMidiText()->GetText();
        ASSERT_GE(b.engine.CalcPage(&b.dc, &b.settings, text.c_str()), 1);
        b.dc.clear();
        b.engine.PrintPage(&b.dc, 1, 0, 0);

        const PrintSettings& st = b.engine.system->song->settings;
        const int left = st.leftMargin, right = st.leftMargin + static_cast<int>(b.engine.system->pageWidth);
        int checked = 0;
        for (const auto& [y, spans] : TextSpans(b.dc)) {
            for (size_t i = 0; i < spans.size(); ++i) {
                EXPECT_GE(spans[i].left, left) << "'" << spans[i].text << "' at " << y;
                EXPECT_LE(spans[i].right, right) << "'" << spans[i].text << "' at " << y;
                if (i == 0)
                    continue;
                ++checked;
                EXPECT_GE(spans[i].left - spans[i - 1].right, spans[i - 1].space)
                    << "'" << spans[i - 1].text << "' and '" << spans[i].text << "' at " << y;
            }
        }
        EXPECT_GT(checked, 0); // the case has neighbours to look at
    }
}

namespace {

// A 4/4 song at division 480: a conductor track, then these parts.
smfbuild::Bytes FourFourSong(std::vector<smfbuild::Track> parts)
{
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4);
    parts.insert(parts.begin(), conductor);
    return smfbuild::File(1, 480, parts);
}

// A part named `name` of `count` sixteenth notes from the song's start on
// `channel`, their keys from `lowest` up by one, five by five.
smfbuild::Track Sixteenths(std::string_view name, int count, int channel, int lowest)
{
    smfbuild::Track part;
    part.name(name);
    for (int i = 0; i < count; ++i)
        part.note(static_cast<uint32_t>(i * 120), channel, lowest + i % 5, 100, 120);
    return part;
}

// A measure's lyric as the layout left it, line by line ("\\n"), each line
// cut at its ';': the piece before the first, then the one on each note.
std::vector<std::vector<std::string>> PiecesByLine(const char* laid)
{
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
    for (const char* p = laid; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            lines.emplace_back(1);
            ++p;
        } else if (*p == ';') {
            lines.back().emplace_back();
        } else {
            lines.back().back() += *p;
        }
    }
    return lines;
}

} // namespace

namespace {

// A recording device that places glyphs itself (as a printer does) and
// keeps where it was asked to put the filled note heads (their boxes' left
// edges and tops).
class HeadRecordingDC : public platform::RecordingDC {
public:
    using RecordingDC::RecordingDC;
    bool FillGlyphs(const platform::GlyphOutlines&, double, double, const platform::GlyphPlacement* items, int count,
                    platform::ColorRef) override
    {
        for (int i = 0; i < count; ++i)
            if (items[i].id == GLYPH_QUARTER)
                heads.push_back({static_cast<int>(items[i].x), static_cast<int>(items[i].y)});
        return true;
    }
    struct Head {
        int x, y;
    };
    std::vector<Head> heads;
};

} // namespace

TEST(PaginateEngrave, ADenseRowKeepsEveryTextOnThePageApartFromTheOthers)
{
    // A staff of sixteenth notes with a syllable on each, some long (the
    // first of each measure, centred on its note, reaches left of a row's
    // start): pushed apart they need far more than the staff's width. Chord names with
    // raised and lowered parts: one on each beat (text events of the part,
    // one name each), or one on every sixteenth (pieces of one text of the
    // settings text). On the drawn page every text lies within the staves'
    // width and the page, none crosses a staff line, and no two come closer
    // than a space (of the font of the one on the left) where they share a
    // band, across the rows too; the chord names read one by one. Every
    // syllable and chord name stands at its own note (a syllable of up to two
    // letters centred on the head, a longer one from the head's left edge),
    // unless it was pulled left to end where the staves do: those that cannot
    // stand there on their line go to a line below.
    const char* const names[4] = {"Cmaj7(9)", "F#m7-5", "Bb7(#11,13)", "Ebdim7"};
    const char* const syllables[8] = {"la", "long-word-syllable", "di", "da", "syl", "la-bles", "o", "long-word-syllable"};
    std::string sixteenths;
    for (int i = 0; i < 16; ++i)
        sixteenths += std::string(i ? "|" : "") + names[i % 4];
    struct Case {
        const char* what;
        bool chordEvents;  // one text event a beat (else the settings text's names on every sixteenth)
        int staves;        // each with its part, lyrics and chord names
        const char* every = nullptr; // the one syllable of every note (else those above)
        int lyricLines = 0; // the lines each staff's lyrics take on a row (0: not counted)
    } cases[] = {{"chord names on the beats", true, 1},
                 {"chord names on every sixteenth", false, 1},
                 {"two staves with their texts", true, 2},
                 // Each one reaches past the next note but not the one after:
                 // every other one goes down a line.
                 {"one syllable wider than a sixteenth on each", true, 1, "sing", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<smfbuild::Track> tracks;
        std::string lines = "テンポ\t64\n";
        const int measures = 6;
        auto syllableOf = [&](int staff, int m, int i) {
            return c.every ? c.every : syllables[i == 0 ? 1 : (i + m + staff) % 8];
        };
        // The chord name the measure's text starts with stands at the
        // measure's start; every name after a separator at its note (the
        // first separator takes the first note). Text events of a part at
        // the beats come as a text like "A;;;;;B;;;;C": the beat's name at
        // its first note. The settings text's "A|B|C..." puts B on the first
        // note, C on the second, and so on.
        auto chordOf = [&](int staff, int i) -> const char* {
            if (!c.chordEvents)
                return i < 15 ? names[(i + 1) % 4] : nullptr;
            return i % 4 == 0 && i > 0 ? names[(i / 4 + staff - 1) % 4] : nullptr;
        };
        auto measureChordOf = [&](int staff) { return c.chordEvents ? names[(staff - 1) % 4] : names[0]; };
        for (int staff = 1; staff <= c.staves; ++staff) {
            smfbuild::Track part;
            part.name("Voice " + std::to_string(staff));
            for (int m = 0; m < measures; ++m) {
                const uint32_t at = static_cast<uint32_t>(m * 1920);
                for (int i = 0; i < 16; ++i)
                    part.note(at + static_cast<uint32_t>(i * 120), 0, 67 + i % 5, 100, 120)
                        .lyric(at + static_cast<uint32_t>(i * 120), syllableOf(staff, m, i));
                if (c.chordEvents)
                    for (int b = 0; b < 4; ++b)
                        part.text(at + static_cast<uint32_t>(b * 480), names[(b + staff - 1) % 4]);
                else
                    lines += "ChordName\t1段目\t" + std::to_string(m + 1) + "[" + sixteenths + "]\n";
            }
            tracks.push_back(part);
        }
        PageBench b;
        HeadRecordingDC dc(2977, 4209, 360, 360);
        b.engine.SetDevice(&dc);
        b.engine.SetCanvas(&dc);
        b.load(FourFourSong(tracks), lines);
        ASSERT_GE(b.calcPages(&dc), 1);
        ASSERT_TRUE(b.engine.system->song->settings.printMode & PrintModeChord);
        ASSERT_EQ(b.engine.system->danCount, c.staves);
        dc.clear();
        dc.heads.clear();
        b.engine.PrintPage(&dc, 1, 0, 0);

        const PrintSettings& st = b.engine.system->song->settings;
        const int pageLeft = st.leftMargin, pageRight = pageLeft + static_cast<int>(b.engine.system->pageWidth);
        const std::vector<enginetest::StaffLine> staffLines = enginetest::StaffLines(dc);
        ASSERT_FALSE(staffLines.empty());
        int staffEnd = 0;
        for (const enginetest::StaffLine& l : staffLines)
            staffEnd = std::max(staffEnd, l.x2);
        const std::vector<TextBox> texts = TextBoxes(dc);
        const int neighbours = enginetest::ExpectTextsOnThePageAndApart(texts, staffLines, pageLeft, pageRight);
        int chordNames = 0, raised = 0;
        for (const TextBox& t : texts) {
            const std::string where = "'" + t.text + "' at " + std::to_string(t.left) + "," + std::to_string(t.top);
            // A chord name's parts read as the names, a blank between two.
            if (t.text.find_first_of("#(") != std::string::npos) {
                raised += t.inParts ? 1 : 0;
                std::string word;
                for (const char ch : t.text + " ") {
                    if (ch != ' ') {
                        word += ch;
                        continue;
                    }
                    if (word.empty())
                        continue;
                    ++chordNames;
                    EXPECT_NE(std::find(std::begin(names), std::end(names), word), std::end(names))
                        << "'" << word << "' in " << where;
                    word.clear();
                }
            }
        }
        EXPECT_GT(neighbours, 100);
        EXPECT_GE(chordNames, measures * 2);
        EXPECT_GT(raised, 0); // the names were drawn in parts

        // The staves from the top of the page (five lines each), the notes
        // of each left to right, and so each note's part, measure and place.
        std::map<int, int> staffTops; // top line -> bottom line
        {
            std::vector<int> ys;
            for (const enginetest::StaffLine& l : staffLines)
                ys.push_back(l.y);
            std::sort(ys.begin(), ys.end());
            ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
            ASSERT_EQ(ys.size() % 5, 0u);
            for (size_t k = 0; k < ys.size(); k += 5)
                staffTops[ys[k]] = ys[k + 4];
        }
        const int headWidth = b.engine.measure->GlyphWidth(GLYPH_QUARTER);
        struct Staff {
            int top, bottom, start;
            std::vector<int> heads; // left edges
        };
        std::vector<Staff> staves;
        for (const auto& [top, bottom] : staffTops) {
            int start = INT_MAX;
            for (const enginetest::StaffLine& l : staffLines)
                if (l.y == top)
                    start = std::min(start, l.x1);
            staves.push_back({top, bottom, start, {}});
        }
        for (const auto& h : dc.heads)
            for (Staff& s : staves)
                if (h.y >= s.top - 40 && h.y <= s.bottom + 40)
                    s.heads.push_back(h.x);
        for (Staff& s : staves)
            std::sort(s.heads.begin(), s.heads.end());
        const int tolerance = 3;
        std::vector<bool> used(texts.size());
        // Whether `word` is drawn (a text of its own) at its note, whose head
        // has its left edge at `head`: a syllable centred on the head, a chord
        // name from its left edge, or from the measure's start just before
        // it when it is the measure's first (its text starts with it);
        // below the staff (lyrics) or above it (chord names). The line it is
        // on is counted.
        enum Place { kCentred, kFromHead, kFromMeasure };
        auto drawnAt = [&](const Staff& s, const std::string& word, int head, Place place, std::set<int>* tops) {
            const bool below = place == kCentred;
            for (size_t k = 0; k < texts.size(); ++k) {
                const TextBox& t = texts[k];
                if (used[k] || t.text != word || (below ? t.top < s.bottom : t.bottom > s.top))
                    continue;
                // The nearest staff on that side is this one.
                bool nearest = true;
                for (const Staff& o : staves)
                    if (&o != &s && (below ? o.bottom > s.bottom && o.bottom < t.top : o.top < s.top && o.top > t.bottom))
                        nearest = false;
                if (!nearest)
                    continue;
                const int left = place == kCentred ? head + headWidth / 2 - (t.right - t.left) / 2 : head;
                const int from = place == kFromMeasure ? head - headWidth : left;
                const bool atNote = t.left >= from - tolerance && t.left <= left + tolerance;
                // Pulled right to start where the staves do, or left to end
                // where they do.
                const bool pulled = (t.left > left && t.left <= s.start + headWidth) ||
                                    (t.left < left && t.right >= staffEnd - headWidth);
                if (atNote || pulled) {
                    used[k] = true;
                    if (tops)
                        tops->insert(t.top);
                    return true;
                }
            }
            return false;
        };
        std::vector<int> noteOf(static_cast<size_t>(c.staves)); // notes of each part so far
        for (size_t k = 0; k < staves.size(); ++k) {
            const Staff& s = staves[k];
            const int staff = static_cast<int>(k) % c.staves + 1;
            int& n = noteOf[static_cast<size_t>(staff - 1)];
            std::set<int> lyricTops;
            for (const int head : s.heads) {
                const int m = n / 16, i = n % 16;
                ++n;
                const std::string word = syllableOf(staff, m, i);
                EXPECT_TRUE(drawnAt(s, word, head, kCentred, &lyricTops))
                    << "'" << word << "' of note " << i + 1 << " of measure " << m + 1 << " (head at " << head << ")";
                if (const char* name = chordOf(staff, i)) {
                    EXPECT_TRUE(drawnAt(s, name, head, kFromHead, nullptr))
                        << "'" << name << "' of note " << i + 1 << " of measure " << m + 1 << " (head at " << head << ")";
                }
                if (i == 0) {
                    EXPECT_TRUE(drawnAt(s, measureChordOf(staff), head, kFromMeasure, nullptr))
                        << "'" << measureChordOf(staff) << "' of measure " << m + 1 << " (head at " << head << ")";
                }
            }
            if (c.lyricLines > 0 && s.heads.size() > 2) {
                // Some syllable needs more room than its note gives it (one
                // line is too few), and none more than two notes give it
                // (two lines are enough: every other syllable on each).
                int needs = 0; // the syllable and a space
                for (const TextBox& t : texts)
                    if (t.text == c.every)
                        needs = t.right - t.left + t.space;
                int closest = INT_MAX, closestTwo = INT_MAX;
                for (size_t k = 0; k + 1 < s.heads.size(); ++k) {
                    closest = std::min(closest, s.heads[k + 1] - s.heads[k]);
                    if (k + 2 < s.heads.size())
                        closestTwo = std::min(closestTwo, s.heads[k + 2] - s.heads[k]);
                }
                ASSERT_LT(closest, needs) << "the notes are too far apart for the case";
                ASSERT_GE(closestTwo, needs) << "the notes are too close for the case";
                EXPECT_EQ(static_cast<int>(lyricTops.size()), c.lyricLines) << "staff at " << s.top;
            }
        }
        for (const int n : noteOf)
            EXPECT_EQ(n, measures * 16);
    }
}

TEST(PaginateEngrave, AVerseStaysUnderTheLinesTheVerseAboveItTookAndReadsBackOnItsNotes)
{
    // Measure 1: a first verse of a four-letter syllable on each sixteenth
    // (each reaches past the next note: every other one goes down a line)
    // and a second verse of two-letter syllables on every other note;
    // measure 2 a first verse only. The second verse's line comes under
    // both lines of the first, and the layout's text of the measure keeps
    // every syllable on its note: the first verse's pieces on two lines,
    // the second verse after them, each on the note it was written for.
    std::string verse1, verse2, next;
    for (int i = 0; i < 16; ++i) {
        verse1 += ";" + std::string(4, static_cast<char>('a' + i));
        verse2 += std::string(";") + (i % 2 ? "" : std::string(2, static_cast<char>('a' + i)));
        next += ";" + std::string(4, static_cast<char>('a' + i));
    }
    PageBench b;
    b.load(FourFourSong({Sixteenths("Voice", 32, 0, 67)}),
           "Words\t1段目\t1[" + verse1 + "\\n" + verse2 + "] 2[" + next + "]\n");
    ASSERT_GE(b.calcPages(), 1);

    // Back from the layout's text: which line and note each piece is on.
    const char* laid = GetLyricText(&b.engine, 0, 0);
    ASSERT_NE(laid, nullptr);
    const std::vector<std::vector<std::string>> lines = PiecesByLine(laid);
    ASSERT_EQ(lines.size(), 3u) << laid;
    for (int i = 0; i < 16; ++i) {
        const size_t note = static_cast<size_t>(i + 1);
        const std::string first(4, static_cast<char>('a' + i));
        const bool onFirst = note < lines[0].size() && lines[0][note] == first;
        const bool onSecond = note < lines[1].size() && lines[1][note] == first;
        EXPECT_TRUE(onFirst != onSecond) << first << " in " << laid;
        EXPECT_EQ(onFirst, i % 2 == 0) << first << " in " << laid; // every other one
        const std::string second = i % 2 ? "" : std::string(2, static_cast<char>('a' + i));
        EXPECT_EQ(note < lines[2].size() ? lines[2][note] : "", second) << laid;
    }

    // On the page: the first verse's two lines, then the second verse's.
    b.dc.clear();
    b.engine.PrintPage(&b.dc, 1, 0, 0);
    std::set<int> firstTops, secondTops;
    for (const TextBox& t : TextBoxes(b.dc)) {
        if (t.text.size() == 4 && t.text.find_first_not_of(t.text[0]) == std::string::npos)
            firstTops.insert(t.top);
        if (t.text.size() == 2 && t.text[0] == t.text[1] && t.text[0] >= 'a' && t.text[0] <= 'p')
            secondTops.insert(t.top);
    }
    ASSERT_EQ(firstTops.size(), 2u);
    ASSERT_EQ(secondTops.size(), 1u);
    EXPECT_GT(*secondTops.begin(), *firstTops.rbegin());
}

TEST(PaginateEngrave, ASecondVerseStandsOnOneLineAcrossTheRowWhereOnlySomeMeasuresFolded)
{
    // One row of two measures of sixteenths, each with two verses. A dense
    // first verse has a four-letter syllable on each sixteenth (every other
    // one goes down a line), a sparse one a short syllable on every fourth
    // note (nothing goes down). The second verses (capitals, on every other
    // note) stand on one line across the row, under every line of the first
    // verses, whichever measure is the dense one (the sparse one drawn
    // before or after it), and each measure's text still reads back with
    // every syllable on its note. A second staff's verses (digits, then
    // x and y), where nothing goes down, line up on their own: its texts
    // stay as written.
    struct Case {
        const char* what;
        bool denseFirst;
    };
    const Case cases[] = {{"the dense measure first", true}, {"the dense measure last", false}};
    std::string dense, sparse, second, lower = "[";
    for (int i = 0; i < 16; ++i) {
        const char c = static_cast<char>('a' + i);
        lower += std::string(";") + (i % 4 ? "" : std::to_string(i * 11));
        dense += ";" + std::string(4, c);
        sparse += std::string(";") + (i % 4 ? "" : std::string(2, c));
        second += std::string(";") + (i % 2 ? "" : std::string(2, static_cast<char>('A' + i)));
    }
    lower += "\\n;xx;;yy]";
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const std::string verse1[2] = {tc.denseFirst ? dense : sparse, tc.denseFirst ? sparse : dense};
        PageBench b;
        b.load(FourFourSong({Sixteenths("Voice", 32, 0, 67), Sixteenths("Bass", 32, 1, 48)}),
               "Track 1 1段目\nTrack 2 2段目\nWords\t1段目\t1[" + verse1[0] + "\\n" + second + "] 2[" + verse1[1] +
                   "\\n" + second + "]\nWords\t2段目\t1" + lower + " 2" + lower + "\n");
        ASSERT_GE(b.calcPages(), 1);
        const std::vector<PageState> rows = b.rows();
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows[0].firstMeasure, 0);
        ASSERT_GE(rows[0].measures, 2) << "the fixture wants both measures on one row";

        // On the page: the first verses' tops and the second verses'.
        b.dc.clear();
        b.engine.PrintPage(&b.dc, 1, 0, 0);
        std::set<int> firstTops, secondTops;
        int capitals = 0;
        for (const TextBox& t : TextBoxes(b.dc)) {
            const bool same = !t.text.empty() && t.text.find_first_not_of(t.text[0]) == std::string::npos;
            if (same && t.text[0] >= 'a' && t.text[0] <= 'p')
                firstTops.insert(t.top);
            if (same && t.text.size() == 2 && t.text[0] >= 'A' && t.text[0] <= 'P') {
                secondTops.insert(t.top);
                ++capitals;
            }
        }
        EXPECT_EQ(capitals, 16);
        ASSERT_EQ(firstTops.size(), 2u) << "the fixture wants the dense verse to take a line below";
        EXPECT_EQ(secondTops.size(), 1u) << "the second verse jumps along the row";
        ASSERT_FALSE(secondTops.empty());
        EXPECT_GT(*secondTops.begin(), *firstTops.rbegin());

        // Back from the layout's texts: every syllable on its note, the
        // second verse on the same line in both measures.
        std::vector<size_t> secondLine;
        for (int m = 0; m < 2; ++m) {
            const char* laid = GetLyricText(&b.engine, 0, m);
            ASSERT_NE(laid, nullptr);
            const std::vector<std::vector<std::string>> lines = PiecesByLine(laid);
            const bool isDense = (m == 0) == tc.denseFirst;
            for (int i = 0; i < 16; ++i) {
                const size_t note = static_cast<size_t>(i + 1);
                const char c = static_cast<char>('a' + i);
                const std::string first = isDense ? std::string(4, c) : i % 4 ? "" : std::string(2, c);
                const std::string capital = i % 2 ? "" : std::string(2, static_cast<char>('A' + i));
                int firstFound = 0, capitalFound = 0;
                for (size_t li = 0; li < lines.size(); ++li) {
                    const std::string at = note < lines[li].size() ? lines[li][note] : "";
                    firstFound += !first.empty() && at == first;
                    if (!capital.empty() && at == capital) {
                        ++capitalFound;
                        if (i == 0)
                            secondLine.push_back(li);
                    }
                }
                EXPECT_EQ(firstFound, first.empty() ? 0 : 1) << first << " in " << laid;
                EXPECT_EQ(capitalFound, capital.empty() ? 0 : 1) << capital << " in " << laid;
            }
        }
        ASSERT_EQ(secondLine.size(), 2u);
        EXPECT_EQ(secondLine[0], secondLine[1]);
        for (int m = 0; m < 2; ++m) {
            const char* laid = GetLyricText(&b.engine, 1, m);
            ASSERT_NE(laid, nullptr);
            EXPECT_EQ("[" + std::string(laid) + "]", lower) << "measure " << m + 1;
        }
    }
}

TEST(PaginateEngrave, APlainLyricWrappedBeforeTheNextTextStaysTogetherBesideVersesThatWentDown)
{
    // Four measures of quarter notes on one row, two verses each, but the
    // last, whose lyric is one long plain line: the layout wraps it before
    // the row's end. The first measure's first verse goes down a line (its
    // syllables are wide), so the row's second verses start a line lower.
    // The wrapped lines are one line of the text, not verses: they stay
    // together under the last measure's first line, with no empty line
    // among them, and the second verses stand under all of them.
    const std::string words = "Once upon a midnight dreary while I pondered weak and weary over many a quaint";
    smfbuild::Track voice;
    voice.name("Voice");
    for (int i = 0; i < 16; ++i)
        voice.note(static_cast<uint32_t>(i * 480), 0, 67 + i % 4, 100, 480);
    const std::string verses = ";la;la;la;la\\n;lu;lu;lu;lu";
    PageBench b;
    b.load(FourFourSong({voice}), "Track 1 1段目\nWords\t1段目\t1[;wonderful;wonderful;wonderful;wonderful\\n;lu;lu;lu;lu] 2[" +
                                      verses + "] 3[" + verses + "] 4[" + words + "]\n");
    ASSERT_GE(b.calcPages(), 1);
    const std::vector<PageState> rows = b.rows();
    ASSERT_FALSE(rows.empty());
    ASSERT_GE(rows[0].measures, 4) << "the fixture wants the four measures on one row";
    b.dc.clear();
    b.engine.PrintPage(&b.dc, 1, 0, 0);
    std::vector<TextBox> parts;
    std::set<int> wide, second;
    for (const TextBox& t : TextBoxes(b.dc)) {
        if (t.text == "wonderful")
            wide.insert(t.top);
        else if (t.text == "lu")
            second.insert(t.top);
        else if (t.text.size() > 2 && words.find(t.text) != std::string::npos)
            parts.push_back(t);
    }
    ASSERT_EQ(wide.size(), 2u) << "the fixture wants the first verse to go down a line";
    ASSERT_GT(parts.size(), 2u) << "the fixture wants the long lyric wrapped";
    std::sort(parts.begin(), parts.end(), [](const TextBox& a, const TextBox& c) { return a.top < c.top; });
    const int step = *wide.rbegin() - *wide.begin();
    for (size_t k = 0; k < parts.size(); ++k)
        EXPECT_EQ(parts[k].top, *wide.begin() + static_cast<int>(k) * step) << "'" << parts[k].text << "'";
    ASSERT_EQ(second.size(), 1u) << "the second verses on one line";
    EXPECT_GT(*second.begin(), parts.back().top);
}

TEST(PaginateEngrave, PiecesPastTheLastNoteTakeNoMoreLinesThanTheMost)
{
    // Eighty pieces of a lyric on a measure of one note: all but the first
    // stand at that note, each wanting a line of its own. The text takes no
    // more than its most lines (64), the rest move right on the first line,
    // none is lost, and the layout ends.
    smfbuild::Track part;
    part.name("Voice");
    for (int m = 0; m < 4; ++m)
        part.note(static_cast<uint32_t>(m * 1920), 0, 72, 100, 1920);
    std::string lyric = "wx";
    for (int i = 0; i < 79; ++i)
        lyric += "|wx";
    PageBench b;
    b.load(FourFourSong({part}), "Words\t1段目\t2[" + lyric + "]\n");
    auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
            ++n;
        return n;
    };
    const size_t pieces = 80; // 239 characters: a settings text keeps them all
    ASSERT_EQ(count(lyric, "wx"), pieces);
    b.calcPages();
    const char* laid = GetLyricText(&b.engine, 0, 1);
    ASSERT_NE(laid, nullptr);
    EXPECT_EQ(count(laid, "\\n") + 1, 64u) << laid;
    EXPECT_EQ(count(laid, "wx"), pieces) << laid; // none lost
}

namespace {

// A recording device that places glyphs itself (as a printer does) and
// keeps the ids it was asked to place.
class GlyphCountingDC : public platform::RecordingDC {
public:
    using RecordingDC::RecordingDC;
    bool FillGlyphs(const platform::GlyphOutlines&, double, double, const platform::GlyphPlacement* items, int count,
                    platform::ColorRef) override
    {
        for (int i = 0; i < count; ++i)
            ++placed[items[i].id];
        return true;
    }
    std::map<int, int> placed;
};

} // namespace

TEST(PaginateEngrave, EveryNoteOfAManyPageSongIsDrawnOnce)
{
    // 60 measures of four quarter notes on the staff: many rows on several
    // pages, each row laid out from its own window of the song's notes.
    PageBench b;
    std::vector<int> pitches;
    for (int m = 0; m < 60; ++m)
        pitches.push_back(64 + m % 12);
    b.load(SmfSong(60, 4, 4, 4, 72, pitches));
    const std::string text = b.engine.GetMidiText()->GetText();
    GlyphCountingDC dc(2977, 1600, 360, 360);
    b.engine.SetDevice(&dc);
    b.engine.SetCanvas(&dc);
    const int pages = b.engine.CalcPage(&dc, &b.settings, text.c_str());
    ASSERT_GE(pages, 3);
    ASSERT_GE(b.rows().size(), 8u);
    for (int page = 1; page <= pages; ++page)
        b.engine.PrintPage(&dc, page, 0, 0);
    EXPECT_EQ(dc.placed[GLYPH_QUARTER], 60 * 4);
}

TEST(PaginateEngrave, ARowKeepsTheNotesItDrawsAndNoMoreAndTiesIntoTheNextRowStillShow)
{
    // 48 measures of 4/4: in every pair of measures a half note, a whole
    // note held over the bar line (tied to the next measure's half) and a
    // quarter rest's worth of quarters. Rows are short next to the window a
    // row is laid out in (as far as the longest row could reach), so most of
    // each window lies past its row.
    PageBench b;
    smfbuild::Track t;
    t.meter(0, 4, 4);
    for (int m = 0; m < 48; m += 2) {
        const uint32_t at = static_cast<uint32_t>(m * 1920);
        t.note(at, 0, 67, 100, 960).note(at + 960, 0, 72, 100, 1920).note(at + 2880, 0, 69, 100, 480);
        t.note(at + 3360, 0, 71, 100, 480);
    }
    b.load(smfbuild::File(0, 480, {t}));
    const std::string text = b.engine.GetMidiText()->GetText();
    // Glyphs are counted, not drawn as paths: the paths left are the ties.
    GlyphCountingDC dc(2977, 4209, 360, 360);
    b.engine.SetDevice(&dc);
    b.engine.SetCanvas(&dc);
    const int pages = b.engine.CalcPage(&dc, &b.settings, text.c_str());
    ASSERT_GE(pages, 1);
    ASSERT_GE(b.rows().size(), 4u);

    // Each row holds its own measures' notes and those of the measure after
    // it (where the ties into the next row start), nothing further; its
    // count is its list's.
    int rowBreaksInsideATie = 0;
    for (const PageState& row : b.rows()) {
        const int last = row.firstMeasure + row.measures;
        if (last < 48 && last % 2 == 1)
            ++rowBreaksInsideATie;
        for (const Track* tr = row.tracks; tr; tr = tr->next) {
            int count = 0, outside = 0;
            for (const Note* n = tr->notes; n; n = n->next, ++count)
                outside += n->measure < row.firstMeasure || n->measure > last;
            EXPECT_EQ(outside, 0) << "of " << count << " notes, row from measure " << row.firstMeasure;
            EXPECT_EQ(tr->note_count, count);
        }
    }
    ASSERT_GT(rowBreaksInsideATie, 0) << "the song must break a row inside a tie";

    // Every tie is drawn once, and a tie over a row's end once more: its
    // first part at the row's last bar line.
    int ties = 0;
    for (int page = 1; page <= pages; ++page) {
        dc.clear();
        b.engine.PrintPage(&dc, page, 0, 0);
        ties += static_cast<int>(dc.recordsOf("path").size());
    }
    EXPECT_EQ(ties, 24 + rowBreaksInsideATie);
}
