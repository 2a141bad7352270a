// One row of staves: the system line, brackets and braces, names, clefs or
// tablature letters, key signatures and metres, tempo marks, measure
// numbers, voltas, repeat signs, segno and coda marks, bar lines and staff
// lines; the notes and texts of each measure go through notedraw.cpp.
#include "draw/pagedraw.h"

#include "draw/fonts.h"
#include "draw/glyphs.h"
#include "layout/layoututil.h"
#include "read/smfread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using layout::MeasureAt;

namespace {

// Sharp and flat positions of a key signature (treble staff positions).
constexpr int kSharpPositions[7] = {10, 7, 11, 8, 5, 9, 6};
constexpr int kFlatPositions[7] = {6, 9, 5, 8, 4, 7, 3};

bool isTab(const Track* track)
{
    return track && track->GFCT == 'T';
}

int staffLines(const Dan& d)
{
    return d.lines > 0 ? d.lines : 5;
}

// A name field of 17 bytes as a text.
std::string nameText(const char* field)
{
    return std::string(field, strnlen(field, 17));
}

// A thick bar of L / 4 lines one unit apart; returns its width.
int thickBar(SvxDrawState* engine, int x, int top, int L)
{
    const int n = std::max(1, L / 4);
    for (int i = 0; i < n; ++i)
        BarLine(engine, x + i, top, 0);
    return n;
}

// The two repeat dots, in the spaces around the middle line.
int repeatDots(SvxDrawState* engine, int x, int top, int L)
{
    PutGlyph(engine, kPutMiddle, x, top + 3 * L / 2, GLYPH_DOT);
    PutGlyph(engine, kPutMiddle, x, top + 5 * L / 2, GLYPH_DOT);
    return GlyphWidth(engine, GLYPH_DOT);
}

// Thick bar, thin bar, dots: the start of a repeat. Returns its width.
int startRepeat(SvxDrawState* engine, int x, int top, int L)
{
    int f = thickBar(engine, x, top, L);
    f += L / 4;
    BarLine(engine, x + f, top, 0);
    f += L / 4 + 1;
    f += repeatDots(engine, x + f, top, L);
    return f + L / 4;
}

// Dots, thin bar, thick bar: the end of a repeat.
int endRepeat(SvxDrawState* engine, int x, int top, int L)
{
    int f = repeatDots(engine, x, top, L);
    f += L / 4;
    BarLine(engine, x + f, top, 0);
    f += L / 4 + 1;
    f += thickBar(engine, x + f, top, L);
    return f;
}

// The digits of a number, one glyph each, centred on (cx, cy); the width.
int digitsWidth(SvxDrawState* engine, int value)
{
    const std::string digits = std::to_string(value);
    int w = 0;
    for (char c : digits)
        w += GlyphWidth(engine, GLYPH_DIGIT0 + (c - '0'));
    return w;
}

void drawDigits(SvxDrawState* engine, int value, int left, int cy)
{
    const std::string digits = std::to_string(value);
    int x = left;
    for (char c : digits)
        x += PutGlyph(engine, kPutMiddle, x, cy, GLYPH_DIGIT0 + (c - '0')).width;
}

int spaceHeight(SvxDrawState* engine, int font)
{
    return TextHeight(engine, font, " ");
}

// Draws a text of `font` on the row's line at y, from x or further right as
// the row's texts before it need, and takes where it ends.
void putRowText(SvxDrawState* engine, RowTextEnds& row, int x, int y, const char* text, int font)
{
    const int width = PutTextWidth(engine, text, font);
    const int height = spaceHeight(engine, font);
    const int at = row.fit(row.after(y, height), x, width);
    PutText(engine, at, y, text, font, 0);
    row.drawn(y, height, at + width, TextWidth(engine, font, " "));
}

} // namespace

int ClefAreaWidth(SvxDrawState* engine)
{
    return kSignGap + GlyphWidth(engine, GLYPH_G_CLEF) + kSignGap;
}

int ClefOffset(char clef, int L)
{
    return clef == 'F' ? L : clef == 'C' ? L / 2 : 0;
}

