// The PDF device context: pages, mapping, pens and brushes, lines, shapes
// and glyph runs (texts are in pdftext.cpp).
#include "pdfdc.h"

#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/pdfnumber.h"
#include "platform/qt/pdfops.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtshapes.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace platform {

namespace {

// Colour components as a QColor gives them (single precision).
double componentOf(int c)
{
    return static_cast<double>(static_cast<float>(c * 257) / 65535.0f);
}

} // namespace

PdfDeviceContext::PdfDeviceContext(int fd, const QPageLayout& layout, int resolution, const std::string& titleUtf8,
                                   const std::string& creatorUtf8)
    : DeviceContext(0, 0, resolution, resolution), layout_(layout), resolution_(resolution)
{
    const QRect paint = layout_.paintRectPixels(resolution_);
    setDeviceMetrics(paint.width(), paint.height(), resolution_, resolution_);
    const QRect full = layout_.fullRectPoints();
    pageWidth_ = full.width();
    pageHeight_ = full.height();
    // Device pixels to points, y upward, the paint area's corner at its
    // place on the paper.
    const double scale = 72.0 / resolution_;
    pageMatrix_[0] = scale;
    pageMatrix_[3] = -scale;
    pageMatrix_[4] = scale * paint.left();
    pageMatrix_[5] = pageHeight_ - scale * paint.top();

    doc_ = std::make_unique<pdf::Document>(fd);
    doc_->SetTitle(titleUtf8);
    doc_->SetCreator(creatorUtf8);

    // Text is measured by a Qt device of the same resolution: the same
    // numbers as on every other device.
    measureImage_ = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    measureImage_->setDotsPerMeterX(static_cast<int>(std::lround(resolution_ / 0.0254)));
    measureImage_->setDotsPerMeterY(static_cast<int>(std::lround(resolution_ / 0.0254)));
    measure_ = QtDeviceContext::ForImage(*measureImage_);
    startPage();
}

PdfDeviceContext::~PdfDeviceContext() = default;

std::string& PdfDeviceContext::out()
{
    return doc_->Content();
}

void PdfDeviceContext::num(double v)
{
    pdf::AppendNumber(doc_->Content(), v);
}

void PdfDeviceContext::factor(double v)
{
    pdf::AppendFactor(doc_->Content(), v);
}

void PdfDeviceContext::startPage()
{
    doc_->BeginPage(pageWidth_, pageHeight_);
    for (double v : pageMatrix_)
        factor(v);
    out() += "cm\n/GSa gs\nq\n";
    mappingDirty_ = true;
    strokeKnown_ = false;
    fillKnown_ = false;
}

bool PdfDeviceContext::NewPage()
{
    if (ended_)
        return false;
    doc_->EndPage();
    startPage();
    return !doc_->Failed();
}

bool PdfDeviceContext::End(std::string* error)
{
    if (ended_) {
        if (error)
            *error = "the document was ended already";
        return false;
    }
    ended_ = true;
    out() += "Q\n";
    doc_->EndPage();
    return doc_->Finish(error);
}

// ---------------------------------------------------------------------------
// State

void PdfDeviceContext::stateChanged(Change what)
{
    if (what == Change::Mapping)
        mappingDirty_ = true;
    else if (what == Change::Font)
        fontDirty_ = true;
}

void PdfDeviceContext::applyMapping()
{
    if (!mappingDirty_)
        return;
    mappingDirty_ = false;
    const DcState& s = state_;
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (s.mapMode == MM_ANISOTROPIC) {
        m[0] = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
        m[3] = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
        m[4] = s.viewportOrg.x - s.windowOrg.x * m[0];
        m[5] = s.viewportOrg.y - s.windowOrg.y * m[3];
    } else {
        m[4] = s.viewportOrg.x - s.windowOrg.x;
        m[5] = s.viewportOrg.y - s.windowOrg.y;
    }
    viewScale_ = std::sqrt(std::abs(m[0] * m[3]));
    // Back to the page's own state, then the mapping on it.
    out() += "Q\nq\n";
    if (!(m[0] == 1 && m[3] == 1 && m[4] == 0 && m[5] == 0)) {
        for (double v : m)
            factor(v);
        out() += "cm\n";
    }
    strokeKnown_ = false;
    fillKnown_ = false;
}

