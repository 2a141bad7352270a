/*
 * Tests the engine object through its public calls: loading a MIDI file from disk or from a memory
 * image, the reduction search in CalcPage, the page mapping in PrintPage, closing the settings,
 * and the device metrics. The layout stages are replaced by lambdas through ScriptedLayout,
 * message boxes by ScriptedMessages, and devices by RecordingDC, so each result can be checked
 * without a real printer or layout. Most tests follow the order the engine needs: LoadFile, then
 * SetDevice, then CalcPage, then PrintPage. A global environment keeps a TestHome in place for the
 * whole run.
 */
#include "enginefixture.h"

#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/recdc.h"
#include "tools/smfbuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

using enginetest::TestHome;
using platform::MsgAnswer;
using platform::RecordingDC;

namespace {

// Whatever a test forgets, the engine tests never reach the real home.
class PrivateHome : public testing::Environment {
public:
    // SetUp runs once before the first test and TearDown once after the last, so the TestHome
    // covers every test in the binary, including those that build no home of their own.
    void SetUp() override { home_ = std::make_unique<TestHome>(); }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TestHome> home_;
};
// Registering during static initialisation puts the environment in place before RUN_ALL_TESTS.
// gtest takes ownership of the pointer, and the constant exists only to force that call.
testing::Environment* const kPrivateHome = testing::AddGlobalTestEnvironment(new PrivateHome);

// Built with smfbuild and returned as a string, so the same bytes can be written to disk, handed
// to LoadFile as an image, and compared with the engine's kept image.
std::string SmallSong()
{
    smfbuild::Track t;
    t.meter(0, 4, 4).note(0, 1, 60, 100, 480);
    smfbuild::Bytes b = smfbuild::File(0, 480, {t});
    return std::string(b.begin(), b.end());
}

// The length is taken as given, so zero bytes inside an image, such as the 128-byte prefix, are
// kept in the comparison.
std::string Bytes(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Layout stages that the test scripts: nmain succeeds, MIDI_step4 gives
// the scripted results in turn (the last one again when the script ends)
// and records what it was asked.
struct ScriptedLayout {
    // Each layout pass pops the front result into `last`; once the queue is empty, `last` is
    // returned again. For example, {-45, -90, 3} gives -45, then -90, then 3 on every later pass.
    std::deque<int> results;
    int last = 1;
    int nmainCalls = 0;
    std::vector<int> reductions;  // the engine's reduction at each pass
    // The width and height that each MIDI_step4 call was given, in the same order as reductions.
    std::vector<std::pair<int, int>> sizes;
    // A copy of the song's settings at each nmain call, so tests can see what the engine handed to
    // the layout.
    std::vector<PrintSettings> songSettings;
    std::vector<int> pagesDrawn;
    // The device state taken inside DrawPage, while the engine's page mapping is in force.
    platform::DcState stateWhileDrawing;
    platform::DcPoint farCorner;  // the page's far corner in device units

    // The lambdas capture `this`, so this object has to stay where it is (not copied or moved) for
    // as long as the engine may call these stages.
    void install(SVX_ENGN& engine)
    {
        engine.stages.nmain = [this](SVX_ENGN* e) {
            ++nmainCalls;
            songSettings.push_back(e->system->song->settings);
            return 0;
        };
        engine.stages.MIDI_step4 = [this](SVX_ENGN* e, int w, int h) {
            // The reduction is recorded before the result is consumed, so reductions[i] is the
            // percentage at which pass i was laid out.
            reductions.push_back(e->reduction);
            sizes.emplace_back(w, h);
            if (!results.empty()) {
                last = results.front();
                results.pop_front();
            }
            return last;
        };
        // Draws one diagonal from the page origin to the far corner, so a test can see where the
        // page's corners land on the device.
        engine.stages.DrawPage = [this](SVX_ENGN* e, int page) {
            pagesDrawn.push_back(page);
            stateWhileDrawing = e->GetCanvas()->state();
            farCorner = e->GetCanvas()->LogicalToDevice({e->GetPageWidth(), e->GetPageHeight()});
            e->GetCanvas()->MoveTo(0, 0);
            e->GetCanvas()->LineTo(e->GetPageWidth(), e->GetPageHeight());
        };
    }
};

// A 600 dpi printer page of 4960 x 7016 pixels.
RecordingDC Printer600()
{
    // With the 360 dpi switch on, the engine's page becomes 4960 * 360 / 600 = 2976 by 7016 * 360
    // / 600 = 4209 units, the fractional part dropped.
    return RecordingDC(4960, 7016, 600, 600);
}

} // namespace

// A file is kept whole, behind a 128-byte file header too, so that every
// offset is said as the other programs say it; a file every program refuses
// by its header is not kept, and the reason is the one they all give.
TEST(EngineLoadFile, AcceptsAnSmfBehindAnOptionalMacBinaryHeaderAndRefusesTheRest)
{
    testutil::TempDir dir;
    const std::string song = SmallSong();
    // The 128-byte prefix is all zeros except one byte; the file behind it must still be accepted
    // and kept together with the prefix.
    std::string mac(128, '\0');
    mac[1] = 5;
    // Starts with "MT" but not with a full file header, so it gets the general refusal rather than
    // the cut-short one.
    std::string mt300 = "MT" + std::string(298, 'x');
    const std::string notSmf = "This is NOT standard MIDI file. It does not begin with \"MThd\".";
    struct Case {
        const char* name;
        std::string bytes;
        // Null means the file is accepted and LoadFile hands back the given text.
        const char* said; // null: kept whole
    } cases[] = {
        {"plain.mid", song, nullptr},
        {"macbinary.mid", mac + song, nullptr},
        {"long.mid", mt300, notSmf.c_str()},
        {"nine.mid", std::string("MThd\0\0\0\x06\0", 9),
         "The header of this MIDI file is cut short: the file holds 9 of its 14 bytes."},
        {"eight.mid", std::string("MThd\0\0\0\x06", 8),
         "The header of this MIDI file is cut short: the file holds 8 of its 14 bytes."},
        {"noMT.mid", std::string(200, 'R'), notSmf.c_str()},
        {"shortNoMT.mid", "RIFF" + std::string(96, 'x'), notSmf.c_str()},
        {"macNoMT.mid", mac + "RIFF" + std::string(20, 'x'), notSmf.c_str()},
        {"empty.mid", "", "The file is empty."},
    };
    for (const Case& c : cases) {
        // Each case runs twice, once from the written file and once from the bytes in memory. The
        // file is written either way, because the engine must report the path as the MIDI file's
        // name.
        for (bool fromMemory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromMemory ? " (image)" : " (file)"));
            platform::ScriptedMessages boxes;
            NScorvexFilenames engine;
            PrintSettings ps = DefaultPrintSettings();
            const std::string path = dir.file(c.name);
            testutil::WriteFile(path, c.bytes);
            const char* text = engine.LoadFile(path.c_str(), &ps, "TEXT", fromMemory ? c.bytes.data() : nullptr,
                                               static_cast<long>(c.bytes.size()));
            if (!c.said) {
                ASSERT_NE(text, nullptr);
                EXPECT_STREQ(text, "TEXT");
                EXPECT_TRUE(boxes.shown().empty());
                // The whole input, prefix included, stays in the image, which is what keeps
                // offsets the same as other programs report them.
                EXPECT_EQ(Bytes(engine.GetImage(), engine.GetImageLength()), c.bytes);
                EXPECT_EQ(engine.GetMidiFileName(), path);
            } else {
                // On refusal nothing is kept: no image and no text model, and exactly one error
                // box.
                EXPECT_EQ(text, nullptr);
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_EQ(boxes.shown()[0].text, c.said);
                EXPECT_EQ(boxes.shown()[0].caption, "FILE ERROR");
                EXPECT_EQ(engine.GetImage(), nullptr);
                EXPECT_EQ(engine.GetMidiText(), nullptr);
            }
        }
    }
    // A path that does not exist gives its own message instead of the header checks.
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    PrintSettings ps = DefaultPrintSettings();
    EXPECT_EQ(engine.LoadFile(dir.file("missing.mid").c_str(), &ps, "T", nullptr, 0), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Not found MIDI File.");
}

