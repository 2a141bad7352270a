// The settings text follows an edit of the song's tracks: each record stays
// with its track, a staff row goes with the last track on it and the rows
// behind it (their texts and part digits) move up, copies and new tracks
// come on rows of their own, and nothing else of the text changes.
#include "engine/read/textfollow.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testutil::J;

namespace {

using Origin = TrackRecordOrigin;

// Builds the origin of a record kept from old record `from`. With C, F and B it spells each entry
// of an edit's list: one entry per new record, in new order. In the first case the list K(0),
// K(1), K(3), K(4) drops old record 2, the line "Track 2".
Origin K(int from)
{
    return {Origin::Kept, from};
}
// A record copied from old record `from`. In the copy case C(3) gets a row of its own behind the
// last one, and so does C(1), even though its source shares a row.
Origin C(int from)
{
    return {Origin::Copied, from};
}
// F is a record new to the song, and B is a blank record in the case where the conductor goes.
// Neither has an old record, so both carry -1.
const Origin F{Origin::Fresh, -1};
const Origin B{Origin::Blank, -1};

// A part line for rows given as "0110": the 64 digits the writer writes.
std::string Part(const std::string& digits)
{
    // Pads with '0' to the 64 digits, where digit i belongs to row i, so `digits` must be no
    // longer than 64. For example, Part("011") is "Part 011" followed by 61 zeros. In the first
    // case the deleted row's digit goes and the digits behind it move up, so "0111" becomes "011".
    return "Part " + digits + std::string(64 - digits.size(), '0');
}

} // namespace

