// A TrueType font held as its tables, and the subsets of it that a PDF
// embeds: only the glyphs a document uses, renumbered from 0 in the order
// they were first used, with the components of composite glyphs kept; and,
// for a face without a bold of its own, its subsets emboldened: every
// outline grown on every side, placed with the regular face's advances.
//
// Units are the font's own (UnitsPerEm to an em). Glyph ids are the font's
// glyph indexes. Only outlines in 'glyf' are read; a font without them
// (outlines of another kind) is refused when it is made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::pdf {

// A simple glyph's outline as 'glyf' holds it: its points in font units (y
// upward), on the curve or control points of quadratic curves, contour by
// contour.
struct GlyphOutline {
    struct Point {
        int x = 0;
        int y = 0;
        bool onCurve = true;
        bool operator==(const Point&) const = default;
    };
    std::vector<Point> points;
    std::vector<int> contourEnds; // the index of each contour's last point
    int box[4] = {0, 0, 0, 0};    // xMin, yMin, xMax, yMax as the glyph's header has them
};

// Grows `outline` by `width` (font units): every contour moves out by half
// of it on every side, as a pen of that width stroked along the outline
// widens it, so the dark area grows and its holes shrink. A point moves to
// where its two edges meet once moved out; at a sharp corner no further
// than the width, and the tip of a contour that turns back on itself goes
// on ahead by half the width. The glyph's box is left as it was.
void EmboldenOutline(GlyphOutline& outline, double width);

class TrueTypeFont {
public:
    // From the bytes of a font file holding one font. Null, with a reason
    // in `why`, when the bytes are not such a font or it has no 'glyf'.
    static std::unique_ptr<TrueTypeFont> FromFile(const std::vector<uint8_t>& file, std::string* why = nullptr);
    // From its tables by tag ("head", "glyf", ...), as a font system hands
    // them out. Null with a reason as FromFile. Without `outlines` only the
    // metrics are read ('glyf' and 'loca' may be left out: the glyphs of
    // such a font's subsets are empty).
    static std::unique_ptr<TrueTypeFont> FromTables(std::map<std::string, std::vector<uint8_t>> tables,
                                                    std::string* why = nullptr, bool outlines = true);

    int GlyphCount() const { return glyphCount_; }
    int UnitsPerEm() const { return unitsPerEm_; }
    // The advance width of `glyph`; 0 for an id the font does not hold.
    int AdvanceOf(int glyph) const;
    // The face's own style (what it is, not what it was asked for).
    bool Bold() const { return bold_; }
    bool Italic() const { return italic_; }
    int Ascender() const { return ascender_; }
    int Descender() const { return descender_; } // below the baseline: negative
    // xMin, yMin, xMax, yMax of all glyphs.
    const int* BoundingBox() const { return bbox_; }
    // Whether the font holds its outlines ('glyf'), not only its metrics.
    bool HasOutlines() const { return table("glyf") && table("loca"); }
    // The glyphs a composite glyph is made of (empty for any other glyph).
    std::vector<int> ComponentsOf(int glyph) const;
    // The outline of a simple glyph; false for an empty, composite or
    // damaged glyph and for an id the font does not hold.
    bool OutlineOf(int glyph, GlyphOutline& outline) const;

    // A font file holding the glyphs `order` (ids of this font, no repeats)
    // as glyphs 0, 1, 2, ... in that order. Components of composite glyphs
    // that `order` lacks are appended to it, and the composites refer to
    // them by their new numbers. Ids the font does not hold become empty
    // glyphs.
    //
    // `emboldening` above 0 (font units): every simple glyph's outline is
    // grown by that width, half of it on every side (the dark area grows,
    // its holes shrink), as a pen of that width stroked along the outline
    // grows it; boxes grow alike, hinting instructions are dropped (they
    // fit the regular outlines only), composites are made of their
    // emboldened components, and advances stay the regular face's.
    std::vector<uint8_t> Subset(std::vector<int>& order, int emboldening = 0) const;

private:
    TrueTypeFont() = default;
    bool load(std::string* why, bool outlines);
    // The bytes of `glyph` in 'glyf' (empty for an empty glyph or a bad id).
    std::pair<const uint8_t*, size_t> glyphData(int glyph) const;
    const std::vector<uint8_t>* table(const char* tag) const;

    std::map<std::string, std::vector<uint8_t>> tables_;
    std::vector<uint32_t> loca_; // glyphCount_ + 1 offsets into 'glyf'
    int glyphCount_ = 0;
    int unitsPerEm_ = 1000;
    int hMetrics_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    int ascender_ = 0;
    int descender_ = 0;
    int bbox_[4] = {0, 0, 0, 0};
};

} // namespace platform::pdf
