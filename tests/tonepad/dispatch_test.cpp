// Load and save dispatch on files, the conversion of mode 1 end to end, and
// the file menu.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <numeric>

#include "filefixture.h"
#include "smfbuild.h"
#include "testutil.h"
#include "tonepad/formats/dispatch.h"
#include "trackbuild.h"

using namespace tonepad;
using namespace tonepadtest;
using testutil::TempDir;

namespace {

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

RcpSong SmallRcp(uint8_t count = 0xFF, bool identification = true)
{
    RcpSong s;
    s.identification = identification;
    s.trackCount = count;
    RcpTrack t;
    t.records = {{60, 48, 40, 100}, {0xFD, 0, 0, 0}};
    s.tracks = {t};
    return s;
}

G36Song SmallG36(uint16_t count = 0xFFFF, bool identification = true)
{
    G36Song s;
    s.identification = identification;
    s.trackCount = count;
    G36Track t;
    t.records = {{60, 100, 96, 90}, {0xFD, 0, 0, 0}};
    s.tracks = {t};
    return s;
}

// Appends the file at `path` (LoadSongFile's d = 15, "APPEND") to a song
// cleared with ClearSong(2).
bool AppendToClearedSong(FileFixture& f, const std::string& path)
{
    f.m.ClearSong(2);
    f.m.song.workFileName = path;
    return LoadSongFile(f.m, 15);
}

struct Converted {
    bool ok;         // written, whole or not
    bool incomplete; // written, with parts of the input left out
    std::vector<std::string> notices;
};

Converted Convert(const std::string& in, const std::string& out)
{
    Converted c;
    const ConvertOutcome r = ConvertSongFile(in, out, [&](const std::string& s) { c.notices.push_back(s); });
    c.ok = r != ConvertOutcome::kNotWritten;
    c.incomplete = r == ConvertOutcome::kIncomplete;
    return c;
}

// Keeps the process's file-size limit low while alive: writes past it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_;
};

} // namespace

TEST(TonepadDispatch, TheFileSaysWhatItIsBeforeTheExtensionDoes)
{
    TempDir dir;
    struct Case {
        const char* name;    // as written to the folder
        const char* asked;   // as given to the load
        Bytes bytes;
        int tracks;          // tracks after the load
        uint16_t timeBase;   // 96: read as G36, 480: RCP read at the song's time base
    } cases[] = {
        {"g36.rcp", "g36.rcp", G36File(SmallG36()), 1, 96},
        {"rcp.mid", "rcp.mid", RcpFile(SmallRcp()), 1, 480},
        {"song.G36", "song", G36File(SmallG36()), 1, 96},
        {"lower.g36", "lower", G36File(SmallG36()), 1, 96},
        // A track count of 0 takes the default: of the identification text
        // when there is one, else of the extension.
        {"a.r36", "a.r36", RcpFile(SmallRcp(0)), 18, 480},
        {"b.R36", "b.R36", RcpFile(SmallRcp(0, false)), 36, 480},
        {"d.g18", "d.g18", G36File(SmallG36(0)), 36, 96},
        {"e.G18", "e.G18", G36File(SmallG36(0, false)), 18, 96},
        {"f.g36", "f.g36", G36File(SmallG36(0, false)), 36, 96},
        {"g.MFF", "g.MFF", smfbuild::File(1, 96, {smfbuild::Track().note(0, 0, 60, 90, 96)}), 18, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file(c.name), c.bytes);
        FileFixture f;
        f.m.song.workFileName = dir.file(c.asked);
        ASSERT_TRUE(LoadSongFile(f.m, 0)) << (f.notices.empty() ? "" : f.notices[0]);
        EXPECT_EQ(f.m.TrackCount(), c.tracks);
        EXPECT_EQ(f.m.song.timeBase, c.timeBase);
        EXPECT_EQ(f.m.song.workFileName, dir.file(c.name));
        EXPECT_TRUE(f.notices.empty());
    }
}

