// The engine's vector music font: 55 glyphs, each an outline of polygons in
// a design space shared by all of them (each glyph's box says where it lies
// on that sheet), drawn with the even-odd rule. The built-in glyphs are
// generated from draw/musicfont.txt into draw/glyphtable.cpp.
//
// SvxFontManager overlays the built-in glyphs with those stored in
// svx_font.dat and writes the whole font back to that file. The program owns
// one font object: it calls LoadMusicFont at start-up and SaveMusicFont at
// exit, hands the font to every engine it makes and to the glyph editor,
// which changes glyph points in between (SetGlyphPoints). Tests and tools
// make fonts of their own; nothing here is shared program-wide.
//
// svx_font.dat, little-endian: 55 headers of 64 bytes (left, top, width,
// height as int16; a 48-byte CP932 name, NUL-padded; the point count as
// int32; 4 bytes that mean nothing, written 0), then for each glyph in turn
// its point list of (count + 1) entries of x, y as int32. A contour is a run
// of points closed by an entry whose x is -1; the last entry of a list is
// such an entry, and the count counts every entry but the last.
#pragma once

#include "model/glyphids.h"
#include "platform/dc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kGlyphCount = 55;
constexpr int kGlyphMaxEntries = 250;     // entries of one point list, closing entries included
constexpr int kGlyphHeaderSize = 64;
constexpr int kGlyphHeadersSize = kGlyphCount * kGlyphHeaderSize;  // 3520
constexpr int kGlyphNameSize = 48;

// GetGlyph flag: sheet 53 instead of sheet 54 for ids above 52.
constexpr unsigned kGlyphSheet53 = 0x400000;

struct GlyphPoint {
    int32_t x;
    int32_t y;
    bool operator==(const GlyphPoint&) const = default;
};

// A glyph's header as the font holds it; in memory `points` leads to its
// point list (count + 1 entries).
struct GlyphHeader {
    int16_t left;
    int16_t top;
    int16_t width;
    int16_t height;
    char name[kGlyphNameSize];  // CP932, NUL-padded (not always terminated)
    int32_t count;
    GlyphPoint* points;
};

// The name of a glyph header as a string (at most 48 bytes).
std::string GlyphName(const GlyphHeader& header);

// A glyph copied out of the font into a record of the caller's: the header,
// whose points lead to the copy of the point list beside it (at most 250
// entries). It stays where it was made (no copies: the header points into it).
class SvxFontManager;
class SettingsStore;

struct GlyphCopy {
    GlyphHeader header;
    GlyphPoint points[kGlyphMaxEntries];

    GlyphCopy() = default;
    // The glyph as GetGlyph gives it.
    GlyphCopy(const SvxFontManager& font, unsigned flags, int id);
    GlyphCopy(const GlyphCopy&) = delete;
    GlyphCopy& operator=(const GlyphCopy&) = delete;
    const GlyphHeader* operator->() const { return &header; }
    GlyphHeader* operator->() { return &header; }
};

// The glyph `id` as it is drawn now, copied for the caller. Ids above 52
// give a cell of a glyph sheet: the header of glyph 53 with kGlyphSheet53 in
// `flags`, else of glyph 54, moved to the cell (id - 53) of a sheet of 20
// cells a row. An id that names no glyph gives an empty glyph (no box,
// count 0).
GlyphCopy GetGlyph(const SvxFontManager& font, unsigned flags, int id);
// The same into a record the caller already has; returns &into.header.
GlyphHeader* CopyGlyph(const SvxFontManager& font, GlyphCopy& into, unsigned flags, int id);

// Replaces the points of glyph `id` (0 to 54) with `n` entries, the closing
// entry included; the count becomes n - 1. False (nothing changes) for a bad
// id or an n outside 1..250.
bool SetGlyphPoints(SvxFontManager& font, int id, const GlyphPoint* points, int n);

