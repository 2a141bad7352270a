#include "tonepad/model/playwalk.h"

#include <algorithm>
#include <vector>

namespace tonepad {

namespace {

// The cursor steps as the file writer's do, so that the walk plays what the
// file holds: a repeat without a count plays once (the file cannot repeat
// without end), and the writer's walk limits hold here too, so that no
// structure of repeats and references can hang the walk.
constexpr int kWalkMode = 0;

constexpr uint8_t kControllerOf[kParamCount] = {0, 0, 0, 0, 64, 1, 7, 11, 10};

int32_t SaturatedAdd(int32_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

} // namespace

bool CarriesOn(int64_t soundingEnd, int64_t strike, uint32_t timeBase)
{
    const int64_t reach = std::max<int64_t>(1, (static_cast<int64_t>(timeBase) + 47) / 48);
    return soundingEnd > strike && soundingEnd <= strike + reach;
}

bool TakeOverSoundingNote(std::vector<PendingNoteOff>& pending, PendingNoteOff& next, int32_t tick, bool anyTrack,
                          uint32_t timeBase, std::optional<PendingNoteOff>& ended)
{
    next.onTime = tick;
    ended.reset();
    // One sounding note is taken, not every one: where two of the key sound
    // (struck at one tick), the other still ends at its own gate, so that
    // each note-on sent or written gets its note-off.
    const auto sounding = std::find_if(pending.begin(), pending.end(), [&](const PendingNoteOff& p) {
        return (anyTrack || p.track == next.track) && p.note == next.note && p.port == next.port &&
            p.channel == next.channel && p.onTime != tick;
    });
    if (sounding == pending.end())
        return false;
    const bool goesOn = CarriesOn(sounding->offTime, tick, timeBase);
    if (!goesOn)
        ended = *sounding;
    pending.erase(sounding);
    return goesOn;
}

uint32_t ParamFlag(int param)
{
    static constexpr uint32_t kFlags[kParamCount] = {kFlagChannel,    kFlagBank,   kFlagProgram,
                                                     kFlagBend,       kFlagPedal,  kFlagModulation,
                                                     kFlagVolume,     kFlagExpression, kFlagPan};
    return param >= 0 && param < kParamCount ? kFlags[param] : 0;
}

void SequencerWalk::Start()
{
    for (const auto& t : m_.song.tracks)
        m_.ResetCursor(t.get());
    playTick = 0;
    playClock = 0;
    playFlags = kPlayPortA | kPlayPortB;
    m_.tempoClock = TempoClock();
    // What an earlier play or save left in the table is no note of this play.
    m_.song.noteOffs.clear();
    m_.song.pendingCount = 0;
}

int SequencerWalk::PlayStep()
{
    if (playClock < playTick)
        return 0;
    if (playTick >= playEnd)
        return 27;
    // One clock step for every tick walked, as the file's tempo metas were
    // made, so that the tempo shown is the tempo heard.
    if (m_.tempoClock.TempoRampActive()) {
        const uint32_t v = m_.tempoClock.TempoRampStep();
        m_.song.currentTempo = static_cast<uint16_t>(ClockTempo(v, m_.song.timeBase));
        playFlags |= kPlayTempo;
    }
    const int result = SequencerStep();
    ++playTick;
    return result;
}

int SequencerWalk::SequencerStep()
{
    const int32_t now = playTick;
    ProcessNoteOffs(nullptr);
    const int32_t decayEvery = std::max<int32_t>(1, m_.song.timeBase / 48);
    for (const auto& owned : m_.song.tracks) {
        TrackRecord* t = owned.get();
        TrackCursor& c = t->cursor;
        if (c.level > 0 && now % decayEvery == 0) {
            --c.level;
            c.flags |= kFlagLevel;
        }
        if (c.end || c.due > now)
            continue;
        // The event that was due is done.
        if (c.tick < c.due)
            m_.StepCursor(t, kWalkMode);
        while (!c.end && c.tick <= now) {
            const SeqEvent* at = m_.EventIfAny(t, c.index);
            if (!at) {
                c.end = 1;
                break;
            }
            const SeqEvent e = *at;
            playEvent(t, e, now);
            if (IsTimed(e.kind()) && e.step() > 0) {
                c.due = SaturatedAdd(c.tick, e.step());
                break;
            }
            m_.StepCursor(t, kWalkMode);
        }
        // Once, when the track ends: its monitor column is drawn anew.
        if (c.end)
            c.flags |= kFlagsAll;
    }
    return m_.song.noteOffs.empty() && AllEnded() ? 27 : -1;
}

void SequencerWalk::playEvent(TrackRecord* t, const SeqEvent& e, int32_t now)
{
    TrackCursor& c = t->cursor;
    const uint8_t k = e.kind();
    // The channel and the tempo follow the song whether the track is heard
    // or not, as they do in the file.
    if (k == kKindMidiChannel) {
        const uint16_t v = e.value1();
        if (v == 255) {
            c.channel = 255;
            c.port = 0;
        } else {
            c.port = static_cast<uint16_t>((v / 16) & 3);
            c.channel = static_cast<uint16_t>(v % 16);
        }
        c.flags |= kFlagChannel;
        return;
    }
    if (k == kKindTempo) {
        if (m_.settings.syncMode == 0) {
            m_.tempoClock.TempoRampStart(m_.song.songTempo, e.factor(), e.graduation(), m_.song.timeBase);
            const uint32_t v = m_.tempoClock.TempoRampStep();
            m_.song.currentTempo = static_cast<uint16_t>(ClockTempo(v, m_.song.timeBase));
            playFlags |= kPlayTempo;
        }
        return;
    }
    if (!IsTimed(k))
        return; // music keys, comments and the structure play nothing
    const bool muted = (c.mute == 1 && m_.setup.playOptions[6] == 0) ||
        (c.mute == 3 && now >= recordFrom && now <= playEnd);
    if (muted || c.channel == 255)
        return;
    if (IsNote(k)) {
        playNote(t, e, now);
        return;
    }
    if (k == kKindKeyIn) {
        if (keyIn)
            keyIn(e.value1());
        return;
    }
    SendEvent(deviceOf(t), c.channel, t, e);
}

void SequencerWalk::playNote(TrackRecord* t, const SeqEvent& e, int32_t now)
{
    (void)now;
    TrackCursor& c = t->cursor;
    int note = e.kind();
    if (t->keyShiftOn) {
        note += t->keyShift + m_.song.playBias;
        if (note < 0 || note > 127)
            return;
    }
    if (e.gate() == 0 || e.velocity() == 0)
        return; // a rest
    PendingNoteOff p;
    p.track = t;
    p.offTime = SaturatedAdd(c.tick, e.gate());
    p.port = c.port;
    p.channel = static_cast<uint8_t>(c.channel);
    p.note = static_cast<uint8_t>(note);
    // The file's tracks each end their own notes, so only this track's
    // sounding note is taken over or ended; each of two notes of one key
    // struck at one tick is struck and ends at its own gate.
    std::optional<PendingNoteOff> ended;
    if (!TakeOverSoundingNote(m_.song.noteOffs, p, c.tick, false, m_.song.timeBase, ended)) {
        if (ended)
            sendNoteOff(*ended);
        SeqEvent sounded = e;
        sounded.setKind(static_cast<uint8_t>(note));
        SendEvent(deviceOf(t), c.channel, t, sounded);
    }
    m_.song.noteOffs.push_back(p);
}

void SequencerWalk::ProcessNoteOffs(const TrackRecord* track)
{
    std::vector<PendingNoteOff>& pending = m_.song.noteOffs;
    size_t keep = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        const PendingNoteOff p = pending[i];
        if (p.offTime <= playTick && (!track || p.track == track))
            sendNoteOff(p);
        else
            pending[keep++] = p;
    }
    pending.resize(keep);
}

void SequencerWalk::sendNoteOff(const PendingNoteOff& p)
{
    SeqEvent off;
    off.setKind(p.note);
    off.setVelocity(0);
    SendEvent(m_.song.ports[static_cast<size_t>(p.port & 3)].deviceIndex, p.channel, p.track, off);
}

void SequencerWalk::EndAllNotes()
{
    std::vector<PendingNoteOff> pending;
    pending.swap(m_.song.noteOffs);
    for (const PendingNoteOff& p : pending) {
        SeqEvent off;
        off.setKind(p.note);
        off.setVelocity(0);
        SendEvent(m_.song.ports[static_cast<size_t>(p.port & 3)].deviceIndex, p.channel, p.track, off);
    }
    m_.song.pendingCount = 0;
}

bool SequencerWalk::filtered(uint8_t kind) const
{
    // The switches in the order of the PLAY FILTER rows: poly (key) after
    // touch, control change, program change, channel after touch, pitch
    // bend, exclusives.
    const int32_t* f = m_.settings.playFilter;
    switch (kind) {
    case kKindKeyAfterTouch: return f[0] != 0;
    case kKindControl: return f[1] != 0;
    case kKindProgram: return f[2] != 0;
    case kKindAfterTouch: return f[3] != 0;
    case kKindPitchBend: return f[4] != 0;
    case kKindTrackExclusive:
    case kKindExclusiveCont: return f[5] != 0;
    default: return false;
    }
}

int SequencerWalk::deviceOf(const TrackRecord* track) const
{
    return m_.song.ports[static_cast<size_t>(track->cursor.port & 3)].deviceIndex;
}

int SequencerWalk::SendEvent(int device, int channel, TrackRecord* track, const SeqEvent& event)
{
    const SeqEvent e = m_.ExpandExclusive(channel, track, event);
    if (filtered(e.kind()))
        return 0;
    if (IsNote(e.kind()) && track) {
        TrackCursor& c = track->cursor;
        const uint32_t portBit = 1u << (c.port & 3);
        if (e.velocity() > 0) {
            ++c.sounding;
            c.level = std::max<int32_t>(c.level, e.velocity());
            c.flags |= kFlagNotes | kFlagLevel;
            playFlags |= portBit;
        } else if (c.sounding > 0) {
            --c.sounding;
            c.flags |= kFlagNotes;
            playFlags |= portBit;
        }
    }
    // No device slot is enabled: nothing is sent.
    if (deviceTap)
        deviceTap(DeviceEvent{playTick, device, channel & 0x0F, track, e});
    return 0;
}

int SequencerWalk::SendToTrackPort(TrackRecord* track, const SeqEvent& event)
{
    if (!track || track->channel == 255)
        return 0;
    const PortRecord& port = m_.song.ports[static_cast<size_t>(track->port & 3)];
    if (port.inputFlag == 0)
        return 0;
    return SendEvent(port.deviceIndex, track->channel, track, event);
}

void SequencerWalk::ChangeParam(TrackRecord* track, int param, int d)
{
    if (!track || param < 0 || param >= kParamCount)
        return;
    TrackCursor& c = track->cursor;
    if (param == kParamChannel) {
        if (c.channel == 255) {
            c.port = d > 0 ? 0 : 3;
            c.channel = d > 0 ? 0 : 15;
        } else {
            const int v = c.port * 16 + c.channel + d;
            if (v < 0 || v > 63) {
                c.port = 0;
                c.channel = 255;
            } else {
                c.port = static_cast<uint16_t>(v / 16);
                c.channel = static_cast<uint16_t>(v % 16);
            }
        }
        c.flags |= kFlagChannel;
        return;
    }
    auto wrap = [](int v) { return v > 127 ? 0 : v < 0 ? 127 : v; };
    auto limit = [](int v) { return std::clamp(v, 0, 127); };
    SeqEvent e;
    switch (param) {
    case kParamBank: e = MakeCommand(kKindControl, 0, static_cast<uint8_t>(wrap(c.bank + d))); break;
    case kParamProgram: e = MakeCommand(kKindProgram, static_cast<uint16_t>(wrap(c.program + d)), 0); break;
    case kParamBend:
        e.setKind(kKindPitchBend);
        e.setWide(std::clamp(c.bend + 128 * d, -8192, 8191));
        break;
    default: {
        int value = 0;
        switch (param) {
        case kParamPedal: value = c.pedal; break;
        case kParamModulation: value = c.modulation; break;
        case kParamVolume: value = c.volume; break;
        case kParamExpression: value = c.expression; break;
        default: value = c.pan; break;
        }
        e = MakeCommand(kKindControl, kControllerOf[param], static_cast<uint8_t>(limit(value + d)));
        break;
    }
    }
    if (c.channel == 255)
        return; // a track without a channel has no state to change
    m_.ApplyChannelState(track, e);
    SendEvent(deviceOf(track), c.channel, track, e);
}

int SequencerWalk::PortSum(int port) const
{
    int sum = 0;
    for (const auto& t : m_.song.tracks)
        if ((t->cursor.port & 3) == port)
            sum += t->cursor.sounding;
    return sum;
}

bool SequencerWalk::AllEnded() const
{
    for (const auto& t : m_.song.tracks)
        if (!t->cursor.end)
            return false;
    return true;
}

} // namespace tonepad
