// The one rule by which every program judges a damaged MIDI file: what it
// refuses, how far each track is read, and what is said to be left out.
#include "common/smfjudge.h"
#include "common/smfmeta.h"
#include "smfdamage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace common;
using smfdamage::Bytes;
using smfdamage::Chunk;
using smfdamage::Header;
using smfdamage::Join;

namespace {

// The judgement as one line: the verdict, each track (its readable bytes of
// those there, its notes), then each clause said.
std::string Judged(const Bytes& file)
{
    const Bytes exact(file); // an exact copy: the sanitizer sees any read past the end
    const SmfJudgement j = JudgeSmf(exact.data(), exact.size());
    // Indexed by the numeric value of SmfRefusal, so these words must stay in the order of its
    // enumerators, with slot 0 standing for None.
    static const char* const refusals[] = {"",         "not smf", "header cut", "header length",
                                           "format",   "division", "nothing read"};
    // A refusal outranks everything, and otherwise leftOut() picks "left out" over "whole"; tracks
    // and clauses are appended after any verdict, and the header refusals below leave them empty.
    std::string out = j.refusal != SmfRefusal::None ? std::string("refused: ") + refusals[static_cast<int>(j.refusal)]
                      : j.leftOut()                 ? "left out"
                                                    : "whole";
    // readable counts the bytes a reader gets through; length is the span the judgement gives the
    // track, which is at most what the file holds (7 for a chunk that claims 13) and may stop at
    // the track's end event.
    for (const SmfTrackJudgement& t : j.tracks)
        out += " | " + std::to_string(t.number) + ": " + std::to_string(t.readable) + "/" + std::to_string(t.length) +
               " notes " + std::to_string(t.notes);
    // XF chunks are listed apart from the numbered tracks, under their four-letter id, with no
    // note count.
    for (const SmfTrackJudgement& t : j.xf)
        out += std::string(" | ") + t.id + ": " + std::to_string(t.readable) + "/" + std::to_string(t.length);
    // All loss clauses come before all skip clauses, so the expected strings keep that order.
    for (const std::string& clause : SmfLossClauses(j))
        out += " | " + clause;
    for (const std::string& clause : SmfSkipClauses(j))
        out += " | " + clause;
    return out;
}

} // namespace

