// The reader that takes title, time signature and tempo from the first track
// of a MIDI file, and the key from the first track that holds one.
#include "smfinfo.h"

#include "platform/cp932.h"
#include "smfbuild.h"
#include "smfdamage.h"
#include "common/smfjudge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tunecask;
using smfbuild::Bytes;

namespace {

MusicInfo Read(const Bytes& b)
{
    return ReadMusicInfo(b.data(), b.size());
}

// A note struck and let go at tick 0: a file whose damage leaves it is read
// by every program (one that loses its only note is refused).
const Bytes kNote = {0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00};

// A file whose first track holds a note and then exactly `events` (end of
// track added).
Bytes FirstTrack(const Bytes& events, int tracks = 1)
{
    Bytes body = kNote;
    body.insert(body.end(), events.begin(), events.end());
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks), 0x01, 0xE0};
    uint32_t n = static_cast<uint32_t>(body.size());
    Bytes trk = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    f.insert(f.end(), trk.begin(), trk.end());
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

} // namespace

TEST(KeyName, NamesMajorAndMinorKeysAndNothingOutsideTheTable)
{
    struct Case {
        int sf, mi;
        const char* name;
    } cases[] = {
        {0, 0, "C"},   {0, 1, "Am"},  {-3, 0, "Eb"}, {7, 1, "A#m"}, {-7, 1, "Abm"}, {-7, 0, "Cb"},
        {6, 0, "F#"},  {7, 0, "C#"},  {-1, 1, "Dm"}, {2, 5, "Bm"},  // any minor flag but 0 is minor
        {8, 0, ""},    {-8, 1, ""},   {127, 0, ""},  {-128, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyName(c.sf, c.mi), c.name) << c.sf << "," << c.mi;
}

TEST(MusicInfoReader, TakesFirstTempoFirstMetreFirstTitleAndLastKey)
{
    smfbuild::Track t;
    t.text(0, "Piano Sonata").name("ignored: a title came first");
    t.tempoBpm(0, 96).tempoBpm(480, 140);
    t.meter(0, 3, 4).meter(960, 6, 8);
    t.key(0, 2, false).key(480, -3, true);
    t.note(0, 0, 60, 100, 480);
    smfbuild::Track second;
    second.name("second track").tempoBpm(0, 60);
    MusicInfo i = Read(smfbuild::File(1, 480, {t, second}));
    EXPECT_EQ(i.title, "Piano Sonata");
    EXPECT_EQ(i.tempo, 96);
    EXPECT_EQ(i.numerator, 3);
    EXPECT_EQ(i.denominator, 4);
    EXPECT_EQ(i.key, "Cm"); // sf -3 minor: entry 7 and "m"; the last key counts
}

TEST(MusicInfoReader, TitleTempoAndMetreComeFromTheFirstTrackOnly)
{
    smfbuild::Track empty;
    empty.note(0, 0, 60, 100, 10);
    smfbuild::Track second;
    second.name("second").tempoBpm(0, 77).meter(0, 5, 4);
    MusicInfo i = Read(smfbuild::File(1, 480, {empty, second}));
    EXPECT_EQ(i.title, "");
    EXPECT_EQ(i.tempo, 120) << "the first track has none: the default, not the second track's";
    EXPECT_EQ(i.numerator, 4);
}

// The key is the last of the track whose keys the engraver writes the
// score in: the first track's, else the keys most parts hold (a notation
// program writes the keys into the tracks of the parts, and a transposing
// part holds the key of its written notes).
TEST(MusicInfoReader, TheKeyIsTheOneTheSongsNotesSoundIn)
{
    const smfbuild::Track none = smfbuild::Track().tempoBpm(0, 90).meter(0, 4, 4);
    auto part = [](Bytes keys) {
        smfbuild::Track t;
        t.raw(0, std::move(keys)).note(0, 0, 60, 100, 480);
        return t;
    };
    const Bytes inF = {0xFF, 0x59, 0x02, 0xFF, 0x00};
    const Bytes inG = {0xFF, 0x59, 0x02, 0x01, 0x00};
    const Bytes inDm = {0xFF, 0x59, 0x02, 0xFF, 0x01};
    const Bytes inBb = {0xFF, 0x59, 0x02, 0xFE, 0x00};
    const Bytes inAb = {0xFF, 0x59, 0x02, 0xFC, 0x00};
    const Bytes noKey = {0xFF, 0x59, 0x02, 0x09, 0x00}; // nine sharps: no reader takes it
    struct Case {
        const char* what;
        std::vector<smfbuild::Track> tracks;
        const char* key;
    } cases[] = {
        {"in the first track", {smfbuild::Track(none).key(0, 2, false), part(inF)}, "D"},
        {"in the parts alone", {none, part(inF), part(inF)}, "F"},
        {"in the second part alone", {none, part({0xFF, 0x01, 0x01, 'x'}), part(inDm)}, "Dm"},
        {"a transposing part after it", {none, part(inF), part(inG)}, "F"},
        {"a transposing part before three in the sounding key", {none, part(inBb), part(inAb), part(inAb), part(inAb)},
         "Ab"},
        {"one no reader takes", {none, part(noKey), part(inG)}, "G"},
        {"none at all", {none, part({0xFF, 0x01, 0x01, 'x'})}, ""},
    };
    for (const Case& c : cases) {
        MusicInfo i = Read(smfbuild::File(1, 480, c.tracks));
        EXPECT_EQ(i.key, c.key) << c.what;
        EXPECT_EQ(i.tempo, 90) << c.what;
    }
    // The last key of that track counts.
    smfbuild::Track modulating = part(inF);
    modulating.key(1920, -2, false);
    EXPECT_EQ(Read(smfbuild::File(1, 480, {none, modulating, part(inG)})).key, "Bb");
}

TEST(MusicInfoReader, AWholeFirstTrackWithoutTimeSignatureOrTempoHasTheDefaults)
{
    // A file with neither shows 4/4 and 120, not 0/0 and 0; one whose first
    // track is cut short keeps 0 for what it did not give.
    smfbuild::Track plain;
    plain.name("Plain").note(0, 0, 60, 100, 480);
    MusicInfo i = Read(smfbuild::File(1, 480, {plain}));
    EXPECT_EQ(i.numerator, 4);
    EXPECT_EQ(i.denominator, 4);
    EXPECT_EQ(i.tempo, 120);
    EXPECT_EQ(i.title, "Plain");
    MusicInfo onlyTempo = Read(FirstTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    EXPECT_EQ(onlyTempo.tempo, 120);
    EXPECT_EQ(onlyTempo.numerator, 4);
    MusicInfo onlyMetre = Read(FirstTrack({0x00, 0xFF, 0x58, 0x04, 3, 3, 24, 8}));
    EXPECT_EQ(onlyMetre.numerator, 3);
    EXPECT_EQ(onlyMetre.denominator, 8);
    EXPECT_EQ(onlyMetre.tempo, 120);
    const Bytes whole = smfbuild::File(1, 480, {plain});
    MusicInfo cut = ReadMusicInfo(whole.data(), whole.size() - 4);
    EXPECT_EQ(cut.title, "Plain");
    EXPECT_EQ(cut.numerator, 0);
    EXPECT_EQ(cut.tempo, 0);
}

// A time signature the programs leave out (a denominator other than 2 to
// 64) is not shown, nor the default in its place, and the file is marked.
TEST(MusicInfoReader, DenominatorIsTwoToThePowerWithinTheRule)
{
    struct Case {
        uint8_t dd;
        int numerator, denominator;
    } cases[] = {{0, 0, 0}, {1, 7, 2}, {3, 7, 8}, {6, 7, 64}, {7, 0, 0}, {14, 0, 0}, {15, 0, 0}, {255, 0, 0}};
    for (const Case& c : cases) {
        MusicInfo i = Read(FirstTrack({0x00, 0xFF, 0x58, 0x04, 7, c.dd, 24, 8}));
        EXPECT_EQ(i.numerator, c.numerator) << int(c.dd);
        EXPECT_EQ(i.denominator, c.denominator) << int(c.dd);
        EXPECT_EQ(i.damage.empty(), c.numerator != 0) << int(c.dd) << ": " << i.damage;
    }
    // An unusable time signature is passed over; a later one counts.
    MusicInfo i = Read(FirstTrack({0x00, 0xFF, 0x58, 0x04, 7, 40, 24, 8, 0x00, 0xFF, 0x58, 0x04, 5, 2, 24, 8}));
    EXPECT_EQ(i.numerator, 5);
    EXPECT_EQ(i.denominator, 4);
}

// A tempo faster than the table holds is left out by every program: it is
// not shown (nor clamped to what the field holds).
TEST(MusicInfoReader, TempoIsRoundedZeroCountsAsDefaultAndTemposNoReaderTakesAreLeftOut)
{
    struct Case {
        uint32_t us;
        int bpm;
    } cases[] = {{500000, 120}, {0, 120}, {909091, 66}, {666667, 90}, {1, 0}, {1831, 0}, {1832, 32751},
                 {0xFFFFFF, 4}};
    for (const Case& c : cases) {
        MusicInfo i = Read(FirstTrack({0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(c.us >> 16),
                                       static_cast<uint8_t>(c.us >> 8), static_cast<uint8_t>(c.us), 0x00, 0xFF,
                                       0x59, 0x02, 0x01, 0x00}));
        EXPECT_EQ(i.tempo, c.bpm) << c.us;
        EXPECT_EQ(i.key, "G") << "reading goes on after the tempo " << c.us;
    }
}

// A key signature the programs leave out (more than 7 sharps or flats, a
// mode other than major and minor) is passed over as if absent: the key
// before it stays; none is shown when it is the only one.
TEST(MusicInfoReader, KeySignatureOutsideTheRuleIsPassedOver)
{
    MusicInfo i = Read(FirstTrack({0x00, 0xFF, 0x59, 0x02, 0x02, 0x00, 0x00, 0xFF, 0x59, 0x02, 0x09, 0x00}));
    EXPECT_EQ(i.key, "D");
    EXPECT_FALSE(i.damage.empty());
    i = Read(FirstTrack({0x00, 0xFF, 0x59, 0x02, 0xF8, 0x01, 0x00, 0xFF, 0x59, 0x02, 0xF9, 0x01}));
    EXPECT_EQ(i.key, "Abm");
    i = Read(FirstTrack({0x00, 0xFF, 0x59, 0x02, 0x00, 0xFF}));
    EXPECT_EQ(i.key, "") << "mode 255 is no minor";
}

TEST(MusicInfoReader, LongTitlesAreReadWholeUpToTheFieldAndCutAtACharacterBoundary)
{
    // 200 bytes: a two-byte variable-length length.
    std::string name200(200, 'x');
    smfbuild::Track t;
    t.name(name200).tempoBpm(0, 100);
    MusicInfo i = Read(smfbuild::File(1, 480, {t}));
    EXPECT_EQ(i.title, name200);
    EXPECT_EQ(i.tempo, 100) << "the reading goes on after the name";

    // 254 ASCII bytes then a double-byte character: the character would
    // straddle the 255-byte limit, so it is left out whole.
    std::string jp = platform::Utf8ToCp932("ソナタ");
    ASSERT_EQ(jp.size(), 6u);
    std::string longTitle = std::string(254, 'a') + jp + std::string(5000, 'b');
    smfbuild::Track u;
    u.name(longTitle).key(0, 1, false);
    i = Read(smfbuild::File(1, 480, {u}));
    EXPECT_EQ(i.title, std::string(254, 'a'));
    EXPECT_EQ(i.key, "G") << "the rest of the long name is skipped, not parsed";
}

TEST(MusicInfoReader, TitlesLoseControlCharactersAndEndAtNul)
{
    smfbuild::Track t;
    t.name(std::string("Line\r\none\tx\0hidden", 18));
    EXPECT_EQ(Read(smfbuild::File(1, 480, {t})).title, "Line  one x");
    // An empty text leaves the title open for the next one.
    smfbuild::Track u;
    u.text(0, "").name(std::string("\0", 1)).text(0, "Third");
    EXPECT_EQ(Read(smfbuild::File(1, 480, {u})).title, "Third");
}

TEST(MusicInfoReader, ReadsBehindAMacBinaryHeader)
{
    smfbuild::Track t;
    t.name("Mac song").meter(0, 2, 2);
    Bytes smf = smfbuild::File(0, 96, {t});
    Bytes mac(128, 0);
    mac[1] = 8;
    std::memcpy(&mac[2], "song.mid", 8);
    mac.insert(mac.end(), smf.begin(), smf.end());
    MusicInfo i = Read(mac);
    EXPECT_EQ(i.title, "Mac song");
    EXPECT_EQ(i.denominator, 2);
}

TEST(MusicInfoReader, RunningStatusChannelMessagesAndExclusivesArePassedOver)
{
    // Note-on with running status, a program change (one data byte), a
    // pitch bend, a system exclusive of 130 bytes (two-byte length), then
    // the tempo and the name.
    Bytes ev = {0x00, 0x90, 60, 100, 0x10, 62, 100, 0x00, 0xC0, 5, 0x00, 0xD0, 40, 0x00, 0xE0, 0, 64,
                0x00, 0xF0, 0x81, 0x02};
    ev.insert(ev.end(), 129, 0x11);
    ev.push_back(0xF7);
    Bytes tail = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'};
    ev.insert(ev.end(), tail.begin(), tail.end());
    MusicInfo i = Read(FirstTrack(ev));
    EXPECT_EQ(i.tempo, 120);
    EXPECT_EQ(i.title, "Song");
}

TEST(MusicInfoReader, MetaEventsWithAnOddLengthAreSkippedWhole)
{
    // A tempo with length 4 and a key with length 3: their bytes must not
    // be read as events (0x2F would end the track, 0x90 would start a note).
    Bytes ev = {0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x2F, 0x00, 0xFF, 0x59, 0x03, 0x01, 0x00, 0x90,
                0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x01, 0x02, 'o', 'k'};
    MusicInfo i = Read(FirstTrack(ev));
    EXPECT_EQ(i.tempo, 60);
    EXPECT_EQ(i.key, "");
    EXPECT_EQ(i.title, "ok");
}

TEST(MusicInfoReader, ChunksOtherThanTracksAreSkippedByTheirLength)
{
    smfbuild::Track t;
    t.name("After XF").note(0, 0, 60, 100, 480);
    Bytes f = smfbuild::File(1, 480, {t});
    // An information chunk between the header and the track, holding bytes
    // that would look like a track if read as chunk ids.
    Bytes info = {'X', 'F', 'I', 'H', 0, 0, 0, 8, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
    f.insert(f.begin() + 14, info.begin(), info.end());
    EXPECT_EQ(Read(f).title, "After XF");
}

// A first track that names nothing leaves the title to the XF chunks,
// wherever they stand among the track chunks, by the engraver's rule: the
// first text or name there is the title, an XF song text ("XFln:") giving
// its song's name. A file of the XF layout (a "$Lyrc" cue anywhere in it, or
// an XF chunk) makes the first track's own song text one, before its cue too.
TEST(MusicInfoReader, XfChunksNameTheSongByTheEngraversRuleWhereverTheyStand)
{
    auto chunk = [](const smfbuild::Track& t, const char* id) {
        Bytes c = t.chunk();
        std::memcpy(c.data(), id, 4);
        return c;
    };
    smfbuild::Track plain, named, cued, uncued, cuedAfter;
    plain.note(0, 0, 60, 100, 480);
    named.name("Own").note(0, 0, 60, 100, 480);
    cued.meta(0, 0x07, "$Lyrc1:1:L1").text(0, "XFln:JP:Cued:Someone").note(0, 0, 60, 100, 480);
    uncued.text(0, "XFln:JP:Cued:Someone").note(0, 0, 60, 100, 480);
    cuedAfter.text(0, "XFln:JP:Cued:Someone").meta(0, 0x07, "$Lyrc1:1:L1").note(0, 0, 60, 100, 480);
    smfbuild::Track song, shortFirst, lyricsOnly;
    song.text(0, "XFln:JP:Song:Artist").lyric(0, "la");
    shortFirst.text(0, "XFln:").text(0, "XFln:EN:Late");
    lyricsOnly.lyric(0, "la");
    // An information chunk as XF files lead with: its header text first.
    smfbuild::Track information;
    information.text(0, "XFhd:2026:JP:Pop:::::").text(0, "XFln:JP:Headed:Artist");
    auto file = [](int format, std::vector<smfbuild::Track> tracks, const Bytes& xf, bool xfFirst) {
        Bytes f = smfbuild::File(format, 480, tracks);
        f.insert(xfFirst ? f.begin() + 14 : f.end(), xf.begin(), xf.end());
        return f;
    };
    const struct {
        const char* what;
        Bytes file;
        const char* title;
    } cases[] = {
        {"an XFKM after the last track", file(1, {plain, plain}, chunk(song, "XFKM"), false), "Song"},
        {"an XFKM before the track", file(0, {plain}, chunk(song, "XFKM"), true), "Song"},
        {"a first track named", file(1, {named}, chunk(song, "XFKM"), false), "Own"},
        {"a song text too short to name the song", file(0, {plain}, chunk(shortFirst, "XFKM"), false), "Late"},
        {"an XF chunk of lyrics alone", file(0, {plain}, chunk(lyricsOnly, "XFKM"), false), ""},
        {"a cued song text in the first track", file(0, {cued}, {}, false), "Cued"},
        {"an information chunk whose header text leads", file(0, {plain}, chunk(information, "XFIH"), true), "Headed"},
        {"a song text in the first track without a cue", file(0, {uncued}, {}, false), "XFln:JP:Cued:Someone"},
        {"a song text before its cue in the first track", file(0, {cuedAfter}, {}, false), "Cued"},
        {"a song text in the first track, an XF chunk after it", file(0, {uncued}, chunk(lyricsOnly, "XFKM"), false),
         "Cued"},
    };
    for (const auto& c : cases) {
        const MusicInfo info = Read(c.file);
        EXPECT_EQ(info.title, c.title) << c.what;
        EXPECT_EQ(info.damage, "") << c.what;
    }
}

TEST(MusicInfoReader, DamagedFilesKeepWhatWasFoundAndNeverOverrun)
{
    smfbuild::Track t;
    t.tempoBpm(0, 150).meter(0, 6, 8).name("Cut short").note(0, 0, 60, 100, 0).key(1, 4, false);
    Bytes f = smfbuild::File(1, 480, {t});
    // Every prefix of the file: no crash, values only ever those of the file.
    for (size_t n = 0; n <= f.size(); ++n) {
        MusicInfo i = ReadMusicInfo(f.data(), n);
        EXPECT_TRUE(i.tempo == 0 || i.tempo == 150);
        EXPECT_TRUE(i.title.empty() || i.title == "Cut short");
    }
    MusicInfo cut = ReadMusicInfo(f.data(), f.size() - 8); // the key is missing
    EXPECT_EQ(cut.tempo, 150);
    EXPECT_EQ(cut.numerator, 6);
    EXPECT_EQ(cut.title, "Cut short");
    EXPECT_EQ(cut.key, "");

    // A track chunk that claims more than the file holds, without an end of
    // track, and a length that never ends.
    Bytes bad = FirstTrack({0x00, 0xFF, 0x03, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(Read(bad).title, "");
    Bytes noHeader = {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Read(noHeader).tempo, 0);
    Bytes noTracks = FirstTrack({0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}, 0);
    EXPECT_EQ(Read(noTracks).tempo, 150) << "a header that counts no tracks hides none: the track is read";
}

// A key signature cut short after its first data byte, by the end of the
// file or by the end of its track chunk (another chunk following): the
// missing minor flag is not read as a flag, the key before it stays.
TEST(MusicInfoReader, AKeySignatureCutAfterItsFirstByteLeavesTheKeyBefore)
{
    const Bytes events = {0x00, 0x90, 0x3C, 0x40,             // a note
                          0x00, 0xFF, 0x59, 0x02, 0x02, 0x00, // D major
                          0x00, 0xFF, 0x59, 0x02, 0x04};      // E major or minor, the flag missing
    Bytes file = FirstTrack(events);
    file.resize(file.size() - 4); // the end of track goes, and the file ends after the 0x04
    EXPECT_EQ(Read(file).key, "D");

    // The chunk ends after the 0x04; the next chunk's bytes are not the flag.
    Bytes chunk = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0,
                   'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())};
    chunk.insert(chunk.end(), events.begin(), events.end());
    for (uint8_t next : {0x00, 0x01}) {
        Bytes f = chunk;
        f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 4, next, 0xFF, 0x2F, 0x00});
        EXPECT_EQ(Read(f).key, "D") << int(next);
    }
    // The same signature whole is read.
    Bytes whole = events;
    whole.push_back(0x01);
    EXPECT_EQ(Read(FirstTrack(whole)).key, "C#m");
}

TEST(MusicInfoReader, MutatedFilesNeverReadOutsideTheImage)
{
    smfbuild::Track t;
    t.name("Mutant").tempoBpm(0, 100).meter(0, 3, 4).key(0, -2, false).sysex(0, {0x41, 0x10, 0x42, 0xF7});
    t.note(0, 0, 60, 100, 120).control(10, 0, 7, 100).note(240, 0, 62, 90, 120);
    const Bytes base = smfbuild::File(1, 480, {t, smfbuild::Track().name("two")});
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        Bytes b = base;
        int changes = 1 + static_cast<int>(next() % 4);
        for (int c = 0; c < changes; ++c)
            b[next() % b.size()] = static_cast<uint8_t>(next());
        b.resize(b.size() - next() % 8);
        // Exactly sized copies, so that the sanitizer sees any overrun.
        std::vector<uint8_t> exact(b.begin(), b.end());
        MusicInfo i = ReadMusicInfo(exact.data(), exact.size());
        EXPECT_LE(i.title.size(), kTitleBytes);
        EXPECT_GE(i.tempo, 0);
        EXPECT_LE(i.tempo, kMaxFieldValue);
        EXPECT_LE(i.denominator, 1 << 14);
        EXPECT_LE(i.key.size(), 3u);
    }
}

// What the scan takes from each fault of the chunk and event layer: what
// was found before it, and the defaults only when the first track was read
// to its end.
TEST(MusicInfoReader, EachDamagedFileKeepsWhatPrecedesItsFault)
{
    auto dump = [](const smfdamage::Bytes& file) {
        const MusicInfo i = ReadMusicInfo(file.data(), file.size());
        return "title '" + i.title + "' key '" + i.key + "' metre " + std::to_string(i.numerator) + "/" +
               std::to_string(i.denominator) + " tempo " + std::to_string(i.tempo) +
               (i.damage.empty() ? "" : ": " + i.damage);
    };
    const std::vector<std::string> expected = {
        /* an intact file */
        "title '' key '' metre 4/4 tempo 120",
        /* a track chunk cut inside an event */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 13 bytes, the file holds 8).",
        /* a track chunk whose length runs past the end, its events whole */
        "title '' key '' metre 4/4 tempo 120: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 256 bytes, the file holds 13).",
        /* a track chunk of length 0xFFFFFFFF */
        "title '' key '' metre 4/4 tempo 120: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 4294967295 bytes, the file holds 13).",
        /* a delta time of five bytes */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 26 (tick 0): a delta time of more than four bytes.",
        /* an endless delta time */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 26 (tick 0): a delta time of more than four bytes.",
        /* a meta length of five bytes */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): a length of more than four bytes.",
        /* a sysex length of five bytes */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): a length of more than four bytes.",
        /* a delta time cut by the end of the chunk */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 26 (tick 0): an event runs past the end of the track.",
        /* a delta time and nothing after it (a track that lost nothing) */
        "title '' key '' metre 4/4 tempo 120",
        /* a meta event cut after its status */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track.",
        /* a meta event longer than its chunk */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track.",
        /* a sysex longer than its chunk */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): an event runs past the end of the track.",
        /* running status after a meta */
        "title 'a' key '' metre 4/4 tempo 120",
        /* running status after a sysex */
        "title '' key '' metre 4/4 tempo 120",
        /* a meta in running status after a meta: a data byte with no status */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 28 (tick 0): a data byte 51 with no status before it. No note of it can be read.",
        /* a data byte before any status */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 23 (tick 0): a data byte 3C with no status before it. No note of it can be read.",
        /* a system common status */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: track 0 cannot be read on from byte 27 (tick 0): status F2, whose length no MIDI file gives.",
        /* no track chunk: the events follow the header bare */
        "title '' key '' metre 0/0 tempo 0: This MIDI file is damaged: from byte 14 on it holds no MIDI data. No note of it can be read.",
        /* an unknown chunk before the track */
        "title '' key '' metre 4/4 tempo 120",
        /* an unknown chunk running past the end after the track */
        "title '' key '' metre 4/4 tempo 120: This MIDI file is damaged: its chunk \"JUNK\" at byte 35 runs past the end of the file; its header counts 2 tracks and it holds 1.",
        /* a track chunk header cut short */
        "title '' key '' metre 4/4 tempo 120: This MIDI file is damaged: it ends inside a chunk header at byte 35.",
    };
    smfdamage::ExpectResults(dump, expected);
}