TEST(EngineLoadFile, AFailedLoadKeepsThePreviousImageTextAndLayout)
{
    testutil::TempDir dir;
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {2};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    const std::string good = dir.file("good.mid");
    testutil::WriteFile(good, SmallSong());
    ASSERT_NE(engine.LoadFile(good.c_str(), &ps, "FIRST", nullptr, 0), nullptr);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    // A successful layout of two pages, so the failed load below can be checked for leaving it
    // untouched.
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 2);
    NMidiText* model = engine.GetMidiText();
    // Marking the model as changed would make a replacing load ask about saving. The failed load
    // must not get that far.
    model->SetModified(1);
    const std::string textPath = engine.GetTextFileName();
    const std::string textBefore = model->GetText(); // as the layout regenerated it

    const std::string bad = dir.file("bad.mid");
    testutil::WriteFile(bad, "not a midi file at all");
    EXPECT_EQ(engine.LoadFile(bad.c_str(), &ps, "SECOND", nullptr, 0), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u); // the error only: no save question
    EXPECT_EQ(engine.GetMidiText(), model);
    EXPECT_EQ(model->GetText(), textBefore);
    EXPECT_EQ(engine.GetMidiFileName(), good);
    EXPECT_EQ(engine.GetTextFileName(), textPath);
    EXPECT_EQ(Bytes(engine.GetImage(), engine.GetImageLength()), SmallSong());
    EXPECT_EQ(engine.GetPageCount(), 2);
    EXPECT_TRUE(engine.IsReady());

    // A good file replaces the changed model, which asks first.
    boxes.answer(MsgAnswer::No);
    EXPECT_STREQ(engine.LoadFile(good.c_str(), &ps, "THIRD", nullptr, 0), "THIRD");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, kAskSaveText + std::string("\n\n") + textPath); // names its file
    EXPECT_EQ(boxes.shown()[1].caption, textPath);
    EXPECT_EQ(engine.GetPageCount(), 0);
    EXPECT_FALSE(engine.IsReady());
}

