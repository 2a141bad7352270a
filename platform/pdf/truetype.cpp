/*
 * Holds a TrueType font as its tables, reads glyph data out of them and writes subset font files
 * from them. FromFile splits a file's table directory into tables_ and hands them to FromTables,
 * whose load checks the tables every font needs and caches header values and the loca_ offsets
 * that glyphData uses for each later glyph lookup. Subset walks the requested glyphs, adds
 * composite components, copies each glyph or rebuilds it through OutlineOf, EmboldenOutline and
 * encodeOutline, then writes new glyf, loca, hmtx, head, hhea and maxp tables behind a fresh
 * directory. Every integer in the font is big-endian, read through u16/s16/u32 and written through
 * put16/push16/push32.
 */
#include "truetype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace platform::pdf {

namespace {

uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
int16_t s16(const uint8_t* p)
{
    // The same two bytes read as a signed value: 0xFFFF gives -1.
    return static_cast<int16_t>(u16(p));
}
uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
// Overwrites two bytes already in `b`; `at + 1` must be inside it.
void put16(std::vector<uint8_t>& b, size_t at, unsigned v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void push16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void push32(std::vector<uint8_t>& b, uint32_t v)
{
    push16(b, v >> 16);
    push16(b, v & 0xFFFF);
}

// Composite glyph component flags.
constexpr unsigned kArgsAreWords = 0x0001;
// Only one of these three transform forms is read, checked in this order; they add 2, 4 and 8
// bytes to a component record.
constexpr unsigned kHaveScale = 0x0008;
constexpr unsigned kMoreComponents = 0x0020;
constexpr unsigned kHaveXYScale = 0x0040;
constexpr unsigned kHaveTwoByTwo = 0x0080;

// Calls `each(offsetOfGlyphIndex)` for every component of the composite
// glyph `data` (offsets into it); false when the glyph is cut short.
template <typename Each> bool forEachComponent(const uint8_t* data, size_t size, Each each)
{
    // Skips the glyph header: a contour count (negative for a composite) and four box values, 10
    // bytes in all.
    size_t at = 10;
    for (;;) {
        // A record needs at least its flags and its glyph index before either is read.
        if (at + 4 > size)
            return false;
        const unsigned flags = u16(data + at);
        each(at + 2);
        // Flags and index take 4 bytes; the two arguments take 2 bytes each as words, else 1 each.
        // Flags 0x0021 (words, more to come) move `at` by 8.
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale)
            at += 2;
        else if (flags & kHaveXYScale)
            at += 4;
        else if (flags & kHaveTwoByTwo)
            at += 8;
        // The last record ends the walk; true only when it fits whole inside the glyph.
        if (!(flags & kMoreComponents))
            return at <= size;
    }
}

// Adds the table as big-endian 32-bit words, wrapping modulo 2^32; a short last word is padded
// with zeros, so a 6-byte table counts bytes 4 and 5 followed by two zero bytes.
uint32_t checksum(const std::vector<uint8_t>& t)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? t[i + k] : 0);
        sum += word;
    }
    return sum;
}

} // namespace

std::unique_ptr<TrueTypeFont> TrueTypeFont::FromFile(const std::vector<uint8_t>& file, std::string* why)
{
    auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return nullptr;
    };
    // 12 bytes: a 4-byte version, a 2-byte table count at offset 4 and three more 16-bit fields,
    // followed by 16-byte directory records (tag, checksum, offset, length).
    if (file.size() < 12)
        return refuse("not a font file");
    const uint32_t version = u32(file.data());
    if (version != 0x00010000 && version != 0x74727565 /* 'true' */)
        return refuse("not a TrueType font file");
    const unsigned count = u16(file.data() + 4);
    // Checks that all `count` directory records fit before any is read.
    if (12 + 16ull * count > file.size())
        return refuse("the font file is cut short");
    std::map<std::string, std::vector<uint8_t>> tables;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* rec = file.data() + 12 + 16 * i;
        const uint32_t offset = u32(rec + 8);
        const uint32_t length = u32(rec + 12);
        // Offset is checked first so `file.size() - offset` cannot wrap, and the length is
        // compared against that difference so the sum offset + length is never formed.
        if (offset > file.size() || length > file.size() - offset)
            return refuse("the font file is cut short");
        // The tag keeps all four bytes, a trailing space included; a tag repeated in the directory
        // replaces the earlier table.
        tables[std::string(reinterpret_cast<const char*>(rec), 4)] =
            std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
    }
    return FromTables(std::move(tables), why);
}