int BarLine(SvxDrawState* engine, int x, int y, int height)
{
    if (height != 0) {
        engine->barHeight = height;
    } else {
        AddPageLine(engine, x, y, x, y + engine->barHeight);
    }
    return 5;
}

int LyricTop(SvxDrawState* engine, int row, int R, int L)
{
    const System* sys = engine->system;
    if (!sys || row < 0 || row >= sys->danCount)
        return R;
    const Dan& d = sys->dans[row];
    return R + d.height - L * staffLines(d) - d.upper - d.heightWS;
}

int KeyAndBarline(SvxDrawState* engine, int m, int x, int top, int e, int kind, const Track* track)
{
    if (!track && engine->system)
        track = engine->system->currentTrack;
    const int L = engine->lineInterval;
    const bool tab = isTab(track);
    const int capo = track ? track->capo : 0;
    const int p = layout::PrevShown(engine, m);
    const int q = layout::NextShown(engine, m);
    const Measure* P = p >= 0 ? MeasureAt(engine, p) : nullptr;
    const Measure* Q = q >= 0 ? MeasureAt(engine, q) : nullptr;
    const int natural = GlyphWidth(engine, GLYPH_NATURAL);
    auto yOf = [&](int pos) { return top + e + 5 * L - (L / 2) * pos - 20; };

    int f = 0;
    int k = kind;
    if ((kind == 2 || kind == 3) && P && Q) {
        const layout::KeySigns was = layout::KeyOf(engine, p, capo);
        const layout::KeySigns now = layout::KeyOf(engine, q, capo);
        if (!(was == now)) {
            // The old key is cancelled: naturals where its signs stood,
            // right-aligned in the room of the widest key of all staves.
            const int K = std::max(GetWidestKey(engine, p), was.sharps + was.flats);
            f = (K - was.sharps - was.flats) * natural;
            for (int i = 0; i < was.sharps; ++i, f += natural)
                if (!tab)
                    PutGlyph(engine, 0, x + f, yOf(kSharpPositions[i]), GLYPH_NATURAL);
            for (int i = 0; i < was.flats; ++i, f += natural)
                if (!tab)
                    PutGlyph(engine, 0, x + f, yOf(kFlatPositions[i]), GLYPH_NATURAL);
            k = 1;
        }
    }
    if (kind == 2 || kind == 3) {
        const bool qStarts = Q && (Q->flags & kMeasureRepeatStart) && kind != 3;
        const bool pEnds = P && (P->flags & kMeasureRepeatEnd);
        if (pEnds && qStarts) {
            // An end and a new start meet: dots, thin, thick, thin, dots.
            f += endRepeat(engine, x + f, top, L);
            f += L / 4;
            BarLine(engine, x + f, top, 0);
            f += L / 4 + 1;
            f += repeatDots(engine, x + f, top, L) + L / 4;
        } else if (qStarts) {
            f += startRepeat(engine, x + f, top, L);
        } else if (pEnds) {
            f += endRepeat(engine, x + f, top, L);
        } else if (k == 1 || (P && (P->flags & kMeasureCodaJump)) || (Q && (Q->flags & kMeasureSection)) ||
                   layout::MeterDiffers(P, Q)) {
            BarLine(engine, x + f, top, 0);
            BarLine(engine, x + f + L / 4, top, 0);
            f += L / 4 + 5;
            if (P && (P->flags & kMeasureCodaJump))
                f -= L / 4 - 1;
        }
    }
    if (k == 1 && Q) {
        const layout::KeySigns now = layout::KeyOf(engine, q, capo);
        const int K = std::max(GetWidestKey(engine, q), now.sharps + now.flats);
        for (int i = 0; i < now.sharps; ++i) {
            const int w = GlyphWidth(engine, GLYPH_SHARP);
            if (!tab)
                PutGlyph(engine, 0, x + f, yOf(kSharpPositions[i]), GLYPH_SHARP);
            f += w;
        }
        for (int i = 0; i < now.flats; ++i) {
            const int w = GlyphWidth(engine, GLYPH_FLAT);
            if (!tab)
                PutGlyph(engine, 0, x + f, yOf(kFlatPositions[i]), GLYPH_FLAT);
            f += w;
        }
        f += (K - now.sharps - now.flats) * natural;
        // A little room between the signature and what follows it, on every
        // staff alike (it depends on the widest key only).
        if (K > 0)
            f += kSignGap;
    }
    return f;
}

