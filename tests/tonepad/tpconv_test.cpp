// tpconv, the converter the programs' conversion runs as: an RCP song
// converted to a Standard MIDI File plays its notes when a MIDI file of the
// same song, written by hand, plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "smfbuild.h"
#include "smfdamage.h"
#include "songbytes.h"
#include "testutil.h"

using namespace tonepadtest;

namespace {

// A struck note and when it sounds, in seconds from the start.
struct TimedNote {
    int channel, note;
    double seconds;
};

// Every note-on of a MIDI file with its time in seconds, through the tempo
// changes of all its tracks (500000 microseconds a quarter note until the
// first). Ordered by channel, note and time.
std::vector<TimedNote> NoteTimes(const Bytes& file)
{
    MidiFile f = ParseMidi(file);
    std::map<uint32_t, uint32_t> tempos{{0, 500000}};
    for (const auto& track : f.tracks)
        for (const MidiEvent& e : track)
            if (e.isMeta(0x51))
                tempos[e.tick] = Be(&e.bytes[2], 3);
    auto seconds = [&](uint32_t tick) {
        double s = 0;
        uint32_t at = 0, us = 500000;
        for (const auto& [t, v] : tempos) {
            if (t > tick)
                break;
            s += double(t - at) * us / f.division / 1e6;
            at = t;
            us = v;
        }
        return s + double(tick - at) * us / f.division / 1e6;
    };
    std::vector<TimedNote> out;
    for (const auto& track : f.tracks)
        for (const MidiEvent& e : track)
            if ((e.status() & 0xF0) == 0x90 && e.bytes[2] > 0)
                out.push_back({e.status() & 0x0F, e.bytes[1], seconds(e.tick)});
    std::sort(out.begin(), out.end(), [](const TimedNote& a, const TimedNote& b) {
        return std::tie(a.channel, a.note, a.seconds) < std::tie(b.channel, b.note, b.seconds);
    });
    return out;
}

// Runs tpconv on two files of the folder, where no setup file of the editor
// lies (so that its defaults hold); its exit status.
int RunTpconv(const testutil::TempDir& dir, const std::string& in, const std::string& out)
{
    const std::string command = "cd '" + dir.path() + "' && '" + std::string(SVX_BINARY_DIR) + "/bin/tpconv' " + in +
                                " " + out + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Put(const testutil::TempDir& dir, const std::string& name, const Bytes& b)
{
    testutil::WriteFile(dir.file(name), std::string(b.begin(), b.end()));
}

Bytes Get(const testutil::TempDir& dir, const std::string& name)
{
    const std::string s = testutil::ReadFile(dir.file(name));
    return Bytes(s.begin(), s.end());
}

} // namespace

TEST(Tpconv, AnRcpSongWithATempoChangeAndStepShiftsPlaysAsTheSameSongWrittenByHand)
{
    // At time base 48, tempo 120: track 1 shifted 6 steps late, four quarter
    // notes, then the tempo factor 60 (112.5 quarter notes a minute) and
    // eight more; track 2 shifted 12 steps early, a half-note rest, then
    // sixteen eighth notes.
    RcpSong s;
    s.tempo = 120;
    RcpTrack lead;
    lead.portChannel = 0x00;
    lead.stepShift = 6;
    for (int i = 0; i < 4; ++i)
        lead.records.push_back({static_cast<uint8_t>(60 + i), 48, 40, 100});
    lead.records.push_back({0xFD, 0, 0, 0});
    lead.records.push_back({0xE7, 0, 60, 0});
    for (int i = 0; i < 8; ++i) {
        lead.records.push_back({static_cast<uint8_t>(67 + i), 48, 40, 100});
        if (i % 4 == 3)
            lead.records.push_back({0xFD, 0, 0, 0});
    }
    RcpTrack bass;
    bass.portChannel = 0x01;
    bass.stepShift = 0xF4; // -12
    bass.records.push_back({0, 96, 0, 0});
    for (int i = 0; i < 16; ++i)
        bass.records.push_back({static_cast<uint8_t>(36 + i % 4), 24, 20, 90});
    s.tracks = {lead, bass};

    // The same song at division 480.
    smfbuild::Track conductor;
    conductor.tempo(0, 500000);
    smfbuild::Track one;
    for (uint32_t i = 0; i < 4; ++i)
        one.note(60 + 480 * i, 0, static_cast<int>(60 + i), 100, 400);
    one.tempo(1980, 533333);
    for (uint32_t i = 0; i < 8; ++i)
        one.note(1980 + 480 * i, 0, static_cast<int>(67 + i), 100, 400);
    smfbuild::Track two;
    for (uint32_t i = 0; i < 16; ++i)
        two.note(960 - 120 + 240 * i, 1, static_cast<int>(36 + i % 4), 90, 200);
    const Bytes byHand = smfbuild::File(1, 480, {conductor, one, two});

    testutil::TempDir dir;
    const Bytes rcp = RcpFile(s);
    testutil::WriteFile(dir.file("song.rcp"), std::string(rcp.begin(), rcp.end()));
    // Run where no setup file of the editor lies, so that its defaults hold.
    const std::string command = "cd '" + dir.path() + "' && '" + std::string(SVX_BINARY_DIR) +
                                "/bin/tpconv' song.rcp song.mid";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string mid = testutil::ReadFile(dir.file("song.mid"));

    const std::vector<TimedNote> converted = NoteTimes(Bytes(mid.begin(), mid.end()));
    const std::vector<TimedNote> expected = NoteTimes(byHand);
    ASSERT_EQ(converted.size(), expected.size());
    ASSERT_EQ(expected.size(), 28u);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(converted[i].channel, expected[i].channel);
        EXPECT_EQ(converted[i].note, expected[i].note);
        EXPECT_NEAR(converted[i].seconds, expected[i].seconds, 0.001);
    }
}

