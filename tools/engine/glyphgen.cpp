/*
 * Turns a text description of glyphs into integer outlines and writes them out as C++ tables. The
 * text is tokenized and parsed into per-glyph sources. Each source is either given raw contours
 * directly or built from shapes: the shapes are painted into a fine raster of the glyph's box, the
 * raster's borders are traced and smoothed, and for each outline a polygon of whole-unit points is
 * fitted. A dynamic program then splits the glyph's declared point count exactly among its
 * outlines. Generate runs this for every glyph, PointList flattens contours with {-1, -1}
 * terminators, and WriteTable emits the header and point arrays with running offsets.
 */
#include "glyphgen.h"

#include "platform/cp932.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace glyphgen {

namespace {

// Raster cells per design unit.
constexpr int kScale = 8;
// Glyph ids must lie in 0..kGlyphs-1, and a whole-font run needs every one of them.
constexpr int kGlyphs = 55;
// Bound on count + 1, which equals the glyph's PointList size (its points plus one terminator per
// contour, or a lone terminator).
constexpr int kMaxEntries = 250;

// A 2-D point or offset in doubles; + and * are enough for Bezier evaluation and for shifting by
// an origin.
struct Pt {
    double x = 0;
    double y = 0;
};
Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator*(Pt a, double k) { return {a.x * k, a.y * k}; }

// ---------------------------------------------------------------------------
// Source model

// One segment of a path: a line, a quadratic or a cubic curve to `to`, with
// the pen width at its end (strokes only).
struct Segment {
    char kind = 'L'; // 'L', 'Q', 'C'
    // c1 is read only for 'Q' and 'C', c2 only for 'C'; the width is linearly interpolated from
    // the previous point's width.
    Pt c1, c2, to;
    double width = 0;
};
// A pen-down run starting at `start`; `closed` makes the sampler append a line back to the start,
// with the start width.
struct SubPath {
    Pt start;
    double startWidth = 0;
    std::vector<Segment> segments;
    bool closed = false;
};

enum class ShapeKind { Fill, Ellipse, Rect, Stroke, Pen };

struct Shape {
    ShapeKind kind = ShapeKind::Fill;
    // A cut shape paints cleared cells, so it only removes what earlier shapes in the list have
    // set.
    bool cut = false;
    std::vector<SubPath> path;        // Fill, Stroke, Pen (sheet coordinates)
    Pt centre;                        // Ellipse
    double rx = 0, ry = 0, angle = 0; // Ellipse; Pen: nib width, height, angle
    Pt corner;                        // Rect: top-left; rx, ry = width, height
    int line = 0;
};

// One parsed glyph before building; shapes are already in sheet coordinates, while raw contours
// stay box-relative until build.
struct GlyphSource {
    int id = -1;
    std::string name;
    // Box in design units; count is the number of table entries minus one (see build).
    int left = 0, top = 0, width = 0, height = 0, count = 0;
    std::vector<Shape> shapes;
    std::vector<std::vector<IntPoint>> raw; // box-relative
    // Set by any contour; build then ignores the shapes entirely.
    bool isRaw = false;
    int line = 0;
};

struct GroupSource {
    std::vector<Shape> shapes;
};

// Every parse and build error carries the source line, and Generate passes the message on
// unchanged.
class SourceError : public std::runtime_error {
public:
    SourceError(int line, const std::string& what) : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// ---------------------------------------------------------------------------
// Tokens

struct Token {
    std::string text;
    // Quoted tokens are names; keyword and number checks reject them.
    bool quoted = false;
    int line = 0;
};

// Splits on whitespace and drops '#' comments up to the end of the line. A quoted string must
// close on the same line, and a quote or '#' ends an unquoted token, so `a"b"` gives two tokens.
// Line numbers advance only on '\n'.
std::vector<Token> tokenize(const std::string& src)
{
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#') {
            while (i < src.size() && src[i] != '\n')
                ++i;
        } else if (c == '"') {
            size_t end = src.find('"', i + 1);
            // A newline found before the closing quote means the string would span lines.
            if (end == std::string::npos || src.find('\n', i + 1) < end)
                throw SourceError(line, "a quoted name does not end on its line");
            out.push_back({src.substr(i + 1, end - i - 1), true, line});
            i = end + 1;
        } else {
            size_t start = i;
            while (i < src.size() && !std::isspace(static_cast<unsigned char>(src[i])) && src[i] != '#' &&
                   src[i] != '"')
                ++i;
            out.push_back({src.substr(start, i - start), false, line});
        }
    }
    return out;
}

// True when strtod consumes the whole text, so forms like 1e3 or -0.5 count as numbers, while
// "12px" does not.
bool isNumber(const Token& t)
{
    if (t.quoted || t.text.empty())
        return false;
    char* end = nullptr;
    std::strtod(t.text.c_str(), &end);
    return end && *end == '\0';
}

// Recursive-descent reader over the token list with cursor p_. Groups are stored as finished shape
// lists, so a group must be defined before any glyph that uses it.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    void parse(std::vector<GlyphSource>& glyphs)
    {
        while (!atEnd()) {
            const Token& k = next();
            if (k.text == "glyph")
                glyphs.push_back(parseGlyph(k.line));
            else if (k.text == "group")
                parseGroup(k.line);
            else
                throw SourceError(k.line, "expected \"glyph\" or \"group\", found \"" + k.text + "\"");
        }
    }

