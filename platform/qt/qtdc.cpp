#include "qtdc.h"

#include "platform/atomicfile.h"
#include "platform/cp932.h"
#include "platform/qt/pdfops.h"
#include "platform/qt/qtshapes.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

QColor toQColor(ColorRef c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QString toQString(std::string_view cp932)
{
    return QString::fromStdString(Cp932ToUtf8(cp932));
}

int dpiOf(double dotsPerMeter)
{
    return static_cast<int>(std::lround(dotsPerMeter * 0.0254));
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

QtDeviceContext::QtDeviceContext(QPainter* painter, QPaintDevice* device)
    : DeviceContext(device ? device->width() : 0, device ? device->height() : 0,
                    device ? device->logicalDpiX() : 0, device ? device->logicalDpiY() : 0),
      painter_(painter), device_(device)
{
    if (painter_) {
        painter_->setRenderHint(QPainter::Antialiasing, true);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
    }
}

QtDeviceContext::QtDeviceContext(std::unique_ptr<QImage> image, int dpiX, int dpiY)
    : DeviceContext(image->width(), image->height(), dpiX, dpiY), ownImage_(std::move(image))
{
    image_ = ownImage_.get();
    device_ = image_;
    begin();
}

void QtDeviceContext::begin()
{
    ownPainter_ = std::make_unique<QPainter>();
    if (!ownPainter_->begin(device_)) {
        ownPainter_.reset();
        return;
    }
    painter_ = ownPainter_.get();
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

std::unique_ptr<QtDeviceContext> QtDeviceContext::ForImage(QImage& image)
{
    std::unique_ptr<QtDeviceContext> dc(new QtDeviceContext(nullptr, &image));
    dc->image_ = &image;
    dc->setDeviceMetrics(image.width(), image.height(), dpiOf(image.dotsPerMeterX()), dpiOf(image.dotsPerMeterY()));
    dc->begin();
    return dc;
}

std::unique_ptr<QtDeviceContext> QtDeviceContext::ForWidget(QWidget* widget)
{
    std::unique_ptr<QtDeviceContext> dc(new QtDeviceContext(nullptr, widget));
    dc->begin();
    return dc;
}

std::unique_ptr<QtDeviceContext> QtDeviceContext::ForPrinter(QPrinter& printer)
{
    return ForPagedDevice(printer);
}

std::unique_ptr<QtDeviceContext> QtDeviceContext::ForPagedDevice(QPagedPaintDevice& device)
{
    std::unique_ptr<QtDeviceContext> dc(new QtDeviceContext(nullptr, &device));
    dc->paged_ = &device;
    dc->begin();
    if (!dc->painter_)
        return nullptr;
    // The page as the device reports it once the job has begun.
    dc->setDeviceMetrics(device.width(), device.height(), device.logicalDpiX(), device.logicalDpiY());
    return dc;
}

QtDeviceContext::~QtDeviceContext()
{
    End();
}

bool QtDeviceContext::End()
{
    if (!ownPainter_)
        return true;
    bool ok = ownPainter_->end();
    ownPainter_.reset();
    painter_ = nullptr;
    return ok;
}

bool QtDeviceContext::NewPage()
{
    if (!paged_ || !painter_)
        return false;
    return paged_->newPage();
}

// ---------------------------------------------------------------------------
// State

void QtDeviceContext::stateChanged(Change what)
{
    switch (what) {
    case Change::Mapping:
        mappingDirty_ = true;
        break;
    case Change::Pen:
        penDirty_ = true;
        break;
    case Change::Brush:
        brushDirty_ = true;
        break;
    case Change::Font:
        fontDirty_ = true;
        break;
    case Change::Attributes:
        break;
    }
}

void QtDeviceContext::applyMapping()
{
    if (!painter_ || !mappingDirty_)
        return;
    const DcState& s = state_;
    if (s.mapMode == MM_ANISOTROPIC) {
        painter_->setWindow(s.windowOrg.x, s.windowOrg.y, s.windowExt.cx, s.windowExt.cy);
        painter_->setViewport(s.viewportOrg.x, s.viewportOrg.y, s.viewportExt.cx, s.viewportExt.cy);
        painter_->setViewTransformEnabled(true);
    } else {
        // One logical unit per pixel; the origins still move the picture.
        QTransform t;
        t.translate(s.viewportOrg.x - s.windowOrg.x, s.viewportOrg.y - s.windowOrg.y);
        painter_->setViewTransformEnabled(false);
        painter_->setWorldTransform(t);
    }
    if (s.mapMode == MM_ANISOTROPIC)
        painter_->setWorldTransform(QTransform());
    mappingDirty_ = false;
}

void QtDeviceContext::applyPen()
{
    if (!painter_)
        return;
    applyMapping();
    if (!penDirty_)
        return;
    penDirty_ = false;
    // The painter already has this pen: setting it again costs the painter
    // as much as a line.
    // Device pixels per logical unit under the current mapping.
    const double scale = std::sqrt(std::abs(painter_->combinedTransform().determinant()));
    if (penApplied_ && appliedPen_ == state_.pen && appliedScale_ == scale)
        return;
    appliedPen_ = state_.pen;
    appliedScale_ = scale;
    penApplied_ = true;
    const Pen& p = state_.pen;
    if (p.style == PenStyle::Null) {
        painter_->setPen(Qt::NoPen);
    } else {
        QPen pen(toQColor(p.color));
        // As on the classic graphics devices, a pen never draws thinner than
        // one device pixel: a thinner one would fade to grey on a screen. A
        // PDF is seen at any resolution: there no line is thinner than one
        // that every viewer shows (as PdfDeviceContext draws them).
        if (rasterTarget()) {
            const bool hairline = p.width <= 0 || p.width * scale < 1.0;
            pen.setWidthF(hairline ? 1.0 : static_cast<double>(p.width));
            pen.setCosmetic(hairline);
        } else {
            pen.setWidthF(pdfops::LineWidth(p.width, painter_->device()->logicalDpiX(), scale));
            pen.setCosmetic(false);
        }
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setStyle(p.style == PenStyle::Dash ? Qt::DashLine : p.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
        painter_->setPen(pen);
    }
}

void QtDeviceContext::applyBrush()
{
    if (!painter_)
        return;
    applyMapping();
    if (!brushDirty_)
        return;
    brushDirty_ = false;
    if (brushApplied_ && appliedBrush_ == state_.brush)
        return;
    appliedBrush_ = state_.brush;
    brushApplied_ = true;
    const Brush& b = state_.brush;
    if (b.style == BrushStyle::Null)
        painter_->setBrush(Qt::NoBrush);
    else
        painter_->setBrush(QBrush(toQColor(b.color)));
}

namespace {

// Fonts already made, by every field of the logical font: making a QFont
// asks the font configuration each time, and a page makes the same few
// fonts again and again.
struct FontKey {
    LogFont font;
    bool operator==(const FontKey& o) const { return font == o.font; }
};
struct FontKeyHash {
    size_t operator()(const FontKey& k) const
    {
        const LogFont& f = k.font;
        size_t h = std::hash<std::string>()(f.face());
        for (long long v : {static_cast<long long>(f.height), static_cast<long long>(f.width),
                            static_cast<long long>(f.weight), static_cast<long long>(f.italic),
                            static_cast<long long>(f.underline), static_cast<long long>(f.strikeOut)})
            h = h * 1000003u ^ std::hash<long long>()(v);
        return h;
    }
};

} // namespace

QFont QtDeviceContext::MakeFont(const LogFont& lf)
{
    // Kept for the life of the application object; a new application
    // starts a new table. No table is ever destroyed, so that no QFont goes
    // after the application that made it.
    using Table = std::unordered_map<FontKey, QFont, FontKeyHash>;
    static auto* tables = new std::vector<Table*>();
    static const QCoreApplication* owner = nullptr;
    if (tables->empty() || owner != QCoreApplication::instance()) {
        tables->push_back(new Table());
        owner = QCoreApplication::instance();
    }
    Table* made = tables->back();
    const FontKey key{lf};
    if (auto it = made->find(key); it != made->end())
        return it->second;
    if (made->size() > 4096)
        made->clear();
    QFont f = makeFont(lf);
    made->emplace(key, f);
    return f;
}

QFont QtDeviceContext::makeFont(const LogFont& lf)
{
    QString face = toQString(lf.face());
    if (!face.isEmpty() && !QFontDatabase::hasFamily(face)) {
        std::string standIn = SubstituteFace(face.toStdString());
        if (!standIn.empty())
            face = QString::fromStdString(standIn);
    }
    QFont f(face);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferAntialias));
    f.setKerning(false);
    f.setWeight(QFont::Weight(lf.weight <= 0 ? 400 : std::clamp(lf.weight, 1, 1000)));
    f.setItalic(lf.italic != 0);
    f.setUnderline(lf.underline != 0);
    f.setStrikeOut(lf.strikeOut != 0);

    int em = lf.height < 0 ? -lf.height : (lf.height > 0 ? lf.height : 16);
    f.setPixelSize(std::max(1, em));
    if (lf.height > 0) {
        // A positive height is the cell: ascent plus descent.
        QFontMetricsF m(f);
        const double cell = m.ascent() + m.descent();
        if (cell > 0)
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.height * em / cell))));
    }
    if (lf.width > 0) {
        QFontMetricsF m(f);
        const double natural = m.horizontalAdvance(QLatin1Char('x'));
        if (natural > 0)
            f.setStretch(std::clamp(static_cast<int>(std::lround(lf.width * 100.0 / natural)), 1, 4000));
    }
    return f;
}