// In every case the edit's first value matches the old record count, conductor included: five for
// a conductor and four tracks. Its flag is set only in the case where the first track held notes.
TEST(TrackSettingsFollow, EachRecordStaysWithItsTrack)
{
    struct Case {
        const char* what;
        // Both the text and the expected text pass through J before the call, so the two are
        // compared in the form J gives. The comparison is byte for byte, including line ends, the
        // 0x1A end mark and anything after it.
        std::string text; // UTF-8
        TrackRecordEdit edit;
        std::string expected;
    } cases[] = {
        {"a middle track deleted: its line, its row and the row's texts go; the rows behind move up",
         "Title [Song]\r\n"
         "Track 1 1段目 1stName[Low] ヘ音記号\r\n"
         "Track 2 2段目 1stName[Mid] ハ音記号\r\n"
         "Track 3 3段目 1stName[High]\r\n"
         "Track 4 4段目 1stName[Top] 8va\r\n"
         "Words\t2段目\t1[mid] \r\n"
         "Words\t3段目\t1[high] \\\r\n\t\t2[more] \r\n"
         "Marker\t4段目\t1[top] \r\n" +
             Part("0111") + "\r\n\x1A",
         {5, false, {K(0), K(1), K(3), K(4)}},
         "Title [Song]\r\n"
         "Track 1 1段目 1stName[Low] ヘ音記号\r\n"
         "Track 2 2段目 1stName[High]\r\n"
         "Track 3 3段目 1stName[Top] 8va\r\n"
         "Words\t2段目\t1[high] \\\r\n\t\t2[more] \r\n"
         "Marker\t3段目\t1[top] \r\n" +
             Part("011") + "\r\n\x1A"},
        {"a track that shares its row deleted: the row and its texts stay",
         "Track 1 1段目の上 1stName[RH]\r\nTrack 2 1段目の下 1stName[LH]\r\nTrack 3 2段目\r\nWords\t1段目\t1[la] \r\n",
         {4, false, {K(0), K(2), K(3)}},
         "Track 1 1段目の下 1stName[LH]\r\nTrack 2 2段目\r\nWords\t1段目\t1[la] \r\n"},
        {"tracks without lines keep their rows: a row their new number would not give is written",
         "Track 1 1段目 1stName[A]\r\nTrack 2 1段目 1stName[B]\r\nWords\t3段目\t1[c] \r\n",
         {4, false, {K(0), K(2), K(3)}},
         // Record 3 (row 3 by its number) is now record 2.
         "Track 1 1段目 1stName[B]\r\nTrack 2 3段目\r\nWords\t3段目\t1[c] \r\n"},
        {"a copy: its source's lines on a row of its own behind the last, in its source's parts, without the pairing",
         "Track 1 1段目の上 1stName[Piano] PIANO\r\n"
         "Track 2 1段目の下 ヘ音記号\r\n"
         "Track 3 2段目 1stName[Gt] TAB6/1/E5,B4,G4,D4,A3,E3,表示 RGB[1,2,3]\r\n"
         "Words\t2段目\t1[gt] \r\n" +
             Part("01") + "\r\n",
         {4, false, {K(0), K(1), K(2), K(3), C(3), C(1)}},
         "Track 1 1段目の上 1stName[Piano] PIANO\r\n"
         "Track 2 1段目の下 ヘ音記号\r\n"
         "Track 3 2段目 1stName[Gt] TAB6/1/E5,B4,G4,D4,A3,E3,表示 RGB[1,2,3]\r\n"
         "Track 4 3段目 1stName[Gt] TAB6/1/E5,B4,G4,D4,A3,E3,表示 RGB[1,2,3]\r\n"
         "Track 5 4段目 1stName[Piano] PIANO\r\n"
         "Words\t2段目\t1[gt] \r\n" +
             Part("011") + "\r\n"},
        {"a copy of a track not printed is not printed; a copy of a track without lines gets its row",
         "Track 2 0段目 1stName[Hidden]\r\n", {3, false, {K(0), K(1), K(2), C(2), C(1)}},
         "Track 2 0段目 1stName[Hidden]\r\nTrack 3 0段目 1stName[Hidden]\r\nTrack 4 2段目\r\n"},
        {"added tracks on the rows their numbers give: nothing is written",
         "Track 1 1段目 1stName[A]\r\nTrack 2 2段目 1stName[B]\r\nTrack 9 1stName[Far]\r\n\x1A",
         {3, false, {K(0), K(1), K(2), F, F}},
         "Track 1 1段目 1stName[A]\r\nTrack 2 2段目 1stName[B]\r\nTrack 9 1stName[Far]\r\n\x1A"},
        {"added tracks behind a shared row: their rows are written; a line for no track goes when a new "
         "track would take it",
         "Track 1 1段目\nTrack 2 1段目\nTrack 3 1stName[Stale]\nTrack 9 1stName[Far]\n",
         {3, false, {K(0), K(1), K(2), F, F}},
         "Track 1 1段目\nTrack 2 1段目\nTrack 9 1stName[Far]\nTrack 3 2段目\nTrack 4 3段目\n"},
        {"the first track held notes and goes: the line for no track goes, the others take the numbers of a "
         "song whose first track has none",
         "Track 0 5段目\r\nTrack 1 1段目 1stName[A]\r\nTrack 3 2段目 1stName[C]\r\n",
         {4, true, {K(2), K(3)}},
         // The second track (row 2 by its number) shares the third's row.
         "Track 1 1段目 1stName[C]\r\nTrack 0 1段目\r\n"},
        {"the conductor goes from before a first track with notes: the numbers stay",
         "Track 1 1段目 1stName[A]\r\nTrack 2 2段目 1stName[B]\r\n", {3, false, {B, K(1), K(2)}},
         "Track 1 1段目 1stName[A]\r\nTrack 2 2段目 1stName[B]\r\n"},
        {"comments, other lines and what follows the end stay as they are",
         "\\ my notes\r\nTrack 1 1段目 1stName[A]\r\n\\ about B\r\nTrack 2 2段目 1stName[B]\r\nTrack 3 3段目\r\n"
         "Section\t4\r\nコードネーム\t3段目\t1[C] \r\n\x1Atail",
         {4, false, {K(0), K(1), K(3)}},
         "\\ my notes\r\nTrack 1 1段目 1stName[A]\r\n\\ about B\r\nTrack 2 2段目\r\n"
         "Section\t4\r\nコードネーム\t2段目\t1[C] \r\n\x1Atail"},
        {"nothing moved: the text as it was", "Track 1 2段目\r\nTrack 2 1段目\r\n", {3, false, {K(0), K(1), K(2)}},
         "Track 1 2段目\r\nTrack 2 1段目\r\n"},
    };
    // EXPECT rather than ASSERT lets every case run after a failure, and the case's description is
    // streamed with the mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(FollowTrackEdit(J(c.text), c.edit), J(c.expected)) << c.what;
}
