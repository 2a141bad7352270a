#include "pdfdc.h"

#include "platform/cp932.h"
#include "platform/outlinefont.h"
#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/pdfnumber.h"
#include "platform/qt/qtdc.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QRawFont>
#include <QTextLayout>

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <zlib.h>

namespace platform {

namespace {

// Positions of glyphs are kept in 64ths of a unit, cut toward zero, as Qt
// keeps them when it places glyphs.
int fixedOf(double v)
{
    return static_cast<int>(v * 64.0);
}

// Colour components as a QColor gives them (single precision).
double componentOf(int c)
{
    return static_cast<double>(static_cast<float>(c * 257) / 65535.0f);
}

// Writes a whole number and a space as the number writer would.
char* appendWhole(char* p, int v)
{
    p = std::to_chars(p, p + 12, v).ptr;
    *p++ = ' ';
    return p;
}

// Appends "Td <code> Tj" for a glyph's two-byte code.
void appendShow(std::string& out, unsigned code)
{
    static const char kHex[] = "0123456789ABCDEF";
    char buf[] = "Td <0000> Tj\n";
    buf[4] = kHex[(code >> 12) & 0xF];
    buf[5] = kHex[(code >> 8) & 0xF];
    buf[6] = kHex[(code >> 4) & 0xF];
    buf[7] = kHex[code & 0xF];
    out.append(buf, sizeof buf - 1);
}

// Glyph units per em of the music glyph font, as the Qt devices make it.
constexpr int kGlyphUnitsPerEm = 1024;

// Where a text is cut into pieces of one script each, as Qt's text engine
// cuts it before it shapes: a character of no script of its own (spaces,
// digits, marks) goes with the script before it, or the one after it at
// the start. Returns the start of every piece and the text's length.
std::vector<int> scriptItems(const QString& s)
{
    std::vector<int> starts{0};
    QChar::Script script = QChar::Script_Common;
    for (int i = 0; i < s.size(); ++i) {
        char32_t ucs4 = s[i].unicode();
        int end = i;
        if (QChar::isHighSurrogate(ucs4) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(s[i], s[i + 1]);
            end = i + 1;
        }
        const QChar::Script next = QChar::script(ucs4);
        if (next == script || next <= QChar::Script_Common) {
            i = end;
            continue;
        }
        if (script <= QChar::Script_Common) {
            script = next;
            i = end;
            continue;
        }
        const QChar::Category category = QChar::category(ucs4);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            i = end;
            continue;
        }
        starts.push_back(i);
        script = next;
        i = end;
    }
    starts.push_back(static_cast<int>(s.size()));
    return starts;
}

// The font program Qt's own PDF device embeds for the glyphs `glyphs` of
// `raw` (glyph i of the program is glyphs[i]); empty when it cannot be had.
//
// Qt does not copy a face's outlines: it reads each glyph as a path and
// writes it anew in units of 1/2048 em, every curve recut into quadratic
// pieces of its own. A renderer fills those a shade differently from the
// face's own outlines, so a page would not look the same to the pixel as
// before. Qt's program is therefore taken from a one-line document of
// Qt's, drawn with the glyphs in the order of their codes (Qt numbers
// glyphs in the order it meets them, from 1, as the document does).
std::vector<uint8_t> qtSubsetOf(const QRawFont& raw, const std::vector<int>& glyphs)
{
    QByteArray file;
    {
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        QList<quint32> indexes;
        QList<QPointF> positions;
        for (size_t i = 1; i < glyphs.size(); ++i) {
            indexes.append(static_cast<quint32>(glyphs[i]));
            positions.append(QPointF(static_cast<double>(i % 64) * 10, 100 + static_cast<double>(i / 64) * 10));
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.end();
    }
    // The one font file in it: its stream, by the length its dictionary
    // names (directly or in an object of its own).
    static const QRegularExpression fontFile(QStringLiteral("/FontFile2 (\\d+) 0 R"));
    const QRegularExpressionMatch ref = fontFile.match(QString::fromLatin1(file));
    if (!ref.hasMatch())
        return {};
    const QByteArray head = "\n" + ref.captured(1).toLatin1() + " 0 obj";
    qsizetype at = file.indexOf(head);
    if (at < 0)
        return {};
    const qsizetype streamAt = file.indexOf("stream\n", at);
    const qsizetype dictEnd = file.indexOf(">>", at);
    if (streamAt < 0 || dictEnd < 0 || dictEnd > streamAt)
        return {};
    const QString dict = QString::fromLatin1(file.mid(at, dictEnd - at));
    static const QRegularExpression lengthRef(QStringLiteral("/Length (\\d+) 0 R"));
    static const QRegularExpression lengthValue(QStringLiteral("/Length (\\d+)\\s"));
    static const QRegularExpression plainLength(QStringLiteral("/Length1 (\\d+)"));
    qsizetype length = -1;
    if (const auto m = lengthRef.match(dict); m.hasMatch()) {
        const QByteArray obj = "\n" + m.captured(1).toLatin1() + " 0 obj\n";
        const qsizetype o = file.indexOf(obj);
        if (o >= 0)
            length = file.mid(o + obj.size(), 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    } else if (const auto v = lengthValue.match(dict); v.hasMatch()) {
        length = v.captured(1).toLongLong();
    }
    const auto plain = plainLength.match(dict);
    const qsizetype dataAt = streamAt + 7;
    if (length <= 0 || !plain.hasMatch() || dataAt + length > file.size())
        return {};
    std::vector<uint8_t> program(static_cast<size_t>(plain.captured(1).toLongLong()));
    const auto* data = reinterpret_cast<const Bytef*>(file.constData() + dataAt);
    if (dict.contains(QStringLiteral("/FlateDecode"))) {
        uLongf size = static_cast<uLongf>(program.size());
        if (uncompress(program.data(), &size, data, static_cast<uLong>(length)) != Z_OK || size != program.size())
            return {};
    } else {
        if (static_cast<size_t>(length) < program.size())
            return {};
        std::memcpy(program.data(), data, program.size());
    }
    return program;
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

void PdfDeviceContext::startPage()
{
    doc_->BeginPage(pageWidth_, pageHeight_);
    for (double v : pageMatrix_)
        num(v);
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
            num(v);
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
    // A pen never draws thinner than one device pixel (as QtDeviceContext).
    const bool hairline = p.width <= 0 || p.width * viewScale_ < 1.0;
    stroke.color = p.color;
    stroke.width = hairline ? 1.0 : p.width;
    stroke.cap = 1;
    stroke.join = 1;
    stroke.dashes = "[]";
    if (p.style == PenStyle::Dash || p.style == PenStyle::Dot) {
        stroke.dashes = "[";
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
        num(componentOf(RedOf(stroke.color)));
        num(componentOf(GreenOf(stroke.color)));
        num(componentOf(BlueOf(stroke.color)));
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
    num(componentOf(RedOf(color)));
    num(componentOf(GreenOf(color)));
    num(componentOf(BlueOf(color)));
    out() += "rg\n";
    fill_ = color;
    fillKnown_ = true;
}

// A path as Qt's PDF device writes it: a subpath that ends where it began
// is closed ("h") when the next one starts and at the end.
void PdfDeviceContext::appendPath(const QPainterPath& path)
{
    const int n = path.elementCount();
    int start = -1;
    auto closeIfBack = [&](int last) {
        if (start >= 0 && path.elementAt(start).x == path.elementAt(last).x &&
            path.elementAt(start).y == path.elementAt(last).y)
            out() += "h\n";
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            closeIfBack(i - 1);
            num(e.x);
            num(e.y);
            out() += "m\n";
            start = i;
            break;
        case QPainterPath::LineToElement:
            num(e.x);
            num(e.y);
            out() += "l\n";
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 >= n)
                return;
            num(e.x);
            num(e.y);
            num(path.elementAt(i + 1).x);
            num(path.elementAt(i + 1).y);
            num(path.elementAt(i + 2).x);
            num(path.elementAt(i + 2).y);
            out() += "c\n";
            i += 2;
            break;
        default:
            break;
        }
    }
    if (n > 0)
        closeIfBack(n - 1);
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
    // A hair line goes line by line, any other pen's lines as one path, as
    // on Qt's device: where lines cross, one path is filled once, separate
    // lines twice, and the edges of the crossing differ by a shade.
    const bool hairline = state_.pen.width <= 0 || state_.pen.width * viewScale_ < 1.0;
    setStroke(s);
    // Staff lines, stems and bar lines: the bulk of a page, written here
    // without going through the general number writer (whole numbers only).
    std::string& o = out();
    char line[64];
    for (int i = 0; i < pairs; ++i) {
        char* p = line;
        p = appendWhole(p, ends[2 * i].x);
        p = appendWhole(p, ends[2 * i].y);
        *p++ = 'm';
        *p++ = '\n';
        p = appendWhole(p, ends[2 * i + 1].x);
        p = appendWhole(p, ends[2 * i + 1].y);
        *p++ = 'l';
        *p++ = '\n';
        if (hairline) {
            *p++ = 'S';
            *p++ = '\n';
        }
        o.append(line, p);
    }
    if (!hairline)
        o += "S\n";
}

void PdfDeviceContext::drawArc(const DcRect& box, DcPoint start, DcPoint end)
{
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0;
    const double ry = (box.bottom - box.top) / 2.0;
    if (rx == 0 || ry == 0)
        return;
    auto angle = [&](DcPoint p) {
        double a = std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx) * 180.0 / std::numbers::pi;
        return a < 0 ? a + 360.0 : a;
    };
    const double a0 = angle(start);
    double span = angle(end) - a0;
    while (span <= 0)
        span += 360.0;
    applyMapping();
    Stroke s;
    if (!penStroke(s))
        return;
    QPainterPath path;
    const QRectF rect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    path.arcMoveTo(rect, a0);
    path.arcTo(rect, a0, span);
    setStroke(s);
    appendPath(path);
    out() += "S\n";
}

void PdfDeviceContext::drawEllipse(const DcRect& box)
{
    applyMapping();
    Stroke s;
    const bool pen = penStroke(s);
    const bool brush = state_.brush.style != BrushStyle::Null;
    if (!pen && !brush)
        return;
    QPainterPath path;
    path.addEllipse(QRectF(box.left, box.top, box.right - box.left, box.bottom - box.top));
    if (brush)
        setFill(state_.brush.color);
    if (pen)
        setStroke(s);
    appendPath(path);
    out() += pen ? (brush ? "B*\n" : "S\n") : "f*\n";
}

void PdfDeviceContext::drawRectangle(const DcRect& box)
{
    applyMapping();
    Stroke s;
    const bool pen = penStroke(s);
    const bool brush = state_.brush.style != BrushStyle::Null;
    if (!pen && !brush)
        return;
    if (brush)
        setFill(state_.brush.color);
    if (pen)
        setStroke(s);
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
    QPainterPath path;
    for (const auto& c : contours) {
        QPolygonF poly;
        poly.reserve(static_cast<int>(c.size()));
        for (const DcPoint& p : c)
            poly << QPointF(p.x, p.y);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    if (path.isEmpty())
        return;
    if (state_.brush.style != BrushStyle::Null) {
        setFill(state_.brush.color);
        appendPath(path);
        out() += state_.polyFillMode == WINDING ? "f\n" : "f*\n";
    }
    Stroke s;
    if (outline && penStroke(s)) {
        setStroke(s);
        appendPath(path);
        out() += "S\n";
    }
}

// ---------------------------------------------------------------------------
// Glyphs

bool PdfDeviceContext::FillGlyphs(const GlyphOutlines& outlines, double sx, double sy, const GlyphPlacement* items,
                                  int count, ColorRef color)
{
    if (glyphsOwner_ != &outlines || glyphsSerial_ != outlines.Serial()) {
        glyphsOwner_ = &outlines;
        glyphsSerial_ = outlines.Serial();
        glyphCount_ = std::max(0, outlines.Count());
        std::vector<OutlineGlyph> glyphs(static_cast<size_t>(glyphCount_));
        for (int id = 0; id < glyphCount_; ++id) {
            int width = 0;
            if (outlines.Contours(id, glyphs[id].contours, width))
                glyphs[id].advance = width;
            else
                glyphs[id].contours.clear();
        }
        const std::string name = "ScorvexGlyphs" + std::to_string(glyphsSerial_);
        auto font = pdf::TrueTypeFont::FromFile(BuildOutlineFont(name, glyphs, kGlyphUnitsPerEm));
        glyphFont_ = font ? doc_->AddFont(std::move(font), name) : -1;
    }
    if (glyphFont_ < 0)
        return false;
    if (count <= 0 || sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return true; // nothing to see
    applyMapping();
    const bool scaled = !(sx == 1 && sy == 1);
    if (scaled) {
        out() += "q\n";
        for (double v : {sx, 0.0, 0.0, sy, 0.0, 0.0})
            num(v);
        out() += "cm\n";
    }
    const bool wasKnown = fillKnown_;
    const ColorRef wasFill = fill_;
    setFill(color);
    out() += "BT\n" + doc_->FontResource(glyphFont_) + " ";
    num(kGlyphUnitsPerEm);
    out() += "Tf 1 0 0 -1 0 0 Tm\n";
    double lastX = 0, lastY = 0;
    for (int i = 0; i < count; ++i) {
        if (items[i].id < 0 || items[i].id >= glyphCount_)
            continue;
        const double x = fixedOf(items[i].x / sx) / 64.0;
        const double y = fixedOf(items[i].y / sy) / 64.0;
        unsigned c = doc_->CodeOf(glyphFont_, items[i].id + 1);
        if (c == 0) {
            const char16_t meaning = static_cast<char16_t>(0xE000 + items[i].id);
            c = doc_->UseGlyph(glyphFont_, items[i].id + 1, std::u16string_view(&meaning, 1));
        }
        num(x - lastX);
        num(lastY - y);
        appendShow(out(), c);
        lastX = x;
        lastY = y;
    }
    out() += "ET\n";
    if (scaled) {
        out() += "Q\n";
        fillKnown_ = wasKnown;
        fill_ = wasFill;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Text

const QFont& PdfDeviceContext::font()
{
    if (fontDirty_) {
        font_ = QtDeviceContext::MakeFont(state_.font);
        fontDirty_ = false;
    }
    return font_;
}

DcSize PdfDeviceContext::GetTextExtent(std::string_view text)
{
    measure_->SelectFont(state_.font);
    return measure_->GetTextExtent(text);
}

TextMetrics PdfDeviceContext::GetTextMetrics()
{
    measure_->SelectFont(state_.font);
    return measure_->GetTextMetrics();
}

namespace {

std::map<std::string, std::vector<uint8_t>> tablesOf(const QRawFont& raw, bool outlines)
{
    std::map<std::string, std::vector<uint8_t>> tables;
    for (const char* tag : {"head", "hhea", "hmtx", "maxp", "OS/2", "loca", "glyf"}) {
        if (!outlines && (std::strcmp(tag, "loca") == 0 || std::strcmp(tag, "glyf") == 0))
            continue;
        const QByteArray t = raw.fontTable(tag);
        if (!t.isEmpty())
            tables[tag] = std::vector<uint8_t>(t.begin(), t.end());
    }
    return tables;
}

} // namespace

int PdfDeviceContext::fontFor(const QRawFont& raw)
{
    const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName();
    if (auto it = faces_.find(key); it != faces_.end())
        return it->second;
    // The metrics now; the outlines (megabytes for a Japanese face) only
    // if Qt cannot give the subset.
    int handle = -1;
    if (!raw.fontTable("loca").isEmpty()) { // outlines of the TrueType kind
        auto font = pdf::TrueTypeFont::FromTables(tablesOf(raw, false), nullptr, false);
        const std::string name = (raw.familyName() + QLatin1Char('-') + raw.styleName()).toStdString();
        auto subset = [raw](const std::vector<int>& glyphs) {
            std::vector<uint8_t> program = qtSubsetOf(raw, glyphs);
            if (program.empty()) {
                if (auto whole = pdf::TrueTypeFont::FromTables(tablesOf(raw, true))) {
                    std::vector<int> order = glyphs;
                    program = whole->Subset(order);
                }
            }
            return program;
        };
        if (font)
            handle = doc_->AddFont(std::move(font), name, subset);
    }
    faces_.emplace(key, handle);
    return handle;
}

const PdfDeviceContext::Shaped& PdfDeviceContext::shape(std::string_view text)
{
    // Measure numbers, names and words come again and again on every page:
    // each is shaped once.
    ShapeKey key{state_.font, std::string(text)};
    if (auto it = shaped_.find(key); it != shaped_.end())
        return it->second;
    if (shaped_.size() > 20000)
        shaped_.clear();
    const QFont& f = font();
    Shaped sh;
    const QString s = QString::fromStdString(Cp932ToUtf8(text));
    const QFontMetricsF m(f);
    sh.width = m.horizontalAdvance(s);
    sh.ascent = m.ascent();
    sh.descent = m.descent();
    sh.ruleWidth = m.lineWidth();
    sh.underlinePos = m.underlinePos();
    if (!s.isEmpty()) {
        QTextLayout layout(s, f);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        if (line.isValid()) {
            const std::vector<int> items = scriptItems(s);
            for (size_t k = 0; k + 1 < items.size(); ++k) {
                ShapedItem item;
                const int from = items[k];
                const int length = items[k + 1] - from;
                item.x64 = std::llround(line.cursorToX(from) * 64);
                item.end64 = std::llround(line.cursorToX(from + length) * 64);
                const QString piece = s.mid(from, length);
                for (const QGlyphRun& run : layout.glyphRuns(from, length)) {
                    ShapedRun r;
                    r.raw = run.rawFont();
                    const QList<quint32> ids = run.glyphIndexes();
                    const QList<QPointF> at = run.positions();
                    // What each glyph stands for: the character that maps to it.
                    std::map<quint32, std::u16string> meaning;
                    for (int i = 0; i < piece.size(); ++i) {
                        const int units = piece[i].isHighSurrogate() && i + 1 < piece.size() ? 2 : 1;
                        const QString one = piece.mid(i, units);
                        const QList<quint32> g = r.raw.glyphIndexesForString(one);
                        if (g.size() == 1 && !meaning.count(g[0]))
                            meaning[g[0]] = one.toStdU16String();
                        i += units - 1;
                    }
                    for (qsizetype i = 0; i < ids.size(); ++i) {
                        r.glyphs.push_back(ids[i]);
                        r.x64.push_back(std::llround(at[i].x() * 64));
                        auto found = meaning.find(ids[i]);
                        r.texts.push_back(found == meaning.end() ? std::u16string() : found->second);
                    }
                    if (!r.glyphs.empty())
                        item.runs.push_back(std::move(r));
                }
                sh.items.push_back(std::move(item));
            }
        }
    }
    return shaped_.emplace(std::move(key), std::move(sh)).first->second;
}

void PdfDeviceContext::TextOut(int x, int y, std::string_view text)
{
    applyMapping();
    const QFont& f = font();
    const Shaped& sh = shape(text);
    double left = x;
    switch (state_.textAlign & TA_CENTER) {
    case TA_CENTER:
        left = x - sh.width / 2;
        break;
    case TA_RIGHT:
        left = x - sh.width;
        break;
    default:
        break;
    }
    double baseline;
    switch (state_.textAlign & TA_BASELINE) {
    case TA_BASELINE:
        baseline = y;
        break;
    case TA_BOTTOM:
        baseline = y - sh.descent;
        break;
    default:
        baseline = y + sh.ascent;
        break;
    }
    if (state_.bkMode == OPAQUE) {
        setFill(state_.bkColor);
        num(left);
        num(baseline - sh.ascent);
        num(sh.width);
        num(sh.ascent + sh.descent);
        out() += "re\nf\n";
    }

    // Glyphs stand where Qt places them: from the start cut to 64ths, then
    // by their advances; each piece of one script on its own.
    const long long left64 = fixedOf(left);
    const double baselineFixed = fixedOf(baseline) / 64.0;
    for (const ShapedItem& item : sh.items) {
        for (const ShapedRun& run : item.runs)
            textRun(run, left64, baselineFixed, sh.ruleWidth);
        // Underline and strike-out, item by item as Qt draws them.
        if (f.underline() || f.strikeOut()) {
            const double itemX = (left64 + item.x64) / 64.0;
            const double itemEnd = (left64 + item.end64) / 64.0;
            Stroke deco;
            deco.color = state_.textColor;
            deco.width = sh.ruleWidth;
            deco.cap = 0;
            deco.join = 2;
            deco.dashes = "[]";
            const double x1 = std::floor(itemX);
            const double x2 = std::floor(itemX + (itemEnd - itemX));
            auto rule = [&](double ruleY) {
                setStroke(deco);
                num(x1);
                num(ruleY);
                out() += "m\n";
                num(x2);
                num(ruleY);
                out() += "l\nS\n";
            };
            if (f.underline()) {
                const double offset = sh.underlinePos;
                double adjusted = std::ceil(offset) + 0.5;
                if (offset <= sh.descent)
                    adjusted = std::min(adjusted, sh.descent - 0.5);
                rule(baseline + adjusted);
            }
            if (f.strikeOut())
                rule(baseline - sh.ascent / 3.0);
        }
    }
}

void PdfDeviceContext::textRun(const ShapedRun& run, long long left64, double baseline, double ruleWidth)
{
    const int handle = fontFor(run.raw);
    if (handle < 0) {
        // Outlines the file cannot hold as a font: filled as shapes.
        QPainterPath path;
        for (size_t i = 0; i < run.glyphs.size(); ++i)
            path.addPath(run.raw.pathForGlyph(run.glyphs[i]).translated((left64 + run.x64[i]) / 64.0, baseline));
        setFill(state_.textColor);
        appendPath(path);
        out() += "f\n";
        return;
    }
    const pdf::TrueTypeFont& face = doc_->Font(handle);
    const QFont& f = font();
    const bool bold = f.weight() >= QFont::Bold && !face.Bold();
    const bool italic = f.style() != QFont::StyleNormal && !face.Italic();
    const int stretchPercent = f.stretch() == 0 ? 100 : f.stretch();
    const double stretch = stretchPercent != 100 ? stretchPercent / 100.0 : 1.0;

    setFill(state_.textColor);
    out() += "BT\n" + doc_->FontResource(handle) + " ";
    num(run.raw.pixelSize());
    out() += "Tf ";
    num(stretch);
    out() += italic ? "0 .3 -1 0 0 Tm\n" : "0 0 -1 0 0 Tm\n";
    auto place = [&](double startX) {
        double lastX = startX, lastY = 0;
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            double x = (left64 + run.x64[i]) / 64.0;
            const double y = baseline;
            if (italic)
                x += .3 * y;
            x /= stretch;
            const int glyph = static_cast<int>(run.glyphs[i]);
            unsigned c = doc_->CodeOf(handle, glyph);
            if (c == 0)
                c = doc_->UseGlyph(handle, glyph, run.texts[i]);
            num(x - lastX);
            num(lastY - y);
            appendShow(out(), c);
            lastX = x;
            lastY = y;
        }
    };
    place(0);
    if (bold) {
        // A face with no bold of its own is drawn again a little to the
        // left, half a rule's width; the copy is marked as no text of its
        // own, so that the text is found and copied once.
        num(stretch);
        out() += italic ? "0 .3 -1 0 0 Tm\n" : "0 0 -1 0 0 Tm\n";
        out() += "/Span << /ActualText <> >> BDC\n";
        place(0.5 * ruleWidth);
        out() += "EMC\n";
    }
    out() += "ET\n";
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
