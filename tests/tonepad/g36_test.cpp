// G36 and G18 files, part files and user-exclusive files.
#include <gtest/gtest.h>

#include <filesystem>

#include "filefixture.h"
#include "testutil.h"
#include "tonepad/formats/dispatch.h"
#include "tonepad/formats/partfile.h"
#include "trackbuild.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

G36Record Text5(uint8_t kind, const char* five)
{
    // A record whose bytes 1-5 are text: kind, byte 1, step (bytes 2-3), value 1 (bytes 4-5).
    const uint8_t* t = reinterpret_cast<const uint8_t*>(five);
    return {kind, t[0], static_cast<uint16_t>(t[1] | (t[2] << 8)), static_cast<uint16_t>(t[3] | (t[4] << 8))};
}

G36Song EveryKind()
{
    G36Song s;
    G36Track t;
    t.rhythm = 0x80;
    t.portChannel = 0x19; // port B, channel 10
    t.keyShift = 0x84;    // key shift off, +4
    t.stepShift = 5;
    t.memo = "Drums";
    t.records = {
        {0xF9, 0, 0, 0},
        {60, 100, 96, 90},                                   // note
        {0x98, 20, 0, 10}, Text5(0xF7, "\x41\x10\x42\x43\xF7"), // exclusive
        {0x99, 'b', 24, 'a'}, Text5(0xF7, "cde\xF7\xF7"),    // external command "abcde", step 24
        Text5(0xF6, "xyz\0\0"),                              // comment "xyz"
        Text5(0xF6, "hello"), Text5(0xF7, " worl"), Text5(0xF7, "d\xF7\xF7\xF7\xF7"), // "hello world"
        {0xE6, 0, 0, 0},                                     // channel OFF
        {0xE6, 0, 0, 3},                                     // channel value 2
        {0xE7, 10, 0, 96},                                   // tempo factor 96, graduation 10
        {0xEE, 0x40, 0, 0x00},                               // bend 0
        {0xEE, 0x00, 0, 0x00},                               // bend -8192
        {0xEE, 0x7F, 0, 0x7F},                               // bend 8191
        {0xEB, 100, 12, 7},                                  // control change
        {0xC0, 5, 0, 300},                                   // a device command with a 16-bit value
        {0xF5, 0, 7, 0x1B},                                  // three flats, minor; its step is not a time
        {0xF8, 0, 3, 0},                                     // repeat end, three times
        {0xFD, 0, 0, 0},
        {0xFC, 0, 0, 0x30},                                  // same measure as measure 1 (its first record)
        {62, 64, 40000, 50000},                              // long step and gate
    };
    s.tracks = {t};
    return s;
}

} // namespace

