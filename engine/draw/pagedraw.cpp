// Drawing one page: the page-offset adds of the display list, glyph
// placement, the page texts and their macros, the title block, the rows of
// the page evened out over its height, and the hit rectangles of the texts.
#include "draw/pagedraw.h"

#include "draw/canvas.h"
#include "draw/fonts.h"
#include "draw/glyphs.h"
#include "layout/layoututil.h"
#include "model/miditext.h"
#include "model/settings.h"
#include "platform/cp932.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The page being drawn and its first measure (from 1; -1 unknown).

int leftMargin(SvxDrawState* engine)
{
    const Song* s = SongOf(engine);
    return s ? s->settings.leftMargin : 0;
}

int topMargin(SvxDrawState* engine)
{
    const Song* s = SongOf(engine);
    return s ? s->settings.topMargin : 0;
}

bool drawingOn(SvxDrawState* engine)
{
    return engine && engine->drawing;
}

// The header of a glyph without copying its points.
GlyphHeader headerOf(SvxDrawState* engine, unsigned flags, int id)
{
    const SvxFontManager& font = engine->MusicFont();
    if (id >= 0 && id <= 52)
        return font.Header(id);
    GlyphCopy copy;
    GlyphHeader h = *CopyGlyph(font, copy, flags, id);
    h.points = nullptr;
    return h;
}

// The inner page size: page size less the margins.
int innerWidth(SvxDrawState* engine)
{
    return engine->system ? static_cast<int>(engine->system->pageWidth) : 0;
}

int innerHeight(SvxDrawState* engine)
{
    return engine->system ? engine->system->pageHeight : 0;
}

// t(a) of the arc approximation: the angle folded into 0..180.
int foldAngle(int a)
{
    a %= 360;
    if (a < 0)
        a += 360;
    return a <= 180 ? a : 360 - a;
}

} // namespace

int GetDrawingPage(const SvxDrawState* engine)
{
    return engine->drawingPage;
}

int GetDrawingPageFirstMeasure(const SvxDrawState* engine)
{
    return engine->drawingFirstMeasure;
}

// ---------------------------------------------------------------------------
// Page-offset adds

void AddPageLine(SvxDrawState* engine, int x1, int y1, int x2, int y2)
{
    const Song* s = SongOf(engine);
    AddPageLine(engine, x1, y1, x2, y2, s ? std::max(1, static_cast<int>(s->settings.lineWidth)) : 1);
}

void AddPageLine(SvxDrawState* engine, int x1, int y1, int x2, int y2, int width)
{
    if (!drawingOn(engine))
        return;
    const int dx = leftMargin(engine), dy = topMargin(engine);
    engine->display.AddLine(x1 + dx, y1 + dy, x2 + dx, y2 + dy, std::max(1, width));
}

void AddPageArc(SvxDrawState* engine, int cx, int cy, int rx, int ry, int startAngle, int endAngle)
{
    if (!drawingOn(engine))
        return;
    auto px = [&](int a) { return cx + rx - foldAngle(a) * rx * 2 / 180; };
    auto py = [&](int a) { return cy - ry + foldAngle(((a % 360) + 360 + 270) % 360) * ry * 2 / 180; };
    const int dx = leftMargin(engine), dy = topMargin(engine);
    engine->display.AddArc(cx - rx + dx, cy - ry + dy, cx + rx + dx, cy + ry + dy, px(startAngle) + dx,
                           py(startAngle) + dy, px(endAngle) + dx, py(endAngle) + dy);
}

void AddPageSlur(SvxDrawState* engine, int x1, int y1, int x2, int y2, int boxLeft, int boxTop, int boxWidth,
                 int boxHeight, int direction)
{
    if (!drawingOn(engine))
        return;
    const int dx = leftMargin(engine), dy = topMargin(engine);
    engine->display.AddSlur(x1 + dx, y1 + dy, x2 + dx, y2 + dy, boxLeft, boxTop, boxWidth, boxHeight, direction);
}

void AddTie(SvxDrawState* engine, int x1, int y1, int x2, int y2, int direction, int id)
{
    if (id != 0) {
        const GlyphHeader g = headerOf(engine, 0, id);
        AddPageSlur(engine, x1, y1, x2, y2, g.left, g.top, g.width, g.height, direction == 1 ? 1 : 0);
    } else {
        AddPageSlur(engine, x1, y1, x2, y2, direction, 0, -1, -1, 1);
    }
}

