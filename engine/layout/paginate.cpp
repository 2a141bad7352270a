// Pagination: measures into rows, rows into pages, each row kept as a page
// snapshot.
#include "layout/paginate.h"

#include "layout/layoututil.h"
#include "model/glyphids.h"
#include "model/model.h"
#include "model/notes.h"
#include "notation/notevalues.h"
#include "notation/stems.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using layout::MeasureAt;

namespace {

bool printed(const Track* t)
{
    return t->dan_no >= 0;
}

bool breaksBefore(const Measure* m)
{
    return m && (m->flags & (kMeasureLineFeed | kMeasureCoda));
}

int stemDir(const Note* n)
{
    if (n->stem != 0)
        return n->stem > 0 ? 1 : -1;
    return n->tail < 0 ? -1 : 1;
}

// A working list of copies of the notes of measures from .. to - 1.
// `before` is a note of the full list lying before measure `from`, or null:
// the walk starts after it, and it is left at the last note before the
// first one copied, for the next window (preparing later measures never
// changes or removes the notes of earlier ones, and puts new notes after
// them).
Note* copyWindow(SvxLayoutState* engine, Note* full, Note*& before, int from, int to, int& count)
{
    Note* head = nullptr;
    Note* tail = nullptr;
    count = 0;
    for (Note* n = before ? before->next : full; n; n = n->next) {
        if (n->measure < from) {
            if (!head)
                before = n;
            continue;
        }
        if (n->measure >= to)
            break;
        if (!AppendNoteCopy(engine, *n, head, tail))
            break;
        ++count;
    }
    return head;
}

void freeList(SvxLayoutState* engine, Note*& head)
{
    while (head) {
        Note* next = head->next;
        FreeNote(engine, head);
        head = next;
    }
}

int recount(const Track* t)
{
    int n = 0;
    for (const Note* p = t->notes; p; p = p->next)
        ++n;
    return n;
}

// A row's snapshot takes the notes of the window it was laid out in, which
// reaches as far as the longest row could: often several times the row.
// Its drawing reads the row's own measures and the measure after them (ties
// into the next row end at the row's last bar line); the notes after that
// are laid out again, from the prepared list, by the rows they belong to.
// Cutting them off here keeps the snapshots to about the song's own notes.
// The cut is at the list's tail, so list offsets (ties, beams) between the
// notes kept stay as they were.
void keepRowNotes(SvxLayoutState* engine, int lastMeasure)
{
    for (Track* t = engine->system->tracks; t; t = t->next) {
        Note* last = nullptr;
        int kept = 0;
        for (Note* n = t->notes; n && n->measure <= lastMeasure; n = n->next) {
            last = n;
            ++kept;
        }
        Note* rest = last ? last->next : t->notes;
        if (!rest)
            continue;
        if (last)
            last->next = nullptr;
        else
            t->notes = nullptr;
        freeList(engine, rest);
        t->note_count = kept;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Spacing of a measure

void SpaceMeasure(SvxLayoutState* engine, int m)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    Measure* ms = MeasureAt(engine, m);
    if (!sys || !song || !ms)
        return;
    struct Column {
        int tick;
        int centre;
        int width;
        unsigned marks;
    };
    constexpr unsigned kMarkDisplaced = 1, kMarkAccidental = 2, kMarkSecond = 4;
    const int graceWidth = engine->measure->GlyphWidth(GLYPH_GRACE_UP);
    const int headWidth = engine->measure->GlyphWidth(GLYPH_QUARTER);
    const int natural = engine->measure->GlyphWidth(GLYPH_NATURAL);
    // The columns grow as the measure needs: a measure with very many note
    // starts still gets one column for each.
    std::vector<Column> columns;
    columns.reserve(32);
    auto visible = [](const Track* t, const Note* n) {
        return !((n->flags & kNoteRest) && (t->skip_proc & kTrackNoRests));
    };
    for (Track* t = sys->tracks; t; t = t->next) {
        if (!printed(t))
            continue;
        for (Note* n = t->notes; n && n->measure <= m; n = n->next) {
            if (n->measure != m || !visible(t, n))
                continue;
            auto it = std::lower_bound(columns.begin(), columns.end(), n->tick,
                                       [](const Column& c, int tick) { return c.tick < tick; });
            if (it == columns.end() || it->tick != n->tick) {
                const int w = n->type == kGlyphGrace ? graceWidth : headWidth * 3 / 2;
                it = columns.insert(it, {n->tick, w / 2, w, 0});
            }
            Column& c = *it;
            if ((n->flags & 0xC0) && !(c.marks & kMarkDisplaced)) {
                c.marks |= kMarkDisplaced;
                c.width += headWidth;
                if (n->flags & 0x80)
                    c.centre += headWidth;
            }
            if ((n->flags & (kNoteSharp | kNoteFlat | kNoteNatural)) && !(n->flags & (kNoteSlash | kNoteRest))) {
                if (!(c.marks & kMarkAccidental)) {
                    c.marks |= kMarkAccidental;
                    c.centre += natural;
                    c.width += natural;
                }
                if ((n->flags & 0x08) && !(c.marks & kMarkSecond)) {
                    c.marks |= kMarkSecond;
                    c.centre += natural;
                    c.width += natural;
                }
            }
        }
    }
    const int closing = MeasureToTick(engine, m + 1);
    const int t32 = std::max(1, TicksOf(engine, 32));
    const int step = std::max(0, static_cast<int>(song->settings.minQuarterSpacing)) / 8;
    long long total = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int next = i + 1 < columns.size() ? columns[i + 1].tick : closing;
        const long long d = static_cast<long long>(std::max(0, next - columns[i].tick) / t32) * step;
        if (d > columns[i].width - columns[i].centre)
            columns[i].width = static_cast<int>(std::min<long long>(d + columns[i].centre, 30000));
        total += columns[i].width;
    }
    if (columns.empty()) {
        // Nothing printed in the measure: the metre's minimum width stays.
        return;
    }
    ms->width = static_cast<int>(std::min<long long>(total, 30000));

    // Positions: a note at its column's centre, a rest in the middle of
    // the columns it spans.
    std::vector<int> before(columns.size() + 1, 0);
    for (size_t i = 0; i < columns.size(); ++i)
        before[i + 1] = before[i] + columns[i].width;
    for (Track* t = sys->tracks; t; t = t->next) {
        if (!printed(t))
            continue;
        for (Note* n = t->notes; n && n->measure <= m; n = n->next) {
            if (n->measure != m)
                continue;
            auto it = std::lower_bound(columns.begin(), columns.end(), n->tick,
                                       [](const Column& c, int tick) { return c.tick < tick; });
            const size_t i = static_cast<size_t>(it - columns.begin());
            int x;
            if (i >= columns.size() || it->tick != n->tick) {
                x = before[std::min(i, columns.size())];
            } else if (n->flags & kNoteRest) {
                x = before[i];
                const long long end = static_cast<long long>(n->tick) + std::max(0, n->len);
                for (size_t k = i; k < columns.size() && columns[k].tick < end; ++k)
                    x += columns[k].width / 2;
            } else {
                x = before[i] + columns[i].centre;
            }
            n->x = static_cast<int16_t>(std::clamp(x, 0, 32767));
        }
    }
}

// ---------------------------------------------------------------------------
// Rows

namespace {

// Heights of the staves of the row R .. R + measures - 1 (FillRow's last steps).
void rowHeights(SvxLayoutState* engine, int R)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    const PrintSettings& st = song->settings;
    const int rows = sys->danCount;
    const int last = R + sys->rowMeasures - 1;
    const int tieHeight = engine->measure->GlyphHeight(GLYPH_TIE);
    const int naturalHeight = engine->measure->GlyphHeight(GLYPH_NATURAL);

