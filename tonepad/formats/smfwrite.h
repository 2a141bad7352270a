// The Standard MIDI File writer of the sequence editor. Format 1: a
// conductor track with the song-wide values (title, header text, memo lines
// as markers, tempo, SMPTE offset, metres, and the keys all tracks share;
// a track's own key stays in its track) and the tempo map: every tempo
// change of every track (gradual changes step by step; each the exact tempo
// the song plays, in microseconds rounded once, so that no note drifts, or
// the MIDI file's own that the song read to the microsecond and plays
// still). The song's first track, when it holds only what a conductor
// holds (conductor.h), is written there too, with its name. Then one track
// per other song track, walked in time with its repeats and same-measure
// references played out; notes become note-ons whose note-offs (note-ons of
// velocity 0, or the MIDI file's note-off with its release velocity) are
// scheduled from their gates, commands become channel messages, exclusives
// with their placeholders and checksums filled in, and texts (every byte).
// A key struck again while it sounds ends the sounding note there and is
// struck anew (said); one that carries the note on goes on (CarriesOn,
// tonepad/model/playwalk.h: the walk plays by the same rule).
// The conductor ends where the MIDI file the song was read from ended, or
// later. Format 0 (behind a file-menu entry that no command offers) merges
// the tracks of one port into one chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/scorelimits.h"
#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

// What the file is for: a file to keep holds every note; a file to play
// (the editor's PLAY) leaves out the notes of muted tracks ("Mute"), whose
// other events still play, since the player cannot mute a track itself.
// A file converted for another program (the score) holds no more than that
// program lays out: a song whose repeats and measure references play out
// past kConvertedNoteLimit notes or past tick kConvertedTickLimit is
// refused while it is written, before its expansion costs the reader.
enum class SmfPurpose { kKeep, kPlay, kConvert };
inline constexpr int64_t kConvertedNoteLimit = common::kScoreMaxNotes;
inline constexpr int64_t kConvertedTickLimit = common::kScoreMaxTick;

// Format 0 writes the tracks of `port`; any other format writes format 1.
// 1 on success; 0 when a write failed or the song cannot be written (a
// structure that expands beyond what a file can hold, a tempo below 4), the
// reason then in `refusal`.
int WriteSmfSong(Model& m, SongFileWriter& file, int format, int port, std::string* refusal);

// A file that holds only the song's first metre (RCP, G36) gives its metre
// changes back from the measures' lengths, as a MIDI file written from it
// says them. Says, for a file of the kind named ("an RCP"), how many
// measures that a metre mark cuts short come back with the metre of their
// length (kept approximately: 4/4 cut after two quarters as 2/4, as a MIDI
// file says it too, whether the measure starts with a mark or not), how
// many of the other marks after the first come back as another metre of the
// same length (kept approximately: 6/8 as 3/4) and how many not at all
// (left out: a mark off a bar line); and how many say clicks other than 24
// MIDI clocks and 8 32nd notes a quarter note (kept approximately: the file
// holds no clicks, they come back as these).
void SayMetresHeldByMeasures(Model& m, const char* kind);

// A file of the RCP family holds one key for the song (its first) and the
// key events of its tracks, each in its track. Says, for a file of the kind
// named, how many of the song's other keys no track holds where it falls
// (left out: a second key of a conductor track that became the memo).
void SayKeysHeldByTracks(Model& m, const char* kind);
int WriteSmfFormat1(Model& m, SongFileWriter& file, std::string* refusal, SmfPurpose purpose = SmfPurpose::kKeep);
int WriteSmfFormat0(Model& m, SongFileWriter& file, int port, std::string* refusal);

} // namespace tonepad
