// The score fonts: every text of a page is drawn in one of 21 logical fonts,
// each kept as a logical font description plus a point size, a colour and the
// device it is bound to. The device font itself is made only while a text is
// measured or drawn.
//
// A font is stored in scorvexw.ini as two rows of the key table: the face
// name, and a parameter list of sixteen values each followed by a comma
// (width, point size, escapement, orientation, weight, italic, underline,
// strike-out, character set, output precision, clip precision, quality,
// pitch and family, blue, green, red). The settings text stores the same
// font as one text: the face name, ";" and the list.
#pragma once

#include "platform/dc.h"

#include <cstdint>
#include <string>
#include <string_view>

class SettingsStore;
struct SvxDrawState;

// Number of score fonts; font k lives in entry k of the engine's table.
constexpr int kScoreFonts = 21;
// The sample text whose width / 10 is a font's character width: "こんにちわ".
extern const char* const kFontSampleText;

// A font dialog: shows `font` (face and style), its size in tenths of a
// point and its colour, lets the user choose and returns true with the
// choice written back when the user confirms. The program gives its engines
// one (the Qt layer's platform::QtFontDialog) in their stage table
// (SvxStages::fontDialog); an engine without one shows no dialog.
using FontDialogHook = bool (*)(void* owner, platform::DeviceContext* printer, platform::LogFont* font,
                                int* pointTenths, platform::ColorRef* color);

class NLogFont {
public:
    // A font read from the key table in `settings` (the engine's, which it
    // writes back to): `keyRow` is the row of its face name, the row after
    // it holds the parameter list.
    NLogFont(int keyRow, SettingsStore& settings);
    ~NLogFont();
    // A copy of every field but the device font, which starts released.
    NLogFont(const NLogFont& other);
    NLogFont& operator=(const NLogFont& other);

    // Null: reads the parameter list and the face name from the settings
    // file. A text: the face name up to the first ";", the list after it (a
    // text without ";" keeps the face name and gives every value its default).
    void ReadLogFont(const char* text);
    // Null: writes the face name and the list to the settings file. A
    // buffer: receives the one-text form (face, ";", list).
    void WriteLogFont(std::string* buffer);
    // The one-text form.
    std::string LogFontText() const;

    // --- binding and measuring (drawing half) ---
    // Binds the font to a device at a resolution: logical height from the
    // point size, width 0, then SetMetrics.
    void SetDC(platform::DeviceContext* dc, int dpi);
    // height = -(point size x dpi) / 72; measures the sample text.
    void SetMetrics();
    // (height << 16) | width of the text on the bound device, both 16-bit;
    // lines split at the two characters "\n".
    int32_t MeasureText(const char* text);
    // The device font: selects the logical font into the bound device.
    void GetHFont();
    void ReleaseHFont();
    // Draws the text on the bound device with the alignment, in the font's
    // colour.
    void DrawTextAt(unsigned alignment, int x, int y, const char* text);
    // Squeezes the logical width or height until the text fits.
    void FitWidth(const char* text, int width);
    void FitHeight(const char* text, int height);
    // The font dialog `dialog` (null: none is shown, nothing changes):
    // starts from this font, its size and colour; when the user confirms,
    // takes the chosen font, size (4 to 128 points) and colour and returns
    // true.
    bool ChooseLogFont(FontDialogHook dialog, void* owner, platform::DeviceContext* printer);

    // --- fields ---
    int GetPoint() const { return pointSize; }
    const platform::LogFont& GetLogFont() const { return logFont; }
    platform::ColorRef GetColor() const { return color; }
    int GetCharWidth() const { return charWidth; }
    int GetCharHeight() const { return charHeight; }
    int GetKey() const { return key; }
    // The karaoke view doubles every point size and restores the kept ones.
    void DoublePoint();
    void RestorePoint();

    platform::LogFont logFont;   // between reading and binding, height holds the point size
    bool deviceFontAlive = false;
    int key = 0;
    int charWidth = 0;
    int charHeight = 0;
    int fitWidth = 0;
    int fitHeight = 0;
    int pointSize = 9;
    platform::DeviceContext* dc = nullptr;
    int dpi = 0;
    platform::ColorRef color = 0;
    int keptPointSize = 9;

private:
    void applyList(std::string_view list);
    SettingsStore* settings_ = nullptr; // never null
};

// The parameter list of a font: "%d," sixteen times.
std::string FontParameterList(const NLogFont& font);