// Offsets in the expected texts count from the start of the file. Header(1) takes 14 bytes and
// each chunk head 8, so the first track's data begins at byte 22 and the next chunk at 22 + 13 =
// 35. The cases show kNoteOn is 4 bytes, kNoteOffAt480 5 (its delta 83 60 is 3*128 + 96 = 480
// ticks) and kEnd 4.
TEST(SmfJudge, EachDamageIsRefusedLeftOutOrWhole)
{
    using smfdamage::kEnd;
    using smfdamage::kNoteOffAt480;
    using smfdamage::kNoteOn;
    const Bytes whole = Join({kNoteOn, kNoteOffAt480, kEnd}); // 13 bytes
    struct Case {
        const char* what;
        // Header takes the track count, then optionally the format and the division; Chunk takes
        // an id, its data and optionally a length field that differs from the data's size.
        Bytes file;
        const char* judged;
    } cases[] = {
        {"a whole file", Join({Header(1), Chunk("MTrk", whole)}), "whole | 0: 13/13 notes 1"},
        {"bytes after the end of the track inside its chunk", Join({Header(1), Chunk("MTrk", Join({whole, {1, 2}}))}),
         "whole | 0: 13/15 notes 1"},
        {"zero bytes padding the file out", Join({Header(1), Chunk("MTrk", whole), Bytes(64, 0)}),
         "whole | 0: 13/13 notes 1"},
        {"a length field that ends before the notes", Join({Header(1), Chunk("MTrk", whole, 4)}),
         "left out | 0: 4/4 notes 1 | from byte 26 on it holds no MIDI data"},
        {"a chunk of length 0 before the notes", Join({Header(1), Chunk("MTrk", {}, 0), whole}),
         "refused: nothing read | 0: 0/0 notes 0 | from byte 22 on it holds no MIDI data"},
        {"a file cut inside its chunk", Join({Header(1), Chunk("MTrk", Bytes(whole.begin(), whole.begin() + 7), 13)}),
         "left out | 0: 6/7 notes 1 | track 0 runs past the end of the file (its chunk gives 13 bytes, the file "
         "holds 7)"},
        // The delta time of the event that cannot be read is kept: what
        // sounds there sounds up to it.
        {"an F9 status", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x83, 0x60, 0xF9}, kNoteOffAt480, kEnd}))}),
         "left out | 0: 6/16 notes 1 | track 0 cannot be read on from byte 28 (tick 480): status F9, whose length no "
         "MIDI file gives"},
        {"a status byte among a message's data", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0x90, 0x3E, 0x90}}))}),
         "left out | 0: 5/8 notes 1 | track 0 cannot be read on from byte 27 (tick 0): a message 90 whose data holds a "
         "status byte"},
        {"a second track with a delta time of five bytes",
         Join({Header(2), Chunk("MTrk", whole), Chunk("MTrk", Join({kNoteOn, {0x80, 0x80, 0x80, 0x80, 0x01}, kEnd}))}),
         "left out | 0: 13/13 notes 1 | 1: 4/13 notes 1 | track 1 cannot be read on from byte 47 (tick 0): a delta "
         "time of more than four bytes"},
        {"a header that counts more tracks than there are", Join({Header(3), Chunk("MTrk", whole)}),
         "left out | 0: 13/13 notes 1 | its header counts 3 tracks and it holds 1"},
        {"the start of a chunk header at the end", Join({Header(1), Chunk("MTrk", whole), {'M', 'T'}}),
         "left out | 0: 13/13 notes 1 | it ends inside a chunk header at byte 35"},
        {"a chunk of another kind running past the end", Join({Header(1), Chunk("MTrk", whole), Chunk("XFIH", {1}, 9)}),
         "left out | 0: 13/13 notes 1 | XFIH: 1/1 | its chunk \"XFIH\" at byte 35 runs past the end of the file"},
        {"behind a 128-byte file header", Join({Bytes(128, 0), Header(1), Chunk("MTrk", whole)}),
         "whole | 0: 13/13 notes 1"},
        {"format 2", Join({Header(1, 2), Chunk("MTrk", whole)}), "refused: format"},
        {"SMPTE time", Join({Header(1, 1, 0xE7E0), Chunk("MTrk", whole)}),
         "refused: division"},
        {"a header of 5 bytes", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 1, 0, 1, 1, 0xE0}, "refused: header length"},
        {"a header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "refused: header cut"},
        {"no header", Bytes{'R', 'I', 'F', 'F'}, "refused: not smf"},
    };
    // In the F9 case the reader gets through kNoteOn (4 bytes) and the delta 83 60 (2), so 6 bytes
    // are readable and it stops at 22 + 6 = byte 28 at tick 480. A stray 90 after a delta of 00
    // likewise gives 5/8 and byte 27. The second track of the five-byte delta starts its data at
    // 14 + 21 + 8 = 43, so it stops after kNoteOn at byte 47. A length field of 4 leaves bytes
    // from 22 + 4 = 26 on unread.
    for (const Case& c : cases)
        EXPECT_EQ(Judged(c.file), c.judged) << c.what;
}

// A header longer than 6 bytes is read, its bytes past the six known passed
// over, as the format asks; one that runs past the end is cut short.
TEST(SmfJudge, ALongHeaderIsReadAndItsExtraBytesPassedOver)
{
    const Bytes track = Chunk("MTrk", Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, smfdamage::kEnd}));
    struct Case {
        const char* what;
        Bytes file;
        const char* judged;
    } cases[] = {
        {"a header of 10 bytes", Join({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0, 9, 9, 9, 9}), track}),
         "whole | 0: 13/13 notes 1"},
        {"a header of 8 bytes holding 'MTrk'", Join({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0, 'M', 'T'}), track}),
         "whole | 0: 13/13 notes 1"},
        {"a header of 100 bytes in a file of 35", Join({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0}, 100), track}),
         "refused: header cut"},
    };
    // The six known fields 00 01, 00 01, 01 E0 give format 1, one track and 480 ticks per quarter
    // note. The 10-byte header's last 4 bytes are skipped, and in the 8-byte header the trailing
    // 'M','T' are not taken for the start of a chunk.
    for (const Case& c : cases)
        EXPECT_EQ(Judged(c.file), c.judged) << c.what;
    // The length field claims 100 bytes, so the header with its 8-byte head would span 108, while
    // the whole file is 14 + 21 = 35 bytes.
    Bytes cut = Join({Chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0}, 100), track});
    EXPECT_EQ(SmfRefusalText(JudgeSmf(cut.data(), cut.size())),
              "The header of this MIDI file is cut short: the file holds 35 of its 108 bytes.");
}