TEST(TonepadG36, ReadsEveryFieldAndWritesItBackByteForByte)
{
    const Bytes file = G36File(EveryKind());
    FileFixture f;
    ASSERT_EQ(f.ReadG36(file), 1);
    const SongData& s = f.m.song;
    EXPECT_EQ(s.timeBase, 96);
    EXPECT_EQ(s.songTempo, 132);
    EXPECT_EQ(std::string(s.secondText, 11), "second text");
    EXPECT_EQ(std::string(s.memo[11]), "memo 11                       ");
    EXPECT_EQ(s.keys[0].sharps, -3);
    EXPECT_EQ(s.keys[0].minor, 0);
    EXPECT_EQ(s.metres[0].numerator, 3);
    EXPECT_EQ(s.playBias, -2);
    EXPECT_EQ(s.smpte[5], 6);
    EXPECT_EQ(std::string(s.controlFileNames[2], 8), "CONTROL3");
    EXPECT_EQ(s.rhythmNames[127].note, 127);
    EXPECT_EQ(s.userExclusives[7].data[4], 0x14);

    TrackRecord* t = f.Track(0);
    EXPECT_EQ(t->rhythmFlag, 0x80);
    EXPECT_EQ(t->port, 1);
    EXPECT_EQ(t->channel, 9);
    EXPECT_EQ(t->keyShiftOn, 0u);
    EXPECT_EQ(t->keyShift, 4);
    EXPECT_EQ(t->stepShift, 5);
    ASSERT_EQ(t->eventCount, 19);
    EXPECT_EQ(f.Event(0, 1).gate(), 90);
    EXPECT_EQ(f.Attached(0, 2), (Bytes{10, 20, 0x41, 0x10, 0x42, 0x43, 0xF7, 0xF7}));
    EXPECT_EQ(f.Text(0, 3), "abcde");
    EXPECT_EQ(f.Event(0, 3).step(), 24u) << "an external command keeps its step";
    EXPECT_EQ(f.Text(0, 4), "xyz");
    EXPECT_EQ(f.Text(0, 5), "hello world") << "no padding comes back";
    EXPECT_EQ(f.Event(0, 6).value1(), 255);
    EXPECT_EQ(f.Event(0, 7).value1(), 2);
    EXPECT_EQ(f.Event(0, 8).factor(), 96);
    EXPECT_EQ(f.Event(0, 8).graduation(), 10);
    EXPECT_EQ(f.Event(0, 9).bend(), 0);
    EXPECT_EQ(f.Event(0, 10).bend(), -8192);
    EXPECT_EQ(f.Event(0, 11).bend(), 8191);
    EXPECT_EQ(f.Event(0, 13).value1(), 300);
    EXPECT_EQ(f.Event(0, 14).keySharps(), -3);
    EXPECT_EQ(f.Event(0, 14).step(), 7u);
    EXPECT_EQ(f.Event(0, 15).step(), 3u);
    EXPECT_EQ(f.Event(0, 17).refMeasure(), 1);
    EXPECT_EQ(f.Event(0, 18).step(), 40000u);
    EXPECT_EQ(f.Event(0, 18).gate(), 50000);

    EXPECT_EQ(f.WriteG36(), file);
}

