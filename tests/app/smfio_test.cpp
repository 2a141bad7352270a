// The SMF reader and writer: header reports, modes, round trips, the
// buffer, and hostile images.
#include "apptest.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "smfbuild.h"
#include "smfdamage.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>

using namespace apptest;
using smfbuild::Track;

namespace {

Bytes Header(int format, int tracks, int division, uint32_t length = 6)
{
    Bytes h = {'M', 'T', 'h', 'd', 0, 0, 0, static_cast<uint8_t>(length), 0, static_cast<uint8_t>(format),
               static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
               static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
    return h;
}

Bytes Chunk(const char* id, const Bytes& body)
{
    Bytes c(id, id + 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    c.insert(c.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(n)});
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A song with every kind of event, in two tracks.
Bytes EveryKindFile(int division = 480)
{
    Track cond;
    cond.name("Conductor").tempo(0, 500000).meter(0, 3, 4).key(0, -3, true);
    cond.meter(division * 3 * 2, 6, 8).tempoBpm(division * 3 * 2, 90);
    cond.marker(0, "A").text(10, platform::Utf8ToCp932("テキスト")).meta(20, 0x7F, std::string("\x43\x7B\x00", 3));
    cond.meta(30, 0x21, std::string(1, '\x01'));
    Track inst;
    inst.name("Piano");
    inst.control(0, 0, 0, 1).control(0, 0, 32, 2).program(0, 0, 5);
    inst.control(0, 0, 101, 0).control(0, 0, 100, 0).control(0, 0, 6, 12).control(0, 0, 38, 0);
    inst.control(0, 0, 99, 1).control(0, 0, 98, 8).control(0, 0, 6, 64);
    inst.note(0, 0, 60, 100, 300).note(division, 0, 64, 90, division / 2).note(division, 1, 67, 80, division * 2);
    inst.raw(division * 2, {0x80, 0x40, 0x20}); // a real note-off, unpaired
    inst.raw(division, {0xA0, 0x43, 0x30}).raw(division + 5, {0xD1, 0x22});
    inst.raw(division + 7, {0xE0, 0x00, 0x40}).raw(division + 9, {0xE1, 0x7F, 0x7F});
    inst.sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    inst.raw(division * 3, {0xF7, 0x02, 0x01, 0xF7}); // an F7 packet
    inst.lyric(division, "la");
    return smfbuild::File(1, division, {cond, inst});
}

std::vector<std::string> SampleFiles()
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(testutil::SourcePath("sample")))
        if (e.path().extension() == ".mid")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

Bytes ReadBytes(const std::string& path)
{
    std::string s = testutil::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

class FailingSink : public SmfSink {
public:
    explicit FailingSink(long long failFrom) : failFrom_(failFrom) {}
    bool Append(const void* data, size_t size) override
    {
        if (inner.Size() + static_cast<long long>(size) > failFrom_)
            return false;
        return inner.Append(data, size);
    }
    bool WriteAt(long long offset, const void* data, size_t size) override
    {
        if (offset + static_cast<long long>(size) > failFrom_)
            return false;
        return inner.WriteAt(offset, data, size);
    }
    long long Size() const override { return inner.Size(); }
    MemorySink inner;

private:
    long long failFrom_;
};

} // namespace

TEST(SmfHeader, LabelTellsWhatTheHeaderHolds)
{
    const std::string mac = platform::Utf8ToCp932("(MAC binary 付き)");
    Bytes body = Track().name("x").chunk();
    struct Case {
        const char* what;
        Bytes image;
        int result;
        std::string label;
        uint32_t colour;
    } cases[] = {
        {"format 1", Join({Header(1, 3, 480), body, body, body}), 1, "MThd 6bytes Format1 3tracks TB=480 ",
         eventcolour::kBlue},
        {"format 0", Join({Header(0, 1, 96), body}), 1, "MThd 6bytes Format0 1tracks TB=96 ", eventcolour::kBlue},
        {"MacBinary", Join({Bytes(128, 0x20), Header(1, 1, 480), body}), 1,
         "MThd 6bytes Format1 1tracks TB=480 " + mac, eventcolour::kBlue},
        {"format 2", Join({Header(2, 1, 480), body}), 0, "MThd 6bytes Format2  : Sorry! Not Supported.",
         eventcolour::kRed},
        // A longer header is read, its extra bytes passed over.
        {"header of 8", Join({Header(1, 1, 480, 8), Bytes{0, 0}, body}), 1, "MThd 8bytes Format1 1tracks TB=480 ",
         eventcolour::kBlue},
        {"header of 5", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 1, 0, 1, 1}, 0, "MThd 5bytes ", eventcolour::kBlue},
        {"time code", Join({Header(1, 1, 0xE728), body}), 0,
         "MThd 6bytes Format1 1tracks TB=-6360  : Sorry! Not Supported.", eventcolour::kRed},
        {"division 0", Join({Header(1, 1, 0), body}), 0, "MThd 6bytes Format1 1tracks TB=0  : Sorry! Not Supported.",
         eventcolour::kRed},
        {"cut header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, 0, "MThd 6bytes ", eventcolour::kBlue},
        {"not MIDI", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessages msgs;
        SmfHostLog host;
        int result = -1;
        auto song = Read(c.image, &host, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(host.header, c.label);
        EXPECT_EQ(host.headerColour, c.colour);
        // A file that cannot be used is told in a box, too.
        EXPECT_EQ(msgs.shown().size(), c.result ? 0u : 1u);
    }
}

TEST(SmfHeader, UnusableFileLeavesTheSongAlone)
{
    platform::ScriptedMessages msgs;
    auto song = Read(EveryKindFile());
    std::string before = Dump(*song);
    int format = song->format;
    SmfHostLog host;
    Bytes format2 = Join({Header(2, 1, 96), Track().chunk()});
    EXPECT_EQ(readSMF(&host, *song, format2.data(), format2.size(), kSmfAddTracks), 0);
    EXPECT_EQ(Dump(*song), before);
    EXPECT_EQ(song->format, format);
    EXPECT_TRUE(host.trackList.empty());
    // A null image reads nothing and says so as "read".
    EXPECT_EQ(readSMF(&host, *song, nullptr, 0, kSmfNewSong), 1);
    EXPECT_EQ(Dump(*song), before);

    // No more tracks than a file can hold.
    TSONG many;
    many.division = 480;
    many.AddTracksUpTo(kSmfMaxTracks, "many");
    msgs.clear();
    Bytes one = smfbuild::File(1, 480, {Track().note(0, 0, 60, 64, 1)});
    EXPECT_EQ(readSMF(&host, many, one.data(), one.size(), kSmfAddTracks), 0);
    EXPECT_EQ(many.trackCount, kSmfMaxTracks);
    EXPECT_EQ(msgs.shown().size(), 1u);
    Bytes full = Write(many);
    ASSERT_GT(full.size(), 12u);
    EXPECT_EQ(full[10], 0xFF);
    EXPECT_EQ(full[11], 0xFF);
    many.AddTrack("one too many");
    EXPECT_TRUE(Write(many).empty());
}

TEST(SmfRead, TrackListTempoAndTracks)
{
    Track a, b;
    a.name(platform::Utf8ToCp932("きらきら")).note(0, 0, 60, 64, 100);
    b.note(0, 1, 62, 64, 100);
    SmfHostLog host;
    host.trackList = {"stale"};
    auto song = Read(smfbuild::File(1, 480, {a, b}), &host);
    EXPECT_EQ(song->tempo, 120); // no tempo meta
    EXPECT_EQ(song->format, 1);
    EXPECT_EQ(song->division, 480);
    ASSERT_EQ(song->trackCount, 2);
    EXPECT_EQ(host.trackList, (std::vector<std::string>{"Tr.0 " + platform::Utf8ToCp932("きらきら"), "Tr.1 (no name)"}));

    Track t;
    t.tempoBpm(0, 96).tempoBpm(480, 140);
    song = Read(smfbuild::File(0, 480, {t}));
    EXPECT_EQ(song->tempo, 96); // the first tempo meta
}

TEST(SmfRead, RunningStatusRegistersAndBanks)
{
    Bytes body = {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00,       // running status
                  0x00, 0xB0, 0x65, 0x00, 0x00, 0x64, 0x00, 0x00, 0x06, 0x02,
                  0x00, 0x63, 0x01, 0x00, 0x62, 0x08, 0x00, 0x06, 0x03,
                  0x00, 0xC0, 0x07,                               // program without bank selects
                  0x00, 0xB0, 0x00, 0x01, 0x00, 0x20, 0x02, 0x00, 0xC0, 0x05,
                  0x00, 0xFF, 0x2F, 0x00};
    auto song = Read(Join({Header(0, 1, 480), Chunk("MTrk", body)}));
    TTRACK* t = song->TrackAt(0);
    ASSERT_NE(t, nullptr);
    std::vector<std::string> hex;
    for (TEVENT* e = t->events; e; e = e->next)
        hex.push_back(Hex(*e));
    EXPECT_EQ(hex, (std::vector<std::string>{"90 3C 40", "90 3C 00", "B0 65 00", "B0 64 00", "B0 06 00 00", "B0 63 01",
                                             "B0 62 08", "B0 06 01 08", "C0 07 00 00", "B0 00 01", "B0 20 02",
                                             "C0 05 01 02", "FF 2F 00"}));
    EXPECT_EQ(static_cast<TRPN*>(t->EventAt(4))->value, 2);
    EXPECT_EQ(static_cast<TNOTEON*>(t->events)->partner, t->EventAt(1));
}

TEST(SmfRoundTrip, SamplesAndEveryKindReadBackTheSame)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& path : SampleFiles())
        files.emplace_back(path, ReadBytes(path));
    ASSERT_EQ(files.size(), 3u);
    files.emplace_back("every kind", EveryKindFile());
    files.emplace_back("every kind at 96", EveryKindFile(96));
    for (const auto& [name, image] : files) {
        SCOPED_TRACE(name);
        SmfHostLog host1, host2;
        int r1 = 0, r2 = 0;
        auto first = Read(image, &host1, &r1);
        ASSERT_EQ(r1, 1);
        Bytes written = Write(*first);
        ASSERT_FALSE(written.empty());
        auto second = Read(written, &host2, &r2);
        ASSERT_EQ(r2, 1);
        EXPECT_EQ(Dump(*second), Dump(*first));
        EXPECT_EQ(host2.header, host1.header);
        EXPECT_EQ(host2.trackList, host1.trackList);
        EXPECT_EQ(Write(*second), written);
        // The samples are written without running status, as we write:
        // they come back byte for byte.
        if (name.find("sample") != std::string::npos) {
            EXPECT_EQ(written, image);
        }
    }
}

// Texts of every kind that hold zero bytes, and a time signature's clicks,
// go back byte for byte as they were read.
TEST(SmfRoundTrip, TextsWithZeroBytesAndTheClicksOfATimeSignatureGoBackAsRead)
{
    using std::string_view;
    Track t;
    t.text(0, string_view("Ti\0tle", 6)).meta(0, 0x02, string_view("(C)\0", 4)).name(string_view("Pi\0ano", 6));
    t.meta(0, 0x04, string_view("\0", 1)).meta(0, 0x58, string_view("\x06\x03\x24\x10", 4));
    t.lyric(480, string_view("x\0y", 3)).marker(960, string_view("m\0\0", 3)).meta(960, 0x07, string_view("c\0ue", 4));
    t.meta(1440, 0x58, string_view("\x02\x02\x30\x08", 4)).note(0, 0, 60, 100, 480).note(1440, 0, 62, 100, 480);
    const Bytes image = smfbuild::File(1, 480, {t});
    int r = 0;
    auto song = Read(image, nullptr, &r);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(Write(*song), image);
}

TEST(SmfWrite, BytesOfASmallSong)
{
    Track t;
    t.name("ab").note(300, 2, 60, 100, 20).sysex(320, {0x7E, 0xF7});
    t.raw(320, {0xF7, 0x01, 0x55});
    auto song = Read(smfbuild::File(1, 480, {t}));
    SmfHostLog host;
    Bytes written = Write(*song, &host);
    Bytes expected = Join({Header(1, 1, 480), Chunk("MTrk", {0x00, 0xFF, 0x03, 0x02, 'a', 'b',
                                                            0x82, 0x2C, 0x92, 0x3C, 0x64, // delta 300
                                                            0x14, 0x92, 0x3C, 0x00,
                                                            0x00, 0xF0, 0x02, 0x7E, 0xF7,
                                                            0x00, 0xF7, 0x01, 0x55, // F7 stays F7
                                                            0x00, 0xFF, 0x2F, 0x00})});
    EXPECT_EQ(written, expected);
    EXPECT_EQ(host.statusTexts, (std::vector<std::string>{"writeSMF header", "writeSMF track0"}));
}

TEST(SmfWrite, ATrackWithNoEventStillEndsWithItsEndOfTrack)
{
    // A new or emptied track holds no event at all; its chunk still needs
    // the end-of-track event, or other programs refuse the file there.
    const Bytes file = Join({Header(1, 2, 480), Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00,
                                                                0x00, 0xFF, 0x2F, 0x00}),
                             Chunk("MTrk", {})});
    auto song = Read(file);
    ASSERT_EQ(song->trackCount, 2);
    ASSERT_EQ(song->TrackAt(1)->events, nullptr);
    const Bytes written = Write(*song);
    const Bytes last = Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00});
    ASSERT_GT(written.size(), last.size());
    EXPECT_EQ(Bytes(written.end() - static_cast<long>(last.size()), written.end()), last);
    EXPECT_EQ(Read(written)->trackCount, 2);
}