// A track chunk whose length runs past its end event into the next chunk
// (a few bytes too long, or past the end of the file) is read to its end and
// the file read on from the chunk after that event; a length that ends on a
// track chunk is followed, whatever lies between.
TEST(SmfJudge, ALengthThatRunsIntoTheNextChunkIsReadOnFromThere)
{
    using smfdamage::kEnd;
    const Bytes conductor = Join({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEnd}); // 11 bytes, no note
    const Bytes notes = Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, kEnd});   // 13 bytes
    const Bytes second = Chunk("MTrk", notes);
    struct Case {
        const char* what;
        Bytes file;
        const char* judged;
    } cases[] = {
        {"a first track 3 bytes too long", Join({Header(2), Chunk("MTrk", conductor, 14), second}),
         "left out | 0: 11/11 notes 0 | 1: 13/13 notes 1 | the chunk of track 0 gives 14 bytes, which run past the "
         "track's end into the next chunk at byte 33: the file is read on from there"},
        {"a first track 20 bytes too long", Join({Header(2), Chunk("MTrk", conductor, 31), second, second}),
         "left out | 0: 11/11 notes 0 | 1: 13/13 notes 1 | 2: 13/13 notes 1 | the chunk of track 0 gives 31 bytes, "
         "which run past the track's end into the next chunk at byte 33: the file is read on from there"},
        {"a first track running past the end of the file", Join({Header(2), Chunk("MTrk", conductor, 0x10000), second}),
         "left out | 0: 11/11 notes 0 | 1: 13/13 notes 1 | the chunk of track 0 gives 65536 bytes, which run past "
         "the track's end into the next chunk at byte 33: the file is read on from there"},
        {"a last track too long: nothing follows its end", Join({Header(2), second, Chunk("MTrk", notes, 16)}),
         "left out | 0: 13/13 notes 1 | 1: 13/13 notes 1 | track 1 runs past the end of the file (its chunk gives 16 "
         "bytes, the file holds 13)"},
        {"a length that ends on a track chunk", Join({Header(2), Chunk("MTrk", Join({notes, second}), 34), second}),
         "whole | 0: 13/34 notes 1 | 1: 13/13 notes 1"},
        {"a too long track before an XF chunk",
         Join({Header(1), Chunk("MTrk", notes, 15), Chunk("XFKM", {0x00, 0xFF, 0x05, 0x01, 'a'})}),
         "left out | 0: 13/13 notes 1 | XFKM: 5/5 | the chunk of track 0 gives 15 bytes, which run past the "
         "track's end into the next chunk at byte 35: the file is read on from there"},
    };
    // Track 0's data runs from byte 22 to its end event at 22 + 11 = 33, where every "read on"
    // clause points, whatever the chunk gives (14, 31 or 65536). A length of 31 ends at 53, inside
    // the next chunk, which starts at 33 and holds bytes up to 53. A length of 34 ends at 22 + 34
    // = 56, exactly where a track chunk begins, so what lies between is passed over and the
    // judgement stays whole. In the XF case track 0 stops at 22 + 13 = 35.
    for (const Case& c : cases)
        EXPECT_EQ(Judged(c.file), c.judged) << c.what;
}