TEST(EngineLoadFile, WithoutATextTheModelReadsTheTextFileOrGeneratesOne)
{
    testutil::TempDir dir;
    NScorvexFilenames engine;
    int reads = 0;
    std::vector<int> writes;
    // Each read bumps the counter, so the tests can tell whether the text came from the text file
    // (read) or was generated (write with save 0).
    engine.stages.ReadMidiText = [&](NMidiText*, PrintSettings*) { return ++reads; };
    engine.stages.WriteMidiText = [&](NMidiText* t, int save) {
        writes.push_back(save);
        t->ReplaceMidiText("GENERATED");
    };
    PrintSettings ps = DefaultPrintSettings();
    const std::string song = dir.file("song.mid");
    testutil::WriteFile(song, SmallSong());

    // With no text file beside the song, the model is generated and not saved, and the text file
    // name gets the upper-case extension.
    EXPECT_STREQ(engine.LoadFile(song.c_str(), &ps, nullptr, nullptr, 0), "GENERATED");
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(writes, std::vector<int>{0});
    EXPECT_EQ(engine.GetTextFileName(), dir.file("song.TXT"));

    // Once a text file exists, its contents are read in place of generating one, and the name
    // keeps the case of the file that was found.
    testutil::WriteFile(dir.file("song.txt"), "Title [x]\r\n");
    EXPECT_STREQ(engine.LoadFile(song.c_str(), &ps, nullptr, nullptr, 0), "Title [x]\r\n");
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(engine.GetTextFileName(), dir.file("song.txt"));

    // The engine's own text and image may be handed back to it.
    const char* own = engine.GetMidiText()->GetText();
    EXPECT_STREQ(engine.LoadFile(song.c_str(), &ps, own, engine.GetImage(), static_cast<long>(engine.GetImageLength())),
                 "Title [x]\r\n");
    EXPECT_EQ(Bytes(engine.GetImage(), engine.GetImageLength()), SmallSong());
}

