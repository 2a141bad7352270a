/*
 * Builds a complete TrueType font file in memory from glyph outlines given in page coordinates (y
 * growing downward), mapping the glyphs in order to code points from U+E000. Each glyph's contours
 * are reoriented by nesting depth and written as simple glyphs with 16-bit coordinate deltas,
 * while the same loop gathers the bounding boxes, advances and maxima the metric tables need. The
 * tables are then built with the big-endian Writer, sorted by tag and listed in a directory with
 * their checksums, and the head table's adjustment field is patched last to cover the whole file.
 * Any value that cannot be represented makes the build return an empty vector.
 */
#include "outlinefont.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// Appends big-endian integers and tags to a growing byte vector; put32At overwrites four bytes
// already written, so it needs at + 3 below the current size.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v >> 8);
        u8(v);
    }
    // Truncates to 16-bit two's complement: -1 becomes 0xFFFF. Values outside -32768..32767 wrap
    // without notice, which is why the glyph loop checks coordinates and deltas before writing
    // them.
    void s16(int v) { u16(static_cast<unsigned>(v) & 0xFFFF); }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void pad4()
    {
        while (bytes.size() % 4)
            u8(0);
    }
    void put32At(size_t at, uint32_t v)
    {
        bytes[at] = static_cast<uint8_t>(v >> 24);
        bytes[at + 1] = static_cast<uint8_t>(v >> 16);
        bytes[at + 2] = static_cast<uint8_t>(v >> 8);
        bytes[at + 3] = static_cast<uint8_t>(v);
    }
};

// Sums the range as big-endian 32-bit words modulo 2^32, zero-filling a short last word: the bytes
// 01 02 03 give 0x01020300. A table's sum is therefore the same with or without its padding.
uint32_t checksum(const std::vector<uint8_t>& b, size_t from, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (from + i + k < from + length ? b[from + i + k] : 0);
        sum += word;
    }
    return sum;
}

// Where a point lies against a closed polygon: inside (even-odd), outside,
// or on its boundary. Coordinates are doubled so that edge midpoints are
// whole numbers.
enum class Side { Inside, Outside, Boundary };

// px and py must already be doubled by the caller, like the vertices here; an empty polygon runs
// no iteration and comes out Outside.
Side sideOf(int64_t px, int64_t py, const std::vector<DcPoint>& poly)
{
    bool inside = false;
    const size_t n = poly.size();
    // j trails i by one, so the first pass takes the closing edge from the last vertex back to the
    // first.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const int64_t xi = 2 * int64_t{poly[i].x}, yi = 2 * int64_t{poly[i].y};
        const int64_t xj = 2 * int64_t{poly[j].x}, yj = 2 * int64_t{poly[j].y};
        // On the edge?
        const int64_t cross = (xj - xi) * (py - yi) - (yj - yi) * (px - xi);
        if (cross == 0 && std::min(xi, xj) <= px && px <= std::max(xi, xj) && std::min(yi, yj) <= py &&
            py <= std::max(yi, yj))
            return Side::Boundary;
        // The half-open test on y counts a vertex shared by two edges once and skips horizontal
        // edges; the ray runs toward larger x, so parity flips only when the point lies left of
        // the crossing.
        if ((yi > py) != (yj > py)) {
            // x of the edge at py, compared without division.
            const int64_t lhs = (px - xi) * (yj - yi);
            const int64_t rhs = (xj - xi) * (py - yi);
            // This is px < xi + (xj - xi)(py - yi)/(yj - yi) multiplied out, with the inequality
            // flipped when yj - yi is negative; doubled 16-bit coordinates keep the products well
            // within int64.
            if (yj > yi ? lhs < rhs : lhs > rhs)
                inside = !inside;
        }
    }
    return inside ? Side::Inside : Side::Outside;
}

// How many other contours enclose contour `c`.
int depthOf(const std::vector<std::vector<DcPoint>>& contours, size_t c)
{
    // Counts the contours of three or more points that contain this one. A contour lying wholly on
    // another's boundary stays Boundary and adds nothing.
    const std::vector<DcPoint>& me = contours[c];
    int depth = 0;
    for (size_t d = 0; d < contours.size(); ++d) {
        if (d == c || contours[d].size() < 3)
            continue;
        // The first point of ours (a vertex or an edge midpoint) that is
        // not on the other contour decides; contours that only touch share
        // a few vertices at most.
        Side side = Side::Boundary;
        for (size_t i = 0; i < me.size() && side == Side::Boundary; ++i) {
            const DcPoint a = me[i];
            const DcPoint b = me[(i + 1) % me.size()];
            // Vertices are doubled to match sideOf; the midpoint of a and b is just a + b in
            // doubled units, which separates contours that share every vertex but differ between
            // them.
            side = sideOf(2 * int64_t{a.x}, 2 * int64_t{a.y}, contours[d]);
            if (side == Side::Boundary)
                side = sideOf(int64_t{a.x} + b.x, int64_t{a.y} + b.y, contours[d]);
        }
        if (side == Side::Inside)
            ++depth;
    }
    return depth;
}

