// Playback without windows: the sync metas (their times, the wave file they
// name and the table the wave-link window edits), the play cursor's
// arithmetic (ticks of MIDI and wave positions, the measure box, the view
// over the page) with the tempo taps, and the tempo graph's curve.
#include "apptest.h"
#include "smfbuild.h"
#include "testutil.h"

#include "app/children/playback/playcursor.h"
#include "app/children/tempo/tempowin.h"
#include "app/model/syncmeta.h"
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

using syncmeta::MinSec;

namespace {

// The read must report 1 through ok for every song the tests build.
std::unique_ptr<TSONG> SongOf(const std::vector<smfbuild::Track>& tracks, int division = 480)
{
    smfbuild::Bytes bytes = smfbuild::File(1, division, tracks);
    int ok = 0;
    auto song = apptest::Read(bytes, nullptr, &ok);
    EXPECT_EQ(ok, 1);
    return song;
}

// The texts of the first track's text metas, with their ticks.
std::vector<std::pair<uint32_t, std::string>> TextsOf(const TSONG& song)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    // Only the first track is walked, and markers give no text, as the table test's expected lists
    // show, so this gathers text metas in list order.
    for (TEVENT* e = song.tracks->events; e; e = e->next)
        if (std::optional<std::string> t = syncmeta::TextOf(*e))
            out.emplace_back(e->tick, *t);
    return out;
}

// Negative parts, stray characters and totals past 2^31 − 1 seconds are refused: 35791394 × 60 + 7
// = 2147483647 is the largest accepted. Only a typed cell may give seconds alone.
TEST(SyncMeta, TimesReadAsMinutesAndSecondsWithinRange)
{
    const struct {
        const char* text;
        std::optional<MinSec> asMeta;  // the rest of a "SyncTime:" text
        std::optional<MinSec> asTyped; // a typed cell
    } cases[] = {
        {"1'23\"", MinSec{1, 23}, MinSec{1, 23}},
        {"0'5", MinSec{0, 5}, MinSec{0, 5}},
        {"75\"", std::nullopt, MinSec{0, 75}}, // seconds alone
        {"  2'07\"  ", MinSec{2, 7}, MinSec{2, 7}},
        {"-1'10\"", std::nullopt, std::nullopt},
        {"1'-10\"", std::nullopt, std::nullopt},
        {"-5\"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12x", std::nullopt, std::nullopt},
        {"99999999999'0\"", std::nullopt, std::nullopt}, // would overflow
        {"35791394'8\"", std::nullopt, std::nullopt},    // 2^31 s
        {"35791394'7\"", MinSec{35791394, 7}, MinSec{35791394, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(syncmeta::ParseSyncTime(c.text), c.asMeta) << c.text;
        EXPECT_EQ(syncmeta::ParseTypedTime(c.text), c.asTyped) << c.text;
    }
    // FormatWavePosition takes milliseconds and drops the remainder: 3599999 gives 59'59", not
    // 60'0", and negatives show as 0'0".
    EXPECT_EQ(syncmeta::FormatSyncTime({1, 23}), "1'23\"");
    EXPECT_EQ(syncmeta::FormatWavePosition(83000), "1'23\"");
    EXPECT_EQ(syncmeta::FormatWavePosition(3599999), "59'59\"");
    EXPECT_EQ(syncmeta::FormatWavePosition(-40), "0'0\"");
}

// Only the times at 1920 and 3840 count: zz and a negative time do not read, the lower-case prefix
// does not match, and a marker is no text meta.
TEST(SyncMeta, SyncPointsSkipTextsThatDoNotRead)
{
    smfbuild::Track t;
    t.meter(0, 4, 4).text(0, "SyncWave:x.wav").text(1920, "SyncTime:0'10\"").text(2400, "SyncTime:zz")
        .text(3840, "SyncTime:0'20\"").text(4000, "SyncTime:-1'0\"").text(5760, "synctime:0'30\"")
        .marker(7680, "SyncTime:0'40\"");
    auto song = SongOf({t});
    const std::vector<syncmeta::SyncPoint> points = syncmeta::SyncPoints(*song);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].tick, 1920);
    EXPECT_EQ(points[0].seconds, 10);
    EXPECT_EQ(points[1].tick, 3840);
    EXPECT_EQ(points[1].seconds, 20);
}

