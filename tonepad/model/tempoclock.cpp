/*
 * Converts between tempos, timer periods and clock values. TempoRampStart sets a start period from
 * the base tempo and a target period from base times factor, clamped to the clock's range; factor
 * 64 leaves the tempo unchanged. Each TempoRampStep moves current_ toward the target in 16.16
 * fixed point through TempoAccumulate and returns the clock value for the new period. Microseconds
 * reads the quarter-note length off how far the ramp has gone.
 */
#include "tonepad/model/tempoclock.h"

#include <algorithm>
#include <cmath>

namespace tonepad {

namespace {
constexpr uint32_t kPeriodScale = 40003200; // period = kPeriodScale / (tempo x 64)
constexpr uint32_t kClockScale = 71590800;
constexpr uint32_t kTickScale = 625000;
constexpr uint32_t kFastest = 19200; // tempo x factor at most this (300 x 64)
constexpr uint32_t kSlowest = 611;   // and at least this
} // namespace

void TempoClock::TempoRampStart(uint16_t baseTempo, uint16_t factor, uint32_t graduation, uint32_t timeBase)
{
    // Raising base and time base keeps both divisions away from zero.
    base_ = baseTempo > 10 ? baseTempo : 10;
    factor_ = factor;
    graduation_ = graduation;
    timeBase_ = timeBase > 48 ? timeBase : 48;
    fraction_ = 0;
    counter_ = 0;
    active_ = true;

    // Base 120: 40003200 / 7680 = 5208.
    current_ = static_cast<uint16_t>(kPeriodScale / (static_cast<uint32_t>(base_) * 64));
    start_ = current_;
    // Only a speed-up factor is lowered: base 200 with factor 128 (25600) gets 96. targetProduct_
    // keeps the clamped product for Microseconds.
    if (factor_ > 64 && static_cast<uint32_t>(base_) * factor_ > kFastest)
        factor_ = static_cast<uint16_t>(kFastest / base_);
    uint32_t g = static_cast<uint32_t>(factor_) * base_; // at most 65535 x 65535: fits
    if (g >= kFastest)
        g = kFastest;
    if (g <= kSlowest)
        g = kSlowest;
    target_ = static_cast<uint16_t>(kPeriodScale / g);
    targetProduct_ = g;
}

uint32_t TempoClock::Microseconds() const
{
    // A quarter note lasts 60000000 x 64 / (tempo x 64) microseconds.
    constexpr int64_t kQuarter = int64_t{60000000} * 64;
    if (targetProduct_ == 0)
        return 500000; // never started
    // Both ends are rounded: base 120 gives 500000, product 15360 gives 250000.
    const int64_t from = (kQuarter + base_ * 32) / (int64_t{base_} * 64);
    const int64_t to = (kQuarter + targetProduct_ / 2) / targetProduct_;
    if (current_ == target_ || start_ == target_)
        return static_cast<uint32_t>(to);
    // On the way (or past the target, where a large graduation turns back).
    const int64_t span = int64_t{target_} - start_;
    const int64_t num = (to - from) * (int64_t{current_} - start_);
    const int64_t q = std::llround(static_cast<double>(num) / static_cast<double>(span));
    return static_cast<uint32_t>(std::clamp<int64_t>(from + q, 1, 0xFFFFFF));
}

uint32_t TempoClock::TempoAccumulate(uint16_t difference, uint32_t rate)
{
    // A difference of 0x2000 or more saturates. The low 16 bits carry into fraction_, so small
    // steps add up across calls: difference 100 at rate 2 gives 1600, no whole step yet.
    uint32_t a = (difference & 0x6000) ? 0xFFFFu : 8u * difference;
    uint32_t product = rate * a; // wraps at 32 bits, as the timer arithmetic did
    uint32_t sum = static_cast<uint32_t>(fraction_) + (product & 0xFFFF);
    fraction_ = static_cast<uint16_t>(sum);
    return (product >> 16) + (sum >> 16);
}

uint32_t TempoClock::TempoRampStep()
{
    int32_t p;
    // A finished ramp keeps its period; graduation 0 jumps straight to the target.
    if (!active_) {
        p = current_;
    } else if (graduation_ == 0) {
        p = target_;
    } else {
        // Steps grow as counter_ climbs by 2 up to 255.
        counter_ = counter_ + 2 > 255 ? 255 : counter_ + 2;
        uint32_t rate = counter_ * graduation_;
        if (current_ <= target_)
            p = static_cast<int32_t>(current_) +
                static_cast<int32_t>(TempoAccumulate(static_cast<uint16_t>(target_ - current_), rate));
        else
            p = static_cast<int32_t>(current_) -
                static_cast<int32_t>(TempoAccumulate(static_cast<uint16_t>(current_ - target_), rate));
        // A large rate can overshoot, and the next step then turns back.
        if (p <= 1)
            p = 1;
        if (p > 65535)
            p = 65535;
    }
    current_ = static_cast<uint16_t>(p);
    // time base x 625000 passes 32 bits above time base 6871: computed wider.
    // A clock that was never started has period 0: taken as 1.
    uint64_t ticks = static_cast<uint64_t>(timeBase_) * kTickScale / (current_ ? current_ : 1);
    // Time base 48 at period 5208: 30000000 / 5208 = 5760, and 71590800 / 5760 = 12428.
    uint32_t v = ticks == 0 ? 0 : static_cast<uint32_t>(kClockScale / ticks);
    // The ramp ends only when current_ lands exactly on target_.
    if (current_ == target_)
        active_ = false;
    return v;
}

uint32_t TempoMicroseconds(uint32_t tempo)
{
    if (tempo == 0)
        tempo = 120;
    // Tempo 120 gives 500000.
    return (60000000u + tempo / 2) / tempo;
}

uint32_t FactorMicroseconds(uint16_t songTempo, uint16_t factor)
{
    TempoClock clock;
    // With graduation 0 the one step lands on the target, so Microseconds gives its end.
    clock.TempoRampStart(songTempo, factor, 0, 48);
    clock.TempoRampStep();
    return clock.Microseconds();
}

uint8_t NearestFactor(uint32_t microseconds, uint16_t songTempo)
{
    // Cut down instead, 112 of 120 would become 59 and play 110.
    const uint64_t product = static_cast<uint64_t>(microseconds ? microseconds : 500000) * songTempo;
    // 535714 microseconds at tempo 120: 3840000000 / 64285680 ≈ 59.7, so 60. Song tempo 0 gives
    // 64.
    const uint64_t nearest = product ? (uint64_t{60000000} * 64 + product / 2) / product : 64;
    return static_cast<uint8_t>(std::clamp<uint64_t>(nearest, 1, 255));
}

bool TempoWithinClock(uint32_t microseconds)
{
    constexpr uint64_t kQuarter = uint64_t{60000000} * 64;
    // The bounds work out to 200000 and 6284779 microseconds.
    return microseconds >= (kQuarter + kFastest / 2) / kFastest && microseconds <= (kQuarter + kSlowest / 2) / kSlowest;
}

uint32_t ClockTempo(uint32_t clockValue, uint32_t timeBase)
{
    // Inverts TempoRampStep: 12428 at time base 48 gives 71590800 / 596544 = 120.
    uint64_t d = static_cast<uint64_t>(clockValue ? clockValue : 1) * (timeBase ? timeBase : 1);
    uint64_t t = kClockScale / d;
    if (t < 1)
        t = 1;
    if (t > 65535)
        t = 65535;
    return static_cast<uint32_t>(t);
}

} // namespace tonepad
