// The three programs that read MIDI files, run on the same damaged file,
// give one verdict on it: refused (exit status 1), read with what was left
// out said (3), or read whole (0): tpconv converting it, svx-engrave
// engraving it, and scorvexw printing it from the command line ("/P").
// Each says what it found, numbering the tracks alike (from 0, as the
// program's track list shows them).
#include "smfdamage.h"
#include "testutil.h"
#include "tests/tonepad/songbytes.h"
#include "tunecask/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using smfdamage::Bytes;
using smfdamage::Chunk;
using smfdamage::Header;
using smfdamage::Join;

namespace {

struct Verdicts {
    testutil::ProgramRun tpconv, engrave, print;
};

// Runs the three programs on `file`, each in a folder of its own with its
// settings there (no printer: scorvexw prints to SONG.pdf beside the song).
// A file of the RCP family (`name` not "song.mid") is read by tpconv and
// scorvexw only: scorvexw opens it through the library.
Verdicts RunAll(const Bytes& file, const std::string& name = "song.mid")
{
    const std::string bin = std::string(SVX_BINARY_DIR) + "/bin/";
    auto run = [&](const std::string& command) {
        testutil::TempDir dir;
        testutil::WriteFile(dir.file(name), std::string(file.begin(), file.end()));
        return testutil::RunProgram("cd '" + dir.path() + "' && HOME='" + dir.path() + "' XDG_CONFIG_HOME='" +
                                    dir.path() + "/config' QT_QPA_PLATFORM=offscreen " + command);
    };
    Verdicts v;
    v.tpconv = run("'" + bin + "tpconv' '" + name + "' out.mid");
    if (name == "song.mid")
        v.engrave = run("'" + bin + "svx-engrave' --pdf out.pdf song.mid");
    v.print = run("'" + bin + "scorvexw' /P '" + name + "'");
    return v;
}

bool Says(const testutil::ProgramRun& run, const char* text)
{
    return text == nullptr || run.output.find(text) != std::string::npos;
}

} // namespace

TEST(OneVerdict, TheThreeProgramsGiveOneExitStatusOnEachDamagedFileAndSayWhy)
{
    using smfdamage::kEnd;
    using smfdamage::kNoteOffAt480;
    using smfdamage::kNoteOn;
    const Bytes notes = Join({kNoteOn, kNoteOffAt480, {0x00, 0x90, 0x3E, 0x40, 0x83, 0x60, 0x80, 0x3E, 0x00}, kEnd});
    struct Case {
        const char* what;
        Bytes file;
        int status;
        // What each says (tpconv through the library, svx-engrave, scorvexw).
        const char* tpconv;
        const char* engrave;
        const char* print;
    } cases[] = {
        {"a whole file", Join({Header(1), Chunk("MTrk", notes)}), 0, nullptr, nullptr, nullptr},
        // The notes after the first note-on lie outside any chunk.
        {"a length field that ends before the notes", Join({Header(1), Chunk("MTrk", notes, 4)}), 3,
         "from byte 26 on it holds no MIDI data", "from byte 26 on it holds no MIDI data",
         "ファイルの 26 バイト目から後は MIDI のデータではありません"},
        {"a chunk of length 0 before the notes", Join({Header(1), Chunk("MTrk", {}, 0), notes}), 1,
         "No note of it can be read", "damaged and no note of it can be read", "音符を一つも読めません"},
        {"a chunk of length 1 before the notes",
         Join({Header(1), Chunk("MTrk", {0x00}, 1), Bytes(notes.begin() + 1, notes.end())}), 1,
         "No note of it can be read", "damaged and no note of it can be read", "音符を一つも読めません"},
        {"an F9 status after the first note", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xF9}, notes}))}), 3,
         "track 0 cannot be read on from byte 27 (tick 0): status F9", "track 0 cannot be read on from byte 27 (tick 0): status F9",
         "トラック 0 は 27 バイト目（ティック 0）から後を読めません：長さの決まらないステータス F9"},
        // The second track is track 1 in every program's words.
        {"an F9 status in the second track",
         Join({Header(2), Chunk("MTrk", notes), Chunk("MTrk", Join({kNoteOn, {0x00, 0xF9}, notes}))}), 3,
         "track 1 cannot be read on", "track 1 cannot be read on", "トラック 1 は"},
        {"format 2", Join({Header(1, 2), Chunk("MTrk", notes)}), 1, "Not Supported Format.",
         "This MIDI file is of format 2; only formats 0 and 1 can be read.",
         "フォーマット 2 のMIDIファイルには対応していません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdicts v = RunAll(c.file);
        EXPECT_EQ(v.tpconv.status, c.status) << v.tpconv.output;
        EXPECT_EQ(v.engrave.status, c.status) << v.engrave.output;
        EXPECT_EQ(v.print.status, c.status) << v.print.output;
        EXPECT_TRUE(Says(v.tpconv, c.tpconv)) << v.tpconv.output;
        EXPECT_TRUE(Says(v.engrave, c.engrave)) << v.engrave.output;
        EXPECT_TRUE(Says(v.print, c.print)) << v.print.output;
        if (c.status == 0) {
            for (const testutil::ProgramRun* run : {&v.tpconv, &v.engrave, &v.print})
                EXPECT_EQ(run->output.find("damaged"), std::string::npos) << run->output;
        }
    }
}

