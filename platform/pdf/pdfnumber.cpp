#include "pdfnumber.h"

#include <cmath>

namespace platform::pdf {

void AppendNumber(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "0 ";
        return;
    }
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // Beyond what 32 bits hold a page has gone wrong anyway; the number is
    // still written as a number.
    if (value >= 4294967295.0) {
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
        out += '0';
    } else {
        while (count) {
            out += digits[--count];
            place /= 10;
            ninths /= 10;
        }
    }
    if (ninths) {
        out += '.';
        for (; place; place /= 10)
            out += static_cast<char>('0' + (ninths / place) % 10);
    }
    out += ' ';
}

} // namespace platform::pdf
