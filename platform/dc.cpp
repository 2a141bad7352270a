#include "dc.h"

#include "cp932.h"

#include <cstring>

namespace platform {

std::string LogFont::face() const
{
    // strnlen bounds the scan by the array size, so a name that fills all 32 bytes without a NUL
    // still yields at most 32 bytes.
    return std::string(faceName, strnlen(faceName, sizeof faceName));
}

void LogFont::setFace(std::string_view cp932)
{
    // Only the part before an embedded NUL is kept, and the cut leaves room for one terminator in
    // the 32-byte array.
    std::string cut = Cp932Cut(cp932.substr(0, cp932.find('\0')), sizeof faceName - 1);
    // Zeroing the whole array first means bytes from a longer earlier name cannot survive, and the
    // byte after the cut is always a NUL.
    std::memset(faceName, 0, sizeof faceName);
    std::memcpy(faceName, cut.data(), cut.size());
}

bool LogFont::operator==(const LogFont& o) const
{
    // Face names compare through face(), so bytes after the terminating NUL do not affect
    // equality.
    return height == o.height && width == o.width && escapement == o.escapement && orientation == o.orientation &&
           weight == o.weight && italic == o.italic && underline == o.underline && strikeOut == o.strikeOut &&
           charSet == o.charSet && outPrecision == o.outPrecision && clipPrecision == o.clipPrecision &&
           quality == o.quality && pitchAndFamily == o.pitchAndFamily && face() == o.face();
}

DeviceContext::DeviceContext(int width, int height, int dpiX, int dpiY)
    : width_(width), height_(height), dpiX_(dpiX), dpiY_(dpiY)
{
}

DeviceContext::~DeviceContext() = default;
GlyphOutlines::~GlyphOutlines() = default;

void DeviceContext::setDeviceMetrics(int width, int height, int dpiX, int dpiY)
{
    width_ = width;
    height_ = height;
    dpiX_ = dpiX;
    dpiY_ = dpiY;
}

int DeviceContext::GetDeviceCaps(int code) const
{
    switch (code) {
    case HORZRES:
        return width_;
    case VERTRES:
        return height_;
    case LOGPIXELSX:
        return dpiX_;
    case LOGPIXELSY:
        return dpiY_;
    default:
        return 0;
    }
}

int DeviceContext::SetMapMode(int mode)
{
    // Only the two modes the header enumerates are accepted; any other returns 0, leaves the state
    // untouched and raises no change.
    if (mode != MM_TEXT && mode != MM_ANISOTROPIC)
        return 0;
    int old = state_.mapMode;
    state_.mapMode = mode;
    // Origins are kept and only the extents are reset, so a later switch back to MM_ANISOTROPIC
    // starts from 1:1 until new extents are set.
    if (mode == MM_TEXT) {
        // As on the classic device: the text mode maps one to one again.
        state_.windowExt = {1, 1};
        state_.viewportExt = {1, 1};
    }
    stateChanged(Change::Mapping);
    return old;
}

bool DeviceContext::SetWindowExt(int cx, int cy, DcSize* old)
{
    // The old value is reported before validation, so a refused call still fills `old`.
    if (old)
        *old = state_.windowExt;
    // Refusing zero keeps every extent nonzero, since LogicalToDevice divides by the window extent
    // and DeviceToLogical by the viewport extent.
    if (cx == 0 || cy == 0)
        return false;
    // In MM_TEXT the call succeeds but stores nothing and raises no change.
    if (state_.mapMode != MM_ANISOTROPIC)
        return true; // ignored in the text mode, as on the classic device
    state_.windowExt = {cx, cy};
    stateChanged(Change::Mapping);
    return true;
}

bool DeviceContext::SetViewportExt(int cx, int cy, DcSize* old)
{
    if (old)
        *old = state_.viewportExt;
    if (cx == 0 || cy == 0)
        return false;
    if (state_.mapMode != MM_ANISOTROPIC)
        return true;
    state_.viewportExt = {cx, cy};
    stateChanged(Change::Mapping);
    return true;
}

void DeviceContext::SetWindowOrg(int x, int y, DcPoint* old)
{
    if (old)
        *old = state_.windowOrg;
    // Origins are stored in any map mode, unlike the extents.
    state_.windowOrg = {x, y};
    stateChanged(Change::Mapping);
}

void DeviceContext::SetViewportOrg(int x, int y, DcPoint* old)
{
    if (old)
        *old = state_.viewportOrg;
    state_.viewportOrg = {x, y};
    stateChanged(Change::Mapping);
}

namespace {

// a * b / c rounded to the nearest integer, in 64 bits.
int scaleRound(long long a, long long b, long long c)
{
    // Example: a=7, b=3, c=2 gives n=21 and (21+1)/2 = 11, so 10.5 rounds to 11; a=-7 gives
    // -((21+1)/2) = -11, so halves round away from zero.
    long long n = a * b;
    // Moving a negative divisor's sign onto the numerator lets the rounding below assume c > 0.
    if (c < 0) {
        n = -n;
        c = -c;
    }
    long long q = n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c);
    return static_cast<int>(q);
}

} // namespace