void AddPageImage(SvxDrawState* engine, int x1, int y1, int x2, int y2, int direction, int, int id)
{
    if (!drawingOn(engine))
        return;
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    const int width = std::max(x1, x2) - left + 1, height = std::max(y1, y2) - top + 1;
    engine->display.AddImage(left + leftMargin(engine), top + topMargin(engine), width, height, id,
                             direction != 1 ? 1 : 0);
}

GlyphBox PutGlyph(SvxDrawState* engine, unsigned flags, int x, int y, int id)
{
    const GlyphHeader g = headerOf(engine, flags & kGlyphSheet53, id);
    int width = g.width, height = g.height;
    static const int kSizes[6][2] = {{4, 8}, {8, 16}, {12, 24}, {16, 32}, {20, 40}, {24, 48}};
    for (int bit = 0; bit < 6; ++bit) {
        if (flags & (1u << bit)) {
            width = kSizes[bit][0];
            height = kSizes[bit][1];
            break;
        }
    }
    if (flags & kPutDouble)
        width *= 2;
    if (flags & kPutRight)
        x -= width;
    if (flags & kPutCenter)
        x -= width / 2;
    if (flags & kPutBottom)
        y -= height;
    if (flags & kPutMiddle)
        y -= height / 2;
    if (drawingOn(engine) && width > 0 && height > 0)
        engine->display.AddImage(x + leftMargin(engine), y + topMargin(engine), width, height, id,
                                 (flags & kPutMirror) ? 1 : 0);
    return {x, y, width, height};
}

int GlyphWidth(SvxDrawState* engine, int id)
{
    return headerOf(engine, 0, id).width;
}

int GlyphHeight(SvxDrawState* engine, int id)
{
    return headerOf(engine, 0, id).height;
}

// ---------------------------------------------------------------------------
// Page texts

std::string ExpandPageMacros(SvxDrawState* engine, int n)
{
    constexpr size_t kLimit = 519;
    const Song* song = SongOf(engine);
    if (!song || n < 0 || n > 5)
        return {};
    const char* text = song->settings.pageText[n];
    const size_t length = strnlen(text, sizeof song->settings.pageText[n]);
    std::string out;
    auto append = [&](std::string_view piece) {
        if (out.size() >= kLimit)
            return;
        out.append(piece.substr(0, platform::Cp932CutLength(piece, kLimit - out.size())));
    };
    auto number = [&](int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", v);
        append(buf);
    };
    for (size_t i = 0; i < length && out.size() < kLimit;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            // A double-byte character goes whole.
            const size_t w = platform::IsCp932Lead(c) && i + 1 < length ? 2 : 1;
            append(std::string_view(text + i, w));
            i += w;
            continue;
        }
        const std::string_view rest(text + i, length - i);
        auto is = [&](std::string_view name) { return rest.substr(0, name.size()) == name; };
        if (is("%title")) {
            append(std::string_view(song->title, strnlen(song->title, sizeof song->title)));
            i += 6;
        } else if (is("%page")) {
            number(engine->drawingPage);
            i += 5;
        } else if (is("%max")) {
            number(engine->pageCount);
            i += 4;
        } else if (is("%year")) {
            number(GetToday(engine->clock()).year);
            i += 5;
        } else if (is("%month")) {
            number(GetToday(engine->clock()).month);
            i += 6;
        } else if (is("%day")) {
            number(GetToday(engine->clock()).day);
            i += 4;
        } else if (is("%time")) {
            // Characters 12 to 19 of the date-and-time text: the time.
            const std::string now = GetDateTimeText(engine->clock());
            if (now.size() > 11)
                append(std::string_view(now).substr(11, 8));
            i += 5;
        } else if (is("%filename")) {
            append(std::string_view(song->fileName, strnlen(song->fileName, sizeof song->fileName)));
            i += 9;
        } else if (is("%fullname")) {
            append(platform::PathToCp932(engine->midiPath));
            i += 9;
        } else {
            append("%");
            ++i;
        }
    }
    return out;
}