// The time base is two bytes of the header (448 and 487): a song at 480
// plays as the same song at 48, note for note, second for second.
TEST(Tpconv, AnRcpFileAtTimeBase480PlaysAsTheSameSongAt48)
{
    // Eighth notes and a dotted quarter, a tempo change to 90 (factor 48 of
    // 120), the second track entering a sixteenth late. Steps at 48; at 480
    // every step and gate is ten times as long (each still fits a byte).
    auto song = [](int ten) {
        auto n = [ten](int v) { return static_cast<uint8_t>(v * ten); };
        RcpSong s;
        s.tempo = 120;
        RcpTrack lead;
        for (int i = 0; i < 8; ++i)
            lead.records.push_back({static_cast<uint8_t>(60 + i), n(24), n(20), 100});
        lead.records.push_back({0xE7, 0, 48, 0});
        for (int i = 0; i < 4; ++i)
            lead.records.push_back({static_cast<uint8_t>(70 + i), n(24), n(12), 90});
        RcpTrack bass;
        bass.portChannel = 0x01;
        bass.records.push_back({0, n(12), 0, 0});
        for (int i = 0; i < 6; ++i)
            bass.records.push_back({static_cast<uint8_t>(36 + i), n(18), n(16), 80});
        s.tracks = {lead, bass};
        return s;
    };
    RcpSong at48 = song(1);
    RcpSong at480 = song(10);
    Bytes file48 = RcpFile(at48);
    Bytes file480 = RcpFile(at480);
    file480[448] = 480 & 0xFF;
    file480[487] = 480 >> 8;

    testutil::TempDir dir;
    Put(dir, "at48.rcp", file48);
    Put(dir, "at480.rcp", file480);
    ASSERT_EQ(RunTpconv(dir, "at48.rcp", "at48.mid"), 0);
    ASSERT_EQ(RunTpconv(dir, "at480.rcp", "at480.mid"), 0);
    const std::vector<TimedNote> slow = NoteTimes(Get(dir, "at48.mid"));
    const std::vector<TimedNote> fast = NoteTimes(Get(dir, "at480.mid"));
    ASSERT_EQ(slow.size(), 18u);
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < slow.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fast[i].channel, slow[i].channel);
        EXPECT_EQ(fast[i].note, slow[i].note);
        EXPECT_NEAR(fast[i].seconds, slow[i].seconds, 0.0005);
    }
    // Eight eighth notes at 120, then three at 90: the last lead note comes
    // after 3 seconds.
    const auto last = std::find_if(fast.begin(), fast.end(), [](const TimedNote& t) { return t.note == 73; });
    ASSERT_NE(last, fast.end());
    EXPECT_NEAR(last->seconds, 3.0, 0.0005);
}

