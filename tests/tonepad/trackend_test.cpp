// A track of an RCP or G36 file ends at its end record. The size field in
// its header only says where that record should be: a field a few bytes off
// must not turn the next track's header and memo into events, nor lose the
// tracks after it. Where the field disagrees the file is damaged, and that is
// said, naming the track; what the file holds is read as it is.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "filefixture.h"
#include "testutil.h"
#include "tonepad/formats/partfile.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

// A song as a conversion writes one: tracks named in their memos (blank
// padded, as the format keeps them), notes, texts and exclusives carried on
// in continuation records, a tempo, measure ends and a same-measure
// reference, an empty track between full ones.
RcpSong RcpSongOfFiveTracks()
{
    RcpSong s;
    RcpTrack piano;
    piano.memo = "Piano";
    piano.records = {{0xF6, 0, 'i', 'n'}, {0xF7, 0, 't', 'r'}, {0xF7, 0, 'o', 0xF7}, {0xE7, 0, 64, 0},
                     {60, 24, 20, 100},   {64, 24, 20, 90},   {0xFD, 0, 0, 0},      {0xFC, 0, 44, 0},
                     {67, 48, 40, 80},    {0xFD, 0, 0, 0}};
    RcpTrack strings;
    strings.memo = "Strings and such";
    strings.portChannel = 1;
    strings.records = {{0x98, 0, 0x41, 0x10}, {0xF7, 0, 0x42, 0x12}, {0xF7, 0, 0x40, 0xF7},
                       {48, 96, 90, 70},      {0xEB, 0, 7, 100},     {52, 96, 90, 70},
                       {0xFD, 0, 0, 0}};
    RcpTrack empty;
    empty.memo = "";
    RcpTrack bass;
    bass.memo = "Bass";
    bass.portChannel = 2;
    for (int i = 0; i < 12; ++i)
        bass.records.push_back({static_cast<uint8_t>(36 + i % 5), 24, 22, static_cast<uint8_t>(60 + i)});
    bass.records.push_back({0xFD, 0, 0, 0});
    RcpTrack drums;
    drums.memo = "Drums";
    drums.rhythm = 0x80;
    drums.portChannel = 9;
    drums.records = {{36, 12, 6, 120}, {42, 12, 6, 90}, {38, 24, 6, 110}, {0xFD, 0, 0, 0}};
    s.tracks = {piano, strings, empty, bass, drums};
    return s;
}

G36Song G36SongOfFiveTracks()
{
    G36Song s;
    G36Track piano;
    piano.memo = "Piano";
    piano.records = {{0xF6, 'w', 'o' | ('r' << 8), 'd' | ('s' << 8)}, {0xF7, ' ', 'o' | ('n' << 8), 0xF7F7},
                     {0xE7, 0, 0, 64},   {60, 100, 96, 80}, {64, 90, 96, 80}, {0xFD, 0, 0, 0},
                     {0xFC, 0, 0, 0x30}, {67, 80, 192, 150}, {0xFD, 0, 0, 0}};
    G36Track strings;
    strings.memo = "Strings and such";
    strings.portChannel = 1;
    strings.records = {{0x98, 0x10, 0, 0x41}, {0xF7, 0x42, 0x1240, 0xF7F7}, {48, 70, 384, 300},
                       {0xEB, 100, 0, 7},     {52, 70, 384, 300},          {0xFD, 0, 0, 0}};
    G36Track empty;
    empty.memo = "";
    G36Track bass;
    bass.memo = "Bass";
    bass.portChannel = 2;
    for (int i = 0; i < 12; ++i)
        bass.records.push_back({static_cast<uint8_t>(36 + i % 5), static_cast<uint8_t>(60 + i), 96, 90});
    bass.records.push_back({0xFD, 0, 0, 0});
    G36Track drums;
    drums.memo = "Drums";
    drums.rhythm = 0x80;
    drums.portChannel = 9;
    drums.records = {{36, 120, 48, 24}, {42, 90, 48, 24}, {38, 110, 96, 24}, {0xFD, 0, 0, 0}};
    s.tracks = {piano, strings, empty, bass, drums};
    return s;
}