TEST(SmfWrite, LargeEventsGoThroughTheBuffer)
{
    platform::ScriptedMessages msgs; // "Too Long Text"
    Track t;
    t.meta(0, 0x01, std::string(10000, 'm'));
    t.sysex(10, Bytes(20000, 0x11)); // larger than the whole buffer
    for (int i = 0; i < 3000; ++i)
        t.note(20 + i, 0, 60, 64, 1);
    t.meta(9000, 0x7F, std::string(16380, 'q')); // fills the buffer up exactly with its header
    auto song = Read(smfbuild::File(1, 480, {t}));
    Bytes written = Write(*song);
    ASSERT_FALSE(written.empty());
    auto back = Read(written);
    EXPECT_EQ(Dump(*back), Dump(*song));
    auto* text = dynamic_cast<TMETATEXT*>(back->TrackAt(0)->events);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), std::string(10000, 'm'));
    auto* sx = dynamic_cast<TEXCLUSIVE*>(back->TrackAt(0)->events->next);
    ASSERT_NE(sx, nullptr);
    EXPECT_EQ(sx->length, 20000);
}

TEST(SmfWrite, FailedWritesReturn0)
{
    auto song = Read(EveryKindFile());
    Bytes whole = Write(*song);
    std::vector<uint8_t> buffer(kSmfBufferSize);
    for (long long at : {0LL, 13LL, 20LL, static_cast<long long>(whole.size()) - 1}) {
        FailingSink sink(at);
        EXPECT_EQ(writeSMF(nullptr, *song, sink, buffer.data()), 0) << at;
    }
    FailingSink roomy(static_cast<long long>(whole.size()));
    EXPECT_EQ(writeSMF(nullptr, *song, roomy, buffer.data()), 1);
    EXPECT_EQ(roomy.inner.bytes, whole);
    MemorySink untouched;
    EXPECT_EQ(writeSMF(nullptr, *song, untouched, nullptr), 1); // no buffer: nothing written
    EXPECT_EQ(untouched.Size(), 0);
}

