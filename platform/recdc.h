// A device context that draws nothing and records every call, for tests and
// tools: the drawing calls with their logical coordinates and the state they
// ran with, and every change of the mapping. Its text metrics are fixed and
// need no font files, so layouts measured on it are reproducible anywhere:
//
//   em height h = -height for a negative font height, the cell height for a
//   positive one, 16 for 0; a single-byte character is the font's width wide
//   (when above 0), else (h + 1) / 2; a double-byte character (CP932 lead
//   byte and trail byte) twice that; a line is h high; ascent = h * 4 / 5
//   (integer), descent = h - ascent.
#pragma once

#include "dc.h"

#include <string>
#include <vector>

namespace platform {

// One recorded call.
struct DcRecord {
    // "line", "arc", "ellipse", "rect", "fill", "polygon" (outlined), "path" (a filled path),
    // "text", "blt", and "mapping" after every change of the mapping, with the
    // arguments mode, window origin x y, window extent cx cy, viewport origin
    // x y, viewport extent cx cy.
    std::string op;
    std::vector<int> args;   // coordinates and values, in the order of the call
    std::string text;        // the text of "text" (CP932)
    std::vector<std::vector<DcPoint>> contours;  // "polygon" and "path"
    DcState state;           // the state the call ran with
};

class RecordingDC : public DeviceContext {
public:
    // A device of width x height pixels at dpiX x dpiY pixels per inch.
    RecordingDC(int width, int height, int dpiX, int dpiY);
    ~RecordingDC() override;

    const std::vector<DcRecord>& records() const { return records_; }
    void clear() { records_.clear(); }
    // The records whose op is `op`.
    std::vector<DcRecord> recordsOf(const std::string& op) const;
    // One line per record: op, arguments, and the text in quotes.
    std::string dump() const;
    // The arguments and contours of a record as dump() writes them after
    // the op: " a b c" and " [x,y x,y]" per contour.
    static std::string Arguments(const DcRecord& record);

    void TextOut(int x, int y, std::string_view text) override;
    DcSize GetTextExtent(std::string_view text) override;
    TextMetrics GetTextMetrics() override;
    std::unique_ptr<DeviceContext> CreateMemoryDC(int width, int height) override;
    bool StretchBlt(int x, int y, int w, int h, DeviceContext& src, int sx, int sy, int sw, int sh,
                    RasterOp op) override;

    // The fixed metrics of a font, as the class comment says.
    static int EmHeight(const LogFont& font);
    static int SingleWidth(const LogFont& font);

protected:
    void stateChanged(Change what) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawArc(const DcRect& box, DcPoint start, DcPoint end) override;
    void drawEllipse(const DcRect& box) override;
    void drawRectangle(const DcRect& box) override;
    void fillRect(const DcRect& rect, ColorRef color) override;
    void drawPolygons(const std::vector<std::vector<DcPoint>>& contours, bool outline) override;

private:
    void record(std::string op, std::vector<int> args, std::string text = {});

    std::vector<DcRecord> records_;
};

} // namespace platform
