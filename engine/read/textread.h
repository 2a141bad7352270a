// The reader of the score-settings text: it applies the text held by the
// engine's NMidiText to the notation model being built (metres, keys,
// spellings, tracks, staff rows, parts, measure texts, repeats, codas,
// double bars and line feeds) and to the Song's working copy of the
// PrintSettings (option lines), and loads FONT lines into the score fonts.
//
// It runs inside the first notation step (STEP0), after the song's header
// and first track were read and before the other tracks are: the tracks
// exist, track 0 holds its notes, the Dan table is sized.
#pragma once

struct SvxReadState;

// Bits of the result of read_miditext.
constexpr int kTextWasRead = 0x1;        // there was a text
constexpr int kTextSetPrintStart = 0x2;  // it set the first measure to print

// Reads the text of the engine's NMidiText (nothing, 0, when there is none
// or no song is being built). Pass 1 reads the Rhythm lines, pass 2 every
// other line; then the final processing: a piano pair of a format-0 song,
// the passes in which each measure is played, the lyric merging (only with
// `mergeLyrics`, as for a layout: a repeated passage's lyrics become further
// verses under the first pass) and the row mask. Malformed lines are
// skipped without a message.
int read_miditext(SvxReadState* engine, int mergeLyrics);

// The division of the song's file (its header, before the engine's division
// factor); the song's division when no header is at hand.
int FileDivision(SvxReadState* engine);