private:
    bool atEnd() const { return p_ >= t_.size(); }
    const Token& peek() const
    {
        static const Token none{"", false, 0};
        return atEnd() ? none : t_[p_];
    }
    const Token& next()
    {
        // Running out of tokens is reported at the last token's line.
        if (atEnd())
            throw SourceError(t_.empty() ? 0 : t_.back().line, "the source ends too early");
        return t_[p_++];
    }
    void expect(const char* word)
    {
        const Token& k = next();
        if (k.quoted || k.text != word)
            throw SourceError(k.line, std::string("expected \"") + word + "\", found \"" + k.text + "\"");
    }
    double number()
    {
        const Token& k = next();
        if (!isNumber(k))
            throw SourceError(k.line, "expected a number, found \"" + k.text + "\"");
        return std::strtod(k.text.c_str(), nullptr);
    }
    int integer()
    {
        const Token& k = next();
        // Rejects '.', 'e' and 'E', so "2.0" and "1e2" fail here even though they are numbers.
        if (!isNumber(k) || k.text.find_first_of(".eE") != std::string::npos)
            throw SourceError(k.line, "expected a whole number, found \"" + k.text + "\"");
        return std::atoi(k.text.c_str());
    }
    std::string word()
    {
        const Token& k = next();
        // Numbers count as non-names here, so a name must not look like anything strtod reads
        // fully.
        if (k.quoted || isNumber(k))
            throw SourceError(k.line, "expected a name, found \"" + k.text + "\"");
        return k.text;
    }

    // Grammar: glyph <id> "<name>" box <left> <top> <width> <height> count <n>, then a body up to
    // "end". Box and count limits are checked later, in build.
    GlyphSource parseGlyph(int line)
    {
        GlyphSource g;
        g.line = line;
        g.id = integer();
        const Token& name = next();
        if (!name.quoted)
            throw SourceError(name.line, "expected the glyph's name in quotes");
        g.name = name.text;
        expect("box");
        g.left = integer();
        g.top = integer();
        g.width = integer();
        g.height = integer();
        expect("count");
        g.count = integer();
        // Body coordinates are offset by the box's top-left corner, so a glyph's shapes are
        // written relative to its own box.
        parseBody(Pt{double(g.left), double(g.top)}, g.shapes, &g);
        return g;
    }

    // Grammar: group <name> at <x> <y>, then a body. Passing a null glyph makes the body refuse
    // raw contours.
    void parseGroup(int line)
    {
        std::string name = word();
        expect("at");
        Pt at{number(), number()};
        GroupSource group;
        parseBody(at, group.shapes, nullptr);
        // Checked after the body has been read, so the error names the group's own line.
        if (groups_.count(name))
            throw SourceError(line, "group \"" + name + "\" is defined twice");
        groups_[name] = std::move(group);
    }

    // Shapes until "end"; coordinates are relative to `origin`.
    void parseBody(Pt origin, std::vector<Shape>& shapes, GlyphSource* glyph)
    {
        for (;;) {
            const Token& k = next();
            if (k.text == "end")
                return;
            // The group's shapes were fixed in sheet coordinates by its own `at`; they are
            // appended unchanged and do not move with the using glyph's box.
            if (k.text == "use") {
                const Token& n = next();
                auto it = groups_.find(n.text);
                if (it == groups_.end())
                    throw SourceError(n.line, "no group \"" + n.text + "\" is defined before this line");
                shapes.insert(shapes.end(), it->second.shapes.begin(), it->second.shapes.end());
                continue;
            }
            // A contour reads integer pairs for as long as a number follows; it may be empty, and
            // one contour switches the whole glyph to raw mode.
            if (k.text == "contour") {
                if (!glyph)
                    throw SourceError(k.line, "raw contours belong to a glyph, not to a group");
                glyph->isRaw = true;
                std::vector<IntPoint> c;
                // A trailing lone number makes the second integer() throw, because the next token
                // is not a number.
                while (isNumber(peek())) {
                    int x = integer();
                    int y = integer();
                    c.push_back({x, y});
                }
                glyph->raw.push_back(std::move(c));
                continue;
            }
            Shape s;
            s.line = k.line;
            std::string kw = k.text;
            // "cut" only prefixes the shape word that follows it.
            if (kw == "cut") {
                s.cut = true;
                kw = word();
            }
            if (kw == "ellipse") {
                s.kind = ShapeKind::Ellipse;
                s.centre = Pt{number(), number()} + origin;
                s.rx = number();
                s.ry = number();
                // The rotation is optional and is taken only when another number follows; it
                // defaults to 0.
                if (isNumber(peek()))
                    s.angle = number();
                if (s.rx <= 0 || s.ry <= 0)
                    throw SourceError(k.line, "an ellipse needs two radii above 0");
            } else if (kw == "circle") {
                s.kind = ShapeKind::Ellipse;
                s.centre = Pt{number(), number()} + origin;
                s.rx = s.ry = number();
                if (s.rx <= 0)
                    throw SourceError(k.line, "a circle needs a radius above 0");
            } else if (kw == "rect") {
                s.kind = ShapeKind::Rect;
                s.corner = Pt{number(), number()} + origin;
                s.rx = number();
                s.ry = number();
            } else if (kw == "fill") {
                s.kind = ShapeKind::Fill;
                s.path = parsePath(origin, false);
            } else if (kw == "stroke") {
                s.kind = ShapeKind::Stroke;
                s.path = parsePath(origin, true);
            } else if (kw == "pen") {
                // A pen takes the nib's full width, height and rotation, then a path without
                // widths.
                s.kind = ShapeKind::Pen;
                s.rx = number();
                s.ry = number();
                s.angle = number();
                s.path = parsePath(origin, false);
            } else {
                throw SourceError(k.line, "unknown word \"" + kw + "\"");
            }
            shapes.push_back(std::move(s));
        }
    }

    // Path operators: M x y, L x y, Q cx cy x y, C c1x c1y c2x c2y x y, Z;
    // strokes give a width after every point on the curve. An operator may
    // repeat without its letter (M repeats as L).
    std::vector<SubPath> parsePath(Pt origin, bool widths)
    {
        std::vector<SubPath> out;
        // op is the current operator; bare numbers repeat it, and 0 means no operator is active.
        char op = 0;
        auto point = [&]() { return Pt{number(), number()} + origin; };
        for (;;) {
            const Token& k = peek();
            char letter = 0;
            if (!k.quoted && k.text.size() == 1 && std::strchr("MLQCZ", k.text[0]))
                letter = k.text[0];
            // The path ends at the first token that is neither an operator letter nor a number
            // continuing an active operator, for example "end" or the next shape word.
            if (!letter && !(isNumber(k) && op))
                break;
            if (letter) {
                next();
                op = letter;
            }
            // Taken before point() reads further tokens, so errors point at the operator's line.
            const int line = k.line;
            if (op == 'M') {
                SubPath sp;
                sp.start = point();
                if (widths)
                    sp.startWidth = number();
                out.push_back(sp);
                // Numbers after an M's point continue as line segments.
                op = 'L';
                continue;
            }
            if (out.empty())
                throw SourceError(line, "a path must begin with M");
            SubPath& sp = out.back();
            if (op == 'Z') {
                sp.closed = true;
                // After Z, bare numbers end the path; only a new letter continues it.
                op = 0;
                continue;
            }
            Segment seg;
            seg.kind = op;
            if (op == 'Q') {
                seg.c1 = point();
            } else if (op == 'C') {
                seg.c1 = point();
                seg.c2 = point();
            }
            seg.to = point();
            if (widths)
                seg.width = number();
            sp.segments.push_back(seg);
        }
        // Reached when the very first token is not an operator letter.
        if (out.empty())
            throw SourceError(peek().line, "a path is empty");
        return out;
    }

    std::vector<Token> t_;
    size_t p_ = 0;
    std::map<std::string, GroupSource> groups_;
};

// ---------------------------------------------------------------------------
// Curves