// The exit status says whether the output holds the whole input, only what
// could be read of it, or nothing was written. Every track chunk of a file
// is converted whatever its header counts.
TEST(Tpconv, ExitsWithWhatTheConversionCameTo)
{
    smfbuild::Track whole;
    smfbuild::Track cut;
    for (uint32_t i = 0; i < 8; ++i) {
        whole.note(i * 480, 0, 60, 100, 400);
        cut.note(i * 480, 0, 60, 100, 400);
    }
    cut.raw(1000, {0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}); // a meta length of five bytes
    // Two strikes of one key at one tick: both are kept, in every format.
    smfbuild::Track twins;
    twins.raw(0, {0x90, 60, 120}).raw(0, {0x90, 60, 30}).raw(240, {0x80, 60, 0}).raw(480, {0x80, 60, 0});
    // Strikes 4 ticks apart: an RCP file's steps merge them.
    smfbuild::Track roll;
    for (uint32_t i = 0; i < 4; ++i)
        roll.note(4 * i, 9, 38, 100, 2);
    // Sequencer-specific data, which no song holds.
    smfbuild::Track sequencer = whole;
    sequencer.meta(0, 0x7F, "sequencer's own");
    // A song of 500 notes written at 480 ticks a quarter note, its header
    // saying 1: 240000 quarter notes pass the events a track holds.
    smfbuild::Track relabelled;
    for (uint32_t i = 0; i < 500; ++i)
        relabelled.note(i * 480, 0, 60, 100, 400);
    // Notes of 20 ticks at 30000 a quarter note, some on odd ticks: the
    // song counts in 15000, and the odd ones move by half a tick.
    smfbuild::Track fine;
    for (uint32_t i = 0; i < 8; ++i)
        fine.note(i * 30000 + i, 0, 60, 100, 20);
    std::vector<smfbuild::Track> many(120);
    for (auto& t : many)
        t.note(0, 0, 60, 100, 400);
    testutil::TempDir dir;
    Put(dir, "whole.mid", smfbuild::File(1, 480, {whole}));
    Put(dir, "cut.mid", smfbuild::File(1, 480, {cut}));
    Put(dir, "many.mid", smfbuild::File(1, 480, many));
    Put(dir, "twins.mid", smfbuild::File(1, 480, {twins}));
    Put(dir, "roll.mid", smfbuild::File(1, 480, {roll}));
    Put(dir, "sequencer.mid", smfbuild::File(1, 480, {sequencer}));
    Put(dir, "relabelled.mid", smfbuild::File(1, 1, {relabelled}));
    Put(dir, "fine.mid", smfbuild::File(1, 30000, {fine}));
    const std::vector<smfdamage::DamagedFile> counted = smfdamage::CountedFiles();
    for (size_t i = 0; i < counted.size(); ++i)
        Put(dir, "counted" + std::to_string(i) + ".mid", counted[i].file);
    struct Case {
        const char* in;
        int status;
        int notes; // struck in the output; -1: nothing written; -2: not counted
        const char* to = ".mid";
    } cases[] = {
        {"whole.mid", 0, 8},
        {"cut.mid", 3, 3},
        {"missing.mid", 1, -1},
        {"many.mid", 3, 99}, // the song holds 99 tracks
        {"counted0.mid", 0, 2}, // the header counts 2 of 2
        {"counted1.mid", 0, 2}, // counts 1
        {"counted2.mid", 0, 2}, // counts 0
        {"counted3.mid", 0, 2}, // format 0, counts 1
        {"counted4.mid", 3, 2}, // counts 3: the one missing is said
        {"counted6.mid", 0, 2}, // a track of 0 bytes (said, nothing left out)
        {"twins.mid", 0, 2},
        {"twins.mid", 0, 2, ".rcp"},
        {"roll.mid", 0, 4, ".g36"},
        {"roll.mid", 3, -2, ".rcp"}, // merged at time base 48
        {"sequencer.mid", 3, 8},    // the sequencer-specific data is left out
        {"relabelled.mid", 3, -2},  // read up to the events a track holds
        {"fine.mid", 0, 8},
        {"fine.mid", 0, 8, ".g36"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " to " + c.to);
        // Converted to a MIDI file again, which holds every track the song does.
        const std::string out = std::string(c.in) + ".out" + c.to;
        if (c.notes == -2) {
            EXPECT_EQ(RunTpconv(dir, c.in, out), c.status);
            continue;
        }
        EXPECT_EQ(RunTpconv(dir, c.in, out), c.status);
        ASSERT_EQ(std::filesystem::exists(dir.file(out)), c.notes >= 0);
        if (c.notes >= 0 && std::string(c.to) == ".mid") {
            EXPECT_EQ(NoteTimes(Get(dir, out)).size(), static_cast<size_t>(c.notes));
        } else if (c.notes >= 0) {
            // Through the RCP family and back.
            EXPECT_EQ(RunTpconv(dir, out, out + ".mid"), 0);
            EXPECT_EQ(NoteTimes(Get(dir, out + ".mid")).size(), static_cast<size_t>(c.notes));
        }
    }
}

