// The notes, rests and texts of a measure: heads, stems, flags and beams,
// dots, accidentals, ties, ledger lines, tuplet brackets, hairpins and
// accents, tablature frets, note colours, and the chord names, lyrics and
// markers placed on the notes.
#include "draw/pagedraw.h"

#include "draw/canvas.h"
#include "draw/fonts.h"
#include "draw/glyphs.h"
#include "layout/layoututil.h"
#include "model/leftout.h"
#include "model/measuretext.h"
#include "model/notes.h"
#include "platform/cp932.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

bool isRest(const Note* n)
{
    return (n->flags & kNoteRest) || (n->type >= 7 && n->type <= 12);
}

// Stem direction: the stored one, else the sign of the stem length (up when
// neither says).
int stemDir(const Note* n)
{
    if (n->stem != 0)
        return n->stem > 0 ? 1 : -1;
    return n->tail < 0 ? -1 : 1;
}

bool isDrum(SvxDrawState* engine, const Track* track, const Note* n)
{
    return track->GFCT != 'T' && IsRhythmChannel(engine, n->channel);
}

// Where a note is drawn: its y and its stem length, moved to the other
// staff of a grand staff where the note lies beyond the pair's middle.
struct Placement {
    int y = 0;
    int tail = 0;
    int shift = 0;   // added to y (negative: moved up)
    bool moved = false;
};

Placement placeNote(SvxDrawState* engine, int R, const Track* track, const Note* n)
{
    const int L = engine->lineInterval;
    Placement pl;
    pl.y = R - (L / 2) * n->step;
    pl.tail = n->tail;
    const System* sys = engine->system;
    if (!track->pianoMode || !sys || track->dan_no < 0)
        return pl;
    const int row = track->dan_no;
    if (track->GFCT == 'G' && n->step < 0 && row + 1 < sys->danCount) {
        const Dan& lower = sys->dans[row + 1];
        const int shift = lower.yoff - sys->dans[row].yoff - ((lower.lines > 0 ? lower.lines : 5) + 1) * L;
        pl.y += shift;
        if (pl.tail > 0)
            pl.tail += shift;
        pl.shift = shift;
        pl.moved = true;
    } else if (track->GFCT == 'F' && n->step > 11 && row >= 1) {
        const Dan& lower = sys->dans[row];
        const int shift = lower.yoff - sys->dans[row - 1].yoff - ((lower.lines > 0 ? lower.lines : 5) + 1) * L;
        pl.y -= shift;
        if (pl.tail < 0)
            pl.tail -= shift;
        pl.shift = -shift;
        pl.moved = true;
    }
    return pl;
}

// The x of a note's stem and where its stem starts.
int stemX(SvxDrawState* engine, const Track* track, const Note* n, int x)
{
    const int sd = stemDir(n);
    if (n->flags & kNoteSlash)
        return track->GFCT == 'T' ? x : x + sd * 12;
    if ((n->type >= 13 && n->type <= 16) || track->GFCT == 'T')
        return x;
    (void)engine;
    return sd > 0 ? x + 12 : x - 12;
}

int stemStartY(const Track* track, const Note* n, int y)
{
    const int sd = stemDir(n);
    if (n->flags & kNoteSlash)
        return y;
    if (n->type >= 13 && n->type <= 15)
        return y - 12 * sd;
    if (n->type == 16)
        return y;
    if (track->GFCT == 'T')
        return y - 12 * sd;
    return y;
}

// The staff row's measure width (for hairpins running to the bar line).
int measureWidth(SvxDrawState* engine, int m)
{
    const Measure* ms = layout::MeasureAt(engine, m);
    return ms ? ms->width : 0;
}

// Colour tables of the colour modes by note name and by pitch class.
constexpr uint32_t kNameColors[7] = {0xff, 0xffff, 0xff00, 0x80ff, 0xffff00, 0xff00ff, 0x808080};
constexpr uint32_t kPitchColors[12] = {0xff,   0x8000,   0xf0f0,   0x4080,   0xff00,   0x4080ff,
                                       0xff0000, 0xffff00, 0xff0080, 0x8000ff, 0x400080, 0x808080};

// The notes of a chord: the notes of the same start with a length.
template <class F>
void forChord(Note* n, F f)
{
    Note* a = n;
    while (a->prev && a->prev->tick == n->tick)
        a = a->prev;
    for (; a && a->tick == n->tick; a = a->next)
        f(a);
}

void drawTabFret(SvxDrawState* engine, int x, int y, const Track* track, Note* n)
{
    const int L = engine->lineInterval;
    const int string = std::clamp(static_cast<int>(n->channel) - static_cast<int>(track->base_channel), 0, 5);
    const int fret = static_cast<int>(n->bend) - track->tuning[string];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", fret);
    bool same = true;
    int high = n->step, low = n->step;
    bool firstOfChord = !(n->prev && n->prev->tick == n->tick);
    forChord(n, [&](Note* m) {
        if (m->len <= 0 && n->len > 0)
            return;
        if (((m->step >> 1) & 1) != ((n->step >> 1) & 1))
            same = false;
        high = std::max(high, static_cast<int>(m->step));
        low = std::min(low, static_cast<int>(m->step));
    });
    unsigned flags = kTextMiddle;
    if (same)
        flags |= kTextCenter;
    else if (!(n->step & 2))
        flags |= kTextRight;
    PutText(engine, x, y, buf, 11, flags);
    if ((n->type == kGlyphHalf || n->type == kGlyphWhole) && firstOfChord) {
        const int r = 7 * L / 10;
        const int R = y + (L / 2) * n->step;   // back to the reference line
        const int yHigh = R - (L / 2) * high, yLow = R - (L / 2) * low;
        AddPageLine(engine, x - r, yHigh, x - r, yLow);
        AddPageLine(engine, x + r, yHigh, x + r, yLow);
        AddPageArc(engine, x, yHigh, r, r, 0, 180);
        AddPageArc(engine, x, yLow, r, r, 180, 360);
    }
}