namespace {

// From this pixel size on the raster engine draws text as outlines, and
// those lose the emboldening of a face that has no bold style of its own.
constexpr int kOutlinedTextPixels = 64;

// Whether the family has a style of its own at least as heavy as `weight`.
bool FamilyHasWeight(const QString& family, int weight)
{
    static std::mutex guard;
    // A standard map: GCC 12 warns of an impossible allocation size in
    // QHash's copy-on-write detach when the whole program is optimized.
    static std::unordered_map<QString, int> heaviest;
    std::lock_guard<std::mutex> lock(guard);
    auto it = heaviest.find(family);
    if (it == heaviest.end()) {
        int most = 0;
        for (const QString& style : QFontDatabase::styles(family))
            most = std::max(most, QFontDatabase::weight(family, style));
        it = heaviest.emplace(family, most).first;
    }
    return it->second >= weight;
}

// Whether the family has an italic or oblique style of its own.
bool FamilyHasItalic(const QString& family)
{
    static std::mutex guard;
    static std::unordered_map<QString, bool> slanted;
    std::lock_guard<std::mutex> lock(guard);
    auto it = slanted.find(family);
    if (it == slanted.end()) {
        bool any = false;
        for (const QString& style : QFontDatabase::styles(family))
            any = any || QFontDatabase::italic(family, style);
        it = slanted.emplace(family, any).first;
    }
    return it->second;
}

// The slant a PDF gives a face without an italic style (Qt's PDF device
// and ours shear its glyphs so, as a viewer cannot oblique them itself).
constexpr double kPdfSlant = 0.3;

} // namespace

