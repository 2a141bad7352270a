// The folder scan over a fixture tree, the tonepad binding and the settings
// folder.
#include "fixture.h"

#include "musictable.h"
#include "scan.h"
#include "tablexml.h"
#include "toolfolder.h"
#include "tonepadcall.h"

#include "platform/folders.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tunecask;
using testutil::TempDir;

namespace {

// Written into the conversion's temporary file before a scan, together with tempo 33, so that a
// check can tell whether the indexer read leftovers instead of a fresh conversion; the checks look
// for neither value in the resulting record.
const std::string kStaleTitle = "STALE: an earlier conversion";

// An RCP file for the tree: made by the real library from a MIDI file when
// the library is there, else only the file's identification text.
std::string RcpBytes(const TempDir& dir)
{
    // Without the built library no conversion can run, so the file only has to exist under an RCP
    // name; the scan test then expects its record to have ext RCP and no values.
    if (!fixture::HaveTonepad()) {
        // sizeof kRcpId is 30, so the returned string is 930 bytes: these bytes, then 900 zero
        // bytes.
        static const unsigned char kRcpId[30] = {0x52, 0x43, 0x4D, 0x2D, 0x50, 0x43, 0x39, 0x38, 0x56, 0x32,
                                                 0x2E, 0x30, 0x28, 0x43, 0x29, 0x43, 0x4F, 0x4D, 0x45, 0x20,
                                                 0x4F, 0x4E, 0x20, 0x4D, 0x55, 0x53, 0x49, 0x43, 0x0D, 0x0A};
        return std::string(reinterpret_cast<const char*>(kRcpId), sizeof kRcpId) + std::string(900, '\0');
    }
    // Each call into the built library in these tests comes after EnsureQtApplication.
    testutil::EnsureQtApplication();
    // The song's title goes into an RCP file from a text event.
    std::string mid = dir.file("rondo.mid");
    std::string rcp = dir.file("rondo.RCP");
    // Fields in order: title, bpm 100, 3/4, one sharp, major, a key event, and textTitle true, so
    // the title goes in as a text event rather than a track name.
    fixture::WriteSong(mid, {"Rondo", 100, 3, 4, 1, false, true, true});
    std::string error;
    // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function and can
    // only be used in functions that return void, and this one returns a string.
    EXPECT_TRUE(CallTonepad(fixture::BuiltTonepad(), mid, rcp, &error)) << error;
    std::string bytes = testutil::ReadFile(rcp);
    EXPECT_FALSE(bytes.empty()) << "libtonepad.so wrote no RCP file";
    return bytes;
}

// folders collects each folder report from ScanFolderTree, which is the folder path with the mask
// appended (for example m + "*.mid"); files counts the paths delivered across all masks.
struct ScanLog {
    std::vector<std::string> folders;
    int files = 0;
};

// Runs one complete tree walk per mask in kDefaultMasks, in that order, and indexes every path
// each walk delivers, so the log adds up over all walks.
ScanLog ScanAll(MusicIndexer& indexer, const std::string& folder)
{
    ScanLog log;
    for (const char* mask : kDefaultMasks)
        ScanFolderTree(
            folder, mask, [&](const std::string& f) { log.folders.push_back(f); },
            [&](const std::string& path) {
                ++log.files;
                indexer.indexFile(path);
            });
    return log;
}

// Each test gets a fresh TempDir holding a settings folder, the fixture music tree and a stale
// temporary file; table starts empty and is filled only through Indexer().
class ScanTree : public testing::Test {
protected:
    void SetUp() override
    {
        // Ends in '/', so file names are appended directly.
        settings = dir.path() + "/settings/";
        ::mkdir(settings.c_str(), 0777);
        // RcpBytes writes its rondo files at the TempDir root, beside music/ rather than inside
        // it, so the scan never reaches them.
        music = fixture::WriteTree(dir.path(), RcpBytes(dir));
        // Same folder with a trailing '/', the form SplitPath gives a record's folder, so m can be
        // passed straight to table.find.
        m = music + "/";
        // What an earlier conversion left behind must never be read as the
        // RCP file's values.
        fixture::WriteSong(settings + "tunecask.tmp", {kStaleTitle, 33, 9, 8, 5, false});
        // Only the real library needs the application object; without it the converter's path does
        // not exist and conversions fail.
        if (fixture::HaveTonepad())
            testutil::EnsureQtApplication();
    }
    // WriteTree leaves locked.mid at mode 0, and a test may not restore it; this gives the owner
    // read and write again however the test ended.
    void TearDown() override
    {
        ::chmod((m + "locked.mid").c_str(), 0600);
    }

    // A new indexer for each call, writing into this fixture's table and converting into
    // settings/tunecask.tmp through the built library's path, whether or not that library exists.
    MusicIndexer Indexer() { return MusicIndexer(table, settings + "tunecask.tmp", TonepadConverter(fixture::BuiltTonepad())); }