Pt evalSegment(Pt from, const Segment& s, double t)
{
    // Bernstein form of the quadratic and cubic Bezier; t=0 gives `from` and t=1 gives `to`. Any
    // other kind is a straight line.
    const double u = 1 - t;
    switch (s.kind) {
    case 'Q':
        return from * (u * u) + s.c1 * (2 * u * t) + s.to * (t * t);
    case 'C':
        return from * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.to * (t * t * t);
    default:
        return from * u + s.to * t;
    }
}

// Points along a sub-path with the width at each, finely enough that
// neighbours lie at most `step` apart.
struct Sample {
    Pt p;
    double w;
};
// Each segment contributes samples at t = 1/n .. 1, so its end point is emitted once and the next
// segment does not repeat it.
std::vector<Sample> sampleSubPath(const SubPath& sp, double step)
{
    std::vector<Sample> out;
    out.push_back({sp.start, sp.startWidth});
    Pt from = sp.start;
    double w0 = sp.startWidth;
    std::vector<Segment> segs = sp.segments;
    // Closing adds a straight segment back to the start, so a closed stroke's last samples reach
    // the first point.
    if (sp.closed) {
        Segment back;
        back.kind = 'L';
        back.to = sp.start;
        back.width = sp.startWidth;
        segs.push_back(back);
    }
    for (const Segment& s : segs) {
        // A generous estimate of the length decides the number of steps.
        double len = std::hypot(s.to.x - from.x, s.to.y - from.y);
        if (s.kind == 'Q')
            len = std::hypot(s.c1.x - from.x, s.c1.y - from.y) + std::hypot(s.to.x - s.c1.x, s.to.y - s.c1.y);
        if (s.kind == 'C')
            len = std::hypot(s.c1.x - from.x, s.c1.y - from.y) + std::hypot(s.c2.x - s.c1.x, s.c2.y - s.c1.y) +
                  std::hypot(s.to.x - s.c2.x, s.to.y - s.c2.y);
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            out.push_back({evalSegment(from, s, t), w0 + (s.width - w0) * t});
        }
        from = s.to;
        w0 = s.width;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Raster of one glyph's box

class Mask {
public:
    // One byte per raster cell, kScale cells per design unit, with the box's top-left corner at
    // raster (0, 0); cell (i, j) has its centre at (i + 0.5, j + 0.5).
    Mask(int left, int top, int width, int height)
        : left_(left), top_(top), w_(width * kScale), h_(height * kScale), px_(static_cast<size_t>(w_) * h_, 0)
    {
    }
    int w() const { return w_; }
    int h() const { return h_; }
    bool at(int i, int j) const
    {
        // Cells outside the raster read as empty, which is what lets trace emit border edges at
        // the box's sides.
        return i >= 0 && j >= 0 && i < w_ && j < h_ && px_[static_cast<size_t>(j) * w_ + i];
    }
    // No bounds check here; every caller clips to 0..w-1 and 0..h-1 first.
    void set(int i, int j, bool v) { px_[static_cast<size_t>(j) * w_ + i] = v ? 1 : 0; }
    long long area() const { return std::count(px_.begin(), px_.end(), 1); }

    // Sheet coordinates to raster units.
    double rx(double x) const { return (x - left_) * kScale; }
    double ry(double y) const { return (y - top_) * kScale; }

    // Nonzero fill of closed polygons (sheet coordinates).
    void fillPolygons(const std::vector<std::vector<Pt>>& polys, bool value)
    {
        struct Cross {
            double x;
            int dir;
        };
        std::vector<Cross> xs;
        for (int j = 0; j < h_; ++j) {
            // Each row is sampled at its cell centre, so a cell is inside when its centre is.
            const double yc = j + 0.5;
            xs.clear();
            for (const auto& poly : polys) {
                for (size_t k = 0; k < poly.size(); ++k) {
                    const Pt a{rx(poly[k].x), ry(poly[k].y)};
                    const Pt& b0 = poly[(k + 1) % poly.size()];
                    const Pt b{rx(b0.x), ry(b0.y)};
                    // Half-open test: a vertex exactly on yc counts for only one of its two edges,
                    // and horizontal edges never count.
                    if ((a.y <= yc) == (b.y <= yc))
                        continue;
                    const double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
                    // Downward edges add 1 and upward edges subtract 1. Same-direction sub-paths
                    // therefore unite, and opposite-direction ones cut holes.
                    xs.push_back({x, b.y > a.y ? 1 : -1});
                }
            }
            std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
            int winding = 0;
            // The span between crossing k and crossing k+1 is inside when the running winding
            // after crossing k is nonzero.
            for (size_t k = 0; k + 1 < xs.size(); ++k) {
                winding += xs[k].dir;
                if (winding == 0)
                    continue;
                // Cells whose centres lie in [x_k, x_k+1): for x_k = 2.3 and x_k+1 = 5.5, i0 =
                // ceil(1.8) = 2 and i1 = ceil(5.0) = 5, giving cells 2, 3 and 4.
                const int i0 = std::max(0, static_cast<int>(std::ceil(xs[k].x - 0.5)));
                const int i1 = std::min(w_, static_cast<int>(std::ceil(xs[k + 1].x - 0.5)));
                for (int i = i0; i < i1; ++i)
                    set(i, j, value);
            }
        }
    }

    // A filled ellipse, rotated counter-clockwise as seen by `angle` degrees.
    void fillEllipse(Pt c, double ra, double rb, double angle, bool value)
    {
        // A sign-flipped rotation into the ellipse's own frame; because raster y runs downward, a
        // positive angle turns the ellipse counter-clockwise on screen.
        const double a = angle * std::numbers::pi / 180.0;
        const double cs = std::cos(a), sn = std::sin(a);
        const double cx = rx(c.x), cy = ry(c.y);
        const double A = ra * kScale, B = rb * kScale;
        // A square of the larger radius plus one cell, clipped to the raster, encloses every cell
        // centre that can fall inside.
        const double reach = std::max(A, B) + 1;
        const int i0 = std::max(0, static_cast<int>(std::floor(cx - reach)));
        const int i1 = std::min(w_ - 1, static_cast<int>(std::ceil(cx + reach)));
        const int j0 = std::max(0, static_cast<int>(std::floor(cy - reach)));
        const int j1 = std::min(h_ - 1, static_cast<int>(std::ceil(cy + reach)));
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                const double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
                const double u = dx * cs - dy * sn;
                const double v = dx * sn + dy * cs;
                // A cell is set when its centre satisfies (u/A)^2 + (v/B)^2 <= 1; a radius of 0.5
                // units spans 4 cells.
                if ((u / A) * (u / A) + (v / B) * (v / B) <= 1.0)
                    set(i, j, value);
            }
        }
    }

private:
    int left_, top_;
    int w_, h_;
    std::vector<uint8_t> px_;
};