namespace {

// The texts of one row of page texts (left, centre, right) wrapped so that
// neighbours keep at least a space between them (a space of the text on
// the left of the gap) and none runs past the page's edges: the centre
// text leaves each side text its width (up to four letters' worth) and a
// space, the side texts take what the centre text leaves them, and two side
// texts without a centre text share the width.
void fitPageTextRow(SvxDrawState* engine, std::string (&text)[3], const int (&font)[3], int W)
{
    auto shown = [&](int k) { return !text[k].empty(); };
    auto width = [&](int k) { return TextWidth(engine, font[k], text[k].c_str()); };
    auto space = [&](int k) { return TextWidth(engine, font[k], " "); };
    auto wrap = [&](int k, int room) {
        if (shown(k) && width(k) > room)
            text[k] = layout::WrapText(engine, font[k], text[k].c_str(), std::max(room, 1), true);
    };
    if (shown(1)) {
        int room = W;
        if (shown(0))
            room = std::min(room, W - 2 * (std::min(width(0), TextWidth(engine, font[0], "MMMM")) + space(0)));
        if (shown(2))
            room = std::min(room, W - 2 * (std::min(width(2), TextWidth(engine, font[2], "MMMM")) + space(1)));
        wrap(1, room);
        const int start = W / 2 - width(1) / 2;
        wrap(0, start - space(0));
        wrap(2, W - (start + width(1) + space(1)));
        return;
    }
    if (!shown(0) || !shown(2) || width(0) + space(0) + width(2) <= W) {
        wrap(0, W);
        wrap(2, W);
        return;
    }
    const int half = (W - space(0)) / 2;
    if (width(0) <= half) {
        wrap(2, W - space(0) - width(0));
    } else if (width(2) <= half) {
        wrap(0, W - space(0) - width(2));
    } else {
        wrap(0, half);
        wrap(2, W - space(0) - half);
    }
}

} // namespace

void DrawPageTexts(SvxDrawState* engine)
{
    const Song* song = SongOf(engine);
    if (!song)
        return;
    const int W = innerWidth(engine), H = innerHeight(engine);
    struct Place {
        int font, x, y;
        unsigned flags;
    };
    const Place places[6] = {
        {16, 0, 0, kTextBottom},
        {17, W / 2, 0, kTextCenter | kTextBottom},
        {18, W, 0, kTextRight | kTextBottom},
        {19, 0, H, 0},
        {20, W / 2, H, kTextCenter},
        {21, W, H, kTextRight},
    };
    for (int row = 0; row < 6; row += 3) {
        std::string texts[3];
        int fonts[3];
        for (int k = 0; k < 3; ++k) {
            fonts[k] = places[row + k].font;
            if (song->settings.pageTextSwitch & (1 << (row + k)))
                texts[k] = ExpandPageMacros(engine, row + k);
        }
        fitPageTextRow(engine, texts, fonts, W);
        for (int k = 0; k < 3; ++k) {
            const Place& p = places[row + k];
            if (!texts[k].empty())
                PutText(engine, p.x, p.y, texts[k].c_str(), p.font, p.flags);
        }
    }
}

int DrawTitleBlock(SvxDrawState* engine, int y)
{
    const Song* song = SongOf(engine);
    if (!song)
        return y;
    const int W = innerWidth(engine);
    if (song->title[0]) {
        SetFitWidth(engine, 1, song->title, W);
        // A title wider than the page is squeezed to it: it then starts at
        // the left edge instead of being centred on a width it does not keep.
        const int w = TextWidth(engine, 1, song->title);
        if (w > W)
            y += PutText(engine, 0, y, song->title, 1, 0);
        else
            y += PutText(engine, W / 2, y, song->title, 1, kTextCenter);
        y += TextHeight(engine, 5, " ");
    }
    const char* credits[3] = {song->credit1, song->credit2, song->credit3};
    for (int k = 0; k < 3; ++k)
        if (credits[k][0])
            y += PutText(engine, W, y, credits[k], 5 + k, kTextRight);
    const int th = TextHeight(engine, 8, " ");
    if (song->settings.printMode & PrintModeTempoItalian)
        y += th;
    if (song->settings.printMode & PrintModeTempoSuji)
        y += th * 5 / 4;
    return y;
}

// ---------------------------------------------------------------------------
// Rows of a page

namespace {

// The line interval of a staff row: that of the row's first track.
int rowInterval(SvxDrawState* engine, int row)
{
    const Song* song = SongOf(engine);
    for (const Track* t = engine->system->tracks; t; t = t->next) {
        if (t->dan_no == row) {
            if (t->tab > 0 && song)
                return std::max(1, 20 * song->settings.tabLineRatio / 100);
            return 20;
        }
    }
    return 20;
}

// The title block goes above the first system of the song: the row that
// starts with the first measure printed, when that lies within the count-in
// measures (the pagination reserved its room there only).
bool isFirstSystem(const Song* song, const PageState* st)
{
    return st->firstMeasure == song->settings.printStart && song->settings.countIn >= st->firstMeasure;
}

} // namespace