    // Throws instead of returning null, so a missing record fails the test with its path rather
    // than dereferencing null.
    const MusicRecord& Record(const std::string& folder, const std::string& name)
    {
        const MusicRecord* r = table.find(folder, name);
        if (!r)
            throw std::runtime_error("no record for " + folder + name);
        return *r;
    }

    TempDir dir;
    std::string settings;
    std::string music;
    std::string m;
    MusicTable table;
};

} // namespace

// Matching ignores case, '*' matches any run including an empty one, '?' matches one character,
// and the whole name must match: "song.mid.bak" fails, "a.mid.mid" passes with '*' taking "a.mid",
// and '?' takes the one multi-byte character of "曲.mid".
TEST(MaskMatches, WildcardsWithoutRegardToCase)
{
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.mid", "song.mid", true},   {"*.mid", "SONG.MID", true},     {"*.mid", ".hidden.mid", true},
        {"*.mid", "song.midi", false}, {"*.mid", "song.mid.bak", false}, {"*.mid", "mid", false},
        {"*.r36", "a.R36", true},      {"song?.mid", "song1.mid", true}, {"song?.mid", "song12.mid", false},
        {"?.mid", "曲.mid", true},     {"*.*", "README", true},          {"*", "anything", true},
        {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},       {"*.mid", "a.mid.mid", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(ScanPath, SplitsFolderNameAndExtension)
{
    std::string folder, name;
    SplitPath("/a/b/song.rcp", folder, name);
    EXPECT_EQ(folder, "/a/b/");
    EXPECT_EQ(name, "song.rcp");
    // The extension is the last three characters, upper-cased, not what follows the dot: "x.midi"
    // gives "IDI", "ab" gives "AB", and "曲名.曲曲" gives ".曲曲" because characters are counted, not
    // bytes.
    EXPECT_EQ(ExtensionOf("song.rcp"), "RCP");
    EXPECT_EQ(ExtensionOf("x.midi"), "IDI");
    EXPECT_EQ(ExtensionOf("ab"), "AB");
    EXPECT_EQ(ExtensionOf("曲名.曲曲"), ".曲曲") << "characters, not bytes";
    // NeedsConversion expects the upper-cased form: "RCP" needs conversion, lower-case "rcp" does
    // not.
    for (const char* ext : {"RCP", "R36", "G36", "G18"})
        EXPECT_TRUE(MusicIndexer::NeedsConversion(ext));
    for (const char* ext : {"MID", "IDI", "KAR", "rcp"})
        EXPECT_FALSE(MusicIndexer::NeedsConversion(ext));
}

TEST_F(ScanTree, RecordsEveryMusicFileOnceWithItsValues)
{
    MusicIndexer indexer = Indexer();
    ScanLog log;
    {
        // locked.mid (mode 000) cannot be read, whoever runs the tests.
        testutil::WithoutFileRights rights;
        ASSERT_TRUE(rights.active()) << "the rights to read any file could not be dropped";
        ASSERT_LT(::open((m + "locked.mid").c_str(), O_RDONLY), 0) << "locked.mid can still be read";
        log = ScanAll(indexer, music); // no trailing '/': one is added
    }

    // Nine files: notes.txt matches no mask; the FIFO, the dangling link and the non-UTF-8 name
    // are passed over; sub/loop is not followed; the hidden, broken and locked files still get
    // records.
    std::vector<std::string> expected = {m + "a.mid",      m + "B.MID",          m + ".hidden.mid",
                                         m + "broken.mid", m + "locked.mid",     m + "song.rcp",
                                         m + "sub/c.mid",  m + "sub/nometre.mid", fixture::DeepFolder(music) + "long.mid"};
    EXPECT_EQ(table.size(), expected.size());
    // sub/loop points back to music, so equal counts show no file was delivered twice.
    EXPECT_EQ(log.files, static_cast<int>(expected.size())) << "each file reached once, the loop not followed again";
    for (const std::string& p : expected) {
        std::string folder, name;
        SplitPath(p, folder, name);
        EXPECT_NE(table.find(folder, name), nullptr) << p;
    }
    // Each of the four folders is walked once per mask, the folder first.
    EXPECT_EQ(log.folders.size(), 4u * 5u);
    EXPECT_EQ(log.folders.front(), m + "*.mid");
    EXPECT_EQ(log.folders[1], m + "sub/*.mid");

    const MusicRecord& a = Record(m, "a.mid");
    // ext comes from ExtensionOf, so both "a.mid" and "B.MID" give "MID".
    EXPECT_EQ(a.ext, "MID");
    EXPECT_EQ(a.title, "Piano Sonata");
    // Key names from sharps and mode: 0 major "C", 0 minor "Am", -1 major "F", 2 major "D", -2
    // major "Bb", 3 minor "F#m".
    EXPECT_EQ(a.key, "C");
    EXPECT_EQ(a.numerator, 4);
    EXPECT_EQ(a.denominator, 4);
    EXPECT_EQ(a.tempo, 120);
    EXPECT_EQ(Record(m, "B.MID").key, "Am");
    EXPECT_EQ(Record(m, "B.MID").ext, "MID");
    EXPECT_EQ(Record(m, ".hidden.mid").key, "F");
    const MusicRecord& c = Record(m + "sub/", "c.mid");
    EXPECT_EQ(c.title, "ピアノ・ソナタ");
    EXPECT_EQ(c.key, "D");
    EXPECT_EQ(c.numerator, 6);
    EXPECT_EQ(c.denominator, 8);
    EXPECT_EQ(c.tempo, 66);
    const MusicRecord& nometre = Record(m + "sub/", "nometre.mid");
    // Written with numerator 0 (no time signature event) and key false (no key event): the record
    // gets 4/4 and an empty key.
    EXPECT_EQ(nometre.numerator, 4) << "the format's default";
    EXPECT_EQ(nometre.denominator, 4);
    EXPECT_EQ(nometre.key, "");
    const MusicRecord& deep = Record(fixture::DeepFolder(music), "long.mid");
    // Two 120-character folder names push the full path past 255 bytes.
    EXPECT_GT(deep.fullPath().size(), 255u);
    EXPECT_EQ(deep.title, "Long");
    EXPECT_EQ(deep.key, "Bb");

    // broken.mid is 10 bytes, cut inside its header: a record with every value zero or empty.
    const MusicRecord& broken = Record(m, "broken.mid");
    EXPECT_EQ(broken.title, "");
    EXPECT_EQ(broken.tempo, 0);
    EXPECT_EQ(broken.numerator, 0);
    // A file that cannot be read still has its record, without values.
    const MusicRecord& locked = Record(m, "locked.mid");
    EXPECT_EQ(locked.ext, "MID");
    EXPECT_EQ(locked.title, "");
    EXPECT_EQ(locked.tempo, 0);
    EXPECT_EQ(locked.key, "");

    const MusicRecord& rcp = Record(m, "song.rcp");
    EXPECT_EQ(rcp.ext, "RCP");
    // Checked in both branches: with or without the library, the stale temporary file must never
    // show up in the RCP record.
    EXPECT_NE(rcp.title, kStaleTitle) << "a stale temporary file was read as the conversion";
    EXPECT_NE(rcp.tempo, 33);
    if (fixture::HaveTonepad()) {
        // Only the first five characters are compared; the converted title may carry more after
        // "Rondo".
        EXPECT_EQ(rcp.title.substr(0, 5), "Rondo");
        EXPECT_EQ(rcp.tempo, 100);
    } else {
        EXPECT_EQ(rcp.title, "") << "no library: no conversion";
        EXPECT_EQ(rcp.tempo, 0);
    }
    // The temporary file existed before the scan and must be gone after it.
    EXPECT_FALSE(platform::FileExists(settings + "tunecask.tmp"));
}

TEST_F(ScanTree, TableSurvivesTheFileAndSortsSearchesAndDropsMissingFiles)
{
    MusicIndexer indexer = Indexer();
    ScanAll(indexer, music);
    std::string file = settings + "tunecask.xml";
    std::string error;
    ASSERT_TRUE(SaveTableFile(file, table, &error)) << error;
    std::string xml = testutil::ReadFile(file);
    // The saved XML carries the DATAPACKET version marker, the title in UTF-8 rather than CP932,
    // and the deep folder path whole.
    EXPECT_NE(xml.find("<DATAPACKET Version=\"2.0\">"), std::string::npos);
    EXPECT_NE(xml.find("title=\"ピアノ・ソナタ\""), std::string::npos);
    EXPECT_NE(xml.find("path=\"" + fixture::DeepFolder(music) + "\""), std::string::npos) << "paths stored whole";

    MusicTable back;
    ASSERT_EQ(LoadTableFile(file, back, &error), LoadResult::Loaded) << error;
    ASSERT_EQ(back.size(), table.size());
    // Records are paired by their index, not by position, so a reload that reorders rows still
    // passes when every record is equal.
    for (const MusicRecord* r : table.recordsByNumber())
        EXPECT_EQ(*back.byIndex(r->index), *r) << r->fullPath();

    // By extension, then folder, then name.
    back.setOrder(TableOrder::ExtUp);
    std::vector<std::string> order;
    for (size_t i = 0; i < back.size(); ++i)
        order.push_back(back.at(i).ext + " " + back.at(i).fullPath().substr(m.size()));
    std::vector<std::string> want = {"MID .hidden.mid", "MID a.mid",       "MID B.MID",
                                     "MID broken.mid",  "MID locked.mid",  "MID sub/c.mid",
                                     "MID sub/nometre.mid",
                                     "MID sub/" + std::string(120, 'L') + "/" + std::string(120, 'M') + "/long.mid",
                                     "RCP song.rcp"};
    EXPECT_EQ(order, want);

    // Locate from the first record finds the title in another folder.
    back.setOrder(TableOrder::FilenameUp);
    // Starting at position 0 in filename order, the search matches titles without regard to case:
    // "PIANO" finds "Piano Sonata".
    auto found = LocateNext(back, 0, QStringLiteral("PIANO"));
    ASSERT_TRUE(found);
    EXPECT_EQ(back.at(*found).title, "Piano Sonata");
    // No other record holds the text: searching again comes back to it.
    size_t first = *found;
    // No other title holds "PIANO", so the search goes past `first` and wraps round to it.
    EXPECT_EQ(LocateNext(back, first, QStringLiteral("PIANO")), first);
    found = LocateNext(back, first, QString::fromUtf8("ピアノ"));
    ASSERT_TRUE(found);
    EXPECT_EQ(back.at(*found).fullPath(), m + "sub/c.mid");

    // Two files deleted: both listed, both records gone.
    ASSERT_EQ(std::remove((m + "a.mid").c_str()), 0);
    ASSERT_EQ(std::remove((m + "sub/c.mid").c_str()), 0);
    // Returns the full paths of the rows it dropped, in table order.
    std::vector<std::string> gone = RemoveMissingFiles(back);
    EXPECT_EQ(gone, (std::vector<std::string>{m + "a.mid", m + "sub/c.mid"}));
    EXPECT_EQ(back.size(), table.size() - 2);
}

TEST_F(ScanTree, RescanUpdatesInPlaceAndKeepsTheComment)
{
    MusicIndexer indexer = Indexer();
    ScanAll(indexer, music);
    size_t count = table.size();
    MusicRecord a = Record(m, "a.mid");
    a.comment = "recital 2024";
    // The comment exists only in the table; the rescan must carry it over to the updated row.
    table.update(a);

    // The file changes between the scans.
    ::chmod((m + "locked.mid").c_str(), 0600);
    // New values: 60 bpm, 12/8, three sharps minor, which the record shows as "F#m".
    fixture::WriteSong(m + "a.mid", {"Piano Sonata No. 2", 60, 12, 8, 3, true});
    fixture::WriteSong(m + "new.MID", {"New", 70, 4, 4, 0, false});
    ScanAll(indexer, music);

    // Only new.MID adds a row; a.mid is updated in place and keeps its index.
    EXPECT_EQ(table.size(), count + 1);
    const MusicRecord& again = Record(m, "a.mid");
    EXPECT_EQ(again.index, a.index);
    EXPECT_EQ(again.comment, "recital 2024");
    EXPECT_EQ(again.title, "Piano Sonata No. 2");
    EXPECT_EQ(again.key, "F#m");
    EXPECT_EQ(again.tempo, 60);
    EXPECT_EQ(Record(m, "locked.mid").title, "Secret");
    // A new row takes the next index, so nextIndex() is one past it.
    EXPECT_EQ(Record(m, "new.MID").index, table.nextIndex() - 1);
}

// A file read once that cannot be read whole at the next scan tells nothing
// new about the song: its row keeps what was read before (and its comment),
// and the scan says why the file was not read. A new file that cannot be
// read still gets its row, with what was found.
TEST(Rescan, AKnownFileThatCanNoLongerBeReadKeepsItsRowAndSaysWhy)
{
    TempDir dir;
    const std::string folder = dir.path() + "/";
    // 72 bpm, 3/4, three flats major; each case starts from these same bytes.
    const smfbuild::Bytes bytes = fixture::SongBytes({"Nocturne", 72, 3, 4, -3, false});
    const std::string song(bytes.begin(), bytes.end());
    // Builds a damage step that overwrites the file with the given text.
    auto write = [](const std::string& text) {
        return [text](const std::string& path) { testutil::WriteFile(path, text); };
    };
    const struct {
        const char* what;
        const char* name;
        std::function<void(const std::string&)> damage;
        // A prefix: compared with rfind(reason, 0) == 0, so the reason may go on after it.
        const char* reason; // the start of the reason given
    } cases[] = {
        {"cut inside its first track", "cut.mid", write(song.substr(0, 40)),
         "This MIDI file is damaged: track 0 runs past the end of the file"},
        {"cut after its header", "header.mid", write(song.substr(0, 14)),
         "This MIDI file is damaged: its header counts 2 tracks and it holds 0"},
        {"no longer a MIDI file", "text.mid", write("not music any more"), "This is NOT standard MIDI file."},
        {"emptied", "empty.mid", write(""), "The file is empty."},
        {"no right to read it", "locked.mid", [](const std::string& p) { ::chmod(p.c_str(), 0); },
         "cannot be opened: Permission denied"},
        {"gone between the listing and the reading", "gone.mid",
         [](const std::string& p) { std::remove(p.c_str()); }, "cannot be opened: No such file"},
        {"an RCP file the library no longer converts", "tune.rcp",
         [](const std::string&) { ::setenv("FAKE_TONEPAD_FAIL", "1", 1); }, "the conversion wrote nothing"},
    };
    MusicTable table;
    // The fake library titles its output with the input file's name and tempo 90, so tune.rcp is
    // also read with a title and a tempo before its damage.
    MusicIndexer indexer(table, dir.file("tunecask.tmp"), TonepadConverter(FAKE_TONEPAD));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + c.name;
        testutil::WriteFile(path, song);
        std::string why = "stale";
        // why starts as "stale"; an intact file must clear it to "", so indexFile overwrites the
        // reason even on success.
        indexer.indexFile(path, &why);
        ASSERT_EQ(why, "");
        MusicRecord read = *table.find(folder, c.name);
        ASSERT_NE(read.title, "");
        ASSERT_NE(read.tempo, 0);
        // Set in the table only, to see that the damaged rescan keeps it.
        read.comment = "checked";
        table.update(read);

        c.damage(path);
        {
            // Rights are dropped so the mode-0 case really cannot be opened by any runner.
            testutil::WithoutFileRights rights;
            ASSERT_TRUE(rights.active());
            bool kept = false;
            // indexFile returns the row's index; kept reports that the row's earlier values were
            // left as they were.
            EXPECT_EQ(indexer.indexFile(path, &why, &kept), read.index);
            EXPECT_TRUE(kept);
        }
        ::unsetenv("FAKE_TONEPAD_FAIL");
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        // The expected row is the earlier one unchanged except for unread, which holds the reason.
        MusicRecord judged = read;
        judged.unread = why;
        EXPECT_EQ(*table.find(folder, c.name), judged) << "the row as it was, with why it was not read";
        ::chmod(path.c_str(), 0600);
    }
    // Each case added one row on its first read and no more on its damaged rescan.
    EXPECT_EQ(table.size(), std::size(cases));

    // A new file cut short after its first note: its row has what came
    // before the cut (a file cut before any note is refused by every
    // program, and gives nothing).
    const size_t firstNote = song.find("\x90\x3C\x64", song.find("Nocturne"));
    ASSERT_NE(firstNote, std::string::npos);
    testutil::WriteFile(folder + "new.mid", song.substr(0, firstNote + 3));
    std::string why;
    bool kept = true;
    indexer.indexFile(folder + "new.mid", &why, &kept);
    // A new file has no earlier row to keep, so kept is false and the row gets what was read
    // before the cut.
    EXPECT_FALSE(kept);
    EXPECT_EQ(why.rfind("This MIDI file is damaged: track 0 runs past the end of the file", 0), 0u) << why;
    EXPECT_EQ(table.find(folder, "new.mid")->title, "Nocturne");
    EXPECT_EQ(table.find(folder, "new.mid")->numerator, 3);
    EXPECT_EQ(table.find(folder, "new.mid")->tempo, 72);
    EXPECT_EQ(table.find(folder, "new.mid")->unread, why);
    // Stops a few bytes after the title, before any note: the reason adds that no note can be
    // read, and the row gets no title.
    testutil::WriteFile(folder + "refused.mid", song.substr(0, song.find("Nocturne") + 8 + 6));
    indexer.indexFile(folder + "refused.mid", &why, &kept);
    EXPECT_EQ(why.rfind("This MIDI file is damaged: track 0 runs past the end of the file", 0), 0u) << why;
    EXPECT_NE(why.find("No note of it can be read."), std::string::npos) << why;
    EXPECT_EQ(table.find(folder, "refused.mid")->title, "");
}

TEST(ScanFolderTree, OwnFilesBeforeSubfoldersAndUnlistableFoldersSkipped)
{
    TempDir dir;
    std::string r = dir.path() + "/";
    ::mkdir((r + "b").c_str(), 0777);
    ::mkdir((r + "a").c_str(), 0777);
    ::mkdir((r + "a/closed").c_str(), 0777);
    testutil::WriteFile(r + "z.mid", "");
    testutil::WriteFile(r + "y.mid", "");
    testutil::WriteFile(r + "a/x.mid", "");
    testutil::WriteFile(r + "a/closed/w.mid", "");
    testutil::WriteFile(r + "b/v.mid", "");
    ::chmod((r + "a/closed").c_str(), 0);
    std::vector<std::string> seen;
    {
        // The folder cannot be listed, whoever runs the tests.
        testutil::WithoutFileRights rights;
        ASSERT_TRUE(rights.active()) << "the rights to read any folder could not be dropped";
        // Given without a trailing '/': the reports show that one is added before the mask.
        ScanFolderTree(
            dir.path(), "*.mid", [&](const std::string& f) { seen.push_back("folder " + f); },
            [&](const std::string& p) { seen.push_back(p.substr(r.size())); });
    }
    ::chmod((r + "a/closed").c_str(), 0700);
    // A folder's own files come first, sorted (y before z), then its subfolders in sorted order;
    // a/closed, which cannot be listed, gives neither a report nor files.
    const std::vector<std::string> want = {"folder " + r + "*.mid", "y.mid",   "z.mid",
                                           "folder " + r + "a/*.mid", "a/x.mid", "folder " + r + "b/*.mid",
                                           "b/v.mid"};
    EXPECT_EQ(seen, want);

    seen.clear();
    // A folder that does not exist calls neither callback.
    ScanFolderTree(dir.file("missing"), "*.mid", [&](const std::string& f) { seen.push_back(f); },
                   [&](const std::string& p) { seen.push_back(p); });
    EXPECT_TRUE(seen.empty());
}

TEST(TonepadBinding, ConvertsThroughTheLibraryAndNeverReadsAStaleFile)
{
    TempDir dir;
    std::string tmp = dir.file("tunecask.tmp");
    // Spaces and parentheses in the name; the fake takes the title from everything after the last
    // '/', so an equal title shows the path arrived whole.
    std::string rcp = dir.file("My Song (1).RCP");
    std::string broken = dir.file("broken.g36");
    testutil::WriteFile(rcp, "RCP data");
    testutil::WriteFile(broken, "G36 data");
    MusicTable table;
    int calls = 0;
    Converter fake = TonepadConverter(FAKE_TONEPAD);
    // Wraps the fake converter to count how often the indexer converts.
    MusicIndexer indexer(table, tmp, [&](const std::string& in, const std::string& out, std::string& reason) {
        ++calls;
        fake(in, out, reason);
    });

    indexer.indexFile(rcp);
    const MusicRecord* r = table.find(dir.path() + "/", "My Song (1).RCP");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "My Song (1).RCP") << "the library got the path whole";
    EXPECT_EQ(r->tempo, 90); // 666667 microseconds, rounded
    EXPECT_EQ(r->numerator, 6);
    EXPECT_EQ(r->denominator, 8);
    // The fake writes 6/8 and two flats minor, which the record shows as "Gm".
    EXPECT_EQ(r->key, "Gm");
    // Removed after a successful conversion.
    EXPECT_FALSE(platform::FileExists(tmp));

    // A failing conversion writes nothing: the file left from before is not
    // taken for it.
    fixture::WriteSong(tmp, {kStaleTitle, 33, 9, 8, 5, false});
    indexer.indexFile(broken);
    r = table.find(dir.path() + "/", "broken.g36");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ext, "G36");
    EXPECT_EQ(r->title, "");
    EXPECT_EQ(r->tempo, 0);
    EXPECT_EQ(r->key, "");
    EXPECT_EQ(calls, 2);

    // MIDI files are read directly.
    fixture::WriteSong(dir.file("plain.mid"), {"Plain", 120, 4, 4, 0, false});
    indexer.indexFile(dir.file("plain.mid"));
    // Still two: a MIDI file is read without calling the converter.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(table.find(dir.path() + "/", "plain.mid")->title, "Plain");
}