std::unique_ptr<TrueTypeFont> TrueTypeFont::FromTables(std::map<std::string, std::vector<uint8_t>> tables,
                                                       std::string* why, bool outlines)
{
    // `new` rather than make_unique: the constructor is private.
    std::unique_ptr<TrueTypeFont> font(new TrueTypeFont());
    font->tables_ = std::move(tables);
    if (!font->load(why, outlines))
        return nullptr;
    return font;
}

const std::vector<uint8_t>* TrueTypeFont::table(const char* tag) const
{
    auto it = tables_.find(tag);
    return it == tables_.end() ? nullptr : &it->second;
}

bool TrueTypeFont::load(std::string* why, bool outlines)
{
    auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    const auto* head = table("head");
    const auto* maxp = table("maxp");
    const auto* hhea = table("hhea");
    const auto* loca = table("loca");
    const auto* glyf = table("glyf");
    // Without `outlines`, 'glyf' and 'loca' are optional and their absence is handled below.
    if (outlines && (!glyf || !loca))
        return refuse("the font has no TrueType outlines");
    // The minimum sizes cover the furthest fields read: head up to offset 52, maxp's glyph count
    // at 4, hhea's metric count at 34.
    if (!head || head->size() < 54 || !maxp || maxp->size() < 6 || !hhea || hhea->size() < 36)
        return refuse("the font lacks a table every font has");
    unitsPerEm_ = u16(head->data() + 18);
    if (unitsPerEm_ < 16 || unitsPerEm_ > 16384)
        return refuse("the font's em is out of range");
    for (int i = 0; i < 4; ++i)
        bbox_[i] = s16(head->data() + 36 + 2 * i);
    // Nonzero means 32-bit offsets; zero means 16-bit entries that hold half the byte offset.
    const bool longOffsets = s16(head->data() + 50) != 0;
    glyphCount_ = u16(maxp->data() + 4);
    hMetrics_ = u16(hhea->data() + 34);
    ascender_ = s16(hhea->data() + 4);
    descender_ = s16(hhea->data() + 6);
    // One entry more than there are glyphs, so glyph g spans loca_[g] to loca_[g + 1].
    const size_t entries = static_cast<size_t>(glyphCount_) + 1;
    if (glyf && loca) {
        if (loca->size() < entries * (longOffsets ? 4 : 2))
            return refuse("the font's glyph index is cut short");
        loca_.resize(entries);
        for (size_t i = 0; i < entries; ++i)
            loca_[i] = longOffsets ? u32(loca->data() + 4 * i) : 2u * u16(loca->data() + 2 * i);
    } else {
        // All offsets equal, so glyphData finds every glyph empty.
        loca_.assign(entries, 0);
    }
    // The face's style as a font system reads it: from OS/2 where there is
    // one, else from the head's style bits.
    const auto* os2 = table("OS/2");
    // OS/2 version 0xFFFF is not read as a style; bit 5 of the selection word at offset 62 is
    // bold, bit 0 italic.
    if (os2 && os2->size() >= 64 && u16(os2->data()) != 0xFFFF) {
        const unsigned selection = u16(os2->data() + 62);
        bold_ = (selection & 0x20) != 0;
        italic_ = (selection & 0x01) != 0;
    } else {
        // Bit 0 of the head's style word is bold, bit 1 italic.
        const unsigned macStyle = u16(head->data() + 44);
        bold_ = (macStyle & 1) != 0;
        italic_ = (macStyle & 2) != 0;
    }
    return true;
}

int TrueTypeFont::AdvanceOf(int glyph) const
{
    const auto* hmtx = table("hmtx");
    if (!hmtx || glyph < 0 || glyph >= glyphCount_ || hMetrics_ <= 0)
        return 0;
    // hmtx holds hMetrics_ records of 4 bytes (advance, side bearing); glyphs past the last share
    // its advance. With hMetrics_ 3, glyph 10 reads record 2 at bytes 8 and 9.
    const size_t i = static_cast<size_t>(std::min(glyph, hMetrics_ - 1));
    if (4 * i + 2 > hmtx->size())
        return 0;
    return u16(hmtx->data() + 4 * i);
}

