// A conversion of a conversion: whatever route a song takes (a MIDI file
// to a MIDI file, through an RCP or G36 file and back, a sequence file to
// its own format), converting the result again gives the same file, byte
// for byte. Songs built here each hold what a route must carry over: a
// conductor that holds more than the song's start, tempo changes in it and
// in a track, a tempo change to the tempo in force, a metre change inside a
// measure, silence after the last note, release velocities, re-struck keys,
// XF lyrics; and the sample songs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "filefixture.h"
#include "smfbuild.h"
#include "testutil.h"
#include "tonepad/formats/dispatch.h"

using namespace tonepad;
using namespace tonepadtest;
using smfbuild::Track;
using testutil::TempDir;

namespace {

struct OwnSong {
    std::string what;
    Bytes file;
};

std::vector<OwnSong> OwnSongs()
{
    std::vector<OwnSong> songs;
    {
        Track conductor;
        conductor.name("Conductor").tempoBpm(0, 100).meter(0, 4, 4).key(0, 0, false).tempoBpm(1920, 120).key(3840, 2,
                                                                                                             false);
        Track piano;
        piano.name("Piano").program(0, 0, 1).note(0, 0, 60, 100, 480).note(480, 0, 64, 90, 480).note(1920, 0, 67, 80, 960)
            .tempoBpm(5760, 90).note(3840, 0, 62, 70, 2400);
        Track bass;
        bass.name("Bass").note(0, 1, 36, 100, 1920).note(1920, 1, 38, 100, 1920).note(3840, 1, 40, 100, 3840);
        songs.push_back({"a conductor with tempo and key changes, a tempo change in a track",
                         smfbuild::File(1, 480, {conductor, piano, bass})});
    }
    {
        Track conductor;
        conductor.name("Named").text(0, "Title").tempo(0, 500000).tempo(3840, 500000);
        Track a;
        a.note(0, 0, 60, 100, 1920).note(1920, 0, 62, 100, 1920);
        songs.push_back({"a conductor whose later tempo is the one in force", smfbuild::File(1, 480, {conductor, a})});
    }
    {
        Track conductor;
        conductor.meter(0, 4, 4).meter(2880, 3, 4).meter(5760, 6, 8);
        Track a;
        for (uint32_t at = 0; at < 7680; at += 480)
            a.note(at, 0, 60 + static_cast<int>(at / 480), 100, 400);
        songs.push_back({"metre changes inside a measure", smfbuild::File(1, 480, {conductor, a})});
    }
    {
        Track a;
        a.raw(0, {0x90, 60, 100}).raw(400, {0x80, 60, 64}).raw(480, {0x90, 62, 100}).raw(900, {0x80, 62, 20});
        a.note(960, 0, 64, 100, 960).note(1200, 0, 64, 90, 240); // struck again while it sounds
        for (uint32_t k = 0; k < 4; ++k) // four strikes within a step of time base 48
            a.note(1920 + 2 * k, 0, 65, 100 - 10 * static_cast<int>(k), 1);
        Track b;
        b.note(0, 9, 36, 100, 120).note(480, 9, 38, 100, 120);
        songs.push_back({"silence after the last note, release velocities, re-struck keys",
                         smfbuild::FileOfChunks(1, 480, {Track().tempoBpm(0, 80).chunk(4800), a.chunk(4320), b.chunk()})});
    }
    {
        Track xf;
        xf.lyric(0, "la").lyric(480, "li").lyric(960, "lu");
        Bytes xfkm = xf.chunk();
        std::copy_n("XFKM", 4, xfkm.begin());
        Bytes file = smfbuild::File(0, 96, {Track().note(0, 0, 60, 100, 96).note(96, 1, 64, 100, 96)});
        file.insert(file.end(), xfkm.begin(), xfkm.end());
        songs.push_back({"a format-0 file with an XF chunk of lyrics", file});
    }
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SVX_SOURCE_DIR) + "/sample"))
        if (entry.path().extension() == ".mid")
            songs.push_back({entry.path().filename().string(), ReadFileBytes(entry.path().string())});
    return songs;
}

// A route: the files a song goes through, each converted from the one
// before (by their extensions), from a song in the format of `from`.
struct Route {
    const char* what;
    const char* from;
    std::vector<const char*> through;
};

const Route kRoutes[] = {
    {"mid to mid", "mid", {"mid"}},
    {"mid to rcp to mid", "mid", {"rcp", "mid"}},
    {"mid to g36 to mid", "mid", {"g36", "mid"}},
    {"rcp to rcp", "rcp", {"rcp"}},
    {"g36 to g36", "g36", {"g36"}},
    {"rcp to mid to rcp", "rcp", {"mid", "rcp"}},
    {"g36 to mid to g36", "g36", {"mid", "g36"}},
};

