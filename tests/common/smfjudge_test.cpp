// The one rule by which every program judges a damaged MIDI file: what it
// refuses, how far each track is read, and what is said to be left out.
#include "common/smfjudge.h"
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
    static const char* const refusals[] = {"",         "not smf", "header cut", "header length",
                                           "format",   "division", "nothing read"};
    std::string out = j.refusal != SmfRefusal::None ? std::string("refused: ") + refusals[static_cast<int>(j.refusal)]
                      : j.leftOut()                 ? "left out"
                                                    : "whole";
    for (const SmfTrackJudgement& t : j.tracks)
        out += " | " + std::to_string(t.number) + ": " + std::to_string(t.readable) + "/" + std::to_string(t.length) +
               " notes " + std::to_string(t.notes);
    for (const std::string& clause : SmfLossClauses(j))
        out += " | " + clause;
    return out;
}

} // namespace

TEST(SmfJudge, EachDamageIsRefusedLeftOutOrWhole)
{
    using smfdamage::kEnd;
    using smfdamage::kNoteOffAt480;
    using smfdamage::kNoteOn;
    const Bytes whole = Join({kNoteOn, kNoteOffAt480, kEnd}); // 13 bytes
    struct Case {
        const char* what;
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
         "left out | 0: 13/13 notes 1 | its chunk \"XFIH\" at byte 35 runs past the end of the file"},
        {"behind a 128-byte file header", Join({Bytes(128, 0), Header(1), Chunk("MTrk", whole)}),
         "whole | 0: 13/13 notes 1"},
        {"format 2", Join({Header(1, 2), Chunk("MTrk", whole)}), "refused: format"},
        {"SMPTE time", [&] { Bytes b = Join({Header(1), Chunk("MTrk", whole)}); b[12] = 0xE7; return b; }(),
         "refused: division"},
        {"a header of 8 bytes", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 1, 1, 0xE0, 0, 0}, "refused: header length"},
        {"a header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "refused: header cut"},
        {"no header", Bytes{'R', 'I', 'F', 'F'}, "refused: not smf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Judged(c.file), c.judged) << c.what;
}
