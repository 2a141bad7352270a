// The device context: what the engine draws through, whatever the target
// (a window, a bitmap, a printer, or a recording for tests). It offers what
// the engine uses of a classic 2-D graphics device: a mapping of logical
// units onto the device (MM_TEXT, or MM_ANISOTROPIC with window and viewport
// extents and origins), device capabilities, pens, brushes, lines, arcs,
// ellipses, rectangles, polygons and paths filled even-odd or winding,
// logical fonts with text out and text extents, memory bitmaps and
// stretched copies with raster operations.
//
// Coordinates given to drawing calls are logical units; the mapping takes
// them to device units. Texts are CP932 bytes. No Qt here: the Qt painter
// implementation lives in platform/qt/qtdc.h, the recording one in
// platform/recdc.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A colour: red + green * 256 + blue * 65536.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(int r, int g, int b)
{
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr ColorRef kBlack = 0;
constexpr ColorRef kWhite = 0xFFFFFF;

struct DcPoint {
    int x = 0;
    int y = 0;
    bool operator==(const DcPoint&) const = default;
};
struct DcSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const DcSize&) const = default;
};
struct DcRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const DcRect&) const = default;
};

// Device capability codes.
enum DeviceCap : int {
    HORZRES = 1,     // width of the drawable area in device pixels
    VERTRES = 2,     // height in device pixels
    LOGPIXELSX = 3,  // pixels per inch across
    LOGPIXELSY = 4,  // pixels per inch down
};

enum MapMode : int {
    MM_TEXT = 1,         // one logical unit is one device pixel
    MM_ANISOTROPIC = 8,  // window extents map onto viewport extents, x and y apart
};

enum BkMode : int {
    TRANSPARENT = 1,
    OPAQUE = 2,
};

enum PolyFillMode : int {
    ALTERNATE = 1,  // even-odd
    WINDING = 2,
};

// Text alignment: one horizontal and one vertical flag.
enum TextAlign : unsigned {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

enum class PenStyle { Solid, Dash, Dot, Null };
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;            // logical units; 0 = one device pixel whatever the mapping
    ColorRef color = kBlack;
    bool operator==(const Pen&) const = default;
};

enum class BrushStyle { Solid, Null };
struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColorRef color = kWhite;
    bool operator==(const Brush&) const = default;
};

// A logical font. The height is in logical units: below 0 the character
// (em) height, above 0 the cell height (ascent plus descent), 0 a default.
// A width above 0 is the average character width (the font is squeezed or
// stretched to it); 0 keeps the face's own proportions. The face name is
// CP932, NUL-terminated.
struct LogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;     // 100..900; 0 = normal
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 128;
    uint8_t outPrecision = 3;
    uint8_t clipPrecision = 2;
    uint8_t quality = 1;
    uint8_t pitchAndFamily = 17;
    char faceName[32] = {};

    std::string face() const;            // up to the NUL
    void setFace(std::string_view cp932);  // cut at a character boundary to 31 bytes
    bool operator==(const LogFont& o) const;
};

struct TextMetrics {
    int height = 0;       // ascent + descent
    int ascent = 0;
    int descent = 0;
    int aveCharWidth = 0; // width of a half-width character ("x")
    int maxCharWidth = 0;
};

enum class RasterOp { SrcCopy, SrcAnd, SrcPaint };

// The state every device context keeps; drawing calls use it.
struct DcState {
    int mapMode = MM_TEXT;
    DcPoint windowOrg;
    DcSize windowExt{1, 1};
    DcPoint viewportOrg;
    DcSize viewportExt{1, 1};
    int bkMode = OPAQUE;
    ColorRef bkColor = kWhite;
    ColorRef textColor = kBlack;
    unsigned textAlign = TA_LEFT | TA_TOP;
    int polyFillMode = ALTERNATE;
    Pen pen;
    Brush brush;
    LogFont font;
    DcPoint position;     // current position of MoveTo / LineTo
};

// A set of glyph outlines that a device may keep and place by reference (a
// PDF writes each outline once), instead of receiving each glyph's polygons
// every time it is drawn.
class GlyphOutlines {
public:
    virtual ~GlyphOutlines();
    // A number that changes whenever any outline changes.
    virtual uint64_t Serial() const = 0;
    // Glyphs are numbered from 0 to Count() - 1.
    virtual int Count() const = 0;
    // The closed contours of glyph `id` in whole units, relative to the
    // top-left corner of its box, y downward, to be filled even-odd; and the
    // box's width. False for an id the set does not hold.
    virtual bool Contours(int id, std::vector<std::vector<DcPoint>>& contours, int& width) const = 0;
};

// Where one glyph goes: the logical point its box's top-left corner maps to.
struct GlyphPlacement {
    int id = 0;
    double x = 0;
    double y = 0;
};

class DeviceContext {
public:
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // ---- Capabilities: HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY; any other code gives 0.
    int GetDeviceCaps(int code) const;

    // ---- Mapping
    // Returns the previous mode, or 0 for a mode this layer does not offer
    // (nothing changes then).
    int SetMapMode(int mode);
    int GetMapMode() const { return state_.mapMode; }
    // Extents take effect in MM_ANISOTROPIC; a zero extent is refused
    // (false, nothing changes). The previous value goes to `old` when given.
    bool SetWindowExt(int cx, int cy, DcSize* old = nullptr);
    bool SetViewportExt(int cx, int cy, DcSize* old = nullptr);
    void SetWindowOrg(int x, int y, DcPoint* old = nullptr);
    void SetViewportOrg(int x, int y, DcPoint* old = nullptr);
    DcSize GetWindowExt() const { return state_.windowExt; }
    DcSize GetViewportExt() const { return state_.viewportExt; }
    DcPoint GetWindowOrg() const { return state_.windowOrg; }
    DcPoint GetViewportOrg() const { return state_.viewportOrg; }
    // Logical to device units and back under the current mapping.
    DcPoint LogicalToDevice(DcPoint p) const;
    DcPoint DeviceToLogical(DcPoint p) const;

