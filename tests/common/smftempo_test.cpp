// The one rule by which every program of the suite shows a file's tempo in
// whole quarter notes a minute.
#include "common/smftempo.h"

#include <gtest/gtest.h>

namespace {

TEST(SmfTempo, ATempoIsTheWholeNumberOfQuarterNotesAMinuteNearestToIt)
{
    const struct {
        const char* what;
        uint32_t microseconds;
        uint32_t perMinute;
    } cases[] = {
        {"66 as a sequencer writes it: 65.99999", 909091, 66},
        {"68 as a sequencer writes it: 67.99999", 882353, 68},
        {"a microsecond slower than 60: 59.99994", 1000001, 60},
        {"exact", 500000, 120},
        {"a half rounds up: 1.5", 40000000, 2},
        {"just under a half rounds down: 1.4999999", 40000001, 1},
        {"0 counts as 500000", 0, 120},
        {"the fastest a file holds", 1, 60000000},
        {"the slowest a file holds: 3.58", 0xFFFFFF, 4},
        {"the first past the fastest a reader takes: 32769.0", 1831, 32769},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::QuarterNotesPerMinute(c.microseconds), c.perMinute) << c.what;
}

} // namespace