// Fill paths are sampled every 0.2 units and treated as closed whether or not they end with Z,
// because fillPolygons wraps the last point to the first.
std::vector<std::vector<Pt>> flatten(const std::vector<SubPath>& path)
{
    std::vector<std::vector<Pt>> polys;
    for (const SubPath& sp : path) {
        std::vector<Pt> poly;
        for (const Sample& s : sampleSubPath(sp, 0.2))
            poly.push_back(s.p);
        // A sub-path with fewer than three samples, such as a lone M, encloses nothing and is
        // dropped.
        if (poly.size() >= 3)
            polys.push_back(std::move(poly));
    }
    return polys;
}

// Shapes are painted in source order, so a later cut clears earlier fills and a later fill
// restores cells.
void paint(Mask& m, const Shape& s)
{
    const bool v = !s.cut;
    switch (s.kind) {
    case ShapeKind::Fill:
        m.fillPolygons(flatten(s.path), v);
        break;
    case ShapeKind::Rect:
        m.fillPolygons({{s.corner, {s.corner.x + s.rx, s.corner.y}, {s.corner.x + s.rx, s.corner.y + s.ry},
                         {s.corner.x, s.corner.y + s.ry}}},
                       v);
        break;
    case ShapeKind::Ellipse:
        m.fillEllipse(s.centre, s.rx, s.ry, s.angle, v);
        break;
    case ShapeKind::Stroke:
        // A stroke becomes overlapping disks whose diameter is the interpolated width, placed
        // every 0.15 units or less; samples of width 0 or less paint nothing.
        for (const SubPath& sp : s.path)
            for (const Sample& p : sampleSubPath(sp, 0.15))
                if (p.w > 0)
                    m.fillEllipse(p.p, p.w / 2, p.w / 2, 0, v);
        break;
    case ShapeKind::Pen:
        // A pen stamps the same rotated nib ellipse at every sample; the nib is given as full
        // width and height, so both are halved here.
        for (const SubPath& sp : s.path)
            for (const Sample& p : sampleSubPath(sp, 0.15))
                m.fillEllipse(p.p, s.rx / 2, s.ry / 2, s.angle, v);
        break;
    }
}

// ---------------------------------------------------------------------------
// Tracing the raster's outlines

// Closed loops along the cell edges, each cell kept on the right of the walk
// (outer outlines run clockwise as seen, holes counter-clockwise), in raster
// units.
std::vector<std::vector<Pt>> trace(const Mask& m)
{
    // One unit cell side lying on the border between a set cell and an unset one, directed from
    // (x0, y0) to (x1, y1).
    struct Edge {
        int x0, y0, x1, y1;
        bool used = false;
    };
    std::vector<Edge> edges;
    const int W = m.w(), H = m.h();
    // Vertices run from 0 to W in x, hence W + 1 columns in the key.
    auto key = [W](int x, int y) { return static_cast<long long>(y) * (W + 1) + x; };
    std::map<long long, std::vector<int>> from;
    auto add = [&](int x0, int y0, int x1, int y1) {
        from[key(x0, y0)].push_back(static_cast<int>(edges.size()));
        edges.push_back({x0, y0, x1, y1});
    };
    // Each exposed side of a set cell becomes an edge: top left-to-right, right downward, bottom
    // right-to-left and left upward. In y-down coordinates this keeps the cell on the walker's
    // right.
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
            if (!m.at(i, j))
                continue;
            if (!m.at(i, j - 1))
                add(i, j, i + 1, j);
            if (!m.at(i + 1, j))
                add(i + 1, j, i + 1, j + 1);
            if (!m.at(i, j + 1))
                add(i + 1, j + 1, i, j + 1);
            if (!m.at(i - 1, j))
                add(i, j + 1, i, j);
        }
    }
    std::vector<std::vector<Pt>> loops;
    for (size_t e0 = 0; e0 < edges.size(); ++e0) {
        if (edges[e0].used)
            continue;
        std::vector<Pt> loop;
        int e = static_cast<int>(e0);
        // Each edge is walked once; a walk ends when it reaches an edge already taken, normally
        // its own first edge, which closes the loop.
        while (!edges[e].used) {
            Edge& ed = edges[e];
            ed.used = true;
            loop.push_back({double(ed.x0), double(ed.y0)});
            const auto& outs = from[key(ed.x1, ed.y1)];
            const int dx = ed.x1 - ed.x0, dy = ed.y1 - ed.y0;
            int pick = -1;
            // At a corner where two cells touch only diagonally, turn right:
            // such cells belong to different outlines.
            for (int cand : outs) {
                if (edges[cand].used)
                    continue;
                const int ex = edges[cand].x1 - edges[cand].x0, ey = edges[cand].y1 - edges[cand].y0;
                // The direction (dx, dy) turned right in y-down coordinates is (-dy, dx); for
                // example, moving right (1, 0) and then down (0, 1). Otherwise the first unused
                // edge is taken.
                if (ex == -dy && ey == dx) {
                    pick = cand;
                    break;
                }
                if (pick < 0)
                    pick = cand;
            }
            // No unused edge leaves this vertex, so the walk stops with what it has.
            if (pick < 0)
                break;
            e = pick;
        }
        // A closed loop around a single cell already has four corners, so shorter walks are
        // discarded.
        if (loop.size() >= 4)
            loops.push_back(std::move(loop));
    }
    return loops;
}