TEST(UnreadFiles, EachFileOnceWithItsReasonAndTheLongListCut)
{
    UnreadFiles none;
    EXPECT_EQ(none.summary(), "");

    UnreadFiles one;
    one.add("/m/a.rcp", "Not Loaded /m/a.rcp.");
    one.add("/m/a.rcp", "found again under another mask");
    // A path added again keeps its first reason and is listed once.
    EXPECT_EQ(one.summary(), "1 file could not be read:\n/m/a.rcp: Not Loaded /m/a.rcp.");

    UnreadFiles many;
    for (int i = 0; i < 25; ++i)
        many.add("/m/" + std::to_string(i) + ".g36", "why " + std::to_string(i));
    const std::string text = many.summary();
    EXPECT_EQ(many.size(), 25u);
    EXPECT_EQ(text.rfind("25 files could not be read:\n/m/0.g36: why 0\n", 0), 0u);
    // At most twenty files are listed (0 to 19); the remaining five are counted as "... and 5
    // more".
    EXPECT_NE(text.find("\n/m/19.g36: why 19\n... and 5 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("/m/20.g36"), std::string::npos);
    EXPECT_EQ(text.find("keep what was read"), std::string::npos);

    // A file whose row kept what was read before: said once, at the end.
    many.add("/m/known.mid", "the first track is cut short or damaged", true);
    // The added file makes 26, so six more; any file added as kept brings one closing note at the
    // end.
    EXPECT_NE(many.summary().find("... and 6 more\n\nFiles that were in the table before keep what was read of them "
                                  "then; their rows are marked."),
              std::string::npos)
        << many.summary();
}

TEST(TonepadBinding, AFileThatCannotBeReadComesWithItsReason)
{
    TempDir dir;
    std::string tmp = dir.file("tunecask.tmp");
    testutil::WriteFile(dir.file("a.R36"), "R36 data");
    fixture::WriteSong(dir.file("plain.mid"), {"Plain", 120, 4, 4, 0, false});
    MusicTable table;
    struct Case {
        const char* what;
        Converter converter;
        std::string file;
        // "" when the file is read; otherwise the start of the reason.
        std::string reason; // "" when read; a prefix otherwise
    } cases[] = {
        {"no library", TonepadConverter(dir.file("libtonepad.so")), dir.file("a.R36"), dir.file("libtonepad.so")},
        {"the library's notices", [](const std::string&, const std::string&, std::string& r) { r = "Not found x"; },
         dir.file("a.R36"), "Not found x"},
        {"a converter that says nothing", [](const std::string&, const std::string&, std::string&) {},
         dir.file("a.R36"), "the conversion wrote nothing"},
        {"no converter", Converter{}, dir.file("a.R36"), "no converter"},
        {"a MIDI file that is gone", Converter{}, dir.file("gone.mid"), "cannot be opened"},
        {"a MIDI file", Converter{}, dir.file("plain.mid"), ""},
        {"a converted file", TonepadConverter(FAKE_TONEPAD), dir.file("a.R36"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new indexer per case over the same table and temporary path.
        MusicIndexer indexer(table, tmp, c.converter);
        std::string why = "stale";
        indexer.indexFile(c.file, &why);
        if (c.reason.empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    }
}

TEST(TonepadBinding, AbsentLibraryConvertsNothing)
{
    TempDir dir;
    std::string error;
    // A missing library fails with a reason and writes no output.
    EXPECT_FALSE(CallTonepad(dir.file("libtonepad.so"), dir.file("a.rcp"), dir.file("out.tmp"), &error));
    EXPECT_FALSE(error.empty());
    // A bare name is refused before any load is tried, and the reason mentions an absolute path.
    EXPECT_FALSE(CallTonepad("libtonepad.so", dir.file("a.rcp"), dir.file("out.tmp"), &error))
        << "never loaded by bare name";
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    EXPECT_FALSE(platform::FileExists(dir.file("out.tmp")));

    // A library without the entry.
    const char* libm = "/lib/x86_64-linux-gnu/libm.so.6";
    // Checked only where that library exists; a library without the _TonepadIf entry fails and
    // names the entry in its reason.
    if (::access(libm, R_OK) == 0) {
        EXPECT_FALSE(CallTonepad(libm, dir.file("a.rcp"), dir.file("out.tmp"), &error));
        EXPECT_NE(error.find("_TonepadIf"), std::string::npos) << error;
    }

    std::string tmp = dir.file("tunecask.tmp");
    fixture::WriteSong(tmp, {kStaleTitle, 33, 9, 8, 5, false});
    testutil::WriteFile(dir.file("a.R36"), "R36 data");
    MusicTable table;
    // The library path does not exist: the R36 file still gets one row with its extension and no
    // values, and the stale temporary file is not read.
    MusicIndexer indexer(table, tmp, TonepadConverter(dir.file("libtonepad.so")));
    indexer.indexFile(dir.file("a.R36"));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(0).ext, "R36");
    EXPECT_EQ(table.at(0).title, "");
    EXPECT_EQ(table.at(0).numerator, 0);
}

TEST(TonepadBinding, RealLibraryConvertsAnRcpFile)
{
    if (!fixture::HaveTonepad())
        GTEST_SKIP() << fixture::BuiltTonepad() << " has not been built";
    testutil::EnsureQtApplication();
    TempDir dir;
    std::string mid = dir.file("source.mid");
    fixture::WriteSong(mid, {"Rondo", 100, 3, 4, 1, false, true, true});
    std::string rcp = dir.file("Rondo.RCP");
    std::string error;
    // Builds a real RCP file from a MIDI file with a text-event title, then indexes it back
    // through the same library.
    ASSERT_TRUE(CallTonepad(fixture::BuiltTonepad(), mid, rcp, &error)) << error;
    ASSERT_TRUE(platform::FileExists(rcp)) << "the library wrote no RCP file";

    std::string tmp = dir.file("tunecask.tmp");
    fixture::WriteSong(tmp, {kStaleTitle, 33, 9, 8, 5, false});
    MusicTable table;
    MusicIndexer indexer(table, tmp, TonepadConverter(fixture::BuiltTonepad()));
    indexer.indexFile(rcp);
    const MusicRecord* r = table.find(dir.path() + "/", "Rondo.RCP");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ext, "RCP");
    EXPECT_EQ(r->title.substr(0, 5), "Rondo");
    EXPECT_EQ(r->tempo, 100);
    EXPECT_EQ(r->numerator, 3);
    EXPECT_EQ(r->denominator, 4);
}

// A file the library converts with parts left out is recorded with what
// was read and marked as a damaged MIDI file is; a known row keeps what an
// earlier scan read. One the library refuses gets no values.
TEST(TonepadBinding, AFileConvertedInPartIsMarkedAndARefusedOneGetsNoValues)
{
    TempDir dir;
    const std::string tmp = dir.file("tunecask.tmp");
    testutil::WriteFile(dir.file("part.rcp"), "RCP data");
    MusicTable table;
    MusicIndexer indexer(table, tmp, TonepadConverter(FAKE_TONEPAD));
    std::string why;
    bool kept = true;
    const MusicRecord* r = nullptr;
    {
        // While this variable is set, the expected reason wraps its text as "parts of it are left
        // out (...)", and the row still gets what was read.
        testutil::ScopedEnv leftOut("FAKE_TONEPAD_LEFT_OUT", "This file is cut short : track 6 ends at byte 9000");
        indexer.indexFile(dir.file("part.rcp"), &why, &kept);
        EXPECT_EQ(why, "parts of it are left out (This file is cut short : track 6 ends at byte 9000)");
        EXPECT_FALSE(kept);
        r = table.find(dir.path() + "/", "part.rcp");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->title, "part.rcp") << "what was read is recorded";
        EXPECT_EQ(r->tempo, 90);
        // Indexed again while still incomplete: the row from the first read is kept.
        indexer.indexFile(dir.file("part.rcp"), &why, &kept);
        EXPECT_TRUE(kept) << "a known row keeps what was read before";
    }
    // With the variable gone, the conversion is whole and the reason is empty.
    indexer.indexFile(dir.file("part.rcp"), &why, &kept);
    EXPECT_EQ(why, "");

    if (!fixture::HaveTonepad())
        GTEST_SKIP() << fixture::BuiltTonepad() << " has not been built";
    testutil::EnsureQtApplication();
    fixture::WriteSong(dir.file("source.mid"), {"Rondo", 100, 3, 4, 1, false, true, true});
    ASSERT_TRUE(CallTonepad(fixture::BuiltTonepad(), dir.file("source.mid"), dir.file("whole.rcp")));
    const std::string rcp = testutil::ReadFile(dir.file("whole.rcp"));
    // The first note of the first track: its records start after the
    // 1414-byte file header and the 44-byte track header.
    size_t note = 1414 + 44;
    // Steps over 4-byte records until one whose first byte is below 0x80 and whose fourth byte is
    // non-zero, which the test takes as the first note.
    while (note + 4 <= rcp.size() && !(static_cast<uint8_t>(rcp[note]) < 0x80 && rcp[note + 3] != 0))
        note += 4;
    ASSERT_LT(note + 4, rcp.size());
    // cut.rcp keeps that note's record whole; nonote.rcp ends just before it.
    testutil::WriteFile(dir.file("cut.rcp"), rcp.substr(0, note + 4));
    testutil::WriteFile(dir.file("nonote.rcp"), rcp.substr(0, note));
    MusicIndexer real(table, tmp, TonepadConverter(fixture::BuiltTonepad()));

    real.indexFile(dir.file("cut.rcp"), &why);
    // Reported as a file cut short in track 1, yet tempo and metre from before the cut still reach
    // the row.
    EXPECT_EQ(why.rfind("parts of it are left out (This file is cut short : track 1 ends at byte ", 0), 0u) << why;
    r = table.find(dir.path() + "/", "cut.rcp");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tempo, 100);
    EXPECT_EQ(r->numerator, 3);

    real.indexFile(dir.file("nonote.rcp"), &why);
    // With no note readable, the row gets no values at all.
    EXPECT_NE(why.find("No note of it can be read."), std::string::npos) << why;
    r = table.find(dir.path() + "/", "nonote.rcp");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "");
    EXPECT_EQ(r->tempo, 0);
    EXPECT_EQ(r->numerator, 0);
}