    for (int i = 0; i < rows; ++i) {
        const int L = layout::IntervalOf(engine, layout::RowTrack(engine, i));
        sys->dans[i].upper = L;
        sys->dans[i].height = L;
        sys->dans[i].heightWS = 0;
    }
    for (Track* t = sys->tracks; t; t = t->next) {
        if (!printed(t) || t->dan_no >= rows)
            continue;
        Dan& dan = sys->dans[t->dan_no];
        const bool lowerHalf = dan.pianoMode && (dan.link & kDanGroupLast);
        const bool upperHalf = dan.pianoMode && (dan.link & kDanGroupFirst);
        const int L = layout::IntervalOf(engine, t);
        for (const Note* n = t->notes; n && n->measure <= last; n = n->next) {
            if (n->measure < R)
                continue;
            const int s = n->step;
            int above = (L / 2) * s - 5 * L;
            int below = L - (L / 2) * s;
            const bool accidental = n->flags & (kNoteSharp | kNoteFlat | kNoteNatural);
            const int headSide = n->tie != 0 ? 6 * L / 10 + tieHeight : accidental ? naturalHeight / 2 : L / 2;
            const int stemExtra = (n->flags & kNoteTriplet) ? 36 : (n->flags & kNoteStaccato) ? L / 2 : 0;
            if (n->tail == 0)
                above += L / 2; // a head without a stem reaches half a space above its place
            if (stemDir(n) > 0) {
                above += std::max(0, static_cast<int>(n->tail)) + stemExtra;
                below += headSide;
            } else {
                below += std::max(0, -static_cast<int>(n->tail)) + stemExtra;
                above += headSide;
            }
            const bool accent = !IsRhythmChannel(engine, n->channel) && n->tail != 0 && n->tie == 0 &&
                                !(n->flags & kNoteRest) && n->velocity >= st.accent;
            if ((n->flags & (kNoteCrescendo | kNoteDecrescendo)) || accent)
                above += L;
            if (!lowerHalf)
                dan.upper = std::max(dan.upper, above);
            if (!upperHalf)
                dan.height = std::max(dan.height, below);
        }
    }

