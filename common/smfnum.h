// Number routines of the Standard MIDI File code: big-endian integers and
// variable-length quantities (seven bits a byte, most significant group
// first, bit 7 set on every byte but the last).
#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// The number held in the first `n` bytes (n <= 4), most significant first.
uint32_t readBigEndian(const uint8_t* bytes, int n);

// Stores the low `n` bytes of `value` (n <= 4), most significant first.
// Returns n.
int putBigEndian(uint8_t* out, int n, uint32_t value);

// The longest variable-length number a Standard MIDI File holds: four
// bytes, 28 bits (0x0FFFFFFF). A reader takes no more, whatever the bytes say.
constexpr int kMaxVarLenBytes = 4;

// How reading a variable-length number ended.
enum class VarLenRead {
    Ok,      // the number is whole
    Cut,     // the data ended inside it
    TooLong, // four bytes read and the last one still says "more follows"
};

// Decodes a variable-length number from `next`, a callable that yields the
// next byte (0-255) or -1 when there is none. Takes at most kMaxVarLenBytes
// bytes: a number still running after them is TooLong (`value` then holds
// their 28 bits). On Cut `value` holds what was read.
template <class NextByte>
VarLenRead decodeVarLen(NextByte&& next, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < kMaxVarLenBytes; ++i) {
        const int b = next();
        if (b < 0)
            return VarLenRead::Cut;
        value = (value << 7) | static_cast<uint32_t>(b & 0x7F);
        if (!(b & 0x80))
            return VarLenRead::Ok;
    }
    return VarLenRead::TooLong;
}

// The same over memory: reads at `pos`, never at or past `end`, and moves
// `pos` past the bytes taken (to `end` on Cut).
inline VarLenRead readVarLen(const uint8_t*& pos, const uint8_t* end, uint32_t& value)
{
    return decodeVarLen([&]() -> int { return pos < end ? *pos++ : -1; }, value);
}

// Writes `value` in the fewest bytes: one below 128, two below 16384, three
// below 2097152, four below 268435456, else five. Returns the count (1-5).
// Five bytes are more than a reader takes (kMaxVarLenBytes): values from
// 268435456 on have no place in a file.
int putVarLen(uint8_t* out, uint32_t value);

// How many bytes putVarLen writes for `value`.
int varLenSize(uint32_t value);

} // namespace common
