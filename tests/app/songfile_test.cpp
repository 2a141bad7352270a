// The song file commands without windows: backups, replacing files safely,
// RCP-family files through the sequence editor library, GS Reset.
#include "app/model/songfile.h"

#include "app/model/smfio.h"
#include "common/filehelp.h"
#include "common/tonepadcall.h"
#include "platform/msgbox.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace songfile;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Copies the built bytes into a string so they can be compared with ReadFile's result and written
// with WriteFile.
std::string Text(const smfbuild::Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Builds a format-1 file at division 480 with a conductor track (name, tempo 120, 4/4) and a piano
// track of `notes` notes, one every 480 ticks. The pitch argument climbs from `key` and wraps
// every 12 notes: notes=14, key=60 gives 60..71, then 60, 61. Different counts give files of
// different sizes, which the backup and size-limit tests rely on.
smfbuild::Bytes Song(int notes, int key = 60)
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    smfbuild::Track part;
    part.name("Piano");
    for (int i = 0; i < notes; ++i)
        part.note(static_cast<uint32_t>(i) * 480, 0, key + (i % 12), 100, 480);
    return smfbuild::File(1, 480, {conductor, part});
}

// Converts calendar values to std::tm's conventions, which count years from 1900 and months from
// zero; every other field stays zero from the value-initialisation.
std::tm At(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return tm;
}

// Sorted so a listing can be compared with a fixed vector whatever order the directory yields;
// only the folder's own entries, without recursion.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary directory with a settings folder, used as the context's
// temporary folder, and a songs folder for the files under test. The context collects status
// lines, converts through the fake library, and reads a fixed clock, so every backup made within
// one test carries the same stamp.
class SongFiles : public testing::Test {
protected:
    SongFiles()
    {
        // The trailing slashes matter: tests build paths by appending names directly to temp and
        // songs.
        temp = dir.path() + "/settings/";
        songs = dir.path() + "/songs/";
        std::filesystem::create_directories(temp);
        std::filesystem::create_directories(songs);
        ctx.host = &host;
        ctx.status = [this](const std::string& s) { status.push_back(s); };
        ctx.tempFolder = temp;
        // Passes the output and input paths to common::CallTonepad with the library FAKE_TONEPAD;
        // the conversion-failure test swaps in a copy naming a library that does not exist.
        ctx.converter = [](const std::string& out, const std::string& in) {
            return common::CallTonepad(FAKE_TONEPAD, 1, out, in);
        };
        // 2012-03-05 09:07:02 local time.
        ctx.clock = [] {
            std::tm tm = At(2012, 3, 5, 9, 7, 2);
            // A value of -1 lets mktime decide daylight saving itself, so the local time comes out
            // as set under any zone's rules.
            tm.tm_isdst = -1;
            return std::mktime(&tm);
        };
    }
    // Parses the bytes straight into a new song with readSMF, without ReadSongFile, so write tests
    // start from a song with no file on disk.
    std::unique_ptr<TSONG> Load(const smfbuild::Bytes& bytes)
    {
        auto song = std::make_unique<TSONG>();
        readSMF(nullptr, *song, bytes.data(), bytes.size(), kSmfNewSong);
        return song;
    }

    TempDir dir;
    std::string temp, songs;
    SmfHostLog host;
    std::vector<std::string> status;
    // Filled in the constructor; tests that need another converter copy it rather than change it.
    Context ctx;
    // Scripted message boxes: tests count what shown() returns instead of seeing a real dialog.
    platform::ScriptedMessages boxes;
};

TEST(SongFileNames, SequenceFamilyByUpperCasedExtension)
{
    // Only the file name's last extension counts, in any case. "a.rcp.mid" is MIDI, a bare "rcp"
    // has no extension, a dot in a folder name is no extension, and "a.rcpx" shows the whole
    // extension must match.
    const std::pair<const char*, bool> cases[] = {
        {"a.mid", false}, {"a.MID", false}, {"a.rcp", true}, {"a.Rcp", true}, {"a.R36", true},
        {"a.g36", true},  {"a.G18", true},  {"a.rcp.mid", false}, {"rcp", false}, {"/x.rcp/song", false},
        {"a.rcpx", false},
    };
    for (auto [path, family] : cases)
        EXPECT_EQ(IsSequenceFile(path), family) << path;
}

