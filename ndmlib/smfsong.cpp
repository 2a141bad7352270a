#include "smfsong.h"

#include "common/smfjudge.h"
#include "common/smfmeta.h"
#include "common/smfnum.h"
#include "common/smftoken.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ndm {

namespace {

// Ticks beyond this are not followed: positions are reported as 32-bit numbers.
constexpr uint64_t kMaxTick = 0x7FFFFFFF;

// Reads the part of one track chunk that the file's judgement lets a reader
// read into `out`; returns the tick at which the track ends (a track cut
// short ends with the delta time of the event that could not be read).
uint32_t readTrack(const uint8_t* p, const uint8_t* end, Song& song, std::vector<SongEvent>& out)
{
    uint64_t tick = 0;
    // Running status as every reader of the suite keeps it: over meta
    // events and exclusives.
    common::SmfTrackTokens tokens(p, end, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfEvent ev;
    common::SmfExclusivePackets packets;
    size_t open = SIZE_MAX; // the exclusive that packets continue, in `out` (none while it holds no byte)
    uint32_t messageAt = 0; // the time of its first packet
    for (;;) {
        const common::SmfNext next = tokens.next(ev);
        if (next != common::SmfNext::Event && next != common::SmfNext::EndAfterDelta)
            break;
        if (tick + ev.delta > kMaxTick)
            break;
        tick += ev.delta;
        const auto t = static_cast<uint32_t>(tick);
        if (next != common::SmfNext::Event)
            break;

        const uint8_t status = ev.status;
        if (status < 0xF0) {
            const int need = common::SmfChannelDataBytes(status);
            SongEvent e{t, SongEvent::Channel, status, ev.data[0], static_cast<uint8_t>(need == 2 ? ev.data[1] : 0),
                        0, 0};
            out.push_back(e);
        } else if (status == 0xFF) {
            const uint8_t type = ev.body.type;
            const uint8_t* body = ev.body.data;
            if (type == 0x2F)
                return t;
            // A tempo of a length or value no reader takes is left out, as
            // every reader leaves it out.
            if (type == 0x51 && common::SmfMetaUsable(type, body, ev.body.length)) {
                uint32_t us = common::readBigEndian(body, 3);
                out.push_back(SongEvent{t, SongEvent::Tempo, 0, 0, 0, us ? us : kDefaultTempo, 0});
            }
        } else if (status == 0xF0 || status == 0xF7) {
            // The synthesizer takes the message whole, without F0 and the
            // closing F7: one sent in packets is sent at the time of its
            // first packet, the bytes of the F7 events that continue it
            // joined to it (they are the last bytes of the song's so far).
            // An F7 escape carries raw bytes for a device; the synthesizer
            // has no use for them.
            const uint8_t* body = ev.body.data;
            uint32_t n = ev.body.length;
            const common::SmfPacket role = packets.take(status, body, n);
            if (n > 0 && body[n - 1] == 0xF7)
                --n;
            if (role == common::SmfPacket::Whole || role == common::SmfPacket::First) {
                open = SIZE_MAX;
                messageAt = t;
            }
            if (role != common::SmfPacket::Escape && n > 0) {
                if (open == SIZE_MAX) {
                    open = out.size();
                    out.push_back(SongEvent{messageAt, SongEvent::Sysex, 0, 0, 0,
                                            static_cast<uint32_t>(song.sysexData.size()), 0});
                }
                out[open].length += n;
                song.sysexData.insert(song.sysexData.end(), body, body + n);
            }
        }
    }
    return static_cast<uint32_t>(tick);
}

bool IsNoteOn(const SongEvent& e)
{
    return e.kind == SongEvent::Channel && (e.status & 0xF0) == 0x90 && e.data2 > 0;
}

bool IsNoteOff(const SongEvent& e)
{
    return e.kind == SongEvent::Channel &&
           ((e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0));
}

// Key pressure belongs to a sounding key, so it stays among the notes.
bool IsKeyPressure(const SongEvent& e)
{
    return e.kind == SongEvent::Channel && (e.status & 0xF0) == 0xA0;
}

size_t KeyIndex(const SongEvent& e)
{
    return static_cast<size_t>(e.status & 0x0F) * 128 + e.data1;
}

// Orders the events of each tick (already merged by track, then file
// order) as the synthesizer must hear them. A note-off of a key that sounds
// from an earlier tick and every message that is no note (controllers,
// programs, bends, exclusives, tempos) come first, in the order they had;
// then the notes struck at this tick, with their key pressure and the
// note-offs that end them at once (notes of no length), in the order they
// had. Otherwise a note struck again, whose new note-on came before the old
// note's off (another track's, or a writer's that puts note-ons first),
// would be cut off at once, and a program change of a later track would
// come after the notes it was meant for.
void OrderWithinTicks(std::vector<SongEvent>& events)
{
    // Notes begun at earlier ticks and not yet ended, per channel and key.
    std::vector<uint32_t> sounding(16 * 128, 0);
    std::vector<SongEvent> notes;
    size_t from = 0;
    while (from < events.size()) {
        size_t to = from;
        while (to < events.size() && events[to].tick == events[from].tick)
            ++to;
        size_t put = from;
        notes.clear();
        for (size_t i = from; i < to; ++i) {
            const SongEvent e = events[i];
            if (IsNoteOff(e) && sounding[KeyIndex(e)] > 0) {
                --sounding[KeyIndex(e)];
                events[put++] = e;
            } else if (IsNoteOn(e) || IsNoteOff(e) || IsKeyPressure(e)) {
                notes.push_back(e);
            } else {
                events[put++] = e;
            }
        }
        for (const SongEvent& e : notes) {
            uint32_t& n = sounding[KeyIndex(e)];
            if (IsNoteOn(e))
                ++n;
            else if (IsNoteOff(e) && n > 0)
                --n;
            events[put++] = e;
        }
        from = to;
    }
}

} // namespace

bool ReadSmf(const uint8_t* data, size_t size, Song& song, std::string& error)
{
    song = Song();
    // The file is judged as every reader of the suite judges it: one they
    // refuse is refused here in their words, and a damaged one is played as
    // far as they read it.
    const common::SmfJudgement judged = common::JudgeSmf(data, size);
    if (judged.refusal != common::SmfRefusal::None) {
        error = common::SmfRefusalText(judged);
        return false;
    }
    if (judged.tracks.empty()) {
        error = "This MIDI file holds no track: there is nothing to play.";
        return false;
    }
    song.division = judged.division;

    // The track chunks only: an XF chunk holds texts, which are not heard.
    std::vector<SongEvent> merged;
    for (const common::SmfTrackJudgement& t : judged.tracks) {
        std::vector<SongEvent> events;
        const uint8_t* body = data + t.body();
        const uint32_t end = readTrack(body, body + t.readable, song, events);
        song.endTick = std::max(song.endTick, end);
        merged.insert(merged.end(), events.begin(), events.end());
    }
    // Each track is in time order already; a stable sort keeps the order of
    // tracks, and of events within a track, at equal ticks.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.tick < b.tick; });
    OrderWithinTicks(merged);
    if (!merged.empty())
        song.endTick = std::max(song.endTick, merged.back().tick);
    song.events = std::move(merged);
    return true;
}

} // namespace ndm