// Every fault of the chunk and event layer the readers are held to: the
// three programs agree on each.
TEST(OneVerdict, EveryDamagedFileOfTheSuiteGetsTheSameExitStatusFromTheThreePrograms)
{
    std::vector<smfdamage::DamagedFile> files = smfdamage::DamagedFiles();
    for (smfdamage::DamagedFile& f : smfdamage::CountedFiles())
        files.push_back(std::move(f));
    for (const smfdamage::DamagedFile& f : files) {
        SCOPED_TRACE(f.what);
        const Verdicts v = RunAll(f.file);
        EXPECT_TRUE(v.tpconv.status == 0 || v.tpconv.status == 1 || v.tpconv.status == 3) << v.tpconv.output;
        EXPECT_EQ(v.engrave.status, v.tpconv.status) << "svx-engrave:\n"
                                                     << v.engrave.output << "\ntpconv:\n"
                                                     << v.tpconv.output;
        EXPECT_EQ(v.print.status, v.tpconv.status) << "scorvexw /P:\n"
                                                   << v.print.output << "\ntpconv:\n"
                                                   << v.tpconv.output;
    }
}

// scorvexw opens a file of the RCP family by converting it through the
// library, and tunecask records one so: the print gives the verdict the
// conversion gave, as tpconv does, and tunecask marks the row of a file read
// in part (3) and gives a refused one no values (1).
TEST(OneVerdict, TpconvThePrintAndTheCatalogueGiveOneVerdictOnSequenceFiles)
{
    using namespace tonepadtest;
    RcpSong rcpSong;
    RcpTrack rcpTrack;
    rcpTrack.records = {{60, 48, 40, 100}, {62, 48, 40, 90}, {0xFD, 0, 0, 0}};
    rcpSong.tracks = {rcpTrack, rcpTrack};
    const Bytes rcp = RcpFile(rcpSong);
    const size_t rcpFirst = tonepad::kRcpHeaderSize + tonepad::kRcpTrackHeaderSize;
    G36Song g36Song;
    G36Track g36Track;
    g36Track.records = {{60, 100, 96, 90}, {0xFD, 0, 0, 0}};
    g36Song.tracks = {g36Track, g36Track};
    const Bytes g36 = G36File(g36Song);
    const size_t g36First = tonepad::kG36HeaderSize + tonepad::kG36TrackHeaderSize;
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        int status;
        const char* said; // by all three
    } cases[] = {
        {"a whole RCP file", "song.rcp", rcp, 0, nullptr},
        {"a whole G36 file", "song.g36", g36, 0, nullptr},
        {"an RCP file cut inside its first track's events", "song.rcp", cut(rcp, rcpFirst + 4 + 2), 3,
         "This file is cut short : track 1 ends at byte 1462"},
        {"a G36 file cut inside its second track's events", "song.g36", cut(g36, g36.size() - 8), 3,
         "This file is cut short : track 2 ends at byte"},
        {"an RCP file cut before its first note", "song.rcp", cut(rcp, rcpFirst + 3), 1,
         "No note of it can be read."},
        {"a G36 file cut before its first note", "song.g36", cut(g36, g36First), 1, "No note of it can be read."},
        {"a G36 file whose header is cut short", "song.g36", cut(g36, 3000), 1,
         "The header is cut short : 3000 of 3224 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdicts v = RunAll(c.file, c.name);
        EXPECT_EQ(v.tpconv.status, c.status) << v.tpconv.output;
        EXPECT_EQ(v.print.status, c.status) << v.print.output;
        EXPECT_TRUE(Says(v.tpconv, c.said)) << v.tpconv.output;
        EXPECT_TRUE(Says(v.print, c.said)) << v.print.output;
        // tunecask's scan of the file, through the same library.
        testutil::TempDir dir;
        testutil::WriteFile(dir.file(c.name), std::string(c.file.begin(), c.file.end()));
        tunecask::MusicTable table;
        tunecask::MusicIndexer indexer(table, dir.file("tunecask.tmp"),
                                       tunecask::TonepadConverter(std::string(SVX_BINARY_DIR) + "/bin/libtonepad.so"));
        std::string why;
        indexer.indexFile(dir.file(c.name), &why);
        ASSERT_EQ(table.size(), 1u);
        const tunecask::MusicRecord& row = table.at(0);
        const bool values = row.tempo > 0 || row.numerator > 0;
        EXPECT_EQ(why.empty() ? 0 : values ? 3 : 1, c.status) << why;
        EXPECT_TRUE(c.said == nullptr || why.find(c.said) != std::string::npos) << why;
    }
}
