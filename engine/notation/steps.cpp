#include "notation/steps.h"

#include "common/clamp.h"
#include "common/scorelimits.h"
#include "model/miditext.h"
#include "model/notes.h"
#include "notation/quant.h"
#include "read/smfread.h"
#include "notation/spell.h"
#include "notation/state.h"
#include "read/textread.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

uint8_t clampPitch(long long p)
{
    return static_cast<uint8_t>(std::clamp<long long>(p, 0, 127));
}

void copyName(char* to, const char* from)
{
    char buffer[17] = {};
    std::memcpy(buffer, from, strnlen(from, 16));
    std::memcpy(to, buffer, sizeof buffer);
}

bool sameName(const char* a, const char* b)
{
    return std::strncmp(a, b, 17) == 0;
}

int trackCount(SvxNotationState* e)
{
    int n = 0;
    for (Track* t = e->system->tracks; t; t = t->next)
        ++n;
    return n;
}

// The notes of a track in list order, with the partner each one is tied
// back to (null: none, or outside the list).
struct NoteOrder {
    std::vector<Note*> notes;
    std::vector<Note*> partners;
};

void collect(Track* t, NoteOrder& order)
{
    const size_t first = order.notes.size();
    for (Note* n = t->notes; n; n = n->next)
        order.notes.push_back(n);
    for (size_t i = first; i < order.notes.size(); ++i) {
        const long long at = static_cast<long long>(i - first) + order.notes[i]->tie;
        Note* partner = nullptr;
        if (order.notes[i]->tie < 0 && at >= 0)
            partner = order.notes[first + static_cast<size_t>(at)];
        order.partners.push_back(partner);
    }
}

// Makes the notes (in this order) the track's list; each tie points at its
// partner again, or is dropped when the partner is not before it in the list.
void relink(SvxNotationState* e, Track* t, const std::vector<Note*>& notes, const std::vector<Note*>& partners)
{
    std::unordered_map<const Note*, int> position;
    position.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        position[notes[i]] = static_cast<int>(i);
    t->notes = notes.empty() ? nullptr : notes.front();
    for (size_t i = 0; i < notes.size(); ++i) {
        notes[i]->prev = i > 0 ? notes[i - 1] : nullptr;
        notes[i]->next = i + 1 < notes.size() ? notes[i + 1] : nullptr;
    }
    t->note_count = static_cast<int32_t>(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        int tie = 0;
        if (partners[i]) {
            auto it = position.find(partners[i]);
            if (it != position.end() && it->second < static_cast<int>(i))
                tie = it->second - static_cast<int>(i);
        }
        notes[i]->tie = tie;
    }
    ClearInsertCache(e);
}

// The sum of the note counts of the tracks before `track`, in Note records.
int32_t noteDataOffset(SvxNotationState* e, const Track* track)
{
    long long offset = 0;
    for (Track* t = e->system->tracks; t && t != track; t = t->next)
        offset += static_cast<long long>(std::max(0, t->note_count)) * static_cast<long long>(sizeof(Note));
    return static_cast<int32_t>(std::min<long long>(offset, INT32_MAX));
}

// Appends a track that copies `from` with an empty note list.
Track* copyTrack(SvxNotationState* e, const Track* from)
{
    Song* song = SongOf(e);
    if (!AllocTracks(e, song->trackCount + 1))
        return nullptr;
    Track* copy = GetTrack(e, song->trackCount - 1);
    if (!copy)
        return nullptr;
    Track* next = copy->next;
    *copy = *from;
    copy->next = next;
    copy->notes = nullptr;
    copy->note_count = 0;
    copy->savedNotes = nullptr;
    copy->savedCount = 0;
    return copy;
}

