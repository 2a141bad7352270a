// The device context that draws PDF pages with our own writer
// (platform/pdf): lines, arcs, ellipses, rectangles and polygons as path
// operators, each music glyph's outline once as a form object placed by
// reference, texts as embedded TrueType subsets.
//
// What a page holds draws alike in every PDF viewer: music glyphs are
// filled paths, as on a bitmap (a glyph of a font shown under a matrix
// that stretches it sixteen times upright, as a bar line or a brace is, is
// drawn differently or left out by one viewer or another), a hair line is
// the thinnest line the viewer can draw (one pixel on a screen, not a fifth
// of a point that fades away), and a face without a bold of its own is
// emboldened as on the screen.
//
// Qt stays in charge of what text looks like: a logical font becomes the
// same QFont as on every other device (QtDeviceContext::MakeFont), is shaped
// by Qt, and is measured exactly as QtDeviceContext measures it, so that a
// layout is the same on the screen, on a bitmap and in the PDF. The glyphs
// go where Qt places them, each text as one string in reading order, its
// numbers in hundredths of a unit: a page looks as Qt's own PDF device
// paints it, in far fewer bytes.
//
// Units: logical units as everywhere; the device is the page's printable
// area at `resolution` dots per inch, as QPdfWriter reports it.
#pragma once

#include "platform/dc.h"

#include <QFont>
#include <QPageLayout>
#include <QRawFont>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QImage;
class QPainterPath;

namespace platform {

namespace pdf {
class Document;
}

class QtDeviceContext;

class PdfDeviceContext : public DeviceContext {
public:
    // Writes to the open file `fd` (kept open; the caller closes it). The
    // first page is open; NewPage starts the next, End finishes the file.
    PdfDeviceContext(int fd, const QPageLayout& layout, int resolution, const std::string& titleUtf8,
                     const std::string& creatorUtf8);
    ~PdfDeviceContext() override;

    // False when the file can no longer be written (End says why).
    bool NewPage();
    // Finishes the file. False, with a reason, when it could not be written.
    bool End(std::string* error = nullptr);

    void TextOut(int x, int y, std::string_view text) override;
    DcSize GetTextExtent(std::string_view text) override;
    TextMetrics GetTextMetrics() override;
    // Each glyph's outline goes into the file once, as a form object filled
    // even-odd, and is placed by reference under a matrix wherever it is
    // drawn: every viewer draws a form as it draws any path.
    bool FillGlyphs(const GlyphOutlines& outlines, double sx, double sy, const GlyphPlacement* items, int count,
                    ColorRef color) override;
    std::unique_ptr<DeviceContext> CreateMemoryDC(int width, int height) override;
    bool StretchBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, int sw, int sh,
                    RasterOp op) override;

    // A path as Qt's PDF device writes it (moves, lines and curves; a
    // subpath that ends where it began is closed when the next one starts
    // and at the end).
    static void AppendPath(std::string& out, const QPainterPath& path);
    // Closed contours written as AppendPath writes the path PolygonsPath
    // makes of them, the same bytes, without building that path: a page
    // of a hostile song fills hundreds of thousands of slurs.
    static void AppendPolygons(std::string& out, const std::vector<std::vector<DcPoint>>& contours);

protected:
    void stateChanged(Change what) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawSegments(const DcPoint* ends, int pairs) override;
    void drawArc(const DcRect& box, DcPoint start, DcPoint end) override;
    void drawEllipse(const DcRect& box) override;
    void drawRectangle(const DcRect& box) override;
    void fillRect(const DcRect& rect, ColorRef color) override;
    void drawPolygons(const std::vector<std::vector<DcPoint>>& contours, bool outline) override;

private:
    // The stroking state a path is drawn with.
    struct Stroke {
        ColorRef color = kBlack;
        double width = 1;
        int cap = 1;  // 0 flat, 1 round, 2 square
        int join = 1; // 1 round, 2 bevel
        std::string dashes; // "[16 8 ]" or "[]"
        bool operator==(const Stroke&) const = default;
    };