std::pair<const uint8_t*, size_t> TrueTypeFont::glyphData(int glyph) const
{
    if (glyph < 0 || glyph >= glyphCount_)
        return {nullptr, 0};
    const auto* glyf = table("glyf");
    const uint32_t from = loca_[glyph];
    const uint32_t to = loca_[glyph + 1];
    // Equal offsets mark an empty glyph; offsets that go backwards or past 'glyf' are treated the
    // same way.
    if (!glyf || to <= from || to > glyf->size())
        return {nullptr, 0};
    return {glyf->data() + from, to - from};
}

std::vector<int> TrueTypeFont::ComponentsOf(int glyph) const
{
    std::vector<int> parts;
    // Plain names, not a structured binding: clang before 16 lets no lambda
    // capture one.
    const auto bytes = glyphData(glyph);
    const uint8_t* const data = bytes.first;
    const size_t size = bytes.second;
    // A header shorter than 10 bytes, or a contour count of 0 or more, means the glyph has no
    // components.
    if (size < 10 || s16(data) >= 0)
        return parts;
    // A glyph cut short still yields the components found before the cut.
    forEachComponent(data, size, [&](size_t at) { parts.push_back(u16(data + at)); });
    return parts;
}

bool TrueTypeFont::OutlineOf(int glyph, GlyphOutline& outline) const
{
    const auto bytes = glyphData(glyph);
    const uint8_t* const data = bytes.first;
    const size_t size = bytes.second;
    // Only simple glyphs with at least one contour have an outline here.
    if (size < 10 || s16(data) <= 0)
        return false;
    const size_t contours = static_cast<size_t>(s16(data));
    size_t at = 10;
    // The contour end indexes and the 2-byte instruction length must fit.
    if (at + 2 * contours + 2 > size)
        return false;
    // From here on, a false return can leave `outline` partly filled.
    outline = GlyphOutline();
    for (int i = 0; i < 4; ++i)
        outline.box[i] = s16(data + 2 + 2 * i);
    int last = -1;
    for (size_t c = 0; c < contours; ++c, at += 2) {
        const int end = u16(data + at);
        // End indexes may not decrease; ends {3, 9} give contours of 4 and 6 points.
        if (end < last)
            return false;
        outline.contourEnds.push_back(end);
        last = end;
    }
    const size_t points = static_cast<size_t>(last) + 1;
    // A length running past the glyph is caught by the `at >= size` check in the flag loop.
    at += 2 + u16(data + at); // past the instructions
    std::vector<uint8_t> flags;
    flags.reserve(points);
    while (flags.size() < points) {
        if (at >= size)
            return false;
        const uint8_t flag = data[at++];
        flags.push_back(flag);
        // Bit 0x08 repeats the flag as many more times as the next byte says: 0x09 followed by 3
        // gives four 0x09 flags. Copies beyond the point count are dropped.
        if (flag & 0x08) {
            if (at >= size)
                return false;
            for (unsigned n = data[at++]; n > 0 && flags.size() < points; --n)
                flags.push_back(flag);
        }
    }
    outline.points.resize(points);
    // x coordinates, then y: each a change from the point before.
    for (int axis = 0; axis < 2; ++axis) {
        // With the short bit set, one byte of magnitude follows and the same bit gives its sign
        // (set is positive). Without it, the same bit means no change; otherwise a signed 16-bit
        // change follows.
        const uint8_t shortBit = axis == 0 ? 0x02 : 0x04;
        const uint8_t sameBit = axis == 0 ? 0x10 : 0x20;
        // Changes accumulate, so each stored coordinate is absolute.
        int value = 0;
        for (size_t i = 0; i < points; ++i) {
            if (flags[i] & shortBit) {
                if (at >= size)
                    return false;
                value += (flags[i] & sameBit) ? data[at] : -data[at];
                at += 1;
            } else if (!(flags[i] & sameBit)) {
                if (at + 2 > size)
                    return false;
                value += s16(data + at);
                at += 2;
            }
            (axis == 0 ? outline.points[i].x : outline.points[i].y) = value;
        }
    }
    for (size_t i = 0; i < points; ++i)
        outline.points[i].onCurve = (flags[i] & 0x01) != 0;
    return true;
}