TEST(TonepadDispatch, AFailedLoadSaysWhyAndLeavesAnEmptySong)
{
    TempDir dir;
    const Bytes rcp = RcpFile(SmallRcp());
    const Bytes g36 = G36File(SmallG36());
    WriteFileBytes(dir.file("junk.r36"), Bytes(100, 0x55)); // read as RCP: its header is cut short
    WriteFileBytes(dir.file("empty.g36"), Bytes());
    WriteFileBytes(dir.file("empty.mid"), Bytes());
    WriteFileBytes(dir.file("cut.g36"), Bytes(g36.begin(), g36.begin() + 3000));
    WriteFileBytes(dir.file("track.rcp"), Bytes(rcp.begin(), rcp.end() - 8)); // the track's last record and end record
    WriteFileBytes(dir.file("nonote.rcp"), Bytes(rcp.begin(), rcp.end() - 12)); // its note too
    WriteFileBytes(dir.file("counted.mid"), [] {
        Bytes b = smfbuild::File(1, 96, {smfbuild::Track().note(0, 0, 60, 90, 96)});
        b[11] = 4; // four tracks counted, one there
        return b;
    }());
    WriteFileBytes(dir.file("chunk.mid"), [] {
        Bytes b = smfbuild::File(1, 96, {smfbuild::Track().note(0, 0, 60, 90, 96)});
        b.resize(b.size() - 2);
        return b;
    }());
    ::mkfifo(dir.file("pipe.rcp").c_str(), 0666);
    ::symlink("loop.rcp", dir.file("loop.rcp").c_str());
    struct Case {
        const char* name;
        const char* reason; // the first notice, when the file was there to be read
        size_t said;        // notices in all
        const char* notice; // the last notice, which names the file
    } cases[] = {
        {"missing.rcp", nullptr, 1, "Not found "},
        {"junk.r36", "The header is cut short : 100 of 1414 bytes.", 2, "Not Loaded "},
        {"empty.g36", "The file is empty.", 2, "Not Loaded "},
        {"empty.mid", "The file is empty.", 2, "Not Loaded "},
        {"cut.g36", "The header is cut short : 3000 of 3224 bytes.", 2, "Not Loaded "},
        // Damaged so that no note of it is left: nothing of it is read.
        {"nonote.rcp",
         "This file is cut short : track 1 ends at byte 1458, in measure 1 (step 0); the rest of it, 12 of the 56 "
         "bytes its header gives, is left out.",
         3, "Not Loaded "},
        // There, but no file that can be read: why, before the name.
        {"pipe.rcp", "It cannot be read : it is a FIFO, not a regular file.", 2, "Not Loaded "}, // never waited on
        {".", "It cannot be read : it is a folder, not a file.", 2, "Not Loaded "},
        {"loop.rcp", "It cannot be read : Too many levels of symbolic links.", 2, "Not Loaded "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture f;
        EXPECT_FALSE(AppendToClearedSong(f, dir.file(c.name)));
        ASSERT_EQ(f.notices.size(), c.said);
        if (c.reason) {
            EXPECT_EQ(f.notices[0], c.reason);
        }
        EXPECT_EQ(f.notices.back().rfind(c.notice, 0), 0u) << f.notices.back();
        EXPECT_NE(f.notices.back().find(dir.file(c.name)), std::string::npos);
        EXPECT_EQ(f.m.TrackCount(), 36);
    }
    // A file that lost a part (tracks its header counts, the end of a chunk,
    // the end of a track) loads what it holds and says what it lost.
    const struct {
        const char* name;
        const char* reason;
    } partial[] = {
        {"counted.mid", "This MIDI file is damaged : its header counts 4 tracks and it holds 1; "},
        {"chunk.mid", "This MIDI file is damaged : track 0 runs past the end of the file "},
        {"track.rcp", "This file is cut short : track 1 ends at byte 1462, in measure 1 (step 480); the rest of it, 8 "
                      "of the 56 bytes its header gives, is left out."},
    };
    for (const auto& c : partial) {
        SCOPED_TRACE(c.name);
        FileFixture f;
        EXPECT_TRUE(AppendToClearedSong(f, dir.file(c.name)));
        ASSERT_EQ(f.notices.size(), 1u);
        EXPECT_EQ(f.notices[0].rfind(c.reason, 0), 0u) << f.notices[0];
        EXPECT_EQ(f.m.leftOut, 1);
    }
}

// An RCP or G36 file whose header counts more tracks than it holds, or that
// ends inside a track's header or events, was cut: it is read up to its
// last whole event, the rest is said to be left out, and a conversion of it
// is incomplete. A count that is only the default (0 in the header) may ask
// for more tracks than an old file holds: nothing is said of those.
TEST(TonepadDispatch, ASequenceFileCutShortIsReadUpToTheCutWithTheRestSaid)
{
    TempDir dir;
    RcpSong rcpSong = SmallRcp();
    rcpSong.tracks.push_back(rcpSong.tracks.front());
    G36Song g36Song = SmallG36();
    g36Song.tracks.push_back(g36Song.tracks.front());
    const Bytes rcp = RcpFile(rcpSong);
    const Bytes g36 = G36File(g36Song);
    const Bytes rcpOne = RcpFile(SmallRcp());
    const Bytes g36One = G36File(SmallG36());
    const Bytes rcpDefault = RcpFile(SmallRcp(0));
    const struct {
        const char* name;
        Bytes bytes;
        const char* said; // null: nothing said, the file read whole
    } cases[] = {
        {"exact.rcp", Bytes(rcp.begin(), rcp.begin() + static_cast<std::ptrdiff_t>(rcpOne.size())),
         "This file is cut short : its header counts 2 tracks and it holds 1; the rest are left out."},
        {"exact.g36", Bytes(g36.begin(), g36.begin() + static_cast<std::ptrdiff_t>(g36One.size())),
         "This file is cut short : its header counts 2 tracks and it holds 1; the rest are left out."},
        {"header.rcp", Bytes(rcp.begin(), rcp.begin() + static_cast<std::ptrdiff_t>(rcpOne.size()) + 10),
         "This file is cut short : track 2's header ends after 10 of its "},
        {"header.g36", Bytes(g36.begin(), g36.begin() + static_cast<std::ptrdiff_t>(g36One.size()) + 10),
         "This file is cut short : track 2's header ends after 10 of its "},
        // Cut inside the first track's events, after its note: the note is
        // read, the rest of the track and the track after it are not.
        {"events.rcp", Bytes(rcp.begin(), rcp.begin() + static_cast<std::ptrdiff_t>(rcpOne.size()) - 6),
         "This file is cut short : track 1 ends at byte 1462, in measure 1 (step 480); the rest of it, 8 of the 56 "
         "bytes its header gives, is left out, and so is track 2."},
        {"events.g36", Bytes(g36.begin(), g36.begin() + static_cast<std::ptrdiff_t>(g36One.size()) - 9),
         "This file is cut short : track 1 ends at byte 3276, in measure 1 (step 480); the rest of it, 12 of the 64 "
         "bytes its header gives, is left out, and so is track 2."},
        // A count that is only the default: the tracks after the cut are
        // none the file is known to have held.
        {"default.rcp", Bytes(rcpDefault.begin(), rcpDefault.end() - 6),
         "This file is cut short : track 1 ends at byte 1462, in measure 1 (step 480); the rest of it, 8 of the 56 "
         "bytes its header gives, is left out."},
        {"whole.rcp", rcp, nullptr},
        {"whole.g36", g36, nullptr},
        {"default.r36", RcpFile(SmallRcp(0)), nullptr},
        {"default.g18", G36File(SmallG36(0)), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file(c.name), c.bytes);
        FileFixture f;
        ASSERT_TRUE(AppendToClearedSong(f, dir.file(c.name))) << (f.notices.empty() ? "" : f.notices[0]);
        EXPECT_EQ(f.m.leftOut, c.said ? 1 : 0);
        if (c.said) {
            ASSERT_EQ(f.notices.size(), 1u);
            EXPECT_EQ(f.notices[0].rfind(c.said, 0), 0u) << f.notices[0];
        } else {
            EXPECT_TRUE(f.notices.empty()) << f.notices[0];
        }
        const Converted converted = Convert(dir.file(c.name), dir.file(std::string(c.name) + ".mid"));
        EXPECT_TRUE(converted.ok);
        EXPECT_EQ(converted.incomplete, c.said != nullptr);
    }
}

// A cut that falls while notes sound (a chord struck at one step, cut
// before the step moves on) leaves them their gates as the file gives them:
// a conversion ends each of them there, none is left sounding, and none is
// cut down to nothing.
TEST(TonepadDispatch, NotesSoundingAtTheCutKeepTheirGatesAndEnd)
{
    TempDir dir;
    RcpSong s = SmallRcp();
    s.tracks[0].records = {{60, 0, 96, 100}, {64, 0, 96, 100}, {67, 96, 96, 100}, {0xFD, 0, 0, 0}};
    const Bytes rcp = RcpFile(s);
    WriteFileBytes(dir.file("chord.rcp"), Bytes(rcp.begin(), rcp.end() - 12)); // the third note cut
    const Converted converted = Convert(dir.file("chord.rcp"), dir.file("chord.mid"));
    ASSERT_TRUE(converted.ok);
    EXPECT_TRUE(converted.incomplete);
    const MidiFile midi = ParseMidi(ReadFileBytes(dir.file("chord.mid")));
    std::vector<Note> notes;
    for (size_t t = 1; t < midi.tracks.size(); ++t)
        for (const Note& n : NotesOf(midi.tracks[t]))
            notes.push_back(n);
    // Time base 48 read at 480: a gate of 96 is 960 ticks.
    EXPECT_EQ(notes, (std::vector<Note>{{0, 60, 100, 0, 960}, {0, 64, 100, 0, 960}}));
}

// A track of more events than a track holds (29250) keeps the ones that
// fit, and the rest is said with how many the track needs; the tracks after
// it are read whole, and a conversion is written, incomplete.
TEST(TonepadDispatch, ATrackPastTheEventsATrackHoldsKeepsWhatFitsAndTheRestIsSaid)
{
    TempDir dir;
    // RCP: 8000 measures of four notes and a measure end (40000 events).
    RcpSong rcpSong = SmallRcp();
    RcpTrack rcpLong;
    for (int m = 0; m < 8000; ++m) {
        for (int n = 0; n < 4; ++n)
            rcpLong.records.push_back({static_cast<uint8_t>(60 + n), 48, 40, 100});
        rcpLong.records.push_back({0xFD, 0, 0, 0});
    }
    rcpSong.tracks.insert(rcpSong.tracks.begin(), rcpLong);
    Bytes rcp = RcpFile(rcpSong);
    // A track past 65535 bytes carries bits 16-17 of its size in the two low
    // bits of the field.
    const uint32_t size = 44 + 4 * 40000 + 4;
    PutLe16(&rcp[kRcpHeaderSize], (size & 0xFFFC) | (size >> 16));
    ASSERT_EQ(RcpTrackSize(&rcp[kRcpHeaderSize]), size);
    // G36 at 3/4: 10000 measures of three notes and a measure end.
    G36Song g36Song = SmallG36();
    G36Track g36Long;
    for (int m = 0; m < 10000; ++m) {
        for (int n = 0; n < 3; ++n)
            g36Long.records.push_back({static_cast<uint8_t>(60 + n), 100, 96, 90});
        g36Long.records.push_back({0xFD, 0, 0, 0});
    }
    g36Song.tracks.insert(g36Song.tracks.begin(), g36Long);
    const struct {
        const char* name;
        Bytes bytes;
        const char* said;
    } cases[] = {
        {"long.rcp", rcp,
         "Track 1 needs 40000 events and a track holds 29250 : it is read up to measure 5851, step 0; its last "
         "10750 events are left out."},
        {"long.g36", G36File(g36Song),
         "Track 1 needs 40000 events and a track holds 29250 : it is read up to measure 7313, step 192; its last "
         "10750 events are left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file(c.name), c.bytes);
        FileFixture f;
        f.m.song.workFileName = dir.file(c.name);
        ASSERT_TRUE(LoadSongFile(f.m, 0)) << (f.notices.empty() ? "" : f.notices[0]);
        EXPECT_EQ(f.notices, std::vector<std::string>{c.said});
        EXPECT_EQ(f.m.leftOut, 1);
        EXPECT_EQ(f.m.TrackByIndex(0)->eventCount, kMaxTrackEvents);
        EXPECT_EQ(f.m.TrackByIndex(1)->eventCount, 2) << "the track after it is read";
        const Converted converted = Convert(dir.file(c.name), dir.file(std::string(c.name) + ".mid"));
        EXPECT_TRUE(converted.ok);
        EXPECT_TRUE(converted.incomplete);
        EXPECT_EQ(converted.notices, std::vector<std::string>{c.said});
    }
}

// A name without an extension is looked for with ".G36" only when nothing
// goes by the name itself.
TEST(TonepadDispatch, ANameThatIsThereIsReadAsItIs)
{
    TempDir dir;
    WriteFileBytes(dir.file("plain"), RcpFile(SmallRcp()));
    WriteFileBytes(dir.file("plain.G36"), G36File(SmallG36()));
    FileFixture f;
    f.m.song.workFileName = dir.file("plain");
    ASSERT_TRUE(LoadSongFile(f.m, 0)) << (f.notices.empty() ? "" : f.notices[0]);
    EXPECT_EQ(f.m.song.workFileName, dir.file("plain"));
    EXPECT_EQ(f.m.song.timeBase, 480) << "the RCP file, not plain.G36 at 96";

    FileFixture g;
    g.m.song.workFileName = "/dev/zero";
    EXPECT_FALSE(LoadSongFile(g.m, 0));
    EXPECT_EQ(g.notices, (std::vector<std::string>{"It cannot be read : it is a device, not a regular file.",
                                                    "Not Loaded /dev/zero."}));
}

TEST(TonepadDispatch, AFileWithoutTheRcpIdentificationIsNotReadAsRcp)
{
    // Only an R36 file may come without it; any other name would be read by
    // chance of whatever its header bytes hold.
    TempDir dir;
    for (const char* name : {"plain.rcp", "other.txt"}) {
        SCOPED_TRACE(name);
        WriteFileBytes(dir.file(name), RcpFile(SmallRcp(0, false)));
        FileFixture f;
        f.m.song.workFileName = dir.file(name);
        EXPECT_FALSE(LoadSongFile(f.m, 0));
        ASSERT_EQ(f.notices.size(), 2u);
        EXPECT_EQ(f.notices[0], "Not Supported Format : no RCP identification.");
        EXPECT_EQ(f.notices[1].rfind("Not Loaded ", 0), 0u) << f.notices[1];
        EXPECT_EQ(f.m.TrackCount(), 36);
        EXPECT_EQ(f.Track(0)->eventCount, 0);
    }
}

TEST(TonepadDispatch, SavesPickTheFormatByExtensionInAnyCaseAndReplaceWhole)
{
    TempDir dir;
    FileFixture f;
    f.m.ClearSong(2);
    Fill(f.m, f.Track(0), Events("N60:480:400 FD"));
    struct Case {
        const char* name;
        int kind;
        const char* written;
        std::string start; // the first bytes of the file
    } cases[] = {
        {"a.Rcp", kSaveSequencer, "a.Rcp", std::string(reinterpret_cast<const char*>(kRcpIdentification), 30)},
        {"b.r36", kSaveSequencer, "b.r36", std::string(reinterpret_cast<const char*>(kRcpIdentification), 30)},
        {"c.g18", kSaveSequencer, "c.g18", std::string(reinterpret_cast<const char*>(kG36Identification), 31)},
        {"d", kSaveSequencer, "d.G36", std::string(reinterpret_cast<const char*>(kG36Identification), 31)},
        {"e", kSaveSmf1, "e.MID", "MThd"},
        {"f.txt", kSaveSmf1, "f.txt", "MThd"},
        {"g.mid", kSaveSmf0, "g.mid", "MThd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.m.song.workFileName = dir.file(c.name);
        ASSERT_TRUE(SaveSongFile(f.m, c.kind, 0));
        EXPECT_EQ(f.m.song.workFileName, dir.file(c.written));
        EXPECT_EQ(testutil::ReadFile(dir.file(c.written)).substr(0, c.start.size()), c.start);
    }
    EXPECT_TRUE(f.notices.empty());

    // An extension the command does not write leaves the file as it was.
    testutil::WriteFile(dir.file("notes.txt"), "mine");
    f.m.song.workFileName = dir.file("notes.txt");
    EXPECT_FALSE(SaveSongFile(f.m, kSaveSequencer, 0));
    EXPECT_EQ(f.notices, std::vector<std::string>{"Not support \".TXT\"."});
    EXPECT_EQ(testutil::ReadFile(dir.file("notes.txt")), "mine");

    // A folder that is not there.
    f.notices.clear();
    f.m.song.workFileName = dir.file("none/x.rcp");
    EXPECT_FALSE(SaveSongFile(f.m, kSaveSequencer, 0));
    EXPECT_EQ(f.notices, std::vector<std::string>{"Open Error : " + dir.file("none/x.rcp")});
}

TEST(TonepadDispatch, AFailedOrRefusedSaveLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("keep.rcp");
    testutil::WriteFile(path, "the old song");
    FileFixture f;
    f.m.ClearSong(1);
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "N60:120:100 ";
    Fill(f.m, f.Track(0), Events(many));
    {
        FileSizeLimit limit(4096); // the write fails part of the way
        f.m.song.workFileName = path;
        EXPECT_FALSE(SaveSongFile(f.m, kSaveSequencer, 0));
    }
    EXPECT_EQ(f.notices, std::vector<std::string>{"Write Error Occurred!"});
    EXPECT_EQ(testutil::ReadFile(path), "the old song");

    f.notices.clear();
    f.m.SetSongTempo(400); // an RCP file holds tempos up to 255
    EXPECT_FALSE(SaveSongFile(f.m, kSaveSequencer, 0));
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0], "Not Saved " + path + " : the tempo 400 is outside 1..255");
    EXPECT_EQ(testutil::ReadFile(path), "the old song");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"keep.rcp"}) << "no temporary file is left";
}

TEST(TonepadConvert, AnRcpFileBecomesAMidiFileWithItsNotesTemposExclusivesAndRepeats)
{
    RcpSong s;
    s.tempo = 100;
    RcpTrack t;
    t.portChannel = 0x13; // port B, channel 4
    t.records = {
        {0x98, 0, 0x10, 0x20}, {0xF7, 0, 0x83, 0x41}, {0xF7, 0, 0x10, 0x84}, {0xF7, 0, 0xF7, 0xF7},
        {0xF9, 0, 0, 0},
        {60, 24, 20, 100},
        {0xE7, 0, 128, 0}, // at once to 200
        {62, 24, 30, 90},
        {0xF8, 2, 0, 0},   // the two notes twice
        {0xE7, 0, 96, 8},  // gradually to 150
        {64, 96, 200, 80},
        {0xFD, 0, 0, 0},
    };
    s.tracks = {t};
    TempDir dir;
    WriteFileBytes(dir.file("in.rcp"), RcpFile(s));
    Converted c = Convert(dir.file("in.rcp"), dir.file("out.mid"));
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.notices.empty());

    MidiFile f = ParseMidi(ReadFileBytes(dir.file("out.mid")));
    EXPECT_EQ(f.division, 480);
    ASSERT_EQ(f.tracks.size(), 2u);
    // Notes at 480: steps and gates times ten, the repeat played twice.
    EXPECT_EQ(NotesOf(f.tracks[1]), (std::vector<Note>{{3, 60, 100, 0, 200},
                                                       {3, 62, 90, 240, 300},
                                                       {3, 60, 100, 480, 200},
                                                       {3, 62, 90, 720, 300},
                                                       {3, 64, 80, 960, 2000}}));
    EXPECT_EQ(f.tracks[1][1].bytes, (Bytes{0xFF, 0x21, 1}));
    // The exclusive with its checksum.
    bool exclusive = false;
    for (const MidiEvent& e : f.tracks[1])
        if (e.status() == 0xF0) {
            EXPECT_EQ(e.bytes, (Bytes{0xF0, 0x41, 0x10, 0x2F, 0xF7}));
            exclusive = true;
        }
    EXPECT_TRUE(exclusive);
    // The tempo map in the conductor: the song tempo, 200 at once (written
    // once: the second pass changes nothing), then from the song tempo
    // gradually to 150.
    EXPECT_TRUE(TemposOf(f.tracks[1]).empty());
    auto tempos = TemposOf(f.tracks[0]);
    ASSERT_GT(tempos.size(), 11u);
    EXPECT_EQ(tempos[0], (std::pair<uint32_t, uint32_t>{0, 100}));
    tempos.erase(tempos.begin());
    EXPECT_EQ(tempos[0], (std::pair<uint32_t, uint32_t>{240, 200}));
    EXPECT_EQ(tempos[1].first, 960u) << "the gradual change starts at its own time";
    EXPECT_EQ(tempos.back().second, 150u);
}

