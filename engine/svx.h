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
// One engine object does one operation at a time. Engine objects keep all
// that a song's reading, layout and drawing change to themselves (the state
// of each stage is a record the engine object derives from, <stage>/state.h),
// so several of them may lay out and draw at once on threads of their own.
// They share the music font their maker hands them (musicFont, draw/glyphs.h;
// it answers under a lock) and the settings store (settingsStore,
// model/settingsstore.h): OpenSettings and CloseSettings, which read and
// write the settings file through it, run one at a time on engines that
// share a store.
#pragma once

#include "draw/logfont.h"
#include "draw/state.h"
#include "layout/paginate.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DeviceContext;
}
class NMidiText;
class NLogFont;
class SVX_ENGN;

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
    // The font dialog of the score fonts (nSetLFPointer 1 to 21), which the
    // program gives the engines of its windows; none (the default): no
    // dialog is shown and the fonts stay as they are.
    FontDialogHook fontDialog = nullptr;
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

class SVX_ENGN : public NSVX, public SvxDrawState {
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
    // Links a text model to the engine and the engine back into it (the
    // engine then owns it; the one it held before is not deleted).
    void SetMidiText(NMidiText* text);
    void SetCanvas(platform::DeviceContext* dc) { display.canvas = dc; }
    platform::DeviceContext* GetCanvas() const { return display.canvas; }
    void SetDevice(platform::DeviceContext* dc) { device.Read(dc); }
    int GetPageWidth() const { return device.GetWidth(); }
    int GetPageHeight() const { return device.GetHeight(); }
    int GetDpiX() const { return device.GetDpiX(); }
    int GetDeviceWidth() const { return device.GetDeviceWidth(); }
    int GetDeviceHeight() const { return device.GetDeviceHeight(); }
    int Get360dpi() const { return device.Get360dpi(); }
    void Set360dpi(int on) { device.Set360dpi(on); }
    int GetPageCount() const { return pageCount; }
    const std::string& GetTextFileName() const { return textPath; }
    const std::string& GetMidiFileName() const { return midiPath; }
    int GetReduction() const { return reduction; }

    // The kept MIDI image (starts with "MT").
    const uint8_t* GetImage() const { return image.empty() ? nullptr : image.data(); }
    size_t GetImageLength() const { return image.size(); }

    // One layout at one size: the page count, or minus the percentage that
    // fits, or kLayoutAbandoned. A layout is made once until it is reset.
    int ReadyToGo(int width, int height, const PrintSettings* settings);
    // Frees the layout; the page count stays.
    void ResetReadyToPrint();

    // ---- State of the engine object itself (the stages' state is in the
    // records it derives from, one per stage: model/state.h) ----

    int keptReduction = 0;                    // kept by the karaoke view
    int kept360dpi = 0;
    SvxStages stages;
};

// The class the application instantiates.

class NScorvexFilenames : public SVX_ENGN {
public:
    NScorvexFilenames();
    ~NScorvexFilenames() override;
};

// The settings and the font dialog through one door.
constexpr int NPT_NEW = 100;     // create the fonts and read the settings
constexpr int NPT_DELETE = 101;  // delete the fonts, free the song, write the settings
// NPT_NEW: OpenSettings (the fonts from the settings file, then the record,
// which may be null). NPT_DELETE: CloseSettings. 1 to 21: the font dialog
// for that font (`recordOrOwner` is the owner window), and when the user
// confirms, the font is written to the settings file at once; returns 1
// then (never without a font dialog in the engine's stage table). Any other
// code does nothing (0).
int nSetLFPointer(SVX_ENGN* engine, int code, void* recordOrOwner, platform::DeviceContext* printer);