TEST(EngineCalcPage, TheReductionJumpsToThePercentageThatFits)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {-45, -90, 3};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    ps.printStart = 5;
    // An empty path with a given text is enough for the layout tests: the scripted stages never
    // look at the song.
    ASSERT_NE(engine.LoadFile("", &ps, "T", nullptr, 0), nullptr);
    RecordingDC dc = Printer600();
    engine.Set360dpi(1);
    engine.SetDevice(&dc);
    ASSERT_EQ(engine.GetPageWidth(), 2976);
    ASSERT_EQ(engine.GetPageHeight(), 4209);

    EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), 3);
    // A negative result is taken as the percentage that fits, scaled by the current reduction: -45
    // at 100 gives 45, then -90 at 45 gives 45 * 90 / 100 = 40 (40.5 truncated).
    EXPECT_EQ(layout.reductions, (std::vector<int>{100, 45, 40}));
    // Laid out at the page size times 100 / r, less the margins of 100.
    EXPECT_EQ(layout.sizes[0], std::make_pair(2976 - 200, 4209 - 200));
    EXPECT_EQ(layout.sizes[1], std::make_pair(2976 * 100 / 45 - 200, 4209 * 100 / 45 - 200));
    EXPECT_EQ(layout.sizes[2], std::make_pair(2976 * 100 / 40 - 200, 4209 * 100 / 40 - 200));
    EXPECT_EQ(ps.reduction, 40);
    EXPECT_EQ(engine.GetReduction(), 40);
    EXPECT_EQ(engine.GetPageCount(), 3);
    // The song's copy: reduction 100 during the loop, 0-based first measure.
    ASSERT_EQ(layout.songSettings.size(), 3u);
    EXPECT_EQ(layout.songSettings[0].reduction, 100);
    EXPECT_EQ(layout.songSettings[0].printStart, 4);
}

TEST(EngineCalcPage, ReductionSteps)
{
    struct Case {
        const char* name;
        int reduction;
        std::deque<int> results;
        int returned;
        std::vector<int> passes;
        int finalReduction;
    } cases[] = {
        {"fits at once", 100, {2}, 2, {100}, 100},
        {"zero lowers by one", 100, {0, 5}, 5, {100, 99}, 99},
        {"no gain lowers by one", 50, {-100, 1}, 1, {50, 49}, 49},
        {"fits at 200", 200, {-50, 1}, 1, {200, 100}, 100},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        NScorvexFilenames engine;
        ScriptedLayout layout;
        layout.results = c.results;
        layout.install(engine);
        PrintSettings ps = DefaultPrintSettings();
        ps.reduction = c.reduction;
        engine.LoadFile("", &ps, "T", nullptr, 0);
        RecordingDC dc = Printer600();
        engine.SetDevice(&dc);
        EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), c.returned);
        EXPECT_EQ(layout.reductions, c.passes);
        EXPECT_EQ(ps.reduction, c.finalReduction);
    }
}

TEST(EngineCalcPage, ALayoutThatNeverFitsEndsAfterAHundredPassesWithoutPages)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    // Every pass returns -100, so from 200 each pass gains nothing and steps down by one. That is
    // 200 through 101, 100 passes, leaving the reduction at 100 and returning the last result.
    layout.last = -100;
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    ps.reduction = 200;
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), -100);
    EXPECT_EQ(layout.reductions.size(), 100u);
    EXPECT_EQ(ps.reduction, 100);
    // Nothing is left to draw.
    engine.PrintPage(&dc, 1, 0, 0);
    EXPECT_TRUE(layout.pagesDrawn.empty());

    ps.reduction = 100;
    layout.reductions.clear();
    // From 100 the passes are 100 through 2, 99 of them, ending when the reduction reaches 1.
    EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), -100);
    EXPECT_EQ(layout.reductions.size(), 99u); // stops when r reaches 1
    EXPECT_EQ(ps.reduction, 1);
}

TEST(EngineCalcPage, AReductionOfOneOrLessLaysNothingOutAndReportsNoPages)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {4};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 4);
    // Each of these values is clamped to 1 and answered with no pages before any layout stage
    // runs, which is why nmainCalls stays at the single call from the first CalcPage.
    for (int r : {1, 0, -5}) {
        ps.reduction = r;
        EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), 0) << r;
        EXPECT_EQ(engine.GetPageCount(), 0) << r;
        EXPECT_EQ(ps.reduction, 1) << r;
        EXPECT_EQ(engine.GetReduction(), 1) << r;
    }
    EXPECT_EQ(layout.nmainCalls, 1);
    // The page mapping divides by the reduction: it is at least 1.
    engine.PrintPage(&dc, 1, 0, 0);
    EXPECT_TRUE(layout.pagesDrawn.empty());
}