// Shoelace formula; build uses only its magnitude, so the orientation of the loop does not matter.
double signedArea(const std::vector<Pt>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& u = p[i];
        const Pt& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// The staircase made smooth: the middle of every cell edge, then a light
// average with the neighbours; converted to design units of the box.
std::vector<Pt> smooth(const std::vector<Pt>& loop)
{
    // For a single set cell with corners (0,0), (1,0), (1,1), (0,1), the midpoints are (0.5,0),
    // (1,0.5), (0.5,1), (0,0.5). The first output point is ((0,0.5) + 2(0.5,0) + (1,0.5)) / 4 / 8
    // = (0.0625, 0.03125) in box units.
    const size_t n = loop.size();
    std::vector<Pt> mid(n);
    for (size_t i = 0; i < n; ++i)
        mid[i] = (loop[i] + loop[(i + 1) % n]) * 0.5;
    std::vector<Pt> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (mid[(i + n - 1) % n] + mid[i] * 2 + mid[(i + 1) % n]) * (0.25 / kScale);
    return out;
}

// ---------------------------------------------------------------------------
// Choosing the points: for each outline, the polygon of n whole-unit points
// lying near it that follows it best (least squared distance of the outline
// from the polygon's edges, summed along the outline), for every n; then the
// split of the glyph's point count among its outlines with the least total.

constexpr double kInf = 1e300;
// Weight of an edge that leaves the outline's course (see LoopFit::edgeError).
constexpr double kCourse = 2.0;

// A candidate polygon vertex: a whole-unit point tied to the outline sample it lies nearest to.
struct Entry {
    IntPoint p;
    int k;        // the outline sample the point lies at
};

// Fits polygons of whole-unit points to one smoothed outline. The constructor builds weighted
// prefix sums and the candidate entries, solve(most) fills best_ and poly_ for every vertex count,
// and best and polygon read the results; they are meaningful only after solve.
class LoopFit {
public:
    LoopFit(const std::vector<Pt>& samples, int width, int height) : n_(static_cast<int>(samples.size()))
    {
        // Samples twice round, so that an edge may run past the start.
        s_.reserve(2 * n_ + 1);
        // s_ holds 2n + 1 samples, so any index range k0..k1 with k0 < n and k1 < 2n can be summed
        // without wrapping.
        for (int r = 0; r < 2; ++r)
            s_.insert(s_.end(), samples.begin(), samples.end());
        s_.push_back(samples[0]);
        const int m = static_cast<int>(s_.size());
        P_.assign(m + 1, Sums{});
        // Each sample is weighted by half the distance between its neighbours, roughly the stretch
        // of outline it stands for. P_[k] holds the sums over samples 0..k-1, so any range is a
        // difference of two entries.
        for (int k = 0; k < m; ++k) {
            const Pt& a = s_[(k + m - 1) % m];
            const Pt& b = s_[(k + 1) % m];
            const double w = std::hypot(b.x - a.x, b.y - a.y) / 2;
            const Pt& p = s_[k];
            Sums t = P_[k];
            t.w += w;
            t.x += w * p.x;
            t.y += w * p.y;
            t.xx += w * p.x * p.x;
            t.yy += w * p.y * p.y;
            t.xy += w * p.x * p.y;
            P_[k + 1] = t;
        }
        // The weight of exactly one round, which approximates the outline's perimeter in design
        // units.
        length_ = P_[n_].w;
        // Whole-unit points near the outline, each at the sample it is
        // nearest to along every stretch of the outline that passes it.
        const double reach = 0.8;
        // Indexed by lattice point over the inclusive range [0, width] x [0, height]; points
        // outside the box are never candidates.
        std::vector<std::vector<std::pair<int, double>>> near(static_cast<size_t>(width + 1) * (height + 1));
        for (int k = 0; k < n_; ++k) {
            const Pt& p = s_[k];
            for (int y = static_cast<int>(std::ceil(p.y - reach)); y <= static_cast<int>(std::floor(p.y + reach)); ++y)
                for (int x = static_cast<int>(std::ceil(p.x - reach)); x <= static_cast<int>(std::floor(p.x + reach));
                     ++x) {
                    if (x < 0 || y < 0 || x > width || y > height)
                        continue;
                    const double d = std::hypot(p.x - x, p.y - y);
                    if (d <= reach)
                        near[static_cast<size_t>(y) * (width + 1) + x].push_back({k, d});
                }
        }
        // Hits on one lattice point that lie more than `gap` samples apart belong to separate
        // passes of the outline, such as the two sides of a thin stroke.
        const int gap = std::max(8, n_ / 16);
        for (size_t cell = 0; cell < near.size(); ++cell) {
            auto& hits = near[cell];
            if (hits.empty())
                continue;
            const IntPoint pt{static_cast<int>(cell % (width + 1)), static_cast<int>(cell / (width + 1))};
            std::sort(hits.begin(), hits.end());
            // Runs of neighbouring samples (the first and the last run may
            // join across the start).
            std::vector<std::vector<std::pair<int, double>>> runs;
            for (const auto& h : hits) {
                // hits is sorted by sample index, so a jump larger than gap starts a new run.
                if (runs.empty() || h.first - runs.back().back().first > gap)
                    runs.push_back({});
                runs.back().push_back(h);
            }
            // A run ending near sample n-1 and one starting near 0 form a single pass across the
            // start, so they are merged.
            if (runs.size() > 1 && runs.front().front().first + n_ - runs.back().back().first <= gap) {
                runs.front().insert(runs.front().end(), runs.back().begin(), runs.back().end());
                runs.pop_back();
            }
            for (const auto& run : runs) {
                // One entry for each pass, at the sample nearest the lattice point; a point passed
                // twice yields two entries with different k.
                auto best = std::min_element(run.begin(), run.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
                entries_.push_back({pt, best->first});
            }
        }
        // Entries are ordered along the outline; ties on k are broken by y, then x, so the order
        // is deterministic.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.k != b.k ? a.k < b.k : (a.p.y != b.p.y ? a.p.y < b.p.y : a.p.x < b.p.x);
        });
    }

    int maxPoints() const { return static_cast<int>(entries_.size()); }
    double length() const { return length_; }

    // best[v] and poly[v]: the least error and its polygon with v points, v up to `most`.
    void solve(int most)
    {
        // For each allowed start, the dynamic program runs over the entries in order along one
        // round; the best result per vertex count across all starts is kept.
        best_.assign(most + 1, kInf);
        poly_.assign(most + 1, {});
        if (entries_.size() < 3)
            return;
        // Edges may span at most half the outline plus kScale samples, and never more than kScale
        // * 44 samples, which bounds the work per vertex.
        const int span = std::min(n_ / 2 + kScale, kScale * 44);
        for (int start : starts()) {
            // The entries after the start once round, then the start again.
            std::vector<Entry> order;
            const int k0 = entries_[start].k;
            order.push_back(entries_[start]);
            for (size_t i = 0; i < entries_.size(); ++i) {
                Entry e = entries_[(start + 1 + i) % entries_.size()];
                // Entries reached after wrapping past the end of entries_ lie one round further
                // on, so their k is shifted by n.
                if (static_cast<int>(i) + start + 1 >= static_cast<int>(entries_.size()))
                    e.k += n_;
                // Only entries strictly inside the open round (k0, k0 + n) remain, so none sits on
                // or beyond the returning start.
                if (e.k <= k0 || e.k >= k0 + n_)
                    continue;
                order.push_back(e);
            }
            // The start reappears at k0 + n as the closing target, which keeps b.k + 1 within P_.
            Entry end = entries_[start];
            end.k += n_;
            order.push_back(end);
            const int m = static_cast<int>(order.size());
            std::vector<int> first(m, 0);
            // first[j] is the earliest entry that may reach j within span samples; it only grows
            // with j, so the loop is linear.
            for (int j = 0, i = 0; j < m; ++j) {
                while (order[j].k - order[i].k > span)
                    ++i;
                first[j] = i;
            }
            // The error of every edge the polygon may take, once.
            std::vector<size_t> row(m + 1, 0);
            // Row j of the jagged edge table holds entries i = first[j] .. j-1, so row[j+1] -
            // row[j] = j - first[j].
            for (int j = 0; j < m; ++j)
                row[j + 1] = row[j] + static_cast<size_t>(j - first[j]);
            std::vector<double> edge(row[m]);
            for (int j = 1; j < m; ++j)
                for (int i = first[j]; i < j; ++i)
                    edge[row[j] + (i - first[j])] =
                        order[i].p == order[j].p ? kInf : edgeError(order[i], order[j]);
            std::vector<double> prev(m, kInf), cur(m);
            std::vector<std::vector<int>> back(most + 1, std::vector<int>(m, -1));
            // After step v, cur[j] is the least cost of a chain of v edges from the start to order
            // j; prev holds step v-1.
            prev[0] = 0;
            for (int v = 1; v <= most; ++v) {
                std::fill(cur.begin(), cur.end(), kInf);
                for (int j = 1; j < m; ++j) {
                    double bestHere = kInf;
                    int from = -1;
                    const double* e = edge.data() + row[j] - first[j];
                    for (int i = first[j]; i < j; ++i) {
                        const double c = prev[i] + e[i];
                        if (c < bestHere) {
                            bestHere = c;
                            from = i;
                        }
                    }
                    cur[j] = bestHere;
                    back[v][j] = from;
                }
                // Reaching the closing copy of the start with v edges gives a closed polygon of v
                // vertices, and fewer than 3 is not a polygon.
                if (v >= 3 && cur[m - 1] < best_[v]) {
                    best_[v] = cur[m - 1];
                    std::vector<IntPoint> poly;
                    int j = m - 1;
                    // Following the back pointers from the closing copy collects v points; the
                    // last one collected is order 0, the start itself.
                    for (int t = v; t > 0; --t) {
                        j = back[t][j];
                        poly.push_back(order[j].p);
                    }
                    std::reverse(poly.begin(), poly.end());
                    poly_[v] = std::move(poly);
                }
                std::swap(prev, cur);
            }
        }
    }

    // Counts above the solved limit, or counts no polygon achieved, read as kInf.
    double best(int v) const { return v < static_cast<int>(best_.size()) ? best_[v] : kInf; }
    const std::vector<IntPoint>& polygon(int v) const { return poly_[v]; }

private:
    // Weighted moments of the samples: total weight, first moments, and second moments in x, y and
    // xy.
    struct Sums {
        double w = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    };

    // Squared distance of the samples from a to b from the line through
    // the two points, weighted by the outline's length.
    double edgeError(const Entry& a, const Entry& b) const
    {
        // The range covers samples a.k through b.k inclusive.
        const Sums& hi = P_[b.k + 1];
        const Sums& lo = P_[a.k];
        const double W = hi.w - lo.w, X = hi.x - lo.x, Y = hi.y - lo.y;
        const double XX = hi.xx - lo.xx, YY = hi.yy - lo.yy, XY = hi.xy - lo.xy;
        const double ax = a.p.x, ay = a.p.y;
        const double dx = b.p.x - ax, dy = b.p.y - ay;
        const double len2 = dx * dx + dy * dy;
        // Sum of (u dy - v dx)^2 with u = x - ax, v = y - ay.
        const double UU = XX - 2 * ax * X + ax * ax * W;
        const double VV = YY - 2 * ay * Y + ay * ay * W;
        const double UV = XY - ax * Y - ay * X + ax * ay * W;
        const double sum = UU * dy * dy - 2 * UV * dx * dy + VV * dx * dx;
        // Edges that cross the outline where it runs along them (a step
        // between two neighbouring points) cost more, so that the polygon
        // keeps to the outline's course instead of zigzagging about it.
        const Pt& sa = s_[a.k];
        const Pt& sb = s_[b.k];
        const double ox = (b.p.x - sb.x) - (a.p.x - sa.x);
        const double oy = (b.p.y - sb.y) - (a.p.y - sa.y);
        // The distance term is clamped at 0 against rounding. In the course term, o compares each
        // point's offset from its own sample: if a is 1 unit right of its sample and b 1 unit left
        // of its, o = 2 and the term is 2 * 4 / len.
        return std::max(0.0, sum / len2) + kCourse * (ox * ox + oy * oy) / std::sqrt(len2);
    }

    // Where the polygon may begin: points at the sharpest turn of the outline
    // (a corner always takes a point) and one at the far side.
    std::vector<int> starts() const
    {
        // The turn is measured between chords reachK samples back and forward, with n/8 clamped to
        // 2..16, so single-cell steps do not read as corners.
        const int reachK = std::max(2, std::min(16, n_ / 8));
        int sharpest = 0;
        double most = -1;
        for (int k = 0; k < n_; ++k) {
            const Pt& a = s_[(k + n_ - reachK) % n_];
            const Pt& b = s_[k];
            // k + reachK stays below 2n, so the doubled s_ needs no wrap here.
            const Pt& c = s_[k + reachK];
            const double t1 = std::atan2(b.y - a.y, b.x - a.x), t2 = std::atan2(c.y - b.y, c.x - b.x);
            // The difference of two atan2 angles can exceed pi, so it is folded into 0..pi.
            double turn = std::abs(t2 - t1);
            if (turn > std::numbers::pi)
                turn = 2 * std::numbers::pi - turn;
            if (turn > most) {
                most = turn;
                sharpest = k;
            }
        }
        std::vector<int> out;
        auto gapTo = [&](int i, int k) {
            const int gap = std::abs(entries_[i].k - k);
            return std::min(gap, n_ - gap);
        };
        // The three points nearest to the corner, and the nearest one to the
        // far side.
        int far = -1;
        const int farK = (sharpest + n_ / 2) % n_;
        std::vector<std::pair<double, int>> nearCorner;
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
            // Entries within kScale samples of the sharpest turn, ranked by straight distance to
            // it.
            if (gapTo(i, sharpest) <= kScale) {
                const Pt& c = s_[sharpest];
                nearCorner.push_back({std::hypot(entries_[i].p.x - c.x, entries_[i].p.y - c.y), i});
            }
            if (far < 0 || gapTo(i, farK) < gapTo(far, farK))
                far = i;
        }
        std::sort(nearCorner.begin(), nearCorner.end());
        for (size_t t = 0; t < nearCorner.size() && t < 3; ++t)
            out.push_back(nearCorner[t].second);
        // far is -1 only when there are no entries; solve has already returned in that case.
        if (far >= 0)
            out.push_back(far);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    int n_;
    std::vector<Pt> s_;
    std::vector<Sums> P_;
    double length_ = 0;
    std::vector<Entry> entries_;
    std::vector<double> best_;
    std::vector<std::vector<IntPoint>> poly_;
};