TEST(TonepadConvert, RepeatsThatPlayOutPastWhatAScoreHoldsAreRefusedWhileWritten)
{
    // 16 notes in two nested repeats of 250 passes: 1,000,000 notes, what a
    // score holds; one note more in another track passes it.
    auto song = [](bool oneMore) {
        RcpSong s;
        RcpTrack t;
        t.records = {{0xF9, 0, 0, 0}, {0xF9, 0, 0, 0}};
        for (int k = 0; k < 16; ++k)
            t.records.push_back({static_cast<uint8_t>(60 + k), 2, 1, 100});
        t.records.push_back({0xF8, 250, 0, 0});
        t.records.push_back({0xF8, 250, 0, 0});
        t.records.push_back({0xFD, 0, 0, 0});
        RcpTrack second;
        second.records = {{72, 48, 24, 100}, {0xFD, 0, 0, 0}};
        s.tracks = {t};
        if (oneMore)
            s.tracks.push_back(second);
        return s;
    };
    TempDir dir;
    WriteFileBytes(dir.file("limit.rcp"), RcpFile(song(false)));
    Converted c = Convert(dir.file("limit.rcp"), dir.file("limit.mid"));
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.notices.empty());
    MidiFile f = ParseMidi(ReadFileBytes(dir.file("limit.mid")));
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(NotesOf(f.tracks[1]).size(), 1000000u);

    WriteFileBytes(dir.file("past.rcp"), RcpFile(song(true)));
    c = Convert(dir.file("past.rcp"), dir.file("past.mid"));
    EXPECT_FALSE(c.ok);
    ASSERT_EQ(c.notices.size(), 1u);
    EXPECT_NE(c.notices[0].find("track 2: its repeats or measure references play out to more than 1,000,000 notes "
                                "(at measure 1)"),
              std::string::npos)
        << c.notices[0];
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"limit.mid", "limit.rcp", "past.rcp"}))
        << "nothing is written";
}

// A repeat without end plays on for ever in the sequencer; a MIDI file
// plays it once. Every note is there, so the conversion is whole, and the
// summary says it of each repeat that would play on.
TEST(TonepadConvert, ARepeatWithoutEndIsPlayedOnceAndSaid)
{
    using RcpRecord = std::array<uint8_t, 4>;
    using Records = std::vector<RcpRecord>;
    const RcpRecord start{0xF9, 0, 0, 0}, note{60, 24, 20, 100}, endless{0xF8, 0, 0, 0}, twice{0xF8, 2, 0, 0},
        bar{0xFD, 0, 0, 0};
    const struct {
        const char* what;
        Records records;
        size_t notes;     // notes in the file
        const char* said; // null: nothing
    } cases[] = {
        {"one without end", {start, note, endless, note, bar}, 2,
         "Kept approximately : 1 repeat without end is played once : a MIDI file cannot repeat without end."},
        {"one without end inside another", {start, note, start, note, endless, endless, bar}, 2,
         "Kept approximately : 2 repeats without end are played once : a MIDI file cannot repeat without end."},
        {"one without end that takes no time", {note, start, endless, bar}, 1, nullptr},
        {"an end without a start", {note, endless, bar}, 1, nullptr},
        {"one of two passes", {start, note, twice, bar}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RcpSong song;
        RcpTrack t;
        t.records = c.records;
        song.tracks = {t};
        TempDir dir;
        WriteFileBytes(dir.file("in.rcp"), RcpFile(song));
        std::vector<std::string> notices, summary;
        const ConvertOutcome r = ConvertSongFile(
            dir.file("in.rcp"), dir.file("out.mid"), [&](const std::string& s) { notices.push_back(s); },
            [&](const std::string& s) { summary.push_back(s); });
        EXPECT_EQ(r, ConvertOutcome::kWhole);
        EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
        EXPECT_EQ(summary, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        const MidiFile f = ParseMidi(ReadFileBytes(dir.file("out.mid")));
        ASSERT_EQ(f.tracks.size(), 2u);
        EXPECT_EQ(NotesOf(f.tracks[1]).size(), c.notes);
    }
}

TEST(TonepadConvert, MidiToG36AndBackKeepsNotesAndTiming)
{
    smfbuild::Track conductor;
    conductor.text(0, "Round trip").tempoBpm(0, 90).meter(0, 3, 4).key(0, -2, false);
    smfbuild::Track a;
    a.name("Melody").tempoBpm(2880, 120).program(0, 0, 40).note(0, 0, 60, 100, 480).note(480, 0, 62, 90, 2000) // across bar lines
        .note(2480, 0, 64, 80, 100).control(3000, 0, 7, 90).note(3360, 0, 65, 70, 1);
    smfbuild::Track b;
    b.note(0, 9, 36, 120, 60).note(720, 9, 38, 110, 60).sysex(0, {0x41, 0x10, 0x42, 0x12, 0xF7})
        .raw(100, {0xE9, 0x00, 0x50});
    const Bytes in = smfbuild::File(1, 480, {conductor, a, b});
    TempDir dir;
    WriteFileBytes(dir.file("in.mid"), in);
    for (const char* middle : {"mid.g36", "mid.G18"}) {
        SCOPED_TRACE(middle);
        ASSERT_TRUE(Convert(dir.file("in.mid"), dir.file(middle)).ok);
        ASSERT_TRUE(Convert(dir.file(middle), dir.file("out.mid")).ok);
        MidiFile before = ParseMidi(in);
        MidiFile after = ParseMidi(ReadFileBytes(dir.file("out.mid")));
        ASSERT_EQ(after.tracks.size(), 18u) << "the conductor became the song's values";
        EXPECT_EQ(NotesOf(after.tracks[1]), NotesOf(before.tracks[1]));
        EXPECT_EQ(NotesOf(after.tracks[2]), NotesOf(before.tracks[2]));
        // The tempo map is the conductor's, the change in the track too. A
        // tempo change is kept as a factor of the song tempo: 85 / 64 of 90.
        auto tempos = TemposOf(after.tracks[0]);
        ASSERT_EQ(tempos.size(), 2u);
        EXPECT_EQ(tempos[0], (std::pair<uint32_t, uint32_t>{0, 90}));
        EXPECT_EQ(tempos[1].first, 2880u);
        EXPECT_NEAR(tempos[1].second, 120, 1);
        EXPECT_TRUE(TemposOf(after.tracks[1]).empty());
        EXPECT_EQ(Messages(after.tracks[1]).size(), 0u + NotesOf(before.tracks[1]).size() * 2 + 2);
        EXPECT_EQ(after.tracks[0][0].text().substr(0, 10), "Round trip");
    }
}

// Keys struck again while they sound, converted to G36 or RCP and back:
// every attack is still struck (none is taken for a held note). The ticks
// lie on the grid of time base 48, which RCP files are written at.
TEST(TonepadConvert, ReStruckNotesKeepEveryAttackThroughG36AndRcp)
{
    smfbuild::Track a;
    a.note(0, 0, 60, 100, 960).note(480, 0, 60, 90, 960)                            // on, on, off, off
        .note(1440, 0, 62, 100, 960).note(2160, 0, 62, 90, 240)                     // held across a bar line
        .note(2880, 0, 64, 100, 2400).note(3000, 0, 64, 90, 480).note(3120, 0, 64, 80, 100); // three on one key
    a.raw(3840, {0x90, 65, 100}).raw(4320, {0x90, 65, 90}).raw(4320, {0x80, 65, 0}).raw(4800, {0x80, 65, 0});
    smfbuild::Track b;
    b.note(0, 9, 42, 100, 960).note(240, 9, 42, 100, 960).note(480, 9, 42, 100, 960).note(720, 9, 42, 100, 240);
    const Bytes in = smfbuild::File(1, 480, {a, b});
    // Each attack: channel, key and tick.
    auto attacks = [](const Bytes& file) {
        std::vector<std::tuple<int, int, uint32_t>> out;
        for (const auto& track : ParseMidi(file).tracks)
            for (const Note& n : NotesOf(track))
                out.emplace_back(n.channel, n.note, n.start);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto struck = attacks(in);
    ASSERT_EQ(struck.size(), 13u);
    TempDir dir;
    WriteFileBytes(dir.file("in.mid"), in);
    for (const char* middle : {"mid.g36", "mid.rcp"}) {
        SCOPED_TRACE(middle);
        Converted there = Convert(dir.file("in.mid"), dir.file(middle));
        ASSERT_TRUE(there.ok);
        EXPECT_FALSE(there.incomplete);
        ASSERT_TRUE(Convert(dir.file(middle), dir.file("out.mid")).ok);
        EXPECT_EQ(attacks(ReadFileBytes(dir.file("out.mid"))), struck);
    }
}

// A key struck, struck again, released, then struck and released at one
// tick while the first strike is still owed its note-off: that note-off is
// the owed one, and the new strike sounds on to its own. Through every path
// a song takes from a MIDI file and back, the three attacks stay.
TEST(TonepadConvert, ANoteOffAtTheTickOfANewStrikeEndsTheOwedNoteNotTheNewOne)
{
    struct Order {
        const char* what;
        smfbuild::Track track;
    } orders[] = {
        {"note-on first", smfbuild::Track()
                              .raw(0, {0x90, 60, 100})
                              .raw(240, {0x90, 60, 90})
                              .raw(250, {0x80, 60, 0})
                              .raw(480, {0x90, 60, 80})
                              .raw(480, {0x80, 60, 0})
                              .raw(960, {0x80, 60, 0})},
        {"note-off first", smfbuild::Track()
                               .raw(0, {0x90, 60, 100})
                               .raw(240, {0x90, 60, 90})
                               .raw(250, {0x80, 60, 0})
                               .raw(480, {0x80, 60, 0})
                               .raw(480, {0x90, 60, 80})
                               .raw(960, {0x80, 60, 0})},
    };
    // The first strike ends where the second begins; the second at its
    // note-off; the third at the last note-off.
    const std::vector<Note> three{{0, 60, 100, 0, 240}, {0, 60, 90, 240, 10}, {0, 60, 80, 480, 480}};
    struct Path {
        const char* what;
        // From the file at `in` to a MIDI file at `out`.
        std::function<bool(const std::string& in, const std::string& out, TempDir& dir)> run;
    } paths[] = {
        {"converted to G36 and back",
         [](const std::string& in, const std::string& out, TempDir& dir) {
             return Convert(in, dir.file("mid.g36")).ok && Convert(dir.file("mid.g36"), out).ok;
         }},
        {"converted to RCP and back",
         [](const std::string& in, const std::string& out, TempDir& dir) {
             return Convert(in, dir.file("mid.rcp")).ok && Convert(dir.file("mid.rcp"), out).ok;
         }},
        {"loaded, saved as G36, loaded and saved as MIDI",
         [](const std::string& in, const std::string& out, TempDir& dir) {
             FileFixture f;
             f.m.song.workFileName = in;
             if (!LoadSongFile(f.m, 0))
                 return false;
             f.m.song.workFileName = dir.file("saved.g36");
             if (!SaveSongFile(f.m, kSaveSequencer, 0))
                 return false;
             FileFixture g;
             g.m.song.workFileName = dir.file("saved.g36");
             if (!LoadSongFile(g.m, 0))
                 return false;
             g.m.song.workFileName = out;
             return SaveSongFile(g.m, kSaveSmf1, 0);
         }},
        {"loaded and saved as MIDI by the editor",
         [](const std::string& in, const std::string& out, TempDir&) {
             FileFixture f;
             f.m.song.workFileName = in;
             if (!LoadSongFile(f.m, 0))
                 return false;
             f.m.song.workFileName = out;
             return SaveSongFile(f.m, kSaveSmf1, 0);
         }},
    };
    for (const Order& order : orders) {
        for (const Path& path : paths) {
            SCOPED_TRACE(std::string(order.what) + ", " + path.what);
            TempDir dir;
            WriteFileBytes(dir.file("in.mid"), smfbuild::File(1, 480, {order.track}));
            ASSERT_TRUE(path.run(dir.file("in.mid"), dir.file("out.mid"), dir));
            const MidiFile after = ParseMidi(ReadFileBytes(dir.file("out.mid")));
            ASSERT_GE(after.tracks.size(), 2u);
            EXPECT_EQ(NotesOf(after.tracks[1]), three);
        }
    }
}

// A track cut inside an event: the conversion writes what was read and
// says that the output is incomplete.
TEST(TonepadConvert, ACutTrackIsConvertedWithoutWhatIsLeftOutAndSaysSo)
{
    smfbuild::Track a;
    for (uint32_t i = 0; i < 16; ++i)
        a.note(i * 480, 0, 60 + static_cast<int>(i), 100, 400);
    a.raw(5800, {0xF0, 0x81, 0x80, 0x80, 0x80, 0x00, 0x41});
    TempDir dir;
    WriteFileBytes(dir.file("in.mid"), smfbuild::File(1, 480, {a}));
    Converted c = Convert(dir.file("in.mid"), dir.file("out.g36"));
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.incomplete);
    ASSERT_EQ(c.notices.size(), 1u);
    EXPECT_EQ(c.notices[0].rfind("This MIDI file is damaged : track 0 cannot be read on from byte 135 (tick 5800): a "
                                 "length of more than four bytes",
                                 0),
              0u)
        << c.notices[0];
    FileFixture f;
    ASSERT_EQ(f.ReadG36(ReadFileBytes(dir.file("out.g36"))), 1);
    EXPECT_EQ(f.SoundedNotes()[0].size(), 13u) << "the notes struck before the cut";
}

TEST(TonepadConvert, AFailedLoadWritesNothing)
{
    TempDir dir;
    testutil::WriteFile(dir.file("old.rcp"), "the user's file");
    testutil::WriteFile(dir.file("broken.mid"), std::string("MThd\x00\x00\x00\x06\x00\x02\x00\x01\x01\xE0", 14));
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"missing.rcp", "new.mid"}, {"broken.mid", "old.rcp"}, {"broken.mid", "new.g36"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        Converted r = Convert(dir.file(c.in), dir.file(c.out));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.notices.empty());
    }
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"broken.mid", "old.rcp"}));
    EXPECT_EQ(testutil::ReadFile(dir.file("old.rcp")), "the user's file");
}