    unsigned rowHeight = 0;
    if (st.measureNumbers)
        rowHeight += static_cast<unsigned>(engine->measure->TextHeight(12, " "));
    for (int m = R; m <= last; ++m) {
        const Measure* ms = MeasureAt(engine, m);
        if (layout::Shown(ms) && (ms->flags & kMeasureEndingStart)) {
            rowHeight += static_cast<unsigned>(engine->measure->TextHeight(9, " "));
            break;
        }
    }
    for (int i = 0; i < rows; ++i) {
        Dan& dan = sys->dans[i];
        const int L = layout::IntervalOf(engine, layout::RowTrack(engine, i));
        const int lines = dan.lines > 0 ? dan.lines : 5;
        if (dan.upper <= L)
            dan.upper += L;
        // The first staff carries the segno and "to Coda" marks, which stand
        // one interval above its top line: the room above holds them, so
        // that chord names, measure numbers and voltas go over them.
        if (i == 0) {
            for (int m = R; m <= last; ++m) {
                const Measure* ms = MeasureAt(engine, m);
                if (!layout::Shown(ms))
                    continue;
                if (ms->flags & kMeasureCodaRangeStart)
                    dan.upper = std::max(dan.upper, L + engine->measure->GlyphHeight(GLYPH_SEGNO));
                if (ms->flags & kMeasureCodaRangeEnd)
                    dan.upper = std::max(dan.upper, L + engine->measure->GlyphHeight(GLYPH_TO_CODA));
            }
        }
        // Every line of the row's chord names takes the room of the raised
        // and lowered parts of any of them, so that they line up.
        const int room = layout::ChordPartsRoom(engine, i, R, last);
        int chord = 0, lyric = 0;
        for (int m = R; m <= last; ++m) {
            if (!layout::Shown(MeasureAt(engine, m)))
                continue;
            if (const char* c = GetChordText(engine, i, m)) {
                const int lines = static_cast<int>(layout::TextLines(c).size());
                chord = std::max(chord, engine->measure->TextHeight(kMeasureTextChord, c) + lines * room);
            }
            if (const char* w = GetLyricText(engine, i, m))
                lyric = std::max(lyric, engine->measure->TextHeight(kMeasureTextLyric, w));
        }
        dan.upper += chord;
        if (dan.upper < L)
            dan.upper += L;
        dan.heightWS = lyric;
        int below = dan.heightWS + dan.height;
        if (below < L)
            below += L;
        dan.height = below + dan.upper + (lines - 1) * L;
        // The markers' lines stand over the chord names (a measure number
        // over them), in the room of the line above the staff and as much
        // more as they need: the row holds them, and the tempo marks over
        // the first row stand in the title block's room.
        if (const int markerLines = layout::MarkerLines(engine, i, R, last); markerLines > 0)
            rowHeight += static_cast<unsigned>(
                std::max(0, markerLines * engine->measure->TextHeight(kMeasureTextMarker, " ") - L));
        dan.yoff = static_cast<int>(rowHeight) + dan.upper + L;
        rowHeight += static_cast<unsigned>(dan.height + L);
    }
    sys->rowHeight = rowHeight;
}


// The width a measure takes in a row: its content, its margin and what
// stands between it and the next measure.
int measureCost(SvxLayoutState* engine, int j)
{
    const Measure* ms = MeasureAt(engine, j);
    int c = (ms ? ms->width : 0) + 40;
    if (j >= layout::MeasureCount(engine) - 1) {
        c += 5;
    } else {
        const int kw = engine->measure->KeyAndBarlineWidth(j + 1, 2);
        const int mw = engine->measure->MetreWidth(j + 1, 2);
        c += (kw == 0 && mw == 0) ? 5 : kw + mw;
    }
    return c;
}

// ---------------------------------------------------------------------------
// Texts over and under the staves (text events and chord names, lyrics): a
// long line is wrapped so that it ends a space before the next text of its
// kind on its staff row starts, or before the page's right edge, and never
// runs into either. (Lines that put their pieces on notes are not broken:
// the drawing moves their pieces apart.)

// True when a shown measure of the row from R has markers, chord names or
// lyrics.
bool rowHasTexts(SvxLayoutState* engine, int R)
{
    const int last = R + engine->system->rowMeasures - 1;
    for (int m = R; m <= last; ++m)
        if (const Measure* ms = MeasureAt(engine, m); layout::Shown(ms) && (ms->markers || ms->chords || ms->lyrics))
            return true;
    return false;
}

// The texts over the staves of the row from R (one rowHasTexts finds),
// after it was stretched: each staff row's plain lines of chord names and
// lyrics that would run into the next text of that row, or past the right
// edge, are wrapped. (A marker, and any piece still too wide from where it
// stands, folds at the staves' end as the row's texts are placed.)
// `available` is the row's width as FillRow had it. True when a text
// changed (the row's heights must be measured again).
bool wrapRowTexts(SvxLayoutState* engine, int R, int available)
{
    System* sys = engine->system;
    const int last = R + sys->rowMeasures - 1;
    // Where each shown measure's texts start, from the first one's, as the
    // staff drawing advances.
    struct Start {
        int measure;
        int x;
    };
    std::vector<Start> starts;
    int x = 0;
    for (int m = R; m <= last; ++m) {
        if (!layout::Shown(MeasureAt(engine, m)))
            continue;
        starts.push_back({m, x});
        x += measureCost(engine, m);
    }
    // The room from the first text's start to the right edge of the page:
    // the name width and the 15 of the available width, the clef, key and
    // metre before the first measure, the 20 its texts stand in.
    ScoreMeasure& measure = *engine->measure;
    const int lead = measure.ClefAreaWidth() + measure.KeyAndBarlineWidth(R, 1) + measure.MetreWidth(R, 1);
    const int toEdge = available - 15 - lead;
    struct Kind {
        MeasureText* Measure::*list;
        int font; // the kind's (kMeasureText*)
        const char* (*text)(SvxModelState*, int row, int m);
    };
    bool changed = false;
    for (const Kind kind : {Kind{&Measure::chords, kMeasureTextChord, GetChordText},
                            Kind{&Measure::lyrics, kMeasureTextLyric, GetLyricText}}) {
        const int gap = measure.TextWidth(kind.font, " ");
        const int least = measure.TextWidth(kind.font, "MMMM");
        auto textAt = [&](size_t k, int row) { return kind.text(engine, row, starts[k].measure); };
        for (int row = 0; row < sys->danCount; ++row) {
            for (size_t k = 0; k < starts.size(); ++k) {
                if (!textAt(k, row))
                    continue;
                int room = toEdge - starts[k].x - gap;
                for (size_t j = k + 1; j < starts.size(); ++j)
                    if (textAt(j, row)) {
                        room = std::min(room, starts[j].x - starts[k].x - gap);
                        break;
                    }
                room = std::max(room, std::min(least, toEdge - starts[k].x));
                if (room <= 0)
                    continue;
                for (MeasureText* t = MeasureAt(engine, starts[k].measure)->*kind.list; t; t = t->next) {
                    if (t->row != row || !t->text)
                        continue;
                    uint64_t joined = t->joinedLines;
                    const std::string wrapped = layout::WrapText(engine, kind.font, t->text, room, false, &joined);
                    if (wrapped == t->text)
                        continue;
                    changed = true;
                    ReplaceEntryText(engine, t, wrapped, joined);
                }
            }
        }
    }
    return changed;
}

} // namespace