class WaveFiles : public testing::Test {
protected:
    void SetUp() override
    {
        songs = dir.file("songs") + "/";
        other = dir.file("other") + "/";
        std::filesystem::create_directories(songs);
        std::filesystem::create_directories(other);
        std::filesystem::create_directories(songs + "sub");
        song = songs + "tune.mid";
        for (const std::string& f : {songs + "tune.wav", songs + "take2.wav", other + "far.wav",
                                     songs + "sub/near.wav", platform::Cp932ToUtf8(songs + "\x94\x67.wav")})
            testutil::WriteFile(f, "RIFF");
    }
    // Each name becomes a SyncWave: text at tick 0, in order, and the wave is sought relative to
    // the song's path.
    std::string WaveFor(std::vector<std::string> names)
    {
        smfbuild::Track t;
        t.meter(0, 4, 4);
        for (const std::string& n : names)
            t.text(0, "SyncWave:" + n);
        return syncmeta::WaveFileFor(*SongOf({t}), song);
    }
    testutil::TempDir dir;
    std::string songs, other, song;
};

TEST_F(WaveFiles, TheLastSyncWaveNamesTheFileAndOnlyARegularFileCounts)
{
    ::mkfifo((songs + "pipe.wav").c_str(), 0600);
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {"no meta: the song's name with .wav", {}, songs + "tune.wav"},
        {"a bare name lies in the song's folder", {"take2.wav"}, songs + "take2.wav"},
        {"a relative path", {"sub/near.wav"}, songs + "sub/near.wav"},
        {"backslashes of another system", {"sub\\near.wav"}, songs + "sub/near.wav"},
        {"an absolute path", {other + "far.wav"}, other + "far.wav"},
        {"a drive letter: its file name in the song's folder", {"C:\\Music\\take2.wav"}, songs + "take2.wav"},
        {"the later of two metas", {"take2.wav", other + "far.wav"}, other + "far.wav"},
        {"a code page 932 name", {"\x94\x67.wav"}, platform::Cp932ToUtf8(songs + "\x94\x67.wav")},
        {"a missing wave: none (the song plays)", {"gone.wav"}, ""},
        {"a folder is no wave", {"sub"}, ""},
        {"a pipe is never opened", {"pipe.wav"}, ""},
        {"a command stays a file name", {"$(touch x).wav"}, ""},
        {"an empty name", {""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveFor(c.names), c.expected) << c.what;
    // The command-like name ran nothing: no x.wav was made.
    EXPECT_FALSE(std::filesystem::exists(songs + "x.wav"));

    // A short path still gets its default name.
    EXPECT_EQ(syncmeta::DefaultWavePath("a.m"), "a.m.wav");
    EXPECT_EQ(syncmeta::DefaultWavePath("/s/x.mid"), "/s/x.wav");
}

TEST_F(WaveFiles, TheTableReadsMarkersTimesAndTheWaveAndWritesOneMetaPerTimedMeasure)
{
    smfbuild::Track conductor;
    // At division 480 in 4/4, measure n starts at (n − 1) × 1920. The markers at 0 and 480 share
    // measure 1, and both SyncTime texts at 1920 fall in measure 2.
    conductor.meter(0, 4, 4).tempoBpm(0, 120).marker(0, "Intro").marker(480, "Verse").marker(3840, "\x83\x54\x83\x72") // サビ
        .text(0, "SyncWave:take2.wav").text(1920, "SyncTime:0'2\"").text(1920, "SyncTime:0'3\"")
        .text(3840, "SyncWave:gone.wav").text(960, "comment");
    smfbuild::Track part;
    part.note(0, 0, 60, 100, 7680 - 10);
    auto songPtr = SongOf({conductor, part});
    TSONG& s = *songPtr;

    syncmeta::SyncTable table = syncmeta::ReadSyncTable(s, song);
    // The note ends at 7670, inside measure 4 (5760 to 7679). Rows are indexed by measure number,
    // hence one more than four.
    ASSERT_EQ(table.Rows(), 1 + 4); // the part ends in measure 4
    EXPECT_EQ(table.markers[1], "Intro / Verse") << "every marker of the measure, in order";
    EXPECT_EQ(table.markers[3], "\x83\x54\x83\x72");
    EXPECT_EQ(table.times[2], "0'3\""); // the later text of a measure
    EXPECT_EQ(table.times[1], "");
    // WaveFileFor gives none for a missing file, but the table keeps the last name, resolved
    // against the song's folder.
    EXPECT_EQ(table.wavePath, songs + "gone.wav"); // the last name, found or not

    // Edit: a time typed as seconds, one beyond the song's metres, a wave
    // elsewhere; then OK twice.
    std::vector<std::string> times = table.times;
    times[1] = "0'0\"";
    times[3] = "75\"";
    times[4] = "1'23\"";
    // The second round writes back what the first wrote and must give the same texts, and both
    // rounds set IsChanged. Traced: measure 1 goes to tick 0, measure 3 to 3840 and measure 4 to
    // 5760; 75" stays 0'75"; the comment stays; measure 2's two times become one; and the gone.wav
    // SyncWave is dropped.
    for (int round = 0; round < 2; ++round) {
        s.ClearChanged();
        ASSERT_TRUE(syncmeta::WriteSyncTable(s, song, other + "far.wav", times)) << round;
        EXPECT_TRUE(s.IsChanged());
        const std::vector<std::pair<uint32_t, std::string>> expected = {
            {0, "SyncWave:" + other + "far.wav"}, {0, "SyncTime:0'0\""}, {960, "comment"},
            {1920, "SyncTime:0'3\""},           {3840, "SyncTime:0'75\""}, {5760, "SyncTime:1'23\""}};
        EXPECT_EQ(TextsOf(s), expected) << "round " << round;
        times = syncmeta::ReadSyncTable(s, song).times;
    }
    // The markers are untouched, and the wave in the song's folder goes by
    // its name alone.
    ASSERT_TRUE(syncmeta::WriteSyncTable(s, song, songs + "take2.wav", times));
    EXPECT_EQ(TextsOf(s).front(), (std::pair<uint32_t, std::string>{0, "SyncWave:take2.wav"}));
    EXPECT_EQ(syncmeta::ReadSyncTable(s, song).markers[3], "\x83\x54\x83\x72");
    EXPECT_EQ(syncmeta::WaveFileFor(s, song), songs + "take2.wav");
}

// With rows 1 and 3 unreadable, bad comes back as 3, and the song's events and its changed flag
// must stay exactly as before.
TEST_F(WaveFiles, ATimeThatDoesNotReadChangesNothing)
{
    smfbuild::Track t;
    t.meter(0, 4, 4).text(1920, "SyncTime:0'4\"").note(0, 0, 60, 100, 7000);
    auto s = SongOf({t});
    const std::string before = apptest::Dump(*s);
    std::vector<std::string> times = syncmeta::ReadSyncTable(*s, song).times;
    times[1] = "1'2'3";
    times[3] = "ten";
    int bad = 0;
    EXPECT_FALSE(syncmeta::WriteSyncTable(*s, song, songs + "tune.wav", times, &bad));
    EXPECT_EQ(bad, 3);
    EXPECT_EQ(apptest::Dump(*s), before);
    EXPECT_FALSE(s->IsChanged());
}

// From tick 1920, measures are 1440 ticks, so the note ending at 6239 makes four rows. Measure 4,
// past the last metre event, starts at 1920 + 1440 × 2 = 4800. The empty wave path writes no
// SyncWave.
TEST_F(WaveFiles, AMeasureBeyondTheMetresStartsWhereTheLastMetreCarriesIt)
{
    smfbuild::Track t;
    t.meter(0, 4, 4).meter(1920, 3, 4).note(0, 0, 60, 100, 1920 + 1440 * 3 - 1);
    auto s = SongOf({t});
    std::vector<std::string> times = syncmeta::ReadSyncTable(*s, song).times;
    ASSERT_EQ(times.size(), 5u);
    times[4] = "0'9\"";
    ASSERT_TRUE(syncmeta::WriteSyncTable(*s, song, "", times));
    EXPECT_EQ(TextsOf(*s), (std::vector<std::pair<uint32_t, std::string>>{{1920 + 1440 * 2, "SyncTime:0'9\""}}));
}

// The result is q × division − division / 2 with integer halving, never below 0: 8 × 480 − 240 =
// 3600, and 0 would give −240.
TEST(PlayCursor, MidiPositionsAreTheMiddleOfTheQuarterBefore)
{
    EXPECT_EQ(playcursor::MidiTick(480, 8), 3600);
    EXPECT_EQ(playcursor::MidiTick(480, 1), 240);
    EXPECT_EQ(playcursor::MidiTick(480, 0), 0); // never before the start
    EXPECT_EQ(playcursor::MidiTick(97, 2), 146); // 194 - 48
}

// Ticks follow the line between neighbouring points, and before the first point they run from tick
// 0 at 0 s. Traced with 192 ticks a second between the two points: 15 s gives 2880, 25 s carries
// the last rate on to 4800, and 5 s gives 960. One point at 20 s and 7680 gives 384 a second, so
// 10 s is 3840. Spans of zero or negative time give the last tick or 0.
TEST(PlayCursor, WavePositionsInterpolateBetweenSyncPoints)
{
    using P = std::vector<syncmeta::SyncPoint>;
    const P two = {{1920, 10}, {3840, 20}};
    const struct {
        const char* what;
        P points;
        int64_t seconds;
        int64_t tick;
    } cases[] = {
        {"between the points", two, 15, 2880},
        {"past the last at the last rate", two, 25, 4800},
        {"before the first, from the origin", two, 5, 960},
        {"on a point", two, 10, 1920},
        {"no points", {}, 30, 0},
        {"one point at 0 s: no division by zero", {{0, 0}}, 12, 0},
        {"two points of one time", {{1920, 10}, {3840, 10}}, 12, 3840},
        {"times going back never give a negative tick", {{1920, 10}, {3840, 5}}, 30, 0},
        {"a late first point", {{7680, 20}}, 10, 3840},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playcursor::WaveTick(c.points, c.seconds), c.tick) << c.what;
}

TEST(PlayCursor, TheMeasureBoxJoinsRowsUntilTheFirstWithoutRectangles)
{
    // Rows 1 and 2 have rectangles for measure 5; row 3 has none.
    std::map<std::tuple<int, int, int>, QRect> rects;
    // lookup answers MeasureBox for a kind, row and measure, giving false where put stored
    // nothing.
    auto put = [&](int kind, int row, int l, int t, int r, int b) {
        QRect q;
        q.setCoords(l, t, r, b);
        rects[{kind, row, 5}] = q;
    };
    put(3, 1, 100, 40, 300, 60);   // marker of row 1
    put(1, 1, 100, 200, 290, 220); // lyric of row 1
    put(3, 2, 120, 400, 320, 420);
    put(1, 2, 120, 560, 310, 580);
    put(3, 4, 0, 0, 999, 999); // beyond the gap: never reached
    put(1, 4, 0, 0, 999, 999);
    auto lookup = [&](int kind, int row, int measure, QRect* r) {
        auto it = rects.find({kind, row, measure});
        if (it == rects.end())
            return false;
        *r = it->second;
        return true;
    };
    // Rows are joined from row 1 until row 3, which has none, so row 4's 0-to-999 rectangles,
    // which would widen every edge, are never used. Traced: top 40 comes from row 1 and bottom 580
    // from row 2, with left 100 and right 290 as row 1's second rectangle spans.
    const QRect box = playcursor::MeasureBox(lookup, 1, 5);
    EXPECT_EQ(box.left(), 100);
    EXPECT_EQ(box.right(), 290);
    EXPECT_EQ(box.top(), 40);
    EXPECT_EQ(box.bottom(), 580);
    EXPECT_TRUE(playcursor::MeasureBox(lookup, 3, 5).isNull());
    EXPECT_TRUE(playcursor::MeasureBox(lookup, 1, 6).isNull());

    // Page units to the picture and back, at a reduction of 50.
    const QRect onPicture = playcursor::PageToPicture(box, QSize(500, 700), QSize(1000, 1400), 50);
    EXPECT_EQ(onPicture.left(), 25);
    EXPECT_EQ(onPicture.bottom(), 145);
    EXPECT_EQ(playcursor::PictureToPage(QPoint(25, 145), QSize(500, 700), QSize(1000, 1400), 50), QPoint(100, 580));
    EXPECT_TRUE(playcursor::PageToPicture(box, QSize(0, 700), QSize(1000, 1400), 50).isNull());
}

TEST(PlayCursor, TheViewKeepsTheMarkInSight)
{
    auto mark = [](int l, int t, int r, int b) {
        QRect q;
        q.setCoords(l, t, r, b);
        return q;
    };
    // The view moves only as far as it must: a mark ending at 800, 1000 in a 400×300 view gives
    // 800 − 400 = 400 and 1000 − 300 = 700. A mark too wide or too tall aligns its left or top
    // edge instead.
    const struct {
        const char* what;
        QRect mark;
        QSize view;
        QPoint origin;
    } cases[] = {
        {"near the top left: the view stays at 0", mark(10, 10, 50, 50), {400, 300}, {0, 0}},
        {"far down right: bottom-right corners meet", mark(700, 900, 800, 1000), {400, 300}, {400, 700}},
        {"wider than the view: its left edge wins", mark(100, 100, 700, 200), {400, 300}, {100, 0}},
        {"taller than the view: its top wins", mark(500, 100, 600, 900), {400, 300}, {200, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playcursor::ScrollOrigin(c.mark, c.view), c.origin) << c.what;
}

TEST(PlayCursor, TapsGiveTheMeanTempoOfFiveThenWeighTheNewestAFifth)
{
    // KeyDown's first argument says whether it is the tap key, and its result says whether a
    // sample was taken; the repeat while the key is held takes none. A 500 ms beat is 60000 / 500
    // = 120 BPM, and holding for 250 ms of it gives a ratio of 50.
    playcursor::TapTempo taps;
    int64_t now = 100000;
    auto tap = [&](int64_t beat, int64_t hold) {
        bool sampled = taps.KeyDown(true, now);
        taps.KeyDown(true, now + 30); // auto-repeat while held
        taps.KeyUp(now + hold);
        now += beat;
        return sampled;
    };
    EXPECT_FALSE(tap(500, 250)); // the first tap only starts
    EXPECT_TRUE(tap(500, 250));
    EXPECT_EQ(taps.Tempo(), 120);
    EXPECT_EQ(taps.Ratio(), 50);
    // Five samples at 120, then one at 60: (60 + 120 * 4) / 5 = 108.
    for (int i = 0; i < 4; ++i)
        tap(500, 250);
    EXPECT_EQ(taps.Samples(), 5);
    // This key-down still closes a 500 ms beat, so the sixth sample is 120. The next tap measures
    // 1000 ms, 60 BPM, held 250 / 1000 = 25.
    tap(1000, 250);
    EXPECT_TRUE(tap(1000, 250));
    EXPECT_EQ(taps.Tempo(), 108);
    EXPECT_EQ(taps.Ratio(), (25 + 50 * 4) / 5);
    // Another key clears everything; the next tap starts afresh.
    taps.KeyDown(false, now);
    EXPECT_EQ(taps.Tempo(), 0);
    EXPECT_EQ(taps.Samples(), 0);
}

TEST(TempoGraph, TheCurveStepsFromTempoToTempoAcrossTheSong)
{
    smfbuild::Track t;
    t.tempoBpm(0, 120).meter(0, 4, 4).note(0, 0, 60, 100, 7680);
    auto one = SongOf({t});
    TempoCurve c = MakeTempoCurve(*one, 600, 400);
    EXPECT_EQ(c.gridLines, (std::vector<int>{80, 160, 240, 320}));
    EXPECT_EQ(c.points, (std::vector<QPoint>{{0, 208}, {600, 208}}));

    smfbuild::Track steps;
    // 7680 ticks over 400 pixels make 1920 ticks 100 pixels. Each tempo holds until its change,
    // and the curve then moves straight up or down. At height 250, 120 lies at 130, 50 at 200, and
    // 300 above the top at −50.
    steps.tempoBpm(1920, 50).tempoBpm(3840, 250).tempoBpm(5760, 300).tempo(6720, 0).note(0, 0, 60, 100, 7680);
    auto many = SongOf({steps});
    c = MakeTempoCurve(*many, 400, 250);
    EXPECT_EQ(c.points, (std::vector<QPoint>{{0, 130},
                                             {100, 130}, {100, 200},  // 50 BPM
                                             {200, 200}, {200, 0},    // 250 at the top
                                             {300, 0},   {300, -50},  // faster leaves the top
                                             {350, -50}, {350, 130},  // a tempo of 0 counts as 120
                                             {400, 130}}));

    // A conductor track that ends at its only tempo event: the curve still
    // spans the whole song, whose end the other tracks give.
    smfbuild::Track conductor;
    // At one tick, the later event, 50, holds; the curve's width comes from the part's notes.
    conductor.tempoBpm(0, 100).tempoBpm(0, 50);
    smfbuild::Track part;
    part.note(0, 0, 60, 100, 1920).note(1920, 0, 62, 100, 1920);
    auto early = SongOf({conductor, part});
    c = MakeTempoCurve(*early, 400, 250);
    EXPECT_EQ(c.points, (std::vector<QPoint>{{0, 200}, {400, 200}}));

    smfbuild::Track empty;
    auto none = SongOf({empty});
    c = MakeTempoCurve(*none, 400, 250);
    EXPECT_EQ(c.gridLines.size(), 4u);
    EXPECT_TRUE(c.points.empty());
}

TEST(TempoGraph, TheScaleNamesTheLinesAndTheBottomEdgeCountsMeasures)
{
    // Sixteen measures of 4/4 at division 480.
    smfbuild::Track t;
    t.tempoBpm(0, 120).meter(0, 4, 4).note(0, 0, 60, 100, 16 * 1920);
    auto song = SongOf({t});
    // 40 pixels a measure puts measure m at (m − 1) × 40, which is 600 for the sixteenth.
    TempoCurve c = MakeTempoCurve(*song, 640, 400);
    EXPECT_EQ(c.gridTempos, (std::vector<int>{200, 150, 100, 50}));
    for (size_t k = 0; k < c.gridLines.size(); ++k)
        EXPECT_EQ(TempoLevel(400, c.gridTempos[k]), c.gridLines[k]) << k;
    // 40 pixels a measure: every measure is numbered.
    EXPECT_EQ(c.measureStep, 1);
    ASSERT_EQ(c.measures.size(), 16u);
    EXPECT_EQ(c.measures[0], (TempoMeasureMark{0, 1}));
    EXPECT_EQ(c.measures[15], (TempoMeasureMark{600, 16}));
    // 12.5 pixels a measure: numbers at every fifth, from measure 1.
    c = MakeTempoCurve(*song, 200, 400);
    EXPECT_EQ(c.measureStep, 5);
    EXPECT_EQ(c.measures, (std::vector<TempoMeasureMark>{{0, 1}, {62, 6}, {125, 11}, {187, 16}}));
    for (size_t k = 1; k < c.measures.size(); ++k)
        EXPECT_GE(c.measures[k].x - c.measures[k - 1].x, kTempoMeasureRoom - 1);
}

// A sequencer writes a tempo as the whole microseconds nearest to it: the
// song's tempo, the tempo window's reading and its curve take it back as
// written (66 a minute is 909091 microseconds, 65.99999), as the engraver
// and the converter do.
TEST(TempoGraph, ATempoReadsAsTheSequencerWroteItNotOneBelow)
{
    for (const int bpm : {66, 68, 97, 131, 157}) {
        SCOPED_TRACE(bpm);
        smfbuild::Track t;
        t.meter(0, 4, 4).tempoBpm(0, bpm).note(0, 0, 60, 100, 1920);
        auto song = SongOf({t});
        // song->tempo, TempoAt's reading and the curve's first level must each give the written
        // bpm back.
        EXPECT_EQ(song->tempo, bpm);
        const std::optional<TempoReading> r = TempoAt(*song, 400, 10);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bpm, bpm);
        const TempoCurve curve = MakeTempoCurve(*song, 400, 300);
        ASSERT_FALSE(curve.points.empty());
        EXPECT_EQ(curve.points.front().y(), TempoLevel(300, bpm));
    }
}

TEST(TempoGraph, ThePointerReadsThePositionAndTheTempoInForce)
{
    smfbuild::Track steps;
    steps.meter(0, 4, 4).tempoBpm(1920, 50).tempoBpm(3840, 250).note(0, 0, 60, 100, 7680);
    auto song = SongOf({steps});
    const struct {
        const char* what;
        int x;
        int measure, beat, bpm;
    } cases[] = {
        {"before the first tempo event: 120", 10, 1, 1, 120},
        {"on the first tempo event's tick", 100, 2, 1, 50},
        {"half a measure after it", 150, 2, 3, 50},
        {"under the last tempo", 399, 4, 4, 250},
    };
    // x maps to tick x × 7680 / 400. So 10 is 192, before the first tempo event, giving 120; and
    // 150 is 2880, 960 ticks into measure 2, giving beat 3.
    for (const auto& c : cases) {
        const std::optional<TempoReading> r = TempoAt(*song, 400, c.x);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->measure, c.measure) << c.what;
        EXPECT_EQ(r->beat, c.beat) << c.what;
        EXPECT_EQ(r->bpm, c.bpm) << c.what;
    }
    EXPECT_EQ(TempoReadingText(*TempoAt(*song, 400, 150)), QStringLiteral("2小節目 3拍目  テンポ 50"));
    // An x at the width or below 0, or an empty song, gives no reading.
    EXPECT_FALSE(TempoAt(*song, 400, 400));
    EXPECT_FALSE(TempoAt(*song, 400, -1));
    smfbuild::Track empty;
    EXPECT_FALSE(TempoAt(*SongOf({empty}), 400, 10));
}

} // namespace
