/*
 * Turns the tracks of the Track class into Standard MIDI File bytes. Each Track method encodes one
 * event at once and keeps it with its absolute tick and a rank, so calls may come in any tick
 * order. chunk() sorts a copy of the events, writes each as a delta from the one before, adds end
 * of track and wraps the body in an MTrk id and length. File and FileOfChunks put the MThd header
 * in front of the chunks.
 */
#include "smfbuild.h"

#include "common/smfnum.h"

#include <algorithm>

namespace smfbuild {

namespace {

void appendVarLen(Bytes& out, uint32_t v)
{
    uint8_t b[5];
    // Only the n bytes putVarLen reports are kept from the buffer.
    const int n = common::putVarLen(b, v);
    for (int i = 0; i < n; ++i)
        out.push_back(b[i]);
}

void appendBigEndian(Bytes& out, int n, uint32_t v)
{
    uint8_t b[4];
    const int put = common::putBigEndian(b, n, v);
    for (int i = 0; i < put; ++i)
        out.push_back(b[i]);
}

} // namespace

Track& Track::raw(uint32_t tick, Bytes message)
{
    // Rank 1 places raw and meta events after note-offs (0) and before note-ons (2) at the same
    // tick.
    events_.push_back(Event{tick, 1, std::move(message)});
    return *this;
}

Track& Track::meta(uint32_t tick, uint8_t type, std::string_view data)
{
    Bytes m{0xFF, type};
    appendVarLen(m, static_cast<uint32_t>(data.size()));
    m.insert(m.end(), data.begin(), data.end());
    return raw(tick, std::move(m));
}

Track& Track::tempo(uint32_t tick, uint32_t us)
{
    Bytes m{0xFF, 0x51, 0x03};
    appendBigEndian(m, 3, us);
    return raw(tick, std::move(m));
}

Track& Track::meter(uint32_t tick, int numerator, int denominator)
{
    int power = 0;
    // Power is log2 of the denominator, rounded up and capped at 7: 4 gives 2, 8 gives 3.
    while ((1 << power) < denominator && power < 7)
        ++power;
    return raw(tick, Bytes{0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator), static_cast<uint8_t>(power), 24, 8});
}

Track& Track::key(uint32_t tick, int sharps, bool minor)
{
    // A flat count passes through int8_t first, so -3 is written as 0xFD.
    return raw(tick, Bytes{0xFF, 0x59, 0x02, static_cast<uint8_t>(static_cast<int8_t>(sharps)),
                           static_cast<uint8_t>(minor ? 1 : 0)});
}

Track& Track::program(uint32_t tick, int channel, int program)
{
    return raw(tick, Bytes{static_cast<uint8_t>(0xC0 | (channel & 15)), static_cast<uint8_t>(program & 127)});
}

Track& Track::control(uint32_t tick, int channel, int controller, int value)
{
    return raw(tick, Bytes{static_cast<uint8_t>(0xB0 | (channel & 15)), static_cast<uint8_t>(controller & 127),
                           static_cast<uint8_t>(value & 127)});
}

Track& Track::note(uint32_t tick, int channel, int key, int velocity, uint32_t length)
{
    uint8_t st = static_cast<uint8_t>(0x90 | (channel & 15));
    events_.push_back(Event{tick, 2, Bytes{st, static_cast<uint8_t>(key & 127), static_cast<uint8_t>(velocity & 127)}});
    // The note-off has rank 0, so a note ending where a note of the same key starts is closed
    // first.
    events_.push_back(Event{tick + length, 0, Bytes{st, static_cast<uint8_t>(key & 127), 0}});
    return *this;
}

Track& Track::sysex(uint32_t tick, const Bytes& data)
{
    Bytes m{0xF0};
    appendVarLen(m, static_cast<uint32_t>(data.size()));
    m.insert(m.end(), data.begin(), data.end());
    return raw(tick, std::move(m));
}

Bytes Track::chunk(uint32_t endTick) const
{
    std::vector<Event> ev = events_;
    // Being stable, the sort keeps call order among events of equal tick and rank.
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        return a.order < b.order;
    });
    Bytes body;
    uint32_t now = 0;
    for (const Event& e : ev) {
        // Ticks 0, 480, 480 give deltas 0, 480, 0.
        appendVarLen(body, e.tick - now);
        now = e.tick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // A later endTick stretches the track; otherwise the end comes at the last event's tick.
    appendVarLen(body, endTick > now ? endTick - now : 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    Bytes out{'M', 'T', 'r', 'k'};
    // The length counts the body only, not the id and the length field.
    appendBigEndian(out, 4, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes File(int format, int division, const std::vector<Track>& tracks)
{
    std::vector<Bytes> chunks;
    for (const Track& t : tracks)
        chunks.push_back(t.chunk());
    return FileOfChunks(format, division, chunks);
}

Bytes FileOfChunks(int format, int division, const std::vector<Bytes>& chunks)
{
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBigEndian(out, 2, static_cast<uint32_t>(format));
    appendBigEndian(out, 2, static_cast<uint32_t>(chunks.size()));
    appendBigEndian(out, 2, static_cast<uint32_t>(division));
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

} // namespace smfbuild