int DrawMetre(SvxDrawState* engine, int m, int x, int top, int kind, const Track* track)
{
    if (!track && engine->system)
        track = engine->system->currentTrack;
    const Song* song = SongOf(engine);
    if (!song)
        return 0;
    const int L = engine->lineInterval;
    const bool tab = isTab(track);
    const int p = layout::PrevShown(engine, m);
    const int q = layout::NextShown(engine, m);
    const Measure* P = p >= 0 ? MeasureAt(engine, p) : nullptr;
    const Measure* Q = q >= 0 ? MeasureAt(engine, q) : nullptr;
    if (!Q)
        return 0;
    const int printStart = song->settings.printStart;
    const bool atStart = m == printStart && m <= song->settings.countIn;
    const bool changes = !P || layout::MeterDiffers(P, Q);
    int f = 0;
    if ((atStart || changes) && Q->meter) {
        const int scale = std::max(1, static_cast<int>(Q->meter->scale));
        const int n = Q->meter->numerator / scale;
        const int d = Q->meter->denominator / scale;
        const int mode = song->settings.printMode;
        if (n == 4 && d == 4 && !(mode & PrintMode44)) {
            f = (tab ? GlyphWidth(engine, GLYPH_COMMON_TIME)
                     : PutGlyph(engine, kPutMiddle, x, top + 2 * L, GLYPH_COMMON_TIME).width) +
                L / 4;
        } else if (n == 2 && d == 2 && !(mode & PrintMode22)) {
            f = (tab ? GlyphWidth(engine, GLYPH_CUT_TIME)
                     : PutGlyph(engine, kPutMiddle, x, top + 2 * L, GLYPH_CUT_TIME).width) +
                L / 4;
        } else {
            // Every digit is drawn, so that a numeral of three digits
            // still reads as a number.
            const int nw = digitsWidth(engine, n), dw = digitsWidth(engine, d);
            const int w = std::max(nw, dw);
            if (!tab) {
                drawDigits(engine, n, x + (w - nw) / 2, top + L);
                drawDigits(engine, d, x + (w - dw) / 2, top + 3 * L);
            }
            f = w + L / 4;
        }
    }
    if (kind == 1 && (Q->flags & kMeasureRepeatStart) && q >= song->settings.countIn)
        f += startRepeat(engine, x + f, top, L);
    return f;
}

