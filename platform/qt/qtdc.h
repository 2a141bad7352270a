// The device context on QPainter: a QImage (bitmaps, exports), a widget
// (inside its paint event) or a printer (the print job; pages with
// NewPage). Memory device contexts are QImages of their own.
//
// Text: logical fonts become QFonts sized in logical units (so the mapping
// scales them with everything else); a face that is not installed is
// replaced by its stand-in (SubstituteFace). Text is measured without
// hinting, so a layout measures the same on the screen, on a bitmap and on
// the printer.
#pragma once

#include "platform/dc.h"

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <memory>
#include <string>

class QImage;
class QPainter;
class QPagedPaintDevice;
class QPaintDevice;
class QPrinter;
class QWidget;

namespace platform {

class QtDeviceContext : public DeviceContext {
public:
    // Paints on `image`, which must outlive the context.
    static std::unique_ptr<QtDeviceContext> ForImage(QImage& image);
    // Paints on `widget`: only inside its paint event.
    static std::unique_ptr<QtDeviceContext> ForWidget(QWidget* widget);
    // Starts the print job on `printer` (null when it cannot be started);
    // the first page is open, NewPage opens the next, End finishes the job.
    static std::unique_ptr<QtDeviceContext> ForPrinter(QPrinter& printer);
    // The same on any device of pages (a printer, a PDF writer).
    static std::unique_ptr<QtDeviceContext> ForPagedDevice(QPagedPaintDevice& device);
    // Paints through a painter that someone else began and will end, on
    // `device` (whose size and resolution the capabilities report).
    QtDeviceContext(QPainter* painter, QPaintDevice* device);
    ~QtDeviceContext() override;

    QPainter* painter() const { return painter_; }
    // The bitmap of an image or memory device context, else null.
    QImage* image() const { return image_; }
    // Printers and PDF writers: ends the page and starts the next. False elsewhere.
    bool NewPage();
    // Ends an own painter (a printer's job is finished). False when it failed.
    bool End();

    void TextOut(int x, int y, std::string_view text) override;
    DcSize GetTextExtent(std::string_view text) override;
    TextMetrics GetTextMetrics() override;
    std::unique_ptr<DeviceContext> CreateMemoryDC(int width, int height) override;
    bool StretchBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, int sw, int sh,
                    RasterOp op) override;

    // The QFont for a logical font: face substitution, sizes in logical units.
    static QFont MakeFont(const LogFont& font);
    // Whether text in `font` is emboldened by drawing it in the regular
    // weight and stroking its outlines (BoldOutline) with a pen of
    // BoldStrokeWidth, round at its ends and corners: a bold asked of a
    // family that has no bold style, wherever Qt's own emboldening is not
    // the 24th of the em it gives a text drawn one device pixel a unit
    // below the size on which text is drawn as outlines. From that size on
    // Qt does not embolden at all; drawn at another scale, it emboldens by
    // a 24th of the font's size in device pixels (a text drawn at a fifth
    // of its size is emboldened five times too much); a PDF's viewers draw
    // the regular face. So the window at any zoom, a bitmap at any
    // resolution and a PDF show one weight.
    static bool StrokesBold(const QFont& font, bool raster, double pixelsPerUnit);
    // `font` in the regular weight: the same face when StrokesBold.
    static QFont RegularOf(const QFont& font);
    // The outlines of `text` in the regular weight of `font` at `origin`
    // (its baseline's start), without the underline and strike-out lines,
    // which the emboldening leaves as they are.
    static QPainterPath BoldOutline(const QFont& font, QPointF origin, const QString& text);
    // A 24th of the em: stroked, the outlines grow by half of it outward,
    // as the emboldening makes them.
    static double BoldStrokeWidth(const QFont& font) { return font.pixelSize() / 24.0; }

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
    QtDeviceContext(std::unique_ptr<QImage> image, int dpiX, int dpiY);
    void begin();
    // Brings the painter up to the state before drawing.
    void applyMapping();
    // False when painting into a PDF.
    bool rasterTarget() const;
    void applyPen();
    void applyBrush();
    static QFont makeFont(const LogFont& font);
    const QFont& font();

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> ownPainter_;
    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QImage> ownImage_;
    QImage* image_ = nullptr;
    QPagedPaintDevice* paged_ = nullptr;
    bool mappingDirty_ = true;
    bool penDirty_ = true;
    bool brushDirty_ = true;
    bool fontDirty_ = true;
    QFont font_;
    // What the painter was last given, so that an unchanged pen or brush is
    // not given again.
    Pen appliedPen_;
    bool penApplied_ = false;
    double appliedScale_ = 0;
    Brush appliedBrush_;
    bool brushApplied_ = false;
};

// Saves `image` in `format` ("PNG", "BMP") to `path` whole or not at all
// (WriteFileAtomic); false when it cannot, with the system's reason in
// `error` when there is one.
bool SaveImageFile(const QImage& image, const std::string& path, const char* format, std::string* error);

} // namespace platform
