/*
 * Each frame gets one gain shared by both channels. If the frame needs a gain at or below the
 * current one, the gain falls to it and the hold restarts. Otherwise the hold counts down, and
 * then the gain eases up.
 */
#include "limiter.h"

#include <algorithm>
#include <cmath>

namespace ndm {

Limiter::Limiter(int sampleRate)
{
    const double rate = sampleRate > 0 ? sampleRate : 44100;
    holdFrames_ = static_cast<int>(kHoldSeconds * rate);
    // Share of the gap closed per frame: at 44100 Hz, 0.25 s is 11025 frames, so release_ = 1 -
    // e^(-1/11025), about 0.00009.
    release_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * rate)));
}

void Limiter::process(float* stereo, int frames)
{
    for (int i = 0; i < frames; ++i) {
        float& left = stereo[2 * i];
        float& right = stereo[2 * i + 1];
        if (!std::isfinite(left))
            left = 0;
        if (!std::isfinite(right))
            right = 0;
        const float peak = std::max(std::fabs(left), std::fabs(right));
        // The most gain this frame allows.
        const float allowed = peak > kCeiling ? kCeiling / peak : 1.0f;
        if (allowed <= gain_) {
            gain_ = allowed;
            holdLeft_ = holdFrames_;
        } else if (holdLeft_ > 0) {
            --holdLeft_;
        } else {
            // The min stops the gain rising past what this frame still allows.
            gain_ = std::min(allowed, gain_ + (1.0f - gain_) * release_);
        }
        left *= gain_;
        right *= gain_;
    }
}

} // namespace ndm