TEST(SmfWrite, SavesReplaceTheFileOnlyWhenAllWasWritten)
{
    platform::ScriptedMessages msgs;
    testutil::TempDir dir;
    std::string path = dir.file("song.mid");
    testutil::WriteFile(path, std::string(100000, 'o')); // longer than the song
    auto song = Read(EveryKindFile());
    std::string error;
    ASSERT_TRUE(WriteSmfFile(nullptr, *song, path, &error)) << error;
    Bytes onDisk = ReadBytes(path);
    EXPECT_EQ(onDisk, Write(*song)); // nothing of the old file's tail is left

    // A write that fails half way leaves the old file as it was.
    Track big;
    big.meta(0, 0x01, std::string(300000, 'b'));
    auto bigSong = Read(smfbuild::File(0, 480, {big}));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 200000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = WriteSmfFile(nullptr, *bigSong, path, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), onDisk);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u); // no temporary file is left behind

    EXPECT_FALSE(WriteSmfFile(nullptr, *song, dir.file("missing/song.mid"), &error));
    EXPECT_FALSE(error.empty());
}

TEST(SmfWrite, APauseLongerThanAFileHoldsIsRefusedAndNamedNotWrittenInFiveBytes)
{
    platform::ScriptedMessages msgs;
    testutil::TempDir dir;
    std::string path = dir.file("song.mid");
    testutil::WriteFile(path, "the old song");
    Track one;
    one.note(0, 0, 60, 64, 480).note(960, 0, 62, 64, 480);
    auto song = Read(smfbuild::File(1, 480, {one}));
    TTRACK* t = song->TrackAt(0);
    ASSERT_NE(t, nullptr);
    // The last event moved by an edit to the longest pause four bytes of
    // delta time hold, and then one tick further.
    TEVENT* last = t->events;
    while (last->next)
        last = last->next;
    for (uint32_t pause : {kSmfMaxDelta, kSmfMaxDelta + 1}) {
        SCOPED_TRACE(pause);
        TEVENT* before = t->events;
        while (before->next != last)
            before = before->next;
        last->tick = before->tick + pause;
        std::string error;
        bool ok = WriteSmfFile(nullptr, *song, path, &error);
        if (pause == kSmfMaxDelta) {
            ASSERT_TRUE(ok) << error;
            auto back = Read(ReadBytes(path));
            TEVENT* e = back->TrackAt(0)->events;
            while (e->next)
                e = e->next;
            EXPECT_EQ(e->tick, last->tick);
            testutil::WriteFile(path, "the old song");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find("MIDI ファイルに書ける間"), std::string::npos) << error;
            EXPECT_NE(error.find("トラック 0 の"), std::string::npos) << error;
            EXPECT_EQ(testutil::ReadFile(path), "the old song");
            std::vector<uint8_t> image;
            EXPECT_FALSE(WriteSmfImage(nullptr, *song, image));
        }
    }
}

TEST(SmfFormat0, KeepsEveryTrackWhenTracksWereAdded)
{
    Track one, two;
    one.note(0, 0, 60, 64, 480);
    two.name("second").note(0, 1, 64, 64, 480);
    auto song = Read(smfbuild::File(0, 480, {one}));
    Bytes alone = Write(*song);
    EXPECT_EQ(alone[9], 0); // a single track stays format 0
    Bytes add = smfbuild::File(0, 480, {two});
    SmfHostLog host;
    ASSERT_EQ(readSMF(&host, *song, add.data(), add.size(), kSmfAddTracks), 1);
    EXPECT_EQ(host.trackList, (std::vector<std::string>{"Tr.1 second"}));
    ASSERT_EQ(song->trackCount, 2);
    Bytes written = Write(*song);
    EXPECT_EQ(written[9], 1);  // written as format 1
    EXPECT_EQ(written[11], 2); // with both tracks
    auto back = Read(written);
    EXPECT_EQ(Dump(*back), Dump(*song));
}

TEST(SmfXf, XfChunksBecomePseudoTracksAndGoBackUnderTheirIds)
{
    Bytes main = Track().name("main").note(0, 0, 60, 64, 10).chunk();
    Bytes xfih = Chunk("XFIH", {0x00, 0xFF, 0x01, 0x03, 'X', 'F', 'h', 0x00, 0xFF, 0x2F, 0x00});
    Bytes xfkm = Chunk("XFKM", {0x00, 0xFF, 0x07, 0x02, 'k', 'm', 0x00, 0xFF, 0x2F, 0x00});
    Bytes image = Join({Header(0, 1, 480), main, xfih, xfkm});
    SmfHostLog host;
    auto song = Read(image, &host);
    ASSERT_EQ(song->trackCount, 3);
    EXPECT_EQ(song->TrackAt(1)->name, "XFIH");
    EXPECT_EQ(song->TrackAt(2)->name, "XFKM");
    EXPECT_EQ(host.trackList, (std::vector<std::string>{"Tr.0 main", "Tr.1 XFIH", "Tr.2 XFKM"}));
    EXPECT_EQ(Write(*song), image);

    // Medley onto a song with more tracks: the XF chunk lands in its own
    // new track, not in one of the song's.
    Track a, b, c;
    a.note(0, 0, 60, 64, 100);
    b.note(0, 1, 60, 64, 100);
    c.note(0, 2, 60, 64, 100);
    auto three = Read(smfbuild::File(1, 480, {a, b, c}));
    std::string trackB = Dump(*three).substr(Dump(*three).find("track 1"));
    ASSERT_EQ(readSMF(nullptr, *three, image.data(), image.size(), kSmfMedley), 1);
    ASSERT_EQ(three->trackCount, 5);
    EXPECT_EQ(three->TrackAt(3)->name, "XFIH");
    EXPECT_EQ(three->TrackAt(3)->events->tick, 1920u);
    EXPECT_EQ(three->TrackAt(1)->eventCount, 3); // untouched apart from its end
}