TEST(ToolSettingsFolder, CreatedUnderApplicationDataWithTheSettingsCopiedOnce)
{
    TempDir dir;
    std::string config = dir.path() + "/config";
    std::string program = dir.path() + "/program";
    ::mkdir(program.c_str(), 0777);
    // Without a settings file beside the program nothing is copied.
    std::string folder = MakeToolSettingsFolder(config, program);
    // The folder is config + "/SVX/" and is created even when there is nothing to copy.
    EXPECT_EQ(folder, config + "/SVX/");
    EXPECT_TRUE(platform::FolderExists(config + "/SVX"));
    EXPECT_FALSE(platform::FileExists(folder + "scorvexw.ini"));

    testutil::WriteFile(program + "/scorvexw.ini", "[Scorvex]\r\ndir=/music/\r\n");
    // Returns the same folder once the settings file exists beside the program, and copies it.
    EXPECT_EQ(MakeToolSettingsFolder(config, program), folder);
    EXPECT_EQ(testutil::ReadFile(folder + "scorvexw.ini"), "[Scorvex]\r\ndir=/music/\r\n");
    // Later edits beside the program do not replace the user's copy.
    testutil::WriteFile(program + "/scorvexw.ini", "[Scorvex]\r\ndir=/other/\r\n");
    MakeToolSettingsFolder(config, program);
    EXPECT_EQ(testutil::ReadFile(folder + "scorvexw.ini"), "[Scorvex]\r\ndir=/music/\r\n");
    // CopyFileNoReplace returns false when the target already exists, leaving it untouched.
    EXPECT_FALSE(CopyFileNoReplace(program + "/scorvexw.ini", folder + "scorvexw.ini"));
    // Nothing else is left in the folder.
    int entries = 0;
    // Counts the entries only: the copied settings file must be the single one.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1);
}
