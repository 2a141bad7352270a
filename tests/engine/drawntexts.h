// The texts a page draws on the recording device, as a reader of the page
// sees them: boxes of one-byte and double-byte letters of the recording
// device's fonts.
#pragma once

#include "platform/cp932.h"
#include "platform/recdc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace enginetest {

// The texts a page draws, as the reader sees them: the records of one text
// drawn in parts (a chord name's normal, raised and lowered parts, each
// starting where the one before ends, on one band) joined into one text,
// with the box it covers. Every other record is a text of its own.
struct TextBox {
    int left, top, right, bottom, space;
    std::string text;
    bool inParts = false; // of parts on more than one height
};

inline std::vector<TextBox> TextBoxes(const platform::RecordingDC& dc)
{
    std::vector<TextBox> parts;
    for (const auto& r : dc.recordsOf("text")) {
        const int single = platform::RecordingDC::SingleWidth(r.state.font);
        const int height = platform::RecordingDC::EmHeight(r.state.font);
        int width = 0;
        for (size_t i = 0; i < r.text.size(); ++i) {
            const bool wide = platform::IsCp932Lead(static_cast<unsigned char>(r.text[i])) && i + 1 < r.text.size();
            width += wide ? 2 * single : single;
            i += wide ? 1 : 0;
        }
        parts.push_back({r.args[0], r.args[1], r.args[0] + width, r.args[1] + height, single, r.text});
    }
    std::sort(parts.begin(), parts.end(),
              [](const TextBox& a, const TextBox& b) { return std::tie(a.left, a.top) < std::tie(b.left, b.top); });
    std::vector<TextBox> texts;
    std::vector<bool> taken(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (taken[i])
            continue;
        TextBox t = parts[i];
        // The parts that go on from where it ends, on its band.
        for (size_t j = i + 1; j < parts.size(); ++j) {
            const int band = (t.bottom - t.top) / 2;
            if (!taken[j] && parts[j].left == t.right && std::abs(parts[j].top - parts[i].top) < band) {
                t.right = parts[j].right;
                t.top = std::min(t.top, parts[j].top);
                t.bottom = std::max(t.bottom, parts[j].bottom);
                t.text += parts[j].text;
                t.inParts = t.inParts || parts[j].top != parts[i].top;
                taken[j] = true;
            }
        }
        texts.push_back(t);
    }
    return texts;
}

// A staff line a page draws: a horizontal line of 400 units or more.
struct StaffLine {
    int x1, x2, y;
};

inline std::vector<StaffLine> StaffLines(const platform::RecordingDC& dc)
{
    std::vector<StaffLine> lines;
    for (const auto& r : dc.recordsOf("line")) {
        if (r.args[1] != r.args[3] || std::abs(r.args[2] - r.args[0]) < 400)
            continue; // not a staff line
        lines.push_back({std::min(r.args[0], r.args[2]), std::max(r.args[0], r.args[2]), r.args[1]});
    }
    return lines;
}

// Checks that every text stands on the page (from `pageLeft` on) and within
// the staves (up to where they end, and `pageRight`), crosses no staff line
// and keeps a space apart from the texts of its height band to its right.
// Returns how many such neighbours were checked.
inline int ExpectTextsOnThePageAndApart(const std::vector<TextBox>& texts, const std::vector<StaffLine>& staffLines,
                                        int pageLeft, int pageRight)
{
    int staffEnd = 0;
    for (const StaffLine& l : staffLines)
        staffEnd = std::max(staffEnd, l.x2);
    int neighbours = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const TextBox& t = texts[i];
        const std::string where = "'" + t.text + "' at " + std::to_string(t.left) + "," + std::to_string(t.top);
        EXPECT_GE(t.left, pageLeft) << where;
        EXPECT_LE(t.right, std::min(pageRight, staffEnd)) << where;
        for (const StaffLine& l : staffLines)
            EXPECT_FALSE(l.y >= t.top && l.y < t.bottom && l.x1 < t.right && t.left < l.x2)
                << where << " crosses the staff line at " << l.y;
        for (size_t j = 0; j < texts.size(); ++j) {
            const TextBox& u = texts[j];
            if (j == i || u.top >= t.bottom || t.top >= u.bottom || u.left < t.left || (u.left == t.left && j < i))
                continue;
            ++neighbours;
            EXPECT_GE(u.left - t.right, t.space) << where << " and '" << u.text << "' at " << u.left << "," << u.top;
        }
    }
    return neighbours;
}

} // namespace enginetest
