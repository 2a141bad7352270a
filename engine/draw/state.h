// The drawing's share of the engine object (see model/state.h): the device
// the layout is bound to, the score fonts, the display list of the page being
// drawn and the hit rectangles of its texts.
#pragma once

#include "draw/glyphs.h"
#include "draw/measure.h"
#include "layout/state.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class DeviceContext;
}
class NLogFont;

// ---------------------------------------------------------------------------
// The device the layout is bound to

struct DeviceMetrics {
    int32_t dpi360;      // the 360dpi switch: layouts at 360 units per inch
    int32_t horzRes;     // HORZRES
    int32_t vertRes;     // VERTRES
    int32_t logPixelsX;  // LOGPIXELSX
    int32_t logPixelsY;  // LOGPIXELSY

    // HORZRES, or HORZRES*360/LOGPIXELSX with the switch on.
    int GetWidth() const;
    // VERTRES, or VERTRES*360/LOGPIXELSY with the switch on.
    int GetHeight() const;
    int GetDpiX() const { return dpi360 ? 360 : logPixelsX; }
    int GetDpiY() const { return dpi360 ? 360 : logPixelsY; }
    int GetDeviceWidth() const { return horzRes; }
    int GetDeviceHeight() const { return vertRes; }
    int Get360dpi() const { return dpi360; }
    void Set360dpi(int on) { dpi360 = on; }
    // Fills HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY from a device context
    // (the switch is kept); a null device changes nothing.
    void Read(platform::DeviceContext* dc);
};

// ---------------------------------------------------------------------------
// The display list of the page being drawn

struct NDrawingObjectLine {
    NDrawingObjectLine* next;
    int32_t x1, y1, x2, y2, width;
};
struct NDrawingObjectArc {
    NDrawingObjectArc* next;
    int32_t left, top, right, bottom;
    int32_t xStart, yStart, xEnd, yEnd;
};
// A glyph (id >= 0) or a slur (id -1).
struct NDrawingObjectImage {
    NDrawingObjectImage* next;
    int32_t x, y, width, height;   // glyph box; a slur's two end points
    int32_t box[4];                // a slur's glyph box (kept, not used); unused for glyphs
    int32_t flip;                  // mirrored top to bottom / slur direction
    uint32_t color;
    int32_t id;
};
struct NDrawingObjectText {
    NDrawingObjectText* next;
    int32_t x, y;
    int32_t font;                  // 1..21
    int32_t fitWidth, fitHeight;   // 0 = none
    std::string text;              // CP932
};

// Records of one kind, made in blocks and freed all at once: a page of a
// hostile song adds hundreds of thousands of lines and glyphs, which one
// allocation each would cost more than drawing them. A record stays where
// it was made until Clear; the first block is kept for the next page.
template <class T>
class NRecordPool {
public:
    T* Make(const T& record)
    {
        if (blocks_.empty() || blocks_[used_].size() == kBlock) {
            if (!blocks_.empty())
                ++used_;
            if (used_ == blocks_.size()) {
                blocks_.emplace_back();
                blocks_.back().reserve(kBlock);
            }
        }
        return &blocks_[used_].emplace_back(record);
    }
    void Clear()
    {
        if (blocks_.size() > 1)
            blocks_.resize(1);
        if (!blocks_.empty())
            blocks_.front().clear();
        used_ = 0;
    }

private:
    static constexpr size_t kBlock = 4096;
    std::vector<std::vector<T>> blocks_;
    size_t used_ = 0; // the block records go into
};

// The engine object's display list. The lists are filled while a page is
// drawn and emptied when it is flushed onto the canvas.
struct NCanvas {
    platform::DeviceContext* canvas = nullptr;  // target of the flush
    int32_t fittedWidth = 0;
    int32_t fittedHeight = 0;
    int32_t reduction = 100;                    // of the page being drawn
    uint32_t currentColor = 0;                  // stamped on every glyph added
    int32_t fColor = 0;                         // colour mode: 0 black, 1 by track, 2 by pitch
    NDrawingObjectLine* lines = nullptr;
    NDrawingObjectArc* arcs = nullptr;
    NDrawingObjectImage* images = nullptr;
    NDrawingObjectImage* slurs = nullptr;
    // Texts in the order they were added: the flush writes each font's texts
    // in that order, so a page's words read from the first to the last.
    NDrawingObjectText* texts = nullptr;
    NDrawingObjectText** textsEnd = &texts;    // the link a new text goes into

    NLogFont* const* fontTable = nullptr;       // entries 1..21: the score fonts (set by FlushCanvas)
    // Where the records of the lists live (texts are made one by one).
    NRecordPool<NDrawingObjectLine> linePool;
    NRecordPool<NDrawingObjectArc> arcPool;
    NRecordPool<NDrawingObjectImage> imagePool; // glyphs and slurs

    NCanvas() = default;
    ~NCanvas() { Clear(); }
    NCanvas(const NCanvas&) = delete;
    NCanvas& operator=(const NCanvas&) = delete;
    // Frees every record of the five lists.
    void Clear();

