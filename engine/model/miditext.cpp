/*
 * Holds a song's settings text in memory as linked lists and converts between these lists and the
 * song. The lists hold time signatures, keys, accidental spellings, part masks, track records,
 * per-row chord names, lyrics and markers, and per-measure repeat records. copyFromSong fills the
 * lists from the engine's laid-out song. WriteMidiText turns the lists into CRLF text ending in
 * byte 0x1A, keeps that text as pMidiText and, when asked, replaces the file. The setters keep
 * each list sorted by position with one entry per position, which the lookups and the writer
 * depend on. The constructor loads the file at the engine's text path; the destructor may offer to
 * save, then frees every list.
 */
#include "model/miditext.h"

#include "common/filehelp.h"
#include "model/keyspelling.h"
#include "model/state.h"
#include "platform/atomicfile.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// テキストファイルを保存しますか？
const char* const kAskSaveText =
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82"
    "\xB7\x82\xA9\x81\x48";

// テキストファイルを保存できませんでした。
const char* const kSaveTextFailed =
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x95\xDB\x91\xB6\x82\xC5\x82"
    "\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";

// With no owner or an empty path, nothing is read and hasText stays false. Otherwise the whole
// file is copied, zero bytes included, and ReadWholeFile's buffer is freed at once.
NMidiText::NMidiText(SvxModelState* engine) : owner(engine)
{
    const std::string path = GetFileName();
    if (path.empty())
        return;
    size_t size = 0;
    if (char* buf = common::ReadWholeFile(path.c_str(), &size)) {
        pMidiText.assign(buf, size);
        hasText = true;
        common::FreeBlock(buf);
    }
}

// The question is asked only when there are unsaved changes and an owner. A nonzero answer saves
// through the owner's writeMidiText hook when one is set, else through WriteMidiText(1). FreeLists
// runs afterwards, so the save still sees every list.
NMidiText::~NMidiText()
{
    if (modified && owner) {
        // The question names its file in the text too: a caption may be cut.
        const std::string caption = platform::PathToCp932(GetFileName());
        if (nMessageBox(std::string(kAskSaveText) + "\n\n" + caption, caption, 0)) {
            if (owner->writeMidiText)
                owner->writeMidiText(this, 1);
            else
                WriteMidiText(1);
        }
    }
    FreeLists();
}

std::string NMidiText::GetFileName() const
{
    return owner ? owner->textPath : std::string();
}

void NMidiText::ReplaceMidiText(const char* text)
{
    // Passing the pointer of this object's own stored text returns at once, leaving the text
    // untouched. A null text empties it and marks that there is no text.
    if (text && hasText && text == pMidiText.c_str())
        return;
    if (!text) {
        pMidiText.clear();
        hasText = false;
        return;
    }
    pMidiText.assign(text);
    hasText = true;
}

void NMidiText::FreeLists()
{
    // The text lists of each row are freed before the row chain itself. The part records came from
    // the engine's pool (nallocRecord) and go back through nfree; the other chains are handed to
    // DeleteChain.
    for (TextRow* r = pTTD; r; r = r->next) {
        DeleteChain(r->markers);
        DeleteChain(r->chords);
        DeleteChain(r->lyrics);
    }
    DeleteChain(pTTD);
    DeleteChain(pTTT);
    DeleteChain(pTTR);
    DeleteChain(pTTK);
    DeleteChain(pTTUA);
    while (pTPP) {
        TextPart* next = pTPP->next;
        if (owner)
            nfree(owner, pTPP);
        pTPP = next;
    }
    DeleteChain(pRepeat);
}

// ---------------------------------------------------------------------------
// Time signatures and keys

namespace {

// Returns the last entry whose measure is at or before the given one. This relies on the list
// being sorted by measure. Example: entries at 0, 8 and 16 with measure 10 give the entry at 8;
// measure -1 gives null.
template <class T>
T* findInForce(T* head, int measure)
{
    T* found = nullptr;
    for (T* e = head; e && e->measure <= measure; e = e->next)
        found = e;
    return found;
}

// The entry in force at the measure is changed when it starts there, else
// a new one goes after it (at the head when none is in force).
template <class T>
T* entryAt(T*& head, int measure)
{
    // Keeps the list sorted with one entry per measure. Example: with entries at 0 and 8, measure
    // 4 links a new entry between them, while measure 8 returns the existing entry for changing.
    T* inForce = findInForce(head, measure);
    if (inForce && inForce->measure == measure)
        return inForce;
    T* e = new T{};
    e->measure = measure;
    T*& link = inForce ? inForce->next : head;
    e->next = link;
    link = e;
    return e;
}

// Positions compare by measure, then beat, then tick.
bool signBefore(const TextSign* s, int measure, int beat, int tick)
{
    if (s->measure != measure)
        return s->measure < measure;
    if (s->beat != beat)
        return s->beat < beat;
    return s->tick < tick;
}

} // namespace