// Help is asked for, goes to standard output and tells the exit statuses;
// a usage error is one.
TEST(Tpconv, HelpTellsTheExitStatusesAndAUsageErrorIsOne)
{
    const std::string tpconv = '\'' + std::string(SVX_BINARY_DIR) + "/bin/tpconv'";
    const testutil::ProgramRun help = testutil::RunProgram("(" + tpconv + " --help 2>/dev/null)");
    EXPECT_EQ(help.status, 0);
    for (const char* line :
         {"usage: tpconv", "Exit status:", "  0  written, with every note", "  3  written, but notes"})
        EXPECT_NE(help.output.find(line), std::string::npos) << line << "\n" << help.output;
    const testutil::ProgramRun wrong = testutil::RunProgram(tpconv + " only-one.mid");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("usage: tpconv"), std::string::npos) << wrong.output;
}

TEST(Tpconv, AnInputThatIsNoRegularFileIsRefusedUnread)
{
    testutil::TempDir dir;
    testutil::Fifo fifo(dir.file("pipe.rcp"));
    ASSERT_TRUE(fifo.made());
    const std::string tpconv = '\'' + std::string(SVX_BINARY_DIR) + "/bin/tpconv' ";
    const testutil::ProgramRun run = testutil::RunProgram(tpconv + "'" + fifo.path() + "' '" + dir.file("out.mid") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pipe.rcp is a FIFO, not a regular file"), std::string::npos) << run.output;
    EXPECT_FALSE(fifo.opened());
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mid")));
    const testutil::ProgramRun missing =
        testutil::RunProgram(tpconv + "'" + dir.file("none.rcp") + "' '" + dir.file("out.mid") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("none.rcp: no such file"), std::string::npos) << missing.output;
}

// A file that is there but may not be read is no missing file: the reason
// is said, not "Not found". (Root reads anything: the test then runs tpconv
// as nobody.)
TEST(Tpconv, AnInputThatMayNotBeReadSaysWhy)
{
    std::string as;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv";
        as = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    testutil::TempDir dir;
    const std::string open = dir.file("open");
    std::filesystem::create_directory(open);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    RcpSong s;
    RcpTrack t;
    t.records = {{60, 48, 40, 100}, {0xFD, 0, 0, 0}};
    s.tracks = {t};
    Put(dir, "open/locked.rcp", RcpFile(s));
    std::filesystem::permissions(dir.file("open/locked.rcp"), std::filesystem::perms::none);
    const testutil::ProgramRun run = testutil::RunProgram("cd '" + open + "' && " + as + "'" +
                                                          std::string(SVX_BINARY_DIR) + "/bin/tpconv' locked.rcp out.mid");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("It cannot be read : Permission denied.\ntonepad: Not Loaded locked.rcp."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Not found"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("open/out.mid")));
}

// An output that is the input, under its own name or through a link, would
// replace the song with what was read of it: refused before anything is
// read, and the input stays as it was.
TEST(Tpconv, AnOutputThatIsTheInputIsRefusedThroughLinksToo)
{
    testutil::TempDir dir;
    // Damaged: its converted self would lack the notes after the cut.
    Bytes song = smfdamage::Join({smfdamage::Header(1), smfdamage::Chunk("MTrk", smfdamage::Join({smfdamage::kNoteOn,
                                                                                                  smfdamage::kNoteOffAt480,
                                                                                                  smfdamage::kEnd}),
                                                                           4)});
    Put(dir, "song.mid", song);
    std::filesystem::create_symlink(dir.file("song.mid"), dir.file("soft.mid"));
    std::filesystem::create_hard_link(dir.file("song.mid"), dir.file("hard.mid"));
    const std::string tpconv = "cd '" + dir.path() + "' && '" + std::string(SVX_BINARY_DIR) + "/bin/tpconv' ";
    for (const char* out : {"song.mid", "./song.mid", "soft.mid", "hard.mid"}) {
        SCOPED_TRACE(out);
        const testutil::ProgramRun run = testutil::RunProgram(tpconv + "song.mid " + out);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string(out) + " is the input song.mid; nothing written"), std::string::npos)
            << run.output;
        EXPECT_EQ(Get(dir, "song.mid"), song);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("soft.mid")));
    EXPECT_EQ(std::filesystem::hard_link_count(dir.file("song.mid")), 2u);
}