// An XF chunk before the first track chunk gives its texts to the first
// track as the engraver reads it: it becomes the track behind the first, so
// that the first track of the song (its markers, tempo and title) is the
// first track of the file, and the song the score is engraved from holds
// the chunk where every engraver reads it. XF chunks elsewhere stay where
// they stand.
TEST(SmfXf, AnXfChunkBeforeTheFirstTrackComesBehindIt)
{
    auto part = [](const char* name) { return Track().name(name).note(0, 0, 60, 64, 10).chunk(); };
    const Bytes conductor = Track().name("Song").marker(0, "Intro").chunk();
    const Bytes xfih = Chunk("XFIH", {0x00, 0xFF, 0x01, 0x03, 'X', 'F', 'h', 0x00, 0xFF, 0x2F, 0x00});
    const Bytes xfkm = Chunk("XFKM", {0x00, 0xFF, 0x05, 0x02, 'l', 'a', 0x00, 0xFF, 0x2F, 0x00});
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> list;
        size_t xfChunks;
    } cases[] = {
        {"an information chunk first", Join({Header(1, 2, 480), xfih, conductor, part("a")}),
         {"Tr.0 Song", "Tr.1 XFIH", "Tr.2 a"}, 1},
        {"both XF chunks first", Join({Header(1, 2, 480), xfih, xfkm, conductor, part("a")}),
         {"Tr.0 Song", "Tr.1 XFIH", "Tr.2 XFKM", "Tr.3 a"}, 2},
        {"one first, one between", Join({Header(1, 2, 480), xfih, conductor, xfkm, part("a")}),
         {"Tr.0 Song", "Tr.1 XFIH", "Tr.2 XFKM", "Tr.3 a"}, 2},
        {"a format-0 song's information chunk first", Join({Header(0, 1, 480), xfih, part("a")}),
         {"Tr.0 a", "Tr.1 XFIH"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmfHostLog host;
        auto song = Read(c.file, &host);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(host.trackList, c.list);
        // Written with the track chunk first, each XF chunk under its id.
        const Bytes written = Write(*song);
        ASSERT_GE(written.size(), 18u);
        EXPECT_EQ(std::string(written.begin() + 14, written.begin() + 18), "MTrk");
        EXPECT_EQ(Dump(*Read(written)), Dump(*song));
        size_t xfChunks = 0;
        for (size_t at = 14; at + 8 <= written.size();) {
            const std::string id(written.begin() + static_cast<long>(at), written.begin() + static_cast<long>(at) + 4);
            xfChunks += id == "XFIH" || id == "XFKM";
            at += 8 + (size_t{written[at + 4]} << 24 | size_t{written[at + 5]} << 16 | size_t{written[at + 6]} << 8 |
                       written[at + 7]);
        }
        EXPECT_EQ(xfChunks, c.xfChunks) << "every XF chunk goes back under its id";
    }
}

// An XF chunk holds texts: a note, an exclusive or a message with a status
// byte among its data in one is left out (and said), so that what the
// program saves reads back the same, in any format; a track of another
// name, or one that holds more than texts, is written as a track chunk.
TEST(SmfXf, AnXfChunkGivesItsTextsOnlyAndTheSongReadsBackTheSame)
{
    Bytes main = Track().name("main").note(0, 0, 60, 64, 10).chunk();
    const Bytes xfkm = Chunk("XFKM", {0x00, 0x90, 0x48, 0x40, 0x00, 0xFF, 0x05, 0x01, 'a', 0x00, 0xF0, 0x01, 0xF7,
                                      0x00, 0x90, 0x3C, 0xC0, 0x00, 0xFF, 0x2F, 0x00});
    const Bytes xfih = Chunk("XFIH", {0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x01, 0x02, 'h', 'd', 0x00, 0xFF, 0x2F, 0x00});
    for (const int format : {0, 1}) {
        SCOPED_TRACE(format);
        const Bytes image = Join({Header(format, 1, 480), main, xfih, xfkm});
        platform::ScriptedMessages msgs;
        SmfHostLog host;
        auto song = Read(image, &host);
        ASSERT_EQ(song->trackCount, 3);
        EXPECT_TRUE(host.leftOut);
        // The texts, and the end of each chunk: nothing else.
        EXPECT_EQ(Dump(*song).substr(Dump(*song).find("track 1")),
                  "track 1 'XFIH' 2\n  0 1:0:0 FF 01 02 68 64\n  0 1:0:0 FF 2F 00\n"
                  "track 2 'XFKM' 2\n  0 1:0:0 FF 05 01 61\n  0 1:0:0 FF 2F 00\n");
        ASSERT_EQ(msgs.shown().size(), 1u);
        const std::string told = platform::Cp932ToUtf8(msgs.shown()[0].text);
        EXPECT_NE(told.find("ファイルの 42 バイト目のチャンク「XFIH」には、このチャンクに置けない音符などのイベントが 1 個"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find("ファイルの 64 バイト目のチャンク「XFKM」は 86 バイト目（ティック 0）から後を読めません"),
                  std::string::npos)
            << told;
        const Bytes saved = Write(*song);
        EXPECT_EQ(saved[11], 1) << "the header counts the track chunk alone";
        auto back = Read(saved);
        EXPECT_EQ(Dump(*back), Dump(*song));
        EXPECT_EQ(Write(*back), saved);
    }
    // A track named like an XF chunk that holds notes is a track.
    Track named;
    named.name("XFKM").note(0, 0, 62, 64, 10);
    auto song = Read(smfbuild::File(1, 480, {Track().note(0, 0, 60, 64, 10), named}));
    ASSERT_EQ(song->trackCount, 2);
    song->TrackAt(1)->name = "XFKM";
    const Bytes saved = Write(*song);
    auto back = Read(saved);
    EXPECT_EQ(Dump(*back), Dump(*song));
}

// Meta events of a length or value no reader takes are left out of the
// song, said in the program's words; the rest is read.
TEST(SmfRead, MetaEventsNoReaderTakesAreLeftOutOfTheSong)
{
    Track t;
    t.raw(0, {0xFF, 0x59, 0x02, 0xF0, 0x00}).raw(0, {0xFF, 0x58, 0x04, 0x02, 0x89, 0x18, 0x08});
    t.raw(0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}).raw(0, {0xFF, 0x58, 0x05, 0x03, 0x02, 0x18, 0x08, 0x00});
    t.raw(0, {0xFF, 0x59, 0x02, 0xFF, 0xFF}).note(0, 0, 60, 64, 480);
    platform::ScriptedMessages msgs;
    SmfHostLog host;
    auto song = Read(smfbuild::File(1, 480, {t}), &host);
    ASSERT_EQ(song->trackCount, 1);
    EXPECT_TRUE(host.leftOut);
    EXPECT_EQ(Dump(*song), "division 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n"
                           "  480 1:1:0 90 3C 00\n  480 1:1:0 FF 2F 00\n");
    EXPECT_EQ(song->keys, nullptr);
    ASSERT_NE(song->meters, nullptr);
    EXPECT_EQ(song->meters->numerator, 4); // the 4/4 of a new song
    EXPECT_EQ(song->meters->next, nullptr);
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(msgs.shown()[0].text),
              "このファイルは壊れています。次のものを除いて取り込みました。\n"
              "トラック 0 のティック 0（23 バイト目）にある調号（シャープ -16 個。どの調にもなりません）は取り込みません。\n"
              "ほかに、長さか値を読めないメタイベントが 4 個あり、取り込みません。");
}