// Draws glyph `id` filled into the box (x, y, width, height) in `color`;
// `flip` mirrors it top to bottom inside the box. A glyph with fewer than
// two entries, or without a box, draws nothing.
void PutBMP(const SvxFontManager& font, platform::DeviceContext* dc, int x, int y, int width, int height, int flip,
            platform::ColorRef color, int id);
// Draws the tie glyph stretched from (x1, y1) to the height of y2 at x2,
// sheared so that its right end follows y2; it hangs down from the line,
// or rises above it with `flip`.
void SlurBMP(const SvxFontManager& font, platform::DeviceContext* dc, int x1, int y1, int x2, int y2, int flip,
             platform::ColorRef color);

// The outlines of the glyphs a device may keep and place by reference (see
// platform::GlyphOutlines; a PDF writes each once): glyphs 0 to 52, the two
// drawn as ellipses left out.
const platform::GlyphOutlines& MusicGlyphOutlines(const SvxFontManager& font);
// The scale at which glyph `id` fills the box (width, height), mirrored with
// `flip` (a negative sy); false when the glyph is not placed from an
// outline a device keeps (an ellipse glyph, a sheet cell, a glyph without
// box or outline).
bool GlyphPlacementScale(const SvxFontManager& font, int id, int width, int height, int flip, double* sx, double* sy);

// ---------------------------------------------------------------------------
// The font and its file

class SvxFontManager {
public:
    // The built-in glyphs.
    SvxFontManager();
    SvxFontManager(const SvxFontManager&) = delete;
    SvxFontManager& operator=(const SvxFontManager&) = delete;
    ~SvxFontManager();

    // Back to the built-in glyphs.
    void Reset();
    // Overlays the glyphs a file image supplies: glyphs whose count in the
    // file is 0 keep their form. Reading stops at the first header that is
    // cut off, has a count below 0 or above 249, a box without width or
    // height, or a point list running past the end of the image; that glyph
    // and the later ones keep their form. Returns the number of glyphs taken.
    int LoadImage(const uint8_t* data, size_t size);
    // Reads the file and overlays its glyphs; a missing or empty file
    // changes nothing (false).
    bool Load(const std::string& path);
    // The whole font as the file holds it.
    std::vector<uint8_t> Image() const;
    // Writes the whole font to the file (through a temporary file renamed
    // over it). False with a reason when the file could not be written; the
    // old file is then as it was.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    const GlyphHeader& Header(int id) const { return headers_[id]; }
    const std::vector<GlyphPoint>& Points(int id) const { return points_[id]; }
    bool SetPoints(int id, const GlyphPoint* points, int n);
    // Changes whenever a glyph may have changed.
    uint64_t Serial() const { return serial_; }
    // Whether glyph `id` may be placed by a device from an outline it keeps
    // (filled even-odd, as the polygons are): any but the ellipse glyphs and
    // the cells of a glyph sheet.
    bool PlacedFromFont(int id) const;
    // The outlines of this font a device may keep (MusicGlyphOutlines).
    const platform::GlyphOutlines& Outlines() const { return *outlines_; }

private:
    // Refers to this font: the font is neither copied nor moved.
    std::unique_ptr<platform::GlyphOutlines> outlines_;
    uint64_t serial_ = 0;
    GlyphHeader headers_[kGlyphCount];
    std::vector<GlyphPoint> points_[kGlyphCount];
};

// svx_font.dat in the settings folder of `settings`: read into the
// program's font at start-up, written from it at exit.
bool LoadMusicFont(SettingsStore& settings, SvxFontManager& font);
bool SaveMusicFont(SettingsStore& settings, const SvxFontManager& font);

// ---------------------------------------------------------------------------
// The generated built-in table (draw/glyphtable.cpp)

namespace musicfont {
struct BuiltinGlyph {
    int16_t left, top, width, height;
    const char* name;  // CP932
    int32_t count;
    int32_t offset;    // first entry in kBuiltinPoints
};
extern const BuiltinGlyph kBuiltinGlyphs[kGlyphCount];
extern const GlyphPoint kBuiltinPoints[];
extern const int kBuiltinPointCount;
} // namespace musicfont