TEST(EngineCalcPage, MarginsGiveTheAreaAndTheDrawingBounds)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {1};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    ps.leftMargin = -30;
    ps.rightMargin = 70;
    ps.topMargin = 50;
    ps.bottomMargin = 10;
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc(1000, 2000, 100, 100);
    engine.SetDevice(&dc); // 360dpi switch off: the device's own pixels
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 1);
    // The width is the device width minus both margins, so a negative left margin widens it: 1000
    // - (-30) - 70 = 960. The height is 2000 - 50 - 10 = 1940.
    EXPECT_EQ(layout.sizes[0], std::make_pair(1000 + 30 - 70, 2000 - 50 - 10));
    // Traced from the numbers: left is the negated left margin (30), right is the device width
    // plus 30, and bottom is the height less the top margin only (1950), while top stays 0.
    EXPECT_EQ(engine.drawBounds.left, 30);
    EXPECT_EQ(engine.drawBounds.right, 1030);
    EXPECT_EQ(engine.drawBounds.top, 0);
    EXPECT_EQ(engine.drawBounds.bottom, 1950);
}

TEST(EngineCalcPage, MarginsWiderThanThePageShrinkTheScoreUntilThereIsRoom)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {1};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    ps.leftMargin = 500;
    ps.rightMargin = 500;
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc(995, 2000, 100, 100);
    engine.SetDevice(&dc);
    EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), 1);
    EXPECT_EQ(ps.reduction, 99); // 995 * 100 / 99 = 1005 leaves 5 units
    // The shrinking happens before any layout: only one pass is made, already at 99.
    ASSERT_EQ(layout.sizes.size(), 1u);
    EXPECT_EQ(layout.sizes[0].first, 5);
}

TEST(EngineCalcPage, ALayoutThatCannotStartStopsAtOnce)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {-50};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    // With allocations failing, the engine gives up before nmain is called and keeps the reduction
    // it was given.
    engine.pool.failAllocationsForTest(true);
    EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), 0);
    engine.pool.failAllocationsForTest(false);
    EXPECT_EQ(layout.nmainCalls, 0);
    EXPECT_EQ(boxes.shown().size(), 1u); // the pool's report, once
    EXPECT_EQ(ps.reduction, 100);
}

TEST(EngineCalcPage, TheSystemAndSongRecordsReportWhenTheyCannotBeHad)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    engine.pool.failAllocationsForTest(true);
    // Two boxes are expected: the pool's allocation report, then the system's own report with its
    // caption.
    EXPECT_FALSE(AllocSystem(&engine));
    engine.pool.failAllocationsForTest(false);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Too many allocations");
    EXPECT_EQ(boxes.shown()[1].text, "Error in alocating System\n");
    EXPECT_EQ(boxes.shown()[1].caption, platform::Utf8ToCp932("中断処理"));
    EXPECT_EQ(engine.system, nullptr);
}

TEST(EngineCalcPage, WithoutTheLayoutLayerTheSongCannotBeLaidOut)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    PrintSettings ps = DefaultPrintSettings();
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    // No stages are installed, so nothing can be laid out. One box is shown, and every record
    // taken from the pool along the way is returned.
    EXPECT_EQ(engine.CalcPage(&dc, &ps, nullptr), 0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(engine.system, nullptr);
    EXPECT_EQ(engine.pool.liveCount(), 0);
}

TEST(EngineCalcPage, ANullCanvasOnlyRebuildsTheTextModel)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {2};
    layout.install(engine);
    int reads = 0;
    engine.stages.ReadMidiText = [&](NMidiText*, PrintSettings*) { return ++reads; };
    PrintSettings ps = DefaultPrintSettings();
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 2);
    // A null device only re-reads the text model. The system is freed and the page count drops to
    // 0.
    EXPECT_EQ(engine.CalcPage(nullptr, &ps, nullptr), 0);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(engine.system, nullptr);
    EXPECT_EQ(engine.GetPageCount(), 0);

    // With a text, the text is taken and the row mask set again.
    RowMask mask{};
    mask.set(1);
    // The row mask set beforehand must be applied again after the new text is taken, while the
    // work mask is emptied.
    SetRowMask(&engine, &mask);
    engine.workRowMask.set(5);
    layout.results = {1};
    EXPECT_EQ(engine.CalcPage(&dc, &ps, "NEW TEXT"), 1);
    EXPECT_EQ(reads, 2);
    EXPECT_STREQ(engine.GetMidiText()->GetText(), "NEW TEXT");
    EXPECT_TRUE(GetRowMask(&engine)->test(1));
    EXPECT_TRUE(engine.workRowMask.empty());
}

