// Every file cut short at every length: a cut header fails the load of a
// sequencer file; a file cut after its first note loads what it holds up to
// the cut, a MIDI file as a sequencer file; and nothing is read from bytes
// that are not there (the sanitizers watch).
#include <gtest/gtest.h>

#include <algorithm>

#include "filefixture.h"
#include "smfbuild.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

RcpSong Rcp()
{
    RcpSong s;
    RcpTrack a;
    a.records = {{0xF9, 0, 0, 0},      {60, 24, 20, 100},    {0x98, 0, 1, 2}, {0xF7, 0, 0x41, 0xF7},
                 {0xF6, 0, 'a', 'b'},  {0xF7, 0, 'c', 0xF7}, {0xE7, 0, 80, 4}, {0xF8, 2, 0, 0},
                 {0xFD, 0, 0, 0},      {0xFC, 0, 0, 0}};
    RcpTrack b;
    b.records = {{64, 96, 90, 80}, {0xFD, 0, 0, 0}};
    s.tracks = {a, b};
    return s;
}

G36Song G36()
{
    G36Song s;
    G36Track a;
    a.records = {{0xF9, 0, 0, 0},     {60, 100, 96, 90},        {0xF6, 'a', 'b' | ('c' << 8), 'd' | ('e' << 8)},
                 {0xF7, 'f', 0xF7F7, 0xF7F7}, {0x98, 2, 0, 1}, {0xF7, 0x41, 0xF7F7, 0xF7F7},
                 {0xF8, 0, 2, 0},     {0xFD, 0, 0, 0}};
    G36Track b;
    b.records = {{64, 80, 384, 300}, {0xFD, 0, 0, 0}};
    s.tracks = {a, b};
    return s;
}

Bytes Smf()
{
    smfbuild::Track c;
    c.text(0, "cut").tempoBpm(0, 100).meter(0, 3, 4).key(0, 1, false);
    smfbuild::Track a;
    a.note(0, 0, 60, 100, 700).sysex(10, {0x41, 0x10, 0xF7}).control(20, 0, 7, 100).note(900, 1, 62, 90, 2000);
    return smfbuild::File(1, 480, {c, a});
}

// Whether every exclusive of the song ends with its F7 (after its two
// values): one the cut ended early would be sent as another message.
bool EveryExclusiveIsWhole(FileFixture& f)
{
    for (int t = 0; t < f.m.TrackCount(); ++t)
        for (int32_t i = 0; i < f.Track(t)->eventCount; ++i) {
            const uint8_t kind = f.Event(t, i).kind();
            if (kind != kKindTrackExclusive && kind != kKindExclusiveCont)
                continue;
            const Bytes a = f.Attached(t, i);
            if (a.size() < 4 || std::find(a.begin() + 2, a.end() - 1, 0xF7) == a.end() - 1)
                return false;
        }
    return true;
}

// What a file cut to each length must give: the header cut fails; a cut
// before the first note fails (nothing of the file can be read); any later
// cut reads the file up to its last whole event and says what it lost. A
// file cut inside its last end record (which is never read) lost nothing.
template <typename Read>
void Sweep(const Bytes& file, size_t header, size_t trackHeader, size_t recordSize, size_t endRecord, bool rcp,
           Read read)
{
    std::vector<std::pair<size_t, size_t>> tracks; // start, size
    for (size_t at = header; at < file.size();) {
        size_t size = rcp ? Le16(&file[at]) : Le32(&file[at]);
        tracks.push_back({at, size});
        at += size;
    }
    // The first track's second record is its first note.
    const size_t firstNote = tracks.front().first + trackHeader + 2 * recordSize;
    const size_t whole = tracks.back().first + tracks.back().second - endRecord;
    for (size_t n = 0; n <= file.size(); ++n) {
        FileFixture f;
        int r = read(f, Bytes(file.begin(), file.begin() + static_cast<long>(n)));
        ASSERT_EQ(r, n >= firstNote ? 1 : 0) << "length " << n;
        if (r == 0)
            continue;
        EXPECT_EQ(f.m.leftOut > 0, n < whole) << "length " << n;
        EXPECT_TRUE(EveryExclusiveIsWhole(f)) << "length " << n;
        f.SoundedNotes(); // what was read writes out cleanly, every note ended
    }
}

} // namespace

TEST(TonepadTruncation, RcpFilesCutAnywhere)
{
    Sweep(RcpFile(Rcp()), kRcpHeaderSize, kRcpTrackHeaderSize, 4, 4, true,
          [](FileFixture& f, const Bytes& b) { return f.ReadRcp(b); });
}

TEST(TonepadTruncation, G36FilesCutAnywhere)
{
    Sweep(G36File(G36()), kG36HeaderSize, kG36TrackHeaderSize, 6, 6, false,
          [](FileFixture& f, const Bytes& b) { return f.ReadG36(b); });
}

TEST(TonepadTruncation, MidiFilesCutAnywhere)
{
    Bytes file = Smf();
    // A MIDI file cut short is read as far as it holds whole events, and
    // what it lost is said, once a note is among them (the second track's
    // first event); with none, nothing of it can be read and it fails.
    const size_t second = 14 + 8 + (size_t{file[18]} << 24 | size_t{file[19]} << 16 | size_t{file[20]} << 8 | file[21]);
    const size_t firstNote = second + 8 + 4;
    for (size_t n = 0; n <= file.size(); ++n) {
        FileFixture f;
        int r = f.ReadSmf(Bytes(file.begin(), file.begin() + static_cast<long>(n)));
        ASSERT_EQ(r, n >= firstNote ? 1 : 0) << "length " << n;
        if (r == 1) {
            EXPECT_EQ(f.m.leftOut > 0, n < file.size()) << "length " << n;
            f.WriteSmf(); // what was read writes out cleanly
        }
    }
}