// Meta events whose length or value no reader takes are left out where they
// stand, each program saying the first and how many more.
TEST(SmfJudge, MetaEventsOfLengthsOrValuesNoReaderTakesAreLeftOut)
{
    using smfdamage::kEnd;
    const Bytes notes = Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, kEnd});
    // Each probe meta follows a one-byte delta of 0, so it starts at byte 22 + 1 = 23, the byte
    // every clause names.
    auto with = [&](const Bytes& meta) { return Join({Header(1), Chunk("MTrk", Join({{0x00}, meta, notes}))}); };
    // Tempos become quarter notes a minute as 60000000 divided by the microseconds: 1831 (00 07
    // 27) gives 32769, above 32767, and 1832 gives 32751. The key's first byte is signed, so F0 is
    // -16 and F9 is -7. The metre's second byte is a power of two, so 89 gives 2^137, 00 gives 1
    // and 07 gives 128, while 01 (2) and 06 (64) pass.
    struct Case {
        const char* what;
        Bytes meta; // FF, type, length, data
        const char* said; // nullptr: whole
    } cases[] = {
        {"a key of -16 sharps", {0xFF, 0x59, 0x02, 0xF0, 0x00}, "a key signature of -16 sharps, which names no key"},
        {"a key of 8 sharps", {0xFF, 0x59, 0x02, 0x08, 0x00}, "a key signature of 8 sharps, which names no key"},
        {"a key of 7 flats in minor", {0xFF, 0x59, 0x02, 0xF9, 0x01}, nullptr},
        {"a key in mode 255", {0xFF, 0x59, 0x02, 0xFF, 0xFF}, "a key signature of mode 255, neither major nor minor"},
        {"a key of 3 bytes", {0xFF, 0x59, 0x03, 0x00, 0x00, 0x00}, "a key signature of 3 bytes instead of 2"},
        {"a tempo of 1 microsecond", {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01},
         "a tempo of 60000000 quarter notes a minute, faster than 32767"},
        {"a tempo of 1831 microseconds (32769 a minute)", {0xFF, 0x51, 0x03, 0x00, 0x07, 0x27},
         "a tempo of 32769 quarter notes a minute, faster than 32767"},
        {"a tempo of 1832 microseconds (32751 a minute)", {0xFF, 0x51, 0x03, 0x00, 0x07, 0x28}, nullptr},
        {"a tempo of 0 (counts as 120)", {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, nullptr},
        {"a tempo of 2 bytes", {0xFF, 0x51, 0x02, 0x07, 0xA1}, "a tempo of 2 bytes instead of 3"},
        {"a metre 2/2^137", {0xFF, 0x58, 0x04, 0x02, 0x89, 0x18, 0x08}, "a time signature 2/2^137, which no score holds"},
        {"a metre 0/4", {0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08}, "a time signature 0/4, which no score holds"},
        {"a metre 4/1", {0xFF, 0x58, 0x04, 0x04, 0x00, 0x18, 0x08}, "a time signature 4/1, which no score holds"},
        {"a metre 3/128", {0xFF, 0x58, 0x04, 0x03, 0x07, 0x18, 0x08}, "a time signature 3/128, which no score holds"},
        {"a metre 2/2", {0xFF, 0x58, 0x04, 0x02, 0x01, 0x18, 0x08}, nullptr},
        {"a metre 9/64", {0xFF, 0x58, 0x04, 0x09, 0x06, 0x18, 0x08}, nullptr},
        {"a metre of 5 bytes", {0xFF, 0x58, 0x05, 0x04, 0x02, 0x18, 0x08, 0x00},
         "a time signature of 5 bytes instead of 4"},
        {"a channel prefix of 16", {0xFF, 0x20, 0x01, 0x10}, "a channel prefix of 16, which names no channel"},
        {"a channel prefix of 2 bytes", {0xFF, 0x20, 0x02, 0x00, 0x00}, "a channel prefix of 2 bytes instead of 1"},
        {"a port of 0 bytes", {0xFF, 0x21, 0x00}, "a port prefix of 0 bytes instead of 1"},
        {"an SMPTE offset of 4 bytes", {0xFF, 0x54, 0x04, 0, 0, 0, 0}, "a SMPTE offset of 4 bytes instead of 5"},
        {"an end of track with a byte", {0xFF, 0x2F, 0x01, 0x00}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = with(c.meta);
        const SmfJudgement j = JudgeSmf(file.data(), file.size());
        EXPECT_EQ(j.refusal, SmfRefusal::None);
        const std::vector<std::string> said = SmfSkipClauses(j);
        // A case that passes must leave no bad-meta count and no skip clause.
        if (!c.said) {
            EXPECT_EQ(j.badMetas, 0);
            EXPECT_TRUE(said.empty());
            continue;
        }
        // One bad meta makes the file left out, never refused.
        EXPECT_TRUE(j.leftOut());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "at tick 0 (byte 23) track 0 has " + std::string(c.said) + ": it is left out");
    }
    // The first is named, the others counted; an XF chunk is named by its id.
    const Bytes two = Join({Header(1), Chunk("MTrk", Join({{0x00, 0xFF, 0x59, 0x02, 0xF0, 0x00},
                                                          {0x83, 0x60, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}, notes})),
                            Chunk("XFIH", {0x00, 0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08})});
    // The track holds 6 + 8 + 13 = 27 bytes, with a bad key at tick 0 and a bad tempo at tick 480,
    // and the XF chunk holds a 0/4 metre. The first of the three is named and the other 2 counted.
    EXPECT_EQ(Judged(two), "left out | 0: 27/27 notes 1 | XFIH: 8/8 | at tick 0 (byte 23) track 0 has a key signature "
                           "of -16 sharps, which names no key: it is left out | 2 more meta events of a length or value "
                           "no reader takes are left out");
    const Bytes inXf = Join({Header(1), Chunk("MTrk", notes), Chunk("XFIH", {0x00, 0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08})});
    // The XF chunk starts at 14 + 21 = byte 35, its data at 43, and its meta, after the one-byte
    // delta, at 44.
    EXPECT_EQ(Judged(inXf), "left out | 0: 13/13 notes 1 | XFIH: 8/8 | at tick 0 (byte 44) its chunk \"XFIH\" at "
                            "byte 35 has a time signature 0/4, which no score holds: it is left out");
}