TEST(TonepadConvert, TheOutputsLastFourCharactersPickTheFormat)
{
    TempDir dir;
    WriteFileBytes(dir.file("in.g36"), G36File(SmallG36()));
    struct Case {
        const char* out;
        std::string start;
    } cases[] = {
        {"a.RCP", std::string(reinterpret_cast<const char*>(kRcpIdentification), 30)},
        {"b.Rcp", std::string(reinterpret_cast<const char*>(kRcpIdentification), 30)},
        {"c.r36", std::string(reinterpret_cast<const char*>(kRcpIdentification), 30)},
        {"d.g36", std::string(reinterpret_cast<const char*>(kG36Identification), 31)},
        {"e.G18", std::string(reinterpret_cast<const char*>(kG36Identification), 31)},
        {"f.mid", "MThd"},
        {"g.tmp", "MThd"},
        {"ab", "MThd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ASSERT_TRUE(Convert(dir.file("in.g36"), dir.file(c.out)).ok);
        EXPECT_EQ(testutil::ReadFile(dir.file(c.out)).substr(0, c.start.size()), c.start);
    }
    EXPECT_FALSE(IsSequencerPath("rcp"));
    EXPECT_TRUE(IsSequencerPath(".rCp"));
}

namespace {

// The file menu's view of the screen, scripted.
struct ScriptedUi : FileMenuUi {
    std::string chosen; // the name the dialog gives back, "" = cancel
    int confirm = 13;
    int port = 0;
    std::vector<std::string> log;
    int SelectFile(const std::string& title, const std::string& filter, std::string& name) override
    {
        log.push_back("dialog " + title + " " + filter);
        if (chosen.empty())
            return 27;
        name = chosen;
        return 13;
    }
    int Confirm(int column, int row, int attribute) override
    {
        log.push_back(Format("confirm %d %d %d", column, row, attribute));
        return confirm;
    }
    int ChooseWritePort(const std::vector<std::string>& entries) override
    {
        std::string all;
        for (const std::string& e : entries)
            all += e + " ";
        log.push_back("port " + all);
        return port;
    }
    void HighlightFunctionKey(int entry) override { log.push_back(Format("key %d", entry)); }
};

} // namespace

TEST(TonepadFileMenu, EntriesDialogsQuestionsAndOperations)
{
    TempDir dir;
    WriteFileBytes(dir.file("s.g36"), G36File(SmallG36()));
    FileFixture f;
    f.m.ClearSong(36);
    ScriptedUi ui;

    ui.chosen = dir.file("s.g36");
    EXPECT_EQ(FileMenu(f.m, ui, 0, 0), 13);
    EXPECT_EQ(ui.log, std::vector<std::string>{"dialog LOAD(SONG) " + std::string(kFilterSongs)});
    EXPECT_EQ(f.m.song.timeBase, 96) << "loaded";

    // Saving over an existing file asks first; "no" saves nothing.
    ui.log.clear();
    ui.confirm = 27;
    f.m.SetSongTempo(77);
    EXPECT_EQ(FileMenu(f.m, ui, 1, 0), 27);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"dialog SAVE(SONG) " + std::string(kFilterSequencer), "confirm 0 2 192"}));
    EXPECT_EQ(ReadFileBytes(dir.file("s.g36")), G36File(SmallG36()));

    // A format-0 file asks for the port when a track is on another one.
    ui.log.clear();
    ui.chosen = dir.file("p.mid");
    ui.port = 2;
    f.Track(0)->port = 2;
    EXPECT_EQ(FileMenu(f.m, ui, 9, 0), 13);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"port A1-A16 B1-B16 C1-C16 D1-D16 ",
                                                "dialog SAVE(.MID)format0 " + std::string(kFilterMidi)}));
    EXPECT_EQ(ParseMidi(ReadFileBytes(dir.file("p.mid"))).format, 0);

    // A flag with command 0 is LOAD(19-36); a cancelled dialog does nothing.
    ui.log.clear();
    ui.chosen.clear();
    EXPECT_EQ(FileMenu(f.m, ui, 0, 1), 27);
    EXPECT_EQ(ui.log, std::vector<std::string>{"dialog LOAD(19-36) " + std::string(kFilterSongs)});
    ui.log.clear();
    EXPECT_EQ(FileMenu(f.m, ui, 20, 0), 27);
    EXPECT_EQ(ui.log, std::vector<std::string>{"dialog FILES ALL|*.*"});

    ui.log.clear();
    HighlightCommand(ui, 0, 0x80 | 13);
    HighlightCommand(ui, 0, 13);
    EXPECT_EQ(ui.log, std::vector<std::string>{"key 75"});
}

// A tempo of 0 would stop every clock: the song plays at 120, and a
// conversion says so (it holds every note and event: exit 0).
TEST(TonepadConvert, ATempoOfZeroIsReadAs120AndSaid)
{
    RcpSong rcp = SmallRcp();
    rcp.tempo = 0;
    G36Song g36 = SmallG36();
    g36.tempo = 0;
    const struct {
        const char* name;
        Bytes bytes;
        const char* said;
    } cases[] = {
        {"header.rcp", RcpFile(rcp), "Kept approximately : The file's tempo of 0 is read as 120 quarter notes a minute."},
        {"header.g36", G36File(g36), "Kept approximately : The file's tempo of 0 is read as 120 quarter notes a minute."},
        {"first.mid", smfbuild::File(1, 480, {smfbuild::Track().tempo(0, 0).note(0, 0, 60, 90, 480)}),
         "Kept approximately : 1 tempo of 0 microseconds a quarter note is read as 120 quarter notes a minute."},
        {"later.mid",
         smfbuild::File(1, 480,
                        {smfbuild::Track().tempo(0, 600000).tempo(960, 0).tempo(1440, 0).note(1920, 0, 60, 90, 480)}),
         "Kept approximately : 2 tempos of 0 microseconds a quarter note are read as 120 quarter notes a minute."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.file(c.name), c.bytes);
        std::vector<std::string> notices, summary;
        const ConvertOutcome r = ConvertSongFile(
            dir.file(c.name), dir.file("out.mid"), [&](const std::string& s) { notices.push_back(s); },
            [&](const std::string& s) { summary.push_back(s); });
        EXPECT_EQ(r, ConvertOutcome::kWhole);
        EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
        EXPECT_EQ(summary, std::vector<std::string>{c.said});
        // The tempo the song ends in, whichever track holds it.
        std::pair<uint32_t, uint32_t> last{0, 0};
        for (const auto& track : ParseMidi(ReadFileBytes(dir.file("out.mid"))).tracks)
            for (const auto& tempo : TemposOf(track))
                if (tempo.first >= last.first)
                    last = tempo;
        EXPECT_EQ(last.second, 120u);
    }
}

// Every note the file strikes is ended: per channel and key, in time order,
// each note-off (or note-on of velocity 0) ends a note that sounds, and
// nothing sounds at the end. A note-on left without its note-off sounds on
// in every synthesizer.
void ExpectEveryNoteEnded(const MidiFile& f, const std::string& which)
{
    std::vector<MidiEvent> events;
    for (const auto& track : f.tracks)
        events.insert(events.end(), track.begin(), track.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    std::map<std::pair<int, int>, int> sounding, unmatched;
    for (const MidiEvent& e : events) {
        const int hi = e.status() & 0xF0;
        if (hi != 0x80 && hi != 0x90)
            continue;
        const std::pair<int, int> key{e.status() & 0x0F, e.bytes[1]};
        if (hi == 0x90 && e.bytes[2] > 0)
            ++sounding[key];
        else if (sounding[key] > 0)
            --sounding[key];
        else
            ++unmatched[key];
    }
    for (const auto& [key, n] : sounding)
        EXPECT_EQ(n, 0) << which << ": " << n << " note-on(s) of key " << key.second << " on channel " << key.first
                        << " never end";
    for (const auto& [key, n] : unmatched)
        EXPECT_EQ(n, 0) << which << ": " << n << " note-off(s) of key " << key.second << " on channel "
                        << key.first << " end nothing";
}


namespace {

// Where the events of a MIDI file other than notes fall, in quarter notes
// (reduced fractions: files of two divisions compare), one line each:
// every text after the start (at the start texts fill the song's title,
// copyright and memo, which the rows check), every key other than C major
// at the start (the key a song has when the file names none), and where
// the tempo changes (to the nearest whole quarter note a minute; a song
// holds later tempos only approximately) and the length of a measure (a
// metre a song holds only as lengths comes back spelled by them; a measure
// that the next metre mark cuts short has the length up to it). A key that
// several tracks state alike at one tick is one line. With a `grid`, each
// time as it is moved to the next of that many steps a quarter note.
std::vector<std::string> WhereEventsFall(const MidiFile& f, uint64_t grid = 0)
{
    auto quarters = [&f, grid](uint64_t tick) {
        uint64_t division = static_cast<uint64_t>(f.division);
        if (grid) {
            tick = (tick * grid + division - 1) / division;
            division = grid;
        }
        const uint64_t g = std::gcd(tick, division);
        return Format("%llu/%llu", static_cast<unsigned long long>(tick / g), static_cast<unsigned long long>(division / g));
    };
    std::vector<std::string> out;
    std::map<uint32_t, std::pair<std::string, std::string>> changes; // tick: tempo, measure length
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> metres;         // tick: quarters of a measure, as a fraction
    for (const auto& track : f.tracks)
        for (const MidiEvent& e : track) {
            if (e.bytes.size() < 2 || e.bytes[0] != 0xFF)
                continue;
            const uint8_t type = e.bytes[1];
            const Bytes body(e.bytes.begin() + 2, e.bytes.end());
            if (type >= 0x01 && type <= 0x0F && e.tick > 0)
                out.push_back(quarters(e.tick) + " text " + e.text());
            else if (type == 0x59 && body.size() == 2 && (e.tick > 0 || body[0] != 0 || body[1] != 0))
                out.push_back(Format("%s key %d%s", quarters(e.tick).c_str(), static_cast<int8_t>(body[0]),
                                     body[1] ? " minor" : ""));
            else if (type == 0x51 && body.size() == 3)
                changes[e.tick].first = Format("%u", (60000000u + Be(body.data(), 3) / 2) / std::max(Be(body.data(), 3), 1u));
            else if (type == 0x58 && body.size() == 4 && body[1] < 8)
                metres[e.tick] = {body[0] * 4u, 1u << body[1]};
        }
    for (auto it = metres.begin(); it != metres.end(); ++it) {
        auto [n, d] = it->second;
        if (const auto next = std::next(it);
            next != metres.end() && (next->first - it->first) * d < n * static_cast<uint64_t>(f.division)) {
            n = next->first - it->first;
            d = static_cast<uint64_t>(f.division);
        }
        const uint64_t g = std::gcd(n, d);
        changes[it->first].second =
            Format("%llu/%llu", static_cast<unsigned long long>(n / g), static_cast<unsigned long long>(d / g));
    }
    std::string tempo = "120", measure = "4/1";
    for (const auto& [tick, change] : changes) {
        if (!change.first.empty() && change.first != tempo) {
            out.push_back(quarters(tick) + (tick == 0 ? " tempo " + change.first : " tempo change"));
            tempo = change.first;
        }
        if (!change.second.empty() && change.second != measure)
            out.push_back(quarters(tick) + " measures of " + (measure = change.second) + " quarters");
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const std::string& a, const std::string& b) {
                              return a == b && a.find(" key ") != std::string::npos;
                          }),
              out.end());
    return out;
}

} // namespace

