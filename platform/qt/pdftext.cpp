// The text half of the PDF device context: texts shaped by Qt, placed as
// Qt's PDF device places them, and the font programs Qt would embed.
#include "pdfdc.h"

#include "platform/cp932.h"
#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/pdfnumber.h"
#include "platform/qt/pdfops.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtshapes.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace platform {

using pdfops::FixedOf;

namespace {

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
    // Made here, not once for all: the program may be made on two threads
    // at once.
    const QRegularExpression fontFile(QStringLiteral("/FontFile2 (\\d+) 0 R"));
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
    const QRegularExpression lengthRef(QStringLiteral("/Length (\\d+) 0 R"));
    const QRegularExpression lengthValue(QStringLiteral("/Length (\\d+)\\s"));
    const QRegularExpression plainLength(QStringLiteral("/Length1 (\\d+)"));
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

// The program of qtSubsetOf, made on a thread other than the one that
// draws. Qt's fonts belong to the thread that loaded them, so the face is
// loaded anew there from its name; it must be the very face of `raw` (the
// same header, with its checksum and dates, and the same glyph table size),
// else nothing is made and the drawing thread makes the program itself.
pdf::Document::SubsetMaker subsetOnAnotherThread(const QRawFont& raw)
{
    QFont described;
    described.setFamilies({raw.familyName()});
    described.setStyleName(raw.styleName());
    described.setWeight(static_cast<QFont::Weight>(raw.weight()));
    described.setStyle(raw.style());
    described.setPixelSize(std::max(1, qRound(raw.pixelSize())));
    // QFont shares its data: the other thread gets a copy of its own.
    return [description = described.toString(), head = raw.fontTable("head"), maxp = raw.fontTable("maxp")](
               const std::vector<int>& glyphs) -> std::vector<uint8_t> {
        QFont font;
        if (!font.fromString(description))
            return {};
        const QRawFont own = QRawFont::fromFont(font);
        if (!own.isValid() || head.isEmpty() || own.fontTable("head") != head || own.fontTable("maxp") != maxp)
            return {};
        return qtSubsetOf(own, glyphs);
    };
}

} // namespace

// ---------------------------------------------------------------------------
// Text

// The order of the runs of one piece of text: by where their first glyph
// stands, then by face and by glyphs (runs of one face at one place).
bool PdfDeviceContext::runBefore(const ShapedRun& a, const ShapedRun& b)
{
    const long long ax = *std::min_element(a.x64.begin(), a.x64.end());
    const long long bx = *std::min_element(b.x64.begin(), b.x64.end());
    if (ax != bx)
        return ax < bx;
    const QString af = a.raw.familyName() + QLatin1Char('\n') + a.raw.styleName();
    const QString bf = b.raw.familyName() + QLatin1Char('\n') + b.raw.styleName();
    if (af != bf)
        return af < bf;
    return a.glyphs < b.glyphs;
}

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

// Whether Qt embeds the glyphs of `raw`, a face without TrueType outlines,
// as a font of TrueType outlines of its own making (qtSubsetOf), and the
// face has the tables its metrics are read from.
bool qtEmbeds(const QRawFont& raw)
{
    for (const char* tag : {"head", "hhea", "hmtx", "maxp"})
        if (raw.fontTable(tag).isEmpty())
            return false;
    const QList<quint32> some = raw.glyphIndexesForString(QStringLiteral("a"));
    const int glyph = some.isEmpty() || some[0] == 0 ? 1 : static_cast<int>(some[0]);
    const std::vector<uint8_t> program = qtSubsetOf(raw, {0, glyph});
    const auto font = pdf::TrueTypeFont::FromFile(program);
    return font && font->GlyphCount() >= 2;
}

// `emboldening` (a part of the em) in the units of `font`'s em.
int unitsOfEm(const pdf::TrueTypeFont& font, double emboldening)
{
    return emboldening > 0 ? std::max(1, static_cast<int>(std::lround(font.UnitsPerEm() * emboldening))) : 0;
}