// An XF chunk holds texts: the notes and exclusives in it are left out by
// every reader (said), its texts read; damage in it is said as in a track.
TEST(SmfJudge, AnXfChunkHoldsTextsOnly)
{
    const Bytes notes = Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, smfdamage::kEnd});
    const Bytes lyric{0x00, 0xFF, 0x05, 0x01, 'a'};
    // Byte positions name the status after a delta: in the note-and-lyric chunk the data starts at
    // 35 + 8 = 43 and kNoteOn's status sits at 44. The note off behind the lyric is the second
    // foreign event, in 4 + 5 + 5 = 14 bytes. The cut lyric claims 9 bytes but holds 1, so 5 + 1 =
    // 6 of 10 are read, stopping at 43 + 6 = 49. With only kEnd in the track, notes in the XF
    // chunk do not count and nothing is read.
    struct Case {
        const char* what;
        Bytes file;
        const char* judged;
    } cases[] = {
        {"texts only", Join({Header(1, 0), Chunk("MTrk", notes), Chunk("XFKM", Join({lyric, smfdamage::kEnd}))}),
         "whole | 0: 13/13 notes 1 | XFKM: 9/9"},
        {"a note and a lyric",
         Join({Header(1, 0), Chunk("MTrk", notes), Chunk("XFKM", Join({smfdamage::kNoteOn, lyric, smfdamage::kNoteOffAt480}))}),
         "left out | 0: 13/13 notes 1 | XFKM: 14/14 | its chunk \"XFKM\" at byte 35 holds notes or other events that "
         "such a chunk does not hold (2 of them, the first at byte 44): they are left out"},
        {"an exclusive", Join({Header(1, 0), Chunk("MTrk", notes), Chunk("XFIH", {0x00, 0xF0, 0x01, 0xF7})}),
         "left out | 0: 13/13 notes 1 | XFIH: 4/4 | its chunk \"XFIH\" at byte 35 holds notes or other events that "
         "such a chunk does not hold (1 of them, the first at byte 44): they are left out"},
        {"an event cut short",
         Join({Header(1, 0), Chunk("MTrk", notes), Chunk("XFKM", Join({lyric, {0x00, 0xFF, 0x05, 0x09, 'b'}}))}),
         "left out | 0: 13/13 notes 1 | XFKM: 6/10 | its chunk \"XFKM\" at byte 35 cannot be read on from byte 49 "
         "(tick 0): an event runs past the end of the track"},
        {"no notes but in the XF chunk", Join({Header(1, 0), Chunk("MTrk", smfdamage::kEnd), Chunk("XFKM", notes)}),
         "refused: nothing read | 0: 4/4 notes 0 | XFKM: 13/13 | its chunk \"XFKM\" at byte 26 holds notes or other "
         "events that such a chunk does not hold (2 of them, the first at byte 35): they are left out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Judged(c.file), c.judged) << c.what;
}

// XF chunks are found wherever they stand among the track chunks, in the
// order of the file, and number no track: the tracks around them keep their
// numbers, so every reader takes the same texts and the same tracks.
TEST(SmfJudge, XfChunksAreFoundWhereverTheyStandAndNumberNoTrack)
{
    const Bytes track = Chunk("MTrk", Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, smfdamage::kEnd}));
    const Bytes xfih = Chunk("XFIH", {0x00, 0xFF, 0x01, 0x04, 'X', 'F', 'h', 'd', 0x00, 0xFF, 0x2F, 0x00});
    const Bytes xfkm = Chunk("XFKM", {0x00, 0xFF, 0x05, 0x02, 'l', 'a', 0x00, 0xFF, 0x2F, 0x00});
    const struct {
        Bytes file;
        const char* order;
    } cases[] = {
        {Join({Header(2), xfih, xfkm, track, track}), "XFIH XFKM 0 1 "},
        {Join({Header(2), track, xfih, track, xfkm}), "0 XFIH 1 XFKM "},
        {Join({Header(2), track, track, xfih, xfkm}), "0 1 XFIH XFKM "},
    };
    // Wherever the XF chunks stand, the judgement lists the same tracks and chunks, so only
    // chunksInOrder shows the file's order.
    for (const auto& c : cases) {
        EXPECT_EQ(Judged(c.file), "whole | 0: 13/13 notes 1 | 1: 13/13 notes 1 | XFIH: 12/12 | XFKM: 10/10");
        const SmfJudgement j = JudgeSmf(c.file.data(), c.file.size());
        std::string order;
        // chunksInOrder interleaves tracks and XF chunks; an XF chunk is printed from the four
        // bytes of its id, a track by its number.
        for (const SmfTrackJudgement* chunk : j.chunksInOrder())
            order += (chunk->xf() ? std::string(chunk->id, 4) : std::to_string(chunk->number)) + " ";
        EXPECT_EQ(order, c.order);
    }
}

