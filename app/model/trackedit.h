// Whole-track edits of the song behind the track list's popup menu: a copy
// of a track (also a third up or down) and the split of a track by MIDI
// channel. Both append their new tracks behind the last one and leave the
// song to be rebuilt (TSONG::Rebuild) by the caller; neither touches a
// window.
//
// Keys stay MIDI keys: nothing here writes a key outside 0..127, and every
// note end of a copy lies on the key its note was moved to, so that a copied
// track never leaves a note sounding.
#pragma once

#include <string>
#include <vector>

class TNOTEON;
class TSONG;
class TTRACK;
struct LongPause;

// The key a copied note start moves to for `shift` semitones (3 a third up,
// -3 a third down, 0 none): the key plus the shift, and one more semitone in
// the same direction when that key is not in the key signature in force at
// the note's tick (TSONG::IsInKey; a song without key signatures has every
// key outside). So a third up is a minor third, or a major third where the
// minor one falls outside the key. A key that would leave 0..127 is kept as
// it was.
int ShiftedKey(const TSONG& song, const TNOTEON& note, int shift);

// Appends a copy of track `source` under the same name and returns it (null
// when the song has no such track). With a shift, note starts move as
// ShiftedKey says; each note end (a note-off, or a note-on of velocity 0)
// takes the key its sounding note of the same channel and key was moved to,
// and an end with no note before it moves on its own (a velocity-0 note-on)
// or stays (a note-off). Other events, key pressure included, are copied as
// they are.
TTRACK* CloneTrack(TSONG& song, int source, int shift);

// Moves the channel messages of track `source` into one new track per
// channel, channel 0 first, each named "Tr." + source + " ch." + channel
// (the channel as stored, 0 to 15), opened by a track-name event of that
// name at tick 0 (so that the name is saved with the track) and closed by
// its own copy of the source's end of track. The source keeps its other events and its end of
// track; a channel without messages gets no track. Returns the names of the
// new tracks in order (none when the song has no such track or the track
// has no channel messages).
//
// A split that would leave a pause longer than a MIDI file holds (kMaxPause)
// in a new track or in the source (a channel's messages far apart, other
// events between them) is refused: the song stays as it was, no names are
// returned and `refused` (when given) tells where.
std::vector<std::string> SplitTrackByChannel(TSONG& song, int source, LongPause* refused = nullptr);
