// The tempo clock: turns a tempo change (kind 0xE7: a factor, 64 = the song
// tempo, and a graduation, 0 = at once) into one clock value per tick, moving
// from the song tempo toward the target in the integer arithmetic of a
// hardware timer. Larger periods are slower. Playback and the MIDI file
// writer share one clock; they never run at the same time.
//
// The clock keeps its 16-bit widths and its 32-bit wrap exactly, since the
// tempos it yields end up in files; only the one product that would pass 32
// bits for large time bases is computed wider.
#pragma once

#include <cstdint>

namespace tonepad {

class TempoClock {
public:
    // Starts a change from base tempo T (quarter notes per minute) with the
    // event's factor F and graduation G at time base B.
    void TempoRampStart(uint16_t baseTempo, uint16_t factor, uint32_t graduation, uint32_t timeBase);
    // The clock value v of the next tick; the tempo for it is
    // ClockTempo(v, time base).
    uint32_t TempoRampStep();
    bool TempoRampActive() const { return active_; }
    // The tempo of the last step as a MIDI file holds it: microseconds per
    // quarter note, rounded once. The clock's periods are rounded, so the
    // tempo is not taken from a period alone: the starting period stands for
    // the exact base tempo, the target period for the exact target tempo
    // (base tempo x factor / 64, within the clock's limits), and a period on
    // the way lies between them in proportion (a quarter note lasts in
    // proportion to the period).
    uint32_t Microseconds() const;

    // The step by which the period moves toward the target (d = distance,
    // r = rate); carries a 16-bit fraction between calls.
    uint32_t TempoAccumulate(uint16_t difference, uint32_t rate);

    uint16_t currentPeriod() const { return current_; }
    uint16_t targetPeriod() const { return target_; }
    uint16_t baseTempo() const { return base_; }
    uint16_t factor() const { return factor_; }
    uint32_t timeBase() const { return timeBase_; }

private:
    uint16_t base_ = 0;
    uint16_t factor_ = 0;
    uint32_t graduation_ = 0;
    uint32_t timeBase_ = 48;
    uint16_t current_ = 0;
    uint16_t target_ = 0;
    uint16_t start_ = 0;
    uint32_t targetProduct_ = 0; // base tempo x factor of the target (64 = one quarter note a minute)
    uint16_t fraction_ = 0;
    uint32_t counter_ = 0;
    bool active_ = false;
};

// The tempo (quarter notes per minute) of clock value v at a time base:
// 71590800 / (v x time base). A clock value or time base of 0 counts as 1 and
// the result lies in 1..65535, so that no caller divides by 0 with it.
uint32_t ClockTempo(uint32_t clockValue, uint32_t timeBase);

// Microseconds per quarter note of a tempo in quarter notes per minute,
// rounded; a tempo of 0 counts as 120.
uint32_t TempoMicroseconds(uint32_t tempo);

// The tempo a change of this factor (64ths of the song tempo) made at once
// (graduation 0) plays at, as the clock gives it out: microseconds per
// quarter note, within the clock's limits (a song tempo below 10 counts as
// 10; the product of tempo and factor lies in 611..19200).
uint32_t FactorMicroseconds(uint16_t songTempo, uint16_t factor);
// The factor (64ths of the song tempo) nearest to a tempo in microseconds
// per quarter note (0 counts as 500000), within what a factor holds (1 to
// 255).
uint8_t NearestFactor(uint32_t microseconds, uint16_t songTempo);
// Whether a tempo (microseconds per quarter note) lies within the fastest
// and the slowest tempo the clock plays a change at (300 and 611/64 quarter
// notes a minute, as FactorMicroseconds gives them out).
bool TempoWithinClock(uint32_t microseconds);

} // namespace tonepad