int FillRow(SvxLayoutState* engine, int R, int& j, int available)
{
    System* sys = engine->system;
    if (!sys || !SongOf(engine))
        return 1;
    SetLineInterval(engine, nullptr);
    const int count = layout::MeasureCount(engine);
    if (j == R) {
        sys->rowWidth = 0;
        sys->rowMeasures = 0;
        sys->rowWidth += engine->measure->ClefAreaWidth();
        sys->rowWidth += engine->measure->KeyAndBarlineWidth(j, 1);
        sys->rowWidth += engine->measure->MetreWidth(j, 1);
    }
    const Measure* ms = MeasureAt(engine, j);
    if (!layout::Shown(ms))
        return 0;
    const int c = measureCost(engine, j);
    const int capacity = GetRowCapacity(engine, R);
    const bool fits = j == R || sys->rowWidth + c <= available;
    if (fits && j < R + capacity - 1 && j != count - 1 && (j == R || !breaksBefore(ms))) {
        sys->rowWidth += c;
        sys->rowMeasures = j - R + 1;
        return 0;
    }
    if (j > R && (sys->rowWidth + c > available || breaksBefore(ms)))
        --j;
    else
        sys->rowWidth += c;
    sys->rowMeasures = j - R + 1;
    rowHeights(engine, R);
    return 1;
}

