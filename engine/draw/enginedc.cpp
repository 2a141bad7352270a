/*
 * Saves and sets a device context's page mapping, splits engine texts into lines, and measures,
 * draws or stretches them. The drawing and measuring functions select their font (and colour and
 * alignment) first and put the old ones back afterward, so callers find the context unchanged.
 */
#include "draw/enginedc.h"

#include "platform/cp932.h"

#include <algorithm>

using platform::DcSize;
using platform::DeviceContext;

PageMapping SetPageMapping(DeviceContext* dc, int pageWidth, int pageHeight, int reduction, int targetWidth,
                           int targetHeight)
{
    PageMapping old;
    if (!dc)
        return old;
    old.mode = dc->GetMapMode();
    old.window = dc->GetWindowExt();
    old.viewport = dc->GetViewportExt();
    old.bkMode = dc->GetBkMode();
    // The 64-bit reduction and 100LL keep pageWidth*100 from overflowing int. Example: page width
    // 2000 at reduction 50 gives a window width of 4000.
    const long long r = std::max(1, reduction);
    dc->SetMapMode(platform::MM_ANISOTROPIC);
    dc->SetWindowExt(static_cast<int>(pageWidth * 100LL / r), static_cast<int>(pageHeight * 100LL / r));
    dc->SetViewportExt(targetWidth, targetHeight);
    dc->SetBkMode(platform::TRANSPARENT);
    return old;
}

void RestorePageMapping(DeviceContext* dc, const PageMapping& previous)
{
    if (!dc)
        return;
    dc->SetMapMode(previous.mode);
    // Extents are restored only when the saved mode was anisotropic; any other mode is restored by
    // the mode alone.
    if (previous.mode == platform::MM_ANISOTROPIC) {
        dc->SetWindowExt(previous.window.cx, previous.window.cy);
        dc->SetViewportExt(previous.viewport.cx, previous.viewport.cy);
    }
}

std::vector<std::string_view> SplitTextLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    auto push = [&](size_t end) {
        std::string_view line = text.substr(start, end - start);
        lines.push_back(line.substr(0, platform::Cp932CutLength(line, 255)));
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Skipping the pair stops a trail byte equal to '\\' from starting a line break. A lead
        // byte in the last position is handled as a single byte.
        if (platform::IsCp932Lead(c) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            push(i);
            i += 2;
            start = i;
            continue;
        }
        ++i;
    }
    // The last line is always pushed, so an empty text gives one empty line and a trailing \n
    // gives an empty last line.
    push(text.size());
    return lines;
}

DcSize MeasureTextLines(DeviceContext* dc, const platform::LogFont& font, std::string_view text)
{
    DcSize total;
    if (!dc)
        return total;
    const platform::LogFont old = dc->SelectFont(font);
    for (std::string_view line : SplitTextLines(text)) {
        DcSize e = dc->GetTextExtent(line);
        total.cx = std::max(total.cx, e.cx);
        total.cy += e.cy;
    }
    dc->SelectFont(old);
    return total;
}

int PackExtent(DcSize extent)
{
    // Holding the height to 0x7FFF keeps h*65536+w within a positive int. Example: cx 70000, cy 20
    // gives 20*65536+65535 = 1376255.
    const int w = std::clamp(extent.cx, 0, 0xFFFF);
    const int h = std::clamp(extent.cy, 0, 0x7FFF);
    return h * 65536 + w;
}

void DrawTextLines(DeviceContext* dc, const platform::LogFont& font, int x, int y, unsigned align,
                   platform::ColorRef color, std::string_view text)
{
    if (!dc)
        return;
    const platform::LogFont oldFont = dc->SelectFont(font);
    const platform::ColorRef oldColor = dc->SetTextColor(color);
    const unsigned oldAlign = dc->SetTextAlign(align);
    for (std::string_view line : SplitTextLines(text)) {
        dc->TextOut(x, y, line);
        y += dc->GetTextExtent(line).cy;
    }
    dc->SetTextAlign(oldAlign);
    dc->SetTextColor(oldColor);
    dc->SelectFont(oldFont);
}

bool StretchTextBitmap(DeviceContext* target, DeviceContext* textBitmap, int x, int y, int w, int h, int targetDpi,
                       int sourceDpi, int percent)
{
    if (!target || !textBitmap || sourceDpi <= 0)
        return false;
    auto scale = [&](int v) {
        // Multiplying before each division keeps precision. Example: v 100 at 600/96 dpi gives
        // 625, and at 50 percent gives 312.
        return static_cast<int>(static_cast<long long>(v) * targetDpi / sourceDpi * percent / 100);
    };
    const int sx = scale(x), sy = scale(y), sw = scale(w), sh = scale(h);
    target->FillRect({sx, sy, sx + sw, sy + sh}, platform::kWhite);
    // Because the area is whitened first, the AND leaves exactly the bitmap's pixels, with its
    // dark text on white.
    return target->StretchBlt(sx, sy, sw, sh, *textBitmap, 0, 0, w, h, platform::RasterOp::SrcAnd);
}
