// The engine object: the one door through which the application drives the
// score engine. A score window creates an NScorvexFilenames, opens its
// settings, binds it to a canvas and a device, hands it a Standard MIDI File
// image with the song's settings text, lays the song out for a page size
// (shrinking the score until it fits) and has it draw any page onto any
// device context.
//
// Calling order: construct; OpenSettings; SetCanvas; SetDevice; LoadFile;
// CalcPage whenever the layout must be made again and PrintPage for each
// page shown, printed or exported; CloseSettings; destroy.
//
// The engine is single-threaded: one engine operation at a time.
#pragma once

#include "engine/model.h"
#include "engine/settings.h"
#include "engine/support.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class DeviceContext;
}
class NMidiText;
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
    NDrawingObjectText* texts = nullptr;

    NLogFont* const* fontTable = nullptr;       // entries 1..21: the score fonts (set by FlushCanvas)

    NCanvas() = default;
    ~NCanvas() { Clear(); }
    NCanvas(const NCanvas&) = delete;
    NCanvas& operator=(const NCanvas&) = delete;
    // Frees every record of the five lists.
    void Clear();

    // Each add puts a new record at the head of its list (engine/canvas.cpp).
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
    // 1..21 (the engine object's table).
    void FlushCanvas(NLogFont* const* fonts);
};

// ---------------------------------------------------------------------------
// Hit rectangles of drawn lyrics (kind 1), chord names (2) and markers (3)

struct NWordsRect {
    NWordsRect* next;
    int32_t top, bottom, left, right;  // page coordinates, margins included
    int32_t row;                       // staff row
    int32_t measure;                   // measure index
};
static_assert(kIsPoolRecord<NWordsRect>);

// Empties the three hit-rectangle lists.
void ClearWordsRects(SVX_ENGN* engine);

// ---------------------------------------------------------------------------
// The stages the page driver calls by name
//
// The layout, the drawing and the settings-text model are separate layers
// of the engine. The engine object reaches them through this table, which
// starts out with the real functions (DefaultStages); a test or a tool may
// put its own stage in place of one.

struct SvxStages {
    // Steps STEP0 to STEP3: the notation model of the song. Negative when the
    // song cannot be read.
    std::function<int(SVX_ENGN*)> nmain;
    // Pagination for one page size: the page count, or minus the percentage
    // of the song that fits.
    std::function<int(SVX_ENGN*, int width, int height)> MIDI_step4;
    // Draws one page of the finished layout and flushes the display list.
    std::function<void(SVX_ENGN*, int page)> DrawPage;
    // The settings-text model: rebuild its lists from the song and the text
    // (may change the settings), and regenerate the text from the lists
    // (save = 1 also writes the file).
    std::function<int(NMidiText*, PrintSettings*)> ReadMidiText;
    std::function<void(NMidiText*, int save)> WriteMidiText;
    // The 21 score fonts: create them from the settings file, delete them,
    // bind them to a device at a resolution.
    std::function<void(SVX_ENGN*)> NewFonts;
    std::function<void(SVX_ENGN*)> DeleteFonts;
    std::function<void(SVX_ENGN*, platform::DeviceContext*, int dpi)> SetDCAll;
    // Width of a text in score font n.
    std::function<int(SVX_ENGN*, int font, const char* text)> TextWidth;
};

// The engine's own stages.
SvxStages DefaultStages();

// ---------------------------------------------------------------------------
// The engine object

class NSVX {
public:
    // Takes the MIDI path, the caller's settings, a settings text (or null)
    // and an SMF image (or null: the file at the path is read). Returns the
    // settings text now held by the text model (null when there is none), or
    // null when the MIDI image is unusable; then nothing is changed.
    virtual const char* LoadFile(const char* path, PrintSettings* settings, const char* text,
                                 const void* image, long size) = 0;
    // Lays the song out for the page size, reducing the scale until it fits;
    // returns the page count (0 or below: it did not fit; 0 with a null
    // canvas, which only rebuilds the text model's lists).
    virtual int CalcPage(platform::DeviceContext* canvas, PrintSettings* settings, const char* text) = 0;
    // Draws page `page` (from 1) onto the canvas (null: the one set), mapped
    // onto width x height device units (0: the bound device's).
    virtual void PrintPage(platform::DeviceContext* canvas, int page, int width, int height) = 0;
    // Creates the fonts and fills the caller's record from the settings file.
    virtual void OpenSettings(PrintSettings* settings) = 0;
    // Frees the song, writes the settings and empties the pool.
    virtual void CloseSettings(PrintSettings* settings) = 0;

protected:
    NSVX() = default;
    ~NSVX() = default;
};

// Result of ReadyToGo when the layout could not even be started: the loop of
// CalcPage stops at once.
constexpr int kLayoutAbandoned = INT_MIN;

class SVX_ENGN : public NSVX {
public:
    SVX_ENGN();
    virtual ~SVX_ENGN();
    SVX_ENGN(const SVX_ENGN&) = delete;
    SVX_ENGN& operator=(const SVX_ENGN&) = delete;

    const char* LoadFile(const char* path, PrintSettings* settings, const char* text, const void* image,
                         long size) override;
    int CalcPage(platform::DeviceContext* canvas, PrintSettings* settings, const char* text) override;
    void PrintPage(platform::DeviceContext* canvas, int page, int width, int height) override;
    void OpenSettings(PrintSettings* settings) override;
    void CloseSettings(PrintSettings* settings) override;

