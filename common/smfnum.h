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

// Reads a variable-length number at `pos` and moves `pos` past it. At most
// five bytes are taken (the writer's longest form).
uint32_t readVarLen(const uint8_t*& pos);

// The same, never reading at or past `end`. `ok` turns false when the number
// runs into `end`; `pos` then stops at `end`.
uint32_t readVarLen(const uint8_t*& pos, const uint8_t* end, bool& ok);

// Writes `value` in the fewest bytes: one below 128, two below 16384, three
// below 2097152, four below 268435456, else five. Returns the count (1-5).
int putVarLen(uint8_t* out, uint32_t value);

// How many bytes putVarLen writes for `value`.
int varLenSize(uint32_t value);

} // namespace common
