// The three programs that read MIDI files, run on the same damaged file,
// give one verdict on it: refused (exit status 1), read with what was left
// out said (3), or read whole (0): tpconv converting it, svx-engrave
// engraving it, and scorvexw printing it from the command line ("/P").
// Each says what it found, numbering the tracks alike (from 0, as the
// program's track list shows them), with the same numbers and offsets. The
// music database marks the same files damaged: those not read whole.
#include "smfdamage.h"
#include "testutil.h"
#include "tests/tonepad/songbytes.h"
#include "tunecask/scan.h"
#include "tunecask/smfinfo.h"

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

// Whether the music database marks the file damaged.
bool MarkedDamaged(const Bytes& file)
{
    return !tunecask::ReadMusicInfo(file.data(), file.size()).damage.empty();
}

// Checks that the three programs give `file` one exit status, each saying
// what it holds in its own words (English from tpconv and svx-engrave,
// Japanese from scorvexw; null: not checked), and that the music database
// marks it damaged exactly when it is not read whole.
void ExpectOneVerdict(const Bytes& file, int status, const char* tpconv, const char* engrave, const char* print)
{
    const Verdicts v = RunAll(file);
    EXPECT_EQ(v.tpconv.status, status) << v.tpconv.output;
    EXPECT_EQ(v.engrave.status, status) << v.engrave.output;
    EXPECT_EQ(v.print.status, status) << v.print.output;
    EXPECT_TRUE(Says(v.tpconv, tpconv)) << v.tpconv.output;
    EXPECT_TRUE(Says(v.engrave, engrave)) << v.engrave.output;
    EXPECT_TRUE(Says(v.print, print)) << v.print.output;
    EXPECT_EQ(MarkedDamaged(file), status != 0);
    if (status == 0) {
        for (const testutil::ProgramRun* run : {&v.tpconv, &v.engrave, &v.print})
            EXPECT_EQ(run->output.find("damaged"), std::string::npos) << run->output;
    }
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
         "damaged and no note of it can be read", "damaged and no note of it can be read", "音符を一つも読めません"},
        {"a chunk of length 1 before the notes",
         Join({Header(1), Chunk("MTrk", {0x00}, 1), Bytes(notes.begin() + 1, notes.end())}), 1,
         "damaged and no note of it can be read", "damaged and no note of it can be read", "音符を一つも読めません"},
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
        ExpectOneVerdict(c.file, c.status, c.tpconv, c.engrave, c.print);
    }
}

