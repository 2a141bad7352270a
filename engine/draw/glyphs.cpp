// The music font: glyph lookup, the renderer of glyph outlines and the font
// file.
#include "draw/glyphs.h"

#include "common/filehelp.h"
#include "model/settings.h"
#include "platform/atomicfile.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A closing entry is recognised by x alone; its y is never read, though Image pads missing entries
// with -1 for both.
bool isCloser(const GlyphPoint& p)
{
    return p.x == -1;
}

// Selects a solid brush of `color`; returns the brush it replaced.
platform::Brush selectSolidBrush(platform::DeviceContext* dc, platform::ColorRef color)
{
    // Only the style and colour are changed, so every other field of the current brush carries
    // over into the solid brush.
    platform::Brush brush = dc->GetBrush();
    const platform::Brush saved = brush;
    brush.style = platform::BrushStyle::Solid;
    brush.color = color;
    dc->SetBrush(brush);
    return saved;
}

// The staccato dot and the open hi-hat are pairs of ellipse corners.
bool drawnAsEllipses(int id)
{
    return id == GLYPH_DOT || id == GLYPH_OPEN_HIHAT;
}

// The four little-endian bytes are joined as unsigned, so shifting a high byte into bit 31 cannot
// overflow a signed value; the cast then gives the signed number, e.g. bytes FF FF FF FF give -1.
int32_t readInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Two little-endian bytes read as a signed value, e.g. FE FF gives -2.
int16_t readInt16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Low byte first, the inverse of readInt32, so Image writes what LoadImage reads back.
void putInt32(std::vector<uint8_t>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void putInt16(std::vector<uint8_t>& out, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Each contour of a point list in turn: [begin, end) of its points.
template <class F>
void forEachContour(const GlyphPoint* pts, int entries, F&& f)
{
    // The loop runs one step past the last entry so that points after the last closer still form a
    // contour; the i == entries test comes first, so pts[entries] is never read. A closer at the
    // start, or two closers in a row, make an empty run that is skipped. Example: 7 entries with
    // closers at 3 and 6 give [0, 3) and [4, 6).
    int begin = 0;
    for (int i = 0; i <= entries; ++i) {
        if (i == entries || isCloser(pts[i])) {
            if (i > begin)
                f(begin, i);
            begin = i + 1;
        }
    }
}

// Entries of a glyph's point list that may be read: count + 1, held to the
// buffer's size.
int entriesOf(const GlyphHeader& g)
{
    // For example, count 249 gives 250, a count of 400 gives 250 and a count of -5 gives 0, so a
    // bad count never reads past the copy buffer.
    return std::clamp(g.count + 1, 0, kGlyphMaxEntries);
}

} // namespace

std::string GlyphName(const GlyphHeader& header)
{
    // strnlen stops at 48 when the name has no NUL, so a name that fills its field is still read
    // without running past it.
    return std::string(header.name, strnlen(header.name, kGlyphNameSize));
}

// ---------------------------------------------------------------------------
// The font

namespace {
std::unique_ptr<platform::GlyphOutlines> outlinesOf(const SvxFontManager& font);
} // namespace

// outlines_ only keeps a reference to this object and reads the glyphs when asked, so it can be
// made before Reset fills them.
SvxFontManager::SvxFontManager() : outlines_(outlinesOf(*this))
{
    Reset();
}

SvxFontManager::~SvxFontManager() = default;

void SvxFontManager::Reset()
{
    // Serial is raised so anything keyed on it, such as a device keeping outlines, sees that the
    // glyphs may have changed.
    ++serial_;
    for (int id = 0; id < kGlyphCount; ++id) {
        const musicfont::BuiltinGlyph& b = musicfont::kBuiltinGlyphs[id];
        GlyphHeader& h = headers_[id];
        h = GlyphHeader{};
        h.left = b.left;
        h.top = b.top;
        h.width = b.width;
        h.height = b.height;
        // strncpy pads a short name with NULs; a name of 48 bytes or more fills the field with no
        // terminator, which GlyphName allows for.
        std::strncpy(h.name, b.name, kGlyphNameSize);
        h.count = b.count;
        // count + 1 entries are copied, so the closing entry of each built-in list comes along.
        points_[id].assign(musicfont::kBuiltinPoints + b.offset, musicfont::kBuiltinPoints + b.offset + b.count + 1);
        // points is set after assign because assign may reallocate the vector.
        h.points = points_[id].data();
    }
}

int SvxFontManager::LoadImage(const uint8_t* data, size_t size)
{
    // Null data changes nothing, not even the serial.
    if (!data)
        return 0;
    ++serial_;
    int taken = 0;
    // The point lists start right after all 55 headers, at byte 3520, in glyph order.
    size_t cursor = kGlyphHeadersSize;
    for (int id = 0; id < kGlyphCount; ++id) {
        const size_t at = static_cast<size_t>(id) * kGlyphHeaderSize;
        if (at + kGlyphHeaderSize > size)
            break;
        const uint8_t* h = data + at;
        // The count sits at byte 56 of a header: 8 bytes of box plus the 48-byte name.
        const int32_t count = readInt32(h + 56);
        // At most 249 so that count + 1 entries fit the 250-entry limit of a copy.
        if (count < 0 || count > kGlyphMaxEntries - 1)
            break;
        // Each entry is 8 bytes, e.g. count 3 takes 32 bytes; count 0 still takes 8 bytes for its
        // closer, so the cursor must move past it too.
        const size_t bytes = (static_cast<size_t>(count) + 1) * 8;
        if (count != 0) {
            const int16_t width = readInt16(h + 4);
            const int16_t height = readInt16(h + 6);
            // cursor > size is tested before size - cursor, so the subtraction can never wrap
            // around.
            if (width <= 0 || height <= 0 || cursor > size || bytes > size - cursor)
                break;
            GlyphHeader& g = headers_[id];
            g.left = readInt16(h);
            g.top = readInt16(h + 2);
            g.width = width;
            g.height = height;
            // The name is taken as raw bytes, with any padding.
            std::memcpy(g.name, h + 8, kGlyphNameSize);
            g.count = count;
            std::vector<GlyphPoint>& pts = points_[id];
            pts.resize(static_cast<size_t>(count) + 1);
            for (int i = 0; i <= count; ++i) {
                const uint8_t* p = data + cursor + static_cast<size_t>(i) * 8;
                pts[i] = {readInt32(p), readInt32(p + 4)};
            }
            // Set after the resize, which may have moved the list.
            g.points = pts.data();
            ++taken;
        }
        // Advanced for count-0 glyphs as well, so the next glyph's list is found at the right
        // place.
        cursor += bytes;
    }
    return taken;
}

bool SvxFontManager::Load(const std::string& path)
{
    size_t size = 0;
    char* buf = common::ReadWholeFile(path.c_str(), &size);
    if (!buf)
        return false;
    // The number of glyphs taken is not checked: a file that was read counts as loaded even if it
    // overlays none.
    LoadImage(reinterpret_cast<const uint8_t*>(buf), size);
    common::FreeBlock(buf);
    return true;
}

std::vector<uint8_t> SvxFontManager::Image() const
{
    std::vector<uint8_t> out;
    // Only a capacity hint; the vector grows past it as needed.
    out.reserve(kGlyphHeadersSize + 20000);
    for (const GlyphHeader& h : headers_) {
        putInt16(out, h.left);
        putInt16(out, h.top);
        putInt16(out, h.width);
        putInt16(out, h.height);
        out.insert(out.end(), h.name, h.name + kGlyphNameSize);
        putInt32(out, h.count);
        // 8 bytes of box, 48 of name, 4 of count and these 4 make up the 64 bytes of a header.
        putInt32(out, 0);
    }
    for (int id = 0; id < kGlyphCount; ++id) {
        const std::vector<GlyphPoint>& pts = points_[id];
        // count + 1 entries, as the header says.
        for (int i = 0; i <= headers_[id].count; ++i) {
            // If a list holds fewer than count + 1 entries, closers are written in their place, so
            // each list takes exactly the bytes its header announces and LoadImage stays in step.
            const GlyphPoint p = i < static_cast<int>(pts.size()) ? pts[i] : GlyphPoint{-1, -1};
            putInt32(out, p.x);
            putInt32(out, p.y);
        }
    }
    return out;
}

bool SvxFontManager::Save(const std::string& path, std::string* error) const
{
    const std::vector<uint8_t> image = Image();
    return platform::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), error);
}