void JustifyRow(SvxLayoutState* engine, int spare, int R)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    if (!sys || !song || sys->rowMeasures <= 0)
        return;
    const int last = R + sys->rowMeasures - 1;
    if (last >= layout::MeasureCount(engine) - 1) {
        const long long want =
            (static_cast<long long>(sys->rowWidth) + spare) * song->settings.lastRowRatio / 100 - sys->rowWidth;
        spare = want > 0 ? static_cast<int>(std::min<long long>(want, spare)) : 0;
    }
    if (spare <= 0)
        return;
    long long sum = 0;
    int shown = 0;
    for (int m = R; m <= last; ++m) {
        if (const Measure* ms = MeasureAt(engine, m); layout::Shown(ms)) {
            sum += ms->width;
            ++shown;
        }
    }
    int given = 0;
    if (sum == 0 && shown > 0) {
        const int share = spare / shown;
        for (int m = R; m <= last; ++m)
            if (Measure* ms = MeasureAt(engine, m); layout::Shown(ms))
                ms->width += share;
        spare -= share * shown;
        given += share * shown;
        sum = static_cast<long long>(share) * shown;
    }
    if (sum <= 0) {
        sys->rowWidth += given;
        return;
    }
    for (Track* t = sys->tracks; t; t = t->next) {
        if (!printed(t))
            continue;
        for (Note* n = t->notes; n && n->measure <= last; n = n->next)
            if (n->measure >= R)
                n->x = static_cast<int16_t>(
                    std::clamp<long long>(n->x + static_cast<long long>(spare) * n->x / sum, 0, 32767));
    }
    for (int m = R; m <= last; ++m) {
        if (Measure* ms = MeasureAt(engine, m); layout::Shown(ms)) {
            const int add = static_cast<int>(static_cast<long long>(spare) * ms->width / sum);
            ms->width += add;
            given += add;
        }
    }
    sys->rowWidth += given;
}