bool PdfDeviceContext::penStroke(Stroke& stroke)
{
    const Pen& p = state_.pen;
    if (p.style == PenStyle::Null)
        return false;
    // A pen never draws thinner than one device pixel (as QtDeviceContext),
    // nor thinner than a line that shows in every viewer.
    stroke.color = p.color;
    stroke.width = pdfops::LineWidth(p.width, resolution_, viewScale_);
    stroke.cap = 1;
    stroke.join = 1;
    stroke.dashes = "[]";
    if (p.style == PenStyle::Dash || p.style == PenStyle::Dot) {
        // Not `= "["`: GCC 12 takes that for an overlapping copy (-Wrestrict).
        stroke.dashes.assign(1, '[');
        pdf::AppendNumber(stroke.dashes, (p.style == PenStyle::Dash ? 4 : 1) * stroke.width);
        pdf::AppendNumber(stroke.dashes, 2 * stroke.width);
        stroke.dashes += "]";
    }
    return true;
}

void PdfDeviceContext::setStroke(const Stroke& stroke)
{
    if (strokeKnown_ && stroke == stroke_)
        return;
    if (!strokeKnown_ || stroke.color != stroke_.color) {
        factor(componentOf(RedOf(stroke.color)));
        factor(componentOf(GreenOf(stroke.color)));
        factor(componentOf(BlueOf(stroke.color)));
        out() += "RG\n";
    }
    num(stroke.width);
    out() += "w " + std::to_string(stroke.cap) + " J " + std::to_string(stroke.join) + " j " + stroke.dashes +
             "0 d\n";
    stroke_ = stroke;
    strokeKnown_ = true;
}

void PdfDeviceContext::setFill(ColorRef color)
{
    if (fillKnown_ && fill_ == color)
        return;
    factor(componentOf(RedOf(color)));
    factor(componentOf(GreenOf(color)));
    factor(componentOf(BlueOf(color)));
    out() += "rg\n";
    fill_ = color;
    fillKnown_ = true;
}

void PdfDeviceContext::AppendPath(std::string& o, const QPainterPath& path)
{
    const int n = path.elementCount();
    int start = -1;
    auto closeIfBack = [&](int last) {
        if (start >= 0 && path.elementAt(start).x == path.elementAt(last).x &&
            path.elementAt(start).y == path.elementAt(last).y)
            o += "h\n";
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            closeIfBack(i - 1);
            pdf::AppendNumber(o, e.x);
            pdf::AppendNumber(o, e.y);
            o += "m\n";
            start = i;
            break;
        case QPainterPath::LineToElement:
            pdf::AppendNumber(o, e.x);
            pdf::AppendNumber(o, e.y);
            o += "l\n";
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 >= n)
                return;
            pdf::AppendNumber(o, e.x);
            pdf::AppendNumber(o, e.y);
            pdf::AppendNumber(o, path.elementAt(i + 1).x);
            pdf::AppendNumber(o, path.elementAt(i + 1).y);
            pdf::AppendNumber(o, path.elementAt(i + 2).x);
            pdf::AppendNumber(o, path.elementAt(i + 2).y);
            o += "c\n";
            i += 2;
            break;
        default:
            break;
        }
    }
    if (n > 0)
        closeIfBack(n - 1);
}

