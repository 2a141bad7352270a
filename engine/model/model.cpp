/*
 * Keeps an engine's song model: a System that owns a Song with tick-sorted metre, key and sign
 * lists, a singly linked list of measures carrying per-row text, tracks whose notes come from
 * pooled blocks, a table of staff rows (dans), parts and row masks. Every record is taken with
 * nalloc or nallocRecord on the engine and given back with nfree, and AllocSystem has to run
 * before the calls that need engine->system. The engine also keeps a vector index of the measures
 * and one of the page snapshots, and each is rebuilt when it no longer matches its list.
 * SavePageState moves the tracks' notes into a snapshot, RestorePageState points the system at a
 * snapshot's tracks, and FreePageStates returns the system to its own tracks. Row masks map staff
 * rows to selected rows, and a row that holds a tab track counts twice.
 */
#include "model/model.h"

#include "common/scorelimits.h"
#include "model/state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Passed as the second argument of nError on every failure this code reports.
const char* const kAbort = "\x92\x86\x92\x66\x8F\x88\x97\x9D"; // 中断処理

// Releases each record of a singly linked list through its next field and leaves head null. Only
// the records are freed, so a track freed this way does not free its notes one by one; the notes
// live in the note blocks.
template <class T>
void freeChain(SvxModelState* e, T*& head)
{
    while (head) {
        T* next = head->next;
        nfree(e, head);
        head = next;
    }
}