// ---------------------------------------------------------------------------
// The layout

int MIDI_step4(SvxLayoutState* engine, int W, int H)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    // A song that could not be read has no measures: there is nothing to
    // lay out at any size.
    if (!sys || !song || layout::MeasureCount(engine) <= 0)
        return kLayoutAbandoned;
    // The text model may have changed since the layout before.
    engine->textRepeats.found = false;
    const PrintSettings& st = song->settings;
    sys->pageWidth = static_cast<unsigned>(std::max(0, W));
    sys->pageHeight = H;
    const int spacing = std::max(1, static_cast<int>(st.minQuarterSpacing));
    const int limit = std::max(1, W / (4 * spacing));
    sys->rowMeasureLimit = limit;
    const int count = layout::MeasureCount(engine);
    const bool namesAlways = st.printMode & PrintModeNameAlways;

    // Row capacities.
    for (int i = 0; i < count; ++i) {
        int passed = 0, shown = 0;
        for (int j = i; j < count && shown < limit; ++j) {
            const Measure* ms = MeasureAt(engine, j);
            if (shown >= 1 && breaksBefore(ms))
                break;
            ++passed;
            if (layout::Shown(ms))
                ++shown;
        }
        SetRowCapacity(engine, i, passed);
    }

    int N = 0, U = 0;
    if (st.printStart <= st.countIn) {
        if (st.trackNamePos == 1)
            N = GetMaxRowNameWidth(engine);
        U = engine->measure->TitleBlockHeight();
    } else if (namesAlways && st.trackNamePos == 1) {
        N = GetMaxRowNameWidth(engine);
    }
    const int namesEveryRow = namesAlways && st.trackNamePos == 1 ? GetMaxRowNameWidth(engine) : 0;

    for (Track* t = sys->tracks; t; t = t->next) {
        t->savedNotes = t->notes;
        t->savedCount = t->note_count;
        t->notes = nullptr;
        t->note_count = 0;
    }

    int pages = 1;
    int result = 0;
    bool failed = false;
    bool firstRow = true;
    int R = std::max(0, static_cast<int>(st.printStart));
    int windowStart = -1;
    int prepared = R;
    PageState* list = engine->pageStates;
    // Per track (in list order), where the walks of the full note list go
    // on from at the next window.
    struct Walk {
        PrepareResume prepare;
        Note* before = nullptr;
    };
    std::vector<Walk> walks;
    for (Track* t = sys->tracks; t; t = t->next)
        walks.emplace_back();
    // The prepared notes the layout has left behind for good go back to the
    // pool as it goes on, so that the rows' own notes reuse them rather than
    // adding to them: those of measures before R - 2 (preparing a measure
    // reaches back one measure at most, through its ties) that lie before
    // both walks' places. The preparing walk counts positions from the
    // list's head: its place moves back by as many notes.
    auto dropBehind = [&](Track* t, Walk& w) {
        int dropped = 0;
        while (Note* n = t->savedNotes) {
            if (n == w.before || n == w.prepare.note || n->measure >= R - 2)
                break;
            t->savedNotes = n->next;
            if (t->savedNotes)
                t->savedNotes->prev = nullptr;
            FreeNote(engine, n);
            ++dropped;
        }
        t->savedCount -= dropped;
        if (w.prepare.note)
            w.prepare.index -= dropped;
    };

    // A complete row: a new page when it does not fit below the rows
    // before it, stretched to the width and kept.
    auto closeRow = [&](int available) {
        // Stretched first: where the texts over the staves stand decides
        // how they wrap, and so how high the row is.
        JustifyRow(engine, std::max(0, available - sys->rowWidth), R);
        // Plain lines wrap before the next text of their kind; then what
        // the row would still push past its staves' end takes lines below.
        if (rowHasTexts(engine, R)) {
            if (wrapRowTexts(engine, R, available))
                rowHeights(engine, R);
            // A marker that took lines below stands higher (its last line
            // stays over the chord names), where other texts may stand in
            // its way: the row is placed again until no text moves (a text
            // has at most 64 lines; the rounds are bounded all the same).
            for (int round = 0; round < 8 && engine->measure->FoldRowTexts(R, N); ++round)
                rowHeights(engine, R);
        }
        const long long height = sys->rowHeight;
        if (height > H) {
            // A row taller than a page never fits, whatever page it is on.
            result = -static_cast<int>(static_cast<long long>(std::max(0, H)) * 100 / (height + (firstRow ? U : 0)));
            failed = true;
            return;
        }
        if (U + height > H) {
            if (firstRow) {
                result = -static_cast<int>(static_cast<long long>(std::max(0, H)) * 100 / (height + U));
                failed = true;
                return;
            }
            ++pages;
            N = namesEveryRow;
            U = 0;
        }
        PageState values{};
        values.page = pages;
        values.nameWidth = N;
        values.firstMeasure = R;
        values.rowHeight = static_cast<int32_t>(sys->rowHeight);
        values.rowWidth = sys->rowWidth;
        values.measures = sys->rowMeasures;
        keepRowNotes(engine, R + sys->rowMeasures);
        // The new state is the list's last: the next one goes after it.
        if (PageState* saved = SavePageState(engine, list, values))
            list = saved;
        firstRow = false;
        N = namesEveryRow;
        U += static_cast<int>(height) + st.rowSpacing;
        R += sys->rowMeasures;
    };

    int available = 0;
    for (int j = R; j < count && !failed; ++j) {
        if (R != windowStart) {
            windowStart = R;
            const int windowEnd = std::min(R + GetRowCapacity(engine, R) + 1, count);
            size_t k = 0;
            for (Track* t = sys->tracks; t; t = t->next, ++k) {
                freeList(engine, t->notes);
                t->note_count = 0;
                if (!printed(t))
                    continue;
                t->notes = t->savedNotes;
                t->note_count = t->savedCount;
                if (prepared < windowEnd)
                    PrepareMeasures(engine, std::max(prepared, 0), windowEnd - 1, t, &walks[k].prepare);
                t->savedNotes = t->notes;
                t->savedCount = t->note_count;
                int n = 0;
                t->notes = copyWindow(engine, t->savedNotes, walks[k].before, R, windowEnd, n);
                t->note_count = n;
                dropBehind(t, walks[k]);
            }
            prepared = std::max(prepared, windowEnd);
            j = R;
        }
        for (Track* t = sys->tracks; t; t = t->next)
            if (printed(t))
                t->note_count = recount(t);
        AssignNoteValues(engine, j);
        StemsForMeasure(engine, j);
        Measure* ms = MeasureAt(engine, j);
        if (!layout::Shown(ms)) {
            if (ms)
                ms->width = 0;
        } else {
            SpaceMeasure(engine, j);
            if (!(st.printMode & PrintModeNotMergeTail))
                BeamMeasure(engine, j);
            PlaceVoiceRests(engine, j);
        }

        available = W - 15 - N;
        const int done = FillRow(engine, R, j, available);
        if (available <= 0 || sys->rowWidth > available) {
            // The row's first measure alone does not fit.
            const long long need = static_cast<long long>(sys->rowWidth) + 15 + N;
            result = -static_cast<int>(std::min<long long>(99, static_cast<long long>(std::max(0, W)) * 100 / need));
            failed = true;
            break;
        }
        if (done) {
            closeRow(available);
            j = R - 1;
        }
    }
    // A row still open at the end (the song ends in measures that are not
    // printed) is kept too.
    if (!failed && R < count) {
        int shown = 0;
        for (int m = R; m < count; ++m)
            if (layout::Shown(MeasureAt(engine, m)))
                ++shown;
        if (shown > 0 && sys->rowMeasures > 0) {
            sys->rowMeasures = count - R;
            rowHeights(engine, R);
            closeRow(available);
        }
    }

    for (Track* t = sys->tracks; t; t = t->next) {
        freeList(engine, t->notes);
        t->note_count = 0;
        freeList(engine, t->savedNotes);
        t->savedCount = 0;
    }
    return failed ? std::min(result, 0) : pages;
}