DcPoint DeviceContext::LogicalToDevice(DcPoint p) const
{
    const DcState& s = state_;
    // Offsets from the window origin are scaled by viewport extent over window extent, then
    // shifted by the viewport origin. Example: with window origin 0 and extent 100, and viewport
    // origin 10 and extent 50, logical x 30 gives 30*50/100 + 10 = 25.
    return {scaleRound(p.x - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x,
            scaleRound(p.y - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y};
}

DcPoint DeviceContext::DeviceToLogical(DcPoint p) const
{
    const DcState& s = state_;
    // The inverse of LogicalToDevice. With the same settings, device x 25 gives (25-10)*100/50 + 0
    // = 30.
    return {scaleRound(p.x - s.viewportOrg.x, s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x,
            scaleRound(p.y - s.viewportOrg.y, s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y};
}

int DeviceContext::SetBkMode(int mode)
{
    int old = state_.bkMode;
    // An unknown mode leaves the state alone and raises no change, but the current mode is still
    // returned.
    if (mode == TRANSPARENT || mode == OPAQUE) {
        state_.bkMode = mode;
        stateChanged(Change::Attributes);
    }
    return old;
}

ColorRef DeviceContext::SetBkColor(ColorRef c)
{
    ColorRef old = state_.bkColor;
    // Only the low 24 bits (red, green, blue) are stored, so any high byte is dropped.
    state_.bkColor = c & 0xFFFFFF;
    stateChanged(Change::Attributes);
    return old;
}

ColorRef DeviceContext::SetTextColor(ColorRef c)
{
    ColorRef old = state_.textColor;
    state_.textColor = c & 0xFFFFFF;
    stateChanged(Change::Attributes);
    return old;
}

unsigned DeviceContext::SetTextAlign(unsigned align)
{
    unsigned old = state_.textAlign;
    // Unlike the mode setters, this stores any value without checking it.
    state_.textAlign = align;
    stateChanged(Change::Attributes);
    return old;
}

int DeviceContext::SetPolyFillMode(int mode)
{
    int old = state_.polyFillMode;
    if (mode == ALTERNATE || mode == WINDING) {
        state_.polyFillMode = mode;
        stateChanged(Change::Attributes);
    }
    return old;
}

Pen DeviceContext::SetPen(const Pen& pen)
{
    Pen old = state_.pen;
    state_.pen = pen;
    stateChanged(Change::Pen);
    return old;
}

Brush DeviceContext::SetBrush(const Brush& brush)
{
    Brush old = state_.brush;
    state_.brush = brush;
    stateChanged(Change::Brush);
    return old;
}

LogFont DeviceContext::SelectFont(const LogFont& font)
{
    LogFont old = state_.font;
    state_.font = font;
    stateChanged(Change::Font);
    return old;
}

int DeviceContext::SaveDC()
{
    // The level returned is the stack depth after the push, so the first save is level 1.
    saved_.push_back(state_);
    return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int level)
{
    int n = static_cast<int>(saved_.size());
    // Negative levels count back from the top. With 3 saved, -1 becomes 3 and -3 becomes 1, while
    // -4 becomes 0 and is refused.
    if (level < 0)
        level = n + 1 + level;
    if (level < 1 || level > n)
        return false;
    state_ = saved_[static_cast<size_t>(level - 1)];
    // The restored level is popped along with everything above it, so with levels 1 and 2 saved,
    // RestoreDC(1) leaves the stack empty.
    saved_.resize(static_cast<size_t>(level - 1));
    // Any part of the state may differ after a restore, so every kind of change is announced.
    stateChanged(Change::Mapping);
    stateChanged(Change::Attributes);
    stateChanged(Change::Pen);
    stateChanged(Change::Brush);
    stateChanged(Change::Font);
    return true;
}

void DeviceContext::MoveTo(int x, int y)
{
    state_.position = {x, y};
}

void DeviceContext::LineTo(int x, int y)
{
    // Inside an open path nothing is drawn, but the current position still advances.
    if (!pathOpen_)
        drawLine(state_.position.x, state_.position.y, x, y);
    state_.position = {x, y};
}

void DeviceContext::DrawSegments(const DcPoint* ends, int count)
{
    // A null array counts as no pairs, and integer division drops an odd trailing point, so count
    // 5 gives 2 pairs.
    const int pairs = ends ? count / 2 : 0;
    if (pairs <= 0)
        return;
    if (!pathOpen_)
        drawSegments(ends, pairs);
    // The position becomes the last end point used, ends[3] for 2 pairs, whether or not a path is
    // open.
    state_.position = ends[2 * pairs - 1];
}

void DeviceContext::drawSegments(const DcPoint* ends, int pairs)
{
    for (int i = 0; i < pairs; ++i)
        drawLine(ends[2 * i].x, ends[2 * i].y, ends[2 * i + 1].x, ends[2 * i + 1].y);
}

void DeviceContext::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    if (pathOpen_)
        return;
    drawArc(DcRect{left, top, right, bottom}, DcPoint{xStart, yStart}, DcPoint{xEnd, yEnd});
}

void DeviceContext::Ellipse(int left, int top, int right, int bottom)
{
    if (pathOpen_)
        return;
    drawEllipse(DcRect{left, top, right, bottom});
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom)
{
    if (pathOpen_)
        return;
    drawRectangle(DcRect{left, top, right, bottom});
}

void DeviceContext::FillRect(const DcRect& rect, ColorRef color)
{
    // The colour is masked to 24 bits, as the stored colours are.
    fillRect(rect, color & 0xFFFFFF);
}

void DeviceContext::Polygon(const DcPoint* points, int count)
{
    if (!points || count < 2)
        return;
    // The points are copied, so the caller's array need not outlive the call.
    std::vector<DcPoint> contour(points, points + count);
    if (pathOpen_) {
        // Inside a path the contour is stored for FillPath instead of being drawn.
        path_.push_back(std::move(contour));
        return;
    }
    // Outside a path the single contour is drawn with outline set, so it is both filled and
    // stroked.
    drawPolygons({std::move(contour)}, true);
}

void DeviceContext::BeginPath()
{
    // Starting a path discards any path collected or closed earlier, even one not yet filled.
    path_.clear();
    pathOpen_ = true;
    pathClosed_ = false;
}

void DeviceContext::EndPath()
{
    // Calling EndPath without an open path leaves any closed path as it is.
    if (!pathOpen_)
        return;
    pathOpen_ = false;
    pathClosed_ = true;
}

void DeviceContext::AbortPath()
{
    path_.clear();
    pathOpen_ = false;
    pathClosed_ = false;
}

bool DeviceContext::FillPath()
{
    // A path that is still open (no EndPath yet) or already consumed is refused.
    if (!pathClosed_)
        return false;
    // An empty closed path draws nothing but still counts as filled and returns true; false for
    // outline means a fill with no pen.
    if (!path_.empty())
        drawPolygons(path_, false);
    path_.clear();
    pathClosed_ = false;
    return true;
}

std::string SubstituteFace(std::string_view face)
{
    struct Row {
        const char* face;
        const char* standIn;
    };
    static const Row rows[] = {
        {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"ＭＳ ゴシック", "IPAGothic"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"Times New Roman", "Liberation Serif"},
        {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"FixedSys", "Unifont"},
    };
    // Matching is exact and case-sensitive on the whole name, and the first matching row wins.
    for (const Row& r : rows)
        if (face == r.face)
            return r.standIn;
    return {};
}

} // namespace platform
