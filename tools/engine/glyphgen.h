// The music-font generator: turns the readable glyph source (engine/
// musicfont.txt) into the point tables of the built-in font.
//
// A glyph of the source is either a list of shapes (filled paths, ellipses,
// rectangles, strokes of a round or a broad pen along lines and Bézier
// curves, each of which may cut instead of add) or a list of raw contours.
// Shapes are painted into a fine raster of the glyph's box (their union, less
// what the cuts take away) and the raster's outlines are traced. Each outline
// becomes the polygon of whole-unit points near it that follows it best for
// its number of points, and the glyph's point count is split among its
// outlines where the points do the most good. Raw contours are taken as
// written.
//
// The source language is described at the top of engine/draw/musicfont.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glyphgen {

struct IntPoint {
    int x = 0;
    int y = 0;
    bool operator==(const IntPoint&) const = default;
};

// One finished glyph: its box and name as the source gives them, and its
// contours in sheet coordinates (without the closing entries).
struct Glyph {
    int id = 0;
    std::string name;  // UTF-8
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int count = 0;     // entries of the point list less one
    std::vector<std::vector<IntPoint>> contours;
    // For the report: how far the polygon is from the painted shape, in
    // percent of the painted area (0 for raw glyphs).
    double mismatchPercent = 0;
};

// Builds every glyph of the source text, by id. False with a message naming
// the line on any fault (unknown word, bad number, a count the contours
// cannot meet, a glyph id given twice, or, for the whole font, missing).
// With `wholeFont` false the source may give any of the ids, in its order.
bool Generate(const std::string& source, std::vector<Glyph>& glyphs, std::string& error, bool wholeFont = true);

// The C++ source of the built-in table (engine/draw/glyphtable.cpp).
std::string WriteTable(const std::vector<Glyph>& glyphs);

// The point list of a glyph as the font holds it: each contour followed by
// a closing entry (x = -1, y = -1); a glyph without contours is one closing
// entry.
std::vector<IntPoint> PointList(const Glyph& glyph);

} // namespace glyphgen