// A meta event of a length or value no reader takes is left out by all
// three (exit 3), each saying it in the same words and numbers; none refuses
// the file for it, none keeps it.
TEST(OneVerdict, AMetaEventNoReaderTakesIsLeftOutByAllThreeAndSaid)
{
    using smfdamage::kNoteOffAt480;
    using smfdamage::kNoteOn;
    using smfdamage::kEnd;
    struct Case {
        const char* what;
        Bytes meta;          // FF, type, length, data
        const char* english; // what tpconv and svx-engrave say
        const char* japanese; // what scorvexw says
    } cases[] = {
        {"a key of -16 sharps", {0xFF, 0x59, 0x02, 0xF0, 0x00},
         "at tick 0 (byte 23) track 0 has a key signature of -16 sharps, which names no key: it is left out",
         "トラック 0 のティック 0（23 バイト目）にある調号（シャープ -16 個。どの調にもなりません）は取り込みません"},
        {"a key in mode 255", {0xFF, 0x59, 0x02, 0xFF, 0xFF}, "a key signature of mode 255, neither major nor minor",
         "調号（モード 255。長調でも短調でもありません）"},
        {"a tempo of 1 microsecond", {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01},
         "a tempo of 60000000 quarter notes a minute, faster than 32767", "テンポ（毎分 60000000 拍"},
        {"a metre 2/2^137", {0xFF, 0x58, 0x04, 0x02, 0x89, 0x18, 0x08}, "a time signature 2/2^137, which no score holds",
         "拍子記号 2/2^137（楽譜にできません）"},
        {"a metre 0/4", {0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08}, "a time signature 0/4, which no score holds",
         "拍子記号 0/4"},
        {"a metre of 5 bytes", {0xFF, 0x58, 0x05, 0x04, 0x02, 0x18, 0x08, 0x00},
         "a time signature of 5 bytes instead of 4", "拍子記号（5 バイト。正しくは 4 バイト）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Join({Header(1), Chunk("MTrk", Join({{0x00}, c.meta, kNoteOn, kNoteOffAt480, kEnd}))});
        ExpectOneVerdict(file, 3, c.english, c.english, c.japanese);
    }
}

// One judgement of the header, the chunks and the XF chunks, said with the
// same numbers by every program: long headers are read, SMPTE time and a
// division of 0 are refused as what they are, a track length that runs into
// the next chunk loses no track, an XF chunk gives its texts only.
TEST(OneVerdict, HeadersChunkLengthsAndXfChunksGetOneVerdictInOneSetOfWords)
{
    using smfdamage::kEnd;
    using smfdamage::kNoteOffAt480;
    using smfdamage::kNoteOn;
    const Bytes notes = Join({kNoteOn, kNoteOffAt480, kEnd});
    const Bytes conductor = Join({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEnd}); // 11 bytes
    auto division = [&](uint16_t value) { return Join({Header(1, 1, value), Chunk("MTrk", notes)}); };
    struct Case {
        const char* what;
        Bytes file;
        int status;
        const char* english; // tpconv and svx-engrave
        const char* japanese;
    } cases[] = {
        {"a header of 10 bytes", Join({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0, 7, 7, 7, 7}), Chunk("MTrk", notes)}), 0,
         nullptr, nullptr},
        {"a header of 5 bytes", Join({Chunk("MThd", {0, 1, 0, 1, 0x01}), Chunk("MTrk", notes)}), 1,
         "The header of this MIDI file is 5 bytes long; a header holds at least 6.",
         "ヘッダーの長さが 5 バイトです。ヘッダーは 6 バイト以上なければなりません。"},
        {"a file of 7 bytes", Bytes{'M', 'T', 'h', 'd', 0, 0, 0}, 1,
         "The header of this MIDI file is cut short: the file holds 7 of its 14 bytes.",
         "ヘッダーの 14 バイトのうち 7 バイトしかありません"},
        {"25 frames of 40 ticks", division(0xE728), 1, "SMPTE frames (25 frames a second, 40 ticks a frame)",
         "毎秒 25 フレーム、1 フレーム 40 ティック"},
        {"a division of 0", division(0), 1, "a time division of 0 ticks per quarter note", "分解能が 0 の"},
        {"a conductor track 3 bytes too long", Join({Header(2), Chunk("MTrk", conductor, 14), Chunk("MTrk", notes)}), 3,
         "the chunk of track 0 gives 14 bytes, which run past the track's end into the next chunk at byte 33",
         "トラック 0 のチャンクの長さ（14 バイト）がトラックの終わりを越えて次のチャンクに入っています。33 バイト目"},
        {"a conductor track running past the end of the file",
         Join({Header(2), Chunk("MTrk", conductor, 0x30000), Chunk("MTrk", notes)}), 3,
         "the chunk of track 0 gives 196608 bytes, which run past the track's end", "トラック 0 のチャンクの長さ（196608 バイト）"},
        {"an XF chunk holding a note and a lyric",
         Join({Header(1), Chunk("MTrk", notes),
               Chunk("XFKM", Join({{0x00, 0x90, 0x48, 0x40, 0x00, 0xFF, 0x05, 0x01, 'a'}, kNoteOffAt480, kEnd}))}),
         3, "its chunk \"XFKM\" at byte 35 holds notes or other events that such a chunk does not hold (2 of them, the "
            "first at byte 44)",
         "ファイルの 35 バイト目のチャンク「XFKM」には、このチャンクに置けない音符などのイベントが 2 個あります"},
        {"a format-0 file of two track chunks", Join({Header(2, 0), Chunk("MTrk", notes), Chunk("MTrk", notes)}), 0,
         "This format-0 MIDI file holds 2 track chunks", "トラックのチャンクが 2 個あります"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectOneVerdict(c.file, c.status, c.english, c.english, c.japanese);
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
        EXPECT_EQ(MarkedDamaged(f.file), v.tpconv.status != 0);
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
    // A track's size field off by `delta` bytes (16 bits in an RCP file, 32
    // in a G36 file).
    auto resized = [](Bytes b, bool rcpField, size_t at, int delta) {
        if (rcpField)
            tonepad::PutLe16(&b[at], tonepad::Le16(&b[at]) + static_cast<uint32_t>(delta));
        else
            tonepad::PutLe32(&b[at], tonepad::Le32(&b[at]) + static_cast<uint32_t>(delta));
        return b;
    };
    const size_t g36Second = tonepad::kG36HeaderSize + tonepad::Le32(&g36[tonepad::kG36HeaderSize]);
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
        {"an RCP file whose first track's size field is 8 bytes too big", "song.rcp",
         resized(rcp, true, tonepad::kRcpHeaderSize, 8), 3, "Track 1's size field gives 68 bytes, but its end record"},
        {"a G36 file whose second track's size field is 6 bytes too small", "song.g36", resized(g36, false, g36Second, -6), 3,
         "Track 2's size field gives 58 bytes, but its end record"},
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