TextRhythm* NMidiText::FindRhythm(int measure)
{
    return findInForce(pTTR, measure);
}

TextKey* NMidiText::FindKey(int measure)
{
    return findInForce(pTTK, measure);
}

void NMidiText::SetRhythm(int measure, int numerator, int denominator)
{
    // A negative measure is ignored. Both numbers are stored as 8-bit values.
    if (measure < 0)
        return;
    TextRhythm* e = entryAt(pTTR, measure);
    e->numerator = static_cast<uint8_t>(numerator);
    e->denominator = static_cast<uint8_t>(denominator);
}

void NMidiText::SetKey(int measure, int keyIndex, int minor)
{
    // Only key indexes 0 to 14 are stored, and minor is reduced to 0 or 1. WriteMidiText later
    // adds 3 for a minor key when it looks up a name.
    if (measure < 0 || keyIndex < 0 || keyIndex > 14)
        return;
    TextKey* e = entryAt(pTTK, measure);
    e->keyIndex = static_cast<uint8_t>(keyIndex);
    e->minor = minor ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Accidental spellings

void NMidiText::GetSign(int measure, int beat, int tick, char codes[12])
{
    // With no key entry, index 7 major from measure 0 is used. The key's table gives the starting
    // codes: 2 becomes 'b', 4 becomes '#', and anything else '_'.
    const TextKey* key = FindKey(measure);
    const int keyIndex = key ? key->keyIndex : 7;
    const int keyMeasure = key ? key->measure : 0;
    const uint8_t* own = GetKeySpelling(keyIndex, key && key->minor ? 1 : 0);
    for (int i = 0; i < 12; ++i)
        codes[i] = own[i] == 2 ? 'b' : own[i] == 4 ? '#' : '_';
    const TextSign* found = nullptr;
    // The last sign at or before the position replaces the key's codes, but only if it lies at or
    // after the key's measure: a key change starts spelling afresh. Example: a key at measure 8
    // and a sign at 5:0:0 leave a query at 10:0:0 with the key's table.
    for (const TextSign* s = pTTUA; s; s = s->next) {
        if (!signBefore(s, measure, beat, tick) && !(s->measure == measure && s->beat == beat && s->tick == tick))
            break;
        if (s->measure >= keyMeasure)
            found = s;
    }
    if (found)
        std::memcpy(codes, found->codes, 12);
}

void NMidiText::SetSign(int measure, int beat, int tick, const char codes[12])
{
    // A position before the song could not be written.
    if (measure < 0 || beat < 0 || tick < 0 || !codes)
        return;
    // This is a sorted insert. A sign at an existing position only has its 12 codes overwritten;
    // the codes are copied without a terminating zero.
    TextSign** at = &pTTUA;
    while (*at && signBefore(*at, measure, beat, tick))
        at = &(*at)->next;
    TextSign* s = *at;
    if (!s || s->measure != measure || s->beat != beat || s->tick != tick) {
        s = new TextSign{};
        s->measure = measure;
        s->beat = beat;
        s->tick = tick;
        s->next = *at;
        *at = s;
    }
    std::memcpy(s->codes, codes, 12);
}

// ---------------------------------------------------------------------------
// Part scores

RowMask* NMidiText::GetPart(int n)
{
    if (n < 0)
        return nullptr;
    // The returned mask points into the record itself. It stays valid until SetPart removes that
    // record or FreeLists runs.
    TextPart* p = pTPP;
    for (; p && n > 0; --n)
        p = p->next;
    return p ? &p->mask : nullptr;
}

void NMidiText::SetPart(int n, const RowMask* mask)
{
    TextPart** at = &pTPP;
    // n == -1 appends a copy of the mask. This needs an owner, because the record comes from the
    // engine's pool, and a failed allocation appends nothing. For n >= 0, a mask overwrites the
    // nth record and a null mask removes it; an n past the end changes nothing.
    if (n == -1) {
        if (!mask || !owner)
            return;
        while (*at)
            at = &(*at)->next;
        auto* p = nallocRecord<TextPart>(owner);
        if (!p)
            return;
        p->mask = *mask;
        *at = p;
        return;
    }
    if (n < 0)
        return;
    for (; *at && n > 0; --n)
        at = &(*at)->next;
    if (!*at)
        return;
    if (mask) {
        (*at)->mask = *mask;
    } else {
        TextPart* gone = *at;
        *at = gone->next;
        if (owner)
            nfree(owner, gone);
    }
}

// ---------------------------------------------------------------------------
// Records made on demand

namespace {

template <class T, class Init>
T* nthCreated(T*& head, int n, Init init)
{
    // Creates every missing record on the way to index n, running init once for each. Example:
    // asking an empty list for index 5 creates six records and returns the last one.
    if (n < 0)
        return nullptr;
    T** at = &head;
    for (;;) {
        if (!*at) {
            *at = new T{};
            init(*at);
        }
        if (n-- == 0)
            return *at;
        at = &(*at)->next;
    }
}

} // namespace

TextTrack* NMidiText::GetTrackSettings(int n)
{
    // trackCount grows with each record created here. copyFromSong later sets it to the number of
    // records it filled.
    return nthCreated(pTTT, n, [this](TextTrack*) { ++trackCount; });
}

TextRow* NMidiText::GetRow(int n)
{
    return nthCreated(pTTD, n, [](TextRow*) {});
}

TextRepeat* NMidiText::GetMeasure(int n)
{
    // A new measure record starts with source -1: it repeats no other measure.
    return nthCreated(pRepeat, n, [](TextRepeat* r) { r->source = -1; });
}

// ---------------------------------------------------------------------------
// Chord names, lyrics and markers

namespace {

TextNode*& listOf(TextRow* r, int kind)
{
    // Kind 0 is the chord names, 1 the lyrics, and any other value the markers.
    return kind == 0 ? r->chords : kind == 1 ? r->lyrics : r->markers;
}

// What a text of the kind holds (kind as listOf takes it: 2 markers).
size_t roomOf(int kind)
{
    return kind == 2 ? kMarkerTextRoom : kRowTextRoom;
}

} // namespace

const char* NMidiText::getText(TextKind kind, int row, int measure)
{
    // Reading goes through GetRow, so asking for a row creates that row and every row before it.
    // The list is sorted, so the scan stops after the measure. An empty string means no text.
    TextRow* r = GetRow(row);
    if (!r)
        return "";
    for (TextNode* n = listOf(r, kind); n && n->measure <= measure; n = n->next)
        if (n->measure == measure)
            return n->text;
    return "";
}

void NMidiText::setText(TextKind kind, int row, int measure, const char* text)
{
    // A negative measure is ignored. A null text counts as empty, and an empty text after cutting
    // removes the measure's entry. Any other text overwrites the entry or is inserted in measure
    // order, cut at a whole character to the room its kind allows.
    TextRow* r = measure >= 0 ? GetRow(row) : nullptr;
    if (!r)
        return;
    const std::string t = platform::Cp932Cut(text ? text : "", roomOf(kind));
    TextNode** at = &listOf(r, kind);
    while (*at && (*at)->measure < measure)
        at = &(*at)->next;
    if (*at && (*at)->measure == measure) {
        if (t.empty()) {
            TextNode* gone = *at;
            *at = gone->next;
            delete gone;
        } else {
            std::memset((*at)->text, 0, sizeof (*at)->text);
            std::memcpy((*at)->text, t.data(), t.size());
        }
        return;
    }
    if (t.empty())
        return;
    auto* node = new TextNode{};
    node->measure = measure;
    std::memcpy(node->text, t.data(), t.size());
    node->next = *at;
    *at = node;
}

const char* NMidiText::GetChordName(int row, int measure)
{
    return getText(kChord, row, measure);
}

const char* NMidiText::GetWords(int row, int measure)
{
    return getText(kWords, row, measure);
}

const char* NMidiText::GetMarker(int row, int measure)
{
    return getText(kMarker, row, measure);
}

void NMidiText::SetChordName(int row, int measure, const char* text)
{
    setText(kChord, row, measure, text);
}

void NMidiText::SetWords(int row, int measure, const char* text)
{
    setText(kWords, row, measure, text);
}

void NMidiText::SetMarker(int row, int measure, const char* text)
{
    setText(kMarker, row, measure, text);
}

// ---------------------------------------------------------------------------
// Staff rows

void NMidiText::PackRows()
{
    // Closes gaps in the row numbers from row 1 upward. Row 0, the tracks with no staff, is never
    // touched. An unused number with tracks above it moves every higher row down by one, and the
    // same number is tested again. Example: rows {0,1,3,3} become {0,1,2,2}; then row 3 has
    // nothing above it and the loop ends.
    for (int r = 1; r < trackCount;) {
        bool used = false;
        bool above = false;
        for (TextTrack* t = pTTT; t; t = t->next) {
            used = used || t->row == r;
            above = above || t->row > r;
        }
        if (used) {
            ++r;
            continue;
        }
        if (!above)
            break;
        for (TextTrack* t = pTTT; t; t = t->next)
            if (t->row > r)
                --t->row;
    }
}

// ---------------------------------------------------------------------------
// ReadMidiText

namespace {

void copyCut(char* field, size_t size, const char* from)
{
    // The source is read only up to its zero byte or size bytes, whichever comes first. It is cut
    // to size - 1 bytes of whole characters, and the field is cleared so that it ends in zero.
    const std::string t = platform::Cp932Cut(std::string_view(from, strnlen(from, size)), size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, t.data(), t.size());
}

char clefLetter(const Track* t)
{
    // The guitar flag is tested before the viola flag and before the clef letter. Without either
    // flag the clef gives a lowercase letter, or 'e' when it is none of C, F and G; WriteMidiText
    // writes no clef word for 'e'.
    if (t->skip_proc & kTrackGuitar)
        return t->GFCT == 'G' ? 'G' : 'B';
    if (t->skip_proc & kTrackViola)
        return 'V';
    switch (t->GFCT) {
    case 'C':
        return 'c';
    case 'F':
        return 'f';
    case 'G':
        return 'g';
    default:
        return 'e';
    }
}

} // namespace

// This needs an owner with a system and a song, and a non-null caller. The records are added to
// whatever the lists already hold: parts and measure records go at the tails, and texts are
// appended to the rows' lists.
void NMidiText::copyFromSong(PrintSettings* caller, int fileDivision)
{
    SvxModelState* e = owner;
    System* sys = e->system;
    Song* song = sys->song;

    // Titles and settings.
    copyCut(title, sizeof title, song->title);
    copyCut(credit1, sizeof credit1, song->credit1);
    copyCut(credit2, sizeof credit2, song->credit2);
    copyCut(credit3, sizeof credit3, song->credit3);
    // The song's settings go both into this object and to the caller.
    settings = song->settings;
    *caller = song->settings;

    // Time signatures: 2/2 is kept as 4/4 with scale 2 and goes back as 2/2.
    SetRhythm(0, 4, 4);
    for (Meter* m = song->meters; m; m = m->next) {
        const int scale = std::max<int>(1, m->scale);
        SetRhythm(m->measure, m->numerator / scale, m->denominator / scale);
    }
    // Keys, at the measure of their tick.
    SetKey(0, 7, 0);
    for (Key* k = song->keys; k; k = k->next)
        SetKey(TickToMeasure(e, k->tick).measure, k->keyIndex, k->minor);
    // Spellings: the position inside the beat in file ticks (96ths of a
    // whole note times division / 24), the whole value.
    const int step = fileDivision / 24;
    for (Sign* s = song->signs; s; s = s->next) {
        const MeasurePos pos = TickToMeasure(e, s->tick);
        SetSign(pos.measure, pos.beat, pos.unit * step, s->codes);
    }
    // Parts.
    for (int i = 0; i < 64; ++i) {
        const RowMask* mask = GetSongPart(e, i);
        if (!mask)
            break;
        SetPart(-1, mask);
    }
    // Tracks: when the first track has notes, record 0 stays blank so that
    // the first track is record 1.
    Track* first = sys->tracks;
    // WriteMidiText never writes record 0. When the first track has notes, record 0 is therefore
    // left blank and track i fills record i + 1. Example: with tracks A and B, records are 0
    // blank, 1 A, 2 B, and trackCount ends at 3. Without notes in the first track, that track
    // takes record 0 and is not written.
    const bool blankFirst = first && (first->notes || first->note_count > 0);
    int n = blankFirst ? 1 : 0;
    if (blankFirst)
        GetTrackSettings(0);
    for (Track* t = sys->tracks; t; t = t->next, ++n) {
        TextTrack* r = GetTrackSettings(n);
        if (!r)
            break;
        // A name that is a single blank, as WriteMidiText writes an empty name, is taken as empty.
        // This clears it in the song's own track as well.
        for (char* name : {t->name, t->name2})
            if (name[0] == ' ' && name[1] == '\0')
                name[0] = '\0';
        copyCut(r->name, sizeof r->name, t->name);
        copyCut(r->name2, sizeof r->name2, t->name2);
        // Rows in the song's own numbering: the tablature rows the steps
        // added are not the text's.
        r->row = t->dan_no < 0 ? 0 : RowWithoutAddedRows(e, t->dan_no) + 1;
        r->noRests = (t->skip_proc & kTrackNoRests) ? 1 : 0;
        r->slur = (t->skip_proc & kTrackSlur) ? 1 : 0;
        r->tab = t->tab > 0 ? 1 : 0;
        // The number of strings is stored as one digit character, capped at '9'.
        r->strings = t->tab > 0 ? static_cast<char>('0' + std::min<int>(t->tab, 9)) : 0;
        r->octave = t->va;
        r->clef = clefLetter(t);
        r->piano = t->pianoMode ? 1 : 0;
        r->mark = t->fSameMark ? 1 : 0;
        // The base channel is stored counting from 0 in 8 bits. Example: base_channel 1 is stored
        // as 0, and 0 as 255; WriteMidiText adds 1 in 8 bits and gets back 1 and 0.
        r->baseChannel = static_cast<uint8_t>(t->base_channel - 1);
        // 'D' marks a track below its row, 'U' one above it, and 'N' neither; the writer turns
        // these into its row words.
        r->part = t->tail < 0 ? 'D' : t->tail > 0 ? 'U' : 'N';
        r->capo = t->capo;
        std::memcpy(r->tuning, t->tuning, sizeof r->tuning);
        r->showTuning = t->dispTuning ? 1 : 0;
        r->color = t->color;
    }
    trackCount = n;
    rowCount = sys->danCount;

    // Measures: repeats, bars and the texts of every staff row.
    constexpr uint32_t kKept =
        kRepeatSection | kRepeatCodaStart | kRepeatCodaJump | kRepeatCoda | kRepeatCodaEnd | kRepeatLineFeed;
    // (The lists are empty here; they are built in one walk.)
    SongTexts texts;
    TextRepeat** tail = &pRepeat;
    while (*tail)
        tail = &(*tail)->next;
    int index = 0;
    for (Measure* m = song->measures; m; m = m->next, ++index) {
        auto* r = new TextRepeat{};
        *tail = r;
        tail = &r->next;
        // Each song measure becomes one record, indexed from 0, whose source is the measure it
        // shows again.
        r->source = m->alias;
        r->flags = m->flags & kKept;
        const std::pair<TextKind, MeasureText*> lists[] = {
            {kMarker, m->markers}, {kChord, m->chords}, {kWords, m->lyrics}};
        // A text needs a non-null pointer and a row in 0 to 0xFFFE. Its row is renumbered as the
        // tracks' rows are. Within one measure, markers, chord names and lyrics are gathered in
        // that order.
        for (const auto& [kind, head] : lists)
            for (MeasureText* t = head; t; t = t->next)
                if (t->text && t->row >= 0 && t->row < 0xFFFF)
                    texts.put(kind, RowWithoutAddedRows(e, t->row) + 1, index, t->text);
    }
    texts.build(*this);
}

// The texts of the song's measures, gathered in measure order with the
// effect of SetMarker, SetChordName and SetWords (a later text of the same
// row and measure replaces the earlier one, an empty one removes it), then
// made into the rows' lists in one go: the measures come in order, so no
// list has to be searched.
void NMidiText::SongTexts::put(TextKind kind, int row, int measure, const char* text)
{
    // The rows vector grows to cover the row. Measures arrive in increasing order, so only the
    // last entry of a list can share the measure. Example: a second lyric of row 2 in measure 5
    // replaces the first, and an empty one removes it.
    if (static_cast<size_t>(row) >= rows.size())
        rows.resize(static_cast<size_t>(row) + 1);
    auto& list = rows[static_cast<size_t>(row)][kind];
    std::string t = platform::Cp932Cut(text, roomOf(kind));
    if (!list.empty() && list.back().first == measure) {
        if (t.empty())
            list.pop_back();
        else
            list.back().second = std::move(t);
    } else if (!t.empty()) {
        list.emplace_back(measure, std::move(t));
    }
}

void NMidiText::SongTexts::build(NMidiText& model)
{
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int kind = 0; kind < 3; ++kind) {
            const auto& list = rows[row][kind];
            if (list.empty())
                continue;
            // GetRow creates the row record, and any before it, only for rows that have texts.
            // Each list is then extended at its tail, one node per text, in the gathered measure
            // order.
            TextRow* r = model.GetRow(static_cast<int>(row));
            TextNode** at = &listOf(r, kind);
            while (*at)
                at = &(*at)->next;
            for (const auto& [measure, text] : list) {
                auto* node = new TextNode{};
                node->measure = measure;
                // The text was cut to its kind's room, and the new node is zero-filled, so the
                // bytes after the text stay zero.
                std::memcpy(node->text, text.data(), text.size());
                *at = node;
                at = &node->next;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// WriteMidiText

namespace {

// The fixed words of the text, in CP932.
struct Words {
    // Each fixed word is converted from UTF-8 to CP932 once, when the single Words object is
    // built.
    std::string measures, measureTh, beats, row, upper, lower, printStart, printEnd, minNote;
    std::string noRests, gClef, fClef, cClef, show;
    struct Option {
        std::string name;
        // A pointer to a member, so WriteMidiText can read each option's value from the settings
        // with one loop.
        int32_t PrintSettings::*field;
    };
    std::vector<Option> options;

    Words()
    {
        auto w = [](const char* utf8) { return platform::Utf8ToCp932(utf8); };
        measures = w("小節");
        measureTh = w("小節目");
        beats = w("拍子");
        row = w("段目");
        upper = w("の上");
        lower = w("の下");
        printStart = w("印刷開始小節番号");
        printEnd = w("印刷終了小節番号");
        minNote = w("最小音符");
        noRests = w("休符なし");
        gClef = w("ト音記号");
        fClef = w("ヘ音記号");
        cClef = w("ハ音記号");
        show = w("表示");
        const std::pair<const char*, int32_t PrintSettings::*> opts[] = {
            {"小節番号", &PrintSettings::measureNumbers},
            {"上余白", &PrintSettings::topMargin},
            {"下余白", &PrintSettings::bottomMargin},
            {"左余白", &PrintSettings::leftMargin},
            {"右余白", &PrintSettings::rightMargin},
            {"長さ補正", &PrintSettings::lengthCorrection},
            {"タイ分割", &PrintSettings::tieSplit},
            {"縮小倍率", &PrintSettings::reduction},
            {"テンポ", &PrintSettings::printMode},
            {"段と段の間隔", &PrintSettings::rowSpacing},
            {"クレッシェンド", &PrintSettings::crescendo},
            {"アクセント", &PrintSettings::accent},
            {"最大角度", &PrintSettings::maxSlant},
            {"半音", &PrintSettings::semitone},
            {"連符", &PrintSettings::tuplets},
            {"弱起", &PrintSettings::upbeat},
            {"スタッカート位置", &PrintSettings::staccatoPos},
            {"半音進行", &PrintSettings::chromatic},
        };
        for (const auto& o : opts)
            options.push_back({w(o.first), o.second});
        // The last two option names come from the keys of the INI table rows, not from the list
        // above.
        options.push_back({GetIniRow(INI_TRACK_NAME_POS).key, &PrintSettings::trackNamePos});
        options.push_back({GetIniRow(INI_LAST_ROW_RATIO).key, &PrintSettings::lastRowRatio});
    }
};

const Words& words()
{
    // A function-local static: it is built on the first call and shared by every later write.
    static const Words w;
    return w;
}

// Entries 0 to 17 run from Cb to A#. WriteMidiText looks up keyIndex + 3 for a minor key and adds
// "m". Example: index 7 minor writes entry 10, giving "Am".
const char* const kKeyNames[18] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F",  "C",  "G",
                                   "D",  "A",  "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendf(std::string& out, const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    // A result longer than 255 bytes is appended cut to 255. A negative result (an encoding error)
    // or an empty one appends nothing.
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n > 0)
        out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// A text of a field as it goes into the file: up to its NUL, without a
// lead byte left alone at its end (which would take the "]" after it). A
// line end inside the text (a lyric of a karaoke file may hold one) is
// written as the engine's own line break, the two characters "\n", and an
// end-of-text byte as a blank: either would end the settings there.
std::string fieldText(const char* field, size_t size)
{
    std::string_view t(field, strnlen(field, size));
    // Cp932CutLength drops a lead byte left alone at the end of the field.
    t = t.substr(0, platform::Cp932CutLength(t, t.size()));
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (platform::IsCp932Lead(static_cast<unsigned char>(c)) && i + 1 < t.size()) {
            out += c;
            out += t[++i];
        } else if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\x1A') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void endLine(std::string& out)
{
    out += "\r\n";
}

void writeRowTexts(std::string& out, const char* keyword, const std::string& row, int n, const TextNode* list)
{
    // The first text starts "keyword TAB n<row word> TAB". Each later text continues the same
    // logical line after a backslash, CRLF and two TABs. Measures are written counting from 1,
    // each text in brackets followed by a blank. Empty texts are skipped, and a row with none
    // writes no line.
    bool first = true;
    for (const TextNode* t = list; t; t = t->next) {
        const std::string text = fieldText(t->text, sizeof t->text);
        if (text.empty())
            continue;
        if (first)
            appendf(out, "%s\t%d%s\t", keyword, n, row.c_str());
        else
            out += "\\\r\n\t\t";
        appendf(out, "%d[", t->measure + 1);
        out += text;
        out += "] ";
        first = false;
    }
    if (!first)
        endLine(out);
}

} // namespace

void NMidiText::WriteMidiText(int save)
{
    // The sections are written in this order: counts and print range, options (only when
    // saveOptions is set), fonts 1 to 12 (only when saveFonts is set and the drawing interface is
    // there), titles, rhythms, keys, signs, tracks, row texts, parts, bars, repeats, coda.
    const Words& w = words();
    const PrintSettings& s = settings;
    std::string out;
    out.reserve(8192);

    appendf(out, "COUNT %d%s\r\n", s.countIn, w.measures.c_str());
    appendf(out, "%s %d\r\n", w.printStart.c_str(), s.printStart);
    appendf(out, "%s %d\r\n", w.printEnd.c_str(), s.printEnd);
    appendf(out, "%s %d\r\n", w.minNote.c_str(), s.minNote);
    appendf(out, "Wheel %d\r\n", s.wheelRange);
    appendf(out, "Drums %d\r\n", s.drumChannel);

    if (s.saveOptions)
        for (const Words::Option& o : w.options)
            appendf(out, "%s %d\r\n", o.name.c_str(), s.*(o.field));

    if (s.saveFonts && owner && owner->measure) {
        for (int k = 1; k <= 12; ++k) {
            const std::string font = owner->measure->FontText(k);
            if (font.empty())
                continue;
            appendf(out, "FONT%02d ", k);
            out += font;
            endLine(out);
        }
    }

    const std::pair<const char*, const char*> titles[] = {
        {"Title", title}, {"Credit1", credit1}, {"Credit2", credit2}, {"Credit3", credit3}};
    for (const auto& [keyword, field] : titles) {
        const std::string t = fieldText(field, 256);
        if (t.empty())
            continue;
        appendf(out, "%s [", keyword);
        out += t;
        out += "]\r\n";
    }

    // A rhythm is written only when it differs from the entry before it, counting measures from 1.
    // The measure-0 entry is always the first line.
    for (const TextRhythm *r = pTTR, *prev = nullptr; r; prev = r, r = r->next)
        if (!prev || prev->numerator != r->numerator || prev->denominator != r->denominator)
            appendf(out, "Rhythm %d%s %d/%d%s\r\n", r->measure + 1, w.measureTh.c_str(), r->numerator,
                    r->denominator, w.beats.c_str());

    for (const TextKey *k = pTTK, *prev = nullptr; k; prev = k, k = k->next) {
        // A key that repeats the previous one in both index and mode is skipped. An index past the
        // table's 18 names writes nothing.
        if (prev && prev->keyIndex == k->keyIndex && (prev->minor != 0) == (k->minor != 0))
            continue;
        const int name = k->keyIndex + (k->minor ? 3 : 0);
        if (name > 17)
            continue;
        appendf(out, "Key %d%s %s%s\r\n", k->measure + 1, w.measureTh.c_str(), kKeyNames[name], k->minor ? "m" : "");
    }

    for (const TextSign* g = pTTUA; g; g = g->next) {
        // Measure and beat are written counting from 1; the tick is written as stored.
        appendf(out, "Sign %d:%d:%d ", g->measure + 1, g->beat + 1, g->tick);
        out.append(g->codes, 12);
        endLine(out);
    }

    int n = 0;
    for (TextTrack* t = pTTT; t; t = t->next, ++n) {
        // Record 0 is never written; written tracks are numbered from 1 by their position in the
        // list.
        if (n == 0)
            continue;
        appendf(out, "Track %d %d%s%s%s", n, t->row, w.row.c_str(), t->part == 'U' ? w.upper.c_str() : "",
                t->part == 'D' ? w.lower.c_str() : "");
        // An empty name field is filled with a single blank in the record itself, so its brackets
        // are never empty. copyFromSong reads that blank back as empty.
        for (char* name : {t->name, t->name2})
            if (fieldText(name, 17).empty()) {
                std::memset(name, 0, 17);
                name[0] = ' ';
            }
        out += " 1stName[" + fieldText(t->name, sizeof t->name) + "] 2ndName[" +
               fieldText(t->name2, sizeof t->name2) + "]";
        if (t->noRests)
            out += " " + w.noRests;
        if (t->slur)
            out += " SlurOn";
        switch (t->clef) {
        case 'g': out += " " + w.gClef; break;
        case 'f': out += " " + w.fClef; break;
        case 'c': out += " " + w.cClef; break;
        case 'G': out += " Guitar"; break;
        case 'B': out += " Bass"; break;
        case 'V': out += " Viola"; break;
        default: break;
        }
        if (t->octave != 0)
            appendf(out, " %dva", t->octave);
        if (t->capo != 0)
            appendf(out, " Capo%d", t->capo);
        // Written only for a tablature track with at least one string. Example: strings '6' and
        // baseChannel 0 write " TAB6/1/" followed by six tunings, each ending in a comma; no more
        // than six are written.
        if (t->tab && t->strings > '0') {
            // The base channel is kept from 0; 8-bit arithmetic, as stored.
            appendf(out, " TAB%c/%d/", t->strings, static_cast<uint8_t>(t->baseChannel + 1));
            const int strings = std::min(t->strings - '0', 6);
            for (int i = 0; i < strings; ++i)
                appendf(out, "%d,", t->tuning[i]);
            if (t->showTuning)
                out += w.show;
        }
        if (t->piano)
            out += " PIANO";
        if (t->mark)
            out += " MARK";
        if (t->color != 0)
            appendf(out, " RGB[%u,%u,%u]", t->color & 0xFF, (t->color >> 8) & 0xFF, (t->color >> 16) & 0xFF);
        endLine(out);
    }

    n = 0;
    for (const TextRow* r = pTTD; r; r = r->next, ++n) {
        writeRowTexts(out, "ChordName", w.row, n, r->chords);
        writeRowTexts(out, "Words", w.row, n, r->lyrics);
        writeRowTexts(out, "Marker", w.row, n, r->markers);
    }

    for (const TextPart* p = pTPP; p; p = p->next) {
        out += "Part ";
        // Bit k of the mask is written as the (k+1)th character, '1' or '0'.
        for (int k = 0; k < 64; ++k)
            out += p->mask.test(k) ? '1' : '0';
        endLine(out);
    }

    // The measure records are copied into a vector so that the passes below can index them and
    // look ahead one measure.
    std::vector<const TextRepeat*> bars;
    for (const TextRepeat* r = pRepeat; r; r = r->next)
        bars.push_back(r);
    const int count = static_cast<int>(bars.size());
    auto at = [&bars](int i) { return bars[static_cast<size_t>(i)]; };

    // Double bars and line feeds: the flagged measures, counted from 1.
    const std::pair<const char*, uint32_t> barLines[] = {{"Section", kRepeatSection},
                                                         {"Linefeed", kRepeatLineFeed}};
    // Each keyword lists its flagged measures counting from 1. Example: Section flags on the 3rd
    // and 7th records write "Section TAB 3,7"; a keyword with no flagged measure writes no line.
    for (const auto& [keyword, bit] : barLines) {
        bool any = false;
        for (int i = 0; i < count; ++i) {
            if (!(at(i)->flags & bit))
                continue;
            if (any)
                appendf(out, ",%d", i + 1);
            else
                appendf(out, "%s\t%d", keyword, i + 1);
            any = true;
        }
        if (any)
            endLine(out);
    }

    // Repeat runs: consecutive measures showing consecutive measures. The
    // measures a coda shows again (after the jump, up to the coda) are the
    // Coda line's.
    bool skipping = false;
    bool open = false;
    int firstSource = 0;
    int firstTarget = 0;
    // Example: records 9 to 12 (counting from 1) showing sources 0 to 3 open at firstSource 1 and
    // firstTarget 9, and close after record 12, writing "Repeat TAB 1,4,9,12". The fourth number
    // is firstTarget + (last source + 1) - firstSource = 9 + 4 - 1. Records from a coda jump up to
    // the coda measure are skipped here.
    for (int i = 0; i < count; ++i) {
        const TextRepeat* r = at(i);
        if (r->flags & kRepeatCoda)
            skipping = false;
        if (!skipping && r->source >= 0) {
            if (!open) {
                open = true;
                firstSource = r->source + 1;
                firstTarget = i + 1;
            }
            // A run goes on only while its source range stays before its
            // first target and no coda jump is taken here: the reader takes
            // nothing else.
            const bool goesOn = i + 1 < count && at(i + 1)->source == r->source + 1 &&
                                at(i + 1)->source + 1 < firstTarget && !(r->flags & kRepeatCodaJump);
            if (!goesOn) {
                appendf(out, "Repeat\t%d,%d,%d,%d\r\n", firstSource, r->source + 1, firstTarget,
                        firstTarget + r->source + 1 - firstSource);
                open = false;
            }
        }
        if (r->flags & kRepeatCodaJump)
            skipping = true;
    }

    // Coda: the last first-of-range and last-of-range measures before the
    // first jump measure.
    int codaFirst = 0, codaLast = 0, resume = 0;
    // The start and end flags count only up to the first jump, the jump's own record included. The
    // resume measure is the one after the jump. Example: start at 3, end at 5 and jump at 10 write
    // "Coda TAB 3,5,11,13", since 5 + 11 - 3 = 13. No line is written unless all three are found.
    for (int i = 0; i < count; ++i) {
        const uint32_t f = at(i)->flags;
        if (f & kRepeatCodaStart)
            codaFirst = i + 1;
        if (f & kRepeatCodaEnd)
            codaLast = i + 1;
        if (f & kRepeatCodaJump) {
            resume = i + 2;
            break;
        }
    }
    if (codaFirst && codaLast && resume)
        appendf(out, "Coda\t%d,%d,%d,%d\r\n", codaFirst, codaLast, resume, codaLast + resume - codaFirst);

    // fieldText turns any 0x1A inside a text into a blank, so this final byte is the only one in
    // the output.
    out += '\x1A';

    if (save) {
        // The file is replaced whole or not at all; the mark goes only when
        // every byte is there.
        std::string error;
        const std::string path = GetFileName();
        // An empty path is never written. After a successful write the modified mark is cleared.
        // After a failure a file-error box names the path and the reason, and the mark stays set.
        const bool written = !path.empty() && platform::WriteFileAtomic(path, out, &error);
        if (written) {
            SetModified(0);
        } else {
            if (error.empty())
                error = path.empty() ? "no file name" : "cannot write the file";
            nError(owner, std::string(kSaveTextFailed) + "\n" + platform::PathToCp932(path) + "\n" +
                              platform::Utf8ToCp932(error),
                   kCaptionFileError);
        }
    }
    // The text just built replaces pMidiText even when save is 0 or the write failed.
    pMidiText = std::move(out);
    hasText = true;
}
