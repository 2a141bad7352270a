// A notation model built by hand for the tests of the page drawing and the
// pagination: a song with a metre, a key and measures of a given width,
// staff rows, tracks and notes with their fields preset, and the score
// fonts bound to a recording device with fixed metrics (a font of n points
// at 360 dpi is 5n units high, its letters (5n + 1) / 2 wide).
#pragma once

#include "enginefixture.h"

#include "engine/draw/canvas.h"
#include "engine/draw/fonts.h"
#include "engine/draw/glyphs.h"
#include "engine/model/model.h"
#include "engine/model/notes.h"
#include "engine/draw/pagedraw.h"
#include "engine/svx.h"
#include "platform/msgbox.h"
#include "platform/recdc.h"

#include <string>
#include <vector>

namespace enginetest {

struct DrawnImage {
    int x, y, width, height, id, flip;
    uint32_t color;
};
struct DrawnLine {
    int x1, y1, x2, y2;
};
struct DrawnText {
    int x, y, font;
    std::string text;
};

class DrawFixture {
public:
    explicit DrawFixture(int measures = 4, int rows = 1, int tracks = 1, int measureWidth = 300)
    {
        MakeSong(engine, 480);
        PrintSettings& s = settings();
        s.leftMargin = 0;
        s.topMargin = 0;
        s.rightMargin = 0;
        s.bottomMargin = 0;
        s.lineWidth = 1;
        s.measureNumbers = 0;
        s.printMode = 0;
        s.pageTextSwitch = 0;
        NewFonts(&engine);
        SetDCAll(&engine, &dc, 360);
        AddMeter(&engine, MeterAt(0, 4, 4));
        AddKey(&engine, KeyAt(0, 7));
        setMeasures(measures, measureWidth);
        SizeDanTable(&engine, rows);
        for (int i = 0; i < rows; ++i) {
            Dan& d = engine.system->dans[i];
            d.lines = 5;
            d.GFCT = 'G';
            d.yoff = 100 + 200 * i;
            d.upper = 60;
            d.height = 160;
            d.link = static_cast<uint8_t>((i == 0 ? kDanGroupFirst : 0) | (i == rows - 1 ? kDanGroupLast : 0));
        }
        AllocTracks(&engine, tracks);
        for (int t = 0; t < tracks; ++t) {
            Track* tr = GetTrack(&engine, t);
            tr->dan_no = static_cast<int8_t>(t < rows ? t : rows - 1);
            tr->GFCT = 'G';
        }
        engine.system->pageWidth = 2000;
        engine.system->pageHeight = 3000;
        engine.drawBounds = {0, 0, 2000, 3000};
        engine.system->rowMeasures = measures;
    }
    ~DrawFixture() { DeleteFonts(&engine); }

    PrintSettings& settings() { return engine.system->song->settings; }
    Track* track(int i = 0) { return GetTrack(&engine, i); }
    Dan& dan(int i = 0) { return engine.system->dans[i]; }
    Measure* measure(int m) { return GetMeasure(&engine, m); }

    // Measures 0 .. n-1 of the song's first metre and key, each `width` wide.
    void setMeasures(int n, int width)
    {
        FillMeasures(engine, n);
        for (int i = 0; i < n; ++i) {
            measure(i)->width = width;
            measure(i)->alias = -1;
        }
    }

    // A note of the track at a tick with its drawing fields.
    Note* note(int t, int tick, int len, int step, uint8_t type = kGlyphFilled, int stem = 1, int tail = 70,
               int x = 20)
    {
        Note* n = AppendNote(engine, track(t), tick, len, 60 + step);
        n->step = static_cast<int8_t>(step);
        n->type = type;
        n->stem = static_cast<int8_t>(stem);
        n->tail = static_cast<int16_t>(stem < 0 ? -tail : tail);
        n->x = static_cast<int16_t>(x);
        n->beamLevel = 1;
        return n;
    }

    // The display list, oldest first.
    std::vector<DrawnImage> images() const
    {
        std::vector<DrawnImage> out;
        for (const NDrawingObjectImage* g = engine.display.images; g; g = g->next)
            out.insert(out.begin(), {g->x, g->y, g->width, g->height, g->id, g->flip, g->color});
        return out;
    }
    std::vector<DrawnImage> imagesOf(int id) const
    {
        std::vector<DrawnImage> out;
        for (const DrawnImage& g : images())
            if (g.id == id)
                out.push_back(g);
        return out;
    }
    std::vector<DrawnLine> lines() const
    {
        std::vector<DrawnLine> out;
        for (const NDrawingObjectLine* l = engine.display.lines; l; l = l->next)
            out.insert(out.begin(), {l->x1, l->y1, l->x2, l->y2});
        return out;
    }
    std::vector<DrawnText> texts() const
    {
        std::vector<DrawnText> out;
        for (const NDrawingObjectText* t = engine.display.texts; t; t = t->next)
            out.push_back({t->x, t->y, t->font, t->text});
        return out;
    }
    std::vector<NDrawingObjectImage> slurs() const
    {
        std::vector<NDrawingObjectImage> out;
        for (const NDrawingObjectImage* s = engine.display.slurs; s; s = s->next)
            out.insert(out.begin(), *s);
        return out;
    }
    // Vertical lines at x (bar lines and stems).
    int verticalLinesAt(int x) const
    {
        int n = 0;
        for (const DrawnLine& l : lines())
            if (l.x1 == x && l.x2 == x && l.y1 != l.y2)
                ++n;
        return n;
    }
    // Horizontal lines whose middle is near x.
    std::vector<DrawnLine> horizontalLinesAround(int x, int halfWidth) const
    {
        std::vector<DrawnLine> out;
        for (const DrawnLine& l : lines())
            if (l.y1 == l.y2 && l.x1 == x - halfWidth && l.x2 == x + halfWidth)
                out.push_back(l);
        return out;
    }
    void clear() { engine.display.Clear(); }

    TestHome home;
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    platform::RecordingDC dc{3000, 4000, 360, 360};
};

} // namespace enginetest
