// svx-glyphs: looks at the music font and writes its file.
//
//   svx-glyphs [--font FILE] --sheet OUT.png [--scale N]
//       every glyph in its box, with its id and name (N pixels a unit, default 4)
//   svx-glyphs [--font FILE] --glyph ID[,ID...] OUT.png [--height PX]
//       glyphs large (about 400 pixels high), with their boxes and points
//   svx-glyphs [--font FILE] --specimen OUT.png [--scale N] [--from X --width W]
//       the glyphs placed on staves the way the score places them (W units
//       of it from X)
//   svx-glyphs [--font FILE] --write-font DIR
//       writes DIR/svx_font.dat from the font
//
// --font FILE first overlays the glyphs of a font file, as the program does
// at start-up. Drawing goes through the engine's own renderer.
#include "engine/draw/glyphs.h"
#include "platform/cp932.h"
#include "platform/qt/qtdc.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using platform::DeviceContext;

namespace {

// The tool's own music font: the built-in glyphs, or a font file's when one
// is named.
SvxFontManager& font()
{
    // One font for the whole run: main may Load a font file into it before any drawing, and every
    // drawing function reads glyphs through this accessor, so they all see the same overlay.
    static SvxFontManager f;
    return f;
}

int usage()
{
    std::fprintf(stderr, "usage: svx-glyphs [--font FILE] --sheet OUT.png [--scale N]\n"
                         "       svx-glyphs [--font FILE] --glyph ID[,ID...] OUT.png [--height PX]\n"
                         "       svx-glyphs [--font FILE] --specimen OUT.png [--scale N] [--from X --width W]\n"
                         "       svx-glyphs [--font FILE] --write-font DIR\n");
    // Status 2 for a wrong command line; the drawing modes return 1 only when the image cannot be
    // saved.
    return 2;
}

// Maps design units onto pixels: `scale` pixels a unit.
void mapUnits(DeviceContext& dc, int imageW, int imageH, double scale)
{
    // A window extent of imageW*100/scale against a viewport of imageW*100 makes one design unit
    // `scale` pixels; the factor 100 keeps fractional scales from losing much to integer
    // truncation, e.g. 800 pixels at scale 2.5 give a window of 32000 against 80000.
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(static_cast<int>(imageW * 100 / scale), static_cast<int>(imageH * 100 / scale));
    dc.SetViewportExt(imageW * 100, imageH * 100);
}

bool save(const QImage& img, const char* path)
{
    // QImage::save picks the image format from the file name's extension.
    if (!img.save(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "svx-glyphs: cannot write %s\n", path);
        return false;
    }
    return true;
}

QString glyphLabel(int id)
{
    const GlyphCopy g = GetGlyph(font(), 0, id);
    // The stored name is converted from CP932 to UTF-8 before it becomes a QString.
    return QString("%1 %2").arg(id).arg(QString::fromStdString(platform::Cp932ToUtf8(GlyphName(g.header))));
}

// ---------------------------------------------------------------------------

int sheet(const char* out, double scale)
{
    struct Cell {
        int id, x, y, w, h;
    };
    // pad separates cells, label is the strip above each box for its text, and a cell that would
    // end past maxRow pixels starts a new row.
    const int pad = 14, label = 22, maxRow = 1900;
    std::vector<Cell> cells;
    int x = pad, y = pad, rowH = 0, width = 0;
    for (int id = 0; id < kGlyphCount; ++id) {
        const GlyphCopy g = GetGlyph(font(), 0, id);
        // Cells are at least 150 pixels wide so the label fits: a glyph 10 units wide at scale 4
        // is 40 pixels but gets a 150-pixel cell.
        const int w = std::max(static_cast<int>(g->width * scale), 150);
        const int h = static_cast<int>(g->height * scale) + label;
        if (x + w > maxRow) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        cells.push_back({id, x, y, w, h});
        x += w + pad;
        rowH = std::max(rowH, h);
        // x already includes the trailing pad, so the image keeps a pad-wide right margin.
        width = std::max(width, x);
    }
    const int height = y + rowH + pad;
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // Each of the three passes opens its own painter in its own block, so only one painter is
        // active on the image at a time: box outlines first, then glyphs, then labels over them.
        QPainter p(&img);
        p.setPen(QColor(200, 210, 230));
        for (const Cell& c : cells) {
            const GlyphCopy g = GetGlyph(font(), 0, c.id);
            p.drawRect(QRectF(c.x, c.y + label, g->width * scale, g->height * scale));
        }
    }
    {
        auto dc = platform::QtDeviceContext::ForImage(img);
        mapUnits(*dc, width, height, scale);
        for (const Cell& c : cells) {
            const GlyphCopy g = GetGlyph(font(), 0, c.id);
            // Cell positions are pixels and the device context takes design units, so they are
            // divided by scale and truncated: x 14 at scale 4 becomes unit 3, which lands at pixel
            // 12, up to a unit left of the box outline drawn above.
            PutBMP(font(), dc.get(), static_cast<int>(c.x / scale), static_cast<int>((c.y + label) / scale), g->width,
                   g->height, 0, platform::kBlack, c.id);
        }
        // The staccato dot and the open hi-hat are drawn with the pen too.
    }
    {
        QPainter p(&img);
        QFont f("IPAGothic");
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(QColor(60, 60, 160));
        for (const Cell& c : cells) {
            const GlyphCopy g = GetGlyph(font(), 0, c.id);
            // The baseline sits 14 pixels into the 22-pixel label strip; the bracketed number is
            // the glyph's count.
            p.drawText(QPointF(c.x, c.y + 14), glyphLabel(c.id) + QString("  [%1]").arg(g->count));
        }
    }
    return save(img, out) ? 0 : 1;
}