TEST(EngineCalcPage, TheNoteBudgetMessageIsToldOncePerSongWhateverTheLayoutsOfAPrint)
{
    // A chord of 16 notes held 62,600 beats: over a million pieces to cut
    // at the beats, more than the steps cut.
    enginetest::A4Engine a;
    std::vector<smfbuild::Track> tracks(2);
    tracks[0].meter(0, 4, 4);
    for (int k = 0; k < 16; ++k)
        tracks[1].note(0, 0, 48 + k, 100, 480u * 62600);
    const std::vector<uint8_t> song = smfbuild::File(1, 480, tracks);
    a.load(song);
    // The first layout does not fit: a second pass at the reduction that
    // fits; then the print lays the song out once more.
    int layouts = 0;
    // The first pass fails with -50 and every later one fits, so the first CalcPage makes two
    // passes and the second CalcPage, already at 50, makes one: three in all.
    a.engine.stages.MIDI_step4 = [&](SVX_ENGN*, int, int) { return ++layouts == 1 ? -50 : 1; };
    const auto told = [&] {
        int n = 0;
        for (const auto& box : a.boxes.shown())
            n += box.text.find("more notes than can be laid out in full") != std::string::npos;
        return n;
    };
    a.settings.reduction = 100;
    EXPECT_EQ(a.engine.CalcPage(&a.dc, &a.settings, nullptr), 1);
    EXPECT_EQ(a.engine.CalcPage(&a.dc, &a.settings, nullptr), 1);
    EXPECT_EQ(layouts, 3);
    EXPECT_EQ(told(), 1);

    // Another song (the same bytes loaded again) is told about anew.
    a.load(song);
    EXPECT_EQ(a.engine.CalcPage(&a.dc, &a.settings, nullptr), 1);
    EXPECT_EQ(told(), 2);
}

TEST(EnginePrintPage, ThePageIsMappedOntoTheDeviceAndTheMappingRestored)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {2};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.Set360dpi(1);
    engine.SetDevice(&dc);
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 2);

    dc.clear();
    // A null device draws on the one given to SetDevice. The page of 2976 x 4209 units is mapped
    // anisotropically onto the device's 4960 x 7016 pixels.
    engine.PrintPage(nullptr, 2, 0, 0);
    EXPECT_EQ(layout.pagesDrawn, std::vector<int>{2});
    const platform::DcState& s = layout.stateWhileDrawing;
    EXPECT_EQ(s.mapMode, platform::MM_ANISOTROPIC);
    EXPECT_EQ(s.windowExt, (platform::DcSize{2976, 4209}));
    EXPECT_EQ(s.viewportExt, (platform::DcSize{4960, 7016}));
    EXPECT_EQ(s.bkMode, platform::TRANSPARENT);
    // The page's far corner lands on the device's.
    auto lines = dc.recordsOf("line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, (std::vector<int>{0, 0, 2976, 4209}));
    EXPECT_EQ(layout.farCorner, (platform::DcPoint{4960, 7016}));
    // Afterwards: the mapping the device had before.
    EXPECT_EQ(dc.GetMapMode(), platform::MM_TEXT);
    auto mappings = dc.recordsOf("mapping");
    ASSERT_FALSE(mappings.empty());
    EXPECT_EQ(mappings.back().args[0], platform::MM_TEXT);

    // A given target size; repeated drawing never lays out again.
    engine.PrintPage(&dc, 1, 1240, 1754);
    EXPECT_EQ(layout.stateWhileDrawing.viewportExt, (platform::DcSize{1240, 1754}));
    EXPECT_EQ(layout.nmainCalls, 1);
}

TEST(EnginePrintPage, AReducedLayoutIsStretchedOntoTheSameTarget)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.results = {-40, 1};
    layout.install(engine);
    PrintSettings ps = DefaultPrintSettings();
    engine.LoadFile("", &ps, "T", nullptr, 0);
    RecordingDC dc = Printer600();
    engine.Set360dpi(1);
    engine.SetDevice(&dc);
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 1);
    ASSERT_EQ(ps.reduction, 40);
    engine.PrintPage(&dc, 1, 0, 0);
    // At 40 percent the window is 2976 * 100 / 40 = 7440 by 4209 * 100 / 40 = 10522 units,
    // stretched onto the same 4960 x 7016 viewport.
    EXPECT_EQ(layout.stateWhileDrawing.windowExt, (platform::DcSize{2976 * 100 / 40, 4209 * 100 / 40}));
    EXPECT_EQ(layout.stateWhileDrawing.viewportExt, (platform::DcSize{4960, 7016}));
}

