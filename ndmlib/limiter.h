// Keeps the synthesizer's output within full scale. A song of many loud
// voices adds up to several times full scale, and a gain low enough for the
// worst case would leave a single soft note barely audible; so the gain
// stays 1 until the sound would pass the ceiling, then drops at once to
// exactly what keeps the loudest sample at the ceiling, holds there for a
// moment, and returns to 1 slowly. Both channels share one gain, so the
// stereo image stays where it was.
//
// Guarantee: every sample that leaves `process` is a finite number of at
// most kCeiling in magnitude (a sample that was no finite number leaves as
// silence). Quiet sound passes unchanged.
#pragma once

namespace ndm {

class Limiter {
public:
    static constexpr float kCeiling = 0.98f;
    // After the last cut, the gain stays this long before it rises again...
    static constexpr double kHoldSeconds = 0.05;
    // ...and then closes 63 % of its way back to 1 in this time.
    static constexpr double kReleaseSeconds = 0.25;

    explicit Limiter(int sampleRate);

    // Limits interleaved stereo in place.
    void process(float* stereo, int frames);
    // The gain now (1: nothing held back).
    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
    int holdLeft_ = 0;
    int holdFrames_;
    float release_; // the share of the way to 1 the gain closes in one frame
};

} // namespace ndm
