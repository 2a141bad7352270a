// The score-settings text after an edit of the song's tracks (a track
// deleted, copied, split by channel, tracks added): its per-track records
// follow the tracks they were written for.
//
// The text pairs its Track lines with the song's tracks by number: "Track t"
// is the engine's track t, or track t - 1 when the first track holds notes
// (record 0 then stands for no track); a track without a Track line takes
// its settings from the file, on staff row t. Staff rows are numbered by the
// Track lines' "r段目" words, and the chord names, lyrics and markers
// ("ChordName r段目 ...") and the part scores ("Part" lines, digit k for row
// k + 1) are written per staff row. After an edit the same numbers name
// other tracks: this turns the text into the one that says for every track
// what it said before.
//
// - A kept track's lines take its new number; its staff row keeps its
//   place among the rows.
// - A record that goes takes its lines with it, and its staff row goes
//   when no other track is on it: the row's chord names, lyrics and markers
//   go, the rows behind it move up (every row number, part digit and text
//   of theirs with them).
// - A copy takes copies of its source's lines (name, clef, transposition,
//   tablature, capo, flags, colour) on a staff row of its own behind the
//   last one, in the part scores its source's row is in; it does not take
//   the source's "の上"/"の下" pairing nor the texts of the source's row.
//   A copy of a track that is not printed is not printed either ("0段目").
// - A new record has no line of its own: the settings a track without a
//   Track line takes, on a staff row of its own behind the last one.
// Where the row a track is to be on differs from the one its number would
// give it without a row word, the row is written ("Track t r段目", or
// " r段目" after the number of its first line).
//
// Everything else of the text stays byte for byte: the other lines, their
// order, comments, aliases, line ends, and whatever follows the end of the
// text. Lines are told apart by the reader's own lexical rules (textlex.h,
// textscan.h). A line the reader ignores (a Track line for a track the song
// does not have) stays as it is, unless the edit gives the song a track of
// that number, which the line was never written for: it then goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where a record of the text after the edit comes from; records are
// numbered as the Track lines number them.
struct TrackRecordOrigin {
    enum Kind : unsigned char {
        Blank,  // record 0 when the first track holds notes: no track
        Fresh,  // a track new to the song (or whose record cannot follow it)
        Kept,   // the record that was number `from`
        Copied, // a copy of the record that was number `from`
    };
    Kind kind = Fresh;
    int from = -1;
};

struct TrackRecordEdit {
    // The records before the edit: numbers 0 to before - 1.
    int before = 0;
    // Record 0 stood for no track before the edit.
    bool blankFirstBefore = false;
    // The records after the edit, by number.
    std::vector<TrackRecordOrigin> after;

    // True when every record stays under its number and none comes or goes.
    bool Unchanged() const;
};

// The text (CP932; it ends at the first NUL or 0x1A) with its records
// following `edit`. A text the edit does not touch comes back unchanged.
std::string FollowTrackEdit(std::string_view text, const TrackRecordEdit& edit);