// Converts `in` along the route; the last file written, or "" when a
// conversion wrote nothing.
std::string Along(const Route& route, const std::string& in, TempDir& dir, const std::string& tag)
{
    std::string from = in;
    for (size_t i = 0; i < route.through.size(); ++i) {
        const std::string to = dir.file(tag + "-" + std::to_string(i) + "." + route.through[i]);
        const ConvertOutcome r = ConvertSongFile(from, to, [](const std::string&) {});
        if (r == ConvertOutcome::kNotWritten) {
            ADD_FAILURE() << from << " to " << to << " wrote nothing";
            return "";
        }
        from = to;
    }
    return from;
}

// Where two files differ: a MIDI file's first differing event, with its
// chunk and tick; else the first differing byte.
std::string FirstDifference(const Bytes& a, const Bytes& b, bool midi)
{
    if (midi) {
        const MidiFile x = ParseMidi(a), y = ParseMidi(b);
        if (x.tracks.size() != y.tracks.size())
            return Format("%zu chunks, then %zu", x.tracks.size(), y.tracks.size());
        for (size_t t = 0; t < x.tracks.size(); ++t)
            for (size_t i = 0; i < std::max(x.tracks[t].size(), y.tracks[t].size()); ++i) {
                if (i < x.tracks[t].size() && i < y.tracks[t].size() && x.tracks[t][i].tick == y.tracks[t][i].tick &&
                    x.tracks[t][i].bytes == y.tracks[t][i].bytes)
                    continue;
                auto show = [](const std::vector<MidiEvent>& track, size_t at) {
                    if (at >= track.size())
                        return std::string("nothing");
                    std::ostringstream os;
                    os << "tick " << track[at].tick << ":";
                    for (uint8_t c : track[at].bytes)
                        os << Format(" %02X", c);
                    return os.str();
                };
                return Format("chunk %zu, event %zu: %s, then %s", t, i, show(x.tracks[t], i).c_str(),
                              show(y.tracks[t], i).c_str());
            }
    }
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return Format("%zu bytes, then %zu; the first difference at byte %zu", a.size(), b.size(),
                  static_cast<size_t>(at.first - a.begin()));
}

} // namespace

TEST(TonepadTwice, ASecondConversionOnEveryRouteGivesTheFileTheFirstGave)
{
    for (const OwnSong& song : OwnSongs()) {
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(song.what + ", " + route.what);
            TempDir dir;
            WriteFileBytes(dir.file("song.mid"), song.file);
            std::string start = dir.file("song.mid");
            if (std::string(route.from) != "mid") {
                start = dir.file(std::string("song.") + route.from);
                ASSERT_NE(ConvertSongFile(dir.file("song.mid"), start, [](const std::string&) {}),
                          ConvertOutcome::kNotWritten);
            }
            const std::string first = Along(route, start, dir, "first");
            ASSERT_FALSE(first.empty());
            const std::string second = Along(route, first, dir, "second");
            ASSERT_FALSE(second.empty());
            const Bytes a = ReadFileBytes(first), b = ReadFileBytes(second);
            EXPECT_TRUE(a == b) << FirstDifference(a, b, std::string(route.through.back()) == "mid");
        }
    }
}

// A conductor track that holds more than a song's start (a tempo change, a
// key change after the start) stays the file's first track on every route:
// every track of notes keeps its place, and every tempo (of the conductor
// and of a track) and the conductor's keys are in the first.
TEST(TonepadTwice, TheTempoMapAndAConductorsKeysStayInTheFirstTrackOnEveryRoute)
{
    const OwnSong song = OwnSongs().front();
    const MidiFile in = ParseMidi(song.file);
    for (const Route& route : kRoutes) {
        if (std::string(route.from) != "mid")
            continue;
        SCOPED_TRACE(route.what);
        TempDir dir;
        WriteFileBytes(dir.file("song.mid"), song.file);
        const std::string out = Along(route, dir.file("song.mid"), dir, "out");
        ASSERT_FALSE(out.empty());
        const MidiFile f = ParseMidi(ReadFileBytes(out));
        ASSERT_GE(f.tracks.size(), 3u);
        EXPECT_EQ(NotesOf(f.tracks[1]), NotesOf(in.tracks[1]));
        EXPECT_EQ(NotesOf(f.tracks[2]), NotesOf(in.tracks[2]));
        std::vector<std::pair<uint32_t, int>> keys;
        for (const MidiEvent& e : f.tracks[0])
            if (e.isMeta(0x59))
                keys.emplace_back(e.tick, static_cast<int8_t>(e.bytes[2]));
        EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, int>>{{0, 0}, {3840, 2}}));
        // An RCP or G36 file holds a tempo change as 64ths of the song's.
        const std::vector<std::pair<uint32_t, uint32_t>> tempos = TemposOf(f.tracks[0]);
        const std::vector<std::pair<uint32_t, uint32_t>> given{{0, 100}, {1920, 120}, {5760, 90}};
        ASSERT_EQ(tempos.size(), given.size());
        for (size_t i = 0; i < given.size(); ++i) {
            EXPECT_EQ(tempos[i].first, given[i].first);
            EXPECT_NEAR(tempos[i].second, given[i].second, 1);
        }
        for (size_t t = 1; t < f.tracks.size(); ++t) {
            EXPECT_TRUE(TemposOf(f.tracks[t]).empty()) << "track " << t;
        }
    }
}