// The scan takes its values from the header and the first track only, but
// it judges the file as every program of the suite judges it
// (common::JudgeSmf): a file the programs refuse, or read with parts left
// out, is marked damaged, and one they refuse gives no values.
TEST(MusicInfoReader, AFileTheProgramsRefuseOrCutIsMarkedDamaged)
{
    using smfdamage::Chunk;
    using smfdamage::Header;
    using smfdamage::Join;
    const Bytes notes = Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, smfdamage::kEnd});
    const Bytes track = Chunk("MTrk", notes);
    const Bytes smpte = Join({Header(1, 1, 0xE728), track});
    const Bytes noDivision = Join({Header(1, 1, 0), track});
    const Bytes conductor = Chunk("MTrk", Join({{0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g', 0x00, 0xFF, 0x51, 0x03,
                                                 0x0A, 0x2C, 0x2B},
                                                smfdamage::kEnd}));
    std::vector<smfdamage::DamagedFile> files = {
        {"format 2", Join({Header(1, 2), track})},
        {"a division in SMPTE frames", smpte},
        {"a division of 0", noDivision},
        {"a header of 5 bytes", Join({Chunk("MThd", {0, 1, 0, 1, 0x01}), track})},
        {"a header of 8 bytes", Join({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0, 0, 0}), track})},
        {"a chunk of another kind before the header", Join({Chunk("JUNK", {1, 2}), Header(1), track})},
        {"an F9 status after the first note",
         Join({Header(1), Chunk("MTrk", Join({smfdamage::kNoteOn, {0x00, 0xF9}, notes}))})},
        {"a status byte among a note's data",
         Join({Header(1), Chunk("MTrk", Join({smfdamage::kNoteOn, {0x00, 0x90, 0x3E, 0xC0, 0x01}, notes}))})},
        // Whole first tracks, the damage after them.
        {"a conductor track, then a track cut inside an event",
         Join({Header(2), conductor, Chunk("MTrk", Bytes(notes.begin(), notes.begin() + 7), 13)})},
        {"a conductor track, then notes with an F9 status",
         Join({Header(2), conductor, Chunk("MTrk", Join({smfdamage::kNoteOn, {0x00, 0xF9}, notes}))})},
        {"a conductor track, then no note anywhere", Join({Header(2), conductor, Chunk("MTrk", {0x00, 0xF9})})},
        {"a conductor track, then a key of -16", Join({Header(2), conductor,
                                                      Chunk("MTrk", Join({{0x00, 0xFF, 0x59, 0x02, 0xF0, 0x00}, notes}))})},
        {"a conductor track whose length runs into the next track",
         Join({Header(2), Chunk("MTrk", Bytes(conductor.begin() + 8, conductor.end()), 40), track})},
        {"an XF chunk holding a note", Join({Header(1, 0), track, Chunk("XFKM", notes)})},
    };
    for (smfdamage::DamagedFile& f : smfdamage::DamagedFiles())
        files.push_back(std::move(f));
    for (smfdamage::DamagedFile& f : smfdamage::CountedFiles())
        files.push_back(std::move(f));
    for (const smfdamage::DamagedFile& f : files) {
        SCOPED_TRACE(f.what);
        const common::SmfJudgement j = common::JudgeSmf(f.file.data(), f.file.size());
        const MusicInfo i = Read(f.file);
        EXPECT_EQ(!i.damage.empty(), j.refusal != common::SmfRefusal::None || j.leftOut()) << i.damage;
        if (j.refusal != common::SmfRefusal::None) {
            EXPECT_EQ(i.tempo, 0) << "nothing of a refused file is taken";
            EXPECT_EQ(i.title, "");
        }
    }
    // What a whole first track gives stays when the damage comes after it;
    // the words are the programs' own.
    const MusicInfo i = Read(Join({Header(2), conductor, Chunk("MTrk", Join({smfdamage::kNoteOn, {0x00, 0xF9}, notes}))}));
    EXPECT_EQ(i.title, "Song");
    EXPECT_EQ(i.tempo, 90);
    EXPECT_EQ(i.damage, "This MIDI file is damaged: track 1 cannot be read on from byte 54 (tick 0): status F9, whose "
                        "length no MIDI file gives.");
    const MusicInfo refused = Read(Join({Header(2), conductor, Chunk("MTrk", {0x00, 0xF9})}));
    EXPECT_EQ(refused.title, "");
    EXPECT_EQ(refused.damage, "This MIDI file is damaged: track 1 cannot be read on from byte 50 (tick 0): status F9, "
                              "whose length no MIDI file gives. No note of it can be read.");
}