namespace {

// A simple glyph's bytes for `outline`, without instructions; its box is
// the box of its points.
std::vector<uint8_t> encodeOutline(const GlyphOutline& outline)
{
    // The box is recomputed from the points; an outline with no points gets a box of zeros.
    std::vector<uint8_t> glyph;
    int box[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < outline.points.size(); ++i) {
        const auto& p = outline.points[i];
        if (i == 0 || p.x < box[0])
            box[0] = p.x;
        if (i == 0 || p.y < box[1])
            box[1] = p.y;
        if (i == 0 || p.x > box[2])
            box[2] = p.x;
        if (i == 0 || p.y > box[3])
            box[3] = p.y;
    }
    push16(glyph, static_cast<unsigned>(outline.contourEnds.size()));
    for (int v : box)
        push16(glyph, static_cast<unsigned>(v & 0xFFFF));
    for (int end : outline.contourEnds)
        push16(glyph, static_cast<unsigned>(end));
    push16(glyph, 0); // no instructions
    std::vector<uint8_t> flags, xs, ys;
    int px = 0;
    int py = 0;
    for (const auto& p : outline.points) {
        uint8_t flag = p.onCurve ? 0x01 : 0x00;
        // The inverse of OutlineOf's decoding. A zero change sets only the same bit and writes no
        // byte; within ±255 it writes one byte of magnitude, with the sign in the same bit;
        // otherwise it writes two bytes with both bits clear, so -300 becomes 0xFED4.
        auto put = [&](int delta, uint8_t shortBit, uint8_t sameBit, std::vector<uint8_t>& to) {
            if (delta == 0) {
                flag |= sameBit;
            } else if (delta > -256 && delta < 256) {
                flag |= shortBit;
                if (delta > 0)
                    flag |= sameBit;
                to.push_back(static_cast<uint8_t>(std::abs(delta)));
            } else {
                push16(to, static_cast<unsigned>(delta & 0xFFFF));
            }
        };
        put(p.x - px, 0x02, 0x10, xs);
        put(p.y - py, 0x04, 0x20, ys);
        px = p.x;
        py = p.y;
        flags.push_back(flag);
    }
    // Runs of one flag as the flag, "repeat" and how many more.
    for (size_t i = 0; i < flags.size();) {
        size_t n = 1;
        // A run stops at 256 flags because the count byte holds at most 255 more.
        while (i + n < flags.size() && flags[i + n] == flags[i] && n < 256)
            ++n;
        // A run of three or more becomes two bytes: five equal flags give flag|0x08 then 4. Runs
        // of one or two gain nothing from a count and are written out plainly.
        if (n > 2) {
            glyph.push_back(flags[i] | 0x08);
            glyph.push_back(static_cast<uint8_t>(n - 1));
        } else {
            glyph.insert(glyph.end(), n, flags[i]);
        }
        i += n;
    }
    // Layout: all flags, then every x change, then every y change.
    glyph.insert(glyph.end(), xs.begin(), xs.end());
    glyph.insert(glyph.end(), ys.begin(), ys.end());
    return glyph;
}

} // namespace

