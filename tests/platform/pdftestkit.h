// What the PDF device's tests share: whether a tool to render or read a
// page is installed, the face without a bold of its own, logical fonts of
// a few styles, and music glyphs given as polygons.
#pragma once

#include "platform/dc.h"
#include "platform/qt/pdfdc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

// Draws `scene` through the PDF device into a file at `path`, on pages of
// `layout` at `resolution` logical units an inch.
inline void DrawPdf(const std::string& path, const std::function<void(platform::DeviceContext&)>& scene,
                    const QPageLayout& layout, int resolution)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    {
        platform::PdfDeviceContext dc(fd, layout, resolution, "scene", "SCORVEX");
        scene(dc);
        std::string error;
        EXPECT_TRUE(dc.End(&error)) << error;
    }
    ::close(fd);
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

// Fills the glyphs `placed` of `glyphs` as the device places them
// (DeviceContext::FillGlyphs), or, where it does not place glyphs itself,
// as their polygons, each point scaled and rounded to a whole unit.
inline void PlaceGlyphs(platform::DeviceContext& dc, const platform::GlyphOutlines& glyphs, double sx, double sy,
                        const std::vector<platform::GlyphPlacement>& placed, platform::ColorRef color)
{
    using namespace platform;
    if (dc.FillGlyphs(glyphs, sx, sy, placed.data(), static_cast<int>(placed.size()), color))
        return;
    dc.SetPen(Pen{PenStyle::Null, 1, kBlack});
    dc.SetBrush(Brush{BrushStyle::Solid, color});
    dc.SetPolyFillMode(ALTERNATE);
    for (const GlyphPlacement& g : placed) {
        std::vector<std::vector<DcPoint>> contours;
        int width = 0;
        glyphs.Contours(g.id, contours, width);
        dc.BeginPath();
        for (const std::vector<DcPoint>& contour : contours) {
            std::vector<DcPoint> points;
            for (const DcPoint& p : contour)
                points.push_back({static_cast<int>(std::lround(g.x + p.x * sx)),
                                  static_cast<int>(std::lround(g.y + p.y * sy))});
            dc.Polygon(points);
        }
        dc.EndPath();
        dc.FillPath();
    }
}

} // namespace pdftest