// The font program `program` with every glyph grown by `emboldening` of
// its em (as it is when 0); empty when it is empty or no TrueType font.
std::vector<uint8_t> emboldened(std::vector<uint8_t> program, double emboldening)
{
    if (emboldening <= 0 || program.empty())
        return program;
    auto font = pdf::TrueTypeFont::FromFile(program);
    if (!font)
        return {};
    std::vector<int> order(static_cast<size_t>(font->GlyphCount()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    return font->Subset(order, unitsOfEm(*font, emboldening));
}

} // namespace

int PdfDeviceContext::fontFor(const QRawFont& raw, double emboldening)
{
    const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() +
                        (emboldening > 0 ? QStringLiteral("\nbold %1").arg(emboldening) : QString());
    if (auto it = faces_.find(key); it != faces_.end())
        return it->second;
    // The metrics now; the outlines (megabytes for a Japanese face) only
    // if Qt cannot give the subset. A face of other outlines (CFF) has the
    // same metrics, and Qt writes its glyphs as TrueType outlines: it is
    // embedded so too where Qt embeds it (a face that forbids it, or one
    // without the tables of metrics, is filled as shapes).
    int handle = -1;
    const bool trueType = !raw.fontTable("loca").isEmpty();
    if (trueType || qtEmbeds(raw)) {
        auto font = pdf::TrueTypeFont::FromTables(tablesOf(raw, false), nullptr, false);
        const std::string name = (raw.familyName() + QLatin1Char('-') + raw.styleName() +
                                  (emboldening > 0 ? QStringLiteral("Emboldened") : QString()))
                                     .toStdString();
        auto subset = [raw, emboldening, trueType](const std::vector<int>& glyphs) {
            std::vector<uint8_t> program = emboldened(qtSubsetOf(raw, glyphs), emboldening);
            if (program.empty() && trueType) {
                if (auto whole = pdf::TrueTypeFont::FromTables(tablesOf(raw, true))) {
                    std::vector<int> order = glyphs;
                    program = whole->Subset(order, unitsOfEm(*whole, emboldening));
                }
            }
            return program;
        };
        auto early = [made = subsetOnAnotherThread(raw), emboldening](const std::vector<int>& glyphs) {
            return emboldened(made(glyphs), emboldening);
        };
        if (font)
            handle = doc_->AddFont(std::move(font), name, subset, early);
    }
    faces_.emplace(key, handle);
    return handle;
}

const PdfDeviceContext::Shaped& PdfDeviceContext::shape(std::string_view text, bool regular)
{
    // Measure numbers, names and words come again and again on every page:
    // each is shaped once.
    ShapeKey key{state_.font, std::string(text), regular};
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
        QTextLayout layout(s, regular ? QtDeviceContext::RegularOf(f) : f);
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
                // A piece that falls back to another face comes as a run
                // per face, in an order Qt does not keep from one run of the
                // program to the next; the page's content and the fonts'
                // codes follow it, so the runs go in an order of their own.
                std::stable_sort(item.runs.begin(), item.runs.end(), runBefore);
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
    // A family with no bold style is emboldened as the screen emboldens it
    // (QtDeviceContext::TextOut): its regular glyphs, where the regular
    // weight places them, grown by half of BoldStrokeWidth on every side.
    // Here the outlines of the face's font in the file are grown so
    // (textRun), and filled as every text is: a stroke thinner than a
    // pixel is drawn heavier by some viewers than by others, a filled
    // outline alike by all; and the text stays text to find and copy,
    // written once.
    const bool strokeBold = QtDeviceContext::StrokesBold(f, false, 1.0);
    const double boldStroke = strokeBold ? QtDeviceContext::BoldStrokeWidth(f) : 0;
    const Shaped& sh = shape(text, strokeBold);
    const QPointF origin = TextOrigin(state_.textAlign, x, y, sh.width, sh.ascent, sh.descent);
    const double left = origin.x();
    const double baseline = origin.y();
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
    const long long left64 = FixedOf(left);
    const double baselineFixed = FixedOf(baseline) / 64.0;
    for (const ShapedItem& item : sh.items) {
        for (const ShapedRun& run : item.runs)
            textRun(run, left64, baselineFixed, sh.ruleWidth, boldStroke);
        if (f.underline() || f.strikeOut())
            decorate(item, left64, baseline, sh);
    }
}

void PdfDeviceContext::decorate(const ShapedItem& item, long long left64, double baseline, const Shaped& sh)
{
    // Underline and strike-out, item by item as Qt draws them, never
    // thinner than any other line of the page.
    const QFont& f = font();
    const double itemX = (left64 + item.x64) / 64.0;
    const double itemEnd = (left64 + item.end64) / 64.0;
    Stroke deco;
    deco.color = state_.textColor;
    deco.width = std::max(sh.ruleWidth, pdfops::ThinnestLine(resolution_, viewScale_));
    deco.cap = 0;
    deco.join = 2;
    deco.dashes = "[]";
    const double x1 = std::floor(itemX);
    const double x2 = std::floor(itemX + (itemEnd - itemX));
    auto rule = [&](double ruleY) {
        setStroke(deco);
        strokeLine(x1, ruleY, x2, ruleY);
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

void PdfDeviceContext::textRun(const ShapedRun& run, long long left64, double baseline, double ruleWidth,
                               double boldStroke)
{
    // The emboldened face: its outlines grown by the stroke's width, a part
    // of the em.
    const double emboldening = boldStroke > 0 ? boldStroke / std::max(1, font().pixelSize()) : 0;
    const int handle = fontFor(run.raw, emboldening);
    if (handle < 0) {
        // Outlines the file cannot hold as a font: filled as shapes (and
        // stroked, for a bold made so).
        QPainterPath path;
        for (size_t i = 0; i < run.glyphs.size(); ++i)
            path.addPath(run.raw.pathForGlyph(run.glyphs[i]).translated((left64 + run.x64[i]) / 64.0, baseline));
        if (path.isEmpty())
            return;
        setFill(state_.textColor);
        if (boldStroke > 0) {
            Stroke bold;
            bold.color = state_.textColor;
            bold.width = boldStroke;
            bold.cap = 1;
            bold.join = 1;
            bold.dashes = "[]";
            setStroke(bold);
        }
        AppendPath(out(), path);
        out() += boldStroke > 0 ? "B\n" : "f\n";
        return;
    }
    const pdf::TrueTypeFont& face = doc_->Font(handle);
    const QFont& f = font();
    // A face with no bold of its own, of a family that has one, is drawn
    // twice, half a rule apart, as Qt's PDF device draws it.
    const bool doubled = f.weight() >= QFont::Bold && !face.Bold() && boldStroke == 0;
    const bool italic = f.style() != QFont::StyleNormal && !face.Italic();
    const int stretchPercent = f.stretch() == 0 ? 100 : f.stretch();
    const double stretch = stretchPercent != 100 ? stretchPercent / 100.0 : 1.0;
    const double size = run.raw.pixelSize();

    setFill(state_.textColor);
    out() += "BT\n" + doc_->FontResource(handle) + " ";
    num(size);
    out() += "Tf\n";
    auto matrix = [&] {
        factor(stretch);
        out() += italic ? "0 .3 -1 0 0 Tm\n" : "0 0 -1 0 0 Tm\n";
    };
    matrix();
    placeGlyphs(run, handle, left64, baseline, italic ? .3 : 0, stretch, 0);
    if (doubled) {
        // Drawn again a little to the left, half a rule's width; the copy
        // is marked as no text of its own, so that the text is found and
        // copied once.
        matrix();
        out() += "/Span << /ActualText <> >> BDC\n";
        placeGlyphs(run, handle, left64, baseline, italic ? .3 : 0, stretch, 0.5 * ruleWidth);
        out() += "EMC\n";
    }
    out() += "ET\n";
}

void PdfDeviceContext::placeGlyphs(const ShapedRun& run, int handle, long long left64, double baseline, double slant,
                                   double stretch, double shift)
{
    // The glyphs as one string in reading order: the line starts at the
    // first glyph, each glyph advances by its width in the font, and where
    // Qt places the next one elsewhere a number in thousandths of the size
    // moves it there. The pen is followed as a viewer follows it, so that
    // the rounding of one number is made up by the next.
    const double size = run.raw.pixelSize();
    if (run.glyphs.empty() || size <= 0)
        return;
    auto xOf = [&](size_t i) { return ((left64 + run.x64[i]) / 64.0 + slant * baseline) / stretch - shift; };
    std::string& o = out();
    pdf::AppendNumber(o, xOf(0));
    pdf::AppendNumber(o, -baseline);
    o += "Td\n[<";
    double pen = std::round(xOf(0) * 100) / 100;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const int glyph = static_cast<int>(run.glyphs[i]);
        unsigned c = doc_->CodeOf(handle, glyph);
        if (c == 0)
            c = doc_->UseGlyph(handle, glyph, run.texts[i]);
        if (i > 0) {
            // In thousandths of the size, to a tenth: a hundredth of a
            // pixel at 1200 dpi.
            const double move = std::round((pen - xOf(i)) * 10000 / size) / 10;
            if (move != 0) {
                o += '>';
                pdf::AppendNumber(o, move, 1);
                o.back() = '<';
                pen -= move * size / 1000;
            }
        }
        pdf::AppendHex16(o, c);
        pen += doc_->WidthOf(handle, glyph) * size / 1000;
    }
    o += ">] TJ\n";
}

} // namespace platform