QFont QtDeviceContext::RegularOf(const QFont& font)
{
    QFont regular = font;
    regular.setWeight(QFont::Normal);
    return regular;
}

QPainterPath QtDeviceContext::BoldOutline(const QFont& font, QPointF origin, const QString& text)
{
    QFont glyphs = RegularOf(font);
    glyphs.setUnderline(false);
    glyphs.setStrikeOut(false);
    QPainterPath outline;
    outline.addText(origin, glyphs, text);
    return outline;
}

bool QtDeviceContext::StrokesBold(const QFont& font, bool raster, double pixelsPerUnit)
{
    if (font.weight() < QFont::DemiBold || FamilyHasWeight(font.family(), QFont::DemiBold))
        return false;
    return !raster || pixelsPerUnit != 1.0 || font.pixelSize() >= kOutlinedTextPixels;
}

const QFont& QtDeviceContext::font()
{
    if (fontDirty_) {
        font_ = MakeFont(state_.font);
        fontDirty_ = false;
    }
    return font_;
}

// ---------------------------------------------------------------------------
// Drawing

bool QtDeviceContext::rasterTarget() const
{
    // On a PDF every change between a fill and a stroke starts a new block
    // of graphics state in the page: there a line stays a line.
    QPaintEngine* engine = painter_ ? painter_->paintEngine() : nullptr;
    return !engine || engine->type() != QPaintEngine::Pdf;
}