// The polygons of all outlines with `target` points in all.
std::vector<std::vector<IntPoint>> choosePoints(const std::vector<std::vector<Pt>>& loops, int target, int width,
                                                int height, int line)
{
    const int C = static_cast<int>(loops.size());
    std::vector<LoopFit> fits;
    fits.reserve(C);
    for (const auto& l : loops)
        fits.emplace_back(l, width, height);
    // A point every unit and a bit is as fine as whole units allow: no
    // outline is given more, unless the count cannot be met otherwise.
    const int most = target - 3 * (C - 1);
    std::vector<int> caps;
    int capTotal = 0;
    for (const auto& f : fits) {
        // The cap is about one point per 1.2 units of length; an outline 12 units long gets 12/1.2
        // + 1 = 11, never fewer than 3.
        caps.push_back(std::min({most, f.maxPoints(), std::max(3, static_cast<int>(f.length() / 1.2) + 1)}));
        capTotal += caps.back();
    }
    for (int c = 0; c < C; ++c)
        fits[c].solve(capTotal >= target ? caps[c] : std::min(most, fits[c].maxPoints()));
    // Split the points among the outlines (least total error).
    std::vector<std::vector<double>> cost(C + 1, std::vector<double>(target + 1, kInf));
    std::vector<std::vector<int>> pick(C + 1, std::vector<int>(target + 1, 0));
    cost[0][0] = 0;
    for (int c = 0; c < C; ++c)
        for (int used = 0; used <= target; ++used) {
            if (cost[c][used] >= kInf)
                continue;
            for (int v = 3; used + v <= target; ++v) {
                const double e = fits[c].best(v);
                if (e >= kInf)
                    continue;
                if (cost[c][used] + e < cost[c + 1][used + v]) {
                    cost[c + 1][used + v] = cost[c][used] + e;
                    pick[c + 1][used + v] = v;
                }
            }
        }
    // No combination of solved counts sums to exactly target, for example when outlines have too
    // few candidate points.
    if (cost[C][target] >= kInf)
        throw SourceError(line, "the outlines of this glyph cannot be drawn with exactly that count");
    std::vector<std::vector<IntPoint>> out(C);
    // Walks back from (C, target), taking each outline's chosen count off the running total.
    for (int c = C, used = target; c > 0; --c) {
        const int v = pick[c][used];
        out[c - 1] = fits[c - 1].polygon(v);
        used -= v;
    }
    return out;
}