// Bounding box in font units, y upward; glyph 0 and glyphs without contours keep all zeros.
struct Box {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

} // namespace

// Shoelace sum without halving: the square (0,0),(1,0),(1,1),(0,1) gives 2 and runs clockwise on a
// y-down page, so positive means clockwise there.
int64_t TwiceSignedArea(const std::vector<DcPoint>& contour)
{
    int64_t sum = 0;
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i) {
        const DcPoint& a = contour[i];
        const DcPoint& b = contour[(i + 1) % n];
        sum += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
    }
    return sum;
}

std::vector<uint8_t> BuildOutlineFont(const std::string& familyName, const std::vector<OutlineGlyph>& glyphs,
                                      int unitsPerEm)
{
    // Index 0 is the empty .notdef, so user glyph g-1 becomes glyph g.
    const int numGlyphs = static_cast<int>(glyphs.size()) + 1;
    if (numGlyphs > 0x1000 || unitsPerEm < 16 || unitsPerEm > 16384)
        return {};

    // ---- glyf and loca; font units run upward, so y is negated.
    Writer glyf;
    // Each glyph appends its end offset, so glyph g spans loca[g] to loca[g+1]; a glyph without
    // contours repeats the previous offset and is empty.
    std::vector<uint32_t> loca{0, 0};  // .notdef is empty
    std::vector<Box> boxes(numGlyphs);
    std::vector<int> advances(numGlyphs, 0);
    Box fontBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    int maxPoints = 0, maxContours = 0, maxAdvance = 0;
    for (int g = 1; g < numGlyphs; ++g) {
        const OutlineGlyph& src = glyphs[g - 1];
        advances[g] = std::clamp(src.advance, 0, 0xFFFF);
        maxAdvance = std::max(maxAdvance, advances[g]);
        std::vector<std::vector<DcPoint>> contours;
        for (const auto& c : src.contours)
            if (c.size() >= 3)
                contours.push_back(c);
        size_t points = 0;
        for (const auto& c : contours)
            points += c.size();
        if (points > 0xFFFF || contours.size() > 0x7FFF)
            return {};
        // Coordinates a TrueType font can hold (y is negated); checked
        // before any arithmetic on them.
        for (const auto& c : contours)
            for (const DcPoint& p : c)
                if (p.x < -32768 || p.x > 32767 || p.y < -32767 || p.y > 32768)
                    return {};
        if (!contours.empty()) {
            // Even depths run clockwise on the page, odd depths the other way.
            for (size_t c = 0; c < contours.size(); ++c) {
                // A hole inside one outer contour has depth 1 and is made to run counterclockwise
                // on the page; an island inside that hole, at depth 2, runs clockwise again.
                const bool clockwise = TwiceSignedArea(contours[c]) > 0;
                if (clockwise != (depthOf(contours, c) % 2 == 0))
                    std::reverse(contours[c].begin(), contours[c].end());
            }
            Box b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
            for (const auto& c : contours)
                for (const DcPoint& p : c) {
                    b.xMin = std::min(b.xMin, p.x);
                    b.xMax = std::max(b.xMax, p.x);
                    b.yMin = std::min(b.yMin, -p.y);
                    b.yMax = std::max(b.yMax, -p.y);
                }
            boxes[g] = b;
            fontBox = {std::min(fontBox.xMin, b.xMin), std::min(fontBox.yMin, b.yMin), std::max(fontBox.xMax, b.xMax),
                       std::max(fontBox.yMax, b.yMax)};
            maxPoints = std::max(maxPoints, static_cast<int>(points));
            maxContours = std::max(maxContours, static_cast<int>(contours.size()));

            glyf.s16(static_cast<int>(contours.size()));
            glyf.s16(b.xMin);
            glyf.s16(b.yMin);
            glyf.s16(b.xMax);
            glyf.s16(b.yMax);
            // End-point indices are cumulative and zero-based: contours of 4 and 3 points give 3
            // and 6.
            int end = -1;
            for (const auto& c : contours) {
                end += static_cast<int>(c.size());
                glyf.u16(static_cast<unsigned>(end));
            }
            glyf.u16(0);  // no instructions
            // Every point on the curve, coordinates as 16-bit deltas.
            glyf.bytes.insert(glyf.bytes.end(), points, 0x01);
            // Deltas start from 0 and carry across contour boundaries. Two valid coordinates can
            // still differ by more than 16 bits, for example -30000 to 30000, which fails the
            // whole build.
            int last = 0;
            for (const auto& c : contours)
                for (const DcPoint& p : c) {
                    const int delta = p.x - last;
                    if (delta < -32768 || delta > 32767)
                        return {};
                    glyf.s16(delta);
                    last = p.x;
                }
            last = 0;
            for (const auto& c : contours)
                for (const DcPoint& p : c) {
                    const int delta = -p.y - last;
                    if (delta < -32768 || delta > 32767)
                        return {};
                    glyf.s16(delta);
                    last = -p.y;
                }
            glyf.pad4();
        }
        // Padding each glyph to four bytes keeps every offset aligned.
        loca.push_back(static_cast<uint32_t>(glyf.bytes.size()));
    }
    // With no outlines at all the box still holds its INT_MAX/INT_MIN seeds, which cannot go into
    // 16-bit fields, so it becomes zeros.
    if (fontBox.xMin > fontBox.xMax)
        fontBox = {};

    struct Table {
        const char* tag;
        std::vector<uint8_t> data;
    };
    std::vector<Table> tables;

    // ---- OS/2 (version 4): embedding allowed without restriction.
    {
        Writer w;
        w.u16(4);
        w.s16(maxAdvance / 2);
        w.u16(400);
        w.u16(5);
        w.u16(0);                 // fsType: installable embedding
        w.zeros(10 * 2);          // sub- and superscript, strikeout
        w.s16(0);                 // family class
        w.zeros(10);              // PANOSE
        w.zeros(16);              // Unicode ranges
        w.tag("NONE");
        w.u16(0x0040);            // regular
        // First and last mapped characters: with three user glyphs numGlyphs is 4 and the range is
        // U+E000 to U+E002.
        w.u16(0xE000);
        w.u16(0xE000 + numGlyphs - 2);
        w.s16(fontBox.yMax);
        w.s16(fontBox.yMin);
        w.s16(0);
        w.u16(static_cast<unsigned>(std::max(0, fontBox.yMax)));
        w.u16(static_cast<unsigned>(std::max(0, -fontBox.yMin)));
        w.u32(1);                 // Latin 1 code page, as fonts without text usually say
        w.u32(0);
        w.s16(0);
        w.s16(0);
        w.u16(0);
        w.u16(0x20);
        w.u16(0);
        tables.push_back({"OS/2", std::move(w.bytes)});
    }
    // ---- cmap: one format 4 subtable, U+E000.. to glyphs 1..
    {
        Writer sub;
        // Two segments: the glyph range and the closing 0xFFFF segment. The length 16 + 8 * 2 = 32
        // covers the fixed fields, the pad word and four arrays of two entries.
        const unsigned segCount = 2;
        sub.u16(4);
        sub.u16(16 + 8 * segCount);
        sub.u16(0);
        sub.u16(segCount * 2);
        sub.u16(4);  // search range: 2 * 2^floor(log2(2))
        sub.u16(1);
        sub.u16(0);
        sub.u16(0xE000 + numGlyphs - 2);  // end codes
        sub.u16(0xFFFF);
        sub.u16(0);
        sub.u16(0xE000);  // start codes
        sub.u16(0xFFFF);
        // Adding the delta modulo 65536 turns U+E000 into glyph 1 and each later code into the
        // next glyph; the final segment's delta of 1 sends 0xFFFF to glyph 0.
        sub.u16((1u - 0xE000u) & 0xFFFF);  // deltas
        sub.u16(1);
        sub.u16(0);  // range offsets
        sub.u16(0);
        Writer w;
        w.u16(0);
        w.u16(1);
        w.u16(3);
        w.u16(1);
        // The subtable starts after the 4-byte header and the single 8-byte encoding record.
        w.u32(12);
        w.bytes.insert(w.bytes.end(), sub.bytes.begin(), sub.bytes.end());
        tables.push_back({"cmap", std::move(w.bytes)});
    }
    tables.push_back({"glyf", std::move(glyf.bytes)});
    // ---- head
    {
        Writer w;
        w.u32(0x00010000);
        w.u32(0x00010000);
        w.u32(0);  // checksum adjustment, set at the end
        w.u32(0x5F0F3CF5);
        w.u16(0x000B);
        w.u16(static_cast<unsigned>(unitsPerEm));
        w.zeros(16);  // created, modified
        w.s16(fontBox.xMin);
        w.s16(fontBox.yMin);
        w.s16(fontBox.xMax);
        w.s16(fontBox.yMax);
        w.u16(0);
        w.u16(8);
        w.s16(2);
        w.s16(1);  // long loca offsets
        w.s16(0);
        tables.push_back({"head", std::move(w.bytes)});
    }
    // ---- hhea
    {
        Writer w;
        w.u32(0x00010000);
        w.s16(fontBox.yMax);
        w.s16(fontBox.yMin);
        w.s16(0);
        w.u16(static_cast<unsigned>(maxAdvance));
        w.s16(fontBox.xMin);
        w.s16(0);
        w.s16(fontBox.xMax);
        w.s16(1);
        w.s16(0);
        w.s16(0);
        w.zeros(8);
        w.s16(0);
        // A full advance and bearing pair for every glyph, matching the hmtx loop below.
        w.u16(static_cast<unsigned>(numGlyphs));
        tables.push_back({"hhea", std::move(w.bytes)});
    }
    // ---- hmtx
    {
        Writer w;
        for (int g = 0; g < numGlyphs; ++g) {
            w.u16(static_cast<unsigned>(advances[g]));
            w.s16(boxes[g].xMin);
        }
        tables.push_back({"hmtx", std::move(w.bytes)});
    }
    // ---- loca
    {
        Writer w;
        for (uint32_t offset : loca)
            w.u32(offset);
        tables.push_back({"loca", std::move(w.bytes)});
    }
    // ---- maxp (version 1.0)
    {
        Writer w;
        w.u32(0x00010000);
        w.u16(static_cast<unsigned>(numGlyphs));
        w.u16(static_cast<unsigned>(maxPoints));
        w.u16(static_cast<unsigned>(maxContours));
        w.u16(0);
        w.u16(0);
        w.u16(2);
        w.zeros(9 * 2);
        tables.push_back({"maxp", std::move(w.bytes)});
    }
    // ---- name: family, style, unique name, full name, PostScript name.
    {
        // The PostScript name keeps only printable ASCII outside the listed delimiters; if nothing
        // is left it falls back to "Outlines".
        std::string ps;
        for (char c : familyName)
            if (c > 0x20 && c < 0x7F && !std::strchr("[](){}<>/%", c))
                ps += c;
        if (ps.empty())
            ps = "Outlines";
        const std::string strings[] = {familyName, "Regular", familyName, familyName, ps};
        const unsigned ids[] = {1, 2, 3, 4, 6};
        Writer w;
        w.u16(0);
        w.u16(5);
        w.u16(6 + 5 * 12);
        Writer storage;
        for (int i = 0; i < 5; ++i) {
            w.u16(3);
            w.u16(1);
            w.u16(0x0409);
            w.u16(ids[i]);
            const size_t at = storage.bytes.size();
            for (unsigned char c : strings[i])
                storage.u16(c < 0x80 ? c : '?');
            // Strings are stored as UTF-16BE, one unit per byte, so each byte of a multibyte UTF-8
            // character becomes its own '?'; lengths and offsets count bytes, two per character.
            w.u16(static_cast<unsigned>(storage.bytes.size() - at));
            w.u16(static_cast<unsigned>(at));
        }
        w.bytes.insert(w.bytes.end(), storage.bytes.begin(), storage.bytes.end());
        tables.push_back({"name", std::move(w.bytes)});
    }
    // ---- post (version 3: no glyph names)
    {
        Writer w;
        w.u32(0x00030000);
        w.zeros(28);
        tables.push_back({"post", std::move(w.bytes)});
    }

    // ---- The file: directory, then the tables in tag order, each padded.
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return std::memcmp(a.tag, b.tag, 4) < 0; });
    Writer out;
    const unsigned count = static_cast<unsigned>(tables.size());
    // With the ten tables built here, power is 8 and log2 is 3, giving a search range of 128 and a
    // range shift of 32.
    unsigned power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    out.u32(0x00010000);
    out.u16(count);
    out.u16(power * 16);
    out.u16(log2);
    out.u16(count * 16 - power * 16);
    // Table data begins after the 12-byte header and one 16-byte record per table; each offset
    // then advances by the padded length, so every table starts on a four-byte boundary.
    size_t offset = 12 + 16 * count;
    size_t headAt = 0;
    for (const Table& t : tables) {
        out.tag(t.tag);
        out.u32(checksum(t.data, 0, t.data.size()));
        out.u32(static_cast<uint32_t>(offset));
        out.u32(static_cast<uint32_t>(t.data.size()));
        if (std::memcmp(t.tag, "head", 4) == 0)
            headAt = offset;
        offset += (t.data.size() + 3) / 4 * 4;
    }
    for (const Table& t : tables) {
        out.bytes.insert(out.bytes.end(), t.data.begin(), t.data.end());
        out.pad4();
    }
    // The head table's own checksum was taken while this field was still zero. The field at byte 8
    // of head is now set so that the sum of all the file's words comes to the constant.
    out.put32At(headAt + 8, 0xB1B0AFBAu - checksum(out.bytes, 0, out.bytes.size()));
    return out.bytes;
}

} // namespace platform