void PdfDeviceContext::AppendPolygons(std::string& o, const std::vector<std::vector<DcPoint>>& contours)
{
    // The path, followed as it is built: each contour is a move and its
    // lines, closed by a line back to its first point unless it ends
    // there; a move with nothing after it is replaced by the next
    // contour's move; a path without lines is empty and writes nothing.
    // The writing lags one element behind, so that a move replaced is
    // never written and "h" goes before the move that follows a subpath
    // come back to its start.
    bool lines = false;
    size_t points = 0;
    for (const std::vector<DcPoint>& c : contours) {
        lines = lines || c.size() > 1;
        points += c.size() + 1; // its points and the line back
    }
    if (!lines)
        return;
    // Written in place into room made for the most it can take (two whole
    // numbers, a letter and "h" each), not appended piece by piece.
    constexpr size_t kMostPerPoint = 2 * 12 + 2 + 2;
    const size_t had = o.size();
    o.resize(had + points * kMostPerPoint);
    char* const begin = o.data() + had;
    char* p = begin;
    bool pending = false; // an element waits to be written: `last`
    bool isMove = false;  // it is a move
    DcPoint last{};
    DcPoint first{}; // the move of the subpath being written
    auto writeLast = [&] {
        p = pdf::AppendWhole(p, last.x);
        p = pdf::AppendWhole(p, last.y);
        *p++ = isMove ? 'm' : 'l';
        *p++ = '\n';
    };
    auto closeIfBack = [&] {
        if (last.x == first.x && last.y == first.y) {
            *p++ = 'h';
            *p++ = '\n';
        }
    };
    for (const std::vector<DcPoint>& c : contours) {
        if (c.empty())
            continue;
        if (pending && !isMove) {
            writeLast();
            closeIfBack();
        }
        pending = true;
        isMove = true;
        last = first = c.front();
        for (size_t i = 1; i < c.size(); ++i) {
            writeLast();
            isMove = false;
            last = c[i];
        }
        if (!isMove && (last.x != first.x || last.y != first.y)) {
            writeLast();
            last = first;
        }
    }
    writeLast();
    closeIfBack();
    o.resize(had + static_cast<size_t>(p - begin));
}

// ---------------------------------------------------------------------------
// Lines and shapes

void PdfDeviceContext::drawLine(int x1, int y1, int x2, int y2)
{
    applyMapping();
    Stroke s;
    if (!penStroke(s))
        return;
    setStroke(s);
    strokeLine(x1, y1, x2, y2);
}

void PdfDeviceContext::strokeLine(double x1, double y1, double x2, double y2)
{
    num(x1);
    num(y1);
    out() += "m\n";
    num(x2);
    num(y2);
    out() += "l\nS\n";
}

void PdfDeviceContext::drawSegments(const DcPoint* ends, int pairs)
{
    applyMapping();
    Stroke s;
    if (!penStroke(s) || pairs <= 0)
        return;
    // The lines as one path, as on Qt's device painting a PDF (no pen is a
    // hair line there): where lines cross, one path is filled once.
    setStroke(s);
    // Staff lines, stems and bar lines: the bulk of a page, written here
    // without going through the general number writer (whole numbers only).
    // The page's end is asked for line by line: hundreds of thousands of
    // lines go into the page's pieces, not into one string grown for them.
    char line[64];
    for (int i = 0; i < pairs; ++i) {
        char* p = line;
        p = pdf::AppendWhole(p, ends[2 * i].x);
        p = pdf::AppendWhole(p, ends[2 * i].y);
        *p++ = 'm';
        *p++ = '\n';
        p = pdf::AppendWhole(p, ends[2 * i + 1].x);
        p = pdf::AppendWhole(p, ends[2 * i + 1].y);
        *p++ = 'l';
        *p++ = '\n';
        out().append(line, p);
    }
    out() += "S\n";
}

void PdfDeviceContext::drawArc(const DcRect& box, DcPoint start, DcPoint end)
{
    QPainterPath path;
    if (!ArcPath(box, start, end, path))
        return;
    applyMapping();
    Stroke s;
    if (!penStroke(s))
        return;
    setStroke(s);
    AppendPath(out(), path);
    out() += "S\n";
}

bool PdfDeviceContext::beginShape(bool& pen, bool& brush)
{
    applyMapping();
    Stroke s;
    pen = penStroke(s);
    brush = state_.brush.style != BrushStyle::Null;
    if (!pen && !brush)
        return false;
    if (brush)
        setFill(state_.brush.color);
    if (pen)
        setStroke(s);
    return true;
}

void PdfDeviceContext::drawEllipse(const DcRect& box)
{
    bool pen = false, brush = false;
    if (!beginShape(pen, brush))
        return;
    QPainterPath path;
    path.addEllipse(QRectF(box.left, box.top, box.right - box.left, box.bottom - box.top));
    AppendPath(out(), path);
    out() += pen ? (brush ? "B*\n" : "S\n") : "f*\n";
}

void PdfDeviceContext::drawRectangle(const DcRect& box)
{
    bool pen = false, brush = false;
    if (!beginShape(pen, brush))
        return;
    num(box.left);
    num(box.top);
    num(box.right - box.left);
    num(box.bottom - box.top);
    out() += pen ? (brush ? "re\nB\n" : "re\nS\n") : "re\nf\n";
}

