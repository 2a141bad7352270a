/*
 * Reads and writes the fixed-width big-endian integers and the seven-bit variable-length numbers
 * of the format.
 */
#include "smfnum.h"

namespace common {

uint32_t readBigEndian(const uint8_t* bytes, int n)
{
    uint32_t v = 0;
    // Stops at four bytes whatever n is, since a uint32_t holds no more.
    for (int i = 0; i < n && i < 4; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

int putBigEndian(uint8_t* out, int n, uint32_t value)
{
    if (n > 4)
        n = 4;
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return n;
}

int varLenSize(uint32_t value)
{
    if (value < (1u << 7))
        return 1;
    if (value < (1u << 14))
        return 2;
    if (value < (1u << 21))
        return 3;
    if (value < (1u << 28))
        return 4;
    return 5;
}

int putVarLen(uint8_t* out, uint32_t value)
{
    int n = varLenSize(value);
    for (int i = n - 1; i >= 0; --i) {
        // Groups are stored from the last byte back, and only the last has bit 7 clear: 200 takes
        // 2 bytes, 81 48.
        out[i] = static_cast<uint8_t>((value & 0x7F) | (i == n - 1 ? 0 : 0x80));
        value >>= 7;
    }
    return n;
}

} // namespace common