bool SvxFontManager::SetPoints(int id, const GlyphPoint* points, int n)
{
    // n must be at least 1 for the closing entry; the last entry is not checked to be a closer,
    // and forEachContour treats trailing points as a contour anyway.
    if (id < 0 || id >= kGlyphCount || !points || n < 1 || n > kGlyphMaxEntries)
        return false;
    ++serial_;
    points_[id].assign(points, points + n);
    headers_[id].count = n - 1;
    // Re-pointed because assign may have reallocated the list.
    headers_[id].points = points_[id].data();
    return true;
}

bool LoadMusicFont(SettingsStore& settings, SvxFontManager& font)
{
    return font.Load(settings.GetFontFileName());
}

bool SaveMusicFont(SettingsStore& settings, const SvxFontManager& font)
{
    return font.Save(settings.GetFontFileName());
}

// ---------------------------------------------------------------------------
// Lookup

GlyphHeader* CopyGlyph(const SvxFontManager& font, GlyphCopy& into, unsigned flags, int id)
{
    // The record is emptied first, so every early return gives a glyph with no box, count 0 and a
    // lone closer.
    GlyphHeader& result = into.header;
    GlyphPoint* resultPoints = into.points;
    result = GlyphHeader{};
    result.points = resultPoints;
    resultPoints[0] = {-1, -1};
    if (id < 0)
        return &result;
    int source = id;
    long long left = 0, top = 0;
    // Example: id 75 gives n 22, which is row 1, column 2 of the sheet: top = sheet.top +
    // sheet.height and left = 2 * sheet.width. Left counts from 0, not from the sheet's left.
    if (id >= GLYPH_SHEET53) {
        source = (flags & kGlyphSheet53) ? GLYPH_SHEET53 : GLYPH_SHEET54;
        const GlyphHeader& sheet = font.Header(source);
        // long long keeps the cell arithmetic from overflowing for very large ids before the
        // INT16_MAX test.
        const long long n = id - GLYPH_SHEET53;
        top = sheet.top + (n / 20) * sheet.height;
        left = (n % 20) * sheet.width;
        // A cell that lies beyond what a header can hold names no glyph.
        if (top > INT16_MAX || left > INT16_MAX)
            return &result;
    }
    const GlyphHeader& h = font.Header(source);
    // This copies the font's points pointer as well; it is redirected to the record's own array
    // below.
    result = h;
    if (id >= GLYPH_SHEET53) {
        result.left = static_cast<int16_t>(left);
        result.top = static_cast<int16_t>(top);
    }
    const std::vector<GlyphPoint>& pts = font.Points(source);
    // Held both to the 250 entries of the record and to what the vector holds, so the copy never
    // overruns either.
    const int n = std::min<int>(entriesOf(h), static_cast<int>(pts.size()));
    std::copy(pts.begin(), pts.begin() + n, resultPoints);
    // Only an empty vector gives n 0; the closer keeps the copied list well formed.
    if (n == 0)
        resultPoints[0] = {-1, -1};
    result.count = std::max(0, n - 1);
    result.points = resultPoints;
    return &result;
}