// The song's name an XF song text gives, which the engraver and the music
// database take as the title.
TEST(SmfXfSongName, NamesTheSongFromItsNinthCharacterToTheNextColon)
{
    // The name runs from index 8, past "XFln:" and a two-letter code with its colon, up to the
    // next colon or the end.
    EXPECT_EQ(common::SmfXfSongName("XFln:JP:Song:Artist:Lyricist"), "Song");
    EXPECT_EQ(common::SmfXfSongName("XFln:EN:Song"), "Song");
    EXPECT_EQ(common::SmfXfSongName("XFln:JP:"), "");
    // An empty name and a text too short for one both give an empty string; only a text not
    // starting with "XFln:" in that exact case gives no value.
    EXPECT_EQ(common::SmfXfSongName("XFln:JP"), "") << "too short to hold a name";
    EXPECT_EQ(common::SmfXfSongName("XFhd:2026:JP"), std::nullopt);
    EXPECT_EQ(common::SmfXfSongName("xfln:JP:Song"), std::nullopt);
    const uint8_t cue[] = {'$', 'L', 'y', 'r', 'c', '1'};
    EXPECT_TRUE(common::SmfIsXfCue(cue, 6));
    // The same six bytes given with a length of 5 are only "$Lyrc", which is not taken as a cue.
    EXPECT_FALSE(common::SmfIsXfCue(cue, 5)) << "a cue of \"$Lyrc\" alone";
}