    // ---- Attributes; each returns the previous value.
    int SetBkMode(int mode);
    ColorRef SetBkColor(ColorRef c);
    ColorRef SetTextColor(ColorRef c);
    unsigned SetTextAlign(unsigned align);
    int SetPolyFillMode(int mode);
    Pen SetPen(const Pen& pen);
    Brush SetBrush(const Brush& brush);
    LogFont SelectFont(const LogFont& font);
    const Pen& GetPen() const { return state_.pen; }
    const Brush& GetBrush() const { return state_.brush; }
    const LogFont& GetFont() const { return state_.font; }
    ColorRef GetTextColor() const { return state_.textColor; }
    unsigned GetTextAlign() const { return state_.textAlign; }
    int GetBkMode() const { return state_.bkMode; }
    int GetPolyFillMode() const { return state_.polyFillMode; }
    const DcState& state() const { return state_; }

    // Saves the whole state; returns its level (from 1).
    int SaveDC();
    // Restores a saved level (negative: relative, -1 the last saved) and
    // drops the levels above it. False when there is no such level.
    bool RestoreDC(int level);

    // ---- Lines and shapes (pen outlines, brush fills)
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Separate lines with the pen, each from ends[2i] to ends[2i + 1]
    // (`count` points, a trailing odd one ignored); the current position
    // ends at the last end point.
    void DrawSegments(const DcPoint* ends, int count);
    // An elliptic arc on the ellipse of the box, counter-clockwise from the
    // ray through the start point to the ray through the end point (a whole
    // ellipse when they coincide).
    void Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    void Ellipse(int left, int top, int right, int bottom);
    void Rectangle(int left, int top, int right, int bottom);
    // Fills with a colour, no outline.
    void FillRect(const DcRect& rect, ColorRef color);
    // A closed polygon. Inside BeginPath/EndPath it becomes one contour of
    // the path; outside it is filled with the brush (polygon fill mode) and
    // outlined with the pen.
    void Polygon(const DcPoint* points, int count);
    void Polygon(const std::vector<DcPoint>& points) { Polygon(points.data(), static_cast<int>(points.size())); }
    void BeginPath();
    void EndPath();
    void AbortPath();
    // Fills the closed path with the brush (polygon fill mode) and drops it.
    // False when there was no closed path.
    bool FillPath();
    bool InPath() const { return pathOpen_; }

    // ---- Glyphs
    // Fills glyphs of `outlines` in `color`, each scaled by (sx, sy) about
    // its placement (a negative sy mirrors it upward). False when this
    // device does not place glyphs itself: the caller then draws their
    // polygons.
    virtual bool FillGlyphs(const GlyphOutlines& outlines, double sx, double sy, const GlyphPlacement* items,
                            int count, ColorRef color)
    {
        return false;
    }

    // ---- Text (CP932, one line: callers split their lines)
    // Draws at (x, y) by the text alignment, in the text colour, with an
    // opaque background in OPAQUE mode.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // The size of one line in logical units: its advance width and the
    // font's height.
    virtual DcSize GetTextExtent(std::string_view text) = 0;
    virtual TextMetrics GetTextMetrics() = 0;

    // ---- Bitmaps
    // A memory device context holding a bitmap of width x height pixels,
    // white at first, at this device's resolution.
    virtual std::unique_ptr<DeviceContext> CreateMemoryDC(int width, int height) = 0;
    // Copies the source rectangle (logical units of `src`) onto the target
    // rectangle (logical units of this context), stretching as needed, with
    // a raster operation. False when the source is no bitmap this context
    // can read.
    virtual bool StretchBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, int sw, int sh,
                            RasterOp op) = 0;
    bool BitBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, RasterOp op)
    {
        return StretchBlt(x, y, w, h, src, sx, sy, w, h, op);
    }

protected:
    // The device's size in pixels and its resolution.
    DeviceContext(int width, int height, int dpiX, int dpiY);
    void setDeviceMetrics(int width, int height, int dpiX, int dpiY);

    // What changed in the state, for implementations that apply it lazily
    // or record it.
    enum class Change { Mapping, Attributes, Pen, Brush, Font };
    virtual void stateChanged(Change what) {}

    // Primitives in logical units, with the current state.
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    // Pairs of end points; by default each pair is a drawLine.
    virtual void drawSegments(const DcPoint* ends, int pairs);
    virtual void drawArc(const DcRect& box, DcPoint start, DcPoint end) = 0;
    virtual void drawEllipse(const DcRect& box) = 0;
    virtual void drawRectangle(const DcRect& box) = 0;
    virtual void fillRect(const DcRect& rect, ColorRef color) = 0;
    // Contours of one shape; `outline` draws them with the pen as well.
    virtual void drawPolygons(const std::vector<std::vector<DcPoint>>& contours, bool outline) = 0;

    DcState state_;

private:
    int width_ = 0;
    int height_ = 0;
    int dpiX_ = 0;
    int dpiY_ = 0;
    std::vector<DcState> saved_;
    bool pathOpen_ = false;
    bool pathClosed_ = false;
    std::vector<std::vector<DcPoint>> path_;
};

// The face that stands in for a face that is not installed:
// "ＭＳ 明朝" → IPAMincho and the like (face names as UTF-8). Empty when
// the face has no stand-in.
std::string SubstituteFace(std::string_view faceUtf8);

} // namespace platform
