#include "pdfnumber.h"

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

void AppendNumber(std::string& out, double value)
{
    char buf[40];
    char* p = buf;
    if (std::isnan(value)) {
        out += "0 ";
        return;
    }
    // Most numbers of a page are whole: those need no fraction at all.
    if (value > -2147483648.0 && value < 2147483648.0) {
        const auto whole = static_cast<int32_t>(value);
        if (static_cast<double>(whole) == value) {
            out.append(buf, AppendWhole(buf, whole));
            return;
        }
    }
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    // Beyond what 32 bits hold a page has gone wrong anyway; the number is
    // still written as a number.
    if (value >= 4294967295.0) {
        // A count, not an end: GCC 12 takes append(buf, p) here for an
        // overlapping copy (-Wrestrict).
        out.append(buf, static_cast<size_t>(p - buf));
        out += "4294967295 ";
        return;
    }
    unsigned whole = static_cast<unsigned>(value);
    const double fraction = value - static_cast<double>(whole);
    int ninths = static_cast<int>(fraction * 1000000000);
    if (ninths == 1000000000) {
        ++whole;
        ninths = 0;
    }
    char digits[16];
    int count = 0;
    for (unsigned w = whole; w; w /= 10)
        digits[count++] = static_cast<char>('0' + w % 10);
    int place = 100000000; // the value of the first fraction digit written
    if (count == 0) {
        *p++ = '0';
    } else {
        while (count) {
            *p++ = digits[--count];
            place /= 10;
            ninths /= 10;
        }
    }
    if (ninths) {
        *p++ = '.';
        for (; place; place /= 10)
            *p++ = static_cast<char>('0' + (ninths / place) % 10);
    }
    *p++ = ' ';
    out.append(buf, p);
}

} // namespace platform::pdf
