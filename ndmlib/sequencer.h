// Plays a Song into a synthesizer, sample by sample: the position moves with
// the frames rendered, at the song's own tempo map times the tempo ratio.
#pragma once

#include "smfsong.h"

#include <atomic>
#include <cstdint>

namespace ndm {

// Where the sequencer sends the song's messages and takes its sound from.
class MidiSink {
public:
    virtual ~MidiSink() = default;
    virtual void channelMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // A system exclusive message without F0 and the closing F7.
    virtual void sysex(const uint8_t* data, size_t length) = 0;
    // Silences everything at once and returns every channel to its defaults.
    virtual void reset() = 0;
    // Interleaved stereo, `frames` frames.
    virtual void render(float* stereo, int frames) = 0;
};

class Sequencer {
public:
    // Ratios outside this range are refused.
    static constexpr double kMinRatio = 0.01;
    static constexpr double kMaxRatio = 100.0;

    Sequencer(const Song& song, MidiSink& sink, int sampleRate);

    // Starts (or restarts) from a quarter note: the sound stops, the channel
    // state of everything before that point is sent again (programs,
    // controllers, bends, exclusives; no notes), and the tempo in force
    // there is taken. A negative quarter counts as 0; one past the end
    // starts at the end.
    void start(int64_t quarter);
    // Wanted tempo / the song's own tempo; false (nothing changed) when not
    // a finite number in [kMinRatio, kMaxRatio].
    bool setRatio(double ratio);
    double ratio() const { return ratio_; }

    // Renders the next frames and moves the position. Before start the
    // output is silence and nothing moves. After the end the position stays
    // at the end while the sound dies away.
    void render(float* stereo, int frames);

    // The position in ticks (any thread may ask while another renders).
    int64_t tick() const { return tickNow_.load(std::memory_order_relaxed); }
    // The position in whole quarter notes.
    int32_t quarter() const { return static_cast<int32_t>(tick() / song_.division); }
    bool started() const { return started_; }

private:
    void dispatch(const SongEvent& e, bool chase);
    double ticksPerFrame() const;

    const Song& song_;
    MidiSink& sink_;
    int sampleRate_;
    bool started_ = false;
    size_t next_ = 0;              // next event to send
    double pos_ = 0;               // position in ticks, with its fraction
    uint32_t tempo_ = kDefaultTempo;
    double ratio_ = 1.0;
    std::atomic<int64_t> tickNow_{0};
};

} // namespace ndm