    // Each add puts a new record at the head of its list, a text at the end
    // of the texts (draw/canvas.cpp).
    void AddLine(int x1, int y1, int x2, int y2, int width);
    void AddArc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    // A glyph filling the box, in the current colour; `flip` mirrors it top to bottom.
    void AddImage(int x, int y, int width, int height, int id, int flip);
    // The tie glyph stretched between two points; the box of the glyph the
    // caller named is kept but not used.
    void AddSlur(int x1, int y1, int x2, int y2, int boxLeft, int boxTop, int boxWidth, int boxHeight, int direction);
    // A copy of the text in score font `font` (1..21), fitted to the width
    // and height when they are above 0.
    void AddText(int x, int y, int font, const char* text, int fitWidth, int fitHeight);
    // Renders the whole list onto the canvas (texts by font, lines, arcs,
    // glyphs, slurs) and frees it. `fonts` holds the score fonts in entries
    // 1..21 (the engine object's table); the glyphs come from `musicFont`.
    void FlushCanvas(NLogFont* const* fonts, const SvxFontManager& musicFont);
};

// ---------------------------------------------------------------------------
// Hit rectangles of drawn lyrics, chord names and markers

// The kinds of hit rectangle (the lists of wordsRects, from 1).
constexpr int kWordsRectLyric = 1;
constexpr int kWordsRectChord = 2;
constexpr int kWordsRectMarker = 3;
// What a hit test finds besides them: the room between a chord name and the
// lyric line of its row and measure.
constexpr int kWordsBelowChord = 4;

struct NWordsRect {
    NWordsRect* next;
    int32_t top, bottom, left, right;  // page coordinates, margins included
    int32_t row;                       // staff row
    int32_t measure;                   // measure index
};
static_assert(kIsPoolRecord<NWordsRect>);
struct SvxDrawState;

// Empties the three hit-rectangle lists.
void ClearWordsRects(SvxDrawState* engine);

// ---------------------------------------------------------------------------
// The drawing's record

struct SvxDrawState : SvxLayoutState {
    SvxDrawState() { measure = &drawMeasure; }

    NLogFont* fonts[22] = {};                 // score fonts 1..21 (0 unused)
    DeviceMetrics device = {};
    NCanvas display;
    NWordsRect* wordsRects[3] = {};           // lyrics, chord names, markers
    // Finding places in those lists without walking them: per kind the last
    // rectangle of each (measure, row).
    struct {
        std::map<std::pair<int32_t, int32_t>, NWordsRect*> last[3];
    } wordsRectIndex;
    struct {
        int left, top, right, bottom;
    } drawBounds = {0, 0, 0, 0};
    int drawing = 1;                          // 0: the display list records nothing
    int drawingPage = 0;                      // the page being drawn (from 1)
    int drawingFirstMeasure = -1;             // its first measure (from 1), -1 before
    int barHeight = 0;                        // of the bar lines of the row being drawn
    // While the layout asks where a row's texts go (DrawMeasure::FoldRowTexts,
    // whose call it lives in; null otherwise), the row is drawn without its
    // notes and hit rectangles, from the verse starts the call hands in, and
    // every chord name and lyric is kept in its texts: as it was placed when
    // it had to take lines below (or empty lines to line its verses up with
    // the row's), with the line each of its verses started on and how many
    // lines each took.
    struct RowTextFolding {
        struct Text {
            int kind;  // kMeasureTextChord or kMeasureTextLyric
            int row;   // staff row
            int measure;
            std::string text; // empty: it stands as written
            std::vector<int> verseAt;
            std::vector<int> verseTook;
        };
        // The line each verse starts on at least, by kind and staff row, so
        // that the verses of one number stand on one line across the row.
        std::map<std::pair<int, int>, std::vector<int>> verseStarts;
        std::vector<Text> texts;
    };
    RowTextFolding* folding = nullptr;
    // The clock the page texts (%year, %month, %day, %time) read: the
    // system's, unless whoever made the engine gave it another (tests fix
    // the date so that pages come out the same every day).
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // The music font the glyphs are measured and drawn from: the one whoever
    // made the engine gave it (the program hands every engine its one font,
    // which the glyph editor changes), else the built-in glyphs, made for
    // this engine when first asked for.
    const SvxFontManager* musicFont = nullptr;
    const SvxFontManager& MusicFont()
    {
        if (musicFont)
            return *musicFont;
        if (!builtinMusicFont)
            builtinMusicFont = std::make_unique<SvxFontManager>();
        return *builtinMusicFont;
    }
    std::unique_ptr<SvxFontManager> builtinMusicFont;
    // What the tie direction saw of the chord of the note drawn last, while
    // a measure's notes are drawn in order (active).
    struct {
        bool active = false;
        const Track* track = nullptr;
        const Note* cursor = nullptr;
        int32_t tick = 0;
        int members = 0;
        int high[2] = {};
        int low[2] = {};
    } tieChord;
    // What the stages below ask of the drawing (model/measure.h).
    DrawMeasure drawMeasure{this};

    int GetDpiY() const { return device.GetDpiY(); }
    int GetColorMode() const { return display.fColor; }
};