// ---------------------------------------------------------------------------
// Page look-ups

namespace {

// Snapshots by page, for the searches by halves.
struct PageOrder {
    bool operator()(const PageState* s, int page) const { return s->page < page; }
    bool operator()(int page, const PageState* s) const { return page < s->page; }
};

} // namespace

int GetPageFirstMeasure(SvxLayoutState* engine, int page, int last)
{
    int first = 0, end = 0;
    if (engine && PageStateIndex(engine).size() > 0 && engine->pageIndex.pagesInOrder) {
        // The page's snapshots stand together: found by halves, not by a
        // walk of every page before.
        const std::vector<PageState*>& states = engine->pageIndex.states;
        auto [from, to] = std::equal_range(states.begin(), states.end(), page, PageOrder{});
        if (from == to)
            return 0;
        return last ? (*(to - 1))->firstMeasure + (*(to - 1))->measures : (*from)->firstMeasure + 1;
    }
    for (const PageState* s = engine ? engine->pageStates : nullptr; s; s = s->next) {
        if (s->page != page)
            continue;
        if (first == 0)
            first = s->firstMeasure + 1;
        end = s->firstMeasure + s->measures;
    }
    return last ? end : first;
}

int GetPageOfTick(SvxLayoutState* engine, int tick)
{
    if (!SongOf(engine))
        return 1;
    int m = TickToMeasure(engine, tick).measure;
    if (const Measure* ms = MeasureAt(engine, m); ms && ms->alias >= 0 && (ms->flags & kMeasureRepeatCopy))
        m = ms->alias;
    const int number = m + 1;
    const std::vector<PageState*>& states = PageStateIndex(engine);
    if (engine->pageIndex.pagesInOrder && engine->pageIndex.measuresInOrder) {
        // Pages and their measures both go up along the list: the first page
        // whose measures reach the number is the only one that may hold it.
        auto pages = std::lower_bound(states.begin(), states.end(), 1, PageOrder{});
        auto at = std::lower_bound(pages, states.end(), number, [](const PageState* s, int n) {
            return s->firstMeasure + s->measures < n;
        });
        if (at == states.end())
            return 1;
        const int page = (*at)->page;
        return GetPageFirstMeasure(engine, page, 0) <= number ? page : 1;
    }
    int lastPage = 0;
    for (const PageState* s = engine->pageStates; s; s = s->next) {
        if (s->page == lastPage || s->page < 1)
            continue;
        lastPage = s->page;
        const int first = GetPageFirstMeasure(engine, s->page, 0);
        const int end = GetPageFirstMeasure(engine, s->page, 1);
        if (first <= number && number <= end)
            return s->page;
    }
    return 1;
}

int GetPrintStartTick(SvxLayoutState* engine, int measure)
{
    const Song* song = SongOf(engine);
    if (!song || measure >= song->settings.countIn)
        return -1;
    return engine->earliestNote;
}