// A metre whose beat is no whole number of ticks at the song's division
// (x/64 at 120 ticks a quarter: seven and a half) cannot count the event
// lists' measures: the lists count on in the metre before, and the event
// stays in the song, as the notice says (a notice of loss would be false:
// the file saved holds it).
TEST(SmfRead, AMetreWhoseBeatIsNoWholeNumberOfTicksCountsNoMeasureAndStaysInTheSong)
{
    Track t;
    t.meter(0, 3, 64).note(0, 0, 60, 64, 480);
    platform::ScriptedMessages msgs;
    SmfHostLog host;
    auto song = Read(smfbuild::File(1, 120, {t}), &host);
    ASSERT_NE(song, nullptr);
    EXPECT_FALSE(host.leftOut);
    ASSERT_NE(song->meters, nullptr);
    EXPECT_EQ(song->meters->denominator, 4) << "the 4/4 of a new song counts the measures";
    EXPECT_EQ(song->meters->next, nullptr);
    int metas = 0;
    for (const TEVENT* e = song->tracks->events; e; e = e->next)
        metas += e->status == 0xFF && static_cast<const TMETA*>(e)->Type() == 0x58;
    EXPECT_EQ(metas, 1) << "the event stays in the song";
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(msgs.shown()[0].text),
              "拍子記号 1 個は、この曲の分解能では拍が整数のティックにならないため、イベント一覧の小節の数え方には使いません"
              "（最初のもの: 3/2^6（ティック 0））。イベントは曲に残ります。");
}

// A track chunk whose length runs past its end into the next chunk loses
// none of the tracks after it.
TEST(SmfChunks, ATrackLengthThatRunsIntoTheNextChunkLosesNoTrack)
{
    const Bytes first = Track().name("a").note(0, 0, 60, 64, 10).chunk();
    const Bytes second = Track().name("b").note(0, 0, 62, 64, 10).chunk();
    for (const uint32_t longer : {5u, 0x100000u}) {
        SCOPED_TRACE(longer);
        Bytes image = Join({Header(1, 2, 480), first, second});
        const uint32_t length = static_cast<uint32_t>(first.size() - 8) + longer;
        for (int i = 0; i < 4; ++i)
            image[18 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        platform::ScriptedMessages msgs;
        SmfHostLog host;
        auto song = Read(image, &host);
        EXPECT_EQ(host.trackList, (std::vector<std::string>{"Tr.0 a", "Tr.1 b"}));
        EXPECT_TRUE(host.leftOut);
        ASSERT_EQ(msgs.shown().size(), 1u);
        EXPECT_NE(platform::Cp932ToUtf8(msgs.shown()[0].text)
                      .find("トラック 0 のチャンクの長さ（" + std::to_string(length) + " バイト）がトラックの終わりを越えて"),
                  std::string::npos);
    }
}

TEST(SmfChunks, ADamagedFileKeepsWhatCanBeReadAndSaysWhatWasWrong)
{
    platform::ScriptedMessages msgs;
    Bytes good = Track().name("good").note(0, 0, 60, 64, 10).chunk();
    auto told = [&](const std::string& utf8) {
        for (const auto& m : msgs.shown())
            if (platform::Cp932ToUtf8(m.text).find(utf8) != std::string::npos)
                return true;
        return false;
    };

    // A chunk without FF 2F at its end keeps its events; the next is read.
    // Its events are whole: nothing is lost, nothing said.
    Bytes noEnd = Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40});
    auto song = Read(Join({Header(1, 3, 480), good, noEnd, good}));
    ASSERT_EQ(song->trackCount, 3);
    EXPECT_EQ(song->TrackAt(1)->eventCount, 2) << "the note-on and the end added";
    ASSERT_NE(song->TrackAt(1)->LastEvent(), nullptr);
    EXPECT_TRUE(song->TrackAt(1)->LastEvent()->IsEndOfTrack());
    EXPECT_EQ(song->TrackAt(2)->name, "good");
    EXPECT_TRUE(msgs.shown().empty()) << msgs.shown().size();

    // A file missing its last byte: every note is there.
    msgs.clear();
    Bytes whole = Join({Header(1, 2, 480), good, good});
    song = Read(Bytes(whole.begin(), whole.end() - 1));
    ASSERT_EQ(song->trackCount, 2);
    EXPECT_EQ(Dump(*song), Dump(*Read(whole)));
    EXPECT_TRUE(told("トラック 1 がファイルの終わりで切れています"));

    // Chunks of other kinds are passed over, without a word.
    msgs.clear();
    song = Read(Join({Header(1, 2, 480), Chunk("JUNK", {1, 2, 3}), good, Chunk("abcd", {}), good}));
    ASSERT_EQ(song->trackCount, 2);
    EXPECT_EQ(Dump(*song), Dump(*Read(whole)));
    EXPECT_TRUE(msgs.shown().empty());

    // A valid header, then megabytes of random bytes: the file is refused,
    // no track is made, and the user is told where the file stops being
    // MIDI data.
    msgs.clear();
    Bytes random = Header(1, 3, 480);
    uint32_t x = 7;
    for (int i = 0; i < 3 << 20; ++i) {
        x = x * 1103515245 + 12345;
        random.push_back(static_cast<uint8_t>(x >> 24));
    }
    random[14] = 0x9C;
    SmfHostLog host;
    int result = -1;
    song = Read(random, &host, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(song->trackCount, 0);
    EXPECT_TRUE(host.trackList.empty());
    EXPECT_TRUE(told("このファイルは壊れていて、音符を一つも読めません。"));
    EXPECT_TRUE(told("ファイルの 14 バイト目から後は MIDI のデータではありません"));
    // So is a header with no chunk after it: all its tracks are missing.
    msgs.clear();
    song = Read(Header(1, 3, 480), &host, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(song->trackCount, 0);
    EXPECT_TRUE(told("3 トラックとありますが、読めたのは 0 トラックです。残りの 3 トラックはファイルにありません"));

    // A damaged chunk (a data byte before any status, a meta running past
    // the chunk) keeps what was read before it and gets its end; the chunks
    // after it are read; one message tells it all.
    struct Case {
        Bytes body;
        int events; // read, with the end added
    } damaged[] = {
        {{0x00, 0xFF, 0x03, 0x01, 'd', 0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}, 2},
        {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x7F, 'x', 0xFF, 0x2F, 0x00}, 2},
        {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}, 2},
    };
    for (const Case& c : damaged) {
        msgs.clear();
        song = Read(Join({Header(1, 3, 480), good, Chunk("MTrk", c.body), good}));
        ASSERT_EQ(song->trackCount, 3);
        EXPECT_EQ(song->TrackAt(0)->name, "good");
        EXPECT_EQ(song->TrackAt(1)->eventCount, c.events);
        EXPECT_TRUE(song->TrackAt(1)->LastEvent()->IsEndOfTrack());
        EXPECT_EQ(song->TrackAt(2)->name, "good");
        EXPECT_EQ(msgs.shown().size(), 1u);
    }
}