// Everything a track holds, event by event, attached bytes included: two
// readings of a track are the same when these are.
std::vector<std::string> TrackContents(FileFixture& f, int track)
{
    const TrackRecord* t = f.Track(track);
    std::vector<std::string> out{std::string(t->memo) + " channel " + std::to_string(t->channel) + " rhythm " +
                                 std::to_string(t->rhythmFlag)};
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = f.Event(track, i);
        std::string line;
        for (int b = 0; b < 14; ++b)
            if (!HasAttachment(e.kind()) || b < 6 || b > 9)
                line += std::to_string(e.u8(b)) + " ";
        if (HasAttachment(e.kind()))
            for (uint8_t byte : f.Attached(track, i))
                line += "a" + std::to_string(byte) + " ";
        out.push_back(line);
    }
    return out;
}

struct Form {
    const char* name;
    Bytes file;
    size_t header;      // the file header
    size_t trackHeader; // a track's header
    bool rcp;           // the size field is 16 bits (RCP), else 32 (G36)
};

// The offsets of the tracks' headers, as their size fields lead.
std::vector<size_t> TrackStarts(const Form& form, size_t count)
{
    std::vector<size_t> starts;
    for (size_t at = form.header; starts.size() < count; at += form.rcp ? RcpTrackSize(&form.file[at]) : Le32(&form.file[at]))
        starts.push_back(at);
    return starts;
}

int Read(FileFixture& f, const Form& form, const Bytes& bytes)
{
    return form.rcp ? f.ReadRcp(bytes) : f.ReadG36(bytes);
}

// Adds `delta` to the size field of the track whose header is at `at` (to
// the field as it stands: in an RCP field 1 is 64 KB, 4 is 4 bytes).
void DamageField(const Form& form, Bytes& file, size_t at, int delta)
{
    uint8_t* field = &file[at];
    if (form.rcp)
        PutLe16(field, Le16(field) + static_cast<uint32_t>(delta));
    else
        PutLe32(field, Le32(field) + static_cast<uint32_t>(delta));
}

// The end records among the event records of every track of a file (its
// tracks as their size fields lead, the fields right): each track holds
// one, behind its events, and none among them.
size_t EndRecordsAmongEvents(const Form& form, const Bytes& file, size_t count)
{
    const size_t record = form.rcp ? 4 : 6;
    const std::vector<size_t> starts = TrackStarts(Form{form.name, file, form.header, form.trackHeader, form.rcp}, count);
    size_t among = 0;
    for (size_t t = 0; t < count; ++t) {
        const size_t end = t + 1 < count ? starts[t + 1] : file.size();
        for (size_t at = starts[t] + form.trackHeader; at + record < end; at += record)
            among += file[at] == 0xFE;
    }
    return among;
}

} // namespace

// Every track's size field, one at a time, 8 bytes too small to 32 too big:
// every track reads as in the whole file (no event of the next track's header
// or memo, no track lost), the damage is said once naming the track, and the
// song read can be written in every form, as the whole file's can.
TEST(TonepadTrackEnd, ATrackEndsAtItsEndRecordWhateverItsSizeFieldSays)
{
    const Form forms[] = {
        {"RCP", RcpFile(RcpSongOfFiveTracks()), kRcpHeaderSize, kRcpTrackHeaderSize, true},
        {"G36", G36File(G36SongOfFiveTracks()), kG36HeaderSize, kG36TrackHeaderSize, false},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        FileFixture whole;
        ASSERT_EQ(Read(whole, form, form.file), 1);
        ASSERT_EQ(whole.m.TrackCount(), 5);
        ASSERT_EQ(whole.m.leftOut, 0);
        std::vector<std::vector<std::string>> expected;
        for (int t = 0; t < 5; ++t)
            expected.push_back(TrackContents(whole, t));
        const std::vector<size_t> starts = TrackStarts(form, 5);
        for (int track = 0; track < 5; ++track) {
            for (int delta = -8; delta <= 32; ++delta) {
                if (delta == 0)
                    continue;
                SCOPED_TRACE("track " + std::to_string(track + 1) + ", size field " + std::to_string(delta));
                Bytes damaged = form.file;
                DamageField(form, damaged, starts[static_cast<size_t>(track)], delta);
                FileFixture f;
                ASSERT_EQ(Read(f, form, damaged), 1) << (f.notices.empty() ? "" : f.notices[0]);
                ASSERT_EQ(f.m.TrackCount(), 5);
                for (int t = 0; t < 5; ++t)
                    EXPECT_EQ(TrackContents(f, t), expected[static_cast<size_t>(t)]) << "track " << t + 1;
                EXPECT_EQ(f.m.leftOut, 1);
                ASSERT_EQ(f.notices.size(), 1u);
                const std::string named = "Track " + std::to_string(track + 1) + "'s size field gives ";
                EXPECT_EQ(f.notices[0].rfind(named, 0), 0u) << f.notices[0];
                std::string refusal;
                EXPECT_FALSE(f.WriteRcp(&refusal).empty()) << refusal;
                EXPECT_FALSE(f.WriteG36(&refusal).empty()) << refusal;
                f.WriteSmf();
            }
        }
    }
}