// The tuplet bracket over (or under) the run of notes that starts at n.
void drawTuplet(SvxDrawState* engine, int measureX, int R, Track* track, Note* n)
{
    const int L = engine->lineInterval;
    const bool tab = track->GFCT == 'T';
    struct Member {
        int x;
        int end;       // stem end y
        bool stemmed;
    };
    std::vector<Member> members;
    int dir = 0;
    const int number = n->tuplet < 4 ? 3 : n->tuplet;
    // A beamed tuplet is its beam group; an unbeamed one takes as many
    // starts as its number says.
    const bool beamed = (n->beamFlags & 0x01) && n->beamNext != 0;
    Note* lastBeam = nullptr;
    if (beamed) {
        lastBeam = n;
        for (int guard = 0; guard < 256 && lastBeam->beamNext != 0; ++guard) {
            Note* next = StepNote(lastBeam, lastBeam->beamNext);
            if (!next || next->measure != n->measure)
                break;
            lastBeam = next;
        }
    }
    int starts = 0;
    int lastTick = INT_MIN;
    for (Note* m = n; m && m->measure == n->measure; m = m->next) {
        if (m->len <= 0)
            continue;
        if (!beamed) {
            if (!(m->flags & kNoteTriplet) || m->tuplet != n->tuplet)
                break;
            if (m->tick != lastTick && starts >= number)
                break;
        }
        if (m->tick != lastTick) {
            ++starts;
            lastTick = m->tick;
        }
        if (m != n)
            m->flags &= static_cast<uint16_t>(~kNoteTriplet);
        const Placement pl = placeNote(engine, R, track, m);
        const int xm = measureX + m->x;
        if (m->tail != 0 && !isRest(m)) {
            dir = stemDir(m);
            members.push_back({stemX(engine, track, m, xm), pl.y - pl.tail, true});
        } else if (isRest(m) && m->type >= 10 && m->type <= 12) {
            members.push_back({xm, pl.y, false});
        }
        if (beamed && m == lastBeam)
            break;
    }
    if (members.size() < 2)
        return;
    if (dir == 0)
        dir = 1;
    // A rest without a stem takes the outermost stem end of the run.
    int outer = dir > 0 ? INT_MAX : INT_MIN;
    for (const Member& mb : members)
        if (mb.stemmed)
            outer = dir > 0 ? std::min(outer, mb.end) : std::max(outer, mb.end);
    for (Member& mb : members)
        if (!mb.stemmed)
            mb.end = outer == INT_MAX || outer == INT_MIN ? R - 7 * L : dir > 0 ? std::min(outer, mb.end - 3 * L)
                                                                               : std::max(outer, mb.end + 3 * L);
    const Member& a = members.front();
    const Member& b = members.back();
    int x1 = a.x - (dir < 0 ? 24 : 0);
    int x2 = b.x + (dir > 0 ? 24 : 0);
    if (tab) {
        x1 += dir < 0 ? 12 : -12;
        x2 += dir < 0 ? 12 : -12;
    }
    const int y1 = a.end - 24 * dir;
    const int y2 = b.end - 24 * dir;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", number);
    const int tw = TextWidth(engine, 9, buf);
    const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    const int gap = tw / 2 + 4;
    auto yAt = [&](int x) { return x2 == x1 ? y1 : y1 + (y2 - y1) * (x - x1) / (x2 - x1); };
    if (mx - gap > x1) {
        AddPageLine(engine, x1, y1, mx - gap, yAt(mx - gap));
        AddPageLine(engine, mx + gap, yAt(mx + gap), x2, y2);
    }
    AddPageLine(engine, x1, y1, x1, y1 + 12 * dir);
    AddPageLine(engine, x2, y2, x2, y2 + 12 * dir);
    PutText(engine, mx, my, buf, 9, kTextCenter | kTextMiddle);
}

// The beams and stubs that start at a note's stem end.
void drawBeams(SvxDrawState* engine, int measureX, int R, Track* track, Note* n, int sx, int ye)
{
    const int sd = stemDir(n);
    const int flags = n->beamFlags;
    auto partnerEnd = [&](Note* p, int& px, int& py) {
        const Placement pl = placeNote(engine, R, track, p);
        px = stemX(engine, track, p, measureX + p->x);
        py = pl.y - pl.tail;
    };
    const int l1 = sd > 0 ? ye : ye - 7;
    const int l2 = sd > 0 ? ye + 18 : ye - 25;
    const int l3 = sd > 0 ? ye + 36 : ye - 43;
    Note* F = n->beamNext != 0 ? StepNote(n, n->beamNext) : nullptr;
    if (F && F->measure == n->measure) {
        int fx = 0, fy = 0;
        partnerEnd(F, fx, fy);
        const int w = fx - sx;
        const int f = fy - ye;
        if (w != 0) {
            const int stub = w > 0 ? 18 : -18;
            if (flags & 0x01)
                AddThickLine(engine, sx, l1, sx + w, l1 + f, 8);
            if (flags & 0x04)
                AddThickLine(engine, sx, l2, sx + w, l2 + f, 8);
            else if (flags & 0x02)
                AddThickLine(engine, sx, l2, sx + stub, l2 + f * stub / w, 8);
            if (flags & 0x20)
                AddThickLine(engine, sx, l3, sx + w, l3 + f, 8);
            else if (flags & 0x10)
                AddThickLine(engine, sx, l3, sx + stub, l3 + f * stub / w, 8);
        }
    }
    Note* B = n->beamPrev != 0 ? StepNote(n, n->beamPrev) : nullptr;
    if (B && B->measure == n->measure && (flags & (0x08 | 0x40))) {
        int bx = 0, by = 0;
        partnerEnd(B, bx, by);
        const int w = bx - sx;
        const int f = by - ye;
        const int stub = w < 0 ? -18 : 18;
        const int d = w != 0 ? f * stub / w : 0;
        if (flags & 0x08)
            AddThickLine(engine, sx + stub, l2 + d, sx, l2, 8);
        if (flags & 0x40)
            AddThickLine(engine, sx + stub, l3 + d, sx, l3, 8);
    }
}