// MIDI files converted to RCP and to G36 and back: every attack the middle
// format can hold comes back, and what it cannot hold is said, once for
// each kind with its count. Notes or events left out or merged make the
// conversion incomplete; values held only approximately (a tempo a little
// off, a text of another kind) leave it whole, with a summary line.
TEST(TonepadConvert, WhatEveryConversionKeepsAndWhatItSays)
{
    using smfbuild::Track;
    // Every attack: channel, key, velocity and the tick it falls on.
    auto attacks = [](const MidiFile& f) {
        std::vector<std::tuple<int, int, int, uint32_t>> out;
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if ((e.status() & 0xF0) == 0x90 && e.bytes[2] > 0)
                    out.emplace_back(e.status() & 0x0F, e.bytes[1], e.bytes[2], e.tick);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto metas = [](const MidiFile& f, uint8_t type) {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if (e.isMeta(type))
                    out.emplace_back(e.tick, e.text());
        return out;
    };
    auto metre = [](int n, int powerOfTwo) { return std::string{char(n), char(powerOfTwo), 24, 8}; };
    using Metas = std::vector<std::pair<uint32_t, std::string>>;
    // Every note-on and note-off: channel, key, whether it strikes, tick.
    using NoteEvents = std::vector<std::tuple<int, int, bool, uint32_t>>;
    auto noteEvents = [](const MidiFile& f) {
        NoteEvents out;
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if ((e.status() & 0xF0) == 0x80 || (e.status() & 0xF0) == 0x90)
                    out.emplace_back(e.status() & 0x0F, e.bytes[1], (e.status() & 0xF0) == 0x90 && e.bytes[2] > 0,
                                     e.tick);
        std::sort(out.begin(), out.end());
        return out;
    };
    // The exclusive bytes a synthesizer gets, message by message with the
    // tick it begins at: the packets of a message (an F0 event without its
    // F7, then F7 events up to the one ending in F7) joined, an escape (an
    // F7 event outside a message) as its bytes stand.
    using Sent = std::vector<std::pair<uint32_t, Bytes>>;
    auto exclusivesSent = [](const MidiFile& f) {
        Sent out;
        for (const auto& track : f.tracks) {
            size_t open = SIZE_MAX;
            for (const MidiEvent& e : track) {
                if (e.status() != 0xF0 && e.status() != 0xF7)
                    continue;
                if (e.status() == 0xF7 && open != SIZE_MAX)
                    out[open].second.insert(out[open].second.end(), e.bytes.begin() + 1, e.bytes.end());
                else
                    out.emplace_back(e.tick, e.status() == 0xF0 ? e.bytes : Bytes(e.bytes.begin() + 1, e.bytes.end()));
                if (e.status() == 0xF0)
                    open = out.size() - 1;
                if (e.bytes.size() > 1 && e.bytes.back() == 0xF7)
                    open = SIZE_MAX;
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };

    // A roll of one drum, a strike every 4 ticks: finer than the 10 ticks
    // of a step at time base 48.
    Track roll;
    for (uint32_t i = 0; i < 8; ++i)
        roll.note(480 + 4 * i, 9, 38, 100, 2);
    // A tempo a little above a whole number: 61 quarter notes at 100.4
    // played at 100 end 61 x 2390 microseconds late.
    Track drift;
    drift.tempo(0, 597610);
    for (uint32_t bar = 0; bar < 16; ++bar)
        drift.note(bar * 1920, 0, 60, 90, 480);

    auto sameAttacks = [&](const MidiFile& before, const MidiFile& after) {
        EXPECT_EQ(attacks(after), attacks(before));
    };
    // A karaoke song: its lyrics, and its information text, in XF chunks
    // behind its track (format 0) or its last track (format 1).
    Track sung;
    sung.note(0, 0, 60, 90, 480).note(480, 0, 62, 90, 480).note(1920, 0, 64, 90, 480);
    Track xfWords, xfHead;
    xfWords.lyric(0, "la").lyric(480, "li").lyric(1920, "lo");
    xfHead.text(0, "XFhd:2026:JP");
    auto xfChunk = [](const Track& t, const char* id) {
        Bytes c = t.chunk();
        std::copy(id, id + 4, c.begin());
        return c;
    };
    auto karaoke = [&](int format, std::vector<Track> tracks) {
        Bytes file = smfbuild::File(format, 480, tracks);
        for (const Bytes& c : {xfChunk(xfHead, "XFIH"), xfChunk(xfWords, "XFKM")})
            file.insert(file.end(), c.begin(), c.end());
        return file;
    };
    const Bytes karaoke0 = karaoke(0, {sung});
    const Bytes karaoke1 = karaoke(1, {Track().tempo(0, 500000), sung});
    // Every lyric comes back, as a marker where it fell.
    auto lyricsBack = [&](const MidiFile& before, const MidiFile& after) {
        sameAttacks(before, after);
        // (The blank memo lines of an RCP or G36 song come back as markers
        // of their own.)
        Metas markers = metas(after, 0x06);
        std::erase_if(markers, [](const auto& m) { return m.second.find_first_not_of(' ') == std::string::npos; });
        EXPECT_EQ(markers, (Metas{{0, "XFhd:2026:JP"}, {0, "la"}, {480, "li"}, {1920, "lo"}}));
    };

    struct Case {
        const char* what;
        Bytes in;
        const char* middles; // the extension of the file in between; several
                             // (blank apart) run the case through each
        bool incomplete;    // notes or events left out or merged
        std::vector<std::string> said; // what each line said holds, in order (approximations last)
        std::function<void(const MidiFile& before, const MidiFile& after)> check;
    };
    const Bytes twinsLouderFirst = smfbuild::File(
        1, 480,
        {Track().raw(0, {0x90, 60, 120}).raw(0, {0x90, 60, 30}).raw(240, {0x80, 60, 0}).raw(480, {0x80, 60, 0})});
    const Bytes twinsLouderLast = smfbuild::File(
        1, 480,
        {Track().raw(0, {0x90, 60, 30}).raw(0, {0x90, 60, 120}).raw(480, {0x80, 60, 0}).raw(480, {0x80, 60, 0})});
    Track metres;
    metres.meter(0, 4, 4).meter(1920, 3, 4).meter(3360, 7, 8).note(0, 0, 60, 90, 480).note(4200, 0, 62, 90, 420);
    const Bytes threeMetres = smfbuild::File(1, 480, {metres});
    // 3/4 and 6/8 measures are of one length: a file that holds them only
    // as lengths gives back 3/4.
    const Bytes respelled = smfbuild::File(
        1, 480, {Track().meter(0, 3, 4).meter(1440, 6, 8).note(0, 0, 60, 90, 480).note(1440, 0, 62, 90, 480)});
    const Bytes beforeBar = smfbuild::File(1, 480, {Track().note(1915, 0, 60, 90, 480).note(2400, 0, 62, 90, 240)});
    // The first track's marker becomes a memo line of 30 bytes; an RCP
    // file's memo lines hold 28.
    const Bytes memo = smfbuild::File(
        1, 480, {Track().marker(0, "A marker of exactly 29 bytes."), Track().note(0, 0, 60, 90, 480)});
    const Bytes copyright =
        smfbuild::File(1, 480, {Track().meta(0, 0x02, "(C) 2026 A Tester").note(0, 0, 60, 90, 480)});
    const Bytes lyrics = smfbuild::File(
        1, 480, {Track().note(0, 0, 60, 90, 480).lyric(0, "la").lyric(480, "la").note(480, 0, 62, 90, 480)});
    const Bytes rollFile = smfbuild::File(1, 480, {roll});
    // One track on two channels, the first channel's note held across the
    // bar line after the second channel played: it goes on on its own
    // channel, not struck again on the other.
    const Bytes twoChannels = smfbuild::File(
        1, 480, {Track().note(0, 0, 60, 100, 2400).note(1440, 1, 64, 90, 240)});
    // A note longer than a gate of an RCP file (255 steps) on the first of
    // two channels, the second played while it sounds: the note is carried
    // on on its own channel.
    const Bytes longNote = smfbuild::File(
        1, 480, {Track().meter(0, 8, 4).note(0, 0, 60, 100, 3600).note(480, 1, 64, 90, 240)});
    const Bytes driftFile = smfbuild::File(1, 480, {drift});
    // Two strikes of one key at one tick before a bar line, their notes
    // lasting over it; then the same with a third strike while both sound.
    const Bytes twinsOverBar = smfbuild::File(
        1, 480,
        {Track().raw(1680, {0x90, 60, 100}).raw(1680, {0x90, 60, 90}).raw(2160, {0x80, 60, 0}).raw(2280, {0x80, 60, 0})});
    const Bytes twinsThenThird = smfbuild::File(
        1, 480,
        {Track().raw(0, {0x90, 60, 100}).raw(0, {0x90, 60, 90}).raw(240, {0x90, 60, 80}).raw(480, {0x80, 60, 0})
             .raw(600, {0x80, 60, 0}).raw(720, {0x80, 60, 0})});
    // Two notes of one key that overlap: the first ends where the key is
    // struck again, the second at the first note-off (the key is silent
    // from there).
    const Bytes overlap = smfbuild::File(
        1, 480,
        {Track().raw(0, {0x90, 60, 100}).raw(240, {0x90, 60, 90}).raw(360, {0x80, 60, 0}).raw(960, {0x80, 60, 0})});
    // The loudest and the softest note: each comes back as loud as it was.
    const Bytes loudAndSoft =
        smfbuild::File(1, 480, {Track().note(0, 0, 60, 127, 480).note(480, 0, 62, 1, 480).note(960, 9, 38, 127, 240)});
    // A tempo 100 microseconds a quarter note slower than the song's 120:
    // a song that ends after 190 quarter notes ends 19 ms early, after 210
    // quarter notes 21 ms.
    auto lateBy = [](uint32_t quarters) {
        return smfbuild::File(1, 480, {Track().tempo(0, 500100).note((quarters - 1) * 480, 0, 60, 90, 480)});
    };
    // At 30 quarter notes a minute a step of time base 48 (10 ticks) lasts
    // 42 ms: a note that ends 2 ticks past one ends 33 ms later in an RCP
    // file, which holds its end on the next step.
    const Bytes slowEnd = smfbuild::File(1, 480, {Track().tempo(0, 2000000).note(0, 0, 60, 90, 482)});

    // A conductor track without a tempo change that holds a marker and a
    // key change later in the song, and a text in the middle of a note
    // track: each stays where it falls.
    const Bytes laterEvents = smfbuild::File(
        1, 480,
        {Track().key(0, -1, false).marker(1440, "Chorus").key(2880, 2, false),
         Track().note(0, 0, 60, 90, 480).text(4320, "la la").note(4320, 0, 62, 90, 480)});
    // A conductor track with a tempo change later in the song stays a track.
    const Bytes conductorWithTempo = smfbuild::File(
        1, 480, {Track().tempoBpm(0, 100).marker(960, "Two").tempoBpm(1920, 140), Track().note(0, 0, 60, 90, 480)});
    // Notes between the steps of the time bases the song could be read at
    // before (240 and 960).
    const Bytes division192 = smfbuild::File(
        1, 192, {Track().note(0, 0, 60, 90, 192).note(193, 0, 62, 90, 95).note(389, 0, 64, 90, 100)});
    const Bytes division1024 = smfbuild::File(1, 1024, {Track().note(0, 0, 60, 90, 512).note(1025, 0, 62, 90, 512)});
    // A file of 5 ticks a quarter note in 3/8: the song counts in 10.
    const Bytes division5 =
        smfbuild::File(1, 5, {Track().meter(0, 3, 8).note(0, 0, 60, 90, 3).note(3, 0, 62, 90, 1).note(8, 0, 64, 90, 2)});
    const Bytes sequencerData = smfbuild::File(
        1, 480, {Track().meta(0, 0x7F, std::string_view("\x00\x00\x41\x01", 4)).note(0, 0, 60, 90, 480)});
    const Bytes markerOffTheGrid =
        smfbuild::File(1, 480, {Track().note(0, 0, 60, 90, 480).marker(484, "Off the grid").note(960, 0, 62, 90, 480)});
    const Bytes portChange = smfbuild::File(
        1, 480,
        {Track().meta(0, 0x20, std::string_view("\x00", 1)).meta(0, 0x21, std::string_view("\x01", 1))
             .note(0, 0, 60, 90, 480).meta(960, 0x21, std::string_view("\x02", 1)).note(960, 0, 62, 90, 480)});

    // One key struck on two channels of one track, a few ticks apart, each
    // note sounding while the other strikes: two notes (two instruments).
    const Bytes oneKeyTwoChannels = smfbuild::File(
        1, 480, {Track().note(1, 0, 60, 100, 100).note(5, 1, 60, 90, 100).note(480, 0, 64, 80, 240)});
    // An exclusive sent in packets: an F0 event without its F7, then the F7
    // event that carries the rest; at one tick, then the rest a little later.
    const Bytes inPackets = smfbuild::File(
        1, 480,
        {Track().raw(0, {0xF0, 0x03, 0x43, 0x10, 0x4C}).raw(0, {0xF7, 0x02, 0x00, 0xF7}).note(0, 0, 60, 90, 480)});
    const Bytes inPacketsLater = smfbuild::File(
        1, 480,
        {Track().raw(0, {0xF0, 0x03, 0x43, 0x10, 0x4C}).raw(120, {0xF7, 0x02, 0x00, 0xF7}).note(0, 0, 60, 90, 480)});
    // Escapes: one holding a whole exclusive (a reset of the sound module),
    // one a clock; and an exclusive whose end never comes.
    const Bytes escapes = smfbuild::File(
        1, 480,
        {Track().raw(0, {0xF7, 0x0B, 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7})
             .raw(240, {0xF7, 0x01, 0xF8}).note(0, 0, 60, 90, 480)});
    const Bytes neverEnds =
        smfbuild::File(1, 480, {Track().raw(0, {0xF0, 0x03, 0x43, 0x10, 0x4C}).note(0, 0, 60, 90, 480)});
    const Bytes yamahaPacket{0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
    // Tempos between the steps of the song's: 560000 microseconds a quarter
    // note is read as the song's 107 quarter notes a minute (560748), 300000
    // as 120 64ths of it (299065), 375000 as 96 64ths (373832). Their drift
    // moves the end by 10 ms only.
    const Bytes tempoSteps = smfbuild::File(
        1, 480,
        {Track().tempo(0, 560000).tempo(1920, 300000).tempo(5760, 375000).note(0, 0, 60, 90, 480).note(7680, 0, 62,
                                                                                                        90, 480)});
    // Each tempo meta: where it falls and its microseconds a quarter note.
    auto tempoMetas = [](const MidiFile& f) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if (e.isMeta(0x51) && e.bytes.size() == 5)
                    out.emplace_back(e.tick, Be(&e.bytes[2], 3));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Time signatures of other clicks than 24 MIDI clocks and 8 32nd notes a
    // quarter note.
    const Bytes clicks = smfbuild::File(
        1, 480,
        {Track()
             .meta(0, 0x58, std::string_view("\x04\x02\x30\x08", 4))
             .meta(1920, 0x58, std::string_view("\x03\x02\x24\x10", 4))
             .note(0, 0, 60, 90, 480)
             .note(1920, 0, 62, 90, 480)});
    // Texts that hold a zero byte, at the start of a track: the title, the
    // copyright text and the track name fill the song's fields, which end at
    // their first zero byte; the others become comments, which hold every
    // byte (a file of the RCP family ends a text at its first).
    using std::string_view;
    const Bytes zeroAtStart = smfbuild::File(
        1, 480,
        {Track().text(0, string_view("Ti\0tle", 6)).meta(0, 0x02, string_view("(C) Me\0", 7))
             .name(string_view("Pi\0ano", 6)).meta(0, 0x04, string_view("Or\0gan", 6)).lyric(0, string_view("la\0", 3))
             .marker(0, string_view("A\0B", 3)).meta(0, 0x07, string_view("c\0ue", 4)).note(0, 0, 60, 90, 480)});
    // Texts that hold a zero byte later in the song: comments.
    const Bytes zeroLater = smfbuild::File(
        1, 480,
        {Track().note(0, 0, 60, 90, 480).lyric(480, string_view("x\0y", 3)).marker(960, string_view("m\0", 2))
             .text(1440, string_view("\0", 1)).note(1440, 0, 62, 90, 480)});
    // The texts of the note track (not the conductor's memo lines): where
    // they fall and their bytes (every text comes back as a marker).
    auto trackTexts = [](const MidiFile& f) {
        Metas out;
        for (size_t t = 1; t < f.tracks.size(); ++t)
            for (const MidiEvent& e : f.tracks[t])
                if (e.isMeta(0x06))
                    out.emplace_back(e.tick, e.text());
        return out;
    };
    // A field as a MIDI file gives it back, without its pad blanks.
    auto field = [](const MidiFile& f, uint8_t type) {
        for (const auto& track : f.tracks)
            for (const MidiEvent& e : track)
                if (e.isMeta(type)) {
                    std::string text = e.text();
                    return text.substr(0, text.find_last_not_of(' ') + 1);
                }
        return std::string("(none)");
    };
    // A metre change inside a measure: 3/4 at quarter 2 of a 4/4 measure, a
    // note sounding across it; 6/8 at tick 192 of a 4/4 song at division 96.
    Track midMeasure;
    midMeasure.meter(0, 4, 4).meter(960, 3, 4).note(0, 0, 60, 90, 480).note(480, 0, 62, 90, 960);
    for (uint32_t q = 3; q < 9; ++q)
        midMeasure.note(q * 480, 0, 64, 90, 480);
    const Bytes metreInsideAMeasure = smfbuild::File(1, 480, {midMeasure});
    Track sixEight;
    for (uint32_t n = 0; n < 6; ++n)
        sixEight.note(n * 144, 0, 67, 90, 144);
    const Bytes sixEightInsideAMeasure =
        smfbuild::File(1, 96, {Track().meter(0, 4, 4).meter(192, 6, 8).tempoBpm(0, 100), sixEight});
    // A brass score with transposing parts: a trumpet part in two flats,
    // horn and trombone parts in four, each key in its own track.
    const Bytes brass = smfbuild::File(
        1, 480,
        {Track().meter(0, 4, 4).tempoBpm(0, 100),
         Track().name("Trumpet in Bb").key(0, -2, false).note(0, 0, 62, 90, 960).note(960, 0, 65, 90, 960),
         Track().name("Horn in F").key(0, -4, false).note(0, 1, 55, 90, 960).note(960, 1, 58, 90, 960),
         Track().name("Trombone").key(0, -4, false).note(0, 2, 48, 90, 1920)});
    // The same with the conductor's key of the first part and that part's
    // own a tick after the start (as a notation program writes it).
    const Bytes brassLate = smfbuild::File(
        1, 480,
        {Track().key(0, -2, false).meter(0, 4, 4).tempoBpm(0, 100),
         Track().key(1, -2, false).note(0, 0, 62, 90, 960).note(960, 0, 65, 90, 960),
         Track().key(0, -4, false).note(0, 1, 55, 90, 960).note(960, 1, 58, 90, 960),
         Track().key(0, -4, false).note(0, 2, 48, 90, 1920)});
    // One key in every part: the song's key, said once.
    const Bytes oneKeyInEveryPart = smfbuild::File(
        1, 480, {Track().key(0, 2, false).note(0, 0, 62, 90, 480), Track().key(0, 2, false).note(0, 1, 66, 90, 480)});
    // Every metre or key meta of a file: "track@quarter type value" (a
    // quarter note as a reduced fraction: files of two divisions compare).
    auto metresAndKeys = [](const MidiFile& f) {
        std::vector<std::string> out;
        for (size_t t = 0; t < f.tracks.size(); ++t)
            for (const MidiEvent& e : f.tracks[t]) {
                const uint32_t g = std::gcd(e.tick, static_cast<uint32_t>(f.division));
                const std::string at = Format("%zu@%u/%u", t, e.tick / g, f.division / g);
                if (e.isMeta(0x58) && e.bytes.size() >= 4)
                    out.push_back(Format("%s metre %d/%d", at.c_str(), e.bytes[2], 1 << e.bytes[3]));
                else if (e.isMeta(0x59) && e.bytes.size() >= 4)
                    out.push_back(Format("%s key %d%s", at.c_str(), static_cast<int8_t>(e.bytes[2]),
                                         e.bytes[3] ? " minor" : ""));
            }
        return out;
    };
    using Lines = std::vector<std::string>;

    const Case cases[] = {
        {"twins, the louder first", twinsLouderFirst, "rcp g36", false, {}, sameAttacks},
        {"twins, the louder last", twinsLouderLast, "rcp g36", false, {}, sameAttacks},
        {"three metre marks", threeMetres, "rcp", false, {},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x58), (Metas{{0, metre(4, 2)}, {1920, metre(3, 2)}, {3360, metre(7, 3)}}));
         }},
        {"metre marks of one length spelled two ways", respelled, "rcp", false,
         {"Kept approximately : 1 metre mark comes back as another metre of the same length"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x58), (Metas{{0, metre(3, 2)}}));
         }},
        {"metre marks of one length spelled two ways", respelled, "g36", false,
         {"Kept approximately : 1 metre mark comes back as another metre of the same length"}, nullptr},
        {"a note struck a few ticks before a bar line and held across it", beforeBar, "rcp", false,
         {"Kept approximately : 1 note moved", "Kept approximately : 1 note end moved"},
         [&](const MidiFile&, const MidiFile& after) {
             // Struck once, on the bar line (the next step), not again there.
             EXPECT_EQ(attacks(after), (std::vector<std::tuple<int, int, int, uint32_t>>{{0, 60, 90, 1920},
                                                                                         {0, 62, 90, 2400}}));
         }},
        {"three metre marks", threeMetres, "g36", false, {},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x58), (Metas{{0, metre(4, 2)}, {1920, metre(3, 2)}, {3360, metre(7, 3)}}));
         }},
        {"a copyright text", copyright, "rcp", true, {"second text (a MIDI file's copyright text) is left out"},
         [&](const MidiFile&, const MidiFile& after) {
             for (const auto& [tick, text] : metas(after, 0x02))
                 EXPECT_EQ(text.find("Tester"), std::string::npos);
         }},
        {"a marker of the first track", memo, "rcp", true, {"1 memo line is cut to the 28 bytes"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x06).front().second, "A marker of exactly 29 bytes")
                 << "the full stop is cut, and the field's pad blank is no part of the line";
         }},
        {"a marker of the first track", memo, "g36", false, {},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x06).front().second.substr(0, 29), "A marker of exactly 29 bytes.");
         }},
        {"a copyright text", copyright, "g36", false, {},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x02), (Metas{{0, "(C) 2026 A Tester"}}));
         }},
        {"lyrics", lyrics, "g36", false, {"Kept approximately : 2 lyrics kept as comments"},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             EXPECT_EQ(metas(after, 0x06).size(), 2u) << "two markers, and no blank memo lines";
         }},
        {"a roll finer than a step", rollFile, "rcp", true,
         // 484 and 488 fall on step 49, 492, 496 and 500 on 50, 504 and 508
         // on 51: four merged; 484, 492 and 504 moved (500 lies on a step),
         // and the ends of the four notes left.
         {"4 notes closer than a step of time base 48 to a strike of their key are merged",
          "Kept approximately : 3 notes moved to the next step", "Kept approximately : 4 note ends moved"},
         [&](const MidiFile&, const MidiFile& after) {
             // One strike on each step, as said: the roll's first, then the
             // first of those that fall on each step after.
             EXPECT_EQ(attacks(after), (std::vector<std::tuple<int, int, int, uint32_t>>{
                                           {9, 38, 100, 480}, {9, 38, 100, 490}, {9, 38, 100, 500}, {9, 38, 100, 510}}));
         }},
        {"a roll finer than a step", rollFile, "g36", false, {}, sameAttacks},
        {"a note held across a bar line on one of two channels", twoChannels, "rcp g36", false, {}, sameAttacks},
        {"a note longer than a gate on one of two channels", longNote, "rcp g36", false, {}, sameAttacks},
        {"a drifting tempo", driftFile, "rcp g36", false,
         {"Kept approximately : 1 tempo is held a little off, by at most 2390 microseconds a quarter note (0.4 %) : ",
          "Kept approximately : Tempos are held as whole quarter notes a minute (the song's 100) and 64ths of it : "
          "the song ends 0.146 s later than the file."},
         sameAttacks},
        // Every row through a MIDI file too.
        {"twins, the louder first", twinsLouderFirst, "mid", false, {}, sameAttacks},
        {"twins, the louder last", twinsLouderLast, "mid", false, {}, sameAttacks},
        {"three metre marks", threeMetres, "mid", false, {},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x58), (Metas{{0, metre(4, 2)}, {1920, metre(3, 2)}, {3360, metre(7, 3)}}));
         }},
        {"metre marks of one length spelled two ways", respelled, "mid", false, {}, nullptr},
        {"a note struck a few ticks before a bar line and held across it", beforeBar, "mid", false, {},
         sameAttacks},
        {"a marker of the first track", memo, "mid", false, {}, nullptr},
        {"a copyright text", copyright, "mid", false, {}, nullptr},
        {"lyrics", lyrics, "mid", false, {"Kept approximately : 2 lyrics kept as comments"}, sameAttacks},
        {"a roll finer than a step", rollFile, "mid", false, {}, sameAttacks},
        {"a note held across a bar line on one of two channels", twoChannels, "mid", false, {}, sameAttacks},
        {"a note longer than a gate on one of two channels", longNote, "mid", false, {}, sameAttacks},
        // A MIDI file gets the tempo back to the microsecond.
        {"a drifting tempo", driftFile, "mid", false, {}, sameAttacks},
        {"two strikes of a key at one tick held over a bar line", twinsOverBar, "mid rcp g36", false, {}, sameAttacks},
        {"a third strike of a key while two sound", twinsThenThird, "mid rcp g36", false,
         {"Kept approximately : 3 notes end where their key is struck again, or at the first note-off after.",
          "Kept approximately : Notes end where their key is struck again : the song ends 0.250 s earlier than the file."},
         sameAttacks},
        {"two notes of one key that overlap", overlap, "mid rcp g36", false,
         {"Kept approximately : 2 notes end where their key is struck again, or at the first note-off after.",
          "Kept approximately : Notes end where their key is struck again : the song ends 0.625 s earlier than the file."},
         sameAttacks},
        {"the loudest and the softest note", loudAndSoft, "rcp g36 mid", false, {}, sameAttacks},
        {"a song 19 ms early", lateBy(190), "g36", false,
         {"Kept approximately : 1 tempo is held a little off, by at most 100 microseconds a quarter note (0.02 %) : a "
          "G36 file holds its tempo in whole quarter notes a minute (120) and later tempos in 64ths of it."},
         sameAttacks},
        {"a song 21 ms early", lateBy(210), "g36", false,
         {"Kept approximately : 1 tempo is held a little off, by at most 100 microseconds a quarter note (0.02 %)",
          "Kept approximately : Tempos are held as whole quarter notes a minute (the song's 120) and 64ths of it : "
          "the song ends 0.021 s earlier than the file."},
         sameAttacks},
        {"a song 21 ms early", lateBy(210), "mid", false, {}, sameAttacks},
        {"a note that ends past a step of time base 48 at a slow tempo", slowEnd, "rcp", false,
         {"Kept approximately : 1 note end moved to the next step of time base 48 (the song's time base is 480).",
          "Kept approximately : Notes and tempos move to the steps of time base 48 of an RCP file : the song ends "
          "0.033 s later than the file."},
         sameAttacks},
        {"a note that ends past a step of time base 48 at a slow tempo", slowEnd, "g36 mid", false, {}, sameAttacks},

        {"a marker, a key change and a text later in the song", laterEvents, "rcp g36 mid", false,
         {"Kept approximately : 1 text kept as comment"}, sameAttacks},
        {"a conductor track with a tempo change", conductorWithTempo, "g36", false,
         {"Kept approximately : 1 tempo is held a little off, by at most 1904 microseconds a quarter note (0.44 %) : a "
          "G36 file holds its tempo in whole quarter notes a minute (100) and later tempos in 64ths of it."},
         sameAttacks},
        {"a time base of 192", division192, "g36 mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) {
             EXPECT_EQ(after.division, 192);
             sameAttacks(before, after);
         }},
        {"a time base of 192", division192, "rcp", false,
         {"Kept approximately : 2 notes moved to the next step of time base 48 (the song's time base is 192)",
          "Kept approximately : 1 note end moved to the next step of time base 48 (the song's time base is 192)"},
         nullptr},
        {"a time base of 1024", division1024, "rcp", false,
         {"Kept approximately : 1 note moved to the next step of time base 48 (the song's time base is 1024)",
          "Kept approximately : 1 note end moved to the next step of time base 48 (the song's time base is 1024)"},
         nullptr},
        {"a time base of 5 in 3/8", division5, "g36", false, {},
         [&](const MidiFile& before, const MidiFile& after) {
             EXPECT_EQ(after.division, 10);
             EXPECT_EQ(attacks(after).size(), 3u);
             for (const auto& [channel, key, velocity, tick] : attacks(after))
                 EXPECT_EQ(tick % 2, 0u) << "at the ticks of the file, counted twice";
         }},
        {"sequencer-specific data", sequencerData, "g36 mid", true,
         {"1 sequencer-specific event (FF 7F) is left out : a song has no place for it."}, sameAttacks},
        {"a marker between two steps of time base 48", markerOffTheGrid, "rcp", false,
         {"Kept approximately : 1 event other than notes moved to the next step of time base 48 (the song's time base "
          "is 480)."},
         sameAttacks},
        // Steps of time base 48 hold ticks 1 and 5 both at tick 10.
        {"one key struck on two channels in one track", oneKeyTwoChannels, "rcp", false,
         {"Kept approximately : 2 notes moved to the next step of time base 48 (the song's time base is 480).",
          "Kept approximately : 2 note ends moved to the next step of time base 48 (the song's time base is 480).",
          "Kept approximately : 1 event other than notes moved to the next step of time base 48"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(noteEvents(after), (NoteEvents{{0, 60, false, 110},
                                                      {0, 60, true, 10},
                                                      {0, 64, false, 720},
                                                      {0, 64, true, 480},
                                                      {1, 60, false, 110},
                                                      {1, 60, true, 10}}));
         }},
        {"one key struck on two channels in one track", oneKeyTwoChannels, "g36 mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) { EXPECT_EQ(noteEvents(after), noteEvents(before)); }},
        {"an exclusive sent in packets", inPackets, "rcp g36 mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) {
             EXPECT_EQ(exclusivesSent(before), (Sent{{0, yamahaPacket}}));
             EXPECT_EQ(exclusivesSent(after), exclusivesSent(before));
             EXPECT_EQ(noteEvents(after), noteEvents(before));
         }},
        {"an exclusive sent in packets at two times", inPacketsLater, "rcp g36 mid", false,
         {"Kept approximately : 1 system exclusive message sent in packets at different times is sent whole at the "
          "time of its first packet."},
         [&](const MidiFile& before, const MidiFile& after) {
             EXPECT_EQ(exclusivesSent(after), (Sent{{0, yamahaPacket}}));
             EXPECT_EQ(noteEvents(after), noteEvents(before));
         }},
        {"escapes of a whole exclusive and of a clock", escapes, "rcp g36 mid", true,
         {"1 escaped event (F7) outside a system exclusive is left out : a song sends only whole exclusives."},
         [&](const MidiFile& before, const MidiFile& after) {
             EXPECT_EQ(exclusivesSent(after),
                       (Sent{{0, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}}));
             EXPECT_EQ(noteEvents(after), noteEvents(before));
         }},
        {"an exclusive whose end never comes", neverEnds, "rcp g36 mid", false,
         {"Kept approximately : 1 system exclusive message without its end (F7) is closed with one."},
         [&](const MidiFile& before, const MidiFile& after) {
             EXPECT_EQ(exclusivesSent(after), (Sent{{0, {0xF0, 0x43, 0x10, 0x4C, 0xF7}}}));
             EXPECT_EQ(noteEvents(after), noteEvents(before));
         }},
        {"a port change within a track", portChange, "g36", true,
         {"1 port change within a track is left out : a track plays on the port it starts on.",
          "Kept approximately : 1 channel prefix (FF 20) is not kept"},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             EXPECT_EQ(metas(after, 0x21).front(), (std::pair<uint32_t, std::string>{0, "\x01"})) << "the port it starts on";
         }},
        {"lyrics in an XF chunk behind a format-0 song's track", karaoke0, "rcp g36 mid", false,
         {"Kept approximately : 1 text kept as comment", "Kept approximately : 3 lyrics kept as comments"}, lyricsBack},
        {"lyrics in an XF chunk behind a format-1 song's last track", karaoke1, "rcp g36 mid", false,
         {"Kept approximately : 1 text kept as comment", "Kept approximately : 3 lyrics kept as comments"}, lyricsBack},

        {"tempos between the steps of the song's tempo", tempoSteps, "mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) { EXPECT_EQ(tempoMetas(after), tempoMetas(before)); }},
        {"tempos between the steps of the song's tempo", tempoSteps, "rcp", false,
         {"Kept approximately : 3 tempos are held a little off, by at most 1168 microseconds a quarter note (0.31 %) : "
          "an RCP file holds its tempo in whole quarter notes a minute (107) and later tempos in 64ths of it."},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(tempoMetas(after),
                       (std::vector<std::pair<uint32_t, uint32_t>>{{0, 560748}, {1920, 299065}, {5760, 373832}}));
         }},
        {"tempos between the steps of the song's tempo", tempoSteps, "g36", false,
         {"Kept approximately : 3 tempos are held a little off, by at most 1168 microseconds a quarter note (0.31 %) : "
          "a G36 file holds its tempo in whole quarter notes a minute (107) and later tempos in 64ths of it."},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(tempoMetas(after),
                       (std::vector<std::pair<uint32_t, uint32_t>>{{0, 560748}, {1920, 299065}, {5760, 373832}}));
         }},
        {"time signatures of other clicks", clicks, "mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) { EXPECT_EQ(metas(after, 0x58), metas(before, 0x58)); }},
        {"time signatures of other clicks", clicks, "rcp", false,
         {"Kept approximately : 2 metre marks come back with 24 MIDI clocks a click and 8 32nd notes a quarter note "
          "for their own : an RCP file holds a metre's numerator and denominator only."},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x58), (Metas{{0, metre(4, 2)}, {1920, metre(3, 2)}}));
         }},
        {"time signatures of other clicks", clicks, "g36", false,
         {"Kept approximately : 2 metre marks come back with 24 MIDI clocks a click and 8 32nd notes a quarter note "
          "for their own : a G36 file holds"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metas(after, 0x58), (Metas{{0, metre(4, 2)}, {1920, metre(3, 2)}}));
         }},
        {"texts that hold a zero byte at the start of a track", zeroAtStart, "mid", true,
         {"2 texts are cut at a zero byte they hold : a song's title, copyright text and track names end at their "
          "first zero byte.",
          "Kept approximately : 1 text comes back without the zero bytes it ends with : a song's title, copyright text "
          "and track names end at their first zero byte.",
          "Kept approximately : 1 instrument name kept as comment", "Kept approximately : 1 lyric kept as comment",
          "Kept approximately : 1 cue point kept as comment"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(field(after, 0x01), "Ti");
             EXPECT_EQ(field(after, 0x02), "(C) Me");
             EXPECT_EQ(field(after, 0x03), "Pi");
             EXPECT_EQ(trackTexts(after), (Metas{{0, std::string("Or\0gan", 6)},
                                                 {0, std::string("la\0", 3)},
                                                 {0, std::string("A\0B", 3)},
                                                 {0, std::string("c\0ue", 4)}}));
         }},
        {"texts that hold a zero byte at the start of a track", zeroAtStart, "rcp", true,
         {"2 texts are cut at a zero byte they hold : a song's title",
          "3 texts are cut at a zero byte they hold : an RCP file ends a text at its first zero byte.",
          "The second text (a MIDI file's copyright text) is left out",
          "Kept approximately : 1 text comes back without the zero bytes it ends with : a song's title",
          "Kept approximately : 1 instrument name kept as comment", "Kept approximately : 1 lyric kept as comment",
          "Kept approximately : 1 cue point kept as comment",
          "Kept approximately : 1 text comes back without the zero bytes it ends with : an RCP file ends a text at its "
          "first zero byte."},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(field(after, 0x01), "Ti");
             EXPECT_EQ(field(after, 0x03), "Pi");
             EXPECT_EQ(trackTexts(after), (Metas{{0, "Or"}, {0, "la"}, {0, "A"}, {0, "c"}}));
         }},
        {"texts that hold a zero byte at the start of a track", zeroAtStart, "g36", true,
         {"2 texts are cut at a zero byte they hold : a song's title",
          "3 texts are cut at a zero byte they hold : a G36 file ends a text at its first zero byte.",
          "Kept approximately : 1 text comes back without the zero bytes it ends with : a song's title",
          "Kept approximately : 1 instrument name kept as comment", "Kept approximately : 1 lyric kept as comment",
          "Kept approximately : 1 cue point kept as comment",
          "Kept approximately : 1 text comes back without the zero bytes it ends with : a G36 file ends a text"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(field(after, 0x01), "Ti");
             EXPECT_EQ(field(after, 0x02), "(C) Me");
             EXPECT_EQ(field(after, 0x03), "Pi");
             EXPECT_EQ(trackTexts(after), (Metas{{0, "Or"}, {0, "la"}, {0, "A"}, {0, "c"}}));
         }},
        {"texts that hold a zero byte later in the song", zeroLater, "mid", false,
         {"Kept approximately : 1 text kept as comment", "Kept approximately : 1 lyric kept as comment"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(trackTexts(after), (Metas{{480, std::string("x\0y", 3)},
                                                 {960, std::string("m\0", 2)},
                                                 {1440, std::string("\0", 1)}}));
         }},
        // A metre change stays at its tick; the measure it cuts short is a
        // measure of its own length, which a metre mark says as 2/4.
        {"a metre change inside a measure", metreInsideAMeasure, "rcp g36 mid", false,
         {"Kept approximately : 1 measure that a metre change cuts short comes back with the metre of its length : "
          "4/4 at measure 1 as 2/4."},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             EXPECT_EQ(metresAndKeys(before), (Lines{"0@0/1 metre 4/4", "0@2/1 metre 3/4"}));
             EXPECT_EQ(metresAndKeys(after), (Lines{"0@0/1 key 0", "0@0/1 metre 2/4", "0@2/1 metre 3/4"}));
         }},
        {"6/8 inside a 4/4 measure", sixEightInsideAMeasure, "mid", false,
         {"Kept approximately : 1 measure that a metre change cuts short comes back with the metre of its length : "
          "4/4 at measure 1 as 2/4."},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             EXPECT_EQ(metresAndKeys(before), (Lines{"0@0/1 metre 4/4", "0@2/1 metre 6/8"}));
             EXPECT_EQ(metresAndKeys(after), (Lines{"0@0/1 key 0", "0@0/1 metre 2/4", "0@2/1 metre 6/8"}));
         }},
        // A file that holds the first metre only spells 6/8 by its length.
        // (An RCP file of time base 48 comes back at another division.)
        {"6/8 inside a 4/4 measure", sixEightInsideAMeasure, "g36 rcp", false,
         {"Kept approximately : 1 measure that a metre change cuts short comes back with the metre of its length : "
          "4/4 at measure 1 as 2/4.",
          "Kept approximately : 1 metre mark comes back as another metre of the same length"},
         [&](const MidiFile&, const MidiFile& after) {
             EXPECT_EQ(metresAndKeys(after), (Lines{"0@0/1 key 0", "0@0/1 metre 2/4", "0@2/1 metre 3/4"}));
         }},
        // Each part keeps its key in its track (the first track holds what
        // the conductor held: the song's tracks follow in their order).
        {"a brass score with keys of its own per part", brass, "rcp g36 mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             EXPECT_EQ(metresAndKeys(before), (Lines{"0@0/1 metre 4/4", "1@0/1 key -2", "2@0/1 key -4", "3@0/1 key -4"}));
             EXPECT_EQ(metresAndKeys(after), (Lines{"0@0/1 metre 4/4", "1@0/1 key -2", "2@0/1 key -4", "3@0/1 key -4"}));
         }},
        {"a brass score with the first part's key a tick late", brassLate, "g36 mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             const Lines keys{"0@0/1 key -2", "0@0/1 metre 4/4", "1@1/480 key -2", "2@0/1 key -4", "3@0/1 key -4"};
             EXPECT_EQ(metresAndKeys(before), keys);
             EXPECT_EQ(metresAndKeys(after), keys);
         }},
        {"one key in every part", oneKeyInEveryPart, "rcp g36 mid", false, {},
         [&](const MidiFile& before, const MidiFile& after) {
             sameAttacks(before, after);
             EXPECT_EQ(metresAndKeys(before), (Lines{"0@0/1 key 2", "1@0/1 key 2"}));
             EXPECT_EQ(metresAndKeys(after), (Lines{"0@0/1 key 2", "0@0/1 metre 4/4"})) << "the song's key, once";
         }},
    };
    auto run = [&](const Case& c, const std::string& through) {
        SCOPED_TRACE(std::string(c.what) + " through ." + through);
        TempDir dir;
        WriteFileBytes(dir.file("in.mid"), c.in);
        const std::string middle = dir.file("song." + through);
        std::vector<std::string> said;
        auto say = [&](const std::string& s) { said.push_back(s); };
        const ConvertOutcome there = ConvertSongFile(dir.file("in.mid"), middle, say, say);
        EXPECT_EQ(there, c.incomplete ? ConvertOutcome::kIncomplete : ConvertOutcome::kWhole);
        EXPECT_EQ(said.size(), c.said.size()) << ::testing::PrintToString(said);
        for (size_t i = 0; i < std::min(said.size(), c.said.size()); ++i)
            EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
        std::vector<std::string> back;
        const ConvertOutcome home =
            ConvertSongFile(middle, dir.file("out.mid"), [&](const std::string& s) { back.push_back(s); });
        EXPECT_EQ(home, ConvertOutcome::kWhole) << ::testing::PrintToString(back);
        if (through == "mid")
            ExpectEveryNoteEnded(ParseMidi(ReadFileBytes(middle)), "the file in between");
        ExpectEveryNoteEnded(ParseMidi(ReadFileBytes(dir.file("out.mid"))), "the file back");

        // Each event comes back where it was, or where a line says it moved.
        const bool movedTo48 = std::any_of(said.begin(), said.end(), [](const std::string& s) {
            return s.find("other than notes moved to the next step of time base 48") != std::string::npos;
        });
        EXPECT_EQ(WhereEventsFall(ParseMidi(ReadFileBytes(dir.file("out.mid")))),
                  WhereEventsFall(ParseMidi(c.in, true), movedTo48 ? 48 : 0));
        if (c.check)
            c.check(ParseMidi(c.in, true), ParseMidi(ReadFileBytes(dir.file("out.mid"))));
    };
    for (const Case& c : cases) {
        std::istringstream middles(c.middles);
        for (std::string through; middles >> through;)
            run(c, through);
    }
}

