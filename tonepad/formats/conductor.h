// The conductor track of a format-1 MIDI file: its first track, which holds
// the song's tempo map, metres, keys and texts. A song holds what a
// conductor track holds at its start in values of its own (title, memo,
// tempo, metre and key lists); what it holds after the start (a tempo
// change, a later key or text) stays in a track of the song, its first.
// The reader drops a conductor whose all is held by the song's values; the
// writer writes the song's first track as the conductor where it holds
// nothing but what a conductor holds, so that a conversion of its own
// output gives the same tracks again.
#pragma once

#include <cstdint>
#include <vector>

#include "tonepad/model/model.h"

namespace tonepad {

// Whether all a first track holds has a place in the song's own values:
// nothing but texts, keys, measure ends and rests (its tempo at time 0 is
// the song's tempo, its metres and keys are in the song's lists), every
// text and key of it at its start, and its texts and its name within the
// song memo (twelve lines of 30 bytes; the name becomes the title when the
// song has none, else the first line; a zero byte in none of them).
// `lines` then holds the memo's lines.
bool ConductorFitsTheMemo(Model& m, TrackRecord* t, std::vector<std::vector<uint8_t>>& lines);

// Whether a song track is what a conductor track read from a MIDI file
// becomes where the song's values cannot hold it all: nothing but tempo
// changes, keys, texts, measure ends and rests (no note that sounds, no
// message, no repeat), and more than ConductorFitsTheMemo takes.
bool HoldsAConductorsEventsOnly(Model& m, TrackRecord* t);

} // namespace tonepad
