// What the PDF device's tests share: whether a tool to render or read a
// page is installed, the face without a bold of its own, and logical fonts
// of a few styles.
#pragma once

#include "platform/dc.h"

#include <cstdlib>
#include <string>

namespace pdftest {

inline bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// ＭＳ 明朝 in CP932: a face without a bold of its own (bold is made of its
// regular glyphs).
inline constexpr char kMincho[] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";

struct Style {
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

inline platform::LogFont Font(const char* faceCp932, int height, int weight = 400, Style style = {})
{
    platform::LogFont f;
    f.height = height;
    f.weight = weight;
    f.italic = style.italic ? 1 : 0;
    f.underline = style.underline ? 1 : 0;
    f.strikeOut = style.strikeOut ? 1 : 0;
    f.setFace(faceCp932);
    return f;
}

} // namespace pdftest