TEST(EnginePrintPage, WithoutALayoutNothingIsDrawn)
{
    NScorvexFilenames engine;
    ScriptedLayout layout;
    layout.install(engine);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    // Without CalcPage there are no pages, so the device gets no records at all, not even a
    // mapping.
    engine.PrintPage(&dc, 1, 0, 0);
    EXPECT_TRUE(layout.pagesDrawn.empty());
    EXPECT_TRUE(dc.records().empty());
}

TEST(EngineSettings, CloseSettingsAsksOnceWritesTheSettingsAndEmptiesThePool)
{
    TestHome home;
    testutil::TempDir dir;
    platform::ScriptedMessages boxes;
    boxes.answer(MsgAnswer::Yes);
    NScorvexFilenames engine;
    // Settings are written to the test home's store instead of the user's.
    engine.settingsStore = &home.settings();
    ScriptedLayout layout;
    layout.results = {3};
    layout.install(engine);
    std::vector<int> writes;
    engine.stages.WriteMidiText = [&](NMidiText*, int save) { writes.push_back(save); };
    int fontsMade = 0, fontsDeleted = 0;
    engine.stages.NewFonts = [&](SVX_ENGN*) { ++fontsMade; };
    engine.stages.DeleteFonts = [&](SVX_ENGN*) { ++fontsDeleted; };

    PrintSettings ps;
    // OpenSettings makes the fonts once. CloseSettings below must delete them once.
    engine.OpenSettings(&ps);
    EXPECT_EQ(fontsMade, 1);
    const std::string song = dir.file("song.mid");
    testutil::WriteFile(song, SmallSong());
    ASSERT_NE(engine.LoadFile(song.c_str(), &ps, "T", nullptr, 0), nullptr);
    RecordingDC dc = Printer600();
    engine.SetDevice(&dc);
    ASSERT_EQ(engine.CalcPage(&dc, &ps, nullptr), 3);
    engine.PrintPage(&dc, 1, 0, 0);
    NWordsRect* r = nallocRecord<NWordsRect>(&engine);
    engine.wordsRects[1] = r;
    ASSERT_GT(engine.pool.liveCount(), 0);
    writes.clear();
    engine.GetMidiText()->SetModified(1);
    ps.reduction = 77;

    // With a changed model and a "Yes" answer, closing asks once, naming the text file, writes
    // with save 1, frees fonts, model, system and every pool block, and stores the reduction.
    engine.CloseSettings(&ps);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kAskSaveText + std::string("\n\n") + dir.file("song.TXT"));
    EXPECT_EQ(boxes.shown()[0].caption, dir.file("song.TXT"));
    EXPECT_EQ(writes, std::vector<int>{1});
    EXPECT_EQ(fontsDeleted, 1);
    EXPECT_EQ(engine.GetMidiText(), nullptr);
    EXPECT_EQ(engine.system, nullptr);
    EXPECT_EQ(engine.pool.liveCount(), 0);
    EXPECT_EQ(engine.pool.count(), 0);
    EXPECT_EQ(engine.pool.blockCount(), 0);
    EXPECT_EQ(engine.wordsRects[1], nullptr);
    EXPECT_EQ(GetIniInt(home.settings(), INI_REDUCTION), 77);
}

TEST(EngineObject, DeviceMetricsFollowThe360dpiSwitch)
{
    NScorvexFilenames engine;
    RecordingDC dc(4960, 7016, 600, 600);
    engine.SetDevice(&dc);
    EXPECT_EQ(engine.GetPageWidth(), 4960);
    EXPECT_EQ(engine.GetDpiY(), 600);
    engine.Set360dpi(1);
    EXPECT_EQ(engine.GetPageWidth(), 2976);
    EXPECT_EQ(engine.GetPageHeight(), 4209);
    EXPECT_EQ(engine.GetDpiX(), 360);
    EXPECT_EQ(engine.GetDeviceWidth(), 4960);
    EXPECT_EQ(engine.GetDeviceHeight(), 7016);

    // With a device that reports no resolution, the page width stays in the device's own pixels
    // even though the 360 dpi switch is still on.
    RecordingDC odd(1000, 1000, 0, 0); // a device that reports no resolution
    engine.SetDevice(&odd);
    EXPECT_EQ(engine.GetPageWidth(), 1000);
    EXPECT_EQ(engine.Get360dpi(), 1);
}