void EmboldenOutline(GlyphOutline& outline, double width)
{
    const double half = width / 2;
    const auto& pts = outline.points;
    // Which side is outside: the outer contours of a glyph run one way
    // round (clockwise in TrueType's faces), its holes the other; the sign
    // of the whole glyph's area says which way its outer ones run.
    double area = 0;
    size_t first = 0;
    for (int end : outline.contourEnds) {
        for (size_t i = first; i <= static_cast<size_t>(end); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[i == static_cast<size_t>(end) ? first : i + 1];
            // The shoelace sum over each contour, closing from its last point back to its first;
            // holes subtract from the outer contours.
            area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        first = static_cast<size_t>(end) + 1;
    }
    const double outward = area > 0 ? 1.0 : -1.0;
    // Points are moved into a copy so each point's neighbours are read at their unmoved places.
    std::vector<GlyphOutline::Point> moved = pts;
    first = 0;
    for (int endIndex : outline.contourEnds) {
        const size_t end = static_cast<size_t>(endIndex);
        const size_t n = end + 1 - first;
        // Indexes wrap modulo n inside the current contour.
        auto at = [&](size_t i) -> const GlyphOutline::Point& { return pts[first + i % n]; };
        for (size_t i = 0; i < n; ++i) {
            const auto& p = at(i);
            // The nearest other points before and after (points repeated
            // at one place have no direction of their own); a contour of
            // one place has none.
            auto here = [&p](const GlyphOutline::Point& q) { return q.x == p.x && q.y == p.y; };
            size_t back = 1;
            while (back < n && here(at(i + n - back)))
                ++back;
            // Every point of this contour sits at one place; it is left unmoved.
            if (back >= n)
                continue;
            size_t ahead = 1;
            // This always ends: the backward search found a point at another place.
            while (here(at(i + ahead)))
                ++ahead;
            const auto& before = at(i + n - back);
            const auto& after = at(i + ahead);
            double ax = p.x - before.x, ay = p.y - before.y;
            double bx = after.x - p.x, by = after.y - p.y;
            const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
            // Both lengths are nonzero since the neighbours lie elsewhere; a and b become unit
            // directions of the incoming and outgoing edges.
            ax /= la, ay /= la, bx /= lb, by /= lb;
            // The outward normals of the edges in and out, and the corner
            // where the edges moved out by `half` meet; at a sharp corner
            // no further out than twice `half`, at a turn back the point
            // goes on ahead by `half`.
            const double sx = outward * (ay + by);
            const double sy = outward * (-ax - bx);
            const double turn = 1 + ax * bx + ay * by; // 1 + cos of the turn
            double dx, dy;
            const double length = std::hypot(sx, sy);
            // The normals cancel where the contour reverses, so the point moves on along its
            // incoming direction.
            if (length < 1e-9) {
                dx = ax * half;
                dy = ay * half;
            } else if (turn < 0.5) {
                dx = sx / length * 2 * half;
                dy = sy / length * 2 * half;
            } else {
                // The meeting point of the two offset edges: on a straight edge |s| is 2 and turn
                // 2, a move of `half`; at a right angle |s| is √2 and turn 1, a move of half·√2.
                dx = sx * half / turn;
                dy = sy * half / turn;
            }
            // Rounds and holds each coordinate to the signed 16-bit range a glyph stores.
            auto clamp = [](double v) { return static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L)); };
            moved[first + i].x = clamp(p.x + dx);
            moved[first + i].y = clamp(p.y + dy);
        }
        first = end + 1;
    }
    outline.points = std::move(moved);
}

