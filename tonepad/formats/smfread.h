// The Standard MIDI File reader of the sequence editor: formats 0 and 1
// (optionally behind a 128-byte file header) become step-sequencer
// tracks. Absolute times become steps at the file's own division wherever
// the song's measures can be counted in it (TimeBaseForDivision), measure
// ends are inserted from the time signatures (a change inside a measure
// ends that measure there, in every track read after it), notes still
// sounding at a bar line are split there (the first part reaches one step
// past the bar line, so that the second carries it on), channel messages
// become commands, a format-0 file is separated into one track per
// channel, and the first track of a format-1 file whose texts, keys and
// metres all have a place in the song (at its start, within the memo)
// becomes the song memo.
//
// Meta events: texts at the start of the song fill its title and second
// text, a track name at the start of a track its name; every other text is
// a comment where it falls. Tempos, metres and keys go where they fall
// (the song's tempo and lists, tempo events, key events in the track that
// states them). A track's port is the one it starts on, the SMPTE offset
// the one at the start of the song.
// What has no place (a later port change or SMPTE offset, sequencer-specific
// data, metas of no kind a song holds) is counted and said to be left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/smfjudge.h"

#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

// A metre a file states (a power of two below).
struct FileMetre {
    uint32_t numerator;
    uint32_t denominator;
};
// The metres the track chunks of a judged file state, each once (those no
// song can hold are left to the reader, which refuses them).
std::vector<FileMetre> MetresOfFile(const uint8_t* image, const common::SmfJudgement& judged);

// The time base a song read from a file of this division gets, so that its
// events keep their ticks: the division itself wherever each of `metres`
// (the file's, and the default the song starts with) makes a measure of
// whole beats of whole steps that a gate can reach (65534 steps); else the
// smallest multiple of it that does (a division of a few ticks with metres
// of short beats). A division too fine for that (a measure would pass 65534
// steps) gets the finest time base that holds the measures, or a divisor of
// the division not much coarser: events between its steps move.
uint16_t TimeBaseForDivision(uint32_t division, const std::vector<FileMetre>& metres);

// Reads a song file (`type`: ReadType). 1 on success; 0 when the file is not
// a Standard MIDI File the editor can read (format 2, SMPTE time, a malformed
// meta event, a value the editor cannot carry), is damaged so that no note of
// it can be read, or a track would pass the limits of the editor (notices say
// which).
//
// A damaged file is judged by the rule every program of the suite reads by
// (common/smfjudge.h): each track is read up to an event that cannot be read,
// and what the file loses (the rest of such a track, a chunk the file ends
// inside, bytes that are no chunk, tracks its header counts and it lacks) is
// left out and said (`Model::leftOut`). Every track chunk the file holds is
// read, whatever count its header gives; a format-0 file's chunks after its
// first become tracks of their own, after the channels' tracks (a notice says
// so). Tracks the song cannot hold (past 99, or past its last track) are left
// out and said; a track chunk too short for any event is said. Notices number
// the track chunks from 0, as the programs do.
int ReadSmfSong(Model& m, SongFileReader& file, int type);

} // namespace tonepad