void StretchHeight(SvxDrawState* engine, int extra)
{
    System* sys = engine->system;
    if (!sys || extra <= 0)
        return;
    const int n = sys->danCount;
    if (n <= 0 || !sys->dans) {
        sys->rowHeight += static_cast<unsigned>(extra);
        return;
    }
    std::vector<int> bottoms(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        bottoms[static_cast<size_t>(k)] = std::max(0, sys->dans[k].lines - 1) * rowInterval(engine, k);
    for (int u = 0; u < extra; ++u) {
        int best = 0, bestGap = INT_MAX;
        for (int k = 0; k < n; ++k) {
            const int gap = k == 0 ? sys->dans[0].yoff
                                   : sys->dans[k].yoff - (sys->dans[k - 1].yoff + bottoms[static_cast<size_t>(k - 1)]);
            if (gap < bestGap) {
                bestGap = gap;
                best = k;
            }
        }
        for (int k = best; k < n; ++k)
            ++sys->dans[k].yoff;
    }
    sys->rowHeight += static_cast<unsigned>(extra);
}

void DrawPage(SvxDrawState* engine, int page)
{
    System* sys = engine->system;
    Song* song = SongOf(engine);
    if (!sys || !song)
        return;
    PageState* first = FindPageState(engine, page);
    engine->drawing = 0;
    engine->drawingPage = page;
    engine->drawingFirstMeasure = -1;

    // First pass: the page's rows and the height they take.
    std::vector<int> heights;
    long long sum = 0;
    for (PageState* st = first; st && st->page == page; st = st->next) {
        if (engine->drawingFirstMeasure < 0)
            engine->drawingFirstMeasure = st->firstMeasure + 1;
        if (isFirstSystem(song, st))
            sum += DrawTitleBlock(engine, 0);
        heights.push_back(st->rowHeight);
        sum += st->rowHeight;
    }
    if (heights.empty()) {
        engine->drawing = 1;
        return;
    }
    const std::vector<int> natural = heights;

    // Rows lower than the highest one grow toward it, one unit at a time,
    // while the page has room left.
    long long spare = innerHeight(engine) - sum - static_cast<long long>(song->settings.rowSpacing) *
                                                      static_cast<long long>(heights.size() - 1);
    while (spare > 0) {
        size_t low = 0, high = 0;
        for (size_t i = 1; i < heights.size(); ++i) {
            if (heights[i] < heights[low])
                low = i;
            if (heights[i] > heights[high])
                high = i;
        }
        if (heights[low] == heights[high])
            break;
        // A row alone at the lowest height takes the whole step up to the
        // next height at once: one unit at a time gives the same. Rows that
        // share the lowest height take turns, one unit each.
        int next = heights[high];
        int same = 0;
        for (int h : heights) {
            if (h > heights[low] && h < next)
                next = h;
            if (h == heights[low])
                ++same;
        }
        if (same > 1)
            next = heights[low] + 1;
        const long long step = std::min<long long>(spare, next - heights[low]);
        heights[low] += static_cast<int>(step);
        spare -= step;
    }

    engine->drawing = 1;
    DrawPageTexts(engine);

    int y = 0;
    size_t i = 0;
    for (PageState* st = first; st && st->page == page; st = st->next, ++i) {
        RestorePageState(engine, st);
        sys->rowHeight = static_cast<unsigned>(st->rowHeight);
        sys->rowWidth = st->rowWidth;
        sys->rowMeasures = st->measures;
        if (isFirstSystem(song, st))
            y = DrawTitleBlock(engine, y);
        StretchHeight(engine, heights[i] - natural[i]);
        const auto& b = engine->drawBounds;
        const int x = st->nameWidth;
        const bool visible = x <= b.right && x + st->rowWidth + 10 >= b.left && y <= b.bottom &&
                             y + static_cast<int>(sys->rowHeight) >= b.top;
        if (visible && (song->settings.printEnd <= 0 || st->firstMeasure < song->settings.printEnd))
            draw_score(engine, x, y, st->firstMeasure);
        y += static_cast<int>(sys->rowHeight) + song->settings.rowSpacing;
    }
    engine->display.FlushCanvas(engine->fonts, engine->MusicFont());
}

// ---------------------------------------------------------------------------
// Hit rectangles

namespace {

void insertRect(SvxDrawState* engine, int kind, int row, int measure, int left, int top, int right, int bottom)
{
    auto* r = nallocRecord<NWordsRect>(engine);
    if (!r)
        return;
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
    r->row = row;
    r->measure = measure;
    // Sorted by measure, then row; behind those with equal keys: after the
    // last rectangle whose key is not greater (found in the index, not by
    // walking the list, which on a page of many repeated measures is long).
    auto& last = engine->wordsRectIndex.last[kind - 1];
    const std::pair<int32_t, int32_t> key(measure, row);
    auto after = last.upper_bound(key);
    NWordsRect** at = &engine->wordsRects[kind - 1];
    if (after != last.begin())
        at = &std::prev(after)->second->next;
    r->next = *at;
    *at = r;
    last[key] = r;
}

bool contains(const NWordsRect* r, int x, int y)
{
    return r->left <= x && x <= r->right && r->top <= y && y <= r->bottom;
}

} // namespace

void AddWordsRect(SvxDrawState* engine, int kind, int row, int measure, int x, int y, int width, int height)
{
    if (!engine || kind < kWordsRectLyric || kind > kWordsRectMarker)
        return;
    // The row among the rows laid out becomes the song's own row: the rows
    // the steps added (tablatures, lower piano staves) do not count, and
    // with a print mask the k-th row laid out is the k-th row of the mask.
    row = RowWithoutAddedRows(engine, row);
    if (!engine->rowMask.empty()) {
        int seen = 0;
        for (int r = 0; r < 64; ++r) {
            if (engine->rowMask.test(r) && seen++ == row) {
                row = r;
                break;
            }
        }
    }
    x += leftMargin(engine);
    y += topMargin(engine);
    insertRect(engine, kind, row, measure, x, y, x + width, y + height);
    if (kind == kWordsRectChord)
        return;
    // Lyrics and markers of measures that later measures repeat: one more
    // rectangle for each repeat, each one text height lower.
    NMidiText* text = engine->midiText;
    if (!text)
        return;
    int k = 0;
    if (measure < 0) {
        // No measure: the entries without a source (-1) stand for it.
        int index = 0;
        for (TextRepeat* r = text->pRepeat; r; r = r->next, ++index) {
            if (index <= measure || r->source != measure)
                continue;
            ++k;
            insertRect(engine, kind, row, index, x, y + k * height, x + width, y + (k + 1) * height);
        }
        return;
    }
    const std::vector<int32_t>* repeats = layout::TextRepeatsOf(engine, measure);
    if (!repeats)
        return;
    for (int32_t index : *repeats) {
        ++k;
        insertRect(engine, kind, row, index, x, y + k * height, x + width, y + (k + 1) * height);
    }
}

int HitTestWordsRect(SvxDrawState* engine, int x, int y, int* row, int* measure)
{
    if (!engine)
        return 0;
    auto report = [&](const NWordsRect* r, int result) {
        if (row)
            *row = r->row;
        if (measure)
            *measure = r->measure;
        return result;
    };
    static const int kOrder[3] = {kWordsRectLyric, kWordsRectMarker, kWordsRectChord};
    for (int kind : kOrder)
        for (const NWordsRect* r = engine->wordsRects[kind - 1]; r; r = r->next)
            if (contains(r, x, y))
                return report(r, kind);
    // Between a chord name and the lyric line under it.
    for (const NWordsRect* c = engine->wordsRects[kWordsRectChord - 1]; c; c = c->next) {
        if (x < c->left || x > c->right || y < c->bottom)
            continue;
        for (const NWordsRect* l = engine->wordsRects[kWordsRectLyric - 1]; l; l = l->next)
            if (l->row == c->row && l->measure == c->measure && y < l->top)
                return report(c, kWordsBelowChord);
    }
    return 0;
}

bool GetWordsRect(SvxDrawState* engine, int kind, int row, int measure, int* left, int* top, int* right, int* bottom)
{
    if (!engine || kind < kWordsRectLyric || kind > kWordsRectMarker)
        return false;
    for (const NWordsRect* r = engine->wordsRects[kind - 1]; r; r = r->next) {
        if (r->row == row && r->measure == measure) {
            if (left)
                *left = r->left;
            if (top)
                *top = r->top;
            if (right)
                *right = r->right;
            if (bottom)
                *bottom = r->bottom;
            return true;
        }
    }
    return false;
}