std::vector<uint8_t> TrueTypeFont::Subset(std::vector<int>& order, int emboldening) const
{
    // Every component joins the subset; components of components too
    // (the list grows while it is walked).
    std::unordered_map<int, int> newId;
    // Requested glyphs keep their positions; emplace keeps the first position of any repeated id.
    for (size_t i = 0; i < order.size(); ++i)
        newId.emplace(order[i], static_cast<int>(i));
    // order.size() is reread on each pass, so appended components are walked too; emplace succeeds
    // only for an id not yet numbered.
    for (size_t i = 0; i < order.size(); ++i)
        for (int part : ComponentsOf(order[i]))
            if (newId.emplace(part, static_cast<int>(order.size())).second)
                order.push_back(part);
    const size_t n = order.size();

    std::vector<uint8_t> glyf, loca, hmtx;
    const auto* oldHmtx = table("hmtx");
    for (size_t i = 0; i < n; ++i) {
        // 32-bit offsets throughout; head is set to long offsets below.
        push32(loca, static_cast<uint32_t>(glyf.size()));
        const auto bytes = glyphData(order[i]);
        const uint8_t* const data = bytes.first; // captured below
        const size_t size = bytes.second;
        // How far the left of the glyph moved, for its side bearing.
        int leftMoved = 0;
        GlyphOutline outline;
        // EmboldenOutline leaves outline.box as read, while encodeOutline writes the new box, so
        // the difference is the shift of the left edge: xMin from 100 to 88 gives -12, taken off
        // the side bearing.
        if (emboldening > 0 && OutlineOf(order[i], outline)) {
            EmboldenOutline(outline, emboldening);
            const std::vector<uint8_t> bold = encodeOutline(outline);
            leftMoved = s16(bold.data() + 2) - outline.box[0];
            glyf.insert(glyf.end(), bold.begin(), bold.end());
        } else if (size >= 10) {
            const size_t start = glyf.size();
            glyf.insert(glyf.end(), data, data + size);
            if (s16(data) < 0)
                forEachComponent(data, size, [&](size_t at) {
                    // Each component index is replaced by its new number; the first loop numbered
                    // every component this walk visits.
                    put16(glyf, start + at, static_cast<unsigned>(newId[u16(data + at)]));
                });
            if (emboldening > 0 && s16(data) < 0) {
                // Made of emboldened parts: its box grows as theirs do.
                const int grow = (emboldening + 1) / 2;
                for (int k = 0; k < 4; ++k)
                    put16(glyf, start + 2 + 2 * k,
                          static_cast<unsigned>((s16(data + 2 + 2 * k) + (k < 2 ? -grow : grow)) & 0xFFFF));
                leftMoved = -grow;
            }
        }
        // Each glyph is padded to 4 bytes, so every loca offset stays a multiple of 4.
        while (glyf.size() % 4)
            glyf.push_back(0);
        // Advance and left side bearing, as the font has them.
        int advance = AdvanceOf(order[i]);
        int lsb = 0;
        const int g = order[i];
        if (oldHmtx && g >= 0 && g < glyphCount_) {
            // The first hMetrics_ glyphs keep their bearing inside the 4-byte records; later
            // glyphs keep it in a 2-byte array after them. With hMetrics_ 3, glyph 5 is at 12 + 4
            // = 16.
            const size_t at = g < hMetrics_ ? 4u * g + 2 : 4u * hMetrics_ + 2u * (g - hMetrics_);
            if (at + 2 <= oldHmtx->size())
                lsb = s16(oldHmtx->data() + at);
        }
        // Every glyph gets a full record, matching the metric count of n written to hhea.
        push16(hmtx, static_cast<unsigned>(advance));
        push16(hmtx, static_cast<unsigned>((lsb + leftMoved) & 0xFFFF));
    }
    // The closing entry marks where the last glyph ends.
    push32(loca, static_cast<uint32_t>(glyf.size()));

    std::vector<uint8_t> head = *table("head");
    std::memset(head.data() + 8, 0, 4); // checksum adjustment: not kept
    put16(head, 50, 1);                  // long glyph offsets
    if (emboldening > 0) {
        const int grow = (emboldening + 1) / 2;
        for (int k = 0; k < 4; ++k)
            put16(head, 36 + 2 * k,
                  static_cast<unsigned>(std::clamp(bbox_[k] + (k < 2 ? -grow : grow), -32768, 32767) & 0xFFFF));
    }
    std::vector<uint8_t> hhea = *table("hhea");
    // Metric count: one full hmtx record per glyph.
    put16(hhea, 34, static_cast<unsigned>(n));
    std::vector<uint8_t> maxp = *table("maxp");
    // Glyph count of the subset.
    put16(maxp, 4, static_cast<unsigned>(n));

    // Only what a renderer needs to draw the glyphs: their outlines and
    // metrics (no character map: a PDF names glyphs by number).
    std::map<std::string, const std::vector<uint8_t>*> out{
        {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
    // OS/2 is carried over unchanged from the source font.
    if (const auto* os2 = table("OS/2"))
        out["OS/2"] = os2;

    std::vector<uint8_t> file;
    const unsigned count = static_cast<unsigned>(out.size());
    unsigned entrySelector = 0;
    // entrySelector is floor(log2(count)): 7 tables give 2, searchRange 16 << 2 = 64, and a last
    // field of 7 × 16 − 64 = 48.
    while ((2u << entrySelector) <= count)
        ++entrySelector;
    const unsigned searchRange = 16u << entrySelector;
    push32(file, 0x00010000);
    push16(file, count);
    push16(file, searchRange);
    push16(file, entrySelector);
    push16(file, count * 16 - searchRange);
    // Data starts past the 12-byte header and the directory; each table's offset is rounded up to
    // 4, so 54 bytes take 56.
    size_t offset = 12 + 16 * count;
    for (const auto& [tag, bytes] : out) {
        file.insert(file.end(), tag.begin(), tag.end());
        push32(file, checksum(*bytes));
        push32(file, static_cast<uint32_t>(offset));
        push32(file, static_cast<uint32_t>(bytes->size()));
        offset += (bytes->size() + 3) & ~size_t{3};
    }
    // The map is walked in the same tag order twice, so data lands at the offsets the directory
    // records.
    for (const auto& [tag, bytes] : out) {
        file.insert(file.end(), bytes->begin(), bytes->end());
        while (file.size() % 4)
            file.push_back(0);
    }
    return file;
}

} // namespace platform::pdf