// Tempo changes that come back as one tempo: two changes that round to one
// 64th of the song's tempo (the song holds its later tempos so), two that
// land on one step of time base 48 (an RCP file), a change between two
// steps of a time base coarser than the file's; and a change beyond the
// fastest tempo a change plays at. Each is said with its count
// (the song plays on: kept approximately), and the file back holds the
// tempos that were said; changes in two tracks all come back.
TEST(TonepadConvert, TempoChangesThatComeBackAsOneAreSaid)
{
    using smfbuild::Track;
    // At a song tempo of 120, 121 and 122 are both 65 64ths (121.875).
    const Bytes roundToOne = smfbuild::File(
        1, 480,
        {Track().tempoBpm(0, 120).tempoBpm(1920, 121).tempoBpm(3840, 122).note(0, 0, 60, 90, 480).note(3840, 0, 62, 90,
                                                                                                      480)});
    // Ticks 1921 and 1925 both move to step 193 of time base 48; 150 and 90
    // are whole 64ths of 120.
    const Bytes oneStep = smfbuild::File(
        1, 480,
        {Track().tempoBpm(0, 120).tempoBpm(1921, 150).tempoBpm(1925, 90).note(0, 0, 60, 90, 480).note(3840, 0, 62, 90,
                                                                                                     480)});
    // 30000 ticks a quarter note are read at 15000: tick 30001 lies between
    // two steps.
    const Bytes fine = smfbuild::File(
        1, 30000,
        {Track().tempoBpm(0, 120).tempoBpm(30001, 96).note(0, 0, 60, 90, 30000).note(60000, 0, 62, 90, 30000)});

    // A change to 150 in the first track, back to 120 in the second: each
    // track's tempos come back, whichever track changed the tempo before.
    const Bytes twoTracks = smfbuild::File(
        1, 480,
        {Track().tempoBpm(0, 120).tempoBpm(1920, 150).note(1920, 0, 60, 90, 480),
         Track().note(0, 0, 64, 90, 480).tempoBpm(3840, 120).note(5760, 0, 64, 90, 480)});

    // 320 quarter notes a minute, past the fastest tempo change a song plays
    // (a quarter note 12.5 ms longer: the end is not said).
    const Bytes tooFast = smfbuild::File(
        1, 480, {Track().tempoBpm(0, 120).tempoBpm(1920, 320).note(0, 0, 60, 90, 480).note(1920, 0, 62, 90, 480)});

    // 8.57 quarter notes a minute, past the slowest: the two quarter notes
    // after it 1.4 s shorter, which the end says.
    const Bytes tooSlow = smfbuild::File(
        1, 480, {Track().tempoBpm(0, 120).tempo(1920, 7000000).note(0, 0, 60, 90, 480).note(2400, 0, 62, 90, 480)});

    // Where the tempo in force takes another value (the last of one tick
    // counts), in quarter notes, and that tempo to the nearest whole one.
    auto changes = [](const MidiFile& f) {
        std::map<uint32_t, uint32_t> at;
        for (const auto& track : f.tracks)
            for (const auto& [tick, tempo] : TemposOf(track))
                at[tick] = tempo;
        std::vector<std::string> out;
        uint32_t before = 0;
        for (const auto& [tick, tempo] : at) {
            if (tempo == before)
                continue;
            const uint32_t g = std::gcd(tick, static_cast<uint32_t>(f.division));
            out.push_back(Format("%u/%u %u", tick / g, f.division / g, tempo));
            before = tempo;
        }
        return out;
    };
    struct Case {
        const char* what;
        const Bytes& in;
        const char* middle;
        std::vector<std::string> said; // what each line holds, in order
        std::vector<std::string> back; // the tempo changes of the file back
    } cases[] = {
        // A MIDI file gets each back to the microsecond.
        {"two changes that round to one 64th", roundToOne, "mid", {}, {"0/1 120", "4/1 121", "8/1 122"}},
        {"two changes that round to one 64th", roundToOne, "g36",
         {"Kept approximately : 1 tempo change comes back merged with the tempo before it : a G36 file holds later "
          "tempos in 64ths of its tempo (120 quarter notes a minute).",
          "Kept approximately : 1 tempo is held a little off, by at most 3560 microseconds a quarter note (0.72 %)"},
         {"0/1 120", "4/1 122"}},
        {"two changes that round to one 64th", roundToOne, "rcp",
         {"Kept approximately : 1 tempo change comes back merged with the tempo before it",
          "Kept approximately : 1 tempo is held a little off"},
         {"0/1 120", "4/1 122"}},
        {"two changes on one step of time base 48", oneStep, "rcp",
         {"Kept approximately : 2 events other than notes moved to the next step of time base 48",
          "Kept approximately : 1 tempo change gives way to the next on the same step of time base 48 (the song's time "
          "base is 480)."},
         {"0/1 120", "193/48 90"}},
        {"two changes on one step of time base 48", oneStep, "g36", {}, {"0/1 120", "1921/480 150", "385/96 90"}},
        {"two changes on one step of time base 48", oneStep, "mid", {}, {"0/1 120", "1921/480 150", "385/96 90"}},
        {"changes in two tracks", twoTracks, "mid", {}, {"0/1 120", "4/1 150", "8/1 120"}},
        {"changes in two tracks", twoTracks, "g36", {}, {"0/1 120", "4/1 150", "8/1 120"}},
        {"changes in two tracks", twoTracks, "rcp", {}, {"0/1 120", "4/1 150", "8/1 120"}},
        {"a change faster than a song plays", tooFast, "g36",
         {"Kept approximately : 1 tempo change outside 9.5 to 300 quarter notes a minute is held at the nearest of the "
          "two : a G36 file plays its tempo changes within them."},
         {"0/1 120", "4/1 300"}},
        {"a change faster than a song plays", tooFast, "mid", {}, {"0/1 120", "4/1 320"}},
        {"a change slower than a song plays", tooSlow, "rcp",
         {"Kept approximately : 1 tempo change outside 9.5 to 300 quarter notes a minute is held at the nearest",
          "Kept approximately : Tempos are held as whole quarter notes a minute (the song's 120) and 64ths of it : the "
          "song ends 1.430 s earlier than the file."},
         {"0/1 120", "4/1 10"}},
        {"a change slower than a song plays", tooSlow, "mid", {}, {"0/1 120", "4/1 9"}},
        {"a change between two steps of the song", fine, "mid",
         {"Kept approximately : 1 tempo change moved to the step before, of the song's time base 15000 (the file's is "
          "30000)."},
         {"0/1 120", "1/1 96"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " through ." + c.middle);
        TempDir dir;
        WriteFileBytes(dir.file("in.mid"), c.in);
        const std::string middle = dir.file(std::string("song.") + c.middle);
        std::vector<std::string> said;
        auto say = [&](const std::string& s) { said.push_back(s); };
        EXPECT_EQ(ConvertSongFile(dir.file("in.mid"), middle, say, say), ConvertOutcome::kWhole);
        EXPECT_EQ(said.size(), c.said.size()) << ::testing::PrintToString(said);
        for (size_t i = 0; i < std::min(said.size(), c.said.size()); ++i)
            EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
        std::vector<std::string> home;
        ASSERT_EQ(ConvertSongFile(middle, dir.file("out.mid"), [&](const std::string& s) { home.push_back(s); }),
                  ConvertOutcome::kWhole);
        EXPECT_EQ(home, std::vector<std::string>{});
        EXPECT_EQ(changes(ParseMidi(ReadFileBytes(dir.file("out.mid")))), c.back);
    }
}