void QtDeviceContext::drawLine(int x1, int y1, int x2, int y2)
{
    if (!painter_)
        return;
    applyPen();
    const QPen& pen = painter_->pen();
    if ((x1 == x2 || y1 == y2) && pen.style() == Qt::SolidLine && !pen.isCosmetic() && rasterTarget()) {
        // A level or upright line is the rectangle its pen sweeps: filled
        // directly, which is much quicker than stroking it.
        const double h = pen.widthF() / 2;
        const QRectF r(QPointF(std::min(x1, x2) - h, std::min(y1, y2) - h),
                       QPointF(std::max(x1, x2) + h, std::max(y1, y2) + h));
        painter_->fillRect(r, pen.color());
        return;
    }
    if (pen.isCosmetic() && painter_->testRenderHint(QPainter::Antialiasing)) {
        // A one-pixel line is drawn solid, as the classic devices draw it,
        // not smeared over two pixels of grey.
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
        painter_->setRenderHint(QPainter::Antialiasing, true);
        return;
    }
    painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void QtDeviceContext::drawSegments(const DcPoint* ends, int pairs)
{
    if (!painter_)
        return;
    applyPen();
    if (rasterTarget() || painter_->pen().isCosmetic()) {
        DeviceContext::drawSegments(ends, pairs);
        return;
    }
    // On a PDF the lines become one path under one pen.
    std::vector<QLineF> lines;
    lines.reserve(static_cast<size_t>(pairs));
    for (int i = 0; i < pairs; ++i)
        lines.emplace_back(QPointF(ends[2 * i].x, ends[2 * i].y), QPointF(ends[2 * i + 1].x, ends[2 * i + 1].y));
    painter_->drawLines(lines.data(), pairs);
}

void QtDeviceContext::drawArc(const DcRect& box, DcPoint start, DcPoint end)
{
    if (!painter_)
        return;
    QPainterPath path;
    if (!ArcPath(box, start, end, path))
        return;
    applyPen();
    painter_->strokePath(path, painter_->pen());
}

void QtDeviceContext::drawEllipse(const DcRect& box)
{
    if (!painter_)
        return;
    applyPen();
    applyBrush();
    painter_->drawEllipse(QRectF(box.left, box.top, box.right - box.left, box.bottom - box.top));
}

void QtDeviceContext::drawRectangle(const DcRect& box)
{
    if (!painter_)
        return;
    applyPen();
    applyBrush();
    painter_->drawRect(QRectF(box.left, box.top, box.right - box.left, box.bottom - box.top));
}

void QtDeviceContext::fillRect(const DcRect& rect, ColorRef color)
{
    if (!painter_)
        return;
    applyMapping();
    painter_->fillRect(QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), toQColor(color));
}