    void startPage();
    std::string& out();
    // A coordinate (hundredths), and a matrix's factor or a colour's
    // component (pdf::AppendFactor).
    void num(double v);
    void factor(double v);
    // A straight line stroked with the stroke set: "x1 y1 m x2 y2 l S".
    void strokeLine(double x1, double y1, double x2, double y2);
    void applyMapping();
    // The pen as a stroke; false for the null pen.
    bool penStroke(Stroke& stroke);
    void setStroke(const Stroke& stroke);
    void setFill(ColorRef color);
    // The mapping, fill colour and stroke of an outlined and/or filled
    // shape (which of the two: `pen`, `brush`); false when neither.
    bool beginShape(bool& pen, bool& brush);
    // A font of the document for a face Qt drew with, its outlines grown
    // by `emboldening` (a part of the em), half of it on every side, when
    // above 0; -1 when its outlines cannot be embedded (the text is then
    // filled as outlines).
    int fontFor(const QRawFont& raw, double emboldening = 0);
    const QFont& font();

    // A text shaped by Qt in the current font: its measures, and its pieces
    // of one script each with their runs of glyphs of one face, positions
    // in 64ths of a unit from the text's start.
    struct ShapedRun {
        QRawFont raw;
        std::vector<quint32> glyphs;
        std::vector<long long> x64;
        std::vector<std::u16string> texts; // what each glyph stands for
    };
    struct ShapedItem {
        long long x64 = 0;
        long long end64 = 0;
        std::vector<ShapedRun> runs;
    };
    struct Shaped {
        double width = 0;
        double ascent = 0;
        double descent = 0;
        double ruleWidth = 0;
        double underlinePos = 0;
        std::vector<ShapedItem> items;
    };
    struct ShapeKey {
        LogFont font;
        std::string text;
        bool regular = false;
        bool operator==(const ShapeKey& o) const
        {
            return font == o.font && text == o.text && regular == o.regular;
        }
    };
    struct ShapeKeyHash {
        size_t operator()(const ShapeKey& k) const
        {
            return std::hash<std::string>()(k.text) * 31u ^ std::hash<std::string>()(k.font.face()) ^
                   std::hash<int>()(k.font.height * 7 + k.font.weight);
        }
    };
    static bool runBefore(const ShapedRun& a, const ShapedRun& b);
    // `text` in the current font, its glyphs placed as the regular weight
    // places them when `regular` (a bold made by stroking), its measures
    // always the font's own.
    const Shaped& shape(std::string_view text, bool regular);
    // A run of glyphs of one face, emboldened by the width of a stroke
    // `boldStroke` wide along its outlines when that is above 0.
    void textRun(const ShapedRun& run, long long left64, double baseline, double ruleWidth, double boldStroke);
    // The glyphs of `run` in the text object begun, `shift` units to the
    // left of where Qt places them; `slant` and `stretch` as the text
    // matrix has them.
    void placeGlyphs(const ShapedRun& run, int handle, long long left64, double baseline, double slant,
                     double stretch, double shift);
    // The underline and strike-out of one piece of a text.
    void decorate(const ShapedItem& item, long long left64, double baseline, const Shaped& sh);

    // The form of glyph `id` of `outlines`; -1 when the set holds no such
    // glyph.
    int glyphForm(const GlyphOutlines& outlines, int id);

    std::unique_ptr<pdf::Document> doc_;
    // The glyphs' forms, of the set and serial last drawn from (a set
    // edited gets forms anew); -2: not made yet.
    const GlyphOutlines* glyphSet_ = nullptr;
    uint64_t glyphSerial_ = 0;
    std::vector<int> glyphForms_;
    QPageLayout layout_;
    int resolution_;
    double pageWidth_ = 0;  // points
    double pageHeight_ = 0;
    double pageMatrix_[6] = {1, 0, 0, 1, 0, 0};
    // What the page's content has in force now.
    bool mappingDirty_ = true;
    double viewScale_ = 1;
    bool strokeKnown_ = false;
    Stroke stroke_;
    bool fillKnown_ = false;
    ColorRef fill_ = kBlack;
    // Fonts: the logical font's QFont, and the document's fonts by face.
    bool fontDirty_ = true;
    QFont font_;
    std::map<QString, int> faces_;
    std::unordered_map<ShapeKey, Shaped, ShapeKeyHash> shaped_;
    // Measures text as every other device does.
    std::unique_ptr<QImage> measureImage_;
    std::unique_ptr<QtDeviceContext> measure_;
    bool ended_ = false;
};

} // namespace platform