// Like freeChain, but frees each entry's text copy before the entry itself.
void freeTexts(SvxModelState* e, MeasureText*& head)
{
    while (head) {
        MeasureText* next = head->next;
        nfree(e, head->text);
        nfree(e, head);
        head = next;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The whole model

bool AllocSystem(SvxModelState* engine)
{
    // A second call discards the whole previous system and song before it builds new ones.
    if (engine->system)
        FreeSong(engine);
    auto* sys = nallocRecord<System>(engine);
    if (!sys) {
        nError(engine, "Error in alocating System\n", kAbort);
        return false;
    }
    auto* song = nallocRecord<Song>(engine);
    if (!song) {
        nError(engine, "Error in alocating Song\n", kAbort);
        // If the Song cannot be made, the new System is released, so engine->system is left null.
        nfree(engine, sys);
        return false;
    }
    sys->song = song;
    engine->system = sys;
    return true;
}

void FreeSong(SvxModelState* engine)
{
    // A null engine, or an engine with no system, is accepted and does nothing.
    System* sys = engine ? engine->system : nullptr;
    if (!sys)
        return;
    if (Song* song = sys->song) {
        freeChain(engine, song->meters);
        freeChain(engine, song->keys);
        freeChain(engine, song->signs);
        // FreeMeasures finds the song again through SongOf, so it runs while the song is still
        // linked to the system.
        FreeMeasures(engine);
        nfree(engine, song);
        sys->song = nullptr;
    }
    // The track records the layout allocated; copies made by page snapshots
    // belong to the snapshots.
    freeChain(engine, sys->ownTracks);
    // tracks may point at a snapshot's list rather than ownTracks. Only ownTracks is freed here,
    // but both views are cleared.
    sys->tracks = nullptr;
    sys->currentTrack = nullptr;
    nfree(engine, sys->dans);
    sys->dans = nullptr;
    sys->danCount = 0;
    freeChain(engine, sys->parts);
    // Every note lives in one of the blocks.
    sys->freeNotes = nullptr;
    // The bump pointer and the free list point into the blocks, so they are reset before the
    // blocks are released.
    sys->blockNext = nullptr;
    sys->blockLeft = 0;
    freeChain(engine, sys->noteBlocks);
    nfree(engine, sys);
    engine->system = nullptr;
}

// ---------------------------------------------------------------------------
// Notes

Note* MIDI_AllocNote(SvxModelState* engine)
{
    // Returns null when there is no system. Notes are taken first from the free list, and only
    // then from the current block.
    System* sys = engine->system;
    if (!sys)
        return nullptr;
    // Every note on the free list is already zero but for its link:
    // FreeNote clears what it takes back.
    if (Note* n = sys->freeNotes) {
        sys->freeNotes = n->next;
        n->next = nullptr;
        return n;
    }
    // When the current block is used up, a fresh block is pushed onto the head of noteBlocks. Its
    // kNotesPerBlock notes are then handed out in order by the bump pointer below.
    if (sys->blockLeft <= 0) {
        // The block's notes are cleared one by one as they are taken: most
        // are written over at once, and a song of few notes touches little
        // of its block.
        auto* block = nallocUnclearedRecord<NoteBlock>(engine);
        if (!block) {
            nError(engine, "MIDI_AllocNote : allocation failed\n", kAbort);
            return nullptr;
        }
        block->next = sys->noteBlocks;
        sys->noteBlocks = block;
        sys->blockNext = block->notes;
        sys->blockLeft = kNotesPerBlock;
    }
    // Example: right after a new block, blockLeft is kNotesPerBlock. Each call takes the next note
    // and lowers the count by one, and when it reaches 0 the next call makes a new block.
    Note* n = sys->blockNext++;
    --sys->blockLeft;
    std::memset(n, 0, sizeof *n);
    return n;
}

Note* AppendNoteCopy(SvxModelState* engine, const Note& note, Note*& head, Note*& tail)
{
    // Appends a copy of note at the end of the doubly linked list given by head and tail. Both
    // references are updated, so the caller must pass a matching pair, or two nulls for an empty
    // list.
    Note* c = MIDI_AllocNote(engine);
    if (!c)
        return nullptr;
    *c = note;
    // The copy took the source's links, so they are reset here to link the copy into the target
    // list.
    c->next = nullptr;
    c->prev = tail;
    if (tail)
        tail->next = c;
    else
        head = c;
    tail = c;
    return c;
}

void FreeNote(SvxModelState* engine, Note* note)
{
    System* sys = engine->system;
    if (!sys || !note)
        return;
    // The insertion cache must not name a note that goes back to the pool.
    if (sys->insertNote == note) {
        sys->insertTrack = nullptr;
        sys->insertNote = nullptr;
    }
    // The note is cleared here, so MIDI_AllocNote can hand it out again without clearing it. The
    // free-list link is written after the clear.
    std::memset(note, 0, sizeof *note);
    note->next = sys->freeNotes;
    sys->freeNotes = note;
}

void FreeTrackNotes(SvxModelState* engine, Track* track)
{
    if (!track)
        return;
    // The cache is dropped when it names this track, because its notes are about to be released.
    if (engine->system && engine->system->insertTrack == track) {
        engine->system->insertTrack = nullptr;
        engine->system->insertNote = nullptr;
    }
    Note* n = track->notes;
    while (n) {
        // next is read before FreeNote, because FreeNote zeroes the note and its link.
        Note* next = n->next;
        FreeNote(engine, n);
        n = next;
    }
    track->notes = nullptr;
}

// ---------------------------------------------------------------------------
// Tracks and staff rows

Track* GetTrack(SvxModelState* engine, int index)
{
    // Walks the active tracks list, which may be a snapshot's list after RestorePageState. An
    // index past the end gives null.
    if (!engine->system || index < 0)
        return nullptr;
    Track* t = engine->system->tracks;
    for (; t && index > 0; --index)
        t = t->next;
    return t;
}

bool AllocTracks(SvxModelState* engine, int n)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    // Refuses counts above 0xFFFF. A count at or below trackCount adds nothing and returns true.
    if (!sys || !song || n > 0xFFFF)
        return false;
    // When tracks was showing the system's own list, it is pointed at that list again after
    // growth. This matters when both were null: the first tracks are then made visible through
    // tracks.
    const bool sameList = sys->tracks == sys->ownTracks;
    // tail ends on the last next field, or on ownTracks itself when the list is empty, so new
    // tracks can be linked without special cases.
    Track** tail = &sys->ownTracks;
    while (*tail)
        tail = &(*tail)->next;
    while (song->trackCount < n) {
        auto* t = nallocRecord<Track>(engine);
        if (!t) {
            // On failure the tracks already added stay linked, and trackCount counts them.
            nError(engine, "\n***\nAllocattion(TRACK) failed.\n***", kAbort);
            return false;
        }
        // Each new track is numbered with its position in the list, starting from the current
        // count.
        t->fileTrack = song->trackCount;
        *tail = t;
        tail = &t->next;
        ++song->trackCount;
    }
    if (sameList)
        sys->tracks = sys->ownTracks;
    return true;
}

void SetCurrentTrack(SvxModelState* engine, int index)
{
    if (!engine->system)
        return;
    // The index is kept even when no track matches it, and currentTrack is then null.
    // RestorePageState and FreePageStates use this stored index to find the current track again on
    // another list.
    engine->system->currentTrackIndex = index;
    engine->system->currentTrack = GetTrack(engine, index);
}

Track* GetCurrentTrack(SvxModelState* engine)
{
    return engine->system ? engine->system->currentTrack : nullptr;
}

int GetCurrentTrackIndex(SvxModelState* engine)
{
    return engine->system ? engine->system->currentTrackIndex : 0;
}

int GetDanCount(SvxModelState* engine)
{
    return engine->system ? engine->system->danCount : 0;
}

bool SizeDanTable(SvxModelState* engine, int n)
{
    System* sys = engine->system;
    if (!sys || n < 0)
        return false;
    // The old rows are discarded, not copied. n == 0 leaves an empty table and counts as success.
    nfree(engine, sys->dans);
    sys->dans = nullptr;
    sys->danCount = 0;
    if (n == 0)
        return true;
    sys->dans = nallocRecord<Dan>(engine, static_cast<size_t>(n));
    if (!sys->dans)
        return false;
    sys->danCount = n;
    return true;
}

// Mode 0 only looks up an existing row. Mode 1 appends at row == count. Mode 2 inserts at any row
// from 1 to count. Any other combination returns null and changes nothing.
Dan* GetDan(SvxModelState* engine, int row, int mode)
{
    System* sys = engine->system;
    if (!sys)
        return nullptr;
    const int count = sys->danCount;
    if (mode == 0)
        return row >= 0 && row < count ? &sys->dans[row] : nullptr;
    const bool insert = (mode == 1 && row == count) || (mode == 2 && row >= 1 && row <= count);
    if (!insert)
        return nullptr;
    // An insert always rebuilds the table one entry larger and frees the old one, so pointers into
    // the old table become invalid.
    Dan* table = nallocRecord<Dan>(engine, static_cast<size_t>(count) + 1);
    if (!table)
        return nullptr;
    if (count > 0) {
        // The rows before row keep their place and the rest move down one. The new slot is a copy
        // of the row above it. Example: count 3, mode 2, row 1 gives old0, old0, old1, old2.
        std::memcpy(table, sys->dans, sizeof(Dan) * static_cast<size_t>(row));
        std::memcpy(table + row + 1, sys->dans + row, sizeof(Dan) * static_cast<size_t>(count - row));
        if (row > 0)
            table[row] = sys->dans[row - 1];
    }
    nfree(engine, sys->dans);
    sys->dans = table;
    sys->danCount = count + 1;
    return &table[row];
}

int GetMaxRowNameWidth(SvxModelState* engine)
{
    System* sys = engine->system;
    // Returns 0 when there is no system or no text measurer.
    if (!sys || !engine->measure)
        return 0;
    int widest = 0;
    size_t widestLength = 0;
    for (int i = 0; i < sys->danCount; ++i) {
        for (const char* field : {sys->dans[i].name, sys->dans[i].name2}) {
            // Each name field is read up to 17 characters, so the code does not rely on a
            // terminator.
            std::string text(field, strnlen(field, 17));
            if (text.empty())
                continue;
            int w = engine->measure->TextWidth(2, text.c_str());
            // The first non-empty name sets the values, and after that only a wider name replaces
            // them. The character count kept is that of the widest name.
            if (w > widest || widestLength == 0) {
                widest = w;
                widestLength = text.size();
            }
        }
    }
    if (widestLength == 0)
        return 0;
    // Adds one average character to the widest width. Example: 60 units over 5 characters gives 60
    // * 6 / 5 = 72. The 64-bit product keeps the multiplication from overflowing.
    return static_cast<int>(static_cast<long long>(widest) * static_cast<long long>(widestLength + 1) /
                            static_cast<long long>(widestLength));
}

// ---------------------------------------------------------------------------
// Measures

int GetMeasureCount(SvxModelState* engine)
{
    Song* song = SongOf(engine);
    return song ? song->measureCount : 0;
}

namespace {

// The engine's index of the song's measures, made again from the list when
// it is not the index of this list (another song, or a list changed behind
// it); EnsureMeasures and FreeMeasures keep it as they change the list.
std::vector<Measure*>& measureIndex(SvxModelState* engine, const Song* song)
{
    std::vector<Measure*>& index = engine->measureIndex;
    // A negative measureCount is treated as zero.
    const size_t count = static_cast<size_t>(std::max(0, song->measureCount));
    // The index is kept only when it belongs to this song, has the right size and matches both
    // ends of the list. Otherwise it is rebuilt by a walk.
    if (engine->measureIndexSong != song || index.size() != count ||
        (count > 0 && (index.front() != song->measures || index.back() != song->lastMeasure))) {
        index.clear();
        // The rebuild stops at measureCount entries, even if the list is longer.
        for (Measure* p = song->measures; p && index.size() < count; p = p->next)
            index.push_back(p);
        engine->measureIndexSong = song;
    }
    return index;
}

} // namespace

bool EnsureMeasures(SvxModelState* engine, int n)
{
    Song* song = SongOf(engine);
    // Refuses counts above the score limit. A count at or below measureCount adds nothing and
    // returns true.
    if (!song || n > common::kScoreMaxMeasures)
        return false;
    // The index is fetched once and kept in step as each measure is appended. This keeps the later
    // measureIndex checks cheap.
    std::vector<Measure*>& index = measureIndex(engine, song);
    while (song->measureCount < n) {
        auto* m = nallocRecord<Measure>(engine);
        if (!m)
            return false;
        // The index grows before the measure is linked. If push_back throws, the measure is freed
        // and the list and index still agree.
        try {
            index.push_back(m);
        } catch (const std::bad_alloc&) {
            nfree(engine, m);
            return false;
        }
        // -1 is the alias every new measure starts with.
        m->alias = -1;
        if (song->lastMeasure)
            song->lastMeasure->next = m;
        else
            song->measures = m;
        song->lastMeasure = m;
        ++song->measureCount;
    }
    return true;
}

Measure* GetMeasure(SvxModelState* engine, int m)
{
    Song* song = SongOf(engine);
    if (!song || !song->measures || m < 0)
        return nullptr;
    // Any m at or beyond the last measure gives the last measure, without using the index.
    // Example: with 4 measures, both m = 3 and m = 10 return the fourth.
    if (m >= song->measureCount - 1)
        return song->lastMeasure;
    const std::vector<Measure*>& index = measureIndex(engine, song);
    return static_cast<size_t>(m) < index.size() ? index[static_cast<size_t>(m)] : song->lastMeasure;
}

int GetRowCapacity(SvxModelState* engine, int m)
{
    Measure* ms = GetMeasure(engine, m);
    return ms ? ms->rowCapacity : 0;
}

void SetRowCapacity(SvxModelState* engine, int m, int capacity)
{
    // Does nothing when the song has no measures or m is negative.
    if (Measure* ms = GetMeasure(engine, m))
        ms->rowCapacity = capacity;
}

namespace {

bool addText(SvxModelState* engine, MeasureText* Measure::*list, int row, int m, const char* text, int length)
{
    // Unlike the lookups, adding text creates every measure up to m first. The list is chosen
    // through the member pointer.
    if (m < 0 || !EnsureMeasures(engine, m + 1))
        return false;
    Measure* ms = GetMeasure(engine, m);
    if (!ms)
        return false;
    auto* entry = nallocRecord<MeasureText>(engine);
    if (!entry)
        return false;
    entry->row = row;
    if (text) {
        // A negative length means the whole terminated string. Otherwise exactly length bytes are
        // copied.
        size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
        if (auto* copy = static_cast<char*>(nalloc(engine, n + 1))) {
            std::memcpy(copy, text, n);
            entry->text = copy;
        }
    }
    // Entries are appended at the end, so findEntry returns the earliest entry added for a row.
    MeasureText** tail = &(ms->*list);
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return true;
}

// The first entry for that row of a measure of the song, or null.
MeasureText* findEntry(SvxModelState* engine, MeasureText* Measure::*list, int row, int m)
{
    Song* song = SongOf(engine);
    // m is checked against the count before GetMeasure is called. Otherwise an out-of-range m
    // would be served by the last measure.
    if (!song || m < 0 || m >= song->measureCount)
        return nullptr;
    Measure* ms = GetMeasure(engine, m);
    for (MeasureText* t = ms ? ms->*list : nullptr; t; t = t->next)
        if (t->row == row)
            return t;
    return nullptr;
}

const char* findText(SvxModelState* engine, MeasureText* Measure::*list, int row, int m)
{
    const MeasureText* t = findEntry(engine, list, row, m);
    return t ? t->text : nullptr;
}

bool replaceText(SvxModelState* engine, MeasureText* Measure::*list, int row, int m, const char* text,
                 uint64_t joinedLines)
{
    // A null text replaces nothing and gives false, the same as a row with no entry.
    MeasureText* t = text ? findEntry(engine, list, row, m) : nullptr;
    return t && ReplaceEntryText(engine, t, text, joinedLines);
}

} // namespace

bool AddMarker(SvxModelState* engine, int row, int m, const char* text, int length)
{
    return addText(engine, &Measure::markers, row, m, text, length);
}

bool AddChordText(SvxModelState* engine, int row, int m, const char* text, int length)
{
    return addText(engine, &Measure::chords, row, m, text, length);
}

bool AddLyricText(SvxModelState* engine, int row, int m, const char* text, int length)
{
    return addText(engine, &Measure::lyrics, row, m, text, length);
}

const char* GetChordText(SvxModelState* engine, int row, int m)
{
    return findText(engine, &Measure::chords, row, m);
}

const char* GetLyricText(SvxModelState* engine, int row, int m)
{
    return findText(engine, &Measure::lyrics, row, m);
}

const char* GetMarkerText(SvxModelState* engine, int row, int m)
{
    return findText(engine, &Measure::markers, row, m);
}

bool ReplaceChordText(SvxModelState* engine, int row, int m, const char* text, uint64_t joinedLines)
{
    return replaceText(engine, &Measure::chords, row, m, text, joinedLines);
}

bool ReplaceLyricText(SvxModelState* engine, int row, int m, const char* text, uint64_t joinedLines)
{
    return replaceText(engine, &Measure::lyrics, row, m, text, joinedLines);
}

bool ReplaceEntryText(SvxModelState* engine, MeasureText* entry, const std::string& text, uint64_t joinedLines)
{
    // The new copy is made before the old text is freed, so a failed allocation leaves the entry
    // as it was.
    auto* copy = static_cast<char*>(nalloc(engine, text.size() + 1));
    if (!copy)
        return false;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    nfree(engine, entry->text);
    entry->text = copy;
    entry->joinedLines = joinedLines;
    return true;
}

uint64_t JoinedLinesOf(SvxModelState* engine, int kind, int row, int m)
{
    // Any kind other than chord or lyric selects the marker list.
    MeasureText* Measure::*list = kind == kMeasureTextChord   ? &Measure::chords
                                  : kind == kMeasureTextLyric ? &Measure::lyrics
                                                              : &Measure::markers;
    const MeasureText* t = findEntry(engine, list, row, m);
    return t ? t->joinedLines : 0;
}

void FreeMeasures(SvxModelState* engine)
{
    Song* song = SongOf(engine);
    if (!song)
        return;
    Measure* m = song->measures;
    while (m) {
        Measure* next = m->next;
        freeTexts(engine, m->markers);
        freeTexts(engine, m->chords);
        freeTexts(engine, m->lyrics);
        nfree(engine, m);
        m = next;
    }
    song->measures = nullptr;
    song->lastMeasure = nullptr;
    song->measureCount = 0;
    // The index is tied to this song while empty, so measureIndex sees it as current (size 0
    // matches count 0) and does not walk the list.
    engine->measureIndex.clear();
    engine->measureIndexSong = song;
}

// ---------------------------------------------------------------------------
// Time

int TicksOf(SvxModelState* engine, int n)
{
    Song* song = SongOf(engine);
    if (!song || n <= 0)
        return 0;
    // TicksOf(4) is the division itself, so the result is the length of a 1/n note, rounded down.
    // Example: division 480 with n = 8 gives 240, and n = 96 gives 20.
    return static_cast<int>(static_cast<long long>(song->division) * 4 / n);
}

Meter* AddMeter(SvxModelState* engine, const Meter& meter)
{
    Song* song = SongOf(engine);
    if (!song)
        return nullptr;
    int num = meter.numerator;
    int den = meter.denominator;
    // The numerator must be non-zero and the denominator a power of two of at least 2.
    if (num == 0 || den < 2 || (den & (den - 1)) != 0)
        return nullptr;
    // Half-note metres are stored in quarters with scale 2. Example: 3/2 becomes 6/4.
    int scale = den == 2 ? 2 : 1;
    num *= scale;
    den *= scale;
    // After scaling, the numerator must fit the 8-bit field.
    if (num > 255)
        return nullptr;
    // A beat of no whole number of ticks (a 64th at a division the engine
    // counts in odd multiples of 24) would make every measure short.
    const int quarter = TicksOf(engine, 4);
    // den / 4 is 1, 2, 4 and so on for quarters, eighths and sixteenths. Example: division 480 in
    // 6/8 gives a beat of 480 / 2 = 240 and a measure of 1440.
    int beat = quarter / (den / 4);
    if (beat <= 0 || quarter % (den / 4) != 0)
        return nullptr;
    const long long measureLength = static_cast<long long>(beat) * num;
    if (measureLength > 0x7FFFFFFF)
        return nullptr;
    // In eighth metres, eighths are grouped into the stored beat after the measure length is
    // fixed. Example: 6/8 gets a beat of 720 (three eighths), 4/8 gets 480, and 1/8 keeps 240.
    if (den == 8) {
        switch (num) {
        case 1:
            break;
        case 2: case 4: case 7: case 8: case 10:
            beat *= 2;
            break;
        default:
            beat *= 3;
            break;
        }
    }

    Meter value = meter;
    value.numerator = static_cast<uint8_t>(num);
    value.denominator = static_cast<uint8_t>(den);
    value.scale = static_cast<uint8_t>(scale);
    value.beatLength = beat;
    value.measureLength = static_cast<int32_t>(measureLength);

    // Metres are kept sorted by tick. A metre at an existing tick is overwritten in place, keeping
    // its link, and meterCount grows only for a new record.
    Meter** at = &song->meters;
    while (*at && (*at)->tick < value.tick)
        at = &(*at)->next;
    Meter* rec;
    if (*at && (*at)->tick == value.tick) {
        rec = *at;
        value.next = rec->next;
        *rec = value;
    } else {
        rec = nallocRecord<Meter>(engine);
        if (!rec)
            return nullptr;
        value.next = *at;
        *rec = value;
        *at = rec;
        ++song->meterCount;
    }
    // Later metres start on whole measures of the one before.
    for (Meter* prev = rec; prev->next; prev = prev->next) {
        Meter* next = prev->next;
        int k = (next->tick - prev->tick) / prev->measureLength;
        next->tick = prev->tick + k * prev->measureLength;
        next->measure = prev->measure + k;
    }
    return rec;
}

Meter* GetMeter(SvxModelState* engine, int index)
{
    Song* song = SongOf(engine);
    Meter* m = song ? song->meters : nullptr;
    for (; m && index > 0; --index)
        m = m->next;
    // A negative index skips the loop and leaves index non-zero, so it returns null, as does any
    // index past the end.
    return index == 0 ? m : nullptr;
}

int GetMeterCount(SvxModelState* engine)
{
    Song* song = SongOf(engine);
    return song ? song->meterCount : 0;
}

Key* AddKey(SvxModelState* engine, const Key& key)
{
    Song* song = SongOf(engine);
    // Accepts key indexes up to 14, and minor values of 0 or 3 only.
    if (!song || key.keyIndex > 14 || (key.minor != 0 && key.minor != 3))
        return nullptr;
    Key** at = &song->keys;
    while (*at && (*at)->tick < key.tick)
        at = &(*at)->next;
    // A key at an existing tick overwrites every field but keeps its link. keyCount counts only
    // new records.
    if (*at && (*at)->tick == key.tick) {
        Key* next = (*at)->next;
        **at = key;
        (*at)->next = next;
        return *at;
    }
    auto* rec = nallocRecord<Key>(engine);
    if (!rec)
        return nullptr;
    *rec = key;
    rec->next = *at;
    *at = rec;
    ++song->keyCount;
    return rec;
}

Key* GetKey(SvxModelState* engine, int index)
{
    Song* song = SongOf(engine);
    Key* k = song ? song->keys : nullptr;
    for (; k && index > 0; --index)
        k = k->next;
    return index == 0 ? k : nullptr;
}

int GetKeyCount(SvxModelState* engine)
{
    Song* song = SongOf(engine);
    return song ? song->keyCount : 0;
}

// Each sign holds 12 spelling codes, one per pitch class, kept in tick order. A sign at an
// existing tick has its codes overwritten. No count of signs is kept.
Sign* AddSign(SvxModelState* engine, int tick, const char codes[12])
{
    Song* song = SongOf(engine);
    if (!song || !codes)
        return nullptr;
    Sign** at = &song->signs;
    while (*at && (*at)->tick < tick)
        at = &(*at)->next;
    if (*at && (*at)->tick == tick) {
        std::memcpy((*at)->codes, codes, 12);
        return *at;
    }
    auto* rec = nallocRecord<Sign>(engine);
    if (!rec)
        return nullptr;
    rec->tick = tick;
    std::memcpy(rec->codes, codes, 12);
    rec->next = *at;
    *at = rec;
    return rec;
}

Sign* FindSign(SvxModelState* engine, int tick)
{
    Song* song = SongOf(engine);
    Sign* found = nullptr;
    // Returns the last sign at or before tick, which relies on the ascending order AddSign keeps.
    for (Sign* s = song ? song->signs : nullptr; s && s->tick <= tick; s = s->next)
        found = s;
    return found;
}

int GetSpellingCode(SvxModelState* engine, int keyTick, int tick, int pitchClass)
{
    if (pitchClass < 0 || pitchClass > 11)
        return 0;
    Sign* s = FindSign(engine, tick);
    // A sign set before the key change at keyTick does not apply. 0 means no code, as does an
    // out-of-range pitch class.
    if (!s || s->tick < keyTick)
        return 0;
    // '#' gives 4 and 'b' gives 2, the same values reset_optlist writes for sharps and flats. Any
    // other character gives 1.
    switch (s->codes[pitchClass]) {
    case '#':
        return 4;
    case 'b':
        return 2;
    default:
        return 1;
    }
}

MeasurePos TickToMeasure(SvxModelState* engine, int tick)
{
    Song* song = SongOf(engine);
    if (!song || !song->meters)
        return {0, 0, 0};
    Meter* m = song->meters;
    // The metre in force is the last one at or before tick. A tick before every metre uses the
    // first metre.
    for (Meter* p = m->next; p && p->tick <= tick; p = p->next)
        m = p;
    if (m->measureLength <= 0 || m->beatLength <= 0)
        return {m->measure, 0, 0};
    // Whole measures counted down (floor), so that a tick before the first
    // metre lies in an earlier measure at a beat from 0 up, the position
    // MeasureToTick turns back into that tick.
    const long long d = static_cast<long long>(tick) - m->tick;
    // Example: measure length 1920, beat 480, division 480, first metre at tick 0 and measure 0.
    // Tick -100 gives whole -1 and r 1820, so beat 3, and the unit is (1820 - 1440) / 20 = 19.
    long long whole = d / m->measureLength;
    long long r = d % m->measureLength;
    if (r < 0) {
        r += m->measureLength;
        --whole;
    }
    MeasurePos pos;
    pos.measure = static_cast<int>(std::clamp<long long>(m->measure + whole, INT32_MIN, INT32_MAX));
    pos.beat = static_cast<int>(r / m->beatLength);
    const int t96 = TicksOf(engine, 96);
    // unit counts 96th notes within the beat.
    pos.unit = t96 > 0 ? static_cast<int>((r - static_cast<long long>(pos.beat) * m->beatLength) / t96) : 0;
    return pos;
}

int MeasureToTick(SvxModelState* engine, int measure, int beat, int unit)
{
    Song* song = SongOf(engine);
    if (!song || !song->meters)
        return 0;
    Meter* m = song->meters;
    // The metre in force is the last one whose measure is at or before the given measure. Example:
    // measure -1, beat 3, unit 19 gives -1920 + 1440 + 380 = -100, the inverse of the
    // TickToMeasure example.
    for (Meter* p = m->next; p && p->measure <= measure; p = p->next)
        m = p;
    long long t = static_cast<long long>(m->tick) + static_cast<long long>(measure - m->measure) * m->measureLength +
                  static_cast<long long>(beat) * m->beatLength +
                  static_cast<long long>(unit) * TicksOf(engine, 96);
    // The sum is built in 64 bits and clamped to the int range.
    return static_cast<int>(std::clamp<long long>(t, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Parts

bool SetSongPart(SvxModelState* engine, int index, const RowMask* mask)
{
    System* sys = engine->system;
    if (!sys)
        return false;
    Part** at = &sys->parts;
    // -1 appends a part, with the mask copied when one is given. Any other negative index is
    // refused.
    if (index == -1) {
        while (*at)
            at = &(*at)->next;
        auto* p = nallocRecord<Part>(engine);
        if (!p)
            return false;
        if (mask)
            p->mask = *mask;
        *at = p;
        return true;
    }
    if (index < 0)
        return false;
    for (; *at && index > 0; --index)
        at = &(*at)->next;
    if (!*at)
        return false;
    // With a mask the part's mask is replaced. With a null mask the part is unlinked and freed, so
    // pointers from GetSongPart to it become invalid.
    if (mask) {
        (*at)->mask = *mask;
    } else {
        Part* gone = *at;
        *at = gone->next;
        nfree(engine, gone);
    }
    return true;
}

RowMask* GetSongPart(SvxModelState* engine, int index)
{
    if (!engine->system || index < 0)
        return nullptr;
    Part* p = engine->system->parts;
    for (; p && index > 0; --index)
        p = p->next;
    // The pointer is into the part record itself, so writes through it change the part.
    return p ? &p->mask : nullptr;
}

// ---------------------------------------------------------------------------
// Keys

int TransposeKey(int k, int c)
{
    // Key indexes run 0 to 14 with 7 as no accidentals: 8 to 14 are 1 to 7 sharps and 0 to 6 are 7
    // to 1 flats. A capo of c steps moves the key 5 steps per unit of c in the positive direction,
    // or 7 steps per unit in the negative direction, modulo 12.
    if (c == 0)
        return k;
    int t = c > 0 ? (k + 5 * c) % 12 : (k - 7 * c) % 12;
    if (t < 0)
        t += 12;
    // Results of 0 become 12 (5 sharps). Results of 1 or 2 from a sharp key become 13 or 14, so
    // for c != 0 the result lies in 1 to 14. Example: k = 7, c = 2 gives 17 % 12 = 5, which is 2
    // flats.
    if (t == 0 || (t < 3 && k > 7))
        return t + 12;
    return t;
}

namespace {

int keyIndexAt(SvxModelState* engine, int measure)
{
    Measure* m = GetMeasure(engine, measure);
    // A missing measure or key is read as 7, the key with no accidentals.
    return m && m->key ? m->key->keyIndex : 7;
}

int sharpsOf(int t)
{
    return t >= 8 ? t - 7 : 0;
}

int flatsOf(int t)
{
    return t <= 6 ? 7 - t : 0;
}

int capoOf(SvxModelState* engine)
{
    // Uses the capo of the current track, or 0 when there is none.
    Track* t = GetCurrentTrack(engine);
    return t ? t->capo : 0;
}

} // namespace

int GetSharpCount(SvxModelState* engine, int measure)
{
    return sharpsOf(TransposeKey(keyIndexAt(engine, measure), capoOf(engine)));
}

int GetFlatCount(SvxModelState* engine, int measure)
{
    return flatsOf(TransposeKey(keyIndexAt(engine, measure), capoOf(engine)));
}

int GetWidestKey(SvxModelState* engine, int measure)
{
    const int k = keyIndexAt(engine, measure);
    int widest = 0;
    int i = 0;
    for (Track* t = engine->system ? engine->system->tracks : nullptr; t; t = t->next, ++i) {
        // The first track always counts, and later tracks only when they have a capo, so the
        // result covers every transposition the tracks show.
        if (i != 0 && t->capo == 0)
            continue;
        int tk = TransposeKey(k, t->capo);
        widest = std::max({widest, sharpsOf(tk), flatsOf(tk)});
    }
    // With no tracks at all, the untransposed key is used.
    if (i == 0)
        widest = std::max(sharpsOf(k), flatsOf(k));
    return widest;
}

bool reset_optlist(SvxModelState* engine, int measure, uint8_t state[128])
{
    // The table is cleared first, so it is all zero even when false is returned.
    std::memset(state, 0, 128);
    Song* song = SongOf(engine);
    if (!song || !song->measures) {
        nError(engine, "reset_optlist", kAbort);
        return false;
    }
    static const int sharpOrder[7] = {5, 0, 7, 2, 9, 4, 11}; // F C G D A E B
    static const int flatOrder[7] = {11, 4, 9, 2, 7, 0, 5};  // B E A D G C F
    // A key is either sharp or flat, so at most one of the two loops writes. Example: 2 sharps set
    // pitch classes 5 and 0 to 4, and the copy loop then gives note 60 (60 % 12 = 0) the value 4.
    const int sharps = std::min(GetSharpCount(engine, measure), 7);
    const int flats = std::min(GetFlatCount(engine, measure), 7);
    for (int i = 0; i < sharps; ++i)
        state[sharpOrder[i]] = 4;
    for (int i = 0; i < flats; ++i)
        state[flatOrder[i]] = 2;
    for (int n = 12; n < 128; ++n)
        state[n] = state[n % 12];
    return true;
}

// ---------------------------------------------------------------------------
// Row masks

void SetRowMask(SvxModelState* engine, const RowMask* mask)
{
    // Clearing the work mask lets the next ExpandRowMask build it again from the new mask.
    engine->rowMask = mask ? *mask : RowMask{};
    engine->workRowMask = RowMask{};
}

const RowMask* GetRowMask(SvxModelState* engine)
{
    return &engine->rowMask;
}

uint32_t ShiftRowMask(RowMask& mask, bool shift)
{
    if (shift) {
        for (int i = 0; i < 4; ++i) {
            // Treats the four words as one 64-bit value of 16 bits per word and shifts it right by
            // one. The low bit of the next word comes in at bit 15, and bits above 15 in any word
            // are dropped.
            uint32_t carry = i < 3 ? (mask.words[i + 1] & 1u) : 0u;
            mask.words[i] = ((mask.words[i] & 0xFFFFu) >> 1) | (carry << 15);
        }
    }
    // After a shift each word is at most 0xFFFF, so the sum is zero exactly when the mask is
    // empty.
    return mask.words[0] + mask.words[1] + mask.words[2] + mask.words[3];
}

void KeepSongRows(SvxModelState* engine)
{
    // Keeps each track's staff row before ExpandRowMask renumbers dan_no.
    for (Track* t = engine->system ? engine->system->tracks : nullptr; t; t = t->next)
        t->songRow = t->dan_no;
}

bool GetTrackSongRow(SvxModelState* engine, int index, int* row)
{
    // Returns false until the engine is ready and has tracks. Once that holds it returns true, and
    // an index with no track writes -1.
    if (!engine || !engine->system || !engine->system->song || !engine->IsReady() || !engine->system->tracks)
        return false;
    int found = -1;
    int k = 0;
    for (Track* t = engine->system->tracks; t; t = t->next, ++k)
        if (k == index) {
            found = t->songRow;
            break;
        }
    if (row)
        *row = index >= 0 ? found : -1;
    return true;
}

void ExpandRowMask(SvxModelState* engine)
{
    // Once per reading of the text: a second call finds the rows renumbered.
    if (!engine->workRowMask.empty())
        return;
    // The saved song rows are taken on every first expansion, even when no rows are selected.
    KeepSongRows(engine);
    if (engine->rowMask.empty())
        return;
    Track* tracks = engine->system ? engine->system->tracks : nullptr;
    // A row takes two bits in the work mask when any track on it uses tab.
    auto holdsTab = [&](int row) {
        for (Track* t = tracks; t; t = t->next)
            if (t->dan_no == row && t->tab > 0)
                return true;
        return false;
    };
    int w = 0;
    // Example: rowMask selects rows 0 and 2, and row 1 holds a tab track. Row 0 sets bit 0, row 1
    // takes bits 1 and 2 without setting them, and row 2 sets bit 3.
    for (int row = 0; row < 64 && w < 64; ++row) {
        const bool selected = engine->rowMask.test(row);
        const int take = holdsTab(row) ? 2 : 1;
        for (int i = 0; i < take && w < 64; ++i, ++w)
            if (selected)
                engine->workRowMask.set(w);
    }
    for (Track* t = tracks; t; t = t->next) {
        if (t->dan_no < 0)
            continue;
        // Tracks on unselected rows are hidden with -1. The others become their 0-based rank among
        // the selected rows; in the example above, a track on row 2 gets 1.
        if (!engine->rowMask.test(t->dan_no)) {
            t->dan_no = -1;
            continue;
        }
        int rank = 0;
        for (int r = 0; r <= t->dan_no; ++r)
            if (engine->rowMask.test(r))
                ++rank;
        t->dan_no = static_cast<int8_t>(rank - 1);
    }
}

int MapRowToSelected(SvxModelState* engine, int row)
{
    if (engine->rowMask.empty())
        return row;
    // row is 1-based. An unselected row gives 0. Example: with work bits 0 and 3, row 4 gives 2
    // and row 2 gives 0. An empty row mask leaves row unchanged.
    if (!engine->workRowMask.test(row - 1))
        return 0;
    int rank = 0;
    for (int r = 0; r < row; ++r)
        if (engine->workRowMask.test(r))
            ++rank;
    return rank;
}

int MapSelectedToRow(SvxModelState* engine, int rank)
{
    // The inverse of MapRowToSelected. Example: with work bits 0 and 3, rank 2 gives row 4. A rank
    // with no matching bit gives 0.
    if (engine->rowMask.empty() || engine->workRowMask.empty())
        return rank;
    int seen = 0;
    for (int r = 0; r < 64; ++r) {
        if (engine->workRowMask.test(r) && ++seen == rank)
            return r + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Staff rows added by the steps

void AddStaffRowUnder(SvxModelState* engine, int row)
{
    System* sys = engine ? engine->system : nullptr;
    if (!sys || row < 0)
        return;
    // Every track and text row below the given row moves down one to make room for row + 1.
    for (Track* t = sys->tracks; t; t = t->next)
        if (t->dan_no > row)
            ++t->dan_no;
    if (sys->song) {
        // INT32_MAX is left as it is, so the increment cannot overflow.
        for (Measure* m = sys->song->measures; m; m = m->next)
            for (MeasureText* list : {m->markers, m->chords, m->lyrics})
                for (MeasureText* x = list; x; x = x->next)
                    if (x->row > row && x->row < INT32_MAX)
                        ++x->row;
    }
    // The rows added before move with the rest; the new one is row + 1.
    RowMask moved{};
    // Example: with added rows {3} and row 1, the set becomes {4} plus the new row 2.
    for (int r = 0; r < 64; ++r) {
        if (!sys->addedRows.test(r))
            continue;
        moved.set(r > row ? r + 1 : r);
    }
    moved.set(row + 1);
    sys->addedRows = moved;
}

int RowWithoutAddedRows(SvxModelState* engine, int row)
{
    const System* sys = engine ? engine->system : nullptr;
    if (!sys || row < 0)
        return row;
    int added = 0;
    // Example: with added rows {2, 4}, row 5 counts 2 added rows and gives 3.
    for (int r = 0; r <= row && r < 64; ++r)
        if (sys->addedRows.test(r))
            ++added;
    return row - added;
}

// ---------------------------------------------------------------------------
// Page snapshots

bool StartPageStates(SvxModelState* engine)
{
    // Any earlier snapshots are released first. The sentinel page -1 then heads the list and is
    // filled by the first SavePageState.
    FreePageStates(engine);
    auto* sentinel = nallocRecord<PageState>(engine);
    if (!sentinel)
        return false;
    sentinel->page = -1;
    engine->pageStates = sentinel;
    // Rebuilds the index so that it holds the sentinel.
    PageStateIndex(engine);
    return true;
}

namespace {

// Adds a snapshot at the end of the index, noting whether the list is
// still in page and measure order.
void indexPageState(SvxModelState* engine, PageState* st)
{
    auto& index = engine->pageIndex;
    if (!index.states.empty()) {
        const PageState* before = index.states.back();
        // pagesInOrder turns false the first time a page number drops. FindPageState then falls
        // back to a linear search.
        if (st->page < before->page)
            index.pagesInOrder = false;
        // Measure order is compared only between real pages (1 and up), so the sentinel and page 0
        // do not count.
        if (before->page >= 1 && st->page >= 1 &&
            (st->firstMeasure < before->firstMeasure ||
             st->firstMeasure + st->measures < before->firstMeasure + before->measures))
            index.measuresInOrder = false;
    }
    index.states.push_back(st);
}

} // namespace

const std::vector<PageState*>& PageStateIndex(SvxModelState* engine)
{
    auto& index = engine->pageIndex;
    // A cheap check: the index is current when it starts at the list head and its last entry has
    // no successor. Anything appended behind it fails the second test.
    const bool current = index.states.empty() ? engine->pageStates == nullptr
                                              : index.states.front() == engine->pageStates &&
                                                    index.states.back()->next == nullptr;
    if (!current) {
        index.states.clear();
        index.pagesInOrder = true;
        index.measuresInOrder = true;
        for (PageState* s = engine->pageStates; s; s = s->next)
            indexPageState(engine, s);
    }
    return index.states;
}

PageState* SavePageState(SvxModelState* engine, PageState* list, const PageState& values)
{
    System* sys = engine->system;
    if (!list || !sys)
        return nullptr;
    PageState* st;
    bool appended = false; // at the end of the engine's list, as its index has it
    // An unused sentinel (page -1, no rows, no tracks) is filled in place instead of a new record
    // being made.
    if (list->page == -1 && !list->dans && !list->tracks) {
        st = list;
    } else {
        st = nallocRecord<PageState>(engine);
        if (!st)
            return nullptr;
        PageState* tail = list;
        // For the engine's list, the index's last entry is the tail, so the walk below takes no
        // steps. Other lists are walked.
        if (list == engine->pageStates)
            tail = PageStateIndex(engine).back(); // the list's last, without a walk
        while (tail->next)
            tail = tail->next;
        const auto& indexed = engine->pageIndex.states;
        // The new state may be pushed onto the index only when the index describes the engine's
        // list and ends at the tail just found. Otherwise it is rebuilt later.
        appended = !indexed.empty() && indexed.front() == engine->pageStates && indexed.back() == tail;
        tail->next = st;
    }
    st->page = values.page;
    st->nameWidth = values.nameWidth;
    st->firstMeasure = values.firstMeasure;
    st->rowHeight = values.rowHeight;
    st->rowWidth = values.rowWidth;
    st->measures = values.measures;
    if (appended) {
        indexPageState(engine, st);
    } else if (st == engine->pageStates) {
        // The sentinel, filled first, is indexed again with its values.
        engine->pageIndex.states.clear();
        PageStateIndex(engine);
    }
    // If the copy cannot be allocated, the snapshot is kept without rows.
    if (sys->danCount > 0) {
        st->dans = nallocRecord<Dan>(engine, static_cast<size_t>(sys->danCount));
        if (st->dans) {
            std::memcpy(st->dans, sys->dans, sizeof(Dan) * static_cast<size_t>(sys->danCount));
            st->danCount = sys->danCount;
        }
    }
    // The notes change owner: the insertion cache no longer applies.
    sys->insertTrack = nullptr;
    sys->insertNote = nullptr;
    Track** tail = &st->tracks;
    // Every active track is copied, including its notes pointer. A failed copy stops the loop, and
    // the tracks not yet reached keep their notes.
    for (Track* t = sys->tracks; t; t = t->next) {
        auto* copy = nallocRecord<Track>(engine);
        if (!copy)
            break;
        // Each note's flags are recorded so RestorePageState can put them back.
        for (Note* n = t->notes; n; n = n->next)
            n->savedFlags = n->flags;
        *copy = *t;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
        // The notes now belong to the copy.
        t->notes = nullptr;
        t->note_count = 0;
    }
    return st;
}

void RestorePageState(SvxModelState* engine, PageState* state)
{
    System* sys = engine->system;
    if (!sys || !state)
        return;
    sys->insertTrack = nullptr;
    sys->insertNote = nullptr;
    // Only the rows both tables have are copied back.
    if (state->dans && sys->dans) {
        const int n = std::min(state->danCount, sys->danCount);
        std::memcpy(sys->dans, state->dans, sizeof(Dan) * static_cast<size_t>(n));
    }
    for (Track* t = state->tracks; t; t = t->next)
        for (Note* n = t->notes; n; n = n->next)
            n->flags = n->savedFlags;
    // The system now shows the snapshot's tracks, which it does not own. FreePageStates releases
    // them and puts ownTracks back.
    sys->tracks = state->tracks;
    // The current track is looked up again by its stored index in the new list.
    sys->currentTrack = GetTrack(engine, sys->currentTrackIndex);
}

PageState* FindPageState(SvxModelState* engine, int page)
{
    const std::vector<PageState*>& states = PageStateIndex(engine);
    if (engine->pageIndex.pagesInOrder) {
        // lower_bound finds the first state whose page is not below the one sought. It is used
        // only while pages ascend, and otherwise the first match in list order is returned.
        auto at = std::lower_bound(states.begin(), states.end(), page,
                                   [](const PageState* s, int p) { return s->page < p; });
        return at != states.end() && (*at)->page == page ? *at : nullptr;
    }
    for (PageState* s = engine->pageStates; s; s = s->next)
        if (s->page == page)
            return s;
    return nullptr;
}

void FreePageStates(SvxModelState* engine)
{
    PageState* s = engine->pageStates;
    while (s) {
        PageState* next = s->next;
        nfree(engine, s->dans);
        // Only the track copies are freed here. Their notes belong to the note blocks.
        freeChain(engine, s->tracks);
        nfree(engine, s);
        s = next;
    }
    engine->pageStates = nullptr;
    engine->pageIndex.states.clear();
    engine->pageIndex.pagesInOrder = true;
    engine->pageIndex.measuresInOrder = true;
    // A restored snapshot's tracks are gone with it.
    if (System* sys = engine->system) {
        sys->insertTrack = nullptr;
        sys->insertNote = nullptr;
        // If the system was showing a snapshot's tracks, it goes back to its own list.
        if (sys->tracks != sys->ownTracks) {
            sys->tracks = sys->ownTracks;
            sys->currentTrack = GetTrack(engine, sys->currentTrackIndex);
        }
    }
}

// ---------------------------------------------------------------------------
// Tempo words, line interval

const char* GetTempoName(int bpm)
{
    struct Row {
        int bound;
        const char* name;
    };
    static const Row rows[] = {
        {45, "Grave"},          {51, "Largo"},         {56, "Lento"},           {60, "Adagio"},
        {67, "Larghetto"},      {76, "Andante"},       {86, "Andantino"},       {100, "Moderato"},
        {120, "Allegretto"},    {138, "Allegro"},      {148, "Allegro assai"},  {156, "Allegro vivace"},
        {172, "Vivace"},        {196, "Presto"},       {32767, "Prestissimo"},
    };
    // Returns the first name whose bound is at or above bpm. Example: 100 gives Moderato and 101
    // gives Allegretto. Anything above 32767 gets Prestissimo from the fallback.
    for (const Row& r : rows)
        if (r.bound >= bpm)
            return r.name;
    return "Prestissimo";
}

void SetLineInterval(SvxModelState* engine, const Track* track)
{
    Song* song = SongOf(engine);
    // The spacing is 20 unless a tab track and a song are given.
    if (!track || track->tab == 0 || !song) {
        engine->lineInterval = 20;
        return;
    }
    // The tab ratio is a percentage of 20, at least 1. Example: 150 gives 30, and 2 gives 0, which
    // is raised to 1.
    engine->lineInterval = std::max(1, 20 * song->settings.tabLineRatio / 100);
}