bool isChordHead(Note* n)
{
    for (Note* p = n->prev; p && p->tick == n->tick; p = p->prev)
        if (p->len > 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// STEP3 pieces

// Strings of a tablature track, and the staff steps, stems and fretted
// pitches that follow from them. The pitches are already below the capo.
void assignStrings(SvxNotationState* e, Track* t)
{
    const int tab = std::min<int>(t->tab, 6);
    if (tab <= 0)
        return;
    const int base = t->base_channel;
    const bool byPitch = base < 1 || base + tab > 17;
    const int ratio = SongOf(e)->settings.tabLineRatio;
    auto string = [base](int k) { return static_cast<uint8_t>(std::clamp(base + k, 0, 255)); };

    for (Note* n = t->notes; n; n = n->next) {
        if (byPitch) {
            if (Note* p = TiedBack(n)) {
                int k = std::clamp(p->channel - base, 0, tab - 1);
                if (n->pitch < t->tuning[k] && k + 1 < tab)
                    ++k;
                n->channel = string(k);
            } else if (isChordHead(n)) {
                // The chord's members from the highest pitch down take the
                // strings from the first up, each above the one before.
                std::vector<Note*> members{n};
                for (Note* m = n->next; m && m->tick == n->tick; m = m->next)
                    if (m->len > 0)
                        members.push_back(m);
                std::stable_sort(members.begin(), members.end(),
                                 [](const Note* a, const Note* b) { return a->pitch > b->pitch; });
                int placed = -1;
                for (Note* m : members) {
                    m->channel = string(tab - 1);
                    for (int k = placed + 1; k < tab; ++k) {
                        if (t->tuning[k] <= m->pitch) {
                            m->channel = string(k);
                            placed = k;
                            break;
                        }
                    }
                }
            }
        }
        const int s = n->channel - base;
        n->step = common::ClampTo<int8_t>(10LL - 2LL * s - (tab == 4 ? 2 : 0));
        n->tail = common::ClampTo<int16_t>(static_cast<long long>(n->tail) * ratio / 100);
        n->bend = clampPitch(static_cast<long long>(n->pitch) - n->bend);
        if (Note* p = TiedBack(n)) {
            if (n->pitch == p->pitch) {
                n->flags &= static_cast<uint16_t>(~kNoteVibrato);
            } else {
                p->flags &= static_cast<uint16_t>(~kNoteVibrato);
                if (!(n->flags & kNoteChoking)) {
                    n->bend = n->pitch;
                    p->bend = p->pitch;
                } else {
                    const uint8_t lower = std::min(n->pitch, p->pitch);
                    n->bend = lower;
                    p->bend = lower;
                }
            }
        }
    }
}

// Capo: every pitch not on a rhythm channel goes down by the capo; then the
// strings of a tablature track.
void applyCapo(SvxNotationState* e, Track* t)
{
    if (t->capo != 0) {
        for (Note* n = t->notes; n; n = n->next)
            if (!IsRhythmChannel(e, n->channel))
                n->pitch = clampPitch(static_cast<long long>(n->pitch) - t->capo);
    }
    assignStrings(e, t);
}

// Two notes of one start whose ties cross (the higher tied to the lower
// earlier note, the lower to the higher) swap partners.
void swapCrossingTies(Track* t)
{
    for (Note* n = t->notes; n; n = n->next) {
        Note* pn = TiedBack(n);
        if (!pn)
            continue;
        int d = 1;
        Note* m = n->next;
        while (m && m->tick == n->tick && !TiedBack(m)) {
            m = m->next;
            ++d;
        }
        if (!m || m->tick != n->tick)
            continue;
        Note* pm = TiedBack(m);
        const bool cross =
            (n->pitch > m->pitch && pn->pitch < pm->pitch) || (n->pitch < m->pitch && pn->pitch > pm->pitch);
        if (!cross)
            continue;
        const long long tn = static_cast<long long>(d) + m->tie;  // n to m's partner
        const long long tm = static_cast<long long>(n->tie) - d;  // m to n's partner
        if (tn >= 0 || tm >= 0)
            continue;
        n->tie = static_cast<int32_t>(tn);
        m->tie = static_cast<int32_t>(tm);
    }
}

int effectiveVelocity(const Note* n)
{
    return n->velocity * n->volume / 127;
}

// Notes that sound past the next beat (or measure) are cut there into tied
// pieces; a note that runs into the next note is cut short instead (slurred
// to it on a track with slurs) unless tie split is on.
void splitAtBeats(SvxNotationState* e, Track* t, long long& budget, bool& budgetShown)
{
    Song* song = SongOf(e);
    const PrintSettings& s = song->settings;
    const bool byMeasure = (s.printMode & 0x20) != 0;
    const bool tieSplit = s.tieSplit != 0;
    const bool slurs = (t->skip_proc & kTrackSlur) != 0;
    const long long tableEnd = MeasureToTick(e, GetMeasureCount(e));

    int index = 0;
    int cachedTick = 0;
    bool cached = false;
    Note* cachedNext = nullptr;
    // The piece cut off last, while the walk has not reached it: every note
    // between the walk and it starts no later than it, so the next piece's
    // place is searched from there when that piece starts no earlier (the
    // members of a chord of thousands of notes are cut at one tick, and a
    // search from each member would pass all the others).
    NotePlace lastPiece;
    // The piece cut off last when it bears no triplet mark: its run of notes
    // of one beat then bears none (only SplitNote marks notes here, and only
    // the pieces it cuts off), so the next piece placed right after it is
    // not searched around again.
    const Note* plainPiece = nullptr;
    for (Note* n = t->notes; n; n = n->next, ++index) {
        if (n == lastPiece.note)
            lastPiece = NotePlace{};
        if (n->len <= 0)
            continue;
        const long long measureEnd = MeasureToTick(e, n->measure + 1);
        long long split = byMeasure ? measureEnd : std::min<long long>(MeasureToTick(e, n->measure, n->beat + 1), measureEnd);
        // The next note with another start and a positive length; the
        // members of a chord share it.
        if (!cached || cachedTick != n->tick) {
            cachedNext = FindNeighbour(n, kFindPassGrace | kFindPassSameStart);
            cachedTick = n->tick;
            cached = true;
        }
        Note* q = cachedNext;
        bool atNext = false;
        if (q && q->tick < split) {
            split = q->tick;
            atNext = true;
        }
        const long long end = static_cast<long long>(n->tick) + n->len;
        if (end <= split || split <= n->tick)
            continue;
        if (tieSplit || !atNext) {
            // Nothing past the measure table is ever laid out.
            if (split > tableEnd)
                continue;
            if (budget <= 0) {
                if (!budgetShown) {
                    LeftOut notice;
                    notice.kind = ScoreLimit::BeatPieces;
                    notice.track = t->fileTrack;
                    notice.measure = n->measure + 1;
                    notice.limit = e->beatPieceBudget;
                    TellLeftOut(e, notice);
                    budgetShown = true;
                }
                continue;
            }
            const NotePlace from = lastPiece.note && lastPiece.note->tick <= split ? lastPiece : NotePlace{};
            Note* piece = nullptr;
            const int r = SplitNote(e, t, index, n, static_cast<int>(split - n->tick), &piece, from, plainPiece);
            if (r >= 0) {
                --budget;
                lastPiece = NotePlace{piece, r};
                plainPiece = (piece->flags & kNoteTriplet) ? nullptr : piece;
            }
            continue;
        }
        n->len = static_cast<int32_t>(q->tick - n->tick);
        if (!slurs || q->tie != 0)
            continue;
        // q takes over the note's tie: the slur runs from the note's partner
        // (the note itself when it has none) to q.
        int dq = 0;
        for (Note* x = n; x && x != q; x = x->next)
            ++dq;
        Note* partner = TiedBack(n);
        const long long partnerOffset = partner ? n->tie : 0;
        if (!partner)
            partner = n;
        q->tie = static_cast<int32_t>(partnerOffset - dq);
        n->tie = 0;
        const int from = effectiveVelocity(partner);
        const int to = effectiveVelocity(q);
        uint16_t mark = 0;
        if (to >= from + s.crescendo)
            mark = kNoteCrescendo;
        else if (to <= from - s.crescendo)
            mark = kNoteDecrescendo;
        if (mark) {
            for (Note* x = partner; x; x = x->next) {
                x->flags |= mark;
                if (x == q)
                    break;
            }
        }
    }
}

// The pitches of the notes starting with `n`, in order.
std::vector<uint8_t> chordPitches(Note* n)
{
    std::vector<uint8_t> p;
    for (Note* m = n; m && m->tick == n->tick; m = m->next)
        p.push_back(m->pitch);
    std::sort(p.begin(), p.end());
    return p;
}

// A chord of three notes or more that repeats the chord before it is
// written as one slash mark.
void markSlashChords(SvxNotationState* e, Track* t)
{
    const int countIn = SongOf(e)->settings.countIn;
    Note* previous = nullptr;  // first note of the last chord that is no slash mark
    int index = 0;
    for (Note* n = t->notes; n;) {
        int size = 1;
        bool tied = n->tie != 0;
        for (Note* m = n->next; m && m->tick == n->tick; m = m->next) {
            ++size;
            tied = tied || m->tie != 0;
        }
        if (size >= 3 && previous && previous->measure >= countIn &&
            (previous->measure == n->measure || tied) && chordPitches(previous) == chordPitches(n)) {
            n->flags |= kNoteSlash;
            n->step = t->GFCT == 'F' ? -6 : 6;
            while (n->next && n->next->tick == n->tick)
                DeleteNote(e, t, index + 1, n->next);
        }
        if (!(n->flags & kNoteSlash))
            previous = n;
        // On to the next chord.
        Note* next = n->next;
        ++index;
        while (next && next->tick == n->tick) {
            next = next->next;
            ++index;
        }
        n = next;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// nmain

int nmain(SvxNotationState* engine)
{
    if (!SongOf(engine))
        return -1;
    engine->earliestNote = -1;
    NMidiText* text = engine->GetMidiText();
    const bool seeding = text && text->IsReadingLists();
    if (ReadSongFiles(engine, seeding ? 0 : 1) < 0)
        return -1;
    if (seeding) {
        if (!text->GetText())
            ReadAllTracks(engine);
        return 0;
    }
    const int end = ReadAllTracks(engine);
    JoinTracks(engine);

    System* sys = engine->system;
    for (Track* t = sys->tracks; t; t = t->next)
        if (t->dan_no >= 0 && t->pianoMode && !t->GFCT)
            t->GFCT = 'G';
    BuildMeasureTable(engine, end);
    AdjustNotes(engine);

    // Staff lines: 4 or 6 for a tablature of that many strings.
    for (int i = 0; i < sys->danCount; ++i)
        sys->dans[i].lines = 5;
    for (Track* t = sys->tracks; t; t = t->next) {
        if (Dan* row = GetDan(engine, t->dan_no))
            row->lines = t->tab == 4 ? 4 : t->tab == 6 ? 6 : 5;
    }
    // Grand staves: the row under a piano row is its lower half.
    for (int i = 0; i + 1 < sys->danCount; ++i) {
        Dan& upper = sys->dans[i];
        if (!upper.pianoMode)
            continue;
        Dan& lower = sys->dans[i + 1];
        lower.pianoMode = upper.pianoMode;
        std::memcpy(lower.name, upper.name, sizeof lower.name);
        std::memcpy(lower.name2, upper.name2, sizeof lower.name2);
        for (Track* t = sys->tracks; t; t = t->next)
            if (t->dan_no == i + 1)
                t->pianoMode = 1;
        ++i;
    }
    // Groups of rows with equal names.
    if (sys->danCount > 0)
        sys->dans[0].link |= kDanGroupFirst;
    for (int i = 0; i < sys->danCount; ++i) {
        const bool last = i + 1 == sys->danCount;
        if (last || !sameName(sys->dans[i].name, sys->dans[i + 1].name) ||
            !sameName(sys->dans[i].name2, sys->dans[i + 1].name2)) {
            sys->dans[i].link |= kDanGroupLast;
            if (!last)
                sys->dans[i + 1].link |= kDanGroupFirst;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// STEP0

int ReadSongFiles(SvxNotationState* engine, int convert)
{
    if (read_midifile(engine, 0) < 0)
        return -1;
    Song* song = SongOf(engine);
    System* sys = engine->system;
    if (!song->meters) {
        Meter m{};
        m.numerator = 4;
        m.denominator = 4;
        AddMeter(engine, m);
    }
    if (!song->keys) {
        Key k{};
        k.keyIndex = 7;
        AddKey(engine, k);
    }
    const int read = read_miditext(engine, convert ? 1 : 0);
    if (!(read & kTextWasRead))
        KeepSongRows(engine); // no text: no mask either
    if (convert && (read & kTextSetPrintStart)) {
        PrintSettings& s = song->settings;
        s.printStart = s.printStart > 0 ? s.printStart - 1 : s.countIn;
    }

    // A tablature track has the row under its own reserved for its tablature.
    int rows = -1;
    for (Track* t = sys->tracks; t; t = t->next)
        rows = std::max(rows, static_cast<int>(t->dan_no));
    for (Track* t = sys->tracks; t; t = t->next) {
        if (t->dan_no < 0 || t->tab == 0)
            continue;
        const int row = t->dan_no;
        int lowest = row + 1;
        for (Track* x = sys->tracks; x; x = x->next)
            if (x != t && x->dan_no > row)
                lowest = std::max(lowest, x->dan_no + 1);
        if (lowest >= kMaxStaffRows) {
            // No row is left for it: the track is written on a staff alone.
            t->tab = 0;
            continue;
        }
        // The rows under it move down, with the texts written for them.
        AddStaffRowUnder(engine, row);
        rows = std::max(rows, row + 1);
        for (Track* x = sys->tracks; x; x = x->next)
            rows = std::max(rows, static_cast<int>(x->dan_no));
        t->stepMarks |= kStepTabReserved;
    }
    SizeDanTable(engine, rows + 1);
    return 0;
}

// ---------------------------------------------------------------------------
// STEP1

namespace {

// Notes that start after the last measure a score can hold are never laid
// out: they leave the track, once said, so that the song ends with the last
// note kept instead of running on through empty measures to the table's end.
void leaveOutNotesPastTable(SvxNotationState* e, Track* t, long long tableEnd)
{
    int index = 0;
    bool leftOut = false;
    for (Note* n = t->notes; n;) {
        Note* next = n->next;
        if (n->tick >= tableEnd) {
            DeleteNote(e, t, index, n);
            leftOut = true;
        } else {
            ++index;
        }
        n = next;
    }
    if (leftOut) {
        LeftOut notice;
        notice.kind = ScoreLimit::Measures;
        notice.track = t->fileTrack;
        notice.limit = common::kScoreMaxMeasures;
        TellLeftOut(e, notice);
    }
}

} // namespace

int ReadAllTracks(SvxNotationState* engine)
{
    long long end = 0;
    const long long tableEnd = MeasureToTick(engine, common::kScoreMaxMeasures);
    const int count = trackCount(engine);
    const int inFile = GetSmfTrackCount(engine);
    for (int i = 0; i < count; ++i) {
        Track* t = GetTrack(engine, i);
        if (!t)
            break;
        if (i > 0 && i < inFile) {
            FreeTrackNotes(engine, t);
            t->note_count = 0;
            read_midifile(engine, i);
        }
        if (t->dan_no < 0)
            continue;
        if (Dan* row = GetDan(engine, t->dan_no)) {
            if (!row->name[0])
                copyName(row->name, t->name);
            if (!row->name2[0])
                copyName(row->name2, t->name2);
            if (t->tab > 0) {
                const int next = t->dan_no + 1;
                Dan* below = GetDan(engine, next);
                if (!below && next == GetDanCount(engine) && next < kMaxStaffRows)
                    below = GetDan(engine, next, 1);
                row = GetDan(engine, t->dan_no);  // the table may have moved
                if (below && row) {
                    std::memcpy(below->name, row->name, sizeof below->name);
                    std::memcpy(below->name2, row->name2, sizeof below->name2);
                }
            }
        }
        SetCurrentTrack(engine, i);
        MergeBendNotes(engine);
        leaveOutNotesPastTable(engine, t, tableEnd);
        for (Note* n = t->notes; n; n = n->next)
            end = std::max(end, static_cast<long long>(n->tick) + std::max(0, n->len));
        t->noteDataOffset = noteDataOffset(engine, t);
        t->step1Count = t->note_count;
        t->stepMarks |= kStep1Done;
    }
    // The file's markers stand on the notes of the first staff, now read.
    PlaceFileMarkers(engine);
    return common::ClampTo<int32_t>(end);
}

void MergeBendNotes(SvxNotationState* engine)
{
    Track* t = GetCurrentTrack(engine);
    Song* song = SongOf(engine);
    if (!t || !song)
        return;
    int q;
    switch (song->settings.minNote) {
    case 4: q = TicksOf(engine, 16); break;
    case 8: q = TicksOf(engine, 32); break;
    case 12: q = TicksOf(engine, 48); break;
    default: q = TicksOf(engine, 96); break;
    }
    const long long w = static_cast<long long>(q) * 3 / 2;

    Note* n = t->notes;
    int index = 0;
    while (n && n->next) {
        n = n->next;
        ++index;
    }
    for (; n; n = n->prev, --index) {
        Note* p = TiedBack(n);
        if (!p)
            continue;
        int d = n->pitch - p->pitch;
        bool near = static_cast<long long>(n->tick) - p->tick < w;
        if (!(d >= -1 && d <= 1) && !near)
            continue;
        for (;;) {
            Note* p2 = TiedBack(p);
            if (!p2)
                break;
            const int ev = p->pitch - p2->pitch;
            if (d * ev < 0 || (ev > 1 && !near))
                break;
            // n continues p2 now; p goes, its length to p2.
            const int pIndex = index + n->tie;
            const long long tieToP2 = static_cast<long long>(n->tie) + p->tie;
            n->tie = static_cast<int32_t>(tieToP2);
            n->flags |= static_cast<uint16_t>(kNoteSlide | (p->flags & (kNoteChoking | kNoteVibrato)));
            p2->len = common::ClampTo<int32_t>(static_cast<long long>(p2->len) + p->len);
            DeleteNote(engine, t, pIndex, p);
            --index;
            n->tie = static_cast<int32_t>(tieToP2 + 1);
            d = ev;
            near = static_cast<long long>(n->tick) - p2->tick < w;
            if ((ev < -1 || ev > 1) && !near)
                break;
            p = p2;
        }
    }
}

// ---------------------------------------------------------------------------
// STEP2

void JoinTracks(SvxNotationState* engine)
{
    System* sys = engine->system;
    if (!sys)
        return;
    for (Track* a = sys->tracks; a; a = a->next) {
        if (a->dan_no < 0)
            continue;
        for (Track* b = a->next; b; b = b->next) {
            if (b->dan_no != a->dan_no || b->tail != a->tail)
                continue;
            b->dan_no = -1;
            NoteOrder mine, theirs;
            collect(a, mine);
            collect(b, theirs);
            // Each moved note goes after the notes that do not start after it.
            NoteOrder merged;
            size_t i = 0, j = 0;
            while (i < mine.notes.size() || j < theirs.notes.size()) {
                const bool takeMine =
                    j == theirs.notes.size() || (i < mine.notes.size() && mine.notes[i]->tick <= theirs.notes[j]->tick);
                NoteOrder& from = takeMine ? mine : theirs;
                size_t& k = takeMine ? i : j;
                merged.notes.push_back(from.notes[k]);
                merged.partners.push_back(from.partners[k]);
                ++k;
            }
            relink(engine, a, merged.notes, merged.partners);
            b->notes = nullptr;
            b->note_count = 0;
        }
        a->noteDataOffset = noteDataOffset(engine, a);
        a->stepMarks |= kStep2Done;
    }
}

// ---------------------------------------------------------------------------
// The measure table

void BuildMeasureTable(SvxNotationState* engine, int endTick)
{
    Song* song = SongOf(engine);
    if (!song)
        return;
    const MeasurePos pos = TickToMeasure(engine, endTick);
    long long m = pos.measure;
    if (pos.beat != 0 || pos.unit != 0)
        ++m;
    if (MeasureToTick(engine, static_cast<int>(std::min<long long>(m, INT_MAX))) < endTick)
        ++m;
    long long n = m;
    if (song->settings.printEnd > 0 && song->settings.printEnd <= m)
        n = song->settings.printEnd;
    n = std::clamp<long long>(n, 1, common::kScoreMaxMeasures);
    EnsureMeasures(engine, static_cast<int>(n));
    // Measures the settings text added past these stay in the list, but the
    // song does not have them.
    song->songMeasureCount = std::max(song->songMeasureCount, static_cast<int32_t>(n));

    const int spacing = song->settings.minQuarterSpacing;
    Meter* meter = song->meters;
    Key* key = song->keys;
    int i = 0;
    for (Measure* ms = song->measures; ms; ms = ms->next, ++i) {
        while (meter && meter->next && meter->next->measure <= i)
            meter = meter->next;
        ms->tick = MeasureToTick(engine, i);
        while (key && key->next && key->next->tick <= ms->tick)
            key = key->next;
        ms->meter = meter;
        ms->key = key;
        ms->leftMargin = 40;
        int numerator = 4, quarters = 1;
        if (meter) {
            numerator = meter->numerator;
            // A metre below a quarter denominator never reaches the table
            // (AddMeter refuses it); one would count as quarters.
            quarters = std::max(1, meter->denominator / 4);
        }
        ms->width = common::ClampTo<int32_t>(static_cast<long long>(spacing / quarters) * numerator + 60);
    }
}

// ---------------------------------------------------------------------------
// STEP3

void AdjustNotes(SvxNotationState* engine)
{
    Song* song = SongOf(engine);
    if (!song)
        return;
    const int existing = trackCount(engine);
    long long budget = engine->beatPieceBudget;
    bool budgetShown = false;
    for (int i = 0;; ++i) {
        Track* t = GetTrack(engine, i);
        if (!t)
            break;
        if (t->dan_no < 0) {
            t->note_count = 0;
            continue;
        }
        if (i < existing)
            SplitTrackVoices(engine, t);
        SetCurrentTrack(engine, i);
        QuantizeTrack(engine, t);
        applyCapo(engine, t);
        swapCrossingTies(t);
        splitAtBeats(engine, t, budget, budgetShown);
        FitBeatLengths(engine, t);
        if (t->tab == 0)
            for (Note* n = t->notes; n; n = n->next)
                SpellNote(engine, n);
        if (t->fSameMark)
            markSlashChords(engine, t);
        ChooseClef(engine, t);
        if (t->pianoMode) {
            if (t->GFCT == 'G')
                t->tail = 1;
            else if (t->GFCT == 'F')
                t->tail = -1;
            if (Dan* row = GetDan(engine, t->dan_no))
                row->pianoMode = 1;
        }
        t->noteDataOffset = noteDataOffset(engine, t);
        if (song->settings.upbeat && t->notes &&
            (engine->earliestNote < 0 || t->notes->tick < engine->earliestNote))
            engine->earliestNote = std::max(0, t->notes->tick);
        t->stepMarks |= kStep3Done;
    }
}

int SplitTrackVoices(SvxNotationState* engine, Track* track)
{
    if (!track || !SongOf(engine))
        return 0;
    int kind = 0;
    if (track->tab > 0) {
        kind = 4;
    } else if (track->pianoMode && GetSplitPoint(engine) > 0) {
        kind = 8;
    } else {
        for (Note* n = track->notes; n; n = n->next) {
            if (IsRhythmChannel(engine, n->channel)) {
                const DrumEntry* d = GetDrumEntry(engine, n->pitch);
                n->step = d ? d->step : 0;
                kind |= GetDrumStem(engine, n->pitch) == 1 ? 1 : 2;
            } else if (n->channel == 255) {
                kind = 8;
                break;
            }
        }
    }

    switch (kind) {
    case 1:
        track->tail = 1;
        return 0;
    case 2:
        track->tail = -1;
        return 0;
    case 3: {
        // Two drum voices: the upper one goes to a track of its own.
        Track* copy = copyTrack(engine, track);
        if (!copy)
            return 0;
        track->tail = -1;
        copy->tail = 1;
        NoteOrder all, stay, move;
        collect(track, all);
        for (size_t i = 0; i < all.notes.size(); ++i) {
            Note* n = all.notes[i];
            const bool upper = IsRhythmChannel(engine, n->channel) && GetDrumStem(engine, n->pitch) == 1;
            NoteOrder& to = upper ? move : stay;
            to.notes.push_back(n);
            to.partners.push_back(all.partners[i]);
        }
        relink(engine, track, stay.notes, stay.partners);
        relink(engine, copy, move.notes, move.partners);
        return copy->note_count;
    }
    case 4: {
        // The staff and, on the row under it, its tablature.
        const int row = track->dan_no + 1;
        if (row >= kMaxStaffRows)
            return 0;
        if (!GetDan(engine, row) && !(row == GetDanCount(engine) && GetDan(engine, row, 1)))
            return 0;
        Track* copy = copyTrack(engine, track);
        if (!copy)
            return 0;
        copy->GFCT = 'T';
        copy->dan_no = static_cast<int8_t>(row);
        Note* last = nullptr;
        for (Note* n = track->notes; n; n = n->next) {
            if (!AppendNoteCopy(engine, *n, copy->notes, last))
                break;
            ++copy->note_count;
        }
        // A copy cut short by a failed allocation keeps only ties inside it.
        NoteOrder order;
        collect(copy, order);
        relink(engine, copy, order.notes, order.partners);
        track->tab = 0;
        return copy->note_count;
    }
    case 8: {
        // Piano: the notes below the split point go to an F staff on a row
        // inserted under the track's.
        const int row = track->dan_no;
        const bool room = GetDanCount(engine) < kMaxStaffRows && row + 1 <= GetDanCount(engine);
        Track* copy = room ? copyTrack(engine, track) : nullptr;
        if (!copy || !GetDan(engine, row + 1, 2)) {
            // No row is left: the lower notes stay on the track's staff.
            if (copy)
                copy->dan_no = -1;
            for (Note* n = track->notes; n; n = n->next)
                if (n->channel == 255)
                    n->channel = 1;
            return 0;
        }
        copy->GFCT = 'F';
        copy->tail = 1;
        track->tail = -1;
        // The rows under the piano move down, with the texts written for
        // them; the copy still shares the piano's row and stays.
        AddStaffRowUnder(engine, row);
        copy->dan_no = static_cast<int8_t>(row + 1);
        NoteOrder all, stay, move;
        collect(track, all);
        for (size_t i = 0; i < all.notes.size(); ++i) {
            Note* n = all.notes[i];
            const bool lower = n->channel == 255;
            if (lower)
                n->channel = 1;
            NoteOrder& to = lower ? move : stay;
            to.notes.push_back(n);
            to.partners.push_back(all.partners[i]);
        }
        relink(engine, track, stay.notes, stay.partners);
        relink(engine, copy, move.notes, move.partners);
        return copy->note_count;
    }
    default:
        return 0;
    }
}

void ChooseClef(SvxNotationState* engine, Track* track)
{
    if (!track || !engine->system)
        return;
    if (!track->GFCT) {
        for (Track* t = engine->system->tracks; t; t = t->next) {
            if (t == track) {
                long long sum = 0, count = 0;
                for (Note* n = track->notes; n; n = n->next, ++count)
                    sum += n->pitch;
                if (track->tab > 0)
                    track->GFCT = 'T';
                else
                    track->GFCT = count > 0 && sum / count < 60 ? 'F' : 'G';
                break;
            }
            if (t->dan_no == track->dan_no && t->GFCT) {
                track->GFCT = t->GFCT;
                break;
            }
        }
    }
    if (Dan* row = GetDan(engine, track->dan_no))
        row->GFCT = track->GFCT;
    const int shift = track->GFCT == 'F' ? 12 : track->GFCT == 'C' ? 6 : 0;
    if (shift)
        for (Note* n = track->notes; n; n = n->next)
            n->step = common::ClampTo<int8_t>(static_cast<long long>(n->step) + shift);
}