// Glyphs side by side, each `pixels` high, with their boxes, a grid of
// design units and their points.
int someGlyphs(const std::vector<int>& ids, const char* out, int pixels)
{
    const int margin = 30;
    struct Placed {
        int id;
        double scale;
        int x;
    };
    std::vector<Placed> placed;
    int w = margin, h = 0;
    for (int id : ids) {
        const GlyphCopy g = GetGlyph(font(), 0, id);
        // A glyph without a box stops the whole image, since its scale is divided by its height.
        if (g->width <= 0 || g->height <= 0) {
            std::fprintf(stderr, "svx-glyphs: glyph %d has no box\n", id);
            return 1;
        }
        // Whole pixels per unit, at least 1: 400 pixels for a glyph 30 units high gives 13 (13.3
        // truncated), a box 390 pixels high; a glyph taller than 400 units is drawn at 1.
        const double scale = std::max(1, static_cast<int>(static_cast<double>(pixels) / g->height));
        placed.push_back({id, scale, w});
        w += static_cast<int>(g->width * scale) + margin;
        // The image fits the tallest scaled box plus a margin above and below and 20 pixels for
        // the label.
        h = std::max(h, static_cast<int>(g->height * scale) + 2 * margin + 20);
    }
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (const Placed& p : placed) {
        const GlyphHeader g = GetGlyph(font(), 0, p.id).header;
        const double s = p.scale;
        {
            QPainter qp(&img);
            qp.setPen(QColor(228, 232, 242));
            // Grid lines at every design unit, width+1 vertical and height+1 horizontal, so both
            // box edges get one.
            for (int u = 0; u <= g.width; ++u)
                qp.drawLine(QPointF(p.x + u * s, margin), QPointF(p.x + u * s, margin + g.height * s));
            for (int u = 0; u <= g.height; ++u)
                qp.drawLine(QPointF(p.x, margin + u * s), QPointF(p.x + g.width * s, margin + u * s));
            qp.setPen(QColor(150, 170, 220));
            qp.drawRect(QRectF(p.x, margin, g.width * s, g.height * s));
        }
        {
            // Whole pixels a unit: the box starts on a whole unit.
            auto dc = platform::QtDeviceContext::ForImage(img);
            dc->SetMapMode(platform::MM_ANISOTROPIC);
            // Window 1000 against viewport 1000*s maps one unit to s pixels, and the viewport
            // origin at the box's corner lets PutBMP draw at 0,0.
            dc->SetWindowExt(1000, 1000);
            dc->SetViewportExt(static_cast<int>(1000 * s), static_cast<int>(1000 * s));
            dc->SetViewportOrg(p.x, margin);
            PutBMP(font(), dc.get(), 0, 0, g.width, g.height, 0, platform::kBlack, p.id);
        }
        QPainter qp(&img);
        qp.setRenderHint(QPainter::Antialiasing);
        const GlyphCopy gg = GetGlyph(font(), 0, p.id);
        qp.setPen(Qt::NoPen);
        qp.setBrush(QColor(230, 40, 40));
        // count is the entries less one, so the loop covers count+1 entries; closing entries (x
        // -1) are skipped, and the points, in sheet coordinates, are shifted by left and top into
        // the box.
        for (int i = 0; i <= gg->count; ++i) {
            const GlyphPoint& pt = gg->points[i];
            if (pt.x != -1)
                qp.drawEllipse(QPointF(p.x + (pt.x - gg->left) * s, margin + (pt.y - gg->top) * s), 2.5, 2.5);
        }
        QFont f("IPAGothic");
        f.setPixelSize(14);
        qp.setFont(f);
        qp.setPen(QColor(60, 60, 160));
        qp.drawText(QPointF(p.x, h - 10), glyphLabel(p.id) + QString("  [%1]").arg(gg->count));
    }
    return save(img, out) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Staves drawn the way the score places glyphs.

class Specimen {
public:
    // Holds only a reference; the device context must outlive the Specimen.
    Specimen(DeviceContext& dc) : dc_(dc) {}

    // A glyph in its own size with PutGlyph's placement flags.
    void glyph(int id, int x, int y, unsigned flags = 0)
    {
        const GlyphCopy g = GetGlyph(font(), 0, id);
        int w = g->width, h = g->height;
        // Flags move (x, y) off the top-left corner: 0x80000000 makes x the right edge, 0x40000000
        // the centre (a 20-unit glyph moves 10 left), 0x10000000 makes y the bottom, 0x8000000 the
        // middle, and 0x200000 passes 1 as PutBMP's sixth argument.
        if (flags & 0x80000000u)
            x -= w;
        if (flags & 0x40000000u)
            x -= w / 2;
        if (flags & 0x10000000u)
            y -= h;
        if (flags & 0x8000000u)
            y -= h / 2;
        PutBMP(font(), &dc_, x, y, w, h, (flags & 0x200000u) ? 1 : 0, platform::kBlack, id);
    }
    void line(int x1, int y1, int x2, int y2, int width)
    {
        // The current pen is fetched so settings other than width and colour carry over.
        platform::Pen pen = dc_.GetPen();
        pen.width = width;
        pen.color = platform::kBlack;
        dc_.SetPen(pen);
        dc_.MoveTo(x1, y1);
        dc_.LineTo(x2, y2);
    }
    void staff(int x1, int x2, int top)
    {
        for (int k = 0; k < 5; ++k)
            line(x1, top + 20 * k, x2, top + 20 * k, 2);
    }
    // A note at staff position p (0 = first ledger line below a treble staff,
    // 2 = the bottom line) of a staff with top line `top`.
    int yOf(int top, int p) { return top + 5 * 20 - 10 * p; }
    // The head's box is drawn 12 units left of and 9 above the note point.
    void head(int id, int x, int y) { glyph(id, x - 12, y - 9); }
    void note(int kind, int x, int top, int p, int stem, int flags = 0)
    {
        // With top 120, position 2 gives 120 + 100 - 20 = 200, the bottom line, and position 10
        // gives 120, the top line; each step is 10 units.
        const int y = yOf(top, p);
        // kind 2 is a whole note, 3 a half, anything else a quarter head.
        head(kind == 2 ? GLYPH_WHOLE : kind == 3 ? GLYPH_HALF : GLYPH_QUARTER, x, y);
        // Whole notes and stem 0 draw no stem; a positive stem rises on the head's right side
        // (x+12), a negative one falls on its left, |stem| units from the note's y.
        if (kind != 2 && stem != 0) {
            const int sx = stem > 0 ? x + 12 : x - 12;
            line(sx, y, sx, y - stem, 2);
            // flags 1 picks GLYPH_FLAG8 and each higher value the following glyph id; on a down
            // stem the flag's bottom meets the stem end and PutBMP gets 1 as its sixth argument.
            if (flags)
                glyph(GLYPH_FLAG8 + flags - 1, sx, y - stem, stem > 0 ? 0 : (0x10000000u | 0x200000u));
        }
        // Ledger lines below the staff at every even position from p up to 0: p -1 draws one at 0,
        // p -2 draws lines at -2 and 0; each is 46 units wide.
        for (int q = p; q <= 0; ++q)
            if (q % 2 == 0)
                line(x - 23, yOf(top, q), x + 23, yOf(top, q), 2);
        // Above the staff the same from p down to 12, the first ledger line over the top line.
        for (int q = p; q >= 12; --q)
            if (q % 2 == 0)
                line(x - 23, yOf(top, q), x + 23, yOf(top, q), 2);
    }
    // Accidentals stand 36 units left of the note and 20 above its position.
    void accidental(int id, int x, int top, int p) { glyph(id, x - 36, yOf(top, p) - 20); }
    // A tie is one slur between two points at the same height; `up` goes to SlurBMP unchanged.
    void tie(int x1, int x2, int y, int up) { SlurBMP(font(), &dc_, x1, y, x2, y, up, platform::kBlack); }

private:
    DeviceContext& dc_;
};

int specimen(const char* out, double scale, int cropX, int cropW)
{
    // The specimen spans 1500 by 620 design units; the image is that times scale in pixels.
    const int unitsW = 1500, unitsH = 620;
    const int w = static_cast<int>(unitsW * scale), h = static_cast<int>(unitsH * scale);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    auto dc = platform::QtDeviceContext::ForImage(img);
    mapUnits(*dc, w, h, scale);
    Specimen s(*dc);

    // A grand staff: treble over bass, joined by the brace.
    const int t1 = 120, t2 = 240, left = 70;
    s.staff(left, 1480, t1);
    s.staff(left, 1480, t2);
    s.line(left, t1, left, t2 + 80, 2);
    {
        // Brace: pieces 43/44/45, mirrored below the middle.
        const int M = (t1 + t2 + 80) / 2;
        // M is the middle of the grand staff, (120 + 320) / 2 = 220. A top piece from t1-20, a
        // middle piece stretched to meet the bottom piece ending at M, then the same three with
        // PutBMP's sixth argument 1 in reverse order below M; the last top piece ends at 2M -
        // (t1-20) = 340, 20 below the bass staff, as the first starts 20 above the treble one.
        const GlyphHeader up = GetGlyph(font(), 0, GLYPH_BRACE_TOP).header;
        const GlyphHeader low = GetGlyph(font(), 0, GLYPH_BRACE_BOTTOM).header;
        // The brace box's right edge falls at left - 1, one unit before the system line.
        const int bx = left - up.width + 5 - 6;
        PutBMP(font(), dc.get(), bx, t1 - 20, up.width, up.height, 0, 0, GLYPH_BRACE_TOP);
        // The middle piece's height is whatever is left between the top piece and the bottom
        // piece.
        PutBMP(font(), dc.get(), bx, t1 - 20 + up.height, low.width, M - low.height - (t1 - 20 + up.height), 0, 0,
               GLYPH_BRACE_MIDDLE);
        PutBMP(font(), dc.get(), bx, M - low.height, low.width, low.height, 0, 0, GLYPH_BRACE_BOTTOM);
        PutBMP(font(), dc.get(), bx, M, low.width, low.height, 1, 0, GLYPH_BRACE_BOTTOM);
        PutBMP(font(), dc.get(), bx, M + low.height, low.width, (2 * M - (t1 - 20) - up.height) - (M + low.height), 1,
               0, GLYPH_BRACE_MIDDLE);
        PutBMP(font(), dc.get(), bx, 2 * M - (t1 - 20) - up.height, up.width, up.height, 1, 0, GLYPH_BRACE_TOP);
    }
    int x = left + 8;
    // Clefs are centred vertically on the staff's middle line (top + 40).
    s.glyph(GLYPH_G_CLEF, x, t1 + 40, 0x8000000u);
    s.glyph(GLYPH_F_CLEF, x, t2 + 40, 0x8000000u);
    x += 70;
    // Key signature: three sharps (treble), three flats (bass), then the metre.
    const int sharps[] = {10, 7, 11}, flats[] = {6, 9, 5};
    for (int k = 0; k < 3; ++k) {
        // Sharps use treble positions 10, 7, 11; flats are placed against a staff 20 units above
        // the bass staff, two positions up, and both stand 20 units above their position like
        // accidentals.
        s.glyph(GLYPH_SHARP, x + 22 * k, s.yOf(t1, sharps[k]) - 20);
        s.glyph(GLYPH_FLAT, x + 22 * k, s.yOf(t2 - 20, flats[k]) - 20);
    }
    x += 76;
    s.glyph(GLYPH_COMMON_TIME, x, t1 + 40, 0x8000000u);
    // Metre 3 over 4, each digit centred on the middle of its half of the bass staff (t2+20 and
    // t2+60).
    s.glyph(GLYPH_DIGIT0 + 3, x, t2 + 20, 0x8000000u);
    s.glyph(GLYPH_DIGIT0 + 4, x, t2 + 60, 0x8000000u);
    x += 80;

    // Treble: notes with stems up and down, flags, a dotted note, accidentals, a tie.
    s.note(4, x, t1, 4, 70);
    s.note(4, x + 50, t1, 8, -70);
    s.note(3, x + 100, t1, 6, 70);
    s.note(3, x + 150, t1, 10, -70);
    s.glyph(GLYPH_DOT, x + 150 + 25 - 4 - 3, s.yOf(t1, 10) + 2 - 3 - 10);
    s.note(2, x + 210, t1, 5, 0);
    s.accidental(GLYPH_SHARP, x + 300, t1, 7);
    s.note(4, x + 300, t1, 7, 70, 1);
    s.accidental(GLYPH_FLAT, x + 370, t1, 5);
    s.note(4, x + 370, t1, 5, 70, 2);
    s.accidental(GLYPH_NATURAL, x + 440, t1, 9);
    s.note(4, x + 440, t1, 9, -80, 3);
    s.note(4, x + 500, t1, 12, -70, 1);
    // Position -1 lies below the first ledger line, so note draws one ledger line at 0.
    s.note(4, x + 560, t1, -1, 75, 2);
    s.note(4, x + 640, t1, 6, 70);
    s.note(4, x + 740, t1, 6, 70);
    // The tie runs from the right edge of one head (x+12) to the left edge of the next (x-12), 12
    // units below the note with up 0; the next tie sits 12 above with up 1.
    s.tie(x + 640 + 12, x + 740 - 12, s.yOf(t1, 6) + 12, 0);
    s.note(3, x + 800, t1, 8, -70);
    s.note(3, x + 900, t1, 8, -70);
    s.tie(x + 800 + 12, x + 900 - 12, s.yOf(t1, 8) - 12, 1);
    // The accent is centred on the note with its bottom 90 units above the note point.
    s.glyph(GLYPH_ACCENT, x + 800, s.yOf(t1, 8) - 80 - 10, 0x40000000u | 0x10000000u);
    s.glyph(GLYPH_DOT, x + 900 - 12 - 2, s.yOf(t1, 8) + 14, 0x40000000u | 0x8000000u);
    // Grace notes.
    s.glyph(GLYPH_GRACE_UP, x + 960, s.yOf(t1, 6) + 5, 0x40000000u | 0x10000000u);
    s.note(4, x + 1000, t1, 6, 70);
    s.glyph(GLYPH_GRACE_DOWN, x + 1050, s.yOf(t1, 10) - 5, 0x40000000u);
    s.note(4, x + 1090, t1, 10, -70);
    // Bar lines.
    for (int bx : {x + 270, x + 610, x + 950})
        s.line(bx, t1, bx, t2 + 80, 2);

    // Bass: rests of each value, a whole note, a C clef on a third staff.
    s.glyph(GLYPH_REST4, x + 20, t2 + 40, 0x40000000u | 0x8000000u);
    s.glyph(GLYPH_REST8, x + 80, t2 + 40, 0x40000000u | 0x8000000u);
    s.glyph(GLYPH_REST16, x + 130, t2 + 40, 0x40000000u | 0x8000000u);
    s.glyph(GLYPH_REST32, x + 180, t2 + 40, 0x40000000u | 0x8000000u);
    s.note(4, x + 300, t2, 6, -70);
    s.note(3, x + 360, t2, 3, 70);
    s.note(4, x + 440, t2, 8, -70, 1);
    s.note(2, x + 700, t2, 4, 0);
    // Cymbal and hi-hat heads use the same offsets as a note head (12 left, 9 up).
    s.glyph(GLYPH_CYMBAL_QUARTER, x + 780 - 12, s.yOf(t2, 9) - 9);
    s.glyph(GLYPH_CYMBAL_HALF, x + 830 - 12, s.yOf(t2, 9) - 9);
    s.glyph(GLYPH_OPEN_HIHAT, x + 880 - 12, s.yOf(t2, 11) - 9);
    s.glyph(GLYPH_CLOSED_HIHAT, x + 930 - 12, s.yOf(t2, 11) - 9);
    s.glyph(GLYPH_DIGIT0 + 1, x + 1000, t2 + 20, 0x8000000u);
    s.glyph(GLYPH_DIGIT0 + 2, x + 1000, t2 + 60, 0x8000000u);

    // A third staff with the C clef and the bracket, and the marks above the first staff.
    const int t3 = 430;
    s.staff(left, 1480, t3);
    s.glyph(GLYPH_C_CLEF, left + 8, t3 + 40, 0x8000000u);
    {
        // M is the middle of the third staff; the bracket is built like the brace, three pieces
        // down to M and the same three with PutBMP's sixth argument 1 below it, the middle pieces
        // stretched to fill.
        const int M = t3 + 40;
        const GlyphHeader up = GetGlyph(font(), 0, GLYPH_BRACKET_TOP).header;
        const GlyphHeader low = GetGlyph(font(), 0, GLYPH_BRACKET_BOTTOM).header;
        const int bx = left - up.width + 5 - 6;
        PutBMP(font(), dc.get(), bx, t3 - 20, up.width, up.height, 0, 0, GLYPH_BRACKET_TOP);
        PutBMP(font(), dc.get(), bx, t3, low.width, M - low.height - t3, 0, 0, GLYPH_BRACKET_MIDDLE);
        PutBMP(font(), dc.get(), bx, M - low.height, low.width, low.height, 0, 0, GLYPH_BRACKET_BOTTOM);
        PutBMP(font(), dc.get(), bx, M, low.width, low.height, 1, 0, GLYPH_BRACKET_BOTTOM);
        PutBMP(font(), dc.get(), bx, M + low.height, low.width, 2 * M - t3 - (M + low.height), 1, 0,
               GLYPH_BRACKET_MIDDLE);
        PutBMP(font(), dc.get(), bx, 2 * M - t3, up.width, up.height, 1, 0, GLYPH_BRACKET_TOP);
        s.line(left, t3, left, t3 + 80, 2);
    }
    s.glyph(GLYPH_CUT_TIME, left + 110, t3 + 40, 0x8000000u);
    int cx = left + 180;
    // All ten digits in a row, 44 units apart, each centred on the staff's second line (t3+20).
    for (int d = 0; d <= 9; ++d) {
        s.glyph(GLYPH_DIGIT0 + d, cx, t3 + 20, 0x8000000u);
        cx += 44;
    }
    // cx has moved past the last digit, so the note follows the row.
    s.note(4, cx + 40, t3, 6, 70, 1);
    s.line(1470, t3, 1470, t3 + 80, 2);
    // GLYPH_RECT stretched to 6 by 80 units just right of the closing line, the full staff height.
    PutBMP(font(), dc.get(), 1474, t3, 6, 80, 0, 0, GLYPH_RECT);

    // Marks above the treble staff: segno centred with its bottom at t1-20, the coda marks
    // right-aligned at their x, dal segno by its top-left corner at t1-60.
    s.glyph(GLYPH_SEGNO, 200, t1 - 20, 0x40000000u | 0x10000000u);
    s.glyph(GLYPH_TO_CODA, 520, t1 - 20, 0x80000000u | 0x10000000u);
    s.glyph(GLYPH_CODA, 800, t1 - 40, 0x80000000u | 0x10000000u);
    s.glyph(GLYPH_DAL_SEGNO, 1000, t1 - 60);
    // Drawing through the device context is ended before the image is cropped and saved.
    dc->End();
    // --from and --width are design units: at scale 2, --from 300 --width 500 keeps pixels 600 to
    // 1600 at full height; width 0 keeps the whole image.
    if (cropW > 0)
        img = img.copy(static_cast<int>(cropX * scale), 0, static_cast<int>(cropW * scale), h);
    return save(img, out) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a platform set in the environment Qt runs offscreen, so no window system is needed;
    // a value already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    int a = 1;
    // --font is recognised only as the first argument; a file that cannot be loaded leaves the
    // built-in font and the run goes on.
    if (a + 1 < argc && std::strcmp(argv[a], "--font") == 0) {
        if (!font().Load(argv[a + 1]))
            std::fprintf(stderr, "svx-glyphs: %s cannot be read; the built-in font is used\n", argv[a + 1]);
        a += 2;
    }
    if (a >= argc)
        return usage();
    const std::string mode = argv[a];
    // Looks for `name` anywhere from the mode on and returns atof of the word after it, the first
    // match winning; an absent option gives the fallback, a non-numeric value 0.
    auto option = [&](const char* name, double fallback) {
        for (int i = a; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], name) == 0)
                return std::atof(argv[i + 1]);
        return fallback;
    };
    if (mode == "--sheet" && a + 1 < argc)
        return sheet(argv[a + 1], option("--scale", 4));
    if (mode == "--specimen" && a + 1 < argc)
        return specimen(argv[a + 1], option("--scale", 2), static_cast<int>(option("--from", 0)),
                        static_cast<int>(option("--width", 0)));
    if (mode == "--glyph" && a + 2 < argc) {
        std::vector<int> ids;
        // atoi reads the number at p, then p moves past the next comma: "3,12" gives 3 and 12, and
        // the loop ends after the last item.
        for (const char* p = argv[a + 1]; *p;) {
            const int id = std::atoi(p);
            if (id < 0 || id >= kGlyphCount) {
                std::fprintf(stderr, "svx-glyphs: glyph ids run from 0 to 54\n");
                return 2;
            }
            ids.push_back(id);
            p = std::strchr(p, ',');
            if (!p)
                break;
            ++p;
        }
        // The output path follows the id list; --height defaults to 400 pixels.
        return someGlyphs(ids, argv[a + 2], static_cast<int>(option("--height", 400)));
    }
    if (mode == "--write-font" && a + 1 < argc) {
        // The file name svx_font.dat is appended to the directory argument.
        const std::string path = std::string(argv[a + 1]) + "/svx_font.dat";
        std::string why;
        if (!font().Save(path, &why)) {
            std::fprintf(stderr, "svx-glyphs: cannot write %s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), font().Image().size());
        return 0;
    }
    return usage();
}