GlyphCopy::GlyphCopy(const SvxFontManager& font, unsigned flags, int id)
{
    CopyGlyph(font, *this, flags, id);
}

GlyphCopy GetGlyph(const SvxFontManager& font, unsigned flags, int id)
{
    // The prvalue is built straight in the caller's object under C++17 guaranteed copy elision, so
    // the deleted copy constructor is never needed.
    return GlyphCopy(font, flags, id);
}

bool SetGlyphPoints(SvxFontManager& font, int id, const GlyphPoint* points, int n)
{
    return font.SetPoints(id, points, n);
}

// ---------------------------------------------------------------------------
// Drawing

void PutBMP(const SvxFontManager& font, platform::DeviceContext* dc, int x, int y, int width, int height, int flip,
            platform::ColorRef color, int id)
{
    if (!dc)
        return;
    GlyphCopy copy;
    // With flags 0 a sheet id takes its cell from sheet 54.
    const GlyphHeader* g = CopyGlyph(font, copy, 0, id);
    if (g->count < 2 || g->width <= 0 || g->height <= 0)
        return;
    // Example: a glyph 200 units wide drawn 20 pixels wide gives sx 0.1, so a point 100 units
    // right of the box's left lands at x + 10.
    float sx = static_cast<float>(width) / static_cast<float>(g->width);
    float sy = static_cast<float>(height) / static_cast<float>(g->height);
    const float ox = static_cast<float>(x);
    float oy = static_cast<float>(y);
    // The negated scale with the origin at the bottom maps the glyph's top to y + height and its
    // bottom to y, mirroring it inside the same box.
    if (flip) {
        sy = -sy;
        oy = static_cast<float>(y + height);
    }
    const int entries = g->count + 1;
    const bool ellipses = drawnAsEllipses(id);
    // One work array for the transformed points: no allocation per glyph.
    platform::DcPoint work[kGlyphMaxEntries];
    auto transform = [&](const GlyphPoint& p) {
        return platform::DcPoint{static_cast<int>(static_cast<float>(p.x - g->left) * sx + ox),
                                 static_cast<int>(static_cast<float>(p.y - g->top) * sy + oy)};
    };

    const platform::Brush saved = selectSolidBrush(dc, color);
    // Every contour is added to one path and filled by a single FillPath, so inner contours and
    // outer ones are filled together rather than each painting over the last.
    dc->BeginPath();
    if (!ellipses) {
        forEachContour(g->points, entries, [&](int begin, int end) {
            int n = 0;
            for (int i = begin; i < end; ++i)
                work[n++] = transform(g->points[i]);
            dc->Polygon(work, n);
        });
    }
    // For the ellipse glyphs the path stays empty, so FillPath paints nothing and the ellipses
    // below do the drawing.
    dc->EndPath();
    dc->FillPath();
    if (ellipses) {
        // The first two points of a contour are opposite corners; min and max order them again,
        // because a flip swaps top and bottom.
        forEachContour(g->points, entries, [&](int begin, int end) {
            if (end - begin < 2)
                return;
            const platform::DcPoint a = transform(g->points[begin]);
            const platform::DcPoint b = transform(g->points[begin + 1]);
            dc->Ellipse(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        });
    }
    // The caller's brush is restored, so drawing a glyph leaves the device's brush as it was.
    dc->SetBrush(saved);
}

namespace {

// Ids below this count may be kept by a device as outlines; the sheet ids that follow are not.
constexpr int kPlacedGlyphs = GLYPH_GRACE3_DOWN + 1;

// The contours of glyph `id` relative to its box.
void contoursOf(const SvxFontManager& font, int id, std::vector<std::vector<platform::DcPoint>>& contours)
{
    // Points are made relative to the box's top-left so a device can scale them; the font is read
    // directly, without going through a GlyphCopy.
    contours.clear();
    const GlyphHeader& h = font.Header(id);
    const std::vector<GlyphPoint>& pts = font.Points(id);
    const int entries = std::min<int>(entriesOf(h), static_cast<int>(pts.size()));
    forEachContour(pts.data(), entries, [&](int begin, int end) {
        std::vector<platform::DcPoint>& c = contours.emplace_back();
        for (int i = begin; i < end; ++i)
            c.push_back({pts[i].x - h.left, pts[i].y - h.top});
    });
}

// The outline view of one font; it holds no data of its own.
class MusicOutlines : public platform::GlyphOutlines {
public:
    explicit MusicOutlines(const SvxFontManager& font) : font_(font) {}
    // Forwarding the font's serial lets a device that keeps outlines tell when it must read them
    // again.
    uint64_t Serial() const override { return font_.Serial(); }
    int Count() const override { return kPlacedGlyphs; }
    bool Contours(int id, std::vector<std::vector<platform::DcPoint>>& contours, int& width) const override
    {
        contours.clear();
        // Ellipse glyphs and ids out of range give false with the contours left empty.
        if (!font_.PlacedFromFont(id))
            return false;
        contoursOf(font_, id, contours);
        width = font_.Header(id).width;
        return true;
    }

private:
    const SvxFontManager& font_;
};

std::unique_ptr<platform::GlyphOutlines> outlinesOf(const SvxFontManager& font)
{
    return std::make_unique<MusicOutlines>(font);
}

} // namespace

bool SvxFontManager::PlacedFromFont(int id) const
{
    // Sheet cells are excluded by the range, because their box comes from CopyGlyph's cell
    // arithmetic and not from a glyph of their own.
    return id >= 0 && id < kPlacedGlyphs && !drawnAsEllipses(id);
}

const platform::GlyphOutlines& MusicGlyphOutlines(const SvxFontManager& font)
{
    return font.Outlines();
}

bool GlyphPlacementScale(const SvxFontManager& font, int id, int width, int height, int flip, double* sx, double* sy)
{
    // The same factors PutBMP uses, in double precision, refusing the glyphs PutBMP would skip as
    // well as those a device cannot keep.
    if (!font.PlacedFromFont(id))
        return false;
    const GlyphHeader& g = font.Header(id);
    if (g.count < 2 || g.width <= 0 || g.height <= 0)
        return false;
    *sx = static_cast<double>(width) / g.width;
    *sy = static_cast<double>(height) / g.height;
    if (flip)
        *sy = -*sy;
    return true;
}

void SlurBMP(const SvxFontManager& font, platform::DeviceContext* dc, int x1, int y1, int x2, int y2, int flip,
             platform::ColorRef color)
{
    if (!dc)
        return;
    GlyphCopy copy;
    const GlyphHeader* g = CopyGlyph(font, copy, 0, GLYPH_TIE);
    if (g->count < 2 || g->width <= 0 || g->height <= 0)
        return;
    // Only the length is scaled to x2 - x1; heights stay one design unit per device unit, flip
    // only changes their sign.
    const float sx = static_cast<float>(x2 - x1) / static_cast<float>(g->width);
    const float sy = flip ? -1.0f : 1.0f;
    const float rise = static_cast<float>(y2 - y1);
    platform::DcPoint work[kGlyphMaxEntries];

    const platform::Brush saved = selectSolidBrush(dc, color);
    dc->BeginPath();
    forEachContour(g->points, g->count + 1, [&](int begin, int end) {
        int n = 0;
        for (int i = begin; i < end; ++i) {
            const GlyphPoint& p = g->points[i];
            const float along = static_cast<float>(p.x - g->left);
            const int X = static_cast<int>(along * sx + static_cast<float>(x1));
            const int Y0 = static_cast<int>(static_cast<float>(p.y - g->top) * sy + static_cast<float>(y1));
            // The shear adds rise in proportion to the distance along the tie: with width 100 and
            // rise 30, a point 50 units along moves down by 15, the left end by 0 and the right
            // end by 30.
            const int Y = static_cast<int>(rise * along / static_cast<float>(g->width) + static_cast<float>(Y0));
            work[n++] = {X, Y};
        }
        dc->Polygon(work, n);
    });
    dc->EndPath();
    dc->FillPath();
    dc->SetBrush(saved);
}