// Two or more neighbouring tracks' size fields all off: the first track's
// end record is followed by a header whose own field leads nowhere. It
// still ends there (the next header carries the next track's number, and
// that track's end record is followed by a sound header, or by the header
// of the track after it, sound the same way), so no track swallows the
// next, no note is made of a header's name and blanks, none changes
// channel, and each damaged field is said, naming its track.
TEST(TonepadTrackEnd, NeighbouringFieldsOffInventNoNote)
{
    const Form forms[] = {
        {"RCP", RcpFile(RcpSongOfFiveTracks()), kRcpHeaderSize, kRcpTrackHeaderSize, true},
        {"G36", G36File(G36SongOfFiveTracks()), kG36HeaderSize, kG36TrackHeaderSize, false},
    };
    // Too small and too big, by part of a record, a record, two, and past a
    // header; in an RCP field 1 is 64 KB. Two neighbouring fields off by
    // every pair of these, three, four and all five by fewer.
    const struct {
        size_t fields;
        std::vector<int> deltas;
    } runs[] = {
        {2, {-8, -6, -4, -1, 1, 4, 6, 8, 12, 52}},
        {3, {-8, -4, -1, 1, 8, 12}},
        {4, {-8, -1, 8}},
        {5, {-8, 8}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        FileFixture whole;
        ASSERT_EQ(Read(whole, form, form.file), 1);
        std::vector<std::vector<std::string>> expected;
        for (int t = 0; t < 5; ++t)
            expected.push_back(TrackContents(whole, t));
        const std::vector<size_t> starts = TrackStarts(form, 5);
        for (const auto& run : runs) {
            // Every choice of a delta for each field of the run, counted
            // out in the base of the number of deltas.
            size_t choices = 1;
            for (size_t k = 0; k < run.fields; ++k)
                choices *= run.deltas.size();
            for (size_t track = 0; track + run.fields <= 5; ++track) {
                for (size_t choice = 0; choice < choices; ++choice) {
                    Bytes damaged = form.file;
                    std::string said = "tracks from " + std::to_string(track + 1) + ", size fields";
                    for (size_t k = 0, c = choice; k < run.fields; ++k, c /= run.deltas.size()) {
                        const int delta = run.deltas[c % run.deltas.size()];
                        DamageField(form, damaged, starts[track + k], delta);
                        said += " " + std::to_string(delta);
                    }
                    SCOPED_TRACE(said);
                    FileFixture f;
                    ASSERT_EQ(Read(f, form, damaged), 1) << (f.notices.empty() ? "" : f.notices[0]);
                    ASSERT_EQ(f.m.TrackCount(), 5);
                    for (int t = 0; t < 5; ++t)
                        ASSERT_EQ(TrackContents(f, t), expected[static_cast<size_t>(t)]) << "track " << t + 1;
                    ASSERT_EQ(f.notices.size(), run.fields);
                    for (size_t k = 0; k < run.fields; ++k) {
                        const std::string named = "Track " + std::to_string(track + k + 1) + "'s size field gives ";
                        EXPECT_EQ(f.notices[k].rfind(named, 0), 0u) << f.notices[k];
                    }
                }
            }
        }
    }
}

// What is said of a track whose size field disagrees with its end record:
// the track by its number in the file, what the field gives, where the end
// record is and the track's true length, and where the next track is read
// from. With no end record at all where a track header follows the field's
// end, the field is taken at its word and the missing record said.
TEST(TonepadTrackEnd, TheWordsNameTheTrackWhatItsFieldGivesAndWhereItsEndRecordIs)
{
    const Form rcp{"RCP", RcpFile(RcpSongOfFiveTracks()), kRcpHeaderSize, kRcpTrackHeaderSize, true};
    const Form g36{"G36", G36File(G36SongOfFiveTracks()), kG36HeaderSize, kG36TrackHeaderSize, false};
    const std::vector<size_t> rcpAt = TrackStarts(rcp, 5), g36At = TrackStarts(g36, 5);
    const size_t rcp2 = rcpAt[2] - rcpAt[1], g362 = g36At[2] - g36At[1];
    // An RCP track past 64 KB whose field kept only the low 16 bits of its
    // size, as a writer without room for bits 16-17 leaves it.
    RcpSong bigSong = RcpSongOfFiveTracks();
    bigSong.tracks.resize(2);
    bigSong.tracks[0].records.clear();
    for (int i = 0; i < 17000; ++i)
        bigSong.tracks[0].records.push_back({static_cast<uint8_t>(40 + i % 30), 12, 10, 100});
    const uint32_t bigSize = 44 + 4 * 17000 + 4;
    Bytes bigFile = RcpFile(bigSong);
    PutLe16(&bigFile[kRcpHeaderSize], (bigSize & 0xFFFC) | (bigSize >> 16));
    const Form big{"RCP", bigFile, kRcpHeaderSize, kRcpTrackHeaderSize, true};

    auto n = [](size_t v) { return std::to_string(v); };
    struct Case {
        const char* name;
        const Form* whole;
        Bytes damaged;
        std::string said;
    };
    std::vector<Case> cases;
    {
        Bytes b = rcp.file;
        PutLe16(&b[rcpAt[1]], static_cast<uint32_t>(rcp2 + 28));
        cases.push_back({"RCP field too big", &rcp, b,
                         "Track 2's size field gives " + n(rcp2 + 28) + " bytes, but its end record, at byte " +
                             n(rcpAt[2] - 4) + ", ends it after " + n(rcp2) +
                             " : its events are read up to their end record, and track 3 from byte " + n(rcpAt[2]) +
                             "."});
    }
    {
        Bytes b = g36.file;
        PutLe32(&b[g36At[1]], static_cast<uint32_t>(g362 - 6));
        cases.push_back({"G36 field too small", &g36, b,
                         "Track 2's size field gives " + n(g362 - 6) + " bytes, but its end record, at byte " +
                             n(g36At[2] - 6) + ", ends it after " + n(g362) +
                             " : its events are read up to their end record, and track 3 from byte " + n(g36At[2]) +
                             "."});
    }
    {
        // The end record overwritten by a rest of no length.
        Bytes b = g36.file;
        std::fill(b.begin() + static_cast<long>(g36At[2] - 6), b.begin() + static_cast<long>(g36At[2]), 0);
        cases.push_back({"G36 end record lost", &g36, b,
                         "Track 2 has no end record where its size field (" + n(g362) + " bytes) puts it, at byte " +
                             n(g36At[2] - 6) + " : its events are read up to there, and track 3 from byte " +
                             n(g36At[2]) + "."});
    }
    {
        Bytes b = rcp.file;
        PutLe16(&b[rcpAt[4]], Le16(&b[rcpAt[4]]) + 8);
        cases.push_back({"RCP last track's field too big", &rcp, b,
                         "Track 5's size field gives " + n(rcp.file.size() - rcpAt[4] + 8) +
                             " bytes, but its end record, at byte " + n(rcp.file.size() - 4) + ", ends it after " +
                             n(rcp.file.size() - rcpAt[4]) + " : its events are read up to their end record."});
    }
    {
        Bytes b = big.file;
        PutLe16(&b[kRcpHeaderSize], bigSize & 0xFFFF);
        cases.push_back({"RCP track past 64 KB", &big, b,
                         "Track 1's size field gives " + n(bigSize & 0xFFFF) + " bytes, but its end record, at byte " +
                             n(kRcpHeaderSize + bigSize - 4) + ", ends it after " + n(bigSize) +
                             " : its events are read up to their end record, and track 2 from byte " +
                             n(kRcpHeaderSize + bigSize) + "."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture whole, f;
        ASSERT_EQ(Read(whole, *c.whole, c.whole->file), 1);
        ASSERT_EQ(Read(f, *c.whole, c.damaged), 1);
        EXPECT_EQ(f.notices, std::vector<std::string>{c.said});
        EXPECT_EQ(f.m.leftOut, 1);
        ASSERT_EQ(f.m.TrackCount(), whole.m.TrackCount());
        for (int t = 0; t < whole.m.TrackCount(); ++t)
            EXPECT_EQ(TrackContents(f, t), TrackContents(whole, t)) << "track " << t + 1;
    }
}

// A part file holds no end record: its length field alone says where its
// events end. A file holding more is read up to the length and the rest
// said; one holding less is read up to its last whole event and said.
TEST(TonepadTrackEnd, APartWhoseLengthDisagreesWithItsFileIsReadAsFarAsBothGoAndSaid)
{
    testutil::TempDir dir;
    FileFixture f;
    const std::string grt = f.SavedPartOfTwoNotes(dir.file("part.GRT"));
    ASSERT_EQ(grt.size(), 8u + 18);
    std::string prt(reinterpret_cast<const char*>(kPartFileHeader), 6);
    prt += std::string("\x0C\x00", 2) + std::string("\x3C\x0C\x0A\x5A\x3E\x0C\x0A\x5A\xFD\x00\x00\x00", 12);
    auto withLength = [](std::string file, int length) {
        file[6] = static_cast<char>(length);
        file[7] = static_cast<char>(length >> 8);
        return file;
    };
    const struct {
        const char* name;
        std::string bytes;
        int32_t events;
        const char* said;
    } cases[] = {
        {"short.grt", withLength(grt, 12), 2,
         "The part's header gives 12 bytes of events, and the file holds 18 after it : what is past the length given "
         "is left out."},
        {"odd.grt", withLength(grt, 19), 3,
         "The part's header gives 19 bytes of events, and the file holds 18 after it : the events it holds whole are "
         "read."},
        {"short.prt", withLength(prt, 8), 2,
         "The part's header gives 8 bytes of events, and the file holds 12 after it : what is past the length given "
         "is left out."},
        {"long.prt", withLength(prt, 16), 3,
         "This file is cut short : the part ends at byte 20, in measure 2 (step 0); the rest of it, 4 of the 24 "
         "bytes its header gives, is left out."},
        {"whole.prt", prt, 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::WriteFile(dir.file(c.name), c.bytes);
        f.notices.clear();
        f.m.leftOut = 0;
        f.m.song.workFileName = dir.file(c.name);
        ASSERT_TRUE(LoadPartFile(f.m));
        EXPECT_EQ(f.m.song.copyBuffer->eventCount, c.events);
        EXPECT_EQ(f.notices, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        EXPECT_EQ(f.m.leftOut, c.said ? 1 : 0);
    }
}

// A record of kind FE inside a track whose size field leads to an end
// record followed by the next track is no end of it: the field agrees with
// the file there, and the track is read whole, even where what follows the
// FE record could be taken for a track header whose field leads to an end
// record. An end record is no event: it is left out, and said.
TEST(TonepadTrackEnd, AnFeRecordInsideATrackWhoseFieldAgreesWithTheFileEndsNothingAndIsNoEvent)
{
    const std::array<uint8_t, 4> note = {60, 24, 20, 100}, fe = {0xFE, 0, 0, 0}, measureEnd = {0xFD, 0, 0, 0};
    // Behind the FE, a "header" of 48 bytes (its field) whose end record
    // is the FE record 11 records on: note 48 of gate 0 at step 0, then
    // notes of key 32 (a memo's blanks), then the FE.
    std::vector<std::array<uint8_t, 4>> headerLike = {{48, 0, 3, 0}};
    for (int i = 0; i < 10; ++i)
        headerLike.push_back({32, 32, 32, 32});
    struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 4>> records;
        int32_t events;    // the track's events, the FE records left out
        const char* said;  // what is said, past "Track 1 holds "
    } cases[] = {
        {"an FE record", {note, fe, {62, 24, 20, 100}, measureEnd}, 3,
         "an end record among its events, at byte 1462 : an end record is no event, and it is left out."},
        {"an FE record that a header's likeness follows", {note, fe}, 14,
         "2 end records among its events, the first at byte 1462 : an end record is no event, and they are left "
         "out."},
    };
    cases[1].records.insert(cases[1].records.end(), headerLike.begin(), headerLike.end());
    cases[1].records.push_back(fe);
    cases[1].records.push_back({62, 24, 20, 100});
    cases[1].records.push_back(measureEnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RcpSong s = RcpSongOfFiveTracks();
        s.tracks.resize(2);
        s.tracks[0].records = c.records;
        FileFixture f;
        ASSERT_EQ(f.ReadRcp(RcpFile(s)), 1);
        EXPECT_EQ(f.notices, std::vector<std::string>{std::string("Track 1 holds ") + c.said});
        EXPECT_EQ(f.m.leftOut, 1);
        ASSERT_EQ(f.Track(0)->eventCount, c.events);
        for (int32_t i = 0; i < c.events; ++i)
            EXPECT_NE(f.Event(0, i).kind(), 0xFE) << "event " << i + 1;
        EXPECT_EQ(f.Event(0, c.events - 2).kind(), 62);
        EXPECT_EQ(f.Track(1)->eventCount, 5) << "the second track is read from behind the first's end record";
    }
}

// A song read from a file with end records among a track's events is
// written with one end record to a track, behind its events, and its own
// file reads back as it was read, saying nothing: what a writer writes,
// its reader reads back the same, in both forms.
TEST(TonepadTrackEnd, ASongReadFromEndRecordsAmongEventsWritesAFileThatReadsBackTheSame)
{
    RcpSong rcp = RcpSongOfFiveTracks();
    rcp.tracks[1].records.insert(rcp.tracks[1].records.begin() + 4, {0xFE, 0xFE, 0xFE, 0xFE});
    G36Song g36 = G36SongOfFiveTracks();
    g36.tracks[3].records.insert(g36.tracks[3].records.begin() + 5, {0xFE, 0, 0, 0});
    const Form forms[] = {
        {"RCP", RcpFile(rcp), kRcpHeaderSize, kRcpTrackHeaderSize, true},
        {"G36", G36File(g36), kG36HeaderSize, kG36TrackHeaderSize, false},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_EQ(EndRecordsAmongEvents(form, form.file, 5), 1u);
        FileFixture first;
        ASSERT_EQ(Read(first, form, form.file), 1);
        EXPECT_EQ(first.m.leftOut, 1);
        const Bytes written = form.rcp ? first.WriteRcp() : first.WriteG36();
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(EndRecordsAmongEvents(form, written, 5), 0u);
        FileFixture again;
        ASSERT_EQ(Read(again, form, written), 1);
        EXPECT_EQ(again.notices, std::vector<std::string>{});
        ASSERT_EQ(again.m.TrackCount(), 5);
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ(TrackContents(again, t), TrackContents(first, t)) << "track " << t + 1;
        EXPECT_EQ(form.rcp ? again.WriteRcp() : again.WriteG36(), written);
    }
}

// A writer puts an end record only behind a track's events: an
// end-of-track event among them (which no reading gives a song) is not
// written, since a reader would end the track there. The events around it
// come back as they were.
TEST(TonepadTrackEnd, AWriterPutsAnEndRecordOnlyBehindATracksEvents)
{
    for (const bool rcp : {true, false}) {
        SCOPED_TRACE(rcp ? "RCP" : "G36");
        FileFixture f;
        f.m.ClearSong(2);
        f.Fill(0, "N60:480:400 C:FE:0:0 N62:480:400 FD");
        f.Fill(1, "N64:480:400 FD");
        const Bytes written = rcp ? f.WriteRcp() : f.WriteG36();
        ASSERT_FALSE(written.empty());
        const Form form{rcp ? "RCP" : "G36", written, rcp ? kRcpHeaderSize : kG36HeaderSize,
                        rcp ? kRcpTrackHeaderSize : kG36TrackHeaderSize, rcp};
        EXPECT_EQ(EndRecordsAmongEvents(form, written, 2), 0u);
        FileFixture back;
        ASSERT_EQ(Read(back, form, written), 1);
        EXPECT_EQ(back.notices, std::vector<std::string>{});
        ASSERT_EQ(back.Track(0)->eventCount, 3);
        EXPECT_EQ(back.Event(0, 0).kind(), 60);
        EXPECT_EQ(back.Event(0, 1).kind(), 62);
        EXPECT_EQ(back.Event(0, 2).kind(), 0xFD);
        EXPECT_EQ(back.Track(1)->eventCount, 2);
    }
}

