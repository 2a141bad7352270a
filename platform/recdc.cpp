/*
 * Records drawing on a device context. Each drawing override, TextOut and StretchBlt passes its
 * arguments to record(), which appends a DcRecord stamped with the current state_. Mapping changes
 * reach stateChanged and are recorded the same way. The measuring overrides work their results out
 * from the font alone, through EmHeight and SingleWidth. recordsOf, dump and Arguments only read
 * the list back.
 */
#include "recdc.h"

#include "cp932.h"

#include <sstream>

namespace platform {

RecordingDC::RecordingDC(int width, int height, int dpiX, int dpiY) : DeviceContext(width, height, dpiX, dpiY)
{
}

RecordingDC::~RecordingDC() = default;

void RecordingDC::record(std::string op, std::vector<int> args, std::string text)
{
    DcRecord r;
    r.op = std::move(op);
    r.args = std::move(args);
    r.text = std::move(text);
    // The state is copied when the call is recorded, so later state changes leave earlier records
    // as they were.
    r.state = state_;
    records_.push_back(std::move(r));
}

std::vector<DcRecord> RecordingDC::recordsOf(const std::string& op) const
{
    std::vector<DcRecord> out;
    for (const DcRecord& r : records_)
        if (r.op == op)
            out.push_back(r);
    return out;
}

std::string RecordingDC::dump() const
{
    std::ostringstream os;
    for (const DcRecord& r : records_) {
        os << r.op << Arguments(r);
        if (r.op == "text")
            os << " \"" << r.text << '"';
        os << '\n';
    }
    return os.str();
}

std::string RecordingDC::Arguments(const DcRecord& r)
{
    std::ostringstream os;
    for (int a : r.args)
        os << ' ' << a;
    for (const auto& c : r.contours) {
        os << " [";
        for (size_t i = 0; i < c.size(); ++i)
            os << (i ? " " : "") << c[i].x << ',' << c[i].y;
        os << ']';
    }
    return os.str();
}

void RecordingDC::stateChanged(Change what)
{
    // Other kinds of change still show, in the state each later record carries.
    if (what != Change::Mapping)
        return;
    // Only the last mapping matters to a reader of the record; keep every
    // change anyway, so that a test sees the mapping being restored.
    const DcState& s = state_;
    record("mapping", {s.mapMode, s.windowOrg.x, s.windowOrg.y, s.windowExt.cx, s.windowExt.cy, s.viewportOrg.x,
                       s.viewportOrg.y, s.viewportExt.cx, s.viewportExt.cy});
}

int RecordingDC::EmHeight(const LogFont& font)
{
    if (font.height < 0)
        return -font.height;
    if (font.height > 0)
        return font.height;
    // A font height of 0 falls back to an em height of 16.
    return 16;
}

int RecordingDC::SingleWidth(const LogFont& font)
{
    if (font.width > 0)
        return font.width;
    // The division rounds up: an em height of 15 gives a width of 8, and 16 gives 8.
    return (EmHeight(font) + 1) / 2;
}

DcSize RecordingDC::GetTextExtent(std::string_view text)
{
    const int single = SingleWidth(state_.font);
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lead byte counts double only when a trail byte follows it. A lead byte as the last
        // byte counts as one single width.
        if (IsCp932Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            width += 2 * single;
            ++i;
        } else {
            width += single;
        }
    }
    return {width, EmHeight(state_.font)};
}

TextMetrics RecordingDC::GetTextMetrics()
{
    TextMetrics m;
    m.height = EmHeight(state_.font);
    // Integer arithmetic: a height of 16 gives ascent 12 and descent 4, and a height of 15 gives
    // ascent 12 and descent 3.
    m.ascent = m.height * 4 / 5;
    m.descent = m.height - m.ascent;
    m.aveCharWidth = SingleWidth(state_.font);
    m.maxCharWidth = 2 * m.aveCharWidth;
    return m;
}

void RecordingDC::TextOut(int x, int y, std::string_view text)
{
    record("text", {x, y}, std::string(text));
}

std::unique_ptr<DeviceContext> RecordingDC::CreateMemoryDC(int width, int height)
{
    // The memory context takes this context's resolution, so text measured on it matches.
    return std::make_unique<RecordingDC>(width, height, GetDeviceCaps(LOGPIXELSX), GetDeviceCaps(LOGPIXELSY));
}

bool RecordingDC::StretchBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, int sw, int sh,
                             RasterOp op)
{
    // The source's size is recorded through its device caps, because the source context itself is
    // not kept. The blit always reports success.
    record("blt", {x, y, w, h, sx, sy, sw, sh, static_cast<int>(op), src.GetDeviceCaps(HORZRES),
                   src.GetDeviceCaps(VERTRES)});
    return true;
}

void RecordingDC::drawLine(int x1, int y1, int x2, int y2)
{
    record("line", {x1, y1, x2, y2});
}

void RecordingDC::drawArc(const DcRect& box, DcPoint start, DcPoint end)
{
    record("arc", {box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y});
}

void RecordingDC::drawEllipse(const DcRect& box)
{
    record("ellipse", {box.left, box.top, box.right, box.bottom});
}

void RecordingDC::drawRectangle(const DcRect& box)
{
    record("rect", {box.left, box.top, box.right, box.bottom});
}

void RecordingDC::fillRect(const DcRect& rect, ColorRef color)
{
    record("fill", {rect.left, rect.top, rect.right, rect.bottom, static_cast<int>(color)});
}

void RecordingDC::drawPolygons(const std::vector<std::vector<DcPoint>>& contours, bool outline)
{
    record(outline ? "polygon" : "path", {static_cast<int>(contours.size())});
    // record() has just appended, so back() is the record of this call.
    records_.back().contours = contours;
}

} // namespace platform