void QtDeviceContext::drawPolygons(const std::vector<std::vector<DcPoint>>& contours, bool outline)
{
    if (!painter_)
        return;
    applyPen();
    applyBrush();
    QPainterPath path = PolygonsPath(contours);
    path.setFillRule(state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (state_.brush.style != BrushStyle::Null)
        painter_->fillPath(path, painter_->brush());
    if (outline && state_.pen.style != PenStyle::Null)
        painter_->strokePath(path, painter_->pen());
}

// ---------------------------------------------------------------------------
// Text

namespace {

// A text measured in a font: the same measure numbers, names and words are
// measured again and again while a song is laid out and drawn, and each
// measurement shapes the text anew.
struct ExtentKey {
    LogFont font;
    std::string text;
    bool operator==(const ExtentKey& o) const { return font == o.font && text == o.text; }
};
struct ExtentKeyHash {
    size_t operator()(const ExtentKey& k) const
    {
        return FontKeyHash()(FontKey{k.font}) * 31u ^ std::hash<std::string>()(k.text);
    }
};

} // namespace

DcSize QtDeviceContext::GetTextExtent(std::string_view text)
{
    // Text is measured the same on every device (sizes in logical units,
    // no hinting), so one table serves them all; a new application object
    // starts a new one, as the fonts do.
    using Table = std::unordered_map<ExtentKey, DcSize, ExtentKeyHash>;
    static Table measured;
    static const QCoreApplication* owner = nullptr;
    if (owner != QCoreApplication::instance()) {
        measured.clear();
        owner = QCoreApplication::instance();
    }
    ExtentKey key{state_.font, std::string(text)};
    if (auto it = measured.find(key); it != measured.end())
        return it->second;
    QFontMetricsF m(font());
    const DcSize size{static_cast<int>(std::lround(m.horizontalAdvance(toQString(text)))),
                      static_cast<int>(std::lround(m.ascent() + m.descent()))};
    if (measured.size() > 20000)
        measured.clear();
    measured.emplace(std::move(key), size);
    return size;
}

TextMetrics QtDeviceContext::GetTextMetrics()
{
    QFontMetricsF m(font());
    TextMetrics t;
    t.ascent = static_cast<int>(std::lround(m.ascent()));
    t.descent = static_cast<int>(std::lround(m.descent()));
    t.height = static_cast<int>(std::lround(m.ascent() + m.descent()));
    t.aveCharWidth = static_cast<int>(std::lround(m.horizontalAdvance(QLatin1Char('x'))));
    t.maxCharWidth = static_cast<int>(std::lround(m.maxWidth()));
    return t;
}

void QtDeviceContext::TextOut(int x, int y, std::string_view text)
{
    if (!painter_)
        return;
    applyMapping();
    const QFont& f = font();
    const QString s = toQString(text);
    QFontMetricsF m(f);
    const double width = m.horizontalAdvance(s);
    const QPointF origin = TextOrigin(state_.textAlign, x, y, width, m.ascent(), m.descent());
    const double left = origin.x();
    const double baseline = origin.y();
    if (state_.bkMode == OPAQUE)
        painter_->fillRect(QRectF(left, baseline - m.ascent(), width, m.ascent() + m.descent()),
                           toQColor(state_.bkColor));
    const bool strokeBold =
        StrokesBold(f, rasterTarget(), std::sqrt(std::abs(painter_->combinedTransform().determinant())));
    // A face without an italic style is slanted on a bitmap as a PDF slants
    // it, not less, as the glyphs' own obliquing would: one page in the
    // window, on a bitmap and on paper.
    const bool slant = f.italic() && rasterTarget() && !FamilyHasItalic(f.family());
    QFont drawn = strokeBold ? RegularOf(f) : f;
    QPointF at(left, baseline);
    if (slant) {
        drawn.setItalic(false);
        painter_->save();
        painter_->translate(at);
        painter_->shear(-kPdfSlant, 0);
        at = QPointF(0, 0);
    }
    painter_->setFont(drawn);
    painter_->setPen(toQColor(state_.textColor));
    painter_->drawText(at, s);
    if (strokeBold)
        painter_->strokePath(BoldOutline(drawn, at, s), QPen(toQColor(state_.textColor), BoldStrokeWidth(f),
                                                              Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (slant)
        painter_->restore();
    penDirty_ = true;
    penApplied_ = false;
}

// ---------------------------------------------------------------------------
// Bitmaps

std::unique_ptr<DeviceContext> QtDeviceContext::CreateMemoryDC(int width, int height)
{
    auto img = std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    img->fill(Qt::white);
    const int dpiX = GetDeviceCaps(LOGPIXELSX);
    const int dpiY = GetDeviceCaps(LOGPIXELSY);
    if (dpiX > 0)
        img->setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    if (dpiY > 0)
        img->setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    return std::unique_ptr<DeviceContext>(new QtDeviceContext(std::move(img), dpiX, dpiY));
}

bool QtDeviceContext::StretchBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, int sw, int sh,
                                 RasterOp op)
{
    auto* from = dynamic_cast<QtDeviceContext*>(&src);
    if (!painter_ || !from || !from->image_)
        return false;
    applyMapping();
    const DcPoint p1 = from->LogicalToDevice({sx, sy});
    const DcPoint p2 = from->LogicalToDevice({sx + sw, sy + sh});
    const QRectF source = QRectF(QPointF(p1.x, p1.y), QPointF(p2.x, p2.y)).normalized();
    const QRectF target = QRectF(x, y, w, h).normalized();

    const QPainter::CompositionMode old = painter_->compositionMode();
    const bool rasterOps = painter_->paintEngine() && painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    switch (op) {
    case RasterOp::SrcCopy:
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case RasterOp::SrcAnd:
        painter_->setCompositionMode(rasterOps ? QPainter::RasterOp_SourceAndDestination
                                               : QPainter::CompositionMode_Multiply);
        break;
    case RasterOp::SrcPaint:
        painter_->setCompositionMode(rasterOps ? QPainter::RasterOp_SourceOrDestination
                                               : QPainter::CompositionMode_Screen);
        break;
    }
    const bool smooth = painter_->testRenderHint(QPainter::SmoothPixmapTransform);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->drawImage(target, *from->image_, source);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter_->setCompositionMode(old);
    return true;
}

bool SaveImageFile(const QImage& image, const std::string& path, const char* format, std::string* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, format) &&
           WriteFileAtomic(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}

} // namespace platform