// Every refusal in words, with its numbers: a division of 0 is no SMPTE time.
TEST(SmfJudge, EachRefusalSaysWhyWithItsNumbers)
{
    const Bytes track = Chunk("MTrk", Join({smfdamage::kNoteOn, smfdamage::kNoteOffAt480, smfdamage::kEnd}));
    auto division = [&](uint16_t value) { return Join({Header(1, 1, value), track}); };
    // 0xE728 has its top bit set, so it is SMPTE time: its high byte E7 read as signed is -25,
    // giving 25 frames, and its low byte 28 gives 40 ticks a frame. A division of 0 has the top
    // bit clear and is refused as ticks per quarter note. A 6-byte file cut inside its length
    // field is measured against the 14 bytes of a minimal header.
    struct Case {
        const char* what;
        Bytes file;
        const char* said;
    } cases[] = {
        {"an empty file", {}, "The file is empty."},
        {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4}, "This is NOT standard MIDI file. It does not begin with \"MThd\"."},
        {"a header cut inside its length", Bytes{'M', 'T', 'h', 'd', 0, 0}, "The header of this MIDI file is cut short: the file holds 6 of its 14 bytes."},
        {"a header of 5 bytes", Join({Chunk("MThd", {0, 1, 0, 1, 1}), track}),
         "The header of this MIDI file is 5 bytes long; a header holds at least 6."},
        {"format 2", Join({Header(1, 2), track}), "This MIDI file is of format 2; only formats 0 and 1 can be read."},
        {"25 frames of 40 ticks", division(0xE728),
         "This MIDI file counts its time in SMPTE frames (25 frames a second, 40 ticks a frame); only files that count "
         "ticks per quarter note can be read."},
        {"a division of 0", division(0), "This MIDI file has a time division of 0 ticks per quarter note; it cannot be read."},
        {"no note", Join({Header(1), Chunk("MTrk", {}, 0), smfdamage::kNoteOn}),
         "This MIDI file is damaged and no note of it can be read."},
    };
    for (const Case& c : cases) {
        const SmfJudgement j = JudgeSmf(c.file.data(), c.file.size());
        EXPECT_EQ(SmfRefusalText(j), c.said) << c.what;
    }
}

// Whether a file follows the XF layout is judged of the whole file, before
// any reader walks it: an XF chunk anywhere, or a "$Lyrc" cue point in any
// chunk a reader reads, wherever it stands among the texts (a song text
// "XFln:" before the cue names the song all the same).
TEST(SmfJudge, TheXfLayoutIsJudgedOfTheWholeFile)
{
    using smfdamage::kEnd;
    using smfdamage::kNoteOffAt480;
    using smfdamage::kNoteOn;
    // Builds a meta event at delta 0 whose length byte is the text's size cast to one byte, which
    // holds only for texts under 256 characters.
    auto meta = [](uint8_t type, const std::string& text) {
        Bytes e{0x00, 0xFF, type, static_cast<uint8_t>(text.size())};
        e.insert(e.end(), text.begin(), text.end());
        return e;
    };
    const Bytes notes = Chunk("MTrk", Join({kNoteOn, kNoteOffAt480, kEnd}));
    const Bytes songText = meta(0x01, "XFln:L1:Morning Song:Composer");
    const Bytes cue = meta(0x07, "$Lyrc1:1:L1");
    // Only a cue a reader reaches counts: one behind an F9, which stops the track, or behind the
    // track's end event, is not seen, and "$Lyrc" with nothing after it is no cue. Type 07 is a
    // cue point and type 01 a text event, as the MIDI file meta types go; an XF chunk alone sets
    // the layout, even with no cue.
    struct Case {
        const char* what;
        Bytes file;
        bool xf;
    } cases[] = {
        {"no cue and no XF chunk", Join({Header(2), Chunk("MTrk", Join({songText, kEnd})), notes}), false},
        {"a cue after the song text of the first track",
         Join({Header(2), Chunk("MTrk", Join({songText, cue, kEnd})), notes}), true},
        {"a cue in the last track", Join({Header(2), notes, Chunk("MTrk", Join({cue, kNoteOn, kNoteOffAt480, kEnd}))}),
         true},
        {"an XF chunk before the first track", Join({Header(1), Chunk("XFIH", Join({songText, kEnd})), notes}), true},
        {"an XF chunk after the last track", Join({Header(1), notes, Chunk("XFKM", Join({meta(0x05, "la"), kEnd}))}),
         true},
        {"a cue of \"$Lyrc\" alone", Join({Header(2), Chunk("MTrk", Join({meta(0x07, "$Lyrc"), kEnd})), notes}), false},
        {"a cue behind an event no reader reads on from",
         Join({Header(2), notes, Chunk("MTrk", Join({kNoteOn, {0x00, 0xF9}, cue, kEnd}))}), false},
        {"a cue behind the end of its track", Join({Header(2), Chunk("MTrk", Join({kEnd, cue})), notes}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JudgeSmf(c.file.data(), c.file.size()).xfLayout, c.xf);
    }
}