// ---------------------------------------------------------------------------
// How far the polygons are from the raster (for the report)

class Mismatch {
public:
    // Keeps references only, so the mask and contours must outlive it. Contours are in
    // box-relative units and are scaled by kScale onto the raster.
    Mismatch(const Mask& mask, const std::vector<std::vector<IntPoint>>& contours) : m_(mask), c_(contours)
    {
    }

    // Cells inside the rectangle (raster units, half-open) where the even-odd
    // fill of the contours differs from the raster.
    long long mismatch(int x0, int y0, int x1, int y1) const
    {
        // The rectangle is clipped to the raster; an empty result counts no cells.
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        x1 = std::min(m_.w(), x1);
        y1 = std::min(m_.h(), y1);
        if (x0 >= x1 || y0 >= y1)
            return 0;
        struct E {
            double ax, ay, bx, by;
        };
        std::vector<E> edges;
        for (const auto& c : c_) {
            for (size_t k = 0; k < c.size(); ++k) {
                const IntPoint& a = c[k];
                const IntPoint& b = c[(k + 1) % c.size()];
                const double ay = a.y * double(kScale), by = b.y * double(kScale);
                // Edges entirely above or below the rows checked cannot cross any of them.
                if (std::max(ay, by) < y0 || std::min(ay, by) > y1)
                    continue;
                edges.push_back({a.x * double(kScale), ay, b.x * double(kScale), by});
            }
        }
        long long bad = 0;
        std::vector<double> xs;
        for (int j = y0; j < y1; ++j) {
            const double yc = j + 0.5;
            xs.clear();
            for (const E& e : edges)
                if ((e.ay <= yc) != (e.by <= yc))
                    xs.push_back(e.ax + (yc - e.ay) * (e.bx - e.ax) / (e.by - e.ay));
            std::sort(xs.begin(), xs.end());
            size_t p = 0;
            for (int i = x0; i < x1; ++i) {
                const double xc = i + 0.5;
                // p counts the crossings left of the cell centre, and xs is sorted, so p only
                // advances along the row.
                while (p < xs.size() && xs[p] < xc)
                    ++p;
                // Even-odd rule: an odd crossing count means inside, and the cell counts when that
                // disagrees with the raster.
                if (((p & 1) != 0) != m_.at(i, j))
                    ++bad;
            }
        }
        return bad;
    }

    long long total() const { return mismatch(0, 0, m_.w(), m_.h()); }

private:
    const Mask& m_;
    const std::vector<std::vector<IntPoint>>& c_;
};