TEST(SmfChunks, TheSongHoldsTheTracksTheFileHoldsWhateverTheHeaderPromises)
{
    auto part = [](const char* name, int key) { return Track().name(name).note(0, 0, key, 64, 10).chunk(); };
    Bytes xfih = Chunk("XFIH", {0x00, 0xFF, 0x2F, 0x00});
    Bytes five = Join({part("a", 60), part("b", 61), part("c", 62), part("d", 63), part("e", 64)});
    Bytes twelve = Header(1, 12, 480);
    for (int i = 0; i < 12; ++i)
        twelve = Join({twelve, part("p", 60 + i)});
    const size_t chunk = part("p", 60).size();
    const Bytes cutInFourth(twelve.begin(), twelve.begin() + static_cast<long>(14 + 4 * chunk - 2));
    struct Case {
        const char* what;
        Bytes base; // the song read first (empty: none)
        int mode;
        Bytes file;
        std::vector<std::string> list; // what the read adds to the track list
        int tracks;                    // the song's tracks afterwards
        const char* told;              // part of the message (UTF-8); null: none
    } cases[] = {
        {"a header that promises 65535 tracks", {}, kSmfNewSong, Join({Header(1, 65535, 480), five}),
         {"Tr.0 a", "Tr.1 b", "Tr.2 c", "Tr.3 d", "Tr.4 e"}, 5,
         "65535 トラックとありますが、読めたのは 5 トラックです。残りの 65530 トラックはファイルにありません"},
        {"a file cut inside its fourth track", {}, kSmfNewSong, cutInFourth, {"Tr.0 p", "Tr.1 p", "Tr.2 p", "Tr.3 p"}, 4,
         "残りの 8 トラックはファイルにありません"},
        {"an XF chunk between the tracks", {}, kSmfNewSong, Join({Header(1, 3, 480), part("a", 60), xfih, part("b", 61)}),
         {"Tr.0 a", "Tr.1 XFIH", "Tr.2 b"}, 3, "読めたのは 2 トラックです"},
        {"added tracks", Join({Header(1, 2, 480), part("s", 50), part("t", 51)}), kSmfAddTracks,
         Join({Header(1, 6, 480), part("a", 60), part("b", 61)}), {"Tr.2 a", "Tr.3 b"}, 4, "読めたのは 2 トラックです"},
        {"a medley onto fewer tracks", Join({Header(1, 1, 480), part("s", 50)}), kSmfMedley,
         Join({Header(1, 5, 480), part("a", 60), part("b", 61)}), {"Tr.1 b"}, 2, "読めたのは 2 トラックです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessages msgs;
        auto song = std::make_unique<TSONG>();
        if (!c.base.empty()) {
            ASSERT_EQ(readSMF(nullptr, *song, c.base.data(), c.base.size(), kSmfNewSong), 1);
        }
        msgs.clear();
        SmfHostLog host;
        ASSERT_EQ(readSMF(&host, *song, c.file.data(), c.file.size(), c.mode), 1);
        EXPECT_EQ(song->trackCount, c.tracks);
        int linked = 0;
        for (const TTRACK* t = song->tracks; t; t = t->next)
            ++linked;
        EXPECT_EQ(linked, c.tracks);
        EXPECT_EQ(host.trackList, c.list);
        ASSERT_EQ(msgs.shown().size(), 1u) << "one message tells it all";
        EXPECT_NE(platform::Cp932ToUtf8(msgs.shown()[0].text).find(c.told), std::string::npos)
            << platform::Cp932ToUtf8(msgs.shown()[0].text);
    }
}

TEST(SmfModes, AddAndMedleyConvertToTheSongsDivision)
{
    Track base;
    base.name("base").note(0, 0, 60, 64, 1900 - 0); // ends at 1900
    Track other;
    other.name("other").note(0, 0, 62, 64, 96).note(96, 0, 64, 64, 48).meter(192, 3, 4);

    // Medley: the song ends at 1900 in 4/4, so the appended file starts at
    // 1920; its division 96 becomes 480.
    auto song = Read(smfbuild::File(1, 480, {base}));
    Bytes at96 = smfbuild::File(1, 96, {other});
    SmfHostLog host;
    ASSERT_EQ(readSMF(&host, *song, at96.data(), at96.size(), kSmfMedley), 1);
    EXPECT_EQ(song->division, 480);
    EXPECT_TRUE(host.trackList.empty()); // no track was added
    TTRACK* t = song->TrackAt(0);
    std::vector<uint32_t> ticks;
    for (TEVENT* e = t->events; e; e = e->next)
        ticks.push_back(e->tick);
    // base: name 0, note 0, end 1900; then name 1920, notes 1920, 2400, 2400, 2640, metre 2880, end 2880
    EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 0, 1900, 1920, 1920, 2400, 2400, 2640, 2880, 2880}));
    EXPECT_EQ(t->name, "other");
    ASSERT_NE(song->meters->next, nullptr);
    EXPECT_EQ(song->meters->next->tick, 2880u);
    EXPECT_EQ(song->meters->next->measureIndex, 1);

    // Add: the file's tracks come behind the song's, at the song's division.
    song = Read(smfbuild::File(1, 480, {base}));
    Bytes at960 = smfbuild::File(1, 960, {other, other});
    host = SmfHostLog();
    ASSERT_EQ(readSMF(&host, *song, at960.data(), at960.size(), kSmfAddTracks), 1);
    ASSERT_EQ(song->trackCount, 3);
    EXPECT_EQ(host.trackList, (std::vector<std::string>{"Tr.1 other", "Tr.2 other"}));
    ticks.clear();
    for (TEVENT* e = song->TrackAt(2)->events; e; e = e->next)
        ticks.push_back(e->tick);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 0, 48, 48, 72, 96, 96}));
    EXPECT_EQ(song->division, 480);

    // Medley onto a song with fewer tracks: the new tracks start at the
    // medley's start too.
    song = Read(smfbuild::File(1, 480, {base}));
    Bytes two = smfbuild::File(1, 480, {other, other});
    ASSERT_EQ(readSMF(nullptr, *song, two.data(), two.size(), kSmfMedley), 1);
    ASSERT_EQ(song->trackCount, 2);
    EXPECT_EQ(song->TrackAt(1)->events->tick, 1920u);
}

// A song is read, tracks are added or a file is appended only when the
// song that makes can be saved: no pause between two events of a track may
// be longer than four bytes of delta time hold. Added tracks are converted
// to the song's division (a pause three times as long at three times the
// division); a medley starts at the song's end, behind each track's last
// event. Each case sits on the limit or one step past it.
TEST(SmfPauses, OpeningAddingAndAppendingTakeOnlyWhatCanBeSaved)
{
    // A song at division 3, and files at division 1 whose pause is a third
    // of the limit, or one tick more.
    const uint32_t third = kMaxPause / 3; // kMaxPause is a multiple of 3
    auto sparse = [](uint32_t pause) {
        return smfbuild::File(1, 1, {Track().name("sparse").control(0, 0, 7, 100).control(pause, 0, 7, 90)});
    };
    const Bytes small = smfbuild::File(1, 3, {Track().name("small").note(0, 0, 60, 64, 3)});
    // A song at division 1024 (a bar of 4096 ticks) that ends on the barline
    // at 0x10000000: one track reaches it, the other ends at `last`.
    auto longAndShort = [](uint32_t last, bool shortFirst) {
        Track reaching, shortOne;
        reaching.name("long").control(0, 0, 7, 100).control(1, 0, 7, 90).control(0x10000000, 0, 7, 80);
        shortOne.name("short").control(last, 0, 10, 64);
        return shortFirst ? smfbuild::File(1, 1024, {shortOne, reaching}) : smfbuild::File(1, 1024, {reaching, shortOne});
    };
    const Bytes appendix = smfbuild::File(1, 1024, {Track().name("appendix").note(0, 0, 62, 64, 512)});

    struct Case {
        const char* what;
        Bytes song; // the song read first (empty: a new song)
        int mode;
        Bytes file;
        int refusedTrack; // the track refused, from 1; 0: taken
    } cases[] = {
        {"a new song with the longest pause of a file", {}, kSmfNewSong, sparse(third + 1), 0},
        {"a new song that ends on its long track's barline", {}, kSmfNewSong, longAndShort(0, true), 0},
        {"tracks whose pause grows to the limit at the song's division", small, kSmfAddTracks, sparse(third), 0},
        {"tracks whose pause grows past it", small, kSmfAddTracks, sparse(third + 1), 2},
        {"a medley a limit behind the last event of the track it joins", longAndShort(1, true), kSmfMedley, appendix, 0},
        {"a medley further behind it", longAndShort(0, true), kSmfMedley, appendix, 1},
        {"a medley whose start a track without material ends at, a limit behind", longAndShort(1, false), kSmfMedley,
         appendix, 0},
        {"the same further behind", longAndShort(0, false), kSmfMedley, appendix, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessages msgs;
        auto song = std::make_unique<TSONG>();
        if (!c.song.empty()) {
            ASSERT_EQ(readSMF(nullptr, *song, c.song.data(), c.song.size(), kSmfNewSong), 1);
        }
        const std::string before = Dump(*song);
        const int format = song->format;
        msgs.clear();
        SmfHostLog host;
        const int result = readSMF(&host, *song, c.file.data(), c.file.size(), c.mode);
        if (c.refusedTrack == 0) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(msgs.shown().empty());
            EXPECT_NE(Dump(*song), before);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Dump(*song), before) << "the song stays as it was";
            EXPECT_EQ(song->format, format);
            EXPECT_TRUE(host.trackList.empty());
            ASSERT_EQ(msgs.shown().size(), 1u);
            const std::string told = platform::Cp932ToUtf8(msgs.shown()[0].text);
            // Tracks numbered from 0, as the track list numbers them.
            EXPECT_NE(told.find("トラック " + std::to_string(c.refusedTrack - 1) + " のティック"), std::string::npos)
                << told;
            EXPECT_NE(told.find("MIDI ファイルに書ける間"), std::string::npos) << told;
        }
        // Whatever the song holds now can be saved, and reads back the same.
        std::string refusal;
        MemorySink out;
        std::vector<uint8_t> buffer(kSmfBufferSize);
        ASSERT_EQ(writeSMF(nullptr, *song, out, buffer.data(), &refusal), 1) << refusal;
        EXPECT_EQ(Write(*Read(out.bytes)), out.bytes);
    }
}