TEST(TonepadG36, CommentsGoInFiveByteRecordsAndComeBackWhole)
{
    const uint8_t P = 0xF7; // padding
    struct Case {
        const char* text;
        std::vector<Bytes> records; // each record after its kind (F6, then F7)
    } cases[] = {
        {"abc", {{'a', 'b', 'c', 0, 0}}},
        {"abcde", {{'a', 'b', 'c', 'd', 'e'}}},
        {"abcdef", {{'a', 'b', 'c', 'd', 'e'}, {'f', P, P, P, P}}},
        {"abcdefghijk", {{'a', 'b', 'c', 'd', 'e'}, {'f', 'g', 'h', 'i', 'j'}, {'k', P, P, P, P}}},
        // A text that ends in a double-byte character whose second byte is
        // F7 keeps it; only whole padding characters are dropped.
        {"ab\x88\xF7", {{'a', 'b', 0x88, 0xF7, 0}}},
        {"abcd\x88\xF7", {{'a', 'b', 'c', 'd', 0x88}, {0xF7, P, P, P, P}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileFixture f;
        f.m.ClearSong(1);
        SeqEvent* e = f.m.EventAt(f.Track(0), 0);
        e->setKind(kKindComment);
        std::string text = c.text;
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        ASSERT_TRUE(f.m.AttachBytes(*e, bytes));
        Bytes b = f.WriteG36();
        ASSERT_FALSE(b.empty());
        Bytes body(b.begin() + kG36HeaderSize + kG36TrackHeaderSize, b.end() - 6);
        Bytes expect;
        for (size_t r = 0; r < c.records.size(); ++r) {
            expect.push_back(r == 0 ? 0xF6 : 0xF7);
            expect.insert(expect.end(), c.records[r].begin(), c.records[r].end());
        }
        EXPECT_EQ(body, expect);

        FileFixture g;
        ASSERT_EQ(g.ReadG36(b), 1);
        EXPECT_EQ(g.Text(0, 0), text);
    }
}

// A text of the file ends at its first zero byte: a comment that holds one
// is written up to it, and what that cuts off is said.
TEST(TonepadG36, ACommentIsWrittenUpToAZeroByteItHoldsAndThatIsSaid)
{
    FileFixture f;
    f.m.ClearSong(1);
    SeqEvent* e = f.m.EventAt(f.Track(0), 0);
    e->setKind(kKindComment);
    ASSERT_TRUE(f.m.AttachBytes(*e, {'a', 'b', 0, 'c', 'd', 'e', 'f', 0}));
    const Bytes b = f.WriteG36();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(Bytes(b.begin() + kG36HeaderSize + kG36TrackHeaderSize, b.end() - 6), (Bytes{0xF6, 'a', 'b', 0, 0, 0}));
    EXPECT_EQ(f.notices, (std::vector<std::string>{"1 text is cut at a zero byte it holds : a G36 file ends a text at "
                                                   "its first zero byte."}));
    FileFixture g;
    ASSERT_EQ(g.ReadG36(b), 1);
    EXPECT_EQ(g.Attached(0, 0), (Bytes{'a', 'b', 0}));
}

TEST(TonepadG36, LongStepsGoOnInRestsAndWhatCannotBeHeldIsRefused)
{
    FileFixture f;
    f.m.ClearSong(1);
    Fill(f.m, f.Track(0), Events("N60:70000:60000 N62:10:5"));
    Bytes b = f.WriteG36();
    ASSERT_FALSE(b.empty());
    FileFixture g;
    ASSERT_EQ(g.ReadG36(b), 1);
    ASSERT_EQ(g.Track(0)->eventCount, 3);
    EXPECT_EQ(g.Event(0, 0).step(), 65535u);
    EXPECT_EQ(g.Event(0, 1).kind(), 0);
    EXPECT_EQ(g.Event(0, 1).step(), 4465u);
    EXPECT_EQ(g.Event(0, 1).velocity(), 0) << "a rest";
    EXPECT_EQ(g.SoundedNotes(), f.SoundedNotes());

    FileFixture h;
    h.m.ClearSong(1);
    Fill(h.m, h.Track(0), Events("F9 N60:480:400 F8*70000"));
    std::string refusal;
    EXPECT_TRUE(h.WriteG36(&refusal).empty());
    EXPECT_NE(refusal.find("repeat count above 65535"), std::string::npos) << refusal;
}

TEST(TonepadG36, TracksLoadedIntoASongTakeItsTimeBase)
{
    G36Song s;
    s.timeBase = 96;
    G36Track t;
    t.stepShift = 0xFD; // -3 steps at 96
    t.records = {{60, 100, 24, 20}, {0xF8, 0, 2, 0}, {0xF5, 0, 3, 0x02}};
    s.tracks = {t};
    FileFixture f;
    f.m.ClearSong(36);
    ASSERT_EQ(f.ReadG36(G36File(s), kReadTracks19), 1);
    EXPECT_EQ(f.m.song.timeBase, 480);
    EXPECT_EQ(f.Track(18)->stepShift, -15) << "the step shift is scaled as the steps are";
    EXPECT_EQ(f.Event(18, 0).step(), 120u);
    EXPECT_EQ(f.Event(18, 0).gate(), 100);
    EXPECT_EQ(f.Event(18, 1).step(), 2u) << "a repeat count is a count";
    EXPECT_EQ(f.Event(18, 2).keySharps(), 2);
    EXPECT_EQ(f.Event(18, 2).step(), 3u) << "a key event's step is not a time";
    // Written back, the key record keeps its step.
    const Bytes written = f.WriteG36();
    int keys = 0;
    for (size_t at = kG36HeaderSize; at + 6 <= written.size(); ++at)
        if (written[at] == 0xF5 && written[at + 1] == 0 && written[at + 2] == 3 && written[at + 3] == 0 &&
            written[at + 4] == 0x02)
            ++keys;
    EXPECT_EQ(keys, 1);
}

namespace {

// The same-measure records of the first track of a G36 file, walked as a
// reader walks the records (MeasureWalk): each record's number counts from 0
// at the track's first event record, continuations included.
struct G36References {
    struct Record {
        size_t number;  // of the 0xFC record
        int measure;    // the number it names, from 1
        uint16_t value; // bytes 4-5
    };
    std::vector<Record> records;
    std::vector<size_t> measureStarts; // record numbers; entry k: measure k + 1
    std::vector<uint8_t> kinds;        // of every record
};

G36References ReferencesOf(const Bytes& file)
{
    G36References out;
    const uint8_t* t = &file[kG36HeaderSize];
    const size_t count = (Le32(t) - kG36TrackHeaderSize) / 6 - 1;
    MeasureWalk walk(0);
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* r = t + 0x2E + 6 * n;
        out.kinds.push_back(r[0]);
        if (walk.take(r[0], n, n + 1))
            out.records.push_back({n, Le16(r + 2) + 1, Le16(r + 4)});
    }
    out.measureStarts = walk.starts;
    return out;
}

// Sets bytes 2-5 of a same-measure record of the first track.
void SetReference(Bytes& file, size_t record, int measure, uint16_t value)
{
    uint8_t* r = &file[kG36HeaderSize + kG36TrackHeaderSize + 6 * record];
    PutLe16(r + 2, static_cast<uint32_t>(measure - 1));
    PutLe16(r + 4, value);
}

} // namespace

// A same-measure record names its measure by number and, in bytes 4-5, by
// the record of the measure's first event plus 0x30, which is what other
// readers jump to.
TEST(TonepadG36, SameMeasureRecordsNameTheirMeasureByNumberAndByRecord)
{
    FileFixture f;
    f.m.ClearSong(1);
    f.m.song.timeBase = 48;
    // 310 measures of a note; measure 3 with a step too long for 16 bits
    // (carried on by a rest record), measure 5 with a comment of three
    // records, and measure 100 closed by a reference of its own.
    std::string events;
    for (int m = 1; m <= 310; ++m) {
        const std::string note = 'N' + std::to_string(40 + m % 50);
        if (m == 3)
            events += note + ":70000:40 FD ";
        else if (m == 100)
            events += note + ":48:40 FC2 ";
        else
            events += note + ":48:40 FD ";
    }
    events += "FC1 FC255 FC300 FC700";
    Fill(f.m, f.Track(0), Events(events));
    {
        TrackRecord* t = f.Track(0);
        const std::vector<int32_t> starts = f.m.MeasureStarts(t);
        ASSERT_EQ(f.m.InsertEvents(t, starts[4], 1), 0);
        SeqEvent* comment = f.m.EventIfAny(t, starts[4]);
        comment->clear();
        comment->setKind(kKindComment);
        const std::string text = "fifth measure";
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        ASSERT_TRUE(f.m.AttachBytes(*comment, bytes));
    }
    f.m.RecalcTrack(f.Track(0));
    const auto sounded = f.SoundedNotes();
    const Bytes file = f.WriteG36();
    ASSERT_FALSE(file.empty());

    const G36References refs = ReferencesOf(file);
    ASSERT_EQ(refs.records.size(), 5u);
    EXPECT_EQ(std::count(refs.kinds.begin(), refs.kinds.end(), 0xF7), 2) << "the comment's continuations";
    const int named[] = {2, 1, 255, 300, 700};
    for (size_t i = 0; i < refs.records.size(); ++i) {
        SCOPED_TRACE(named[i]);
        const auto& r = refs.records[i];
        EXPECT_EQ(r.measure, named[i]);
        // Measure 700 is not there: the reference plays from the track's
        // first event, and that is where it points. Its number is kept.
        const size_t first = named[i] <= 310 ? refs.measureStarts[static_cast<size_t>(named[i]) - 1] : 0;
        EXPECT_EQ(r.value, 0x30 + first) << "its first event";
        ASSERT_LT(first, refs.kinds.size());
        EXPECT_NE(refs.kinds[first], 0xF7);
        EXPECT_NE(refs.kinds[first], 0xFD);
    }
    // Before measure 255: 253 notes with their ends (measure 101 is the
    // reference that closes measure 100), the rest and the comment's three
    // records.
    EXPECT_EQ(refs.records[2].value, 0x30 + 2 * 253 + 1 + 3) << "past the rest record and the continuations";

    // Read back, the references play the measures they name.
    FileFixture g;
    ASSERT_EQ(g.ReadG36(file), 1);
    EXPECT_EQ(g.SoundedNotes(), sounded);
    EXPECT_EQ(g.WriteG36(), file);

    // A reader goes where bytes 4-5 lead when they lead to a measure's
    // first event: a record naming measure 6 by number and measure 255 by
    // its record plays measure 255. Where they lead anywhere else (0, as
    // older files of ours hold; the second event of a measure; a
    // continuation record; past the track) the number stands.
    struct Case {
        const char* what;
        size_t record; // of refs.records
        int number;
        uint16_t value;
        int read; // the measure read
    } cases[] = {
        {"the value of measure 255, the number 6", 2, 6, refs.records[2].value, 255},
        {"the value of measure 1, the number 300", 3, 300, 0x30, 1},
        {"a value of 0", 3, 300, 0, 300},
        {"the second event, the number 6", 2, 6, static_cast<uint16_t>(refs.records[2].value + 1), 6},
        {"a continuation record", 3, 300, static_cast<uint16_t>(0x30 + refs.measureStarts[4] + 1), 300},
        {"past the track", 3, 300, 0xFFFF, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes other = file;
        SetReference(other, refs.records[c.record].number, c.number, c.value);
        FileFixture h;
        ASSERT_EQ(h.ReadG36(other), 1);
        const int32_t at = h.Track(0)->eventCount - 5 + static_cast<int32_t>(c.record); // the last four
        ASSERT_EQ(h.Event(0, at).kind(), kKindSameMeasure);
        EXPECT_EQ(h.Event(0, at).refMeasure(), c.read);
    }
}

// Bytes 4-5 hold record numbers up to 0xFFFF - 0x30: a reference to a
// measure that starts further on is refused, and the file it would have
// replaced stays.
TEST(TonepadG36, AReferenceBeyondWhatBytes4And5HoldIsRefusedAndTheOldFileStays)
{
    struct Case {
        uint32_t restRecords; // before the measure end that closes measure 1
        bool saved;
    } cases[] = {{65486, true}, {65487, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restRecords);
        testutil::TempDir dir;
        const std::string path = dir.file("keep.g36");
        testutil::WriteFile(path, "the old song");
        FileFixture f;
        f.m.ClearSong(1);
        // One rest carried on in 16-bit steps fills the records.
        Fill(f.m, f.Track(0), Events("N0:" + std::to_string(65535u * c.restRecords) + ":0:0 FD N60:48:40 FD FC2"));
        f.m.RecalcTrack(f.Track(0));
        f.m.song.workFileName = path;
        EXPECT_EQ(SaveSongFile(f.m, kSaveSequencer, 0), c.saved);
        const std::string kept = testutil::ReadFile(path);
        if (c.saved) {
            EXPECT_TRUE(f.notices.empty());
            const Bytes written(kept.begin(), kept.end());
            const G36References refs = ReferencesOf(written);
            ASSERT_EQ(refs.records.size(), 1u);
            EXPECT_EQ(refs.records[0].value, 0xFFFF);
            EXPECT_EQ(refs.kinds[0xFFFF - 0x30], 60);
        } else {
            ASSERT_EQ(f.notices.size(), 1u);
            EXPECT_EQ(f.notices[0], "Not Saved " + path +
                                        " : track 1, event 5: refers to a measure that starts past the first 65488 "
                                        "records of its track");
            EXPECT_EQ(kept, "the old song");
        }
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, 1u) << "no temporary file is left";
    }
}

TEST(TonepadPartFiles, GrtWrittenAndReadPrtReadRexBothWays)
{
    testutil::TempDir dir;
    FileFixture f;
    f.m.ClearSong(1);
    Fill(f.m, f.m.song.copyBuffer.get(), Events("N60:480:400 C:EB:0:7:100 FD"));

    f.m.song.workFileName = dir.file("part"); // ".GRT" is added
    ASSERT_TRUE(SavePartFile(f.m));
    EXPECT_EQ(f.m.song.workFileName, dir.file("part.GRT"));
    Bytes grt;
    {
        std::string raw = testutil::ReadFile(dir.file("part.GRT"));
        grt.assign(raw.begin(), raw.end());
    }
    ASSERT_EQ(grt.size(), 8u + 18);
    EXPECT_EQ(Bytes(grt.begin(), grt.begin() + 6), Bytes(kPartFileHeader, kPartFileHeader + 6));
    EXPECT_EQ(Le16(&grt[6]), 18) << "the body length is in bytes";

    f.m.ResetBuffer(f.m.song.copyBuffer);
    ASSERT_TRUE(LoadPartFile(f.m));
    TrackRecord* copy = f.m.song.copyBuffer.get();
    ASSERT_EQ(copy->eventCount, 3);
    EXPECT_EQ(f.m.EventIfAny(copy, 0)->gate(), 400);
    EXPECT_EQ(f.m.EventIfAny(copy, 1)->value2(), 100);

    // A PRT part holds RCP records at time base 48.
    Bytes prt(kPartFileHeader, kPartFileHeader + 6);
    prt.insert(prt.end(), {8, 0, 62, 12, 10, 90, 0xFD, 0, 0, 0});
    testutil::WriteFile(dir.file("old.prt"), std::string(prt.begin(), prt.end()));
    f.m.song.workFileName = dir.file("old.prt");
    ASSERT_TRUE(LoadPartFile(f.m));
    copy = f.m.song.copyBuffer.get();
    ASSERT_EQ(copy->eventCount, 2);
    EXPECT_EQ(f.m.EventIfAny(copy, 0)->step(), 120u);
    EXPECT_EQ(f.m.EventIfAny(copy, 0)->gate(), 100);

    f.notices.clear();
    EXPECT_FALSE(SavePartFile(f.m));
    EXPECT_EQ(f.notices, std::vector<std::string>{"Not support \".PRT\"."});

    // User exclusives.
    std::memcpy(f.m.song.userExclusives[3].name, "Reverb                 ", 23);
    f.m.song.userExclusives[3].data[0] = 0x41;
    f.m.song.workFileName = dir.file("mine");
    ASSERT_TRUE(SaveRexFile(f.m));
    std::string rex = testutil::ReadFile(dir.file("mine.REX"));
    ASSERT_EQ(rex.size(), 410u);
    EXPECT_EQ(Bytes(rex.begin(), rex.begin() + 26), Bytes(kRexHeader, kRexHeader + 26));
    f.m.ClearSong(1);
    EXPECT_NE(f.m.song.userExclusives[3].data[0], 0x41);
    ASSERT_TRUE(LoadRexFile(f.m));
    EXPECT_EQ(f.m.song.userExclusives[3].data[0], 0x41);
    EXPECT_EQ(std::string(f.m.song.userExclusives[3].name, 6), "Reverb");

    // A cut file gives the records it holds whole, and says what it lost.
    f.m.ClearSong(1);
    f.notices.clear();
    testutil::WriteFile(dir.file("cut.rex"), rex.substr(0, 26 + 48 * 3 + 10));
    f.m.song.workFileName = dir.file("cut.rex");
    ASSERT_TRUE(LoadRexFile(f.m));
    EXPECT_EQ(f.m.song.userExclusives[3].data[0], 0xF7) << "the fourth record was cut: left as it was";
    EXPECT_EQ(f.notices, std::vector<std::string>{"This file is cut short : it holds 3 of the 8 user exclusives; "
                                                  "exclusives 4 to 8 stay as they were."});
}

// A part file is read as a track of a song file is: cut short, up to its
// last whole event with the rest said; one that cannot be opened says why.
TEST(TonepadPartFiles, ACutPartIsReadUpToItsLastWholeEventAndAnUnreadableOneSaysWhy)
{
    testutil::TempDir dir;
    FileFixture f;
    const std::string grt = f.SavedPartOfTwoNotes(dir.file("part.GRT"));
    ASSERT_EQ(grt.size(), 8u + 18);
    testutil::WriteFile(dir.file("cut.grt"), grt.substr(0, 8 + 6 + 4)); // the second note cut
    f.m.ResetBuffer(f.m.song.copyBuffer);
    f.m.song.workFileName = dir.file("cut.grt");
    ASSERT_TRUE(LoadPartFile(f.m));
    TrackRecord* copy = f.m.song.copyBuffer.get();
    ASSERT_EQ(copy->eventCount, 1);
    EXPECT_EQ(f.m.EventIfAny(copy, 0)->gate(), 400);
    EXPECT_EQ(f.notices, std::vector<std::string>{"This file is cut short : the part ends at byte 14, in measure 1 "
                                                  "(step 480); the rest of it, 12 of the 26 bytes its header gives, "
                                                  "is left out."});

    f.notices.clear();
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.grt")));
    f.m.song.workFileName = dir.file("folder.grt");
    EXPECT_FALSE(LoadPartFile(f.m));
    EXPECT_EQ(f.notices, (std::vector<std::string>{"It cannot be read : it is a folder, not a file.",
                                                   "Not Loaded " + dir.file("folder.grt") + "."}));
}