// The stamp goes before the last extension, which keeps its case and length; a name without one
// gets a dot and the stamp appended, and the dot in "/m.d" is ignored.
TEST(SongFileNames, BackupNameCarriesTheStampBeforeTheExtension)
{
    std::tm when = At(2012, 3, 5, 9, 7, 2);
    EXPECT_EQ(BackupName("/m/song.mid", when), "/m/song.20120305090702.mid");
    EXPECT_EQ(BackupName("/m/SONG.MID", when), "/m/SONG.20120305090702.MID");
    EXPECT_EQ(BackupName("/m/song.midi", when), "/m/song.20120305090702.midi");
    EXPECT_EQ(BackupName("/m.d/song", when), "/m.d/song.20120305090702");
}

TEST_F(SongFiles, SaveKeepsABackupOfTheReplacedFileAndNeverReplacesABackup)
{
    std::string path = songs + "song.mid";
    // The old file is far larger than the two-note song, so a replacement that kept old bytes at
    // its end would fail the comparison with the freshly built image below.
    std::string old = Text(Song(40));
    WriteFile(path, old);
    auto song = Load(Song(2)); // shorter than the file it replaces
    std::string error;
    ASSERT_TRUE(WriteSongFile(ctx, *song, path, &error)) << error;
    std::string backup = songs + "song.20120305090702.mid";
    EXPECT_EQ(ReadFile(backup), old);
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteSmfImage(nullptr, *song, image));
    EXPECT_EQ(ReadFile(path), std::string(image.begin(), image.end())); // nothing of the old tail
    EXPECT_EQ(status.front(), "write " + path);

    // Again within the same second: the first backup stays as it was.
    auto other = Load(Song(5, 70));
    // Same clock second, same backup name: the existing backup must not be overwritten, so the
    // folder still holds exactly two files.
    ASSERT_TRUE(WriteSongFile(ctx, *other, path, &error)) << error;
    EXPECT_EQ(ReadFile(backup), old);
    EXPECT_EQ(FilesIn(songs), (std::vector<std::string>{"song.20120305090702.mid", "song.mid"}));

    // A new name: no backup.
    ASSERT_TRUE(WriteSongFile(ctx, *other, songs + "new.mid", &error));
    // A save to a name that does not exist adds only that file.
    EXPECT_EQ(FilesIn(songs).size(), 3u);
}

TEST_F(SongFiles, AFailedWriteLeavesTheOldFile)
{
    std::string path = songs + "song.mid";
    WriteFile(path, "OLD SONG");
    auto song = Load(Song(200));
    std::string error;
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // RLIMIT_FSIZE caps the size of any file this process writes. 100 bytes lets the 8-byte
        // old file be copied as its backup but not the 200-note song. The old limit is restored
        // right after the call so later writes are unaffected.
        small.rlim_cur = 100; // the backup fits, the song does not
        ::setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_FALSE(WriteSongFile(ctx, *song, path, &error));
        ::setrlimit(RLIMIT_FSIZE, &old);
    }
    EXPECT_FALSE(error.empty());
    // The failed write leaves the target's old bytes, and besides the backup no other file remains
    // in songs.
    EXPECT_EQ(ReadFile(path), "OLD SONG");
    EXPECT_EQ(FilesIn(songs), (std::vector<std::string>{"song.20120305090702.mid", "song.mid"}));
}

TEST_F(SongFiles, ASaveWhoseBackupCannotBeMadeReplacesNothing)
{
    // The disk has less room than the old file: its backup cannot be made.
    const std::string path = songs + "song.mid";
    // The assertion guards the premise: the 300-note song must exceed the 1000-byte limit set
    // below, while the two-note song fits under it.
    const std::string old = Text(Song(300));
    ASSERT_GT(old.size(), 2000u);
    WriteFile(path, old);
    auto song = Load(Song(2));
    std::string error;
    bool written = true;
    {
        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        rlimit small = was;
        small.rlim_cur = 1000; // the new song fits, the old one does not
        ::setrlimit(RLIMIT_FSIZE, &small);
        written = WriteSongFile(ctx, *song, path, &error);
        ::setrlimit(RLIMIT_FSIZE, &was);
    }
    EXPECT_FALSE(written);
    // Matched as a substring, so further detail may follow the expected text.
    EXPECT_NE(error.find("バックアップを作れない"), std::string::npos) << error;
    EXPECT_TRUE(ReadFile(path) == old) << "the old file stays as it was";
    EXPECT_EQ(FilesIn(songs), std::vector<std::string>{"song.mid"}) << "no half backup, no temporary file";
}