    // Accessors of the application.
    NMidiText* GetMidiText() const { return midiText; }
    // Links a text model to the engine and the engine back into it (the
    // engine then owns it; the one it held before is not deleted).
    void SetMidiText(NMidiText* text);
    void SetCanvas(platform::DeviceContext* dc) { display.canvas = dc; }
    platform::DeviceContext* GetCanvas() const { return display.canvas; }
    void SetDevice(platform::DeviceContext* dc) { device.Read(dc); }
    int GetPageWidth() const { return device.GetWidth(); }
    int GetPageHeight() const { return device.GetHeight(); }
    int GetDpiX() const { return device.GetDpiX(); }
    int GetDpiY() const { return device.GetDpiY(); }
    int GetDeviceWidth() const { return device.GetDeviceWidth(); }
    int GetDeviceHeight() const { return device.GetDeviceHeight(); }
    int Get360dpi() const { return device.Get360dpi(); }
    void Set360dpi(int on) { device.Set360dpi(on); }
    int GetPageCount() const { return pageCount; }
    const std::string& GetTextFileName() const { return textPath; }
    const std::string& GetMidiFileName() const { return midiPath; }
    int GetColorMode() const { return display.fColor; }
    int GetReduction() const { return reduction; }

    // The kept MIDI image (starts with "MT").
    const uint8_t* GetImage() const { return image.empty() ? nullptr : image.data(); }
    size_t GetImageLength() const { return image.size(); }

    // One layout at one size: the page count, or minus the percentage that
    // fits, or kLayoutAbandoned. A layout is made once until it is reset.
    int ReadyToGo(int width, int height, const PrintSettings* settings);
    // Frees the layout; the page count stays.
    void ResetReadyToPrint();
    bool IsReady() const { return readyFlag != 0; }

    // ---- State (the layers of the engine work on it directly) ----

    System* system = nullptr;                 // null when no layout exists
    std::vector<std::string> upperChords;     // chord-pattern lists (CP932)
    std::vector<std::string> lowerChords;
    NLogFont* fonts[22] = {};                 // score fonts 1..21 (0 unused)
    int reduction = 100;                      // current reduction percentage
    int lineInterval = 20;                    // staff line interval in layout units
    DeviceMetrics device = {};
    NCanvas display;
    NWordsRect* wordsRects[3] = {};           // lyrics, chord names, markers
    // Finding places in those lists without walking them: per kind the last
    // rectangle of each (measure, row); and the measures that repeat each
    // measure's texts (made from the text model once per page drawn).
    struct {
        std::map<std::pair<int32_t, int32_t>, NWordsRect*> last[3];
        std::vector<std::vector<int32_t>> repeatsOf;
        bool repeatsMade = false;
    } wordsRectIndex;
    std::string midiPath;
    std::string textPath;
    std::vector<uint8_t> image;               // own copy of the SMF image
    // What the SMF reader has told about `image`: every layout reads the
    // image again, and each thing is told once (until another image comes).
    struct {
        const uint8_t* image = nullptr;
        std::vector<std::string> texts;
    } toldAboutImage;
    NMidiText* midiText = nullptr;            // owned
    int pageCount = 0;
    int readyFlag = 0;
    uint16_t partChannel[16] = {};            // MIDI channel of each GS part
    uint16_t rhythmMask = 0;                  // bit c-1: channel c is a drum channel
    std::unique_ptr<DrumEntry[]> drumMap;     // made on first use
    int earliestNote = -1;                    // for the upbeat option
    struct {
        int left, top, right, bottom;
    } drawBounds = {0, 0, 0, 0};
    int drawing = 1;                          // 0: the display list records nothing
    int keptReduction = 0;                    // kept by the karaoke view
    int kept360dpi = 0;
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
    PageState* pageStates = nullptr;
    // The snapshots in list order, kept as the list grows, so that finding a
    // page does not walk the list (see PageStateIndex).
    struct {
        std::vector<PageState*> states;
        bool pagesInOrder = true;     // pages never go down along the list
        bool measuresInOrder = true;  // nor first measures, nor their ends
    } pageIndex;
    // The song's measures by number, kept as the list grows (see GetMeasure).
    std::vector<Measure*> measureIndex;
    const Song* measureIndexSong = nullptr;
    std::string readerMessage;                // "unexpected data found :" report
    NMemory pool;
    RowMask rowMask = {};                     // staff rows to show (empty: all)
    RowMask workRowMask = {};
    int syncTimeCount = 0;                    // "SyncTime:" marks seen by the SMF reader
    int32_t syncTimes[100][2] = {};           // the marks: (tick, seconds); entry syncTimeCount is open
    SvxStages stages;
};

// The class the application instantiates.
// The song of the engine's layout; null when there is none.
inline Song* SongOf(SVX_ENGN* engine)
{
    return engine && engine->system ? engine->system->song : nullptr;
}

class NScorvexFilenames : public SVX_ENGN {
public:
    NScorvexFilenames();
    ~NScorvexFilenames() override;
};

// Messages of the engine object (CP932 where they hold Japanese).
extern const char* const kMsgNotFoundMidi;      // "Not found MIDI File."
extern const char* const kCaptionFileError;     // "FILE ERROR"
extern const char* const kCaptionAbort;         // "中断処理"
