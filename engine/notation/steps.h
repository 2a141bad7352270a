// The notation steps: from the SMF image and the settings text to the
// shaped notation model that the pagination lays out.
//
//   STEP0  the header and the first track, default metre and key, the
//          settings text, the first measure to print, rows for tablature;
//   STEP1  every other track, the staff-row names, pitch-bend pieces merged;
//   STEP2  tracks that share a staff row and a stem direction joined;
//   STEP3  the measure table, then every track shaped: drum voices, piano
//          and tablature staves, quantization, capo and strings, crossing
//          ties, notes cut at beats, lengths, spelling, slash chords, clefs.
//
// While the settings-text model seeds its lists (NMidiText::IsReadingLists)
// the steps stop after STEP1 and leave the first measure to print as the
// text gave it.
#pragma once

struct SvxNotationState;
struct Track;

// The most staff rows a layout has: the row fields are 8 bits and a RowMask
// holds 64 rows.
constexpr int kMaxStaffRows = 64;

// Runs the steps; negative when the song cannot be read (STEP0 failed).
int nmain(SvxNotationState* engine);

// STEP0: -1 when the SMF header is unusable, else 0. With `convert` the
// first measure to print that the settings text sets becomes 0-based.
int ReadSongFiles(SvxNotationState* engine, int convert);
// STEP1: the song's end tick (the largest note start + length).
int ReadAllTracks(SvxNotationState* engine);
// Chains of pitch-bend pieces of the current track become one long first
// note tied to the last piece (which takes the slide flag).
void MergeBendNotes(SvxNotationState* engine);
// STEP2.
void JoinTracks(SvxNotationState* engine);
// The measures up to the end tick (never fewer than already exist, at least
// one) with their tick, metre, key, margin and minimum width.
void BuildMeasureTable(SvxNotationState* engine, int endTick);
// STEP3: shapes the notes of every track.
void AdjustNotes(SvxNotationState* engine);
// Drum voices, the tablature copy and the piano split of a track; the note
// count of a new track, or 0.
int SplitTrackVoices(SvxNotationState* engine, Track* track);
// The clef of a track and its row; the staff steps follow an F or C clef.
void ChooseClef(SvxNotationState* engine, Track* track);