TEST(SmfHostile, EveryPrefixAndManyFlipsReadSafely)
{
    platform::ScriptedMessages msgs;
    Bytes file = EveryKindFile();
    for (size_t n = 0; n <= file.size(); ++n) {
        auto song = std::make_unique<TSONG>();
        int r = readSMF(nullptr, *song, file.data(), n, kSmfNewSong);
        ASSERT_TRUE(r == 0 || r == 1) << n;
        if (r == 1) {
            Bytes w = Write(*song);
            ASSERT_FALSE(w.empty());
            auto back = Read(w);
            ASSERT_EQ(Write(*back), w) << n; // what we write reads back the same
        }
    }
    // Every byte set to a few telling values.
    for (size_t i = 0; i < file.size(); ++i) {
        for (uint8_t v : {0x00, 0x7F, 0x80, 0xF7, 0xFF}) {
            Bytes f = file;
            f[i] = v;
            auto song = std::make_unique<TSONG>();
            if (readSMF(nullptr, *song, f.data(), f.size(), kSmfNewSong) == 1) {
                Bytes w = Write(*song);
                auto back = Read(w);
                ASSERT_EQ(Write(*back), w) << i << " " << int(v);
            }
        }
    }
}

TEST(SmfConverters, HexPatternsToEvents)
{
    std::vector<uint8_t> b;
    EXPECT_EQ(hexToBytes(b, "9x 3C 4"), 2u); // x reads as 0; the lone digit is dropped
    EXPECT_EQ(b, (Bytes{0x90, 0x3C}));
    EXPECT_EQ(hexToBytes(b, "c0-05 zz 01 02"), 4u);
    EXPECT_EQ(b, (Bytes{0xC0, 0x05, 0x01, 0x02}));

    struct Case {
        Bytes bytes;
        std::vector<std::string> chain;
    } cases[] = {
        {{0x93, 0x3C, 0x40}, {"90 3C 40"}},
        {{0xC2, 0x05, 0x01, 0x02}, {"B0 00 01", "B0 20 02", "C0 05 01 02"}},
        {{0xB1, 0x06, 0x00, 0x05}, {"B0 65 00", "B0 64 05", "B0 06 00 05"}},
        {{0xB1, 0x06, 0x01, 0x05}, {"B0 63 01", "B0 62 05", "B0 06 01 05"}},
        {{0xB0, 0x07, 0x64}, {"B0 07 64"}},
        {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, {"FF 51 03 07 A1 20"}},
        {{0xFF, 0x01, 0x09, 'a'}, {"FF 01 01 61"}}, // the length is bounded by the bytes
        {{0xF0, 0x41, 0xF7}, {"F0  41 F7"}},
        {{0x3C}, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TEVENT> e(eventFromBytes(c.bytes.data(), c.bytes.size()));
        std::vector<std::string> chain;
        for (TEVENT* p = e.get(); p; p = p->next) {
            chain.push_back(Hex(*p));
            EXPECT_EQ(p->tick, 0u);
        }
        EXPECT_EQ(chain, c.chain);
    }
}

// What the editor read of a file: its result, the events of each track and
// every message, word for word.
namespace {
std::string ReadAndTold(const Bytes& file)
{
    platform::ScriptedMessages msgs;
    int result = -1;
    auto song = Read(file, nullptr, &result);
    std::string out = "result " + std::to_string(result) + "\n" + Dump(*song);
    for (const auto& m : msgs.shown())
        out += "told: " + platform::Cp932ToUtf8(m.text) + "\n";
    return out;
}
} // namespace

// What the editor makes of each fault of the chunk and event layer: the
// events of each track (the end added where a track was cut) and every
// message, word for word.
TEST(SmfChunks, EachDamagedFileKeepsWhatPrecedesItsFaultAndSaysSo)
{
    const std::vector<std::string> expected = {
        /* an intact file */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\n",
        /* a track chunk cut inside an event */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 がファイルの終わりで切れています（チャンクの長さは 13 バイト、ファイルにあるのは 8 バイトです）。\n",
        /* a track chunk whose length runs past the end, its events whole */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 がファイルの終わりで切れています（チャンクの長さは 256 バイト、ファイルにあるのは 13 バイトです）。\n",
        /* a track chunk of length 0xFFFFFFFF */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 がファイルの終わりで切れています（チャンクの長さは 4294967295 バイト、ファイルにあるのは 13 バイトです）。\n",
        /* a delta time of five bytes */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 26 バイト目（ティック 0）から後を読めません：デルタタイムが 4 バイトを超えています。\n",
        /* an endless delta time */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 26 バイト目（ティック 0）から後を読めません：デルタタイムが 4 バイトを超えています。\n",
        /* a meta length of five bytes */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 27 バイト目（ティック 0）から後を読めません：長さが 4 バイトを超えています。\n",
        /* a sysex length of five bytes */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 27 バイト目（ティック 0）から後を読めません：長さが 4 バイトを超えています。\n",
        /* a delta time cut by the end of the chunk */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 26 バイト目（ティック 0）から後を読めません：イベントがトラックの終わりを越えています。\n",
        /* a delta time and nothing after it */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  480 1:1:0 FF 2F 00\n",
        /* a meta event cut after its status */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 27 バイト目（ティック 0）から後を読めません：イベントがトラックの終わりを越えています。\n",
        /* a meta event longer than its chunk */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 27 バイト目（ティック 0）から後を読めません：イベントがトラックの終わりを越えています。\n",
        /* a sysex longer than its chunk */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 27 バイト目（ティック 0）から後を読めません：イベントがトラックの終わりを越えています。\n",
        /* running status after a meta */
        "result 1\ndivision 480 tempo 120\ntrack 0 'a' 4\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 03 01 61\n  480 1:1:0 90 3C 00\n  480 1:1:0 FF 2F 00\n",
        /* running status after a sysex */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 4\n  0 1:0:0 90 3C 40\n  0 1:0:0 F0 02 7E F7\n  480 1:1:0 90 3C 00\n  480 1:1:0 FF 2F 00\n",
        /* a meta in running status after a meta */
        "result 0\ndivision 0 tempo 60\ntold: このファイルは壊れていて、音符を一つも読めません。\nトラック 0 は 28 バイト目（ティック 0）から後を読めません：ステータスのないデータバイト 51 があります。\n",
        /* a data byte before any status */
        "result 0\ndivision 0 tempo 60\ntold: このファイルは壊れていて、音符を一つも読めません。\nトラック 0 は 23 バイト目（ティック 0）から後を読めません：ステータスのないデータバイト 3C があります。\n",
        /* a system common status */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 2\n  0 1:0:0 90 3C 40\n  0 1:0:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nトラック 0 は 27 バイト目（ティック 0）から後を読めません：長さの決まらないステータス F2 があります。\n",
        /* no track chunk: the events follow the header bare */
        "result 0\ndivision 0 tempo 60\ntold: このファイルは壊れていて、音符を一つも読めません。\nファイルの 14 バイト目から後は MIDI のデータではありません。\n",
        /* an unknown chunk before the track */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\n",
        /* an unknown chunk running past the end after the track */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nファイルの 35 バイト目のチャンク「JUNK」がファイルの終わりを越えています。\nヘッダーには 2 トラックとありますが、読めたのは 1 トラックです。残りの 1 トラックはファイルにありません。\n",
        /* a track chunk header cut short */
        "result 1\ndivision 480 tempo 120\ntrack 0 '(no name)' 3\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nファイルが 35 バイト目のチャンクヘッダーの途中で終わっています。\n",
    };
    smfdamage::ExpectResults(ReadAndTold, expected);
}

// A header that counts fewer track chunks than the file holds, or none,
// hides none of them, in format 0 too; a header that counts more is said.
TEST(SmfChunks, EveryTrackChunkOfTheFileIsReadWhateverItsHeaderCounts)
{
    const std::vector<std::string> expected = {
        /* a header counting 2 with tracks A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\n",
        /* a header counting 1 with tracks A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\n",
        /* a header counting 0 with tracks A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\n",
        /* a format-0 header counting 1 with tracks A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\ntold: このフォーマット 0 のファイルにはトラックのチャンクが 2 個あります。チャンクごとに一つのトラックとして読みました（保存するとフォーマット 1 になります）。\n",
        /* a header counting 3 with tracks A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nヘッダーには 3 トラックとありますが、読めたのは 2 トラックです。残りの 1 トラックはファイルにありません。\n",
        /* a header counting 1 with track A, then bytes that are no chunk */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntold: このファイルは壊れています。読めたところまでを取り込みました。\nファイルの 40 バイト目から後は MIDI のデータではありません。\n",
        /* a track chunk of 0 bytes between A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 '(no name)' 0\ntrack 2 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\n",
        /* a track chunk of 1 byte between A and B */
        "result 1\ndivision 480 tempo 120\ntrack 0 'A' 4\n  0 1:0:0 FF 03 01 41\n  0 1:0:0 90 3C 40\n  480 1:1:0 80 3C 00\n  480 1:1:0 FF 2F 00\ntrack 1 '(no name)' 1\n  0 1:0:0 FF 2F 00\ntrack 2 'B' 4\n  0 1:0:0 FF 03 01 42\n  0 1:0:0 91 3E 40\n  480 1:1:0 81 3E 00\n  480 1:1:0 FF 2F 00\n",
    };
    smfdamage::ExpectResults(ReadAndTold, expected, smfdamage::CountedFiles());
}

// A file of more notes than a score can lay out is read up to that limit,
// not to its end: the track being read ends where the limit was met, later
// tracks are left out, and the user is told once where the file was cut.
// Added tracks count against the limit with what the song holds already.
TEST(SmfLimit, AFileOfMoreNotesThanCanBeLaidOutIsCutWhereTheLimitIsMet)
{
    // Note-ons one tick apart, none ended (the costliest file per byte).
    auto hanging = [](long long notes) {
        Bytes body;
        body.reserve(static_cast<size_t>(notes) * 4 + 4);
        for (long long i = 0; i < notes; ++i)
            body.insert(body.end(), {static_cast<uint8_t>(i == 0 ? 0 : 1), 0x90,
                                     static_cast<uint8_t>(36 + i % 48), 100});
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        return Chunk("MTrk", body);
    };
    auto notesOf = [](const TSONG& song) {
        long long n = 0;
        for (TTRACK* t = song.tracks; t; t = t->next)
            for (TEVENT* e = t->events; e; e = e->next)
                n += e->IsNoteStart() ? 1 : 0;
        return n;
    };
    const Bytes three = Track().name("three").note(0, 0, 60, 64, 10).note(10, 0, 62, 64, 10).note(20, 0, 64, 64, 10).chunk();
    const Bytes big = hanging(kSmfMaxNotes + 5);
    const Bytes after = Track().name("after").note(0, 0, 60, 64, 10).chunk();

    struct Case {
        const char* what;
        int mode;
        Bytes base;   // read first, as a new song (empty: none)
        Bytes file;
        int tracks;   // the song's tracks afterwards
        int cutTrack; // the song's track where it was cut, as the track list numbers it (from 0)
    } cases[] = {
        {"a new song", kSmfNewSong, {}, Join({Header(1, 3, 480), three, big, after}), 2, 1},
        {"tracks added to a song of three notes", kSmfAddTracks, Join({Header(1, 1, 480), three}),
         Join({Header(1, 2, 480), big, after}), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessages msgs;
        auto song = std::make_unique<TSONG>();
        if (!c.base.empty()) {
            ASSERT_EQ(readSMF(nullptr, *song, c.base.data(), c.base.size(), kSmfNewSong), 1);
        }
        msgs.clear();
        ASSERT_EQ(readSMF(nullptr, *song, c.file.data(), c.file.size(), c.mode), 1);
        EXPECT_EQ(notesOf(*song), kSmfMaxNotes);
        ASSERT_EQ(song->trackCount, c.tracks) << "the track after the cut is left out";
        // The big track ends at the first note it could not take: the
        // three notes before it took three of the limit.
        const uint32_t cutTick = static_cast<uint32_t>(kSmfMaxNotes - 3);
        TEVENT* last = song->TrackAt(1)->LastEvent();
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(last->IsEndOfTrack());
        EXPECT_EQ(last->tick, cutTick);
        ASSERT_EQ(msgs.shown().size(), 1u) << "one message, and no word of missing tracks";
        const std::string expected = "この MIDI ファイルは楽譜に割り付けられる量を超えています。トラック " +
                                     std::to_string(c.cutTrack) + " の " + std::to_string(cutTick / 1920 + 1) +
                                     " 小節目から後は省きました。";
        EXPECT_EQ(platform::Cp932ToUtf8(msgs.shown()[0].text), expected);
    }
}
