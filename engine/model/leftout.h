// What the engine leaves out of a song when the song passes one of the
// engine's limits, and how whoever lays the song out hears of it.
//
// The engine holds every song to a few limits, far past any real song, so
// that a crafted file cannot take it past its memory or its arithmetic:
// the tracks a score lays out, the notes and the work one song may cost, the
// latest tick, the measures of a score and the texts of a measure, the
// signatures of a song and the metres its arithmetic carries, the notes
// of a chord that are set apart, the pieces long notes are cut into at the
// beats; a score writes every staff in the one key list of its song; a
// name stands in a field of a fixed size, and a text ends at a zero byte it
// holds. A song that passes one is laid out without what lies past it. The
// engine tells each limit met once for each image it is given (it reads and
// lays the image out again for every layout), with where it was met, to the
// sink its caller picked; a caller that picked none hears it in English
// through the engine's message box. What is said of a track (its keys, a
// name or a text of it) is told once for each track.
//
// The notice carries numbers and the song's own texts (code page 932), not
// words: each program says them in its own language (LeftOutEnglish here;
// the score windows of the program have their Japanese). Whatever a
// program hears here is missing from its pages, and its exit status says
// the pages are incomplete.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct SvxModelState;

enum class ScoreLimit {
    // More tracks than a score lays out: `count` tracks in the file (the
    // header names `named` when it names another count), `limit` are read.
    Tracks,
    // A song that costs more notes or work than any real song: the rest of
    // it, from `track` and `measure` on, is left out (`track` below 0: the
    // place is not known).
    SongSize,
    // A track that runs past the latest tick a score holds: the rest of the
    // track, from `measure` on, is left out.
    LastTick,
    // Notes of `track` after the last measure a score holds (`limit`).
    Measures,
    // Lyrics, chord names or markers after the last measure a score holds
    // (`limit`), the first met in `track`.
    TextsPastLastMeasure,
    // Lyrics or chord names of `track` in `measure` longer than the `limit`
    // bytes a measure keeps for a staff: the rest is left out.
    MeasureText,
    // Time or key signatures past the `limit`th, the first at `measure`.
    TimeSignatures,
    KeySignatures,
    // A time signature `numerator`/`denominator` at `measure`, of the file
    // or of the settings text, that the engine's arithmetic cannot lay out
    // (halves past 127, counted as more than 255 quarters; a beat of no
    // whole number of ticks at the song's division; in a settings text also
    // a denominator that is no power of two): the metre before it goes on.
    Metre,
    // A chord of `count` notes at `track`, `measure`: the heads and
    // accidentals of `limit` of them are set apart, the others may be drawn
    // over them.
    ChordNotes,
    // Long notes are no longer cut at the beats after `limit` pieces, from
    // `track`, `measure` on: they stand whole, their ties not written.
    BeatPieces,
    // Markers of a measure past the `limit` bytes its text holds: `count`
    // markers are left out, the first in `measure`.
    Markers,
    // A marker, chord name or lyric of `measure` folded within the staves
    // takes more than the `limit` lines a measure's text may take: the
    // rest of it is left out.
    TextLines,
    // Key signatures of `track` that differ from the song's, which are
    // those of track `from` (a transposing part holds the keys of its
    // written notes): its staff is written in the song's keys, the first
    // that differs at `measure`.
    TrackKeys,
    // A name (`text` its field `what`, of `track`) longer than the `limit`
    // bytes its field holds: the page shows `shown`, and the `lost` bytes
    // after it are left out.
    NameCut,
    // A text (`what`, of `track` in `measure`) that holds a zero byte: the
    // page shows `shown`, what the file holds before it; the `lost` bytes
    // after it (its zero bytes not counted) are left out.
    TextAtZero,
    // The engine's pool could not give a block: what needed it is missing.
    // The pool's own box ("Too many allocations") has said so; a caller
    // without a sink hears nothing more.
    Memory,
};

// Which of the song's texts a notice names.
enum class SongText {
    Title,
    Credit,
    Name,        // a track's name, the first of its staff
    SecondName,  // a track's second name (its instrument)
    Text,        // a text event: a chord name, a convention
    Lyric,
    Marker,
};

struct LeftOut {
    ScoreLimit kind = ScoreLimit::SongSize;
    int track = -1;        // from 0, as the programs number tracks; -1 not said
    int measure = 0;       // from 1; 0 not said
    long long count = 0;   // what the song has, where the limit counts it
    long long limit = 0;   // the engine's limit
    long long named = -1;  // Tracks: the count the header names, when it differs
    int numerator = 0;     // Metre: the time signature as the song gives it
    int denominator = 0;
    int from = -1;         // TrackKeys: the track whose keys are the song's
    // NameCut, TextAtZero: which text, what the page shows of it and what
    // it loses (code page 932).
    SongText what = SongText::Name;
    std::string shown = {};
    std::string lost = {};
};

// What a notice is told once for: its kind; for what is said of a track,
// also the track and which of its texts.
struct LeftOutTold {
    ScoreLimit kind;
    int track;
    SongText what;
    bool operator==(const LeftOutTold&) const = default;
};
LeftOutTold ToldAs(const LeftOut& notice);

// Hears what a limit left out of the song being laid out.
using LeftOutSink = std::function<void(const LeftOut&)>;

// The notice in English, a sentence: "This MIDI file has 70 tracks; only
// the first 64 are read."
std::string LeftOutEnglish(const LeftOut& notice);

// A text of the song as a notice quotes it (code page 932): at most its
// first kLeftOutQuoteBytes bytes, whole characters, and "..." after a
// longer one.
constexpr size_t kLeftOutQuoteBytes = 60;
std::string LeftOutQuote(std::string_view text);

// Tells `notice` to the engine's sink (its English words in an OK box with
// the caption "中断処理" when it has none; nothing more for Memory), unless
// a notice told as the same (ToldAs) was told for the engine's image
// before. Tells the engine too (LimitLeftOut).
void TellLeftOut(SvxModelState* engine, const LeftOut& notice);

// `text` into the zero-ended `field` of `size` bytes, cut before a
// character that would not fit whole; what the field cannot hold is told
// (TellLeftOut) as a NameCut notice of the text `about` names (its kind,
// track and measure). The bytes kept.
size_t KeepInField(SvxModelState* engine, char* field, size_t size, std::string_view text, LeftOut about);

// Whether a limit left something out of the engine's image since it came.
bool LimitLeftOut(const SvxModelState* engine);
