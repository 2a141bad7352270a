// The display list: adding records and rendering them.
#include "draw/canvas.h"

#include "draw/glyphs.h"
#include "draw/logfont.h"
#include "platform/dc.h"

#include <algorithm>
#include <vector>

void SetDrawColor(SvxDrawState* engine, uint32_t color)
{
    if (engine)
        engine->display.currentColor = color;
}

void NCanvas::AddLine(int x1, int y1, int x2, int y2, int width)
{
    lines = linePool.Make({lines, x1, y1, x2, y2, width});
}

void NCanvas::AddArc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    arcs = arcPool.Make({arcs, left, top, right, bottom, xStart, yStart, xEnd, yEnd});
}

void NCanvas::AddImage(int x, int y, int width, int height, int id, int flip)
{
    images = imagePool.Make({images, x, y, width, height, {0, 0, 0, 0}, flip, currentColor, id});
}

void NCanvas::AddSlur(int x1, int y1, int x2, int y2, int boxLeft, int boxTop, int boxWidth, int boxHeight,
                      int direction)
{
    slurs = imagePool.Make({slurs, x1, y1, x2, y2, {boxLeft, boxTop, boxWidth, boxHeight}, direction, 0, -1});
}

void NCanvas::AddText(int x, int y, int font, const char* text, int fitWidth, int fitHeight)
{
    *textsEnd = new NDrawingObjectText{nullptr, x, y, font, fitWidth, fitHeight, text ? std::string(text) : std::string()};
    textsEnd = &(*textsEnd)->next;
}

void NCanvas::FlushCanvas(NLogFont* const* fonts, const SvxFontManager& musicFont)
{
    fontTable = fonts;
    platform::DeviceContext* dc = canvas;

    // 1. Texts, one font at a time, each on the device its font is bound to,
    // each font's texts in the order they were added.
    if (fonts && texts) {
        int lowest = 32767, highest = 0;
        for (const NDrawingObjectText* t = texts; t; t = t->next) {
            lowest = std::min(lowest, t->font);
            highest = std::max(highest, t->font);
        }
        lowest = std::max(lowest, 1);
        highest = std::min(highest, 21);
        for (int n = lowest; n <= highest; ++n) {
            NLogFont* font = fonts[n];
            if (!font)
                continue;
            fittedWidth = 0;
            fittedHeight = 0;
            // A new fit starts from the font as it was bound, not from the
            // size the previous fit left.
            const platform::LogFont bound = font->logFont;
            for (const NDrawingObjectText* t = texts; t; t = t->next) {
                if (t->font != n)
                    continue;
                if (t->fitWidth != fittedWidth || t->fitHeight != fittedHeight) {
                    font->ReleaseHFont();
                    font->logFont = bound;
                    fittedWidth = t->fitWidth;
                    fittedHeight = t->fitHeight;
                    if (fittedWidth > 0)
                        font->FitWidth(t->text.c_str(), fittedWidth);
                    if (fittedHeight > 0)
                        font->FitHeight(t->text.c_str(), fittedHeight);
                }
                font->DrawTextAt(platform::TA_LEFT | platform::TA_TOP, t->x, t->y, t->text.c_str());
            }
            font->ReleaseHFont();
        }
    }

    if (dc) {
        // 2. Lines, solid, each in its own width and the canvas's pen colour.
        // They share one colour, so they go to the device width by width
        // (in the order the widths first come), each width's lines at once
        // in list order.
        platform::Pen pen = dc->GetPen();
        pen.style = platform::PenStyle::Solid;
        std::vector<int> widths;
        std::vector<size_t> counts; // lines of each width
        for (const NDrawingObjectLine* l = lines; l; l = l->next) {
            const size_t w = static_cast<size_t>(std::find(widths.begin(), widths.end(), l->width) - widths.begin());
            if (w == widths.size()) {
                widths.push_back(l->width);
                counts.push_back(0);
            }
            ++counts[w];
            pen.width = l->width;  // the last line's pen stays for the arcs
        }
        const int arcWidth = pen.width;
        // Room for the most lines of one width at once: a page of a hostile
        // song holds hundreds of thousands, which a growing list would copy
        // over and over.
        std::vector<platform::DcPoint> ends;
        if (!counts.empty())
            ends.reserve(2 * *std::max_element(counts.begin(), counts.end()));
        for (int width : widths) {
            ends.clear();
            for (const NDrawingObjectLine* l = lines; l; l = l->next)
                if (l->width == width) {
                    ends.push_back({l->x1, l->y1});
                    ends.push_back({l->x2, l->y2});
                }
            pen.width = width;
            dc->SetPen(pen);
            dc->DrawSegments(ends.data(), static_cast<int>(ends.size()));
        }
        // 3. Arcs, counter-clockwise, with the pen of the last line.
        pen.width = arcWidth;
        dc->SetPen(pen);
        for (const NDrawingObjectArc* a = arcs; a; a = a->next)
            dc->Arc(a->left, a->top, a->right, a->bottom, a->xStart, a->yStart, a->xEnd, a->yEnd);
        // 4. Glyphs. A run of glyphs of one scale and colour goes to the
        // device at once: a device that places them from outlines it keeps
        // (a PDF) takes the run; for one that does not (bitmaps and
        // printers) their polygons are filled one by one.
        std::vector<platform::GlyphPlacement> run;
        size_t glyphs = 0;
        for (const NDrawingObjectImage* g = images; g; g = g->next)
            ++glyphs;
        run.reserve(glyphs); // a run may hold them all
        for (const NDrawingObjectImage* g = images; g;) {
            double sx = 0, sy = 0;
            if (!GlyphPlacementScale(musicFont, g->id, g->width, g->height, g->flip, &sx, &sy)) {
                PutBMP(musicFont, dc, g->x, g->y, g->width, g->height, g->flip, g->color, g->id);
                g = g->next;
                continue;
            }
            run.clear();
            const NDrawingObjectImage* end = g;
            double hx = sx, hy = sy;
            do {
                run.push_back({end->id, static_cast<double>(end->x),
                               static_cast<double>(end->flip ? end->y + end->height : end->y)});
                end = end->next;
            } while (end && end->color == g->color &&
                     GlyphPlacementScale(musicFont, end->id, end->width, end->height, end->flip, &hx, &hy) &&
                     hx == sx && hy == sy);
            if (!dc->FillGlyphs(MusicGlyphOutlines(musicFont), sx, sy, run.data(), static_cast<int>(run.size()),
                                g->color)) {
                for (const NDrawingObjectImage* k = g; k != end; k = k->next)
                    PutBMP(musicFont, dc, k->x, k->y, k->width, k->height, k->flip, k->color, k->id);
            }
            g = end;
        }
        // 5. Slurs, in black.
        for (const NDrawingObjectImage* s = slurs; s; s = s->next)
            SlurBMP(musicFont, dc, s->x, s->y, s->width, s->height, s->flip, 0);
    }
    Clear();
}

void NCanvas::Clear()
{
    lines = nullptr;
    arcs = nullptr;
    images = nullptr;
    slurs = nullptr;
    linePool.Clear();
    arcPool.Clear();
    imagePool.Clear();
    DeleteChain(texts);
    textsEnd = &texts;
}

void ClearWordsRects(SvxDrawState* engine)
{
    for (NWordsRect*& head : engine->wordsRects) {
        while (head) {
            NWordsRect* next = head->next;
            nfree(engine, head);
            head = next;
        }
    }
    for (auto& last : engine->wordsRectIndex.last)
        last.clear();
}