// The first track chunk is read whatever count the header gives: one that
// counts none hides no track.
TEST(MusicInfoReader, TheFirstTrackChunkIsReadWhateverTheHeaderCounts)
{
    auto dump = [](const smfdamage::Bytes& file) {
        const MusicInfo i = ReadMusicInfo(file.data(), file.size());
        return "title '" + i.title + "' metre " + std::to_string(i.numerator) + "/" + std::to_string(i.denominator) +
               " tempo " + std::to_string(i.tempo);
    };
    const std::vector<std::string> expected = {
        /* a header counting 2 with tracks A and B */
        "title 'A' metre 4/4 tempo 120",
        /* a header counting 1 with tracks A and B */
        "title 'A' metre 4/4 tempo 120",
        /* a header counting 0 with tracks A and B */
        "title 'A' metre 4/4 tempo 120",
        /* a format-0 header counting 1 with tracks A and B */
        "title 'A' metre 4/4 tempo 120",
        /* a header counting 3 with tracks A and B */
        "title 'A' metre 4/4 tempo 120",
        /* a header counting 1 with track A, then bytes that are no chunk */
        "title 'A' metre 4/4 tempo 120",
        /* a track chunk of 0 bytes between A and B */
        "title 'A' metre 4/4 tempo 120",
        /* a track chunk of 1 byte between A and B */
        "title 'A' metre 4/4 tempo 120",
    };
    smfdamage::ExpectResults(dump, expected, smfdamage::CountedFiles());
}
