// A tempo as a MIDI file holds it (microseconds a quarter note) and as the
// suite shows it (whole quarter notes a minute): one rule for every program
// that shows, judges or stores a tempo (the engraver's tempo mark and word,
// the program's tempo list and tempo window, the converter, the reading rule
// of common/smfjudge.h, the music database), so that none of them tells
// another tempo than the rest for the same file.
#pragma once

#include <cstdint>

namespace common {

// Microseconds of a quarter note that a tempo of 0 counts as (120 a minute).
constexpr uint32_t kSmfDefaultTempo = 500000;

// The whole number of quarter notes a minute nearest to a tempo of
// `microseconds` a quarter note (a half rounds up; 0 counts as
// kSmfDefaultTempo). A sequencer writes 66 a minute as 909091 microseconds:
// that is 66, not the 65 a cut would give. At most 60000000 (1 microsecond).
constexpr uint32_t QuarterNotesPerMinute(uint32_t microseconds)
{
    const uint64_t us = microseconds ? microseconds : kSmfDefaultTempo;
    return static_cast<uint32_t>((uint64_t{60000000} + us / 2) / us);
}

} // namespace common
