// The spelling a key gives each pitch class: the table the note spelling
// starts from and the settings text's accidental lists fall back to.
#pragma once

#include <cstdint>

// The 12 spelling codes of a key (index 0 to 17, clamped) for the pitch
// classes C to B: 1 natural, 2 written as the flat of the note above, 4 as
// the sharp of the note below. The minor table when `minor` is not 0.
const uint8_t* GetKeySpelling(int keyIndex, int minor);