// What stands at the backup's name and is not a regular file is no backup
// of this second: the save is refused and says which name is taken, and the
// old file stays without a backup being skipped. Saved as .mid and as an
// RCP-family file alike.
TEST_F(SongFiles, ABackupNameTakenByWhatIsNoFileRefusesTheSave)
{
    // The stamp the fixed clock gives, in BackupName's format.
    const std::string stamp = "20120305090702";
    auto song = Load(Song(2));
    // Each case gives a label, the song's file name, how to put something that is no regular file
    // at the backup's name, and the kind the error must name.
    const struct {
        const char* what;
        const char* name;
        std::function<void(const std::string&)> make;
        const char* named;
    } cases[] = {
        {"a folder", "song.mid",
         [](const std::string& p) {
             std::filesystem::create_directory(p);
             WriteFile(p + "/inside.txt", "kept");
         },
         "a folder"},
        {"a FIFO", "song.mid", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "a FIFO"},
        {"a link to a folder", "song.mid",
         [this](const std::string& p) { std::filesystem::create_directory_symlink(temp, p); }, "a folder"},
        {"a folder, saving an RCP file", "song.rcp", [](const std::string& p) { std::filesystem::create_directory(p); },
         "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt per case so what one case put at the backup name cannot affect the next.
        std::filesystem::remove_all(songs);
        std::filesystem::create_directories(songs);
        const std::string path = songs + c.name;
        // RCP-family files get the "FAKERCP\n" header ahead of the MIDI bytes, the form the fake
        // converter's output takes in the other tests.
        const std::string old = IsSequenceFile(path) ? "FAKERCP\n" + Text(Song(40)) : Text(Song(40));
        WriteFile(path, old);
        // The stem drops the three-letter extension but keeps the dot; for "song.mid" the backup
        // is "song." + stamp + ".mid".
        const std::string stem = path.substr(0, path.size() - 3);
        const std::string backup = stem + stamp + path.substr(path.size() - 4);
        c.make(backup);
        std::string error;
        EXPECT_FALSE(WriteSongFile(ctx, *song, path, &error));
        EXPECT_NE(error.find("バックアップを作れない"), std::string::npos) << error;
        // A link to a folder is named as a folder, so the check looks through the link.
        EXPECT_NE(error.find(backup + " is " + c.named), std::string::npos) << error;
        EXPECT_TRUE(ReadFile(path) == old) << "the old file stays as it was";
        EXPECT_EQ(FilesIn(songs).size(), 2u) << "nothing else made";
        // No intermediate file of an RCP save may remain in temp either.
        EXPECT_TRUE(FilesIn(temp).empty());
    }
}

// The target itself, when it is no file, is not replaced either; the
// program's temporary file name taken by a folder stops nothing, as every
// temporary file gets a fresh name of its own.
TEST_F(SongFiles, ATargetThatIsNoFileIsRefusedAndAFolderAtTheTemporaryNameStopsNothing)
{
    auto song = Load(Song(2));
    std::filesystem::create_directory(songs + "folder.mid");
    WriteFile(songs + "folder.mid/inside.txt", "kept");
    testutil::Fifo fifo(songs + "pipe.mid");
    ASSERT_TRUE(fifo.made());
    // The trailing-slash path is a third spelling of the same folder.
    for (const std::string& path : {songs + "folder.mid", fifo.path(), songs + "folder.mid/"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(WriteSongFile(ctx, *song, path, &error));
        EXPECT_NE(error.find("not a file"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadFile(songs + "folder.mid/inside.txt"), "kept");
    EXPECT_EQ(FilesIn(songs), (std::vector<std::string>{"folder.mid", "pipe.mid"}));
    // The refusal must come from the path's type alone; opening a FIFO for writing can block until
    // a reader appears.
    EXPECT_FALSE(fifo.opened());

    // A folder now takes the name TemporaryFileName gives for temp. The RCP save still succeeds,
    // and that folder, listed as "svx_temp.mid", is all temp holds afterwards.
    std::filesystem::create_directory(TemporaryFileName(temp));
    std::string error;
    ASSERT_TRUE(WriteSongFile(ctx, *song, songs + "out.rcp", &error)) << error;
    // Twelve bytes: the eight of "FAKERCP\n" and the four of a MIDI header's "MThd".
    EXPECT_EQ(ReadFile(songs + "out.rcp").substr(0, 12), "FAKERCP\nMThd");
    EXPECT_EQ(FilesIn(temp), std::vector<std::string>{"svx_temp.mid"});
}

TEST_F(SongFiles, AFifoIsRefusedWithoutBeingOpened)
{
    testutil::Fifo fifo(songs + "pipe.mid");
    ASSERT_TRUE(fifo.made());
    std::string why;
    // The reason ReadSongFile gives equals WhyNotASongFile's for the same path.
    EXPECT_EQ(ReadSongFile(ctx, fifo.path(), nullptr, &why), nullptr);
    EXPECT_NE(why.find("FIFO"), std::string::npos) << why;
    EXPECT_EQ(WhyNotASongFile(fifo.path()), why);
    EXPECT_FALSE(fifo.opened());
    // A folder gets its own reason; a readable sample song gets an empty one.
    EXPECT_NE(WhyNotASongFile(songs).find("フォルダー"), std::string::npos);
    EXPECT_TRUE(WhyNotASongFile(testutil::SourcePath("sample/01-twinkle.mid")).empty());
}

// A path that leads to no file is said as what it is: a loop of symbolic
// links or a link to nothing is no missing file.
TEST_F(SongFiles, APathThatReachesNoFileIsSaidAsWhatItIs)
{
    // Two links pointing at each other form a loop; the third points at a name that is never
    // created.
    std::filesystem::create_symlink(songs + "loop-b.mid", songs + "loop-a.mid");
    std::filesystem::create_symlink(songs + "loop-a.mid", songs + "loop-b.mid");
    std::filesystem::create_symlink(songs + "gone.mid", songs + "dangling.mid");
    WriteFile(songs + "plain.mid", "MThd");
    struct Case {
        const char* what;
        std::string path;
        std::string why;
    } cases[] = {
        {"a missing file", songs + "missing.mid", "ファイルがありません。"},
        {"a file taken for a folder", songs + "plain.mid/song.mid", "ファイルがありません。"},
        {"a loop of links", songs + "loop-a.mid", "シンボリックリンクが循環していて"},
        {"a link to nothing", songs + "dangling.mid", "シンボリックリンクの指す先がありません。"},
        {"a name too long", songs + std::string(300, 'x') + ".mid", std::string("ファイルを調べられません（") + std::strerror(ENAMETOOLONG) + "）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // rfind(why, 0) == 0 checks that the reason starts with the expected text. A 300-character
        // name is over the usual 255-byte limit, so its reason embeds strerror(ENAMETOOLONG).
        EXPECT_EQ(WhyNotASongFile(c.path).rfind(c.why, 0), 0u) << WhyNotASongFile(c.path);
        std::string why;
        EXPECT_EQ(ReadSongFile(ctx, c.path, nullptr, &why), nullptr);
        EXPECT_EQ(why, WhyNotASongFile(c.path));
    }
}

TEST_F(SongFiles, ReadRefusesWhatGivesNoSongAndSaysWhy)
{
    std::string why;
    EXPECT_EQ(ReadSongFile(ctx, songs + "missing.mid", nullptr, &why), nullptr);
    EXPECT_FALSE(why.empty());
    // `why` is reused across calls, so the empty check below also shows ReadSongFile clears it
    // when the reader reports the problem itself.
    WriteFile(songs + "empty.mid", "");
    EXPECT_EQ(ReadSongFile(ctx, songs + "empty.mid", nullptr, &why), nullptr);
    EXPECT_FALSE(why.empty());
    // Not a MIDI file: the reader tells it itself.
    WriteFile(songs + "text.mid", "hello, this is not a song");
    EXPECT_EQ(ReadSongFile(ctx, songs + "text.mid", nullptr, &why), nullptr);
    EXPECT_TRUE(why.empty());
    // Only the text file's read showed a box; the missing and empty files were reported through
    // `why` alone.
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(status.back(), "read " + songs + "text.mid");
}

TEST_F(SongFiles, GsResetIsTheExactTenByteMessage)
{
    const smfbuild::Bytes gs = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    // Differs from the exact message only by one byte inserted before its last, so a match must
    // compare length as well as content.
    smfbuild::Bytes longer = gs;
    longer.insert(longer.end() - 1, 0x00);
    struct Case {
        smfbuild::Bytes sysex;
        bool expected;
    } cases[] = {{gs, true}, {longer, false}, {{0x7E, 0x7F, 0x09, 0x01, 0xF7}, false}};
    for (const Case& c : cases) {
        smfbuild::Track conductor;
        conductor.tempoBpm(0, 100);
        smfbuild::Track part;
        part.sysex(0, c.sysex).note(0, 0, 60, 90, 480);
        WriteFile(songs + "gs.mid", Text(smfbuild::File(1, 480, {conductor, part})));
        // Starts opposite to the expected value, so the case passes only if ReadSongFile writes
        // the flag.
        bool flag = !c.expected;
        auto song = ReadSongFile(ctx, songs + "gs.mid", &flag);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(flag, c.expected) << c.sysex.size();
    }
}

TEST_F(SongFiles, SequenceFilesAreConvertedThroughTheLibraryAndLeaveNoTemporaryFile)
{
    // Read through the converter: the result has Song's two tracks and nothing is left in temp.
    std::string g18 = songs + "tune.g18";
    WriteFile(g18, "FAKERCP\n" + Text(Song(3)));
    auto song = ReadSongFile(ctx, g18);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_TRUE(FilesIn(temp).empty());

    // Written back: the library converts a temporary MIDI file.
    std::string rcp = songs + "out.RCP";
    // An upper-case extension still counts as RCP family, so the save goes through the converter.
    std::string error;
    ASSERT_TRUE(WriteSongFile(ctx, *song, rcp, &error)) << error;
    std::string written = ReadFile(rcp);
    EXPECT_EQ(written.substr(0, 12), "FAKERCP\nMThd");
    EXPECT_TRUE(FilesIn(temp).empty());
    // No backup, as out.RCP did not exist before, and no intermediate file.
    EXPECT_EQ(FilesIn(songs), (std::vector<std::string>{"out.RCP", "tune.g18"}));
}

TEST_F(SongFiles, AFailedConversionChangesNothing)
{
    // Open: without the library, and with a library that writes nothing.
    std::string rcp = songs + "tune.rcp";
    std::string original = "FAKERCP\n" + Text(Song(3));
    WriteFile(rcp, original);
    std::string why;
    // A copy of the context whose converter names a missing library; the reason must name the
    // library file.
    Context none = ctx;
    none.converter = [](const std::string& out, const std::string& in) {
        return common::CallTonepad("/nonexistent/libtonepad.so", 1, out, in);
    };
    EXPECT_EQ(ReadSongFile(none, rcp, nullptr, &why), nullptr);
    EXPECT_NE(why.find("libtonepad.so"), std::string::npos);
    WriteFile(songs + "broken.rcp", original);
    EXPECT_EQ(ReadSongFile(ctx, songs + "broken.rcp", nullptr, &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(FilesIn(temp).empty());

    // Save: the old file stays when the conversion writes nothing.
    auto song = Load(Song(1));
    ::setenv("FAKE_TONEPAD_FAIL", "1", 1);
    // FAKE_TONEPAD_FAIL, set just above, makes the fake conversion write nothing; it is unset
    // right after so later calls convert normally.
    std::string error;
    EXPECT_FALSE(WriteSongFile(ctx, *song, rcp, &error));
    ::unsetenv("FAKE_TONEPAD_FAIL");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(rcp), original);
    EXPECT_FALSE(WriteSongFile(none, *song, rcp, &error));
    EXPECT_EQ(ReadFile(rcp), original);
    EXPECT_TRUE(FilesIn(temp).empty());
    // No file name containing ".svx_save" may remain after either failed save.
    for (const std::string& name : FilesIn(songs))
        EXPECT_EQ(name.find(".svx_save"), std::string::npos) << name;
}

TEST_F(SongFiles, SongToMemoryIsTheImageWithANul)
{
    auto song = Load(Song(4));
    size_t size = 0;
    // Returns the same bytes as WriteSmfImage, plus a NUL just past `size`; the block is released
    // with common::FreeBlock.
    char* block = SongToMemory(nullptr, *song, &size);
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteSmfImage(nullptr, *song, image));
    ASSERT_EQ(size, image.size());
    EXPECT_EQ(std::string(block, size), std::string(image.begin(), image.end()));
    EXPECT_EQ(block[size], '\0');
    common::FreeBlock(block);
}

} // namespace
