/*
 * Writes numbers as the text of PDF operands, each followed by a space: whole ones through
 * AppendWhole, others with at most six decimals and no trailing zeros.
 */
#include "pdfnumber.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform::pdf {

namespace detail {
namespace {
const SmallNumber* smallNumbers()
{
    static const auto table = [] {
        auto t = std::make_unique<SmallNumber[]>(kSmallNumbers);
        for (int v = 0; v < kSmallNumbers; ++v) {
            SmallNumber& n = t[v];
            // Each entry is space-filled, so the digits of v and the space after them are ready to
            // copy; the length counts that space.
            std::memset(n.text, ' ', sizeof n.text);
            n.length = static_cast<uint8_t>(std::to_chars(n.text, n.text + 4, v).ptr - n.text + 1);
        }
        return t;
    }();
    return table.get();
}
} // namespace
const SmallNumber* const kSmall = smallNumbers();
} // namespace detail

void AppendNumber(std::string& out, double value, int decimals)
{
    // NaN is written as 0.
    if (std::isnan(value)) {
        out += "0 ";
        return;
    }
    // Most numbers of a page are whole: those need no fraction at all.
    if (value > -2147483648.0 && value < 2147483648.0) {
        const auto whole = static_cast<int32_t>(value);
        if (static_cast<double>(whole) == value) {
            char buf[16];
            out.append(buf, AppendWhole(buf, whole));
            return;
        }
    }
    constexpr double kLimit = 4294967295.0;
    // Infinities and values past ±4294967295 are clamped to it.
    value = std::clamp(value, -kLimit, kLimit);
    decimals = std::clamp(decimals, 0, 6);
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounded at the given decimals: 2.0004 at 3 gives 2000, no fraction, "2 "; -0.0004 rounds to
    // 0, so no minus sign.
    const long long scaled = std::llround(value * static_cast<double>(scale));
    unsigned long long magnitude = static_cast<unsigned long long>(scaled < 0 ? -scaled : scaled);
    unsigned long long fraction = magnitude % static_cast<unsigned long long>(scale);
    const unsigned long long whole = magnitude / static_cast<unsigned long long>(scale);
    char buf[40];
    char* p = buf;
    if (scaled < 0)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, whole).ptr;
    if (fraction != 0) {
        int digits = decimals;
        // Trailing zeros are dropped but leading ones kept: 1.05 at 3 decimals scales to 1050,
        // fraction 50 becomes 5 with two digits, written backwards as "05", giving "1.05 ".
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        *p++ = '.';
        char* end = p + digits;
        for (char* d = end; d != p;) {
            *--d = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        p = end;
    }
    *p++ = ' ';
    out.append(buf, static_cast<size_t>(p - buf));
}

} // namespace platform::pdf