// Slanted strokes in place of a head (slash notation).
void drawStrokes(SvxDrawState* engine, const Track* track, const Note* n, int x, int y)
{
    const int L = engine->lineInterval;
    const int sd = stemDir(n);
    const bool tab = track->GFCT == 'T';
    const int x0 = x + (sd < 0 ? 25 : 0) + (tab ? 0 : sd * 12);
    if (n->type == kGlyphWhole) {
        for (int i = 0; i < 10; ++i) {
            const int xi = x0 - i * sd;
            AddPageLine(engine, xi, y - L, xi - 15, y + L);
            AddPageLine(engine, xi - 20, y - L, xi - 35, y + L);
        }
    } else if (n->type == kGlyphHalf) {
        for (int i = 0; i < 3; ++i) {
            const int xi = x0 - i * sd;
            AddPageLine(engine, xi, y, xi - 12 * sd, y + 2 * L * sd);
            AddPageLine(engine, xi - 10 * sd, y, xi - 22 * sd, y + 2 * L * sd);
        }
    } else {
        for (int i = 0; i < 10; ++i) {
            const int xi = x0 - i * sd;
            AddPageLine(engine, xi, y, xi - 15 * sd, y + 2 * L * sd);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

void NoteColor(SvxDrawState* engine, const Note* note)
{
    const int mode = engine->display.fColor;
    if (!note || mode == 0 || IsRhythmChannel(engine, note->channel)) {
        SetDrawColor(engine, 0);
        return;
    }
    if (mode == 1) {
        SetDrawColor(engine, platform::Rgb(note->red, note->green, note->blue));
        return;
    }
    if (note->type < 1 || note->type > 4)
        return;
    if (mode == 2) {
        const Track* t = engine->system ? engine->system->currentTrack : nullptr;
        int index = note->step + (t && t->GFCT == 'F' ? 2 : t && t->GFCT == 'C' ? 1 : 0);
        index = ((index % 7) + 7) % 7;
        SetDrawColor(engine, kNameColors[index]);
    } else {
        SetDrawColor(engine, kPitchColors[note->pitch % 12]);
    }
}

void AddThickLine(SvxDrawState* engine, int x1, int y1, int x2, int y2, int n)
{
    // The band the n lines cover, drawn as one line of its height through
    // its middle (a beam is one stroke, not eight); the line's round ends
    // stay inside the band's ends.
    if (n <= 0)
        return;
    const Song* song = SongOf(engine);
    const int width = n + std::max(1, song ? static_cast<int>(song->settings.lineWidth) : 1) - 1;
    const int half = width / 2;
    const int dx = x2 - x1;
    if (std::abs(dx) > width) {
        const int sx = dx > 0 ? half : -half;
        const int sy = (y2 - y1) * half / std::abs(dx);
        x1 += sx;
        y1 += sy;
        x2 -= sx;
        y2 -= sy;
    }
    const int mid = (n - 1) / 2;
    AddPageLine(engine, x1, y1 + mid, x2, y2 + mid, width);
}

namespace {

// What the tie direction needs of a chord (the notes starting at one tick):
// its members (sounding notes, no rests) with the two highest and the two
// lowest pitches.
struct ChordPitches {
    int members = 0;
    int high[2] = {INT_MIN, INT_MIN};
    int low[2] = {INT_MAX, INT_MAX};

    void add(const Note* a)
    {
        if (a->len <= 0 || isRest(a))
            return;
        ++members;
        if (a->pitch > high[0]) {
            high[1] = high[0];
            high[0] = a->pitch;
        } else if (a->pitch > high[1]) {
            high[1] = a->pitch;
        }
        if (a->pitch < low[0]) {
            low[1] = low[0];
            low[0] = a->pitch;
        } else if (a->pitch < low[1]) {
            low[1] = a->pitch;
        }
    }
};

ChordPitches chordAt(const Note* note)
{
    ChordPitches c;
    const Note* first = note;
    while (first->prev && first->prev->tick == note->tick)
        first = first->prev;
    for (const Note* a = first; a && a->tick == note->tick; a = a->next)
        c.add(a);
    return c;
}

} // namespace

bool TieDirection(SvxDrawState* engine, const Track* track, const Note* note, int* direction)
{
    if (!note || note->tie == 0 || isRest(note))
        return false;
    int dir = stemDir(note) > 0 ? -1 : 1;
    if (track && track->tail != 0)
        dir = track->tail > 0 ? -1 : 1;
    // In a chord the highest tie bends up and the lowest down. The chord is
    // looked at once while its notes are drawn one after another (a chord of
    // thousands of notes would otherwise be walked for each of them).
    ChordPitches c;
    auto* cache = engine ? &engine->tieChord : nullptr;
    bool cached = false;
    if (cache && cache->active && cache->track == track && cache->cursor && cache->tick == note->tick) {
        for (const Note* a = cache->cursor; a && a->tick == note->tick; a = a->next) {
            if (a == note) {
                cached = true;
                break;
            }
        }
    }
    if (cached) {
        c.members = cache->members;
        std::copy(std::begin(cache->high), std::end(cache->high), c.high);
        std::copy(std::begin(cache->low), std::end(cache->low), c.low);
    } else {
        c = chordAt(note);
    }
    if (cache && cache->active) {
        cache->track = track;
        cache->tick = note->tick;
        cache->members = c.members;
        std::copy(std::begin(c.high), std::end(c.high), cache->high);
        std::copy(std::begin(c.low), std::end(c.low), cache->low);
    }
    if (cache)
        cache->cursor = note;
    if (c.members > 1) {
        // The other members: without the note itself when it is one.
        const bool member = note->len > 0;
        const int highest = member && note->pitch == c.high[0] ? c.high[1] : c.high[0];
        const int lowest = member && note->pitch == c.low[0] ? c.low[1] : c.low[0];
        if (highest <= note->pitch)
            dir = 1;          // none higher
        else if (lowest > note->pitch)
            dir = -1;         // none lower or level
    }
    if (direction)
        *direction = dir;
    return true;
}

namespace {

// The first part of a tie into the next row: the room it leaves before the
// bar line, and the least it is long.
constexpr int kTieBarGap = 4;
constexpr int kMinContinuedTie = 24;

} // namespace

void DrawMeasureNotes(SvxDrawState* engine, int x, int R, Track* track, int m, int continuation)
{
    if (!engine || !track)
        return;
    if (engine->system)
        engine->system->currentTrack = track;
    // The notes are drawn in list order and not changed in pitch or length
    // meanwhile: the tie direction may keep what it saw of a chord.
    engine->tieChord = {};
    engine->tieChord.active = true;
    int index = 0;
    for (Note* n = track->notes; n; n = n->next, ++index) {
        if (n->measure < m)
            continue;
        if (n->measure > m)
            break;
        DrawNote(engine, x + n->x, R, track, index, n, continuation);
    }
    engine->tieChord = {};
}

void DrawNote(SvxDrawState* engine, int x, int R, Track* track, int, Note* note, int continuation)
{
    Song* song = SongOf(engine);
    if (!song || !note || !track)
        return;
    const PrintSettings& st = song->settings;
    if ((note->flags & kNoteRest) && (track->skip_proc & kTrackNoRests))
        return;
    const int L = engine->lineInterval;
    const bool tab = track->GFCT == 'T';
    const bool rest = isRest(note);
    const bool drum = isDrum(engine, track, note);
    const bool slash = note->flags & kNoteSlash;
    const int p = note->step;
    const int sd = stemDir(note);
    const int e = (note->flags & 0x80) ? -24 : (note->flags & 0x40) ? 24 : 0;
    int d = (note->flags & 0x08) ? -GlyphWidth(engine, GLYPH_NATURAL) : 0;
    if (note->flags & 0x80)
        d -= 24;
    const Placement pl = placeNote(engine, R, track, note);
    const int y = pl.y;
    const int tail = pl.tail;
    note->drawX = static_cast<int16_t>(std::clamp(x, -32768, 32767));
    note->drawY = static_cast<int16_t>(std::clamp(y, -32768, 32767));
    const int measureX = x - note->x;
    const int sx = stemX(engine, track, note, x);
    const int ye = y - tail;

    if (!continuation) {
        // The head.
        NoteColor(engine, note);
        switch (note->type) {
        case kGlyphGrace:
            if (tab)
                drawTabFret(engine, x, y, track, note);
            if (tail != 0) {
                if (tab) {
                    if (sd < 0)
                        PutGlyph(engine, kPutCenter, x, y + L / 2, GLYPH_GRACE2_DOWN);
                    else
                        PutGlyph(engine, kPutCenter | kPutBottom, x, y - L / 2, GLYPH_GRACE2_UP);
                } else if (sd < 0) {
                    PutGlyph(engine, kPutCenter, x, y - L / 4, GLYPH_GRACE_DOWN);
                } else {
                    PutGlyph(engine, kPutCenter | kPutBottom, x, y + L / 4, GLYPH_GRACE_UP);
                }
            } else if (!tab) {
                // Another note of the chord carries the stem: the head alone.
                if (sd < 0)
                    PutGlyph(engine, kPutCenter, x, y - 5 * L / 20, GLYPH_GRACE3_DOWN);
                else
                    PutGlyph(engine, kPutCenter | kPutBottom, x, y + 5 * L / 20, GLYPH_GRACE3_UP);
            }
            break;
        case kGlyphWhole:
        case kGlyphHalf:
        case kGlyphFilled:
            if (tab) {
                drawTabFret(engine, x, y, track, note);
            } else if (slash) {
                drawStrokes(engine, track, note, x, y);
            } else {
                const int id = note->type == kGlyphWhole ? GLYPH_WHOLE : note->type == kGlyphHalf ? GLYPH_HALF
                                                                                                    : GLYPH_QUARTER;
                // The whole note is wider than the others: centred on x.
                const int left = id == GLYPH_WHOLE ? x + e - GlyphWidth(engine, GLYPH_WHOLE) / 2 : x + e - 12;
                PutGlyph(engine, 0, left, y - 9, id);
            }
            break;
        case 7:
            AddPageImage(engine, x - 15, y - L, x + 15, y - L / 2 - 1, 1, 0, GLYPH_RECT);
            if (p < 0 || p > 9)
                AddPageLine(engine, x - 23, y - L, x + 23, y - L);
            break;
        case 8:
            AddPageImage(engine, x - 15, y - L / 2, x + 15, y - 1, 1, 0, GLYPH_RECT);
            if (p <= 0 || p > 10)
                AddPageLine(engine, x - 23, y, x + 23, y);
            break;
        case 9:
        case 10:
        case 11:
        case 12:
            PutGlyph(engine, kPutCenter | kPutMiddle, x, y, GLYPH_REST4 + (note->type - 9));
            break;
        case 13:
            PutGlyph(engine, 0, x + e - 12, y - 9, GLYPH_CYMBAL_HALF);
            break;
        case 14:
            PutGlyph(engine, 0, x + e - 12, y - 9, GLYPH_CYMBAL_QUARTER);
            break;
        case 15:
            PutGlyph(engine, 0, x + e - 12, y - 9, GLYPH_OPEN_HIHAT);
            break;
        case 16:
            PutGlyph(engine, 0, x + e - 12, y - 9, GLYPH_CLOSED_HIHAT);
            break;
        default:
            break;
        }
        SetDrawColor(engine, 0);

        // Tuplet bracket.
        if (note->flags & kNoteTriplet)
            drawTuplet(engine, measureX, R, track, note);

        // Augmentation dot.
        if (note->flags & kNoteDotted) {
            int dx = x + e - 4 * L / 20 + 25 + (note->type == kGlyphWhole ? 6 : 0);
            int dy = y + 2 * L / 20;
            if (slash) {
                dy = sd < 0 ? y - 3 * L / 2 : y + L / 2;
            } else if (p % 2 == 0) {
                dy -= L / 2;
            }
            if (tab)
                dx += sd < 0 ? 12 : -12;
            PutGlyph(engine, kPutCenter | kPutMiddle, dx, dy, GLYPH_DOT);
        }

        // Accidental.
        if (!slash && !rest) {
            const int id = (note->flags & kNoteSharp)     ? GLYPH_SHARP
                           : (note->flags & kNoteNatural) ? GLYPH_NATURAL
                           : (note->flags & kNoteFlat)    ? GLYPH_FLAT
                                                          : -1;
            if (id >= 0)
                PutGlyph(engine, 0, x + d - 36, y - 20, id);
        }

        const int u = std::min(R - 6 * L, y - std::max(tail, 0) - L);
        // Hairpins: one over the run of notes carrying the same mark.
        for (uint16_t mark : {kNoteCrescendo, kNoteDecrescendo}) {
            if (!(note->flags & mark))
                continue;
            Note* after = note->next;
            while (after && after->measure == note->measure && (after->flags & mark)) {
                after->flags &= static_cast<uint16_t>(~mark);
                after = after->next;
            }
            while (after && after->measure == note->measure && after->tick == note->tick)
                after = after->next;
            const int endOffset =
                after && after->measure == note->measure ? after->x : measureWidth(engine, note->measure);
            const int xEnd = measureX + endOffset;
            const int xHead = x + e - 12;
            if (xEnd > xHead) {
                if (mark == kNoteCrescendo) {
                    AddPageLine(engine, xHead, u - L / 2, xEnd, u - L);
                    AddPageLine(engine, xHead, u - L / 2, xEnd, u);
                } else {
                    AddPageLine(engine, xHead, u - L, xEnd, u - L / 2);
                    AddPageLine(engine, xHead, u, xEnd, u - L / 2);
                }
            }
        }

        // Accent.
        if (!drum && !rest && note->tail != 0 && note->tie == 0 && note->velocity >= st.accent)
            PutGlyph(engine, kPutCenter | kPutBottom, x + e, u, GLYPH_ACCENT);

        // Stem.
        if (tail != 0 && note->type != kGlyphGrace && !rest)
            AddPageLine(engine, sx, stemStartY(track, note, y), sx, ye);

        // Staccato.
        if ((note->flags & kNoteStaccato) && st.staccatoPos != 0 && !drum && !rest) {
            const int o = 3 * L / 20;
            const bool atStem = st.staccatoPos == 326 || (st.staccatoPos == 325 && sd < 0) ||
                                (st.staccatoPos == 324 && sd > 0);
            int dx, dy;
            if (sd < 0) {
                if (atStem) {
                    dx = sx - 2 * L / 20 + o;
                    dy = y + 2 * L / 20 + L / 2 - tail + o;
                } else {
                    dx = sx + L / 20 + L / 2 + o;
                    dy = y + 2 * L / 20 - L + o - (slash ? 2 * L : 0);
                }
            } else {
                if (atStem) {
                    dx = sx - 2 * L / 20 + o;
                    dy = y + 2 * L / 20 - tail - L / 2 + o;
                } else {
                    dx = sx - L / 2;
                    dy = y + 2 * L / 20 + L + o + (slash ? 2 * L : 0);
                }
            }
            PutGlyph(engine, kPutCenter | kPutMiddle, dx, dy, GLYPH_DOT);
        }

        // Flags, or the beams.
        if (tail != 0 && !rest && note->type != kGlyphGrace) {
            const int level = note->beamLevel;
            if (level >= 2 && level <= 4) {
                const int id = GLYPH_FLAG8 + (level - 2);
                if (sd > 0)
                    PutGlyph(engine, 0, sx, ye, id);
                else
                    PutGlyph(engine, kPutBottom | kPutMirror, sx, ye, id);
            } else if (note->beamFlags) {
                drawBeams(engine, measureX, R, track, note, sx, ye);
            }
        }
    }

    // The tie from an earlier note.
    if (note->tie != 0) {
        Note* S = TiedNote(note);
        int t = 1;
        const bool may = TieDirection(engine, track, note, &t);
        const bool earlier = S && S->measure < note->measure;
        if (may && (!continuation || earlier)) {
            const Measure* sm = S ? layout::MeasureAt(engine, S->measure) : nullptr;
            int x1, y1, x2 = x - 12, y2 = y - 12 * t;
            if (!S || S->drawX > x || (sm && !layout::Shown(sm))) {
                x1 = x - 88;
                y1 = y - 12 * t;
            } else {
                x1 = S->drawX + 12;
                y1 = S->drawY - 12 * t;
                if (x2 - x1 < 48) {
                    const int grow = 48 - (x2 - x1);
                    x1 -= grow / 2;
                    x2 += grow - grow / 2;
                }
            }
            if (tab) {
                x1 += sd < 0 ? 12 : -12;
                x2 += sd < 0 ? 12 : -12;
            }
            if (continuation) {
                // The first part of a tie into the next row ends before the
                // row's last bar line (at measureX), however close to it the
                // earlier note stands.
                x2 = measureX - kTieBarGap;
                x1 = std::min(x1, x2 - kMinContinuedTie);
            }
            if (slash) {
                const int base = continuation ? (track->tail < 0 ? R - 4 * L : R - 2 * L) : y;
                const int yy = (track->tail < 0 || sd < 0) ? base - 3 * L / 2 : base + 2 * L;
                y1 = y2 = yy;
            }
            AddTie(engine, x1, y1, x2, y2, t == 1 ? 1 : -1, GLYPH_TIE);

            // Guitar letters between notes of different pitch.
            if ((track->skip_proc & kTrackGuitar) && S && S->pitch != note->pitch) {
                const int step = std::abs(static_cast<int>(note->pitch) - static_cast<int>(S->pitch));
                if (step == 1) {
                    if (st.semitone)
                        note->flags |= kNoteSlide;
                    else
                        note->flags &= static_cast<uint16_t>(~kNoteSlide);
                }
                bool slide = note->flags & kNoteSlide;
                forChord(note, [&](Note* m) {
                    if (m != note && (m->flags & kNoteSlide))
                        slide = true;
                });
                forChord(S, [&](Note* m) {
                    if (m->flags & kNoteSlide)
                        slide = true;
                });
                const bool up = note->pitch > S->pitch;
                const char* letter = (note->flags & kNoteChoking) ? (up ? "U" : "D") : slide ? "S" : up ? "H" : "P";
                const int mx = (x1 + x2) / 2;
                const int my = (y1 + y2) / 2 - 3 * L / 2 * t;
                PutText(engine, mx, my, letter, 9, kTextCenter | (t == 1 ? kTextBottom : 0));
            }
        }
    }

    if (continuation)
        return;

    // Vibrato, once per chord.
    if ((track->skip_proc & kTrackGuitar) && (note->flags & kNoteVibrato)) {
        PutText(engine, x, y - L - (tail > 0 ? tail : 0), "Vib", 9, kTextBottom);
        forChord(note, [&](Note* m) {
            if (m != note)
                m->flags &= static_cast<uint16_t>(~kNoteVibrato);
        });
    }

    // Ledger lines.
    if (!rest && !tab && !slash) {
        const int half = note->type == kGlyphWhole ? 28 : 23;
        const int cx = x + e;
        auto ledger = [&](int q) { AddPageLine(engine, cx - half, R - (L / 2) * q + pl.shift, cx + half,
                                               R - (L / 2) * q + pl.shift); };
        const bool movedDown = pl.moved && track->GFCT == 'G';
        const bool movedUp = pl.moved && track->GFCT == 'F';
        const int below = movedDown ? -12 : 0;
        const int above = movedUp ? 24 : 12;
        for (int q = below; q >= p; q -= 2)
            ledger(q);
        for (int q = above; q <= p; q += 2)
            ledger(q);
    }
}

// ---------------------------------------------------------------------------
// Measure texts

namespace {

// Chord roots by key index (0 seven flats .. 14 seven sharps).
const char* const kRoots[15][17] = {
    {"Cb", "C", "Dbb", "Db", "D", "Ebb", "Eb", "E", "F", "Gbb", "Gb", "G", "Abb", "Ab", "A", "Bbb", "Bb"},
    {"Gb", "G", "Abb", "Ab", "A", "Bbb", "Bb", "Cb", "C", "Dbb", "Db", "D", "Ebb", "Eb", "E", "Fb", "F"},
    {"Db", "D", "Ebb", "Eb", "E", "Fb", "F", "Gb", "G", "Abb", "Ab", "A", "Bbb", "Bb", "B", "Cb", "C"},
    {"Ab", "A", "Bbb", "Bb", "B", "Cb", "C", "Db", "D", "Ebb", "Eb", "E", "Fb", "F", "F#", "Gb", "G"},
    {"Eb", "E", "Fb", "F", "F#", "Gb", "G", "Ab", "A", "Bbb", "Bb", "B", "Cb", "C", "C#", "Db", "D"},
    {"Bb", "B", "Cb", "C", "C#", "Db", "D", "Eb", "E", "Fb", "F", "F#", "Gb", "G", "G#", "Ab", "A"},
    {"F", "F#", "Gb", "G", "G#", "Ab", "A", "Bb", "B", "Cb", "C", "C#", "Db", "D", "D#", "Eb", "E"},
    {"C", "C#", "Db", "D", "D#", "Eb", "E", "F", "F#", "Gb", "G", "G#", "Ab", "A", "A#", "Bb", "B"},
    {"G", "G#", "Ab", "A", "A#", "Bb", "B", "C", "C#", "Db", "D", "D#", "Eb", "E", "E#", "F", "F#"},
    {"D", "D#", "Eb", "E", "E#", "F", "F#", "G", "G#", "Ab", "A", "A#", "Bb", "B", "B#", "C", "C#"},
    {"A", "A#", "Bb", "B", "B#", "C", "C#", "D", "D#", "Eb", "E", "E#", "F", "F#", "FX", "G", "G#"},
    {"E", "E#", "F", "F#", "FX", "G", "G#", "A", "A#", "Bb", "B", "B#", "C", "C#", "CX", "D", "D#"},
    {"B", "B#", "C", "C#", "CX", "D", "D#", "E", "F", "E#", "F#", "FX", "G", "G#", "GX", "A", "A#"},
    {"F#", "FX", "G", "G#", "GX", "A", "A#", "B", "C", "B#", "C#", "CX", "D", "D#", "Fb", "E", "F"},
    {"C#", "CX", "D", "D#", "Fb", "E", "F", "F#", "FX", "G", "G#", "GX", "A", "A#", "Cb", "B", "C"},
};

enum Separator { kNone = 0, kTab, kSemicolon, kBar };

struct Piece {
    Separator sep;
    std::string text;
    bool caretIsText = false; // its first character is a caret written "\^", no mark of centring
};

// Cuts a text into lines (at the two characters backslash and n) and each
// line into pieces at TAB, ";" and "|" (model/measuretext.h); the pieces
// hold their characters as the page shows them.
std::vector<std::vector<Piece>> cutText(const std::string& text)
{
    std::vector<std::vector<Piece>> lines(1);
    lines.back().push_back({kNone, {}});
    size_t at = 0;
    for (MeasureTextItem item = MeasureTextItemAt(text, 0); item.kind != MeasureTextItem::End;
         at += item.length, item = MeasureTextItemAt(text, at)) {
        if (item.kind == MeasureTextItem::LineBreak) {
            std::string& last = lines.back().back().text;
            if (!last.empty() && last.back() == ' ')
                last.pop_back();
            lines.emplace_back();
            lines.back().push_back({kNone, {}});
        } else if (item.kind == MeasureTextItem::Separator) {
            const char c = item.separator;
            lines.back().push_back({c == '\t' ? kTab : c == ';' ? kSemicolon : kBar, {}});
        } else {
            Piece& piece = lines.back().back();
            if (piece.text.empty())
                piece.caretIsText = item.length == 2 && item.shown == "^";
            piece.text += item.shown;
        }
    }
    return lines;
}

// The next note after `from` that starts later in the measure (notes
// without length and notes at the same tick are passed over).
Note* nextStart(Note* from, int m)
{
    if (!from)
        return nullptr;
    for (Note* n = from->next; n && n->measure == m; n = n->next)
        if (n->len > 0 && n->tick > from->tick)
            return n;
    return nullptr;
}

bool passOver(const Note* n, Separator sep)
{
    if (!n)
        return false;
    if ((sep == kTab || sep == kSemicolon) && (n->flags & kNoteRest))
        return true;
    return sep == kSemicolon && n->tie != 0;
}

// The most lines a measure text takes when its pieces go on lines below:
// a line is added only when no line already there takes the piece at its
// note, so a text never needs more lines than it has pieces; this bounds it
// all the same.
constexpr size_t kMostFoldedLines = 64;

// A piece too wide for `room` cut into parts no wider, as a plain line is
// wrapped (at the last blank that fits where there is one). A part of one
// or two bytes after a separator would stand centred on its note rather
// than where the parts before it start: the parts are made a little
// narrower while the last one is that short.
std::vector<std::string> foldPiece(SvxDrawState* engine, int font, const std::string& piece, int room, bool onNote)
{
    std::vector<std::string> parts = layout::WrapLine(engine, font, piece, room);
    const int space = std::max(1, TextWidth(engine, font, " "));
    for (int narrower = 1; onNote && narrower <= 8 && parts.size() > 1 && parts.back().size() <= 2; ++narrower)
        parts = layout::WrapLine(engine, font, piece, std::max(1, room - narrower * space));
    return parts;
}

// A piece of a measure text is one line as it stands: a backslash and an
// "n" in it are characters (model/measuretext.h), which PutText would take
// for a line break. Such a piece is drawn in runs, cut before each "n" that
// follows a backslash, one after the other.
std::vector<std::string> pieceRuns(const std::string& text)
{
    std::vector<std::string> runs(1);
    bool backslash = false; // the character before is one
    for (size_t i = 0; i < text.size(); ++i) {
        const bool pair = platform::IsCp932Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
        if (backslash && text[i] == 'n')
            runs.emplace_back();
        backslash = !pair && text[i] == '\\';
        runs.back().append(text, i, pair ? 2 : 1);
        i += pair ? 1 : 0;
    }
    return runs;
}

int pieceWidth(SvxDrawState* engine, const std::string& text, int font)
{
    int width = 0;
    for (const std::string& run : pieceRuns(text))
        width += PutTextWidth(engine, run.c_str(), font);
    return width;
}

// The parts of a piece folded for the lines under its own, folded again
// while those lines (line k under its own: `lineStart`(k), from 1) hold the
// row's texts further right than a part would start: from where they let
// it start, down to a room of four letters.
std::vector<std::string> foldBeside(SvxDrawState* engine, int font, const std::string& piece,
                                    std::vector<std::string> parts, bool onNote, const RowTextEnds& row,
                                    const std::function<int(size_t)>& lineStart)
{
    const int least = pieceWidth(engine, "MMMM", font);
    for (int again = 0; again < 4 && parts.size() > 1; ++again) {
        int free = row.left;
        int widest = 0;
        for (size_t k = 1; k <= parts.size(); ++k) {
            free = std::max(free, lineStart(k));
            widest = std::max(widest, pieceWidth(engine, parts[k - 1], font));
        }
        if (widest <= row.right - free || row.right - free < least)
            break;
        parts = foldPiece(engine, font, piece, row.right - free, onNote);
    }
    return parts;
}

void putPiece(SvxDrawState* engine, int x, int y, const std::string& text, int font)
{
    for (const std::string& run : pieceRuns(text)) {
        PutText(engine, x, y, run.c_str(), font, 0);
        x += PutTextWidth(engine, run.c_str(), font);
    }
}

Note* moveOn(Note* from, int m, Separator sep)
{
    Note* n = nextStart(from, m);
    if (sep == kBar)
        return n;
    for (int guard = 0; n && passOver(n, sep) && guard < 100000; ++guard)
        n = nextStart(n, m);
    return n;
}

} // namespace

std::string TransposeChordName(const char* text, int key, int capo)
{
    std::string in = text ? text : "";
    if (capo == 0 || key < 0 || key > 14)
        return in;
    int target = key - (((capo * 7) % 12 + 12) % 12);
    while (target < 3)
        target += 12;
    while (target > 14)
        target -= 12;
    std::string out;
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (platform::IsCp932Lead(c)) {
            out.append(in, i, i + 1 < in.size() ? 2 : 1);
            i += 2;
            continue;
        }
        if (c >= 'A' && c <= 'G') {
            std::string root(1, static_cast<char>(c));
            if (i + 1 < in.size() && (in[i + 1] == '#' || in[i + 1] == 'b'))
                root.push_back(in[i + 1]);
            int index = -1;
            for (int k = 0; k < 17 && index < 0; ++k)
                if (root == kRoots[key][k])
                    index = k;
            if (index >= 0) {
                out += kRoots[target][index];
            } else {
                out += root;
            }
            i += root.size();
            continue;
        }
        out.push_back(static_cast<char>(c));
        ++i;
    }
    return out;
}

std::string DrawMeasureText(SvxDrawState* engine, int kind, Note* first, const char* text, int m, int x, int y,
                            const Track* track, RowTextEnds* row, VerseLines* verses)
{
    if (!engine || !text || !*text)
        return {};
    // Each kind has the font of its number; anything else is a lyric.
    const int font = kind == kMeasureTextMarker || kind == kMeasureTextChord ? kind : kMeasureTextLyric;
    std::string source = text;
    if (kind == kMeasureTextChord && track && track->capo != 0) {
        const Measure* ms = layout::MeasureAt(engine, m);
        const int key = ms && ms->key ? ms->key->keyIndex : 7;
        source = TransposeChordName(text, key, track->capo);
    }
    // The first note of the measure, at or after it.
    while (first && first->measure < m)
        first = first->next;
    if (first && first->measure != m)
        first = nullptr;
    // A chord name's lines of a row take the room of the row's raised and
    // lowered parts: those stay within it, under the texts over it.
    const int partsRoom = kind == kMeasureTextChord && row ? row->partsRoom : 0;
    const int lineHeight = TextHeight(engine, font, " ") + partsRoom;
    const int halfHead = GlyphWidth(engine, GLYPH_QUARTER) / 2;
    // Neighbouring pieces, of this text or of the row's texts before it on
    // the same line, keep a space between them: a piece that would come
    // closer moves right.
    const int space = TextWidth(engine, font, " ");
    // Each line's pieces as drawn and as written (a chord name is respelled
    // for the capo when drawn, never in its text): the same cuts.
    struct Line {
        std::vector<Piece> shown, written;
        bool added = false; // below the text's own lines
        bool joined = false; // goes on with the line before (VerseLines::joined)
        // Where its pieces drawn so far let the next one start (kNothing
        // before the first: the row's texts decide).
        int end = RowTextEnds::kNothing;
    };
    std::vector<std::vector<Piece>> asDrawn = cutText(source), asWritten = cutText(text);
    const bool mayFold = row && asWritten.size() == asDrawn.size();
    std::vector<Line> lines;
    for (size_t li = 0; li < asDrawn.size(); ++li)
        lines.push_back({std::move(asDrawn[li]), li < asWritten.size() ? std::move(asWritten[li]) : std::vector<Piece>{},
                         false, verses && li > 0 && li < 64 && ((verses->joined >> li) & 1)});
    bool folded = false;
    // (Lines put above a marker's line move its first one up.)
    int firstY = y + partsRoom / 2;
    auto lineTop = [&](size_t li) { return firstY + static_cast<int>(li) * lineHeight; };
    // The band a line covers on the row: with a chord name's raised and
    // lowered parts, whose room is shared above and below its letters.
    auto bandTop = [&](size_t li) { return lineTop(li) - partsRoom / 2; };
    auto startOf = [&](size_t li) {
        if (lines[li].end != RowTextEnds::kNothing)
            return lines[li].end;
        return row ? row->after(bandTop(li), lineHeight) : RowTextEnds::kNothing;
    };
    // A line below another, for the pieces of that line that cannot stand
    // at their notes on it: its separators, so that each piece put on it
    // stands on the same note, and no text yet.
    auto emptied = [](const Line& l) {
        Line copy{{}, {}, true};
        for (const Piece& piece : l.shown)
            copy.shown.push_back({piece.sep, {}});
        for (const Piece& piece : l.written)
            copy.written.push_back({piece.sep, {}});
        return copy;
    };
    // Empty lines put before a verse so that it starts where the row's verse
    // of its number does (they draw nothing and keep their place).
    bool padded = false;
    // Parts of a folded piece found no line left.
    bool cut = false;
    if (verses) {
        verses->at.clear();
        verses->took.clear();
    }
    for (size_t li = 0; li < lines.size(); ++li) {
        const size_t verse = verses ? verses->at.size() : 0;
        const bool joined = lines[li].joined;
        if (verses && mayFold && !joined && verse < verses->from.size()) {
            const size_t want = static_cast<size_t>(std::max(0, verses->from[verse]));
            if (want > li) {
                const size_t pad = std::min(want - li, kMostFoldedLines - std::min(kMostFoldedLines, lines.size()));
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(li), pad,
                             Line{{{kNone, {}}}, {{kNone, {}}}, true});
                li += pad;
                padded = padded || pad > 0;
            }
        }
        // The lines this line's pieces went down to come right after it, one
        // under the other (a second verse, a line of its own in the text,
        // comes after them).
        size_t below = 0;
        int pen = x;
        Note* sel = first;
        int seps = 0;
        for (size_t pi = 0; pi < lines[li].shown.size(); ++pi) {
            const Piece& piece = lines[li].shown[pi];
            if (piece.sep != kNone) {
                if (seps == 0) {
                    if (passOver(sel, piece.sep))
                        sel = moveOn(sel, m, piece.sep);
                } else {
                    sel = moveOn(sel, m, piece.sep);
                }
                ++seps;
                if (sel)
                    pen = x + sel->x;
            }
            if (piece.text.empty())
                continue;
            std::string shown = piece.text;
            bool centred = false;
            if (seps > 0) {
                if (shown.size() > 2 && shown[0] == '^' && !piece.caretIsText) {
                    shown.erase(0, 1);
                    centred = true;
                } else {
                    centred = shown.size() <= 2;
                }
            }
            // One width for placing, spacing and centring: the text as
            // PutText draws it (a chord name with its raised and lowered
            // parts).
            int width = pieceWidth(engine, shown, font);
            int want = seps == 0 ? pen : centred ? pen - width / 2 : pen - halfHead;
            // A piece that would run past the staves' end from where it
            // starts folds there: its parts stand one a line, each from its
            // note (after as many separators as the piece), a marker's up to
            // its line, the others' from it down. Pulled left as far
            // as it takes to have a third of the staves' width at least,
            // near their end. A chord name respelled for a capo is not cut:
            // its text as written would not part alike.
            std::vector<std::string> parts;
            // A part of the folded piece drawn on a line of its own.
            auto putPart = [&](size_t line, const std::string& part, int partAt, int partWidth) {
                putPiece(engine, partAt, lineTop(line), part, font);
                lines[line].end = partAt + partWidth + space;
                row->drawn(bandTop(line), lineHeight, partAt + partWidth, space);
            };
            if (row && mayFold && row->left != RowTextEnds::kNothing && lines[li].written[pi].text == piece.text) {
                const int from = seps == 0 ? pen : pen - halfHead;
                const int staves = row->right - row->left;
                const int start = std::max(from, row->left);
                if (staves > 0 && width > row->right - std::max(want, row->left)) {
                    const int room = std::max(row->right - start, staves / 3);
                    parts = foldPiece(engine, font, shown, room, seps > 0);
                    // A lyric's or chord name's parts go to the lines under it.
                    if (kind != kMeasureTextMarker)
                        parts = foldBeside(engine, font, shown, std::move(parts), seps > 0, *row, [&](size_t k) {
                            const size_t l = li + k;
                            return l <= li + below ? startOf(l) : row->after(bandTop(l), lineHeight);
                        });
                }
                if (parts.size() > 1) {
                    want = from;
                    folded = true;
                    // With pieces after it on its line, the piece leaves its
                    // place there to them.
                    bool followed = false;
                    for (size_t k = pi + 1; k < lines[li].shown.size(); ++k)
                        followed = followed || !lines[li].shown[k].text.empty();
                    if (kind == kMeasureTextMarker) {
                        // A marker's last line stands over the chord names,
                        // with the markers of its measure's other notes: the
                        // parts go on lines put above this one (the last
                        // stays on it when no piece follows it there and it
                        // stands at its place there), as many as a text may
                        // have (the rest is cut).
                        followed = followed ||
                                   row->fit(RowTextEnds::kNothing, want,
                                            pieceWidth(engine, parts.back(), font)) < startOf(li);
                        const size_t free = kMostFoldedLines - std::min(kMostFoldedLines, lines.size());
                        if (parts.size() - (followed ? 0 : 1) > free) {
                            parts.resize(free + (followed ? 0 : 1));
                            cut = true;
                        }
                        if (followed)
                            parts.emplace_back();
                        std::vector<Line> raised(parts.size() - 1, emptied(lines[li]));
                        for (size_t k = 0; k < raised.size(); ++k) {
                            raised[k].shown[pi].text = parts[k];
                            raised[k].written[pi].text = parts[k];
                        }
                        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(li), raised.begin(), raised.end());
                        firstY -= static_cast<int>(raised.size()) * lineHeight;
                        for (size_t k = 0; k < raised.size(); ++k) {
                            const int partWidth = pieceWidth(engine, parts[k], font);
                            putPart(li + k, parts[k], row->fit(RowTextEnds::kNothing, want, partWidth), partWidth);
                        }
                        li += raised.size();
                        shown = parts.back();
                        parts.clear();
                    } else if (followed) {
                        shown.clear();
                    } else {
                        shown = parts.front();
                        parts.erase(parts.begin());
                    }
                    lines[li].shown[pi].text = shown;
                    lines[li].written[pi].text = shown;
                    width = pieceWidth(engine, shown, font);
                } else {
                    parts.clear();
                }
            }
            // The folded piece's parts for the lines below, together: each on
            // the line right under the one before it (one added under the
            // others when there is none), as far left as that line lets it.
            auto placeBelow = [&](size_t above) {
                for (size_t k = 0; k < parts.size(); ++k) {
                    const std::string& part = parts[k];
                    const int partWidth = pieceWidth(engine, part, font);
                    const size_t to = above + 1;
                    if (to > li + below) {
                        if (lines.size() >= kMostFoldedLines) {
                            // No line is left for the rest: it is cut, and said.
                            cut = true;
                            return;
                        }
                        ++below;
                        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(to), emptied(lines[li]));
                    }
                    lines[to].shown[pi].text = part;
                    lines[to].written[pi].text = part;
                    putPart(to, part, row->fit(startOf(to), want, partWidth), partWidth);
                    above = to;
                }
            };
            if (shown.empty()) {
                // All of it goes to the lines above or below.
                placeBelow(li);
                continue;
            }
            size_t on = li;
            int at = std::max(want, startOf(li));
            if (row) {
                // Where the piece stands when nothing is before it: at its
                // note, within the staves (pulled left to end where they do).
                const int own = row->fit(RowTextEnds::kNothing, want, width);
                bool placed = own >= startOf(li);
                if (!placed && mayFold && !joined) {
                    // The first line below where it stands at its note, alone:
                    // the pieces after it are tried on their own line first.
                    for (size_t k = 1; k <= below && !placed; ++k) {
                        if (own >= startOf(li + k)) {
                            on = li + k;
                            placed = true;
                        }
                    }
                    const size_t before = below;
                    while (!placed && lines.size() < kMostFoldedLines) {
                        // A new line under the others; what stood there
                        // (lines of the text further down) moves down a line.
                        ++below;
                        on = li + below;
                        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(on), emptied(lines[li]));
                        placed = own >= startOf(on);
                    }
                    if (!placed) {
                        // The lines added for it stay empty: they go again
                        // (nothing was drawn on them, nor on the lines after).
                        const auto from = lines.begin() + static_cast<std::ptrdiff_t>(li + before + 1);
                        lines.erase(from, from + static_cast<std::ptrdiff_t>(below - before));
                        below = before;
                        on = li;
                    } else {
                        lines[on].shown[pi].text = std::move(lines[li].shown[pi].text);
                        lines[on].written[pi].text = std::move(lines[li].written[pi].text);
                        lines[li].shown[pi].text.clear();
                        lines[li].written[pi].text.clear();
                        folded = true;
                    }
                }
                if (placed) {
                    at = own;
                } else {
                    // No line takes it at its note: further right on its
                    // line, as far as the pieces before it need.
                    at = row->fit(startOf(on), want, width);
                }
            }
            putPiece(engine, at, lineTop(on), shown, font);
            lines[on].end = at + width + space;
            if (row)
                row->drawn(bandTop(on), lineHeight, at + width, space);
            placeBelow(on);
        }
        if (verses && joined && !verses->at.empty()) {
            verses->took.back() = static_cast<int>(li + below + 1) - verses->at.back();
        } else if (verses) {
            verses->at.push_back(static_cast<int>(li));
            verses->took.push_back(static_cast<int>(below + 1));
        }
        li += below;
    }
    if (cut)
        TellLeftOut(engine, LeftOut{ScoreLimit::TextLines, -1, m + 1, 0, static_cast<long long>(kMostFoldedLines)});
    if (!folded && !padded)
        return {};
    std::string out;
    for (size_t li = 0; li < lines.size(); ++li) {
        if (li > 0)
            out += "\\n";
        // An added line ends with its last piece.
        const std::vector<Piece>& pieces = lines[li].written;
        size_t count = pieces.size();
        while (lines[li].added && count > 1 && pieces[count - 1].text.empty())
            --count;
        for (size_t pi = 0; pi < count; ++pi) {
            const Piece& piece = pieces[pi];
            if (piece.sep != kNone)
                out += piece.sep == kTab ? '\t' : piece.sep == kSemicolon ? ';' : '|';
            // A caret the text had as it is stays so (a mark of a centred
            // piece, or a character where no mark is read); one written
            // "\^" stays escaped.
            if (!piece.caretIsText && !piece.text.empty() && piece.text[0] == '^')
                out += '^' + MeasureTextOf(std::string_view(piece.text).substr(1));
            else
                out += MeasureTextOf(piece.text);
        }
    }
    return out;
}
