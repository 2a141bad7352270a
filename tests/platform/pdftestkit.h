// What the PDF device's tests share: whether a tool to render or read a
// page is installed, the face without a bold of its own, logical fonts of
// a few styles, and music glyphs given as polygons.
#pragma once

#include "platform/dc.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pdftest {

inline bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// ＭＳ 明朝 in CP932: a face without a bold of its own (bold is made of its
// regular glyphs).
inline constexpr char kMincho[] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";

struct Style {
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

inline platform::LogFont Font(const char* faceCp932, int height, int weight = 400, Style style = {})
{
    platform::LogFont f;
    f.height = height;
    f.weight = weight;
    f.italic = style.italic ? 1 : 0;
    f.underline = style.underline ? 1 : 0;
    f.strikeOut = style.strikeOut ? 1 : 0;
    f.setFace(faceCp932);
    return f;
}

// A set of music glyphs given as polygons: glyph i is `glyphs[i]`, its
// contours in units of its own box (y downward, filled even-odd) and the
// box's width.
class PolygonGlyphs : public platform::GlyphOutlines {
public:
    struct Glyph {
        std::vector<std::vector<platform::DcPoint>> contours;
        int width = 0;
    };
    PolygonGlyphs(uint64_t serial, std::vector<Glyph> glyphs) : serial_(serial), glyphs_(std::move(glyphs)) {}
    uint64_t Serial() const override { return serial_; }
    int Count() const override { return static_cast<int>(glyphs_.size()); }
    bool Contours(int id, std::vector<std::vector<platform::DcPoint>>& contours, int& width) const override
    {
        if (id < 0 || id >= Count())
            return false;
        contours = glyphs_[static_cast<size_t>(id)].contours;
        width = glyphs_[static_cast<size_t>(id)].width;
        return true;
    }

private:
    uint64_t serial_;
    std::vector<Glyph> glyphs_;
};

} // namespace pdftest