// An output that cannot be written is named with the reason, before anything
// is read.
TEST(Tpconv, AnOutputThatCannotBeWrittenSaysWhy)
{
    testutil::TempDir dir;
    smfbuild::Track t;
    t.note(0, 0, 60, 100, 400);
    Put(dir, "song.mid", smfbuild::File(1, 480, {t}));
    std::filesystem::create_directory(dir.file("folder.mid"));
    testutil::Fifo fifo(dir.file("pipe.mid"));
    ASSERT_TRUE(fifo.made());
    std::filesystem::create_directory(dir.file("locked"));
    std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        const char* out;
        std::string said;
    } cases[] = {
        {"folder.mid", "tpconv: cannot write folder.mid is a folder, not a file; nothing written"},
        {"pipe.mid", "tpconv: cannot write pipe.mid is a FIFO, not a file; nothing written"},
        {"none/out.mid", "tpconv: cannot write none/out.mid: the folder none does not exist; nothing written"},
        {"song.mid/out.mid", "tpconv: cannot write song.mid/out.mid: song.mid is a file, not a folder; nothing written"},
        // Root may write anywhere: the folder is locked for other users only.
        {"locked/out.mid", ::geteuid() == 0 ? std::string()
                                            : "tpconv: cannot write locked/out.mid: no permission to write in the "
                                              "folder locked; nothing written"},
    };
    const std::string tpconv = "cd '" + dir.path() + "' && '" + std::string(SVX_BINARY_DIR) + "/bin/tpconv' song.mid ";
    for (const Case& c : cases) {
        if (c.said.empty())
            continue;
        SCOPED_TRACE(c.out);
        const testutil::ProgramRun run = testutil::RunProgram(tpconv + c.out);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Open Error"), std::string::npos) << "the reason comes first: " << run.output;
    }
    EXPECT_FALSE(fifo.opened());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.mid")));
    std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::owner_all);
}