int draw_score(SvxDrawState* engine, int x, int y, int m0)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    if (!sys || !song || sys->danCount <= 0 || !sys->dans)
        return 0;
    const PrintSettings& st = song->settings;
    const int h = x + 10;
    const int rows = sys->danCount;
    const int count = std::max(0, sys->rowMeasures);
    const bool firstSystem = m0 == st.printStart && st.countIn >= m0;
    const int measureCount = layout::MeasureCount(engine);
    int lastPrinted = -1;
    for (int i = measureCount - 1; i >= 0 && lastPrinted < 0; --i)
        if (layout::Shown(MeasureAt(engine, i)))
            lastPrinted = i;
    int rowLast = -1;
    for (int k = 0; k < count; ++k)
        if (layout::Shown(MeasureAt(engine, m0 + k)))
            rowLast = m0 + k;

    // 1. The system line.
    {
        const Dan& last = sys->dans[rows - 1];
        const int Llast = layout::IntervalOf(engine, layout::RowTrack(engine, rows - 1));
        SetLineInterval(engine, nullptr);
        AddPageLine(engine, h, y + sys->dans[0].yoff, h, y + last.yoff + (staffLines(last) - 1) * Llast + 1);
    }

    int rowVolta = 0;
    for (int k = 0; k < count; ++k)
        if (const Measure* ms = MeasureAt(engine, m0 + k); layout::Shown(ms) && (ms->flags & kMeasureEndingStart))
            rowVolta = 1;
    const int h12 = st.measureNumbers ? spaceHeight(engine, 12) : 0;
    const int h9 = spaceHeight(engine, 9);
    const int h13 = spaceHeight(engine, 13);
    // Only the texts are placed while the layout asks where they go: the
    // notes keep their marks for the page's drawing.
    const bool folding = engine->folding != nullptr;

    for (int i = 0; i < rows; ++i) {
        Track* rowTrack = layout::RowTrack(engine, i);
        if (!rowTrack)
            continue;
        Dan& dan = sys->dans[i];
        SetLineInterval(engine, rowTrack);
        const int L = engine->lineInterval;
        const int lines = staffLines(dan);
        const int top = y + dan.yoff;
        const int bottom = top + (lines - 1) * L;
        const int R = top + lines * L;
        const int e = ClefOffset(dan.GFCT, L);
        int barHeight = (lines - 1) * L;
        if (!(dan.link & kDanGroupLast) && i + 1 < rows)
            barHeight = sys->dans[i + 1].yoff - dan.yoff;
        BarLine(engine, x, y, std::max(1, barHeight));

        // The texts over and under the staff (track names and marks, tempo
        // marks, measure numbers, markers, chord names, lyrics) keep a space
        // from every text before them whose band they share.
        RowTextEnds rowTexts;
        // From where the clef starts, clear of the bracket's hooks.
        rowTexts.left = h + kSignGap;
        rowTexts.right = std::min(h + static_cast<int>(sys->rowWidth), x + static_cast<int>(sys->pageWidth));
        if (rowLast >= 0)
            rowTexts.partsRoom = layout::ChordPartsRoom(engine, i, m0, rowLast);
        // A text drawn over the staff where it must stand, that the texts
        // placed along the row keep clear of.
        auto over = [&](int left, int top, const char* text, int font) {
            const int width = TextWidth(engine, font, text);
            rowTexts.drawn(top, TextHeight(engine, font, text), left + width, TextWidth(engine, font, " "));
        };

        // 3. A group starts here: names and the bracket or brace.
        if (dan.link & kDanGroupFirst) {
            int groupBottom = bottom + 1;
            int lastRow = i;
            for (int j = i; j < rows; ++j) {
                if (sys->dans[j].link & kDanGroupLast) {
                    const int Lj = layout::IntervalOf(engine, layout::RowTrack(engine, j));
                    groupBottom = y + sys->dans[j].yoff + (staffLines(sys->dans[j]) - 1) * Lj;
                    lastRow = j;
                    break;
                }
            }
            (void)lastRow;
            const int M = (top + groupBottom) / 2;
            if (firstSystem || (st.printMode & PrintModeNameAlways)) {
                const std::string name = nameText(dan.name);
                std::string name2 = nameText(dan.name2);
                if (name2 == " ")
                    name2.clear();
                const int clefRoom = (GlyphHeight(engine, GLYPH_G_CLEF) - 4 * L) / 2;
                switch (st.trackNamePos) {
                case 1:
                    if (!name.empty() && !name2.empty()) {
                        PutText(engine, 0, M, name.c_str(), 2, kTextBottom);
                        PutText(engine, 0, M, name2.c_str(), 2, 0);
                    } else if (!name.empty() || !name2.empty()) {
                        PutText(engine, 0, M, (name.empty() ? name2 : name).c_str(), 2, kTextMiddle);
                    }
                    break;
                case 2: {
                    const int y0 = top - clefRoom;
                    const int h2 = TextHeight(engine, 2, name2.c_str());
                    if (!name.empty() && !name2.empty()) {
                        PutText(engine, h, y0 - h2, name.c_str(), 2, kTextBottom);
                        PutText(engine, h, y0, name2.c_str(), 2, kTextBottom);
                        over(h, y0 - h2 - TextHeight(engine, 2, name.c_str()), name.c_str(), 2);
                        over(h, y0 - h2, name2.c_str(), 2);
                    } else if (!name.empty()) {
                        PutText(engine, h, y0, name.c_str(), 2, kTextBottom);
                        over(h, y0 - TextHeight(engine, 2, name.c_str()), name.c_str(), 2);
                    }
                    break;
                }
                case 3: {
                    int y0 = groupBottom + clefRoom;
                    if (!name.empty())
                        y0 += PutText(engine, h, y0, name.c_str(), 2, 0);
                    if (!name2.empty())
                        PutText(engine, h, y0, name2.c_str(), 2, 0);
                    break;
                }
                default:
                    break;
                }
            }
            const bool brace = dan.GFCT == 'G' && i + 1 < rows && sys->dans[i + 1].GFCT == 'F' &&
                               !(dan.link & kDanGroupLast) && (sys->dans[i + 1].link & kDanGroupLast);
            const int upId = brace ? GLYPH_BRACE_TOP : GLYPH_BRACKET_TOP;
            const int midId = brace ? GLYPH_BRACE_MIDDLE : GLYPH_BRACKET_MIDDLE;
            const int lowId = brace ? GLYPH_BRACE_BOTTOM : GLYPH_BRACKET_BOTTOM;
            const int upH = GlyphHeight(engine, upId), lowW = GlyphWidth(engine, lowId),
                      lowH = GlyphHeight(engine, lowId);
            const int bx = h - GlyphWidth(engine, upId) + 5;
            const int start = top - L;
            const int end = 2 * M - start;
            PutGlyph(engine, 0, bx, start, upId);
            if (M - lowH - 1 >= start + upH)
                AddPageImage(engine, bx, start + upH, bx + lowW - 1, M - lowH - 1, 1, 0, midId);
            PutGlyph(engine, kPutBottom, bx, M, lowId);
            PutGlyph(engine, kPutMirror, bx, M, lowId);
            if (end - upH - 1 >= M + lowH)
                AddPageImage(engine, bx, M + lowH, bx + lowW - 1, end - upH - 1, -1, 0, midId);
            PutGlyph(engine, kPutMirror | kPutBottom, bx, end, upId);
        }

        // 4. The clef, or the tablature letters.
        int xc = h + kSignGap;
        if (dan.GFCT == 'T') {
            const int fitHeight = (lines - 1) * L / 3;
            SetFitWidth(engine, 10, "T", 40);
            SetFitHeight(engine, 10, "T", fitHeight);
            PutText(engine, x + 20, top, "T", 10, 0);
            PutText(engine, x + 20, top + (lines - 1) * L / 3, "A", 10, 0);
            PutText(engine, x + 20, top + 2 * (lines - 1) * L / 3, "B", 10, 0);
            xc += GlyphWidth(engine, GLYPH_G_CLEF) + kSignGap;
            if (firstSystem) {
                if (rowTrack->capo > 0) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "Capo%d", rowTrack->capo);
                    PutText(engine, x + 50, top - 2, buf, 9, kTextBottom);
                    over(x + 50, top - 2 - TextHeight(engine, 9, buf), buf, 9);
                }
                if (rowTrack->dispTuning) {
                    static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};
                    const int strings = std::min({lines, 6, static_cast<int>(rowTrack->tab)});
                    for (int k = 0; k < strings; ++k) {
                        const int pc = ((rowTrack->tuning[k] + rowTrack->capo) % 12 + 12) % 12;
                        PutText(engine, x + 90, top + k * L, kNames[pc], 11,
                                kTextMiddle | (k % 2 == 0 ? kTextRight : 0));
                    }
                }
            }
        } else {
            const int id = dan.GFCT == 'F' ? GLYPH_F_CLEF : dan.GFCT == 'C' ? GLYPH_C_CLEF : GLYPH_G_CLEF;
            xc += PutGlyph(engine, kPutMiddle, xc, top + (lines - 3) * L, id).width + kSignGap;
        }

        // 5. Key signature and metre of the first measure.
        int x0 = xc;
        x0 += KeyAndBarline(engine, m0, x0, top, e, 1, rowTrack);
        x0 += DrawMetre(engine, m0, x0, top, 1, rowTrack);

        // A measure's marker ends on the line over the chord names; its
        // lines over that one (a song's memo) take the room the pagination
        // gave the row for them. 0 for a measure without a marker.
        auto markerLines = [&](int m) {
            const char* marker = GetMarkerText(engine, i, m);
            return marker ? static_cast<int>(layout::TextLines(marker).size()) : 0;
        };

        const int rowMarkerLines = rowLast >= 0 ? layout::MarkerLines(engine, i, m0, rowLast) : 0;

        // 6. The text line above the first staff.
        int yT = top - dan.upper;
        if (i == 0) {
            yT -= h12;
            if (rowVolta)
                yT -= h9;
        }

        // 7. Tempo marks, over the first measure's number (raised over its
        // marker).
        if (firstSystem && i == 0 && (st.printMode & (PrintModeTempoSuji | PrintModeTempoItalian))) {
            // A song without a tempo event plays at 120 beats per minute.
            const int bpm = song->tempo > 0 ? song->tempo : 120;
            const int th = spaceHeight(engine, 8);
            // Over the line of the first measure's number, which stands
            // over the row's markers when the measure has one.
            int yTempo = yT - markerLines(m0) * h13;
            const int space8 = TextWidth(engine, 8, " ");
            if (st.printMode & PrintModeTempoSuji) {
                const int hq = th * 5 / 12;
                const int gh = std::max(1, GlyphHeight(engine, GLYPH_QUARTER));
                const int wq = std::max(1, hq * GlyphWidth(engine, GLYPH_QUARTER) / gh);
                AddPageImage(engine, x0, yTempo - hq, x0 + wq - 1, yTempo - 1, 1, 0, GLYPH_QUARTER);
                AddPageLine(engine, x0 + wq - 1, yTempo - 3 * hq, x0 + wq - 1, yTempo - hq / 2 - 1);
                char buf[32];
                std::snprintf(buf, sizeof buf, " = %d", bpm);
                PutText(engine, x0 + wq, yTempo - 3 * hq / 2, buf, 8, kTextMiddle);
                // The note with its stem and the number, as one text.
                const int textTop = yTempo - 3 * hq / 2 - TextHeight(engine, 8, buf) / 2;
                const int markTop = std::min(yTempo - 3 * hq, textTop);
                rowTexts.drawn(markTop, std::max(yTempo, textTop + TextHeight(engine, 8, buf)) - markTop,
                               x0 + wq + TextWidth(engine, 8, buf), space8);
                yTempo -= th * 5 / 4;
            }
            if (st.printMode & PrintModeTempoItalian) {
                // A space before the first measure, but not past the page's
                // left edge.
                const char* name = GetTempoName(bpm);
                const int width = TextWidth(engine, 8, name);
                const int right = x0 - space8;
                const int left = right - width >= 0 ? right - width : 0;
                if (right - width >= 0)
                    PutText(engine, right, yTempo, name, 8, kTextRight | kTextMiddle);
                else
                    PutText(engine, 0, yTempo, name, 8, kTextMiddle);
                // The texts placed along the row (the measure number under
                // its end, a marker pulled left) keep clear of it.
                over(left, yTempo - TextHeight(engine, 8, name) / 2, name, 8);
            }
        }

        // 8. Every track of the row.
        int xEnd = x0;
        bool firstTrack = true;
        for (Track* t = sys->tracks; t; t = t->next) {
            if (t->dan_no != i)
                continue;
            int xm = x0;
            if (firstSystem) {
                const bool guitar = t->skip_proc & kTrackGuitar;
                if (!guitar) {
                    const char* mark = t->va == 8     ? "8va"
                                       : t->va == 16  ? "15ma"
                                       : t->va == -8  ? "8va bassa"
                                       : t->va == -16 ? "15ma bassa"
                                                      : nullptr;
                    if (mark)
                        PutText(engine, xm, t->va > 0 ? top : bottom, mark, 9, t->va > 0 ? kTextBottom : 0);
                    if (mark && t->va > 0)
                        over(xm, top - TextHeight(engine, 9, mark), mark, 9);
                } else if (dan.GFCT != 'T' && t->capo > 0) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "Capo%d", t->capo);
                    PutText(engine, xm, top - 2, buf, 9, kTextRight | kTextBottom);
                    over(xm - TextWidth(engine, 9, buf), top - 2 - TextHeight(engine, 9, buf), buf, 9);
                }
            }
            for (int k = 0; k < count; ++k) {
                const int m = m0 + k;
                Measure* ms = MeasureAt(engine, m);
                if (!ms)
                    break;
                if (!layout::Shown(ms))
                    continue;
                const int width = ms->width;
                const bool rowEnd = m == rowLast;
                if (i == 0) {
                    if (ms->flags & kMeasureCodaRangeStart)
                        PutGlyph(engine, kPutCenter | kPutBottom, xm, top - L, GLYPH_SEGNO);
                    if (ms->flags & kMeasureCoda)
                        PutGlyph(engine, kPutRight | kPutBottom, xm, top - 2 * L, GLYPH_CODA);
                    const int yV = yT + h12;
                    const int prev = layout::PrevShown(engine, m);
                    const Measure* pm = prev >= 0 ? MeasureAt(engine, prev) : nullptr;
                    if (ms->flags & kMeasureEndingStart) {
                        std::string text = " ";
                        for (int bit = 0; bit < 16; ++bit) {
                            if (ms->flags & (1u << bit)) {
                                char buf[8];
                                std::snprintf(buf, sizeof buf, "%d.", bit + 1);
                                text += buf;
                            }
                        }
                        // The ending's numbers may share their line with the
                        // markers.
                        putRowText(engine, rowTexts, xm, yV, text.c_str(), 9);
                        AddPageLine(engine, xm, yV, xm + width + 40, yV);
                        AddPageLine(engine, xm, yV, xm, top - L);
                    }
                    if ((ms->flags & kMeasureRepeatEnd) && (ms->flags & 1u) && k > 0 &&
                        ((ms->flags & kMeasureEndingStart) || (pm && (pm->flags & kMeasureEndingStart)))) {
                        const int from = (ms->flags & kMeasureEndingStart) ? xm : xm - 5;
                        AddPageLine(engine, from, yV, xm + width + 40, yV);
                        AddPageLine(engine, xm + width + 40, yV, xm + width + 40, top - L);
                    }
                    // Measure numbers.
                    const int n = st.measureNumbers;
                    const bool show = (n & 1) || ((n & 2) && (m - st.countIn) % 10 == 0) || ((n & 4) && k == 0);
                    if (show && firstTrack) {
                        const int number = (n & 8) ? m - st.countIn + (st.upbeat ? 0 : 1) : m + 1;
                        if (number > 0) {
                            std::string text = std::to_string(number);
                            for (int s = 0; s < engine->syncTimeCount && s < 100; ++s) {
                                const SyncPoint sp = GetSyncPoint(engine, s);
                                if (TickToMeasure(engine, sp.tick).measure == m) {
                                    char buf[40];
                                    std::snprintf(buf, sizeof buf, "(%d'%02d\")", sp.seconds / 60, sp.seconds % 60);
                                    text += buf;
                                    break;
                                }
                            }
                            // Over its measure's marker; where a marker of a
                            // measure before it runs over that line, on the
                            // row's top line (over its highest marker), which
                            // the row has room for.
                            int yn = yT - markerLines(m) * h13;
                            if (const int yTop = yT - rowMarkerLines * h13;
                                yTop < yn && rowTexts.after(yn, h12) > xm && rowTexts.after(yTop, h12) <= xm)
                                yn = yTop;
                            putRowText(engine, rowTexts, xm, yn, text.c_str(), 12);
                        }
                    }
                }
                if (firstTrack) {
                    const char* marker = GetMarkerText(engine, i, m);
                    const char* chord = GetChordText(engine, i, m);
                    const char* lyric = GetLyricText(engine, i, m);
                    const int lyricTop = LyricTop(engine, i, R, L);
                    const int markerTop = top - dan.upper - std::max(1, markerLines(m)) * h13;
                    Note* first = t->notes;
                    while (first && first->measure < m)
                        first = first->next;
                    // Markers, chord names and lyrics that had to take lines
                    // below are kept as placed when the layout asks (folding).
                    // The verses of chord names and lyrics start no higher
                    // than the row's verses of the same number (a marker's
                    // lines are no verses).
                    auto place = [&](int kind, const char* text, int y) {
                        // A text placed before keeps its folded pieces together.
                        VerseLines verses;
                        verses.joined = JoinedLinesOf(engine, kind, i, m);
                        if (!folding) {
                            DrawMeasureText(engine, kind, first, text, m, xm + 20, y, t, &rowTexts, &verses);
                            return;
                        }
                        const auto& starts = engine->folding->verseStarts;
                        if (const auto it = starts.find({kind, i}); it != starts.end())
                            verses.from = it->second;
                        const bool versed = kind != kMeasureTextMarker;
                        std::string placed = DrawMeasureText(engine, kind, first, text, m, xm + 20, y, t, &rowTexts,
                                                             versed ? &verses : nullptr);
                        engine->folding->texts.push_back(
                            {kind, i, m, std::move(placed), std::move(verses.at), std::move(verses.took)});
                    };
                    if (marker)
                        place(kMeasureTextMarker, marker, markerTop);
                    if (chord)
                        place(kMeasureTextChord, chord, top - dan.upper);
                    if (lyric)
                        place(kMeasureTextLyric, lyric, lyricTop);
                    if (!folding) {
                        AddWordsRect(engine, kWordsRectMarker, i, m, xm + 20, markerTop, width, h13);
                        AddWordsRect(engine, kWordsRectChord, i, m, xm + 20, top - dan.upper, width,
                                     spaceHeight(engine, kMeasureTextChord));
                        AddWordsRect(engine, kWordsRectLyric, i, m, xm + 20, lyricTop, width,
                                     spaceHeight(engine, kMeasureTextLyric));
                    }
                }
                if (!folding)
                    DrawMeasureNotes(engine, xm + 20, (dan.GFCT == 'T' && lines == 6) ? R - L : R, t, m, 0);
                xm += width + 40;
                if (m == lastPrinted) {
                    if (ms->flags & kMeasureRepeatEnd) {
                        // The song ends with a repeat: its end sign closes it.
                        xm += KeyAndBarline(engine, m + 1, xm, top, e, 3, t);
                        break;
                    }
                    BarLine(engine, xm, top, 0);
                    xm += 5;
                    AddPageImage(engine, xm, top, xm + 5, top + engine->barHeight, 1, 0, GLYPH_RECT);
                    xm += 5;
                    break;
                }
                if (i == 0 && (ms->flags & kMeasureCodaRangeEnd))
                    PutGlyph(engine, kPutRight | kPutBottom, xm, top - L, GLYPH_TO_CODA);
                const int kw = KeyAndBarline(engine, m + 1, xm, top, e, rowEnd ? 3 : 2, t);
                const int mw = DrawMetre(engine, m + 1, xm + kw, top, 2, t);
                const int xBar = xm;
                if (kw == 0 && mw == 0) {
                    BarLine(engine, xm, top, 0);
                    if (!rowEnd)
                        xm += 5;
                } else {
                    xm += kw + mw;
                }
                if (i == 0 && (ms->flags & kMeasureCodaJump))
                    PutGlyph(engine, kPutRight, xm, R, GLYPH_DAL_SEGNO);
                if (rowEnd) {
                    // Ties from the row's last notes into the next measure
                    // end at the row's last bar line.
                    const Measure* next = MeasureAt(engine, m + 1);
                    if (layout::Shown(next) && !folding)
                        DrawMeasureNotes(engine, xBar, (dan.GFCT == 'T' && lines == 6) ? R - L : R, t, m + 1, 1);
                    break;
                }
            }
            xEnd = std::max(xEnd, xm);
            firstTrack = false;
        }

        // 9. The staff lines.
        for (int k = 0; k < lines; ++k)
            AddPageLine(engine, h, top + k * L, xEnd, top + k * L);
    }
    SetLineInterval(engine, nullptr);
    return 0;
}
