#include "sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ndm {

Sequencer::Sequencer(const Song& song, MidiSink& sink, int sampleRate)
    : song_(song), sink_(sink), sampleRate_(sampleRate > 0 ? sampleRate : 44100)
{
}

double Sequencer::ticksPerFrame() const
{
    return static_cast<double>(song_.division) * 1e6 / tempo_ * ratio_ / sampleRate_;
}

void Sequencer::dispatch(const SongEvent& e, bool chase)
{
    switch (e.kind) {
    case SongEvent::Tempo:
        tempo_ = e.value;
        break;
    case SongEvent::Sysex:
        sink_.sysex(song_.sysexData.data() + e.value, e.length);
        break;
    case SongEvent::Channel: {
        const uint8_t type = e.status & 0xF0;
        // Catching up on the state before the start point: notes and key
        // pressure belong to the time they were played.
        if (chase && (type == 0x80 || type == 0x90 || type == 0xA0))
            break;
        sink_.channelMessage(e.status, e.data1, e.data2);
        break;
    }
    }
}

void Sequencer::start(int64_t quarter)
{
    sink_.reset();
    tempo_ = kDefaultTempo;
    next_ = 0;
    int64_t target = std::max<int64_t>(quarter, 0) * song_.division;
    target = std::min<int64_t>(target, song_.endTick);
    while (next_ < song_.events.size() && song_.events[next_].tick < target)
        dispatch(song_.events[next_++], true);
    pos_ = static_cast<double>(target);
    tickNow_.store(target, std::memory_order_relaxed);
    started_ = true;
}

bool Sequencer::setRatio(double ratio)
{
    if (!std::isfinite(ratio) || ratio < kMinRatio || ratio > kMaxRatio)
        return false;
    ratio_ = ratio;
    return true;
}

void Sequencer::render(float* stereo, int frames)
{
    if (!started_) {
        std::memset(stereo, 0, sizeof(float) * 2 * static_cast<size_t>(std::max(frames, 0)));
        return;
    }
    const auto& events = song_.events;
    int done = 0;
    while (done < frames) {
        // Send what is due, then render up to the frame in which the next
        // event falls. The position is carried with its fraction, so that
        // rounding to whole frames never adds up over a song.
        while (next_ < events.size() && events[next_].tick <= pos_)
            dispatch(events[next_++], false);
        int chunk = frames - done;
        const double tpf = ticksPerFrame();
        if (next_ < events.size()) {
            const double framesToEvent = std::ceil((events[next_].tick - pos_) / tpf);
            if (framesToEvent < chunk)
                chunk = std::max(1, static_cast<int>(framesToEvent));
        }
        sink_.render(stereo + 2 * static_cast<size_t>(done), chunk);
        pos_ = std::min(pos_ + chunk * tpf, static_cast<double>(song_.endTick));
        done += chunk;
    }
    tickNow_.store(static_cast<int64_t>(pos_), std::memory_order_relaxed);
}

} // namespace ndm