// Produces the final contours in sheet coordinates, either copied from raw contours or fitted to
// the painted shapes, and checks that their table size matches count + 1.
Glyph build(const GlyphSource& source)
{
    Glyph g;
    g.id = source.id;
    g.name = source.name;
    g.left = source.left;
    g.top = source.top;
    g.width = source.width;
    g.height = source.height;
    g.count = source.count;
    if (source.width <= 0 || source.height <= 0)
        throw SourceError(source.line, "a glyph's box needs a width and a height above 0");
    // The check is on count + 1, the table's entry count for this glyph.
    if (source.count < 0 || source.count + 1 > kMaxEntries)
        throw SourceError(source.line, "a glyph holds at most 250 entries");

    // A glyph with no shapes also goes this way; with no contours, it must declare count 0.
    if (source.isRaw || source.shapes.empty()) {
        for (const auto& c : source.raw) {
            std::vector<IntPoint> out;
            for (const IntPoint& p : c) {
                // Raw points may lie on the box's far edges, since the range is inclusive.
                if (p.x < 0 || p.y < 0 || p.x > source.width || p.y > source.height)
                    throw SourceError(source.line, "a raw point lies outside the glyph's box");
                out.push_back({p.x + source.left, p.y + source.top});
            }
            g.contours.push_back(std::move(out));
        }
        // Each contour takes its points plus one terminator; contours of 4 and 3 points give 9
        // entries, so count must be 8.
        int entries = 0;
        for (const auto& c : g.contours)
            entries += static_cast<int>(c.size()) + 1;
        // An empty glyph still occupies one entry, matching PointList's lone terminator.
        if (entries == 0)
            entries = 1;
        if (entries != source.count + 1)
            throw SourceError(source.line, "the raw contours give " + std::to_string(entries - 1) +
                                             " as the count, the glyph says " + std::to_string(source.count));
        return g;
    }

    // The mask covers only the box, so anything painted outside it is lost.
    Mask mask(source.left, source.top, source.width, source.height);
    for (const Shape& s : source.shapes)
        paint(mask, s);

    std::vector<std::vector<Pt>> loops;
    for (const auto& raw : trace(mask)) {
        std::vector<Pt> sm = smooth(raw);
        // Loops enclosing less than half a square unit are dropped; a lone cell's loop encloses
        // 1/64.
        if (std::abs(signedArea(sm)) >= 0.5)
            loops.push_back(std::move(sm));
    }
    if (loops.empty())
        throw SourceError(source.line, "the shapes of this glyph paint nothing inside its box");
    // Entries = vertices + one closing entry per loop.
    const int vertices = source.count + 1 - static_cast<int>(loops.size());
    if (vertices < 3 * static_cast<int>(loops.size()))
        throw SourceError(source.line, "the count is too small for the " + std::to_string(loops.size()) +
                                         " outlines this glyph has");
    std::vector<std::vector<IntPoint>> local = choosePoints(loops, vertices, source.width, source.height, source.line);
    // The mismatch is measured on the box-relative polygons before the loop below shifts them and
    // moves them out of local, which fit refers to.
    Mismatch fit(mask, local);
    const long long area = mask.area();
    // Differing cells as a percentage of set cells: 32 out of 640 gives 5.
    g.mismatchPercent = area > 0 ? 100.0 * static_cast<double>(fit.total()) / static_cast<double>(area) : 0;

    for (auto& c : local) {
        // Begin each contour at its top-left point, so that the table reads
        // the same way whatever the tracing order.
        size_t start = 0;
        for (size_t i = 1; i < c.size(); ++i)
            if (c[i].y < c[start].y || (c[i].y == c[start].y && c[i].x < c[start].x))
                start = i;
        // The start is rotated to the topmost point, taking the leftmost on ties; the cyclic order
        // and direction are kept.
        std::rotate(c.begin(), c.begin() + static_cast<long>(start), c.end());
        for (IntPoint& p : c) {
            p.x += source.left;
            p.y += source.top;
        }
        g.contours.push_back(std::move(c));
    }
    return g;
}

// Quotes a byte string as a C literal. Non-ASCII, control, quote, backslash and '?' bytes become
// three-digit octal escapes, which stop after three digits, so a following digit character is not
// absorbed.
std::string cLiteral(const std::string& bytes)
{
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\' || c == '?') {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

// Every contour is followed by {-1, -1}, and a glyph without contours yields one terminator, so
// the size equals count + 1 for built glyphs.
std::vector<IntPoint> PointList(const Glyph& glyph)
{
    std::vector<IntPoint> out;
    for (const auto& c : glyph.contours) {
        out.insert(out.end(), c.begin(), c.end());
        out.push_back({-1, -1});
    }
    if (out.empty())
        out.push_back({-1, -1});
    return out;
}

// Returns true with the glyphs filled, or false with error set and glyphs emptied; any exception
// from parsing or building is caught here.
bool Generate(const std::string& source, std::vector<Glyph>& glyphs, std::string& error, bool wholeFont)
{
    glyphs.clear();
    try {
        std::vector<GlyphSource> sources;
        Parser(tokenize(source)).parse(sources);
        // Points into sources, which is not changed afterwards, so the pointers stay valid.
        std::vector<const GlyphSource*> byId(kGlyphs, nullptr);
        for (const GlyphSource& s : sources) {
            if (s.id < 0 || s.id >= kGlyphs)
                throw SourceError(s.line, "glyph ids run from 0 to 54");
            if (byId[s.id])
                throw SourceError(s.line, "glyph " + std::to_string(s.id) + " is given twice");
            byId[s.id] = &s;
        }
        // A partial run builds glyphs in source order and does not require every id.
        if (!wholeFont) {
            for (const GlyphSource& s : sources)
                glyphs.push_back(build(s));
            return true;
        }
        // A whole-font run first requires every id, then builds the glyphs in id order.
        for (int id = 0; id < kGlyphs; ++id)
            if (!byId[id])
                throw std::runtime_error("glyph " + std::to_string(id) + " is missing");
        for (int id = 0; id < kGlyphs; ++id)
            glyphs.push_back(build(*byId[id]));
    } catch (const std::exception& e) {
        error = e.what();
        glyphs.clear();
        return false;
    }
    return true;
}

// The header array lists each glyph's box, its name as a quoted byte string after Utf8ToCp932, its
// count, and its offset into the point array; the point array is the concatenated PointLists.
std::string WriteTable(const std::vector<Glyph>& glyphs)
{
    std::ostringstream os;
    os << "// The built-in music font: 55 glyph headers and their point lists.\n"
          "// Written by svx-glyphgen from engine/draw/musicfont.txt; change the source and\n"
          "// run the generator (see the top of the source) instead of editing this file.\n"
          "#include \"draw/glyphs.h\"\n\n"
          "namespace musicfont {\n\n";
    // The total is computed first, because the point array's declared size precedes its rows.
    int total = 0;
    for (const Glyph& g : glyphs)
        total += static_cast<int>(PointList(g).size());
    os << "const BuiltinGlyph kBuiltinGlyphs[kGlyphCount] = {\n";
    int offset = 0;
    for (const Glyph& g : glyphs) {
        os << "    {" << g.left << ", " << g.top << ", " << g.width << ", " << g.height << ", "
           << cLiteral(platform::Utf8ToCp932(g.name)) << ", " << g.count << ", " << offset << "}, // " << g.id;
        if (!g.name.empty())
            os << " " << g.name;
        os << "\n";
        // Offsets advance by each glyph's PointList size, so each header points at its own first
        // entry.
        offset += static_cast<int>(PointList(g).size());
    }
    os << "};\n\n";
    os << "const GlyphPoint kBuiltinPoints[" << total << "] = {\n";
    for (const Glyph& g : glyphs) {
        os << "    // " << g.id << "\n";
        std::vector<IntPoint> pts = PointList(g);
        std::string line = "   ";
        for (const IntPoint& p : pts) {
            std::string item = " {" + std::to_string(p.x) + ", " + std::to_string(p.y) + "},";
            // Items wrap before a line would pass 100 characters; an empty glyph still ends its
            // own row.
            if (line.size() + item.size() > 100) {
                os << line << "\n";
                line = "   ";
            }
            line += item;
        }
        os << line << "\n";
    }
    os << "};\n\n";
    os << "const int kBuiltinPointCount = " << total << ";\n\n";
    os << "} // namespace musicfont\n";
    return os.str();
}

} // namespace glyphgen