void PdfDeviceContext::fillRect(const DcRect& rect, ColorRef color)
{
    applyMapping();
    setFill(color);
    num(rect.left);
    num(rect.top);
    num(rect.right - rect.left);
    num(rect.bottom - rect.top);
    out() += "re\nf\n";
}

void PdfDeviceContext::drawPolygons(const std::vector<std::vector<DcPoint>>& contours, bool outline)
{
    applyMapping();
    // Only a contour of two points or more draws anything.
    if (std::none_of(contours.begin(), contours.end(), [](const auto& c) { return c.size() > 1; }))
        return;
    if (state_.brush.style != BrushStyle::Null) {
        setFill(state_.brush.color);
        AppendPolygons(out(), contours);
        out() += state_.polyFillMode == WINDING ? "f\n" : "f*\n";
    }
    Stroke s;
    if (outline && penStroke(s)) {
        setStroke(s);
        AppendPolygons(out(), contours);
        out() += "S\n";
    }
}

// ---------------------------------------------------------------------------
// Glyphs

int PdfDeviceContext::glyphForm(const GlyphOutlines& outlines, int id)
{
    if (glyphSet_ != &outlines || glyphSerial_ != outlines.Serial()) {
        glyphSet_ = &outlines;
        glyphSerial_ = outlines.Serial();
        glyphForms_.assign(static_cast<size_t>(std::max(0, outlines.Count())), -2);
    }
    if (id < 0 || id >= static_cast<int>(glyphForms_.size()))
        return -1;
    int& form = glyphForms_[static_cast<size_t>(id)];
    if (form != -2)
        return form;
    std::vector<std::vector<DcPoint>> contours;
    int width = 0;
    if (!outlines.Contours(id, contours, width))
        return form = -1;
    double box[4] = {0, 0, 0, 0};
    bool first = true;
    for (const std::vector<DcPoint>& c : contours) {
        for (const DcPoint& p : c) {
            box[0] = first ? p.x : std::min<double>(box[0], p.x);
            box[1] = first ? p.y : std::min<double>(box[1], p.y);
            box[2] = first ? p.x : std::max<double>(box[2], p.x);
            box[3] = first ? p.y : std::max<double>(box[3], p.y);
            first = false;
        }
    }
    std::string content;
    AppendPolygons(content, contours);
    if (!content.empty())
        content += "f*\n";
    return form = doc_->AddForm(content, box);
}

bool PdfDeviceContext::FillGlyphs(const GlyphOutlines& outlines, double sx, double sy, const GlyphPlacement* items,
                                  int count, ColorRef color)
{
    for (int i = 0; i < count; ++i)
        if (glyphForm(outlines, items[i].id) < 0)
            return false; // the caller fills every glyph's polygons
    if (count <= 0 || sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return true; // nothing to see
    applyMapping();
    setFill(color);
    // The run's scale once; then each glyph moved from the one before,
    // in the glyphs' own units (a form paints in a state of its own, so
    // the moves add up). The place reached is followed as written, so
    // that rounding does not add up along the run.
    std::string& o = out();
    o += "q\n";
    factor(sx);
    o += "0 0 ";
    factor(sy);
    o += "0 0 cm\n";
    double atX = 0, atY = 0;
    for (int i = 0; i < count; ++i) {
        const double dx = std::round((items[i].x / sx - atX) * 100) / 100;
        const double dy = std::round((items[i].y / sy - atY) * 100) / 100;
        std::string& page = out();
        page += "1 0 0 1 ";
        pdf::AppendNumber(page, dx);
        pdf::AppendNumber(page, dy);
        page += "cm " + doc_->FormResource(glyphForms_[static_cast<size_t>(items[i].id)]) + " Do\n";
        atX += dx;
        atY += dy;
    }
    out() += "Q\n";
    return true;
}

// ---------------------------------------------------------------------------
// Bitmaps

std::unique_ptr<DeviceContext> PdfDeviceContext::CreateMemoryDC(int width, int height)
{
    return measure_->CreateMemoryDC(width, height);
}

bool PdfDeviceContext::StretchBlt(int, int, int, int, DeviceContext&, int, int, int, int, RasterOp)
{
    // Pages put no bitmaps in a PDF: the caller draws what it can without.
    return false;
}

} // namespace platform